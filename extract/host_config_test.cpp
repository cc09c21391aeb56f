/*
 * Checks the parser on byte strings built in memory, and the file lookup on a temporary directory
 * with a recorded console. Parse wraps the bytes in a reader, so the offset tests need no file:
 * they change or cut the bytes at known places and look at which characters end up in the two
 * directories. The last two tests go through InDirectory, which swaps the process-wide directory
 * and console for the length of one call.
 */
#include "extract/host_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "packet/text_reader.h"
#include "platform/run_time_error.h"
#include "tests/support/packet_builder.h"
#include "tests/support/recording_console.h"
#include "tests/support/temp_dir.h"
#include "toolkit/console.h"

namespace {

HostConfig Parse(const std::string& bytes) {
  TextReader reader(bytes, "marbex2.cfg");
  return ParseHostConfig(&reader);
}

TEST(HostConfigTest, FullFieldsAtTheirOffsets) {
  std::string bytes = HostConfigBytes("/bbs/qwk in/", "/bbs/msgs");
  // Both skips and four full fields: 1629 + 40 + 1258 + 3 * 40 = 3047.
  ASSERT_EQ(3047u, bytes.size());
  HostConfig config = Parse(bytes);
  EXPECT_EQ("/bbs/qwkin/", config.PacketDir);  // every blank goes, inside too
  EXPECT_EQ("/bbs/msgs" + std::string(31, ' '), config.OutputDir);  // the driver strips it later
}

TEST(HostConfigTest, FieldsHoldAnyByteButCarriageReturnAndEndMark) {
  std::string bytes = HostConfigBytes("", "");
  // 2927 = 1629 + 40 + 1258 is the first byte of PacketDir; the blanks that fill the rest of the
  // field are stripped.
  bytes.replace(2927, 5, std::string("a\0\nb\t", 5));
  EXPECT_EQ(std::string("a\0\nb\t", 5), Parse(bytes).PacketDir);
}

TEST(HostConfigTest, CarriageReturnInFieldOneMovesTheLaterFieldsEarlier) {
  // Field 1 stops at the carriage return after 3 characters, and the return is the first of the
  // 1258 bytes skipped: PacketDir starts 37 bytes earlier, at 2890.
  std::string bytes(3100, '#');
  bytes.replace(1629, 4, "abc\r");
  bytes.replace(2890, 40, std::string("pk/") + std::string(37, ' '));
  bytes.replace(2930, 40, std::string(40, 'f'));
  bytes.replace(2970, 40, std::string("out") + std::string(37, ' '));
  HostConfig config = Parse(bytes);
  EXPECT_EQ("pk/", config.PacketDir);
  EXPECT_EQ("out" + std::string(37, ' '), config.OutputDir);
}

TEST(HostConfigTest, ShortFileGivesEmptyFieldsBeyondItsEnd) {
  std::string full = HostConfigBytes("qwk/", "msgs");
  // 2931 = 2927 + 4 ends the file right after "qwk/"; 2929 leaves two of its characters.
  EXPECT_EQ("qwk/", Parse(full.substr(0, 2931)).PacketDir);
  EXPECT_EQ("", Parse(full.substr(0, 2931)).OutputDir);
  EXPECT_EQ("qw", Parse(full.substr(0, 2929)).PacketDir);
  EXPECT_EQ("", Parse("").PacketDir);
}

TEST(HostConfigTest, EndMarkInsideTheSkippedBytesIsSkippedLikeAnyByte) {
  std::string bytes = HostConfigBytes("qwk/", "msgs");
  // Byte 100 lies in the first skip and byte 2000 in the second (1669 to 2926), where neither mark
  // stops the count.
  bytes[100] = 26;
  bytes[2000] = 13;
  EXPECT_EQ("qwk/", Parse(bytes).PacketDir);
}

// Runs `body` in `dir` as the current directory, with the console recorded.
template <typename Body>
void InDirectory(const std::string& dir, RecordingConsole* console, Body body) {
  std::string old = std::filesystem::current_path();
  // A failing ASSERT_EQ returns from the enclosing function, which therefore has to return void.
  ASSERT_EQ(0, chdir(dir.c_str()));
  SetConsoleBackend(console);
  body();
  SetConsoleBackend(nullptr);
  ASSERT_EQ(0, chdir(old.c_str()));
}

TEST(HostConfigTest, FoundWhateverTheCaseOfItsName) {
  TempDir dir;
  WriteFileBytes(dir.File("MARBEX2.CFG"), HostConfigBytes("qwk/", "msgs"));
  RecordingConsole console;
  HostConfig config;
  InDirectory(dir.path, &console, [&] { config = ReadHostConfig(dir.File("marbex2.cfg")); });
  EXPECT_EQ("qwk/", config.PacketDir);
  EXPECT_EQ("", console.written);
}

TEST(HostConfigTest, MissingFileSaysSoAndEndsWithOne) {
  TempDir dir;
  RecordingConsole console;
  InDirectory(dir.path, &console, [&] {
    // Caught inside the body: an exception that left it would skip the steps of InDirectory that
    // reset the console and the directory.
    try {
      ReadHostConfig(dir.File("marbex2.cfg"));
      ADD_FAILURE();
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(1, exit.Code);
      EXPECT_NE(std::string::npos, exit.Message.find(dir.File("marbex2.cfg"))) << exit.Message;
      EXPECT_NE(std::string::npos, exit.Message.find("qwkx-make-host-config")) << exit.Message;
    }
  });
  EXPECT_EQ("I'm sorry I can't find MARBEX2.CFG\n", console.written);
}

}  // namespace
