// What must hold for every input of the derive, checked by the fuzz targets
// and by the regression tests (tests/cpp/robustness_test.cc).
//
// `check_source(bytes)` runs the whole standalone path (lexer, parser,
// derive, resolve_tokens, tokens_to_string) and the C ABI entry on the same
// trees, and returns an `Outcome` whose `violation` is empty when every
// invariant holds, or describes the first one that does not.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "abi/quarnel_abi.h"
#include "parse/parser.h"
#include "parse_dump.h"
#include "standalone/lexer.h"
#include "standalone/standalone.h"

namespace quarnel::fuzz {

// The input trees as the lexer made them: every group's extent inside its
// parent, text ranges inside the text buffer.
inline std::string check_input(const InputView& in) {
  std::vector<size_t> ends{in.count};
  for (size_t i = 0; i < in.count; ++i) {
    while (ends.back() == i) ends.pop_back();
    const InputToken& t = in.tokens[i];
    if (static_cast<uint8_t>(t.kind) > 3) return "input: bad kind at " + std::to_string(i);
    if (size_t{t.text_off} + t.text_len > in.text_len)
      return "input: text out of range at " + std::to_string(i);
    if (t.kind == TokenKind::Group) {
      if (i + 1 + size_t{t.extent} > ends.back())
        return "input: group extent out of bounds at " + std::to_string(i);
      ends.push_back(i + 1 + t.extent);
    } else if (t.extent != 0) {
      return "input: extent on a non-group at " + std::to_string(i);
    }
  }
  return {};
}

// An output stream: group extents inside their parents, copied handles below
// `handle_limit` (input trees plus trees the backend made), spans pointing at
// input trees, created text inside the text buffer.
inline std::string check_stream(const TokenStream& s, size_t input_count, size_t handle_limit,
                                const InputView* in) {
  const Vec<Token>& toks = s.tokens();
  std::vector<size_t> ends{toks.size()};
  for (size_t i = 0; i < toks.size(); ++i) {
    while (ends.back() == i) ends.pop_back();
    const Token& t = toks[i];
    const std::string at = " at output token " + std::to_string(i);
    if (static_cast<uint8_t>(t.kind) > 3) return "bad kind" + at;
    if (t.copied) {
      if (t.ref >= handle_limit) return "copied handle out of range" + at;
      if (in && t.ref < input_count && in->at(t.ref).kind != t.kind)
        return "copied kind differs" + at;
      continue;
    }
    const Span sp = t.span();
    if (!sp.is_call_site() && sp.handle() >= input_count) return "span out of range" + at;
    switch (t.kind) {
      case TokenKind::Ident:
      case TokenKind::Literal:
        if (size_t{t.text_off} + t.text_len > s.text().size()) return "text out of range" + at;
        if (t.kind == TokenKind::Ident && t.text_len == 0) return "empty identifier" + at;
        break;
      case TokenKind::Punct:
        if (t.punct <= ' ' || t.punct >= 0x7F) return "bad punctuation" + at;
        break;
      case TokenKind::Group:
        if (t.flags > 3) return "bad delimiter" + at;
        if (i + 1 + size_t{t.extent} > ends.back()) return "group extent out of bounds" + at;
        ends.push_back(i + 1 + t.extent);
        break;
    }
  }
  return {};
}

inline std::string check_resolved(const std::vector<ResolvedToken>& r) {
  std::vector<size_t> ends{r.size()};
  for (size_t i = 0; i < r.size(); ++i) {
    while (ends.back() == i) ends.pop_back();
    if (r[i].kind == TokenKind::Group) {
      if (i + 1 + size_t{r[i].extent} > ends.back())
        return "resolved group extent out of bounds at " + std::to_string(i);
      ends.push_back(i + 1 + r[i].extent);
    } else if (r[i].text.empty()) {
      return "resolved token without text at " + std::to_string(i);
    }
  }
  return {};
}

// One compile_error!{"…"} invocation and nothing else: the parser stops at
// its first error.
inline bool is_compile_error(const TokenStream& s) {
  const Vec<Token>& t = s.tokens();
  if (t.size() != 4) return false;
  if (t[0].kind != TokenKind::Ident || s.text_of(t[0]) != "compile_error") return false;
  if (t[1].kind != TokenKind::Punct || t[1].punct != '!') return false;
  if (t[2].kind != TokenKind::Group || t[2].extent != 1) return false;
  if (t[3].kind != TokenKind::Literal || t[3].flags != 1) return false;
  return true;
}

struct Outcome {
  bool lexed = false;
  quarnel::Outcome outcome = quarnel::Outcome::ImplBlock;  // when lexed
  bool compile_errors = false;                             // outcome == CompileErrors
  std::string text;       // tokens_to_string of the output, unless aborted
  std::string message;    // the lex error or the abort message
  std::string violation;  // empty when every invariant holds
};

// A backend callback for the C ABI: accepts identifiers of at most 64 bytes,
// refuses longer ones; made trees get handles from `count` on.
struct FakeCompiler {
  uint32_t next;
  uint32_t made = 0;
  static int ident_new(void* ctx, const char* text, size_t len, uint32_t* handle) {
    auto* self = static_cast<FakeCompiler*>(ctx);
    if (text == nullptr || len == 0 || len > 64) return 0;
    *handle = self->next + self->made++;
    return 1;
  }
};

// The C ABI entry on the lexed trees: the same kind of result as the
// standalone path, and a stream that satisfies the same invariants.
inline std::string check_ffi(const LexedSource& src, const StandaloneResult& standalone) {
  const quarnel_input input{reinterpret_cast<const quarnel_input_token*>(src.tokens.data()),
                            src.tokens.size(), src.text.data(), src.text.size()};
  FakeCompiler fake{static_cast<uint32_t>(src.tokens.size())};
  quarnel_output out{};
  quarnel_expand(&input, &fake, &FakeCompiler::ident_new, &out);
  std::string v;
  const quarnel::Expansion& own = standalone.expansion;
  const size_t own_count = own.outcome == quarnel::Outcome::CompileErrors
                               ? compile_error_tokens(own.diag).tokens().size()
                               : own.tokens.tokens().size();
  if (out.status == QUARNEL_IMPL_BLOCK || out.status == QUARNEL_COMPILE_ERRORS) {
    auto* e = static_cast<Expansion*>(out.owner);
    if (e == nullptr ||
        out.tokens != reinterpret_cast<const quarnel_token*>(e->tokens.tokens().data()) ||
        out.count != e->tokens.tokens().size()) {
      v = "ffi: output does not describe its owner";
    } else if (out.message_len != 0) {
      v = "ffi: a message without an abort";
    } else {
      v = check_stream(e->tokens, src.tokens.size(), src.tokens.size() + fake.made, nullptr);
      if (!v.empty()) v = "ffi: " + v;
    }
    // The standalone identifiers refuse more than the fake compiler, never
    // less, except the fake's length limit.
    if (v.empty() && own.outcome != quarnel::Outcome::Abort &&
        e->tokens.tokens().size() != own_count) {
      v = "ffi: different token count than the standalone path";
    }
    // Whether the input parses does not depend on the backend.
    if (v.empty() && (out.status == QUARNEL_COMPILE_ERRORS) !=
                         (own.outcome == quarnel::Outcome::CompileErrors)) {
      v = "ffi: compile errors on one path only";
    }
  } else if (out.status == QUARNEL_ABORT) {
    if (out.message_len == 0) v = "ffi: abort without a message";
    if (out.count != 0) v = "ffi: abort with tokens";
  } else {
    v = "ffi: unknown status";
  }
  quarnel_output_free(&out);
  if (out.owner != nullptr) v = "ffi: owner not released";
  return v;
}

inline Outcome check_source(std::string_view source, bool with_ffi = true) {
  Outcome o;
  StandaloneResult r = expand_source(source);
  o.lexed = r.lexed;
  if (!r.lexed) {
    o.message = r.lex_error;
    if (r.lex_error.empty()) o.violation = "lex error without a message";
    if (r.pos.offset > source.size()) o.violation = "lex error position past the end";
    return o;
  }
  const InputView in = r.source.view();
  o.violation = check_input(in);
  if (!o.violation.empty()) return o;
  if (r.source.spans.size() != in.count) {
    o.violation = "one span per token expected";
    return o;
  }
  o.outcome = r.expansion.outcome;
  o.compile_errors = o.outcome == quarnel::Outcome::CompileErrors;
  const Diag& diag = r.expansion.diag;
  for (Span s : {diag.start, diag.end}) {
    if (!s.is_call_site() && s.handle() >= in.count) o.violation = "diagnostic span out of range";
  }
  if (o.outcome == quarnel::Outcome::ImplBlock && !diag.message.empty())
    o.violation = "a message without an error";
  if (o.outcome != quarnel::Outcome::ImplBlock) {
    if (diag.message.empty()) o.violation = "an error without a message";
    if (!r.expansion.tokens.empty()) o.violation = "an error with tokens";
  }
  if (!o.violation.empty()) return o;
  if (o.outcome == quarnel::Outcome::Abort) {
    o.message = str(diag.message);
  } else {
    // What the compiler receives: the impl block, or the compile error the
    // C ABI makes of the diagnostic.
    const TokenStream errors = o.compile_errors ? compile_error_tokens(diag) : TokenStream();
    const TokenStream& stream = o.compile_errors ? errors : r.expansion.tokens;
    o.violation = check_stream(stream, in.count, in.count, &in);
    if (!o.violation.empty()) return o;
    if (is_compile_error(stream) != o.compile_errors) {
      o.violation = o.compile_errors ? "compile errors that are not one compile_error! invocation"
                                     : "an impl block that is a compile_error! invocation";
      return o;
    }
    const ParseResult parsed = parse_derive_input(in);
    if (parsed.ok == o.compile_errors) {
      o.violation =
          parsed.ok ? "parsed, yet compile errors" : "parse failed, yet no compile errors";
      return o;
    }
    if (!parsed.ok) {
      const Diag& d = parsed.error;
      if (!(d.message == diag.message && d.start == diag.start && d.end == diag.end)) {
        o.violation = "compile error other than the parser's";
      }
    } else {
      (void)dump_item(parsed.item, in);
    }
    if (!o.violation.empty()) return o;
    const std::vector<ResolvedToken> resolved = resolve_tokens(stream, in);
    o.violation = check_resolved(resolved);
    if (!o.violation.empty()) return o;
    o.text = tokens_to_string(resolved);
    // The printed output is Rust tokens again, the same number of them.
    LexResult again = lex(o.text);
    if (!again.ok) {
      o.violation = "output text does not lex: " + again.message;
      return o;
    }
    if (again.source.tokens.size() != resolved.size()) {
      o.violation = "output text lexes to " + std::to_string(again.source.tokens.size()) +
                    " tokens instead of " + std::to_string(resolved.size());
      return o;
    }
  }
  if (o.violation.empty() && with_ffi) o.violation = check_ffi(r.source, r);
  return o;
}

}  // namespace quarnel::fuzz
