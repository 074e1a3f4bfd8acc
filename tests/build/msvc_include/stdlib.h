// For the MSVC dialect check only (tests/build/check.sh): what the core uses,
// declared as the Universal CRT declares it.
#pragma once
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif
__declspec(noreturn) void __cdecl abort(void);
void* __cdecl realloc(void* block, size_t size);
void __cdecl free(void* block);
#ifdef __cplusplus
}
#endif
