// quarnel-expand started with a standard descriptor closed. The binary is the
// cargo build, whose start-up must leave the descriptors as the C runtime
// hands them over: Rust's own start-up would reopen a closed one on
// /dev/null, so that writing the output would succeed into nothing and
// reading standard input would give an empty file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(ExpandToolStart, ClosedStandardDescriptorsAreErrors) {
  const std::string tool = std::string(QUARNEL_BINARY_DIR) + "/tools/quarnel-expand";
  const std::string showcase = std::string(QUARNEL_SOURCE_DIR) + "/tests/expand/showcase.rs";
  struct Case {
    const char* what;
    int closed;
    const char* input;
    int status;
    const char* err_prefix;
  } cases[] = {
      {"closed standard output", STDOUT_FILENO, showcase.c_str(), 1,
       "quarnel-expand: cannot write the output\n"},
      {"closed standard input, read as -", STDIN_FILENO, "-", 1,
       "quarnel-expand: cannot read <stdin>: "},
  };
  for (const Case& c : cases) {
    const std::string err_path = ::testing::TempDir() + "expand-tool-start.err";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err < 0 || dup2(err, STDERR_FILENO) < 0) _exit(126);
      close(err);
      const int null = open("/dev/null", O_RDWR);
      if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(null, STDOUT_FILENO) < 0) _exit(126);
      close(null);
      close(c.closed);
      execl(tool.c_str(), tool.c_str(), "--no-rustfmt", c.input, static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::ifstream in(err_path, std::ios::binary);
    std::ostringstream err;
    err << in.rdbuf();
    ASSERT_TRUE(WIFEXITED(status)) << c.what;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.what << ": " << err.str();
    EXPECT_EQ(err.str().rfind(c.err_prefix, 0), 0u) << c.what << ": " << err.str();
  }
}

}  // namespace
