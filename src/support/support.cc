#include <stdio.h>
#include <stdlib.h>

#include "support/text.h"

namespace quarnel {

void out_of_memory() {
  fputs("quarnel: out of memory\n", stderr);
  abort();
}

void* resize_block(void* p, size_t bytes) {
  void* q = realloc(p, bytes);
  if (q == nullptr) out_of_memory();
  return q;
}

void release_block(void* p) { free(p); }

String decimal(size_t value) {
  char digits[24];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  String s;
  s.reserve(n);
  while (n > 0) s.push(digits[--n]);
  return s;
}

}  // namespace quarnel
