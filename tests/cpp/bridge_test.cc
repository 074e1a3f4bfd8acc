// The C ABI as the Rust side uses it, with a stand-in for the compiler's
// identifier constructor.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "abi/quarnel_abi.h"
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
  std::vector<quarnel_token> tokens;
  std::string message;
};

Outcome run(std::string_view source, FakeCompiler& compiler) {
  LexResult lexed = lex(source);
  EXPECT_TRUE(lexed.ok) << lexed.message;
  const InputView v = lexed.source.view();
  const quarnel_input in{v.tokens, v.count, v.text, v.text_len};
  quarnel_output out{};
  quarnel_expand(&in, &compiler, fake_ident_new, &out);
  Outcome r{out.status, std::vector<quarnel_token>(out.tokens, out.tokens + out.count),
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
  for (const quarnel_token& t : r.tokens) found = found || (t.copied && t.ref == 1003);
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
  EXPECT_EQ(kind_of(error.tokens[0]), TokenKind::Ident);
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

// The impl header as the compiler receives it: the output of the C ABI with
// every copy read back from the input tree it names, as the bridge hands
// back the compiler's own tree (spacing included), as text (token_text.h:
// two punctuation characters are apart unless the first is Joint). The input
// is lexed with the compiler's spacing: Joint when another punctuation
// character follows at once. `<` and `&` are written against a following
// `'` or `&` whatever their spacing: the header makes each of them Alone.
std::string header_as_compiled(std::string_view source) {
  LexResult lexed = lex(source);
  EXPECT_TRUE(lexed.ok) << lexed.message;
  const InputView v = lexed.source.view();
  const quarnel_input in{v.tokens, v.count, v.text, v.text_len};
  FakeCompiler compiler;
  quarnel_output out{};
  quarnel_expand(&in, &compiler, fake_ident_new, &out);
  EXPECT_EQ(out.status, QUARNEL_IMPL_BLOCK) << source;
  std::vector<ResolvedToken> t = resolve_tokens(*static_cast<const TokenStream*>(out.owner), v);
  quarnel_output_free(&out);
  // Up to the body, the group that ends the output.
  size_t body = 0;
  while (body < t.size() &&
         !(t[body].kind == TokenKind::Group && body + 1 + t[body].extent == t.size())) {
    body = body + 1 + (t[body].kind == TokenKind::Group ? t[body].extent : 0);
  }
  t.resize(body);
  for (const ResolvedToken& p : t) {
    if (p.kind == TokenKind::Punct && !p.copied && (p.text == "<" || p.text == "&")) {
      EXPECT_EQ(p.spacing, Spacing::Alone) << source;
    }
  }
  return tokens_to_string(t);
}

// Every punctuation of the header follows the token model, whatever the
// spacing of the input: one character Alone; `::`, `->` and `...` Joint but
// the last; the `'` of a lifetime Joint. Copied punctuation would keep the
// input's spacing (`,` before `>`, `<` before `#` and `>` before `>` are
// Joint in the input).
TEST(Bridge, HeaderPunctuationFollowsTheTokenModel) {
  ASSERT_EQ(lex("<'a,>").source.view().spacing(3), Spacing::Joint);  // the input's `,`
  const std::pair<const char*, const char*> cases[] = {
      {"enum G<'a,> { A }", "impl<'a, > G<'a, >"},
      {"enum G<#[allow(dead_code)] T> { A }", "impl< #[allow(dead_code)] T> G<T>"},
      {"enum G<T: for<'x> Tr<'x>> { A }", "impl<T: for<'x> Tr<'x> > G<T>"},
      {"enum G<'a: 'b+, 'b, T: ?Sized+'a+> { A }",
       "impl<'a: 'b + , 'b, T: ? Sized + 'a + > G<'a, 'b, T>"},
      {"enum G<const N: [u8;2], T: Tr<{N}>,> { A }",
       "impl<const N: [u8; 2], T: Tr<{ N }> , > G<N, T, >"},
      {"enum G<T> where T: Fn(&'static u8)->Vec<Vec<u8>>, for<'x> &'x T: ::std::ops::Add<<T as Tr>::X>, {}",
       "impl<T> G<T> where T: Fn(&'static u8) -> Vec<Vec<u8> > , for<'x> &'x T: ::std::ops::Add< <T as Tr> ::X> ,"},
      {"enum G<F> where F: Copy+Into<unsafe extern \"C\" fn(u8, ...)->u8>, {}",
       "impl<F> G<F> where F: Copy + Into<unsafe extern \"C\" fn(u8, ...) -> u8> ,"},
  };
  for (const auto& [source, header] : cases)
    EXPECT_EQ(header_as_compiled(source), header) << source;
}

// The layout of the ABI's structs, as a text states it: each struct's size
// and its fields' offsets in order.
struct Layout {
  size_t size = 0;
  std::vector<size_t> offsets;
  bool operator==(const Layout& o) const { return size == o.size && offsets == o.offsets; }
};

std::string read_source(const std::string& path) {
  std::ifstream in(std::string(QUARNEL_SOURCE_DIR) + "/" + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// "12", "W", "3 * W", "2 * QUARNEL_ABI_W": W is the size of a pointer.
size_t layout_number(const std::string& e) {
  std::smatch m;
  if (std::regex_match(e, m, std::regex(R"(\s*(?:(\d+)\s*\*\s*)?(W|QUARNEL_ABI_W)\s*)"))) {
    return (m[1].matched ? std::stoul(m[1]) : 1) * sizeof(void*);
  }
  return std::stoul(e);
}

// The header's assertions, which the C and C++ compilers check against the
// structs.
std::map<std::string, Layout> header_layouts() {
  const std::string h = read_source("src/abi/quarnel_abi.h");
  std::map<std::string, Layout> out;
  const std::regex line(
      R"(QUARNEL_ABI_ASSERT\((sizeof|offsetof)\((quarnel_\w+)(?:, \w+)?\) == ([^)]+)\);)");
  for (std::sregex_iterator it(h.begin(), h.end(), line), end; it != end; ++it) {
    Layout& l = out[(*it)[2]];
    ((*it)[1] == "sizeof" ? l.size : l.offsets.emplace_back()) = layout_number((*it)[3]);
  }
  return out;
}

// The bridge's abi_struct! declarations, which rustc checks against its
// structs.
std::map<std::string, Layout> rust_layouts() {
  const std::string r = read_source("bridge/src/lib.rs");
  std::map<std::string, Layout> out;
  const std::regex block(
      R"(/// `(quarnel_\w+)`\.\s*(?:#\[[^\]]*\]\s*)*struct \w+, size ([^,]+), \{([^}]*)\})");
  const std::regex field(R"(\w+: [^=]+ = ([^,]+),)");
  for (std::sregex_iterator it(r.begin(), r.end(), block), end; it != end; ++it) {
    Layout& l = out[(*it)[1]];
    l.size = layout_number((*it)[2]);
    const std::string fields = (*it)[3];
    for (std::sregex_iterator f(fields.begin(), fields.end(), field); f != end; ++f) {
      l.offsets.push_back(layout_number((*f)[1]));
    }
  }
  return out;
}

// Each side asserts its own structs at compile time against the layout it
// states; here the two statements are one. A struct changed in the header
// and its assertions, but not in the bridge, fails this test.
TEST(Bridge, TheRustSideStatesTheHeadersLayout) {
  const auto header = header_layouts();
  const auto rust = rust_layouts();
  ASSERT_EQ(header.size(), 4u);
  EXPECT_EQ(header.at("quarnel_output").offsets.size(), 8u);
  for (const auto& [name, layout] : header) {
    ASSERT_TRUE(rust.count(name)) << name << " is not declared in bridge/src/lib.rs";
    EXPECT_TRUE(rust.at(name) == layout) << name;
  }
  EXPECT_EQ(rust.size(), header.size());
}

// "3", "0x80000000u", "0x8000_0000": a number of either language.
uint64_t code_number(std::string e) {
  e.erase(std::remove(e.begin(), e.end(), '_'), e.end());
  while (!e.empty() && (e.back() == 'u' || e.back() == 'U')) e.pop_back();
  return std::stoull(e, nullptr, 0);
}

// Every code of the header (a #define with a number) is a constant of the
// bridge of the same name without QUARNEL_, with the same value.
TEST(Bridge, TheRustSideStatesTheHeadersCodes) {
  const std::string h = read_source("src/abi/quarnel_abi.h");
  const std::string r = read_source("bridge/src/lib.rs");
  std::map<std::string, uint64_t> rust;
  const std::regex constant(R"(pub const (\w+): \w+ = ([0-9][0-9a-fA-Fx_]*);)");
  for (std::sregex_iterator it(r.begin(), r.end(), constant), end; it != end; ++it) {
    rust[(*it)[1]] = code_number((*it)[2]);
  }
  const std::regex define(R"(#define QUARNEL_(\w+) ([0-9][0-9a-fA-Fxu]*))");
  size_t codes = 0;
  for (std::sregex_iterator it(h.begin(), h.end(), define), end; it != end; ++it) {
    ++codes;
    const std::string name = (*it)[1];
    ASSERT_TRUE(rust.count(name)) << name << " is not a constant of bridge/src/lib.rs";
    EXPECT_EQ(rust.at(name), code_number((*it)[2])) << name;
  }
  EXPECT_EQ(codes, 16u);
}

}  // namespace
}  // namespace quarnel
