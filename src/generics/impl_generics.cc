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

bool punct_at(const InputView& input, Handle h, Handle end, char c) {
  return h < end && input.is_punct(h, c);
}

// Trees [begin, end) of parsed syntax (a bound, a predicate, a type, an
// attribute) re-emitted: identifiers and literals copied; punctuation made
// anew, Alone, except the `'` of a lifetime and the characters but the last
// of `::`, `->`, `..` and `...`, which are Joint; parentheses and brackets rebuilt
// around their re-emitted contents. What is not syntax of the header is
// copied whole: the contents of an attribute or a macro invocation, a block,
// a macro fragment and an array's length expression. Nested groups are
// followed with a stack of frames rather than calls: any depth is fine.
void reemit(TokenStream& out, const InputView& input, TreeRange r) {
  // A rebuilt group: its contents are re-emitted up to `stop` (the `;` of an
  // array, else `end`); from the `;` on they are copied.
  struct Frame {
    Handle h;
    Handle stop;
    Handle end;
    size_t mark;
  };
  Vec<Frame> open;  // open[0, depth) are the groups being rebuilt
  size_t depth = 0;
  Handle h = r.begin;
  Handle stop = r.end;
  while (true) {
    if (h >= stop) {
      if (depth == 0) return;
      const Frame f = open[--depth];
      if (f.stop != f.end) {
        punct_of(out, input, f.stop);
        out.copy(input, TreeRange{input.next(f.stop), f.end});
      }
      out.close(f.mark);
      h = f.h;
      stop = depth == 0 ? r.end : open[depth - 1].stop;
      continue;
    }
    const Handle end = stop;
    const Handle n = input.next(h);
    const TokenKind kind = input.kind(h);
    if (kind == TokenKind::Punct) {
      const char c = input.text_of(h)[0];
      const bool joint = input.spacing(h) == Spacing::Joint;
      if (c == '\'' && n < end && input.kind(n) == TokenKind::Ident) {
        punct_of(out, input, h, Spacing::Joint);
      } else if (joint && ((c == ':' && punct_at(input, n, end, ':')) ||
                           (c == '-' && punct_at(input, n, end, '>')))) {
        punct_of(out, input, h, Spacing::Joint);
        punct_of(out, input, n);
        h = input.next(n);
        continue;
      } else if (joint && c == '.' && punct_at(input, n, end, '.')) {
        // `..` (return-type notation, `m(..)`) and `...`: each dot but the
        // last Joint.
        punct_of(out, input, h, Spacing::Joint);
      } else {
        punct_of(out, input, h);
        // `#[...]` and `name!(...)`: the group is not header syntax.
        if ((c == '#' || c == '!') && n < end && input.kind(n) == TokenKind::Group) {
          out.copy(n, TokenKind::Group);
          h = input.next(n);
          continue;
        }
      }
      h = n;
      continue;
    }
    if (kind == TokenKind::Group) {
      const Delimiter d = input.delimiter(h);
      if (d == Delimiter::Parenthesis || d == Delimiter::Bracket) {
        Handle semi = n;
        if (d == Delimiter::Bracket) {
          for (Handle x = h + 1; x < n; x = input.next(x)) {
            if (input.is_punct(x, ';')) {
              semi = x;
              break;
            }
          }
        }
        // The frame records where this level resumes, after the group.
        const Frame f{n, semi, n, out.open(d, Span::of(h))};
        if (depth == open.size()) {
          open.push_back(f);
        } else {
          open[depth] = f;
        }
        ++depth;
        h = h + 1;
        stop = semi;
      } else {
        out.copy(h, TokenKind::Group);
        h = n;
      }
      continue;
    }
    out.copy(h, kind);
    h = n;
  }
}

void lifetime_of(TokenStream& out, const InputView& input, const ParsedParam& p) {
  punct_of(out, input, p.quote, Spacing::Joint);
  out.ident(p.name);
}

void bounds_of(TokenStream& out, const ItemGenerics& g, const ParsedParam& p,
               const InputView& input) {
  if (p.bound_count == 0) return;
  punct_of(out, input, p.colon);
  for (const ParsedBound& b : g.bounds_of(p)) {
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
  punct_of(out, input, g.lt);
  bool comma_owed = false;
  for (const ParsedParam& p : g.params) {
    if (p.kind != ParsedParam::Kind::Lifetime) continue;
    if (full) reemit(out, input, p.attrs);
    lifetime_of(out, input, p);
    if (full) bounds_of(out, g, p, input);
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
        punct_of(out, input, p.colon);
        reemit(out, input, p.const_type);
      }
    } else {
      out.ident(p.name);
      if (full) bounds_of(out, g, p, input);
    }
    comma_of(out, input, p);
  }
  punct_of(out, input, g.gt);
}

}  // namespace

void impl_generics_tokens(const ItemGenerics& generics, const InputView& input, TokenStream& out) {
  parameter_list(generics, input, out, /*full=*/true);
}

void type_generics_tokens(const ItemGenerics& generics, const InputView& input, TokenStream& out) {
  parameter_list(generics, input, out, /*full=*/false);
}

void where_clause_tokens(const ItemGenerics& generics, const InputView& input, TokenStream& out) {
  if (generics.where_kw == kNoHandle || generics.predicates.empty()) return;
  out.copy(generics.where_kw, TokenKind::Ident);
  for (const ParsedWherePredicate& p : generics.predicates) {
    reemit(out, input, p.tokens);
    if (p.comma != kNoHandle) punct_of(out, input, p.comma);
  }
}

}  // namespace quarnel
