/*
 * Validates identifier text without asking a compiler. make_standalone refuses empty and all-digit
 * text with messages of their own, then tries the cheap ASCII test and consults the XID tables
 * only when that fails. Accepted text is moved into the Ident unchanged, with no handle.
 */
#include "standalone/idents.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "unicode/text.h"

namespace quarnel {
namespace {

#include "standalone/xid_tables.inc"

constexpr uint8_t kXidStart = 0x01;
constexpr uint8_t kXidContinue = 0x02;

uint8_t xid_flags(char32_t c) {
  if (c < 0x80) return kXidAscii[c];
  if (c > 0x10FFFF) return 0;
  // The run holding `c`: the last entry that starts at or before it (the
  // first starts at U+0000).
  const uint32_t key = (static_cast<uint32_t>(c) << 8) | 0xFF;
  // Entries hold the run's start above eight flag bits. With 0xFF in the key's low byte, an entry
  // starting exactly at the character still sorts at or before the key, so it[-1] is its run.
  const uint32_t* it = std::upper_bound(std::begin(kXidRanges), std::end(kXidRanges), key);
  return static_cast<uint8_t>(it[-1] & 0xFF);
}

bool is_xid_text(Str text) {
  size_t pos = 0;
  const char32_t first = decode_utf8(text, &pos);
  if (first != '_' && !is_xid_start(first)) return false;
  while (pos < text.size()) {
    if (!is_xid_continue(decode_utf8(text, &pos))) return false;
  }
  return true;
}

Result<Ident> make_standalone(const void*, String text) {
  if (text.empty()) {
    return Diag::abort(String("Ident is not allowed to be empty; use Option<Ident>"));
  }
  // Starts true, so empty text would pass as a number had it not been refused above.
  bool all_digits = true;
  for (char ch : text) all_digits = all_digits && ch >= '0' && ch <= '9';
  if (all_digits) return Diag::abort(String("Ident cannot be a number; use Literal instead"));
  if (!is_plain_ascii_ident(text) && !is_xid_text(text)) {
    return Diag::abort(concat(debug_string(text), " is not a valid Ident"));
  }
  return Ident{quarnel::move(text), false, kNoHandle};
}

}  // namespace

bool is_xid_start(char32_t c) { return (xid_flags(c) & kXidStart) != 0; }
bool is_xid_continue(char32_t c) { return (xid_flags(c) & kXidContinue) != 0; }

IdentMaker standalone_idents() { return IdentMaker{make_standalone, nullptr}; }

}  // namespace quarnel
