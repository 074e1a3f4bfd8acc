#include "naming/snake_case.h"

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
  explicit WordWriter(String& out) : out_(out) {}

  void begin_word() {
    if (any_) out_ += '_';
    any_ = true;
  }
  // Each character by its full lowercase mapping; a capital sigma ending the
  // word becomes the final form.
  void word(Str word) {
    begin_word();
    size_t pos = 0;
    while (pos < word.size()) {
      const char32_t c = decode_utf8(word, &pos);
      if (c < 0x80) {  // ASCII: the mapping without a lookup
        out_ += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        continue;
      }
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
  String& out_;
  bool any_ = false;
};

Case case_of(char32_t c) {
  if (c < 0x80) {  // ASCII: without a lookup
    return c >= 'a' && c <= 'z' ? Case::Lower : c >= 'A' && c <= 'Z' ? Case::Upper : Case::None;
  }
  const CharFlags f = char_flags(c);
  if (f & kLowercase) return Case::Lower;
  if (f & kUppercase) return Case::Upper;
  return Case::None;
}

// Splits one word segment into words at underscores and case changes and
// writes them. `seg` is not empty.
void split_segment(Str seg, WordWriter& writer) {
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
      word_start = n_start;  // an underscore ends the word before it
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

}  // namespace

String snake_case_text(Str text) {
  String out;
  out.reserve(text.size() + 8);
  WordWriter writer(out);
  WordSegmenter segments(text);
  WordSegment seg;
  while (segments.next(&seg)) {
    if (seg.has_letter_or_number) split_segment(seg.text, writer);
  }
  return out;
}

}  // namespace quarnel
