// toolkit/file_exists.h: whether a file, directory or anything else matching a name or mask is
// there, asked as DOS asks it (a find-first search for any entry).
#pragma once

#include <string>

// True when a directory entry of any kind matches the name or DOS mask; false for a missing
// directory part and for a name with a drive part.
bool FileExists(const std::string& name);
