// The per-variant method emitters, one per shape of variant. Each appends the
// variant's methods to `out`; none can fail.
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

// What the tuple and struct emitters share: the three accessor methods around
// payload pieces built from the fields. Kept from one variant to the next by
// the caller so that the streams' room is reused.
struct AccessorPieces {
  TokenStream mut_ref_type;
  TokenStream ref_type;
  TokenStream val_type;
  TokenStream bindings;
};

// `is_…` for a unit variant (`Empty`).
void unit_fields_return(TokenStream& out, const Ident& enum_name, const Ident& variant_name,
                        const Ident& is_name, const std::string& is_doc);

// `as_…_mut`, `as_…`, `into_…` for a tuple-like variant (`Circle(T)`);
// `pieces` is working space.
void unnamed_fields_return(TokenStream& out, const Ident& enum_name, const Ident& variant_name,
                           NameDoc as_mut, NameDoc as, NameDoc into,
                           const std::vector<ParsedField>& fields, const InputView& input,
                           AccessorPieces& pieces);

// `as_…_mut`, `as_…`, `into_…` for a struct-like variant (`Rect { w: u32 }`);
// `pieces` is working space.
void named_fields_return(TokenStream& out, const Ident& enum_name, const Ident& variant_name,
                         NameDoc as_mut, NameDoc as, NameDoc into,
                         const std::vector<ParsedField>& fields, const InputView& input,
                         AccessorPieces& pieces);

// Builds the type pieces for `fields` over what `p` held: `()`, `&mut T` /
// `&T` / `T` for one field, or tuples with a trailing comma for several. The
// bindings are emptied and left to the caller.
void accessor_type_pieces(const std::vector<ParsedField>& fields, const InputView& input,
                          AccessorPieces& p);

// The three methods; `pattern` is the delimiter around the bindings in the
// match pattern, `comma_after_first_arm` puts a `,` after the into_… method's
// first arm.
void accessor_methods(TokenStream& out, const Ident& enum_name, const Ident& variant_name,
                      NameDoc as_mut, NameDoc as, NameDoc into, const AccessorPieces& pieces,
                      Delimiter pattern, bool comma_after_first_arm);

}  // namespace quarnel
