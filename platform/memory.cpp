/*
 * Reads /proc/meminfo into a string until end of file and passes it to a separate parser. The
 * parser works on text alone, so it can be tried on any input without the real file.
 */
#include "platform/memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string>

#include "platform/unique_fd.h"

std::optional<size_t> MemAvailableOf(std::string_view meminfo) {
  constexpr std::string_view kKey = "MemAvailable:";
  for (size_t at = 0; at < meminfo.size();) {
    size_t end = meminfo.find('\n', at);
    if (end == std::string_view::npos) end = meminfo.size();
    std::string_view line = meminfo.substr(at, end - at);
    // Moves on before the checks below can skip the line. After a last line without a newline this
    // is size + 1, which still ends the loop.
    at = end + 1;
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    // A line with nothing but spaces gives npos, which min cuts to the line's length, since
    // remove_prefix must not go past the end.
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    size_t kib = 0;
    auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), kib);
    if (error != std::errc() || rest == line.data() || std::string_view(rest, line.end()) != " kB")
      return std::nullopt;
    // 2^54 KiB times 1024 would be 2^64 and wrap to 0 in 64 bits, so such values saturate.
    if (kib > SIZE_MAX / 1024) return SIZE_MAX;
    return kib * 1024;
  }
  return std::nullopt;
}

std::optional<size_t> AvailableMemoryBytes() {
  UniqueFd fd(open("/proc/meminfo", O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return std::nullopt;
  std::string text;
  std::array<char, 4096> buffer;
  for (;;) {
    ssize_t got = read(fd.Get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer.data(), static_cast<size_t>(got));
  }
  return MemAvailableOf(text);
}
