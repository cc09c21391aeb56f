/*
 * Resolves a name to the spelling the disk uses, and vets or derives pieces of names. The lookup
 * tries the path as given and lists the directory when that fails; just the last path part may
 * differ in case, the directory part must already match. The other two functions work on the text
 * alone.
 */
#include "extract/file_names.h"

#include <algorithm>

#include "platform/files.h"
#include "toolkit/text.h"

namespace {
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return UpperChar(x) == UpperChar(y); });
}
}  // namespace

std::string FindFileIgnoringCase(const std::string& path) {
  size_t slash = path.rfind('/');
  // The slash stays in `dir`, so its size is also where the name starts: "qwk/a.qwk" gives "qwk/"
  // and "a.qwk".
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string_view name = std::string_view(path).substr(dir.size());
  if (name.empty()) return "";
  // Most names are given as they are on disk: no need to read the directory.
  if (PathExists(path)) return path;
  FindSearch search;
  DirEntry entry;
  std::string best;
  for (DosError rc = FindFirst(dir + "*.*", kAttrAnyEntry, &search, &entry); rc == kDosOk;
       rc = FindNext(&search, &entry)) {
    // A directory lists its entries in no fixed order; keeping the smallest match makes the result
    // repeatable.
    if (EqualIgnoringCase(entry.Name, name) && (best.empty() || entry.Name < best)) best = entry.Name;
  }
  return best.empty() ? "" : dir + best;
}

std::string UnsafeNamePartReason(std::string_view part) {
  if (part == "." || part == "..") return "it is \"" + std::string(part) + "\"";
  for (char c : part) {
    if (c == '/') return "it holds a \"/\"";
    if (static_cast<unsigned char>(c) < 32)
      return "it holds the control byte " + std::to_string(static_cast<unsigned char>(c));
  }
  return "";
}

std::string BbsIdOfPacketName(std::string_view packet_path) {
  size_t slash = packet_path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? packet_path : packet_path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return UpperText(name);
}
