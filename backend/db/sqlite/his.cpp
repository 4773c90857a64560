#include "backend/db/sqlite/his.h"

#include <algorithm>
#include <cstdio>

#include "backend/db/cache/storage.h"
#include "libs/dbutils/sqlite_first.h"

namespace tw::db::sqlite {

namespace {

using libs::dbutils::Blob;
using libs::dbutils::SqlParams;
using libs::dbutils::Stmt;
using libs::dbutils::Tx;

constexpr const char* kCreate =
    "CREATE TABLE his ("
    "issue INTEGER PRIMARY KEY UNIQUE ON CONFLICT REPLACE NOT NULL, "
    "date DATETIME NOT NULL, "
    "ok BOOLEAN DEFAULT 0, "
    "code VARCHAR (90) DEFAULT '', "
    "since INTEGER DEFAULT (0), "
    "value TEXT NOT NULL);"
    "CREATE INDEX \"date\" ON his (date);"
    "CREATE INDEX ok ON his (ok);";

// The columns of list results; value is only read where the row is wanted whole.
constexpr const char* kListCols = "SELECT issue, date, code, since FROM his ";
constexpr const char* kRowCols = "SELECT issue, date, code, since, value, ok FROM his ";

// SQLite's own clock in local time, as date, blank and time to the second.
constexpr const char* kNow = "datetime('now', 'localtime')";

std::string JoinInts(const std::vector<std::int64_t>& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += std::to_string(v[i]);
  }
  return out;
}

const char* Order(bool desc) { return desc ? " ORDER BY issue DESC" : " ORDER BY issue ASC"; }

Time ReadDate(const Stmt& st, int col) {
  auto t = ParseDate(st.Text(col));
  return t ? *t : Time{};
}

Item ListRow(const Stmt& st) {
  Item it;
  it.Issue = st.Int(0);
  it.Date = ReadDate(st, 1);
  it.Code = st.Text(2);
  it.Since = st.Int(3);
  return it;
}

Item WholeRow(const Stmt& st) {
  Item it = ListRow(st);
  it.Value = st.Bytes(4);
  it.Ok = st.Int(5) != 0;
  return it;
}

Item IssueRow(const Stmt& st) {
  Item it;
  it.Issue = st.Int(0);
  it.Date = ReadDate(st, 1);
  return it;
}

tw::Result<std::vector<Item>> Rows(sqlite3* conn, const std::string& sql, const SqlParams& params,
                                   Item (*read)(const Stmt&) = ListRow) {
  auto st = Stmt::Prepare(conn, sql, params);
  if (!st) return st.error();
  std::vector<Item> out;
  for (;;) {
    auto row = st->Step();
    if (!row) return row.error();
    if (!*row) break;
    out.push_back(read(*st));
  }
  return out;
}

tw::Error Closed() { return tw::Error("sql: database is closed"); }

std::string Limited(std::string sql, bool desc) {
  sql += Order(desc);
  sql += " LIMIT ? OFFSET ?";
  return sql;
}

}  // namespace

His::His(sqlite3* conn, std::unique_ptr<::tw::db::Storage> side) : conn_(conn), side_(std::move(side)) {}

His::~His() { Close(); }

tw::Error His::Close() {
  if (side_) side_->Close();
  std::lock_guard lk(mu_);
  if (conn_ == nullptr) return {};
  int rc = sqlite3_close(conn_);
  if (rc != SQLITE_OK) return libs::dbutils::SqliteError(conn_, rc);
  conn_ = nullptr;
  return {};
}

tw::Error His::InitLocked() {
  if (conn_ == nullptr) return Closed();
  std::string name;
  if (auto err = libs::dbutils::First(conn_, name, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?",
                                      {std::string("his")})) {
    return err;
  }
  // The newest stamp of the removal rows applied: a removed row keeps no
  // stamp of its own, and the next update asks from the newest one.
  if (auto err = libs::dbutils::Exec(conn_, "CREATE TABLE IF NOT EXISTS his_removed (since INTEGER NOT NULL)")) {
    return err;
  }
  if (name == "his") return {};
  auto tx = Tx::Begin(conn_);
  if (!tx) return tx.error();
  char* msg = nullptr;
  int rc = sqlite3_exec(conn_, kCreate, nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    tw::Error err(msg != nullptr ? msg : sqlite3_errstr(rc));
    sqlite3_free(msg);
    tx->Rollback();
    return err;
  }
  return tx->Commit();
}

tw::Error His::Init() {
  std::lock_guard lk(mu_);
  return InitLocked();
}

// Dates are compared as texts. Rows carry the local zone (the update task
// decodes every time in it), so a bound given in another zone, such as the
// Beijing dates of URL arguments, is first written in the local zone.
std::string LocalDateText(const Time& t) { return FormatDate(Time::Local(t.Sec, t.Nsec)); }

tw::Error His::Add(const std::vector<Item>& items) {
  if (items.empty()) return {};
  std::lock_guard lk(mu_);
  if (conn_ == nullptr) return Closed();
  auto tx = Tx::Begin(conn_);
  if (!tx) return tx.error();
  std::int64_t removed = 0;
  for (const auto& it : items) {
    tw::Error err;
    if (it.Delete) {
      err = libs::dbutils::Exec(conn_, "DELETE FROM his WHERE issue = ?", {it.Issue});
      removed = std::max(removed, it.Since);
    } else {
      std::int64_t exists = 0;
      err = libs::dbutils::TxFirst(*tx, exists, "SELECT 1 FROM his WHERE issue = ?", {it.Issue});
      if (!err) {
        std::int64_t ok = it.Code.empty() ? 0 : 1;
        if (exists != 0) {
          err = libs::dbutils::Exec(
              conn_, "UPDATE his SET date = ?, ok = ?, code = ?, since = ?, value = ? WHERE issue = ?",
              {FormatDate(it.Date), ok, it.Code, it.Since, Blob{it.Value}, it.Issue});
        } else {
          err = libs::dbutils::Exec(conn_,
                                    "INSERT INTO his (issue, date, ok, code, since, value) VALUES (?, ?, ?, ?, ?, ?)",
                                    {it.Issue, FormatDate(it.Date), ok, it.Code, it.Since, Blob{it.Value}});
        }
      }
    }
    if (err) {
      tx->Rollback();
      return err;
    }
  }
  if (removed > 0) {
    tw::Error err = libs::dbutils::Exec(conn_, "DELETE FROM his_removed WHERE since < ?", {removed});
    if (!err) {
      err = libs::dbutils::Exec(
          conn_, "INSERT INTO his_removed (since) SELECT ? WHERE NOT EXISTS (SELECT 1 FROM his_removed)", {removed});
    }
    if (err) {
      tx->Rollback();
      return err;
    }
  }
  return tx->Commit();
}

std::int64_t His::Current() {
  std::lock_guard lk(mu_);
  if (conn_ == nullptr) return 0;
  std::int64_t issue = 0;
  std::string sql = std::string("SELECT issue FROM his WHERE date > ") + kNow + " ORDER BY date ASC LIMIT 1";
  if (libs::dbutils::First(conn_, issue, sql)) return 0;
  return issue;
}

tw::Error His::Delete(std::int64_t issue) {
  std::lock_guard lk(mu_);
  if (conn_ == nullptr) return Closed();
  return libs::dbutils::Exec(conn_, "DELETE FROM his WHERE issue = ?", {issue});
}

tw::Result<std::vector<Item>> His::Issue() {
  std::lock_guard lk(mu_);
  if (conn_ == nullptr) return Closed();
  std::string sql = std::string("SELECT issue, date FROM his WHERE date <= datetime('now', 'localtime', '+3 days')") +
                    " ORDER BY date DESC LIMIT 9";
  return Rows(conn_, sql, {}, IssueRow);
}

tw::Result<Item> His::One(std::int64_t issue) {
  std::lock_guard lk(mu_);
  if (conn_ == nullptr) return Closed();
  auto rows = Rows(conn_, std::string(kRowCols) + "WHERE issue = ?", {issue}, WholeRow);
  if (!rows) return rows.error();
  if (rows->empty()) return ErrNoRows();
  return std::move(rows->front());
}

tw::Result<std::int64_t> His::Previous(std::int64_t issue) { return PreviousByOffset(issue, 0); }

tw::Result<std::int64_t> His::PreviousByOffset(std::int64_t issue, std::int64_t n) {
  std::lock_guard lk(mu_);
  if (conn_ == nullptr) return Closed();
  auto st = Stmt::Prepare(conn_, "SELECT issue FROM his WHERE issue < ? ORDER BY issue DESC LIMIT 1 OFFSET ?",
                          {issue, n});
  if (!st) return st.error();
  auto row = st->Step();
  if (!row) return row.error();
  if (!*row) return ErrNoRows();
  return st->Int(0);
}

tw::Result<std::vector<Item>> His::Query(std::int64_t limit, std::int64_t offset, bool desc) {
  std::lock_guard lk(mu_);
  if (conn_ == nullptr) return Closed();
  std::string sql = std::string(kListCols) + "WHERE ok = 1";
  if (limit > 0) return Rows(conn_, Limited(sql, desc), {limit, offset});
  return Rows(conn_, sql + Order(desc), {});
}

tw::Result<std::vector<Item>> His::QueryByDate(const Time& from, const Time& to, bool desc) {
  std::lock_guard lk(mu_);
  if (conn_ == nullptr) return Closed();
  return Rows(conn_, std::string(kListCols) + "WHERE ok = 1 AND date >= ? AND date <= ?" + Order(desc),
              {LocalDateText(from), LocalDateText(to)});
}

tw::Result<std::vector<Item>> His::QueryByIssue(std::int64_t min, std::int64_t max, std::int64_t limit,
                                                std::int64_t offset, bool desc) {
  std::lock_guard lk(mu_);
  if (conn_ == nullptr) return Closed();
  if (min != 0) {
    return Rows(conn_, Limited(std::string(kListCols) + "WHERE ok = 1 AND issue >= ? AND issue <= ?", desc),
                {min, max, limit, offset});
  }
  return Rows(conn_, Limited(std::string(kListCols) + "WHERE ok = 1 AND issue <= ?", true), {max, limit, offset});
}

tw::Result<std::vector<Item>> His::QueryBySameDay(const std::vector<std::int64_t>& days, std::int64_t limit,
                                                  std::int64_t offset, bool desc) {
  std::lock_guard lk(mu_);
  if (conn_ == nullptr) return Closed();
  if (days.empty()) return std::vector<Item>{};
  std::string sql = std::string(kListCols) +
                    "WHERE ok = 1 AND CAST(strftime('%d', date, 'localtime') AS INTEGER) IN (" + JoinInts(days) +
                    ")";
  return Rows(conn_, Limited(sql, desc), {limit, offset});
}

tw::Result<std::vector<Item>> His::QueryBySameIssue(std::int64_t n, std::int64_t limit, std::int64_t offset,
                                                    bool desc) {
  std::lock_guard lk(mu_);
  if (conn_ == nullptr) return Closed();
  return Rows(conn_, Limited(std::string(kListCols) + "WHERE ok = 1 AND issue % 1000 = ?", desc), {n, limit, offset});
}

tw::Result<std::vector<Item>> His::QueryBySameMonth(const std::vector<std::int64_t>& months, std::int64_t limit,
                                                    std::int64_t offset, bool desc) {
  std::lock_guard lk(mu_);
  if (conn_ == nullptr) return Closed();
  if (months.empty()) return std::vector<Item>{};
  std::string sql = std::string(kListCols) +
                    "WHERE ok = 1 AND CAST(strftime('%m', date, 'localtime') AS INTEGER) IN (" + JoinInts(months) +
                    ")";
  return Rows(conn_, Limited(sql, desc), {limit, offset});
}

tw::Result<std::vector<Item>> His::QueryBySameMonthDay(std::int64_t month, std::int64_t day, std::int64_t limit,
                                                       std::int64_t offset, bool desc) {
  std::lock_guard lk(mu_);
  if (conn_ == nullptr) return Closed();
  char md[48];
  std::snprintf(md, sizeof md, "%02lld-%02lld", static_cast<long long>(month), static_cast<long long>(day));
  return Rows(conn_,
              Limited(std::string(kListCols) + "WHERE ok = 1 AND strftime('%m-%d', date, 'localtime') = ?", desc),
              {std::string(md), limit, offset});
}

tw::Result<std::vector<Item>> His::QueryBySameWei(const std::vector<std::int64_t>& digits, std::int64_t limit,
                                                  std::int64_t offset, bool desc) {
  std::lock_guard lk(mu_);
  if (conn_ == nullptr) return Closed();
  if (digits.empty()) return std::vector<Item>{};
  std::string sql = std::string(kListCols) + "WHERE ok = 1 AND issue % 10 IN (" + JoinInts(digits) + ")";
  return Rows(conn_, Limited(sql, desc), {limit, offset});
}

tw::Result<std::vector<Item>> His::QueryBySameYearMonth(std::int64_t year, const std::vector<std::int64_t>& months,
                                                        std::int64_t limit, std::int64_t offset, bool desc) {
  std::lock_guard lk(mu_);
  if (conn_ == nullptr) return Closed();
  if (months.empty()) return std::vector<Item>{};
  std::string sql = std::string(kListCols) +
                    "WHERE CAST(strftime('%Y', date, 'localtime') AS INTEGER) = ? "
                    "AND CAST(strftime('%m', date, 'localtime') AS INTEGER) IN (" +
                    JoinInts(months) + ")";
  return Rows(conn_, Limited(sql, desc), {year, limit, offset});
}

tw::Result<std::vector<Item>> His::QueryBySince(std::int64_t since) {
  std::lock_guard lk(mu_);
  if (conn_ == nullptr) return Closed();
  return Rows(conn_, std::string(kRowCols) + "WHERE since > ? ORDER BY since DESC", {since}, WholeRow);
}

tw::Result<std::vector<Item>> His::QueryByWeek(const std::string& week, std::int64_t limit, std::int64_t offset,
                                               bool desc) {
  std::lock_guard lk(mu_);
  if (conn_ == nullptr) return Closed();
  // The weekday text is a parameter: it comes from the request.
  return Rows(conn_,
              Limited(std::string(kListCols) +
                          "WHERE ok = 1 AND instr(?, strftime('%w', date, 'localtime') || ',') > 0",
                      desc),
              {week, limit, offset});
}

tw::Result<std::vector<Item>> His::QueryIssueByDate(const Time& from, const Time& to, bool desc) {
  std::lock_guard lk(mu_);
  if (conn_ == nullptr) return Closed();
  return Rows(conn_, std::string(kListCols) + "WHERE date >= ? AND date <= ?" + Order(desc),
              {LocalDateText(from), LocalDateText(to)});
}

tw::Result<std::vector<Item>> His::QueryIssues(const std::vector<std::int64_t>& issues) {
  std::lock_guard lk(mu_);
  if (conn_ == nullptr) return Closed();
  if (issues.empty()) return std::vector<Item>{};
  return Rows(conn_, std::string(kListCols) + "WHERE ok = 1 AND issue IN (" + JoinInts(issues) + ")" + Order(true),
              {});
}

tw::Result<std::vector<Item>> His::QueryTop(std::int64_t n, std::int64_t before) {
  std::lock_guard lk(mu_);
  if (conn_ == nullptr) return Closed();
  if (before != 0) {
    return Rows(conn_, std::string(kListCols) + "WHERE ok = 1 AND issue < ?" + Order(true) + " LIMIT ?", {before, n});
  }
  return Rows(conn_, std::string(kListCols) + "WHERE ok = 1" + Order(true) + " LIMIT ?", {n});
}

tw::Result<std::vector<Item>> His::Sale() {
  std::lock_guard lk(mu_);
  if (conn_ == nullptr) return Closed();
  auto recent = Rows(conn_,
                     "SELECT issue, date FROM his WHERE date >= datetime('now', 'localtime', '-7 days') "
                     "ORDER BY date ASC LIMIT 9",
                     {}, IssueRow);
  if (!recent || !recent->empty()) return recent;
  auto last = Rows(conn_, "SELECT issue, date FROM his ORDER BY issue DESC LIMIT 9", {}, IssueRow);
  if (last) std::sort(last->begin(), last->end(), [](const Item& a, const Item& b) { return a.Issue < b.Issue; });
  return last;
}

std::int64_t His::Since() {
  std::lock_guard lk(mu_);
  if (conn_ == nullptr) return 0;
  std::int64_t since = 0;
  if (libs::dbutils::First(conn_, since,
                           "SELECT MAX((SELECT COALESCE(MAX(since), 0) FROM his), "
                           "(SELECT COALESCE(MAX(since), 0) FROM his_removed))")) {
    return 0;
  }
  return since;
}

std::int64_t His::SinceByIssue(std::int64_t issue) {
  std::lock_guard lk(mu_);
  if (conn_ == nullptr) return -1;
  std::int64_t since = 0;
  if (libs::dbutils::First(conn_, since, "SELECT since FROM his WHERE issue = ?", {issue})) return -1;
  return since;
}

namespace {

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

std::pair<std::unique_ptr<db::DB>, tw::Error> New(const std::string& stem) {
  std::string dir = Dir();
  auto [side, side_err] = cache::New(Join(dir, "2" + stem));
  if (!side) return {nullptr, side_err};
  if (side_err) {
    side->Close();
    return {nullptr, side_err};
  }
  sqlite3* conn = nullptr;
  std::string path = Join(dir, stem);
  int rc = sqlite3_open_v2(path.c_str(), &conn, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    tw::Error err = libs::dbutils::SqliteError(conn, rc);
    sqlite3_close(conn);
    side->Close();
    return {nullptr, err};
  }
  // Another process (the front end) may hold the file briefly; every commit
  // reaches the disk before it is reported, as the process can be killed at
  // any time.
  sqlite3_busy_timeout(conn, 5000);
  libs::dbutils::Exec(conn, "PRAGMA synchronous = FULL");
  auto his = std::make_unique<His>(conn, std::move(side));
  tw::Error err = his->Init();
  return {std::move(his), err};
}

}  // namespace tw::db::sqlite
