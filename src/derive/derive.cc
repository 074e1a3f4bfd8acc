/*
 * Turns the parsed item of one derive use into its impl block, or into the diagnostic that
 * replaces it. The entry function parses first and then passes the item to the assembler, which
 * writes the impl header and appends a separately built stream of methods for each variant. The
 * first failure ends the work, and the partly built block is dropped, so a failed expansion
 * carries a diagnostic and an empty token stream.
 */
#include "derive/derive.h"

#include "derive/emitters.h"
#include "generics/impl_generics.h"
#include "naming/method_names.h"
#include "parse/parser.h"

namespace quarnel {

Expansion quarnel(const InputView& input, const IdentMaker& idents) {
  Expansion out;
  ParseResult parsed = parse_derive_input(input);
  if (!parsed.ok) {
    out.outcome = Outcome::CompileErrors;
    out.diag = quarnel::move(parsed.error);
    return out;
  }
  OrAbort<TokenStream> block = impl_all_as_fns(parsed.item, input, idents);
  if (!block.ok()) {
    out.outcome = Outcome::Abort;
    out.diag = Diag{quarnel::move(block.message()), block.at(), block.at()};
    return out;
  }
  out.tokens = quarnel::move(block.value());
  return out;
}

// The name and `!` take the start span, the braces and message the end span, so together the
// tokens cover the whole range of the diagnostic. An item macro invoked with braces needs no
// trailing semicolon.
TokenStream compile_error_tokens(const Diag& diag) {
  TokenStream out;
  out.ident("compile_error", false, diag.start);
  out.punct('!', Spacing::Alone, diag.start);
  const size_t body = out.open(Delimiter::Brace, diag.end);
  out.string_literal(diag.message, diag.end);
  out.close(body);
  return out;
}

namespace {

// The methods of one variant, by the shape of its field list alone.
TokenStream variant_methods(const ParsedItem& item, const ParsedVariant& variant,
                            const VariantNames& names, const InputView& input) {
  const InputIdent& enum_name = item.name;
  switch (variant.shape) {
    case VariantShape::Named:
      return named_fields_return(enum_name, variant.name, names.as_mut, names.as, names.into,
                                 item.fields_of(variant), input);
    case VariantShape::Unnamed:
      return unnamed_fields_return(enum_name, variant.name, names.as_mut, names.as, names.into,
                                   item.fields_of(variant), input);
    // Leaves the switch for the `is_…` return below. A variant of the other two shapes with zero
    // fields, such as `V()`, still gets the three accessors, with payload `()`.
    case VariantShape::Unit: break;
  }
  return unit_fields_return(enum_name, variant.name, names.is);
}

OrAbort<TokenStream> too_large(const ParsedItem& item) {
  return OrAbort<TokenStream>::abort(
      String("the expansion is too large: its text would pass 4 GiB"), item.name.span());
}

}  // namespace

OrAbort<TokenStream> impl_all_as_fns(const ParsedItem& item, const InputView& input,
                                     const IdentMaker& idents) {
  if (item.kind != BodyKind::Enum) {
    return OrAbort<TokenStream>::abort(concat(item.name.display(), " is not an enum"),
                                       item.name.span());
  }
  TokenStream block;
  block.ident("impl");
  impl_generics_tokens(item.generics, input, block);
  block.ident(item.name);
  type_generics_tokens(item.generics, input, block);
  where_clause_tokens(item.generics, input, block);
  const size_t body = block.open(Delimiter::Brace);
  for (const ParsedVariant& variant : item.variants) {
    // Has to agree with the switch in variant_methods: Unit reads only `names.is`, the other
    // shapes read `as_mut`, `as` and `into`.
    const MethodsUsed used =
        variant.shape == VariantShape::Unit ? MethodsUsed::Is : MethodsUsed::AsAndInto;
    OrAbort<VariantNames> names = variant_names(idents, item.name, variant.name, used);
    if (!names.ok()) {
      return OrAbort<TokenStream>::abort(quarnel::move(names.message()), variant.name.span());
    }
    block.append(variant_methods(item, variant, names.value(), input));
    // Checking after each append stops an oversized expansion before the remaining variants are
    // built.
    if (block.too_large()) return too_large(item);
  }
  block.close(body);
  // For an enum without variants the loop never runs, so this is the only check its header gets.
  if (block.too_large()) return too_large(item);
  return OrAbort<TokenStream>(quarnel::move(block));
}

}  // namespace quarnel
