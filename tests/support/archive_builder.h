// tests/support/archive_builder.h: writes test archives with libarchive, in memory.
// Members may carry any name (hostile ones too: "../x.dat", "/tmp/x.ndx", bytes above 127) and be
// files, directories or symbolic links. Helpers spoil an archive (truncate, damage) for the
// unpacker's failure paths.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class ArchiveFormat {
  kZipDeflate,
  kZipStore,
  kTar,       // ustar/pax, uncompressed
  kTarGzip,
  kSevenZip,
};

enum class MemberKind { kFile, kDirectory, kSymlink, kHardlink };

struct ArchiveMember {
  std::string name;
  std::string data;         // file contents: `data` `repeat` times (a large member that need
  size_t repeat = 1;        // not be held in memory)
  MemberKind kind = MemberKind::kFile;
  std::string link_target;  // for kSymlink and kHardlink (tar formats only)
  int mode = 0644;          // permission bits
};

ArchiveMember FileMember(std::string name, std::string data);
ArchiveMember DirectoryMember(std::string name);
ArchiveMember SymlinkMember(std::string name, std::string target);
ArchiveMember HardlinkMember(std::string name, std::string target);

struct ArchiveOptions {
  ArchiveFormat format = ArchiveFormat::kZipDeflate;
  // Non-empty: ZIP members are encrypted (traditional PKWARE "zipcrypt") with this passphrase.
  std::string passphrase;
};

// The archive's bytes. Throws std::runtime_error when libarchive refuses (for example an
// encryption that this libarchive cannot write).
std::string BuildArchive(const std::vector<ArchiveMember>& members, const ArchiveOptions& options = {});
// BuildArchive written to `path`.
void WriteArchive(const std::string& path, const std::vector<ArchiveMember>& members,
                  const ArchiveOptions& options = {});

// The first `keep` bytes of an archive (a cut-off download).
std::string TruncatedArchive(const std::string& archive, size_t keep);
// The archive with `count` bytes from `offset` on inverted (damaged compressed data).
std::string DamagedArchive(const std::string& archive, size_t offset, size_t count);
