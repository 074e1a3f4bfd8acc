#include "lib/derive.h"

#include "generics/impl_generics.h"
#include "lib/emitters.h"
#include "naming/method_names.h"
#include "parse/parser.h"

namespace quarnel {

Expansion quarnel(const InputView& input, const IdentMaker& idents) {
  Expansion out;
  ParseResult parsed = parse_derive_input(input);
  if (!parsed.ok) {
    out.tokens = compile_error_tokens(parsed.errors);
    return out;
  }
  OrAbort<TokenStream> block = impl_all_as_fns(parsed.item, input, idents);
  if (!block.ok()) {
    out.aborted = true;
    out.message = std::move(block.message());
    return out;
  }
  out.tokens = std::move(block.value());
  return out;
}

TokenStream compile_error_tokens(const std::vector<Diag>& diags) {
  TokenStream out;
  for (const Diag& d : diags) {
    out.ident("compile_error", false, d.start);
    out.punct('!', Spacing::Alone, d.start);
    const size_t body = out.open(Delimiter::Brace, d.end);
    out.string_literal(d.message, d.end);
    out.close(body);
  }
  return out;
}

namespace {

// Room for the output, from the shapes of the variants: a unit variant makes
// about 25 tokens and 90 bytes of text, another about 150 tokens and 450
// bytes plus some per field. A guess need not be exact; it saves regrowing
// (and copying) a large stream many times over.
void reserve_for(const ParsedItem& item, TokenStream& out) {
  size_t tokens = 64;
  size_t text = 256;
  for (const ParsedVariant& v : item.body.variants) {
    const size_t name = v.name.text.size() + item.name.text.size();
    if (v.shape == VariantShape::Unit) {
      tokens += 26;
      text += 100 + 3 * name;
    } else {
      tokens += 150 + 20 * v.fields.size();
      text += 450 + 8 * name + 24 * v.fields.size();
    }
  }
  out.reserve(tokens, text);
}

// The methods of one variant, by the shape of its field list alone.
TokenStream variant_methods(const Ident& enum_name, const ParsedVariant& variant,
                            const VariantNames& names, const InputView& input) {
  const NameDoc as_mut{names.as_mut_name, names.as_mut_doc};
  const NameDoc as{names.as_name, names.as_doc};
  const NameDoc into{names.into_name, names.into_doc};
  switch (variant.shape) {
    case VariantShape::Named:
      return named_fields_return(enum_name, variant.name, as_mut, as, into, variant.fields, input);
    case VariantShape::Unnamed:
      return unnamed_fields_return(enum_name, variant.name, as_mut, as, into, variant.fields, input);
    case VariantShape::Unit:
      break;
  }
  return unit_fields_return(enum_name, variant.name, names.is_name, names.is_doc);
}

}  // namespace

OrAbort<TokenStream> impl_all_as_fns(const ParsedItem& item, const InputView& input,
                                     const IdentMaker& idents) {
  if (item.body.kind != BodyKind::Enum) {
    return OrAbort<TokenStream>::abort(item.name.display() + " is not an enum");
  }
  // The header needs no identifier from the backend, so writing it before
  // the methods asks for the method names in the same order as ever.
  TokenStream block;
  reserve_for(item, block);
  block.ident("impl");
  impl_generics_tokens(item.generics, input, block);
  block.ident(item.name);
  type_generics_tokens(item.generics, input, block);
  where_clause_tokens(item.generics, input, block);
  const size_t body = block.open(Delimiter::Brace);
  VariantNames names;
  NameScratch scratch;
  std::string message;
  for (const ParsedVariant& variant : item.body.variants) {
    if (!assign_variant_names(idents, item.name, variant.name, names, scratch, message)) {
      return OrAbort<TokenStream>::abort(std::move(message));
    }
    block.append(variant_methods(item.name, variant, names, input));
  }
  block.close(body);
  return block;
}

}  // namespace quarnel
