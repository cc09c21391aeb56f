// platform/unpack.h: unpacks a packet's *.dat and *.ndx members (and DOOR.ID and TOREADER.EXT)
// into the work directory, in-process with libarchive (ZIP, LHA/LZH, RAR, 7z, CAB, tar with every
// built-in compression...; not mtree or xar, and no decompression that would run an outside
// program).
// libarchive only reads; our own code writes, so nothing is ever written outside the work
// directory and a link planted there is never followed.
#pragma once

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
UnpackResult UnpackPacket(const std::string& packet_path, const std::string& work_dir);

// Whether a file of the work directory is one a packet leaves there: "*.dat", "*.ndx", DOOR.ID or
// TOREADER.EXT, in any case.
bool IsPacketMemberName(std::string_view name);
