#include "expand_support.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "parse/parser.h"
#include "standalone/token_text.h"

namespace quarnel::expand {

namespace {

// ---------------------------------------------------------------------------
// Finding the items that derive Quarnel
// ---------------------------------------------------------------------------

bool is_group(const InputView& v, Handle h, Delimiter d) {
  return v.at(h).kind == TokenKind::Group && v.delimiter(h) == d;
}

bool is_path_sep(const InputView& v, Handle h, Handle end) {
  return h + 1 < end && v.is_punct(h, ':') && v.spacing(h) == Spacing::Joint &&
         v.is_punct(h + 1, ':');
}

// How the tree `i` changes the depth of angle brackets, in a run of trees
// starting at `first`: +1 for `<`, -1 for a `>` that is not the end of `->`
// or `=>`.
int angle_change(const InputView& v, Handle i, Handle first) {
  if (v.is_punct(i, '<')) return 1;
  if (!v.is_punct(i, '>')) return 0;
  const bool arrow = i > first && (v.is_punct(i - 1, '-') || v.is_punct(i - 1, '=')) &&
                     v.spacing(i - 1) == Spacing::Joint;
  return arrow ? 0 : -1;
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The first comma at the top level of [h, end), or `end`.
Handle entry_end(const InputView& v, Handle h, Handle end) {
  while (h < end && !v.is_punct(h, ',')) h = v.next(h);
  return h;
}

// What the `use` declarations (and `extern crate`s) of a file make of the
// derive's and the crate's names.
struct ImportedNames {
  std::vector<std::string> derive;      // names `...::Quarnel` is imported as
  std::vector<std::string> crate;       // names of the quarnel crate
  std::vector<std::string> from_crate;  // other names imported from it
};

// One name a `use` brings in: `name` for the path root::...::original, of
// `segments` segments.
struct Binding {
  std::string name;
  std::string root;
  std::string original;
  int segments = 0;
};

// Reads the use trees of the `use` at `kw` (up to its `;`) into bindings.
// Nested braces are read from a stack, not by recursion.
void read_use(const InputView& v, Handle kw, Handle end, std::vector<Binding>& out) {
  Handle stop = v.next(kw);
  while (stop < end && !v.is_punct(stop, ';')) stop = v.next(stop);
  struct List {
    Handle begin, end;  // the trees, comma-separated
    std::string root, last;
    int segments;
  };
  std::vector<List> lists{List{v.next(kw), stop, "", "", 0}};
  while (!lists.empty()) {
    const List list = lists.back();
    lists.pop_back();
    Handle h = list.begin;
    while (h < list.end) {
      // One tree: `::`? segments (`::` between) then `*`, `{...}`, `as NAME` or nothing.
      std::string root = list.root, last = list.last;
      int segments = list.segments;
      int own = 0;
      if (is_path_sep(v, h, list.end)) h += 2;
      while (h < list.end && v.at(h).kind == TokenKind::Ident) {
        const std::string seg = str(v.text_of(h));
        // `prefix::{self}` is the prefix itself.
        if (own > 0 || seg != "self" || segments == 0) {
          if (root.empty()) root = seg;
          last = seg;
          ++segments;
        }
        ++own;
        h = v.next(h);
        if (!is_path_sep(v, h, list.end)) break;
        h += 2;
      }
      if (h < list.end && is_group(v, h, Delimiter::Brace)) {
        lists.push_back(List{h + 1, v.next(h), root, last, segments});
        h = v.next(h);
      } else if (h < list.end && v.is_ident(h, "as")) {
        const Handle alias = v.next(h);
        if (alias < list.end && v.at(alias).kind == TokenKind::Ident && segments > 0) {
          out.push_back(Binding{str(v.text_of(alias)), root, last, segments});
          h = v.next(alias);
        }
      } else if (segments > 0 && own > 0 && !(h < list.end && v.is_punct(h, '*'))) {
        out.push_back(Binding{last, root, last, segments});
      }
      h = entry_end(v, h, list.end);
      if (h < list.end) h = v.next(h);
    }
  }
}

ImportedNames imported_names(const InputView& v) {
  std::vector<Binding> bindings;
  const Handle count = static_cast<Handle>(v.count);
  for (Handle h = 0; h < count; ++h) {
    if (v.is_ident(h, "use")) {
      read_use(v, h, count, bindings);
    } else if (v.is_ident(h, "extern") && h + 4 < count && v.is_ident(h + 1, "crate") &&
               v.at(h + 2).kind == TokenKind::Ident && v.is_ident(h + 3, "as") &&
               v.at(h + 4).kind == TokenKind::Ident) {
      bindings.push_back(
          Binding{str(v.text_of(h + 4)), str(v.text_of(h + 2)), str(v.text_of(h + 2)), 1});
    }
  }
  ImportedNames names;
  names.crate.push_back("quarnel");
  // Crate names first (an alias may be imported through another), to a fixed point.
  for (bool grew = true; grew;) {
    grew = false;
    for (const Binding& b : bindings) {
      if (b.segments == 1 && b.name != "_" && contains(names.crate, b.root) &&
          !contains(names.crate, b.name)) {
        names.crate.push_back(b.name);
        grew = true;
      }
    }
  }
  for (const Binding& b : bindings) {
    if (b.segments < 2 || b.name == "_") continue;
    if (b.original == "Quarnel") {
      if (b.name != "Quarnel") names.derive.push_back(b.name);
    } else if (contains(names.crate, b.root)) {
      names.from_crate.push_back(b.name);
    }
  }
  return names;
}

// `head` is the first tree of a meta item inside an attribute or a
// `cfg_attr(...)`, `end` where the list holding it ends: true when it is
// `derive(...)` and one of the listed paths is quarnel's; `*path` is then that
// last segment. Paths that go into the quarnel crate without being its derive
// are added to `unknown` when it is given.
bool derives_quarnel(const InputView& v, Handle head, Handle end, const ImportedNames& names,
                     Handle* path, std::vector<SkippedDerive>* unknown = nullptr) {
  if (head >= end || !v.is_ident(head, "derive")) return false;
  const Handle list = v.next(head);
  if (list >= end || !is_group(v, list, Delimiter::Parenthesis)) return false;
  const Handle list_end = v.next(list);
  auto is_ident = [&](Handle h) { return h != kNoHandle && v.at(h).kind == TokenKind::Ident; };
  auto names_quarnel = [&](Handle h) {
    return is_ident(h) && (v.text_of(h) == "Quarnel" || contains(names.derive, v.text_of(h)));
  };
  bool found = false;
  for (Handle start = list + 1; start < list_end;) {
    const Handle stop = entry_end(v, start, list_end);
    Handle first = kNoHandle;  // the path's first identifier
    Handle last = kNoHandle;   // its last tree
    int segments = 0;
    for (Handle i = start; i < stop; last = i, i = v.next(i)) {
      if (is_ident(i) && first == kNoHandle) first = i;
      if (is_ident(i)) ++segments;
    }
    start = stop < list_end ? stop + 1 : list_end;
    if (names_quarnel(last)) {
      if (!found) *path = last;
      found = true;
    } else if (unknown != nullptr && is_ident(last) && first != kNoHandle) {
      const bool into_crate = segments > 1 && contains(names.crate, v.text_of(first));
      const bool imported = segments == 1 && (contains(names.from_crate, v.text_of(last)) ||
                                              contains(names.crate, v.text_of(last)));
      if (into_crate || imported) {
        unknown->push_back(SkippedDerive{last, first, SkippedDerive::Why::Unknown});
      }
    }
  }
  return found;
}

// `head` as above: true when it is `cfg_attr(PREDICATE, ATTR, ...)` and one of
// the attributes, inside nested `cfg_attr`s too, derives Quarnel.
bool conditionally_derives_quarnel(const InputView& v, Handle head, Handle end,
                                   const ImportedNames& names, Handle* path) {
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
    // The attributes: the entries after the predicate.
    for (Handle i = entry_end(v, list + 1, list_end); i < list_end; i = entry_end(v, i, list_end)) {
      if (++i >= list_end || v.is_punct(i, ',')) continue;
      if (derives_quarnel(v, i, list_end, names, path)) return true;
      push_cfg_attr(i, list_end);
    }
  }
  return false;
}

// The value of the string literal `literal`, plain (with the simple escapes)
// or raw; false for any other literal, or one with a suffix.
bool string_value(Str literal, std::string* out) {
  const std::string_view s(literal.data(), literal.size());
  if (!s.empty() && s[0] == 'r') {  // r#"..."#: as many `#` after the text as before
    const size_t open = s.find('"'), close = s.rfind('"');
    if (open == std::string_view::npos || close <= open || close + open != s.size()) return false;
    *out = std::string(s.substr(open + 1, close - open - 1));
    return true;
  }
  if (s.size() < 2 || s[0] != '"' || s.back() != '"') return false;
  out->clear();
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    char c = s[i];
    if (c == '\\') {
      switch (c = s[++i]) {
        case 'n': c = '\n'; break;
        case 't': c = '\t'; break;
        case 'r': c = '\r'; break;
        case '0': c = '\0'; break;
        case '\\':
        case '"':
        case '\'': break;
        default: return false;
      }
    }
    *out += c;
  }
  return true;
}

// The `[...]` group of the attribute at `h`: of `#[...]`, or of `#![...]`
// when `inner`; kNoHandle when there is none.
Handle attribute_group(const InputView& v, Handle h, Handle end, bool inner = false) {
  if (h >= end || !v.is_punct(h, '#')) return kNoHandle;
  Handle g = v.next(h);
  if (inner && !(g < end && v.is_punct(g, '!'))) return kNoHandle;
  if (inner) g = v.next(g);
  return g < end && is_group(v, g, Delimiter::Bracket) ? g : kNoHandle;
}

// The item keyword of the header starting at `h` (after attributes and
// visibility), or kNoHandle when none is found before the item's end.
Handle item_keyword(const InputView& v, Handle h, Handle end) {
  static constexpr std::string_view kKeywords[] = {
      "struct", "enum",  "union",  "fn",  "mod",    "impl",       "trait",
      "type",   "const", "static", "use", "extern", "macro_rules"};
  for (Handle i = h; i < end; i = v.next(i)) {
    const TokenKind kind = v.at(i).kind;
    // Past `pub(crate)`, `extern "C"`.
    if (kind == TokenKind::Group || kind == TokenKind::Literal) continue;
    if (kind != TokenKind::Ident) return kNoHandle;
    if (!v.is_raw(i) && std::find(std::begin(kKeywords), std::end(kKeywords),
                                  std::string_view(v.text_of(i))) != std::end(kKeywords))
      return i;
  }
  return kNoHandle;
}

enum class Cfg { False, True, Unknown };
Cfg attribute_cfg(const InputView& v, Handle b, Handle e, int depth);

// The items of [begin, end) and of the inline modules inside, in source
// order. A module's items are read before the rest of the list holding it,
// from a stack of lists rather than by recursion, so nesting has no limit.
void scan(const InputView& v, Handle begin, Handle end, const ImportedNames& names,
          DeriveSearch& out) {
  struct List {
    Handle at;
    Handle end;
    size_t dir;  // the inline module whose items these are, in out.dirs
  };
  std::vector<List> lists{List{begin, end, ModuleDirs::kTop}};
  while (!lists.empty()) {
    const Handle end = lists.back().end;
    Handle h = lists.back().at;
    if (h >= end) {
      lists.pop_back();
      continue;
    }
    if (const Handle g = attribute_group(v, h, end, true); g != kNoHandle) {
      lists.back().at = v.next(g);
      continue;
    }
    if (v.is_punct(h, ';')) {
      lists.back().at = h + 1;
      continue;
    }
    const Handle start = h;
    Handle path = kNoHandle;
    Handle file_path = kNoHandle;  // the literal of a `#[path = "..."]`
    bool configured_out = false;   // by a cfg made of constants: a file not read
    for (Handle g; (g = attribute_group(v, h, end)) != kNoHandle;) {
      configured_out = configured_out || attribute_cfg(v, g + 1, v.next(g), 0) == Cfg::False;
      Handle p = kNoHandle;
      if (path == kNoHandle && derives_quarnel(v, g + 1, v.next(g), names, &p)) path = p;
      if (v.at(g).extent == 3 && v.is_ident(g + 1, "path") && v.is_punct(g + 2, '=') &&
          v.at(g + 3).kind == TokenKind::Literal) {
        file_path = g + 3;
      }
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
        semicolon_only =
            !(after < end && (v.is_ident(after, "fn") || v.is_ident(after, "unsafe") ||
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
      if (angle > 0 || v.is_punct(i, '<')) angle += angle_change(v, i, h);
    }

    if (item_end == end && body == kNoHandle && first_brace != kNoHandle) {
      body = first_brace;
      item_end = v.next(first_brace);
    }
    if (path != kNoHandle) out.sites.push_back(DeriveSite{start, item_end, path});
    lists.back().at = item_end;
    const Handle name = kw != kNoHandle ? kw + 1 : kNoHandle;
    if (name >= item_end || !v.is_ident(kw, "mod") || v.at(name).kind != TokenKind::Ident) {
      continue;
    }
    ModuleDecl decl{name, lists.back().dir, "", false};
    decl.has_path = file_path != kNoHandle && string_value(v.text_of(file_path), &decl.path);
    if (body != kNoHandle) {
      out.dirs.parts.push_back(
          ModuleDirs::Part{decl.dir, decl.has_path ? decl.path : str(v.text_of(name))});
      lists.push_back(List{body + 1, v.next(body), out.dirs.parts.size() - 1});
    } else if (v.is_punct(item_end - 1, ';') && !configured_out) {
      out.modules.push_back(std::move(decl));
    }
  }
}

// Every attribute of the file, wherever it stands, that derives Quarnel
// without being one of `expanded`.
std::vector<SkippedDerive> skipped_derives(const InputView& v, const ImportedNames& names,
                                           const std::vector<DeriveSite>& expanded) {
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
    Handle g = attribute_group(v, h, siblings_end);
    if (g == kNoHandle) g = attribute_group(v, h, siblings_end, true);
    if (g == kNoHandle) continue;
    Handle path = kNoHandle;
    std::vector<SkippedDerive> unknown;
    if (derives_quarnel(v, g + 1, v.next(g), names, &path, &unknown)) {
      if (!std::binary_search(expanded_paths.begin(), expanded_paths.end(), path)) {
        out.push_back(SkippedDerive{path, kNoHandle, SkippedDerive::Why::NotAnItem});
      }
    } else if (conditionally_derives_quarnel(v, g + 1, v.next(g), names, &path)) {
      out.push_back(SkippedDerive{path, kNoHandle, SkippedDerive::Why::Conditional});
    }
    out.insert(out.end(), unknown.begin(), unknown.end());
  }
  return out;
}

// ---------------------------------------------------------------------------
// The plain layout
// ---------------------------------------------------------------------------

// Writes the text a line at a time, through a buffer of bounded size. The
// layout is read off the stream's own trees, a copy of an input tree standing
// for that tree, so that only the tokens of one line are resolved at once.
class Printer {
 public:
  Printer(const TokenStream& stream, const InputView& input, std::FILE* out)
      : stream_(stream), toks_(stream.tokens()), input_(input), file_(out) {}

  void run() {
    items(0, toks_.size(), 0);
    flush();
  }

 private:
  static constexpr size_t kBuffer = 1 << 16;

  size_t next(size_t i) const {
    return i + 1 + (!toks_[i].copied && toks_[i].kind == TokenKind::Group ? toks_[i].extent : 0);
  }
  // The first token of tree `i` (a created group's extent left 0); a copy of
  // a tree the input lacks is a literal without text, which the layout
  // passes over.
  TextToken head(size_t i) const {
    const Token& t = toks_[i];
    if (!t.copied) return created_token(stream_, i);
    return t.ref < input_.count ? input_token(input_, t.ref) : TextToken{TokenKind::Literal};
  }
  static bool punct(const TextToken& t, char c) {
    return t.kind == TokenKind::Punct && t.text.size() == 1 && t.text[0] == c;
  }
  static bool group(const TextToken& t, Delimiter d) {
    return t.kind == TokenKind::Group && t.delimiter == d;
  }
  static bool ident(const TextToken& t, std::string_view s) {
    return t.kind == TokenKind::Ident && !t.raw && t.text == s;
  }
  void indent(int depth) { out_.append(static_cast<size_t>(depth) * 4, ' '); }
  void end_line() {
    out_ += '\n';
    if (out_.size() >= kBuffer) flush();
  }
  void flush() {
    if (!out_.empty()) std::fwrite(out_.data(), 1, out_.size(), file_);
    out_.clear();
  }

  // The trees [b, e) on one line, copies of input trees expanded, appended.
  void inline_text(size_t b, size_t e) {
    line_.clear();
    resolve_trees(stream_, input_, b, e, line_, [](const TextToken& t, TokenOrigin) { return t; });
    append_tokens(line_, out_);
  }

  // True when the `>` at `i` is the end of `->` or `=>`.
  bool arrow_end(size_t i, size_t first) const {
    const TextToken before = i > first ? head(i - 1) : TextToken{};
    return (punct(before, '-') || punct(before, '=')) && before.spacing == Spacing::Joint;
  }

  // Items: each attribute on a line, then the item up to its `;` or its body
  // on one line. The body of an `impl`, `trait` or `mod` holds items, one per
  // line; that of a `fn` statements, one per line.
  void items(size_t b, size_t e, int depth) {
    size_t i = b;
    while (i < e) {
      while (i < e && punct(head(i), '#')) {
        size_t g = next(i);
        if (g < e && punct(head(g), '!')) g = next(g);
        if (g >= e || !group(head(g), Delimiter::Bracket)) break;
        indent(depth);
        inline_text(i, next(g));
        end_line();
        i = next(g);
      }
      if (i >= e) break;
      size_t body = e;
      size_t stop = e;
      bool holds_items = false;
      bool is_fn = false;
      int angle = 0;  // the body is the first brace group outside `<...>`
      for (size_t j = i; j < e; j = next(j)) {
        const TextToken t = head(j);
        if (punct(t, ';')) {
          stop = j + 1;
          break;
        }
        if (angle == 0 && group(t, Delimiter::Brace)) {
          body = j;
          stop = next(j);
          break;
        }
        if (ident(t, "impl") || ident(t, "trait") || ident(t, "mod")) holds_items = true;
        if (ident(t, "fn")) is_fn = true;
        if (punct(t, '<')) {
          ++angle;
        } else if (punct(t, '>') && angle > 0 && !arrow_end(j, i)) {
          --angle;
        }
      }
      indent(depth);
      // A copied body is the input's: printed as it stands.
      if (body == e || (!is_fn && !holds_items) || toks_[body].copied || next(body) == body + 1) {
        inline_text(i, stop);
      } else {
        inline_text(i, body);
        out_ += " {";
        end_line();
        if (is_fn) {
          statements(body + 1, next(body), depth + 1);
        } else {
          items(body + 1, next(body), depth + 1);
        }
        indent(depth);
        out_ += '}';
      }
      end_line();
      i = stop;
    }
  }

  // Statements: each up to its `;`, and the final expression, on a line.
  void statements(size_t b, size_t e, int depth) {
    size_t start = b;
    for (size_t j = b; j <= e; j = j < e ? next(j) : e + 1) {
      if (j == e || punct(head(j), ';')) {
        const size_t stop = j == e ? e : j + 1;
        if (start < stop) {
          indent(depth);
          inline_text(start, stop);
          end_line();
        }
        start = stop;
      }
    }
  }

  const TokenStream& stream_;
  const Vec<Token>& toks_;
  const InputView input_;
  std::FILE* file_;
  std::string out_;
  std::vector<TextToken> line_;  // the tokens of the line being printed
};

// The `enum` keyword of the item [0, end), or kNoHandle when it is not an enum.
Handle enum_keyword(const InputView& v, Handle end) {
  Handle h = 0;
  for (Handle g; (g = attribute_group(v, h, end)) != kNoHandle;) h = v.next(g);
  const Handle kw = item_keyword(v, h, end);
  return kw != kNoHandle && v.is_ident(kw, "enum") ? kw : kNoHandle;
}

// The enum's brace group: the first after `enum` outside angle brackets.
Handle enum_body(const InputView& v, Handle end) {
  const Handle kw = enum_keyword(v, end);
  if (kw == kNoHandle) return kNoHandle;
  int angle = 0;
  for (Handle i = kw; i < end; i = v.next(i)) {
    if (angle == 0 && is_group(v, i, Delimiter::Brace)) return i;
    if (angle > 0 || v.is_punct(i, '<')) angle += angle_change(v, i, kw);
  }
  return kNoHandle;
}

// What a cfg predicate says when it is made of constants only: `any(...)`,
// `all(...)`, `not(...)`, `true`, `false`; Unknown when it names anything of
// the build's configuration. [b, e) holds the predicate's trees.

Cfg predicate(const InputView& v, Handle b, Handle e, int depth) {
  if (depth > 64 || b >= e || v.at(b).kind != TokenKind::Ident) return Cfg::Unknown;
  const Handle list = v.next(b);
  if (list >= e) {
    if (v.is_ident(b, "true")) return Cfg::True;
    if (v.is_ident(b, "false")) return Cfg::False;
    return Cfg::Unknown;
  }
  if (!is_group(v, list, Delimiter::Parenthesis) || v.next(list) != e) return Cfg::Unknown;
  const bool any = v.is_ident(b, "any"), all = v.is_ident(b, "all"), negate = v.is_ident(b, "not");
  if (!any && !all && !negate) return Cfg::Unknown;
  std::vector<Cfg> parts;
  const Handle list_end = v.next(list);
  for (Handle start = list + 1; start < list_end;) {
    const Handle stop = entry_end(v, start, list_end);
    parts.push_back(predicate(v, start, stop, depth + 1));
    start = stop < list_end ? stop + 1 : list_end;
  }
  if (negate) {
    if (parts.size() != 1 || parts[0] == Cfg::Unknown) return Cfg::Unknown;
    return parts[0] == Cfg::True ? Cfg::False : Cfg::True;
  }
  const Cfg decisive = any ? Cfg::True : Cfg::False;
  bool unknown = false;
  for (Cfg c : parts) {
    if (c == decisive) return decisive;
    if (c == Cfg::Unknown) unknown = true;
  }
  return unknown ? Cfg::Unknown : (any ? Cfg::False : Cfg::True);
}

// What the attribute whose contents are [b, e) does to what it stands on:
// False when it is a cfg that does not hold (also through `cfg_attr`s whose
// predicates hold), True when it keeps it, Unknown when that depends on the
// build's configuration.
Cfg attribute_cfg(const InputView& v, Handle b, Handle e, int depth) {
  if (b >= e) return Cfg::True;
  const bool cfg = v.is_ident(b, "cfg"), cfg_attr = v.is_ident(b, "cfg_attr");
  if (!cfg && !cfg_attr) return Cfg::True;
  const Handle list = v.next(b);
  if (depth > 64 || list >= e || !is_group(v, list, Delimiter::Parenthesis) || v.next(list) != e) {
    return Cfg::Unknown;
  }
  const Handle list_end = v.next(list);
  const Handle stop = entry_end(v, list + 1, list_end);
  const Cfg holds = predicate(v, list + 1, stop, 0);
  if (cfg || holds != Cfg::True)
    return cfg ? holds : (holds == Cfg::False ? Cfg::True : Cfg::Unknown);
  // `cfg_attr(true, A, B, ...)` is `#[A] #[B] ...`.
  Cfg state = Cfg::True;
  for (Handle start = stop + 1; start < list_end;) {
    const Handle end = entry_end(v, start, list_end);
    const Cfg c = attribute_cfg(v, start, end, depth + 1);
    if (c == Cfg::False) return Cfg::False;
    if (c == Cfg::Unknown) state = Cfg::Unknown;
    start = end < list_end ? end + 1 : list_end;
  }
  return state;
}

// True when the attribute whose contents are [b, e) leaves nothing behind
// once configured: a `cfg` that holds, a `cfg_attr` whose predicate does not.
bool attribute_vanishes(const InputView& v, Handle b, Handle e) {
  if (b < e && v.is_ident(b, "cfg")) return attribute_cfg(v, b, e, 0) == Cfg::True;
  if (b + 1 >= e || !v.is_ident(b, "cfg_attr") || !is_group(v, b + 1, Delimiter::Parenthesis))
    return false;
  return predicate(v, b + 2, entry_end(v, b + 2, v.next(b + 1)), 0) == Cfg::False;
}

}  // namespace

std::string ModuleDirs::path(size_t dir) const {
  std::vector<size_t> chain;
  for (size_t d = dir; d != kTop; d = parts[d].outer) chain.push_back(d);
  std::string out;
  for (auto d = chain.rbegin(); d != chain.rend(); ++d) out += parts[*d].name + "/";
  return out;
}

DeriveSearch find_derive_sites(const InputView& file) {
  DeriveSearch out;
  const ImportedNames names = imported_names(file);
  scan(file, 0, static_cast<Handle>(file.count), names, out);
  out.skipped = skipped_derives(file, names, out.sites);
  std::stable_sort(
      out.skipped.begin(), out.skipped.end(),
      [](const SkippedDerive& a, const SkippedDerive& b) { return a.derive_path < b.derive_path; });
  return out;
}

Handle enum_name(const InputView& item) {
  const Handle kw = enum_keyword(item, static_cast<Handle>(item.count));
  if (kw == kNoHandle || kw + 1 >= item.count || item.at(kw + 1).kind != TokenKind::Ident)
    return kNoHandle;
  return kw + 1;
}

InputView window(const InputView& file, Handle begin, Handle end) {
  return InputView{file.tokens + begin, static_cast<size_t>(end - begin), file.text, file.text_len};
}

ConfiguredItem configure(const InputView& item) {
  ConfiguredItem out;
  const Handle count = static_cast<Handle>(item.count);
  const Handle body = enum_body(item, count);
  if (body == kNoHandle) return out;
  std::vector<std::pair<Handle, Handle>> removed;  // sibling ranges
  std::vector<Handle> field_groups;                // of the variants kept

  // The comma-separated entries (generic parameters, variants or fields) of
  // the trees [b, e): an entry whose leading attributes hold a cfg that is
  // false goes, with its comma. A comma inside angle brackets (`Map<K, V>`)
  // separates nothing in a parameter or a field's type. A discriminant and a
  // field's default are expressions, read as the parser reads them: there a
  // `<` opens generic arguments only in a path (`C::<u8, u16>::V`, `<T as
  // Tr<u8, u16>>::K`) or an `as` cast, and is an operator elsewhere
  // (`1 << 2`). When the parser would fail on one, the rest of the list is
  // one entry, kept, for the parser to report.
  enum class List { Params, Variants, Fields };
  auto entries = [&](Handle b, Handle e, List list) {
    const bool variants = list == List::Variants;
    Handle start = b;
    while (start < e) {
      Handle attrs_end = start;
      Cfg state = Cfg::True;
      std::vector<Handle> unknown;
      std::vector<std::pair<Handle, Handle>> vanishing;  // attributes the compiler removes
      for (Handle g; (g = attribute_group(item, attrs_end, e)) != kNoHandle;) {
        const Cfg c = attribute_cfg(item, g + 1, item.next(g), 0);
        if (c == Cfg::Unknown) unknown.push_back(g + 1);
        if (c == Cfg::False) state = Cfg::False;
        if (attribute_vanishes(item, g + 1, item.next(g))) {
          vanishing.emplace_back(attrs_end, item.next(g));
        }
        attrs_end = item.next(g);
      }
      Handle stop = attrs_end;
      Handle fields = kNoHandle;
      int angle = 0;
      for (Handle prev = kNoHandle; stop < e && (angle > 0 || !item.is_punct(stop, ','));
           prev = stop, stop = item.next(stop)) {
        if (list != List::Params && angle == 0 && item.is_punct(stop, '=')) {
          const Handle expr_end = expression_end(item, item.next(stop), e);
          stop = expr_end == kNoHandle ? e : expr_end;
          break;
        }
        if (!variants && (angle > 0 || item.is_punct(stop, '<'))) {
          angle += angle_change(item, stop, attrs_end);
        }
        if (variants && fields == kNoHandle && prev != kNoHandle &&
            item.at(prev).kind == TokenKind::Ident &&
            (is_group(item, stop, Delimiter::Parenthesis) ||
             is_group(item, stop, Delimiter::Brace))) {
          fields = stop;
        }
      }
      const Handle next = stop < e ? stop + 1 : e;
      // Attributes on nothing are the parser's to report.
      if (state == Cfg::False && attrs_end < stop) {
        removed.emplace_back(start, next);  // whatever its other attributes say
      } else {
        out.unknown.insert(out.unknown.end(), unknown.begin(), unknown.end());
        removed.insert(removed.end(), vanishing.begin(), vanishing.end());
        if (fields != kNoHandle) field_groups.push_back(fields);
      }
      start = next;
    }
  };
  // The generic parameters: from the `<` after the enum's name to its `>`.
  const Handle name = enum_name(item);
  if (name != kNoHandle && item.is_punct(name + 1, '<')) {
    Handle close = name + 2;
    for (int angle = 1; close < body; close = item.next(close)) {
      angle += angle_change(item, close, name + 2);
      if (angle == 0) break;
    }
    entries(name + 2, close, List::Params);
  }
  entries(body + 1, item.next(body), List::Variants);
  for (Handle g : field_groups) entries(g + 1, item.next(g), List::Fields);
  std::sort(out.unknown.begin(), out.unknown.end());
  if (removed.empty()) return out;
  std::sort(removed.begin(), removed.end());

  // The tokens without the removed ranges; the groups around them shrink.
  std::vector<std::pair<size_t, Handle>> open;  // kept groups: new index, old end
  size_t r = 0;
  for (Handle h = 0; h <= count;) {
    while (!open.empty() && open.back().second == h) {
      out.tokens[open.back().first].extent =
          static_cast<uint32_t>(out.tokens.size() - open.back().first - 1);
      open.pop_back();
    }
    if (h == count) break;
    if (r < removed.size() && removed[r].first == h) {
      h = removed[r++].second;
      continue;
    }
    out.tokens.push_back(item.at(h));
    out.original.push_back(h);
    if (item.at(h).kind == TokenKind::Group) open.emplace_back(out.tokens.size() - 1, item.next(h));
    ++h;
  }
  return out;
}

void print_rust(const TokenStream& stream, const InputView& input, std::FILE* out) {
  Printer(stream, input, out).run();
}

}  // namespace quarnel::expand
