// The derive end to end on the standalone path: impl assembly, aborts,
// compile errors, the three emitters and the impl-header generics.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standalone/standalone.h"

namespace quarnel {
namespace {

// Runs Rust item source through expand_source and compares what comes out with literal
// expectations. A successful expansion goes through render, which gives a readable text, the list
// of tokens taken over from the input, and the resolved tokens with their spans. Failures are read
// from the diagnostic: abort_message returns the text of an abort, while parse failures are first
// turned into tokens by compile_error_tokens. Spans are checked as handles into the source's token
// list, so several tests depend on how their input line is numbered.
struct Rendered {
  std::string text;    // the output, doc literals shown as DOC
  std::string copied;  // the tokens copied from the input, in order
  // The resolved tokens unaltered, literals in full, for tests that check spans, spacing or group
  // sizes.
  std::vector<ResolvedToken> tokens;
};

// Expands source, resolves the tokens against the input and derives both strings from them. The
// checks are EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
// function that returns one.
Rendered render(std::string_view source) {
  StandaloneResult r = expand_source(source);
  EXPECT_TRUE(r.lexed) << source << ": " << r.lex_error;
  EXPECT_TRUE(r.expansion.ok()) << source << ": " << r.expansion.diag().message;
  Rendered out;
  out.tokens = resolve_tokens(r.expansion.value(), r.source.view());
  // The doc texts are replaced in a copy, so out.tokens keeps the real ones.
  std::vector<ResolvedToken> shown = out.tokens;
  for (ResolvedToken& t : shown) {
    // Only a literal that the derive made and that is longer than 40 characters counts as a doc.
    // The shortest form qualifies whatever the name: for `U::Zero` it has 54 characters with its
    // quotes. Literals copied from the input stay visible.
    if (t.kind == TokenKind::Literal && !t.copied && t.text.size() > 40) t.text = "DOC";
    // Groups are left out, but their contents follow them in the flat list and are kept: a field
    // type `(u32, i32)` shows up as `u32 , i32`.
    if (t.copied && t.kind != TokenKind::Group) {
      if (!out.copied.empty()) out.copied += ' ';
      out.copied += t.text;
    }
  }
  out.text = tokens_to_string(shown);
  return out;
}

// Returns the message of an expansion that must fail as an abort. Checking the kind as well keeps
// a parse failure, which is a CompileError, from passing for an abort.
std::string abort_message(std::string_view source) {
  StandaloneResult r = expand_source(source);
  EXPECT_TRUE(r.lexed) << source << ": " << r.lex_error;
  EXPECT_FALSE(r.expansion.ok()) << source;
  EXPECT_EQ(r.expansion.diag().kind, DiagKind::Abort) << source;
  return str(r.expansion.diag().message);
}

TEST(Derive, EmptyEnumIsThreeTokens) {
  Rendered r = render("enum Empty {}");
  ASSERT_EQ(r.tokens.size(), 3u);
  EXPECT_EQ(r.tokens[0].text, "impl");
  EXPECT_FALSE(r.tokens[0].copied);
  EXPECT_TRUE(r.tokens[0].span.is_call_site());
  EXPECT_EQ(r.tokens[1].text, "Empty");
  EXPECT_TRUE(r.tokens[1].copied);
  EXPECT_EQ(r.tokens[2].kind, TokenKind::Group);
  EXPECT_EQ(r.tokens[2].delimiter, Delimiter::Brace);
  // A group is one token, not an opening and a closing one, and extent counts the tokens inside
  // it. Zero means empty braces, which is why the whole impl makes three tokens.
  EXPECT_EQ(r.tokens[2].extent, 0u);
  EXPECT_TRUE(r.tokens[2].span.is_call_site());
}

// The displayed name keeps its raw prefix, as in `r#Foo`, and takes in neither the attributes and
// visibility before it nor the generics and where clause after it.
TEST(Derive, NonEnumsAbortWithTheirDisplayedName) {
  const std::pair<const char*, const char*> cases[] = {
      {"struct Point { x: i32 }", "Point is not an enum"},
      {"struct Unit;", "Unit is not an enum"},
      {"struct Pair(u8, u8);", "Pair is not an enum"},
      {"union Bits { a: u8 }", "Bits is not an enum"},
      {"struct r#Foo;", "r#Foo is not an enum"},
      {"#[derive(Quarnel)] pub(crate) struct G<T: Clone = u8> where T: Copy { t: T }",
       "G is not an enum"},
  };
  for (const auto& [source, message] : cases) EXPECT_EQ(abort_message(source), message) << source;
}

// An abort carries the tree it concerns, for a backend that can show it
// there: a refused method name at its variant, anything else at the name.
TEST(Derive, AbortsPointAtWhatTheyConcern) {
  // Each source is paired with the text of the tree the abort must point at. That text has no raw
  // prefix, so `r#Bits` is found as `Bits`. The accepted variants `Fine` and `Ok` come first, so a
  // span that merely names the first variant fails.
  const std::pair<const char*, const char*> cases[] = {
      {"#[derive(Quarnel)] pub struct Point { x: i32 }", "Point"},
      {"union r#Bits { a: u8 }", "Bits"},
      {"enum E { Fine, __(u8) }", "__"},    // `as`, a keyword
      {"enum E { Ok, Über(u8) }", "Über"},  // refused by the backend below
  };
  // A backend that refuses every identifier but plain ASCII ones.
  const IdentMaker ascii_only{[](const void*, String text) {
                                // Both branches spell out Result<Ident>, because a lambda without
                                // a declared return type needs the same type from every return.
                                if (is_plain_ascii_ident(text))
                                  return Result<Ident>(Ident{quarnel::move(text)});
                                // The refusal carries a message and no position, so the span
                                // checked below has to be supplied by the derive.
                                return Result<Ident>(Diag::abort(String("refused")));
                              },
                              nullptr};
  for (const auto& [source, at] : cases) {
    LexResult lexed = lex(source);
    ASSERT_TRUE(lexed.ok) << source;
    // This calls the `quarnel` inside the namespace of the same name, handing it the backend
    // directly instead of going through expand_source. In `quarnel::move` above, the name before
    // `::` still finds the namespace, since that lookup ignores functions.
    const Result<TokenStream> e = quarnel(lexed.source.view(), ascii_only);
    ASSERT_FALSE(e.ok()) << source;
    ASSERT_EQ(e.diag().kind, DiagKind::Abort) << source;
    // Checked before the span is turned into a handle, as a call-site span points at no tree of
    // the input.
    ASSERT_FALSE(e.diag().start.is_call_site()) << source;
    EXPECT_EQ(lexed.source.view().text_of(span_tree(e.diag().start)), at) << source;
    EXPECT_EQ(e.diag().end, e.diag().start) << source;
  }
}

TEST(Derive, AttributesVisibilityAndDiscriminantsChangeNothing) {
  // The baseline is itself derive output, so this test proves only that the two agree. The text as
  // such is pinned in TokenSequences.
  const std::string plain = render("enum E { A, B(u8) }").text;
  EXPECT_EQ(render("/// Docs\n#[repr(u8)] #[allow(x)] pub(crate) enum E {\n"
                   "  /// A variant\n  #[cfg(all())] A = 1 << 2, #[x] B(#[y] pub u8) = { 3 } }")
                .text,
            plain);
}

TEST(Derive, ParseFailuresBecomeCompileErrorsAtTheirSpans) {
  StandaloneResult r = expand_source("enum E { A } fn");
  ASSERT_TRUE(r.lexed) << r.lex_error;
  ASSERT_FALSE(r.expansion.ok());
  ASSERT_EQ(r.expansion.diag().kind, DiagKind::CompileError);
  std::vector<ResolvedToken> t =
      resolve_tokens(compile_error_tokens(r.expansion.diag()), r.source.view());
  // The four are `compile_error`, `!`, the brace group and the literal inside it.
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(tokens_to_string(t), "compile_error!{ \"unexpected token\" }");
  // Every token points at the leftover `fn`: handle 4 (enum E {} A fn).
  const Handle fn = 4;
  // Guards the handle written by hand: if the numbering of the tokens changes, this fails before
  // the span checks mislead.
  ASSERT_EQ(r.source.view().text_of(fn), "fn");
  for (const ResolvedToken& tok : t) {
    EXPECT_FALSE(tok.copied);
    EXPECT_EQ(tok.span, Span::of(fn));
  }
  EXPECT_EQ(t[1].spacing, Spacing::Alone);
  EXPECT_EQ(t[2].delimiter, Delimiter::Brace);

  // Other parse failures: no impl block, only compile_error invocations.
  for (const char* bad : {"enum E { A(u8) B }", "enum", "enum E<T { A }", "fn main() {}"}) {
    // These inputs all lex, because `<` is punctuation and not a delimiter that must be closed. A
    // function is a parse failure here, whereas a struct or union aborts.
    StandaloneResult b = expand_source(bad);
    ASSERT_TRUE(b.lexed) << bad;
    ASSERT_FALSE(b.expansion.ok()) << bad;
    ASSERT_EQ(b.expansion.diag().kind, DiagKind::CompileError) << bad;
    std::string s =
        tokens_to_string(resolve_tokens(compile_error_tokens(b.expansion.diag()), b.source.view()));
    // With a start position of 0, rfind tests for a prefix. The messages themselves are left open.
    EXPECT_EQ(s.rfind("compile_error!{ \"", 0), 0u) << bad << " -> " << s;
    EXPECT_EQ(s.find("impl"), std::string::npos) << s;
  }
}

// Start and end differ in each diagnostic, so swapping them or using one for all four tokens
// fails. No source is needed, as the spans are compared as values.
TEST(Derive, CompileErrorAtTheDiagnosticsSpans) {
  // `compile_error !` at the start, `{ "message" }` at the end.
  const Diag diags[] = {{String("first"), Span::of(1), Span::of(2)},
                        {String("second"), Span::call_site(), Span::close_of(3)}};
  for (const Diag& d : diags) {
    TokenStream s = compile_error_tokens(d);
    ASSERT_EQ(s.tokens().size(), 4u);
    EXPECT_EQ(s.text_of(s.tokens()[0]), "compile_error");
    EXPECT_EQ(span_of(s.tokens()[0]), d.start);
    EXPECT_EQ(span_of(s.tokens()[1]), d.start);
    EXPECT_EQ(span_of(s.tokens()[2]), d.end);
    EXPECT_EQ(span_of(s.tokens()[3]), d.end);
    // The stream holds the bare message. The quotes seen in other tests belong to the resolved
    // literal.
    EXPECT_EQ(s.text_of(s.tokens()[3]), d.message);
  }
}

// The emitted methods of each shape, with the tokens they copy from the input.
struct EmitCase {
  const char* source;
  // Compared to the character, so a change in how tokens_to_string spaces tokens breaks these
  // cases too.
  const char* text;
  // For `enum U { Zero }` this is `U U Zero`: the name after `impl`, then the path `U::Zero`. The
  // method name `is_zero` is created and therefore absent.
  const char* copied;
};

// The cases differ by variant shape. A unit variant gets one `is_` method, the others three
// accessors. No field gives `()`, one field its bare type, several a tuple with a trailing comma.
// Tuple fields are bound to created names, `inner` or `match_0` onwards, while named fields reuse
// their own, copied once in the pattern and once in the result. In the `into_` methods a comma
// follows the first match arm for tuple variants but not for struct variants. A raw `r#type`
// becomes `is_r_type`.
TEST(Emitters, TokenSequences) {
  const EmitCase cases[] = {
      {"enum U { Zero }",
       "impl U {"
       " #[doc = DOC] pub fn is_zero(&self) -> bool { matches!(self, U::Zero) } }",
       "U U Zero"},
      {"enum T { Empty() }",
       "impl T {"
       " #[doc = DOC] pub fn as_empty_mut(&mut self) -> Option<()> { match self { T::Empty() => { Some(()) } _ => None } }"
       " #[doc = DOC] pub fn as_empty(&self) -> Option<()> { match self { T::Empty() => { Some(()) } _ => None } }"
       " #[doc = DOC] pub fn into_empty(self) -> ::core::result::Result<(), Self> { match self { T::Empty() => { Ok(()) }, _ => Err(self) } } }",
       "T T Empty T Empty T Empty"},
      {"enum T { One(Vec<u8>) }",
       "impl T {"
       " #[doc = DOC] pub fn as_one_mut(&mut self) -> Option<&mut Vec<u8> > { match self { T::One(inner) => { Some((inner)) } _ => None } }"
       " #[doc = DOC] pub fn as_one(&self) -> Option<&Vec<u8> > { match self { T::One(inner) => { Some((inner)) } _ => None } }"
       " #[doc = DOC] pub fn into_one(self) -> ::core::result::Result<Vec<u8> , Self> { match self { T::One(inner) => { Ok((inner)) }, _ => Err(self) } } }",
       "T Vec < u8 > T One Vec < u8 > T One Vec < u8 > T One"},
      {"enum T { Three(bool, u32, i64) }",
       "impl T {"
       " #[doc = DOC] pub fn as_three_mut(&mut self) -> Option<(&mut bool, &mut u32, &mut i64,)> { match self { T::Three(match_0, match_1, match_2,) => { Some((match_0, match_1, match_2,)) } _ => None } }"
       " #[doc = DOC] pub fn as_three(&self) -> Option<(&bool, &u32, &i64,)> { match self { T::Three(match_0, match_1, match_2,) => { Some((match_0, match_1, match_2,)) } _ => None } }"
       " #[doc = DOC] pub fn into_three(self) -> ::core::result::Result<(bool, u32, i64,), Self> { match self { T::Three(match_0, match_1, match_2,) => { Ok((match_0, match_1, match_2,)) }, _ => Err(self) } } }",
       "T bool u32 i64 T Three bool u32 i64 T Three bool u32 i64 T Three"},
      {"enum S { Pos {} }",
       "impl S {"
       " #[doc = DOC] pub fn as_pos_mut(&mut self) -> Option<()> { match self { S::Pos { } => { Some(()) } _ => None } }"
       " #[doc = DOC] pub fn as_pos(&self) -> Option<()> { match self { S::Pos { } => { Some(()) } _ => None } }"
       " #[doc = DOC] pub fn into_pos(self) -> ::core::result::Result<(), Self> { match self { S::Pos { } => { Ok(()) } _ => Err(self) } } }",
       "S S Pos S Pos S Pos"},
      {"enum S { One { r#type: (u32, i32) } }",
       "impl S {"
       " #[doc = DOC] pub fn as_one_mut(&mut self) -> Option<&mut (u32, i32)> { match self { S::One { r#type } => { Some((r#type)) } _ => None } }"
       " #[doc = DOC] pub fn as_one(&self) -> Option<&(u32, i32)> { match self { S::One { r#type } => { Some((r#type)) } _ => None } }"
       " #[doc = DOC] pub fn into_one(self) -> ::core::result::Result<(u32, i32), Self> { match self { S::One { r#type } => { Ok((r#type)) } _ => Err(self) } } }",
       "S u32 , i32 S One r#type r#type u32 , i32 S One r#type r#type u32 , i32 S One r#type r#type"},
      {"enum S { Three { one: bool, two: u32, three: i64 } }",
       "impl S {"
       " #[doc = DOC] pub fn as_three_mut(&mut self) -> Option<(&mut bool, &mut u32, &mut i64,)> { match self { S::Three { one, two, three, } => { Some((one, two, three,)) } _ => None } }"
       " #[doc = DOC] pub fn as_three(&self) -> Option<(&bool, &u32, &i64,)> { match self { S::Three { one, two, three, } => { Some((one, two, three,)) } _ => None } }"
       " #[doc = DOC] pub fn into_three(self) -> ::core::result::Result<(bool, u32, i64,), Self> { match self { S::Three { one, two, three, } => { Ok((one, two, three,)) } _ => Err(self) } } }",
       "S bool u32 i64 S Three one two three one two three bool u32 i64 S Three one two three one two three "
       "bool u32 i64 S Three one two three one two three"},
      {"enum r#E { r#type }",
       "impl r#E {"
       " #[doc = DOC] pub fn is_r_type(&self) -> bool { matches!(self, r#E::r#type) } }",
       "r#E r#E r#type"},
  };
  for (const EmitCase& c : cases) {
    Rendered r = render(c.source);
    EXPECT_EQ(r.text, c.text) << c.source;
    // Catches a token that has the right text but was created anew instead of copied from the
    // input.
    EXPECT_EQ(r.copied, c.copied) << c.source;
  }
}

TEST(Emitters, EveryCreatedTokenHasTheCallSiteSpan) {
  // One variant of each shape, so the tokens of all the method kinds are covered.
  Rendered r = render("enum M { Idle, Code(u8), Pos { x: u8 } }");
  for (const ResolvedToken& t : r.tokens) {
    if (!t.copied) EXPECT_TRUE(t.span.is_call_site()) << t.text;
  }
  // Joint only inside multi-character operators and before lifetimes' names.
  for (size_t i = 0; i + 1 < r.tokens.size(); ++i) {
    const ResolvedToken& t = r.tokens[i];
    if (t.kind == TokenKind::Punct && t.spacing == Spacing::Joint) {
      // Pairs the token with its successor in the flat list. The `&` of `&self` or `&mut` must
      // therefore be Alone, since `&self` is not among the accepted pairs.
      const std::string pair = t.text + r.tokens[i + 1].text;
      EXPECT_TRUE(pair == "::" || pair == "->" || pair == "=>") << pair;
    }
  }
}

TEST(Emitters, MixedEnumMethodsInSourceOrderWithDocs) {
  StandaloneResult r = expand_source("enum Mixed { Idle, Code(u8), Pos { x: u8 } }");
  std::vector<ResolvedToken> t = resolve_tokens(r.expansion.value(), r.source.view());
  std::vector<std::string> names, docs;
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i].text == "fn") names.push_back(t[i + 1].text);
    // The input has no literals of its own, so each one found is a doc.
    if (t[i].kind == TokenKind::Literal) docs.push_back(t[i].text);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"is_idle", "as_code_mut", "as_code", "into_code",
                                             "as_pos_mut", "as_pos", "into_pos"}));
  // One doc for each method. It is an ASSERT because the indexing below relies on it; the docs of
  // `Pos` are only counted.
  ASSERT_EQ(docs.size(), 7u);
  EXPECT_EQ(docs[0], "\"Returns true if this is a `Mixed::Idle`, otherwise false\"");
  EXPECT_EQ(docs[1],
            "\"Optionally returns mutable references to the inner fields if this is a "
            "`Mixed::Code`, otherwise `None`\"");
  EXPECT_EQ(docs[2],
            "\"Optionally returns references to the inner fields if this is a `Mixed::Code`, "
            "otherwise `None`\"");
  EXPECT_EQ(docs[3],
            "\"Returns the inner fields if this is a `Mixed::Code`, otherwise returns back the "
            "enum in the `Err` case of the result\"");
}

// Impl headers: enum header in, `impl ... {}` out.
TEST(Generics, HeaderPieces) {
  // The enums have no variants, so the output is the header and empty braces. Parameters after
  // `impl` keep bounds and attributes but lose defaults, and the arguments after the name keep
  // neither: `E<'a, T: Clone = u8>` gives `impl<'a, T: Clone> E<'a, T>`. Lifetimes move to the
  // front, an empty where clause disappears, and so does a `~const` bound.
  const std::pair<const char*, const char*> cases[] = {
      {"enum E {}", "impl E { }"},
      {"enum E<> {}", "impl E { }"},
      {"enum E<T> {}", "impl<T> E<T> { }"},
      {"enum E<T: Clone + Send = u8> {}", "impl<T: Clone + Send> E<T> { }"},
      {"enum E<T: ?Sized> {}", "impl<T: ? Sized> E<T> { }"},
      {"enum E<T:> {}", "impl<T> E<T> { }"},
      {"enum E<'a: 'b, 'b, T: 'a> {}", "impl<'a: 'b, 'b, T: 'a> E<'a, 'b, T> { }"},
      {"enum E<const N: usize = 3> {}", "impl<const N: usize> E<N> { }"},
      {"enum E<T, 'a> {}", "impl<'a, T, > E<'a, T, > { }"},
      {"enum E<'a, T,> {}", "impl<'a, T, > E<'a, T, > { }"},
      {"enum E<#[allow(dead_code)] T> {}", "impl< #[allow(dead_code)] T> E<T> { }"},
      {"enum E<T> where T: Copy, {}", "impl<T> E<T> where T: Copy, { }"},
      {"enum E<T> where {}", "impl<T> E<T> { }"},
      {"enum E where u8: Copy {}", "impl E where u8: Copy { }"},
      {"enum E<'a, 'b> {}", "impl<'a, 'b> E<'a, 'b> { }"},
      {"enum E<T: ~const Tr> {}", "impl<T> E<T> { }"},
      {"enum E<'a, T: Clone = u8> where T: Copy { }",
       "impl<'a, T: Clone> E<'a, T> where T: Copy { }"},
      {"enum E<T, const N: usize, U = T> where for< 'x> T: Fn(& 'x u8), {}",
       "impl<T, const N: usize, U> E<T, N, U> where for<'x> T: Fn(&'x u8), { }"},
      // Groups rebuilt at every level; `..` of return-type notation stays one token pair
      {"enum E<T: Fn(((u8,), [u8; 2]))> where [[T; 2]; N]: Copy, T: Tr<m(..): Send> {}",
       "impl<T: Fn(((u8,), [u8; 2]))> E<T> where [[T; 2]; N]: Copy, T: Tr<m(..): Send> { }"},
  };
  for (const auto& [source, expected] : cases) EXPECT_EQ(render(source).text, expected) << source;
}

TEST(Generics, InsertedCommaHasTheCallSiteSpanOwnCommasTheirs) {
  // enum E<T, 'a>: handles 0 enum, 1 E, 2 <, 3 T, 4 ',', 5 ', 6 a.
  Rendered r = render("enum E<T, 'a> {}");
  // impl < 'a , T , > : the comma after 'a is new, the one after T is the source's.
  std::vector<const ResolvedToken*> commas;
  // Pointers into r.tokens stay valid because the vector is not changed after this.
  for (const ResolvedToken& t : r.tokens) {
    if (t.text == ",") commas.push_back(&t);
  }
  // Two lists, the parameters after `impl` and the arguments after `E`, with two commas each.
  ASSERT_EQ(commas.size(), 4u);
  EXPECT_TRUE(commas[0]->span.is_call_site());
  // `T` keeps the comma that followed it in the source even though it now stands last, so handle 4
  // appears once in each list.
  EXPECT_EQ(commas[1]->span, Span::of(4));
  EXPECT_TRUE(commas[2]->span.is_call_site());
  EXPECT_EQ(commas[3]->span, Span::of(4));

  // The `'` of a lifetime is Joint with the span of the lifetime's own `'`.
  Rendered l = render("enum E<'a> {}");
  ASSERT_GE(l.tokens.size(), 3u);
  EXPECT_EQ(l.tokens[2].text, "'");
  // Here the handles are 0 `enum`, 1 `E`, 2 `<`, 3 `'`, 4 `a`.
  EXPECT_EQ(l.tokens[2].span, Span::of(3));
  EXPECT_EQ(l.tokens[2].spacing, Spacing::Joint);

  // No comma is inserted between lifetimes.
  Rendered two = render("enum E<'a, 'b> {}");
  int created = 0;
  // Adds one for each comma with the call-site span. The source's own comma is still in the output
  // but has its own span.
  for (const ResolvedToken& t : two.tokens) created += t.text == "," && t.span.is_call_site();
  EXPECT_EQ(created, 0);
}

TEST(Generics, VariantsOfGenericEnumsNameTheEnumWithoutArguments) {
  Rendered r = render("enum Kind<'a, T> { Empty, Full(&'a T, T) }");
  // 33 is the length of the expected text, so the two must be changed together.
  EXPECT_EQ(r.text.substr(0, 33), "impl<'a, T> Kind<'a, T> { #[doc =");
  EXPECT_NE(r.text.find("matches!(self, Kind::Empty)"), std::string::npos);
  // The accessor puts its own `&` before the field type, so a field that is already `&'a T`
  // becomes `& &'a T`, two separate tokens.
  EXPECT_NE(r.text.find("Option<(& &'a T, &T,)>"), std::string::npos);
}

}  // namespace
}  // namespace quarnel
