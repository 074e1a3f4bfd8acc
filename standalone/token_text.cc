#include "standalone/token_text.h"

#include <utility>

#include "parse/keywords.h"
#include "unicode/text.h"

namespace quarnel {
namespace {

// One printed piece: a token, or one delimiter of a group.
struct Atom {
  enum class Kind { Word, Punct, Open, Close };  // Word: identifier or literal
  Kind kind = Kind::Word;
  const TextToken* token = nullptr;  // Word, Punct
  bool keyword = false;              // Word
  bool joint = false;                // Punct
  char ch = 0;                       // Punct: the character
  const char* delimiter = nullptr;   // Open, Close
};

// Rust's strict and reserved keywords of edition 2021, `_` included: words
// that name nothing, so a parenthesis after one is no call and an operator
// after one is a prefix.
bool is_reserved_word(std::string_view word) { return word == "_" || is_keyword(word); }

bool is_punct(const Atom& a, char c) { return a.kind == Atom::Kind::Punct && a.ch == c; }
bool is_open(const Atom& a, char c) { return a.kind == Atom::Kind::Open && a.delimiter[0] == c; }
bool is_close(const Atom& a, char c) { return a.kind == Atom::Kind::Close && a.delimiter[0] == c; }

// Whether a space goes between atoms k - 1 and k. The first two rules keep
// the tokens apart; the others only keep the text close to how Rust is
// usually written.
bool space_before(const std::vector<Atom>& a, size_t k) {
  using K = Atom::Kind;
  const Atom& x = a[k - 1];
  const Atom& y = a[k];
  if (x.kind == K::Punct && x.joint) return false;
  if (x.kind == K::Punct && y.kind == K::Punct) {
    // Pairs that lex as two tokens even when written together.
    const bool glued =
        (x.ch == '<' && (y.ch == '\'' || y.ch == '&')) || (x.ch == '&' && y.ch == '\'');
    return !glued;
  }
  if (x.kind == K::Open && !is_open(x, '{')) return false;
  if (y.kind == K::Close && !is_close(y, '}')) return false;
  if (is_punct(y, ',') || is_punct(y, ';')) return false;
  if (y.kind == K::Open && (is_punct(x, '#') || is_punct(x, '!'))) return false;
  if (is_open(y, '(') && x.kind == K::Word &&
      (!x.keyword || x.token->text == "fn" || x.token->text == "pub")) {
    return false;
  }
  // `a::b`, `x: T`, `(a, b): T`, `m!(...)`, `Vec<T>`.
  if (is_punct(y, ':') && (x.kind == K::Word || (x.kind == K::Close && !y.joint))) return false;
  if (is_punct(x, ':') && k >= 2 && is_punct(a[k - 2], ':') && a[k - 2].joint) return false;
  if (is_punct(y, '!') && x.kind == K::Word && k + 1 < a.size() && a[k + 1].kind == K::Open) {
    return false;
  }
  if (is_punct(y, '<') && x.kind == K::Word) return false;
  if (is_punct(x, '<') || is_punct(y, '>')) return false;
  // A prefix operator: `&self`, `*const T`, `!0`, `~const`.
  if (x.kind == K::Punct &&
      (x.ch == '&' || x.ch == '*' || x.ch == '!' || x.ch == '-' || x.ch == '~')) {
    const bool prefix = k < 2 || a[k - 2].kind == K::Open || a[k - 2].kind == K::Punct ||
                        (a[k - 2].kind == K::Word && a[k - 2].keyword);
    if (prefix) return false;
  }
  return true;
}

// Each delimiter's opening and closing text, by Delimiter; an invisible
// group's as it is shown.
struct Delimiters {
  const char* open;
  const char* close;
};
constexpr Delimiters kDelimiters[] = {{"(", ")"}, {"{", "}"}, {"[", "]"}};
constexpr Delimiters kInvisible[] = {{nullptr, nullptr}, {"$(", ")"}};

Delimiters delimiters(Delimiter delimiter, Invisible invisible) {
  return delimiter == Delimiter::None ? kInvisible[static_cast<int>(invisible)]
                                      : kDelimiters[static_cast<int>(delimiter)];
}

}  // namespace

const char* opening_delimiter(Delimiter delimiter, Invisible invisible) {
  return delimiters(delimiter, invisible).open;
}

void append_tokens(const std::vector<TextToken>& tokens, std::string& out, Invisible invisible) {
  std::vector<Atom> atoms;
  atoms.reserve(tokens.size());
  std::vector<std::pair<size_t, const char*>>
      closers;  // where an open group ends, its closing text
  for (size_t i = 0; i <= tokens.size(); ++i) {
    while (!closers.empty() && closers.back().first == i) {
      if (closers.back().second != nullptr) {
        Atom a;
        a.kind = Atom::Kind::Close;
        a.delimiter = closers.back().second;
        atoms.push_back(a);
      }
      closers.pop_back();
    }
    if (i == tokens.size()) break;
    const TextToken& t = tokens[i];
    Atom a;
    a.token = &t;
    switch (t.kind) {
      case TokenKind::Ident: a.keyword = !t.raw && is_reserved_word(t.text); break;
      case TokenKind::Literal: break;
      case TokenKind::Punct:
        a.kind = Atom::Kind::Punct;
        a.joint = t.spacing == Spacing::Joint;
        a.ch = t.text.empty() ? '\0' : t.text[0];
        break;
      case TokenKind::Group: {
        const Delimiters d = delimiters(t.delimiter, invisible);
        closers.emplace_back(i + 1 + t.extent, d.close);
        if (d.open == nullptr) continue;
        a.kind = Atom::Kind::Open;
        a.delimiter = d.open;
        break;
      }
    }
    atoms.push_back(a);
  }
  for (size_t k = 0; k < atoms.size(); ++k) {
    const Atom& a = atoms[k];
    if (k > 0 && space_before(atoms, k)) out += ' ';
    if (a.kind == Atom::Kind::Open || a.kind == Atom::Kind::Close) {
      out += a.delimiter;
    } else if (a.token->escape) {
      const String escaped = debug_string(Str(a.token->text.data(), a.token->text.size()));
      out.append(escaped.data(), escaped.size());
    } else {
      if (a.token->raw) out += "r#";
      out += a.token->text;
    }
  }
}

void append_input(const InputView& input, TreeRange range, std::string& out, Invisible invisible) {
  std::vector<TextToken> tokens;
  for (Handle h = range.begin; h < range.end && h < input.count; ++h) {
    const InputToken& t = input.at(h);
    const Str text = input.text_of(h);
    TextToken x;
    x.kind = t.kind;
    x.text = std::string_view(text.data(), text.size());
    x.raw = t.kind == TokenKind::Ident && t.flags == kIdentRaw;
    if (t.kind == TokenKind::Punct) x.spacing = input.spacing(h);
    if (t.kind == TokenKind::Group) {
      x.delimiter = input.delimiter(h);
      x.extent = t.extent;
    }
    tokens.push_back(x);
  }
  append_tokens(tokens, out, invisible);
}

}  // namespace quarnel
