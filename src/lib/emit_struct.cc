// Methods of a struct-like variant (`Rect { w: u32, h: u32 }`, `Pos {}`): the
// pattern is the shorthand `E::V { w, h, }`, binding each field to its own
// name (raw names stay raw), and into_…'s first arm has no comma after it.

#include "lib/emitters.h"

namespace quarnel {

void named_fields_return(TokenStream& out, const Ident& enum_name, const Ident& variant_name,
                         NameDoc as_mut, NameDoc as, NameDoc into,
                         const std::vector<ParsedField>& fields, const InputView& input,
                         AccessorPieces& pieces) {
  accessor_type_pieces(fields, input, pieces);
  for (const ParsedField& f : fields) {
    pieces.bindings.ident(*f.name);
    if (fields.size() > 1) pieces.bindings.punct(',');
  }
  accessor_methods(out, enum_name, variant_name, as_mut, as, into, pieces, Delimiter::Brace,
                   /*comma_after_first_arm=*/false);
}

}  // namespace quarnel
