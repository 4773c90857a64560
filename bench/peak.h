// The process's peak resident memory, as the benchmarks report it.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace tw::bench {

// VmHWM of /proc/self/status in bytes; 0 where the kernel gives none.
inline std::int64_t PeakBytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  return 0;
}

}  // namespace tw::bench
