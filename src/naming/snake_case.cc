#include "naming/snake_case.h"

#include <cstdint>
#include <cstddef>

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

// One step of the shortcut, by the state before it, the class of the
// character and that of the next one (a character standing alone, one that
// needs the general path, or the end of the text ends the segment there).
// The words of split_segment come out as the characters that are neither "_"
// nor alone, with an "_" wherever a word ended between two of them; the
// state carries the last case and whether a word ended since the last
// character written.
inline constexpr uint8_t kStateLast = 0x03;
inline constexpr uint8_t kStatePending = 0x04;
inline constexpr uint8_t kStateMask = 0x07;
inline constexpr uint8_t kStepWriteSep = 0x08;
inline constexpr uint8_t kStepWriteChar = 0x10;

constexpr unsigned step_index(unsigned c, unsigned next, unsigned state) {
  return (c << 6) | (next << 3) | state;
}

constexpr auto kAsciiSteps = [] {
  struct Table {
    uint8_t v[5 << 6];
  } t{};
  for (unsigned state = 0; state < 8; ++state) {
    const unsigned last = state & kStateLast;
    if (last > 2) continue;
    const bool pending = (state & kStatePending) != 0;
    for (unsigned c = 0; c < 5; ++c) {
      for (unsigned next = 0; next < 6; ++next) {
        const unsigned n = next == kAsciiGeneral ? unsigned{kAsciiAlone} : next;
        unsigned e = 0;
        if (c == kAsciiAlone) {
          e = static_cast<unsigned>(Case::None) | kStatePending;
        } else if (c == kAsciiUnderscore) {
          e = last | kStatePending;  // the last case is unchanged
        } else {
          const Case cc = c == kAsciiLower ? Case::Lower : c == kAsciiUpper ? Case::Upper : Case::None;
          const Case with_c = cc == Case::None ? static_cast<Case>(last) : cc;
          bool sep = pending;
          e = kStepWriteChar;
          if (n == kAsciiUnderscore || (with_c == Case::Lower && n == kAsciiUpper)) {
            e |= kStatePending | static_cast<unsigned>(Case::None);  // a word ends after c
          } else if (last == static_cast<unsigned>(Case::Upper) && cc == Case::Upper &&
                     n == kAsciiLower) {
            sep = true;  // a word ends before c
            e |= static_cast<unsigned>(Case::None);
          } else {
            e |= static_cast<unsigned>(with_c);
          }
          if (sep) e |= kStepWriteSep;
        }
        t.v[step_index(c, next, state)] = static_cast<uint8_t>(e);
      }
    }
  }
  return t;
}();

// The shortcut: text of ASCII letters, digits, underscores and characters
// that stand alone. In such text the word segments holding a letter or digit
// are the runs of letters, digits and underscores. Writes to `dst` (room for
// 2 * text.size() + 2 bytes) and returns the length written, or SIZE_MAX when
// the text needs the general path. The output may begin with a separator
// that the caller drops (checking for a first word here costs more). No
// branch depends on the text but the one leaving for the general path: word
// ends fall where the input decides.
size_t convert_ascii(std::string_view text, char* dst) {
  const size_t n = text.size();
  char* w = dst;
  unsigned state = 0;
  unsigned c = n > 0 ? ascii_class(text[0]) : unsigned{kAsciiAlone};
  for (size_t i = 0; i < n; ++i) {
    if (c == kAsciiGeneral) return SIZE_MAX;
    const unsigned next = i + 1 < n ? ascii_class(text[i + 1]) : unsigned{kAsciiAlone};
    const unsigned e = kAsciiSteps.v[step_index(c, next, state)];
    *w = '_';
    w += (e >> 3) & 1;
    *w = static_cast<char>(text[i] | 0x20);  // lowercase letters; digits keep the bit
    w += (e >> 4) & 1;
    state = e & kStateMask;
    c = next;
  }
  return static_cast<size_t>(w - dst);
}

// Appends by the shortcut; false (nothing appended) when the text needs the
// general path.
bool append_ascii(std::string_view text, std::string& out) {
  constexpr size_t kStackText = 128;
  if (text.size() <= kStackText) {
    char buf[2 * kStackText + 2];
    const size_t len = convert_ascii(text, buf);
    if (len == SIZE_MAX) return false;
    const size_t skip = len > 0 && buf[0] == '_' ? 1 : 0;
    out.append(buf + skip, len - skip);
    return true;
  }
  const size_t mark = out.size();
  out.resize(mark + 2 * text.size() + 2);
  const size_t len = convert_ascii(text, out.data() + mark);
  if (len == SIZE_MAX) {
    out.resize(mark);
    return false;
  }
  out.resize(mark + len);
  if (len > 0 && out[mark] == '_') out.erase(mark, 1);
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
  if (!append_ascii(text, out)) append_snake_case_general(text, out);
}

std::string snake_case_text(std::string_view text) {
  std::string out;
  append_snake_case(text, out);
  return out;
}

}  // namespace quarnel
