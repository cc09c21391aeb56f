// platform/unpack.h: unpacks a packet's *.dat and *.ndx members (and DOOR.ID and TOREADER.EXT)
// into the work directory, in-process with libarchive (ZIP, LHA/LZH, RAR, 7z, CAB, tar with every
// built-in compression...; not mtree or xar, and no decompression that would run an outside
// program).
// libarchive only reads; our own code writes, so nothing is ever written outside the work
// directory and a link planted there is never followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum class UnpackStatus {
  kDone,         // every member read; those of ours are in the work directory
  kUnreadable,   // the packet is missing, not an archive, empty, damaged, truncated or encrypted
  kOutOfMemory,  // memory ran out while unpacking (DOS error 8 of the unpack step)
  kInterrupted,  // a Ctrl-C came (BreakPending): the caller takes it
};

struct UnpackResult {
  UnpackStatus Status = UnpackStatus::kDone;
  // For kUnreadable: one line naming the packet and the reason, without a line end, e.g.
  // "qwkx: cannot unpack qwk/DEMO.QWK: Unrecognized archive format".
  std::string Message;
  // One line each for the members that could not be written, e.g. "qwkx: member NAME skipped:
  // its name is too long for the file system", or "qwkx: member 3 skipped: its name cannot be
  // read" for a name that libarchive cannot convert.
  std::vector<std::string> Skipped;
  int MembersWritten = 0;
  // The member UnpackPacket was asked to defer and did not write: its place among the packet's
  // members (from 1; 0 when it was written or is not there) and its size.
  int DeferredEntry = 0;
  uint64_t DeferredSize = 0;
};

// Writes each member whose name matches "*.dat" or "*.ndx" or is DOOR.ID or TOREADER.EXT (any
// case), directory part ("/" or "\")
// dropped and name lower-cased, into `work_dir` as `work_dir`/name: an entry of that name there is
// removed first and the file is created anew (O_EXCL, O_NOFOLLOW, mode 0666 less the umask); a
// later member of the same name replaces an earlier one. Links, devices, directories, other names
// and names that are empty or begin with "." once the directory is dropped are skipped, and so,
// with a line in `Skipped`, is a name too long for the file system. Member names in the messages
// have their control bytes escaped (platform/escaped_text.h). On a read failure or a Ctrl-C (looked
// for at every block read or written) the members written before it stay and the one being written
// is removed, as it is on SIGTERM and SIGHUP (SetSignalUndo). Errors writing
// into `work_dir` throw RunTimeError (101 for a full disk or the process's file-size limit; 5 when
// the name is taken by a directory or access is denied; 3 when `work_dir` is missing). Memory
// stays bounded whatever a member expands to (one 64 KiB block plus the decompressor's state).
// `deferred` (a work name such as "messages.dat"): in a ZIP packet, where skipping a member costs
// a seek, a member of that name of at least `defer_from` bytes (as the archive states) is not
// written; DeferredEntry names it (the last of that name) for UnpackMember or MemberStream.
UnpackResult UnpackPacket(const std::string& packet_path, const std::string& work_dir,
                          const std::string& deferred = "", uint64_t defer_from = 0);

// Writes the member at `entry` (as DeferredEntry names it) into `work_dir` as UnpackPacket would
// have, with the same results and errors.
UnpackResult UnpackMember(const std::string& packet_path, const std::string& work_dir, int entry);

// What MemberStream::Read throws when the packet turns out damaged (or changed) while it is read:
// the line UnpackResult's Message would be.
struct PacketDamaged {
  std::string Message;
};

// The member at `entry` read front to back while it is decompressed, in blocks, with no file in
// between: a thread of its own (which takes no signal) decompresses a few blocks ahead of Read.
// Memory stays bounded as in UnpackPacket.
class MemberStream {
 public:
  // Throws PacketDamaged when the packet cannot be opened or has no such member any more.
  MemberStream(const std::string& packet_path, int entry);
  ~MemberStream();
  MemberStream(const MemberStream&) = delete;
  MemberStream& operator=(const MemberStream&) = delete;

  // The next bytes of the member into `buffer` (at most `count`): their number, 0 at its end, -1
  // when a Ctrl-C is pending (BreakPending; the caller takes it). Throws PacketDamaged, or
  // std::bad_alloc when memory runs out.
  long Read(char* buffer, size_t count);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Whether a file of the work directory is one a packet leaves there: "*.dat", "*.ndx", DOOR.ID or
// TOREADER.EXT, in any case.
bool IsPacketMemberName(std::string_view name);
