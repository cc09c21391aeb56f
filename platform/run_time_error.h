// platform/run_time_error.h: how a file input/output error ends the program.
// The error is thrown to main, which prints one line once the terminal guard has unwound
// and exits with the error number.
#pragma once

#include <string>

// DOS run-time error numbers.
constexpr int kErrFileNotFound = 2;
constexpr int kErrPathNotFound = 3;
constexpr int kErrAccessDenied = 5;
constexpr int kErrReadPastEnd = 100;
constexpr int kErrWriteFault = 101;
constexpr int kErrBadNumber = 106;

struct RunTimeError {
  int Code;
  std::string File;
};

// The program's own ends that are not errors of the run-time: main unwinds and exits with `Code`.
// A `Message` is printed on stderr as one line once the terminal is restored.
struct ProgramExit {
  int Code;
  std::string Message = {};
};

// The exit code of Ctrl-C (Ctrl-Break).
constexpr int kCtrlBreakExit = 255;

enum class IoOp { kOpen, kRead, kWrite, kClose, kDelete };

// errno → DOS error number: ENOENT 2; ENOTDIR, ENAMETOOLONG 3; EACCES, EPERM, EROFS, EISDIR 5;
// ENOSPC, EDQUOT, EFBIG 101; others 5 for opens and deletes, 101 for writes and closes, 100 for reads.
int DosErrorOfErrno(int err, IoOp op);
[[noreturn]] void ThrowRunTimeError(int code, const std::string& file);
// `file` is the path the call used: ENOENT with its directory part missing gives 3, as in DOS.
[[noreturn]] void ThrowErrno(int err, IoOp op, const std::string& file);
// The plain words for an error number ("read past end of file").
std::string RunTimeErrorReason(int code);
// "qwkx: run-time error 100: read past end of file: q-work/007.ndx"; the file name, which may come
// from a packet, with its control bytes escaped (platform/escaped_text.h).
std::string FormatRunTimeError(const RunTimeError& error);
