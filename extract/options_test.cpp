/*
 * Runs ParseCommandLine over tables of argument lists and compares the fields it fills. Accepted
 * lines must leave Error empty; refused ones must give a single line with the expected start, and
 * no operands. The parser takes a plain vector without a program name, so the tables hold just
 * what a user would type after it. FormatOf and WaitSecondsOf, which read the meaning of a value,
 * have tests of their own.
 */
#include "extract/options.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;
using Value = std::optional<std::string>;

// Labels a failure with its arguments. The brackets keep an empty argument visible and show where
// one ends: {"-p", "a b"} gives "[-p][a b]".
std::string Shown(const Args& argv) {
  std::string shown;
  for (const auto& a : argv) shown += "[" + a + "]";
  return shown;
}

TEST(OptionsTest, OptionFormsAnywhereAmongTheOperands) {
  const struct {
    Args argv;
    // {} means the option was not given, "" that it was given empty, as with "--output-dir="; the
    // comparison tells the two apart.
    Value packet_dir, output_dir, work_dir;
    Args args;
  } kCases[] = {
      {{}, {}, {}, {}, {}},
      {{"TEST.QWK", "1"}, {}, {}, {}, {"TEST.QWK", "1"}},
      {{"-p", "in", "-o", "out", "-w", "work", "P"}, "in", "out", "work", {"P"}},
      {{"--packet-dir", "in", "--output-dir", "out", "--work-dir", "w"}, "in", "out", "w", {}},
      {{"--packet-dir=a b", "--output-dir=", "--work-dir=x=y"}, "a b", "", "x=y", {}},
      {{"-pin", "-oout", "-w/abs"}, "in", "out", "/abs", {}},  // attached short values
      {{"-p=x"}, "=x", {}, {}, {}},                              // attached as it stands
      {{"-p", "-o"}, "-o", {}, {}, {}},                          // a value may start with "-"
      {{"-p", "one", "-p", "two"}, "two", {}, {}, {}},           // the last one counts
      {{"P", "-o", "out", "1"}, {}, "out", {}, {"P", "1"}},      // between the operands
      {{"P", "1", "-pin", "--output-dir=o"}, "in", "o", {}, {"P", "1"}},  // after them
      {{"P", "1", "4", "-o", "o", "5"}, {}, "o", {}, {"P", "1", "4", "5"}},
      {{"--", "-p", "x"}, {}, {}, {}, {"-p", "x"}},    // "--" ends the options
      {{"P", "--", "--list"}, {}, {}, {}, {"P", "--list"}},
      {{"-", "-p", "x"}, "x", {}, {}, {"-"}},          // a lone "-" is an operand
      {{"-o", "o", "--", "--", "1"}, {}, "o", {}, {"--", "1"}},
  };
  for (const auto& c : kCases) {
    CommandLine line = ParseCommandLine(c.argv);
    EXPECT_EQ("", line.Error) << Shown(c.argv);
    EXPECT_EQ(c.packet_dir, line.PacketDir) << Shown(c.argv);
    EXPECT_EQ(c.output_dir, line.OutputDir) << Shown(c.argv);
    EXPECT_EQ(c.work_dir, line.WorkDir) << Shown(c.argv);
    EXPECT_EQ(c.args, line.Args) << Shown(c.argv);
    // No row gives a flag as an option, so the "--list" after "--" has to leave List false.
    EXPECT_FALSE(line.Help || line.Version || line.List) << Shown(c.argv);
  }
}

// Values are compared as text, so "007" keeps its zeros. "-call" reads as -c with the attached
// value "all".
TEST(OptionsTest, ConferenceAndWaitValues) {
  const struct {
    Args argv;
    Value conference, wait;
    Args args;
  } kCases[] = {
      {{"-c", "3", "A", "B"}, "3", {}, {"A", "B"}},
      {{"A", "-call", "B"}, "all", {}, {"A", "B"}},
      {{"--conference=007", "A"}, "007", {}, {"A"}},
      {{"--conference", "x", "A"}, "x", {}, {"A"}},  // what it means is the driver's to check
      {{"--wait", "A", "1"}, {}, "", {"A", "1"}},    // no value: for ever; "A" stays an operand
      {{"--wait=0", "A"}, {}, "0", {"A"}},
      {{"A", "--wait=3600", "-c", "1"}, "1", "3600", {"A"}},
  };
  for (const auto& c : kCases) {
    CommandLine line = ParseCommandLine(c.argv);
    EXPECT_EQ("", line.Error) << Shown(c.argv);
    EXPECT_EQ(c.conference, line.Conference) << Shown(c.argv);
    EXPECT_EQ(c.wait, line.Wait) << Shown(c.argv);
    EXPECT_EQ(c.args, line.Args) << Shown(c.argv);
  }
}

TEST(OptionsTest, WaitSecondsAreAWholeNumber) {
  EXPECT_EQ(WaitSecondsOf("0"), 0);
  EXPECT_EQ(WaitSecondsOf("90"), 90);
  EXPECT_EQ(WaitSecondsOf("1000000000"), 1'000'000'000);
  // "1000000001" fits an int but is one over the limit, while "99999999999" overflows it and
  // from_chars reports an error.
  for (const char* bad : {"", "-1", "1.5", "5s", " 5", "1000000001", "99999999999"})
    EXPECT_EQ(WaitSecondsOf(bad), std::nullopt) << bad;
}

// A flag must not take the argument after it: in "--list P.QWK" the name has to end up in Args.
TEST(OptionsTest, FlagsAnywhere) {
  const struct {
    Args argv;
    bool help, version, list;
    Args args;
  } kCases[] = {
      {{"-o", "out", "--list", "P.QWK"}, false, false, true, {"P.QWK"}},
      {{"P.QWK", "Q.QWK", "--list"}, false, false, true, {"P.QWK", "Q.QWK"}},
      {{"--help"}, true, false, false, {}},
      {{"-p", "in", "-h"}, true, false, false, {}},
      {{"P", "--help"}, true, false, false, {"P"}},
      {{"--version", "P"}, false, true, false, {"P"}},
  };
  for (const auto& c : kCases) {
    CommandLine line = ParseCommandLine(c.argv);
    EXPECT_EQ("", line.Error) << Shown(c.argv);
    EXPECT_EQ(c.help, line.Help) << Shown(c.argv);
    EXPECT_EQ(c.version, line.Version) << Shown(c.argv);
    EXPECT_EQ(c.list, line.List) << Shown(c.argv);
    EXPECT_EQ(c.args, line.Args) << Shown(c.argv);
  }
}

// The expected starts end in a blank, so a message cannot run on past the name or value listed. An
// unknown option is shown as the whole argument, "--bogus=1"; a known one by its name alone, as in
// "option --wait". "-hv" counts as -h with the value "v", since short flags do not combine.
TEST(OptionsTest, BadOptionsGiveOneLineNamingThem) {
  const struct {
    Args argv;
    std::string error_start;
  } kCases[] = {
      {{"-x"}, "qwkx: unknown option -x "},
      {{"-V"}, "qwkx: unknown option -V "},
      {{"--bogus", "P"}, "qwkx: unknown option --bogus "},
      {{"P", "1", "--bogus"}, "qwkx: unknown option --bogus "},  // after the operands too
      {{"--packet"}, "qwkx: unknown option --packet "},  // no abbreviations
      {{"--bogus=1"}, "qwkx: unknown option --bogus=1 "},
      {{"-p", "in", "-z", "P"}, "qwkx: unknown option -z "},
      {{"-p"}, "qwkx: option -p needs a directory "},
      {{"-o", "out", "--work-dir"}, "qwkx: option --work-dir needs a directory "},
      {{"P", "-c"}, "qwkx: option -c needs a conference (N or all) "},
      {{"--wait=soon"}, "qwkx: option --wait needs a whole number of seconds, not \"soon\" "},
      {{"--wait="}, "qwkx: option --wait needs a whole number of seconds, not \"\" "},
      {{"--help=yes"}, "qwkx: option --help takes no value "},
      {{"--list=P.QWK"}, "qwkx: option --list takes no value "},
      {{"-hv"}, "qwkx: option -h takes no value "},
  };
  for (const auto& c : kCases) {
    CommandLine line = ParseCommandLine(c.argv);
    EXPECT_EQ(c.error_start, line.Error.substr(0, c.error_start.size())) << line.Error;
    EXPECT_EQ(std::string::npos, line.Error.find('\n'));
    // Operands read before the bad option are gone too: {"P", "1", "--bogus"} leaves Args empty.
    EXPECT_TRUE(line.Args.empty()) << c.error_start;
  }
}

}  // namespace

namespace {

// Format names match in their exact case. "--format=" holds an empty value and is refused as a
// wrong name, whereas "--format" at the end of the line lacks a value and gets the other message.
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
    // Parser and FormatOf must agree: Error is empty exactly when a format comes out. For "MBOX"
    // this needs the refused line to carry the value, as FormatOf returns kText when Format is
    // unset.
    EXPECT_EQ(c.format.has_value(), line.Error.empty()) << line.Error;
  }
  EXPECT_EQ("qwkx: option --format needs text, mbox or maildir, not \"MBOX\" (qwkx --help shows the usage)",
            ParseCommandLine({"--format", "MBOX"}).Error);
  EXPECT_EQ("qwkx: option --format needs a format (qwkx --help shows the usage)",
            ParseCommandLine({"--format"}).Error);
}

}  // namespace
