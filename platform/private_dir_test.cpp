/*
 * Each test points TMPDIR at a fresh directory, has a PrivateDir made there and expects nothing
 * left in it afterwards. One test ends the PrivateDir through its destructor, the other through a
 * signal in a forked child.
 */
#include "platform/private_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "platform/signals.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs with TMPDIR set to a test directory of its own, so what is left there is this test's.
class PrivateDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string because setenv may invalidate the pointer from getenv. An unset
    // variable leaves the optional empty, so TearDown unsets it again and does not set it to "".
    if (const char* old = getenv("TMPDIR")) old_tmpdir_ = old;
    setenv("TMPDIR", tmp_.path.c_str(), 1);
  }
  void TearDown() override {
    if (old_tmpdir_) setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    else unsetenv("TMPDIR");
  }
  bool TmpEmpty() const { return fs::is_empty(tmp_.path); }

  TempDir tmp_;
  std::optional<std::string> old_tmpdir_;
};

TEST_F(PrivateDirTest, MadeUnderTmpdirForTheOwnerAloneAndRemovedWithItsFiles) {
  {
    PrivateDir dir;
    ASSERT_TRUE(dir.Path().starts_with(tmp_.path + "/qwkx-")) << dir.Path();
    ASSERT_EQ('/', dir.Path().back());
    struct stat info {};
    ASSERT_EQ(0, stat(dir.Path().c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777);
    // At about 50 bytes an entry, 300 names come to some 15000 bytes, against a 4096-byte buffer
    // in RemoveDirectory.
    for (int i = 0; i < 300; ++i)  // more names than one read of the directory gives
      WriteFileBytes(dir.Path() + "member-with-a-long-name-" + std::to_string(i) + ".ndx", "x");
    WriteFileBytes(dir.Path() + ".hidden", "x");
  }
  EXPECT_TRUE(TmpEmpty());
}

TEST_F(PrivateDirTest, AnEndingSignalRemovesIt) {
  pid_t child = fork();
  if (child == 0) {
    SignalGuard guard;
    PrivateDir dir;
    WriteFileBytes(dir.Path() + "control.dat", "x");
    raise(SIGTERM);
    // Reached only if the SIGTERM handler did not end the child. Status 0 then fails the check for
    // 128 + 15 = 143.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
  EXPECT_TRUE(TmpEmpty());
}

}  // namespace
