// Methods of a tuple-like variant (`Circle(T)`, `Two(u32, i32)`, `Empty()`):
// the fields are bound as `inner` (one field) or `match_0, match_1, …`, the
// pattern is `E::V(bindings)`, and into_…'s first arm ends with a comma.

#include "lib/emitters.h"

namespace quarnel {

TokenStream unnamed_fields_return(const Ident& enum_name, const Ident& variant_name, NameDoc as_mut,
                                  NameDoc as, NameDoc into, const std::vector<ParsedField>& fields,
                                  const InputView& input) {
  return accessor_methods(enum_name, variant_name, as_mut, as, into, fields, input,
                          Bindings::Generated, Delimiter::Parenthesis,
                          /*comma_after_first_arm=*/true);
}

}  // namespace quarnel
