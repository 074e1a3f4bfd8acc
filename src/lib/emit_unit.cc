// Methods of a unit variant (`Empty`): one predicate.
//
//   #[doc = ".."] pub fn is_empty(&self) -> bool { matches!(self, Shape::Empty) }

#include "lib/emitters.h"

namespace quarnel {

// Appends the predicate's tokens to one fresh stream in the order they read in Rust, with no
// branch on the input. Each group is bracketed by an open, whose returned value the matching close
// takes.
TokenStream unit_fields_return(const Ident& enum_name, const Ident& variant_name,
                               const Ident& is_name, const std::string& is_doc) {
  TokenStream out;
  out.reserve(26, 64 + is_doc.size());
  out.punct('#');
  size_t g = out.open(Delimiter::Bracket);
  out.ident("doc");
  out.punct('=');
  out.string_literal(is_doc);
  out.close(g);
  out.ident("pub");
  out.ident("fn");
  out.ident(is_name);
  g = out.open(Delimiter::Parenthesis);
  out.punct('&');
  out.ident("self");
  out.close(g);
  out.op("->");
  out.ident("bool");
  // Held apart from `g`, which is reused below for the parentheses nested in this brace and closed
  // before it.
  const size_t body = out.open(Delimiter::Brace);
  out.ident("matches");
  out.punct('!');
  g = out.open(Delimiter::Parenthesis);
  out.ident("self");
  out.punct(',');
  out.ident(enum_name);
  out.op("::");
  out.ident(variant_name);
  out.close(g);
  out.close(body);
  return out;
}

}  // namespace quarnel
