// Fuzzes the reading of marbex2.cfg: any bytes give two directories of at most 40 characters,
// PacketDir without blanks, neither holding a carriage return or an end-of-file mark.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "extract/host_config.h"
#include "packet/text_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TextReader reader(std::string(reinterpret_cast<const char*>(data), size), "marbex2.cfg");
  HostConfig config = ParseHostConfig(&reader);
  for (const std::string* field : {&config.PacketDir, &config.OutputDir}) {
    if (field->size() > 40 || field->find_first_of("\r\x1a") != std::string::npos) std::abort();
  }
  if (config.PacketDir.find(' ') != std::string::npos) std::abort();
  return 0;
}
