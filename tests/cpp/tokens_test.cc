// The core's own containers and the token stream's size limit.
#include <gtest/gtest.h>

#include <cstdint>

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
  grouped.group(Delimiter::Brace, big);
  EXPECT_TRUE(grouped.too_large());

  // A stream of normal size is not marked by appending normal streams.
  TokenStream small;
  small.ident("x");
  TokenStream fine;
  fine.append(small);
  fine.group(Delimiter::Parenthesis, small);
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

// Appending runs to a Vec grows it geometrically, as push_back does: the
// token stream appends every variant's methods to the impl block, and exact
// growth copied the whole block for each variant. Each growth moves the
// values to a new block (the old one is still live then), so a change of
// data() is one growth.
TEST(Vec, AppendGrowsGeometrically) {
  Vec<uint32_t> v;
  const uint32_t run[3] = {1, 2, 3};
  size_t growths = 0;
  const uint32_t* last = v.data();
  for (int i = 0; i < 10000; ++i) {
    v.append(run, 3);
    if (v.data() != last) ++growths;
    last = v.data();
  }
  ASSERT_EQ(v.size(), 30000u);
  EXPECT_EQ(v[29999], 3u);
  EXPECT_LE(growths, 20u);
}

}  // namespace
}  // namespace quarnel
