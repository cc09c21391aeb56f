// platform/unique_fd.h: owns one POSIX file descriptor and closes it once.
// Move-only. Get() lends the descriptor; Release() gives it up without closing it; Close()
// closes it now and returns close()'s errno (0 on success, also when nothing was open), for the
// callers whose close can report a write error.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Close(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd = -1) {
    Close();
    fd_ = fd;
  }
  int Close() {
    if (fd_ < 0) return 0;
    int err = ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
    return err;
  }

 private:
  int fd_ = -1;
};
