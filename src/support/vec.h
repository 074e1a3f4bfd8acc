// `Vec<T>`: a growable array for the core (support/memory.h says why the
// core carries its own containers). Values that are bytes and nothing more
// (trivially copyable) move by memcpy and realloc.
#pragma once

#include <new>  // placement new only: no runtime symbol

#include "support/memory.h"

namespace quarnel {

template <class T>
class Vec {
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
  QUARNEL_INLINE T& operator[](size_t i) { return data_[i]; }
  QUARNEL_INLINE const T& operator[](size_t i) const { return data_[i]; }
  QUARNEL_INLINE T& back() { return data_[size_ - 1]; }
  QUARNEL_INLINE const T& back() const { return data_[size_ - 1]; }
  QUARNEL_INLINE T* begin() { return data_; }
  QUARNEL_INLINE T* end() { return data_ + size_; }
  QUARNEL_INLINE const T* begin() const { return data_; }
  QUARNEL_INLINE const T* end() const { return data_ + size_; }
  QUARNEL_INLINE const T* data() const { return data_; }

  void reserve(size_t n) {
    if (n > cap_) grow_to(n);
  }
  QUARNEL_INLINE void push_back(const T& value) {
    if (size_ == cap_) make_room(size_ + 1);
    if constexpr (kTrivial) {
      QUARNEL_MEMCPY(static_cast<void*>(data_ + size_), &value, sizeof(T));
    } else {
      new (data_ + size_) T(value);
    }
    ++size_;
  }
  QUARNEL_INLINE void push_back(T&& value) {
    if constexpr (kTrivial) {
      push_back(static_cast<const T&>(value));
      return;
    }
    if (size_ == cap_) make_room(size_ + 1);
    new (data_ + size_) T(quarnel::move(value));
    ++size_;
  }
  // Copies of `count` values from `first`, which must not point into this.
  void append(const T* first, size_t count) {
    make_room(checked_add(size_, count));
    if constexpr (kTrivial) {
      if (count > 0) QUARNEL_MEMCPY(static_cast<void*>(data_ + size_), first, count * sizeof(T));
    } else {
      for (size_t i = 0; i < count; ++i) new (data_ + size_ + i) T(first[i]);
    }
    size_ += count;
  }
  void clear() {
    if constexpr (!kTrivial) {
      for (size_t i = 0; i < size_; ++i) data_[i].~T();
    }
    size_ = 0;
  }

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
  // Values that are bytes and nothing more move by memcpy and realloc.
  static constexpr bool kTrivial = __is_trivially_copyable(T);

  void grow_to(size_t cap) {
    if (cap > SIZE_MAX / sizeof(T)) out_of_memory();
    if constexpr (kTrivial) {
      data_ = static_cast<T*>(resize_block(static_cast<void*>(data_), cap * sizeof(T)));
      cap_ = cap;
      return;
    }
    T* p = static_cast<T*>(resize_block(nullptr, cap * sizeof(T)));
    for (size_t i = 0; i < size_; ++i) {
      new (p + i) T(quarnel::move(data_[i]));
      data_[i].~T();
    }
    release_block(data_);
    data_ = p;
    cap_ = cap;
  }
  void release() {
    clear();
    release_block(data_);
    data_ = nullptr;
    cap_ = 0;
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
};

}  // namespace quarnel
