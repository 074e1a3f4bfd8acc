// quarnel-expand started with a standard descriptor closed. The binary is the
// cargo build, whose start-up must leave the descriptors as the C runtime
// hands them over: Rust's own start-up would reopen a closed one on
// /dev/null, so that writing the output would succeed into nothing and
// reading standard input would give an empty file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
    // Standard error goes to a file that is removed as soon as it is made.
    std::string err_name = ::testing::TempDir() + "quarnel-expand-start-XXXXXX";
    const int err_fd = mkstemp(err_name.data());
    ASSERT_GE(err_fd, 0) << err_name << ": " << std::strerror(errno);
    unlink(err_name.c_str());
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (dup2(err_fd, STDERR_FILENO) < 0) _exit(126);
      close(err_fd);
      const int null = open("/dev/null", O_RDWR);
      if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(null, STDOUT_FILENO) < 0) _exit(126);
      close(null);
      close(c.closed);
      execl(tool.c_str(), tool.c_str(), "--no-rustfmt", c.input, static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    const pid_t waited = waitpid(pid, &status, 0);
    std::string err;
    char buf[4096];
    for (ssize_t n; (n = pread(err_fd, buf, sizeof buf, static_cast<off_t>(err.size()))) > 0;)
      err.append(buf, static_cast<size_t>(n));
    close(err_fd);
    ASSERT_EQ(waited, pid);
    ASSERT_TRUE(WIFEXITED(status)) << c.what;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.what << ": " << err;
    EXPECT_EQ(err.rfind(c.err_prefix, 0), 0u) << c.what << ": " << err;
  }
}

}  // namespace
