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
//
// Each item's expansion is written as soon as it is made (through rustfmt, in
// batches of about 1 MiB of text), so that memory follows the largest item
// rather than the whole output.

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
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "expand_support.h"
#include "lib/derive.h"
#include "standalone/lexer.h"
#include "standalone/standalone.h"
#include "support/memory.h"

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

int output_error() {
  std::cerr << "quarnel-expand: cannot write the output\n";
  return kExitErrors;
}

// `text` on standard output, for --help and --version.
int print_text(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    return output_error();
  }
  return 0;
}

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

struct Closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, Closer>;

// Copies all of `from`, from its start, to the end of `to`.
bool copy_file(std::FILE* from, std::FILE* to) {
  if (std::fflush(from) != 0 || std::fseek(from, 0, SEEK_SET) != 0) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, from)) > 0) {
    if (std::fwrite(buf, 1, n, to) != n) return false;
  }
  return !std::ferror(from);
}

// Runs `rustfmt --edition 2021` (found on PATH by posix_spawnp) with the text
// of `in` on its standard input; its output is `*formatted`, an unnamed
// temporary file. The three streams are such files, so no pipe can fill up
// and block either side; no shell is involved, the arguments are fixed and
// the file name is never passed. False with the reason in `why`; `*missing`
// when there is no rustfmt to run.
bool run_rustfmt(std::FILE* in, File* formatted, std::string* why, bool* missing) {
  *missing = false;
  File out(std::tmpfile()), err(std::tmpfile());
  if (!out || !err || std::fflush(in) != 0 || std::ferror(in) || std::fseek(in, 0, SEEK_SET) != 0) {
    *why = std::string("cannot write a temporary file for rustfmt: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fileno(in), STDIN_FILENO);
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
    // Its messages, up to a bounded length.
    std::string errors(1 << 16, '\0');
    std::rewind(err.get());
    errors.resize(std::fread(&errors[0], 1, errors.size(), err.get()));
    while (!errors.empty() && (errors.back() == '\n' || errors.back() == ' ')) errors.pop_back();
    if (!errors.empty()) *why += ":\n" + errors;
    return false;
  }
  // The child wrote through its own descriptor: the size is the file's.
  struct stat st {};
  if (fstat(fileno(out.get()), &st) != 0) {
    *why = "cannot read rustfmt's output back";
    return false;
  }
  if (st.st_size == 0) {
    *why = "rustfmt printed nothing";
    return false;
  }
  *formatted = std::move(out);
  return true;
}

// Where the expansions go. Without rustfmt each item is written to standard
// output and flushed as soon as it is printed. With rustfmt the items are
// collected in a temporary file and formatted a batch at a time, once the
// batch holds kBatchBytes: rustfmt lays out items one by one, so the batches
// give the text that the whole file would, while neither this process nor
// rustfmt holds more than a batch (or one larger item). The first failure of
// rustfmt prints that batch and the rest in the plain layout.
class Output {
 public:
  static constexpr long kBatchBytes = 1 << 20;

  explicit Output(bool rustfmt) : rustfmt_(rustfmt) {}

  // Where the next item's text goes, after the blank line between items.
  std::FILE* begin_item() {
    if (rustfmt_ && !batch_) {
      batch_.reset(std::tmpfile());
      if (!batch_)
        plain_from_here(std::string("cannot write a temporary file for rustfmt: ") +
                        std::strerror(errno));
    }
    if (rustfmt_) {
      if (batch_items_ > 0) std::fputc('\n', batch_.get());
      return batch_.get();
    }
    if (printed_) std::fputc('\n', stdout);
    printed_ = true;
    return stdout;
  }

  // After an item's text; false when the output cannot be written.
  bool end_item() {
    if (!rustfmt_) return std::fflush(stdout) == 0 && !std::ferror(stdout);
    ++batch_items_;
    if (std::ftell(batch_.get()) >= kBatchBytes) return flush_batch();
    return !std::ferror(batch_.get());
  }

  // The batch still open, formatted; false when the output cannot be written.
  bool finish() {
    if (!flush_batch()) return false;
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
  }

 private:
  bool flush_batch() {
    if (!batch_ || batch_items_ == 0) return true;
    if (std::fflush(batch_.get()) != 0 || std::ferror(batch_.get())) {
      std::cerr << "quarnel-expand: cannot write a temporary file for rustfmt: "
                << std::strerror(errno) << " (--no-rustfmt prints without one)\n";
      return false;
    }
    if (printed_) std::fputc('\n', stdout);
    printed_ = true;
    File formatted;
    std::string why;
    bool missing = false;
    std::FILE* text = batch_.get();
    if (run_rustfmt(batch_.get(), &formatted, &why, &missing)) {
      text = formatted.get();
      formatted_any_ = true;
    } else if (missing) {
      rustfmt_ = false;
    } else {
      plain_from_here(why);
    }
    const bool ok = copy_file(text, stdout) && std::fflush(stdout) == 0;
    batch_.reset();
    batch_items_ = 0;
    return ok;
  }

  void plain_from_here(const std::string& why) {
    std::cerr << "quarnel-expand: " << why << "\nquarnel-expand: printing the plain layout "
              << (formatted_any_ ? "from here on" : "instead") << "\n";
    rustfmt_ = false;
  }

  bool rustfmt_;
  bool printed_ = false;        // something is on standard output
  bool formatted_any_ = false;  // rustfmt has formatted a batch
  File batch_;
  size_t batch_items_ = 0;
};

class Expander {
 public:
  Expander(std::string name, const LexedSource& source) : name_(std::move(name)), src_(source) {}

  // Expands one derive site: prints its diagnostics, then its impl block to
  // `out`. False when it had errors (nothing is printed to `out` then) and
  // in `*written` whether the output could be written.
  bool expand(const DeriveSite& site, Output& out, bool* written) {
    *written = true;
    const InputView whole = window(src_.view(), site.begin, site.end);
    const ConfiguredItem configured = configure(whole);
    const InputView item = configured.view(whole);
    const Expansion ex = quarnel(item, standalone_idents());
    if (ex.outcome != Outcome::ImplBlock) {
      error(position(site, configured, ex.diag.start), ex.diag.message);
      return false;
    }
    // Only an enum has an impl block.
    const Handle name = enum_name(whole);
    const std::string shown =
        name == kNoHandle ? std::string("?")
                          : (whole.at(name).flags == 1 ? "r#" : "") + str(whole.text_of(name));
    const Handle name_at = name == kNoHandle ? site.derive_path : site.begin + name;
    const std::string header = "// " + name_ + ":" + std::to_string(src_.spans[name_at].lo.line) +
                               ": derive(Quarnel) on enum " + shown + "\n";
    warn_conditional(site, configured.unknown, "enum " + shown);
    print_diagnostics();
    std::FILE* f = out.begin_item();
    std::fputs(header.c_str(), f);
    print_rust(ex.tokens, item, f);
    *written = out.end_item();
    return true;
  }

  // Diagnostics, each with the offset it is at, to be printed in file order.
  struct Diagnostic {
    uint32_t offset;
    std::string text;
  };

  void warn(const SkippedDerive& skipped) {
    std::string message;
    switch (skipped.why) {
      case SkippedDerive::Why::Conditional:
        message =
            "derive(Quarnel) inside cfg_attr is not expanded: whether it applies depends on "
            "the build's configuration";
        break;
      case SkippedDerive::Why::NotAnItem:
        message =
            "derive(Quarnel) is not expanded here: only items at the top level and in inline "
            "modules are";
        break;
      case SkippedDerive::Why::Unknown: {
        const InputView file = src_.view();
        std::string path;
        for (Handle h = skipped.path_begin; h <= skipped.derive_path; ++h)
          path += str(file.text_of(h));
        message = "derive `" + path +
                  "` is not expanded: it is not known to be quarnel's, whose "
                  "derive is `Quarnel` or a name a `use` in this file imports `Quarnel` as";
        break;
      }
    }
    report(src_.spans[skipped.derive_path].lo, "warning", message);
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

  // The file's handle of handle `h` of the item being expanded (which may
  // have lost variants and fields to constant cfgs); `site.end` past it.
  Handle in_file(const DeriveSite& site, const ConfiguredItem& configured, Handle h) const {
    return site.begin + configured.in_item(h, site.end - site.begin);
  }

  // The compiler removes variants and fields whose `cfg` does not hold (and
  // applies `cfg_attr`) before the derive sees the item. Constant predicates
  // are applied here too (configure()); for the others, not knowing the
  // build's configuration, the tool shows the variants and fields, and says
  // so once an item.
  void warn_conditional(const DeriveSite& site, const std::vector<Handle>& at,
                        const std::string& what) {
    if (at.empty()) return;
    std::string message = what + " has #[cfg] or #[cfg_attr] on a variant or field";
    if (at.size() > 1) message += " (" + std::to_string(at.size()) + " attributes, the first here)";
    message +=
        ": what the compiler generates depends on the build's configuration, which "
        "quarnel-expand does not know; it shows every variant and field as written";
    report(src_.spans[site.begin + at.front()].lo, "warning", message);
  }

  // Where an item-relative span points in the file; the call site is the
  // derive attribute's `Quarnel`.
  SourcePos position(const DeriveSite& site, const ConfiguredItem& configured, Span span) const {
    if (span.is_call_site()) return src_.spans[site.derive_path].lo;
    const Handle h = in_file(site, configured, span.handle());
    if (h >= site.end) return src_.spans[site.derive_path].lo;
    return span.is_close() ? src_.spans[h].close : src_.spans[h].lo;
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
  Output output(opts.rustfmt);
  bool failed = false;
  const DeriveSearch found = find_derive_sites(lexed.source.view());
  // Each site with the warnings before it and inside it, in file order.
  size_t next_skipped = 0;
  auto warnings_before = [&](Handle end) {
    while (next_skipped < found.skipped.size() && found.skipped[next_skipped].derive_path < end) {
      expander.warn(found.skipped[next_skipped++]);
    }
  };
  for (const DeriveSite& site : found.sites) {
    warnings_before(site.end);
    bool written = true;
    if (!expander.expand(site, output, &written)) failed = true;
    expander.print_diagnostics();
    if (!written) return output_error();
  }
  warnings_before(static_cast<Handle>(lexed.source.tokens.size()));
  expander.print_diagnostics();
  if (found.sites.empty() && found.skipped.empty()) {
    std::cerr << "quarnel-expand: " << name << ": no item derives Quarnel\n";
  }
  if (!output.finish()) return output_error();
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
        return print_text(kUsage);
      } else if (arg == "--version") {
        return print_text(std::string(kVersion) + "\n");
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

// Running out of memory ends the tool as it ends the derive's core: one line,
// "quarnel: out of memory", and an abort; no exception leaves main.
int main(int argc, char** argv) {
  std::set_new_handler([] { quarnel::out_of_memory(); });
  try {
    return quarnel::expand::main_with_args(argc, argv);
  } catch (const std::bad_alloc&) {
    quarnel::out_of_memory();
  } catch (const std::length_error&) {
    quarnel::out_of_memory();
  }
}
