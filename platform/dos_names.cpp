#include "platform/dos_names.h"

namespace {

// ASCII letters only, as DOS compares names: the terminal sets a locale, and a Latin-1 one would
// fold bytes above 127 too.
char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// One part (name or extension) against one mask part. As in the DOS 8.3 match, "*" fills the rest of
// the part with "?", and "?" also matches the blank padding after the end of the name.
bool MatchPart(std::string_view name, std::string_view mask) {
  size_t i = 0;
  for (char m : mask) {
    if (m == '*') return true;
    if (i == name.size()) {
      if (m != '?') return false;
      continue;
    }
    if (m != '?' && FoldCase(m) != FoldCase(name[i])) return false;
    ++i;
  }
  return i == name.size();
}

}  // namespace

bool HasDrivePart(std::string_view text) {
  return text.size() >= 2 && text[1] == ':' && FoldCase(text[0]) >= 'a' && FoldCase(text[0]) <= 'z';
}

void SplitDosName(std::string_view name, std::string_view* base, std::string_view* ext) {
  size_t dot = name.rfind('.');
  if (name == "." || name == ".." || dot == std::string_view::npos) {
    *base = name;
    *ext = {};
    return;
  }
  *base = name.substr(0, dot);
  *ext = name.substr(dot + 1);
}

bool DosMaskMatch(std::string_view name, std::string_view mask) {
  std::string_view name_base, name_ext, mask_base, mask_ext;
  SplitDosName(name, &name_base, &name_ext);
  size_t dot = mask.rfind('.');
  if (dot == std::string_view::npos) {
    mask_base = mask;
  } else {
    mask_base = mask.substr(0, dot);
    mask_ext = mask.substr(dot + 1);
  }
  return MatchPart(name_base, mask_base) && MatchPart(name_ext, mask_ext);
}
