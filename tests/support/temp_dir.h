// tests/support/temp_dir.h: a fresh directory under $TMPDIR for one test, removed with its contents.
#pragma once

#include <string>

struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;  // no trailing "/"
  std::string File(const std::string& name) const { return path + "/" + name; }
};

// Removes `path` and everything under it, read-only parts too (their owner's rights are given
// back first); a missing `path` is no error.
void RemoveTree(const std::string& path);

// One TempDir for the whole process, removed at its exit: for fuzz targets, which run many inputs.
TempDir& ProcessTempDir();

void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);  // "" when missing
