// The per-variant method emitters, one per shape of variant. Each returns a
// fresh stream holding the variant's methods; none can fail.
#pragma once

#include <string>
#include <vector>

#include "parse/ast.h"
#include "tokens/token.h"

namespace quarnel {

// A method name and the doc text of its method.
struct NameDoc {
  const Ident& name;
  const std::string& doc;
};

// `is_…` for a unit variant (`Empty`).
TokenStream unit_fields_return(const Ident& enum_name, const Ident& variant_name,
                               const Ident& is_name, const std::string& is_doc);

// `as_…_mut`, `as_…`, `into_…` for a tuple-like variant (`Circle(T)`).
TokenStream unnamed_fields_return(const Ident& enum_name, const Ident& variant_name, NameDoc as_mut,
                                  NameDoc as, NameDoc into, const std::vector<ParsedField>& fields,
                                  const InputView& input);

// `as_…_mut`, `as_…`, `into_…` for a struct-like variant (`Rect { w: u32 }`).
TokenStream named_fields_return(const Ident& enum_name, const Ident& variant_name, NameDoc as_mut,
                                NameDoc as, NameDoc into, const std::vector<ParsedField>& fields,
                                const InputView& input);

// How the fields are bound in the match pattern and handed back: tuple-like
// variants bind generated names (`inner`, `match_0, match_1,`), struct-like
// variants their fields' own names.
enum class Bindings { Generated, FieldNames };

// The three methods the tuple and struct emitters share. The payload types
// are `()`, `&mut T` / `&T` / `T` for one field, or tuples with a trailing
// comma for several; `pattern` is the delimiter around the bindings in the
// match pattern; `comma_after_first_arm` puts a `,` after the into_…
// method's first arm.
TokenStream accessor_methods(const Ident& enum_name, const Ident& variant_name, NameDoc as_mut,
                             NameDoc as, NameDoc into, const std::vector<ParsedField>& fields,
                             const InputView& input, Bindings bindings, Delimiter pattern,
                             bool comma_after_first_arm);

}  // namespace quarnel
