// The per-variant method emitters, one per shape of variant. Each returns a
// fresh stream holding the variant's methods; none can fail.
#pragma once

#include "naming/method_names.h"
#include "parse/ast.h"
#include "tokens/token.h"

namespace quarnel {

// `is_…` for a unit variant (`Empty`).
TokenStream unit_fields_return(const InputIdent& enum_name, const InputIdent& variant_name,
                               const NameDoc& is);

// `as_…_mut`, `as_…`, `into_…` for a tuple-like variant (`Circle(T)`): the
// fields bound as `inner` or `match_0, match_1, …,`.
TokenStream unnamed_fields_return(const InputIdent& enum_name, const InputIdent& variant_name,
                                  const NameDoc& as_mut, const NameDoc& as, const NameDoc& into,
                                  Run<ParsedField> fields, const InputView& input);

// `as_…_mut`, `as_…`, `into_…` for a struct-like variant (`Rect { w: u32 }`):
// the fields bound by their own names.
TokenStream named_fields_return(const InputIdent& enum_name, const InputIdent& variant_name,
                                const NameDoc& as_mut, const NameDoc& as, const NameDoc& into,
                                Run<ParsedField> fields, const InputView& input);

}  // namespace quarnel
