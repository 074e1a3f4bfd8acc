// The three accessor methods shared by tuple-like and struct-like variants:
//
//   #[doc = ".."] pub fn as_x_mut(&mut self) -> Option<{mut_ref_type}> {
//       match self { E::V{bindings} => { Some(({bindings})) } _ => None } }
//   #[doc = ".."] pub fn as_x(&self) -> Option<{ref_type}> { ...same... }
//   #[doc = ".."] pub fn into_x(self) -> ::core::result::Result<{val_type}, Self> {
//       match self { E::V{bindings} => { Ok(({bindings})) }[,] _ => Err(self) } }
//
// The payload pieces are written straight into the method stream wherever
// they stand, rather than built once and copied: the same tokens, without a
// stream of their own per piece.

#include "lib/emitters.h"

namespace quarnel {

namespace {

enum class Receiver { RefMut, Ref, Value };

// The payload type for `receiver`: `()`, `&mut T` / `&T` / `T` for one field,
// or a tuple of them with a trailing comma.
void payload_type(TokenStream& out, const std::vector<ParsedField>& fields, const InputView& input,
                  Receiver receiver) {
  auto one = [&](const ParsedField& f) {
    if (receiver != Receiver::Value) out.punct('&');
    if (receiver == Receiver::RefMut) out.ident("mut");
    out.copy(input, f.ty);
  };
  if (fields.size() == 1) {
    one(fields[0]);
    return;
  }
  const size_t g = out.open(Delimiter::Parenthesis);
  for (const ParsedField& f : fields) {
    one(f);
    out.punct(',');
  }
  out.close(g);
}

// `inner`, `match_0, match_1, …,` or the fields' own names.
void bindings_of(TokenStream& out, const std::vector<ParsedField>& fields, Bindings bindings) {
  const bool several = fields.size() > 1;
  if (bindings == Bindings::FieldNames) {
    for (const ParsedField& f : fields) {
      out.ident(*f.name);
      if (several) out.punct(',');
    }
    return;
  }
  if (!several) {
    if (!fields.empty()) out.ident("inner");
    return;
  }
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
    out.ident(std::string_view(name, len));
    out.punct(',');
  }
}

struct Shape {
  const Ident& enum_name;
  const Ident& variant_name;
  const std::vector<ParsedField>& fields;
  const InputView& input;
  Bindings bindings;
  Delimiter pattern;
};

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
void match_body(TokenStream& out, const Shape& s, bool into, bool comma) {
  const size_t body = out.open(Delimiter::Brace);
  out.ident("match");
  out.ident("self");
  const size_t arms = out.open(Delimiter::Brace);
  out.ident(s.enum_name);
  out.op("::");
  out.ident(s.variant_name);
  size_t g = out.open(s.pattern);
  bindings_of(out, s.fields, s.bindings);
  out.close(g);
  out.op("=>");
  const size_t block = out.open(Delimiter::Brace);
  out.ident(into ? "Ok" : "Some");
  const size_t outer = out.open(Delimiter::Parenthesis);
  g = out.open(Delimiter::Parenthesis);
  bindings_of(out, s.fields, s.bindings);
  out.close(g);
  out.close(outer);
  out.close(block);
  if (comma) out.punct(',');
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

void option_method(TokenStream& out, const Shape& s, NameDoc m, Receiver receiver) {
  doc_attribute(out, m.doc);
  signature(out, m.name, receiver);
  out.ident("Option");
  out.punct('<');
  payload_type(out, s.fields, s.input, receiver);
  out.punct('>');
  match_body(out, s, false, false);
}

}  // namespace

TokenStream accessor_methods(const Ident& enum_name, const Ident& variant_name, NameDoc as_mut,
                             NameDoc as, NameDoc into, const std::vector<ParsedField>& fields,
                             const InputView& input, Bindings bindings, Delimiter pattern,
                             bool comma_after_first_arm) {
  const Shape s{enum_name, variant_name, fields, input, bindings, pattern};
  TokenStream out;
  out.reserve(160 + 24 * fields.size(), 3 * 128 + as_mut.doc.size() + as.doc.size() + into.doc.size());
  option_method(out, s, as_mut, Receiver::RefMut);
  option_method(out, s, as, Receiver::Ref);

  doc_attribute(out, into.doc);
  signature(out, into.name, Receiver::Value);
  out.op("::");
  out.ident("core");
  out.op("::");
  out.ident("result");
  out.op("::");
  out.ident("Result");
  out.punct('<');
  payload_type(out, fields, input, Receiver::Value);
  out.punct(',');
  out.ident("Self");
  out.punct('>');
  match_body(out, s, true, comma_after_first_arm);
  return out;
}

}  // namespace quarnel
