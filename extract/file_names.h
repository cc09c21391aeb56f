// extract/file_names.h: the names of the files qwkx reads and writes. Names are case-sensitive on
// disk, but the host file and the packet are looked up the way DOS found them: whatever their case.
#pragma once

#include <string>
#include <string_view>

// `path` when a directory entry of exactly that name exists; else the directory part of `path`
// followed by the on-disk name that equals its last part ignoring the case of A-Z (the smallest
// such name when there are several); "" when there is none. Wildcards are ordinary characters here.
std::string FindFileIgnoringCase(const std::string& path);

// The BBS id a packet's file name gives: its last path part without the extension, upper-cased
// ("qwk/vert.qwk" and "VERT.QW1" give "VERT"; a name that starts with its only dot keeps it).
std::string BbsIdOfPacketName(std::string_view packet_path);

// Why `part` (a BBS id or a conference number) cannot go into an output file name: it holds "/",
// a NUL or another byte below 32, or is "." or "..". "" when it is safe; the empty text is safe.
std::string UnsafeNamePartReason(std::string_view part);
