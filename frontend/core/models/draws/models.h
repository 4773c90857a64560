// The view models of the draw history page, the latest draws page and the
// draw details.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frontend/core/models/base_model.h"
#include "frontend/core/models/draws/calls.h"

namespace tw::ui::draws {

// The draw history of one game: a page fetch per key and the rows' expansion.
class CodeHisModel : public models::BaseModel {
 public:
  CodeHisModel(utils::ID id, std::function<void(const std::string&)> onError,
               services::RpcCaller& via = services::rpcClientProvider());

  utils::ID id() const { return id_; }
  query::QueryItem& query() { return query_; }
  const std::vector<HisCode>& list() const { return list_; }

  // The rows of page key (1 first). An error reply tells onError "查询结果为空!"
  // and yields no rows; a reply that does not read raises. A date-range query
  // is answered whole, so it is one page.
  async::Task<std::vector<HisCode>> fetch(int key);
  bool getExpanded(std::size_t position) const;
  void onExpansionItemChanged(std::size_t position, bool value);

 private:
  utils::ID id_;
  std::function<void(const std::string&)> onError_;
  services::RpcCaller* via_;
  std::map<std::size_t, bool> expanded_;
  std::vector<HisCode> list_;
  query::QueryItem query_ = query::QueryItem::origin();
};

// The latest draw of every followed game, with the "今" badge.
class CodeListModel : public models::BaseModel {
 public:
  static constexpr const char* kFailed = "数据获取失败,\n请稍后再重试!";

  explicit CodeListModel(services::RpcCaller& via = services::rpcClientProvider(),
                         services::Session& session = services::session());

  const std::optional<std::vector<LastCode>>& list() const { return list_; }
  const DrawStatus& drawDays() const { return days_; }

  // The draw times, then refresh. A failed draw-time request ends in the
  // error card rather than a loader that never ends.
  async::Task<void> init();
  async::Task<void> refresh();
  // "今" when the game's next draw falls on today's weekday.
  std::optional<std::string> tip(utils::ID game) const;
  // For tests: the current local time the badge compares with.
  std::function<LocalDateTime()> now = LocalDateTime::now;

 private:
  services::RpcCaller* via_;
  services::Session* session_;
  std::optional<std::vector<LastCode>> list_;
  DrawStatus days_;
};

// The details of one issue.
class CodeDetailsModel : public models::BaseModel {
 public:
  explicit CodeDetailsModel(services::RpcCaller& via = services::rpcClientProvider()) : via_(&via) {}
  const std::optional<CodeDetails>& details() const { return details_; }
  // An error reply ("EOF" for an issue not drawn yet) keeps what was there; a
  // reply that does not read ends the loader too, with no details.
  async::Task<void> getCodeDetails(utils::ID game, std::int64_t issue);

 private:
  services::RpcCaller* via_;
  std::optional<CodeDetails> details_;
};

// The draw tile above an issue picker: the chosen issue's draw as a history
// row, or the game's latest-draw tile while none is chosen or not drawn.
class CodeTileModel : public models::BaseModel {
 public:
  explicit CodeTileModel(services::RpcCaller& via = services::rpcClientProvider()) : via_(&via) {}

  // Issue 0 means none chosen: nothing is sent and earlier details stay. An
  // error reply clears them; a reply that does not read keeps them.
  async::Task<void> load(utils::ID game, std::int64_t issue);
  // The row to show; none: the latest-draw tile.
  std::optional<LotInfo> row() const;
  const std::optional<CodeDetails>& details() const { return details_; }
  // Whether the row is open; it survives reloads.
  bool expanded = false;

 private:
  services::RpcCaller* via_;
  utils::ID game_ = utils::ID::IdEmpty;
  std::int64_t issue_ = 0;
  std::optional<CodeDetails> details_;
};

// One game's draw some places back from the newest (fc.last), for the
// latest-draw tiles; an error or an empty answer keeps what was shown.
class LastDrawModel : public models::BaseModel {
 public:
  LastDrawModel(utils::ID game, services::RpcCaller& via = services::rpcClientProvider()) : game_(game), via_(&via) {}
  async::Task<void> update();
  utils::ID game() const { return game_; }
  const std::optional<LotInfo>& summary() const { return summary_; }
  std::int64_t offset = 0;

 private:
  utils::ID game_;
  services::RpcCaller* via_;
  std::optional<LotInfo> summary_;
};

// The current single-match issue's counts (dc.last); an error keeps them.
class DcStatsModel : public models::BaseModel {
 public:
  explicit DcStatsModel(services::RpcCaller& via = services::rpcClientProvider()) : via_(&via) {}
  async::Task<void> update();
  const std::optional<DcResultStats>& stats() const { return stats_; }

 private:
  services::RpcCaller* via_;
  std::optional<DcResultStats> stats_;
};

}  // namespace tw::ui::draws
