/*
 * Builds and cuts directory texts by their characters alone, so names such as ".." are joined
 * without being resolved.
 */
#include "dirmenu/dir_path.h"

#include "platform/dos_names.h"

std::string AddBackslash(std::string_view path) {
  std::string out(path);
  if (out.empty() || out.back() != kDirSeparator) out += kDirSeparator;
  return out;
}

std::string StripBackslash(std::string_view path) {
  if (!path.empty() && path.back() == kDirSeparator) path.remove_suffix(1);
  return std::string(path);
}

std::string ParentDir(std::string_view dir) {
  std::string stripped = StripBackslash(dir);
  size_t last = stripped.rfind(kDirSeparator);
  if (last == std::string::npos) return {};
  // Keeps the separator: "/bbs/qwk/" is stripped to "/bbs/qwk", whose last "/" is at index 4, and
  // the first 5 characters give "/bbs/".
  stripped.resize(last + 1);
  return stripped;
}

std::string JoinDir(std::string_view dir, std::string_view name) {
  std::string joined(dir);
  joined += name;
  return AddBackslash(joined);
}

void SplitEntryName(std::string_view name, std::string_view* base, std::string_view* ext) {
  SplitDosName(name, base, ext);
  if (ext->empty()) *base = name;  // a final dot stays, so the name is rebuilt as it is on disk
}
