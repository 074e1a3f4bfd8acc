// quarnel-expand: shows what #[derive(Quarnel)] generates for the enums of a
// Rust file, without a compiler.
//
//   quarnel-expand [--no-rustfmt] FILE.rs     ('-' reads standard input)
//
// Every item listing Quarnel in a derive attribute (top level or in inline
// modules) goes through the same derive as the compiler path, on the item's
// own trees; its impl block is printed as Rust, through rustfmt when it is on
// PATH, else in a plain layout. Errors are reported as FILE:LINE:COL: error:
// MESSAGE, derives it does not expand as warnings.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "expand_support.h"
#include "lib/derive.h"
#include "standalone/standalone.h"
#include "naming/method_names.h"
#include "standalone/lexer.h"
#include "parse/parser.h"

extern char** environ;

namespace quarnel::expand {
namespace {

constexpr std::string_view kVersion = "quarnel-expand 0.1.0";
constexpr std::string_view kUsage =
    "usage: quarnel-expand [--no-rustfmt] FILE.rs\n"
    "       quarnel-expand --help | --version\n"
    "\n"
    "Prints the impl block that #[derive(Quarnel)] generates for each item of\n"
    "FILE.rs that derives it ('-' reads standard input), formatted by\n"
    "`rustfmt --edition 2021` when it is on PATH.\n"
    "\n"
    "  --no-rustfmt  do not run rustfmt: print the plain layout, each attribute,\n"
    "                item and statement on a line of its own (also printed when\n"
    "                rustfmt is not on PATH or fails)\n"
    "  --help        show this text\n"
    "  --version     show the version\n";

constexpr std::string_view kShortUsage =
    "usage: quarnel-expand [--no-rustfmt] FILE.rs   (--help for more)\n";

constexpr int kExitErrors = 1;
constexpr int kExitUsage = 2;

struct Options {
  std::string file;
  bool rustfmt = true;
};

int usage_error(std::string_view message) {
  std::cerr << "quarnel-expand: " << message << "\n" << kShortUsage;
  return kExitUsage;
}

bool read_all(int fd, std::string* out) {
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out->append(buf, static_cast<size_t>(n));
  }
}

// Reads FILE (or standard input for "-"); on failure returns the reason.
bool read_source(const std::string& file, std::string* text, std::string* why) {
  if (file == "-") {
    if (read_all(STDIN_FILENO, text)) return true;
    *why = std::strerror(errno);
    return false;
  }
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    *why = std::strerror(EISDIR);
    return false;
  }
  const bool ok = read_all(fd, text);
  if (!ok) *why = std::strerror(errno);
  close(fd);
  return ok;
}

// The file name as shown in messages and comments: control characters (a
// line break would end the comment) shown as '?'.
std::string shown_name(const std::string& file) {
  if (file == "-") return "<stdin>";
  std::string s = file;
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return s;
}

// Reads all of `f` from its start.
bool read_back(std::FILE* f, std::string* out) {
  if (std::fflush(f) != 0 || std::fseek(f, 0, SEEK_SET) != 0) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  return !std::ferror(f);
}

// Runs `rustfmt --edition 2021` (found on PATH by posix_spawnp) with `text`
// on its standard input and collects its output. The three streams are
// unnamed temporary files, so no pipe can fill up and block either side; no
// shell is involved, the arguments are fixed and the file name is never
// passed. False with the reason in `why`; `*missing` when there is no rustfmt
// to run.
bool run_rustfmt(const std::string& text, std::string* formatted, std::string* why, bool* missing) {
  *missing = false;
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  using File = std::unique_ptr<std::FILE, Closer>;
  File in(std::tmpfile()), out(std::tmpfile()), err(std::tmpfile());
  if (!in || !out || !err || std::fwrite(text.data(), 1, text.size(), in.get()) != text.size() ||
      std::fflush(in.get()) != 0 || std::fseek(in.get(), 0, SEEK_SET) != 0) {
    *why = std::string("cannot write a temporary file for rustfmt: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fileno(in.get()), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fileno(out.get()), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fileno(err.get()), STDERR_FILENO);
  char arg0[] = "rustfmt";
  char arg1[] = "--edition";
  char arg2[] = "2021";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "rustfmt", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    *missing = rc == ENOENT;
    *why = std::string("cannot start rustfmt: ") + std::strerror(rc);
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      *why = std::string("waiting for rustfmt: ") + std::strerror(errno);
      return false;
    }
  }
  if (WIFSIGNALED(status)) {
    *why = "rustfmt was killed by signal " + std::to_string(WTERMSIG(status));
    return false;
  }
  if (WEXITSTATUS(status) != 0) {
    *why = "rustfmt exited with status " + std::to_string(WEXITSTATUS(status));
    std::string errors;
    read_back(err.get(), &errors);
    while (!errors.empty() && (errors.back() == '\n' || errors.back() == ' ')) errors.pop_back();
    if (!errors.empty()) *why += ":\n" + errors;
    return false;
  }
  if (!read_back(out.get(), formatted)) {
    *why = "cannot read rustfmt's output back";
    return false;
  }
  if (formatted->empty()) {
    *why = "rustfmt printed nothing";
    return false;
  }
  return true;
}

class Expander {
 public:
  Expander(std::string name, const LexedSource& source) : name_(std::move(name)), src_(source) {}

  // Expands one derive site, appending its impl block to `out` or reporting
  // its errors; false when it had errors.
  bool expand(const DeriveSite& site, std::string& out) {
    const InputView file = src_.view();
    const InputView item = window(file, site.begin, site.end);
    Expansion ex = quarnel(item, standalone_idents());
    const ParseResult parsed = parse_derive_input(item);

    if (ex.outcome == Outcome::Abort) {
      error(abort_position(site, parsed), ex.message);
      return false;
    }
    if (ex.outcome == Outcome::CompileErrors) {
      report_compile_errors(site, ex.tokens);
      return false;
    }
    if (!check_method_names(site, parsed)) return false;

    const Handle name_at = parsed.ok && parsed.item.name.handle != kNoHandle
                               ? site.begin + parsed.item.name.handle
                               : site.derive_path;
    const std::string kind = !parsed.ok                              ? "item"
                             : parsed.item.kind == BodyKind::Enum ? "enum"
                             : parsed.item.kind == BodyKind::Struct ? "struct"
                                                                          : "union";
    if (!out.empty()) out += '\n';
    out += "// " + name_ + ":" + std::to_string(src_.spans[name_at].lo.line) +
           ": derive(Quarnel) on " + kind + " " + (parsed.ok ? str(parsed.item.name.display()) : std::string("?")) +
           "\n";
    out += print_rust(resolve_tokens(ex.tokens, item));
    return true;
  }

  // Diagnostics, each with the offset it is at, to be printed in file order.
  struct Diagnostic {
    uint32_t offset;
    std::string text;
  };

  void warn(Handle derive_path, SkippedDerive::Why why) {
    report(src_.spans[derive_path].lo, "warning",
           why == SkippedDerive::Why::Conditional
               ? "derive(Quarnel) inside cfg_attr is not expanded: whether it applies depends on "
                 "the build's configuration"
               : "derive(Quarnel) is not expanded here: only items at the top level and in inline "
                 "modules are");
  }

  // The diagnostics so far in file order (stable for one place).
  void print_diagnostics() {
    std::stable_sort(diagnostics_.begin(), diagnostics_.end(),
                     [](const Diagnostic& a, const Diagnostic& b) { return a.offset < b.offset; });
    for (const Diagnostic& d : diagnostics_) std::cerr << d.text;
    diagnostics_.clear();
  }

 private:
  void report(SourcePos pos, std::string_view severity, std::string_view message) {
    diagnostics_.push_back(Diagnostic{
        pos.offset, name_ + ":" + std::to_string(pos.line) + ":" + std::to_string(pos.column) +
                        ": " + std::string(severity) + ": " + std::string(message) + "\n"});
  }

  void error(SourcePos pos, std::string_view message) { report(pos, "error", message); }

  // The derive makes method names by a rule that can yield a keyword (a
  // variant `__` gives `as`): the compiler takes the identifier, then fails to
  // read the generated `fn as`. Such a name is an error of the variant here.
  bool check_method_names(const DeriveSite& site, const ParseResult& parsed) {
    if (!parsed.ok || parsed.item.kind != BodyKind::Enum) return true;
    const ParsedItem& item = parsed.item;
    bool ok = true;
    for (const ParsedVariant& v : item.variants) {
      OrAbort<VariantNames> names = variant_names(standalone_idents(), item.name, v.name);
      if (!names.ok()) continue;  // the derive has refused it already
      const VariantNames& n = names.value();
      std::vector<const Ident*> methods;
      if (v.shape == VariantShape::Unit) {
        methods = {&n.is.name};
      } else {
        methods = {&n.as_mut.name, &n.as.name, &n.into.name};
      }
      for (const Ident* m : methods) {
        if (m->raw || !is_reserved_word(m->text)) continue;
        const SourcePos at = v.name.handle != kNoHandle ? src_.spans[site.begin + v.name.handle].lo
                                                        : src_.spans[site.derive_path].lo;
        error(at, "variant `" + str(v.name.display()) + "` gives the method name `" + str(m->text) +
                      "`, a keyword, which the compiler refuses as a method name");
        ok = false;
      }
    }
    return ok;
  }

  // Where an item-relative span points in the file; the call site is the
  // derive attribute's `Quarnel`.
  SourcePos position(const DeriveSite& site, Span span) const {
    if (span.is_call_site()) return src_.spans[site.derive_path].lo;
    const Handle h = site.begin + span.handle();
    if (h >= site.end) return src_.spans[site.derive_path].lo;
    return span.is_close() ? src_.spans[h].close : src_.spans[h].lo;
  }

  // An abort has no span of its own: a refused method name is shown at the
  // variant it was made from, anything else at the item's name.
  SourcePos abort_position(const DeriveSite& site, const ParseResult& parsed) const {
    if (!parsed.ok) return src_.spans[site.derive_path].lo;
    const ParsedItem& item = parsed.item;
    if (item.kind == BodyKind::Enum) {
      for (const ParsedVariant& v : item.variants) {
        if (!variant_names(standalone_idents(), item.name, v.name).ok() && v.name.handle != kNoHandle) {
          return src_.spans[site.begin + v.name.handle].lo;
        }
      }
    }
    if (item.name.handle == kNoHandle) return src_.spans[site.derive_path].lo;
    return src_.spans[site.begin + item.name.handle].lo;
  }

  // The expansion is `compile_error!{ "message" }` per diagnostic, the
  // `compile_error` at the diagnostic's start.
  void report_compile_errors(const DeriveSite& site, const TokenStream& stream) {
    const Vec<Token>& toks = stream.tokens();
    for (size_t i = 0; i + 3 < toks.size(); ++i) {
      const Token& t = toks[i];
      if (t.copied || t.kind != TokenKind::Ident || stream.text_of(t) != "compile_error") continue;
      const Token& lit = toks[i + 3];
      if (lit.kind != TokenKind::Literal) continue;
      error(position(site, t.span()), stream.text_of(lit));
      i += 3;
    }
  }

  std::string name_;
  const LexedSource& src_;
  std::vector<Diagnostic> diagnostics_;
};

int run(const Options& opts) {
  std::string text;
  std::string why;
  if (!read_source(opts.file, &text, &why)) {
    return usage_error("cannot read " + shown_name(opts.file) + ": " + why);
  }
  const std::string name = shown_name(opts.file);
  LexResult lexed = lex(text);
  if (!lexed.ok) {
    std::cerr << name << ":" << lexed.pos.line << ":" << lexed.pos.column
              << ": error: " << lexed.message << "\n";
    return kExitErrors;
  }

  Expander expander(name, lexed.source);
  std::string printed;
  bool failed = false;
  const DeriveSearch found = find_derive_sites(lexed.source.view());
  for (const DeriveSite& site : found.sites) {
    if (!expander.expand(site, printed)) failed = true;
  }
  for (const SkippedDerive& skipped : found.skipped) expander.warn(skipped.derive_path, skipped.why);
  expander.print_diagnostics();
  if (found.sites.empty() && found.skipped.empty()) {
    std::cerr << "quarnel-expand: " << name << ": no item derives Quarnel\n";
  }

  if (opts.rustfmt && !printed.empty()) {
    std::string formatted;
    bool missing = false;
    if (run_rustfmt(printed, &formatted, &why, &missing)) {
      printed = std::move(formatted);
    } else if (!missing) {
      std::cerr << "quarnel-expand: " << why << "\nquarnel-expand: printing the plain layout instead\n";
    }
  }
  std::cout << printed;
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "quarnel-expand: cannot write the output\n";
    return kExitErrors;
  }
  return failed ? kExitErrors : 0;
}

int main_with_args(int argc, char** argv) {
  Options opts;
  bool have_file = false;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options_done && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        options_done = true;
      } else if (arg == "--help" || arg == "-h") {
        std::cout << kUsage;
        return 0;
      } else if (arg == "--version") {
        std::cout << kVersion << "\n";
        return 0;
      } else if (arg == "--no-rustfmt") {
        opts.rustfmt = false;
      } else {
        return usage_error("unknown option '" + std::string(arg) + "'");
      }
      continue;
    }
    if (have_file) return usage_error("only one FILE can be given");
    opts.file = std::string(arg);
    have_file = true;
  }
  if (!have_file) return usage_error("no FILE given");
  return run(opts);
}

}  // namespace
}  // namespace quarnel::expand

int main(int argc, char** argv) { return quarnel::expand::main_with_args(argc, argv); }
