// Parser tests: items lexed from source text, parsed, and checked through
// dump_item; types checked to come back as exactly the trees written; errors
// checked for message and place.
//
// In fixtures, `$( ... )` stands for a macro fragment: the lexed parenthesis
// group becomes a Delimiter::None group and the `$` is dropped.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parse/parser.h"
#include "parse_dump.h"
#include "standalone/lexer.h"
#include "standalone/standalone.h"
#include "standalone/token_text.h"

namespace quarnel {
namespace {

// Turns every `$` followed by a parenthesis group into a None group.
void make_fragments(LexedSource& src) {
  // `old` refers to `src.tokens` itself, so the results are built in separate vectors and moved in
  // at the end. `src.text` stays untouched, which keeps the tokens' text offsets valid.
  const std::vector<InputToken>& old = src.tokens;
  std::vector<bool> drop(old.size(), false);
  // Tokens lie in one flat array: a group is followed directly by its contents, and its `extent`
  // counts the tokens inside it at whatever depth. In `[$(u8); $(N)]` the bracket group has extent
  // 7: `$`, the group, `u8`, `;`, `$`, the group, `N`.
  bool any = false;
  // Writing the bound as `i + 1 < old.size()` keeps `old[i + 1]` in range and also copes with an
  // empty token list, where `old.size() - 1` would wrap round.
  for (size_t i = 0; i + 1 < old.size(); ++i) {
    if (old[i].kind == TokenKind::Punct && src.text[old[i].text_off] == '$' &&
        old[i + 1].kind == TokenKind::Group &&
        old[i + 1].flags == static_cast<uint8_t>(Delimiter::Parenthesis)) {
      drop[i] = true;
      any = true;
    }
  }
  // Leaving early matters for more than the copy. The loop below sums over the contents of each
  // group, so 100000 nested groups, as in the depth tests, would cost about five thousand million
  // steps. Those texts hold no `$` and stop here.
  if (!any) return;
  std::vector<InputToken> tokens;
  std::vector<SourceSpan> spans;
  for (size_t i = 0; i < old.size(); ++i) {
    if (drop[i]) continue;
    InputToken t = old[i];
    if (t.kind == TokenKind::Group) {
      // A dropped `$` directly before this group marks it as a fragment. Its contents stay where
      // they are and just the delimiter changes, so the parser sees a None group around the same
      // trees.
      if (i > 0 && drop[i - 1]) t.flags = static_cast<uint8_t>(Delimiter::None);
      uint32_t dropped_inside = 0;
      // The extent must shrink by the number of `$` tokens removed within the group, nested ones
      // included, or the group would swallow tokens that come after it. For `[$(u8); $(N)]` two
      // are dropped, so 7 becomes 5.
      for (size_t j = i + 1; j <= i + old[i].extent; ++j) dropped_inside += drop[j];
      t.extent -= dropped_inside;
    }
    // Token and span are pushed together, because the two vectors are parallel: the span of token
    // n is entry n.
    tokens.push_back(t);
    spans.push_back(src.spans[i]);
  }
  src.tokens = std::move(tokens);
  src.spans = std::move(spans);
}

// A parsed item refers to its tokens by handle, that is by position in the token list, so a result
// can be read only together with the source it was parsed from. The two are therefore returned as
// one value.
struct Parsed {
  LexedSource src;
  ParseResult result;
};

// Lexes, rewrites the fragments, then parses. The rewriting has to come before the parse, because
// dropping `$` tokens renumbers the handles that the parser records.
Parsed parse_text(std::string_view text) {
  LexResult lexed = lex(text);
  // EXPECT is used because a gtest ASSERT returns without a value and so cannot stand in a
  // function that returns `Parsed`. After a lexing failure the test is marked failed and the parse
  // still runs.
  EXPECT_TRUE(lexed.ok) << "lexing failed: " << lexed.message;
  Parsed p{std::move(lexed.source), {}};
  make_fragments(p.src);
  p.result = parse_derive_input(p.src.view());
  return p;
}

// Streamed after assertions on `ok`, so a rejected fixture shows the parser's message instead of a
// bare false.
std::string first_error(const ParseResult& r) { return r.ok ? "(no error)" : str(r.error.message); }

// ---------------------------------------------------------------------------
// Items

struct ItemCase {
  const char* text;
  // Brackets in the dump show where a parameter's bounds were split: `T: Copy + ?Sized` gives `T:
  // [Copy] + [? Sized]`, while where predicates are printed without them. An empty list differs
  // from an absent one: `struct S<>;` gives `generics=<>` and `struct S;` gives nothing. A None
  // group inside a type is printed as `$(...)`.
  const char* dump;
};

// Inputs that must be accepted. A dump shows what was kept, so text that is read past, such as a
// default, a discriminant or a visibility, is checked by its absence and by the parts after it
// still being right. In `B = 1 + 2 * 3, C` the proof is that `C` comes out as the next variant.
const ItemCase kItems[] = {
    // Struct, union and enum shapes; a struct's or a union's body is read
    // and not kept
    {"struct S;", "struct S"},
    {"struct S {}", "struct S"},
    {"struct S();", "struct S"},
    {"struct Point { x: i32, pub y: i32, }", "struct Point"},
    {"struct Pair(pub u8, u16,);", "struct Pair"},
    {"union U { a: u8, b: f32 }", "union U"},
    {"enum r#Type { V { r#type: u8, r#fn: r#async::X } }",
     "enum r#Type variants=[V:named(r#type: u8, r#fn: r#async::X)]"},
    {"enum E {}", "enum E variants=[]"},
    {"enum Shape<T> { Empty, Circle(T), Rect { w: u32, h: u32 }, }",
     "enum Shape generics=<T> variants=[Empty:unit, Circle:unnamed(T), Rect:named(w: u32, h: u32)]"},
    {"enum E { A(), B {}, C(u8,), D { x: u8, } }",
     "enum E variants=[A:unnamed(), B:named(), C:unnamed(u8), D:named(x: u8)]"},
    // Field default values are read past
    {"enum E { V { a: u8 = 3, b: Vec<u8> = Vec::new(), c: Vec<u8>= vec![1, 2] } }",
     "enum E variants=[V:named(a: u8, b: Vec<u8>, c: Vec<u8>)]"},
    // Modifier words before a field's name
    {"enum E { A { unsafe x: u8, pub unsafe y: unsafe fn(), #[a] unsafe $(z): u8 }, B(unsafe fn()) }",
     "enum E variants=[A:named(x: u8, y: unsafe fn(), z: u8), B:unnamed(unsafe fn())]"},

    // Attributes
    {"#[derive(Debug)] #[doc = \"x\"] pub enum E { #[default] A, #[a] #[b] B(#[c] u8, pub u16), "
     "C { #[serde(skip)] pub(crate) a: u8, #[cfg(x)] b: u8 } }",
     "enum E variants=[A:unit, B:unnamed(u8, u16), C:named(a: u8, b: u8)]"},
    {"#[derive(Debug)] pub struct S { #[serde(skip)] pub(crate) a: u8 }", "struct S"},

    // Visibility
    {"pub(crate) enum E { V { pub(self) a: u8, pub(super) b: u8, pub(in crate::m) c: u8, crate d: u8, e: u8 } }",
     "enum E variants=[V:named(a: u8, b: u8, c: u8, d: u8, e: u8)]"},
    {"crate struct S;", "struct S"},
    {"pub(in super::super) enum E { pub A, pub(crate) B(u8) }",
     "enum E variants=[A:unit, B:unnamed(u8)]"},
    // In a tuple field `pub (...)` is a visibility only for the restricted forms
    {"enum E { V(pub (u8, u16), pub(crate) u8, crate::X, pub (crate::Y), pub(self) (u8)) }",
     "enum E variants=[V:unnamed((u8, u16), u8, crate::X, (crate::Y), (u8))]"},

    // Discriminants: anything up to the next comma
    {"#[repr(u8)] enum E { A = 1, B = 1 + 2 * 3, C = { const X: u8 = 4; X }, D = (1 | 2) & 3, "
     "E = f(), F = -1, G = !0, H = X as u8, I = a < b }",
     "enum E variants=[A:unit, B:unit, C:unit, D:unit, E:unit, F:unit, G:unit, H:unit, I:unit]"},
    {"enum E { A(u8) = 3, B { x: u8 } = 4, }", "enum E variants=[A:unnamed(u8), B:named(x: u8)]"},
    // Closures, whose parameter lists hold commas of this level
    {"enum D { A = |x: u8, y: u8| x, B = || 1, C = move |a, (b, c): (u8, u8),| -> Vec<u8, X> { a }, "
     "E = a || |x, y| x | y, F = |x: Map<u8, u16>, Foo::<u8, u16> { y }: T| x, G = for<'a> |x: &'a u8, y| x, "
     "H = async move |a, b| a, I = |x: u8| |y, z| y, J = return |a, b| a, K = x.await | y, L }",
     "enum D variants=[A:unit, B:unit, C:unit, E:unit, F:unit, G:unit, H:unit, I:unit, J:unit, K:unit, L:unit]"},

    // Keywords of later editions are identifiers in edition 2015, as names
    // and as path segments
    {"enum async<try: await::Tr + async + async Fn()> where dyn: async::Tr { async, await(dyn::X, dyn, dyn<u8>), "
     "try { dyn: async::try::X, async: Box<dyn Tr + await::Tr> }, dyn(&'a dyn for<'x> Tr<'x>, dyn (Tr), dyn 'a) }",
     "enum async generics=<try: [await::Tr] + [async] + [async Fn()]> where=[dyn: async::Tr] variants=[async:unit, "
     "await:unnamed(dyn::X, dyn, dyn<u8>), try:named(dyn: async::try::X, "
     "async: Box<dyn Tr + await::Tr>), dyn:unnamed(&'a dyn for<'x> Tr<'x>, dyn (Tr), "
     "dyn 'a)]"},
    // Lifetime parameters
    {"struct S<'a, 'b: 'a, 'c: 'a + 'b +, 'd:>(&'a u8);",
     "struct S generics=<'a, 'b: ['a], 'c: ['a] + ['b] +, 'd:>"},
    {"struct S<>;", "struct S generics=<>"},
    // Type parameter bounds, each up to its `+` outside angle brackets
    {"struct S<T: Copy + ?Sized, U: Iterator<Item = u8> + 'static, V: Tr<Assoc: Bound>, "
     "W: Fn(u8, u16) -> u32, X: for<'a> Tr<'a>, Y: (Tr) + (?Sized), Z: ?for<'a> Tr>;",
     "struct S generics=<T: [Copy] + [? Sized], U: [Iterator<Item = u8>] + ['static], "
     "V: [Tr<Assoc: Bound>], W: [Fn(u8, u16) -> u32], X: [for<'a> Tr<'a>], "
     "Y: [(Tr)] + [(? Sized)], Z: [? for<'a> Tr]>"},
    {"struct S<T: ::std::fmt::Debug + a::Tr<u8, Item = Vec<u8>> + FnMut() + async Fn(), U: Copy +>;",
     "struct S generics=<T: [::std::fmt::Debug] + [a::Tr<u8, Item = Vec<u8>>] + [FnMut()] + "
     "[async Fn()], U: [Copy] +>"},
    // `->` in a bound closes no angle bracket
    {"struct S<F: Fn() -> u8 + Send, G: Tr<Out = fn() -> u8>, H: FnOnce(u8) -> Box<dyn Fn() -> u8>>;",
     "struct S generics=<F: [Fn() -> u8] + [Send], G: [Tr<Out = fn() -> u8>], "
     "H: [FnOnce(u8) -> Box<dyn Fn() -> u8>]>"},
    // Syntax the parser does not know is carried whole: return-type notation
    {"struct S<T: Tr<m(..): Send> + Copy, U> where T::m(..): Send;",
     "struct S generics=<T: [Tr<m(..): Send>] + [Copy], U> where=[T::m(..): Send]"},
    // Defaults are passed over; empty bound lists kept
    {"struct S<T = u8, U: = Vec<u8>, V: Copy = (), W: Tr<u8> = Box<dyn Tr<u8>>,>;",
     "struct S generics=<T, U:, V: [Copy], W: [Tr<u8>],>"},
    {"struct S<r#T, r#U: r#Tr>;", "struct S generics=<r#T, r#U: [r#Tr]>"},
    // Const parameters
    {"struct S<const N: usize, const M: i32 = -1, const K: usize = { 1 + 2 }, const L: usize = N, "
     "const B: bool = true, const Z: u8 = 3, const P: usize = a::P>;",
     "struct S generics=<const N: usize, const M: i32, const K: usize, "
     "const L: usize, const B: bool, const Z: u8, const P: usize>"},
    // Attributes on parameters
    {"struct S<#[allow(dead_code)] T, #[cfg(x)] 'a, #[a] #[b] const N: u8>;",
     "struct S generics=<#[allow(dead_code)] T, #[cfg(x)] 'a, #[a] #[b] const N: u8>"},
    // `~const` and friends: the parameter keeps no bound
    {"struct S<T: ~const Tr + Copy = u8, U: Copy, V: const Tr, W: [const] Tr, X: Copy + ~const Tr, "
     "Y: ?Sized + for<'a> ~const Tr<'a>>;",
     "struct S generics=<T:, U: [Copy], V:, W:, X:, Y:>"},

    // Where clauses
    {"struct S<T> where T: Copy, 'a: 'b + 'c, for<'x> F: Fn(&'x u8), Vec<T>: Clone, "
     "<T as Tr>::X: Copy + ?Sized, T: { x: T }",
     "struct S generics=<T> where=[T: Copy, 'a: 'b + 'c, for<'x> F: Fn(&'x u8), "
     "Vec<T>: Clone, <T as Tr>::X: Copy + ? Sized, T:]"},
    {"struct S where {}", "struct S where=[]"},
    {"enum E<T> where T: Copy, {}", "enum E generics=<T> where=[T: Copy,] variants=[]"},
    {"enum E<T> where F: Fn() -> u8, G: Tr<fn() -> u8> { A }",
     "enum E generics=<T> where=[F: Fn() -> u8, G: Tr<fn() -> u8>] variants=[A:unit]"},
    {"struct S<T>(T) where T: Copy;", "struct S generics=<T> where=[T: Copy]"},
    {"struct S<T>(T) where;", "struct S generics=<T> where=[]"},
    {"struct S<T> where T: Copy;", "struct S generics=<T> where=[T: Copy]"},
    {"union U<T> where T: Copy, T: Clone, { a: T }",
     "union U generics=<T> where=[T: Copy, T: Clone,]"},
    {"enum E<T> where T: Iterator<Item = u8>, [T; 3]: Copy, (T, u8): Clone { V(T) }",
     "enum E generics=<T> where=[T: Iterator<Item = u8>, [T; 3]: Copy, (T, u8): Clone] variants=[V:unnamed(T)]"},

    // Macro fragments
    {"$(pub(crate)) enum $(Name) { V { $(pub) x: $(Vec<u8>), $() y: u8 } }",
     "enum Name variants=[V:named(x: $(Vec<u8>), y: u8)]"},
    {"enum E<T: $(Tr) + Copy, const N: usize = $(3)> { V($(u8), $(pub) u16, $() u32, $(crate) u64) }",
     "enum E generics=<T: [$(Tr)] + [Copy], const N: usize> variants=[V:unnamed($(u8), u16, u32, u64)]"},
    {"$(#[a] pub struct S(u8);)", "struct S"},
    {"enum E where $(Vec<u8>): Copy { $(A) = $(1 + 2), B($(u8)) }",
     "enum E where=[$(Vec<u8>): Copy] variants=[A:unit, B:unnamed($(u8))]"},
    // `$l:lifetime` fragments, wherever a lifetime goes
    {"enum E<$('a), $('b): $('a) + 'c, T: $('a)> where $('a): $('b), &$('a) T: Tr<$('b)> "
     "{ A(&$('a) mut T, dyn Tr + $('b)) }",
     "enum E generics=<'a, 'b: [$('a)] + ['c], T: [$('a)]> where=[$('a): $('b), &$('a) T: Tr<$('b)>] "
     "variants=[A:unnamed(&$('a) mut T, dyn Tr + $('b))]"},
};

// The trace names the fixture in any failure, including a lexing failure inside `parse_text`. A
// parse that fails ends the loop at that fixture, since its item is not worth dumping; a wrong
// dump is reported and the loop goes on.
TEST(Parser, ParsesItems) {
  for (const ItemCase& c : kItems) {
    SCOPED_TRACE(c.text);
    Parsed p = parse_text(c.text);
    ASSERT_TRUE(p.result.ok) << first_error(p.result);
    // Success must also leave the error empty, so a message from an alternative that was tried and
    // given up may not remain.
    EXPECT_TRUE(p.result.error.message.empty());
    EXPECT_EQ(dump_item(p.result.item, p.src.view()), c.dump);
  }
}

// Handles the emitters rely on: names, fields, commas.
TEST(Parser, RecordsHandles) {
  // The handle sums below rest on this exact text and on the flat token order, so changing the
  // fixture means checking the offsets again.
  Parsed p = parse_text("pub enum r#E<'a, T: Tr<'a>,> { A(u8), B { x: u8 }, C }");
  ASSERT_TRUE(p.result.ok) << first_error(p.result);
  const InputView in = p.src.view();
  const ParsedItem& item = p.result.item;
  EXPECT_EQ(item.kind, BodyKind::Enum);
  // The name's text leaves out the `r#` prefix, and `raw` records that it was there. The token
  // itself reads `E` as well, as the handle check shows.
  EXPECT_EQ(item.name.text, "E");
  EXPECT_TRUE(item.name.raw);
  EXPECT_EQ(in.text_of(item.name.handle), "E");
  EXPECT_TRUE(in.is_punct(item.generics.lt, '<'));
  EXPECT_TRUE(in.is_punct(item.generics.gt, '>'));
  ASSERT_EQ(item.generics.params.size(), 2u);
  const ParsedParam& lt = item.generics.params[0];
  EXPECT_EQ(lt.kind, ParsedParam::Kind::Lifetime);
  EXPECT_TRUE(in.is_punct(lt.quote, '\''));
  // A lifetime is two tokens, the quote punct and then the identifier, so the name's handle is one
  // past the quote.
  EXPECT_EQ(lt.quote + 1, lt.name.handle);
  EXPECT_TRUE(in.is_punct(lt.comma, ','));
  const ParsedParam& ty = item.generics.params[1];
  EXPECT_TRUE(in.is_punct(ty.colon, ':'));
  EXPECT_TRUE(in.is_punct(ty.comma, ','));
  // The comma after `T: Tr<'a>` is a trailing one. It is recorded on the last parameter, and the
  // next token is the closing `>` of the list, not the `>` of `Tr<'a>`.
  EXPECT_EQ(ty.comma + 1, item.generics.gt);

  const Vec<ParsedVariant>& v = item.variants;
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].shape, VariantShape::Unnamed);
  ASSERT_EQ(item.fields_of(v[0]).size(), 1u);
  EXPECT_EQ(item.fields_of(v[0])[0].name.handle, kNoHandle);  // a tuple field has no name
  // From the name `A` at handle n, the parenthesis group is n + 1 and its first tree, `u8`, is n +
  // 2. The braces after `B` put the field name `x` at the same distance.
  EXPECT_EQ(item.fields_of(v[0])[0].ty.begin, v[0].name.handle + 2);
  EXPECT_EQ(v[1].shape, VariantShape::Named);
  ASSERT_EQ(item.fields_of(v[1]).size(), 1u);
  EXPECT_EQ(item.fields_of(v[1])[0].name.text, "x");
  EXPECT_EQ(item.fields_of(v[1])[0].name.handle, v[1].name.handle + 2);
  EXPECT_EQ(v[2].shape, VariantShape::Unit);
  EXPECT_TRUE(item.fields_of(v[2]).empty());
}

// ---------------------------------------------------------------------------
// Types: each must be taken whole, as the very trees written, in every place
// a type stands.

const char* const kTypes[] = {
    // Paths
    "u8",
    "a::b::C",
    "::a::b",
    "crate::x::Y",
    "self::x",
    "super::super::x",
    "Self",
    "Self::Assoc",
    "r#async::r#X",
    "Vec<u8>",
    "Vec<Vec<u8>>",
    "Vec<Vec<Vec<u8>>>",
    "Result<u8, u16>",
    "HashMap<String, Vec<(u8, u16)>>",
    "Foo<'a, u8, N, {N + 1}, 3, -1, true, 'static>",
    "Foo<'_>",
    "Tr<Item = u8>",
    "Tr<Item = Vec<u8>, Other = u8>",
    "Tr<Assoc: Copy + 'a>",
    "Tr<Gat<'a> = u8>",
    "Tr<Gat<u8>: Copy>",
    "Tr<N = 3>",
    "Vec::<u8>",
    "a::<u8>::b",
    "a::b::<u8, u16>",
    "Box<dyn Fn(u8, u16) -> u32>",
    "Box<dyn FnMut()>",
    "a::Fn(A) -> B",
    "Fn(A,) -> (A, B)",
    // Qualified paths
    "<T as Tr>::X",
    "<T>::X",
    "<Vec<T> as a::Tr<u8>>::X::Y",
    "<<T as A>::B as C>::D",
    "<T as Tr<Item = u8>>::X<u8>",
    "<[u8]>::X",
    "<&T>::X",
    // References and pointers
    "&u8",
    "&'a u8",
    "&'a mut T",
    "&mut T",
    "&&T",
    "&&'a mut &T",
    "&'static str",
    "*const T",
    "*mut T",
    "*const *mut u8",
    "&*const u8",
    "&[u8]",
    "&dyn Tr",
    "&(dyn Tr + Send)",
    "&mut dyn for<'a> Fn(&'a u8)",
    // Slices, arrays, tuples, parentheses
    "[u8]",
    "[u8; 4]",
    "[u8; N]",
    "[u8; { N + 1 }]",
    "[[u8; 2]; 3]",
    "[u8; size_of::<u64>()]",
    "[u8; 2 * N]",
    "()",
    "(u8,)",
    "(u8, u16)",
    "(u8, u16,)",
    "(u8)",
    "((u8))",
    "((), ())",
    // Function pointers
    "fn()",
    "fn(u8) -> u8",
    "unsafe extern \"C\" fn(u8, ...)",
    "extern fn()",
    "extern \"C\" fn()",
    "unsafe fn()",
    "for<'a> fn(&'a u8) -> &'a u8",
    "for<'a, 'b> unsafe fn(&'a u8, &'b u8)",
    "fn(x: u8, _: u16) -> (u8, u16)",
    "fn() -> !",
    "fn(#[a] u8)",
    "fn(fn(u8) -> u8) -> fn()",
    "fn(a::B)",
    "Option<fn() -> u8>",
    // impl and dyn
    "impl Trait",
    "impl Trait + 'a",
    "impl Fn(u8) -> u8 + Send",
    "impl for<'a> Tr<'a>",
    "impl ?Sized + Tr",
    "impl Tr + use<'a, T>",
    "impl Iterator<Item = impl Copy>",
    "dyn Trait",
    "dyn Trait + Send + 'a",
    "dyn for<'a> Fn(&'a u8)",
    "dyn 'a + Tr",
    "dyn Tr +",
    "dyn (Tr) + Send",
    "Box<dyn Tr<X = fn(u8) -> Box<dyn Tr2>> + Send>",
    "(dyn Tr + Send)",
    // Bare trait objects
    "Trait + Send",
    "for<'a> Tr<'a>",
    "for<'a> Tr<'a> + Send",
    "a::Tr<u8> + 'static",
    // Never, inferred, macros
    "!",
    "_",
    "Vec<_>",
    "m!(a b c)",
    "a::m![x; 3]",
    "m!{x}",
    "Vec<m!()>",
    "::m!(x)",
    // Macro fragments
    "$(Vec<u8>)",
    "Vec<$(u8)>",
    "$(Tr) + Send",
    "&$(u8)",
    "[$(u8); $(N)]",
    "&$('a) u8",
    "&$('a) mut $(u8)",
    "Cow<$('a), str>",
    "dyn Tr + $('a)",
    "fn(&$('a) u8) -> &$('a) u8",
};

// The trees [begin, end) of `in` equal, one by one, all trees of `want`.
void expect_same_trees(const InputView& in, TreeRange got, const InputView& want) {
  // Both sides must have the same length before the loop, which indexes them in step. The count
  // covers nested tokens too. ASSERT leaves just this helper, so the calling test continues with
  // its other checks.
  ASSERT_EQ(got.end - got.begin, want.count);
  for (size_t i = 0; i < want.count; ++i) {
    const InputToken& a = in.at(got.begin + i);
    const InputToken& b = want.at(static_cast<Handle>(i));
    EXPECT_EQ(a.kind, b.kind) << "tree " << i;
    // A punct's spacing depends on what follows; the last one's on the context.
    if (a.kind != TokenKind::Punct || i + 1 < want.count) {
      // For a group this compares the delimiter, so `(u8)` cannot pass for `[u8]`. The exemption
      // above is needed for a type such as `Vec<u8>`, whose last `>` is followed by a comma in the
      // tuple fixture and by nothing when lexed alone.
      EXPECT_EQ(a.flags, b.flags) << "tree " << i;
    }
    // Equal extents at equal positions mean equal nesting, so the flat walk compares whole trees
    // without recursion.
    EXPECT_EQ(a.extent, b.extent) << "tree " << i;
    EXPECT_EQ(in.text_of(got.begin + i), want.text_of(static_cast<Handle>(i))) << "tree " << i;
  }
}

// Each type is lexed alone as the reference, then parsed in several places that end it
// differently: at the end of a group, at a comma between fields, and at a comma inside angle
// brackets.
TEST(Parser, KeepsTypesWhole) {
  for (const char* type : kTypes) {
    SCOPED_TRACE(type);
    LexResult alone = lex(type);
    ASSERT_TRUE(alone.ok) << alone.message;
    // The reference needs the same rewriting that `parse_text` applies. Without it `Vec<$(u8)>`
    // would keep its `$` here and the token counts would differ. The view is taken afterwards
    // because the rewriting replaces the token vectors.
    make_fragments(alone.source);
    const InputView want = alone.source.view();

    // A named field, ending at the end of the group.
    Parsed named = parse_text(std::string("enum E { V { f: ") + type + " } }");
    ASSERT_TRUE(named.result.ok) << first_error(named.result);
    ASSERT_EQ(named.result.item.fields.size(), 1u);
    expect_same_trees(named.src.view(), named.result.item.fields[0].ty, want);

    // A tuple field, ending at a comma.
    Parsed tuple = parse_text(std::string("enum E { V(") + type + ", u8) }");
    ASSERT_TRUE(tuple.result.ok) << first_error(tuple.result);
    // The count catches a type cut short as well as one that runs on. With `Result<u8, u16>` a
    // split at the inner comma would give three fields, and a type that swallowed the outer comma
    // would give one.
    ASSERT_EQ(tuple.result.item.fields.size(), 2u);
    expect_same_trees(tuple.src.view(), tuple.result.item.fields[0].ty, want);

    // A const parameter's type inside `<...>`, ending at a comma, and a
    // type parameter's default before it.
    Parsed param = parse_text(std::string("enum E<X = ") + type + ", const N: " + type + ", Y> {}");
    ASSERT_TRUE(param.result.ok) << first_error(param.result);
    // The default of `X` is not recorded, so the count of three is what shows it was skipped to
    // the right comma. For `fn() -> u8` this also requires that the `>` of `->` does not close the
    // parameter list.
    ASSERT_EQ(param.result.item.generics.params.size(), 3u);
    expect_same_trees(param.src.view(), param.result.item.generics.params[1].const_type, want);
  }
}

// ---------------------------------------------------------------------------
// Errors

// Where a diagnostic points: "end" = the end of the input; "close X" = the
// closing delimiter of the first group opened by X; otherwise the first tree
// rendered as that text (a group as its opening delimiter), "#2" for the
// second such tree.
Span locate(const InputView& in, std::string_view where) {
  // An error at the end of the whole input has no tree to point at, and the tests expect the
  // call-site span for it. An error at the end of a group is written as "close X" instead.
  if (where == "end") return Span::call_site();
  bool close = false;
  if (where.substr(0, 6) == "close ") {
    close = true;
    where.remove_prefix(6);
  }
  int nth = 1;
  // The test `hash > 0` lets a plain "#" name the punct itself, as the `#![allow(x)]` case needs.
  // In ",#2" the mark is at index 1, so the place is the second comma. The number is a single
  // digit.
  if (size_t hash = where.rfind('#'); hash != std::string_view::npos && hash > 0) {
    nth = where[hash + 1] - '0';
    where = where.substr(0, hash);
  }
  // Handles run in source order with a group before its contents, so the first match is the
  // outermost or leftmost one.
  for (Handle h = 0; h < in.count; ++h) {
    std::string_view text = in.text_of(h);
    // A group is matched by its opening delimiter. `Invisible::Marked` gives a None group a
    // visible form, which is how the table can name a fragment as "$(".
    if (in.at(h).kind == TokenKind::Group)
      text = opening_delimiter(in.delimiter(h), Invisible::Marked);
    // The counter goes down only on a text match, because `&&` stops before `--nth` otherwise. For
    // "struct#2" the first `struct` takes it from 2 to 1 and the second to 0.
    if (text == where && --nth == 0) return close ? Span::close_of(h) : Span::of(h);
  }
  // A place that matches no tree fails the test here; otherwise the returned call-site span could
  // be mistaken for a correct "end".
  ADD_FAILURE() << "no tree " << where;
  return Span::call_site();
}

struct ErrorCase {
  const char* text;
  const char* message;
  // `start` and `end` use the notation of `locate`. They differ when a diagnostic covers several
  // trees, as `#![allow(x)]` does from `#` to `[`.
  const char* start;
  const char* end;  // nullptr: the same as start
};

// Struct and union bodies are not kept in the item but are still checked, which is why `struct S {
// x: }` belongs here. Input that runs out inside a group is reported at that group's closing
// delimiter, so `$(struct S)` points at "close $(" where the bare `struct S` points at "end".
const ErrorCase kErrors[] = {
    // Item level
    {"", "unexpected end of input, expected one of `struct`, `enum` or `union`", "end", nullptr},
    {"fn f() {}", "expected one of `struct`, `enum` or `union`, found keyword `fn`", "fn", nullptr},
    {"pub trait T {}", "expected one of `struct`, `enum` or `union`, found keyword `trait`",
     "trait", nullptr},
    {"struct S; x", "unexpected token", "x", nullptr},
    {"struct S {} struct T;", "unexpected token", "struct#2", nullptr},
    {"struct S(u8); ;", "unexpected token", ";#2", nullptr},
    {"#![allow(x)] struct S;", "inner attributes are not allowed here", "#", "["},
    {"#allow struct S;", "expected `[`, found `allow`", "allow", nullptr},
    {"struct { }", "expected identifier, found `{`", "{", nullptr},
    {"struct fn;", "expected identifier, found keyword `fn`", "fn", nullptr},
    {"struct _;", "expected identifier, found `_`", "_", nullptr},
    {"struct", "unexpected end of input, expected identifier", "end", nullptr},
    {"struct S", "unexpected end of input, expected one of `<`, `where`, `{`, `(` or `;`", "end",
     nullptr},
    {"struct S(u8)", "unexpected end of input, expected `where` or `;`", "end", nullptr},
    {"struct S(u8) where T: Copy", "unexpected end of input, expected `,` or `;`", "end", nullptr},
    {"struct S(u8) {}", "expected `where` or `;`, found `{`", "{", nullptr},
    {"enum E;", "expected `<`, `where` or `{`, found `;`", ";", nullptr},
    {"union U(u8);", "expected `<`, `where` or `{`, found `(`", "(", nullptr},
    {"struct $(S<T>);", "expected identifier, found a macro fragment", "$(", nullptr},
    {"$(struct S;) x", "expected one of `struct`, `enum` or `union`, found a macro fragment", "$(",
     nullptr},
    {"$(struct S)", "unexpected end of input, expected one of `<`, `where`, `{`, `(` or `;`",
     "close $(", nullptr},
    {"$(x) struct S;", "expected one of `struct`, `enum` or `union`, found a macro fragment", "$(",
     nullptr},

    // Generics
    {"struct S<T;", "expected `,` or `>`, found `;`", ";", nullptr},
    {"struct S<T", "unexpected end of input, expected `,` or `>`", "end", nullptr},
    {"struct S<1>;", "expected identifier, found `1`", "1", nullptr},
    {"struct S<const N>;", "expected `:`, found `>`", ">", nullptr},
    {"struct S<T = >;", "expected type, found `>`", ">", nullptr},
    {"struct S<#[a]>;", "expected identifier, found `>`", ">", nullptr},

    // Fields and variants
    {"struct S { x: }", "unexpected end of input, expected type", "close {", nullptr},
    {"struct S { x u8 }", "expected `:`, found `u8`", "u8", nullptr},
    {"struct S { x: u8,, }", "expected identifier, found `,`", ",#2", nullptr},
    {"struct S { pub }", "unexpected end of input, expected identifier", "close {", nullptr},
    {"struct S { #[a] }", "unexpected end of input, expected identifier", "close {", nullptr},
    {"struct S { x: u8 = }", "unexpected end of input, expected expression", "close {", nullptr},
    {"struct S(pub);", "unexpected end of input, expected type", "close (", nullptr},
    {"enum E { A B }", "expected `,`, found `B`", "B", nullptr},
    {"enum E { A = }", "unexpected end of input, expected expression", "close {", nullptr},
    {"enum E { A = , B }", "expected expression, found `,`", ",", nullptr},
    {"enum E { A = |x: u8 }", "unexpected end of input, expected `,` or `|`", "close {", nullptr},
    {"enum E { A(u8) B }", "expected `,`, found `B`", "B", nullptr},
    {"enum E { 1 }", "expected identifier, found `1`", "1", nullptr},

};

// The checks are EXPECTs, so one wrong diagnostic does not hide those of later fixtures. Message
// and both ends of the span are compared separately.
TEST(Parser, ReportsErrors) {
  for (const ErrorCase& c : kErrors) {
    SCOPED_TRACE(c.text);
    Parsed p = parse_text(c.text);
    const InputView in = p.src.view();
    EXPECT_FALSE(p.result.ok);
    const Diag& d = p.result.error;
    EXPECT_EQ(d.message, c.message);
    Span start = locate(in, c.start);
    Span end = locate(in, c.end ? c.end : c.start);
    EXPECT_EQ(d.start.bits(), start.bits()) << "start";
    EXPECT_EQ(d.end.bits(), end.bits()) << "end";
  }
}

// ---------------------------------------------------------------------------
// Nesting: the parser does not descend into types, so any depth is read, on
// no more stack than a shallow item.

struct NestCase {
  const char* name;
  // `lead` is written once, while `open` and `close` are repeated once per level around `core`.
  const char* lead;
  const char* open;
  const char* core;
  const char* close;
};

// With depth 2, "arrays" gives `[[u8; 1]; 1]`, "qualified paths" gives `<<u8>::X>::X` and
// "parenthesized bounds" gives `impl ((Tr))`. An empty `close` is for prefixes such as `&`, which
// have nothing to shut.
const NestCase kNesting[] = {
    {"tuples", "", "(", "u8", ")"},
    {"references", "", "&", "u8", ""},
    {"mutable references", "", "&'a mut ", "u8", ""},
    {"pointers", "", "*const ", "u8", ""},
    {"generic arguments", "", "A<", "u8", ">"},
    {"slices", "", "[", "u8", "]"},
    {"arrays", "", "[", "u8", "; 1]"},
    {"fn returns", "", "fn() -> ", "u8", ""},
    {"fn parameters", "", "fn(", "u8", ")"},
    {"qualified paths", "", "<", "u8", ">::X"},
    {"trait objects", "", "Box<dyn Tr<", "u8", ">>"},
    {"bound arguments", "", "impl Tr<X: Tr<", "u8", ">>"},
    {"parenthesized bounds", "impl ", "(", "Tr", ")"},
    {"returns in arguments", "", "Box<dyn Fn() -> ", "u8", ">"},
};

// The closers need no reversing, since each level uses the same string.
std::string nested(const NestCase& c, int depth) {
  std::string s = c.lead;
  for (int i = 0; i < depth; ++i) s += c.open;
  s += c.core;
  for (int i = 0; i < depth; ++i) s += c.close;
  return s;
}

// At 100000 levels, a parser that called itself once per level would need that many stack frames.
// The angle bracket cases also test the counting of `<` and `>`, which are plain puncts and not
// groups.
TEST(Parser, ReadsAnyDepth) {
  for (const NestCase& c : kNesting) {
    SCOPED_TRACE(c.name);
    Parsed p = parse_text("enum E { V(" + nested(c, 100000) + ", u8) }");
    ASSERT_TRUE(p.result.ok) << first_error(p.result);
    // The first field is the whole nest, the second the `u8` after it.
    ASSERT_EQ(p.result.item.fields.size(), 2u);
    const InputView in = p.src.view();
    const TreeRange ty = p.result.item.fields[0].ty;
    // The range is half open, so its end is the handle of the tree after the type. Finding the
    // separating comma there shows that the nest was neither cut short nor overrun.
    EXPECT_TRUE(in.is_punct(ty.end, ','));
    EXPECT_TRUE(in.is_ident(p.result.item.fields[1].ty.begin, "u8"));
  }
}

TEST(Parser, ReadsAnyDepthInGenericsAndWhere) {
  std::string deep_args;
  for (int i = 0; i < 100000; ++i) deep_args += "A<";
  deep_args += "u8";
  for (int i = 0; i < 100000; ++i) deep_args += ">";
  // Here the nesting is in the parameter lists of `for` binders. Two levels would read `T: for<U:
  // for<U: Tr> Tr> Tr`.
  std::string deep_binders = "T: ";
  for (int i = 0; i < 100000; ++i) deep_binders += "for<U: ";
  deep_binders += "Tr";
  for (int i = 0; i < 100000; ++i) deep_binders += "> Tr";
  // A null dump leaves just the counts and names to be checked, for texts whose deep part is kept
  // and would have to be spelled out in full. Where the deep part is a default it is not kept, so
  // a short dump can be given.
  const std::pair<std::string, const char*> texts[] = {
      {"enum E<T = " + deep_args + ", U> {}", "enum E generics=<T, U> variants=[]"},
      {"enum E<T: " + deep_args + " + Copy, U> {}", nullptr},
      {"enum E<const N: usize = " + deep_args + ", U> {}",
       "enum E generics=<const N: usize, U> variants=[]"},
      {"enum E where " + deep_args + ": Copy, u8: Copy {}", nullptr},
      {"enum E<" + deep_binders + ", U> {}", nullptr},
  };
  for (const auto& [text, dump] : texts) {
    // The texts run to hundreds of thousands of characters, so the trace shows just enough of the
    // start to tell them apart.
    SCOPED_TRACE(text.substr(0, 40));
    Parsed p = parse_text(text);
    ASSERT_TRUE(p.result.ok) << first_error(p.result);
    if (dump) EXPECT_EQ(dump_item(p.result.item, p.src.view()), dump);
    const ItemGenerics& g = p.result.item.generics;
    // The recorded `where` keyword tells the two kinds of fixture apart. Either way there must be
    // exactly two entries, the deep one and the small one after it, so the deep one has to end at
    // its own comma.
    if (g.where_kw != kNoHandle) {
      ASSERT_EQ(g.predicates.size(), 2u);
    } else {
      ASSERT_EQ(g.params.size(), 2u);
      EXPECT_EQ(g.params[1].name.text, "U");
    }
  }
  // The deep bound is one bound, the `Copy` after it another.
  Parsed p = parse_text("enum E<T: " + deep_args + " + Copy> {}");
  ASSERT_TRUE(p.result.ok) << first_error(p.result);
  // If the closing `>` tokens were miscounted, `+ Copy` would be taken as part of the deep bound
  // and the list would hold one entry. The next check finds `Copy` at the start of the second
  // bound, so the `+` belongs to neither range's beginning.
  ASSERT_EQ(p.result.item.generics.bounds.size(), 2u);
  EXPECT_TRUE(p.src.view().is_ident(p.result.item.generics.bounds[1].tokens.begin, "Copy"));
}

}  // namespace
}  // namespace quarnel
