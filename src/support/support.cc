/*
 * Grows, fills and frees the raw buffers under the core's containers, and builds text on them. An
 * append asks make_room for a capacity, grow_to checks the size in bytes, and resize_block
 * reallocates. Failure ends the process there, so no caller handles null. Sizes and capacities
 * count elements; `elem` is the bytes in each.
 */
#include <stdio.h>
#include <stdlib.h>

#include "support/strings.h"

namespace quarnel {

void out_of_memory() {
  fputs("quarnel: out of memory\n", stderr);
  abort();
}

#ifdef QUARNEL_CHECKS
void check_failed(const char* what, const char* file, int line) {
  fprintf(stderr, "quarnel: check failed: %s (%s:%d)\n", what, file, line);
  abort();
}
#endif

void* resize_block(void* p, size_t bytes) {
  void* q = realloc(p, bytes);
  if (q == nullptr) out_of_memory();
  return q;
}

void release_block(void* p) { free(p); }

void VecBytes::make_room(size_t n, size_t elem) {
  if (n <= cap_) return;
  // The first room: 256 bytes' worth, at least 4 values. Texts and token
  // streams rarely stay smaller, and each regrowth copies.
  const size_t first = 256 / elem > 4 ? 256 / elem : 4;
  // With `elem` 100, 256 / 100 is 2, so the first room is 4 values.
  const size_t doubled = cap_ < first ? first : checked_add(cap_, cap_);
  grow_to(n > doubled ? n : doubled, elem);
}

void VecBytes::grow_to(size_t cap, size_t elem) {
  if (cap <= cap_) return;
  // Dividing keeps `cap * elem` below from wrapping to a small block.
  if (cap > SIZE_MAX / elem) out_of_memory();
  data_ = resize_block(data_, cap * elem);
  cap_ = cap;
}

void VecBytes::append_bytes(const void* first, size_t count, size_t elem) {
  // This may move the block, so `first` must not point into it.
  make_room(checked_add(size_, count), elem);
  if (count > 0) QUARNEL_MEMCPY(static_cast<char*>(data_) + size_ * elem, first, count * elem);
  size_ += count;
}

void VecBytes::release() {
  release_block(data_);
  data_ = nullptr;
  size_ = cap_ = 0;
}

size_t write_decimal(size_t value, char* out) {
  // A 64-bit maximum has 20 digits; zero still writes one.
  char reversed[20];
  size_t n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (size_t i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
  return n;
}

String::String(Str s) { append(s); }

void String::append(Str s) { bytes_.append(s.data(), s.size()); }

String concat(Str a, Str b, Str c, Str d, Str e) {
  String s;
  s.reserve(a.size() + b.size() + c.size() + d.size() + e.size());
  s.append(a);
  s.append(b);
  s.append(c);
  s.append(d);
  s.append(e);
  return s;
}

}  // namespace quarnel
