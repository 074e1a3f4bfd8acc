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

template <class T>
class Vec {
  static_assert(__is_trivially_copyable(T), "a Vec holds trivially copyable values");

 public:
  Vec() = default;
  Vec(const Vec& other) { append(other.begin(), other.size()); }
  Vec(Vec&& other) noexcept : data_(other.data_), size_(other.size_), cap_(other.cap_) {
    other.data_ = nullptr;
    other.size_ = other.cap_ = 0;
  }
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
      data_ = other.data_;
      size_ = other.size_;
      cap_ = other.cap_;
      other.data_ = nullptr;
      other.size_ = other.cap_ = 0;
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
    return data_[i];
  }
  QUARNEL_INLINE const T& operator[](size_t i) const {
    QUARNEL_CHECK(i < size_, "Vec index out of range");
    return data_[i];
  }
  QUARNEL_INLINE T* begin() { return data_; }
  QUARNEL_INLINE T* end() { return data_ + size_; }
  QUARNEL_INLINE const T* begin() const { return data_; }
  QUARNEL_INLINE const T* end() const { return data_ + size_; }
  QUARNEL_INLINE const T* data() const { return data_; }

  void reserve(size_t n) {
    if (n > cap_) grow_to(n);
  }
  // `value` must not be a value of this Vec (see above).
  QUARNEL_INLINE void push_back(const T& value) {
    QUARNEL_CHECK(!holds(&value, 1), "Vec::push_back of its own value");
    if (size_ == cap_) make_room(size_ + 1);
    QUARNEL_MEMCPY(static_cast<void*>(data_ + size_), &value, sizeof(T));
    ++size_;
  }
  // Copies of `count` values from `first`, none of which may be in this Vec
  // (see above).
  void append(const T* first, size_t count) {
    QUARNEL_CHECK(!holds(first, count), "Vec::append of its own values");
    make_room(checked_add(size_, count));
    if (count > 0) QUARNEL_MEMCPY(static_cast<void*>(data_ + size_), first, count * sizeof(T));
    size_ += count;
  }
  void clear() { size_ = 0; }

 private:
  // The first room: 256 bytes' worth, at least 4 values. Texts and token
  // streams rarely stay smaller, and each regrowth copies.
  static constexpr size_t kFirstRoom = 256 / sizeof(T) > 4 ? 256 / sizeof(T) : 4;
  // Room for `n` values, growing at least twofold so that a run of pushes
  // or appends copies every value O(1) times.
  void make_room(size_t n) {
    if (n <= cap_) return;
    const size_t doubled = cap_ < kFirstRoom ? kFirstRoom : checked_add(cap_, cap_);
    grow_to(n > doubled ? n : doubled);
  }
  void grow_to(size_t cap) {
    if (cap > SIZE_MAX / sizeof(T)) out_of_memory();
    data_ = static_cast<T*>(resize_block(static_cast<void*>(data_), cap * sizeof(T)));
    cap_ = cap;
  }
  void release() {
    clear();
    release_block(data_);
    data_ = nullptr;
    cap_ = 0;
  }

  // Whether [p, p + n) overlaps the values of this Vec (compared as
  // addresses: p may point anywhere). For the checks only.
  bool holds(const T* p, size_t n) const {
    const auto at = reinterpret_cast<uintptr_t>(p);
    const auto begin = reinterpret_cast<uintptr_t>(data_);
    return n > 0 && size_ > 0 && at < begin + size_ * sizeof(T) && begin < at + n * sizeof(T);
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
};

}  // namespace quarnel
