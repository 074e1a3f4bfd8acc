// A small generator of enum definitions driven by fuzz bytes: mostly valid
// Rust (names from a pool of ASCII and non-ASCII words, mutated; random
// generics, where clauses, field types, attributes, discriminants), so that
// the fuzzer reaches the parser's and the emitters' depths instead of the
// lexer's first error.
//
// In strict mode (chosen by the first byte) nothing is mutated and every
// construct is valid Rust syntax: the derive must then give an impl block,
// however deep the generator nested.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarnel::fuzz {

// Turns the fuzz input into a sequence of decisions. It never fails: once the input is used up
// every byte reads as 0, so pick() gives 0 and coin() gives true. The generator relies on this to
// finish any construct it has begun.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : p_(data), n_(size) {}
  uint8_t byte() { return i_ < n_ ? p_[i_++] : 0; }
  // Uses one byte, so the result never exceeds 255 however large k is. A k of 0 returns 0 without
  // using a byte and avoids a modulo by zero.
  size_t pick(size_t k) { return k == 0 ? 0 : byte() % k; }
  // True for about one byte value in one_in: coin(3) holds for 0, 3, 6 and so on.
  bool coin(unsigned one_in = 2) { return pick(one_in) == 0; }
  bool empty() const { return i_ >= n_; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t i_ = 0;
};

// The generated text with what a caller needs to judge the result. The counts let the fuzz target
// predict the number of methods in strict mode: one per unit variant and three per other variant,
// so 2 and 1 give 5.
struct Generated {
  std::string source;
  bool strict = false;
  size_t unit_variants = 0;
  size_t other_variants = 0;
};

// Writes the enum from left to right into g_.source, drawing each choice from the shared Bytes.
// Equal input gives equal output, so a failing input can be replayed. The parameter counters are
// filled by generics() and read by the type writers, which is why the order of calls in run()
// matters.
class EnumGen {
 public:
  explicit EnumGen(Bytes& b) : b_(b) {}

  // An empty input still gives a whole enum: the mode is strict, and the text is "pub enum E {"
  // followed by the closing brace.
  Generated run() {
    // Drawn before anything else because name() and the final noise depend on it. An even first
    // byte selects strict mode.
    g_.strict = b_.coin(2);
    g_.source.clear();
    attrs(/*item=*/true);
    if (b_.coin(3)) out(vis());
    out("enum ");
    out(name(/*variant=*/false));
    generics();
    where_clause();
    out(" {\n");
    const size_t variants = b_.pick(12);
    // Stops early when the input runs out; otherwise the remaining variants would all be built
    // from zero bytes.
    for (size_t i = 0; i < variants && !b_.empty(); ++i) variant();
    out("}\n");
    if (!g_.strict) noise();
    return g_;
  }

 private:
  void out(std::string_view s) { g_.source.append(s); }

  // Uses one byte, so a pool larger than 256 entries would have some that are never chosen.
  template <size_t N>
  std::string_view one_of(const std::string_view (&pool)[N]) {
    return pool[b_.pick(N)];
  }

  std::string name(bool variant) {
    // clang-format off
    static constexpr std::string_view kNames[] = {
        "A",      "Empty",  "Circle", "TCPServer", "IPv4",    "HTTP2Server", "r#Type",
        "r#match", "ΟΔΟΣ",  "日本",   "Straße",    "ǄemoǅX",  "_Private",    "X1_2",
        "Über",   "Ⅷ",     "ＦｕｌｌＷｉｄｔｈ", "ΣΑΣ", "a_b_C", "XMLHttpRequest", "Ωmega",
        "İstanbul", "ﬁLigature", "Ĳssel", "ꞋSaltillo", "Self_", "Crate", "Fn"};
    // Some of these, such as a digit or U+0301, may continue an identifier but not begin one, so
    // the same insertion can be valid inside a name and invalid at its start.
    static constexpr std::string_view kInserts[] = {
        "_", "1", "A", "a", "\u0301", "\u200D", "ß", "Σ", "日", "\u0345", "İ", "ǅ", "__", "\u00B7",
        "\u30FB", "r#", "\u2160", "\U0001D400", "\xEF\xBF\xBD"};
    // clang-format on
    std::string n(one_of(kNames));
    // Tests variant first, so only the enum's own name uses a byte here.
    if (!variant && b_.coin(4)) n = "E";
    if (variant) n += counter_suffix();
    if (!g_.strict && b_.coin(3)) {
      const size_t edits = 1 + b_.pick(3);
      for (size_t k = 0; k < edits; ++k) {
        // Ranges over 0 to n.size(), both included: an insertion at the end appends, while an
        // erase there is moved back to the last byte. The emptiness test below keeps size() - 1
        // from wrapping after earlier edits removed everything.
        const size_t at = b_.pick(n.size() + 1);
        if (b_.coin(3) && !n.empty()) {
          n.erase(at < n.size() ? at : n.size() - 1, 1);  // may split a UTF-8 sequence
        } else {
          n.insert(at, one_of(kInserts));
        }
      }
    }
    return n;
  }

  // Advances for each variant, even when no suffix is written, so no number is written twice.
  // Names without a suffix can still repeat within one enum.
  std::string counter_suffix() {
    ++variant_counter_;
    return b_.coin(3) ? std::to_string(variant_counter_) : std::string();
  }

  std::string vis() {
    // clang-format off
    static constexpr std::string_view kVis[] = {"pub ", "pub(crate) ", "pub(super) ",
                                                "pub(in crate::a) ", "pub(self) "};
    // clang-format on
    return std::string(one_of(kVis));
  }

  // Writes up to two attributes for the item and at most one for a variant or field. Each ends in
  // a newline, which the "///" form needs: without it the code that follows would become part of
  // the comment.
  void attrs(bool item) {
    // clang-format off
    static constexpr std::string_view kAttrs[] = {
        "#[doc = \"text, with a comma\"]\n", "/// A doc comment with `code` and \"quotes\"\n",
        "#[cfg(any())]\n", "#[cfg_attr(feature = \"x\", allow(dead_code))]\n",
        "#[serde(rename = \"a,b\", default)]\n", "/** block doc */\n", "#[allow(unused)]\n",
        "#[repr(u8)]\n"};
    // clang-format on
    const size_t n = b_.pick(item ? 3 : 2);
    for (size_t i = 0; i < n; ++i) out(one_of(kAttrs));
  }

  void generics() {
    if (b_.coin(2)) return;
    out("<");
    // Lifetimes first, then types, then consts (defaults last), as rustc wants.
    const size_t lifetimes = b_.pick(3);
    for (size_t i = 0; i < lifetimes; ++i) {
      out("'l" + std::to_string(i));
      if (i > 0 && b_.coin(2)) out(": 'l0");
      out(", ");
      // Counted only after the parameter is written. Types start after this loop, so their bounds
      // can name every lifetime declared here.
      ++lifetimes_;
    }
    const size_t types = b_.pick(3);
    for (size_t i = 0; i < types; ++i) {
      if (b_.coin(5)) out("#[allow(unused)] ");
      out("T" + std::to_string(i));
      if (b_.coin(2)) {
        out(": ");
        // types_ does not include the current parameter yet, so the bound of T1 can mention T0 but
        // not T1, and the bound of T0 falls back to u8.
        bound(2);
        if (b_.coin(2)) {
          out(" + ");
          bound(2);
        }
        // A trailing plus is valid Rust, as in "T0: Clone +,".
        if (b_.coin(4)) out(" +");
      }
      out(", ");
      ++types_;
    }
    if (b_.coin(3)) {
      out("const N: usize");
      if (b_.coin(2)) out(b_.coin(2) ? " = 3" : " = { 1 + 2 }");
      out(", ");
      has_const_ = true;
    }
    // Each parameter ends in a comma and a space, and two pops remove both. With no parameters the
    // text ends in "<", so nothing is removed and the list becomes "<>".
    if (b_.coin(2) && g_.source.back() == ' ') {
      g_.source.pop_back();
      g_.source.pop_back();
    }
    out(">");
  }

  void where_clause() {
    if (b_.coin(2)) return;
    out(" where ");
    const size_t n = 1 + b_.pick(3);
    for (size_t i = 0; i < n; ++i) {
      if (b_.coin(4)) out("for<'w> ");
      type(2);
      out(": ");
      bound(2);
      // A comma is required between predicates and optional after the last, so the coin is tossed
      // only there.
      if (i + 1 < n || b_.coin(2)) out(", ");
    }
  }

  // depth limits the types nested in the bound. The callers pass 2, so type() starts at 1 and
  // reaches its leaf case one level further down.
  void bound(int depth) {
    switch (b_.pick(8)) {
      case 0: out("Clone"); break;
      case 1: out("?Sized"); break;
      case 2: out("'static"); break;
      case 3:
        out("Iterator<Item = ");
        type(depth - 1);
        out(">");
        break;
      case 4: out("for<'b> Fn(&'b u8) -> &'b u8"); break;
      case 5: out("::core::fmt::Debug"); break;
      case 6: out("(Send)"); break;
      default:
        out("Into<");
        type(depth - 1);
        out(">");
        break;
    }
  }

  // Names only parameters that generics() has declared; with none it returns a concrete type, so
  // no undeclared T0 appears.
  std::string type_param() {
    if (types_ == 0) return "u8";
    return "T" + std::to_string(b_.pick(types_));
  }
  std::string lifetime() {
    if (lifetimes_ == 0) return "'static";
    return "'l" + std::to_string(b_.pick(lifetimes_));
  }

  // Wraps u8 in depth layers of one kind, to test deep recursion. Depth 2 gives "((u8,),)",
  // "&&u8", "Vec<Vec<u8>>" or "[[u8]]". The comma makes each parenthesis a one-element tuple, and
  // a reference has nothing to close.
  void nested(size_t depth) {
    const size_t kind = b_.pick(4);
    for (size_t i = 0; i < depth; ++i)
      out(kind == 0 ? "(" : kind == 1 ? "&" : kind == 2 ? "Vec<" : "[");
    out("u8");
    for (size_t i = 0; i < depth; ++i)
      out(kind == 0 ? ",)" : kind == 1 ? "" : kind == 2 ? ">" : "]");
  }

  // Each recursive call lowers depth, and at 0 only a leaf is written, so recursion ends whatever
  // the input. Names such as Arr are declared nowhere: the text has to be valid syntax, not to
  // type-check.
  void type(int depth) {
    if (depth <= 0) {
      out(b_.coin(2) ? "u8" : type_param());
      return;
    }
    switch (b_.pick(22)) {
      case 0: out("u8"); break;
      case 1: out("String"); break;
      case 2: out(type_param()); break;
      case 3:
        out("Vec<");
        type(depth - 1);
        out(">");
        break;
      case 4:
        out("::std::collections::HashMap<");
        type(depth - 1);
        out(", ");
        type(depth - 1);
        out(">");
        break;
      case 5:
        out("&" + lifetime() + " ");
        type(depth - 1);
        break;
      case 6:
        out("&" + lifetime() + " mut ");
        type(depth - 1);
        break;
      case 7:
        out(b_.coin(2) ? "*const " : "*mut ");
        type(depth - 1);
        break;
      case 8:
        out("(");
        type(depth - 1);
        out(", ");
        type(depth - 1);
        out(b_.coin(2) ? ",)" : ")");
        break;
      case 9: out(b_.coin(2) ? "()" : "(u8,)"); break;
      case 10:
        out("[");
        type(depth - 1);
        out(b_.coin(2) ? "; 4]" : "; { 2 + 3 }]");
        break;
      case 11:
        out("fn(");
        type(depth - 1);
        out(") -> ");
        type(depth - 1);
        break;
      case 12: out("unsafe extern \"C\" fn(u8, ...) -> u8"); break;
      case 13: out("for<'b> fn(&'b u8) -> &'b u8"); break;
      case 14:
        out("Box<dyn Fn(");
        type(depth - 1);
        out(") -> u8 + Send + " + lifetime() + ">");
        break;
      case 15:
        out("<");
        type(depth - 1);
        out(" as IntoIterator>::Item");
        break;
      case 16:
        out("Box<dyn Iterator<Item = ");
        type(depth - 1);
        out("> + 'static>");
        break;
      case 17:
        out("Arr<");
        // N is used only after generics() has declared it; otherwise the argument is a braced
        // expression or a plain literal.
        out(has_const_ && b_.coin(2) ? "N" : b_.coin(2) ? "{ 1 + 2 }" : "3");
        out(">");
        break;
      case 18:
        out("std::marker::PhantomData<fn() -> ");
        type(depth - 1);
        out(">");
        break;
      case 19:
        out("Option<Result<");
        type(depth - 1);
        out(", ::std::io::Error>>");
        break;
      case 20: out("r#type"); break;
      default: {
        // Moderate nesting, or up to a thousand levels (deeper input costs
        // the fuzzer more time than it finds).
        nested(b_.coin(2) ? 60 + b_.pick(40) : 130 + 4 * b_.pick(250));
        break;
      }
    }
  }

  // Many of these have commas or angle brackets outside any delimiter group. In "f::<u8, u16>()"
  // the comma does not end the variant, and in "1 < 2 && 3 > 2" the brackets are comparisons, so
  // the parser has to tell the two apart.
  void discriminant() {
    // clang-format off
    static constexpr std::string_view kExprs[] = {
        "1", "1 + 2", "f::<u8, u16>()", "<T as Tr<u8, u16>>::X", "3 as u8 as isize",
        "(1, 2).0", "{ let x = 1; x }", "-1", "b'a' as isize", "[1, 2][0]",
        "Self::X as isize", "a::b::<u8, u16>::c(1, 2)", "1 << 3", "u8::MAX as isize >> 1",
        "if a < b { 1 } else { 2 }", "N as isize", "<u8 as Into<u16>>::into(1) as isize",
        "x.y::<u8, u16>().z", "1 as Ty<u8, u16>", "1 < 2 && 3 > 2",
        "0x_ffff_ffff_ffff_ffff_ffff_ffff_ffff_ffff_ffff_ffff_ffff_ffff_ffff_ffff_ffff_ffff_ffff",
        "\"a string, with commas\".len() as isize"};
    // clang-format on
    out(" = ");
    out(one_of(kExprs));
  }

  // Writes 0 to 3 fields without the delimiters, which variant() adds. With none it writes no
  // comma either, so "()" stays valid.
  void fields(bool named) {
    const size_t n = b_.pick(4);
    for (size_t i = 0; i < n; ++i) {
      attrs(false);
      if (b_.coin(3)) out(vis());
      if (named) {
        static constexpr std::string_view kFields[] = {"x", "r#type", "größe", "_y", "z9", "self_"};
        out(one_of(kFields));
        // The index keeps field names distinct when the pool gives the same word twice: "x0" and
        // "x1".
        out(std::to_string(i));
        out(": ");
      }
      type(3);
      if (named && b_.coin(6)) {
        out(" = ");
        out(b_.coin(2) ? "f::<u8, u16>()" : "3");
      }
      if (i + 1 < n || b_.coin(2)) out(", ");
    }
  }

  // The shape decides which count goes up, not the number of fields: "A()" counts among
  // other_variants.
  void variant() {
    attrs(false);
    out(name(true));
    switch (b_.pick(3)) {
      case 0: ++g_.unit_variants; break;
      case 1:
        out("(");
        fields(false);
        out(")");
        ++g_.other_variants;
        break;
      default:
        out(" { ");
        fields(true);
        out(" }");
        ++g_.other_variants;
        break;
    }
    if (b_.coin(4)) discriminant();
    out(",\n");
  }

  // Random tokens dropped into the text.
  void noise() {
    // clang-format off
    static constexpr std::string_view kTokens[] = {"<", ">", ",", "::", "'", "#", "(", ")", "{",
                                                   "}", "=", "+", "->", "dyn", "'a", "\"", "r#",
                                                   "as", ";", "$x", "?", "..."};
    // clang-format on
    const size_t n = b_.pick(3);
    for (size_t i = 0; i < n; ++i) {
      // The position is a byte offset and can fall inside a word, a string or a UTF-8 sequence. It
      // is drawn anew for each token, since the text has grown.
      const size_t at = b_.pick(g_.source.size() + 1);
      g_.source.insert(at, one_of(kTokens));
    }
  }

  // Held by reference, so the Bytes object must outlive the generator.
  Bytes& b_;
  Generated g_;
  // These counters start at zero and run() does not reset them, so each enum needs a new EnumGen.
  size_t lifetimes_ = 0;
  size_t types_ = 0;
  bool has_const_ = false;
  size_t variant_counter_ = 0;
};

inline Generated generate_enum(const uint8_t* data, size_t size) {
  Bytes b(data, size);
  return EnumGen(b).run();
}

}  // namespace quarnel::fuzz
