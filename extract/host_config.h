// extract/host_config.h: the two directories qwkx takes from the host BBS package's marbex2.cfg.
// The file is only read, at fixed character counts: 1629 bytes skipped, field 1, 1258 bytes
// skipped, PacketDir, field 3, OutputDir, each field up to 40 characters (see TextReader for how a
// field stops early at a carriage return or an end-of-file mark).
#pragma once

#include <string>

class TextReader;

struct HostConfig {
  std::string PacketDir;  // every blank removed; put in front of packet names as it stands
  std::string OutputDir;  // as read; the driver removes its blanks before use
};

HostConfig ParseHostConfig(TextReader* reader);

// Reads the file at `path` (any case of its name when the exact one is missing).
// Missing: writes "I'm sorry I can't find MARBEX2.CFG", names the path and the fixes on stderr and
// ends the program with exit code 1. An unreadable file throws RunTimeError.
HostConfig ReadHostConfig(const std::string& path);
