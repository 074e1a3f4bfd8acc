#include "expand_support.h"

#include <algorithm>
#include <string_view>

#include "parse/keywords.h"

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
// The plain layout
// ---------------------------------------------------------------------------

// One printed piece: a token, or one delimiter of a visible group.
struct Atom {
  enum class Kind { Word, Punct, Open, Close };  // Word: identifier or literal
  Kind kind = Kind::Word;
  const std::string* text = nullptr;  // Word, Punct
  bool keyword = false;               // Word
  bool joint = false;                 // Punct
  char ch = 0;                        // Punct: the character; Open, Close: the delimiter
};

bool is_punct(const Atom& a, char c) { return a.kind == Atom::Kind::Punct && a.ch == c; }

// Whether a space goes between atoms k - 1 and k. Two punctuation characters
// are written apart unless the first is Joint, and identifiers and literals
// never touch, so that lexing the text gives back the same tokens (and the
// same spacing wherever another punctuation character follows). The other
// rules only keep the text close to how Rust is usually written.
bool space_before(const std::vector<Atom>& a, size_t k) {
  using K = Atom::Kind;
  const Atom& x = a[k - 1];
  const Atom& y = a[k];
  if (x.kind == K::Punct && x.joint) return false;
  if (x.kind == K::Punct && y.kind == K::Punct) {
    // Pairs that lex as two tokens even when written together.
    const bool glued = (x.ch == '<' && (y.ch == '\'' || y.ch == '&')) || (x.ch == '&' && y.ch == '\'');
    return !glued;
  }
  if (x.kind == K::Open && x.ch != '{') return false;
  if (y.kind == K::Close && y.ch != '}') return false;
  if (is_punct(y, ',') || is_punct(y, ';')) return false;
  if (y.kind == K::Open && (is_punct(x, '#') || is_punct(x, '!'))) return false;
  if (y.kind == K::Open && y.ch == '(' && x.kind == K::Word && (!x.keyword || *x.text == "fn")) {
    return false;
  }
  // `a::b`, `x: T`, `m!(...)`, `Vec<T>`.
  if (is_punct(y, ':') && x.kind == K::Word) return false;
  if (is_punct(x, ':') && k >= 2 && is_punct(a[k - 2], ':') && a[k - 2].joint) return false;
  if (is_punct(y, '!') && x.kind == K::Word && k + 1 < a.size() && a[k + 1].kind == K::Open) {
    return false;
  }
  if (is_punct(y, '<') && x.kind == K::Word) return false;
  if (is_punct(x, '<') || is_punct(y, '>')) return false;
  // A prefix operator: `&self`, `*const T`, `!0`.
  if (x.kind == K::Punct && (x.ch == '&' || x.ch == '*' || x.ch == '!' || x.ch == '-')) {
    const bool prefix = k < 2 || a[k - 2].kind == K::Open || a[k - 2].kind == K::Punct ||
                        (a[k - 2].kind == K::Word && a[k - 2].keyword);
    if (prefix) return false;
  }
  return true;
}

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

  // The tokens [b, e) as atoms; an invisible group adds its contents only.
  void atoms(Handle b, Handle e, std::vector<Atom>& out) const {
    static constexpr char kOpen[] = {'(', '{', '[', 0};
    static constexpr char kClose[] = {')', '}', ']', 0};
    std::vector<std::pair<Handle, char>> closers;  // where an open group ends, its closing char
    for (Handle h = b; h < e || !closers.empty(); ++h) {
      while (!closers.empty() && closers.back().first == h) {
        if (closers.back().second != 0) out.push_back(Atom{Atom::Kind::Close, nullptr, false, false, closers.back().second});
        closers.pop_back();
      }
      if (h >= e) break;
      const ResolvedToken& r = t_[h];
      switch (r.kind) {
        case TokenKind::Ident:
          out.push_back(Atom{Atom::Kind::Word, &r.text, is_reserved_word(r.text), false, 0});
          break;
        case TokenKind::Literal:
          out.push_back(Atom{Atom::Kind::Word, &r.text, false, false, 0});
          break;
        case TokenKind::Punct:
          out.push_back(Atom{Atom::Kind::Punct, &r.text, false, r.spacing == Spacing::Joint,
                             r.text.empty() ? '\0' : r.text[0]});
          break;
        case TokenKind::Group: {
          const int d = static_cast<int>(r.delimiter);
          if (kOpen[d] != 0) out.push_back(Atom{Atom::Kind::Open, nullptr, false, false, kOpen[d]});
          closers.emplace_back(next(h), kClose[d]);
          break;
        }
      }
    }
  }

  // The tokens [b, e) on one line.
  std::string inline_text(Handle b, Handle e) const {
    std::vector<Atom> a;
    atoms(b, e, a);
    std::string s;
    for (size_t k = 0; k < a.size(); ++k) {
      if (k > 0 && space_before(a, k)) s += ' ';
      if (a[k].kind == Atom::Kind::Open || a[k].kind == Atom::Kind::Close) {
        s += a[k].ch;
      } else {
        s += *a[k].text;
      }
    }
    return s;
  }

  // True when the `>` at `h` is the end of `->` or `=>`.
  bool arrow_end(Handle h, Handle first) const {
    return h > first && (punct(h - 1, '-') || punct(h - 1, '=')) &&
           t_[h - 1].spacing == Spacing::Joint;
  }

  // Items: each attribute on a line, then the item up to its `;` or its body
  // on one line. The body of an `impl`, `trait` or `mod` holds items, one per
  // line; that of a `fn` statements, one per line.
  void items(Handle b, Handle e, int depth) {
    Handle i = b;
    while (i < e) {
      while (i < e && punct(i, '#')) {
        Handle g = next(i);
        if (g < e && punct(g, '!')) g = next(g);
        if (g >= e || !group(g, Delimiter::Bracket)) break;
        indent(depth);
        out_ += inline_text(i, next(g));
        out_ += '\n';
        i = next(g);
      }
      if (i >= e) break;
      Handle body = kNoHandle;
      Handle stop = e;
      bool holds_items = false;
      bool is_fn = false;
      int angle = 0;  // the body is the first brace group outside `<...>`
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
        if (ident(j, "impl") || ident(j, "trait") || ident(j, "mod")) holds_items = true;
        if (ident(j, "fn")) is_fn = true;
        if (punct(j, '<')) {
          ++angle;
        } else if (punct(j, '>') && angle > 0 && !arrow_end(j, i)) {
          --angle;
        }
      }
      indent(depth);
      if (body == kNoHandle || (!is_fn && !holds_items) || t_[body].extent == 0) {
        out_ += inline_text(i, stop);
      } else {
        out_ += inline_text(i, body);
        out_ += " {\n";
        if (is_fn) {
          statements(body + 1, next(body), depth + 1);
        } else {
          items(body + 1, next(body), depth + 1);
        }
        indent(depth);
        out_ += '}';
      }
      out_ += '\n';
      i = stop;
    }
  }

  // Statements: each up to its `;`, and the final expression, on a line.
  void statements(Handle b, Handle e, int depth) {
    Handle start = b;
    for (Handle j = b; j <= e; j = j < e ? next(j) : e + 1) {
      if (j == e || punct(j, ';')) {
        const Handle stop = j == e ? e : j + 1;
        if (start < stop) {
          indent(depth);
          out_ += inline_text(start, stop);
          out_ += '\n';
        }
        start = stop;
      }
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

bool is_reserved_word(std::string_view word) { return word == "_" || is_keyword(word); }

InputView window(const InputView& file, Handle begin, Handle end) {
  return InputView{file.tokens + begin, static_cast<size_t>(end - begin), file.text, file.text_len};
}

std::string print_rust(const std::vector<ResolvedToken>& tokens) {
  return Printer(tokens).run();
}

}  // namespace quarnel::expand
