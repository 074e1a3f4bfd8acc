// Text for the core: `Str`, a view of UTF-8 bytes, and `String`, an owned,
// growable buffer.
//
// The core that build.rs compiles into the derive uses no part of the C++
// standard library that needs its runtime: rustc loads the derive, and a C++
// runtime loaded into it would have to match whatever the user's compiler
// ships. These types and `Vec` (support/vec.h) stand in for std::string_view,
// std::string and std::vector; they allocate with malloc and free (through
// support.cc, so that these headers include no C library header but the
// smallest ones), and running out of memory ends the process, as it does in
// Rust.
//
// Tests and tools built by CMake use the standard library freely; `Str`
// converts implicitly from and to std::string_view and std::string.
#pragma once

#include <stddef.h>
#include <stdint.h>
#if !defined(__GNUC__) && !defined(__clang__)
#include <string.h>
#endif

// The core is compiled without optimization (that builds fastest); the
// accessors that run for every token and character are inlined all the
// same, which costs the compiler little.
#if defined(__GNUC__) || defined(__clang__)
#define QUARNEL_INLINE inline __attribute__((always_inline))
#define QUARNEL_MEMCPY __builtin_memcpy
#define QUARNEL_MEMCMP __builtin_memcmp
#else
#define QUARNEL_INLINE inline
#define QUARNEL_MEMCPY memcpy
#define QUARNEL_MEMCMP memcmp
#endif

namespace quarnel {

// Ends the process with a message on stderr (support.cc).
[[noreturn]] void out_of_memory();

// `p` (a block from here, or null) resized to `bytes`, or out_of_memory().
void* resize_block(void* p, size_t bytes);
// Releases a block from resize_block (null is allowed).
void release_block(void* p);

// The requested size of a buffer, checked: `a + b` or out_of_memory().
QUARNEL_INLINE size_t checked_add(size_t a, size_t b) {
  if (b > SIZE_MAX - a) out_of_memory();
  return a + b;
}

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
  // A string literal (not any char array: the last element is dropped);
  // its length is known at compile time.
  template <size_t N>
  QUARNEL_INLINE constexpr Str(const char (&literal)[N]) : data_(literal), size_(N - 1) {}  // NOLINT
  // A NUL-terminated text through a pointer (literals take the constructor
  // above, which the compiler prefers as the more specialized).
  template <class P, class = typename CharPointer<P>::type>
  constexpr Str(P text) : data_(text), size_(length(text)) {}  // NOLINT
  template <class S, class = decltype(static_cast<const char*>(static_cast<const S*>(nullptr)->data())),
            class = decltype(static_cast<size_t>(static_cast<const S*>(nullptr)->size()))>
  Str(const S& s) : data_(s.data()), size_(s.size()) {}  // NOLINT: implicit by design

  // Into anything made from a pointer and a length (std::string_view,
  // std::string), for the code outside the core.
  template <class V, class = decltype(V(static_cast<const char*>(nullptr), size_t()))>
  operator V() const {  // NOLINT: implicit by design
    return V(data_, size_);
  }

  QUARNEL_INLINE constexpr const char* data() const { return data_; }
  QUARNEL_INLINE constexpr size_t size() const { return size_; }
  QUARNEL_INLINE constexpr bool empty() const { return size_ == 0; }
  QUARNEL_INLINE constexpr char operator[](size_t i) const { return data_[i]; }
  QUARNEL_INLINE constexpr const char* begin() const { return data_; }
  QUARNEL_INLINE constexpr const char* end() const { return data_ + size_; }

  // The bytes from `pos` (at most the size), at most `count` of them.
  constexpr Str substr(size_t pos, size_t count = npos) const {
    if (pos > size_) pos = size_;
    const size_t rest = size_ - pos;
    return Str(data_ + pos, count < rest ? count : rest);
  }
  bool starts_with(Str prefix) const;
  // The first place of `needle` at or after `from`, or npos.
  size_t find(Str needle, size_t from = 0) const;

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

inline bool Str::starts_with(Str prefix) const {
  return prefix.size_ <= size_ && substr(0, prefix.size_) == prefix;
}

inline size_t Str::find(Str needle, size_t from) const {
  for (size_t i = from; needle.size_ <= size_ && i <= size_ - needle.size_; ++i) {
    if (Str(data_ + i, needle.size_) == needle) return i;
  }
  return npos;
}

class String {
 public:
  String() = default;
  explicit String(Str s) { append(s); }
  String(const String& other) { append(other.view()); }
  String(String&& other) noexcept : data_(other.data_), size_(other.size_), cap_(other.cap_) {
    other.data_ = nullptr;
    other.size_ = other.cap_ = 0;
  }
  String& operator=(const String& other) {
    if (this != &other) {
      clear();
      append(other.view());
    }
    return *this;
  }
  String& operator=(String&& other) noexcept {
    if (this != &other) {
      release_block(data_);
      data_ = other.data_;
      size_ = other.size_;
      cap_ = other.cap_;
      other.data_ = nullptr;
      other.size_ = other.cap_ = 0;
    }
    return *this;
  }
  ~String() { release_block(data_); }

  QUARNEL_INLINE Str view() const { return Str(data_ == nullptr ? "" : data_, size_); }
  QUARNEL_INLINE operator Str() const { return view(); }  // NOLINT: implicit by design
  template <class V, class = decltype(V(static_cast<const char*>(nullptr), size_t()))>
  operator V() const {  // NOLINT: as Str's
    return V(data(), size_);
  }
  QUARNEL_INLINE const char* data() const { return view().data(); }
  char* mutable_data() { return data_; }
  QUARNEL_INLINE size_t size() const { return size_; }
  QUARNEL_INLINE bool empty() const { return size_ == 0; }
  QUARNEL_INLINE char operator[](size_t i) const { return data_[i]; }

  void reserve(size_t n) {
    if (n > cap_) grow_to(n);
  }
  // Grows or shrinks to `n` bytes; new bytes are unspecified.
  void resize(size_t n) {
    reserve(n);
    size_ = n;
  }
  void clear() { size_ = 0; }

  void append(Str s) {
    if (s.empty()) return;
    const size_t n = checked_add(size_, s.size());
    // At least double, so that a run of appends copies the text O(1) times
    // (`>=`: from cap_ 0, a one-byte text still needs room).
    if (n > cap_) grow_to(n / 2 >= cap_ ? n : checked_add(cap_, cap_));
    QUARNEL_MEMCPY(data_ + size_, s.data(), s.size());
    size_ = n;
  }
  QUARNEL_INLINE void push(char c) {
    if (size_ == cap_) grow_to(cap_ < 16 ? 16 : checked_add(cap_, cap_));
    data_[size_++] = c;
  }
  String& operator+=(Str s) {
    append(s);
    return *this;
  }
  String& operator+=(char c) {
    push(c);
    return *this;
  }

 private:
  void grow_to(size_t cap) {
    data_ = static_cast<char*>(resize_block(data_, cap));
    cap_ = cap;
  }

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
};

// `a` followed by `b`, `c`, ...: the text of a message.
inline String concat(Str a, Str b, Str c = Str(), Str d = Str(), Str e = Str()) {
  String s;
  s.reserve(a.size() + b.size() + c.size() + d.size() + e.size());
  s.append(a);
  s.append(b);
  s.append(c);
  s.append(d);
  s.append(e);
  return s;
}

// `value` in decimal.
String decimal(size_t value);

}  // namespace quarnel
