// A translation unit of the core: the files below, in this order (see
// quarnel_parse.cc).
#include "abi/quarnel_abi.cc"
#include "derive/derive.cc"
#include "derive/emitters.cc"
#include "naming/method_names.cc"
#include "naming/snake_case.cc"
#include "tokens/ident_maker.cc"
#include "tokens/token_stream.cc"
#include "unicode/properties.cc"
#include "unicode/text.cc"
#include "unicode/word_break.cc"
