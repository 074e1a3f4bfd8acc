// Counts the allocations of a benchmark binary at the C allocator, where the
// core (through support.cc's realloc) and the standard library (through
// operator new, which calls malloc) both end: every malloc, calloc and
// realloc call is one. Include it in exactly one file of each binary. Needs
// glibc, whose __libc_* entry points it hands the calls on to. The counter
// belongs to the benchmark only; the library keeps no state.
#pragma once

#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t n);
void* __libc_calloc(std::size_t count, std::size_t n);
void* __libc_realloc(void* p, std::size_t n);
}

namespace {

std::size_t g_allocations = 0;

}  // namespace

extern "C" void* malloc(std::size_t n) noexcept {
  ++g_allocations;
  return __libc_malloc(n);
}
extern "C" void* calloc(std::size_t count, std::size_t n) noexcept {
  ++g_allocations;
  return __libc_calloc(count, n);
}
extern "C" void* realloc(void* p, std::size_t n) noexcept {
  ++g_allocations;
  return __libc_realloc(p, n);
}
