// Word boundaries, character properties and the text services.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "standalone/standalone.h"
#include "unicode/properties.h"
#include "unicode/text.h"
#include "unicode/word_break.h"

namespace quarnel {
namespace {

#include "unassigned16.inc"
#include "word_break_cases.inc"

// Gives a plain bool, so that MatchRustStandardLibrary can compare it directly with the entries of
// RustView.
bool is_lowercase(char32_t c) { return (char_flags(c) & kLowercase) != 0; }
bool is_uppercase(char32_t c) { return (char_flags(c) & kUppercase) != 0; }

// Encodes through append_utf8, so each test that builds its text here exercises the encoder as
// well.
std::string utf8(char32_t c) {
  String s;
  append_utf8(c, s);
  return str(s);
}

// Pads to four digits and lets longer values grow: 0x41 gives `U+0041`, 0x1F600 gives `U+1F600`.
// Eight digits, the most a 32-bit value has, still fit in the buffer.
std::string hex(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

// The result holds views, not copies, so the bytes they point to must outlive it.
std::vector<std::string_view> segments(std::string_view text) {
  std::vector<std::string_view> out;
  WordSegmenter seg(str_of(text));
  WordSegment s;
  while (seg.next(&s)) out.push_back(view_of(s.text));
  return out;
}

// Non-ASCII characters of the same Word_Break value as the ASCII letters,
// digits and `_` of the conformance cases. Segmenting reads nothing but that
// value (and Extended_Pictographic, which none of them has), so a case with
// stand-ins has the case's boundaries; the stand-ins take the path of the
// table lookups, which the run of ASCII word characters after a letter,
// number or `_` skips (WB5, 8, 9, 10, 13a and 13b after an ASCII character
// would be tested there only).
struct StandIn {
  char32_t ascii;
  char32_t other;
};
// Each pair must agree in every word property but kLetterOrNumber;
// ConformanceWithoutAsciiWordCharacters asserts this before it uses them.
const std::vector<StandIn> kLetterStandIns = {{'A', 0xC0}, {'a', 0xE0}, {'b', 0x101}};
const std::vector<StandIn> kDigitStandIns = {{'0', 0x660}, {'1', 0x967}};
const std::vector<StandIn> kUnderscoreStandIns = {{'_', 0x203F}};

// The conformance cases with the characters of `stand_ins` replaced (all of
// them when empty: the cases as given); returns how many cases changed.
size_t check_word_break_cases(const std::vector<StandIn>& stand_ins) {
  // A symbol's position in kWordBreakCaseSymbols is the index of its character in
  // kWordBreakCaseChars. In a case, `/` marks a boundary and `.` the absence of one: with x, y and
  // z as symbols, `x/y.z` expects the segments x and yz.
  const std::string_view symbols = kWordBreakCaseSymbols;
  size_t changed = 0;
  for (const char* c : kWordBreakCases) {
    // Build the text and the expected segments, in the file's notation.
    std::string text;
    // Starts with one empty segment, so that back() is valid before the first `/`; n slashes then
    // give n + 1 segments.
    std::vector<std::string> expected(1);
    bool replaced = false;
    for (const char* p = c; *p; ++p) {
      if (*p == '/') {
        expected.emplace_back();
      } else if (*p != '.') {
        // Every symbol of a case must be in kWordBreakCaseSymbols: for one that is not, find()
        // returns npos, which is no index into the table.
        char32_t cp = kWordBreakCaseChars[symbols.find(*p)];
        // At most one pair applies to a character: the replacements are not ASCII, so none of them
        // matches a later pair.
        for (const StandIn& s : stand_ins) {
          if (cp == s.ascii) {
            cp = s.other;
            replaced = true;
          }
        }
        const std::string ch = utf8(cp);
        text += ch;
        expected.back() += ch;
      }
    }
    if (!stand_ins.empty() && !replaced) continue;
    ++changed;
    std::vector<std::string> actual;
    for (std::string_view s : segments(text)) actual.emplace_back(s);
    if (actual != expected) {
      // The failure text lists code points with `| ` after each segment: the segments `a` and `b`
      // show as `U+0061 | U+0062 | `.
      std::string shown;
      for (const std::string& s : actual) {
        size_t pos = 0;
        while (pos < s.size()) shown += hex(decode_utf8(str_of(s), &pos)) + " ";
        shown += "| ";
      }
      // A non-fatal failure, so the remaining cases still run and the count is still returned; the
      // fatal assertions of gtest need a function that returns void.
      ADD_FAILURE() << "case " << c << " segments as " << shown;
    }
  }
  return changed;
}

TEST(WordBreak, Conformance) {
  // The returned count shows that no case was skipped; the line below pins the size of the table
  // itself, so a shortened table fails too.
  EXPECT_EQ(check_word_break_cases({}), 1826u);
  EXPECT_EQ(std::size(kWordBreakCases), 1826u);
}

TEST(WordBreak, ConformanceWithoutAsciiWordCharacters) {
  std::vector<StandIn> all;
  for (const auto* set : {&kLetterStandIns, &kDigitStandIns, &kUnderscoreStandIns}) {
    all.insert(all.end(), set->begin(), set->end());
  }
  for (const StandIn& s : all) {
    ASSERT_EQ(word_props(s.other) & ~kLetterOrNumber, word_props(s.ascii) & ~kLetterOrNumber)
        << hex(s.other) << " stands in for " << hex(s.ascii);
  }
  // One kind at a time, so that ASCII runs meet the stand-ins, then all.
  EXPECT_GT(check_word_break_cases(kLetterStandIns), 0u);
  // The count must not be zero: a set whose characters occur in no case would otherwise pass
  // without checking anything.
  EXPECT_GT(check_word_break_cases(kDigitStandIns), 0u);
  EXPECT_GT(check_word_break_cases(kUnderscoreStandIns), 0u);
  EXPECT_GT(check_word_break_cases(all), 0u);
}

// `segments` and `kept` run in parallel, `kept` being the expected has_letter_or_number. The two
// are independent: `__` is one segment but has no letter or number, while each ideograph is a
// segment of its own and is kept. Of three regional indicators the first two pair up and the third
// stands alone.
TEST(WordBreak, IdentifierText) {
  const struct {
    const char* text;
    std::vector<std::string_view> segments;
    std::vector<bool> kept;
  } cases[] = {
      {"as_TCPServer_mut", {"as_TCPServer_mut"}, {true}},
      {"is_r#Type", {"is_r", "#", "Type"}, {true, false, true}},
      {"is_日本", {"is_", "日", "本"}, {true, true, true}},
      {"is_アイ", {"is_アイ"}, {true}},
      {"__", {"__"}, {false}},
      {"a\uA7CFb", {"a", "\uA7CF", "b"}, {true, false, true}},
      {"\U0001F469\u200D\U0001F4BBx", {"\U0001F469\u200D\U0001F4BB", "x"}, {false, true}},
      {"\U0001F1E9\U0001F1EA\U0001F1EB", {"\U0001F1E9\U0001F1EA", "\U0001F1EB"}, {false, false}},
  };
  for (const auto& c : cases) {
    WordSegmenter seg(c.text);
    WordSegment s;
    std::vector<std::string_view> texts;
    std::vector<bool> kept;
    while (seg.next(&s)) {
      texts.push_back(view_of(s.text));
      kept.push_back(s.has_letter_or_number);
    }
    EXPECT_EQ(texts, c.segments) << c.text;
    EXPECT_EQ(kept, c.kept) << c.text;
  }
}

// The literal with invalid UTF-8 is written in two pieces because a `\x` escape takes every hex
// digit after it, and would take the `b` as well.
TEST(Text, Escaping) {
  const struct {
    // A view with a length, since one case begins with a NUL byte, where a plain C string would
    // end.
    std::string_view text;
    const char* debug;
  } cases[] = {
      {"", "\"\""},
      {"plain ascii 'q'", "\"plain ascii 'q'\""},
      {"\"\\", "\"\\\"\\\\\""},
      {std::string_view("\0\t\n\r", 4), "\"\\0\\t\\n\\r\""},
      {"\x01\x7f", "\"\\u{1}\\u{7f}\""},
      {"e\u0301", "\"e\\u{301}\""},                // Grapheme_Extend
      {"\u00A0 \u3000", "\"\\u{a0} \\u{3000}\""},  // Zs other than the space
      {"\u200B\u2028\u2029", "\"\\u{200b}\\u{2028}\\u{2029}\""},
      {"\uE000\U0010FFFF", "\"\\u{e000}\\u{10ffff}\""},  // Co, Cn
      {"\uA7CF", "\"\uA7CF\""},                          // assigned in 17.0.0
      {"\u00E9\u65E5\U0001F600\uFFFD", "\"\u00E9\u65E5\U0001F600\uFFFD\""},
      {"a\xFF"
       "b\xE2\x82",
       "\"a\uFFFDb\uFFFD\uFFFD\""},  // invalid UTF-8 shows as U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(debug_string(str_of(c.text)), c.debug) << c.debug;
  // append_escaped adds to what the string already holds and, unlike debug_string, puts no quotes
  // around it.
  String out("x");
  append_escaped("\"", out);
  EXPECT_EQ(out, "x\\\"");
}

TEST(Text, Utf8) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are not characters and have no valid UTF-8 form; the list of invalid sequences
    // below includes an encoded one.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string s = utf8(c);
    size_t pos = 0;
    ASSERT_EQ(decode_utf8(str_of(s), &pos), c);
    // The position must reach the end, so the decoder has to consume the whole sequence and not
    // just return the right value.
    ASSERT_EQ(pos, s.size());
  }
  // Invalid sequences: each yields U+FFFD for one byte.
  const std::string_view bad[] = {"\x80",
                                  "\xC0\x80",
                                  "\xC1\xBF",
                                  "\xE0\x80\x80",
                                  "\xED\xA0\x80",
                                  "\xF0\x80\x80\x80",
                                  "\xF4\x90\x80\x80",
                                  "\xF5\x80\x80\x80",
                                  "\xE2\x82",
                                  "\xFF"};
  for (std::string_view b : bad) {
    size_t pos = 0;
    EXPECT_EQ(decode_utf8(str_of(b), &pos), 0xFFFDu);
    // Only one byte is consumed, whatever follows, and decoding resumes at the next. This is why
    // the cut-off `\xE2\x82` in the Escaping test shows as two U+FFFD.
    EXPECT_EQ(pos, 1u);
  }
}

TEST(Properties, Facts) {
  char32_t m[2];
  // The count is asserted before the elements are read, since only that many are expected to be
  // set.
  ASSERT_EQ(to_lowercase(0x130, m), 2u);
  EXPECT_EQ(m[0], 0x69u);
  EXPECT_EQ(m[1], 0x307u);
  ASSERT_EQ(to_lowercase(0x3A3, m), 1u);
  EXPECT_EQ(m[0], 0x3C3u);
  EXPECT_FALSE(is_lowercase(0x295));  // no longer Lowercase in 17.0.0
  EXPECT_TRUE(is_xid_start(0xA7CF));
  // The identifier tables know this character and the word tables do not, so it may start an
  // identifier and yet splits off as a segment that is not kept, as in the IdentifierText test.
  EXPECT_EQ(word_props(0xA7CF), 0);  // unassigned in 16.0.0
  EXPECT_FALSE(is_xid_start('1'));
  EXPECT_TRUE(is_xid_continue('1'));
  EXPECT_TRUE(is_xid_continue(0x301));
  EXPECT_FALSE(is_xid_start(0x301));
  EXPECT_FALSE(is_xid_continue('-'));
  EXPECT_EQ(word_break_of(word_props('_')), WordBreak::ExtendNumLet);
  EXPECT_EQ(word_break_of(word_props(0x30A2)), WordBreak::Katakana);
  // Word_Break and kLetterOrNumber are separate facts: an ideograph is Other, so it joins no
  // neighbour, but still counts as a letter.
  EXPECT_EQ(word_break_of(word_props(0x65E5)), WordBreak::Other);
  EXPECT_TRUE(word_props(0x65E5) & kLetterOrNumber);
  EXPECT_TRUE(word_props(0x1F600) & kExtendedPictographic);
}

// What the Rust standard library of this machine says, from tools/unicode/unicode_view.rs.
struct RustView {
  // Indexed by code point, with 0x110000 entries each once read_view has run.
  std::vector<bool> lowercase, uppercase, alphanumeric, escaped;
  std::vector<std::vector<char32_t>> lower;  // empty: maps to itself
  int version[3] = {0, 0, 0};
};

// Reads one record per line: `version` with three numbers, `lower` with a character and its
// mapping, or a property name with the first and last character of an inclusive range. Returns
// false if the file does not open, a record has another name, or a range ends past the last code
// point.
bool read_view(const std::string& path, RustView* view) {
  std::ifstream in(path);
  if (!in) return false;
  view->lowercase.assign(0x110000, false);
  view->uppercase.assign(0x110000, false);
  view->alphanumeric.assign(0x110000, false);
  view->escaped.assign(0x110000, false);
  view->lower.assign(0x110000, {});
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "version") {
      // Read before the stream is switched to hex, so `17` is 17 and not 23.
      fields >> view->version[0] >> view->version[1] >> view->version[2];
      continue;
    }
    uint32_t a = 0;
    // std::hex stays in effect on this stream, so the mapping and the range end below are read as
    // hex too.
    fields >> std::hex >> a;
    if (kind == "lower") {
      uint32_t to;
      while (fields >> to) view->lower[a].push_back(to);
      continue;
    }
    uint32_t b = 0;
    fields >> b;
    std::vector<bool>* set = kind == "lowercase"      ? &view->lowercase
                             : kind == "uppercase"    ? &view->uppercase
                             : kind == "alphanumeric" ? &view->alphanumeric
                             : kind == "escaped"      ? &view->escaped
                                                      : nullptr;
    // Checked before the loop writes: the vectors end at 0x10FFFF, and a start beyond the end
    // writes nothing.
    if (set == nullptr || b > 0x10FFFF) return false;
    for (uint32_t c = a; c <= b; ++c) (*set)[c] = true;
  }
  return true;
}

bool unassigned_in_16(char32_t c) {
  // The table is a flat list of pairs, the first and last character of each range, both included.
  // The linear scan is affordable because it runs only for characters on which the two sides
  // differ.
  for (size_t i = 0; i < std::size(kUnassigned16); i += 2) {
    if (c >= kUnassigned16[i] && c <= kUnassigned16[i + 1]) return true;
  }
  return false;
}

TEST(Properties, MatchRustStandardLibrary) {
  const std::string path = std::string(QUARNEL_BINARY_DIR) + "/tools/unicode_view.txt";
  RustView rust;
  if (!read_view(path, &rust)) {
    GTEST_SKIP() << "no Rust view at " << path
                 << " (rustc was not found when the build was configured)";
  }
  // Other versions assign and classify characters differently, so a comparison with them would
  // report differences that are no errors.
  ASSERT_EQ(rust.version[0], 17) << "the cross-check needs a Rust standard library of Unicode 17";
  ASSERT_EQ(rust.version[1], 0);

  size_t mismatches = 0;
  size_t new_in_17 = 0;
  const auto report = [&](char32_t c, const char* what) {
    // Every mismatch is counted but only the first 20 are printed, so one wrong table does not
    // flood the log; the total is checked at the end.
    if (++mismatches <= 20) ADD_FAILURE() << hex(c) << ": " << what;
  };
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (is_lowercase(c) != rust.lowercase[c]) report(c, "Lowercase differs");
    if (is_uppercase(c) != rust.uppercase[c]) report(c, "Uppercase differs");

    char32_t m[2];
    const size_t n = to_lowercase(c, m);
    // Brought to the form of RustView::lower, where empty means unchanged: `A` gives {0x61}, `a`
    // gives {}.
    const std::vector<char32_t> ours =
        (n == 1 && m[0] == c) ? std::vector<char32_t>{} : std::vector<char32_t>(m, m + n);
    if (ours != rust.lower[c]) report(c, "lowercase mapping differs");

    const std::string s = utf8(c);
    // A character counts as escaped if its debug string is anything other than itself between
    // quotes.
    const bool escaped = debug_string(str_of(s)) != "\"" + s + "\"";
    if (escaped != rust.escaped[c]) report(c, "escaping differs");

    // Letters and numbers are from 16.0.0, Rust's from 17.0.0: they may
    // differ only for characters that 16.0.0 leaves unassigned.
    const bool ours16 = (word_props(c) & kLetterOrNumber) != 0;
    if (ours16 != rust.alphanumeric[c]) {
      // A difference is accepted only if all three hold: our tables say no, 16.0.0 leaves the
      // character unassigned, and its Word_Break is Other.
      if (ours16 || !unassigned_in_16(c) || word_break_of(word_props(c)) != WordBreak::Other) {
        report(c, "letter-or-number differs and the character is assigned in 16.0.0");
      }
      // If the word tables were built from the same Unicode version as Rust's, this count would
      // drop to 0 and fail the lower bound below, so the bounds must change along with the tables.
      ++new_in_17;
    }
  }
  EXPECT_EQ(mismatches, 0u);
  // Unicode 17.0.0 adds 4,803 characters, most of them letters.
  EXPECT_GT(new_in_17, 4000u);
  EXPECT_LT(new_in_17, 4803u);
}

}  // namespace
}  // namespace quarnel
