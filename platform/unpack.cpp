#include "platform/unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>

#include "platform/background_task.h"
#include "platform/dos_names.h"
#include "platform/escaped_text.h"
#include "platform/run_time_error.h"
#include "platform/signals.h"
#include "platform/unique_fd.h"
#include "platform/write_fully.h"

namespace {

constexpr size_t kBlockSize = 64 * 1024;
// The packet is read in smaller blocks: a block of deflate data may expand a thousandfold, and a
// Ctrl-C is looked for between blocks.
constexpr size_t kPacketBlockSize = 16 * 1024;

struct ReaderDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};

// libarchive converts member names into the character set of the thread's locale and gives no
// name at all for one it cannot convert: under the C locale (plain mode, cron) every UTF-8 name,
// even a folder's in front of control.dat. While it is held, the names are read as UTF-8. Setting
// it up reads locale files: a packet is read without it first (see Unpacking).
class Utf8NamesLocale {
 public:
  Utf8NamesLocale() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
    if (utf8_) previous_ = uselocale(utf8_);
  }
  ~Utf8NamesLocale() {
    if (!utf8_) return;
    uselocale(previous_);
    freelocale(utf8_);
  }
  Utf8NamesLocale(const Utf8NamesLocale&) = delete;
  Utf8NamesLocale& operator=(const Utf8NamesLocale&) = delete;

 private:
  locale_t utf8_;
  locale_t previous_ = LC_GLOBAL_LOCALE;
};

// Thrown inside the unpacker when the packet cannot be read, or a Ctrl-C stops it; caught by
// UnpackPacket.
struct Unreadable {
  std::string Reason;
};
struct Interrupted {};

// The member being written, which an ending signal removes (fixed storage for the handler).
char member_path[PATH_MAX];

bool RemoveMemberFromSignal() { return unlink(member_path) == 0 || errno == ENOENT; }

// The packet as libarchive reads it: in blocks, each read first looking for a Ctrl-C, so that
// even a member skipped by decompressing it stops within a block.
struct PacketInput {
  int Fd = -1;
  std::string Block;
  bool Interrupted = false;
};

la_ssize_t ReadPacket(archive* a, void* data, const void** buffer) {
  auto* input = static_cast<PacketInput*>(data);
  if (BreakPending()) {
    input->Interrupted = true;
    archive_set_error(a, EINTR, "interrupted");
    return -1;
  }
  for (;;) {
    ssize_t n = read(input->Fd, input->Block.data(), input->Block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) archive_set_error(a, errno, "%s", std::strerror(errno));
    *buffer = input->Block.data();
    return n;
  }
}

la_int64_t SeekPacket(archive*, void* data, la_int64_t offset, int whence) {
  off_t at = lseek(static_cast<PacketInput*>(data)->Fd, static_cast<off_t>(offset), whence);
  return at < 0 ? ARCHIVE_FATAL : at;
}

la_int64_t SkipPacket(archive*, void* data, la_int64_t count) {
  auto* input = static_cast<PacketInput*>(data);
  return lseek(input->Fd, static_cast<off_t>(count), SEEK_CUR) < 0 ? 0 : count;
}

// `member`: the member being read, named in the reason; "" between members.
[[noreturn]] void ThrowArchiveError(archive* a, const PacketInput& input,
                                    const std::string& member) {
  if (input.Interrupted) throw Interrupted{};
  if (archive_errno(a) == ENOMEM) throw std::bad_alloc();
  const char* text = archive_error_string(a);
  // libarchive's texts may quote the packet's member names.
  std::string reason = text && *text ? EscapedText(text) : "damaged archive";
  throw Unreadable{member.empty() ? reason : "member " + EscapedText(member) + ": " + reason};
}

// The member's name as the archive gives it; null when libarchive cannot convert it (a name
// marked as UTF-8 that is none).
const char* MemberName(archive_entry* entry) {
  const char* raw = archive_entry_pathname(entry);
  return raw ? raw : archive_entry_pathname_utf8(entry);
}

// The name a member is written under: its last path part, lower-cased; "" when the member is
// not one of ours.
std::string WorkName(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  std::string name(cut == std::string_view::npos ? path : path.substr(cut + 1));
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // A name starting with a dot is hidden: the emptying of the work directory would never find it.
  if (name.empty() || name[0] == '.') return "";
  if (!IsPacketMemberName(name)) return "";
  return name;
}

bool IsPlainFile(archive_entry* entry) {
  return archive_entry_filetype(entry) == AE_IFREG && !archive_entry_hardlink(entry) &&
         !archive_entry_symlink(entry);
}

// Streams the current member's data into a new file `name` of the work directory. False when the
// file system refuses the name as too long.
bool WriteMember(archive* a, const PacketInput& input, int dir_fd, const std::string& name,
                 const std::string& path, char* block) {
  if (unlinkat(dir_fd, name.c_str(), 0) != 0 && errno != ENOENT) {
    if (errno == ENAMETOOLONG) return false;
    ThrowErrno(errno, IoOp::kOpen, path);
  }
  bool undo = path.size() < sizeof member_path;
  if (undo) {
    std::memcpy(member_path, path.c_str(), path.size() + 1);
    const std::string shown = EscapedText(path);
    SetSignalUndo(RemoveMemberFromSignal, "the half-unpacked " + shown + " removed",
                  "the half-unpacked " + shown + " not removed");
  }
  UniqueFd out(
      openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!out.IsOpen()) {
    SetSignalUndo(nullptr);
    if (errno == ENAMETOOLONG) return false;
    ThrowErrno(errno, IoOp::kOpen, path);
  }
  try {
    for (;;) {
      if (BreakPending()) throw Interrupted{};
      la_ssize_t n = archive_read_data(a, block, kBlockSize);
      if (n == 0) break;
      if (n < 0) ThrowArchiveError(a, input, name);
      WriteFully(out.Get(), block, static_cast<size_t>(n), path);
    }
    if (int err = out.Close()) ThrowErrno(err, IoOp::kClose, path);
  } catch (...) {
    // A half-written member would pass for a whole one: it goes.
    unlinkat(dir_fd, name.c_str(), 0);
    SetSignalUndo(nullptr);
    throw;
  }
  SetSignalUndo(nullptr);
  return true;
}

// Every format libarchive reads except mtree, whose entries may name files of this machine as
// their contents, and xar (Apple's installer archives), whose reader alone would load libxml2 and
// ICU into every run; every decompression filter built into libarchive, but none that it would run as an
// outside program (lrzip, grzip always; lz4, zstd, lzop when built without their libraries).
void SupportSafeFormats(archive* a) {
  using Support = int (*)(archive*);
  for (Support format :
       {archive_read_support_format_7zip, archive_read_support_format_ar,
        archive_read_support_format_cab, archive_read_support_format_cpio,
        archive_read_support_format_empty, archive_read_support_format_iso9660,
        archive_read_support_format_lha, archive_read_support_format_rar,
        archive_read_support_format_rar5, archive_read_support_format_tar,
        archive_read_support_format_warc,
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

// The packet as libarchive reads it; not moved once open (libarchive holds its input's address).
struct OpenPacket {
  UniqueFd Fd;
  PacketInput Input;
  std::unique_ptr<archive, ReaderDeleter> Archive;
};

std::unique_ptr<OpenPacket> OpenArchive(const std::string& packet_path) {
  auto packet = std::make_unique<OpenPacket>();
  // Non-blocking open, so that a fifo named as the packet cannot hang the program.
  packet->Fd.Reset(open(packet_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!packet->Fd.IsOpen()) throw Unreadable{std::strerror(errno)};
  struct stat st;
  if (fstat(packet->Fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) throw Unreadable{"not a regular file"};
  int flags = fcntl(packet->Fd.Get(), F_GETFL);
  if (flags < 0 || fcntl(packet->Fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    throw Unreadable{std::strerror(errno)};

  packet->Archive.reset(archive_read_new());
  archive* a = packet->Archive.get();
  if (!a) throw std::bad_alloc();
  // Nearly every packet is a ZIP: one that begins as one is read as one, without the other
  // formats' and filters' set-up and bids (the ISO reader's alone reads 32 KiB ahead).
  char magic[4] = {};
  if (pread(packet->Fd.Get(), magic, sizeof magic, 0) == sizeof magic &&
      (std::memcmp(magic, "PK\3\4", 4) == 0 || std::memcmp(magic, "PK\5\6", 4) == 0)) {
    archive_read_support_format_zip(a);
  } else {
    SupportSafeFormats(a);
  }
  packet->Input.Fd = packet->Fd.Get();
  packet->Input.Block.resize(kPacketBlockSize);
  archive_read_set_callback_data(a, &packet->Input);
  archive_read_set_read_callback(a, ReadPacket);
  archive_read_set_seek_callback(a, SeekPacket);
  archive_read_set_skip_callback(a, SkipPacket);
  if (archive_read_open1(a) != ARCHIVE_OK) ThrowArchiveError(a, packet->Input, "");
  return packet;
}

// The next member's header: false at the end of the archive.
bool NextMember(OpenPacket* packet, archive_entry** entry) {
  int status = archive_read_next_header(packet->Archive.get(), entry);
  if (status == ARCHIVE_EOF) return false;
  if (status < ARCHIVE_WARN) ThrowArchiveError(packet->Archive.get(), packet->Input, "");
  return true;
}

// A ZIP reader finds its members through the central directory and skips one by a seek.
bool SkipsBySeeking(archive* a) {
  return (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
}

// What Unpack does: every member of ours, or (only_entry > 0) that member alone.
struct UnpackRequest {
  std::string Deferred;
  uint64_t DeferFrom = 0;
  int OnlyEntry = 0;
  bool RetryNamesInUtf8 = false;  // a name that cannot be read throws NameNotReadable
};
struct NameNotReadable {};

void Unpack(const std::string& packet_path, const std::string& work_dir, const UnpackRequest& request,
            UnpackResult* result) {
  std::unique_ptr<OpenPacket> packet = OpenArchive(packet_path);
  UniqueFd dir(open(work_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.IsOpen())
    ThrowRunTimeError(errno == ENOENT ? kErrPathNotFound : DosErrorOfErrno(errno, IoOp::kOpen),
                      work_dir);
  std::string prefix = work_dir.empty() || work_dir.back() == '/' ? work_dir : work_dir + "/";
  archive* a = packet->Archive.get();

  // Not zeroed: a small member touches only the pages it fills.
  auto block = std::make_unique_for_overwrite<char[]>(kBlockSize);
  int entries = 0;
  archive_entry* entry = nullptr;
  while (NextMember(packet.get(), &entry)) {
    ++entries;
    if (request.OnlyEntry && entries != request.OnlyEntry) continue;
    const char* member_name = MemberName(entry);
    if (!member_name && request.RetryNamesInUtf8) throw NameNotReadable{};
    if (!member_name) {
      // It may be the member the run needs: the line tells why that one is missing.
      result->Skipped.push_back("qwkx: member " + std::to_string(entries) + " skipped: its name cannot be read");
      continue;
    }
    std::string name = WorkName(member_name);
    if (name.empty() || !IsPlainFile(entry)) continue;
    if (archive_entry_is_data_encrypted(entry))
      throw Unreadable{"encrypted member " + EscapedText(name)};
    if (name == request.Deferred) result->DeferredEntry = 0;  // a later member of the name wins
    if (name == request.Deferred && SkipsBySeeking(a) && archive_entry_size_is_set(entry) &&
        static_cast<uint64_t>(archive_entry_size(entry)) >= request.DeferFrom) {
      // An earlier member of that name must not pass for this one.
      if (unlinkat(dir.Get(), name.c_str(), 0) != 0 && errno != ENOENT && errno != ENAMETOOLONG)
        ThrowErrno(errno, IoOp::kDelete, prefix + name);
      result->DeferredEntry = entries;
      result->DeferredSize = static_cast<uint64_t>(archive_entry_size(entry));
      continue;
    }
    if (WriteMember(a, packet->Input, dir.Get(), name, prefix + name, block.get())) {
      ++result->MembersWritten;
    } else {
      result->Skipped.push_back("qwkx: member " + EscapedText(name) +
                                " skipped: its name is too long for the file system");
    }
    if (request.OnlyEntry) return;
  }
  if (entries == 0) throw Unreadable{"the archive is empty"};
  if (request.OnlyEntry) throw Unreadable{"member " + std::to_string(request.OnlyEntry) + " is gone"};
}

// Unpacks as `request` says, turning what stops an unpacking into the result. The names are read
// in the run's own locale first: a packet with a name that cannot be read there (nearly always one
// of UTF-8 names under the C locale) is read again, from its start, with UTF-8 names.
UnpackResult Unpacking(const std::string& packet_path, const std::string& work_dir, UnpackRequest request) {
  const bool run_locale_is_utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  for (bool first = true;; first = false) {
    std::optional<Utf8NamesLocale> names;
    if (!first) names.emplace();
    request.RetryNamesInUtf8 = first && !run_locale_is_utf8;
    UnpackResult result;
    try {
      Unpack(packet_path, work_dir, request, &result);
    } catch (const NameNotReadable&) {
      continue;
    } catch (const Unreadable& e) {
      result.Status = UnpackStatus::kUnreadable;
      result.Message = "qwkx: cannot unpack " + EscapedText(packet_path) + ": " + e.Reason;
    } catch (const Interrupted&) {
      result.Status = UnpackStatus::kInterrupted;
    } catch (const std::bad_alloc&) {
      result.Status = UnpackStatus::kOutOfMemory;
    }
    return result;
  }
}

}  // namespace

UnpackResult UnpackPacket(const std::string& packet_path, const std::string& work_dir,
                          const std::string& deferred, uint64_t defer_from) {
  return Unpacking(packet_path, work_dir, UnpackRequest{deferred, defer_from, 0});
}

UnpackResult UnpackMember(const std::string& packet_path, const std::string& work_dir, int entry) {
  return Unpacking(packet_path, work_dir, UnpackRequest{"", 0, entry});
}

// The member is decompressed on a thread of its own, a few blocks ahead of the reader, so that
// what the reader does with the bytes (the text, the ledger, the output's writes) costs the
// decompression no time. The thread takes no signal: Ctrl-C and the ending signals reach the
// thread that reads, as they always did.
constexpr size_t kAheadBlocks = 4;
// A reader that finds no block waits for several: waking it costs the thread more than filling a
// block.
constexpr size_t kWakeReaderAt = 3;

struct MemberStream::State {
  std::string PacketPath;
  std::string Name;
  std::unique_ptr<OpenPacket> Packet;
  bool InterruptedAtStart = false;  // while the member was looked for
  int64_t StatedSize = -1;          // what the packet says the member holds; -1 when it does not
  int64_t Decompressed = 0;

  // The blocks ahead, a ring: the reader owns the `Filled` from `First` on, the thread the others.
  std::mutex Lock;
  std::condition_variable Changed;
  std::array<std::string, kAheadBlocks> Blocks;
  std::array<size_t, kAheadBlocks> Lengths{};
  size_t First = 0;
  size_t Filled = 0;
  size_t ReadOfFirst = 0;  // bytes of the first block the reader has taken
  bool Ended = false;      // the member's end, a failure or a Ctrl-C came after the filled blocks
  bool EndedByBreak = false;
  std::exception_ptr Failure;
  bool Stop = false;
  std::unique_ptr<SideThread> Ahead;  // null: Read decompresses itself

  // The member's next bytes, decompressed into `buffer`: their number, 0 at its end, -1 for a
  // Ctrl-C. Throws PacketDamaged or std::bad_alloc.
  long Decompress(char* buffer, size_t count);
  void DecompressAhead();
};

namespace {
[[noreturn]] void ThrowDamaged(const std::string& packet_path, const std::string& reason) {
  throw PacketDamaged{"qwkx: cannot unpack " + EscapedText(packet_path) + ": " + reason};
}
}  // namespace

long MemberStream::State::Decompress(char* buffer, size_t count) {
  la_ssize_t n = archive_read_data(Packet->Archive.get(), buffer, count);
  if (n == 0 && Decompressed < StatedSize)
    ThrowDamaged(PacketPath, "member " + EscapedText(Name) + ": it ends before its stated size");
  if (n >= 0) {
    Decompressed += n;
    return static_cast<long>(n);
  }
  try {
    ThrowArchiveError(Packet->Archive.get(), Packet->Input, Name);
  } catch (const Unreadable& e) {
    ThrowDamaged(PacketPath, e.Reason);
  } catch (const Interrupted&) {
    return -1;
  }
}

void MemberStream::State::DecompressAhead() {
  std::unique_lock<std::mutex> lock(Lock);
  for (;;) {
    Changed.wait(lock, [&] { return Stop || Filled < kAheadBlocks; });
    if (Stop) return;
    const size_t slot = (First + Filled) % kAheadBlocks;
    lock.unlock();
    long n = 0;
    std::exception_ptr failure;
    try {
      n = Decompress(Blocks[slot].data(), Blocks[slot].size());
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (n > 0) {
      Lengths[slot] = static_cast<size_t>(n);
      ++Filled;
    } else {
      Ended = true;
      EndedByBreak = n < 0;
      Failure = failure;
    }
    if (Ended || Filled >= kWakeReaderAt) Changed.notify_all();
    if (Ended) return;
  }
}

MemberStream::MemberStream(const std::string& packet_path, int entry) : state_(std::make_unique<State>()) {
  state_->PacketPath = packet_path;
  Utf8NamesLocale names;
  try {
    state_->Packet = OpenArchive(packet_path);
    archive_entry* header = nullptr;
    for (int entries = 1;; ++entries) {
      if (!NextMember(state_->Packet.get(), &header)) throw Unreadable{"member " + std::to_string(entry) + " is gone"};
      if (entries == entry) break;
    }
    const char* name = MemberName(header);
    state_->Name = name ? WorkName(name) : "";
    if (archive_entry_size_is_set(header)) state_->StatedSize = archive_entry_size(header);
  } catch (const Unreadable& e) {
    ThrowDamaged(packet_path, e.Reason);
  } catch (const Interrupted&) {
    state_->InterruptedAtStart = true;
    return;
  }
  for (std::string& block : state_->Blocks) block.resize(kBlockSize);
  // Without a thread (none to be had), Read decompresses itself.
  state_->Ahead = SideThread::Start([state = state_.get()] { state->DecompressAhead(); });
}

MemberStream::~MemberStream() {
  if (!state_->Ahead) return;
  {
    std::lock_guard<std::mutex> lock(state_->Lock);
    state_->Stop = true;
  }
  state_->Changed.notify_all();
  state_->Ahead->Join();
}

long MemberStream::Read(char* buffer, size_t count) {
  State& state = *state_;
  if (state.InterruptedAtStart || BreakPending()) return -1;
  if (!state.Ahead) return state.Decompress(buffer, count);
  std::unique_lock<std::mutex> lock(state.Lock);
  if (state.Filled == 0) state.Changed.wait(lock, [&] { return state.Filled >= kWakeReaderAt || state.Ended; });
  if (state.Filled == 0) {
    if (state.Failure) std::rethrow_exception(state.Failure);
    return state.EndedByBreak ? -1 : 0;
  }
  lock.unlock();
  const size_t slot = state.First;
  const size_t n = std::min(count, state.Lengths[slot] - state.ReadOfFirst);
  std::memcpy(buffer, state.Blocks[slot].data() + state.ReadOfFirst, n);
  state.ReadOfFirst += n;
  if (state.ReadOfFirst == state.Lengths[slot]) {
    lock.lock();
    state.First = (slot + 1) % kAheadBlocks;
    --state.Filled;
    state.ReadOfFirst = 0;
    lock.unlock();
    state.Changed.notify_all();
  }
  return static_cast<long>(n);
}

bool IsPacketMemberName(std::string_view name) {
  return DosMaskMatch(name, "*.dat") || DosMaskMatch(name, "*.ndx") || DosMaskMatch(name, "door.id") ||
         DosMaskMatch(name, "toreader.ext");
}
