// The sale-issue chooser of the game pages, without the toolkit: the issues
// on sale (newest first), the current sale issue, the selection and the
// remembered choice per game ("user.<game>_issue"). Draws of the last three
// hours still count as on sale. Only a selection that replaces a different
// one is remembered, so a page opened for the first time stores nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/core/async/task.h"
#include "frontend/core/models/issue/issue.h"
#include "frontend/core/services/rpc_client_provider.h"
#include "frontend/core/utils/lot_id.h"

namespace tw::ui::issue {

// The start selection on the sale list as the service orders it (ascending).
struct SaleStart {
  std::vector<Issue> issues;  // newest first; a remembered issue off sale last
  std::optional<Issue> sale;
  std::optional<Issue> selection;
};
SaleStart startSelection(const std::vector<Issue>& ascending, const std::optional<Issue>& remembered,
                         std::int64_t nowEpoch);

// The draw-row issue numbers of a single-match year and month ("lot.query",
// kind 10, at most 30); none when the service answers an error.
async::Task<std::optional<std::vector<std::int64_t>>> queryMonthIssues(utils::ID game, int year, int month,
                                                                      services::RpcCaller& via);

class IssueDropdownModel {
 public:
  using WallClock = std::function<std::int64_t()>;  // seconds since 1970
  using ChangeIssue = std::function<void(utils::ID, const std::string&)>;
  static constexpr std::int64_t kStillOnSale = 3 * 3600;

  // changeIssue: the settings model's current issue of a game (box "001").
  IssueDropdownModel(utils::ID game, ChangeIssue changeIssue, services::RpcCaller& via = services::rpcClientProvider(),
                     WallClock clock = {});
  ~IssueDropdownModel();
  IssueDropdownModel(const IssueDropdownModel&) = delete;
  IssueDropdownModel& operator=(const IssueDropdownModel&) = delete;

  // Reads the remembered issue, then the sale list, and selects.
  async::Task<void> start();
  // The one place the selection changes.
  void onChangeIssue(const std::optional<Issue>& issue);
  // An entry of the drop-down.
  void choose(const Issue& issue);
  // "切换当前期": false when nothing is on sale.
  bool switchToCurrent();
  // "添加期号" with the dialog's number: false when the service holds no such
  // issue ("期号查询为空"); the selection then stays.
  async::Task<bool> addIssue(std::int64_t number);

  utils::ID game() const { return game_; }
  const std::string& key() const { return key_; }
  const std::vector<Issue>& issues() const { return issues_; }
  const std::optional<Issue>& selected() const { return selected_; }
  const std::optional<Issue>& sale() const { return sale_; }
  // "MM-dd HH:mm" of the selection, "-" without one.
  std::string startDate() const;
  // Where the add dialog starts.
  std::int64_t dialogStart() const;
  bool started() const { return started_; }

  std::function<void(const std::optional<Issue>&)> onChanged;
  // The view shows the model again.
  std::function<void()> onRebuild;

 private:
  void remember(const Issue& issue);

  utils::ID game_;
  ChangeIssue changeIssue_;
  services::RpcCaller& via_;
  WallClock clock_;
  std::string key_;
  std::int64_t default_;
  std::vector<Issue> issues_;
  std::optional<Issue> selected_;
  std::optional<Issue> sale_;
  bool started_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tw::ui::issue
