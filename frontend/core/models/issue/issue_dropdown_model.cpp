/*
 * Drives the choice of a sale issue for one game. The start coroutine loads the remembered issue,
 * then the sale list, and startSelection combines the two; later choices and additions go through
 * onChangeIssue, which stores, redraws and reports. The coroutines share a flag that the
 * destructor clears, so one resumed after the model is gone can stop. The RPC caller is held by
 * reference and must outlive the model.
 */
#include "frontend/core/models/issue/issue_dropdown_model.h"

#include <ctime>
#include <utility>

#include "frontend/core/models/query/query_item.h"
#include "frontend/core/services/api_web_socket_client.h"
#include "frontend/core/services/logger.h"
#include "frontend/core/services/storage.h"
#include "frontend/core/utils/json.h"
#include "frontend/core/widgets/issue_forms.h"

namespace tw::ui::issue {

namespace json = boost::json;
using services::ApiWebSocketClient;

namespace {

// Runs detached, so the arguments are taken by value to live in the coroutine, and a failed write
// is logged here because nobody awaits the result.
async::Task<void> putQuietly(services::Storage storage, std::string key, json::value value) {
  try {
    co_await storage.put(std::move(key), std::move(value));
  } catch (const std::exception& e) {
    services::logError(std::string("Storage put failed: ") + e.what());
  }
}

}  // namespace

SaleStart startSelection(const std::vector<Issue>& ascending, const std::optional<Issue>& remembered,
                         std::int64_t nowEpoch) {
  SaleStart s;
  if (ascending.empty()) return s;
  std::int64_t limit = nowEpoch - IssueDropdownModel::kStillOnSale;
  for (const auto& i : ascending) {
    // The list is ascending, so the first issue past the limit is the oldest one still on sale. At
    // 14:00 the limit is 11:00: a 12:30 draw counts, one at exactly 11:00 does not.
    if (i.d.epoch > limit) {
      s.sale = i;
      break;
    }
  }
  s.issues.assign(ascending.rbegin(), ascending.rend());
  if (!remembered) {
    // With no draw recent enough, the newest issue stands in. front() has an element because an
    // empty list returned above.
    s.selection = s.sale ? s.sale : std::optional<Issue>(s.issues.front());
    return s;
  }
  for (const auto& i : s.issues) {
    if (i.i == remembered->i) {
      // The listed entry is selected rather than the remembered copy, so its time is the one the
      // service just sent.
      s.selection = i;
      return s;
    }
  }
  s.issues.push_back(*remembered);
  s.selection = remembered;
  return s;
}

async::Task<std::optional<std::vector<std::int64_t>>> queryMonthIssues(utils::ID game, int year, int month,
                                                                      services::RpcCaller& via) {
  query::QueryItem q;
  q.by = 10;
  q.year = year;
  q.month = {month};
  json::object params{{"id", utils::index(game)}, {"q", q.toMap()}};
  try {
    auto r = co_await ApiWebSocketClient::sendRequest(
        "lot.query", json::value(std::move(params)),
        jsonrpc2::Converter<std::vector<std::int64_t>>([](const json::value& v) {
          std::vector<std::int64_t> out;
          // A null result gives an empty list, which the caller can tell from the nullopt of a
          // failed query.
          if (v.is_null()) return out;
          if (!v.is_array()) throw utils::TypeError("draw rows are not a list");
          for (const auto& row : v.get_array()) {
            const json::value* i = row.is_object() ? row.get_object().if_contains("i") : nullptr;
            if (i == nullptr || !i->is_int64()) throw utils::TypeError("draw row without an issue");
            out.push_back(i->get_int64());
          }
          return out;
        }),
        via);
    if (r.error()) {
      services::logError("lot.query of the month failed: " + r.error()->message());
      co_return std::nullopt;
    }
    co_return *r.result();
  } catch (const std::exception& e) {
    services::logError(std::string("lot.query of the month failed: ") + e.what());
    co_return std::nullopt;
  }
}

IssueDropdownModel::IssueDropdownModel(utils::ID game, ChangeIssue changeIssue, services::RpcCaller& via,
                                       WallClock clock)
    : game_(game),
      changeIssue_(std::move(changeIssue)),
      via_(via),
      clock_(clock ? std::move(clock) : WallClock([] { return static_cast<std::int64_t>(std::time(nullptr)); })),
      key_(std::to_string(utils::index(game)) + "_issue") {
  // Reads clock_, not the parameter, which may have been moved from. The local calendar day feeds
  // the number the add dialog starts at while nothing is selected.
  std::time_t now = static_cast<std::time_t>(clock_());
  std::tm t{};
  localtime_r(&now, &t);
  default_ = widgets::defaultIssue(game, {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday});
}

IssueDropdownModel::~IssueDropdownModel() { *alive_ = false; }

async::Task<void> IssueDropdownModel::start() {
  auto alive = alive_;
  services::Storage storage("user", &via_);
  try {
    json::value stored = co_await storage.get(key_);
    if (!*alive) co_return;
    if (stored.is_object()) {
      try {
        // Set directly rather than through onChangeIssue, so nothing is reported yet. When the
        // sale list then selects the same number, onChangeIssue sees no difference and does not
        // store it again.
        selected_ = Issue::fromMap(stored);
      } catch (const std::exception& e) {
        services::logError("stored issue ignored: " + std::string(e.what()));
      }
    }
  } catch (const std::exception& e) {
    services::logError("Storage get failed for key: " + key_ + ": " + e.what());
  }
  if (!*alive) co_return;
  std::vector<Issue> onSale;
  bool failed = false;
  try {
    auto r = co_await ApiWebSocketClient::querySaleIssue(game_, via_);
    if (r.error()) {
      services::logError("lot.query_issue failed: " + r.error()->message());
      failed = true;
    } else {
      onSale = *r.result();
    }
  } catch (const std::exception& e) {
    services::logError(std::string("lot.query_issue failed: ") + e.what());
    failed = true;
  }
  if (!*alive) co_return;
  started_ = true;
  // Without a list the remembered issue stays selected and only the view is refreshed; onChanged
  // is not called.
  if (failed || onSale.empty()) {
    if (onRebuild) onRebuild();
    co_return;
  }
  SaleStart s = startSelection(onSale, selected_, clock_());
  issues_ = std::move(s.issues);
  sale_ = std::move(s.sale);
  onChangeIssue(s.selection);
}

void IssueDropdownModel::remember(const Issue& issue) {
  putQuietly(services::Storage("user", &via_), key_, json::value(issue.toMap())).detach();
}

void IssueDropdownModel::onChangeIssue(const std::optional<Issue>& issue) {
  // The comparison must come before selected_ is overwritten. A first selection or the same number
  // stores nothing; going from 2026101 to 2026103 stores 2026103.
  if (issue && selected_ && issue->i != selected_->i) remember(*issue);
  selected_ = issue;
  if (onRebuild) onRebuild();
  if (onChanged) onChanged(issue);
}

void IssueDropdownModel::choose(const Issue& issue) {
  if (changeIssue_) changeIssue_(game_, std::to_string(issue.i));
  onChangeIssue(issue);
}

bool IssueDropdownModel::switchToCurrent() {
  if (!sale_) return false;
  Issue current = *sale_;
  if (changeIssue_) changeIssue_(game_, std::to_string(current.i));
  onChangeIssue(current);
  return true;
}

// Unlike choose, this leaves changeIssue_ uncalled, so the game's current issue stays as it was,
// though the new selection can still be remembered.
async::Task<bool> IssueDropdownModel::addIssue(std::int64_t number) {
  auto alive = alive_;
  std::optional<Issue> found;
  try {
    auto r = co_await ApiWebSocketClient::queryIssueDetails(game_, number, via_);
    if (r.error()) {
      services::logError("lot.query of issue " + std::to_string(number) + " failed: " + r.error()->message());
    } else {
      found = *r.result();
    }
  } catch (const std::exception& e) {
    services::logError("lot.query of issue " + std::to_string(number) + " failed: " + e.what());
  }
  if (!*alive || !found) co_return false;
  for (const auto& i : issues_) {
    if (i.i == found->i) {
      Issue listed = i;
      onChangeIssue(listed);
      co_return true;
    }
  }
  // Goes to the end whatever its number, the same place startSelection gives a remembered issue
  // that is off sale.
  issues_.push_back(*found);
  onChangeIssue(found);
  co_return true;
}

std::string IssueDropdownModel::startDate() const { return selected_ ? selected_->d.monthDayTime() : "-"; }

std::int64_t IssueDropdownModel::dialogStart() const { return selected_ ? selected_->i : default_; }

}  // namespace tw::ui::issue
