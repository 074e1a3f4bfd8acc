// Method names and doc texts of one variant.
//
// A name fills its template ("as_{}", "as_{}_mut", "into_{}", "is_{}") with
// the variant's display text and converts the whole text to snake case; the
// result becomes an identifier through the backend's `IdentMaker`, which may
// refuse it. A doc text fills its English template with the enum's and the
// variant's display texts, unconverted.
#pragma once

#include "tokens/ident_maker.h"
#include "tokens/token.h"

namespace quarnel {

// A method name and the doc text of its method.
struct NameDoc {
  Ident name;
  String doc;
};

// The eight per-variant values.
struct VariantNames {
  NameDoc as_mut;
  NameDoc as;
  NameDoc into;
  NameDoc is;
};

// The methods a variant gets: `is_…` for a unit variant, else `as_…_mut`,
// `as_…` and `into_…`.
enum class MethodsUsed { Is, AsAndInto };

// The names and docs of one variant, made in the order as_…, as_…_mut,
// into_…, is_…; the first name the backend refuses aborts with its message.
// A name that is a keyword aborts in the same words ("`\"as\"` is not a valid
// identifier"), on every backend, when one of the variant's methods bears it;
// an unused name may be one (a unit variant `__` has `is` and the unused `as`).
Result<VariantNames> variant_names(const IdentMaker& idents, const InputIdent& enum_name,
                                   const InputIdent& variant_name, MethodsUsed used);

}  // namespace quarnel
