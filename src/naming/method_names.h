// Method names and doc texts of one variant.
//
// Names are made by filling a template ("as_{}", ...) with the variant's
// display text and converting the whole text to snake case; the result
// becomes an identifier through the backend's `IdentMaker`, which may refuse
// it. Doc texts fill an English template with the enum's and the variant's
// display texts, unconverted.
#pragma once

#include <string>
#include <string_view>

#include "tokens/ident_maker.h"
#include "tokens/token.h"

namespace quarnel {

inline constexpr std::string_view kAsTemplate = "as_{}";
inline constexpr std::string_view kAsMutTemplate = "as_{}_mut";
inline constexpr std::string_view kIntoTemplate = "into_{}";
inline constexpr std::string_view kIsTemplate = "is_{}";

inline constexpr std::string_view kAsDoc =
    "Optionally returns references to the inner fields if this is a `{}::{}`, otherwise `None`";
inline constexpr std::string_view kAsMutDoc =
    "Optionally returns mutable references to the inner fields if this is a `{}::{}`, otherwise "
    "`None`";
inline constexpr std::string_view kIntoDoc =
    "Returns the inner fields if this is a `{}::{}`, otherwise returns back the enum in the `Err` "
    "case of the result";
inline constexpr std::string_view kIsDoc = "Returns true if this is a `{}::{}`, otherwise false";

// The eight per-variant values, made in declaration order.
struct VariantNames {
  Ident as_name;
  std::string as_doc;
  Ident as_mut_name;
  std::string as_mut_doc;
  Ident into_name;
  std::string into_doc;
  Ident is_name;
  std::string is_doc;
};

// Fills `tmpl` with the variant's display text, converts it to snake case and
// makes the identifier; aborts with the backend's message when refused.
OrAbort<Ident> method_name(const IdentMaker& idents, std::string_view tmpl,
                           const Ident& variant_name);

// Fills the two "{}" of `tmpl` with the enum's and the variant's display texts.
std::string doc_text(std::string_view tmpl, const Ident& enum_name, const Ident& variant_name);

// All eight values of a variant, in the order as_name, as_doc, as_mut_name,
// as_mut_doc, into_name, into_doc, is_name, is_doc; the first refused name
// aborts.
OrAbort<VariantNames> variant_names(const IdentMaker& idents, const Ident& enum_name,
                                    const Ident& variant_name);

// Working buffers for the names of many variants, kept from one to the next
// so that their room is reused.
struct NameScratch {
  std::string filled;
  std::string snake;
};

// The same eight values written over `names` (whose strings keep their room);
// false with the backend's message in `message` at the first refused name.
bool assign_variant_names(const IdentMaker& idents, const Ident& enum_name,
                          const Ident& variant_name, VariantNames& names, NameScratch& scratch,
                          std::string& message);

}  // namespace quarnel
