// quarnel-expand: shows what #[derive(Quarnel)] generates for the enums of a
// Rust file or crate, without a compiler (what it reads: kUsage).
//
// Every item listing Quarnel in a derive attribute goes through the same
// derive as the compiler path, on the item's own trees. Errors are reported
// as FILE:LINE:COL: error: MESSAGE, derives it does not expand as warnings.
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

#include "derive/derive.h"
#include "expand_support.h"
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
    "  -V, --version     show the version\n"
    "\n"
    "Environment: RUSTFMT, the rustfmt to run (a path, or a name looked for on\n"
    "PATH); TMPDIR, where the text for rustfmt is kept (/tmp when unset).\n"
    "\n"
    "Exit status: 0 when every item expanded, also when rustfmt is missing or\n"
    "fails or its temporary files cannot be written (the plain layout is\n"
    "printed then, with a message); 1 for errors in the input, input that\n"
    "cannot be read and output that cannot be written; 2 for usage errors.\n";

constexpr int kExitErrors = 1;
constexpr int kExitUsage = 2;

struct Options {
  std::string file;  // empty: the package of the current directory
  bool rustfmt = true;
  std::string edition;  // empty: the package's
};

int error(std::string_view message) {
  std::cerr << "quarnel-expand: " << message << "\n";
  return kExitErrors;
}

int output_error() { return error("cannot write the output"); }

// `text` on standard output, for --help and --version.
int print_text(std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return written && std::fflush(stdout) == 0 ? 0 : output_error();
}

int usage_error(std::string_view message) {
  std::cerr << "quarnel-expand: " << message << "\n"
            << kUsage.substr(0, kUsage.find('\n')) << "   (--help for more)\n";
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

bool is_directory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Reads FILE (or standard input for "-"): the reason it failed, "" when it
// did not.
std::string read_source(const std::string& file, std::string* text) {
  const int fd = file == "-" ? STDIN_FILENO : open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return std::strerror(EISDIR);
  }
  // The size it has now, a guess: the file may change while it is read.
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    text->reserve(static_cast<size_t>(std::min<off_t>(st.st_size, off_t{1} << 32)) + 1);
  }
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) != 0) {
    if (n > 0) text->append(buf, static_cast<size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  const std::string why = n < 0 ? std::strerror(errno) : "";
  if (fd != STDIN_FILENO) close(fd);
  return why;
}

// The file name as shown in messages and comments: control characters (a
// line break would end the comment) shown as '?'.
std::string shown_name(const std::string& file) {
  if (file == "-") return "<stdin>";
  std::string s = file;
  std::replace_if(
      s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }, '?');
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

std::string_view trim(std::string_view v) {
  const size_t last = v.find_last_not_of(" \t\r");
  return last == v.npos ? v.substr(0, 0) : v.substr(0, last + 1).substr(v.find_first_not_of(" \t"));
}

bool read_manifest(const std::string& dir, Manifest* m) {
  std::string text;
  if (!read_source(join(dir, "Cargo.toml"), &text).empty()) return false;
  m->dir = dir;
  std::string table;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::string_view l = trim(line);
    if (!l.empty() && l[0] == '[') {
      table = std::string(l.substr(0, l.find(']') + (l.rfind("[[", 0) == 0 ? 2 : 1)));
      if (table == "[[bin]]") m->bin_paths.emplace_back();
      m->package = m->package || table == "[package]";
      continue;
    }
    const size_t eq = l.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(l.substr(0, eq)), value = trim(l.substr(eq + 1));
    if (table == "[package]" && (key == "edition" || key == "edition.workspace")) {
      m->edition = toml_string(value);  // `edition = { workspace = true }` too
      m->edition_from_workspace = key != "edition" || value.find("workspace") != value.npos;
    }
    if (table == "[workspace.package]" && key == "edition")
      m->workspace_edition = toml_string(value);
    if (table == "[lib]" && key == "path") m->lib_path = toml_string(value);
    if (table == "[[bin]]" && key == "path") m->bin_paths.back() = toml_string(value);
  }
  return true;
}

// The absolute path of `path`, without symbolic links; "" when it is not there.
std::string real_path(const std::string& path) {
  const std::unique_ptr<char, void (*)(void*)> real(realpath(path.c_str(), nullptr), std::free);
  return real ? real.get() : "";
}

// The nearest directory holding a Cargo.toml, from `dir` upwards: found in
// `*found` (as `dir` names it when it is that one, else absolute).
bool find_manifest_dir(const std::string& dir, std::string* found) {
  if (is_file(join(dir, "Cargo.toml"))) {
    *found = dir;
    return true;
  }
  std::string at = real_path(dir.empty() ? "." : dir);
  if (at.empty()) return false;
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

// A temporary file in $TMPDIR (else /tmp), removed from the directory as
// soon as it is made, so that nothing is left behind; `*name` is what it was
// called, for messages. Null, with the reason in `*why`, when it cannot be
// made; `purpose` says what it is for.
File temp_file(std::string_view purpose, std::string* name, std::string* why) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string dir = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  std::string path = join(dir, "quarnel-expand-XXXXXX");
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    *why = "cannot create a temporary file for " + std::string(purpose) + " in " + shown_name(dir) +
           ": " + std::strerror(errno);
    return nullptr;
  }
  unlink(path.c_str());
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  *name = shown_name(path);
  File f(fdopen(fd, "w+"));
  if (!f) {
    *why = "cannot open the temporary file " + *name + ": " + std::strerror(errno);
    close(fd);
  }
  return f;
}

// Copies the first `size` bytes of the file open as `fd` to `to`, past any
// stream buffered on it.
bool copy_start(int fd, off_t size, std::FILE* to) {
  char buf[65536];
  for (off_t at = 0; at < size;) {
    const ssize_t n =
        pread(fd, buf, static_cast<size_t>(std::min<off_t>(size - at, sizeof buf)), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || std::fwrite(buf, 1, static_cast<size_t>(n), to) != static_cast<size_t>(n))
      return false;
    at += n;
  }
  return true;
}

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
// passed. The reason it failed, "" when it did not; `*missing` when there is
// no rustfmt to run.
std::string run_rustfmt(const Rustfmt& rustfmt, std::FILE* in, File* formatted, bool* missing) {
  *missing = false;
  std::string out_name, err_name, why;
  File out = temp_file("rustfmt's output", &out_name, &why);
  File err = out ? temp_file("rustfmt's messages", &err_name, &why) : nullptr;
  if (!out || !err) return why;
  if (std::fflush(in) != 0 || std::ferror(in) || std::fseek(in, 0, SEEK_SET) != 0)
    return std::string("cannot read back the text for rustfmt: ") + std::strerror(errno);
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
    return "cannot start " + shown_name(rustfmt.program) + ": " + std::strerror(rc);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::string("waiting for rustfmt: ") + std::strerror(errno);
  }
  if (WIFSIGNALED(status))
    return "rustfmt was killed by signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) != 0) {
    std::string why = "rustfmt exited with status " + std::to_string(WEXITSTATUS(status));
    // Its messages, up to a bounded length.
    std::string errors(1 << 16, '\0');
    std::rewind(err.get());
    errors.resize(std::fread(&errors[0], 1, errors.size(), err.get()));
    while (!errors.empty() && (errors.back() == '\n' || errors.back() == ' ')) errors.pop_back();
    return errors.empty() ? why : why + ":\n" + errors;
  }
  // The child wrote through its own descriptor: the size is the file's.
  struct stat st {};
  if (fstat(fileno(out.get()), &st) != 0) return "cannot read rustfmt's output back";
  if (st.st_size == 0) return "rustfmt printed nothing";
  *formatted = std::move(out);
  return "";
}

// Where the expansions go. Without rustfmt each item is written to standard
// output and flushed as soon as it is printed. With rustfmt the items are
// collected in a temporary file and formatted a batch at a time, once the
// batch holds kBatchBytes: rustfmt lays out items one by one, so the batches
// give the text that the whole file would, while neither this process nor
// rustfmt holds more than a batch (or one larger item). The first failure of
// rustfmt, or of a temporary file it needs (a full disk), prints that batch
// and the rest in the plain layout.
class Output {
 public:
  static constexpr long kBatchBytes = 1 << 20;

  Output(bool use_rustfmt, Rustfmt rustfmt) : rustfmt_(use_rustfmt), command_(std::move(rustfmt)) {}

  // Writes one item, whose text `print` writes to the stream it is given
  // (and may be asked to write twice); false when the output cannot be
  // written.
  template <class Print>
  bool item(const Print& print) {
    if (rustfmt_ && !batch_) {
      std::string why;
      batch_ = temp_file("rustfmt", &batch_name_, &why);
      if (!batch_) plain_from_here(why);
    }
    if (rustfmt_) {
      if (batch_items_ > 0) std::fputc('\n', batch_.get());
      print(batch_.get());
      // Each item is in the file once it has been flushed: a file that
      // cannot take it leaves the items before it whole.
      if (std::fflush(batch_.get()) == 0 && !std::ferror(batch_.get())) {
        ++batch_items_;
        batch_bytes_ = std::ftell(batch_.get());
        return batch_bytes_ < kBatchBytes || flush_batch();
      }
      plain_from_here("cannot write the temporary file " + batch_name_ +
                      " for rustfmt: " + std::strerror(errno));
      bool copied = true;
      if (batch_items_ > 0) {
        separated();
        copied = copy_start(fileno(batch_.get()), batch_bytes_, stdout);
      }
      batch_.reset();
      batch_items_ = 0;
      batch_bytes_ = 0;
      if (!copied) return false;
    }
    print(separated());
    return flushed();
  }

  // The batch still open, formatted; false when the output cannot be written.
  bool finish() { return flush_batch() && flushed(); }

 private:
  static bool flushed() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }
  // Standard output, after the blank line between items.
  std::FILE* separated() {
    if (printed_) std::fputc('\n', stdout);
    printed_ = true;
    return stdout;
  }

  bool flush_batch() {
    if (!batch_ || batch_items_ == 0) return true;
    separated();
    File formatted;
    bool missing = false;
    std::FILE* text = batch_.get();
    const std::string why = run_rustfmt(command_, batch_.get(), &formatted, &missing);
    if (why.empty()) {
      text = formatted.get();
      formatted_any_ = true;
    } else if (missing) {
      rustfmt_ = false;
    } else {
      plain_from_here(why);
    }
    const bool ok = copy_file(text, stdout) && flushed();
    batch_.reset();
    batch_items_ = 0;
    batch_bytes_ = 0;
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
  std::string batch_name_;
  size_t batch_items_ = 0;
  long batch_bytes_ = 0;  // of the items written to batch_ whole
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
      report(position(site, configured, ex.diag.start), "error", ex.diag.message);
      return false;
    }
    // Only an enum has an impl block.
    const Handle name = enum_name(whole);
    const std::string shown = name == kNoHandle
                                  ? std::string("?")
                                  : (whole.is_raw(name) ? "r#" : "") + str(whole.text_of(name));
    const Handle name_at = name == kNoHandle ? site.derive_path : site.begin + name;
    const std::string header = "// " + name_ + ":" + std::to_string(src_.pos(name_at).line) +
                               ": derive(Quarnel) on enum " + shown + "\n";
    // The compiler removes variants and fields whose `cfg` does not hold (and
    // applies `cfg_attr`) before the derive sees the item. Constant predicates
    // are applied here too (configure()); for the others, not knowing the
    // build's configuration, the tool shows the variants and fields, and says
    // so once an item.
    if (const std::vector<Handle>& at = configured.unknown; !at.empty()) {
      std::string message =
          "enum " + shown + " has #[cfg] or #[cfg_attr] on a generic parameter, variant or field";
      if (at.size() > 1)
        message += " (" + std::to_string(at.size()) + " attributes, the first here)";
      warning(site.begin + at.front(),
              message +
                  ": what the compiler generates depends on the build's configuration, which "
                  "quarnel-expand does not know; it shows them as written");
    }
    print_diagnostics();
    *written = out.item([&](std::FILE* f) {
      std::fputs(header.c_str(), f);
      print_rust(ex.tokens, item, f);
    });
    return true;
  }

  // Diagnostics, each with the offset it is at, to be printed in file order.
  struct Diagnostic {
    uint32_t offset;
    std::string text;
  };

  void warn(const SkippedDerive& skipped) {
    if (skipped.why == SkippedDerive::Why::Conditional) {
      return warning(skipped.derive_path,
                     "derive(Quarnel) inside cfg_attr is not expanded: whether it applies depends "
                     "on the build's configuration");
    }
    if (skipped.why == SkippedDerive::Why::NotAnItem) {
      return warning(skipped.derive_path,
                     "derive(Quarnel) is not expanded here: only items at the top level and in "
                     "inline modules are");
    }
    std::string path;
    for (Handle h = skipped.path_begin; h <= skipped.derive_path; ++h)
      path += str(src_.view().text_of(h));
    warning(skipped.derive_path, "derive `" + path +
                                     "` is not expanded: it is not known to be quarnel's, whose "
                                     "derive is `Quarnel` or a name a `use` in this file imports "
                                     "`Quarnel` as");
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

  // Where an item-relative span points in the file; the call site is the
  // derive attribute's `Quarnel`.
  SourcePos position(const DeriveSite& site, const ConfiguredItem& configured, Span span) const {
    if (span.is_call_site()) return src_.pos(site.derive_path);
    // The item expanded may have lost variants and fields to constant cfgs.
    const Handle h = site.begin + configured.in_item(span.handle(), site.end - site.begin);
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

// The file of the module `decl` declared in `file`, inside the inline modules
// that add `decl_dir`, as the compiler looks for it: the reason it is not
// found, "" when it is.
std::string module_file(const SourceFile& file, const ModuleDecl& decl, const std::string& decl_dir,
                        const std::string& name, SourceFile* found) {
  const std::string dir = file.path == "-" ? "" : dir_of(file.path);
  const std::string base = file.mod_rs ? dir : join(dir, stem_of(file.path));
  if (decl.has_path) {
    // Beside the file, unless inside inline modules.
    *found = SourceFile{join(decl_dir.empty() ? dir : join(base, decl_dir), decl.path), true};
    if (is_file(found->path)) return "";
    return "file not found for module `" + name + "`: " + shown_name(found->path);
  }
  const std::string at = join(base, decl_dir + name);
  const SourceFile plain{at + ".rs", false}, own_dir{at + "/mod.rs", true};
  const bool has_plain = is_file(plain.path), has_own_dir = is_file(own_dir.path);
  if (has_plain && has_own_dir) {
    return "file for module `" + name + "` found at both " + shown_name(plain.path) + " and " +
           shown_name(own_dir.path) + ": the compiler refuses it";
  }
  if (!has_plain && !has_own_dir) {
    return "file not found for module `" + name + "`: neither " + shown_name(plain.path) + " nor " +
           shown_name(own_dir.path) + " is there";
  }
  *found = has_plain ? plain : own_dir;
  return "";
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
    std::string real = file.path == "-" ? "" : real_path(file.path);
    if (real.empty()) real = file.path;
    if (from != nullptr && std::find(open_.begin(), open_.end(), real) != open_.end()) {
      from->warning(decl_at, "module file " + name +
                                 " holds its own declaration (circular modules): not read again");
      from->print_diagnostics();
      return true;
    }
    std::string text;
    if (const std::string why = read_source(file.path, &text); !why.empty()) {
      error("cannot read " + name + ": " + why);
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
  // The sites, the warnings and the modules of one file, in file order.
  bool expand_lexed(const std::string& name, const SourceFile& file, const LexedSource& source) {
    Expander expander(name, source);
    const DeriveSearch found = find_derive_sites(source.view());
    if (!found.sites.empty() || !found.skipped.empty()) found_any_ = true;
    size_t next_skipped = 0, next_module = 0;
    // What comes before the tree `end`: warnings, and the modules' files.
    auto before = [&](Handle end) {
      for (;;) {
        const Handle skipped = next_skipped < found.skipped.size()
                                   ? found.skipped[next_skipped].derive_path
                                   : kNoHandle;
        const Handle module =
            next_module < found.modules.size() ? found.modules[next_module].name : kNoHandle;
        if (std::min(skipped, module) >= end) return true;
        if (skipped < module) {
          expander.warn(found.skipped[next_skipped++]);
          continue;
        }
        const ModuleDecl& decl = found.modules[next_module++];
        const std::string mod_name = str(source.view().text_of(decl.name));
        SourceFile child;
        const std::string decl_dir = found.dirs.path(decl.dir);
        if (const std::string why = module_file(file, decl, decl_dir, mod_name, &child);
            !why.empty()) {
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

// The package whose Cargo.toml is in `dir`, its crates' root files: the
// reason it cannot be expanded, "" when it can.
std::string package_target(const std::string& dir, Target* t) {
  Manifest m;
  if (!read_manifest(dir, &m)) return "cannot read " + shown_name(join(dir, "Cargo.toml"));
  t->edition = package_edition(m);
  t->shown = shown_name(dir.empty() ? "." : dir);
  if (!m.package) {
    return "the Cargo.toml in " + t->shown +
           " has no [package] (a workspace's): run in the directory of one of its packages";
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
    auto same = [&](const SourceFile& f) { return f.path == path; };
    if (is_file(path) && std::none_of(t->roots.begin(), t->roots.end(), same))
      t->roots.push_back(SourceFile{path, true});
  }
  if (t->roots.empty()) return "the package in " + t->shown + " has no src/lib.rs or src/main.rs";
  return "";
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
  if (opts.file.empty() || (opts.file != "-" && is_directory(opts.file))) {
    std::string dir = opts.file == "." ? "" : opts.file;
    if (opts.file.empty() && !find_manifest_dir("", &dir))
      return usage_error("no FILE given, and no Cargo.toml here or in a directory above");
    if (!opts.file.empty() && !is_file(join(dir, "Cargo.toml")))
      return error(shown_name(opts.file) + " is a directory without a Cargo.toml");
    if (const std::string why = package_target(dir, &target); !why.empty()) return error(why);
  } else {
    target = file_target(opts.file);
  }
  Rustfmt rustfmt;
  rustfmt.edition = opts.edition.empty() ? target.edition : opts.edition;
  if (!known_edition(rustfmt.edition))
    return error("unknown edition `" + shown_name(rustfmt.edition) +
                 "` in Cargo.toml (--edition sets one)");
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
