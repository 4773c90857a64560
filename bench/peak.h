// The process's resident memory, as the benchmarks report it.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include <sys/resource.h>

namespace tw::bench {

// A "kB" field of /proc/self/status ("VmHWM:") in bytes; 0 where the kernel
// gives none.
inline std::int64_t StatusBytes(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size())) * 1024;
  }
  return 0;
}

// The peak (VmHWM) and the present (VmRSS) resident size.
inline std::int64_t PeakBytes() { return StatusBytes("VmHWM:"); }
inline std::int64_t ResidentBytes() { return StatusBytes("VmRSS:"); }

// Starts the peak (VmHWM) afresh at the present resident size, so that a
// benchmark reports its own peak, not that of one run before it in the same
// program; false where the kernel refuses.
inline bool ResetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

// CPU time of all the process's threads so far, in milliseconds: on a busy
// machine it shows the work a run costs where its wall time cannot.
inline double CpuMillis() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3) +
         (static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3);
}

}  // namespace tw::bench
