// platform/write_fully.h: a whole write to a file descriptor, its failure a run-time error.
#pragma once

#include <cstddef>
#include <string>

// Writes all `count` bytes to `fd`, again after an interrupted write. A failed write throws
// RunTimeError for `name` (101 for a full disk or the file-size limit), as does a write of nothing.
void WriteFully(int fd, const char* data, size_t count, const std::string& name);
