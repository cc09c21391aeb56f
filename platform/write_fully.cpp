/*
 * Repeats write() on the remainder, since one call may take fewer bytes than asked.
 */
#include "platform/write_fully.h"

#include <unistd.h>

#include <cerrno>

#include "platform/run_time_error.h"

void WriteFully(int fd, const char* data, size_t count, const std::string& name) {
  while (count > 0) {
    ssize_t n = write(fd, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, IoOp::kWrite, name);
    }
    // Zero sets no errno, and retrying it could loop forever.
    if (n == 0) ThrowRunTimeError(kErrWriteFault, name);
    data += n;
    count -= static_cast<size_t>(n);
  }
}
