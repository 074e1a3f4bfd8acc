// The C ABI between the Rust side of the derive (src/lib.rs) and the core.
//
// The Rust side flattens the compiler's TokenStream into `quarnel_input`
// (kept trees are addressed by handle = index), calls `quarnel_expand`, reads
// `quarnel_output` and rebuilds a TokenStream from it, then releases it with
// `quarnel_output_free`. Nothing unwinds across this boundary in either
// direction: the core has no exceptions, and the callback never panics.
#pragma once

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

// `quarnel_output::status`: the derive's `Outcome`.
enum quarnel_status : int32_t {
  QUARNEL_IMPL_BLOCK = 0,      // `tokens` is the impl block
  QUARNEL_COMPILE_ERRORS = 1,  // `tokens` are compile_error! invocations
  QUARNEL_ABORT = 2,           // `message` is the abort message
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
