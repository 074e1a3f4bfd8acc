// The item parser: parse_derive_input over the class of parse/item_parser.h.
#include "parse/item_parser.h"

namespace quarnel {

Result<ParsedItem> parse_derive_input(const InputView& input) { return Parser(input).run(); }

}  // namespace quarnel
