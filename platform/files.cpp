#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/dos_names.h"
#include "platform/run_time_error.h"

// Who may write what, read once per search so that each entry costs one stat and no access call.
struct WriteCheck {
  uid_t Uid = 0;
  std::vector<gid_t> Groups;  // the effective group and the supplementary ones
  dev_t DirDevice = 0;
  bool DirDeviceReadOnly = false;
};

struct FindSearch::Impl {
  DIR* Dir = nullptr;
  std::string Mask;
  uint8_t SearchAttr = 0;
  bool AtRoot = false;
  WriteCheck Writability;
  ~Impl() {
    if (Dir) closedir(Dir);
  }
};

FindSearch::FindSearch() = default;
FindSearch::~FindSearch() = default;

namespace {

DosError DosErrorOfOpendir(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
      return kDosAccessDenied;
    default:
      return kDosPathNotFound;  // ENOENT, ENOTDIR, ENAMETOOLONG, ELOOP, ...
  }
}

WriteCheck WriteCheckOf(int dir_fd, const struct stat& dir_st) {
  WriteCheck check;
  check.Uid = geteuid();
  check.Groups.push_back(getegid());
  int count = getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> more(static_cast<size_t>(count));
    count = getgroups(count, more.data());
    if (count > 0) check.Groups.insert(check.Groups.end(), more.begin(), more.begin() + count);
  }
  check.DirDevice = dir_st.st_dev;
  struct statvfs fs;
  check.DirDeviceReadOnly = fstatvfs(dir_fd, &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
  return check;
}

// The test faccessat(W_OK, AT_EACCESS) makes, from the mode bits: the owner's, the group's or the
// others' write bit; anything for root; nothing on a read-only file system. An entry on another
// device (a mount point, a link out of the directory) is asked the system itself. ACLs are not
// read: their mask shows in the group bits, their named entries do not.
bool MayWrite(const WriteCheck& check, DIR* dir, const char* name, const struct stat& st) {
  if (st.st_dev != check.DirDevice) return faccessat(dirfd(dir), name, W_OK, AT_EACCESS) == 0;
  if (check.DirDeviceReadOnly) return false;
  if (check.Uid == 0) return true;
  if (st.st_uid == check.Uid) return (st.st_mode & S_IWUSR) != 0;
  for (gid_t group : check.Groups)
    if (st.st_gid == group) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

uint8_t AttributeOf(const FindSearch::Impl& s, const char* name, const struct stat& st) {
  uint8_t attr;
  if (S_ISDIR(st.st_mode))
    attr = kAttrDirectory;
  else if (S_ISREG(st.st_mode))
    attr = kAttrArchive;
  else
    attr = kAttrSystem;
  // Directories too: the Directory Menu shows "R" for one the user cannot write into, and its
  // directory pass admits 10h with or without 01h.
  if (!MayWrite(s.Writability, s.Dir, name, st)) attr |= kAttrReadOnly;
  std::string_view n(name);
  if (n.size() > 0 && n[0] == '.' && n != "." && n != "..") attr |= kAttrHidden;
  return attr;
}

// Normal files (read-only and archive bits only) are always admitted; hidden, system and directory
// entries only when the search attribute holds their bit.
bool Admitted(uint8_t attr, uint8_t search_attr) {
  uint8_t special = attr & (kAttrHidden | kAttrSystem | kAttrDirectory);
  return (special & ~search_attr) == 0;
}

DosError ReadMatching(FindSearch::Impl* s, DirEntry* entry) {
  if (!s || !s->Dir) return kDosNoMoreFiles;
  while (dirent* d = readdir(s->Dir)) {
    std::string_view name(d->d_name);
    // The root lists neither "." nor "..", as a DOS root directory.
    if (s->AtRoot && (name == "." || name == "..")) continue;
    if (!DosMaskMatch(name, s->Mask)) continue;
    struct stat st;
    if (fstatat(dirfd(s->Dir), d->d_name, &st, 0) != 0) continue;  // dangling link, or gone
    uint8_t attr = AttributeOf(*s, d->d_name, st);
    if (!Admitted(attr, s->SearchAttr)) continue;
    entry->Name = std::string(name);
    entry->Attr = attr;
    entry->Size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    PackDosTime(st.st_mtime, &entry->Date, &entry->Time);
    return kDosOk;
  }
  return kDosNoMoreFiles;
}

}  // namespace

DosError FindFirst(const std::string& spec, uint8_t search_attr, FindSearch* search, DirEntry* entry) {
  search->State.reset();
  if (HasDrivePart(spec)) return kDosInvalidDrive;
  size_t slash = spec.rfind('/');
  std::string dir_path = slash == std::string::npos ? "." : spec.substr(0, slash + 1);
  auto impl = std::make_unique<FindSearch::Impl>();
  impl->Mask = slash == std::string::npos ? spec : spec.substr(slash + 1);
  impl->SearchAttr = search_attr;
  impl->Dir = opendir(dir_path.c_str());
  if (!impl->Dir) return DosErrorOfOpendir(errno);
  struct stat dir_st, root_st;
  const bool dir_known = fstat(dirfd(impl->Dir), &dir_st) == 0;
  impl->AtRoot = dir_known && stat("/", &root_st) == 0 && dir_st.st_dev == root_st.st_dev &&
                  dir_st.st_ino == root_st.st_ino;
  if (dir_known) impl->Writability = WriteCheckOf(dirfd(impl->Dir), dir_st);
  search->State = std::move(impl);
  return ReadMatching(search->State.get(), entry);
}

DosError FindNext(FindSearch* search, DirEntry* entry) { return ReadMatching(search->State.get(), entry); }

namespace {

// False when the current directory has no name any more (it was removed under us).
bool ReadCurrentDirectory(std::string* dir) {
  std::vector<char> buffer(PATH_MAX + 1);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return false;
    buffer.resize(buffer.size() * 2);
  }
  *dir = buffer.data();
  while (dir->size() > 1 && dir->back() == '/') dir->pop_back();
  return true;
}

}  // namespace

std::string CurrentDirectory() {
  std::string dir;
  return ReadCurrentDirectory(&dir) ? dir : ".";
}

DosError CurrentDirectoryOf(std::string_view drive_text, std::string* dir) {
  if (HasDrivePart(drive_text)) return kDosInvalidDrive;
  return ReadCurrentDirectory(dir) ? kDosOk : kDosPathNotFound;
}

bool PathExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool IsSameDirectory(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsInDirectory(const std::string& path, const std::string& dir) {
  auto directory_part = [](const std::string& file) -> std::string {
    size_t slash = file.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
  };
  if (IsSameDirectory(directory_part(path), dir)) return true;
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) && IsSameDirectory(directory_part(resolved), dir);
}

void DeleteFile(const std::string& path) {
  struct stat st;
  // DOS refuses to delete a read-only file; a link itself is removed whatever it points to.
  if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) &&
      access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
    ThrowRunTimeError(kErrAccessDenied, path);
  if (unlink(path.c_str()) != 0) ThrowErrno(errno, IoOp::kDelete, path);
}

void PackDosTime(int64_t unix_seconds, uint16_t* date, uint16_t* time) {
  time_t t = static_cast<time_t>(unix_seconds);
  struct tm tm {};
  int year;
  if (!localtime_r(&t, &tm)) {
    year = unix_seconds < 0 ? 1980 : 2108;
  } else {
    year = tm.tm_year + 1900;
  }
  if (year < 1980) {
    tm = {};
    tm.tm_year = 80;
    tm.tm_mday = 1;
  } else if (year > 2107) {
    tm = {};
    tm.tm_year = 2107 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 31;
    tm.tm_hour = 23;
    tm.tm_min = 59;
    tm.tm_sec = 59;
  }
  *date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  *time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}
