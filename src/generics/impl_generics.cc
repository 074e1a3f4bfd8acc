#include "generics/impl_generics.h"

#include "parse/parser.h"

namespace quarnel {

namespace {

// Punctuation of the pieces is made anew with the span of the input's own
// character rather than copied: a copy would keep the input's spacing (a `,`
// written right before `>` is Joint), and the header follows the token model
// instead. A single character is Alone.
void punct_of(TokenStream& out, const InputView& input, Handle h,
              Spacing spacing = Spacing::Alone) {
  out.punct(input.text_of(h)[0], spacing, Span::of(h));
}

void punct_or_new(TokenStream& out, const InputView& input, Handle h, char c) {
  if (h != kNoHandle) {
    punct_of(out, input, h);
  } else {
    out.punct(c);
  }
}

bool punct_at(const InputView& input, Handle h, Handle end, char c) {
  return h < end && input.is_punct(h, c);
}

// Trees [begin, end) of parsed syntax (a bound, a predicate, a type, an
// attribute) re-emitted: identifiers and literals copied; punctuation made
// anew, Alone, except the `'` of a lifetime and the characters but the last
// of `::`, `->` and `...`, which are Joint; parentheses and brackets rebuilt
// around their re-emitted contents. What is not syntax of the header is
// copied whole: the contents of an attribute or a macro invocation, a block,
// a macro fragment and an array's length expression.
void reemit(TokenStream& out, const InputView& input, Handle begin, Handle end, int depth) {
  Handle h = begin;
  while (h < end) {
    const Handle n = input.next(h);
    const InputToken& t = input.at(h);
    if (t.kind == TokenKind::Punct) {
      const char c = input.text_of(h)[0];
      const bool joint = input.spacing(h) == Spacing::Joint;
      if (c == '\'' && n < end && input.at(n).kind == TokenKind::Ident) {
        punct_of(out, input, h, Spacing::Joint);
      } else if (joint && ((c == ':' && punct_at(input, n, end, ':')) ||
                           (c == '-' && punct_at(input, n, end, '>')))) {
        punct_of(out, input, h, Spacing::Joint);
        punct_of(out, input, n);
        h = input.next(n);
        continue;
      } else if (joint && c == '.' && punct_at(input, n, end, '.') &&
                 input.spacing(n) == Spacing::Joint && punct_at(input, input.next(n), end, '.')) {
        punct_of(out, input, h, Spacing::Joint);
        punct_of(out, input, n, Spacing::Joint);
        punct_of(out, input, input.next(n));
        h = input.next(input.next(n));
        continue;
      } else {
        punct_of(out, input, h);
        // `#[...]` and `name!(...)`: the group is not header syntax.
        if ((c == '#' || c == '!') && n < end && input.at(n).kind == TokenKind::Group) {
          out.copy(n, TokenKind::Group);
          h = input.next(n);
          continue;
        }
      }
      h = n;
      continue;
    }
    if (t.kind == TokenKind::Group) {
      const Delimiter d = input.delimiter(h);
      // The parser bounds the nesting of types; the check only keeps the
      // recursion bounded whatever the input.
      if ((d == Delimiter::Parenthesis || d == Delimiter::Bracket) && depth < 2 * kMaxNesting) {
        const size_t mark = out.open(d, Span::of(h));
        Handle semi = n;
        if (d == Delimiter::Bracket) {
          for (Handle x = h + 1; x < n; x = input.next(x)) {
            if (input.is_punct(x, ';')) {
              semi = x;
              break;
            }
          }
        }
        reemit(out, input, h + 1, semi, depth + 1);
        if (semi != n) {
          punct_of(out, input, semi);
          out.copy(input, TreeRange{input.next(semi), n});
        }
        out.close(mark);
      } else {
        out.copy(h, TokenKind::Group);
      }
      h = n;
      continue;
    }
    out.copy(h, t.kind);
    h = n;
  }
}

void reemit(TokenStream& out, const InputView& input, TreeRange r) {
  reemit(out, input, r.begin, r.end, 0);
}

void lifetime_of(TokenStream& out, const InputView& input, const ParsedParam& p) {
  punct_of(out, input, p.quote, Spacing::Joint);
  out.ident(p.name);
}

void bounds_of(TokenStream& out, const ParsedParam& p, const InputView& input) {
  if (p.bounds.empty()) return;
  punct_or_new(out, input, p.colon, ':');
  for (const ParsedBound& b : p.bounds) {
    reemit(out, input, b.tokens);
    if (b.plus != kNoHandle) punct_of(out, input, b.plus);
  }
}

void comma_of(TokenStream& out, const InputView& input, const ParsedParam& p) {
  if (p.comma != kNoHandle) punct_of(out, input, p.comma);
}

// Both parameter lists: lifetimes first, then the rest in source order, with
// one new comma where the last lifetime had none of its own.
void parameter_list(const ItemGenerics& g, const InputView& input, TokenStream& out, bool full) {
  if (g.params.empty()) return;
  punct_or_new(out, input, g.lt, '<');
  bool comma_owed = false;
  for (const ParsedParam& p : g.params) {
    if (p.kind != ParsedParam::Kind::Lifetime) continue;
    if (full) reemit(out, input, p.attrs);
    lifetime_of(out, input, p);
    if (full) bounds_of(out, p, input);
    comma_of(out, input, p);
    comma_owed = p.comma == kNoHandle;
  }
  for (const ParsedParam& p : g.params) {
    if (p.kind == ParsedParam::Kind::Lifetime) continue;
    if (comma_owed) {
      out.punct(',');
      comma_owed = false;
    }
    if (full) reemit(out, input, p.attrs);
    if (p.kind == ParsedParam::Kind::Const) {
      if (full) out.copy(p.const_kw, TokenKind::Ident);
      out.ident(p.name);
      if (full) {
        punct_or_new(out, input, p.colon, ':');
        reemit(out, input, p.const_type);
      }
    } else {
      out.ident(p.name);
      if (full) bounds_of(out, p, input);
    }
    comma_of(out, input, p);
  }
  punct_or_new(out, input, g.gt, '>');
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
    reemit(out, input, p.tokens);
    if (p.comma != kNoHandle) punct_of(out, input, p.comma);
  }
}

}  // namespace quarnel
