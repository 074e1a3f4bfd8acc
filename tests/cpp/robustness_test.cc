// Robustness of the whole derive on the standalone path: inputs the fuzzers
// found, the committed seed corpora, expressions with generic arguments,
// deep nesting on a small thread stack, reentrancy from several threads, and
// one large expansion (also run under LeakSanitizer and valgrind in CI).

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../fuzz/enum_gen.h"
#include "../../fuzz/invariants.h"
#include "parse/parser.h"
#include "standalone/standalone.h"

namespace quarnel {
namespace {

// The text in a heap block of exactly its size, so that a read past its end
// is a sanitizer report rather than a read of std::string's terminator.
fuzz::Outcome check_exact(std::string_view text) {
  std::unique_ptr<char[]> block(new char[text.size()]);
  std::copy(text.begin(), text.end(), block.get());
  return fuzz::check_source(std::string_view(block.get(), text.size()));
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Inputs the fuzzers found; each once broke an invariant or read out of bounds.
TEST(FuzzRegression, FoundInputs) {
  const std::string_view cases[] = {
      // The lexer peeked two or three bytes ahead of a multi-byte character
      // that ends the text, and decoded past the end.
      "\xCE\x9F",                  // an identifier `Ο` alone
      "enum E<T> where \xCE\x9F",  // ... at the end of an item
      "#!/\xCE\x9F",               // shebang check: `/` then `Ο`
      "/*\xCE\x9F",                // block comment opener then `Ο`
      "/*!\xCE\x9F",
      "x /\xE6\x97\xA5",  // `/` then a three-byte character
      "en> &'b T: Sizemdt E<T> where fodum E<T> wherer<'c> (),\n    \xCE\x9F",
  };
  for (std::string_view c : cases) {
    SCOPED_TRACE(std::string(c));
    const fuzz::Outcome o = check_exact(c);
    EXPECT_EQ(o.violation, "");
  }
}

// Every committed seed passes the invariants, source seeds as text and
// structured seeds through the generator (strict ones must expand).
TEST(FuzzRegression, SeedCorpora) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(QUARNEL_SOURCE_DIR) / "fuzz" / "corpus";
  size_t seen = 0;
  for (const auto& e : fs::directory_iterator(root / "source")) {
    SCOPED_TRACE(e.path().string());
    const fuzz::Outcome o = check_exact(read_file(e.path()));
    EXPECT_EQ(o.violation, "");
    ++seen;
  }
  for (const auto& e : fs::directory_iterator(root / "structured")) {
    SCOPED_TRACE(e.path().string());
    const std::string bytes = read_file(e.path());
    const fuzz::Generated g =
        fuzz::generate_enum(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const fuzz::Outcome o = check_exact(g.source);
    EXPECT_EQ(o.violation, "") << g.source;
    if (g.strict) {
      EXPECT_TRUE(o.lexed) << g.source;
      EXPECT_FALSE(o.aborted) << g.source << "\n" << o.message;
      EXPECT_FALSE(o.compile_errors) << g.source << "\n" << o.text.substr(0, 200);
    }
    ++seen;
  }
  EXPECT_GT(seen, 0u);
}

// Discriminants and field defaults are read up to the first `,` outside
// generic arguments: those of a turbofish, of a qualified path and of the
// type of an `as` cast. Every other `<` is an operator.
TEST(Expressions, GenericArgumentsDoNotEndAnExpression) {
  const char* valid[] = {
      "enum E { A = f::<u8, u16>(), B }",
      "enum E { A = <T as Tr<u8, u16>>::X, B }",
      "enum E { A = <T>::X, B = <Vec<(u8, u16)> as Tr>::Y }",
      "enum E { A = a::b::<u8, u16>::c(1, 2), B }",
      "enum E { A = x.y::<u8, u16>().z, B }",
      "enum E { A = 1 as Ty<u8, u16>, B }",
      "enum E { A = 3 as u8 as isize, B }",
      "enum E { A = <u8 as Into<u16>>::into(1) as isize, B }",
      "enum E { A = 1 << 3, B = 1 >> 2, C = 1 < 2, D = 2 > 1 }",
      "enum E { A = a < b && c > d, B }",
      "enum E { A = 1 << <T as Tr<u8, u16>>::X, B }",
      "enum E { A = if a < b { 1 } else { 2 }, B }",
      "enum E { A = x? < y, B }",
      "enum E { A { x: u8 = f::<u8, u16>(), y: u8 }, B }",
      "enum E { A { x: u8 = <T as Tr<u8, u16>>::X, y: u8 = 1 as Ty<u8, u16> } }",
  };
  for (const char* text : valid) {
    SCOPED_TRACE(text);
    StandaloneResult r = expand_source(text);
    ASSERT_TRUE(r.lexed) << r.lex_error;
    ASSERT_TRUE(r.expansion.ok()) << r.expansion.diag().message;
    Result<ParsedItem> p = parse_derive_input(r.source.view());
    ASSERT_TRUE(p.ok()) << p.diag().message;
    ASSERT_GE(p.value().variants.size(), 1u);
    // The expression is kept whole: the variant after it is the next one.
    const std::string out = fuzz::check_source(text).text;
    EXPECT_EQ(out.find("compile_error"), std::string::npos) << out;
    if (std::string_view(text).find(" B") != std::string_view::npos) {
      EXPECT_NE(out.find("E::B"), std::string::npos) << out;
    }
  }
  const std::pair<const char*, const char*> invalid[] = {
      {"enum E { A = f::<u8, (), B }", "unexpected end of input, expected `>`"},
      {"enum E { A = 1 as , B }", "expected type, found `,`"},
      {"enum E { A = , B }", "expected expression, found `,`"},
  };
  for (const auto& [text, message] : invalid) {
    SCOPED_TRACE(text);
    StandaloneResult r = expand_source(text);
    ASSERT_TRUE(r.lexed) << r.lex_error;
    ASSERT_FALSE(r.expansion.ok());
    ASSERT_EQ(r.expansion.diag().kind, DiagKind::CompileError);
    Result<ParsedItem> p = parse_derive_input(r.source.view());
    ASSERT_FALSE(p.ok());
    EXPECT_EQ(p.diag().message, message);
  }
}

// Runs `fn` on a thread whose stack is `bytes` large.
void on_small_stack(size_t bytes, std::function<void()> fn) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, &fn), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attr);
}

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Deep input expands, on a stack far smaller than the compiler's (8 MiB for
// the thread running proc macros): 256 KiB, or 1 MiB under a sanitizer,
// whose frames are several times larger.
TEST(Limits, DeepNestingOnASmallStack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const size_t stack = 1 << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  const size_t stack = 1 << 20;
#else
  const size_t stack = 256 << 10;
#endif
#else
  const size_t stack = 256 << 10;
#endif
  const size_t n = 100000;
  const std::string deep[] = {
      "enum E { V(" + repeat("(", n) + "u8" + repeat(",)", n) + ") }",
      "enum E { V(" + repeat("&", n) + "u8) }",
      "enum E { V(" + repeat("&'a mut *const ", n / 2) + "u8) }",
      "enum E { V(" + repeat("Vec<", n) + "u8" + repeat(">", n) + ") }",
      "enum E { V([" + repeat("[", n) + "u8" + repeat("]", n) + "]) }",
      "enum E { V { f: " + repeat("fn() -> ", n) + "u8 } }",
      "enum E<T = " + repeat("A<", n) + "u8" + repeat(">", n) + "> { V }",
      "enum E<T: " + repeat("Tr<", n) + "u8" + repeat(">", n) + "> { V }",
      "enum E where " + repeat("A<", n) + "u8" + repeat(">", n) + ": Copy { V }",
      "enum E { V = f::<" + repeat("A<", n) + "u8" + repeat(">", n) + ">() }",
      "enum E { V = <" + repeat("<", n) + "T" + repeat(">::X", n) + ">::X }",
      "enum E { V(Box<dyn " + repeat("Fn(", n) + "u8" + repeat(")", n) + ">) }",
      // Re-emitted in the header: groups rebuilt level by level.
      "enum E<T: Tr<" + repeat("(", n) + "u8" + repeat(",)", n) + ">> where " + repeat("[", n) +
          "T" + repeat("; 1]", n) + ": Copy { V }",
      "enum E { V = " + repeat("(", n) + "1" + repeat(")", n) + " }",
      "enum E { #[a" + repeat("(", n) + repeat(")", n) + "] V }",
  };
  for (const std::string& text : deep) {
    SCOPED_TRACE(text.substr(0, 30));
    std::string got;
    on_small_stack(stack, [&] { got = fuzz::check_source(text).text; });
    EXPECT_EQ(got.rfind("impl", 0), 0u) << got.substr(0, 100);
    EXPECT_EQ(got.find("compile_error"), std::string::npos) << got.substr(0, 100);
  }
}

// A generated family of enums, each different, for the reentrancy test.
std::string family_member(int k) {
  std::string s =
      "enum E" + std::to_string(k) + "<'a, T: Clone + 'a> where T: Iterator<Item = u8> {\n";
  for (int v = 0; v < 50 + k; ++v) {
    switch ((v + k) % 4) {
      case 0: s += "  Unit" + std::to_string(v) + ",\n"; break;
      case 1:
        s += "  Τuple" + std::to_string(v) + "(&'a T, [u8; " + std::to_string(k) + "]),\n";
        break;
      case 2: s += "  Named" + std::to_string(v) + " { x: Vec<T>, r#type: fn(u8) -> u8 },\n"; break;
      default: s += "  HTTPServer" + std::to_string(v) + " = f::<u8, u16>(),\n"; break;
    }
  }
  return s + "}\n";
}

// The standalone entry from 8 threads at once, on different inputs, gives
// what it gives serially (CI runs this under ThreadSanitizer too).
TEST(Reentrancy, EightThreadsMatchSerialResults) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 20;
  std::vector<std::string> inputs;
  std::vector<std::string> serial;
  for (int k = 0; k < kThreads; ++k) {
    inputs.push_back(family_member(k));
    serial.push_back(fuzz::check_source(inputs.back()).text);
    ASSERT_EQ(serial.back().rfind("impl", 0), 0u);
  }
  std::vector<std::string> mismatch(kThreads);
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k) {
    threads.emplace_back([&, k] {
      for (int round = 0; round < kRounds; ++round) {
        // Each thread also takes its neighbour's input every other round.
        const int which = round % 2 == 0 ? k : (k + 1) % kThreads;
        const fuzz::Outcome o = fuzz::check_source(inputs[which]);
        if (!o.violation.empty()) mismatch[k] = o.violation;
        if (o.text != serial[which])
          mismatch[k] = "different output for input " + std::to_string(which);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < kThreads; ++k) EXPECT_EQ(mismatch[k], "") << "thread " << k;
}

// One large expansion: 20,000 variants of every shape (run under
// LeakSanitizer by `make sanitize` and under valgrind by `make leakcheck`).
TEST(Scale, LargeExpansion) {
  std::string s = "pub enum Big<'a, T> {\n";
  const int n = 20000;
  for (int v = 0; v < n; ++v) {
    switch (v % 3) {
      case 0: s += "V" + std::to_string(v) + ",\n"; break;
      case 1: s += "V" + std::to_string(v) + "(&'a T, u8),\n"; break;
      default: s += "V" + std::to_string(v) + " { x: T },\n"; break;
    }
  }
  s += "}\n";
  StandaloneResult r = expand_source(s);
  ASSERT_TRUE(r.lexed) << r.lex_error;
  ASSERT_TRUE(r.expansion.ok()) << r.expansion.diag().message;
  const std::string text = tokens_to_string(resolve_tokens(r.expansion.value(), r.source.view()));
  size_t fns = 0;
  for (size_t at = text.find("pub fn "); at != std::string::npos; at = text.find("pub fn ", at + 1))
    ++fns;
  EXPECT_EQ(fns, size_t{n / 3 + 1} + 3 * size_t{n - (n / 3 + 1)});
  EXPECT_NE(text.find("pub fn is_v19998"), std::string::npos);
  EXPECT_NE(text.find("pub fn into_v19999"), std::string::npos);
}

// An enum whose name is `E` and 2^20 `x` and 1,450 tuple variants: 1.4 MB of
// source whose doc texts (three per variant, each naming the enum) come to
// 4.25 GiB, past what the token model's 32-bit offsets address. The derive
// aborts with a message; the offsets once wrapped and gave corrupt output.
// It needs more than 4 GiB of memory: skipped under sanitizers, and by name
// (HugeExpansion.*) where that much is not at hand.
TEST(HugeExpansion, DocTextPast4GiBAborts) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "needs more than 4 GiB; not under a sanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "needs more than 4 GiB; not under a sanitizer";
#endif
#endif
  std::string s = "enum E" + std::string(size_t{1} << 20, 'x') + " {\n";
  for (int v = 0; v < 1450; ++v) s += "    V" + std::to_string(v) + "(u8),\n";
  s += "}\n";
  StandaloneResult r = expand_source(s);
  ASSERT_TRUE(r.lexed) << r.lex_error;
  ASSERT_FALSE(r.expansion.ok());
  EXPECT_EQ(r.expansion.diag().kind, DiagKind::Abort);
  EXPECT_EQ(r.expansion.diag().message, "the expansion is too large: its text would pass 4 GiB");
  EXPECT_EQ(r.expansion.diag().start, Span::of(1));  // the enum's name
}

}  // namespace
}  // namespace quarnel
