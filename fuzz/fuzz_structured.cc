// Fuzz target (b): enums made by a small generator from the fuzz bytes
// (fuzz/enum_gen.h), mostly valid, so the fuzzer gets past the lexer and the
// parser's first error into the emitters and the generics.
#include <cstdio>
#include <cstdlib>

#include "enum_gen.h"
#include "invariants.h"

namespace {

[[noreturn]] void fail(const quarnel::fuzz::Generated& g, const std::string& what) {
  std::fprintf(stderr, "invariant violated: %s\n--- source ---\n%s\n", what.c_str(),
               g.source.c_str());
  std::abort();
}

size_t count_fns(const std::string& text) {
  size_t n = 0;
  for (size_t at = text.find("pub fn "); at != std::string::npos; at = text.find("pub fn ", at + 1))
    ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarnel;
  const fuzz::Generated g = fuzz::generate_enum(data, size);
  const fuzz::Outcome o = fuzz::check_source(g.source);
  if (!o.violation.empty()) fail(g, o.violation);
  if (g.strict) {
    if (!o.lexed || o.aborted) fail(g, "valid enum not expanded: " + o.message);
    if (o.compile_errors) fail(g, "valid enum refused: " + o.text.substr(0, 300));
    if (count_fns(o.text) != g.unit_variants + 3 * g.other_variants)
      fail(g, "wrong number of methods");
  }
  return 0;
}
