// tests/support/recording_console.h: a console backend that keeps what the driver writes.
#pragma once

#include <string>
#include <string_view>

#include "toolkit/console.h"

// Every write in order; a clear shows as "<clear>".
struct RecordingConsole : ConsoleBackend {
  void Write(std::string_view text) override { written += text; }
  void Clear() override { written += "<clear>"; }
  std::string written;
};
