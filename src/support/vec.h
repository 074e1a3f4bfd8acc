// `Vec<T>`: a growable array for the core (support/memory.h says why the
// core carries its own containers). Its values are bytes and nothing more
// (trivially copyable, which it asserts): they move by memcpy and realloc,
// and nothing is constructed or destroyed in place.
//
// Unlike std::vector, a Vec never takes a value from itself: the value
// given to push_back or the range given to append must not be in the Vec,
// since growing moves or frees its values before they are read. Copy such a
// value first. CMake's builds check this and every index (QUARNEL_CHECK).
#pragma once

#include "support/memory.h"

namespace quarnel {

// What a Vec is made of whatever its values: bytes, grown and released out
// of line (support.cc), so that each Vec<T> adds only the inline accessors
// to the code the compiler generates.
class VecBytes {
 protected:
  VecBytes() = default;
  // Room for `n` values of `elem` bytes, growing at least twofold so that a
  // run of pushes or appends copies every value O(1) times.
  void make_room(size_t n, size_t elem);
  // Room for exactly `cap` values, when that is more than there is.
  void grow_to(size_t cap, size_t elem);
  // Copies of `count` values of `elem` bytes from `first`.
  void append_bytes(const void* first, size_t count, size_t elem);
  void release();
  // Takes the values of `other`, which is left empty; this must be empty.
  void take(VecBytes& other) {
    data_ = other.data_;
    size_ = other.size_;
    cap_ = other.cap_;
    other.data_ = nullptr;
    other.size_ = other.cap_ = 0;
  }

  void* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
};

template <class T>
class Vec : private VecBytes {
  static_assert(__is_trivially_copyable(T), "a Vec holds trivially copyable values");

 public:
  Vec() = default;
  Vec(const Vec& other) { append(other.begin(), other.size()); }
  Vec(Vec&& other) noexcept { take(other); }
  Vec& operator=(const Vec& other) {
    if (this != &other) {
      clear();
      append(other.begin(), other.size());
    }
    return *this;
  }
  Vec& operator=(Vec&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~Vec() { release(); }

  QUARNEL_INLINE size_t size() const { return size_; }
  QUARNEL_INLINE bool empty() const { return size_ == 0; }
  // The room allocated, in values: size() values fit without a regrowth.
  QUARNEL_INLINE size_t capacity() const { return cap_; }
  QUARNEL_INLINE T& operator[](size_t i) {
    QUARNEL_CHECK(i < size_, "Vec index out of range");
    return begin()[i];
  }
  QUARNEL_INLINE const T& operator[](size_t i) const {
    QUARNEL_CHECK(i < size_, "Vec index out of range");
    return begin()[i];
  }
  QUARNEL_INLINE T* begin() { return static_cast<T*>(data_); }
  QUARNEL_INLINE T* end() { return begin() + size_; }
  QUARNEL_INLINE const T* begin() const { return static_cast<const T*>(data_); }
  QUARNEL_INLINE const T* end() const { return begin() + size_; }
  QUARNEL_INLINE const T* data() const { return begin(); }

  QUARNEL_INLINE void reserve(size_t n) { grow_to(n, sizeof(T)); }
  // `value` must not be a value of this Vec (see above).
  QUARNEL_INLINE void push_back(const T& value) {
    QUARNEL_CHECK(!holds(&value, 1), "Vec::push_back of its own value");
    if (size_ == cap_) make_room(size_ + 1, sizeof(T));
    QUARNEL_MEMCPY(static_cast<void*>(begin() + size_), &value, sizeof(T));
    ++size_;
  }
  // Copies of `count` values from `first`, none of which may be in this Vec
  // (see above).
  QUARNEL_INLINE void append(const T* first, size_t count) {
    QUARNEL_CHECK(!holds(first, count), "Vec::append of its own values");
    append_bytes(first, count, sizeof(T));
  }
  QUARNEL_INLINE void clear() { size_ = 0; }

 private:
  // Whether [p, p + n) overlaps the values of this Vec (compared as
  // addresses: p may point anywhere). For the checks only.
  bool holds(const T* p, size_t n) const {
    const auto at = reinterpret_cast<uintptr_t>(p);
    const auto first = reinterpret_cast<uintptr_t>(data_);
    return n > 0 && size_ > 0 && at < first + size_ * sizeof(T) && first < at + n * sizeof(T);
  }
};

}  // namespace quarnel
