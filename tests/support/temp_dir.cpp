/*
 * Makes and removes temporary directories and moves whole files between disk and strings, byte for
 * byte.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/qwkx-test-XXXXXX";
  // mkdtemp replaces the six X in place, so `pattern` holds the real name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

TempDir::~TempDir() { RemoveTree(path); }

void RemoveTree(const std::string& path) {
  namespace fs = std::filesystem;
  // Collects errors without acting on them, so a missing path passes. Each directory gets its
  // rights back before the iterator steps into it.
  std::error_code ec;
  // Tests make files read-only on purpose; give write back so everything can go.
  for (auto& e : fs::recursive_directory_iterator(path, ec))
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path, ec);
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TempDir& ProcessTempDir() {
  // Made at the first call; the atexit handler deletes it, so the reference must not be used after
  // that.
  static TempDir* dir = [] {
    auto* made = new TempDir;
    std::atexit([] { delete dir; });
    return made;
  }();
  return *dir;
}
