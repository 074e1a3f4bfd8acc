// Methods of a struct-like variant (`Rect { w: u32, h: u32 }`, `Pos {}`): the
// pattern is the shorthand `E::V { w, h, }`, binding each field to its own
// name (raw names stay raw), and into_…'s first arm has no comma after it.

#include "lib/emitters.h"

namespace quarnel {

TokenStream named_fields_return(const Ident& enum_name, const Ident& variant_name, NameDoc as_mut,
                                NameDoc as, NameDoc into, const std::vector<ParsedField>& fields,
                                const InputView& input) {
  return accessor_methods(enum_name, variant_name, as_mut, as, into, fields, input,
                          Bindings::FieldNames, Delimiter::Brace,
                          /*comma_after_first_arm=*/false);
}

}  // namespace quarnel
