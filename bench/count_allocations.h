// Counts the allocations of a benchmark binary: replaces the global operator
// new and delete. Include it in exactly one file of each binary. The counter
// belongs to the benchmark only; the library keeps no state.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::size_t g_allocations = 0;

}  // namespace

void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
