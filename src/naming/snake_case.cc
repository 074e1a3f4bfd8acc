#include "naming/snake_case.h"

#include <cstdint>

#include "unicode/properties.h"
#include "unicode/text.h"
#include "unicode/word_break.h"

namespace quarnel {
namespace {

enum class Case : uint8_t { None, Lower, Upper };

// Appends word separators and words to `out`: an "_" before every word but
// the first of the conversion.
class WordWriter {
 public:
  explicit WordWriter(std::string& out) : out_(out) {}

  void begin_word() {
    if (any_) out_ += '_';
    any_ = true;
  }
  void ascii_word(std::string_view word) {
    begin_word();
    for (char ch : word) out_ += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
  }
  // Each character by its full lowercase mapping; a capital sigma ending the
  // word becomes the final form.
  void word(std::string_view word) {
    begin_word();
    size_t pos = 0;
    while (pos < word.size()) {
      const char32_t c = decode_utf8(word, &pos);
      if (c == 0x3A3 && pos == word.size()) {
        append_utf8(0x3C2, out_);
        continue;
      }
      char32_t lower[2];
      const size_t n = to_lowercase(c, lower);
      for (size_t k = 0; k < n; ++k) append_utf8(lower[k], out_);
    }
  }

 private:
  std::string& out_;
  bool any_ = false;
};

Case case_of(char32_t c) {
  const CharFlags f = char_flags(c);
  if (f & kLowercase) return Case::Lower;
  if (f & kUppercase) return Case::Upper;
  return Case::None;
}

// Splits one word segment into words at underscores and case changes and
// writes them. `seg` is not empty.
void split_segment(std::string_view seg, WordWriter& writer) {
  size_t word_start = 0;
  Case last = Case::None;
  size_t c_start = 0;
  size_t n_start = 0;
  char32_t c = decode_utf8(seg, &n_start);
  while (true) {
    const bool c_is_last = n_start >= seg.size();
    if (c_is_last) {
      if (c != '_') writer.word(seg.substr(word_start));
      return;
    }
    size_t n_end = n_start;
    const char32_t n = decode_utf8(seg, &n_end);
    if (c == '_') {
      if (word_start == c_start) word_start = n_start;
    } else {
      const Case cc = case_of(c);
      const Case with_c = cc == Case::None ? last : cc;
      const Case nc = case_of(n);
      if (n == '_' || (with_c == Case::Lower && nc == Case::Upper)) {
        writer.word(seg.substr(word_start, n_start - word_start));
        word_start = n_start;
        last = Case::None;
      } else if (last == Case::Upper && cc == Case::Upper && nc == Case::Lower) {
        writer.word(seg.substr(word_start, c_start - word_start));
        word_start = c_start;
        last = Case::None;
      } else {
        last = with_c;
      }
    }
    c = n;
    c_start = n_start;
    n_start = n_end;
  }
}

// ASCII text: byte classes for the shortcut.
enum AsciiClass : uint8_t {
  kAsciiAlone,  // a character that is a word segment by itself and is dropped
  kAsciiLower,
  kAsciiUpper,
  kAsciiDigit,
  kAsciiUnderscore,
  kAsciiGeneral,  // non-ASCII, or ASCII that may join word segments: ' " . : , ;
};

constexpr auto kAsciiClasses = [] {
  struct Table {
    uint8_t v[256];
  } t{};
  for (int b = 0; b < 256; ++b) {
    uint8_t k = kAsciiAlone;
    if (b >= 0x80 || b == '\'' || b == '"' || b == '.' || b == ':' || b == ',' || b == ';') {
      k = kAsciiGeneral;
    } else if (b >= 'a' && b <= 'z') {
      k = kAsciiLower;
    } else if (b >= 'A' && b <= 'Z') {
      k = kAsciiUpper;
    } else if (b >= '0' && b <= '9') {
      k = kAsciiDigit;
    } else if (b == '_') {
      k = kAsciiUnderscore;
    }
    t.v[b] = k;
  }
  return t;
}();

inline uint8_t ascii_class(char ch) { return kAsciiClasses.v[static_cast<unsigned char>(ch)]; }

// split_segment for a run of ASCII letters, digits and underscores.
void split_ascii_segment(std::string_view seg, WordWriter& writer) {
  size_t word_start = 0;
  Case last = Case::None;
  const size_t end = seg.size();
  for (size_t i = 0; i < end; ++i) {
    const uint8_t c = ascii_class(seg[i]);
    if (c == kAsciiUnderscore) {
      if (word_start == i) word_start = i + 1;
      continue;
    }
    if (i + 1 == end) {
      writer.ascii_word(seg.substr(word_start));
      return;
    }
    const uint8_t n = ascii_class(seg[i + 1]);
    const Case cc = c == kAsciiLower ? Case::Lower : c == kAsciiUpper ? Case::Upper : Case::None;
    const Case with_c = cc == Case::None ? last : cc;
    if (n == kAsciiUnderscore || (with_c == Case::Lower && n == kAsciiUpper)) {
      writer.ascii_word(seg.substr(word_start, i + 1 - word_start));
      word_start = i + 1;
      last = Case::None;
    } else if (last == Case::Upper && cc == Case::Upper && n == kAsciiLower) {
      writer.ascii_word(seg.substr(word_start, i - word_start));
      word_start = i;
      last = Case::None;
    } else {
      last = with_c;
    }
  }
}

// The shortcut: text of ASCII letters, digits, underscores and characters
// that stand alone. In such text the word segments holding a letter or digit
// are the runs of letters, digits and underscores. False (with some output
// written) when the text needs the general path.
bool append_ascii(std::string_view text, WordWriter& writer) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t k = ascii_class(text[i]);
    if (k == kAsciiGeneral) return false;
    if (k == kAsciiAlone) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < n && ascii_class(text[i]) >= kAsciiLower && ascii_class(text[i]) <= kAsciiUnderscore) {
      ++i;
    }
    if (i < n && ascii_class(text[i]) == kAsciiGeneral) return false;
    split_ascii_segment(text.substr(start, i - start), writer);
  }
  return true;
}

}  // namespace

void append_snake_case_general(std::string_view text, std::string& out) {
  WordWriter writer(out);
  WordSegmenter segments(text);
  WordSegment seg;
  while (segments.next(&seg)) {
    if (seg.has_letter_or_number) split_segment(seg.text, writer);
  }
}

void append_snake_case(std::string_view text, std::string& out) {
  const size_t mark = out.size();
  {
    WordWriter writer(out);
    if (append_ascii(text, writer)) return;
  }
  out.resize(mark);
  append_snake_case_general(text, out);
}

std::string snake_case_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2 + 4);
  append_snake_case(text, out);
  return out;
}

}  // namespace quarnel
