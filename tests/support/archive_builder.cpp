/*
 * Builds archives in memory with libarchive, so that tests can make packets of chosen formats and
 * contents, including broken ones. The member helpers fill in descriptions, and BuildArchive turns
 * a list of them into bytes: it chooses the format, opens the writer on a string, writes a header
 * and any data per member, and closes. libarchive hands its output to AppendToString, and Check
 * turns failing statuses into exceptions. The last two functions spoil bytes that are already
 * built.
 */
#include "tests/support/archive_builder.h"

#include <archive.h>
#include <archive_entry.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace {

struct WriterDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryDeleter {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// client is the pointer given to archive_write_open, the string in BuildArchive. Returning the
// full length tells libarchive that the whole block was taken.
la_ssize_t AppendToString(archive*, void* client, const void* buffer, size_t length) {
  static_cast<std::string*>(client)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
}

void Check(archive* a, int status, const char* what) {
  // Error codes are negative and worse ones are lower, so ARCHIVE_OK and ARCHIVE_WARN pass while
  // ARCHIVE_FAILED and ARCHIVE_FATAL throw.
  if (status < ARCHIVE_WARN) {
    const char* message = archive_error_string(a);
    throw std::runtime_error(std::string(what) + ": " + (message ? message : "libarchive error"));
  }
}

// Has to run before archive_write_open, since the format and filters are fixed by then.
void ChooseFormat(archive* a, const ArchiveOptions& options) {
  switch (options.format) {
    case ArchiveFormat::kZipDeflate:
      Check(a, archive_write_set_format_zip(a), "zip");
      Check(a, archive_write_set_options(a, "zip:compression=deflate"), "zip deflate");
      break;
    case ArchiveFormat::kZipStore:
      Check(a, archive_write_set_format_zip(a), "zip");
      Check(a, archive_write_set_options(a, "zip:compression=store"), "zip store");
      break;
    case ArchiveFormat::kTar:
      Check(a, archive_write_set_format_pax_restricted(a), "tar");
      break;
    case ArchiveFormat::kTarGzip:
      Check(a, archive_write_set_format_pax_restricted(a), "tar");
      // gzip is a filter over the finished tar stream, not a format of its own.
      Check(a, archive_write_add_filter_gzip(a), "gzip");
      break;
    case ArchiveFormat::kSevenZip:
      Check(a, archive_write_set_format_7zip(a), "7z");
      break;
  }
  // These options address the zip module, so a passphrase belongs with the two zip formats.
  if (!options.passphrase.empty()) {
    Check(a, archive_write_set_options(a, "zip:encryption=zipcrypt"), "zip encryption");
    Check(a, archive_write_set_passphrase(a, options.passphrase.c_str()), "passphrase");
  }
}

}  // namespace

ArchiveMember FileMember(std::string name, std::string data) {
  ArchiveMember m;
  m.name = std::move(name);
  m.data = std::move(data);
  return m;
}

ArchiveMember DirectoryMember(std::string name) {
  ArchiveMember m;
  m.name = std::move(name);
  m.kind = MemberKind::kDirectory;
  m.mode = 0755;
  return m;
}

ArchiveMember SymlinkMember(std::string name, std::string target) {
  ArchiveMember m;
  m.name = std::move(name);
  m.kind = MemberKind::kSymlink;
  m.link_target = std::move(target);
  m.mode = 0777;
  return m;
}

ArchiveMember HardlinkMember(std::string name, std::string target) {
  // Reuses the symlink's name and target, then replaces the kind and mode.
  ArchiveMember m = SymlinkMember(std::move(name), std::move(target));
  m.kind = MemberKind::kHardlink;
  m.mode = 0644;
  return m;
}

std::string BuildArchive(const std::vector<ArchiveMember>& members, const ArchiveOptions& options) {
  std::unique_ptr<archive, WriterDeleter> a(archive_write_new());
  if (!a) throw std::bad_alloc();
  ChooseFormat(a.get(), options);
  // Byte-per-byte block sizes so the archive ends where its data ends (tar pads to records).
  archive_write_set_bytes_in_last_block(a.get(), 1);
  std::string bytes;
  Check(a.get(), archive_write_open(a.get(), &bytes, nullptr, AppendToString, nullptr), "open");
  for (const ArchiveMember& m : members) {
    std::unique_ptr<archive_entry, EntryDeleter> e(archive_entry_new());
    archive_entry_copy_pathname(e.get(), m.name.c_str());
    // A fixed time keeps the entries' timestamps the same from one build to the next.
    archive_entry_set_mtime(e.get(), 1700000000, 0);
    switch (m.kind) {
      case MemberKind::kFile:
        archive_entry_set_filetype(e.get(), AE_IFREG);
        // The header states the total size before any data follows: 10 bytes with repeat 3 declare
        // 30 and are then written as three blocks of 10.
        archive_entry_set_size(e.get(), static_cast<la_int64_t>(m.data.size() * m.repeat));
        break;
      case MemberKind::kDirectory:
        archive_entry_set_filetype(e.get(), AE_IFDIR);
        break;
      case MemberKind::kSymlink:
        archive_entry_set_filetype(e.get(), AE_IFLNK);
        archive_entry_copy_symlink(e.get(), m.link_target.c_str());
        break;
      case MemberKind::kHardlink:
        // A hard link is a regular entry that carries a link name; it has no file type of its own.
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_copy_hardlink(e.get(), m.link_target.c_str());
        break;
    }
    archive_entry_set_perm(e.get(), static_cast<mode_t>(m.mode));
    Check(a.get(), archive_write_header(a.get(), e.get()), "header");
    // Writing the same block repeatedly gives a large member without a large string in memory.
    // Other kinds and empty files write no data.
    for (size_t i = 0; m.kind == MemberKind::kFile && !m.data.empty() && i < m.repeat; ++i) {
      // A short count is no error status by itself, so it is passed to Check as ARCHIVE_FATAL to
      // make it throw.
      la_ssize_t written = archive_write_data(a.get(), m.data.data(), m.data.size());
      if (written < 0 || static_cast<size_t>(written) != m.data.size())
        Check(a.get(), ARCHIVE_FATAL, "data");
    }
  }
  // Closing writes what comes last, such as the zip directory or the end of the compressed stream,
  // so bytes is complete only after it.
  Check(a.get(), archive_write_close(a.get()), "close");
  return bytes;
}

void WriteArchive(const std::string& path, const std::vector<ArchiveMember>& members,
                  const ArchiveOptions& options) {
  std::string bytes = BuildArchive(members, options);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string TruncatedArchive(const std::string& archive, size_t keep) {
  // A keep beyond the end returns the whole archive.
  return archive.substr(0, keep);
}

// Inverts count bytes from offset, which changes each one whatever its value: 0x50 becomes 0xAF.
// The length stays the same, and a range past the end is cut off there.
std::string DamagedArchive(const std::string& archive, size_t offset, size_t count) {
  std::string damaged = archive;
  for (size_t i = offset; i < offset + count && i < damaged.size(); ++i)
    damaged[i] = static_cast<char>(~damaged[i]);
  return damaged;
}
