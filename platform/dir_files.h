// platform/dir_files.h: directories of whole files, written durably (the Maildir writer's needs).
// Every failure throws RunTimeError (platform/run_time_error.h) with the DOS number for the path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

// Creates the directory (0777 less the umask) unless it is one already; a file in its place 5.
void MakeDirectory(const std::string& path);
// The names of the entries of `dir` that are regular files (links not followed), in no order.
std::vector<std::string> RegularFileNames(const std::string& dir);
// Creates `path`, which must not exist (0666 less the umask), writes `bytes` and fsyncs it.
// Writing fails with 101 as AppendingFile's writes do.
void WriteNewFileDurably(const std::string& path, std::string_view bytes);
// rename(2): `to` is replaced when it exists.
void RenameFile(const std::string& from, const std::string& to);
// fsync of a directory, so that the names made or removed in it last.
void SyncDirectoryOf(const std::string& dir);
// Removes a file; a missing one is no error.
void RemoveFileIfThere(const std::string& path);
// Takes an exclusive flock on the directory `path`, waiting for another holder; the descriptor
// holds it.
UniqueFd WaitForDirectoryLock(const std::string& path);
// The machine's name, "localhost" when it has none.
std::string HostName();
// "M<microseconds of the clock>P<process id>": a part of a file name no other delivery shares.
std::string UniqueDeliveryPart();
