/*
 * Recognizes ASCII identifiers without Unicode tables and builds the abort for a refused name.
 */
#include "tokens/ident_maker.h"

#include "unicode/text.h"

namespace quarnel {
namespace {

bool is_ascii_letter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
bool is_ascii_digit(char ch) { return ch >= '0' && ch <= '9'; }

}  // namespace

Diag refused_ident(Str text) {
  return Diag::abort(concat("`", debug_string(text), "` is not a valid identifier"));
}

bool is_plain_ascii_ident(Str text) {
  // The empty test must come first because text[0] is read next; digits pass only after the first
  // character.
  if (text.empty() || !(is_ascii_letter(text[0]) || text[0] == '_')) return false;
  for (char ch : text.substr(1)) {
    if (!(is_ascii_letter(ch) || is_ascii_digit(ch) || ch == '_')) return false;
  }
  return true;
}

}  // namespace quarnel
