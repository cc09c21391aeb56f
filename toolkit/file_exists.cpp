/*
 * One find-first search decides; any result but kDosOk counts as absent.
 */
#include "toolkit/file_exists.h"

#include "platform/files.h"

bool FileExists(const std::string& name) {
  FindSearch search;
  DirEntry entry;
  return FindFirst(name, kAttrAnyEntry, &search, &entry) == kDosOk;
}
