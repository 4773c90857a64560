#include "backend/lot/his.h"

#include <atomic>

#include <boost/json/value.hpp>

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "backend/db/sqlite/his.h"
#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/stats/intf/intf.h"
#include "libs/utils/convert.h"
#include "libs/utils/parsetime.h"
#include "libs/utils/request.h"

namespace tw::lot {

namespace {

using libs::msgpack::Decoder;
using libs::msgpack::ReadDouble;
using libs::msgpack::ReadInt;
using libs::msgpack::ReadText;
using libs::msgpack::Encoder;
using libs::msgpack::Type;

constexpr std::int32_t kBeijing = 8 * 3600;

tw::Error NoStore() { return tw::Error("history is not open"); }

// ---- MessagePack readers of the detail record ----




// A level map {"c","b","n"}; Bonus is read by the caller's reader.
template <class Level, class ReadBonus>
tw::Error ReadLevels(Decoder& dec, std::vector<Level>& out, ReadBonus read_bonus) {
  out.clear();
  auto t = dec.Peek();
  if (!t) return t.error();
  if (*t == Type::kNil) return dec.Nil();
  auto n = dec.ArrayHeader();
  if (!n) return n.error();
  for (std::uint32_t i = 0; i < *n; ++i) {
    Level l;
    auto m = dec.MapHeader();
    if (!m) return m.error();
    for (std::uint32_t j = 0; j < *m; ++j) {
      auto k = dec.String();
      if (!k) return k.error();
      tw::Error err;
      if (*k == "c") {
        err = ReadInt(dec, l.Count);
      } else if (*k == "b") {
        err = read_bonus(dec, l.Bonus);
      } else if (*k == "n") {
        err = ReadText(dec, l.Name);
      } else {
        err = dec.Skip();
      }
      if (err) return err;
    }
    out.push_back(std::move(l));
  }
  return {};
}

template <class Level, class WriteBonus>
void EncodeLevels(Encoder& enc, const std::vector<Level>& levels, WriteBonus write_bonus) {
  enc.ArrayHeader(static_cast<std::uint32_t>(levels.size()));
  for (const auto& l : levels) {
    enc.MapHeader(3);
    enc.String("c");
    enc.Int(l.Count);
    enc.String("b");
    write_bonus(enc, l.Bonus);
    enc.String("n");
    enc.String(l.Name);
  }
}

// ---- request readers ----

// A JSON integer member; 0 when missing or not an integer.
std::int64_t IntMember(const boost::json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  if (v == nullptr) return 0;
  if (const auto* i = v->if_int64()) return *i;
  if (const auto* u = v->if_uint64()) return *u <= static_cast<std::uint64_t>(INT64_MAX) ? static_cast<std::int64_t>(*u) : 0;
  return 0;
}

const boost::json::object* ObjectMember(const boost::json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  return v != nullptr ? v->if_object() : nullptr;
}

std::string TextMember(const boost::json::object* o, std::string_view key) {
  if (o == nullptr) return {};
  const auto* v = o->if_contains(key);
  if (v == nullptr || !v->is_string()) return {};
  return std::string(v->get_string());
}

// An array of integers; a missing member or a non-array gives no integers.
tw::Result<std::vector<std::int64_t>> IntList(const boost::json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  if (v == nullptr || !v->is_array()) return std::vector<std::int64_t>{};
  return jsonf::ToIntArray(v->get_array());
}

int CurrentYear() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm.tm_year + 1900;
}

bool Digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

// "2024-01-02T21:15:00" with up to nine fraction digits, no zone: UTC.
tw::Result<db::Time> ParseUTC(std::string_view text) {
  auto fail = [&] {
    return tw::Errorf("parsing time \"%.*s\": expected the form 2006-01-02T15:04:05", static_cast<int>(text.size()),
                      text.data());
  };
  int y, mo, d, h, mi, s;
  if (!Digits(text, 0, 4, y) || text.size() < 19 || text[4] != '-' || !Digits(text, 5, 2, mo) || text[7] != '-' ||
      !Digits(text, 8, 2, d) || text[10] != 'T' || !Digits(text, 11, 2, h) || text[13] != ':' ||
      !Digits(text, 14, 2, mi) || text[16] != ':' || !Digits(text, 17, 2, s)) {
    return fail();
  }
  size_t pos = 19;
  std::uint32_t nsec = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    int n = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++n) {
      if (n >= 9) return fail();
      nsec = nsec * 10 + static_cast<std::uint32_t>(text[pos] - '0');
    }
    if (n == 0) return fail();
    for (; n < 9; ++n) nsec *= 10;
  }
  if (pos != text.size()) return fail();
  std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(mo)},
                                  std::chrono::day{static_cast<unsigned>(d)}};
  if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return fail();
  db::Time t;
  t.Sec = std::chrono::sys_days{ymd}.time_since_epoch().count() * 86400LL + h * 3600 + mi * 60 + s;
  t.Nsec = nsec;
  return t;
}

// A service time text ("2024-01-02 21:15:00", Beijing time), kept at +08:00.
tw::Result<db::Time> ParseBeijing(const std::string& text) {
  auto [tp, err] = libs::utils::ParseTime(text);
  if (err) return err;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(tp.time_since_epoch()).count();
  std::int64_t sec = ns / 1000000000;
  std::int64_t rem = ns % 1000000000;
  if (rem < 0) {
    rem += 1000000000;
    --sec;
  }
  db::Time t;
  t.Sec = sec;
  t.Nsec = static_cast<std::uint32_t>(rem);
  t.Offset = kBeijing;
  return t;
}

// The first URL query argument of that name, decoded; empty when absent.
std::string Arg(const libs::fs::Request& req, std::string_view name) {
  std::string_view args = req.query;
  while (!args.empty()) {
    size_t amp = args.find('&');
    std::string_view pair = args.substr(0, amp);
    args = amp == std::string_view::npos ? std::string_view() : args.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    if (libs::utils::QueryUnescape(pair.substr(0, eq)) != name) continue;
    return eq == std::string_view::npos ? std::string() : libs::utils::QueryUnescape(pair.substr(eq + 1));
  }
  return {};
}

// A decimal integer with an optional sign and nothing else.
bool StrictInt(std::string_view s, std::int64_t& out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  out = v;
  return true;
}

// An integer list read loosely; malformed text gives the fallback alone.
tw::Result<std::vector<std::int64_t>> ArgList(const std::string& text, std::int64_t fallback, const char* empty) {
  auto list = intf::Parse(text);
  std::vector<std::int64_t> out = list ? std::move(*list) : std::vector<std::int64_t>{fallback};
  if (out.empty()) return tw::Error(empty);
  return out;
}

[[gnu::format(printf, 1, 2)]] std::string Fmt(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char buf[128];
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return n > 0 ? std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1)) : std::string();
}

std::string YMD(const db::Time& t) { return db::FormatDate(t).substr(0, 10); }

std::string Joined(const std::vector<std::int64_t>& v) { return intf::Join(v, ","); }

}  // namespace

// ---- Qkj ----

void Qkj::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  w.Key("c");
  w.String(Code);
  w.Key("d");
  w.String(Date.RFC3339());
  w.Key("i");
  w.Int(Issue);
  if (!Level.empty()) {
    w.Key("l");
    w.BeginArray();
    for (const auto& l : Level) {
      w.BeginObject();
      w.Key("c");
      w.Int(l.Count);
      w.Key("b");
      w.Int(l.Bonus);
      w.Key("n");
      w.String(l.Name);
      w.EndObject();
    }
    w.EndArray();
  }
  if (!LevelV2.empty()) {
    w.Key("k");
    w.BeginArray();
    for (const auto& l : LevelV2) {
      w.BeginObject();
      w.Key("c");
      w.Int(l.Count);
      w.Key("b");
      w.Double(l.Bonus);
      w.Key("n");
      w.String(l.Name);
      w.EndObject();
    }
    w.EndArray();
  }
  if (Balance != 0) {
    w.Key("b");
    w.Int(Balance);
  }
  if (Sale != 0) {
    w.Key("s");
    w.Int(Sale);
  }
  if (SaleR9 != 0) {
    w.Key("sr");
    w.Int(SaleR9);
  }
  w.EndObject();
}

std::string Qkj::JSON() const {
  std::string out;
  json::Writer w(out);
  WriteJSON(w);
  return out;
}

void Qkj::Encode(Encoder& enc) const {
  enc.MapHeader(5 + (Balance != 0) + (Sale != 0) + (SaleR9 != 0));
  enc.String("c");
  enc.String(Code);
  enc.String("d");
  enc.Timestamp(Date.Sec, Date.Nsec);
  enc.String("i");
  enc.Int(Issue);
  enc.String("l");
  EncodeLevels(enc, Level, [](Encoder& e, std::int64_t b) { e.Int(b); });
  enc.String("k");
  EncodeLevels(enc, LevelV2, [](Encoder& e, double b) { e.Double(b); });
  if (Balance != 0) {
    enc.String("b");
    enc.Int(Balance);
  }
  if (Sale != 0) {
    enc.String("s");
    enc.Int(Sale);
  }
  if (SaleR9 != 0) {
    enc.String("sr");
    enc.Int(SaleR9);
  }
}

std::string Qkj::Msgpack() const {
  std::string out;
  Encoder enc(out);
  Encode(enc);
  return out;
}

tw::Error Qkj::Decode(std::string_view bytes) {
  Decoder dec(bytes);
  return libs::msgpack::ReadMap(dec, [this](std::string_view k, Decoder& dec, tw::Error& err) {
    if (k == "c") {
      err = ReadText(dec, Code);
    } else if (k == "d") {
      err = db::DecodeTime(dec, Date);
    } else if (k == "i") {
      err = ReadInt(dec, Issue);
    } else if (k == "l") {
      err = ReadLevels(dec, Level, ReadInt);
    } else if (k == "k") {
      err = ReadLevels(dec, LevelV2, ReadDouble);
    } else if (k == "b") {
      err = ReadInt(dec, Balance);
    } else if (k == "s") {
      err = ReadInt(dec, Sale);
    } else if (k == "sr") {
      err = ReadInt(dec, SaleR9);
    } else {
      return false;
    }
    return true;
  });
}

tw::Result<db::Item> Qkj::DbItem() const {
  db::Item it;
  it.Date = Date;
  it.Issue = Issue;
  it.Code = Code;
  it.Value = Msgpack();
  return it;
}

// ---- QueryArgs ----

tw::Error QueryArgs::Value(const boost::json::value* v) {
  if (v == nullptr || !v->is_object()) return tw::Error("无效查询参数");
  const auto& o = v->get_object();
  const auto* desc = o.if_contains("desc");
  Desc = desc == nullptr || (desc->is_bool() && desc->get_bool());
  By = IntMember(o, "by");
  Limit = IntMember(o, "limit");
  Offset = IntMember(o, "offset");
  if (Limit < 1) Limit = 30;
  if (Offset < 0) Offset = 0;
  switch (By) {
    case 1: {
      const auto* issue = ObjectMember(o, "issue");
      IssueMin = issue != nullptr ? IntMember(*issue, "n") : 0;
      IssueMax = issue != nullptr ? IntMember(*issue, "x") : 0;
      break;
    }
    case 2: {
      const auto* date = ObjectMember(o, "date");
      auto n = ParseUTC(TextMember(date, "n"));
      if (!n) return n.error();
      DateMin = *n;
      auto x = ParseUTC(TextMember(date, "x"));
      if (!x) return x.error();
      DateMax = *x;
      break;
    }
    case 3: {
      std::vector<bool> flags;
      if (const auto* week = ObjectMember(o, "week")) {
        if (const auto* w = week->if_contains("w"); w != nullptr && w->is_array()) {
          auto r = jsonf::ToBoolArray(w->get_array());
          if (!r) return r.error();
          flags = std::move(*r);
        }
      }
      std::vector<std::int64_t> days;
      for (size_t i = 0; i < flags.size() && i < 9; ++i) {
        if (!flags[i]) continue;
        // Monday first; Sunday is weekday 0; 8 and 9 match no weekday.
        days.push_back(i < 6 ? static_cast<std::int64_t>(i) + 1 : i == 6 ? 0 : static_cast<std::int64_t>(i) + 1);
      }
      Week = Joined(days) + ",";
      break;
    }
    case 4:
      Year = IntMember(o, "year");
      if (Year == 0) Year = CurrentYear();
      break;
    case 5:
      SameIssue = IntMember(o, "issue_same");
      if (SameIssue == 0) SameIssue = 1;
      break;
    case 6: {
      auto r = IntList(o, "issue_wei");
      if (!r) return r.error();
      SameWei = std::move(*r);
      break;
    }
    case 7: {
      auto r = IntList(o, "month");
      if (!r) return r.error();
      Month = std::move(*r);
      break;
    }
    case 8: {
      auto r = IntList(o, "day");
      if (!r) return r.error();
      Day = std::move(*r);
      break;
    }
    case 9:
      SameMonth = IntMember(o, "same_month");
      if (SameMonth < 1) SameMonth = 1;
      SameDay = IntMember(o, "same_day");
      if (SameDay < 1) SameDay = 2;
      break;
    case 10: {
      Year = IntMember(o, "year");
      if (Year == 0) Year = CurrentYear();
      auto r = IntList(o, "month");
      if (!r) return r.error();
      Month = std::move(*r);
      break;
    }
    default:
      break;
  }
  return {};
}

tw::Error QueryArgs::Ctx(const libs::fs::Request& req) {
  Desc = Arg(req, "desc") != "false";
  By = libs::utils::GetInt(std::string_view(Arg(req, "by")));
  Limit = libs::utils::GetInt(std::string_view(Arg(req, "limit")));
  Offset = libs::utils::GetInt(std::string_view(Arg(req, "offset")));
  if (Limit <= 0) Limit = 30;
  if (Offset < 0) Offset = 0;
  auto year = [&] {
    if (!StrictInt(Arg(req, "year"), Year)) Year = CurrentYear();
  };
  switch (By) {
    case 1:
      IssueMin = libs::utils::GetInt(std::string_view(Arg(req, "issue_min")));
      IssueMax = libs::utils::GetInt(std::string_view(Arg(req, "issue_max")));
      break;
    case 2: {
      auto n = ParseBeijing(Arg(req, "date_min") + " 00:00:00");
      if (!n) return n.error();
      DateMin = *n;
      auto x = ParseBeijing(Arg(req, "date_max") + " 23:59:59");
      if (!x) return x.error();
      DateMax = *x;
      break;
    }
    case 3: {
      std::string w = Arg(req, "week");
      for (char& c : w) {
        if (c == '7') c = '0';
      }
      Week = w + ",";
      break;
    }
    case 4:
      year();
      break;
    case 5:
      if (!StrictInt(Arg(req, "issue_same"), SameIssue)) SameIssue = 1;
      break;
    case 6: {
      auto r = ArgList(Arg(req, "issue_wei"), 0, "查询尾号至少选一个");
      if (!r) return r.error();
      SameWei = std::move(*r);
      break;
    }
    case 7: {
      auto r = ArgList(Arg(req, "month"), 1, "查询月份至少选一个");
      if (!r) return r.error();
      Month = std::move(*r);
      break;
    }
    case 8: {
      auto r = ArgList(Arg(req, "day"), 1, "查询日期至少选一个");
      if (!r) return r.error();
      Day = std::move(*r);
      break;
    }
    case 9:
      if (!StrictInt(Arg(req, "same_month"), SameMonth)) SameMonth = 1;
      if (!StrictInt(Arg(req, "same_day"), SameDay)) SameDay = 2;
      break;
    case 10: {
      year();
      auto r = ArgList(Arg(req, "month"), 1, "查询月份至少选一个");
      if (!r) return r.error();
      Month = std::move(*r);
      break;
    }
    default:
      break;
  }
  return {};
}

std::string QueryArgs::String() const {
  auto ll = [](std::int64_t v) { return static_cast<long long>(v); };
  switch (By) {
    case 0: return Fmt("近%lld期", ll(Limit));
    case 1: return Fmt("%lld期~%lld期", ll(IssueMin), ll(IssueMax));
    case 2: return YMD(DateMin) + "~" + YMD(DateMax);
    case 3: return "周" + Week;
    case 4: return Fmt("年%lld", ll(Year));
    case 5: return Fmt("同期%lld", ll(SameIssue));
    case 6: return "同尾" + Joined(SameWei);
    case 7: return "同月" + Joined(Month);
    case 8: return "同天" + Joined(Day);
    case 9: return Fmt("历史今日:%.2lld-%.2lld", ll(SameMonth), ll(SameDay));
    case 10: return Fmt("年%lld 同月", ll(Year)) + Joined(Month);
    default: return {};
  }
}

// ---- DB ----

tw::Error DB::Open(ID id) {
  auto [store, err] = db::sqlite::New(::tw::lot::DB(id));
  Store = std::move(store);
  CFG = GetConfig(id);
  return err;
}

tw::Error DB::Close() { return Store ? Store->Close() : NoStore(); }
std::int64_t DB::Since() { return Store ? Store->Since() : 0; }
std::int64_t DB::SinceByIssue(std::int64_t issue) { return Store ? Store->SinceByIssue(issue) : -1; }

tw::Result<std::vector<db::Item>> DB::Query(std::int64_t limit, std::int64_t offset, bool desc) {
  if (!Store) return NoStore();
  return Store->Query(limit, offset, desc);
}

tw::Result<std::vector<db::Item>> DB::QueryByIssue(std::int64_t min, std::int64_t max, std::int64_t limit,
                                                   std::int64_t offset, bool desc) {
  if (!Store) return NoStore();
  return Store->QueryByIssue(min, max, limit, offset, desc);
}

tw::Result<std::vector<db::Item>> DB::QueryByDate(const db::Time& from, const db::Time& to, bool desc) {
  if (!Store) return NoStore();
  return Store->QueryByDate(from, to, desc);
}

tw::Result<std::vector<db::Item>> DB::QueryByWeek(const std::string& week, std::int64_t limit, std::int64_t offset,
                                                  bool desc) {
  if (!Store) return NoStore();
  return Store->QueryByWeek(week, limit, offset, desc);
}

tw::Result<std::vector<db::Item>> DB::QueryTop(std::int64_t n, std::int64_t before) {
  if (!Store) return NoStore();
  return Store->QueryTop(n, before);
}

tw::Result<db::Item> DB::One(std::int64_t issue) {
  if (!Store) return NoStore();
  return Store->One(issue);
}

tw::Error DB::Add(const std::vector<db::Item>& items) { return Store ? Store->Add(items) : NoStore(); }

tw::Result<std::vector<db::Item>> DB::ByArgs(const QueryArgs& q) {
  if (!Store) return NoStore();
  switch (q.By) {
    case 0: return Store->Query(q.Limit, q.Offset, q.Desc);
    case 1: return Store->QueryByIssue(q.IssueMin, q.IssueMax, q.Limit, q.Offset, q.Desc);
    case 2: return Store->QueryByDate(q.DateMin, q.DateMax, q.Desc);
    case 3: return Store->QueryByWeek(q.Week, q.Limit, q.Offset, q.Desc);
    case 4: return Store->QueryByIssue(q.Year * 1000, q.Year * 1000 + 999, q.Limit, q.Offset, q.Desc);
    case 5: return Store->QueryBySameIssue(q.SameIssue, q.Limit, q.Offset, q.Desc);
    case 6: return Store->QueryBySameWei(q.SameWei, q.Limit, q.Offset, q.Desc);
    case 7: return Store->QueryBySameMonth(q.Month, q.Limit, q.Offset, q.Desc);
    case 8: return Store->QueryBySameDay(q.Day, q.Limit, q.Offset, q.Desc);
    case 9: return Store->QueryBySameMonthDay(q.SameMonth, q.SameDay, q.Limit, q.Offset, q.Desc);
    case 10: return Store->QueryBySameYearMonth(q.Year, q.Month, q.Limit, q.Offset, q.Desc);
    default: return Store->Query(30, 0, q.Desc);
  }
}

tw::Result<Qkj> DB::Details(std::int64_t issue) {
  auto row = One(issue);
  if (!row) return row.error();
  Qkj q;
  if (auto err = q.Decode(row->Value)) return err;
  if (q.Issue == 0) {
    q.Issue = row->Issue;
    q.Date = row->Date;
    q.Code = row->Code;
  }
  return q;
}

tw::Error DB::UpdateNew(const std::vector<Qkj>& records) {
  if (!Store) return NoStore();
  std::int64_t stamp = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  std::vector<db::Item> items;
  for (const auto& r : records) {
    auto row = Store->One(r.Issue);
    if (row) {
      // Known with the same (or a longer) code: this and all older records are stored.
      if (row->Code.compare(0, r.Code.size(), r.Code) == 0) break;
    } else if (!db::IsNoRows(row.error())) {
      return row.error();
    }
    auto item = r.DbItem();
    if (!item) return item.error();
    item->Since = stamp;
    items.push_back(std::move(*item));
  }
  if (items.empty()) return {};
  return Store->Add(items);
}

// ---- HisDB ----

namespace {

// Only named positions of the game table have files.
std::atomic<ID> test_history{-1};

bool Known(ID id) { return (id >= 0 && id < 30 && !String(id).empty()) || (id >= 0 && id == test_history.load()); }

}  // namespace

HisDB::~HisDB() {
  if (!m_) return;
  for (auto& [id, h] : *m_) h->Close();
}

tw::Result<Handle*> HisDB::Get(ID id) {
  std::lock_guard lk(mu_);
  if (!m_) m_ = std::make_unique<std::map<ID, std::unique_ptr<Handle>>>();
  if (!Known(id)) return tw::Error("暂不支持的彩种");
  if (id == kR9 || id == kSfcAlias) id = kSfc;
  if (auto it = m_->find(id); it != m_->end()) return it->second.get();
  auto h = std::make_unique<Handle>();
  if (auto err = h->Open(id)) {
    // Not kept: the next request tries the files again.
    if (h->Store) h->Store->Close();
    return err;
  }
  Handle* out = h.get();
  m_->emplace(id, std::move(h));
  return out;
}

tw::Error HisDB::Load(const std::vector<ID>& ids) {
  for (ID id : ids) {
    if (auto r = Get(id); !r) return r.error();
  }
  return {};
}

void AllowTestHistory(ID id) { test_history.store(id); }

HisDB& Registry() {
  // Left open until the process ends: request threads may still hold handles
  // while static objects are destroyed.
  static HisDB* reg = new HisDB();
  return *reg;
}

tw::Result<std::optional<std::string>> ReadSideStore(HisDB& reg, ID id, std::string_view key) {
  auto h = reg.Get(id);
  if (!h) return h.error();
  auto* side = (*h)->Store->Storage();
  if (side == nullptr) return tw::Error("side store is not open");
  auto c = side->Get(key);
  if (c) return std::optional<std::string>(std::move(c->Value));
  if (c.error().message() == "bucket not found") return std::optional<std::string>();
  return c.error();
}

}  // namespace tw::lot
