// Test support: a loopback HTTP stand-in that answers every request with the
// same raw bytes, so a test can send what a well-behaved server would not
// (oversized header fields, for one).
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace tw::testing {

class RawServer {
 public:
  explicit RawServer(std::string reply);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int port() const { return port_; }
  std::string Url(const std::string& target) const { return "http://127.0.0.1:" + std::to_string(port_) + target; }
  // Requests read so far.
  int hits() const { return hits_.load(); }

 private:
  void Serve();
  std::string reply_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> hits_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tw::testing
