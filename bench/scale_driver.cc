// quarnel-scale: expands one generated enum of N variants on the standalone
// path and prints how long it took and the peak resident set size.
//
//   quarnel-scale N     prints: N input_bytes output_tokens expand_ms resolve_ms
//                               peak_rss_kib_after_expand peak_rss_kib
//
// The variants cycle through the three shapes (unit, tuple with two fields,
// struct with two fields) in a generic enum. One size per process, so that
// the peak RSS is that of one expansion; bench/scale.sh runs the sizes.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "standalone/standalone.h"

namespace {

std::string make_enum(long n) {
  std::string s = "pub enum Big<'a, T: Clone> where T: Send {\n";
  for (long v = 0; v < n; ++v) {
    const std::string name = "Variant" + std::to_string(v);
    switch (v % 3) {
      case 0: s += "    " + name + ",\n"; break;
      case 1: s += "    " + name + "(&'a T, Vec<u8>),\n"; break;
      default: s += "    " + name + " { x: T, y: [u8; 4] },\n"; break;
    }
  }
  return s + "}\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quarnel-scale N\n");
    return 2;
  }
  const long n = std::strtol(argv[1], nullptr, 10);
  if (n <= 0) {
    std::fprintf(stderr, "quarnel-scale: N must be a positive number\n");
    return 2;
  }
  const std::string source = make_enum(n);
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  quarnel::StandaloneResult r = quarnel::expand_source(source);
  const auto t1 = Clock::now();
  rusage after_expand{};
  getrusage(RUSAGE_SELF, &after_expand);
  if (!r.lexed || !r.expansion.ok()) {
    std::fprintf(stderr, "quarnel-scale: the expansion failed: %s%s\n", r.lex_error.c_str(),
                 quarnel::str(r.expansion.diag().message).c_str());
    return 1;
  }
  const auto resolved = quarnel::resolve_tokens(r.expansion.value(), r.source.view());
  const auto t2 = Clock::now();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::printf("%ld %zu %zu %.1f %.1f %ld %ld\n", n, source.size(), resolved.size(), ms(t1 - t0),
              ms(t2 - t1), after_expand.ru_maxrss, usage.ru_maxrss);
  return 0;
}
