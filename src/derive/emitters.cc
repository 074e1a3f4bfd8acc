// The methods of the three shapes of variant:
//
//   #[doc = ".."] pub fn is_x(&self) -> bool { matches!(self, E::V) }
//
//   #[doc = ".."] pub fn as_x_mut(&mut self) -> Option<{mut_ref_type}> {
//       match self { E::V{bindings} => { Some(({bindings})) } _ => None } }
//   #[doc = ".."] pub fn as_x(&self) -> Option<{ref_type}> { ...same... }
//   #[doc = ".."] pub fn into_x(self) -> ::core::result::Result<{val_type}, Self> {
//       match self { E::V{bindings} => { Ok(({bindings})) }[,] _ => Err(self) } }
//
// Tuple-like and struct-like variants differ only in the bindings, the
// delimiter around them in the pattern, and the comma after into_…'s first
// arm. The payload pieces are written straight into the method stream where
// they stand rather than built once and copied: the same tokens, without a
// stream of their own per piece.
#include "derive/emitters.h"

namespace quarnel {
namespace {

enum class Receiver { RefMut, Ref, Value };

// How a tuple-like or struct-like variant is matched and handed back.
struct Payload {
  const InputIdent& enum_name;
  const InputIdent& variant_name;
  Run<ParsedField> fields;
  const InputView& input;
  bool named;  // bind the fields' own names in `{ }`, else generated names in `( )`
};

void doc_attribute(TokenStream& out, Str doc) {
  out.punct('#');
  const size_t g = out.open(Delimiter::Bracket);
  out.ident("doc");
  out.punct('=');
  out.string_literal(doc);
  out.close(g);
}

// `#[doc = ..] pub fn name(<receiver>) ->`
void signature(TokenStream& out, const NameDoc& method, Receiver receiver) {
  doc_attribute(out, method.doc);
  out.ident("pub");
  out.ident("fn");
  out.ident(method.name);
  const size_t g = out.open(Delimiter::Parenthesis);
  if (receiver != Receiver::Value) out.punct('&');
  if (receiver == Receiver::RefMut) out.ident("mut");
  out.ident("self");
  out.close(g);
  out.op("->");
}

// `E::V`
void variant_path(TokenStream& out, const InputIdent& enum_name, const InputIdent& variant_name) {
  out.ident(enum_name);
  out.op("::");
  out.ident(variant_name);
}

// The payload type for `receiver`: `()`, `&mut T` / `&T` / `T` for one field,
// or a tuple of them with a trailing comma.
void payload_type(TokenStream& out, const Payload& p, Receiver receiver) {
  const auto one = [&](const ParsedField& f) {
    if (receiver != Receiver::Value) out.punct('&');
    if (receiver == Receiver::RefMut) out.ident("mut");
    out.copy(p.input, f.ty);
  };
  if (p.fields.size() == 1) {
    one(p.fields[0]);
    return;
  }
  const size_t g = out.open(Delimiter::Parenthesis);
  for (const ParsedField& f : p.fields) {
    one(f);
    out.punct(',');
  }
  out.close(g);
}

// The fields' own names, `inner`, or `match_0, match_1, …,`.
void bindings(TokenStream& out, const Payload& p) {
  const bool several = p.fields.size() > 1;
  for (size_t k = 0; k < p.fields.size(); ++k) {
    if (p.named) {
      out.ident(p.fields[k].name);
    } else if (several) {
      char name[6 + 20] = {'m', 'a', 't', 'c', 'h', '_'};
      out.ident(Str(name, 6 + write_decimal(k, name + 6)));
    } else {
      out.ident("inner");
    }
    if (several) out.punct(',');
  }
}

// `{ match self { E::V<pattern> => { Wrap((bindings)) }[,] _ => <fallback> } }`
void match_body(TokenStream& out, const Payload& p, Receiver receiver) {
  const bool into = receiver == Receiver::Value;
  const size_t body = out.open(Delimiter::Brace);
  out.ident("match");
  out.ident("self");
  const size_t arms = out.open(Delimiter::Brace);
  variant_path(out, p.enum_name, p.variant_name);
  size_t g = out.open(p.named ? Delimiter::Brace : Delimiter::Parenthesis);
  bindings(out, p);
  out.close(g);
  out.op("=>");
  const size_t block = out.open(Delimiter::Brace);
  out.ident(into ? Str("Ok") : Str("Some"));
  const size_t outer = out.open(Delimiter::Parenthesis);
  g = out.open(Delimiter::Parenthesis);
  bindings(out, p);
  out.close(g);
  out.close(outer);
  out.close(block);
  if (into && !p.named) out.punct(',');
  out.ident("_");
  out.op("=>");
  if (into) {
    out.ident("Err");
    g = out.open(Delimiter::Parenthesis);
    out.ident("self");
    out.close(g);
  } else {
    out.ident("None");
  }
  out.close(arms);
  out.close(body);
}

void option_method(TokenStream& out, const Payload& p, const NameDoc& method, Receiver receiver) {
  signature(out, method, receiver);
  out.ident("Option");
  out.punct('<');
  payload_type(out, p, receiver);
  out.punct('>');
  match_body(out, p, receiver);
}

void result_method(TokenStream& out, const Payload& p, const NameDoc& method) {
  signature(out, method, Receiver::Value);
  static constexpr Str kResult[] = {"core", "result", "Result"};
  for (Str segment : kResult) {
    out.op("::");
    out.ident(segment);
  }
  out.punct('<');
  payload_type(out, p, Receiver::Value);
  out.punct(',');
  out.ident("Self");
  out.punct('>');
  match_body(out, p, Receiver::Value);
}

TokenStream accessors(const Payload& p, const NameDoc& as_mut, const NameDoc& as,
                      const NameDoc& into) {
  TokenStream out;
  option_method(out, p, as_mut, Receiver::RefMut);
  option_method(out, p, as, Receiver::Ref);
  result_method(out, p, into);
  return out;
}

}  // namespace

TokenStream unit_fields_return(const InputIdent& enum_name, const InputIdent& variant_name,
                               const NameDoc& is) {
  TokenStream out;
  signature(out, is, Receiver::Ref);
  out.ident("bool");
  const size_t body = out.open(Delimiter::Brace);
  out.ident("matches");
  out.punct('!');
  const size_t g = out.open(Delimiter::Parenthesis);
  out.ident("self");
  out.punct(',');
  variant_path(out, enum_name, variant_name);
  out.close(g);
  out.close(body);
  return out;
}

TokenStream unnamed_fields_return(const InputIdent& enum_name, const InputIdent& variant_name,
                                  const NameDoc& as_mut, const NameDoc& as, const NameDoc& into,
                                  Run<ParsedField> fields, const InputView& input) {
  return accessors(Payload{enum_name, variant_name, fields, input, false}, as_mut, as, into);
}

TokenStream named_fields_return(const InputIdent& enum_name, const InputIdent& variant_name,
                                const NameDoc& as_mut, const NameDoc& as, const NameDoc& into,
                                Run<ParsedField> fields, const InputView& input) {
  return accessors(Payload{enum_name, variant_name, fields, input, true}, as_mut, as, into);
}

}  // namespace quarnel
