#include "parse/keywords.h"

namespace quarnel {
namespace {

constexpr Str kKeywords[] = {
    "abstract", "as",     "async",  "await",   "become",   "box",   "break",  "const",
    "continue", "crate",  "do",     "dyn",     "else",     "enum",  "extern", "false",
    "final",    "fn",     "for",    "if",      "impl",     "in",    "let",    "loop",
    "macro",    "match",  "mod",    "move",    "mut",      "override", "priv", "pub",
    "ref",      "return", "self",   "Self",    "static",   "struct", "super", "trait",
    "true",     "try",    "type",   "typeof",  "unsafe",   "unsized", "use",  "virtual",
    "where",    "while",  "yield",
};

}  // namespace

bool is_keyword(Str word) {
  // Every keyword is 2 to 8 characters long and starts in lowercase but `Self`.
  if (word.size() < 2 || word.size() > 8) return false;
  if (!((word[0] >= 'a' && word[0] <= 'z') || word[0] == 'S')) return false;
  for (Str k : kKeywords) {
    if (k[0] == word[0] && k == word) return true;
  }
  return false;
}

bool is_2015_ident(Str word) {
  return word == "async" || word == "await" || word == "dyn" || word == "try";
}

bool is_path_keyword(Str word) {
  return word == "self" || word == "Self" || word == "super" || word == "crate";
}

}  // namespace quarnel
