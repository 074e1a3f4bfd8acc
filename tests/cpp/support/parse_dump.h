// The parse dump of the parser tests and the fuzzers (parse_dump.cc).
#pragma once

#include <string>

#include "parse/parser.h"
#include "tokens/token.h"

namespace quarnel {

// A readable dump of the parsed structure: every name and every kept range
// shown as its source tokens.
std::string dump_item(const ParsedItem& item, const InputView& input);

}  // namespace quarnel
