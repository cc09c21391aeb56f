// extract/options.h: the command line of qwkx: options and operands in any order ("--" ends the
// options), the operands kept in their order. Pure: no I/O; the caller prints the help, the version
// or the error, and checks what the values mean.
#pragma once

#include <optional>
#include <string>
#include <vector>

// --format: what a pass writes (the classic text, an mbox file or a Maildir).
enum class OutputFormat { kText, kMbox, kMaildir };

struct CommandLine {
  bool Help = false;
  bool Version = false;
  bool List = false;  // --list: list the packets' conferences instead of extracting
  bool Again = false;  // --again: write every message, also those the ledger holds already
  // The directory options as given (possibly empty: the driver refuses an empty one).
  std::optional<std::string> PacketDir;
  std::optional<std::string> OutputDir;
  std::optional<std::string> WorkDir;
  std::optional<std::string> Format;  // as given; FormatOf reads it
  // -c, --conference N|all as given: then every operand is a packet.
  std::optional<std::string> Conference;
  // --wait[=SECONDS]: wait for a work directory in use; "" for ever, else a whole number of seconds.
  std::optional<std::string> Wait;
  std::vector<std::string> Args;  // the operands: PACKET, CONFERENCE, ... (or PACKET... with -c)
  std::string Error;              // not empty: the one line to print before exiting with 1
};

// Options are "--name VALUE", "--name=VALUE", "-x VALUE" and "-xVALUE"; an option whose value may
// be left out takes it only attached ("--wait=5"). A later option overrides an earlier one of the
// same name. Every other argument is an operand, a lone "-" too, and so is every argument after "--".
CommandLine ParseCommandLine(const std::vector<std::string>& argv);

// The format that --format names ("text", "mbox", "maildir"), text without it; nullopt for
// another name.
std::optional<OutputFormat> FormatOf(const CommandLine& line);

// The seconds of --wait=SECONDS (0 to 10^9), or nullopt when the text is no such whole number.
std::optional<int> WaitSecondsOf(const std::string& text);
