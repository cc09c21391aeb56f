// platform/file_io.h: files with the DOS run-time's error behaviour, for the packet work.
// Every failure throws RunTimeError (platform/run_time_error.h) with the DOS number and the file's
// name as the caller gave it. A ReplacingFile leaves its target exactly as it was until Commit
// succeeds, and complete after it, even when the process is killed in between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A regular file open for reading. Opening a missing file throws 2 (3 when its directory is
// missing), a directory or another non-regular file 5, and otherwise as the errno table says.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::string& path() const { return path_; }
  uint64_t Size() const;
  // Exactly `count` bytes at `offset`; fewer bytes there throws 100 (read past end of file).
  // Does not move the sequential position.
  void ReadAt(uint64_t offset, void* buffer, size_t count);
  // Sequential buffered reads from the start of the file (text-file reading): returns the number of
  // bytes read, fewer than `count` only at the end of the file, 0 there; never an error at the end.
  size_t Read(void* buffer, size_t count);
  // The next byte (0-255), or -1 at the end of the file.
  int ReadByte();

 private:
  bool Refill();

  std::string path_;
  int fd_ = -1;
  std::string buffer_;
  size_t buffer_pos_ = 0;
  size_t buffer_end_ = 0;
};

// Writes the new contents of `path` into a temporary file ".NAME.qwkx-tmp-XXXXXX" beside it, which
// Commit renames over `path`. The temporary starts with the first `keep` bytes of the existing file
// (all of it when shorter; nothing when `path` does not exist) and gets the old file's permission
// bits, and its owner where the process may set it (0666 less the umask for a new file). A
// symbolic link `path` is followed: its target is replaced. Errors: the target not writable or a
// directory 5, its directory missing 3, reading the old file 100, writing 101 (short writes,
// ENOSPC, EDQUOT, EFBIG, close and sync errors).
// Destroyed without a successful Commit, the temporary is removed and `path` is untouched.
class ReplacingFile {
 public:
  ReplacingFile(const std::string& path, uint64_t keep);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  void Write(std::string_view bytes);  // buffered in 64 KiB blocks
  // Flush, fsync, close, rename over the target, fsync the directory. Call once.
  void Commit();
  const std::string& path() const { return path_; }
  const std::string& temporary_path() const { return temp_path_; }

 private:
  void Flush();
  void WriteOut(const char* data, size_t count);
  void Discard();

  std::string path_;    // as the caller named it, for error reports
  std::string target_;  // the file that is replaced (`path`, or a link's target)
  std::string temp_path_;
  int fd_ = -1;
  std::string buffer_;
  bool committed_ = false;
};

// Writes all `count` bytes to `fd`, again after an interrupted write. A failed write throws
// RunTimeError for `name` (101 for a full disk or the file-size limit), as does a write of nothing.
void WriteFully(int fd, const char* data, size_t count, const std::string& name);

// Removes the temporaries of ReplacingFile that a killed run left in `dir` (names
// ".NAME.qwkx-tmp-XXXXXX"); a temporary that a live run is still writing stays. Never throws.
void RemoveStaleTemporaries(const std::string& dir);
