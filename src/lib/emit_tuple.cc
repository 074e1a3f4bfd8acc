// Methods of a tuple-like variant (`Circle(T)`, `Two(u32, i32)`, `Empty()`):
// the fields are bound as `inner` (one field) or `match_0, match_1, …`, the
// pattern is `E::V(bindings)`, and into_…'s first arm ends with a comma.

#include "lib/emitters.h"

namespace quarnel {

void unnamed_fields_return(TokenStream& out, const Ident& enum_name, const Ident& variant_name,
                           NameDoc as_mut, NameDoc as, NameDoc into,
                           const std::vector<ParsedField>& fields, const InputView& input,
                           AccessorPieces& pieces) {
  accessor_type_pieces(fields, input, pieces);
  if (fields.size() == 1) {
    pieces.bindings.ident("inner");
  } else if (fields.size() > 1) {
    char name[32] = "match_";
    for (size_t k = 0; k < fields.size(); ++k) {
      // "match_{k}" in decimal without leading zeros.
      char digits[24];
      int n = 0;
      size_t v = k;
      do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
      } while (v != 0);
      size_t len = 6;
      while (n > 0) name[len++] = digits[--n];
      pieces.bindings.ident(std::string_view(name, len));
      pieces.bindings.punct(',');
    }
  }
  accessor_methods(out, enum_name, variant_name, as_mut, as, into, pieces, Delimiter::Parenthesis,
                   /*comma_after_first_arm=*/true);
}

}  // namespace quarnel
