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

size_t write_decimal(size_t value, char* out) {
  char reversed[20];
  size_t n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (size_t i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
  return n;
}

}  // namespace quarnel
