// Fuzz target (a): arbitrary bytes as Rust source through the lexer, the item
// parser and the whole derive on the standalone path and through the C ABI.
#include <cstdio>
#include <cstdlib>

#include "invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  const quarnel::fuzz::Outcome o = quarnel::fuzz::check_source(source);
  if (!o.violation.empty()) {
    std::fprintf(stderr, "invariant violated: %s\n", o.violation.c_str());
    std::abort();
  }
  return 0;
}
