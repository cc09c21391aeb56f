/*
 * Covers the way of an error from errno to report: the mapping table, the thrown number for
 * missing files and directories, and the printed line.
 */
#include "platform/run_time_error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/temp_dir.h"

namespace {

TEST(RunTimeErrorTest, ErrnoMapsToDosNumbers) {
  const struct {
    int err;
    IoOp op;
    int want;
  } kCases[] = {
      {ENOENT, IoOp::kOpen, 2},   {ENOTDIR, IoOp::kOpen, 3}, {ENAMETOOLONG, IoOp::kOpen, 3},
      {EACCES, IoOp::kOpen, 5},   {EPERM, IoOp::kDelete, 5}, {EROFS, IoOp::kWrite, 5},
      {EISDIR, IoOp::kOpen, 5},   {ENOSPC, IoOp::kWrite, 101}, {EDQUOT, IoOp::kClose, 101},
      {EFBIG, IoOp::kWrite, 101}, {EIO, IoOp::kOpen, 5},     {EIO, IoOp::kDelete, 5},
      {EIO, IoOp::kWrite, 101},   {EIO, IoOp::kClose, 101},  {EIO, IoOp::kRead, 100},
  };
  // The message names the errno and the operation, as the rows share one expectation.
  for (const auto& c : kCases)
    EXPECT_EQ(c.want, DosErrorOfErrno(c.err, c.op)) << c.err << " op " << static_cast<int>(c.op);
}

TEST(RunTimeErrorTest, MissingDirectoryIsPathNotFound) {
  TempDir dir;
  // Returns the number that ThrowErrno threw. The 0 at the end matches no expected value.
  auto code = [](const std::string& file) {
    try {
      ThrowErrno(ENOENT, IoOp::kOpen, file);
    } catch (const RunTimeError& e) {
      EXPECT_EQ(file, e.File);
      return e.Code;
    }
    return 0;
  };
  // The test directory exists, so only the file is missing: 2. In the next case "nowhere" was not
  // made, so its stat fails: 3. The bare name has no directory part to check: 2.
  EXPECT_EQ(2, code(dir.File("missing.dat")));
  EXPECT_EQ(3, code(dir.File("nowhere/missing.dat")));
  EXPECT_EQ(2, code("missing.dat"));
}

TEST(RunTimeErrorTest, OneLineReport) {
  EXPECT_EQ("qwkx: run-time error 100: read past end of file: q-work/007.ndx",
            FormatRunTimeError({100, "q-work/007.ndx"}));
  EXPECT_EQ("qwkx: run-time error 2: file not found: //q-work/control.dat",
            FormatRunTimeError({2, "//q-work/control.dat"}));
  // Without a file name the colon before it goes too.
  EXPECT_EQ("qwkx: run-time error 101: disk write error", FormatRunTimeError({101, ""}));
  // The escape byte and the newline come out as visible text, so a file name cannot clear the
  // screen or begin a second line that looks like the program's own.
  EXPECT_EQ("qwkx: run-time error 5: file access denied: q-work/\\x1b[2j\\x0aqwkx: done.dat",
            FormatRunTimeError({5, "q-work/\x1b[2j\nqwkx: done.dat"}));
  for (int code : {2, 3, 5, 8, 15, 100, 101, 106}) EXPECT_FALSE(RunTimeErrorReason(code).empty());
}

}  // namespace
