// The conference passes of the runs that choose the conference in the pick list.
#include <gtest/gtest.h>

#include <filesystem>

#include "extract/driver.h"
#include "picklist/pick_list.h"
#include "platform/run_time_error.h"
#include "tests/support/key_script.h"
#include "tests/support/recording_console.h"
#include "tests/support/temp_dir.h"
#include "toolkit/console.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"
#include "toolkit/winkit.h"

namespace {

// Conferences 0, 1 and 3 of BBS id TESTBBS.
const char kControlDat[] =
    "Test BBS\r\nCity\r\n555-1234\r\nSysop\r\n00000,TESTBBS\r\n01-01-2024,00:00:00\r\nUSER\r\n \r\n0\r\n0\r\n"
    "2\r\n0\r\nMain Board\r\n1\r\nSecond\r\n3\r\nThird\r\n";

class ConferenceLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScreenStart(nullptr);
    WinStart();
    PickStart();
    SetConsoleBackend(&console_);
    std::filesystem::create_directory(dir_.File("q-work"));
    std::filesystem::create_directory(dir_.File("out"));
    WriteFileBytes(dir_.File("q-work/control.dat"), kControlDat);
    WriteFileBytes(dir_.File("q-work/messages.dat"), std::string(128, ' '));
    state_.Run.WorkDir = dir_.File("q-work/");
    state_.Run.OutputDir = dir_.File("out/");
    state_.Run.Output = &output_run_;
  }
  void TearDown() override { SetConsoleBackend(nullptr); }

  void WriteIndexes() {
    for (const char* name : {"000.ndx", "001.ndx", "003.ndx"}) WriteFileBytes(dir_.File(std::string("q-work/") + name), "");
  }
  bool OutputExists(const char* number) const {
    return std::filesystem::exists(dir_.File(std::string("out/TESTBBS.") + number));
  }

  TempDir dir_;
  RecordingConsole console_;
  OutputRun output_run_{dir_.File("out/"), dir_.File("q-work/.qwkx-append-journal")};
  DriverState state_;
};

TEST_F(ConferenceLoopTest, PacketWithoutAnyConferenceIndexEndsWithoutAPass) {
  for (std::vector<std::string> args : {std::vector<std::string>{"DEMO.QWK"}, std::vector<std::string>{}}) {
    state_ = DriverState{};
    state_.Args = args;
    state_.Run.WorkDir = dir_.File("q-work/");
    state_.Run.OutputDir = dir_.File("out/");
    state_.Run.Output = &output_run_;
    console_.written.clear();
    ScriptKeyCodes({});  // neither the pick list nor the question may wait for a key
    ASSERT_NO_THROW(RunConferencePass(&state_));
    EXPECT_TRUE(state_.Finished);
    EXPECT_EQ("<clear>There are no messages in this packet.\n", console_.written);
    EXPECT_TRUE(std::filesystem::is_empty(dir_.File("out")));
  }
}

TEST_F(ConferenceLoopTest, OneArgumentPicksOnceWithoutTheQuestion) {
  WriteIndexes();
  state_.Args = {"DEMO.QWK"};
  ScriptKeyCodes({kKeyDown, kKeyDown, kKeyEnter});
  ASSERT_NO_THROW(RunConferencePass(&state_)) << "a key read too many: the question was asked";
  EXPECT_TRUE(state_.Finished);
  EXPECT_EQ("003", state_.ConferenceNumber);
  EXPECT_TRUE(OutputExists("003"));
  // The list at column 56, row 1: the third entry was highlighted when Enter came.
  EXPECT_EQ('\x10', static_cast<char>(ScreenCellAt(57, 4).Char));
}

TEST_F(ConferenceLoopTest, NoArgumentsAskAfterEachPassAndShowTheSameList) {
  WriteIndexes();
  ScriptKeyCodes({kKeyDown, kKeyEnter, 'y'});
  ASSERT_NO_THROW(RunConferencePass(&state_));
  EXPECT_FALSE(state_.Finished);
  EXPECT_EQ("001", state_.ConferenceNumber);
  // The pass's line stands before the question is asked.
  EXPECT_TRUE(console_.written.ends_with("Working!!!\nTESTBBS.001: 0 messages\n")) << console_.written;

  // Later passes offer the list of the first without reading control.dat again.
  std::filesystem::remove(dir_.File("q-work/control.dat"));
  ScriptKeyCodes({kKeyEnd, kKeyEnter, 'Y'});
  ASSERT_NO_THROW(RunConferencePass(&state_));
  EXPECT_FALSE(state_.Finished);
  EXPECT_EQ("003", state_.ConferenceNumber);
  EXPECT_EQ("Third        3", ScreenRowText(4).substr(59, 14));

  ScriptKeyCodes({kKeyEnter, kMouseDown});  // any answer but Y or y ends the run
  ASSERT_NO_THROW(RunConferencePass(&state_));
  EXPECT_TRUE(state_.Finished);
  EXPECT_EQ("000", state_.ConferenceNumber);
  EXPECT_TRUE(OutputExists("000") && OutputExists("001") && OutputExists("003"));
}

TEST_F(ConferenceLoopTest, AConferenceWithoutIndexStopsTheExtractionForTheRestOfTheRun) {
  WriteIndexes();
  ScriptKeyCodes({kKeyEnter, 'y'});
  ASSERT_NO_THROW(RunConferencePass(&state_));
  EXPECT_TRUE(OutputExists("000"));

  std::filesystem::remove(dir_.File("q-work/003.ndx"));  // still listed: the list is the first pass's
  console_.written.clear();
  ScriptKeyCodes({kKeyEnd, kKeyEnter, 'y'});
  ASSERT_NO_THROW(RunConferencePass(&state_));
  EXPECT_EQ("<clear>I'm sorry, there are no messages in this conference.\n", console_.written);
  EXPECT_TRUE(state_.SkipExtraction);

  // Later passes still offer the list and ask the question, but extract nothing.
  console_.written.clear();
  ScriptKeyCodes({kKeyDown, kKeyEnter, 'n'});
  ASSERT_NO_THROW(RunConferencePass(&state_));
  EXPECT_TRUE(state_.Finished);
  EXPECT_EQ("001", state_.ConferenceNumber);
  EXPECT_EQ("<clear>", console_.written);
  EXPECT_FALSE(OutputExists("001"));
}

TEST_F(ConferenceLoopTest, AllRunsOnePassPerOfferedConferenceWithoutDialogs) {
  WriteIndexes();
  std::filesystem::remove(dir_.File("q-work/001.ndx"));  // and no message of conference 1
  state_.Args = {"DEMO.QWK", "ALL"};
  state_.AllConferences = true;
  ScriptKeyCodes({});  // neither the pick list nor the question may wait for a key
  ASSERT_NO_THROW(RunConferencePass(&state_));
  EXPECT_FALSE(state_.Finished);
  ASSERT_NO_THROW(RunConferencePass(&state_));
  EXPECT_TRUE(state_.Finished);
  // The screen is cleared once, so that every pass's line stays to be seen.
  EXPECT_EQ("<clear>Working!!!\nTESTBBS.000: 0 messages\nWorking!!!\nTESTBBS.003: 0 messages\n", console_.written);
  EXPECT_TRUE(OutputExists("000") && OutputExists("003"));
  EXPECT_FALSE(OutputExists("001"));
}

TEST_F(ConferenceLoopTest, WithoutAScreenThePickListEndsTheRunWithExitCode1) {
  WriteIndexes();
  SetConsoleBackend(nullptr);
  state_.Args = {"DEMO.QWK"};
  try {
    RunConferencePass(&state_);
    FAIL() << "no exit";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(1, exit.Code);
    EXPECT_NE(std::string::npos, exit.Message.find("needs a terminal")) << exit.Message;
  }
}

}  // namespace
