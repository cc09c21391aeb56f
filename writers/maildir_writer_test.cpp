/*
 * Runs passes on a Maildir in a temporary directory and compares what stands in tmp/, new/ and
 * cur/ afterwards. Most passes live in a block of their own, because the destructor does the
 * clean-up and ends the hold on the lock that the next pass asks for.
 */
#include "writers/maildir_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/support/run_time_error_of.h"
#include "tests/support/temp_dir.h"

namespace {

// The files of one folder of the Maildir: name -> contents.
std::map<std::string, std::string> Files(const std::string& dir) {
  std::map<std::string, std::string> files;
  // A folder that does not exist reads as empty.
  if (!std::filesystem::exists(dir)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files[entry.path().filename()] = ReadFileBytes(entry.path());
  return files;
}

// A multiset, since two files with the same text must count as two.
std::multiset<std::string> Contents(const std::string& dir) {
  std::multiset<std::string> contents;
  for (const auto& [name, text] : Files(dir)) contents.insert(text);
  return contents;
}

// The fixed time is the start of each file name; Add uses no other field but the text.
MailMessage Message(const std::string& text) { return {"", "a@b.qwk.invalid", "", text, 1700000000}; }

TEST(MaildirWriterTest, CommittedMessagesStandInNew) {
  TempDir d;
  std::string dir = d.File("BBS.001");
  {
    MaildirPass pass(dir);
    EXPECT_TRUE(pass.Add(Message("one\n"), "aa"));
    EXPECT_TRUE(pass.Add(Message("two\n"), "bb"));
    EXPECT_TRUE(pass.Add(Message("one\n"), "aa"));  // listed twice: written twice
    EXPECT_EQ(3u, Files(dir + "/tmp").size());
    EXPECT_TRUE(Files(dir + "/new").empty());
    pass.Commit();
  }
  EXPECT_EQ((std::multiset<std::string>{"one\n", "one\n", "two\n"}), Contents(dir + "/new"));
  EXPECT_TRUE(Files(dir + "/tmp").empty());
  EXPECT_TRUE(Files(dir + "/cur").empty());
  for (const auto& [name, text] : Files(dir + "/new")) {
    EXPECT_TRUE(name.starts_with("1700000000.Q")) << name;
    EXPECT_EQ(std::string::npos, name.find_first_of(":/")) << name;
  }
}

TEST(MaildirWriterTest, APassNotCommittedLeavesNothing) {
  TempDir d;
  std::string dir = d.File("BBS.001");
  {
    // The block ends without Commit, so the destructor has to remove the file before the checks
    // below.
    MaildirPass pass(dir);
    pass.Add(Message("one\n"), "aa");
  }
  EXPECT_TRUE(Files(dir + "/new").empty());
  EXPECT_TRUE(Files(dir + "/tmp").empty());
}

TEST(MaildirWriterTest, AKilledPassIsCompletedNotRepeated) {
  TempDir d;
  std::string dir = d.File("BBS.001");
  {
    MaildirPass pass(dir);
    pass.Add(Message("one\n"), "aa");
    pass.Add(Message("two\n"), "bb");
    pass.Commit();
  }
  // A reader moved one to cur/ and flagged it; a killed pass left a file in tmp/.
  std::map<std::string, std::string> fresh = Files(dir + "/new");
  // The names differ first in the identity, so the first in order is that of "aa", the message
  // "one".
  std::string moved = fresh.begin()->first;
  std::filesystem::rename(dir + "/new/" + moved, dir + "/cur/" + moved + ":2,S");
  WriteFileBytes(dir + "/tmp/123.Qcc.host", "partial");
  {
    MaildirPass pass(dir);
    EXPECT_TRUE(Files(dir + "/tmp").empty());
    // Found in cur/ although its name there has flags; "two" below is found in new/.
    EXPECT_FALSE(pass.Add(Message("one\n"), "aa"));
    EXPECT_FALSE(pass.Add(Message("two\n"), "bb"));
    EXPECT_TRUE(pass.Add(Message("three\n"), "cc"));
    pass.Commit();
  }
  std::multiset<std::string> all = Contents(dir + "/new");
  // Moves the texts of cur/ over as well, so a message delivered again would appear twice.
  all.merge(Contents(dir + "/cur"));
  EXPECT_EQ((std::multiset<std::string>{"one\n", "three\n", "two\n"}), all);
}

TEST(MaildirWriterTest, Errors) {
  TempDir d;
  WriteFileBytes(d.File("file"), "x");
  EXPECT_EQ(5, RunTimeErrorOf([&] { MaildirPass pass(d.File("file")); }));
  // The parent directory is missing too, and the pass does not create it.
  EXPECT_EQ(3, RunTimeErrorOf([&] { MaildirPass pass(d.File("missing/BBS.001")); }));
  EXPECT_EQ("a\\057b\\072c.d", MaildirHost("a/b:c.d"));
}

}  // namespace

namespace {

TEST(MaildirWriterTest, FreshNamesWriteCopies) {
  TempDir d;
  std::string dir = d.File("BBS.001");
  // The second plain pass makes the same name and writes nothing; the third adds its own part to
  // the name, so its copy is new.
  const struct {
    bool fresh, written;
  } kPasses[] = {{false, true}, {false, false}, {true, true}};
  for (const auto& p : kPasses) {
    MaildirPass pass(dir, p.fresh);
    EXPECT_EQ(p.written, pass.Add(Message("one\n"), "aa")) << p.fresh;
    pass.Commit();
  }
  EXPECT_EQ((std::multiset<std::string>{"one\n", "one\n"}), Contents(dir + "/new"));
}

}  // namespace
