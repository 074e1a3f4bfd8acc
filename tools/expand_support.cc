#include "expand_support.h"

#include <algorithm>
#include <string_view>


namespace quarnel::expand {

namespace {

// ---------------------------------------------------------------------------
// Finding the items that derive Quarnel
// ---------------------------------------------------------------------------

bool is_group(const InputView& v, Handle h, Delimiter d) {
  return v.at(h).kind == TokenKind::Group && v.delimiter(h) == d;
}

// `head` is the first tree of a meta item inside an attribute or a
// `cfg_attr(...)`, `end` where the list holding it ends: true when it is
// `derive(...)` and one of the listed paths ends in `Quarnel`; `*path` is then
// that last segment.
bool derives_quarnel(const InputView& v, Handle head, Handle end, Handle* path) {
  if (head >= end || !v.is_ident(head, "derive")) return false;
  const Handle list = v.next(head);
  if (list >= end || !is_group(v, list, Delimiter::Parenthesis)) return false;
  const Handle list_end = v.next(list);
  Handle last = kNoHandle;  // the last tree of the path being read
  auto names_quarnel = [&](Handle h) {
    return h != kNoHandle && v.at(h).kind == TokenKind::Ident && v.text_of(h) == "Quarnel";
  };
  for (Handle i = list + 1; i < list_end; i = v.next(i)) {
    if (v.is_punct(i, ',')) {
      if (names_quarnel(last)) break;
      last = kNoHandle;
      continue;
    }
    last = i;
  }
  if (!names_quarnel(last)) return false;
  *path = last;
  return true;
}

// `head` as above: true when it is `cfg_attr(PREDICATE, ATTR, ...)` and one of
// the attributes, inside nested `cfg_attr`s too, derives Quarnel.
bool conditionally_derives_quarnel(const InputView& v, Handle head, Handle end, Handle* path) {
  std::vector<Handle> lists;  // `(...)` groups of cfg_attr still to read
  auto push_cfg_attr = [&](Handle h, Handle list_end) {
    if (h >= list_end || !v.is_ident(h, "cfg_attr")) return;
    const Handle list = v.next(h);
    if (list < list_end && is_group(v, list, Delimiter::Parenthesis)) lists.push_back(list);
  };
  push_cfg_attr(head, end);
  while (!lists.empty()) {
    const Handle list = lists.back();
    lists.pop_back();
    const Handle list_end = v.next(list);
    bool in_predicate = true;
    bool at_meta_start = false;
    for (Handle i = list + 1; i < list_end; i = v.next(i)) {
      if (v.is_punct(i, ',')) {
        in_predicate = false;
        at_meta_start = true;
        continue;
      }
      if (in_predicate || !at_meta_start) continue;
      at_meta_start = false;
      if (derives_quarnel(v, i, list_end, path)) return true;
      push_cfg_attr(i, list_end);
    }
  }
  return false;
}

bool is_attribute_at(const InputView& v, Handle h, Handle end) {
  if (!v.is_punct(h, '#')) return false;
  const Handle g = v.next(h);
  return g < end && is_group(v, g, Delimiter::Bracket);
}

bool is_inner_attribute_at(const InputView& v, Handle h, Handle end) {
  if (!v.is_punct(h, '#')) return false;
  const Handle bang = v.next(h);
  if (bang >= end || !v.is_punct(bang, '!')) return false;
  const Handle g = v.next(bang);
  return g < end && is_group(v, g, Delimiter::Bracket);
}

// The item keyword of the header starting at `h` (after attributes and
// visibility), or kNoHandle when none is found before the item's end.
Handle item_keyword(const InputView& v, Handle h, Handle end) {
  static constexpr std::string_view kKeywords[] = {
      "struct", "enum",  "union", "fn",  "mod",    "impl",       "trait",
      "type",   "const", "static", "use", "extern", "macro_rules"};
  for (Handle i = h; i < end; i = v.next(i)) {
    if (v.at(i).kind != TokenKind::Ident) {
      if (v.at(i).kind == TokenKind::Group) continue;  // `pub(crate)`, `extern "C"`
      if (v.at(i).kind == TokenKind::Literal) continue;
      return kNoHandle;
    }
    for (std::string_view k : kKeywords) {
      if (v.is_ident(i, k)) return i;
    }
  }
  return kNoHandle;
}

// The items of [begin, end) and of the inline modules inside, in source
// order. A module's items are read before the rest of the list holding it,
// from a stack of lists rather than by recursion, so nesting has no limit.
void scan(const InputView& v, Handle begin, Handle end, std::vector<DeriveSite>& out) {
  struct List {
    Handle at;
    Handle end;
  };
  std::vector<List> lists{List{begin, end}};
  while (!lists.empty()) {
    const Handle end = lists.back().end;
    Handle h = lists.back().at;
    if (h >= end) {
      lists.pop_back();
      continue;
    }
    if (is_inner_attribute_at(v, h, end)) {
      lists.back().at = v.next(v.next(v.next(h)));
      continue;
    }
    if (v.is_punct(h, ';')) {
      lists.back().at = h + 1;
      continue;
    }
    const Handle start = h;
    Handle path = kNoHandle;
    while (h < end && is_attribute_at(v, h, end)) {
      const Handle g = v.next(h);
      Handle p = kNoHandle;
      if (path == kNoHandle && derives_quarnel(v, g + 1, v.next(g), &p)) path = p;
      h = v.next(g);
    }

    // `use`, `type`, `static` and `const` items end at their `;` whatever
    // braces they hold; the others at a `;` or at their first brace group
    // outside angle brackets (generic arguments may hold `{ N }`).
    const Handle kw = item_keyword(v, h, end);
    bool semicolon_only = false;
    if (kw != kNoHandle) {
      semicolon_only = v.is_ident(kw, "use") || v.is_ident(kw, "type") || v.is_ident(kw, "static");
      if (v.is_ident(kw, "const")) {
        const Handle after = v.next(kw);
        semicolon_only = !(after < end && (v.is_ident(after, "fn") || v.is_ident(after, "unsafe") ||
                                           v.is_ident(after, "async") || v.is_ident(after, "extern")));
      }
    }
    Handle item_end = end;
    Handle body = kNoHandle;
    Handle first_brace = kNoHandle;  // where an unclosed `<` ends the item
    int angle = 0;
    for (Handle i = h; i < end; i = v.next(i)) {
      if (first_brace == kNoHandle && !semicolon_only && is_group(v, i, Delimiter::Brace)) {
        first_brace = i;
      }
      if (v.is_punct(i, ';')) {
        item_end = i + 1;
        break;
      }
      if (!semicolon_only && angle == 0 && is_group(v, i, Delimiter::Brace)) {
        body = i;
        item_end = v.next(i);
        break;
      }
      if (v.is_punct(i, '<')) {
        ++angle;
      } else if (v.is_punct(i, '>') && angle > 0) {
        // The `>` of `->` or `=>` closes nothing.
        const bool arrow = i > h && (v.is_punct(i - 1, '-') || v.is_punct(i - 1, '=')) &&
                           v.spacing(i - 1) == Spacing::Joint;
        if (!arrow) --angle;
      }
    }

    if (item_end == end && body == kNoHandle && first_brace != kNoHandle) {
      body = first_brace;
      item_end = v.next(first_brace);
    }
    if (path != kNoHandle) out.push_back(DeriveSite{start, item_end, path});
    lists.back().at = item_end;
    if (kw != kNoHandle && v.is_ident(kw, "mod") && body != kNoHandle) {
      lists.push_back(List{body + 1, v.next(body)});
    }
  }
}

// Every attribute of the file, wherever it stands, that derives Quarnel
// without being one of `expanded`.
std::vector<SkippedDerive> skipped_derives(const InputView& v, const std::vector<DeriveSite>& expanded) {
  std::vector<Handle> expanded_paths;
  for (const DeriveSite& site : expanded) expanded_paths.push_back(site.derive_path);
  std::sort(expanded_paths.begin(), expanded_paths.end());
  std::vector<SkippedDerive> out;
  std::vector<Handle> group_ends;  // of the groups around the current tree
  const Handle count = static_cast<Handle>(v.count);
  for (Handle h = 0; h < count; ++h) {
    while (!group_ends.empty() && group_ends.back() <= h) group_ends.pop_back();
    if (v.at(h).kind == TokenKind::Group) group_ends.push_back(v.next(h));
    if (!v.is_punct(h, '#')) continue;
    const Handle siblings_end = group_ends.empty() ? count : group_ends.back();
    Handle g = h + 1;
    if (g < siblings_end && v.is_punct(g, '!')) ++g;
    if (g >= siblings_end || !is_group(v, g, Delimiter::Bracket)) continue;
    Handle path = kNoHandle;
    if (derives_quarnel(v, g + 1, v.next(g), &path)) {
      if (!std::binary_search(expanded_paths.begin(), expanded_paths.end(), path)) {
        out.push_back(SkippedDerive{path, SkippedDerive::Why::NotAnItem});
      }
    } else if (conditionally_derives_quarnel(v, g + 1, v.next(g), &path)) {
      out.push_back(SkippedDerive{path, SkippedDerive::Why::Conditional});
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------

// One printed piece: a token, or one delimiter of a group.
struct Atom {
  enum class Kind { Ident, Punct, Literal, Open, Close };
  Kind kind = Kind::Ident;
  const std::string* text = nullptr;  // Ident, Punct, Literal
  char ch = 0;                        // Punct
  bool joint = false;                 // Punct
  Delimiter delim = Delimiter::None;  // Open, Close
};

bool is_keyword(std::string_view s) {
  static constexpr std::string_view kKeywords[] = {
      "as",    "async", "await",  "break",  "const", "continue", "dyn",    "else",
      "enum",  "extern", "fn",    "for",    "if",    "impl",     "in",     "let",
      "loop",  "match", "mod",    "move",   "mut",   "pub",      "ref",    "return",
      "static", "struct", "trait", "type",  "unsafe", "use",     "where",  "while",
      "yield"};
  for (std::string_view k : kKeywords) {
    if (s == k) return true;
  }
  return false;
}

// Two punctuation characters that lex as (the start of) one operator or a
// comment when written together: printed apart unless they were Joint.
bool fuses(char a, char b) {
  static constexpr std::string_view kPairs[] = {
      "::", "->", "=>", "==", "!=", "<=", ">=", "&&", "||", "+=", "-=", "*=", "/=",
      "%=", "^=", "&=", "|=", "<<", ">>", "..", ".=", "<-", "//", "/*", "*/"};
  for (std::string_view p : kPairs) {
    if (p[0] == a && p[1] == b) return true;
  }
  return false;
}

constexpr char kOpenChar[] = {'(', '{', '[', 0};
constexpr char kCloseChar[] = {')', '}', ']', 0};

class Line {
 public:
  explicit Line(std::vector<Atom> atoms) : a_(std::move(atoms)) { classify(); }

  std::string render() const {
    std::string s;
    for (size_t k = 0; k < a_.size(); ++k) {
      if (k > 0 && space_between(k)) s += ' ';
      const Atom& x = a_[k];
      switch (x.kind) {
        case Atom::Kind::Open:
          s += kOpenChar[static_cast<int>(x.delim)];
          break;
        case Atom::Kind::Close:
          s += kCloseChar[static_cast<int>(x.delim)];
          break;
        default:
          s += *x.text;
          break;
      }
    }
    return s;
  }

 private:
  bool punct(size_t k, char c) const {
    return a_[k].kind == Atom::Kind::Punct && a_[k].ch == c;
  }
  bool ident(size_t k) const { return a_[k].kind == Atom::Kind::Ident; }
  // The name of a lifetime: an identifier after a `'`.
  bool lifetime_name(size_t k) const { return ident(k) && k > 0 && punct(k - 1, '\''); }
  bool keyword(size_t k) const { return ident(k) && is_keyword(*a_[k].text); }
  // A value or type ends here: what follows `&`, `*`, `-` or `!` is then a
  // binary operator, not a prefix.
  bool value_end(size_t k) const {
    const Atom& x = a_[k];
    if (lifetime_name(k)) return false;  // `&'a &T`, `&'a *const T`
    return (x.kind == Atom::Kind::Ident && !is_keyword(*x.text)) || x.kind == Atom::Kind::Literal ||
           x.kind == Atom::Kind::Close;
  }

  void classify() {
    const size_t n = a_.size();
    unary_.assign(n, false);
    arrow_start_.assign(n, false);
    arrow_end_.assign(n, false);
    path_start_.assign(n, false);
    path_end_.assign(n, false);
    comparison_.assign(n, false);
    int angle = 0;  // open generic `<`s in the current group
    std::vector<int> outer_angles;  // the counts of the groups around it
    for (size_t k = 0; k < n; ++k) {
      if (a_[k].kind == Atom::Kind::Open) {
        outer_angles.push_back(angle);
        angle = 0;
      } else if (a_[k].kind == Atom::Kind::Close && !outer_angles.empty()) {
        angle = outer_angles.back();
        outer_angles.pop_back();
      }
      if (a_[k].kind != Atom::Kind::Punct) continue;
      // `<` and `>` are generic brackets, except a `<` after a literal or a
      // closing delimiter (`1 << 3`, `(a) < b`) and a `>` that closes nothing.
      if (a_[k].ch == '<') {
        const bool op = k > 0 && (a_[k - 1].kind == Atom::Kind::Literal ||
                                  a_[k - 1].kind == Atom::Kind::Close ||
                                  (comparison_[k - 1] && a_[k - 1].joint));
        comparison_[k] = op;
        if (!op) ++angle;
      } else if (a_[k].ch == '>' && !(k > 0 && a_[k - 1].joint &&
                                      (a_[k - 1].ch == '-' || a_[k - 1].ch == '='))) {
        if (angle > 0) {
          --angle;
        } else {
          comparison_[k] = true;
        }
      }
      // The second character of an operator (`&&`, `->`) is what the first is.
      const bool in_operator = k > 0 && a_[k - 1].kind == Atom::Kind::Punct && a_[k - 1].joint &&
                               fuses(a_[k - 1].ch, a_[k].ch);
      unary_[k] = in_operator ? unary_[k - 1] : (k == 0 || !value_end(k - 1));
      const bool next_punct = k + 1 < n && a_[k + 1].kind == Atom::Kind::Punct;
      if (a_[k].joint && next_punct) {
        const char c = a_[k].ch;
        const char d = a_[k + 1].ch;
        if ((c == '-' || c == '=') && d == '>') {
          arrow_start_[k] = true;
          arrow_end_[k + 1] = true;
        }
        if (c == ':' && d == ':' && !path_end_[k]) {
          path_start_[k] = true;
          path_end_[k + 1] = true;
        }
      }
    }
  }

  bool prefix_punct(size_t k) const {
    if (a_[k].kind != Atom::Kind::Punct) return false;
    const char c = a_[k].ch;
    if (c == '<' || c == '#') return true;
    return unary_[k] && (c == '&' || c == '*' || c == '-' || c == '!' || c == '?' || c == '~' ||
                         c == '$');
  }
  bool generic_close(size_t k) const {
    return punct(k, '>') && !arrow_end_[k] && !comparison_[k];
  }

  // Whether a space goes before atom `k`. Joint punctuation followed by
  // punctuation is always written together and Alone punctuation is never
  // glued to punctuation it would fuse with (`& &T`, `Vec<T> >`), so lexing the
  // text gives back the same tokens and, for those pairs, the same spacing.
  // Elsewhere the spacing is rustfmt's.
  bool space_between(size_t k) const {
    const Atom& A = a_[k - 1];
    const Atom& B = a_[k];
    using K = Atom::Kind;
    if (A.kind == K::Punct && B.kind == K::Punct) {
      if (A.joint) return false;
      if (fuses(A.ch, B.ch)) return true;
    }
    if (A.kind == K::Punct && A.ch == '\'') return false;
    if (A.kind == K::Open) return A.delim == Delimiter::Brace && B.kind != K::Close;
    if (B.kind == K::Close) return B.delim == Delimiter::Brace;
    if (B.kind == K::Open && B.delim == Delimiter::None) return false;
    if (A.kind == K::Close && A.delim == Delimiter::None) return false;
    if (punct(k, ',') || punct(k, ';')) return false;
    if (punct(k - 1, ',') || punct(k - 1, ';')) return true;

    // Paths: `a::b`, `<T as X>::Y`, `-> ::core::X`, `&mut ::X`.
    if (path_start_[k]) {
      if (A.kind == K::Ident) return keyword(k - 1) && !is_path_keyword(*A.text);
      if (A.kind == K::Punct) return !(generic_close(k - 1) || prefix_punct(k - 1));
      return A.kind == K::Literal;
    }
    if (path_end_[k - 1]) return false;
    if (punct(k, ':')) return false;
    if (punct(k - 1, ':')) return true;

    if (arrow_start_[k] || arrow_end_[k - 1]) return true;
    if (comparison_[k] || comparison_[k - 1]) return true;

    if (punct(k, '<')) {
      if (A.kind == K::Ident) return false;
      return !prefix_punct(k - 1);
    }
    if (punct(k - 1, '<')) return false;
    if (generic_close(k)) return false;
    if (generic_close(k - 1)) {
      if (B.kind == K::Open) return B.delim == Delimiter::Brace;
      if (B.kind == K::Punct) return !(B.ch == '.' || B.ch == '?');
      return true;
    }
    if (punct(k, '\'')) return !prefix_punct(k - 1) && A.kind != K::Open;

    if (B.kind == K::Punct) {
      const char c = B.ch;
      if (c == '.') return A.kind == K::Literal;  // `1 .max()`: `1.` would be a float
      if (c == '?' && value_end(k - 1)) return false;
      if (c == '!' && A.kind == K::Ident && k + 1 < a_.size() && a_[k + 1].kind == K::Open) {
        return false;  // a macro call
      }
      if (prefix_punct(k)) return !prefix_punct(k - 1);
      return true;
    }
    if (A.kind == K::Punct) {
      const char c = A.ch;
      if (c == '.' || c == '!') return false;
      return !prefix_punct(k - 1);
    }
    if (B.kind == K::Open) {
      if (B.delim == Delimiter::Brace) return true;
      if (A.kind == K::Ident) {
        if (lifetime_name(k - 1)) return true;  // `&'a [T]`
        const std::string& s = *A.text;
        return is_keyword(s) && s != "fn" && s != "pub";
      }
      return A.kind == K::Literal;
    }
    return true;
  }

  static bool is_path_keyword(std::string_view s) {
    return s == "self" || s == "Self" || s == "super" || s == "crate";
  }

  std::vector<Atom> a_;
  std::vector<bool> unary_, arrow_start_, arrow_end_, path_start_, path_end_, comparison_;
};

class Printer {
 public:
  explicit Printer(const std::vector<ResolvedToken>& t) : t_(t) {}

  std::string run() {
    items(0, static_cast<Handle>(t_.size()), 0);
    return std::move(out_);
  }

 private:
  Handle next(Handle h) const {
    return h + 1 + (t_[h].kind == TokenKind::Group ? t_[h].extent : 0);
  }
  bool punct(Handle h, char c) const {
    return t_[h].kind == TokenKind::Punct && t_[h].text.size() == 1 && t_[h].text[0] == c;
  }
  bool group(Handle h, Delimiter d) const {
    return t_[h].kind == TokenKind::Group && t_[h].delimiter == d;
  }
  bool ident(Handle h, std::string_view s) const {
    return t_[h].kind == TokenKind::Ident && t_[h].text == s;
  }
  void indent(int depth) { out_.append(static_cast<size_t>(depth) * 4, ' '); }

  void atoms(Handle b, Handle e, std::vector<Atom>& out) const {
    for (Handle h = b; h < e; h = next(h)) {
      const ResolvedToken& r = t_[h];
      Atom a;
      switch (r.kind) {
        case TokenKind::Ident:
          a.kind = Atom::Kind::Ident;
          a.text = &r.text;
          break;
        case TokenKind::Literal:
          a.kind = Atom::Kind::Literal;
          a.text = &r.text;
          break;
        case TokenKind::Punct:
          a.kind = Atom::Kind::Punct;
          a.text = &r.text;
          a.ch = r.text.empty() ? 0 : r.text[0];
          a.joint = r.spacing == Spacing::Joint;
          break;
        case TokenKind::Group:
          a.kind = Atom::Kind::Open;
          a.delim = r.delimiter;
          out.push_back(a);
          atoms(h + 1, next(h), out);
          a.kind = Atom::Kind::Close;
          break;
      }
      out.push_back(a);
    }
  }

  std::string inline_text(Handle b, Handle e) const {
    std::vector<Atom> a;
    atoms(b, e, a);
    return Line(std::move(a)).render();
  }

  // Items (an impl block, the methods inside it): attributes one per line, the
  // header, and the body as a block; a blank line between items.
  void items(Handle b, Handle e, int depth) {
    bool first = true;
    Handle i = b;
    while (i < e) {
      if (!first) out_ += '\n';
      first = false;
      while (i < e && punct(i, '#') && next(i) < e && group(next(i), Delimiter::Bracket)) {
        const Handle g = next(i);
        indent(depth);
        out_ += inline_text(i, next(g));
        out_ += '\n';
        i = next(g);
      }
      if (i >= e) break;
      Handle body = kNoHandle;
      Handle stop = e;
      bool is_fn = false;
      int angle = 0;
      for (Handle j = i; j < e; j = next(j)) {
        if (punct(j, ';')) {
          stop = j + 1;
          break;
        }
        if (angle == 0 && group(j, Delimiter::Brace)) {
          body = j;
          stop = next(j);
          break;
        }
        if (ident(j, "fn")) is_fn = true;
        if (punct(j, '<')) {
          ++angle;
        } else if (punct(j, '>') && angle > 0 && !arrow_end(j, i)) {
          --angle;
        }
      }
      indent(depth);
      const Handle header_end = body != kNoHandle ? body : stop;
      const Handle where_kw = where_clause(i, header_end);
      if (where_kw != kNoHandle) {
        // rustfmt's layout: `where` on a line of its own, one predicate per
        // line below it, and the body's `{` on a new line.
        out_ += inline_text(i, where_kw);
        out_ += '\n';
        indent(depth);
        out_ += "where\n";
        predicates(where_kw + 1, header_end, depth + 1);
        if (body != kNoHandle) indent(depth);
      } else {
        out_ += inline_text(i, header_end);
        if (body != kNoHandle && body != i) out_ += ' ';
      }
      if (body != kNoHandle) braced(body, depth, is_fn ? &Printer::block : &Printer::items);
      out_ += '\n';
      i = stop;
    }
  }

  // True when the `>` at `h` is the end of `->` or `=>`.
  bool arrow_end(Handle h, Handle first) const {
    return h > first && (punct(h - 1, '-') || punct(h - 1, '=')) &&
           t_[h - 1].spacing == Spacing::Joint;
  }

  // The `where` of the header [b, e) outside angle brackets, or kNoHandle.
  Handle where_clause(Handle b, Handle e) const {
    int angle = 0;
    for (Handle j = b; j < e; j = next(j)) {
      if (angle == 0 && ident(j, "where")) return j;
      if (punct(j, '<')) {
        ++angle;
      } else if (punct(j, '>') && angle > 0 && !arrow_end(j, b)) {
        --angle;
      }
    }
    return kNoHandle;
  }

  // Where predicates [b, e), one per line, each with the comma after it.
  void predicates(Handle b, Handle e, int depth) {
    int angle = 0;
    Handle start = b;
    for (Handle j = b; j < e; j = next(j)) {
      if (punct(j, '<')) {
        ++angle;
      } else if (punct(j, '>') && angle > 0 && !arrow_end(j, b)) {
        --angle;
      } else if (angle == 0 && punct(j, ',')) {
        indent(depth);
        out_ += inline_text(start, j + 1);
        out_ += '\n';
        start = j + 1;
      }
    }
    if (start < e) {
      indent(depth);
      out_ += inline_text(start, e);
      out_ += '\n';
    }
  }

  // A brace group laid out over lines: `{}` when empty, else the contents
  // one level deeper and the `}` on a line of its own.
  void braced(Handle g, int depth, void (Printer::*contents)(Handle, Handle, int)) {
    if (t_[g].extent == 0) {
      out_ += "{}";
      return;
    }
    out_ += "{\n";
    (this->*contents)(g + 1, next(g), depth + 1);
    indent(depth);
    out_ += '}';
  }

  // Statements, one per line; a `match` gets its arms on lines of their own.
  void block(Handle b, Handle e, int depth) {
    Handle i = b;
    while (i < e) {
      indent(depth);
      Handle seg = i;
      bool after_match = false;
      while (i < e) {
        if (punct(i, ';')) {
          ++i;
          break;
        }
        if (after_match) break;  // a match expression ends its statement
        if (ident(i, "match")) {
          Handle g = next(i);
          while (g < e && !group(g, Delimiter::Brace)) g = next(g);
          if (g < e) {
            out_ += inline_text(seg, g);
            out_ += ' ';
            braced(g, depth, &Printer::arms);
            i = next(g);
            seg = i;
            after_match = true;
            continue;
          }
        }
        i = next(i);
      }
      if (seg < i) {
        if (after_match && !punct(seg, ';')) out_ += ' ';
        out_ += inline_text(seg, i);
      }
      out_ += '\n';
    }
  }

  // Match arms, one per line; an arm whose body is a block gets it laid out.
  void arms(Handle b, Handle e, int depth) {
    Handle i = b;
    while (i < e) {
      indent(depth);
      Handle arrow = i;
      while (arrow < e && !(punct(arrow, '=') && t_[arrow].spacing == Spacing::Joint &&
                            arrow + 1 < e && punct(arrow + 1, '>'))) {
        arrow = next(arrow);
      }
      if (arrow >= e) {
        out_ += inline_text(i, e);
        out_ += '\n';
        return;
      }
      if (arrow != i) {
        out_ += inline_text(i, arrow);
        out_ += ' ';
      }
      out_ += "=> ";
      const Handle body = arrow + 2;
      if (body < e && group(body, Delimiter::Brace)) {
        braced(body, depth, &Printer::block);
        i = next(body);
        if (i < e && punct(i, ',')) {
          out_ += ',';
          ++i;
        }
      } else {
        Handle q = body;
        while (q < e && !punct(q, ',')) q = next(q);
        const Handle stop = q < e ? q + 1 : e;
        out_ += inline_text(body, stop);
        i = stop;
      }
      out_ += '\n';
    }
  }

  const std::vector<ResolvedToken>& t_;
  std::string out_;
};

}  // namespace

DeriveSearch find_derive_sites(const InputView& file) {
  DeriveSearch out;
  scan(file, 0, static_cast<Handle>(file.count), out.sites);
  out.skipped = skipped_derives(file, out.sites);
  return out;
}

bool is_reserved_word(std::string_view word) {
  static constexpr std::string_view kWords[] = {
      "_",       "abstract", "as",     "async",  "await", "become", "box",   "break",  "const",
      "continue", "crate",   "do",     "dyn",    "else",  "enum",   "extern", "false", "final",
      "fn",      "for",      "if",     "impl",   "in",    "let",    "loop",  "macro",  "match",
      "mod",     "move",     "mut",    "override", "priv", "pub",   "ref",   "return", "self",
      "Self",    "static",   "struct", "super",  "trait", "true",   "try",   "type",   "typeof",
      "unsafe",  "unsized",  "use",    "virtual", "where", "while", "yield"};
  for (std::string_view k : kWords) {
    if (word == k) return true;
  }
  return false;
}

InputView window(const InputView& file, Handle begin, Handle end) {
  return InputView{file.tokens + begin, static_cast<size_t>(end - begin), file.text, file.text_len};
}

std::string print_rust(const std::vector<ResolvedToken>& tokens) {
  return Printer(tokens).run();
}

}  // namespace quarnel::expand
