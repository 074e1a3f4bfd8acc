// The item parser.
//
// A recursive-descent parser over sibling trees. A `Cursor` walks the trees of
// one level ([pos, end) inside `group`); descending into a group makes a new
// cursor over its contents. Types, bounds and expressions are validated but
// not built: their place in the input is all the derive keeps.
//
// Every function returns false after recording the first error; nothing is
// parsed after it. Recursion goes through `parse_type` or `parse_bound` at
// every level, and both count against kMaxNesting; chains of `&` and `*`
// prefixes are read in a loop and counted one level per prefix.
#include "parse/parser.h"

#include "parse/keywords.h"

namespace quarnel {
namespace {

struct Cursor {
  Handle pos;
  Handle end;
  Handle group;  // the group whose contents these are, kNoHandle at the top
};

// What a parsed type turned out to be, for the callers that care.
struct TypeInfo {
  bool simple_segment = false;  // one path segment, maybe with `<...>`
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
  bool keyword(Handle h, Str name) const {
    return h != kNoHandle && in_.is_ident(h, name);
  }
  bool ident(Handle h) const { return h != kNoHandle && in_.at(h).kind == TokenKind::Ident; }
  bool literal(Handle h) const {
    return h != kNoHandle && in_.at(h).kind == TokenKind::Literal;
  }
  bool group(Handle h, Delimiter d) const {
    return h != kNoHandle && in_.at(h).kind == TokenKind::Group && in_.delimiter(h) == d;
  }
  bool joint(Handle h) const { return in_.spacing(h) == Spacing::Joint; }
  bool raw(Handle h) const { return in_.at(h).flags == 1; }

  // An identifier usable as a name or a plain path segment.
  bool plain_ident(Handle h) const {
    if (!ident(h)) return false;
    if (raw(h)) return true;
    Str t = in_.text_of(h);
    return t != "_" && (!is_keyword(t) || is_2015_ident(t));
  }

  // `dyn` or `async` at the cursor used as a keyword: followed by what can
  // begin a bound, and not by the `::` or `<` that continue a path (rustc's
  // rule for edition 2015, where both are identifiers otherwise).
  bool keyword_before_bound(const Cursor& c) const {
    Cursor after = c;
    advance(after);
    return !at_path_sep(after) && !at_punct(after, '<') && at_bound_start(after);
  }

  bool at_punct(const Cursor& c, char ch) const { return punct(peek(c), ch); }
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
  // Past the lifetime at the cursor.
  void advance_lifetime(Cursor& c) const { advance(c, lifetime_fragment(peek(c)) ? 1 : 2); }
  Cursor inside(Handle g) const { return Cursor{g + 1, in_.next(g), g}; }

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
        if (in_.is_punct(h, '\'') && h + 1 < in_.count &&
            in_.at(h + 1).kind == TokenKind::Ident) {
          return concat("`'", in_.text_of(h + 1), "`");
        }
        return concat("`", in_.text_of(h), "`");
      case TokenKind::Literal:
        return concat("`", in_.text_of(h), "`");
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

  bool too_deep(const Cursor& c) {
    if (!at_end(c)) return too_deep(c.pos);
    Span s = c.group == kNoHandle ? Span::call_site() : Span::close_of(c.group);
    error_ = Diag{nesting_message(), s, s};
    return false;
  }
  static String nesting_message() {
    return concat("nesting too deep: more than ", decimal(kMaxNesting), " levels");
  }
  bool too_deep(Handle h) { return fail(nesting_message(), h, h); }

  // ---- Item -------------------------------------------------------------

  bool parse_item(Cursor& c, ParsedItem& item) {
    if (!parse_attrs(c, item.attrs)) return false;
    parse_vis(c, item.vis);
    Handle kw = peek(c);
    BodyKind kind;
    if (keyword(kw, "struct")) {
      kind = BodyKind::Struct;
    } else if (keyword(kw, "enum")) {
      kind = BodyKind::Enum;
    } else if (keyword(kw, "union")) {
      kind = BodyKind::Union;
    } else {
      return expected(c, "one of `struct`, `enum` or `union`");
    }
    item.keyword = kw;
    item.body.kind = kind;
    advance(c);
    if (!parse_name(c, item.name)) return false;
    if (!parse_generics(c, item.generics)) return false;
    ItemGenerics& g = item.generics;
    ItemBody& body = item.body;

    if (kind == BodyKind::Struct && group(peek(c), Delimiter::Parenthesis)) {
      Handle fields = peek(c);
      body.struct_shape = VariantShape::Unnamed;
      if (!parse_fields(fields, false, body.struct_fields)) return false;
      advance(c);
      if (!parse_where(c, g)) return false;
      if (!at_punct(c, ';')) return expected(c, g.where_clause.where_kw != kNoHandle ? Str("`,` or `;`") : Str("`where` or `;`"));
      advance(c);
      return true;
    }
    if (!parse_where(c, g)) return false;
    Handle b = peek(c);
    if (kind == BodyKind::Struct && punct(b, ';')) {
      body.struct_shape = VariantShape::Unit;
      advance(c);
      return true;
    }
    if (!group(b, Delimiter::Brace)) {
      if (kind == BodyKind::Struct) {
        return expected(c, g.where_clause.where_kw != kNoHandle ? Str("`{` or `;`") : Str("one of `<`, `where`, `{`, `(` or `;`"));
      }
      return expected(c, g.where_clause.where_kw != kNoHandle || g.lt != kNoHandle ? Str("`{`") : Str("`<`, `where` or `{`"));
    }
    advance(c);
    if (kind == BodyKind::Enum) return parse_variants(b, body.variants);
    body.struct_shape = VariantShape::Named;
    return parse_fields(b, true, body.struct_fields);
  }

  bool parse_attrs(Cursor& c, TreeRange& out) {
    Handle start = c.pos;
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
  void parse_vis(Cursor& c, TreeRange& out) {
    Handle start = c.pos;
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
    out = TreeRange{start, c.pos};
  }

  // A name: an identifier, or a macro fragment holding just one.
  bool parse_name(Cursor& c, Ident& out) {
    Handle h = peek(c);
    Handle id = h;
    if (group(h, Delimiter::None) && in_.at(h).extent == 1 && ident(h + 1)) id = h + 1;
    if (!plain_ident(id)) return expected(c, "identifier");
    out.text = String(in_.text_of(id));
    out.raw = raw(id);
    out.handle = id;
    advance(c);
    return true;
  }

  // ---- Generics ---------------------------------------------------------

  bool parse_generics(Cursor& c, ItemGenerics& g) {
    if (!at_punct(c, '<')) return true;
    g.lt = c.pos;
    return parse_param_list(c, g.params, &g.gt);
  }

  // `<` params `>`; the cursor is at `<`.
  bool parse_param_list(Cursor& c, Vec<ParsedParam>& params, Handle* gt) {
    advance(c);
    while (true) {
      if (at_punct(c, '>')) {
        if (gt) *gt = c.pos;
        advance(c);
        return true;
      }
      if (at_end(c)) return expected(c, "`>`");
      ParsedParam p;
      if (!parse_param(c, p)) return false;
      bool comma = at_punct(c, ',');
      if (comma) {
        p.comma = c.pos;
        advance(c);
      }
      params.push_back(quarnel::move(p));
      if (!comma && !at_punct(c, '>')) return expected(c, "`,` or `>`");
    }
  }

  bool parse_param(Cursor& c, ParsedParam& p) {
    if (!parse_attrs(c, p.attrs)) return false;
    if (at_lifetime(c)) {
      p.kind = ParsedParam::Kind::Lifetime;
      p.quote = lifetime_fragment(c.pos) ? c.pos + 1 : c.pos;
      Handle id = p.quote + 1;
      p.name = Ident{String(in_.text_of(id)), raw(id), id};
      advance_lifetime(c);
      if (at_colon(c)) {
        p.colon = c.pos;
        advance(c);
        parse_lifetime_bounds(c, p.bounds);
      }
      return true;
    }
    if (at_keyword(c, "const")) {
      p.kind = ParsedParam::Kind::Const;
      p.const_kw = c.pos;
      advance(c);
      if (!parse_name(c, p.name)) return false;
      if (!at_colon(c)) return expected(c, "`:`");
      p.colon = c.pos;
      advance(c);
      Handle start = c.pos;
      if (!parse_type(c, false)) return false;
      p.const_type = TreeRange{start, c.pos};
      if (at_punct(c, '=')) {
        p.eq = c.pos;
        advance(c);
        start = c.pos;
        if (!parse_const_arg(c)) return false;
        p.default_value = TreeRange{start, c.pos};
      }
      return true;
    }
    p.kind = ParsedParam::Kind::Type;
    if (!parse_name(c, p.name)) return false;
    bool const_bound = false;
    if (at_colon(c)) {
      p.colon = c.pos;
      advance(c);
      if (!parse_bounds(c, p.bounds, &const_bound)) return false;
    }
    if (at_punct(c, '=')) {
      p.eq = c.pos;
      advance(c);
      Handle start = c.pos;
      if (!parse_type(c, true)) return false;
      p.default_value = TreeRange{start, c.pos};
    }
    if (const_bound) {
      p.set_aside = TreeRange{p.colon + 1, c.pos};
      p.bounds.clear();
      p.eq = kNoHandle;
      p.default_value = TreeRange{};
    }
    return true;
  }

  // `'a + 'b + ...`, possibly empty, a trailing `+` allowed.
  void parse_lifetime_bounds(Cursor& c, Vec<ParsedBound>& out) {
    while (at_lifetime(c)) {
      ParsedBound b;
      Handle start = c.pos;
      advance_lifetime(c);
      b.tokens = TreeRange{start, c.pos};
      bool plus = at_punct(c, '+');
      if (plus) {
        b.plus = c.pos;
        advance(c);
      }
      out.push_back(b);
      if (!plus) break;
    }
  }

  bool at_bound_start(const Cursor& c) const {
    Handle h = peek(c);
    if (h == kNoHandle) return false;
    if (at_lifetime(c) || at_path_sep(c)) return true;
    if (punct(h, '?') || punct(h, '~')) return true;
    if (in_.at(h).kind == TokenKind::Group) return in_.delimiter(h) != Delimiter::Brace;
    if (!ident(h)) return false;
    if (plain_ident(h)) return true;
    Str t = in_.text_of(h);
    return is_path_keyword(t) || t == "for" || t == "const" || t == "async" || t == "use";
  }

  // Bounds after a parameter's or a predicate's `:`; possibly empty, a
  // trailing `+` allowed. `const_bound` is set by a `~const` (or `const`)
  // bound.
  bool parse_bounds(Cursor& c, Vec<ParsedBound>* out, bool* const_bound) {
    while (at_bound_start(c)) {
      ParsedBound b;
      Handle start = c.pos;
      if (!parse_bound(c, const_bound)) return false;
      b.tokens = TreeRange{start, c.pos};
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
  bool parse_bounds(Cursor& c, Vec<ParsedBound>& out, bool* const_bound) {
    return parse_bounds(c, &out, const_bound);
  }

  // The bounds of `impl` and `dyn`: at least one; more after `+` only when
  // the context allows a `+`.
  bool parse_object_bounds(Cursor& c, bool allow_plus) {
    if (!at_bound_start(c)) return expected(c, "trait bound");
    if (!parse_bound(c, nullptr)) return false;
    if (allow_plus) return parse_more_bounds(c);
    return true;
  }

  // `+ bound ...` after a first bound.
  bool parse_more_bounds(Cursor& c) {
    while (at_punct(c, '+')) {
      advance(c);
      if (!at_bound_start(c)) break;
      if (!parse_bound(c, nullptr)) return false;
    }
    return true;
  }

  bool parse_bound(Cursor& c, bool* const_bound) {
    if (depth_ >= kMaxNesting) return too_deep(c);
    ++depth_;
    bool ok = parse_bound_inner(c, const_bound);
    --depth_;
    return ok;
  }

  bool parse_bound_inner(Cursor& c, bool* const_bound) {
    if (at_lifetime(c)) {
      advance_lifetime(c);
      return true;
    }
    Handle h = peek(c);
    if (group(h, Delimiter::None)) {
      advance(c);
      return true;
    }
    if (group(h, Delimiter::Parenthesis)) {
      Cursor in = inside(h);
      if (!at_bound_start(in)) return expected(in, "trait bound");
      if (!parse_bound(in, const_bound)) return false;
      if (!at_end(in)) return expected(in, "`)`");
      advance(c);
      return true;
    }
    if (at_keyword(c, "use") && at_punct_n(c, 1, '<')) {
      advance(c);
      return parse_generic_args(c);
    }
    // Modifiers, then the trait.
    while (true) {
      h = peek(c);
      if (punct(h, '?')) {
        advance(c);
      } else if (punct(h, '~') && keyword(peek(c, 1), "const")) {
        if (const_bound) *const_bound = true;
        advance(c, 2);
      } else if (keyword(h, "const")) {
        if (const_bound) *const_bound = true;
        advance(c);
      } else if (group(h, Delimiter::Bracket) && in_.at(h).extent == 1 && keyword(h + 1, "const")) {
        if (const_bound) *const_bound = true;
        advance(c);
      } else if (keyword(h, "async") && keyword_before_bound(c)) {
        advance(c);
      } else if (keyword(h, "for") && at_punct_n(c, 1, '<')) {
        if (!parse_binder(c)) return false;
      } else {
        break;
      }
    }
    if (!at_path_start(c)) return expected(c, "trait bound");
    return parse_path(c, nullptr);
  }

  bool at_punct_n(const Cursor& c, int n, char ch) const { return punct(peek(c, n), ch); }

  // `for<...>`; the cursor is at `for`.
  bool parse_binder(Cursor& c) {
    advance(c);
    Vec<ParsedParam> params;
    return parse_param_list(c, params, nullptr);
  }

  // A const parameter's default or a const generic argument.
  bool parse_const_arg(Cursor& c) {
    Handle h = peek(c);
    if (literal(h) || group(h, Delimiter::Brace) || group(h, Delimiter::None) ||
        keyword(h, "true") || keyword(h, "false")) {
      advance(c);
      return true;
    }
    if (punct(h, '-') && literal(peek(c, 1))) {
      advance(c, 2);
      return true;
    }
    if (at_path_start(c)) return parse_path(c, nullptr);
    return expected(c, "a constant: a literal, a block or a path");
  }

  // ---- Where clauses ----------------------------------------------------

  bool parse_where(Cursor& c, ItemGenerics& g) {
    if (!at_keyword(c, "where")) return true;
    ParsedWhere w;
    w.where_kw = c.pos;
    advance(c);
    while (!at_end(c) && !group(peek(c), Delimiter::Brace) && !at_punct(c, ';')) {
      ParsedWherePredicate pred;
      Handle start = c.pos;
      if (!parse_predicate(c)) return false;
      pred.tokens = TreeRange{start, c.pos};
      bool comma = at_punct(c, ',');
      if (comma) {
        pred.comma = c.pos;
        advance(c);
      }
      w.predicates.push_back(pred);
      if (!comma) break;
    }
    g.where_clause = quarnel::move(w);
    return true;
  }

  bool parse_predicate(Cursor& c) {
    if (at_lifetime(c)) {
      advance_lifetime(c);
      if (!at_colon(c)) return expected(c, "`:`");
      advance(c);
      Vec<ParsedBound> bounds;
      parse_lifetime_bounds(c, bounds);
      return true;
    }
    if (at_keyword(c, "for") && at_punct_n(c, 1, '<')) {
      if (!parse_binder(c)) return false;
    }
    if (!parse_type(c, false)) return false;
    if (!at_colon(c)) return expected(c, "`:`");
    advance(c);
    return parse_bounds(c, nullptr, nullptr);
  }

  // ---- Bodies -----------------------------------------------------------

  // The fields of a `{ name: Type, … }` (named) or `(Type, …)` group.
  bool parse_fields(Handle g, bool named, Vec<ParsedField>& out) {
    Cursor c = inside(g);
    while (!at_end(c)) {
      ParsedField f;
      if (!parse_attrs(c, f.attrs)) return false;
      parse_vis(c, f.vis);
      if (named) {
        Ident name;
        if (!parse_name(c, name)) return false;
        f.name = quarnel::move(name);
        if (!at_colon(c)) return expected(c, "`:`");
        advance(c);
      }
      Handle start = c.pos;
      if (!parse_type(c, true)) return false;
      f.ty = TreeRange{start, c.pos};
      if (named && at_punct(c, '=')) {
        // A default value (unstable): read past it; the derive has no use for it.
        advance(c);
        if (!skip_expression(c)) return false;
      }
      out.push_back(quarnel::move(f));
      if (at_end(c)) break;
      if (!at_punct(c, ',')) return expected(c, "`,`");
      advance(c);
    }
    return true;
  }

  bool parse_variants(Handle g, Vec<ParsedVariant>& out) {
    Cursor c = inside(g);
    while (!at_end(c)) {
      ParsedVariant v;
      if (!parse_attrs(c, v.attrs)) return false;
      TreeRange vis;
      parse_vis(c, vis);  // accepted and dropped
      if (!parse_name(c, v.name)) return false;
      Handle h = peek(c);
      if (group(h, Delimiter::Brace)) {
        v.shape = VariantShape::Named;
        v.fields_group = h;
        if (!parse_fields(h, true, v.fields)) return false;
        advance(c);
      } else if (group(h, Delimiter::Parenthesis)) {
        v.shape = VariantShape::Unnamed;
        v.fields_group = h;
        if (!parse_fields(h, false, v.fields)) return false;
        advance(c);
      }
      if (at_punct(c, '=')) {
        advance(c);
        Handle start = c.pos;
        if (!skip_expression(c)) return false;
        v.discriminant = TreeRange{start, c.pos};
      }
      out.push_back(quarnel::move(v));
      if (at_end(c)) break;
      if (!at_punct(c, ',')) return expected(c, "`,`");
      advance(c);
    }
    return true;
  }

  // An expression: every tree up to the next `,` of this level that is not
  // inside angle brackets. Three places hold generic arguments at this level,
  // whose commas are not the expression's end: a turbofish `::<…>`, a
  // qualified path `<T as Tr<…>>::…` (a `<` where an operand begins) and the
  // type of an `as` cast; they are read with the type grammar. Any other `<`
  // is a comparison or a shift. A `|` where an operand begins opens a
  // closure, whose parameters are read up to the closing `|`: their commas
  // do not end the expression either.
  bool skip_expression(Cursor& c) {
    if (at_end(c) || at_punct(c, ',')) return expected(c, "expression");
    bool operand_start = true;  // where an operand (so a qualified path) may begin
    while (!at_end(c) && !at_punct(c, ',')) {
      Handle h = peek(c);
      if (at_path_sep(c) && at_punct_n(c, 2, '<')) {
        advance(c, 2);
        if (!parse_generic_args(c)) return false;
        operand_start = false;
      } else if (punct(h, '<') && operand_start) {
        if (!skip_qualified_self(c)) return false;
        operand_start = false;
      } else if (keyword(h, "as")) {
        advance(c);
        if (!parse_type(c, false)) return false;
        operand_start = false;
      } else if (punct(h, '|') && operand_start) {
        if (!skip_closure_head(c)) return false;
      } else if (punct(h, '|') && joint(h) && at_punct_n(c, 1, '|')) {
        advance(c, 2);  // `||` after an operand: an operator, not a closure
        operand_start = true;
      } else if (operand_start && closure_qualifier(c)) {
        advance(c);  // `move`, `async` or `static` before `|`: an operand still begins
      } else if (operand_start && keyword(h, "for") && at_punct_n(c, 1, '<')) {
        if (!parse_binder(c)) return false;  // `for<'a> |x: &'a u8| ...`
      } else {
        // A lifetime's quote (a label), `?` and the first `<` of a `<<` end
        // no operand; other punctuation is an operator after which an
        // operand begins, and so do the keywords that take an operand.
        const bool shift = punct(h, '<') && joint(h) && at_punct_n(c, 1, '<');
        const bool takes_operand = keyword(h, "return") || keyword(h, "break") ||
                                   keyword(h, "yield") || keyword(h, "become") || keyword(h, "box");
        operand_start = (in_.at(h).kind == TokenKind::Punct && !punct(h, '?') && !punct(h, '\'') && !shift) ||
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
  // or-pattern is parenthesized there); a turbofish in it is read as such.
  bool skip_closure_head(Cursor& c) {
    advance(c);
    while (!at_punct(c, '|')) {
      while (!at_end(c) && !at_punct(c, '|') && !at_punct(c, ',') && !at_colon(c)) {
        if (at_path_sep(c) && at_punct_n(c, 2, '<')) {
          advance(c, 2);
          if (!parse_generic_args(c)) return false;
        } else {
          advance(c);
        }
      }
      if (at_colon(c)) {
        advance(c);
        if (!parse_type(c, false)) return false;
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
      if (!parse_type(c, false)) return false;
    }
    return true;
  }

  // `<T>` or `<T as Trait>` in front of an expression path's `::`; the cursor
  // is at `<`.
  bool skip_qualified_self(Cursor& c) {
    if (depth_ >= kMaxNesting) return too_deep(c);
    return parse_qualified_self(c);
  }

  // ---- Types ------------------------------------------------------------

  bool parse_type(Cursor& c, bool allow_plus, TypeInfo* info = nullptr) {
    if (depth_ >= kMaxNesting) return too_deep(c);
    ++depth_;
    bool ok = parse_type_inner(c, allow_plus, info);
    --depth_;
    return ok;
  }

  bool parse_type_inner(Cursor& c, bool allow_plus, TypeInfo* info) {
    // `&` and `*` prefixes in a loop: a long chain must not recurse.
    int prefixes = 0;
    while (true) {
      Handle h = peek(c);
      bool ref = punct(h, '&');
      if (!ref && !punct(h, '*')) break;
      if (depth_ + prefixes >= kMaxNesting) return too_deep(h);
      ++prefixes;
      advance(c);
      if (ref) {
        if (at_lifetime(c)) advance_lifetime(c);
        if (at_keyword(c, "mut")) advance(c);
      } else {
        if (!at_keyword(c, "const") && !at_keyword(c, "mut")) return expected(c, "`const` or `mut`");
        advance(c);
      }
    }
    if (prefixes == 0) return parse_type_base(c, allow_plus, info);
    depth_ += prefixes;
    bool ok = parse_type_base(c, false, nullptr);
    depth_ -= prefixes;
    return ok;
  }

  bool at_path_start(const Cursor& c) const {
    Handle h = peek(c);
    if (at_path_sep(c)) return true;
    if (!ident(h)) return false;
    return plain_ident(h) || is_path_keyword(in_.text_of(h));
  }

  bool parse_type_base(Cursor& c, bool allow_plus, TypeInfo* info) {
    Handle h = peek(c);
    if (h == kNoHandle) return expected(c, "type");
    const InputToken& t = in_.at(h);
    if (t.kind == TokenKind::Group) {
      switch (in_.delimiter(h)) {
        case Delimiter::None:
          advance(c);
          return allow_plus ? parse_more_bounds(c) : true;
        case Delimiter::Parenthesis: {
          bool single = false;
          if (!parse_tuple(h, &single)) return false;
          advance(c);
          return single && allow_plus ? parse_more_bounds(c) : true;
        }
        case Delimiter::Bracket:
          if (!parse_array(h)) return false;
          advance(c);
          return true;
        case Delimiter::Brace:
          return expected(c, "type");
      }
    }
    if (punct(h, '!')) {
      advance(c);
      return true;
    }
    if (punct(h, '<')) return parse_qualified_path(c);
    if (at_path_sep(c)) return parse_path_type(c, allow_plus, info);
    if (!ident(h)) return expected(c, "type");
    if (raw(h)) return parse_path_type(c, allow_plus, info);
    Str s = in_.text_of(h);
    if (s == "_") {
      advance(c);
      return true;
    }
    if (s == "fn" || s == "unsafe" || s == "extern") return parse_fn_pointer(c);
    if (s == "for" && at_punct_n(c, 1, '<')) {
      if (!parse_binder(c)) return false;
      Handle n = peek(c);
      if (keyword(n, "fn") || keyword(n, "unsafe") || keyword(n, "extern")) {
        return parse_fn_pointer(c);
      }
      // A trait object with a binder (no `dyn`, edition 2015).
      if (!at_path_start(c)) return expected(c, "`fn` or a trait bound");
      if (!parse_path(c, nullptr)) return false;
      return allow_plus ? parse_more_bounds(c) : true;
    }
    if ((s == "impl" && !(punct(peek(c, 1), ':') && joint(peek(c, 1)))) ||
        (s == "dyn" && keyword_before_bound(c))) {
      advance(c);
      return parse_object_bounds(c, allow_plus);
    }
    if (!at_path_start(c)) return expected(c, "type");
    return parse_path_type(c, allow_plus, info);
  }

  // A path as a type, a macro invocation, or a bare trait object.
  bool parse_path_type(Cursor& c, bool allow_plus, TypeInfo* info) {
    bool simple = false;
    bool has_args = false;
    if (!parse_path(c, &simple, &has_args)) return false;
    Handle h = peek(c);
    if (punct(h, '!') && !has_args) {
      Handle g = peek(c, 1);
      if (g != kNoHandle && in_.at(g).kind == TokenKind::Group &&
          in_.delimiter(g) != Delimiter::None) {
        advance(c, 2);
        return true;
      }
    }
    if (info) info->simple_segment = simple;
    if (allow_plus && at_punct(c, '+')) return parse_more_bounds(c);
    return true;
  }

  // `(...)`: unit, tuple or parenthesized type. `single` reports the last.
  bool parse_tuple(Handle g, bool* single) {
    Cursor in = inside(g);
    int count = 0;
    bool comma = false;
    while (!at_end(in)) {
      if (!parse_type(in, true)) return false;
      ++count;
      if (at_end(in)) break;
      if (!at_punct(in, ',')) return expected(in, "`,`");
      comma = true;
      advance(in);
    }
    *single = count == 1 && !comma;
    return true;
  }

  // `[T]` or `[T; len]`.
  bool parse_array(Handle g) {
    Cursor in = inside(g);
    if (!parse_type(in, true)) return false;
    if (at_end(in)) return true;
    if (!at_punct(in, ';')) return expected(in, "`;` or `]`");
    advance(in);
    if (at_end(in)) return expected(in, "array length");
    return true;
  }

  // `<T>::X` or `<T as Trait>::X`; the cursor is at `<`.
  bool parse_qualified_path(Cursor& c) {
    if (!parse_qualified_self(c)) return false;
    advance(c, 2);
    return parse_segments(c, nullptr, nullptr);
  }

  // `<T>` or `<T as Trait>`, which must be followed by `::`; the cursor is at
  // `<` and is left at the `::`.
  bool parse_qualified_self(Cursor& c) {
    advance(c);
    if (!parse_type(c, false)) return false;
    if (at_keyword(c, "as")) {
      advance(c);
      if (!at_path_start(c)) return expected(c, "trait path");
      if (!parse_path(c, nullptr)) return false;
    }
    if (!at_punct(c, '>')) return expected(c, at_keyword(c, "as") ? Str("`>`") : Str("`as` or `>`"));
    advance(c);
    if (!at_path_sep(c)) return expected(c, "`::`");
    return true;
  }

  // `[::] segment (:: segment)*`.
  bool parse_path(Cursor& c, bool* simple, bool* has_args = nullptr) {
    bool leading = false;
    if (at_path_sep(c)) {
      leading = true;
      advance(c, 2);
    }
    int segments = 0;
    bool sugar = false;
    if (!parse_segments(c, &segments, has_args, &sugar)) return false;
    if (simple) *simple = !leading && segments == 1 && !sugar;
    return true;
  }

  bool parse_segments(Cursor& c, int* count, bool* has_args, bool* sugar = nullptr) {
    int n = 0;
    while (true) {
      Handle h = peek(c);
      if (!(plain_ident(h) || (ident(h) && is_path_keyword(in_.text_of(h))))) {
        return expected(c, "identifier");
      }
      advance(c);
      ++n;
      if (at_path_sep(c) && at_punct_n(c, 2, '<')) advance(c, 2);  // turbofish
      if (at_punct(c, '<')) {
        if (has_args) *has_args = true;
        if (!parse_generic_args(c)) return false;
      } else if (group(peek(c), Delimiter::Parenthesis)) {
        // `Fn(A, B) -> C`
        if (has_args) *has_args = true;
        if (sugar) *sugar = true;
        bool single = false;
        if (!parse_tuple(peek(c), &single)) return false;
        advance(c);
        if (at_arrow(c)) {
          advance(c, 2);
          if (!parse_type(c, false)) return false;
        }
      }
      if (!at_path_sep(c)) break;
      advance(c, 2);
    }
    if (count) *count = n;
    return true;
  }

  // `<args>`; the cursor is at `<`.
  bool parse_generic_args(Cursor& c) {
    advance(c);
    while (true) {
      if (at_punct(c, '>')) {
        advance(c);
        return true;
      }
      if (at_end(c)) return expected(c, "`>`");
      if (!parse_generic_arg(c)) return false;
      if (at_punct(c, ',')) {
        advance(c);
      } else if (!at_punct(c, '>')) {
        return expected(c, "`,` or `>`");
      }
    }
  }

  bool parse_generic_arg(Cursor& c) {
    if (at_lifetime(c)) {
      advance_lifetime(c);
      return true;
    }
    Handle h = peek(c);
    if (literal(h) || group(h, Delimiter::Brace) || keyword(h, "true") || keyword(h, "false") ||
        (punct(h, '-') && literal(peek(c, 1)))) {
      return parse_const_arg(c);
    }
    TypeInfo info;
    if (!parse_type(c, true, &info)) return false;
    if (!info.simple_segment) return true;
    if (at_punct(c, '=')) {
      // `Item = Type` (or an associated constant's value)
      advance(c);
      Handle v = peek(c);
      if (literal(v) || group(v, Delimiter::Brace) || (punct(v, '-') && literal(peek(c, 1)))) {
        return parse_const_arg(c);
      }
      return parse_type(c, true);
    }
    if (at_colon(c)) {
      // `Assoc: Bounds`
      advance(c);
      return parse_bounds(c, nullptr, nullptr);
    }
    return true;
  }

  // `[for<...>] [unsafe] [extern ["abi"]] fn(params) [-> type]`.
  bool parse_fn_pointer(Cursor& c) {
    if (at_keyword(c, "unsafe")) advance(c);
    if (at_keyword(c, "extern")) {
      advance(c);
      if (literal(peek(c))) advance(c);
    }
    if (!at_keyword(c, "fn")) return expected(c, "`fn`");
    advance(c);
    Handle g = peek(c);
    if (!group(g, Delimiter::Parenthesis)) return expected(c, "`(`");
    if (!parse_fn_params(g)) return false;
    advance(c);
    if (at_arrow(c)) {
      advance(c, 2);
      return parse_type(c, false);
    }
    return true;
  }

  bool parse_fn_params(Handle g) {
    Cursor in = inside(g);
    while (!at_end(in)) {
      TreeRange attrs;
      if (!parse_attrs(in, attrs)) return false;
      Handle h = peek(in);
      if (punct(h, '.') && joint(h) && at_punct_n(in, 1, '.') && joint(peek(in, 1)) &&
          at_punct_n(in, 2, '.')) {
        advance(in, 3);
        if (at_punct(in, ',')) advance(in);
        if (!at_end(in)) return expected(in, "`)` after `...`");
        break;
      }
      Handle colon = peek(in, 1);
      if (ident(h) && (plain_ident(h) || in_.text_of(h) == "_") && punct(colon, ':') &&
          !(joint(colon) && at_punct_n(in, 2, ':'))) {
        advance(in, 2);  // a parameter name
      }
      if (!parse_type(in, true)) return false;
      if (at_end(in)) break;
      if (!at_punct(in, ',')) return expected(in, "`,`");
      advance(in);
    }
    return true;
  }

  const InputView& in_;
  Diag error_;
  int depth_ = 0;
};

}  // namespace

ParseResult parse_derive_input(const InputView& input) { return Parser(input).run(); }

}  // namespace quarnel
