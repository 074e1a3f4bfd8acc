// The item parser.
//
// It reads the structure of the item: attributes, visibility, the keyword,
// the name, the generic parameters, the where clause and the body's variants
// and fields. What lies inside a type, a bound, a predicate or a default is
// not read: by the time the derive runs, the compiler has parsed the item, so
// such a piece is only a run of sibling trees up to its boundary. The
// boundary is the next `,` (or the token that ends the list) at angle depth
// 0, where the `>` of `->` closes no angle; a group is passed over whole, by
// its extent. Discriminant expressions are read just far enough to find the
// `,` that ends them.
//
// A `Cursor` walks the trees of one level ([pos, end) inside `group`). No
// step recurses, so no input is too deep for it. Every function returns
// false after recording the first error; nothing is parsed after it.
#include "parse/parser.h"

#include "parse/keywords.h"

namespace quarnel {
namespace {

struct Cursor {
  Handle pos;
  Handle end;
  Handle group;  // the group whose contents these are, kNoHandle at the top
};

// Tokens that end a run of trees at angle depth 0.
enum Stop : unsigned {
  kComma = 1u << 0,
  kGt = 1u << 1,     // `>`
  kEq = 1u << 2,     // `=`
  kPlus = 1u << 3,   // `+`
  kPipe = 1u << 4,   // `|`
  kBrace = 1u << 5,  // a `{...}` group
  kSemi = 1u << 6,   // `;`
};

class Parser {
 public:
  explicit Parser(const InputView& in) : in_(in) {}

  ParseResult run() {
    ParseResult r;
    Cursor c{0, static_cast<Handle>(in_.count), kNoHandle};
    // An item passed on whole as one macro fragment: read what it holds.
    if (in_.count > 0 && group(0, Delimiter::None) && in_.next(0) == in_.count) c = inside(0);
    if (parse_item(c, r.item)) {
      if (at_end(c)) {
        r.ok = true;
      } else {
        fail("unexpected token", c.pos, c.pos);
      }
    }
    r.error = quarnel::move(error_);
    return r;
  }

  Handle expression_end(Handle begin, Handle end) {
    Cursor c{begin, end, kNoHandle};
    return skip_expression(c) ? c.pos : kNoHandle;
  }

 private:
  // ---- Looking at trees -------------------------------------------------

  bool at_end(const Cursor& c) const { return c.pos >= c.end; }

  // The tree `n` places after the cursor, or kNoHandle past the end.
  Handle peek(const Cursor& c, int n = 0) const {
    Handle h = c.pos;
    for (int i = 0; i < n && h < c.end; ++i) h = in_.next(h);
    return h < c.end ? h : kNoHandle;
  }
  void advance(Cursor& c, int n = 1) const {
    for (int i = 0; i < n && c.pos < c.end; ++i) c.pos = in_.next(c.pos);
  }

  bool punct(Handle h, char ch) const { return h != kNoHandle && in_.is_punct(h, ch); }
  bool keyword(Handle h, Str name) const { return h != kNoHandle && in_.is_ident(h, name); }
  bool ident(Handle h) const { return h != kNoHandle && in_.at(h).kind == TokenKind::Ident; }
  bool group(Handle h, Delimiter d) const {
    return h != kNoHandle && in_.at(h).kind == TokenKind::Group && in_.delimiter(h) == d;
  }
  bool joint(Handle h) const { return in_.spacing(h) == Spacing::Joint; }
  bool raw(Handle h) const { return in_.is_raw(h); }

  // An identifier usable as a name.
  bool plain_ident(Handle h) const {
    if (!ident(h)) return false;
    if (raw(h)) return true;
    Str t = in_.text_of(h);
    return t != "_" && (!is_keyword(t) || is_2015_ident(t));
  }
  // An identifier, or a macro fragment holding just one.
  bool name_like(Handle h) const {
    return ident(h) || (group(h, Delimiter::None) && in_.at(h).extent == 1 && ident(h + 1));
  }

  bool at_punct(const Cursor& c, char ch) const { return punct(peek(c), ch); }
  bool at_punct_n(const Cursor& c, int n, char ch) const { return punct(peek(c, n), ch); }
  bool at_keyword(const Cursor& c, Str kw) const { return keyword(peek(c), kw); }
  bool at_path_sep(const Cursor& c) const {
    Handle h = peek(c);
    return punct(h, ':') && joint(h) && punct(peek(c, 1), ':');
  }
  bool at_colon(const Cursor& c) const { return at_punct(c, ':') && !at_path_sep(c); }
  bool at_arrow(const Cursor& c) const {
    Handle h = peek(c);
    return punct(h, '-') && joint(h) && punct(peek(c, 1), '>');
  }
  // A lifetime: `'` and an identifier, or a macro fragment holding just
  // them (`$l:lifetime`), one tree then.
  bool at_lifetime(const Cursor& c) const {
    Handle h = peek(c);
    if (lifetime_fragment(h)) return true;
    return punct(h, '\'') && ident(peek(c, 1));
  }
  bool lifetime_fragment(Handle h) const {
    return group(h, Delimiter::None) && in_.at(h).extent == 2 && punct(h + 1, '\'') && ident(h + 2);
  }
  void advance_lifetime(Cursor& c) const { advance(c, lifetime_fragment(peek(c)) ? 1 : 2); }
  Cursor inside(Handle g) const { return Cursor{g + 1, in_.next(g), g}; }

  bool at_stop(const Cursor& c, unsigned stops) const {
    Handle h = peek(c);
    if (h == kNoHandle) return true;
    const InputToken& t = in_.at(h);
    if (t.kind == TokenKind::Group) return (stops & kBrace) && in_.delimiter(h) == Delimiter::Brace;
    if (t.kind != TokenKind::Punct) return false;
    switch (in_.text_of(h)[0]) {
      case ',': return (stops & kComma) != 0;
      case '>': return (stops & kGt) != 0;
      case '=': return (stops & kEq) != 0;
      case '+': return (stops & kPlus) != 0;
      case '|': return (stops & kPipe) != 0;
      case ';': return (stops & kSemi) != 0;
      default: return false;
    }
  }

  // ---- Runs of trees ----------------------------------------------------

  // Advances over the trees up to the first stop at angle depth 0 (or the
  // end of the level) and returns them. A `>` at depth 0 that is no stop is
  // passed over like any other tree.
  TreeRange skip_to(Cursor& c, unsigned stops) const {
    const Handle start = c.pos;
    size_t depth = 0;
    while (!at_end(c)) {
      if (at_arrow(c)) {
        advance(c, 2);
        continue;
      }
      if (depth == 0 && at_stop(c, stops)) break;
      if (at_punct(c, '<')) {
        ++depth;
      } else if (at_punct(c, '>') && depth > 0) {
        --depth;
      }
      advance(c);
    }
    return TreeRange{start, c.pos};
  }

  // A run up to a stop that must not be empty: `what` is expected otherwise.
  bool run_to(Cursor& c, unsigned stops, Str what, TreeRange& out) {
    out = skip_to(c, stops);
    return !out.empty() || expected(c, what);
  }

  // `<` ... its matching `>`; the cursor is at `<`.
  bool skip_angles(Cursor& c) {
    advance(c);
    skip_to(c, kGt);
    if (!at_punct(c, '>')) return expected(c, "`>`");
    advance(c);
    return true;
  }

  // ---- Errors -----------------------------------------------------------

  bool fail(Str message, Handle first, Handle last) { return fail(String(message), first, last); }
  bool fail(String message, Handle first, Handle last) {
    error_ = Diag{quarnel::move(message), Span::of(first), Span::of(last)};
    return false;
  }

  String describe(Handle h) const {
    const InputToken& t = in_.at(h);
    switch (t.kind) {
      case TokenKind::Ident: {
        Str s = in_.text_of(h);
        if (raw(h)) return concat("`r#", s, "`");
        if (is_keyword(s)) return concat("keyword `", s, "`");
        return concat("`", s, "`");
      }
      case TokenKind::Punct:
        if (in_.is_punct(h, '\'') && h + 1 < in_.count && in_.at(h + 1).kind == TokenKind::Ident) {
          return concat("`'", in_.text_of(h + 1), "`");
        }
        return concat("`", in_.text_of(h), "`");
      case TokenKind::Literal: return concat("`", in_.text_of(h), "`");
      case TokenKind::Group:
        switch (in_.delimiter(h)) {
          case Delimiter::Parenthesis: return String("`(`");
          case Delimiter::Brace: return String("`{`");
          case Delimiter::Bracket: return String("`[`");
          case Delimiter::None: return String("a macro fragment");
        }
    }
    return String("a token");
  }

  // "expected X, found Y" at the cursor, or the unexpected end of its level.
  bool expected(const Cursor& c, Str what) {
    if (at_end(c)) {
      Span s = c.group == kNoHandle ? Span::call_site() : Span::close_of(c.group);
      error_ = Diag{concat("unexpected end of input, expected ", what), s, s};
      return false;
    }
    Handle h = c.pos;
    Handle last = h;
    if (punct(h, '\'') && ident(peek(c, 1))) last = peek(c, 1);
    return fail(concat("expected ", what, ", found ", describe(h)), h, last);
  }

  // ---- Item -------------------------------------------------------------

  bool parse_item(Cursor& c, ParsedItem& item) {
    if (!skip_attrs(c)) return false;
    skip_vis(c);
    Handle kw = peek(c);
    if (keyword(kw, "struct")) {
      item.kind = BodyKind::Struct;
    } else if (keyword(kw, "enum")) {
      item.kind = BodyKind::Enum;
    } else if (keyword(kw, "union")) {
      item.kind = BodyKind::Union;
    } else {
      return expected(c, "one of `struct`, `enum` or `union`");
    }
    const BodyKind kind = item.kind;
    advance(c);
    if (!parse_name(c, item.name)) return false;
    ItemGenerics& g = item.generics;
    if (at_punct(c, '<')) {
      g.lt = c.pos;
      if (!parse_params(c, g)) return false;
    }

    // A struct's fields are read for their structure only: the derive
    // refuses structs and has no use for them.
    if (kind == BodyKind::Struct && group(peek(c), Delimiter::Parenthesis)) {
      if (!parse_fields(peek(c), false, nullptr)) return false;
      advance(c);
      if (!parse_where(c, g)) return false;
      if (!at_punct(c, ';'))
        return expected(c, g.where_kw != kNoHandle ? Str("`,` or `;`") : Str("`where` or `;`"));
      advance(c);
      return true;
    }
    if (!parse_where(c, g)) return false;
    Handle b = peek(c);
    if (kind == BodyKind::Struct && punct(b, ';')) {
      advance(c);
      return true;
    }
    if (!group(b, Delimiter::Brace)) {
      if (kind == BodyKind::Struct) {
        return expected(c, g.where_kw != kNoHandle ? Str("`{` or `;`")
                                                   : Str("one of `<`, `where`, `{`, `(` or `;`"));
      }
      return expected(c, g.where_kw != kNoHandle || g.lt != kNoHandle ? Str("`{`")
                                                                      : Str("`<`, `where` or `{`"));
    }
    advance(c);
    if (kind == BodyKind::Enum) return parse_variants(b, item);
    return parse_fields(b, true, nullptr);
  }

  // Outer attributes: `#` and a `[...]` group each.
  bool skip_attrs(Cursor& c) {
    while (at_punct(c, '#')) {
      Handle hash = c.pos;
      Handle n = peek(c, 1);
      if (punct(n, '!')) {
        Handle br = peek(c, 2);
        return fail("inner attributes are not allowed here", hash,
                    group(br, Delimiter::Bracket) ? br : n);
      }
      advance(c);
      if (!group(n, Delimiter::Bracket)) return expected(c, "`[`");
      advance(c);
    }
    return true;
  }
  bool parse_attrs(Cursor& c, TreeRange& out) {
    Handle start = c.pos;
    if (!skip_attrs(c)) return false;
    out = TreeRange{start, c.pos};
    return true;
  }

  // `(crate)`, `(self)`, `(super)` or `(in path)` after `pub`.
  bool restricted_vis_group(Handle g) const {
    if (!group(g, Delimiter::Parenthesis)) return false;
    Cursor in = inside(g);
    Handle first = peek(in);
    if (first == kNoHandle || !ident(first) || raw(first)) return false;
    Str t = in_.text_of(first);
    if (t == "in") return peek(in, 1) != kNoHandle;
    return (t == "crate" || t == "self" || t == "super") && peek(in, 1) == kNoHandle;
  }

  // A macro fragment group that holds a visibility (or nothing).
  bool vis_fragment(Handle g) const {
    if (in_.at(g).extent == 0) return true;
    Handle first = g + 1;
    if (keyword(first, "pub")) return true;
    return keyword(first, "crate") && in_.at(g).extent == 1;
  }

  // Visibility never fails: what is not one is left for the caller.
  void skip_vis(Cursor& c) const {
    Handle h = peek(c);
    if (group(h, Delimiter::None)) {
      // Only by its contents: in a tuple field it may be the field's type,
      // elsewhere a name.
      if (vis_fragment(h)) advance(c);
    } else if (keyword(h, "pub")) {
      advance(c);
      if (restricted_vis_group(peek(c))) advance(c);
    } else if (keyword(h, "crate") && !(punct(peek(c, 1), ':') && joint(peek(c, 1)))) {
      advance(c);
    }
  }

  // A name: an identifier, or a macro fragment holding just one.
  bool parse_name(Cursor& c, InputIdent& out) {
    Handle h = peek(c);
    Handle id = h;
    if (group(h, Delimiter::None) && in_.at(h).extent == 1 && ident(h + 1)) id = h + 1;
    if (!plain_ident(id)) return expected(c, "identifier");
    out = InputIdent{in_.text_of(id), raw(id), id};
    advance(c);
    return true;
  }

  // ---- Generics ---------------------------------------------------------

  // `<` params `>`; the cursor is at `<`.
  bool parse_params(Cursor& c, ItemGenerics& g) {
    advance(c);
    while (true) {
      if (at_punct(c, '>')) {
        g.gt = c.pos;
        advance(c);
        return true;
      }
      if (at_end(c)) return expected(c, "`>`");
      ParsedParam p;
      if (!parse_param(c, p, g.bounds)) return false;
      bool comma = at_punct(c, ',');
      if (comma) {
        p.comma = c.pos;
        advance(c);
      }
      g.params.push_back(p);
      if (!comma && !at_punct(c, '>')) return expected(c, "`,` or `>`");
    }
  }

  bool parse_param(Cursor& c, ParsedParam& p, Vec<ParsedBound>& bounds) {
    if (!parse_attrs(c, p.attrs)) return false;
    p.first_bound = static_cast<uint32_t>(bounds.size());
    if (at_lifetime(c)) {
      p.kind = ParsedParam::Kind::Lifetime;
      p.quote = lifetime_fragment(c.pos) ? c.pos + 1 : c.pos;
      Handle id = p.quote + 1;
      p.name = InputIdent{in_.text_of(id), raw(id), id};
      advance_lifetime(c);
      if (at_colon(c)) {
        p.colon = c.pos;
        advance(c);
        if (!parse_bounds(c, &bounds, nullptr)) return false;
      }
    } else if (at_keyword(c, "const")) {
      p.kind = ParsedParam::Kind::Const;
      p.const_kw = c.pos;
      advance(c);
      if (!parse_name(c, p.name)) return false;
      if (!at_colon(c)) return expected(c, "`:`");
      p.colon = c.pos;
      advance(c);
      if (!run_to(c, kComma | kGt | kEq, "type", p.const_type)) return false;
    } else {
      p.kind = ParsedParam::Kind::Type;
      if (!parse_name(c, p.name)) return false;
      bool const_bound = false;
      if (at_colon(c)) {
        p.colon = c.pos;
        advance(c);
        // Read once to see whether a bound is `~const`; kept only if not.
        const Cursor bounds_start = c;
        if (!parse_bounds(c, nullptr, &const_bound)) return false;
        if (!const_bound) {
          c = bounds_start;
          parse_bounds(c, &bounds, nullptr);
        }
      }
    }
    p.bound_count = static_cast<uint32_t>(bounds.size()) - p.first_bound;
    if (p.kind != ParsedParam::Kind::Lifetime && at_punct(c, '=')) {
      // A default: passed over, the header never prints it.
      advance(c);
      TreeRange value;
      if (!run_to(c, kComma | kGt,
                  p.kind == ParsedParam::Kind::Type ? Str("type") : Str("a constant"), value)) {
        return false;
      }
    }
    return true;
  }

  // Bounds after a parameter's `:` up to its `,`, `>` or `=`: possibly none,
  // a trailing `+` allowed. `const_bound` is set by a `~const` (or `const`,
  // or `[const]`) bound.
  bool parse_bounds(Cursor& c, Vec<ParsedBound>* out, bool* const_bound) {
    while (!at_stop(c, kComma | kGt | kEq)) {
      ParsedBound b;
      if (!run_to(c, kComma | kGt | kEq | kPlus, "bound", b.tokens)) return false;
      if (const_bound && is_const_bound(b.tokens)) *const_bound = true;
      bool plus = at_punct(c, '+');
      if (plus) {
        b.plus = c.pos;
        advance(c);
      }
      if (out) out->push_back(b);
      if (!plus) break;
    }
    return true;
  }

  // A bound whose modifiers (`?`, `~`, `async`, `for<...>`, in any order)
  // include `const` or `[const]`.
  bool is_const_bound(TreeRange r) const {
    Cursor c{r.begin, r.end, kNoHandle};
    while (!at_end(c)) {
      Handle h = peek(c);
      if (keyword(h, "const") ||
          (group(h, Delimiter::Bracket) && in_.at(h).extent == 1 && keyword(h + 1, "const"))) {
        return true;
      }
      if (punct(h, '?') || punct(h, '~') || keyword(h, "async")) {
        advance(c);
      } else if (keyword(h, "for") && at_punct_n(c, 1, '<')) {
        advance(c, 2);
        skip_to(c, kGt);
        advance(c);
      } else {
        return false;
      }
    }
    return false;
  }

  // ---- Where clauses ----------------------------------------------------

  bool parse_where(Cursor& c, ItemGenerics& g) {
    if (!at_keyword(c, "where")) return true;
    g.where_kw = c.pos;
    advance(c);
    while (!at_stop(c, kBrace | kSemi)) {
      ParsedWherePredicate pred;
      if (!run_to(c, kComma | kBrace | kSemi, "a predicate", pred.tokens)) return false;
      bool comma = at_punct(c, ',');
      if (comma) {
        pred.comma = c.pos;
        advance(c);
      }
      g.predicates.push_back(pred);
      if (!comma) break;
    }
    return true;
  }

  // ---- Bodies -----------------------------------------------------------

  // The fields of a `{ name: Type, … }` (named) or `(Type, …)` group, added
  // to `out` unless it is null.
  bool parse_fields(Handle g, bool named, Vec<ParsedField>* out) {
    Cursor c = inside(g);
    while (!at_end(c)) {
      ParsedField f;
      if (!skip_attrs(c)) return false;
      skip_vis(c);
      if (named) {
        skip_modifiers(c);
        if (!parse_name(c, f.name)) return false;
        if (!at_colon(c)) return expected(c, "`:`");
        advance(c);
      }
      if (!run_to(c, named ? kComma | kEq : kComma, "type", f.ty)) return false;
      if (named && at_punct(c, '=')) {
        // A default value (unstable): read past it; the derive has no use for it.
        advance(c);
        if (!skip_expression(c)) return false;
      }
      if (out) out->push_back(f);
      if (at_end(c)) break;
      if (!at_punct(c, ',')) return expected(c, "`,`");
      advance(c);
    }
    return true;
  }
  // Modifier words before a field's name (`unsafe x: u8`): the words of a
  // run of them but the last, when a `:` follows the run. Otherwise none, so
  // that `x u8` is reported at `u8`.
  void skip_modifiers(Cursor& c) const {
    Cursor run = c;
    int words = 0;
    while (name_like(peek(run))) {
      advance(run);
      ++words;
    }
    if (words > 1 && at_colon(run)) advance(c, words - 1);
  }

  bool parse_variants(Handle g, ParsedItem& item) {
    Cursor c = inside(g);
    while (!at_end(c)) {
      ParsedVariant v;
      if (!skip_attrs(c)) return false;
      skip_vis(c);  // accepted and dropped
      if (!parse_name(c, v.name)) return false;
      v.first_field = static_cast<uint32_t>(item.fields.size());
      Handle h = peek(c);
      if (group(h, Delimiter::Brace) || group(h, Delimiter::Parenthesis)) {
        const bool named = group(h, Delimiter::Brace);
        v.shape = named ? VariantShape::Named : VariantShape::Unnamed;
        if (!parse_fields(h, named, &item.fields)) return false;
        advance(c);
      }
      v.field_count = static_cast<uint32_t>(item.fields.size()) - v.first_field;
      if (at_punct(c, '=')) {
        advance(c);
        if (!skip_expression(c)) return false;
      }
      item.variants.push_back(v);
      if (at_end(c)) break;
      if (!at_punct(c, ',')) return expected(c, "`,`");
      advance(c);
    }
    return true;
  }

  // ---- Expressions ------------------------------------------------------

  // An expression: every tree up to the next `,` of this level that is not
  // inside angle brackets. Three places hold generic arguments at this level,
  // whose commas are not the expression's end: a turbofish `::<…>`, a
  // qualified path `<T as Tr<…>>::…` (a `<` where an operand begins) and the
  // type of an `as` cast. Any other `<` is a comparison or a shift. A `|`
  // where an operand begins opens a closure, whose parameters are read up to
  // the closing `|`: their commas do not end the expression either.
  bool skip_expression(Cursor& c) {
    if (at_end(c) || at_punct(c, ',')) return expected(c, "expression");
    bool operand_start = true;  // where an operand (so a qualified path) may begin
    while (!at_end(c) && !at_punct(c, ',')) {
      Handle h = peek(c);
      if (at_path_sep(c) && at_punct_n(c, 2, '<')) {
        advance(c, 2);
        if (!skip_angles(c)) return false;
        operand_start = false;
      } else if (punct(h, '<') && operand_start) {
        if (!skip_angles(c)) return false;
        operand_start = false;
      } else if (keyword(h, "as")) {
        advance(c);
        if (!skip_cast_type(c)) return false;
        operand_start = false;
      } else if (punct(h, '|') && operand_start) {
        if (!skip_closure_head(c)) return false;
      } else if (punct(h, '|') && joint(h) && at_punct_n(c, 1, '|')) {
        advance(c, 2);  // `||` after an operand: an operator, not a closure
        operand_start = true;
      } else if (operand_start && closure_qualifier(c)) {
        advance(c);  // `move`, `async` or `static` before `|`: an operand still begins
      } else if (operand_start && keyword(h, "for") && at_punct_n(c, 1, '<')) {
        advance(c);  // `for<'a> |x: &'a u8| ...`
        if (!skip_angles(c)) return false;
      } else {
        // A lifetime's quote (a label), `?` and the first `<` of a `<<` end
        // no operand; other punctuation is an operator after which an
        // operand begins, and so do the keywords that take an operand.
        const bool shift = punct(h, '<') && joint(h) && at_punct_n(c, 1, '<');
        const bool takes_operand = keyword(h, "return") || keyword(h, "break") ||
                                   keyword(h, "yield") || keyword(h, "become") || keyword(h, "box");
        operand_start =
            (in_.at(h).kind == TokenKind::Punct && !punct(h, '?') && !punct(h, '\'') && !shift) ||
            takes_operand;
        advance(c);
      }
    }
    return true;
  }

  // `move`, `async` or `static` in front of a closure's `|` (or of another
  // of them).
  bool closure_qualifier(const Cursor& c) const {
    Handle h = peek(c);
    if (!keyword(h, "move") && !keyword(h, "async") && !keyword(h, "static")) return false;
    Handle n = peek(c, 1);
    return punct(n, '|') || keyword(n, "move") || keyword(n, "async");
  }

  // A closure's parameters `|pattern[: Type], …|` (or `||`) and its return
  // type, if any; the cursor is at the first `|` and is left where the body
  // begins. A pattern holds no `|`, `,` or `:` of its own level (an
  // or-pattern is parenthesized there); a turbofish in it is passed over.
  // A parameter's type ends at its `,` or `|`, and a return type at the
  // block that a closure with one must have.
  bool skip_closure_head(Cursor& c) {
    advance(c);
    while (!at_punct(c, '|')) {
      while (!at_end(c) && !at_punct(c, '|') && !at_punct(c, ',') && !at_colon(c)) {
        if (at_path_sep(c) && at_punct_n(c, 2, '<')) {
          advance(c, 2);
          if (!skip_angles(c)) return false;
        } else {
          advance(c);
        }
      }
      if (at_colon(c)) {
        advance(c);
        TreeRange ty;
        if (!run_to(c, kComma | kPipe, "type", ty)) return false;
      }
      if (at_punct(c, ',')) {
        advance(c);
      } else if (!at_punct(c, '|')) {
        return expected(c, "`,` or `|`");
      }
    }
    advance(c);
    if (at_arrow(c)) {
      advance(c, 2);
      TreeRange ty;
      if (!run_to(c, kBrace, "type", ty)) return false;
    }
    return true;
  }

  // The type of an `as` cast: prefixes `&`, `&'a`, `mut`, `*const`, `*mut`,
  // then one group, or a path whose segments may carry `<…>` (a qualified
  // `<T as Tr>` first). What follows is the expression's again.
  bool skip_cast_type(Cursor& c) {
    while (at_punct(c, '&') || at_punct(c, '*')) {
      advance(c);
      if (at_lifetime(c)) advance_lifetime(c);
      if (at_keyword(c, "mut") || at_keyword(c, "const")) advance(c);
    }
    Handle h = peek(c);
    if (group(h, Delimiter::Parenthesis) || group(h, Delimiter::Bracket) ||
        group(h, Delimiter::None) || punct(h, '!')) {
      advance(c);
      return true;
    }
    if (punct(h, '<')) {
      if (!skip_angles(c)) return false;
    } else if (ident(h)) {
      advance(c);
      if (at_punct(c, '<') && !skip_angles(c)) return false;
    } else if (!at_path_sep(c)) {
      return expected(c, "type");
    }
    while (at_path_sep(c)) {
      advance(c, 2);
      if (at_punct(c, '<')) {
        if (!skip_angles(c)) return false;
        continue;
      }
      if (!ident(peek(c))) return expected(c, "identifier");
      advance(c);
      if (at_punct(c, '<') && !skip_angles(c)) return false;
    }
    return true;
  }

  const InputView& in_;
  Diag error_;
};

}  // namespace

ParseResult parse_derive_input(const InputView& input) { return Parser(input).run(); }

Handle expression_end(const InputView& input, Handle begin, Handle end) {
  return Parser(input).expression_end(begin, end);
}

}  // namespace quarnel
