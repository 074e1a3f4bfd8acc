// For the MSVC dialect check only (tests/build/check.sh): what the core uses,
// declared as the Universal CRT declares it.
#pragma once
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif
void* __cdecl memcpy(void* dst, const void* src, size_t size);
int __cdecl memcmp(const void* a, const void* b, size_t size);
#ifdef __cplusplus
}
#endif
