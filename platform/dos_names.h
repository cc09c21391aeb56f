// platform/dos_names.h: DOS file names and masks as text: splitting a name at its dot, matching
// a mask, telling a drive part. Pure: no file system calls; letters fold as ASCII only, whatever
// locale the terminal set.
#pragma once

#include <string_view>

// DOS mask matching, case-insensitive: "*" and "?" as DOS matches them in 8.3 names, with the
// name split at its last dot ("*.*" also matches a name without a dot).
bool DosMaskMatch(std::string_view name, std::string_view mask);
// A name's DOS name and extension, split at its last dot; "." and ".." are all name. A name that
// begins with a dot has an empty `base`. base + "." + ext rebuilds the name when ext is not empty.
void SplitDosName(std::string_view name, std::string_view* base, std::string_view* ext);
// True for a text that begins with a drive part ("D:", "D:*.*"); there are no drives here.
bool HasDrivePart(std::string_view text);
