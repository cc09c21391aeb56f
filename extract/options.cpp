/*
 * Turns the arguments into a CommandLine by looking options up in one table. ParseCommandLine
 * walks the arguments once: it splits an option into name and attached value, finds its row, and
 * writes through the row's member pointer into the result. The first bad option ends the walk with
 * a fresh CommandLine holding the message, so operands gathered before it are dropped. FormatOf
 * and WaitSecondsOf interpret stored values and also back the table's checks, so both judge a
 * value by the same rules.
 */
#include "extract/options.h"

#include <charconv>
#include <string_view>

namespace {

// One row per option: a flag sets its bool; an option with a value stores it as given, and one
// whose value may be left out stores "" without it. `Check`, when set, refuses a value given that
// it returns false for, saying what `Allowed`.
struct OptionSpec {
  std::string_view LongName;  // without "--"
  char ShortName;             // 0: none
  // A row sets exactly one of Flag and Value; the parser tests Flag and otherwise uses Value
  // without a null check.
  bool CommandLine::*Flag;
  std::optional<std::string> CommandLine::*Value;
  std::string_view ValueName;  // for the messages: "a directory"
  bool ValueOptional;
  bool (*Check)(const std::string& value);
  std::string_view Allowed;
};

bool IsWaitValue(const std::string& value) { return WaitSecondsOf(value).has_value(); }

// Wraps the value in a CommandLine so that FormatOf stays the one list of format names.
bool IsFormatName(const std::string& value) {
  CommandLine line;
  line.Format = value;
  return FormatOf(line).has_value();
}

constexpr OptionSpec kOptions[] = {
    {"packet-dir", 'p', nullptr, &CommandLine::PacketDir, "a directory", false, nullptr, ""},
    {"output-dir", 'o', nullptr, &CommandLine::OutputDir, "a directory", false, nullptr, ""},
    {"work-dir", 'w', nullptr, &CommandLine::WorkDir, "a directory", false, nullptr, ""},
    {"conference", 'c', nullptr, &CommandLine::Conference, "a conference (N or all)", false, nullptr, ""},
    {"format", 0, nullptr, &CommandLine::Format, "a format", false, IsFormatName, "text, mbox or maildir"},
    {"wait", 0, nullptr, &CommandLine::Wait, "a whole number of seconds", true, IsWaitValue,
     "a whole number of seconds"},
    {"list", 0, &CommandLine::List, nullptr, "", false, nullptr, ""},
    {"again", 0, &CommandLine::Again, nullptr, "", false, nullptr, ""},
    {"help", 'h', &CommandLine::Help, nullptr, "", false, nullptr, ""},
    {"version", 0, &CommandLine::Version, nullptr, "", false, nullptr, ""},
};

const OptionSpec* FindLong(std::string_view name) {
  for (const OptionSpec& spec : kOptions)
    if (spec.LongName == name) return &spec;
  return nullptr;
}

const OptionSpec* FindShort(char name) {
  for (const OptionSpec& spec : kOptions)
    if (spec.ShortName != 0 && spec.ShortName == name) return &spec;
  return nullptr;
}

// The command line of a refused one: its one line, and nothing else.
CommandLine Refused(const std::string& error) {
  CommandLine line;
  line.Error = "qwkx: " + error + " (qwkx --help shows the usage)";
  return line;
}

}  // namespace

std::optional<OutputFormat> FormatOf(const CommandLine& line) {
  if (!line.Format || *line.Format == "text") return OutputFormat::kText;
  if (*line.Format == "mbox") return OutputFormat::kMbox;
  if (*line.Format == "maildir") return OutputFormat::kMaildir;
  return std::nullopt;
}

std::optional<int> WaitSecondsOf(const std::string& text) {
  int seconds = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // from_chars skips no blanks and stops at the first character that is no digit, so the test of
  // `end` refuses "5s" and "1.5"; "-1" parses and falls to the range test.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || seconds < 0 ||
      seconds > 1'000'000'000)
    return std::nullopt;
  return seconds;
}

CommandLine ParseCommandLine(const std::vector<std::string>& argv) {
  CommandLine line;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (arg == "--") {
      line.Args.insert(line.Args.end(), argv.begin() + static_cast<std::ptrdiff_t>(i) + 1, argv.end());
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      line.Args.push_back(arg);
      continue;
    }
    const OptionSpec* spec = nullptr;
    std::optional<std::string> attached;  // the VALUE of --name=VALUE or -xVALUE
    std::string shown;                    // the option as the messages name it
    if (arg[1] == '-') {
      std::string_view name = std::string_view(arg).substr(2);
      // The first "=" splits, so "--work-dir=x=y" gives the value "x=y".
      size_t equals = name.find('=');
      if (equals != std::string_view::npos) {
        attached = std::string(name.substr(equals + 1));
        name = name.substr(0, equals);
      }
      spec = FindLong(name);
      shown = "--" + std::string(name);
    } else {
      spec = FindShort(arg[1]);
      if (arg.size() > 2) attached = arg.substr(2);
      shown = arg.substr(0, 2);
    }
    if (spec == nullptr) return Refused("unknown option " + arg);
    if (spec->Flag != nullptr) {
      if (attached) return Refused("option " + shown + " takes no value");
      line.*(spec->Flag) = true;
      continue;
    }
    // The next argument is left alone: in "--wait A" the "A" stays an operand. The "" stored here
    // skips Check, while "--wait=" goes through it and is refused, so in an accepted line "" means
    // that no value was given.
    if (!attached && spec->ValueOptional) {
      line.*(spec->Value) = "";
      continue;
    }
    if (!attached) {
      if (i + 1 == argv.size()) return Refused("option " + shown + " needs " + std::string(spec->ValueName));
      // Moving `i` on keeps the loop from reading the value again as an option or operand, even
      // when it starts with "-".
      attached = argv[++i];
    }
    if (spec->Check != nullptr && !spec->Check(*attached)) {
      CommandLine refused =
          Refused("option " + shown + " needs " + std::string(spec->Allowed) + ", not \"" + *attached + "\"");
      // With the value kept, FormatOf gives nullopt for a refused format; an unset Format would
      // read as text.
      refused.*(spec->Value) = *attached;  // the value refused, as given
      return refused;
    }
    line.*(spec->Value) = *attached;
  }
  return line;
}
