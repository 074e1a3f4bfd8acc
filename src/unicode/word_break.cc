#include "unicode/word_break.h"

#include "unicode/text.h"

namespace quarnel {
namespace {

using WB = WordBreak;

bool is_newline(uint8_t w) {
  return w == static_cast<uint8_t>(WB::CR) || w == static_cast<uint8_t>(WB::LF) ||
         w == static_cast<uint8_t>(WB::Newline);
}
bool is_ignorable(WB w) { return w == WB::Extend || w == WB::Format || w == WB::ZWJ; }
bool is_ah_letter(WB w) { return w == WB::ALetter || w == WB::HebrewLetter; }
bool is_mid_num_let_q(WB w) { return w == WB::MidNumLet || w == WB::SingleQuote; }

// The Word_Break of an ASCII letter, digit or `_`; Other for any other byte.
WB ascii_word_class(unsigned char b) {
  if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) return WB::ALetter;
  if (b >= '0' && b <= '9') return WB::Numeric;
  return b == '_' ? WB::ExtendNumLet : WB::Other;
}

// Whether a letter, digit or `_` after `w` continues the segment.
bool continues_word(WB w) { return is_ah_letter(w) || w == WB::Numeric || w == WB::ExtendNumLet; }

}  // namespace

// The Word_Break of the first character at or after `pos` that is not
// Extend, Format or ZWJ; Other at the end of the text (matches no rule that
// looks ahead).
WordBreak WordSegmenter::class_after(size_t pos) const {
  while (pos < text_.size()) {
    const WB w = word_break_of(word_props(decode_utf8(text_, &pos)));
    if (!is_ignorable(w)) return w;
  }
  return WB::Other;
}

// Whether a boundary stands before the character with `props` that ends at
// `after`, given the context before it (WB3 to WB999).
bool WordSegmenter::breaks_before(WordProps props, size_t after) const {
  const WB r = word_break_of(props);
  const uint8_t raw = raw_prev_;
  if (raw == static_cast<uint8_t>(WB::CR) && r == WB::LF) return false;  // WB3
  if (is_newline(raw)) return true;                                      // WB3a
  if (is_newline(static_cast<uint8_t>(r))) return true;                  // WB3b
  if (raw == static_cast<uint8_t>(WB::ZWJ) && (props & kExtendedPictographic)) return false;
  if (raw == static_cast<uint8_t>(WB::WSegSpace) && r == WB::WSegSpace) return false;  // WB3d
  if (is_ignorable(r)) return false;                                                   // WB4

  const WB l = last_;
  const WB ll = before_last_;
  if (is_ah_letter(l)) {
    if (is_ah_letter(r) || r == WB::Numeric || r == WB::ExtendNumLet) return false;  // WB5, 9, 13a
    if ((r == WB::MidLetter || is_mid_num_let_q(r)) && is_ah_letter(class_after(after))) {
      return false;  // WB6
    }
    if (l == WB::HebrewLetter) {
      if (r == WB::SingleQuote) return false;                                            // WB7a
      if (r == WB::DoubleQuote && class_after(after) == WB::HebrewLetter) return false;  // WB7b
    }
    return true;
  }
  switch (l) {
    case WB::MidLetter:
    case WB::MidNumLet:
    case WB::SingleQuote:
    case WB::MidNum:
      if (l != WB::MidNum && is_ah_letter(ll) && is_ah_letter(r)) return false;       // WB7
      if (l != WB::MidLetter && ll == WB::Numeric && r == WB::Numeric) return false;  // WB11
      return true;
    case WB::DoubleQuote: return !(ll == WB::HebrewLetter && r == WB::HebrewLetter);  // WB7c
    case WB::Numeric:
      if (r == WB::Numeric || is_ah_letter(r) || r == WB::ExtendNumLet)
        return false;  // WB8, 10, 13a
      if ((r == WB::MidNum || is_mid_num_let_q(r)) && class_after(after) == WB::Numeric) {
        return false;  // WB12
      }
      return true;
    case WB::Katakana: return !(r == WB::Katakana || r == WB::ExtendNumLet);  // WB13, 13a
    case WB::ExtendNumLet:
      return !(r == WB::ExtendNumLet || is_ah_letter(r) || r == WB::Numeric ||
               r == WB::Katakana);  // WB13a, 13b
    case WB::RegionalIndicator:
      return !(r == WB::RegionalIndicator && regional_run_ % 2 == 1);  // WB15, 16
    default: return true;                                              // WB999
  }
}

// Adds one character to the context.
void WordSegmenter::consume(WordProps props) {
  const WB w = word_break_of(props);
  const bool attaches = is_ignorable(w) && raw_prev_ != kStartOfText && !is_newline(raw_prev_);
  raw_prev_ = static_cast<uint8_t>(w);
  if (attaches) return;  // WB4: the character before it stands for both
  before_last_ = last_;
  last_ = w;
  regional_run_ = w == WB::RegionalIndicator ? regional_run_ + 1 : 0;
}

bool WordSegmenter::next(WordSegment* segment) {
  if (pos_ >= text_.size()) return false;
  const size_t start = pos_;
  size_t pos = pos_;
  WordProps props = word_props(decode_utf8(text_, &pos));
  bool letter_or_number = (props & kLetterOrNumber) != 0;
  consume(props);
  while (pos < text_.size()) {
    // A run of ASCII letters, digits and `_` after a letter, number or `_`:
    // no boundary inside it (WB5, 8, 9, 10, 13a, 13b), and no table to ask.
    if (continues_word(last_)) {
      size_t run = pos;
      while (run < text_.size()) {
        const WB w = ascii_word_class(static_cast<unsigned char>(text_[run]));
        if (w == WB::Other) break;
        letter_or_number |= w != WB::ExtendNumLet;
        ++run;
      }
      if (run > pos) {
        // The context after the run, as consume() would leave it.
        before_last_ =
            run - pos >= 2 ? ascii_word_class(static_cast<unsigned char>(text_[run - 2])) : last_;
        last_ = ascii_word_class(static_cast<unsigned char>(text_[run - 1]));
        raw_prev_ = static_cast<uint8_t>(last_);
        regional_run_ = 0;
        pos = run;
        continue;
      }
    }
    size_t after = pos;
    props = word_props(decode_utf8(text_, &after));
    if (breaks_before(props, after)) break;
    letter_or_number |= (props & kLetterOrNumber) != 0;
    consume(props);
    pos = after;
  }
  pos_ = pos;
  segment->text = text_.substr(start, pos - start);
  segment->has_letter_or_number = letter_or_number;
  return true;
}

}  // namespace quarnel
