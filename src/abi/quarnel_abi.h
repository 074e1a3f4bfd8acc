/*
** quarnel_abi.h: the C ABI between the derive's Rust side (the quarnel-bridge
** crate, bridge/src/lib.rs) and its C++ core. Plain C (C89 with <stdint.h>),
** so that it reads the same as C and as C++.
**
** Every struct, code and bit of the boundary is here, and nowhere else on the
** C++ side: the assertions at the end of this file fix the structs' layout,
** and the core reads and writes these structs themselves, its typed kinds
** (src/tokens/token.h) taking their codes from the macros. The Rust side,
** bridge/src/lib.rs, declares the same structs with their sizes and offsets
** and asserts them at compile time; tests/cpp/bridge_test.cc checks that it
** states the layout asserted here and every code with its value. A struct
** changed on one side fails to compile there, and a layout or code changed
** on one side only fails that test.
**
** One call: the Rust side flattens the compiler's TokenStream into a
** `quarnel_input` (the input trees in pre-order; a tree's handle is its
** index), calls `quarnel_expand`, reads the `quarnel_output` and rebuilds a
** TokenStream from it, then releases it with `quarnel_output_free`. Nothing
** unwinds across this boundary in either direction: the core has no
** exceptions, and the callback never panics.
*/
#ifndef QUARNEL_ABI_H
#define QUARNEL_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Token kinds (`kind` of both token structs). */
#define QUARNEL_KIND_IDENT 0
#define QUARNEL_KIND_PUNCT 1
#define QUARNEL_KIND_LITERAL 2
#define QUARNEL_KIND_GROUP 3

/* `flags` of a Group: its delimiter. */
#define QUARNEL_DELIM_PARENTHESIS 0
#define QUARNEL_DELIM_BRACE 1
#define QUARNEL_DELIM_BRACKET 2
#define QUARNEL_DELIM_NONE 3

/* `flags` of a Punct: its spacing. */
#define QUARNEL_SPACING_ALONE 0
#define QUARNEL_SPACING_JOINT 1

/* `flags` of an Ident: raw (written with "r#"). */
#define QUARNEL_IDENT_RAW 1
/* `flags` of an output Literal: a string literal whose value is the text
** (the Rust side escapes it). The core creates no other literals, and no raw
** identifiers: the Rust side refuses both as internal errors. */
#define QUARNEL_LITERAL_STRING 1

/* The span of an output token (`ref` when `copied` is 0): 0 is the call
** site; otherwise (handle + 1) in the low 31 bits, the span of that input
** tree, or of its closing delimiter when QUARNEL_SPAN_CLOSE is set. */
#define QUARNEL_SPAN_CLOSE 0x80000000u

/* One input tree. `text` is at [text_off, text_off + text_len) of the
** input's text: an Ident's name without "r#", a Punct's character, a
** Literal's text as written, nothing for a Group. `extent`: for a Group, the
** number of trees inside it (all depths), which follow it; else 0. */
typedef struct quarnel_input_token {
  uint8_t kind;
  uint8_t flags;
  uint8_t reserved0;
  uint8_t reserved1;
  uint32_t text_off;
  uint32_t text_len;
  uint32_t extent;
} quarnel_input_token;

/* One output token. `copied` = 1: a copy of input (or Rust-made) tree
** `ref`, the whole tree; else `ref` is the token's span. A created Ident's
** or Literal's text is at [text_off, text_off + text_len) of the output's
** text; a created Punct's character is `punct`. `extent`: for a created
** Group, the number of tokens after it that are inside it. */
typedef struct quarnel_token {
  uint8_t kind;
  uint8_t flags;
  uint8_t copied;
  char punct;
  uint32_t ref;
  uint32_t text_off;
  uint32_t text_len;
  uint32_t extent;
} quarnel_token;

/* The input of one expansion; it belongs to the Rust side for the call. */
typedef struct quarnel_input {
  const quarnel_input_token* tokens;
  size_t count;
  const char* text;
  size_t text_len;
} quarnel_input;

/* `quarnel_output::status`. */
#define QUARNEL_IMPL_BLOCK 0     /* `tokens` are the impl block */
#define QUARNEL_COMPILE_ERRORS 1 /* `tokens` are compile_error! invocations */
#define QUARNEL_ABORT 2          /* `message` is the abort message */

/* The result of one expansion; it belongs to the core until
** quarnel_output_free. Texts are UTF-8, not NUL-terminated. */
typedef struct quarnel_output {
  int32_t status;
  const quarnel_token* tokens;
  size_t count;
  const char* text;
  size_t text_len;
  const char* message;
  size_t message_len;
  void* owner; /* released by quarnel_output_free */
} quarnel_output;

/* Asks the compiler for an identifier from UTF-8 `text`. On success returns
** 1 and stores the handle of the new tree; returns 0 when the compiler
** refuses. */
typedef int (*quarnel_ident_fn)(void* ctx, const char* text, size_t len, uint32_t* handle);

/* Expands one use of the derive. Always fills `out`. */
void quarnel_expand(const quarnel_input* input, void* ctx, quarnel_ident_fn ident_new,
                    quarnel_output* out);

/* Releases what quarnel_expand stored in `out`; sets `out->owner` to null. */
void quarnel_output_free(quarnel_output* out);

/*
** The layout, as bridge/src/lib.rs asserts it too. W is the size of a
** pointer, which is also the size of size_t and the alignment of both on
** every host the derive runs on.
*/
#if defined(__cplusplus)
#define QUARNEL_ABI_ASSERT(c) static_assert(c, "the layout of the C ABI")
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QUARNEL_ABI_ASSERT(c) _Static_assert(c, "the layout of the C ABI")
#else
#define QUARNEL_ABI_CAT2(a, b) a##b
#define QUARNEL_ABI_CAT(a, b) QUARNEL_ABI_CAT2(a, b)
#define QUARNEL_ABI_ASSERT(c) \
  typedef char QUARNEL_ABI_CAT(quarnel_abi_check_, __LINE__)[(c) ? 1 : -1]
#endif
#define QUARNEL_ABI_W sizeof(void*)

QUARNEL_ABI_ASSERT(sizeof(size_t) == QUARNEL_ABI_W);

QUARNEL_ABI_ASSERT(sizeof(quarnel_input_token) == 16);
QUARNEL_ABI_ASSERT(offsetof(quarnel_input_token, kind) == 0);
QUARNEL_ABI_ASSERT(offsetof(quarnel_input_token, flags) == 1);
QUARNEL_ABI_ASSERT(offsetof(quarnel_input_token, reserved0) == 2);
QUARNEL_ABI_ASSERT(offsetof(quarnel_input_token, reserved1) == 3);
QUARNEL_ABI_ASSERT(offsetof(quarnel_input_token, text_off) == 4);
QUARNEL_ABI_ASSERT(offsetof(quarnel_input_token, text_len) == 8);
QUARNEL_ABI_ASSERT(offsetof(quarnel_input_token, extent) == 12);

QUARNEL_ABI_ASSERT(sizeof(quarnel_token) == 20);
QUARNEL_ABI_ASSERT(offsetof(quarnel_token, kind) == 0);
QUARNEL_ABI_ASSERT(offsetof(quarnel_token, flags) == 1);
QUARNEL_ABI_ASSERT(offsetof(quarnel_token, copied) == 2);
QUARNEL_ABI_ASSERT(offsetof(quarnel_token, punct) == 3);
QUARNEL_ABI_ASSERT(offsetof(quarnel_token, ref) == 4);
QUARNEL_ABI_ASSERT(offsetof(quarnel_token, text_off) == 8);
QUARNEL_ABI_ASSERT(offsetof(quarnel_token, text_len) == 12);
QUARNEL_ABI_ASSERT(offsetof(quarnel_token, extent) == 16);

QUARNEL_ABI_ASSERT(sizeof(quarnel_input) == 4 * QUARNEL_ABI_W);
QUARNEL_ABI_ASSERT(offsetof(quarnel_input, tokens) == 0);
QUARNEL_ABI_ASSERT(offsetof(quarnel_input, count) == 1 * QUARNEL_ABI_W);
QUARNEL_ABI_ASSERT(offsetof(quarnel_input, text) == 2 * QUARNEL_ABI_W);
QUARNEL_ABI_ASSERT(offsetof(quarnel_input, text_len) == 3 * QUARNEL_ABI_W);

QUARNEL_ABI_ASSERT(sizeof(quarnel_output) == 8 * QUARNEL_ABI_W);
QUARNEL_ABI_ASSERT(offsetof(quarnel_output, status) == 0);
QUARNEL_ABI_ASSERT(offsetof(quarnel_output, tokens) == 1 * QUARNEL_ABI_W);
QUARNEL_ABI_ASSERT(offsetof(quarnel_output, count) == 2 * QUARNEL_ABI_W);
QUARNEL_ABI_ASSERT(offsetof(quarnel_output, text) == 3 * QUARNEL_ABI_W);
QUARNEL_ABI_ASSERT(offsetof(quarnel_output, text_len) == 4 * QUARNEL_ABI_W);
QUARNEL_ABI_ASSERT(offsetof(quarnel_output, message) == 5 * QUARNEL_ABI_W);
QUARNEL_ABI_ASSERT(offsetof(quarnel_output, message_len) == 6 * QUARNEL_ABI_W);
QUARNEL_ABI_ASSERT(offsetof(quarnel_output, owner) == 7 * QUARNEL_ABI_W);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QUARNEL_ABI_H */
