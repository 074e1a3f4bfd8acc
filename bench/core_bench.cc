// The core alone, from tokens to tokens: one enum of N variants, a third each
// unit, tuple-like and struct-like with 1-3 fields, lexed in setup; the timed
// part is quarnel(view, standalone_idents()). Reports time and heap allocations
// per variant.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "derive/derive.h"
#include "standalone/lexer.h"

#include "count_allocations.h"

namespace {

// `enum Big { V0, V1(u32), V2 { f0: u32 }, V3, V4(u32, String), ... }`
std::string enum_source(std::size_t variants) {
  // Indexed by field position f, which stays below 3 because a variant has at most three fields.
  static const char* const kTypes[] = {"u32", "String", "Vec<u8>"};
  std::string s = "enum Big {\n";
  for (std::size_t i = 0; i < variants; ++i) {
    // The field count changes every three variants and repeats every nine: V4 gives 1 + (4 / 3) %
    // 3 = 2 fields, V7 gives 3, and V10 is back to 1.
    const std::size_t fields = 1 + (i / 3) % 3;
    s += "    V" + std::to_string(i);
    switch (i % 3) {
      case 0: break;
      case 1:
        s += '(';
        for (std::size_t f = 0; f < fields; ++f) s += std::string(f ? ", " : "") + kTypes[f];
        s += ')';
        break;
      case 2:
        s += " {";
        for (std::size_t f = 0; f < fields; ++f) {
          s += std::string(f ? ", " : " ") + "f" + std::to_string(f) + ": " + kTypes[f];
        }
        s += " }";
        break;
    }
    s += ",\n";
  }
  s += "}\n";
  return s;
}

void BM_Expand(benchmark::State& state) {
  const auto variants = static_cast<std::size_t>(state.range(0));
  // Lexing happens once, outside the timed loop. The view points into this result, so it has to
  // stay alive until the loop ends.
  const quarnel::LexResult lexed = quarnel::lex(enum_source(variants));
  if (!lexed.ok) {
    state.SkipWithError("lex failed");
    return;
  }
  const quarnel::InputView view = lexed.source.view();
  std::size_t tokens = 0;
  std::size_t text = 0;
  std::size_t allocations = 0;
  for (auto _ : state) {
    // The counter is read right around the call, so each pass overwrites the count and the last
    // one is reported. Destroying e at the end of the pass still falls inside the timed region.
    const std::size_t before = g_allocations;
    quarnel::Expansion e = quarnel::quarnel(view, quarnel::standalone_idents());
    allocations = g_allocations - before;
    tokens = e.tokens.tokens().size();
    text = e.tokens.text().size();
    benchmark::DoNotOptimize(e.tokens.tokens().data());
    if (e.outcome != quarnel::Outcome::ImplBlock) state.SkipWithError("aborted");
  }
  state.counters["tokens"] = static_cast<double>(tokens);
  state.counters["text_bytes"] = static_cast<double>(text);
  state.counters["allocs_per_variant"] =
      static_cast<double>(allocations) / static_cast<double>(variants);
  // The rate is variants times iterations per second, and the inversion turns it into seconds per
  // variant: 1000 variants in 50 us give 5e-8, that is 50 ns.
  state.counters["ns_per_variant"] = benchmark::Counter(
      static_cast<double>(variants),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * variants));
}

BENCHMARK(BM_Expand)
    ->ArgName("variants")
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
