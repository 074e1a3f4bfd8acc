// The C ABI between the Rust side of the derive (src/lib.rs) and the core.
//
// The Rust side flattens the compiler's TokenStream into `quarnel_input`
// (kept trees are addressed by handle = index), calls `quarnel_expand`, reads
// `quarnel_output` and rebuilds a TokenStream from it, then releases it with
// `quarnel_output_free`. Nothing unwinds across this boundary in either
// direction: the core catches everything, and the callback never panics.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tokens/token.h"

extern "C" {

struct quarnel_input {
  const quarnel::InputToken* tokens;
  size_t count;
  const char* text;
  size_t text_len;
};

// Asks the compiler for an identifier from UTF-8 `text`. On success returns 1
// and stores the handle of the new tree; returns 0 when the compiler refuses.
typedef int (*quarnel_ident_fn)(void* ctx, const char* text, size_t len, uint32_t* handle);

enum quarnel_status : int32_t {
  QUARNEL_TOKENS = 0,    // `tokens` is the output
  QUARNEL_ABORT = 1,     // `message` is the abort message
  QUARNEL_INTERNAL = 2,  // the core failed (out of memory); `message` says so
};

struct quarnel_output {
  int32_t status;
  const quarnel::Token* tokens;
  size_t count;
  const char* text;
  size_t text_len;
  const char* message;
  size_t message_len;
  void* owner;  // released by quarnel_output_free
};

// Expands one use of the derive. Always fills `out`.
void quarnel_expand(const quarnel_input* input, void* ctx, quarnel_ident_fn ident_new,
                    quarnel_output* out);

void quarnel_output_free(quarnel_output* out);

}  // extern "C"
