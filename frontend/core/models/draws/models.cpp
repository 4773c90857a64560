/*
 * Turns the replies of the draw queries into the state that the history, latest-draw and detail
 * views read. Each loading coroutine awaits a call, stores a successful result in its model, and
 * logs a failure. The models differ in what a failure leaves behind: rows cut short, an error
 * state, cleared details or the old value. CodeHisModel's fetch has the shape PagedList expects,
 * so its empty result ends paging and an exception derived from std::exception marks the page
 * failed.
 */
#include "frontend/core/models/draws/models.h"

#include "frontend/core/services/logger.h"

namespace tw::ui::draws {

CodeHisModel::CodeHisModel(utils::ID id, std::function<void(const std::string&)> onError, services::RpcCaller& via)
    : id_(id), onError_(std::move(onError)), via_(&via) {}

// Rows come back to the caller, while list_ holds just the page answered last. An error reply
// leaves list_ untouched and returns an empty vector.
async::Task<std::vector<HisCode>> CodeHisModel::fetch(int key) {
  // Every page of a date range would repeat the whole range.
  if (query_.by == 2 && key > 1) co_return std::vector<HisCode>{};
  setBusy(true);
  // Keys start at 1, so key 3 with a limit of 30 gives offset 60. The cast comes first so that the
  // product is computed in 64 bits.
  query_.offset = static_cast<std::int64_t>(key - 1) * query_.limit;
  std::vector<HisCode> rows;
  try {
    auto r = co_await queryHis(id_, query_, *via_);
    if (r.isSuccess()) {
      list_ = *r.result();
      rows = list_;
    } else {
      services::logError("lot.query: " + r.error()->message());
      if (onError_) onError_("查询结果为空!");
    }
  } catch (const utils::TransportError& e) {
    // A broken link ends the list like an error reply.
    services::logError(std::string("lot.query: ") + e.what());
    if (onError_) onError_("查询结果为空!");
  } catch (...) {
    // Other exceptions go on to the caller, but the busy flag must be lowered first or the loader
    // would stay up.
    setBusy(false);
    throw;
  }
  setBusy(false);
  co_return rows;
}

// The map holds just the rows someone has toggled; without an entry, row 0 counts as open and the
// others as closed.
bool CodeHisModel::getExpanded(std::size_t position) const {
  auto it = expanded_.find(position);
  return it != expanded_.end() ? it->second : position == 0;
}

void CodeHisModel::onExpansionItemChanged(std::size_t position, bool value) {
  expanded_[position] = value;
  notifyListeners();
}

CodeListModel::CodeListModel(services::RpcCaller& via, services::Session& session)
    : via_(&via), session_(&session) {}

// The draw times are awaited before the list, so tip() has them once rows appear. If they fail,
// refresh() is not reached.
async::Task<void> CodeListModel::init() {
  setBusy(true);
  try {
    days_ = co_await drawStatus(*session_);
  } catch (const std::exception& e) {
    services::logError(std::string("fc/status: ") + e.what());
    setError(kFailed);
    co_return;
  }
  co_await refresh();
}

async::Task<void> CodeListModel::refresh() {
  // Whether a list was held is noted before the await, because list_ is filled by the time it is
  // tested again. Later refreshes raise no loader and keep the old rows in place.
  const bool first = !list_.has_value();
  if (first) setBusy(true);
  try {
    auto r = co_await lastCode("", 0, *via_);
    if (r.isSuccess()) {
      list_ = *r.result();
      if (first) {
        setBusy(false);
      } else {
        notifyListeners();
      }
      co_return;
    }
    services::logError("fc.last: " + r.error()->message());
  } catch (const std::exception& e) {
    services::logError(std::string("fc.last: ") + e.what());
  }
  setError(kFailed);
}

std::optional<std::string> CodeListModel::tip(utils::ID game) const {
  auto it = days_.find(std::to_string(utils::index(game)));
  if (it == days_.end()) return std::nullopt;
  const auto t = now();
  // Weekdays are compared, not dates: a draw on 2024-03-15 gives 5 and matches a current date that
  // also gives 5.
  if (isoWeekday(t.year, t.month, t.day) != isoWeekday(it->second.year, it->second.month, it->second.day)) {
    return std::nullopt;
  }
  return "今";
}

async::Task<void> CodeDetailsModel::getCodeDetails(utils::ID game, std::int64_t issue) {
  setBusy(true);
  try {
    auto r = co_await queryDetails(game, issue, *via_);
    if (r.isSuccess()) {
      details_ = *r.result();
    } else if (r.error()->message() != "EOF") {
      services::logError("lot.query details: " + r.error()->message());
    }
  } catch (const std::exception& e) {
    services::logError(std::string("lot.query details: ") + e.what());
  }
  setBusy(false);
}

// game_ and issue_ are set before the await and double as the mark of the newest request. Choosing
// issue 0 therefore also makes an answer still under way get dropped.
async::Task<void> CodeTileModel::load(utils::ID game, std::int64_t issue) {
  game_ = game;
  issue_ = issue;
  if (issue == 0) co_return;
  try {
    auto r = co_await queryDetails(game, issue, *via_);
    // A later load has been asked for meanwhile: its answer counts.
    if (game_ != game || issue_ != issue) co_return;
    if (r.isSuccess()) {
      details_ = *r.result();
    } else {
      details_.reset();
      if (r.error()->message() != "EOF") services::logError("lot.query details: " + r.error()->message());
    }
    notifyListeners();
  } catch (const std::exception& e) {
    services::logError(std::string("lot.query details: ") + e.what());
  }
}

std::optional<LotInfo> CodeTileModel::row() const {
  if (!details_ || issue_ == 0 || details_->c.empty()) return std::nullopt;
  LotInfo info = details_->toInfo(game_);
  // The row carries the chosen issue number in place of the one in the answer.
  info.issue = issue_;
  return info;
}

async::Task<void> LastDrawModel::update() {
  try {
    auto r = co_await lastCode(std::to_string(utils::index(game_)), offset, *via_);
    // A successful but empty answer is tested before front() is called, and it neither logs nor
    // notifies.
    if (r.isSuccess() && !r.result()->empty()) {
      summary_ = r.result()->front().toInfo();
      notifyListeners();
    } else if (!r.isSuccess()) {
      services::logError("fc.last: " + r.error()->message());
    }
  } catch (const std::exception& e) {
    services::logError(std::string("fc.last: ") + e.what());
  }
}

async::Task<void> DcStatsModel::update() {
  try {
    auto r = co_await dcLast(*via_);
    if (r.isSuccess()) {
      stats_ = *r.result();
      notifyListeners();
    } else {
      services::logError("dc.last: " + r.error()->message());
    }
  } catch (const std::exception& e) {
    services::logError(std::string("dc.last: ") + e.what());
  }
}

}  // namespace tw::ui::draws
