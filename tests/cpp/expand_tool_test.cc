// The quarnel-expand tool, run as a program: its printed output against a
// committed file, the printed text lexed back against the derive's own
// tokens, the error format and exit codes, the rustfmt pass, what it warns
// about, and how it streams its output and runs out of memory.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "../../fuzz/enum_gen.h"
#include "standalone/lexer.h"
#include "standalone/standalone.h"

extern char** environ;

namespace quarnel {
namespace {

const std::string kTool = std::string(QUARNEL_BINARY_DIR) + "/tools/quarnel-expand";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A fresh directory of its own, removed with all it holds when it goes out
// of scope: a test leaves nothing behind, whether it passes or fails.
class TempDir {
 public:
  TempDir() {
    std::string name = ::testing::TempDir() + "quarnel-expand-XXXXXX";
    if (mkdtemp(name.data()) != nullptr) {
      path_ = name;
    } else {
      ADD_FAILURE() << "cannot create " << name << ": " << std::strerror(errno);
    }
  }
  TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  TempDir& operator=(TempDir&&) = delete;
  ~TempDir() {
    std::error_code error;
    if (!path_.empty() && std::filesystem::remove_all(path_, error) == static_cast<uintmax_t>(-1))
      ADD_FAILURE() << "cannot remove " << path_ << ": " << error.message();
  }

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct ToolRun {
  int status = -1;  // the exit status, -1 when killed by a signal
  int signal = 0;   // the signal that killed it
  std::string out;
  std::string err;
  long peak_kb = 0;  // the peak resident set size
};

struct RunOptions {
  std::string cwd;                    // empty: the test's own
  std::string stdin_text;             // fed on standard input
  const char* path = nullptr;         // PATH for the tool; null: the test's own
  const char* rustfmt = nullptr;      // RUSTFMT for the tool; null: unset
  const char* stdin_file = nullptr;   // read instead of `stdin_text`
  const char* stdout_file = nullptr;  // written instead of collected
  bool close_stdout = false;          // started with standard output closed
  bool stderr_to_stdout = false;      // both into `out`, in the order written
  rlim_t address_space = RLIM_INFINITY;
  // The size of the files the tool writes (SIGXFSZ ignored, writes past it
  // fail); its standard output then goes through a pipe.
  rlim_t file_size = RLIM_INFINITY;
  const char* tmpdir = nullptr;  // TMPDIR for the tool; null: the test's own
};

// Runs the tool with `args`, its output collected through files.
ToolRun run_tool(const std::vector<std::string>& args, const RunOptions& opts = {}) {
  const TempDir temp;
  const std::string& dir = temp.path();
  const std::string in_path = dir + "/stdin", out_path = dir + "/stdout",
                    err_path = dir + "/stderr";
  write_file(in_path, opts.stdin_text);

  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    if (opts.path != nullptr && std::strncmp(*e, "PATH=", 5) == 0) continue;
    if (std::strncmp(*e, "RUSTFMT=", 8) == 0) continue;
    if (opts.tmpdir != nullptr && std::strncmp(*e, "TMPDIR=", 7) == 0) continue;
    env_strings.emplace_back(*e);
  }
  if (opts.tmpdir != nullptr) env_strings.push_back(std::string("TMPDIR=") + opts.tmpdir);
  if (opts.path != nullptr) env_strings.push_back(std::string("PATH=") + opts.path);
  if (opts.rustfmt != nullptr) env_strings.push_back(std::string("RUSTFMT=") + opts.rustfmt);
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings{kTool};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  ToolRun r;
  int out_pipe[2] = {-1, -1};
  if (opts.file_size != RLIM_INFINITY && pipe(out_pipe) != 0) ADD_FAILURE() << std::strerror(errno);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!opts.cwd.empty() && chdir(opts.cwd.c_str()) != 0) _exit(126);
    if (!freopen(opts.stdin_file ? opts.stdin_file : in_path.c_str(), "rb", stdin) ||
        !freopen(opts.stdout_file ? opts.stdout_file : out_path.c_str(), "wb", stdout) ||
        !freopen(err_path.c_str(), "wb", stderr)) {
      _exit(126);
    }
    if (out_pipe[1] >= 0 && (dup2(out_pipe[1], STDOUT_FILENO) < 0 || close(out_pipe[0]) != 0 ||
                             close(out_pipe[1]) != 0)) {
      _exit(126);
    }
    if (opts.stderr_to_stdout && dup2(STDOUT_FILENO, STDERR_FILENO) < 0) _exit(126);
    if (opts.close_stdout) close(STDOUT_FILENO);
    if (opts.address_space != RLIM_INFINITY) {
      const struct rlimit as { opts.address_space, opts.address_space }, core{0, 0};
      if (setrlimit(RLIMIT_AS, &as) != 0 || setrlimit(RLIMIT_CORE, &core) != 0) _exit(126);
    }
    if (opts.file_size != RLIM_INFINITY) {
      const struct rlimit fsize { opts.file_size, opts.file_size };
      if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &fsize) != 0) _exit(126);
    }
    execve(kTool.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  std::string piped;
  if (out_pipe[0] >= 0) {
    close(out_pipe[1]);
    char buf[65536];
    for (ssize_t n; (n = read(out_pipe[0], buf, sizeof buf)) != 0;) {
      if (n > 0) piped.append(buf, static_cast<size_t>(n));
      if (n < 0 && errno != EINTR) break;
    }
    close(out_pipe[0]);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  r.peak_kb = usage.ru_maxrss;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  r.out = out_pipe[0] >= 0 ? piped : read_file(out_path);
  r.err = read_file(err_path);
  return r;
}

TEST(ExpandTool, ShowcaseMatchesTheCommittedOutput) {
  RunOptions o;
  o.cwd = QUARNEL_SOURCE_DIR;
  const ToolRun r = run_tool({"--no-rustfmt", "tests/expand/showcase.rs"}, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, read_file(std::string(QUARNEL_SOURCE_DIR) + "/tests/expand/showcase.expected"));
}

// ---------------------------------------------------------------------------
// The printed text is the expansion, token for token.
// ---------------------------------------------------------------------------

// Pairs of punctuation that lex as one operator (or a comment) when written
// together: for these the printer must keep Alone apart.
bool fuses(const std::string& a, const std::string& b) {
  static constexpr std::string_view kPairs[] = {"::", "->", "=>", "==", "!=", "<=", ">=", "&&",
                                                "||", "+=", "-=", "*=", "/=", "%=", "^=", "&=",
                                                "|=", "<<", ">>", "..", "<-", "//", "/*"};
  for (std::string_view p : kPairs) {
    if (a.size() == 1 && b.size() == 1 && a[0] == p[0] && b[0] == p[1]) return true;
  }
  return false;
}

std::vector<ResolvedToken> lex_back(const std::string& text) {
  LexResult lexed = lex(text);
  EXPECT_TRUE(lexed.ok) << lexed.message << " at " << lexed.pos.line << ":" << lexed.pos.column
                        << " in\n"
                        << text;
  if (!lexed.ok) return {};
  TokenStream all;
  all.copy(lexed.source.view(), TreeRange{0, static_cast<Handle>(lexed.source.tokens.size())});
  return resolve_tokens(all, lexed.source.view());
}

// Compares kinds, texts (identifiers with `r#`, literals as written),
// delimiters and group sizes of every token. Spacing is compared where it
// tells the compiler something: for a `'`, and for a punctuation followed by
// another in the same group when the first is Joint or the two would make one
// operator if written together. Elsewhere (an Alone `<` before `&`, a Joint
// `>` before a closing delimiter) the text may be read back the other way.
void expect_same_tokens(const std::vector<ResolvedToken>& want,
                        const std::vector<ResolvedToken>& got, const std::string& what) {
  ASSERT_EQ(got.size(), want.size())
      << what << "\nwant: " << tokens_to_string(want) << "\ngot:  " << tokens_to_string(got);
  std::vector<size_t> group_ends;  // where the groups around token k end
  for (size_t k = 0; k < want.size(); ++k) {
    while (!group_ends.empty() && group_ends.back() <= k) group_ends.pop_back();
    const ResolvedToken& w = want[k];
    const ResolvedToken& g = got[k];
    ASSERT_EQ(static_cast<int>(g.kind), static_cast<int>(w.kind)) << what << " at token " << k;
    switch (w.kind) {
      case TokenKind::Group:
        EXPECT_EQ(static_cast<int>(g.delimiter), static_cast<int>(w.delimiter)) << what << " " << k;
        EXPECT_EQ(g.extent, w.extent) << what << " at token " << k;
        group_ends.push_back(k + 1 + w.extent);
        break;
      case TokenKind::Punct: {
        EXPECT_EQ(g.text, w.text) << what << " at token " << k;
        const size_t limit = group_ends.empty() ? want.size() : group_ends.back();
        const bool next_is_punct = k + 1 < limit && want[k + 1].kind == TokenKind::Punct;
        const bool matters =
            w.text == "'" ||
            (next_is_punct && (w.spacing == Spacing::Joint || fuses(w.text, want[k + 1].text)));
        if (matters) {
          EXPECT_EQ(static_cast<int>(g.spacing), static_cast<int>(w.spacing))
              << what << ": spacing of `" << w.text << "` at token " << k << " before `"
              << (k + 1 < want.size() ? want[k + 1].text : "") << "`";
        }
        break;
      }
      default: EXPECT_EQ(g.text, w.text) << what << " at token " << k; break;
    }
  }
}

// The output split at its `// FILE:LINE: derive(Quarnel) on ...` lines.
std::vector<std::string> split_items(const std::string& out) {
  std::vector<std::string> items;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("// ", 0) == 0 && line.find(": derive(Quarnel) on ") != std::string::npos) {
      items.emplace_back();
      continue;
    }
    if (!items.empty()) items.back() += line + "\n";
  }
  return items;
}

TEST(ExpandTool, PrintedTextLexesBackToTheExpansion) {
  struct Case {
    const char* name;
    const char* before;  // what the file holds before the item
    const char* item;
    const char* after;
  };
  // Each enum under a different way of deriving, nesting and neighbours, so
  // that finding the items is exercised too.
  const Case cases[] = {
      {"unit variants", "#[derive(Quarnel)]\n", "enum A { X, Y, Z }", "\n"},
      {"no variants", "use x::{a, b};\n#[derive(Debug, Quarnel)]\n", "enum Never {}", "\n"},
      {"one field", "#[derive(quarnel::Quarnel)]\n", "enum B { One(u8), Text(&'static str) }",
       "\nconst C: S = S { x: 1 };\n"},
      {"tuple variants", "mod m {\n#[derive(::quarnel::Quarnel, Clone)]\n",
       "enum C { Two(u8, (i8, u16)), Empty(), Fns(fn(u8) -> u8, fn()) }", "\n}\n"},
      {"struct variants",
       "#[derive(Debug)]\nstruct Skipped;\n#[derive(Clone)]\n#[derive(Quarnel)]\n",
       "enum D { P { x: i32 }, Q { a: Vec<Vec<u8>>, b: Option<Box<[u8]>> }, R {} }", "\n"},
      {"generics and where clauses",
       "pub mod a {\n    mod b {\n        #[allow(unused)]\n        #[derive(Quarnel)]\n",
       "enum E<'a, 'b: 'a, T: ?Sized + 'a, const N: usize = 3> where T: Iterator<Item = &'b u8> "
       "+ Clone, for<'c> &'c T: Send { S(&'a T, [u8; N]), M(&'a mut &'b T) }",
       "\n    }\n}\n"},
      {"paths and operators",
       "impl<T> X for Y<T> where T: Fn() -> u8 {}\ntype G = A<{ 3 }>;\n#[derive(Quarnel)]\n",
       "enum F<T> { Q(<T as Iterator>::Item), G(::std::vec::Vec<T>), P(*const T, *mut *const u8), "
       "D(Box<dyn Fn(&str) -> bool + Send + 'static>), R(&&T, & &T), "
       "L([u8; (1 << 3) >> 1], [u8; { 2 * 3 - 1 }], [u8; !0 as usize]) }",
       "\n"},
      {"expressions and nested angles in types", "#[derive(Quarnel)]\n",
       "enum X { A([u8; -(-3i8) as usize], [u8; 1 .max(2)]), B([u8; (1 < 2) as usize + { let f = "
       "|x: u8| x; f(1) as usize }]), C(Box<dyn Into<<u8 as Tr>::Y>>, [u8; !-1i8 as usize >> 2]) }",
       "\n"},
      {"raw and non-ASCII names", "macro_rules! m { ($x:expr) => { $x }; }\n#[derive(Quarnel)]\n",
       "enum r#G { r#fn(u8), Über { r#type: u8 }, 日本 }", "\n"},
      {"attributes and discriminants", "/// An enum.\n#[derive(Quarnel)]\n#[repr(u8)]\n",
       "enum H {\n    /// The first.\n    #[allow(unused)]\n    A = 1,\n    B = 2 + 1,\n}",
       "\nfn main() {}\n"},
  };
  std::string file;
  for (const Case& c : cases) file += std::string(c.before) + c.item + c.after;
  const TempDir temp;
  const std::string& dir = temp.path();
  write_file(dir + "/items.rs", file);
  const ToolRun r = run_tool({"--no-rustfmt", dir + "/items.rs"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> printed = split_items(r.out);
  ASSERT_EQ(printed.size(), std::size(cases)) << r.out;
  for (size_t i = 0; i < printed.size(); ++i) {
    StandaloneResult ex = expand_source(cases[i].item);
    ASSERT_TRUE(ex.lexed) << cases[i].name << ": " << ex.lex_error;
    ASSERT_EQ(ex.expansion.outcome, Outcome::ImplBlock)
        << cases[i].name << ": " << ex.expansion.diag.message;
    expect_same_tokens(resolve_tokens(ex.expansion.tokens, ex.source.view()), lex_back(printed[i]),
                       cases[i].name);
  }
}

// ---------------------------------------------------------------------------
// Errors and exit codes
// ---------------------------------------------------------------------------

// The tool on `source` as in.rs, in a directory of its own.
ToolRun run_on(const std::string& source, std::vector<std::string> args = {"--no-rustfmt"},
               RunOptions o = {}) {
  const TempDir temp;
  const std::string& dir = temp.path();
  write_file(dir + "/in.rs", source);
  o.cwd = dir;
  args.push_back("in.rs");
  return run_tool(args, o);
}

TEST(ExpandTool, ErrorsNameTheFileLineAndColumn) {
  struct Case {
    const char* name;
    const char* source;
    const char* stderr_prefix;  // whole lines; the last may be cut short
    int printed_items;
  };
  const Case cases[] = {
      {"a struct", "use quarnel::Quarnel;\n\n#[derive(Quarnel)]\nstruct Point {\n    x: i32,\n}\n",
       "in.rs:4:8: error: Point is not an enum\n", 0},
      {"a union in a module, after a good enum",
       "#[derive(Quarnel)]\nenum Good { A }\nmod m {\n    #[derive(Quarnel)]\n    union Bits { a: u8 }\n}\n",
       "in.rs:5:11: error: Bits is not an enum\n", 1},
      {"several errors in file order",
       "#[derive(Quarnel)] struct One;\n#[derive(Quarnel)] enum Fine { X(u8) }\n"
       "#[derive(Quarnel)] struct Two(u8);\n",
       "in.rs:1:27: error: One is not an enum\nin.rs:3:27: error: Two is not an enum\n", 1},
      {"a syntax error in a variant list", "#[derive(Quarnel)]\nenum E {\n    A(u8) B,\n}\n",
       "in.rs:3:11: error: ", 0},
      {"a syntax error after a variant that a constant cfg removes",
       "#[derive(Quarnel)]\nenum E {\n    #[cfg(any())] A(u8), B(u8) C,\n}\n",
       "in.rs:3:32: error: ", 0},
      {"a constant cfg on no field", "#[derive(Quarnel)]\nenum E { A(#[cfg(any())]) }\n",
       "in.rs:2:25: error: ", 0},
      {"a derive on a function", "#[derive(Quarnel)]\nfn f() {}\n", "in.rs:2:1: error: ", 0},
      {"a derive attribute on nothing", "#[derive(Quarnel)]\n", "in.rs:1:10: error: ", 0},
      {"a lex error", "#[derive(Quarnel)]\nenum E {\n    A = \"oops,\n}\n",
       "in.rs:3:9: error: ", 0},
      {"an unclosed delimiter", "enum Fine { A }\n#[derive(Quarnel)]\nenum E {\n    A,\n",
       "in.rs:3:8: error: ", 0},
  };
  for (const Case& c : cases) {
    const ToolRun r = run_on(c.source);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err.rfind(c.stderr_prefix, 0), 0u) << c.name << ": " << r.err;
    EXPECT_EQ(r.err.back(), '\n') << c.name;
    EXPECT_EQ(split_items(r.out).size(), static_cast<size_t>(c.printed_items)) << c.name;
  }
}

// Every derive of Quarnel in a file is expanded or reported, and a file
// without one says so.
TEST(ExpandTool, NoDeriveIsSkippedSilently) {
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "mod m {";
  deep += "\n#[derive(Quarnel)] enum Deep { A(u8) }\n";
  for (int i = 0; i < 300; ++i) deep += "}";
  struct Case {
    const char* name;
    std::string source;
    int status;
    const char* stderr_text;  // all of it
    int printed_items;
  };
  const Case cases[] = {
      {"modules nested 300 deep", deep, 0, "", 1},
      {"conditional derives, nested ones too",
       "#[cfg_attr(all(), derive(Debug, Quarnel))]\nenum A { X }\n"
       "#[cfg_attr(unix, cfg_attr(all(), allow(unused), derive(quarnel::Quarnel)))]\nenum B { X }\n"
       "#[cfg_attr(feature = \"derive(Quarnel)\", derive(Debug))]\nenum C { X }\n"
       "#[derive(Quarnel)] enum D { Z }\n",
       0,
       "in.rs:1:33: warning: derive(Quarnel) inside cfg_attr is not expanded: whether it applies "
       "depends on the build's configuration\n"
       "in.rs:3:65: warning: derive(Quarnel) inside cfg_attr is not expanded: whether it applies "
       "depends on the build's configuration\n",
       1},
      {"a derive in a function body and in a macro",
       "fn f() {\n    #[derive(Quarnel)]\n    enum C { Y }\n}\n"
       "macro_rules! m { () => { #[derive(Quarnel)] enum M {} } }\n",
       0,
       "in.rs:2:14: warning: derive(Quarnel) is not expanded here: only items at the top level and "
       "in inline modules are\n"
       "in.rs:5:35: warning: derive(Quarnel) is not expanded here: only items at the top level and "
       "in inline modules are\n",
       0},
      {"no derive", "#[derive(Debug)]\nenum E { A }\n// #[derive(Quarnel)]\n", 0,
       "quarnel-expand: in.rs: no item derives Quarnel\n", 0},
      {"an empty file", "", 0, "quarnel-expand: in.rs: no item derives Quarnel\n", 0},
      // The derive's own words, at the variant.
      {"a method name that is a keyword",
       "#[derive(Quarnel)]\nenum Good { A }\n#[derive(Quarnel)]\nenum E {\n    Fine,\n    __(u8),\n}\n",
       1, "in.rs:6:5: error: `\"as\"` is not a valid identifier\n", 1},
  };
  for (const Case& c : cases) {
    for (const char* rustfmt : {"--no-rustfmt", "--"}) {
      const ToolRun r = run_on(c.source, {rustfmt});
      EXPECT_EQ(r.status, c.status) << c.name << " " << rustfmt;
      EXPECT_EQ(r.err, c.stderr_text) << c.name << " " << rustfmt;
      EXPECT_EQ(split_items(r.out).size(), static_cast<size_t>(c.printed_items))
          << c.name << " " << rustfmt;
    }
  }
}

// Inline modules nested in one another share the path they add to a module
// file's directory: memory grows linearly with the depth, not with its square.
TEST(ExpandTool, NestedModulesTakeMemoryLinearInDepth) {
  long peak_kb[2] = {};
  const int depths[2] = {10000, 100000};
  for (int i = 0; i < 2; ++i) {
    std::string source;
    for (int d = 0; d < depths[i]; ++d) source += "mod m {";
    source += "\n#[derive(Quarnel)] enum Deep { A(u8) }\nmod file;\n";
    for (int d = 0; d < depths[i]; ++d) source += "}";
    const ToolRun r = run_on(source);
    EXPECT_EQ(r.status, 0) << depths[i];
    EXPECT_EQ(split_items(r.out).size(), 1u) << depths[i];
    EXPECT_NE(r.err.find("warning: file not found for module `file`"), std::string::npos);
    peak_kb[i] = r.peak_kb;
  }
  EXPECT_LT(peak_kb[1], 10 * peak_kb[0]) << "peak RSS in kB at depth 10k and 100k";
}

// The compiler drops variants and fields whose cfg does not hold before the
// derive runs. Constant predicates are applied as it does; for the others the
// tool cannot know the configuration, so it says so, once per item, at the
// first such attribute.
TEST(ExpandTool, ConstantCfgsAreAppliedOthersWarnedOncePerItem) {
  struct Applied {
    const char* name;
    const char* source;
    const char* configured;  // what the compiler hands the derive
  };
  const Applied applied[] = {
      {"a variant and a field", "enum E { #[cfg(any())] Gone(u8), Kept(u8, #[cfg(any())] u16) }",
       "enum E { Kept(u8, ) }"},
      {"nested constants, cfg_attr, true and false",
       "enum E { #[cfg_attr(all(), allow(unused), cfg(not(all())))] A, #[cfg(all(not(any()), true))] "
       "B { #[cfg(false)] a: u8, b: u16, #[cfg(any(false, not(true)))] c: u8 }, "
       "#[cfg_attr(any(), cfg(any()))] #[cfg(any(unix, true))] C, #[cfg(all(unix, false))] D }",
       "enum E { B { b: u16, }, C, }"},
      {"every variant and field", "enum E { X(#[cfg(any())] u8), #[cfg(any())] Y }",
       "enum E { X() }"},
      {"generic parameters, commas inside angle brackets",
       "enum A<#[cfg(any())] T: Into<(u8, u16)>, 'a, #[cfg(all())] U = Vec<u8>, #[cfg(any())] const "
       "N: usize = 3> { X(#[cfg(any())] Map<T, u8>, &'a U), Y { #[cfg(any())] a: Map<T, [u8; N]>, "
       "b: Map<U, U> } }",
       "enum A<'a, U = Vec<u8>, > { X(&'a U), Y { b: Map<U, U> } }"},
      {"discriminants: commas in generic arguments of paths and casts, `<` as an operator",
       "#[repr(u16)] enum E { #[cfg(any())] A = C::<u8, u16>::V, #[cfg(any())] Q = <u16 as "
       "Tr<u8, u16>>::K, B = 3, #[cfg(any())] R = 1 as Ty<u8, u16>, S = (1 < 2) as u16, "
       "#[cfg(any())] T = 1 << f(2, 3), U = x.y::<u8, u16>().z, #[cfg(any())] W = |a: u8, b: u8| a }",
       "#[repr(u16)] enum E { B = 3, S = (1 < 2) as u16, U = x.y::<u8, u16>().z, }"},
      {"field defaults",
       "enum E { A { #[cfg(any())] x: u8 = f::<u8, u16>(), y: u8 = 1 as Ty<u8, u16>, "
       "#[cfg(any())] z: u8 = <T as Tr<u8, u16>>::X, #[cfg(any())] w: bool = 1 < 2, v: u8 } }",
       "enum E { A { y: u8 = 1 as Ty<u8, u16>, v: u8 } }"},
  };
  for (const Applied& c : applied) {
    const ToolRun got = run_on(std::string("#[derive(Quarnel)]\n") + c.source + "\n");
    const ToolRun want = run_on(std::string("#[derive(Quarnel)]\n") + c.configured + "\n");
    EXPECT_EQ(got.status, 0) << c.name;
    EXPECT_EQ(got.err, "") << c.name;
    EXPECT_EQ(got.out, want.out) << c.name;
  }

  // Random valid enums (fuzz/enum_gen.h, strict mode), whose variants and
  // fields carry constant cfgs beside discriminants and defaults that hold
  // generic arguments: each gives an impl block, as it does in the compiler.
  std::mt19937 random(33);
  std::string generated;
  size_t enums = 0;
  for (std::vector<uint8_t> bytes(400); enums < 3000;) {
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    const fuzz::Generated g = fuzz::generate_enum(bytes.data(), bytes.size());
    if (!g.strict) continue;
    generated += "#[derive(Quarnel)]\n" + g.source;
    ++enums;
  }
  const ToolRun all = run_on(generated);
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.err.find(": error: "), std::string::npos) << all.err.substr(0, 2000);
  EXPECT_EQ(split_items(all.out).size(), enums);

  const std::string warning =
      " has #[cfg] or #[cfg_attr] on a generic parameter, variant or field%: what the compiler "
      "generates depends on the build's configuration, which quarnel-expand does not know; it shows "
      "them as written\n";
  auto warn = [&](const std::string& at, const std::string& what, const std::string& count) {
    std::string w = warning;
    w.replace(w.find('%'), 1, count);
    return "in.rs:" + at + ": warning: " + what + w;
  };
  struct Warned {
    const char* name;
    const char* source;
    std::string stderr_text;
  };
  const Warned warned[] = {
      {"a variant and a field",
       "#[derive(Quarnel)]\nenum E {\n    #[cfg(unix)] Maybe(u8),\n    Kept(u8, #[cfg(feature = \"x\")] u16),\n}\n",
       warn("3:7", "enum E", " (2 attributes, the first here)")},
      {"cfg_attr on a named field, two items, one beside a constant",
       "#[derive(Quarnel)]\nenum A { X { #[cfg_attr(unix, allow(unused))] x: u8 } }\n"
       "#[derive(Quarnel)]\nenum B { #[cfg(any(test, all()))] T, #[cfg(test)] U, #[cfg(any())] #[cfg(test)] V }\n",
       warn("2:16", "enum A", "") + warn("4:40", "enum B", "")},
      {"a generic parameter", "#[derive(Quarnel)]\nenum G<#[cfg(unix)] T, U> { A(U) }\n",
       warn("2:10", "enum G", "")},
      {"other attributes, and cfg outside the variants",
       "#[cfg(all())]\n#[derive(Quarnel)]\n#[cfg_attr(unix, repr(u8))]\n"
       "enum C<T> where T: Copy { #[allow(unused)] #[doc = \"cfg\"] A(T, #[allow(x)] u8), "
       "B = m!(#[cfg(x)]) }\n",
       ""},
  };
  for (const Warned& c : warned) {
    const ToolRun r = run_on(c.source);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.err, c.stderr_text) << c.name;
    EXPECT_NE(r.out.find("fn as_"), std::string::npos) << c.name;
  }
}

// A derive path is quarnel's when its last segment is `Quarnel` or a name
// that a `use` imports it as; paths into the quarnel crate or names imported
// from it that are neither are warned about, other derives are not.
TEST(ExpandTool, RenamedImportsAreExpandedAndUnknownQuarnelPathsWarned) {
  const std::string unknown =
      ": warning: derive `%` is not expanded: it is not known to be quarnel's, whose derive is "
      "`Quarnel` or a name a `use` in this file imports `Quarnel` as\n";
  auto warn = [&](const std::string& at, const std::string& path) {
    std::string w = unknown;
    w.replace(w.find('%'), 1, path);
    return "in.rs:" + at + w;
  };
  struct Case {
    const char* name;
    const char* source;
    std::vector<std::string> printed;  // the enums expanded
    std::string stderr_text;
  };
  const Case cases[] = {
      {"use ... as", "use quarnel::Quarnel as Q;\n#[derive(Debug, Q)]\nenum A { X }\n", {"A"}, ""},
      {"in a use group, nested, and used with a path",
       "pub use {std::fmt, ::quarnel::{self as qc, Quarnel as Accessors}};\n"
       "mod m {\n    #[derive(Clone, super::Accessors, Copy)]\n    pub enum B { Y(u8) }\n}\n"
       "#[derive(qc::Quarnel)]\nenum C { Z }\n",
       {"B", "C"},
       ""},
      {"a renamed derive on a struct is an error too",
       "use quarnel::{Quarnel as Q};\n#[derive(Q)]\nstruct S;\n",
       {},
       "in.rs:3:8: error: S is not an enum\n"},
      {"ordinary derives, and a name not imported from quarnel",
       "use serde::Serialize as Ser;\n#[derive(Debug, Ser, serde::Deserialize, Q)]\nenum D { X }\n",
       {},
       "quarnel-expand: in.rs: no item derives Quarnel\n"},
      {"paths into quarnel and names imported from it",
       "use quarnel as qq;\nuse quarnel::{Quarnel, Other};\n"
       "#[derive(Quarnel, quarnel::Quarnal, qq::Q, Other, Debug)]\nenum E { X }\n",
       {"E"},
       warn("3:28", "quarnel::Quarnal") + warn("3:41", "qq::Q") + warn("3:44", "Other")},
  };
  for (const Case& c : cases) {
    const ToolRun r = run_on(c.source);
    EXPECT_EQ(r.status, c.stderr_text.find("error") == std::string::npos ? 0 : 1) << c.name;
    EXPECT_EQ(r.err, c.stderr_text) << c.name;
    std::vector<std::string> printed;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find(": derive(Quarnel) on enum ");
      if (line.rfind("// ", 0) == 0 && at != std::string::npos)
        printed.push_back(line.substr(at + 26));
    }
    EXPECT_EQ(printed, c.printed) << c.name;
  }
}

// The enums named by the output's `// FILE:LINE: derive(Quarnel) on enum NAME` lines.
std::vector<std::string> printed_enums(const std::string& out) {
  std::vector<std::string> printed;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(": derive(Quarnel) on enum ");
    if (line.rfind("// ", 0) == 0 && at != std::string::npos) printed.push_back(line.substr(3));
  }
  return printed;
}

// A crate's module files are read where they are declared, found as the
// compiler finds them; run in or on a package directory, the tool expands
// its crates from their root files.
TEST(ExpandTool, ModuleFilesAreFollowedFromTheCrateRoots) {
  const TempDir temp;
  const std::string& dir = temp.path();
  for (const char* sub :
       {"/src", "/src/shapes", "/src/nested", "/src/other", "/src/bin", "/src/both"})
    mkdir((dir + sub).c_str(), 0755);
  const std::pair<const char*, const char*> files[] = {
      {"Cargo.toml",
       "[package]\nname = \"p\"\n\n[[bin]]\nname = \"tool\"\npath = \"src/bin/tool.rs\"\n"},
      {"src/lib.rs",
       "#[derive(Quarnel)] enum Root { A }\nmod shapes;\nmod nested { mod inner; }\n"
       "#[path = \"other/p.rs\"] mod p;\nmod missing;\nmod cyc;\n#[derive(Quarnel)] enum Last { Z }\n"
       "#[cfg(any())] mod configured_out;\nmod both;\n"},
      {"src/shapes.rs", "mod sub;\n#[derive(Quarnel)] enum Shape { S }\n"},  // not a mod-rs file
      {"src/shapes/sub.rs", "#[derive(Quarnel)] enum Sub { B }\n"},
      {"src/nested/inner.rs", "#[derive(Quarnel)] enum Inner { C }\n"},
      {"src/other/p.rs", "mod q;\n"},  // named by #[path]: a mod-rs file
      {"src/other/q.rs", "#[derive(Quarnel)] enum Q { D }\n"},
      {"src/cyc.rs", "#[path = \"cyc.rs\"] mod again;\n"},
      {"src/main.rs", "#[derive(Quarnel)] enum Main { E }\n"},
      {"src/both.rs", "#[derive(Quarnel)] enum Both { G }\n"},
      {"src/both/mod.rs", "#[derive(Quarnel)] enum Both { G }\n"},
      {"src/bin/tool.rs", "#[derive(Quarnel)] enum Tool { F }\n"},
  };
  for (const auto& [name, text] : files) write_file(dir + "/" + name, text);
  const auto in = [](const std::string& at, const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& n : names) out.push_back(at + n);
    return out;
  };
  const std::vector<std::string> crate = {"src/lib.rs:1: derive(Quarnel) on enum Root",
                                          "src/shapes/sub.rs:1: derive(Quarnel) on enum Sub",
                                          "src/shapes.rs:2: derive(Quarnel) on enum Shape",
                                          "src/nested/inner.rs:1: derive(Quarnel) on enum Inner",
                                          "src/other/q.rs:1: derive(Quarnel) on enum Q",
                                          "src/lib.rs:7: derive(Quarnel) on enum Last",
                                          "src/bin/tool.rs:1: derive(Quarnel) on enum Tool",
                                          "src/main.rs:1: derive(Quarnel) on enum Main"};
  const std::string warnings =
      "src/lib.rs:5:5: warning: file not found for module `missing`: neither src/missing.rs nor "
      "src/missing/mod.rs is there\n"
      "src/cyc.rs:1:24: warning: module file src/cyc.rs holds its own declaration (circular "
      "modules): not read again\n"
      "src/lib.rs:9:5: warning: file for module `both` found at both src/both.rs and "
      "src/both/mod.rs: the compiler refuses it\n";
  const TempDir elsewhere;
  struct Case {
    const char* name;
    std::string cwd;
    std::vector<std::string> args;
    std::vector<std::string> printed;
    std::string err;
  };
  const Case cases[] = {
      {"in the package", dir, {}, crate, warnings},
      {"in a directory of the package", dir + "/src/nested", {}, in(dir + "/", crate), ""},
      {"on the package", elsewhere.path(), {dir}, in(dir + "/", crate), ""},
      {"on a module file", dir, {"src/shapes.rs"}, {crate[1], crate[2]}, ""},
  };
  for (const Case& c : cases) {
    RunOptions o;
    o.cwd = c.cwd;
    std::vector<std::string> args{"--no-rustfmt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun r = run_tool(args, o);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(printed_enums(r.out), c.printed) << c.name;
    if (c.cwd == dir) EXPECT_EQ(r.err, c.err) << c.name;
  }
}

// The compiler hands the derive its identifiers in NFC: the names and docs
// are made from those, not from the decomposed text of the file.
TEST(ExpandTool, NamesAreMadeFromTheCompilersNfcIdentifiers) {
  const ToolRun decomposed = run_on("#[derive(Quarnel)]\nenum E { Cafe\u0301(u8), Nai\u0308ve }\n");
  const ToolRun composed = run_on("#[derive(Quarnel)]\nenum E { Caf\u00e9(u8), Na\u00efve }\n");
  EXPECT_EQ(decomposed.status, 0) << decomposed.err;
  EXPECT_EQ(decomposed.out, composed.out);
  EXPECT_NE(decomposed.out.find("pub fn as_caf\u00e9_mut("), std::string::npos) << decomposed.out;
  EXPECT_NE(decomposed.out.find("`E::Caf\u00e9`"), std::string::npos) << decomposed.out;
  EXPECT_NE(decomposed.out.find("pub fn is_na\u00efve("), std::string::npos) << decomposed.out;
}

// Each item is written, with its diagnostics before it, as soon as it is
// made: the output does not wait for the end of the file.
TEST(ExpandTool, EachItemIsWrittenAsSoonAsItIsMade) {
  RunOptions o;
  o.stderr_to_stdout = true;
  const ToolRun r = run_on(
      "#[derive(Quarnel)]\nenum A { X }\n#[derive(Quarnel)]\nstruct S;\n"
      "#[derive(Quarnel)]\nenum B { #[cfg(unix)] Y }\n",
      {"--no-rustfmt"}, o);
  EXPECT_EQ(r.status, 1);
  const size_t a = r.out.find("on enum A\n"), s = r.out.find("error: S is not an enum"),
               w = r.out.find("warning: enum B has #[cfg]"), b = r.out.find("on enum B\n");
  ASSERT_NE(a, std::string::npos) << r.out;
  ASSERT_NE(b, std::string::npos) << r.out;
  EXPECT_TRUE(a < s && s < w && w < b) << r.out;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUARNEL_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUARNEL_UNDER_SANITIZER 1
#endif
#endif

// The tool's own containers end as the core's do: one line and an abort,
// no C++ exception text. Endless input fills any address space.
TEST(ExpandTool, OutOfMemoryEndsInOneLine) {
#ifdef QUARNEL_UNDER_SANITIZER
  GTEST_SKIP() << "a sanitizer needs more address space than the limit";
#endif
  RunOptions o;
  o.stdin_file = "/dev/zero";
  o.address_space = rlim_t{256} << 20;
  const ToolRun r = run_tool({"-"}, o);
  EXPECT_EQ(r.signal, SIGABRT);
  EXPECT_EQ(r.err, "quarnel: out of memory\n");
  EXPECT_EQ(r.out, "");
}

TEST(ExpandTool, UsageErrorsExitWithTwo) {
  const TempDir temp;
  const std::string& dir = temp.path();
  write_file(dir + "/a.rs", "enum A {}\n");
  const std::vector<std::vector<std::string>> cases = {
      {},  // and no Cargo.toml around: a temporary directory
      {"--no-rustfmt"},
      {"--bogus", "a.rs"},
      {"-x", "a.rs"},
      {"a.rs", "a.rs"},
      {"--edition", "2019", "a.rs"},
      {"--edition"},
  };
  for (const std::vector<std::string>& args : cases) {
    RunOptions o;
    o.cwd = dir;
    const ToolRun r = run_tool(args, o);
    const std::string shown = args.empty() ? "(none)" : args[0];
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(r.err.rfind("quarnel-expand: ", 0), 0u) << shown << ": " << r.err;
    EXPECT_NE(r.err.find("usage: quarnel-expand"), std::string::npos) << shown;
  }
}

// What cannot be read is an error of its own, without the usage line.
TEST(ExpandTool, InputThatCannotBeReadIsAnErrorWithoutUsage) {
  const TempDir temp;
  const std::string& dir = temp.path();
  mkdir((dir + "/empty").c_str(), 0755);
  mkdir((dir + "/nocrate").c_str(), 0755);
  write_file(dir + "/nocrate/Cargo.toml", "[package]\nname = \"x\"\n");
  mkdir((dir + "/workspace").c_str(), 0755);
  write_file(dir + "/workspace/Cargo.toml", "[workspace]\nmembers = [\"a\"]\n");
  struct Case {
    const char* arg;
    const char* err;
  };
  const Case cases[] = {
      {"missing.rs", "quarnel-expand: cannot read missing.rs: No such file or directory\n"},
      {"empty", "quarnel-expand: empty is a directory without a Cargo.toml\n"},
      {"nocrate", "quarnel-expand: the package in nocrate has no src/lib.rs or src/main.rs\n"},
      {"workspace",
       "quarnel-expand: the Cargo.toml in workspace has no [package] (a workspace's): run in the "
       "directory of one of its packages\n"},
  };
  for (const Case& c : cases) {
    RunOptions o;
    o.cwd = dir;
    const ToolRun r = run_tool({c.arg}, o);
    EXPECT_EQ(r.status, 1) << c.arg;
    EXPECT_EQ(r.out, "") << c.arg;
    EXPECT_EQ(r.err, c.err) << c.arg;
  }
}

TEST(ExpandTool, HelpAndVersionGoToStandardOutput) {
  const ToolRun help = run_tool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("usage: quarnel-expand", 0), 0u);
  EXPECT_NE(help.out.find("--no-rustfmt"), std::string::npos);
  EXPECT_NE(help.out.find("plain layout"), std::string::npos);
  // The package's README documents each option that --help lists.
  const std::string readme =
      read_file(std::string(QUARNEL_SOURCE_DIR) + "/tools/quarnel-expand/README.md");
  std::istringstream help_lines(help.out);
  int options = 0;
  for (std::string line; std::getline(help_lines, line);) {
    if (line.rfind("  -", 0) != 0) continue;
    std::istringstream words(line);
    for (std::string word; words >> word && word[0] == '-'; ++options) {
      if (word.back() == ',') word.pop_back();
      EXPECT_NE(readme.find("`" + word), std::string::npos) << word << " is not in the README";
    }
  }
  EXPECT_EQ(options, 6);

  // The version is the package's: the first `version = "…"` of its manifest,
  // which is in [package].
  const std::string manifest =
      read_file(std::string(QUARNEL_SOURCE_DIR) + "/tools/quarnel-expand/Cargo.toml");
  const std::string key = "\nversion = \"";
  const size_t start = manifest.find(key);
  ASSERT_NE(start, std::string::npos) << "no version in the tool's Cargo.toml";
  const size_t end = manifest.find('"', start + key.size());
  ASSERT_NE(end, std::string::npos);
  for (const char* flag : {"--version", "-V"}) {
    const ToolRun version = run_tool({flag});
    EXPECT_EQ(version.status, 0) << flag;
    EXPECT_EQ(version.out, "quarnel-expand " +
                               manifest.substr(start + key.size(), end - start - key.size()) + "\n")
        << flag;
  }

  // Output that cannot be written is a failure, here as for the expansion.
  RunOptions full;
  full.stdout_file = "/dev/full";
  full.cwd = QUARNEL_SOURCE_DIR;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"--version"}, {"--no-rustfmt", "tests/expand/showcase.rs"}}) {
    const ToolRun r = run_tool(args, full);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, "quarnel-expand: cannot write the output\n") << args[0];
  }
}

TEST(ExpandTool, DashReadsStandardInput) {
  const std::string source = "#[derive(Quarnel)]\nenum Light { On, Off(u8) }\n";
  const TempDir temp;
  const std::string& dir = temp.path();
  write_file(dir + "/light.rs", source);
  RunOptions o;
  o.cwd = dir;
  const ToolRun from_file = run_tool({"--no-rustfmt", "light.rs"}, o);
  o.stdin_text = source;
  const ToolRun from_stdin = run_tool({"--no-rustfmt", "-"}, o);
  EXPECT_EQ(from_stdin.status, 0);
  std::string want = from_file.out;
  want.replace(want.find("light.rs"), 8, "<stdin>");
  EXPECT_EQ(from_stdin.out, want);

  o.stdin_text = "#[derive(Quarnel)]\nstruct S;\n";
  const ToolRun bad = run_tool({"-"}, o);
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "<stdin>:2:8: error: S is not an enum\n");
}

// ---------------------------------------------------------------------------
// rustfmt
// ---------------------------------------------------------------------------

// A directory holding a `rustfmt` that runs `script` (in which $DIR is that
// directory), and the PATH that finds it first.
struct FakeRustfmt {
  TempDir temp;
  std::string dir;
  std::string path;
};

FakeRustfmt fake_rustfmt(const std::string& script) {
  FakeRustfmt f;
  f.dir = f.temp.path();
  const std::string exe = f.dir + "/rustfmt";
  write_file(exe, "#!/bin/sh\nDIR='" + f.dir + "'\n" + script);
  chmod(exe.c_str(), 0755);
  f.path = f.dir + ":/usr/bin:/bin";
  return f;
}

TEST(ExpandTool, RustfmtGetsTheTextOnStandardInputAndNoFileName) {
  const TempDir temp;
  const std::string& dir = temp.path();
  // A name a shell would act on.
  const std::string name = "we$(touch pwned);x.rs";
  write_file(dir + "/" + name, "#[derive(Quarnel)]\nenum Dir { Up, Down(i8) }\n");
  RunOptions o;
  o.cwd = dir;
  const ToolRun plain = run_tool({"--no-rustfmt", name}, o);
  ASSERT_EQ(plain.status, 0) << plain.err;

  const FakeRustfmt fake = fake_rustfmt(
      "printf '%s\\n' \"$@\" > \"$DIR/args\"\n"
      "echo '// formatted'\ncat\n");
  o.path = fake.path.c_str();
  const ToolRun r = run_tool({name}, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "// formatted\n" + plain.out);
  EXPECT_EQ(read_file(fake.dir + "/args"), "--edition\n2015\n");
  struct stat st {};
  EXPECT_NE(stat((dir + "/pwned").c_str(), &st), 0);
}

// rustfmt formats with the package's edition: that of the nearest Cargo.toml
// (2015 when it names none, as cargo takes it, and for a file in no
// package), unless --edition says otherwise. A 2015 name such as `async`
// then formats.
TEST(ExpandTool, RustfmtGetsTheEditionOfTheNearestCargoToml) {
  const FakeRustfmt fake = fake_rustfmt("printf '%s\\n' \"$@\" > \"$DIR/args\"\ncat\n");
  struct Case {
    const char* name;
    const char* manifest;  // in the package directory; null: none
    std::vector<std::string> args;
    const char* edition;
  };
  const Case cases[] = {
      {"no package", nullptr, {}, "2015"},
      {"no edition", "[package]\nname = \"p\"\n", {}, "2015"},
      {"the package's", "[package]\nname = \"p\"\nedition = \"2018\"  # comment\n", {}, "2018"},
      {"another table's is not", "[package]\nname = \"p\"\n[x]\nedition = \"2021\"\n", {}, "2015"},
      {"inherited",
       "[workspace.package]\nedition = '2021'\n[package]\nedition.workspace = true\n",
       {},
       "2021"},
      {"--edition wins", "[package]\nedition = \"2018\"\n", {"--edition", "2024"}, "2024"},
      {"--edition=", nullptr, {"--edition=2021"}, "2021"},
  };
  for (const Case& c : cases) {
    const TempDir temp;
    const std::string& dir = temp.path();
    mkdir((dir + "/src").c_str(), 0755);
    if (c.manifest != nullptr) write_file(dir + "/Cargo.toml", c.manifest);
    write_file(dir + "/src/in.rs", "#[derive(Quarnel)]\nenum E { A(async) }\n");
    RunOptions o;
    o.cwd = dir;
    o.path = fake.path.c_str();
    std::vector<std::string> args = c.args;
    args.push_back("src/in.rs");
    const ToolRun r = run_tool(args, o);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(read_file(fake.dir + "/args"), std::string("--edition\n") + c.edition + "\n")
        << c.name;
  }
}

// RUSTFMT names the rustfmt to run, a path or a name on PATH; one that is
// not there is said, where a missing rustfmt on PATH is not.
TEST(ExpandTool, RustfmtIsTheOneRustfmtNames) {
  const FakeRustfmt fake = fake_rustfmt("echo '// named'\ncat\n");
  RunOptions o;
  const TempDir empty;
  const std::string path = empty.path() + ":/usr/bin:/bin";
  o.path = path.c_str();
  const std::string exe = fake.dir + "/rustfmt";
  o.rustfmt = exe.c_str();
  const ToolRun r = run_on("#[derive(Quarnel)]\nenum E { A }\n", {}, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("// named\n", 0), 0u) << r.out;

  o.rustfmt = "no-such-rustfmt";
  const ToolRun missing = run_on("#[derive(Quarnel)]\nenum E { A }\n", {}, o);
  EXPECT_EQ(missing.status, 0);
  EXPECT_NE(missing.err.find("cannot start no-such-rustfmt: No such file or directory"),
            std::string::npos)
      << missing.err;
  EXPECT_NE(missing.out.find("pub fn is_a(&self) -> bool {"), std::string::npos) << missing.out;
}

// The output lost to a closed standard output is an error, with rustfmt as
// without it: no temporary file may take descriptor 1 and swallow it.
TEST(ExpandTool, ClosedStandardOutputIsAnErrorWithRustfmtToo) {
  const FakeRustfmt fake = fake_rustfmt("cat\n");
  for (const char* mode : {"--no-rustfmt", "--"}) {
    RunOptions o;
    o.close_stdout = true;
    o.path = fake.path.c_str();
    const ToolRun r = run_on("#[derive(Quarnel)]\nenum E { A }\n", {mode}, o);
    EXPECT_EQ(r.status, 1) << mode;
    EXPECT_EQ(r.err, "quarnel-expand: cannot write the output\n") << mode;
  }
}

TEST(ExpandTool, FailingRustfmtFallsBackToThePlainLayout) {
  const TempDir temp;
  const std::string& dir = temp.path();
  write_file(dir + "/in.rs", "#[derive(Quarnel)]\nenum Dir { Up, Down(i8) }\n");
  RunOptions o;
  o.cwd = dir;
  const ToolRun plain = run_tool({"--no-rustfmt", "in.rs"}, o);

  const FakeRustfmt failing = fake_rustfmt("cat > /dev/null\necho 'rustfmt: boom' >&2\nexit 3\n");
  o.path = failing.path.c_str();
  const ToolRun r = run_tool({"in.rs"}, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, plain.out);
  EXPECT_NE(r.err.find("rustfmt exited with status 3"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("rustfmt: boom"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("plain layout"), std::string::npos) << r.err;

  // One that quits without reading its input must not take the tool down.
  const FakeRustfmt quitter = fake_rustfmt("exit 0\n");
  o.path = quitter.path.c_str();
  const ToolRun q = run_tool({"in.rs"}, o);
  EXPECT_EQ(q.status, 0);
  EXPECT_EQ(q.out, plain.out);
  EXPECT_NE(q.err.find("plain layout"), std::string::npos) << q.err;

  // Without rustfmt on PATH the plain layout is the output, silently.
  const TempDir empty;
  o.path = empty.path().c_str();
  const ToolRun none = run_tool({"in.rs"}, o);
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, plain.out);
  EXPECT_EQ(none.err, "");
}

// The text for rustfmt goes through temporary files in TMPDIR (else /tmp),
// which leave no entry there. One that cannot be made, or written (a full
// disk), is named, and the plain layout printed, as when rustfmt fails: the
// items in the file whole as they stand, the rest printed anew.
TEST(ExpandTool, TemporaryFileThatCannotBeWrittenFallsBackToThePlainLayout) {
  std::string big = "#[derive(Quarnel)]\nenum Big {";
  for (int i = 0; i < 300; ++i) big += " V" + std::to_string(i) + "(u8),";
  const std::string source =
      "#[derive(Quarnel)]\nenum Small { X }\n" + big + " }\n#[derive(Quarnel)]\nenum Last { Y }\n";
  const ToolRun plain = run_on(source);
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_GT(plain.out.size(), size_t{1} << 17);

  const FakeRustfmt fake = fake_rustfmt("echo '// formatted'\ncat\n");
  const TempDir temp;
  const std::string& tmpdir = temp.path();
  const std::string missing = tmpdir + "/missing";
  const std::string create = "quarnel-expand: cannot create a temporary file for rustfmt in " +
                             missing + ": No such file or directory\n";
  const std::string write =
      "quarnel-expand: cannot write the temporary file " + tmpdir + "/quarnel-expand-";
  struct Case {
    const char* name;
    std::string tmpdir;
    rlim_t file_size;
    std::string err_start;  // then the file's name, for a write, and the reason
    const char* reason;
  };
  const Case cases[] = {
      {"a directory that is not there", missing, RLIM_INFINITY, create, ""},
      {"a file that cannot grow past 64 KiB", tmpdir, rlim_t{1} << 16, write,
       " for rustfmt: File too large\n"},
  };
  for (const Case& c : cases) {
    RunOptions o;
    o.path = fake.path.c_str();
    o.tmpdir = c.tmpdir.c_str();
    o.file_size = c.file_size;
    const ToolRun r = run_on(source, {}, o);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_TRUE(r.out == plain.out) << c.name << ": " << r.out.size() << " bytes printed, "
                                    << plain.out.size() << " in the plain layout";
    const std::string fallback = "quarnel-expand: printing the plain layout instead\n";
    EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << c.name << ": " << r.err;
    const size_t reason = r.err.find(c.reason, c.err_start.size());
    EXPECT_NE(reason, std::string::npos) << c.name << ": " << r.err;
    if (reason != std::string::npos)
      EXPECT_EQ(r.err.substr(reason + std::strlen(c.reason)), fallback) << c.name;
  }
  // What fits is formatted, through files that leave nothing behind.
  RunOptions o;
  o.path = fake.path.c_str();
  o.tmpdir = tmpdir.c_str();
  const ToolRun fits = run_on(source, {}, o);
  EXPECT_EQ(fits.status, 0);
  EXPECT_EQ(fits.err, "");
  EXPECT_EQ(fits.out, "// formatted\n" + plain.out);
  EXPECT_TRUE(std::filesystem::is_empty(tmpdir)) << "entries left in " << tmpdir;
}

// Through rustfmt the items go in batches of about 1 MiB, each formatted by
// its own run, whole items only; what is printed is what one run on all of
// them would print.
TEST(ExpandTool, RustfmtFormatsBatchesOfWholeItems) {
  std::string source;
  for (int i = 0; i < 2500; ++i) {
    source += "#[derive(Quarnel)]\nenum E" + std::to_string(i) + " { A, B(u8), C { x: u16 } }\n";
  }
  const ToolRun plain = run_on(source);
  ASSERT_EQ(plain.status, 0);
  ASSERT_GT(plain.out.size(), size_t{1} << 20);

  const FakeRustfmt fake = fake_rustfmt("echo '// batch'\ncat\n");
  RunOptions o;
  o.path = fake.path.c_str();
  const ToolRun r = run_on(source, {}, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::string unmarked;
  int batches = 0;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line == "// batch") {
      ++batches;
      EXPECT_TRUE(lines.peek() == '/') << "a batch starts inside an item";
      continue;
    }
    unmarked += line + "\n";
  }
  EXPECT_EQ(batches, static_cast<int>((plain.out.size() + (1 << 20) - 1) >> 20));
  EXPECT_EQ(unmarked, plain.out);
}

bool rustfmt_on_path() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (access((dir + "/rustfmt").c_str(), X_OK) == 0) return true;
  }
  return false;
}

TEST(ExpandTool, RealRustfmtAcceptsTheOutput) {
  if (!rustfmt_on_path()) GTEST_SKIP() << "rustfmt is not on PATH";
  RunOptions o;
  o.cwd = QUARNEL_SOURCE_DIR;
  const ToolRun r = run_tool({"tests/expand/showcase.rs"}, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("    pub fn is_empty(&self) -> bool {\n"), std::string::npos) << r.out;
  EXPECT_EQ(split_items(r.out).size(), 3u);
}

}  // namespace
}  // namespace quarnel
