// platform/memory.h: how much memory the machine can still give, as the kernel estimates it
// (MemAvailable of /proc/meminfo: free memory plus the caches it can drop without swapping).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// MemAvailable in bytes; none when /proc/meminfo cannot be read or has no such line (kernels
// before 3.14).
std::optional<size_t> AvailableMemoryBytes();
// The MemAvailable line of a /proc/meminfo text ("MemAvailable:   23474 kB"), in bytes.
std::optional<size_t> MemAvailableOf(std::string_view meminfo);
