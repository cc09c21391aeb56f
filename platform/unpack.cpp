#include "platform/unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "platform/dos_names.h"
#include "platform/file_io.h"
#include "platform/run_time_error.h"

namespace {

constexpr size_t kBlockSize = 64 * 1024;

struct ReaderDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};

struct Descriptor {
  int fd = -1;
  explicit Descriptor(int f) : fd(f) {}
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

// Thrown inside the unpacker when the packet cannot be read; caught by UnpackPacket.
struct Unreadable {
  std::string reason;
};

// `member`: the member being read, named in the reason; "" between members.
[[noreturn]] void ThrowArchiveError(archive* a, const std::string& member) {
  if (archive_errno(a) == ENOMEM) throw std::bad_alloc();
  const char* text = archive_error_string(a);
  std::string reason = text && *text ? text : "damaged archive";
  throw Unreadable{member.empty() ? reason : "member " + member + ": " + reason};
}

// The name a member is written under: its last path part, lower-cased; "" when the member is
// not one of ours.
std::string WorkName(archive_entry* entry) {
  const char* raw = archive_entry_pathname(entry);
  if (!raw) raw = archive_entry_pathname_utf8(entry);
  if (!raw) return "";
  std::string_view path(raw);
  size_t cut = path.find_last_of("/\\");
  std::string name(cut == std::string_view::npos ? path : path.substr(cut + 1));
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // A name starting with a dot is hidden: the emptying of the work directory would never find it.
  if (name.empty() || name[0] == '.') return "";
  if (!DosMaskMatch(name, "*.dat") && !DosMaskMatch(name, "*.ndx")) return "";
  return name;
}

bool IsPlainFile(archive_entry* entry) {
  return archive_entry_filetype(entry) == AE_IFREG && !archive_entry_hardlink(entry) &&
         !archive_entry_symlink(entry);
}

// Streams the current member's data into a new file `name` of the work directory.
void WriteMember(archive* a, int dir_fd, const std::string& name, const std::string& shown,
                 std::string* block) {
  if (unlinkat(dir_fd, name.c_str(), 0) != 0 && errno != ENOENT)
    ThrowErrno(errno, IoOp::kOpen, shown);
  Descriptor out(openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0666));
  if (out.fd < 0) ThrowErrno(errno, IoOp::kOpen, shown);
  try {
    for (;;) {
      la_ssize_t n = archive_read_data(a, block->data(), block->size());
      if (n == 0) break;
      if (n < 0) ThrowArchiveError(a, name);
      WriteFully(out.fd, block->data(), static_cast<size_t>(n), shown);
    }
    int fd = out.fd;
    out.fd = -1;
    if (close(fd) != 0) ThrowErrno(errno, IoOp::kClose, shown);
  } catch (...) {
    // A half-written member would pass for a whole one: it goes.
    unlinkat(dir_fd, name.c_str(), 0);
    throw;
  }
}

// Every format libarchive reads except mtree, whose entries may name files of this machine as
// their contents; every decompression filter built into libarchive, but none that it would run as an
// outside program (lrzip, grzip always; lz4, zstd, lzop when built without their libraries).
void SupportSafeFormats(archive* a) {
  using Support = int (*)(archive*);
  for (Support format :
       {archive_read_support_format_7zip, archive_read_support_format_ar,
        archive_read_support_format_cab, archive_read_support_format_cpio,
        archive_read_support_format_empty, archive_read_support_format_iso9660,
        archive_read_support_format_lha, archive_read_support_format_rar,
        archive_read_support_format_rar5, archive_read_support_format_tar,
        archive_read_support_format_warc, archive_read_support_format_xar,
        archive_read_support_format_zip})
    format(a);
  for (Support filter :
       {archive_read_support_filter_bzip2, archive_read_support_filter_compress,
        archive_read_support_filter_gzip, archive_read_support_filter_lzip,
        archive_read_support_filter_lzma, archive_read_support_filter_xz,
        archive_read_support_filter_uu, archive_read_support_filter_rpm,
        archive_read_support_filter_lz4, archive_read_support_filter_zstd,
        archive_read_support_filter_lzop, archive_read_support_filter_grzip,
        archive_read_support_filter_lrzip}) {
    // ARCHIVE_WARN says the filter would run an outside program; try it on a scratch reader first.
    std::unique_ptr<archive, ReaderDeleter> probe(archive_read_new());
    if (probe && filter(probe.get()) == ARCHIVE_OK) filter(a);
  }
}

void Unpack(const std::string& packet_path, const std::string& work_dir, int* written) {
  // Non-blocking open, so that a fifo named as the packet cannot hang the program.
  Descriptor packet(open(packet_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (packet.fd < 0) throw Unreadable{std::strerror(errno)};
  struct stat st;
  if (fstat(packet.fd, &st) != 0 || !S_ISREG(st.st_mode)) throw Unreadable{"not a regular file"};
  fcntl(packet.fd, F_SETFL, fcntl(packet.fd, F_GETFL) & ~O_NONBLOCK);

  Descriptor dir(open(work_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0)
    ThrowRunTimeError(errno == ENOENT ? kErrPathNotFound : DosErrorOfErrno(errno, IoOp::kOpen),
                      work_dir);
  std::string prefix = work_dir.empty() || work_dir.back() == '/' ? work_dir : work_dir + "/";

  std::unique_ptr<archive, ReaderDeleter> a(archive_read_new());
  if (!a) throw std::bad_alloc();
  SupportSafeFormats(a.get());
  if (archive_read_open_fd(a.get(), packet.fd, kBlockSize) != ARCHIVE_OK)
    ThrowArchiveError(a.get(), "");

  std::string block(kBlockSize, '\0');
  int entries = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    int status = archive_read_next_header(a.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) ThrowArchiveError(a.get(), "");
    ++entries;
    std::string name = WorkName(entry);
    if (name.empty() || !IsPlainFile(entry)) continue;
    if (archive_entry_is_data_encrypted(entry))
      throw Unreadable{"encrypted member " + name};
    WriteMember(a.get(), dir.fd, name, prefix + name, &block);
    ++*written;
  }
  if (entries == 0) throw Unreadable{"the archive is empty"};
}

}  // namespace

UnpackResult UnpackPacket(const std::string& packet_path, const std::string& work_dir) {
  UnpackResult result;
  try {
    Unpack(packet_path, work_dir, &result.members_written);
  } catch (const Unreadable& e) {
    result.status = UnpackStatus::kUnreadable;
    result.message = "qwkx: cannot unpack " + packet_path + ": " + e.reason;
  } catch (const std::bad_alloc&) {
    result.status = UnpackStatus::kOutOfMemory;
  }
  return result;
}
