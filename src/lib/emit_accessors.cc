// The three accessor methods shared by tuple-like and struct-like variants:
//
//   #[doc = ".."] pub fn as_x_mut(&mut self) -> Option<{mut_ref_type}> {
//       match self { E::V{bindings} => { Some(({bindings})) } _ => None } }
//   #[doc = ".."] pub fn as_x(&self) -> Option<{ref_type}> { ...same... }
//   #[doc = ".."] pub fn into_x(self) -> ::core::result::Result<{val_type}, Self> {
//       match self { E::V{bindings} => { Ok(({bindings})) }[,] _ => Err(self) } }

#include "lib/emitters.h"

namespace quarnel {

void accessor_type_pieces(const std::vector<ParsedField>& fields, const InputView& input,
                          AccessorPieces& p) {
  p.mut_ref_type.clear();
  p.ref_type.clear();
  p.val_type.clear();
  p.bindings.clear();
  if (fields.size() == 1) {
    const TreeRange ty = fields[0].ty;
    p.mut_ref_type.punct('&');
    p.mut_ref_type.ident("mut");
    p.mut_ref_type.copy(input, ty);
    p.ref_type.punct('&');
    p.ref_type.copy(input, ty);
    p.val_type.copy(input, ty);
    return;
  }
  const size_t m = p.mut_ref_type.open(Delimiter::Parenthesis);
  const size_t r = p.ref_type.open(Delimiter::Parenthesis);
  const size_t v = p.val_type.open(Delimiter::Parenthesis);
  for (const ParsedField& f : fields) {
    p.mut_ref_type.punct('&');
    p.mut_ref_type.ident("mut");
    p.mut_ref_type.copy(input, f.ty);
    p.mut_ref_type.punct(',');
    p.ref_type.punct('&');
    p.ref_type.copy(input, f.ty);
    p.ref_type.punct(',');
    p.val_type.copy(input, f.ty);
    p.val_type.punct(',');
  }
  p.mut_ref_type.close(m);
  p.ref_type.close(r);
  p.val_type.close(v);
}

namespace {

enum class Receiver { RefMut, Ref, Value };

void doc_attribute(TokenStream& out, const std::string& doc) {
  out.punct('#');
  const size_t g = out.open(Delimiter::Bracket);
  out.ident("doc");
  out.punct('=');
  out.string_literal(doc);
  out.close(g);
}

void signature(TokenStream& out, const Ident& name, Receiver receiver) {
  out.ident("pub");
  out.ident("fn");
  out.ident(name);
  const size_t g = out.open(Delimiter::Parenthesis);
  if (receiver != Receiver::Value) out.punct('&');
  if (receiver == Receiver::RefMut) out.ident("mut");
  out.ident("self");
  out.close(g);
  out.op("->");
}

// `match self { E::V<pattern> => { Wrap((bindings)) }[,] _ => <fallback> }`
void match_body(TokenStream& out, const Ident& enum_name, const Ident& variant_name,
                const TokenStream& bindings, Delimiter pattern, bool into, bool comma) {
  const size_t body = out.open(Delimiter::Brace);
  out.ident("match");
  out.ident("self");
  const size_t arms = out.open(Delimiter::Brace);
  out.ident(enum_name);
  out.op("::");
  out.ident(variant_name);
  out.group(pattern, bindings);
  out.op("=>");
  const size_t block = out.open(Delimiter::Brace);
  out.ident(into ? "Ok" : "Some");
  const size_t outer = out.open(Delimiter::Parenthesis);
  out.group(Delimiter::Parenthesis, bindings);
  out.close(outer);
  out.close(block);
  if (comma) out.punct(',');
  out.ident("_");
  out.op("=>");
  if (into) {
    out.ident("Err");
    const size_t g = out.open(Delimiter::Parenthesis);
    out.ident("self");
    out.close(g);
  } else {
    out.ident("None");
  }
  out.close(arms);
  out.close(body);
}

void option_method(TokenStream& out, const Ident& enum_name, const Ident& variant_name, NameDoc m,
                   Receiver receiver, const TokenStream& payload, const TokenStream& bindings,
                   Delimiter pattern) {
  doc_attribute(out, m.doc);
  signature(out, m.name, receiver);
  out.ident("Option");
  out.punct('<');
  out.append(payload);
  out.punct('>');
  match_body(out, enum_name, variant_name, bindings, pattern, false, false);
}

}  // namespace

void accessor_methods(TokenStream& out, const Ident& enum_name, const Ident& variant_name,
                      NameDoc as_mut, NameDoc as, NameDoc into, const AccessorPieces& pieces,
                      Delimiter pattern, bool comma_after_first_arm) {
  option_method(out, enum_name, variant_name, as_mut, Receiver::RefMut, pieces.mut_ref_type,
                pieces.bindings, pattern);
  option_method(out, enum_name, variant_name, as, Receiver::Ref, pieces.ref_type, pieces.bindings,
                pattern);

  doc_attribute(out, into.doc);
  signature(out, into.name, Receiver::Value);
  out.op("::");
  out.ident("core");
  out.op("::");
  out.ident("result");
  out.op("::");
  out.ident("Result");
  out.punct('<');
  out.append(pieces.val_type);
  out.punct(',');
  out.ident("Self");
  out.punct('>');
  match_body(out, enum_name, variant_name, pieces.bindings, pattern, true, comma_after_first_arm);
}

}  // namespace quarnel
