// The core's own containers and the token stream's size limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include "standalone/standalone.h"
#include "support/vec.h"
#include "tokens/token.h"

namespace quarnel {
namespace {

// The stream's text holds at most UINT32_MAX bytes (offsets are 32-bit for
// the bridge). A text that would pass that is refused before it is read: the
// views below claim more than 4 GiB over a few bytes, so a read would leave
// the buffer.
TEST(TokenStream, TextPast4GiBIsRefusedUnread) {
  static const char kBytes[8] = "abcdefg";
  TokenStream s;
  s.ident("ab");
  ASSERT_FALSE(s.too_large());
  // The smallest size that passes the limit: 2 + (UINT32_MAX - 1) bytes.
  s.string_literal(Str(kBytes, size_t{UINT32_MAX} - 1));
  EXPECT_TRUE(s.too_large());
  EXPECT_EQ(s.text(), "ab");
  // From then on no text is added, however small.
  s.ident("c");
  s.string_literal("d");
  EXPECT_TRUE(s.too_large());
  EXPECT_EQ(s.text(), "ab");

  // A size the 32-bit offsets would wrap to a small value is refused too.
  TokenStream wrap;
  wrap.string_literal(Str(kBytes, size_t{UINT32_MAX} + 3));
  EXPECT_TRUE(wrap.too_large());
  EXPECT_EQ(wrap.text(), "");
}

TEST(TokenStream, TooLargeStreamsPropagateThroughAppendAndGroup) {
  static const char kBytes[8] = "abcdefg";
  TokenStream big;
  big.string_literal(Str(kBytes, size_t{UINT32_MAX} + 1));
  ASSERT_TRUE(big.too_large());

  TokenStream outer;
  outer.ident("impl");
  outer.append(big);
  EXPECT_TRUE(outer.too_large());
  EXPECT_EQ(outer.text(), "impl");

  TokenStream grouped;
  const size_t g = grouped.open(Delimiter::Brace);
  grouped.append(big);
  grouped.close(g);
  EXPECT_TRUE(grouped.too_large());

  // A stream of normal size is not marked by appending normal streams.
  TokenStream small;
  small.ident("x");
  TokenStream fine;
  fine.append(small);
  const size_t f = fine.open(Delimiter::Parenthesis);
  fine.append(small);
  fine.close(f);
  EXPECT_FALSE(fine.too_large());
  EXPECT_EQ(fine.text(), "xx");
}

// A one-byte text into a fresh String must make room for it: growing to
// twice a capacity of 0 made none, and the pushes after it, seeing a size
// that never equals the capacity, wrote on past the block (run under
// AddressSanitizer by `make sanitize`).
TEST(Text, OneByteAppendToAFreshString) {
  String s(Str("x"));
  EXPECT_EQ(s, "x");
  for (int i = 0; i < 100; ++i) s.push(i % 2 == 0 ? 'a' : 'b');
  EXPECT_EQ(s.size(), 101u);
  EXPECT_EQ(s.view().substr(97), "abab");
  String many;
  for (int i = 0; i < 100; ++i) many.append(i % 2 == 0 ? "a" : "b");
  EXPECT_EQ(many.size(), 100u);
  EXPECT_EQ(many.view().substr(96), "abab");
}

// Capacity grows geometrically, by pushes and by appends: each regrowth
// adds at least half the capacity, so n values are copied O(n) times in all.
// (The token stream appends every variant's methods to the impl block, and
// exact growth copied the whole block for each variant.) The addresses of
// data() cannot show this: realloc extends a block in place.
template <class T, class Add>
void expect_geometric_growth(Add add, const char* how) {
  Vec<T> v;
  size_t capacity = v.capacity();
  size_t regrowths = 0;
  for (int i = 0; i < 10000; ++i) {
    add(v);
    ASSERT_GE(v.capacity(), v.size()) << how;
    if (v.capacity() == capacity) continue;
    if (capacity != 0)
      ASSERT_GE(v.capacity(), capacity + capacity / 2) << how << ", at size " << v.size();
    capacity = v.capacity();
    ++regrowths;
  }
  EXPECT_LE(regrowths, 20u) << how;
}

TEST(Vec, CapacityGrowsGeometrically) {
  const uint32_t run[3] = {1, 2, 3};
  expect_geometric_growth<uint32_t>([](Vec<uint32_t>& v) { v.push_back(7); }, "push_back");
  expect_geometric_growth<uint32_t>([&](Vec<uint32_t>& v) { v.append(run, 3); }, "append");

  Vec<uint32_t> v;
  for (int i = 0; i < 10000; ++i) v.append(run, 3);
  ASSERT_EQ(v.size(), 30000u);
  EXPECT_EQ(v[29999], 3u);
}

// A Str is made from a literal (its length known at compile time), from a
// pointer to NUL-terminated text, or from a pointer and a size; never from
// a writable char array, whose text need not fill it.
static_assert(std::is_constructible_v<Str, const char (&)[3]>);
static_assert(std::is_constructible_v<Str, const char*>);
static_assert(std::is_constructible_v<Str, char*>);
static_assert(!std::is_constructible_v<Str, char (&)[16]>);
TEST(Text, StrOfALiteralOrAPointerEndsAtTheText) {
  EXPECT_EQ(Str("ab").size(), 2u);
  char buf[16] = "ab";
  EXPECT_EQ(Str(&buf[0]).size(), 2u);
  EXPECT_EQ(Str(buf, 1), "a");
}

#ifdef QUARNEL_CHECKS
// The checks of CMake's builds end the process where the core breaks the
// containers' rules, rather than reading past the values or freed memory
// (which stays inside the first block, unseen by AddressSanitizer).
TEST(ChecksDeathTest, OwnValuesAndIndicesPastTheSize) {
  const auto full = [] {
    Vec<uint32_t> v;
    do v.push_back(1);
    while (v.size() < v.capacity());
    return v;
  };
  EXPECT_DEATH(
      {
        Vec<uint32_t> v = full();
        v.push_back(v[0]);
      },
      "check failed: Vec::push_back of its own value");
  EXPECT_DEATH(
      {
        Vec<uint32_t> v = full();
        v.append(v.begin() + 1, 2);
      },
      "check failed: Vec::append of its own values");
  EXPECT_DEATH(
      {
        Vec<uint32_t> v;
        v.push_back(1);
        (void)v[1];
      },
      "check failed: Vec index out of range");
  EXPECT_DEATH(
      {
        String s(Str("ab"));
        (void)s[2];
      },
      "check failed: Vec index out of range");
  EXPECT_DEATH((void)Str("ab")[2], "check failed: Str index out of range");
}
#endif

}  // namespace
}  // namespace quarnel
