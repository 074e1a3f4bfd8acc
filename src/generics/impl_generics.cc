#include "generics/impl_generics.h"

namespace quarnel {

namespace {

void copy_or_new(TokenStream& out, Handle h, char c) {
  if (h != kNoHandle) {
    out.copy(h, TokenKind::Punct);
  } else {
    out.punct(c);
  }
}

void lifetime_of(TokenStream& out, const ParsedParam& p) {
  out.copy(p.quote, TokenKind::Punct);
  out.ident(p.name);
}

void bounds_of(TokenStream& out, const ParsedParam& p, const InputView& input) {
  if (p.bounds.empty()) return;
  copy_or_new(out, p.colon, ':');
  for (const ParsedBound& b : p.bounds) {
    out.copy(input, b.tokens);
    if (b.plus != kNoHandle) out.copy(b.plus, TokenKind::Punct);
  }
}

void comma_of(TokenStream& out, const ParsedParam& p) {
  if (p.comma != kNoHandle) out.copy(p.comma, TokenKind::Punct);
}

// Both parameter lists: lifetimes first, then the rest in source order, with
// one new comma where the last lifetime had none of its own.
void parameter_list(const ItemGenerics& g, const InputView& input, TokenStream& out, bool full) {
  if (g.params.empty()) return;
  copy_or_new(out, g.lt, '<');
  bool comma_owed = false;
  for (const ParsedParam& p : g.params) {
    if (p.kind != ParsedParam::Kind::Lifetime) continue;
    if (full) out.copy(input, p.attrs);
    lifetime_of(out, p);
    if (full) bounds_of(out, p, input);
    comma_of(out, p);
    comma_owed = p.comma == kNoHandle;
  }
  for (const ParsedParam& p : g.params) {
    if (p.kind == ParsedParam::Kind::Lifetime) continue;
    if (comma_owed) {
      out.punct(',');
      comma_owed = false;
    }
    if (full) out.copy(input, p.attrs);
    if (p.kind == ParsedParam::Kind::Const) {
      if (full) out.copy(p.const_kw, TokenKind::Ident);
      out.ident(p.name);
      if (full) {
        copy_or_new(out, p.colon, ':');
        out.copy(input, p.const_type);
      }
    } else {
      out.ident(p.name);
      if (full) bounds_of(out, p, input);
    }
    comma_of(out, p);
  }
  copy_or_new(out, g.gt, '>');
}

}  // namespace

void impl_generics_tokens(const ItemGenerics& generics, const InputView& input, TokenStream& out) {
  parameter_list(generics, input, out, /*full=*/true);
}

void type_generics_tokens(const ItemGenerics& generics, const InputView& input, TokenStream& out) {
  parameter_list(generics, input, out, /*full=*/false);
}

void where_clause_tokens(const ItemGenerics& generics, const InputView& input, TokenStream& out) {
  const ParsedWhere& where = generics.where_clause;
  if (where.where_kw == kNoHandle || where.predicates.empty()) return;
  out.copy(where.where_kw, TokenKind::Ident);
  for (const ParsedWherePredicate& p : where.predicates) {
    out.copy(input, p.tokens);
    if (p.comma != kNoHandle) out.copy(p.comma, TokenKind::Punct);
  }
}

}  // namespace quarnel
