// The standalone lexer: one forward pass with a cursor, a byte offset, over
// UTF-8 text; lines and columns are found only for the error it reports.
//
// Every token is pushed in pre-order the moment it is read. An open delimiter
// pushes its Group token and a frame on `open_`; the matching close delimiter
// pops the frame and fills in the group's extent and closing position, so
// nesting depth costs a vector entry, never a call frame.
//
// The rules follow the compiler's own lexer (of the edition asked for): what it splits,
// glues, accepts or rejects, this does too, so that a source lexed here reads
// the same as the tokens a procedural macro would be handed for it. Literal
// texts are copied as written except that CRLF becomes LF, as the compiler
// normalizes line endings before it lexes.
#include "standalone/lexer.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "unicode/text.h"

namespace quarnel {
namespace {

constexpr char32_t kEof = 0x110000;  // no character has this value
// A Span keeps 31 bits of handle, and kNoHandle must stay free.
constexpr size_t kMaxTokens = 0x7FFFFFFEu;
constexpr size_t kMaxText = 0xFFFFFFFFu;
constexpr uint32_t kMaxRawHashes = 255;
// Offsets are 32-bit, and lookahead adds a few bytes to the current one.
constexpr size_t kMaxSource = 0xFFFFFFF0u;

// Pattern_White_Space.
bool is_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0x200E || c == 0x200F ||
         c == 0x2028 || c == 0x2029;
}

// kEof is neither.
bool is_id_start(char32_t c) { return c == '_' || is_xid_start(c); }
bool is_id_continue(char32_t c) { return is_xid_continue(c); }

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit; 16 for any other character.
uint32_t hex_value(char32_t c) {
  if (is_digit(c)) return c - '0';
  const char32_t lower = c | 0x20;  // only 'A'..'F' become 'a'..'f'
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : 16;
}
bool is_hex_digit(char32_t c) { return hex_value(c) < 16; }

// The characters that make punctuation tokens.
bool is_punct_char(char32_t c) {
  static constexpr std::string_view kPunct = "=<>!~+-*/%^&|@.,;:#$?";
  return c < 0x80 && kPunct.find(static_cast<char>(c)) != std::string_view::npos;
}

// How a character shows in a message: printable ASCII as itself, the rest
// as \u{hex}.
std::string show_char(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
  char text[16];
  std::snprintf(text, sizeof text, "\\u{%x}", static_cast<unsigned>(c));
  return text;
}

std::string pos_text(SourcePos p) {
  return std::to_string(p.line) + ":" + std::to_string(p.column);
}

char close_of(char open) { return open == '(' ? ')' : open == '[' ? ']' : '}'; }

Delimiter delimiter_of(char open) {
  return open == '(' ? Delimiter::Parenthesis : open == '[' ? Delimiter::Bracket : Delimiter::Brace;
}

// The quoted literal forms; they differ in which characters and escapes
// their bodies allow.
enum class Quoted : uint8_t { Char, Byte, Str, ByteStr, CStr, RawStr, RawByteStr, RawCStr };

bool is_raw(Quoted q) {
  return q == Quoted::RawStr || q == Quoted::RawByteStr || q == Quoted::RawCStr;
}
bool is_bytes(Quoted q) {
  return q == Quoted::Byte || q == Quoted::ByteStr || q == Quoted::RawByteStr;
}
bool is_c(Quoted q) { return q == Quoted::CStr || q == Quoted::RawCStr; }
bool is_single(Quoted q) { return q == Quoted::Char || q == Quoted::Byte; }

// ---------------------------------------------------------------------------
// NFC, which the compiler applies to every identifier it lexes: canonical
// decomposition, canonical ordering, canonical composition (UAX #15), with
// the data of standalone/nfc_tables.inc.
// ---------------------------------------------------------------------------

struct NfcTriple {
  uint32_t a, b, c;
};
struct NfcClassRun {
  uint32_t start_class;  // start << 8 | class
  uint32_t end;
};
#include "standalone/nfc_tables.inc"

// Hangul syllables decompose and compose by arithmetic.
constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr char32_t kLCount = 19, kVCount = 21, kTCount = 28, kSCount = 11172;

uint32_t combining_class(char32_t c) {
  const auto* end = std::end(kNfcCombiningClasses);
  const auto* run =
      std::upper_bound(std::begin(kNfcCombiningClasses), end, c,
                       [](char32_t v, const NfcClassRun& r) { return v < (r.start_class >> 8); });
  if (run == std::begin(kNfcCombiningClasses)) return 0;
  --run;
  return c <= run->end ? run->start_class & 0xFF : 0;
}

void decompose(char32_t c, std::u32string& out) {
  if (c >= kSBase && c < kSBase + kSCount) {
    const char32_t s = c - kSBase;
    out += kLBase + s / (kVCount * kTCount);
    out += kVBase + s % (kVCount * kTCount) / kTCount;
    if (s % kTCount != 0) out += kTBase + s % kTCount;
    return;
  }
  const auto* d = std::lower_bound(std::begin(kNfcDecompositions), std::end(kNfcDecompositions), c,
                                   [](const NfcTriple& t, char32_t v) { return t.a < v; });
  if (d == std::end(kNfcDecompositions) || d->a != c) {
    out += c;
    return;
  }
  decompose(d->b, out);  // parts decompose further, a few levels at most
  if (d->c != 0) decompose(d->c, out);
}

// The primary composite of `a` followed by `b`, or 0.
char32_t compose(char32_t a, char32_t b) {
  if (a >= kLBase && a < kLBase + kLCount && b >= kVBase && b < kVBase + kVCount) {
    return kSBase + ((a - kLBase) * kVCount + (b - kVBase)) * kTCount;
  }
  if (a >= kSBase && a < kSBase + kSCount && (a - kSBase) % kTCount == 0 && b > kTBase &&
      b < kTBase + kTCount) {
    return a + (b - kTBase);
  }
  const auto* t = std::lower_bound(std::begin(kNfcCompositions), std::end(kNfcCompositions),
                                   std::make_pair(a, b),
                                   [](const NfcTriple& e, std::pair<char32_t, char32_t> v) {
                                     return e.a < v.first || (e.a == v.first && e.b < v.second);
                                   });
  return t != std::end(kNfcCompositions) && t->a == a && t->b == b ? t->c : 0;
}

// `name` (well-formed UTF-8) in Normalization Form C, into `out`.
void append_nfc(std::string_view name, std::string& out) {
  std::u32string d;
  for (size_t i = 0; i < name.size();) decompose(decode_utf8(name, &i), d);
  // Canonical order: each run of marks sorted by class, stably.
  for (size_t i = 1; i < d.size(); ++i) {
    for (size_t j = i;
         j > 0 && combining_class(d[j]) != 0 && combining_class(d[j - 1]) > combining_class(d[j]);
         --j) {
      std::swap(d[j - 1], d[j]);
    }
  }
  // A character joins the last starter unless a character between them has
  // a class as high as its own, or is a starter itself (a kept starter
  // becomes the last one, so `last` is 0 only right after it).
  size_t starter = 0, kept = 0;
  uint32_t last = 256;  // no starter yet: nothing composes
  for (size_t i = 0; i < d.size(); ++i) {
    const uint32_t cc = combining_class(d[i]);
    const char32_t composite = last == 0 || last < cc ? compose(d[starter], d[i]) : 0;
    if (composite != 0) {
      d[starter] = composite;
      continue;
    }
    if (cc == 0) starter = kept;
    last = cc;
    d[kept++] = d[i];
  }
  for (size_t i = 0; i < kept; ++i) {
    char bytes[4];
    out.append(bytes, encode_utf8(d[i], bytes));
  }
}

// Identifiers that cannot be written raw: `_` and the keywords that can be a
// path segment.
bool is_path_keyword_or_underscore(std::string_view name) {
  return name == "_" || name == "self" || name == "Self" || name == "super" || name == "crate";
}

struct OpenGroup {
  uint32_t token;  // index of the Group token
  char open;       // its opening character
  uint32_t at;     // where it stands
};

class Lexer {
 public:
  Lexer(std::string&& src, int edition) : edition_(edition) {
    out_.source = static_cast<std::string&&>(src);
    src_ = out_.source;
  }

  LexResult run() {
    LexResult result;
    if (src_.size() > kMaxSource) {
      result.message = "the source text is too large: the lexer takes less than 4 GiB";
      return result;
    }
    // Nothing is reserved ahead: the vectors grow as tokens come, so what is
    // taken follows what the file holds (a long comment is one token).
    for (size_t nl = 0; (nl = src_.find('\n', nl)) != std::string_view::npos; ++nl) {
      out_.lines.push_back(static_cast<uint32_t>(nl + 1));
    }
    if (!check_utf8() || !lex_all()) {
      result.message = message_;
      result.pos = out_.pos_at(error_at_);
      return result;
    }
    result.ok = true;
    result.source = static_cast<LexedSource&&>(out_);
    return result;
  }

 private:
  // Character access. Offsets past the end read as kEof.
  char32_t char_at(uint32_t off, uint32_t* len = nullptr) const {
    if (off >= src_.size()) {
      if (len) *len = 0;
      return kEof;
    }
    // The text was checked to be well-formed UTF-8 before lexing began.
    size_t end = off;
    const char32_t c = decode_utf8(src_, &end);
    if (len) *len = static_cast<uint32_t>(end - off);
    return c;
  }
  // The character after the one at `off`.
  char32_t after(uint32_t off) const {
    uint32_t len = 0;
    char_at(off, &len);
    return char_at(off + len);
  }
  void bump(uint32_t& c) const {
    uint32_t len = 0;
    char_at(c, &len);
    c += len;
  }
  uint32_t line_end(uint32_t off) const {
    const size_t nl = src_.find('\n', off);
    return nl == std::string_view::npos ? static_cast<uint32_t>(src_.size())
                                        : static_cast<uint32_t>(nl);
  }

  bool fail(uint32_t at, std::string message) {
    if (!failed_) {
      failed_ = true;
      error_at_ = at;
      message_ = static_cast<std::string&&>(message);
    }
    return false;
  }

  bool push(TokenKind kind, uint8_t flags, std::string_view text, uint32_t lo, uint32_t hi) {
    if (kMaxText - out_.text.size() < text.size()) return fail(lo, "token text too large");
    const size_t off = out_.text.size();
    out_.text.append(text);
    return push_appended(kind, flags, off, lo, hi);
  }

  // An identifier, its name in NFC as the compiler makes it.
  bool push_ident(uint8_t flags, std::string_view name, uint32_t lo, uint32_t hi) {
    if (std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; })) {
      return push(TokenKind::Ident, flags, name, lo, hi);
    }
    scratch_.clear();
    append_nfc(name, scratch_);
    return push(TokenKind::Ident, flags, scratch_, lo, hi);
  }

  // A token whose text is what the text buffer holds past `off`.
  bool push_appended(TokenKind kind, uint8_t flags, size_t off, uint32_t lo, uint32_t hi) {
    if (out_.tokens.size() >= kMaxTokens) return fail(lo, "too many tokens");
    // Past the first MiB, room for the rest as dense as that was: a vector
    // that doubles holds its values twice while it copies them.
    if (!estimated_ && lo >= kEstimateAfter) {
      estimated_ = true;
      const size_t want = static_cast<size_t>(static_cast<double>(out_.tokens.size()) *
                                              static_cast<double>(src_.size()) / lo * 1.05);
      out_.tokens.reserve(std::min(want, kMaxTokens) + 64);
      out_.spans.reserve(std::min(want, kMaxTokens) + 64);
    }
    if (out_.text.size() > kMaxText) return fail(lo, "token text too large");
    out_.tokens.push_back(InputToken{kind, flags, 0, 0, static_cast<uint32_t>(off),
                                     static_cast<uint32_t>(out_.text.size() - off), 0});
    out_.spans.push_back(SourceSpan{lo, hi});
    return true;
  }

  // A literal token with the source text from `start` to `end`, CRLF as LF.
  bool push_literal(uint32_t start, uint32_t end) {
    std::string_view text = src_.substr(start, end - start);
    if (text.find('\r') == std::string_view::npos) {
      return push(TokenKind::Literal, 0, text, start, end);
    }
    scratch_.clear();
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      scratch_ += text[i];
    }
    return push(TokenKind::Literal, 0, scratch_, start, end);
  }

  // The spacing of a punctuation character whose next character is at `c`:
  // Joint when another punctuation token starts right there. A comment, a
  // lifetime or any other token after it leaves it Alone.
  Spacing spacing_before(uint32_t c) const {
    char32_t next = char_at(c);
    if (!is_punct_char(next)) return Spacing::Alone;
    if (next == '/') {
      char32_t then = char_at(c + 1);
      if (then == '/' || then == '*') return Spacing::Alone;
    }
    return Spacing::Joint;
  }

  bool check_utf8() {
    for (size_t i = 0; i < src_.size();) {
      // An invalid byte decodes as U+FFFD, one byte long; a written U+FFFD takes 3.
      const size_t at = i;
      if (decode_utf8(src_, &i) == 0xFFFD && i - at != 3)
        return fail(static_cast<uint32_t>(at), "invalid UTF-8 in the source text");
    }
    return true;
  }

  // The end of the block comment opening at `off`, or 0 when it never closes.
  uint32_t block_comment_end(uint32_t off) const {
    uint32_t depth = 0;
    uint32_t i = off;
    while (i + 1 < src_.size()) {
      if (src_[i] == '/' && src_[i + 1] == '*') {
        ++depth;
        i += 2;
      } else if (src_[i] == '*' && src_[i + 1] == '/') {
        i += 2;
        if (--depth == 0) return i;
      } else {
        ++i;
      }
    }
    return 0;
  }

  // Whether the comment at `off` (`//…` or `/*…`) is a doc comment: `//!`
  // and `/*!`, or `///` and `/**` unless the same character follows (or,
  // for `/**/`, the comment ends).
  bool is_doc_comment(uint32_t off) const {
    const char32_t kind = char_at(off + 1), c2 = char_at(off + 2), c3 = char_at(off + 3);
    return c2 == '!' || (c2 == kind && c3 != kind && !(kind == '*' && c3 == '/'));
  }

  // Skips whitespace and comments that are not doc comments from `off`;
  // returns where something else starts.
  uint32_t skip_plain_trivia(uint32_t off) const {
    while (true) {
      uint32_t len = 0;
      const char32_t c = char_at(off, &len), c1 = char_at(off + 1);
      if (is_whitespace(c)) {
        off += len;
      } else if (c != '/' || (c1 != '/' && c1 != '*') || is_doc_comment(off)) {
        return off;
      } else if (c1 == '/') {
        off = line_end(off);
      } else if (const uint32_t end = block_comment_end(off); end != 0) {
        off = end;
      } else {
        return off;
      }
    }
  }

  // `#!` on the first line is a shebang unless the next token is `[` (then it
  // begins an inner attribute); a shebang line is skipped up to its newline.
  void skip_shebang(uint32_t& c) const {
    if (src_.substr(c, 2) != "#!") return;
    if (char_at(skip_plain_trivia(c + 2)) == '[') return;
    c = line_end(c);
  }

  // The attribute of a doc comment. Its literal is the string the compiler
  // writes for the comment's text: each character in its debug escape form, as
  // in any other string literal (Grapheme_Extend and non-printable characters
  // as \u{…}, the usual backslash escapes), the single quote escaped too, and
  // CRLF as LF (a bare CR was refused before). It is escaped straight into the
  // text buffer a piece at a time, so that a long comment is never held twice.
  bool push_doc(bool inner, std::string_view body, uint32_t lo, uint32_t hi) {
    // Every token of the attribute carries the comment's span.
    const uint8_t alone = static_cast<uint8_t>(Spacing::Alone);
    const size_t group = out_.tokens.size() + (inner ? 2 : 1);
    if (!push(TokenKind::Punct, alone, "#", lo, hi) ||
        (inner && !push(TokenKind::Punct, alone, "!", lo, hi)) ||
        !push(TokenKind::Group, static_cast<uint8_t>(Delimiter::Bracket), {}, lo, hi) ||
        !push(TokenKind::Ident, 0, "doc", lo, hi) || !push(TokenKind::Punct, alone, "=", lo, hi)) {
      return false;
    }
    out_.tokens[group].extent = 3;
    constexpr size_t kPiece = 1 << 16;
    const size_t off = out_.text.size();
    out_.text += '"';
    String piece;
    size_t run = 0;  // the start of the characters not yet escaped
    for (size_t i = 0; i <= body.size(); ++i) {
      const bool end = i == body.size();
      const char c = end ? '\0' : body[i];
      const bool cut = end || c == '\'' || c == '\r' ||
                       (i - run >= kPiece && (static_cast<unsigned char>(c) & 0xC0) != 0x80);
      if (!cut) continue;
      append_escaped(Str(body.data() + run, i - run), piece);
      if (c == '\'') piece += "\\'";
      run = end || c == '\'' || c == '\r' ? i + 1 : i;
      if (kMaxText - out_.text.size() < piece.size() + 1) return fail(lo, "token text too large");
      out_.text.append(piece.data(), piece.size());
      piece.clear();
    }
    out_.text += '"';
    return push_appended(TokenKind::Literal, 0, off, lo, hi);
  }

  // A comment, `//…` or `/*…*/`: a doc comment becomes an attribute.
  bool lex_comment(uint32_t& c) {
    const uint32_t start = c;
    const bool block = char_at(c + 1) == '*', doc = is_doc_comment(c),
               inner = char_at(c + 2) == '!';
    if (block && (c = block_comment_end(start)) == 0) {
      return fail(start, doc ? "unterminated block doc-comment" : "unterminated block comment");
    }
    if (!block) c = line_end(start);
    if (!doc) return true;
    std::string_view body = src_.substr(start + 3, c - start - (block ? 5 : 3));
    if (!block && !body.empty() && body.back() == '\r' && c < src_.size()) body.remove_suffix(1);
    for (size_t i = 0; i < body.size(); ++i) {
      if (body[i] == '\r' && (i + 1 == body.size() || body[i + 1] != '\n')) {
        return fail(static_cast<uint32_t>(start + 3 + i),
                    block ? "bare CR not allowed in block doc-comment"
                          : "bare CR not allowed in doc-comment");
      }
    }
    return push_doc(inner, body, start, c);
  }

  bool lex_open(uint32_t& c) {
    char open = src_[c];
    uint32_t lo = c++;
    uint32_t index = static_cast<uint32_t>(out_.tokens.size());
    if (!push(TokenKind::Group, static_cast<uint8_t>(delimiter_of(open)), {}, lo, lo)) return false;
    open_.push_back(OpenGroup{index, open, lo});
    return true;
  }

  bool lex_close(uint32_t& c) {
    char close = src_[c];
    if (open_.empty()) return fail(c, std::string("unexpected closing delimiter `") + close + "`");
    OpenGroup group = open_.back();
    if (close_of(group.open) != close) {
      return fail(c, std::string("mismatched closing delimiter `") + close +
                         "`: the group opened with `" + group.open + "` at " +
                         pos_text(out_.pos_at(group.at)));
    }
    open_.pop_back();
    ++c;
    out_.tokens[group.token].extent = static_cast<uint32_t>(out_.tokens.size() - group.token - 1);
    out_.spans[group.token].hi = c;
    return true;
  }

  // Past a name: its first character, whatever it is, and the identifier
  // characters after it.
  void eat_name(uint32_t& c) const {
    for (bump(c); is_id_continue(char_at(c));) bump(c);
  }
  void eat_suffix(uint32_t& c) const {
    if (is_id_start(char_at(c))) eat_name(c);
  }

  // Identifiers, keywords, and the literals that begin with a letter prefix:
  // raw identifiers `r#x`, raw strings `r"…"`, byte forms `b'…'` `b"…"` `br"…"`,
  // C strings `c"…"` `cr"…"`.
  bool lex_word(uint32_t& c) {
    // The prefixes are ASCII, so the lookahead only happens after ASCII.
    char32_t c0 = char_at(c);
    char32_t c1 = c0 < 0x80 ? char_at(c + 1) : kEof;
    char32_t c2 = c1 < 0x80 ? char_at(c + 2) : kEof;
    switch (c0) {
      case 'r':
        if (c1 == '#' && is_id_start(c2)) return lex_raw_ident(c);
        if (c1 == '#' || c1 == '"') return lex_raw_string(c, 1, Quoted::RawStr);
        break;
      case 'b':
        if (c1 == '\'') return lex_single_quoted(c, 1, Quoted::Byte);
        if (c1 == '"') return lex_double_quoted(c, 1, Quoted::ByteStr);
        if (c1 == 'r' && (c2 == '"' || c2 == '#')) return lex_raw_string(c, 2, Quoted::RawByteStr);
        break;
      case 'c':
        if (edition_ < 2021) break;  // C strings came with 2021
        if (c1 == '"') return lex_double_quoted(c, 1, Quoted::CStr);
        if (c1 == 'r' && (c2 == '"' || c2 == '#')) return lex_raw_string(c, 2, Quoted::RawCStr);
        break;
      default: break;
    }
    const uint32_t start = c;
    eat_name(c);
    std::string_view name = src_.substr(start, c - start);
    char32_t next = char_at(c);
    if (edition_ >= 2021 && (next == '#' || next == '"' || next == '\'')) {
      return fail(start, "prefix `" + std::string(name) + "` is unknown");
    }
    return push_ident(0, name, start, c);
  }

  bool lex_raw_ident(uint32_t& c) {
    const uint32_t start = c;
    c += 2;
    const uint32_t name_off = c;
    eat_name(c);
    std::string_view name = src_.substr(name_off, c - name_off);
    if (is_path_keyword_or_underscore(name)) {
      return fail(start, "`" + std::string(name) + "` cannot be a raw identifier");
    }
    return push_ident(1, name, start, c);
  }

  // Digits of base 10 (which the binary and octal forms share, their digits
  // are checked afterwards) or 16, with `_`. Returns whether any digit was seen.
  bool eat_digits(uint32_t& c, bool hex) const {
    bool any = false;
    while (true) {
      char32_t d = char_at(c);
      if (d == '_') {
        ++c;
      } else if (hex ? is_hex_digit(d) : is_digit(d)) {
        any = true;
        ++c;
      } else {
        return any;
      }
    }
  }

  bool lex_number(uint32_t& c) {
    const uint32_t start = c;
    char32_t lead = char_at(c++);
    uint32_t base = 10;
    if (lead == '0') {
      char32_t p = char_at(c);
      if (p == 'b' || p == 'o' || p == 'x') {
        base = p == 'b' ? 2 : p == 'o' ? 8 : 16;
        ++c;
        if (!eat_digits(c, base == 16)) {
          eat_suffix(c);
          return fail(start, "no valid digits found for number");
        }
      } else if (is_digit(p) || p == '_') {
        eat_digits(c, false);
      }
    } else {
      eat_digits(c, false);
    }

    // `1.` is a float, but `1..2`, `1.foo` and `1.e3` leave the dot to the
    // next token.
    bool is_float = false;
    bool empty_exponent = false;
    auto eat_exponent = [&] {
      ++c;
      char32_t s = char_at(c);
      if (s == '+' || s == '-') ++c;
      empty_exponent = !eat_digits(c, false);
    };
    char32_t next = char_at(c);
    if (next == '.') {
      char32_t then = char_at(c + 1);
      if (then != '.' && !is_id_start(then)) {
        is_float = true;
        ++c;
        if (is_digit(char_at(c))) {
          eat_digits(c, false);
          if (char_at(c) == 'e' || char_at(c) == 'E') eat_exponent();
        }
      }
    } else if (next == 'e' || next == 'E') {
      is_float = true;
      eat_exponent();
    }
    uint32_t suffix_off = c;
    eat_suffix(c);

    if (empty_exponent) return fail(start, "expected at least one digit in exponent");
    if (is_float && base != 10) {
      const char* name = base == 16 ? "hexadecimal" : base == 8 ? "octal" : "binary";
      return fail(start, std::string(name) + " float literal is not supported");
    }
    if (base == 2 || base == 8) {
      for (uint32_t i = start + 2; i < suffix_off; ++i) {
        char d = src_[i];
        if (d != '_' && static_cast<uint32_t>(d - '0') >= base) {
          return fail(i, "invalid digit for a base " + std::to_string(base) + " literal");
        }
      }
    }
    return push_literal(start, c);
  }

  // After `'`: a lifetime, or a character literal. A lifetime is `'` and a name
  // not closed by another `'`; `'a'` and `'ab'` are character literals (the
  // latter an invalid one).
  bool lex_quote(uint32_t& c) {
    char32_t f = char_at(c + 1);
    char32_t s = after(c + 1);
    bool can_be_lifetime = s != '\'' && (is_id_start(f) || is_digit(f));
    if (!can_be_lifetime) return lex_single_quoted(c, 0, Quoted::Char);
    if (edition_ >= 2021 && f == 'r' && s == '#' && is_id_start(char_at(c + 3)))
      return lex_lifetime(c, true);
    // Skip what could be a name: a closing quote makes it a character literal.
    uint32_t probe = c + 1;
    eat_name(probe);
    if (char_at(probe) == '\'') return lex_single_quoted(c, 0, Quoted::Char);
    return lex_lifetime(c, false);
  }

  bool lex_lifetime(uint32_t& c, bool raw) {
    const uint32_t quote = c++;
    const uint32_t name_start = c;
    if (raw) c += 2;
    const uint32_t name_off = c;
    bool starts_with_number = is_digit(char_at(c));
    eat_name(c);
    std::string_view name = src_.substr(name_off, c - name_off);
    if (starts_with_number) return fail(quote, "lifetimes cannot start with a number");
    if (raw && is_path_keyword_or_underscore(name)) {
      return fail(quote, "`" + std::string(name) + "` cannot be a raw lifetime");
    }
    if (!raw && edition_ >= 2021 && char_at(c) == '#') {
      return fail(quote, "prefix `'" + std::string(name) + "` is unknown");
    }
    return push(TokenKind::Punct, static_cast<uint8_t>(Spacing::Joint), "'", quote, name_start) &&
           push_ident(raw ? 1 : 0, name, name_start, c);
  }

  // `'…'` and `b'…'`, after a prefix of `prefix_len` bytes. Finds the closing
  // quote the way the compiler does (a one-character body, else up to a
  // quote, stopping at `/` or a line end), then checks the body holds exactly
  // one character or escape.
  bool lex_single_quoted(uint32_t& c, uint32_t prefix_len, Quoted kind) {
    const uint32_t start = c, quote = c + prefix_len, body = quote + 1;
    c = body;
    bool terminated = false;
    if (after(c) == '\'' && char_at(c) != '\\') {
      bump(c);
      ++c;
      terminated = true;
    } else {
      while (true) {
        char32_t ch = char_at(c);
        if (ch == '\'') {
          ++c;
          terminated = true;
          break;
        }
        if (ch == '/' || ch == kEof || (ch == '\n' && after(c) != '\'')) break;
        if (ch == '\\') ++c;
        bump(c);
      }
    }
    if (!terminated) {
      return fail(quote, kind == Quoted::Byte ? "unterminated byte constant"
                                              : "unterminated character literal");
    }
    uint32_t end = c - 1;
    eat_suffix(c);

    if (body == end)
      return fail(body, kind == Quoted::Byte ? "empty byte literal" : "empty character literal");
    uint32_t unit = body;
    char32_t ch = char_at(unit);
    if (ch == '\\') {
      ++unit;
      if (!check_escape(unit, end, kind, body)) return false;
    } else {
      if (ch == '\'' || ch == '\n' || ch == '\t' || ch == '\r') {
        String shown;  // `'` as itself, the others as their escapes
        append_escaped(src_.substr(body, 1), shown);
        return fail(body, std::string(kind == Quoted::Byte ? "byte" : "character") +
                              " constant must be escaped: `" + std::string(shown) + "`");
      }
      if (kind == Quoted::Byte && ch >= 0x80)
        return fail(body, "non-ASCII character in byte literal");
      bump(unit);
    }
    if (unit != end) {
      return fail(start, kind == Quoted::Byte ? "byte literal may only contain one byte"
                                              : "character literal may only contain one codepoint");
    }
    return push_literal(start, c);
  }

  bool lex_double_quoted(uint32_t& c, uint32_t prefix_len, Quoted kind) {
    const uint32_t start = c, quote = c + prefix_len, body = quote + 1;
    c = body;
    while (true) {
      char32_t ch = char_at(c);
      if (ch == kEof) {
        return fail(quote, kind == Quoted::ByteStr ? "unterminated double quote byte string"
                           : kind == Quoted::CStr  ? "unterminated C string"
                                                   : "unterminated double quote string");
      }
      if (ch == '"') break;
      if (ch == '\\') {
        ++c;
        if (char_at(c) == kEof) continue;
      }
      bump(c);
    }
    uint32_t end = c++;
    eat_suffix(c);
    if (!check_body(body, end, kind)) return false;
    return push_literal(start, c);
  }

  bool lex_raw_string(uint32_t& c, uint32_t prefix_len, Quoted kind) {
    const uint32_t start = c;
    c += prefix_len;
    uint32_t hashes = 0;
    while (char_at(c) == '#') {
      ++hashes;
      ++c;
    }
    char32_t q = char_at(c);
    if (q != '"') {
      if (q == kEof) return fail(start, "unterminated raw string");
      return fail(start,
                  "found invalid character; only `#` is allowed in raw string delimitation: " +
                      show_char(q));
    }
    if (hashes > kMaxRawHashes) {
      return fail(start,
                  "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols, "
                  "but found " +
                      std::to_string(hashes));
    }
    const uint32_t body = ++c;
    uint32_t end;
    while (true) {
      size_t quote = src_.find('"', c);
      if (quote == std::string_view::npos) return fail(start, "unterminated raw string");
      uint32_t n = 0;
      while (n < hashes && quote + 1 + n < src_.size() && src_[quote + 1 + n] == '#') ++n;
      c = static_cast<uint32_t>(quote + 1 + n);
      if (n == hashes) {
        end = static_cast<uint32_t>(quote);
        break;
      }
    }
    eat_suffix(c);
    if (!check_body(body, end, kind)) return false;
    return push_literal(start, c);
  }

  // Checks the body of a string literal from `c` to `end`: its escapes (none in
  // raw forms), no bare CR, only ASCII in byte forms, no NUL in C strings.
  bool check_body(uint32_t c, uint32_t end, Quoted kind) {
    while (c < end) {
      const uint32_t at = c;
      char32_t ch = char_at(c);
      bump(c);
      if (ch == '\r' && char_at(c) != '\n') {
        return fail(at, is_raw(kind) ? "bare CR not allowed in raw string"
                                     : "bare CR not allowed in string");
      }
      if (is_bytes(kind) && ch >= 0x80) {
        return fail(at, is_raw(kind) ? "non-ASCII character in raw byte string literal"
                                     : "non-ASCII character in byte string literal");
      }
      if (is_c(kind) && ch == 0)
        return fail(at, "null characters in C string literals are not supported");
      if (ch == '\\' && !is_raw(kind) && !check_escape(c, end, kind, at)) return false;
    }
    return true;
  }

  // Checks one escape; `c` is just past its backslash and moves past the
  // escape. `at` is where the backslash is.
  bool check_escape(uint32_t& c, uint32_t end, Quoted kind, uint32_t at) {
    const char32_t e = c < end ? char_at(c) : kEof;
    uint32_t value = 0;  // of `\0`, `\x..` and `\u{..}`
    switch (e) {
      case 'n':
      case 'r':
      case 't':
      case '\\':
      case '\'':
      case '"': ++c; return true;
      case '0': ++c; break;
      case 'x': {
        ++c;
        char32_t h = c < end ? char_at(c) : kEof;
        char32_t l = c + 1 < end ? char_at(c + 1) : kEof;
        if (!is_hex_digit(h) || !is_hex_digit(l)) {
          return fail(at, is_hex_digit(h) ? "numeric character escape is too short"
                                          : "invalid character in numeric character escape");
        }
        c += 2;
        value = hex_value(h) * 16 + hex_value(l);
        if ((kind == Quoted::Char || kind == Quoted::Str) && value > 0x7F) {
          return fail(at,
                      "out of range hex escape: must be a character in the range [\\x00-\\x7f]");
        }
        break;
      }
      case 'u': {
        ++c;
        if (c >= end || char_at(c) != '{') return fail(at, "incorrect unicode escape sequence");
        ++c;
        uint32_t digits = 0;
        while (true) {
          char32_t d = c < end ? char_at(c) : kEof;
          if (d == '}') break;
          if (d == '_') {
            if (digits == 0) return fail(c, "invalid start of unicode escape: `_`");
          } else if (is_hex_digit(d)) {
            if (++digits > 6)
              return fail(at, "overlong unicode escape: must have at most 6 hex digits");
            value = value * 16 + hex_value(d);
          } else if (d == kEof || d == '\'' || d == '"') {
            return fail(at, "unterminated unicode escape: missing a closing `}`");
          } else {
            return fail(at, "invalid character in unicode escape: `" + show_char(d) + "`");
          }
          bump(c);
        }
        ++c;
        if (digits == 0)
          return fail(at, "empty unicode escape: this escape must have at least 1 hex digit");
        if (is_bytes(kind)) return fail(at, "unicode escape in byte string");
        if (value > 0x10FFFF)
          return fail(at, "invalid unicode character escape: must be at most 10FFFF");
        if (value >= 0xD800 && value <= 0xDFFF) {
          return fail(at, "invalid unicode character escape: must not be a surrogate");
        }
        break;
      }
      case '\n':
      case '\r':
        if (!is_single(kind) && (e == '\n' || after(c) == '\n')) {
          // A line continuation: the line end and the whitespace after it.
          while (c < end) {
            char32_t w = char_at(c);
            if (w != ' ' && w != '\t' && w != '\n' && w != '\r') break;
            ++c;
          }
          return true;
        }
        break;
      default: break;
    }
    if (e == '0' || e == 'x' || e == 'u') {
      return !(is_c(kind) && value == 0) ||
             fail(at, "null characters in C string literals are not supported");
    }
    if (e == kEof) return fail(at, "unterminated escape");
    return fail(c, "unknown character escape: `" + show_char(e) + "`");
  }

  bool lex_punct(uint32_t& c) {
    const uint32_t lo = c;
    const char ch = src_[c++];
    return push(TokenKind::Punct, static_cast<uint8_t>(spacing_before(c)), std::string_view(&ch, 1),
                lo, c);
  }

  bool lex_all() {
    uint32_t c = src_.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;  // a BOM takes no column
    skip_shebang(c);
    bool ok = true;
    while (ok) {
      uint32_t len = 0;
      const char32_t ch = char_at(c, &len);
      if (ch == kEof) break;
      if (is_whitespace(ch)) {
        c += len;
        continue;
      }
      // Ordered: comments before the `/` punctuation, prefixed literals and raw
      // identifiers inside lex_word before plain identifiers.
      if (ch == '/' && (char_at(c + 1) == '/' || char_at(c + 1) == '*')) {
        ok = lex_comment(c);
      } else if (ch == '(' || ch == '[' || ch == '{') {
        ok = lex_open(c);
      } else if (ch == ')' || ch == ']' || ch == '}') {
        ok = lex_close(c);
      } else if (is_id_start(ch)) {
        ok = lex_word(c);
      } else if (is_digit(ch)) {
        ok = lex_number(c);
      } else if (ch == '\'') {
        ok = lex_quote(c);
      } else if (ch == '"') {
        ok = lex_double_quoted(c, 0, Quoted::Str);
      } else if (is_punct_char(ch)) {
        ok = lex_punct(c);
      } else {
        ok = fail(c, "unknown start of token: " + show_char(ch));
      }
    }
    if (ok && !open_.empty()) {
      ok = fail(open_.back().at, std::string("unclosed delimiter `") + open_.back().open + "`");
    }
    return ok;
  }

  static constexpr uint32_t kEstimateAfter = 1u << 20;
  const int edition_;
  bool estimated_ = false;  // the vectors reserved for the whole source
  std::string_view src_;    // out_.source
  LexedSource out_;
  std::vector<OpenGroup> open_;
  std::string scratch_;
  bool failed_ = false;
  std::string message_;
  uint32_t error_at_ = 0;
};

}  // namespace

SourcePos LexedSource::pos_at(uint32_t offset) const {
  // lines[k] starts line k + 2; the first line starts at 0.
  const size_t line =
      static_cast<size_t>(std::upper_bound(lines.begin(), lines.end(), offset) - lines.begin());
  const uint32_t start = line == 0 ? 0 : lines[line - 1];
  uint32_t column = 1;
  for (uint32_t i = start; i < offset && i < source.size(); ++i) {
    if ((static_cast<unsigned char>(source[i]) & 0xC0) != 0x80) ++column;
  }
  if (start == 0 && offset >= 3 && source.compare(0, 3, "\xEF\xBB\xBF") == 0) --column;
  return SourcePos{offset, static_cast<uint32_t>(line + 1), column};
}

SourcePos LexedSource::close_pos(Handle h) const {
  const SourceSpan& s = spans[h];
  return pos_at(s.lo < source.size() && source[s.lo] == '/' ? s.lo : s.hi - 1);
}

LexResult lex_owned(std::string&& source, int edition) {
  return Lexer(static_cast<std::string&&>(source), edition).run();
}

LexResult lex(std::string_view source, int edition) {
  return lex_owned(std::string(source), edition);
}

}  // namespace quarnel
