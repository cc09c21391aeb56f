// platform/files.h: the DOS file and directory services, provided on POSIX.
// Directory searches report DOS error codes as results (they never stop the program);
// DeleteFile and the file opens of platform/file_io.h throw RunTimeError instead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Attribute bits of a directory entry and of a search attribute.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;
constexpr uint8_t kAttrAnyEntry = 0x3F;

// DOS error codes the searches and the current-directory service report, with DOS's numbers.
enum class DosError {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosAccessDenied = 5,
  kDosInvalidDrive = 15,
  kDosNoMoreFiles = 18,
};
// Callers name the codes alone; the type keeps plain numbers out.
using enum DosError;

struct DirEntry {
  std::string Name;   // as on disk
  uint8_t Attr = 0;
  uint16_t Time = 0;  // DOS packed: hours << 11 | minutes << 5 | seconds / 2
  uint16_t Date = 0;  // DOS packed: (year - 1980) << 9 | month << 5 | day
  uint64_t Size = 0;
};

// The state of one find-first/find-next search; owns the open directory.
struct FindSearch {
  FindSearch();
  ~FindSearch();
  FindSearch(const FindSearch&) = delete;
  FindSearch& operator=(const FindSearch&) = delete;
  struct Impl;
  std::unique_ptr<Impl> State;
};

// `spec` is a directory part (up to its last "/") and a DOS mask (platform/dos_names.h). Entries are admitted as DOS
// admits them for `search_attr`. Returns kDosOk with `entry` filled, or kDosNoMoreFiles,
// kDosPathNotFound, kDosAccessDenied, kDosInvalidDrive (a spec with a drive part "X:").
DosError FindFirst(const std::string& spec, uint8_t search_attr, FindSearch* search, DirEntry* entry);
DosError FindNext(FindSearch* search, DirEntry* entry);

// The process's current directory: no trailing "/" except at the root "/"; "." when it was removed.
std::string CurrentDirectory();
// The current directory of the drive a text names ("" or no drive part: the current one).
// Returns kDosOk, kDosInvalidDrive for any text with a drive part, or kDosPathNotFound (dir
// untouched) when the current directory was removed.
DosError CurrentDirectoryOf(std::string_view drive_text, std::string* dir);

// True when `path` names an existing entry (links followed, as a directory search lists them):
// one system call, where a search reads the whole directory.
bool PathExists(const std::string& path);

// True when both paths name one existing directory (the same device and inode, links followed).
bool IsSameDirectory(const std::string& a, const std::string& b);
// True when the file `path` (whether it exists or not) is in the directory `dir`: the directory
// part of `path` ("." when it has none), or, when `path` is a symbolic link, that of the file
// it leads to, is `dir` by IsSameDirectory.
bool IsInDirectory(const std::string& path, const std::string& dir);

// Deletes a file; a file the process may not write fails with error 5, as DOS refuses to delete
// a read-only file. Throws RunTimeError.
void DeleteFile(const std::string& path);

// Packs a time as DOS does, in local time, clamped to 1980-01-01 00:00:00 .. 2107-12-31 23:59:58.
void PackDosTime(int64_t unix_seconds, uint16_t* date, uint16_t* time);
