/*
 * Reads two directories out of a configuration file by counting characters, with no search for
 * keys. ReadHostConfig finds and opens the file; ParseHostConfig walks the reader forward once, so
 * its reads and skips must keep their order.
 */
#include "extract/host_config.h"

#include "extract/file_names.h"
#include "packet/text_reader.h"
#include "platform/file_io.h"
#include "platform/run_time_error.h"
#include "toolkit/console.h"
#include "toolkit/text.h"

namespace {
constexpr size_t kFieldWidth = 40;
// With full 40-character fields, field 1 starts at 1629, PacketDir at 1629 + 40 + 1258 = 2927 and
// OutputDir at 2927 + 80 = 3007.
constexpr int kSkipBeforeField1 = 1629;
constexpr int kSkipBeforePacketDir = 1258;

void SkipChars(TextReader* reader, int count) {
  for (int i = 0; i < count; ++i) reader->ReadChar();
}
}  // namespace

HostConfig ParseHostConfig(TextReader* reader) {
  HostConfig config;
  SkipChars(reader, kSkipBeforeField1);
  reader->ReadField(kFieldWidth);  // field 1: read only to move on
  SkipChars(reader, kSkipBeforePacketDir);
  config.PacketDir = StripChar(StripMode::kEverywhere, ' ', reader->ReadField(kFieldWidth));
  reader->ReadField(kFieldWidth);  // field 3
  config.OutputDir = reader->ReadField(kFieldWidth);
  return config;
}

HostConfig ReadHostConfig(const std::string& path) {
  std::string name = FindFileIgnoringCase(path);
  if (name.empty()) {
    ConsoleWriteLine("I'm sorry I can't find MARBEX2.CFG");
    throw ProgramExit{1, "qwkx: there is no " + path +
                             "; write one with qwkx-make-host-config PACKETDIR OUTPUTDIR, or give "
                             "both --packet-dir and --output-dir"};
  }
  InputFile file(name);
  TextReader reader(&file);
  return ParseHostConfig(&reader);
}
