#include "extract/file_names.h"

#include "platform/files.h"

namespace {
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}
}  // namespace

std::string FindFileIgnoringCase(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string_view name = std::string_view(path).substr(dir.size());
  if (name.empty()) return "";
  FindSearch search;
  DirEntry entry;
  std::string best;
  for (int rc = FindFirst(dir + "*.*", kAttrAnyEntry, &search, &entry); rc == kDosOk;
       rc = FindNext(&search, &entry)) {
    if (entry.name == name) return path;
    if (EqualIgnoringCase(entry.name, name) && (best.empty() || entry.name < best)) best = entry.name;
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
