// One running service of an end-to-end test, started on a free port with
// every folder it writes (files, temp, internal and external files,
// documents) inside the test's own temporary folder, and stopped with
// SIGTERM when the object goes.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <map>
#include <memory>
#include <string>

#include "tests/support/process.h"

namespace tw::testing {

class Service {
 public:
  // exe: the service binary; env: variables beside the free-port one.
  Service(const std::string& exe, const TempDir& dir, const std::map<std::string, std::string>& env = {});
  ~Service() { Stop(); }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  void Stop();
  // 0 when the service did not say where it listens.
  int port() const { return port_; }
  Process& proc() { return *proc_; }

  // The answer of a route, parsed (its text when it is not JSON).
  boost::json::value Post(const std::string& path, const std::string& body,
                          const std::map<std::string, std::string>& headers = {});
  boost::json::value Post(const std::string& path, const boost::json::object& body);
  // "result" of an answer that must succeed.
  boost::json::value Result(const std::string& path, const std::string& body);
  // "message" of an answer that must fail.
  std::string Error(const std::string& path, const std::string& body);
  // One JSON-RPC call over POST /rpc, the answer's text.
  std::string Rpc(const std::string& body);
  // A GET request's reply (status 0 and no body when nothing answered).
  HttpReply Get(const std::string& target, const std::map<std::string, std::string>& headers = {});
  // The JSON answer of a GET that must succeed with 200.
  boost::json::value Json(const std::string& target);

  int last_status = 0;

 private:
  std::unique_ptr<Process> proc_;
  int port_ = 0;
};

}  // namespace tw::testing
