// The rules of the history query editor, without its widgets: the ten tabs,
// the clamped number fields, the chips, the warnings of a query run and the
// two modes (query button: report and store on a run; live: report every
// change, never store or warn).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/core/models/query/query_item.h"

namespace tw::ui::draws {

// One tab of the editor.
struct QueryMethod {
  std::string tabName;
  std::string description;
  std::string example;
  std::string icon;
};
const std::array<QueryMethod, 10>& queryMethods();

// The quick-pick counts of the latest-N tab.
inline constexpr std::array<int, 7> kCountChips{10, 15, 30, 60, 90, 150, 300};

class QueryEditor {
 public:
  using Changed = std::function<void(query::QueryItem&)>;
  using Store = std::function<void(const boost::json::object&)>;
  using Warn = std::function<void(const std::string& title, const std::string& text)>;
  using Pop = std::function<void()>;

  // given: the query to edit in place (live mode when queryButton is false);
  // none: the editor's own query, stored through store on a run.
  QueryEditor(query::QueryItem* given, bool queryButton, bool popOnQuery, Changed onChanged, Store store = {},
              Warn warn = {}, Pop pop = {});

  query::QueryItem& q() { return *q_; }
  const query::QueryItem& q() const { return *q_; }
  bool live() const { return !queryButton_; }
  int tab() const { return tab_; }

  // The stored "q" of the game's box has been read: take it (a reading that
  // fails keeps the fresh query). No effect when a query was handed in.
  void loaded(const boost::json::value& stored);

  void selectTab(int kind);
  // The count field of kind 0: 9 to 9999, cut to an integer.
  void countTyped(std::string_view text);
  // A quick-pick count: in query-button mode the query runs at once.
  void countChip(int n);
  // The same-issue field and slider of kind 5: 1 to 365.
  void sameIssueTyped(std::string_view text);
  void sameIssueSlid(double v);
  // An issue picker closed: a chosen issue replaces that end; either way the
  // change is reported.
  void issuePicked(bool first, std::optional<std::int64_t> issue);
  void datePicked(bool start, const query::LocalDateTime& day);
  void weekToggled(int day);
  void digitToggled(std::int64_t d);
  void monthToggled(std::int64_t m);
  void dayToggled(std::int64_t d);
  void yearTurned(std::int64_t year);
  void sameDayTurned(std::int64_t month, std::int64_t day);

  // The query button: the warning text when the run stopped, else none.
  std::optional<std::string> run();

  // The count field after a load or a chip.
  std::string countText() const { return std::to_string(q_->limit); }

 private:
  void report();
  static void toggle(std::vector<std::int64_t>& list, std::int64_t v);

  query::QueryItem own_;
  query::QueryItem* q_;
  bool given_;
  bool queryButton_;
  bool popOnQuery_;
  int tab_;
  Changed onChanged_;
  Store store_;
  Warn warn_;
  Pop pop_;
};

// A number field's text as a number; none when it does not read.
std::optional<double> parseNumber(std::string_view text);

}  // namespace tw::ui::draws
