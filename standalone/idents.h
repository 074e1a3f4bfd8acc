// Identifiers without a compiler: the XID properties (Unicode 17.0.0) that
// the lexer reads identifiers by, and the identifier checks of the token
// model that stand in for the compiler's.
#pragma once

#include "tokens/ident_maker.h"

namespace quarnel {

bool is_xid_start(char32_t c);
bool is_xid_continue(char32_t c);

// Refuses empty text, text of ASCII digits only, and text that is not
// XID_Start or "_" followed by XID_Continue, in the compiler's words;
// nothing is normalized (the lexer has put identifiers in NFC).
IdentMaker standalone_idents();

}  // namespace quarnel
