// Fuzzes the unpacker on arbitrary archive bytes. Whatever the packet holds, the only files
// afterwards are regular files in the work directory named *.dat or *.ndx in lower case, nothing
// appears beside it, and the outcome is an unpack, an unreadable packet or error 101 when a member
// expands past the file-size limit (set low here, so a bomb cannot fill the disk).
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/run_time_error.h"
#include "platform/unpack.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {
constexpr rlim_t kFileSizeLimit = 16 << 20;

TempDir& Base() {
  static TempDir* dir = [] {
    auto* d = new TempDir;
    fs::create_directory(d->File("q-work"));
    std::atexit([] { delete dir; });
    return d;
  }();
  return *dir;
}

bool IsWorkName(const std::string& name) {
  if (name.size() < 5 || name[0] == '.') return false;
  std::string ext = name.substr(name.size() - 4);
  if (ext != ".dat" && ext != ".ndx") return false;
  for (char c : name)
    if (c >= 'A' && c <= 'Z') return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{kFileSizeLimit, kFileSizeLimit};
  setrlimit(RLIMIT_FSIZE, &limit);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TempDir& base = Base();
  std::string packet = base.File("packet.qwk"), work = base.File("q-work");
  WriteFileBytes(packet, std::string(reinterpret_cast<const char*>(data), size));
  try {
    UnpackPacket(packet, work);
  } catch (const RunTimeError& error) {
    if (error.Code != kErrWriteFault) std::abort();
  }
  for (const fs::directory_entry& e : fs::directory_iterator(base.path)) {
    std::string name = e.path().filename();
    if (name != "q-work" && name != "packet.qwk") std::abort();
  }
  for (const fs::directory_entry& e : fs::directory_iterator(work)) {
    if (!e.is_regular_file() || e.is_symlink() || !IsWorkName(e.path().filename())) std::abort();
    fs::remove(e.path());
  }
  return 0;
}
