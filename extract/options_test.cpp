#include "extract/options.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;
using Dir = std::optional<std::string>;

TEST(OptionsTest, ParsesOptionsBeforeThePacket) {
  const struct {
    Args argv;
    Dir packet_dir, output_dir, work_dir;
    Args args;
  } kCases[] = {
      {{}, {}, {}, {}, {}},
      {{"TEST.QWK", "1"}, {}, {}, {}, {"TEST.QWK", "1"}},
      {{"-p", "in", "-o", "out", "-w", "work", "P"}, "in", "out", "work", {"P"}},
      {{"--packet-dir", "in", "--output-dir", "out", "--work-dir", "w"}, "in", "out", "w", {}},
      {{"--packet-dir=a b", "--output-dir=", "--work-dir=x=y"}, "a b", "", "x=y", {}},
      {{"-p", "-o"}, "-o", {}, {}, {}},       // a value may start with "-"
      {{"-p", "one", "-p", "two"}, "two", {}, {}, {}},  // the last one counts
      {{"--", "-p", "x"}, {}, {}, {}, {"-p", "x"}},   // "--" ends the options
      {{"-", "-p"}, {}, {}, {}, {"-", "-p"}},          // a lone "-" is an argument
      {{"P", "1", "--bogus", "-x"}, {}, {}, {}, {"P", "1", "--bogus", "-x"}},  // after PACKET
      {{"-o", "o", "--", "--", "1"}, {}, "o", {}, {"--", "1"}},
  };
  for (const auto& c : kCases) {
    std::string shown;
    for (const auto& a : c.argv) shown += "[" + a + "]";
    CommandLine line = ParseCommandLine(c.argv);
    EXPECT_EQ("", line.Error) << shown;
    EXPECT_EQ(c.packet_dir, line.PacketDir) << shown;
    EXPECT_EQ(c.output_dir, line.OutputDir) << shown;
    EXPECT_EQ(c.work_dir, line.WorkDir) << shown;
    EXPECT_EQ(c.args, line.Args) << shown;
    EXPECT_FALSE(line.Help || line.Version) << shown;
  }
}

TEST(OptionsTest, ListIsAFlagAmongTheOptions) {
  CommandLine line = ParseCommandLine({"-o", "out", "--list", "P.QWK"});
  EXPECT_TRUE(line.List);
  EXPECT_EQ(line.OutputDir, "out");
  EXPECT_EQ(line.Args, Args{"P.QWK"});
  EXPECT_FALSE(ParseCommandLine({"P.QWK", "--list"}).List);  // after PACKET it is an argument
  EXPECT_NE(ParseCommandLine({"--list=P.QWK"}).Error, "");
}

TEST(OptionsTest, HelpAndVersionAnywhereAmongTheOptions) {
  EXPECT_TRUE(ParseCommandLine({"--help"}).Help);
  EXPECT_TRUE(ParseCommandLine({"-h"}).Help);
  EXPECT_TRUE(ParseCommandLine({"-p", "in", "--help"}).Help);
  EXPECT_TRUE(ParseCommandLine({"--version", "P"}).Version);
  EXPECT_FALSE(ParseCommandLine({"P", "--help"}).Help);
}

TEST(OptionsTest, BadOptionsGiveOneLineNamingThem) {
  const struct {
    Args argv;
    std::string error_start;
  } kCases[] = {
      {{"-x"}, "qwkx: unknown option -x "},
      {{"-V"}, "qwkx: unknown option -V "},
      {{"--bogus", "P"}, "qwkx: unknown option --bogus "},
      {{"--packet"}, "qwkx: unknown option --packet "},  // no abbreviations
      {{"-pin"}, "qwkx: unknown option -pin "},          // the value is a separate argument
      {{"--bogus=1"}, "qwkx: unknown option --bogus=1 "},
      {{"-p", "in", "-z", "P"}, "qwkx: unknown option -z "},
      {{"-p"}, "qwkx: option -p needs a directory "},
      {{"-o", "out", "--work-dir"}, "qwkx: option --work-dir needs a directory "},
      {{"--help=yes"}, "qwkx: option --help takes no value "},
  };
  for (const auto& c : kCases) {
    CommandLine line = ParseCommandLine(c.argv);
    EXPECT_EQ(c.error_start, line.Error.substr(0, c.error_start.size())) << line.Error;
    EXPECT_EQ(std::string::npos, line.Error.find('\n'));
    EXPECT_TRUE(line.Args.empty()) << c.error_start;
  }
}

}  // namespace

namespace {

TEST(OptionsTest, Formats) {
  const struct {
    Args argv;
    std::optional<OutputFormat> format;
  } kCases[] = {
      {{"P"}, OutputFormat::kText},
      {{"--format", "text", "P"}, OutputFormat::kText},
      {{"--format=mbox", "P"}, OutputFormat::kMbox},
      {{"--format", "maildir", "--format", "mbox"}, OutputFormat::kMbox},
      {{"--format", "maildir", "P", "1"}, OutputFormat::kMaildir},
      {{"--format", "MBOX"}, std::nullopt},
      {{"--format="}, std::nullopt},
  };
  for (const auto& c : kCases) {
    CommandLine line = ParseCommandLine(c.argv);
    EXPECT_EQ(c.format, FormatOf(line)) << c.argv[0];
    EXPECT_EQ(c.format.has_value(), line.Error.empty()) << line.Error;
  }
  EXPECT_EQ("qwkx: option --format needs text, mbox or maildir, not \"MBOX\" (qwkx --help shows the usage)",
            ParseCommandLine({"--format", "MBOX"}).Error);
  EXPECT_EQ("qwkx: option --format needs a format (qwkx --help shows the usage)",
            ParseCommandLine({"--format"}).Error);
}

}  // namespace
