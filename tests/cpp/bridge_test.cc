// The C ABI as the Rust side uses it, with a stand-in for the compiler's
// identifier constructor.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/ffi.h"
#include "standalone/standalone.h"

namespace quarnel {
namespace {

// Records what the core asked for; accepts or refuses everything.
struct FakeCompiler {
  bool accept = true;
  std::vector<std::string> asked;
  uint32_t next_handle = 1000;
};

int fake_ident_new(void* ctx, const char* text, size_t len, uint32_t* handle) {
  auto* c = static_cast<FakeCompiler*>(ctx);
  c->asked.emplace_back(text, len);
  if (!c->accept) return 0;
  *handle = c->next_handle++;
  return 1;
}

struct Outcome {
  int32_t status;
  std::vector<Token> tokens;
  std::string message;
};

Outcome run(std::string_view source, FakeCompiler& compiler) {
  LexResult lexed = lex(source);
  EXPECT_TRUE(lexed.ok) << lexed.message;
  const InputView v = lexed.source.view();
  const quarnel_input in{v.tokens, v.count, v.text, v.text_len};
  quarnel_output out{};
  quarnel_expand(&in, &compiler, fake_ident_new, &out);
  Outcome r{out.status, std::vector<Token>(out.tokens, out.tokens + out.count),
        std::string(out.message, out.message_len)};
  quarnel_output_free(&out);
  EXPECT_EQ(out.owner, nullptr);
  return r;
}

TEST(Bridge, AsciiNamesNeverReachTheCompiler) {
  FakeCompiler c;
  Outcome r = run("enum E { A, B(u8) }", c);
  EXPECT_EQ(r.status, QUARNEL_IMPL_BLOCK);
  EXPECT_TRUE(c.asked.empty());
  EXPECT_FALSE(r.tokens.empty());
}

TEST(Bridge, NonAsciiNamesAreTheCompilersAndComeBackAsItsTrees) {
  FakeCompiler c;
  Outcome r = run("enum E { Über }", c);
  ASSERT_EQ(r.status, QUARNEL_IMPL_BLOCK);
  // All four names are made, in order, though only is_über is emitted.
  EXPECT_EQ(c.asked, (std::vector<std::string>{"as_über", "as_über_mut", "into_über", "is_über"}));
  bool found = false;
  for (const Token& t : r.tokens) found = found || (t.copied && t.ref == 1003);
  EXPECT_TRUE(found) << "is_über is emitted as the compiler's identifier";
}

TEST(Bridge, RefusalAbortsWithTheFirstRefusedNameInDebugForm) {
  FakeCompiler c;
  c.accept = false;
  Outcome r = run("enum E { Ok, Über(u8) }", c);
  EXPECT_EQ(r.status, QUARNEL_ABORT);
  EXPECT_EQ(r.message, "`\"as_über\"` is not a valid identifier");
  EXPECT_TRUE(r.tokens.empty());
  EXPECT_EQ(c.asked.size(), 1u);
}

TEST(Bridge, AbortAndCompileErrorStatuses) {
  FakeCompiler c;
  Outcome abort = run("struct S;", c);
  EXPECT_EQ(abort.status, QUARNEL_ABORT);
  EXPECT_EQ(abort.message, "S is not an enum");
  Outcome error = run("enum E { A } extra", c);
  EXPECT_EQ(error.status, QUARNEL_COMPILE_ERRORS);
  EXPECT_TRUE(error.message.empty());
  ASSERT_EQ(error.tokens.size(), 4u);
  EXPECT_EQ(error.tokens[0].kind, TokenKind::Ident);
}

TEST(Bridge, EmptyInputIsAParseError) {
  FakeCompiler c;
  const quarnel_input in{nullptr, 0, "", 0};
  quarnel_output out{};
  quarnel_expand(&in, &c, fake_ident_new, &out);
  EXPECT_EQ(out.status, QUARNEL_COMPILE_ERRORS);
  EXPECT_EQ(out.count, 4u);  // compile_error ! { "…" }
  quarnel_output_free(&out);
}

}  // namespace
}  // namespace quarnel
