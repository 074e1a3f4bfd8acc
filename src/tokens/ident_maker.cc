/*
 * Judges identifier text without a compiler: the cheap ASCII test runs first, UTF-8 is decoded for
 * the XID properties only when that fails, and accepted text is moved unchanged into an Ident with
 * no handle.
 */
#include "tokens/ident_maker.h"

#include "unicode/text.h"

namespace quarnel {
namespace {

bool is_ascii_letter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
bool is_ascii_digit(char ch) { return ch >= '0' && ch <= '9'; }

// Needs non-empty text, since the first character is decoded before any length test;
// make_standalone refuses empty text earlier.
bool is_xid_text(Str text) {
  size_t pos = 0;
  const char32_t first = decode_utf8(text, &pos);
  if (first != '_' && !is_xid_start(first)) return false;
  while (pos < text.size()) {
    if (!is_xid_continue(decode_utf8(text, &pos))) return false;
  }
  return true;
}

OrAbort<Ident> make_standalone(const void*, String text) {
  if (text.empty()) {
    return OrAbort<Ident>::abort(String("Ident is not allowed to be empty; use Option<Ident>"));
  }
  // Starts true, so empty text would count as a number were it not refused above; "12" stops here,
  // while "1a" fails the checks below.
  bool all_digits = true;
  for (char ch : text) all_digits = all_digits && is_ascii_digit(ch);
  if (all_digits)
    return OrAbort<Ident>::abort(String("Ident cannot be a number; use Literal instead"));
  if (!is_plain_ascii_ident(text) && !is_xid_text(text)) {
    return OrAbort<Ident>::abort(concat(debug_string(text), " is not a valid Ident"));
  }
  return Ident{quarnel::move(text), false, kNoHandle};
}

}  // namespace

OrAbort<Ident> refused_ident(Str text) {
  return OrAbort<Ident>::abort(concat("`", debug_string(text), "` is not a valid identifier"));
}

bool is_plain_ascii_ident(Str text) {
  if (text.empty() || !(is_ascii_letter(text[0]) || text[0] == '_')) return false;
  for (char ch : text.substr(1)) {
    if (!(is_ascii_letter(ch) || is_ascii_digit(ch) || ch == '_')) return false;
  }
  return true;
}

IdentMaker standalone_idents() { return IdentMaker{make_standalone, nullptr}; }

}  // namespace quarnel
