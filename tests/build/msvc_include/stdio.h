// For the MSVC dialect check only (tests/build/check.sh): what the core uses,
// declared as the Universal CRT declares it.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif
typedef struct _iobuf {
  void* _Placeholder;
} FILE;
FILE* __cdecl __acrt_iob_func(unsigned index);
#define stderr (__acrt_iob_func(2))
int __cdecl fputs(const char* text, FILE* stream);
#ifdef __cplusplus
}
#endif
