/*
 * Tells whether a word is a Rust keyword by binary search in a constant table. The compile-time
 * check and the search share one comparison, so a misplaced entry stops the build instead of
 * making lookups miss.
 */
#include "parse/keywords.h"

namespace quarnel {
namespace {

// In byte order, for the binary search.
constexpr Str kKeywords[] = {
    "Self",     "abstract", "as",      "async",    "await", "become", "box",    "break",  "const",
    "continue", "crate",    "do",      "dyn",      "else",  "enum",   "extern", "false",  "final",
    "fn",       "for",      "if",      "impl",     "in",    "let",    "loop",   "macro",  "match",
    "mod",      "move",     "mut",     "override", "priv",  "pub",    "ref",    "return", "self",
    "static",   "struct",   "super",   "trait",    "true",  "try",    "type",   "typeof", "unsafe",
    "unsized",  "use",      "virtual", "where",    "while", "yield",
};

// Byte order of two texts: negative, zero or positive.
constexpr int compare(Str a, Str b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    // Unsigned, so bytes above 0x7F sort after ASCII even where char is signed.
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

constexpr bool sorted() {
  for (size_t i = 1; i < sizeof(kKeywords) / sizeof(kKeywords[0]); ++i) {
    // Equality fails too, which rules out duplicates.
    if (compare(kKeywords[i - 1], kKeywords[i]) >= 0) return false;
  }
  return true;
}
static_assert(sorted(), "kKeywords is in byte order");

}  // namespace

bool is_keyword(Str word) {
  const Str* past = upper_bound(kKeywords, end_of(kKeywords), word,
                                [](Str w, Str k) { return compare(w, k) < 0; });
  // The search lands one past a match: for "as" it stops at "async". A word sorting before "Self",
  // such as "A", has no entry before it to read.
  return past != kKeywords && past[-1] == word;
}

// These four are in kKeywords too, so is_keyword also accepts them.
bool is_2015_ident(Str word) {
  return word == "async" || word == "await" || word == "dyn" || word == "try";
}

}  // namespace quarnel
