// dirmenu/dir_path.h: the Directory Menu's path texts. The directory separator is "/" (the
// functions keep the menu's names AddBackslash and StripBackslash); a directory text normally ends
// in it. Texts are of any length. Pure: no file system access.
#pragma once

#include <string>
#include <string_view>

constexpr char kDirSeparator = '/';

// The text with "/" appended unless it already ends in one; "" gives "/".
std::string AddBackslash(std::string_view path);
// The text without its last character when that is "/".
std::string StripBackslash(std::string_view path);
// StripBackslash, then cut after the last "/" (which stays); "" when none is left, as for "/".
std::string ParentDir(std::string_view dir);
// AddBackslash of dir + name: the directory `name` inside `dir`.
std::string JoinDir(std::string_view dir, std::string_view name);

// Splits an on-disk name at its last dot into base and extension so that base + "." + ext gives
// the name back (base alone when ext is empty). A name ending in a dot, such as "..", has no
// extension: the whole name is the base. A name starting with its only dot has an empty base.
void SplitEntryName(std::string_view name, std::string_view* base, std::string_view* ext);
