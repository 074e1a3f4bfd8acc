/* The C ABI's header read by a C compiler: it is plain C, and its layout
** assertions hold there too (CMake compiles this file as C89 and as C11). */
#include "abi/quarnel_abi.h"

int quarnel_abi_header_is_c(const quarnel_output* out) {
  return out->status == QUARNEL_ABORT && out->tokens[0].kind == QUARNEL_KIND_IDENT;
}
