// Test fixture of the kit's conditions: one module prepared from a condition
// text the way a run prepares it, with combinations to judge.
#pragma once

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backend/filter/utils/buffer.h"
#include "backend/filter/utils/group_testing.h"
#include "backend/filter/utils/registry.h"
#include "backend/filter/utils/request.h"
#include "libs/utils/json/json.h"
#include "libs/utils/result.h"

namespace tw::filter::qxc::testing {

class Prepared {
 public:
  explicit Prepared(std::unique_ptr<utils::Module> m) : m_(std::move(m)) {}

  // condition: {"m", "i", "p", ...}; request: the request's parameters.
  tw::Error Prepare(const std::string& condition, const std::string& request = "{}") {
    cond_ = boost::json::parse(condition);
    req_ = boost::json::parse(request);
    rec_ = utils::GetCondition();
    if (auto err = rec_->Unmarshal(&cond_)) return err;
    m_->SetArena({});
    m_->SetParams(&req_);
    return m_->BeforeExecute(*rec_);
  }
  bool Pass(const std::vector<std::uint8_t>& bytes) const { return m_->Execute(Buffer(bytes)); }
  bool PassFs(const std::vector<std::uint8_t>& bytes) const { return m_->ExecuteFs(Buffer(bytes)); }
  // The verdict object as JSON text and the verdict.
  std::pair<std::string, bool> Debug(const std::vector<std::uint8_t>& bytes) {
    utils::DebugResult r = m_->Debug(Buffer(bytes));
    return {r.Object ? tw::json::Serialize(*r.Object) : "none", r.Passed};
  }
  utils::Module& module() { return *m_; }

  static utils::ByteBuffer Buffer(const std::vector<std::uint8_t>& bytes) {
    utils::ByteBuffer b = utils::GetBuffer(bytes.size());
    b.Set(bytes);
    return b;
  }

 private:
  std::unique_ptr<utils::Module> m_;
  boost::json::value cond_;
  boost::json::value req_;
  utils::ConditionPtr rec_;
};

// The records that a group holding the one condition keeps, in order: an
// element condition filters only inside a group. The module is entered under
// a fresh key of the tree tests' game for every call; a preparation error
// comes back in *err (and nothing is kept).
inline std::vector<std::vector<std::uint8_t>> KeptByGroup(utils::ModuleNew ctor, const std::string& params,
                                                          const std::vector<std::vector<std::uint8_t>>& records,
                                                          tw::Error* err = nullptr) {
  namespace tt = utils::tree_testing;
  tt::Setup();
  static int next = 0;
  const std::string key = "kit." + std::to_string(++next);
  utils::RegisterModule(utils::NewModuleInfo(key, 0, std::move(ctor), R"({"h":{"n":"t","m":"","t":""},"w":1})"),
                        {tt::kGame});
  tt::TreeRun run;
  auto built = run.Build(R"({"cn":{"p":[{"p":[{"m":")" + key + R"(","p":)" + params + "}]}]}}");
  if (err != nullptr) *err = built;
  if (built) return {};
  utils::FCode set = tt::MakeSet(records);
  if (auto e = run.Run(set)) {
    if (err != nullptr) *err = e;
    return {};
  }
  return tt::Records(set);
}

}  // namespace tw::filter::qxc::testing
