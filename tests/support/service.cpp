#include "tests/support/service.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <vector>

namespace tw::testing {

namespace json = boost::json;

Service::Service(const std::string& exe, const TempDir& dir, const std::map<std::string, std::string>& env) {
  const std::string settings = R"({"path.files":")" + (dir / "F") + R"(","path.temp":")" + (dir / "T") +
                               R"(","path.internal.files":")" + (dir / "I") + R"(","path.external.files":")" +
                               (dir / "X") + R"(","path.documents":")" + (dir / "D") + R"("})";
  std::map<std::string, std::string> vars = env;
  vars["TALLYCORE_TEST_LISTEN_PORT"] = "0";
  proc_ = std::make_unique<Process>(exe, std::vector<std::string>{"-c", settings}, dir.path(), vars);
  auto line = proc_->ReadLine();
  port_ = line ? PortOf(*line) : 0;
}

void Service::Stop() {
  if (!proc_) return;
  proc_->Signal(SIGTERM);
  proc_->Wait();
  proc_.reset();
}

json::value Service::Post(const std::string& path, const std::string& body,
                          const std::map<std::string, std::string>& headers) {
  auto r = Http(port_, "POST", path, body, headers);
  if (!r) return json::value("<no answer>");
  last_status = r->status;
  json::error_code ec;
  json::parse_options deep;
  deep.max_depth = 1000;  // the counts of a deep condition tree nest as deep as the tree
  auto v = json::parse(r->body, ec, {}, deep);
  return ec ? json::value(r->body) : v;
}

json::value Service::Post(const std::string& path, const json::object& body) {
  return Post(path, json::serialize(json::value(body)));
}

json::value Service::Result(const std::string& path, const std::string& body) {
  auto v = Post(path, body);
  const bool ok = v.is_object() && v.as_object().contains("result");
  EXPECT_TRUE(ok) << path << " " << body << " -> " << json::serialize(v);
  return ok ? v.as_object().at("result") : json::value();
}

std::string Service::Error(const std::string& path, const std::string& body) {
  auto v = Post(path, body);
  if (!v.is_object() || !v.as_object().contains("error")) return "<no error> " + json::serialize(v);
  return std::string(v.as_object().at("error").as_object().at("message").as_string());
}

std::string Service::Rpc(const std::string& body) {
  auto r = Http(port_, "POST", "/rpc", body, {{"Content-Type", "application/json"}});
  return r ? r->body : "<no answer>";
}

HttpReply Service::Get(const std::string& target, const std::map<std::string, std::string>& headers) {
  auto r = Http(port_, "GET", target, "", headers);
  return r ? *r : HttpReply{};
}

json::value Service::Json(const std::string& target) {
  auto r = Get(target);
  EXPECT_EQ(r.status, 200) << target << " " << r.body;
  json::error_code ec;
  auto v = json::parse(r.body, ec);
  EXPECT_FALSE(ec) << target << " " << r.body;
  return v;
}

}  // namespace tw::testing
