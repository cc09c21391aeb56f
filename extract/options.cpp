#include "extract/options.h"

#include <string_view>

namespace {

// One row per option. A row with `Value` takes a directory; one with `Flag` takes none.
struct OptionSpec {
  std::string_view LongName;  // without "--"
  char ShortName;             // 0: none
  std::optional<std::string> CommandLine::*Value;
  bool CommandLine::*Flag;
};

constexpr OptionSpec kOptions[] = {
    {"packet-dir", 'p', &CommandLine::PacketDir, nullptr},
    {"output-dir", 'o', &CommandLine::OutputDir, nullptr},
    {"work-dir", 'w', &CommandLine::WorkDir, nullptr},
    {"format", 0, &CommandLine::Format, nullptr},
    {"help", 'h', nullptr, &CommandLine::Help},
    {"version", 0, nullptr, &CommandLine::Version},
    {"list", 0, nullptr, &CommandLine::List},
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

const char kSeeHelp[] = " (qwkx --help shows the usage)";

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& argv) {
  CommandLine line;
  size_t i = 0;
  for (; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') break;  // PACKET
    const OptionSpec* spec = nullptr;
    std::optional<std::string> attached;  // the VALUE of --name=VALUE
    if (arg[1] == '-') {
      std::string_view name = std::string_view(arg).substr(2);
      size_t equals = name.find('=');
      if (equals != std::string_view::npos) {
        attached = std::string(name.substr(equals + 1));
        name = name.substr(0, equals);
      }
      spec = FindLong(name);
    } else if (arg.size() == 2) {
      spec = FindShort(arg[1]);
    }
    if (spec == nullptr) {
      line.Error = "qwkx: unknown option " + arg + kSeeHelp;
      return line;
    }
    if (spec->Flag != nullptr) {
      if (attached) {
        line.Error = "qwkx: option --" + std::string(spec->LongName) + " takes no value" + kSeeHelp;
        return line;
      }
      line.*(spec->Flag) = true;
      continue;
    }
    if (!attached) {
      if (i + 1 == argv.size()) {
        line.Error = "qwkx: option " + arg + " needs " +
                     (spec->Value == &CommandLine::Format ? "a format" : "a directory") + kSeeHelp;
        return line;
      }
      attached = argv[++i];
    }
    line.*(spec->Value) = *attached;
  }
  line.Args.assign(argv.begin() + static_cast<std::ptrdiff_t>(i), argv.end());
  if (!FormatOf(line))
    line.Error = "qwkx: option --format needs text, mbox or maildir, not \"" + *line.Format + "\"" + kSeeHelp;
  return line;
}

std::optional<OutputFormat> FormatOf(const CommandLine& line) {
  if (!line.Format || *line.Format == "text") return OutputFormat::kText;
  if (*line.Format == "mbox") return OutputFormat::kMbox;
  if (*line.Format == "maildir") return OutputFormat::kMaildir;
  return std::nullopt;
}
