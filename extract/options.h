// extract/options.h: the command line of qwkx: options first, then PACKET, CONFERENCE and
// whatever follows (ignored). Pure: no I/O; the caller prints the help, the version or the error.
#pragma once

#include <optional>
#include <string>
#include <vector>

// --format: what a pass writes (the classic text, an mbox file or a Maildir).
enum class OutputFormat { kText, kMbox, kMaildir };

struct CommandLine {
  bool Help = false;
  bool Version = false;
  bool List = false;  // --list: list the packet's conferences instead of extracting
  // The directory options as given (possibly empty: the driver refuses an empty one).
  std::optional<std::string> PacketDir;
  std::optional<std::string> OutputDir;
  std::optional<std::string> WorkDir;
  std::optional<std::string> Format;  // as given; FormatOf reads it
  std::vector<std::string> Args;  // PACKET, CONFERENCE, ...
  std::string Error;              // not empty: the one line to print before exiting with 1
};

// Options are "--name VALUE", "--name=VALUE" and "-x VALUE"; "--" ends them, and so does the first
// argument that does not start with "-" (a lone "-" is an argument). A later option overrides an
// earlier one of the same name.
CommandLine ParseCommandLine(const std::vector<std::string>& argv);

// The format that --format names ("text", "mbox", "maildir"), text without it; nullopt for
// another name.
std::optional<OutputFormat> FormatOf(const CommandLine& line);
