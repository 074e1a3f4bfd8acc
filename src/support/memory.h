// What the core's containers stand on: allocation through support.cc (so
// that no header of the core includes a C library header but the smallest
// ones), the end of the process when memory runs out (as in Rust), and the
// few compiler helpers the core uses in place of the C++ standard library.
//
// The core that build.rs compiles into the derive uses no part of the C++
// standard library that needs its runtime: rustc loads the derive, and a C++
// runtime loaded into it would have to match whatever the user's compiler
// ships. `Vec` (support/vec.h), `Str` and `String` (support/strings.h) stand in
// for std::vector, std::string_view and std::string.
#pragma once

#include <stddef.h>
#include <stdint.h>
#if !defined(__GNUC__) && !defined(__clang__)
#include <string.h>
#endif

// The core is compiled without optimization, for the clean build's sake;
// the small accessors that run for every token and character are inlined
// all the same (bench/RESULTS.md has the costs of both choices).
#if defined(__GNUC__) || defined(__clang__)
#define QUARNEL_INLINE inline __attribute__((always_inline))
#define QUARNEL_MEMCPY __builtin_memcpy
#define QUARNEL_MEMCMP __builtin_memcmp
#else
#define QUARNEL_INLINE inline
#define QUARNEL_MEMCPY memcpy
#define QUARNEL_MEMCMP memcmp
#endif

// Checks of what the containers require of their callers (indices in range,
// no value taken from the container itself), compiled in only where
// QUARNEL_CHECKS is defined: CMake's builds of the tests, sanitizer runs and
// fuzzers. build.rs never defines it, so the derive carries none of them.
#ifdef QUARNEL_CHECKS
#define QUARNEL_CHECK(cond, what) \
  ((cond) ? (void)0 : ::quarnel::check_failed(what, __FILE__, __LINE__))
#else
#define QUARNEL_CHECK(cond, what) ((void)0)
#endif

namespace quarnel {

// Ends the process with a message on stderr (support.cc).
[[noreturn]] void out_of_memory();
#ifdef QUARNEL_CHECKS
// Ends the process with "quarnel: check failed: <what>" and the place.
[[noreturn]] void check_failed(const char* what, const char* file, int line);
#endif

// `p` (a block from here, or null) resized to `bytes`, or out_of_memory().
void* resize_block(void* p, size_t bytes);
// Releases a block from resize_block (null is allowed).
void release_block(void* p);

// The requested size of a buffer, checked: `a + b` or out_of_memory().
QUARNEL_INLINE size_t checked_add(size_t a, size_t b) {
  if (b > SIZE_MAX - a) out_of_memory();
  return a + b;
}

template <class T>
struct RemoveReference {
  using type = T;
};
template <class T>
struct RemoveReference<T&> {
  using type = T;
};

// std::upper_bound without <algorithm>: the first of the sorted [first, last)
// that `key` is less than, by `less(key, element)`.
template <class T, class K, class Less>
const T* upper_bound(const T* first, const T* last, const K& key, Less less) {
  size_t n = static_cast<size_t>(last - first);
  while (n > 0) {
    const size_t half = n / 2;
    if (less(key, first[half])) {
      n = half;
    } else {
      first += half + 1;
      n -= half + 1;
    }
  }
  return first;
}

template <class T, size_t N>
constexpr const T* end_of(const T (&array)[N]) {
  return array + N;
}

// std::move without <utility>.
template <class T>
constexpr typename RemoveReference<T>::type&& move(T&& value) {
  return static_cast<typename RemoveReference<T>::type&&>(value);
}

}  // namespace quarnel
