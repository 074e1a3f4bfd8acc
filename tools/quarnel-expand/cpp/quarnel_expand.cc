// quarnel-expand: shows what #[derive(Quarnel)] generates for the enums of a
// Rust file or crate, without a compiler.
//
//   quarnel-expand [--no-rustfmt] [--edition YEAR] [FILE.rs | DIR]
//
// Every item listing Quarnel in a derive attribute (top level or in inline
// modules, and in the files of the modules declared there, found as the
// compiler finds them) goes through the same derive as the compiler path, on
// the item's own trees; its impl block is printed as Rust, through rustfmt
// when there is one, else in a plain layout. Errors are reported as
// FILE:LINE:COL: error: MESSAGE, derives it does not expand as warnings.
// Without FILE, or with a directory, the package there (the nearest
// Cargo.toml) is expanded from its crates' root files.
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
#include <sstream>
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

// The package's version, which the build script passes from Cargo.toml.
#ifndef QUARNEL_EXPAND_VERSION
#error "QUARNEL_EXPAND_VERSION is not defined: quarnel-expand is built by its package's build.rs"
#endif
constexpr std::string_view kVersion = "quarnel-expand " QUARNEL_EXPAND_VERSION;
constexpr std::string_view kUsage =
    "usage: quarnel-expand [--no-rustfmt] [--edition YEAR] [FILE.rs | DIR]\n"
    "       quarnel-expand --help | --version\n"
    "\n"
    "Prints the impl block that #[derive(Quarnel)] generates for each item of\n"
    "FILE.rs that derives it ('-' reads standard input), and of the files of the\n"
    "modules it declares. Without FILE, or with a directory, expands the crates\n"
    "of the package there (src/lib.rs, src/main.rs, or the paths its Cargo.toml\n"
    "gives). The output is formatted by rustfmt (the one RUSTFMT names, else\n"
    "rustfmt on PATH) with the edition of the nearest Cargo.toml.\n"
    "\n"
    "  --no-rustfmt      do not run rustfmt: print the plain layout, each\n"
    "                    attribute, item and statement on a line of its own (also\n"
    "                    printed when there is no rustfmt or it fails)\n"
    "  --edition YEAR    the edition, 2015, 2018, 2021 or 2024, instead of the\n"
    "                    Cargo.toml's (2015 when it names none, as cargo takes it)\n"
    "  -h, --help        show this text\n"
    "  -V, --version     show the version\n";

constexpr std::string_view kShortUsage =
    "usage: quarnel-expand [--no-rustfmt] [--edition YEAR] [FILE.rs | DIR]   (--help for more)\n";

constexpr int kExitErrors = 1;
constexpr int kExitUsage = 2;

struct Options {
  std::string file;  // empty: the package of the current directory
  bool rustfmt = true;
  std::string edition;  // empty: the package's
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

// A standard descriptor that is closed when the tool starts would be taken by
// the first file it opens (a temporary file for rustfmt, say), and what is
// written to standard output would land there. Each closed one is opened on
// /dev/null in the direction it is not used in, so that it stays taken and
// still fails as a closed one does: the output that cannot be written is
// reported as such.
void hold_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY));
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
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

bool is_directory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Reads FILE (or standard input for "-"); on failure returns the reason.
bool read_source(const std::string& file, std::string* text, std::string* why) {
  const int fd = file == "-" ? STDIN_FILENO : open(file.c_str(), O_RDONLY | O_CLOEXEC);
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
  // The size it has now, a guess: the file may change while it is read.
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    text->reserve(static_cast<size_t>(std::min<off_t>(st.st_size, off_t{1} << 32)) + 1);
  }
  const bool ok = read_all(fd, text);
  if (!ok) *why = std::strerror(errno);
  if (fd != STDIN_FILENO) close(fd);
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

// `rel` inside `dir` ("" is the current directory); an absolute `rel` as it is.
std::string join(const std::string& dir, const std::string& rel) {
  if (dir.empty() || (!rel.empty() && rel[0] == '/')) return rel;
  return dir.back() == '/' ? dir + rel : dir + "/" + rel;
}

// The directory part of `path` ("" for a name without one).
std::string dir_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string stem_of(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// ---------------------------------------------------------------------------
// Cargo.toml: only what decides the crates' root files and the edition, read
// line by line: the `[package]` edition (or that of `[workspace.package]`
// for `edition.workspace = true`) and the `path` of `[lib]` and `[[bin]]`.
// ---------------------------------------------------------------------------

struct Manifest {
  std::string dir;       // where it is, as it is shown ("" for the current directory)
  bool package = false;  // it has a [package]: a virtual workspace has none
  std::string edition;
  bool edition_from_workspace = false;
  std::string workspace_edition;  // of its own [workspace.package]
  std::string lib_path;
  std::vector<std::string> bin_paths;
};

// The value of `"text"` or `'text'` at the start of `v`.
std::string toml_string(std::string_view v) {
  if (v.size() < 2 || (v[0] != '"' && v[0] != '\'')) return "";
  const size_t end = v.find(v[0], 1);
  return end == std::string_view::npos ? "" : std::string(v.substr(1, end - 1));
}

bool read_manifest(const std::string& dir, Manifest* m) {
  std::string text, why;
  if (!read_source(join(dir, "Cargo.toml"), &text, &why)) return false;
  m->dir = dir;
  std::string table;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    auto trim = [](std::string_view v) {
      while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
      while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r'))
        v.remove_suffix(1);
      return v;
    };
    const std::string_view l = trim(line);
    if (!l.empty() && l[0] == '[') {
      const size_t close = l.find(l.rfind("[[", 0) == 0 ? "]]" : "]");
      table = std::string(l.substr(0, close == std::string_view::npos ? l.size() : close + 1));
      if (table.rfind("[[", 0) == 0) table += ']';
      if (table == "[[bin]]") m->bin_paths.emplace_back();
      m->package = m->package || table == "[package]";
      continue;
    }
    const size_t eq = l.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(l.substr(0, eq)), value = trim(l.substr(eq + 1));
    if (table == "[package]" && key == "edition") m->edition = toml_string(value);
    if (table == "[package]" &&
        (key == "edition.workspace" ||
         (key == "edition" && value.find("workspace") != std::string_view::npos))) {
      m->edition_from_workspace = true;
    }
    if (table == "[workspace.package]" && key == "edition")
      m->workspace_edition = toml_string(value);
    if (table == "[lib]" && key == "path") m->lib_path = toml_string(value);
    if (table == "[[bin]]" && key == "path") m->bin_paths.back() = toml_string(value);
  }
  return true;
}

// The nearest directory holding a Cargo.toml, from `dir` upwards: found in
// `*found` (as `dir` names it when it is that one, else absolute).
bool find_manifest_dir(const std::string& dir, std::string* found) {
  if (is_file(join(dir, "Cargo.toml"))) {
    *found = dir;
    return true;
  }
  char* real = realpath(dir.empty() ? "." : dir.c_str(), nullptr);
  if (real == nullptr) return false;
  std::string at = real;
  std::free(real);
  while (at != "/") {
    at = dir_of(at);
    if (is_file(join(at, "Cargo.toml"))) {
      *found = at;
      return true;
    }
  }
  return false;
}

// The edition the package in `dir` is built with: its own, else its
// workspace's when it inherits it, else 2015, as cargo takes it.
std::string package_edition(const Manifest& m) {
  if (!m.edition_from_workspace) return m.edition.empty() ? "2015" : m.edition;
  if (!m.workspace_edition.empty()) return m.workspace_edition;
  std::string above;
  Manifest root;
  if (find_manifest_dir(join(m.dir, ".."), &above) && read_manifest(above, &root) &&
      !root.workspace_edition.empty()) {
    return root.workspace_edition;
  }
  return "2015";
}

bool known_edition(const std::string& e) {
  return e == "2015" || e == "2018" || e == "2021" || e == "2024";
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

// The rustfmt to run: the program that RUSTFMT names (a path, or a name
// looked for on PATH), else `rustfmt` on PATH; and the edition it formats.
struct Rustfmt {
  std::string program = "rustfmt";
  bool named = false;  // by RUSTFMT: not finding it is worth a message
  std::string edition;
};

// Runs `rustfmt --edition EDITION` with the text of `in` on its standard
// input; its output is `*formatted`, an unnamed temporary file. The three
// streams are such files, so no pipe can fill up and block either side; no
// shell is involved, the arguments are fixed and the file name is never
// passed. False with the reason in `why`; `*missing` when there is no
// rustfmt to run.
bool run_rustfmt(const Rustfmt& rustfmt, std::FILE* in, File* formatted, std::string* why,
                 bool* missing) {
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
  std::string arg0 = rustfmt.program, arg1 = "--edition", arg2 = rustfmt.edition;
  char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, arg0.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    *missing = rc == ENOENT && !rustfmt.named;
    *why = "cannot start " + shown_name(rustfmt.program) + ": " + std::strerror(rc);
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

  Output(bool use_rustfmt, Rustfmt rustfmt) : rustfmt_(use_rustfmt), command_(std::move(rustfmt)) {}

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
    if (run_rustfmt(command_, batch_.get(), &formatted, &why, &missing)) {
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
  const Rustfmt command_;
  bool printed_ = false;        // something is on standard output
  bool formatted_any_ = false;  // rustfmt has formatted a batch
  File batch_;
  size_t batch_items_ = 0;
};

class Expander {
 public:
  Expander(std::string name, const LexedSource& source) : name_(std::move(name)), src_(source) {}

  const std::string& name() const { return name_; }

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
    const std::string header = "// " + name_ + ":" + std::to_string(src_.pos(name_at).line) +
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
    warning(skipped.derive_path, message);
  }

  // A warning at the tree `at` of the file.
  void warning(Handle at, std::string_view message) { report(src_.pos(at), "warning", message); }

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
    std::string message =
        what + " has #[cfg] or #[cfg_attr] on a generic parameter, variant or field";
    if (at.size() > 1) message += " (" + std::to_string(at.size()) + " attributes, the first here)";
    message +=
        ": what the compiler generates depends on the build's configuration, which "
        "quarnel-expand does not know; it shows them as written";
    warning(site.begin + at.front(), message);
  }

  // Where an item-relative span points in the file; the call site is the
  // derive attribute's `Quarnel`.
  SourcePos position(const DeriveSite& site, const ConfiguredItem& configured, Span span) const {
    if (span.is_call_site()) return src_.pos(site.derive_path);
    const Handle h = in_file(site, configured, span.handle());
    if (h >= site.end) return src_.pos(site.derive_path);
    return span.is_close() ? src_.close_pos(h) : src_.pos(h);
  }

  std::string name_;
  const LexedSource& src_;
  std::vector<Diagnostic> diagnostics_;
};

// A source file of the crate being expanded, and how the modules it declares
// find theirs: a `mod x;` in a mod-rs file (a crate root, a `mod.rs`, a file
// named by `#[path]`) is `x.rs` or `x/mod.rs` beside it, in any other file
// `a.rs` it is under `a/`.
struct SourceFile {
  std::string path;  // "-": standard input
  bool mod_rs = true;
};

// The file of the module `decl` declared in `file`, as the compiler looks for
// it; false with the reason in `*why`.
bool module_file(const SourceFile& file, const ModuleDecl& decl, const std::string& name,
                 SourceFile* found, std::string* why) {
  const std::string dir = file.path == "-" ? "" : dir_of(file.path);
  const std::string base = file.mod_rs ? dir : join(dir, stem_of(file.path));
  if (decl.has_path) {
    // Beside the file, unless inside inline modules.
    *found = SourceFile{join(decl.dir.empty() ? dir : join(base, decl.dir), decl.path), true};
    if (is_file(found->path)) return true;
    *why = "file not found for module `" + name + "`: " + shown_name(found->path);
    return false;
  }
  const std::string at = join(base, decl.dir + name);
  const SourceFile plain{at + ".rs", false}, own_dir{at + "/mod.rs", true};
  const bool has_plain = is_file(plain.path), has_own_dir = is_file(own_dir.path);
  if (has_plain && has_own_dir) {
    *why = "file for module `" + name + "` found at both " + shown_name(plain.path) + " and " +
           shown_name(own_dir.path) + ": the compiler refuses it";
    return false;
  }
  if (!has_plain && !has_own_dir) {
    *why = "file not found for module `" + name + "`: neither " + shown_name(plain.path) + " nor " +
           shown_name(own_dir.path) + " is there";
    return false;
  }
  *found = has_plain ? plain : own_dir;
  return true;
}

// One run: every file expanded into one output.
class Run {
 public:
  Run(const Options& opts, Rustfmt rustfmt)
      : edition_(std::stoi(rustfmt.edition)), output_(opts.rustfmt, std::move(rustfmt)) {}

  // Expands `file` and the files of the modules it declares, those of a
  // module where it is declared. A file that cannot be read or lexed is an
  // error; for a module's file, `from` (the declaring file) says where it is
  // declared, and one that is missing is a warning there, as is a module
  // that would hold itself. False when the output cannot be written.
  bool expand(const SourceFile& file, Expander* from = nullptr, Handle decl_at = kNoHandle) {
    const std::string name = shown_name(file.path);
    const std::string real = real_path(file.path);
    if (from != nullptr && std::find(open_.begin(), open_.end(), real) != open_.end()) {
      from->warning(decl_at, "module file " + name +
                                 " holds its own declaration (circular modules): not read again");
      from->print_diagnostics();
      return true;
    }
    std::string text, why;
    if (!read_source(file.path, &text, &why)) {
      std::cerr << "quarnel-expand: cannot read " << name << ": " << why << "\n";
      failed_ = true;
      return true;
    }
    LexResult lexed = lex_owned(std::move(text), edition_);
    if (!lexed.ok) {
      std::cerr << name << ":" << lexed.pos.line << ":" << lexed.pos.column
                << ": error: " << lexed.message << "\n";
      failed_ = true;
      return true;
    }
    open_.push_back(real);
    const bool written = expand_lexed(name, file, lexed.source);
    open_.pop_back();
    return written;
  }

  // The output finished; the exit status.
  int finish(const std::string& what) {
    if (!found_any_ && !failed_)
      std::cerr << "quarnel-expand: " << what << ": no item derives Quarnel\n";
    if (!output_.finish()) return output_error();
    return failed_ ? kExitErrors : 0;
  }

 private:
  static std::string real_path(const std::string& path) {
    char* real = path == "-" ? nullptr : realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string r = real;
    std::free(real);
    return r;
  }

  // The sites, the warnings and the modules of one file, in file order.
  bool expand_lexed(const std::string& name, const SourceFile& file, const LexedSource& source) {
    Expander expander(name, source);
    const DeriveSearch found = find_derive_sites(source.view());
    if (!found.sites.empty() || !found.skipped.empty()) found_any_ = true;
    size_t next_skipped = 0, next_module = 0;
    // What comes before the tree `end`: warnings, and the modules' files.
    auto before = [&](Handle end) {
      for (;;) {
        const bool skipped =
            next_skipped < found.skipped.size() && found.skipped[next_skipped].derive_path < end;
        const bool module =
            next_module < found.modules.size() && found.modules[next_module].name < end;
        if (!skipped && !module) return true;
        if (skipped && (!module || found.skipped[next_skipped].derive_path <
                                       found.modules[next_module].name)) {
          expander.warn(found.skipped[next_skipped++]);
          continue;
        }
        const ModuleDecl& decl = found.modules[next_module++];
        const std::string mod_name = str(source.view().text_of(decl.name));
        SourceFile child;
        std::string why;
        if (!module_file(file, decl, mod_name, &child, &why)) {
          expander.warning(decl.name, why);
          continue;
        }
        expander.print_diagnostics();
        if (!expand(child, &expander, decl.name)) return false;
      }
    };
    for (const DeriveSite& site : found.sites) {
      if (!before(site.end)) return false;
      bool written = true;
      if (!expander.expand(site, output_, &written)) failed_ = true;
      expander.print_diagnostics();
      if (!written) return false;
    }
    if (!before(static_cast<Handle>(source.tokens.size()))) return false;
    expander.print_diagnostics();
    return true;
  }

  const int edition_;
  Output output_;
  std::vector<std::string> open_;  // the real paths of the files being expanded
  bool failed_ = false;
  bool found_any_ = false;
};

// What to expand: FILE, or the crates of the package in DIR or around the
// current directory, and the edition that applies.
struct Target {
  std::vector<SourceFile> roots;
  std::string edition;
  std::string shown;  // how the messages name it
};

// The package whose Cargo.toml is in `dir`: its crates' root files.
bool package_target(const std::string& dir, Target* t, std::string* why) {
  Manifest m;
  if (!read_manifest(dir, &m)) {
    *why = "cannot read " + shown_name(join(dir, "Cargo.toml"));
    return false;
  }
  t->edition = package_edition(m);
  t->shown = shown_name(dir.empty() ? "." : dir);
  if (!m.package) {
    *why = "the Cargo.toml in " + t->shown +
           " has no [package] (a workspace's): run in the directory of one of its packages";
    return false;
  }
  std::vector<std::string> roots;
  roots.push_back(m.lib_path.empty() ? "src/lib.rs" : m.lib_path);
  bool main_listed = false;
  for (const std::string& bin : m.bin_paths) {
    if (!bin.empty()) roots.push_back(bin);
    main_listed = main_listed || bin.empty() || bin == "src/main.rs";
  }
  if (!main_listed) roots.push_back("src/main.rs");
  for (const std::string& r : roots) {
    const std::string path = join(dir, r);
    if (!is_file(path)) continue;
    bool seen = false;
    for (const SourceFile& f : t->roots) seen = seen || f.path == path;
    if (!seen) t->roots.push_back(SourceFile{path, true});
  }
  if (t->roots.empty()) {
    *why = "the package in " + t->shown + " has no src/lib.rs or src/main.rs";
    return false;
  }
  return true;
}

// A file given: a crate root when it is named lib.rs, main.rs, mod.rs or
// build.rs, stands in bin/, examples/, tests/ or benches/, or is in no
// package; any other file of a package is taken for a module file
// (`src/shapes.rs`).
Target file_target(const std::string& file) {
  Target t;
  t.shown = shown_name(file);
  std::string manifest_dir;
  const bool in_package = find_manifest_dir(file == "-" ? "" : dir_of(file), &manifest_dir);
  Manifest m;
  t.edition = in_package && read_manifest(manifest_dir, &m) ? package_edition(m) : "2015";
  const std::string stem = stem_of(file), parent = stem_of(dir_of(file));
  const bool root = file == "-" || !in_package || stem == "lib" || stem == "main" ||
                    stem == "mod" || stem == "build" || parent == "bin" || parent == "examples" ||
                    parent == "tests" || parent == "benches";
  t.roots.push_back(SourceFile{file, root});
  return t;
}

int run(const Options& opts) {
  Target target;
  std::string why;
  if (opts.file.empty() || (opts.file != "-" && is_directory(opts.file))) {
    std::string dir;
    const std::string start = opts.file.empty() || opts.file == "." ? "" : opts.file;
    if (opts.file.empty() ? !find_manifest_dir("", &dir) : !is_file(join(start, "Cargo.toml"))) {
      if (opts.file.empty())
        return usage_error("no FILE given, and no Cargo.toml here or in a directory above");
      std::cerr << "quarnel-expand: " << shown_name(opts.file)
                << " is a directory without a Cargo.toml\n";
      return kExitErrors;
    }
    if (!opts.file.empty()) dir = start;
    if (!package_target(dir, &target, &why)) {
      std::cerr << "quarnel-expand: " << why << "\n";
      return kExitErrors;
    }
  } else {
    target = file_target(opts.file);
  }
  Rustfmt rustfmt;
  rustfmt.edition = opts.edition.empty() ? target.edition : opts.edition;
  if (!known_edition(rustfmt.edition)) {
    std::cerr << "quarnel-expand: unknown edition `" << shown_name(rustfmt.edition)
              << "` in Cargo.toml (--edition sets one)\n";
    return kExitErrors;
  }
  if (const char* named = std::getenv("RUSTFMT"); named != nullptr && *named != '\0') {
    rustfmt.program = named;
    rustfmt.named = true;
  }
  Run run(opts, std::move(rustfmt));
  for (const SourceFile& root : target.roots) {
    if (!run.expand(root)) return output_error();
  }
  return run.finish(target.shown);
}

int main_with_args(int argc, char** argv) {
  hold_closed_standard_descriptors();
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
      } else if (arg == "--version" || arg == "-V") {
        return print_text(std::string(kVersion) + "\n");
      } else if (arg == "--no-rustfmt") {
        opts.rustfmt = false;
      } else if (arg == "--edition" || arg.rfind("--edition=", 0) == 0) {
        if (arg == "--edition" && ++i == argc) return usage_error("--edition needs a YEAR");
        opts.edition = arg == "--edition" ? argv[i] : std::string(arg.substr(10));
        if (!known_edition(opts.edition))
          return usage_error("unknown edition '" + opts.edition + "': 2015, 2018, 2021 or 2024");
      } else {
        return usage_error("unknown option '" + std::string(arg) + "'");
      }
      continue;
    }
    if (have_file) return usage_error("only one FILE or DIR can be given");
    opts.file = std::string(arg);
    have_file = true;
  }
  if (have_file && opts.file.empty()) return usage_error("an empty FILE name");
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
