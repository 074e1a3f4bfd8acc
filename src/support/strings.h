// Text for the core: `Str`, a view of UTF-8 bytes, and `String`, an owned,
// growable buffer of them (a `Vec<char>` underneath). The code outside the
// core converts them to and from the standard library's text with
// standalone/std_text.h.
#pragma once

#include "support/vec.h"

namespace quarnel {

template <class P>
struct CharPointer {};
template <>
struct CharPointer<const char*> {
  using type = void;
};
template <>
struct CharPointer<char*> {
  using type = void;
};

class Str {
 public:
  static constexpr size_t npos = SIZE_MAX;

  constexpr Str() = default;
  QUARNEL_INLINE constexpr Str(const char* data, size_t size) : data_(data), size_(size) {}
  // A string literal, whose length is known at compile time: the array less
  // its final NUL.
  template <size_t N>
  QUARNEL_INLINE constexpr Str(const char (&literal)[N])
      : data_(literal), size_(N - 1) {}  // NOLINT
  // Not from a writable char array: its text need not fill it (`char
  // buf[16] = "ab"`), and the size would be 15. Say Str(buf, n), or pass
  // &buf[0] for text that ends at its NUL.
  template <size_t N>
  Str(char (&)[N]) = delete;
  // A NUL-terminated text through a pointer (literals take the constructor
  // above, which the compiler prefers as the more specialized).
  template <class P, class = typename CharPointer<P>::type>
  constexpr Str(P text) : data_(text), size_(length(text)) {}  // NOLINT

  QUARNEL_INLINE constexpr const char* data() const { return data_; }
  QUARNEL_INLINE constexpr size_t size() const { return size_; }
  QUARNEL_INLINE constexpr bool empty() const { return size_ == 0; }
  QUARNEL_INLINE constexpr char operator[](size_t i) const {
    QUARNEL_CHECK(i < size_, "Str index out of range");
    return data_[i];
  }
  QUARNEL_INLINE constexpr const char* begin() const { return data_; }
  QUARNEL_INLINE constexpr const char* end() const { return data_ + size_; }

  // The bytes from `pos` (at most the size), at most `count` of them.
  constexpr Str substr(size_t pos, size_t count = npos) const {
    if (pos > size_) pos = size_;
    const size_t rest = size_ - pos;
    return Str(data_ + pos, count < rest ? count : rest);
  }

 private:
  static constexpr size_t length(const char* text) {
    size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
  }

  const char* data_ = "";
  size_t size_ = 0;
};

// Namespace functions rather than friends, so that they serve String too.
QUARNEL_INLINE bool operator==(Str a, Str b) {
  return a.size() == b.size() && (a.empty() || QUARNEL_MEMCMP(a.data(), b.data(), a.size()) == 0);
}
QUARNEL_INLINE bool operator!=(Str a, Str b) { return !(a == b); }

class String {
 public:
  String() = default;
  explicit String(Str s);

  QUARNEL_INLINE Str view() const {
    return Str(bytes_.empty() ? "" : bytes_.data(), bytes_.size());
  }
  QUARNEL_INLINE operator Str() const { return view(); }  // NOLINT: implicit by design
  QUARNEL_INLINE const char* data() const { return view().data(); }
  QUARNEL_INLINE size_t size() const { return bytes_.size(); }
  QUARNEL_INLINE bool empty() const { return bytes_.empty(); }
  QUARNEL_INLINE char operator[](size_t i) const { return bytes_[i]; }
  QUARNEL_INLINE const char* begin() const { return view().begin(); }
  QUARNEL_INLINE const char* end() const { return view().end(); }

  void reserve(size_t n) { bytes_.reserve(n); }
  void clear() { bytes_.clear(); }
  void append(Str s);
  QUARNEL_INLINE void push(char c) { bytes_.push_back(c); }
  String& operator+=(Str s) {
    append(s);
    return *this;
  }
  String& operator+=(char c) {
    push(c);
    return *this;
  }

 private:
  Vec<char> bytes_;
};

// `a` followed by `b`, `c`, ...: the text of a message.
String concat(Str a, Str b, Str c = Str(), Str d = Str(), Str e = Str());

// Writes `value` in decimal to `out` (room for 20 digits) and returns how
// many digits it wrote.
size_t write_decimal(size_t value, char* out);

}  // namespace quarnel
