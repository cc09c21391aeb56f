/*
 * Turns the errno of a failed call into a DOS number, throws it together with the file name, and
 * formats a caught error as one line. ThrowErrno first looks for a missing directory, then leaves
 * the number to DosErrorOfErrno.
 */
#include "platform/run_time_error.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/escaped_text.h"

int DosErrorOfErrno(int err, IoOp op) {
  switch (err) {
    case ENOENT:
      return kErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kErrAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrWriteFault;
    default:
      break;
  }
  // An errno not listed above is judged by the operation: EIO gives 100 on a read, 101 on a write
  // or close, and 5 on an open or delete.
  switch (op) {
    case IoOp::kRead:
      return kErrReadPastEnd;
    case IoOp::kWrite:
    case IoOp::kClose:
      return kErrWriteFault;
    case IoOp::kOpen:
    case IoOp::kDelete:
      break;
  }
  return kErrAccessDenied;
}

void ThrowRunTimeError(int code, const std::string& file) { throw RunTimeError{code, file}; }

void ThrowErrno(int err, IoOp op, const std::string& file) {
  // DOS tells a missing directory (3) from a missing file in an existing one (2).
  if (err == ENOENT) {
    // For "nowhere/missing.dat" this checks "nowhere". A name without a slash lies in the current
    // directory and one with its only slash in front lies in the root, so both skip the check and
    // give 2.
    size_t slash = file.rfind('/');
    struct stat st;
    if (slash != std::string::npos && slash > 0 &&
        stat(file.substr(0, slash).c_str(), &st) != 0)
      ThrowRunTimeError(kErrPathNotFound, file);
  }
  // Uses the errno value passed in, since the stat above may have changed errno itself.
  ThrowRunTimeError(DosErrorOfErrno(err, op), file);
}

std::string RunTimeErrorReason(int code) {
  switch (code) {
    case 2: return "file not found";
    case 3: return "path not found";
    case 4: return "too many open files";
    case 5: return "file access denied";
    case 8: return "not enough memory";
    case 15: return "invalid drive";
    case 100: return "read past end of file";
    case 101: return "disk write error";
    case 106: return "invalid numeric format";
    default: return "input/output error";
  }
}

std::string FormatRunTimeError(const RunTimeError& error) {
  std::string line =
      "qwkx: run-time error " + std::to_string(error.Code) + ": " + RunTimeErrorReason(error.Code);
  if (!error.File.empty()) line += ": " + EscapedText(error.File);
  return line;
}
