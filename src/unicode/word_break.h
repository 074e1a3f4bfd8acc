// Default word boundaries (Unicode Standard Annex #29, Unicode 16.0.0).
#pragma once

#include "support/strings.h"
#include "unicode/properties.h"

namespace quarnel {

// One piece of text between two consecutive word boundaries.
struct WordSegment {
  Str text;
  // Whether some character of it is Alphabetic or a number (Nd, Nl, No).
  bool has_letter_or_number = false;
};

// Splits UTF-8 text into word segments, first to last. Invalid UTF-8
// sequences count as U+FFFD. Holds no allocation.
class WordSegmenter {
 public:
  explicit WordSegmenter(Str text) : text_(text) {}

  // The next segment; false once the text is used up.
  bool next(WordSegment* segment);

 private:
  static constexpr uint8_t kStartOfText = 0xFF;

  bool breaks_before(WordProps props, size_t after) const;
  void consume(WordProps props);
  WordBreak class_after(size_t pos) const;

  Str text_;
  size_t pos_ = 0;
  // The context before pos_: the previous character's Word_Break (or
  // kStartOfText), the last two characters that Extend/Format/ZWJ do not
  // attach to, and how many Regional_Indicators in a row end there.
  uint8_t raw_prev_ = kStartOfText;
  WordBreak last_ = WordBreak::Other;
  WordBreak before_last_ = WordBreak::Other;
  size_t regional_run_ = 0;
};

}  // namespace quarnel
