// Throughput of the snake-case conversion over method-name texts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "naming/snake_case.h"
#include "standalone/std_text.h"

#include "count_allocations.h"

namespace {

// Each template holds exactly one "{}", which fill relies on.
constexpr std::string_view kTemplates[] = {"as_{}", "as_{}_mut", "into_{}", "is_{}"};

constexpr std::string_view kAsciiVariants[] = {
    "Two",       "FooBar", "TCPServer", "ABC",    "V2",          "Foo2Bar",
    "Point3D",   "IPv4",   "XMLDocRef", "A_B",    "_Private",    "Foo_",
    "Type",      "Unit",   "Tuple",     "Struct", "HttpRequest", "ParseError",
    "None",      "Some",   "Ok",        "Err",    "IoError",     "Utf8Error",
    "LeftParen", "EOF",    "u8",        "UserId", "SQLQuery",    "HTTP2Frame",
};

constexpr std::string_view kNonAsciiVariants[] = {
    "Über",     "ΟΔΟΣ",    "日本",     "アイ",  "Straße", "Ärger",  "ΣΑΣ",
    "НовыйГод", "Çalışma", "İstanbul", "Größe", "Ωmega",  "r#Type", "Zoë",
};

// Replaces the two characters of the first "{}". A template without one would make find return
// npos and replace throw std::out_of_range.
std::string fill(std::string_view tmpl, std::string_view variant) {
  std::string s(tmpl);
  s.replace(s.find("{}"), 2, variant);
  return s;
}

// Every variant in every template; `non_ascii_every` > 0 mixes one non-ASCII
// name in after that many ASCII ones.
std::vector<std::string> corpus(size_t non_ascii_every) {
  std::vector<std::string> out;
  size_t k = 0;
  for (std::string_view v : kAsciiVariants) {
    for (std::string_view t : kTemplates) {
      out.push_back(fill(t, v));
      // k counts the ASCII texts so far. With 0 the first test fails, which also avoids a modulo
      // by zero. The 30 names in 4 templates make 120 ASCII texts, so 4 adds 30 more and 1 adds
      // 120. For 4, the first extra comes at k = 4 and takes index 1.
      if (non_ascii_every > 0 && ++k % non_ascii_every == 0) {
        out.push_back(
            fill(t, kNonAsciiVariants[(k / non_ascii_every) % std::size(kNonAsciiVariants)]));
      }
    }
  }
  // The constant seed gives the same order on every run with the same standard library, so timings
  // stay comparable.
  std::mt19937 rng(42);
  std::shuffle(out.begin(), out.end(), rng);
  return out;
}

size_t total_bytes(const std::vector<std::string>& texts) {
  size_t n = 0;
  for (const std::string& s : texts) n += s.size();
  return n;
}

// One iteration converts the whole corpus. The return value of convert is dropped, so the callable
// itself must keep its result from being optimized away.
template <class Convert>
void run(benchmark::State& state, const std::vector<std::string>& texts, Convert convert) {
  std::size_t allocations = 0;
  for (auto _ : state) {
    const std::size_t before = g_allocations;
    for (const std::string& s : texts) convert(s);
    allocations = g_allocations - before;
  }
  // Per conversion, in the last pass (a reused buffer has grown by then).
  state.counters["allocs_per_text"] =
      static_cast<double>(allocations) / static_cast<double>(texts.size());
  // Bytes are those of the input texts, not of the converted output.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total_bytes(texts)));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}

void BM_SnakeCaseText(benchmark::State& state) {
  const std::vector<std::string> texts = corpus(static_cast<size_t>(state.range(0)));
  run(state, texts, [](const std::string& s) {
    // Building the std::string is part of the measurement, in time and in any allocation it makes.
    std::string out = quarnel::str(quarnel::snake_case_text(quarnel::str_of(s)));
    benchmark::DoNotOptimize(out.data());
  });
}

// Argument: 0 = ASCII only; N = one non-ASCII name after every N ASCII ones.
BENCHMARK(BM_SnakeCaseText)->ArgName("non_ascii_every")->Arg(0)->Arg(4)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
