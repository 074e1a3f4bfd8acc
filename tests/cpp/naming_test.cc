// Method names, doc texts and identifier creation.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "naming/method_names.h"
#include "naming/snake_case.h"
#include "standalone/standalone.h"
#include "tokens/ident_maker.h"

namespace quarnel {
namespace {

InputIdent plain(std::string_view text) { return InputIdent{str_of(text), false, kNoHandle}; }
InputIdent raw(std::string_view text) { return InputIdent{str_of(text), true, kNoHandle}; }

// The method of a variant a name belongs to, by its template.
using Method = NameDoc VariantNames::*;
constexpr Method kIsTemplate = &VariantNames::is;
constexpr Method kAsTemplate = &VariantNames::as;
constexpr Method kAsMutTemplate = &VariantNames::as_mut;
constexpr Method kIntoTemplate = &VariantNames::into;

const char* template_of(Method m) {
  if (m == kIsTemplate) return "is_{}";
  if (m == kAsTemplate) return "as_{}";
  if (m == kAsMutTemplate) return "as_{}_mut";
  return "into_{}";
}

struct NameCase {
  const char* variant;
  bool raw;
  Method tmpl;
  const char* expected;
};

// Each row: the variant, its template and the method name it gives.
constexpr NameCase kNameCases[] = {
    {"Two", false, kIsTemplate, "is_two"},
    {"FooBar", false, kAsTemplate, "as_foo_bar"},
    {"TCPServer", false, kAsMutTemplate, "as_tcp_server_mut"},
    {"ABC", false, kIntoTemplate, "into_abc"},
    {"V2", false, kAsMutTemplate, "as_v2_mut"},
    {"Foo2Bar", false, kIsTemplate, "is_foo2_bar"},
    {"Point3D", false, kAsTemplate, "as_point3_d"},
    {"IPv4", false, kAsTemplate, "as_i_pv4"},
    {"XMLDocRef", false, kIntoTemplate, "into_xml_doc_ref"},
    {"A_B", false, kAsMutTemplate, "as_a_b_mut"},
    {"_Private", false, kIsTemplate, "is_private"},
    {"Foo_", false, kAsMutTemplate, "as_foo_mut"},
    {"Über", false, kAsTemplate, "as_über"},
    {"ΟΔΟΣ", false, kIsTemplate, "is_οδος"},
    {"Type", true, kAsMutTemplate, "as_r_type_mut"},
    {"日本", false, kIsTemplate, "is_日_本"},
    {"Foo2bar", false, kAsTemplate, "as_foo2bar"},
    {"A__B", false, kAsTemplate, "as_a_b"},
    {"A_B", false, kAsTemplate, "as_a_b"},
    {"foo_bar", false, kAsTemplate, "as_foo_bar"},
    {"foo_bar", false, kIntoTemplate, "into_foo_bar"},
    {"Σ", false, kIsTemplate, "is_ς"},
    {"ΣΑΣ", false, kIsTemplate, "is_σας"},
    {"aΣb", false, kIsTemplate, "is_a_σb"},
    {"アイ", false, kIsTemplate, "is_アイ"},
    // U+A7CF is unassigned for the word boundaries of 16.0.0: a dropped segment.
    {"Foo\uA7CFBar", false, kAsTemplate, "as_foo_bar"},
    {"\uA7CF", false, kIsTemplate, "is"},
    {"FooBar", false, kAsMutTemplate, "as_foo_bar_mut"},
    {"Foo_Bar", false, kAsMutTemplate, "as_foo_bar_mut"},
    {"Abc", false, kIntoTemplate, "into_abc"},
    {"HTTP2Server", false, kIsTemplate, "is_http2_server"},
    {"__A__", false, kIsTemplate, "is_a"},
    // Full lowercase mapping: U+0130 becomes "i" and a combining dot above.
    {"\u0130x", false, kIsTemplate, "is_i\u0307x"},
    // Titlecase letters are uncased: U+01C5 neither starts nor ends a word.
    {"A\u01C5b", false, kIsTemplate, "is_a\u01C6b"},
    // Word characters other than ASCII letters, digits and `_` join a word as
    // those do: U+203F is ExtendNumLet (WB13a, 13b), U+0663 a digit (WB8, 9).
    {"A\u203FB", false, kAsTemplate, "as_a\u203Fb"},
    {"V2\u203FX", false, kAsTemplate, "as_v2\u203Fx"},
    {"A\u203F\u00C9", false, kIsTemplate, "is_a\u203F\u00E9"},
    {"A\u203F\u0663", false, kIsTemplate, "is_a\u203F\u0663"},
    {"\u203F\u203FA", false, kIsTemplate, "is_\u203F\u203Fa"},
    {"Caf\u00E9", false, kIsTemplate, "is_caf\u00E9"},
    {"X\u0663", false, kIsTemplate, "is_x\u0663"},
    {"V2\u0663", false, kIsTemplate, "is_v2\u0663"},
    {"V2\u00E9", false, kIsTemplate, "is_v2\u00E9"},
};

TEST(MethodName, Table) {
  const IdentMaker idents = standalone_idents();
  for (const NameCase& c : kNameCases) {
    const InputIdent variant = c.raw ? raw(c.variant) : plain(c.variant);
    const MethodsUsed used = c.tmpl == kIsTemplate ? MethodsUsed::Is : MethodsUsed::AsAndInto;
    Result<VariantNames> names = variant_names(idents, plain("E"), variant, used);
    ASSERT_TRUE(names.ok()) << c.variant << " " << template_of(c.tmpl) << ": "
                            << names.diag().message;
    const Ident& name = (names.value().*c.tmpl).name;
    EXPECT_EQ(name.text, c.expected) << c.variant << " with " << template_of(c.tmpl);
    EXPECT_FALSE(name.raw);
    EXPECT_EQ(name.handle, kNoHandle);
  }
}

// Text the conversion sees beyond identifier shapes: word boundaries of
// punctuation, spaces and emoji.
TEST(SnakeCase, Text) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"_", ""},
      {"#$%", ""},
      {"foo bar", "foo_bar"},
      {"foo-Bar", "foo_bar"},
      {"a.b", "a.b"},             // one segment (MidNumLet between letters)
      {"3.14", "3.14"},           // one segment (MidNum between digits)
      {"can't", "can't"},         // one segment (the apostrophe between letters)
      {"a:B", "a:_b"},            // one segment: ":" is uncased, "a" sets lower
      {"x\u0301Y", "x\u0301_y"},  // the mark attaches to "x" (WB4)
      {"\U0001F600Foo", "foo"},
      {"Ⅻ", "ⅻ"},  // Nl, uppercase, kept
      {"²", "²"},  // No, kept
  };
  for (const auto& c : cases) EXPECT_EQ(snake_case_text(c.text), c.expected) << c.text;
}

// Random identifiers; `alphabet` holds single-byte characters and `extra`
// longer UTF-8 sequences that may stand anywhere.
std::vector<std::string> corpus(uint32_t seed, std::string_view alphabet,
                                const std::vector<std::string_view>& extra, size_t count) {
  // Each text is 1 to 14 picks long.
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::string s;
    const size_t len = 1 + rng() % 14;
    for (size_t k = 0; k < len; ++k) {
      const size_t pick = rng() % (alphabet.size() + extra.size());
      if (pick < alphabet.size()) {
        s += alphabet[pick];
      } else {
        s += extra[pick - alphabet.size()];
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

TEST(SnakeCase, AsciiNamesGiveLowercaseWordsAndSingleUnderscores) {
  const std::string_view ident_chars =
      "ABCXYZabcxyz0189____";  // few letters, many underscores: more collisions with rules
  for (const std::string& v : corpus(7, ident_chars, {}, 20000)) {
    for (Method m : {kAsTemplate, kAsMutTemplate, kIntoTemplate, kIsTemplate}) {
      std::string filled(template_of(m));
      filled.replace(filled.find("{}"), 2, v);
      const std::string out = str(snake_case_text(str_of(filled)));
      ASSERT_FALSE(out.empty());
      EXPECT_NE(out.front(), '_') << filled;
      EXPECT_NE(out.back(), '_') << filled;
      EXPECT_EQ(out.find("__"), std::string::npos) << filled;
      for (char ch : out) {
        ASSERT_TRUE((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_')
            << filled << " -> " << out;
      }
    }
  }
}

// Doc texts name the enum and the variant as written, unconverted.
TEST(DocText, FillsEnumAndVariantUnconverted) {
  const IdentMaker idents = standalone_idents();
  Result<VariantNames> two =
      variant_names(idents, plain("UnitVariants"), plain("Two"), MethodsUsed::AsAndInto);
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(two.value().is.doc, "Returns true if this is a `UnitVariants::Two`, otherwise false");
  Result<VariantNames> type =
      variant_names(idents, plain("Kind"), raw("Type"), MethodsUsed::AsAndInto);
  ASSERT_TRUE(type.ok());
  EXPECT_EQ(type.value().as.doc,
            "Optionally returns references to the inner fields if this is a `Kind::r#Type`, "
            "otherwise `None`");
  // A value holding "{}" is not filled again.
  Result<VariantNames> braces =
      variant_names(idents, plain("{}"), plain("X"), MethodsUsed::AsAndInto);
  ASSERT_TRUE(braces.ok());
  EXPECT_EQ(braces.value().is.doc, "Returns true if this is a `{}::X`, otherwise false");
}

// Accepts everything and keeps the order of the names asked for; refuses one
// text when told to.
struct RecordingIdents {
  std::string refuse;
  mutable std::vector<std::string> seen;

  static Result<Ident> make(const void* ctx, String text) {
    const auto* self = static_cast<const RecordingIdents*>(ctx);
    self->seen.push_back(str(text));
    if (text == self->refuse) return Diag::abort(concat("refused ", text));
    return Ident{std::move(text), false, 7};
  }
  IdentMaker maker() const { return IdentMaker{&RecordingIdents::make, this}; }
};

TEST(VariantNames, AllEightInOrder) {
  RecordingIdents idents;
  Result<VariantNames> names =
      variant_names(idents.maker(), plain("UnitVariants"), plain("Two"), MethodsUsed::AsAndInto);
  ASSERT_TRUE(names.ok());
  const VariantNames& n = names.value();
  EXPECT_EQ(idents.seen, (std::vector<std::string>{"as_two", "as_two_mut", "into_two", "is_two"}));
  EXPECT_EQ(n.as.name.text, "as_two");
  EXPECT_EQ(n.as.name.handle, 7u);  // the backend's identifier is kept
  EXPECT_EQ(n.as_mut.name.text, "as_two_mut");
  EXPECT_EQ(n.into.name.text, "into_two");
  EXPECT_EQ(n.is.name.text, "is_two");
  EXPECT_EQ(n.as.doc,
            "Optionally returns references to the inner fields if this is a "
            "`UnitVariants::Two`, otherwise `None`");
  EXPECT_EQ(n.as_mut.doc,
            "Optionally returns mutable references to the inner fields if this is a "
            "`UnitVariants::Two`, otherwise `None`");
  EXPECT_EQ(n.into.doc,
            "Returns the inner fields if this is a `UnitVariants::Two`, otherwise returns back "
            "the enum in the `Err` case of the result");
  EXPECT_EQ(n.is.doc, "Returns true if this is a `UnitVariants::Two`, otherwise false");
}

TEST(VariantNames, FirstRefusalAborts) {
  RecordingIdents idents{"into_two"};
  Result<VariantNames> names =
      variant_names(idents.maker(), plain("E"), plain("Two"), MethodsUsed::AsAndInto);
  ASSERT_FALSE(names.ok());
  EXPECT_EQ(names.diag().message, "refused into_two");
  EXPECT_EQ(idents.seen, (std::vector<std::string>{"as_two", "as_two_mut", "into_two"}));
}

// A name that converts to a keyword is refused before any backend sees it,
// in the words of a refused identifier, when a method of the variant bears
// it. Only "as_{}" can give one: the other templates always keep a second
// word ("mut") or begin with a word that is no keyword ("into", "is"), and no
// keyword holds an underscore.
TEST(VariantNames, KeywordNamesAbort) {
  // "__": nothing is left after "as"; "_\u00B7": the middle dot is a segment
  // of its own, without a letter, and is dropped.
  for (const char* variant : {"__", "___", "_\u00B7"}) {
    {
      RecordingIdents idents;
      Result<VariantNames> names =
          variant_names(idents.maker(), plain("E"), plain(variant), MethodsUsed::AsAndInto);
      ASSERT_FALSE(names.ok()) << variant;
      EXPECT_EQ(names.diag().message, "`\"as\"` is not a valid identifier") << variant;
      EXPECT_TRUE(idents.seen.empty()) << variant;
    }
    // A unit variant's `is_…` is no keyword; its unused `as` is no error.
    RecordingIdents idents;
    Result<VariantNames> names =
        variant_names(idents.maker(), plain("E"), plain(variant), MethodsUsed::Is);
    ASSERT_TRUE(names.ok()) << variant;
    EXPECT_EQ(names.value().is.name.text, "is");
  }
  // Near misses keep their names.
  for (const InputIdent& variant :
       {plain("As"), plain("_As"), plain("Is"), plain("Mut"), plain("Fn"), raw("__")}) {
    RecordingIdents idents;
    EXPECT_TRUE(variant_names(idents.maker(), plain("E"), variant, MethodsUsed::AsAndInto).ok())
        << str(variant.text);
    EXPECT_EQ(idents.seen.size(), 4u) << str(variant.text);
  }
}

TEST(Idents, PlainAscii) {
  const struct {
    const char* text;
    bool plain;
  } cases[] = {
      {"_", true},   {"a", true},    {"_a1", true}, {"Foo_Bar9", true}, {"", false},
      {"1a", false}, {"a-b", false}, {"é", false},  {"a b", false},     {"r#a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_plain_ascii_ident(c.text), c.plain) << c.text;
}

TEST(Idents, StandaloneMake) {
  const struct {
    std::string_view text;
    const char* error;  // nullptr: accepted unchanged
  } cases[] = {
      {"as_foo_mut", nullptr},
      {"_", nullptr},
      {"über", nullptr},
      {"a\u0301b", nullptr},  // a combining mark continues an identifier
      {"\u65E5\u672C", nullptr},
      {"A\u0307", nullptr},  // not normalized: kept as given
      {"", "Ident is not allowed to be empty; use Option<Ident>"},
      {"0", "Ident cannot be a number; use Literal instead"},
      {"123", "Ident cannot be a number; use Literal instead"},
      {"1abc", "\"1abc\" is not a valid Ident"},
      {"12_", "\"12_\" is not a valid Ident"},
      {"a-b", "\"a-b\" is not a valid Ident"},
      {"\u0663", "\"\u0663\" is not a valid Ident"},  // a digit, not ASCII
      {"\u0301ab", "\"\\u{301}ab\" is not a valid Ident"},
      {"a\u200Bb", "\"a\\u{200b}b\" is not a valid Ident"},
      {"say \"hi\"\t", "\"say \\\"hi\\\"\\t\" is not a valid Ident"},
      {"it's\\", "\"it's\\\\\" is not a valid Ident"},
      {std::string_view("a\0b", 3), "\"a\\0b\" is not a valid Ident"},
  };
  const IdentMaker idents = standalone_idents();
  for (const auto& c : cases) {
    Result<Ident> id = idents.make(String(str_of(c.text)));
    if (c.error == nullptr) {
      ASSERT_TRUE(id.ok()) << c.text << ": " << id.diag().message;
      EXPECT_EQ(id.value().text, c.text);
      EXPECT_FALSE(id.value().raw);
      EXPECT_EQ(id.value().handle, kNoHandle);
    } else {
      ASSERT_FALSE(id.ok()) << c.text;
      EXPECT_EQ(id.diag().message, c.error);
    }
  }
}

}  // namespace
}  // namespace quarnel
