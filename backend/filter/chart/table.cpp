#include "backend/filter/chart/table.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <memory>
#include <thread>
#include <utility>

namespace tw::filter::chart {

namespace {

// The state numbers in the order of their decimal texts, as maps are written.
constexpr int kStatOrder[] = {0, 1, 10, 11, 12, 13, 14, 15, 16, 2, 3, 4, 5, 6, 7, 8, 9};
// The place of each state number in kStatOrder.
constexpr auto kStatRank = [] {
  std::array<int, 17> r{};
  for (int i = 0; i < 17; ++i) r[static_cast<std::size_t>(kStatOrder[i])] = i;
  return r;
}();
constexpr std::string_view kStatKeys[] = {
    "\"0\":true",  "\"1\":true",  "\"2\":true",  "\"3\":true",  "\"4\":true",  "\"5\":true",
    "\"6\":true",  "\"7\":true",  "\"8\":true",  "\"9\":true",  "\"10\":true", "\"11\":true",
    "\"12\":true", "\"13\":true", "\"14\":true", "\"15\":true", "\"16\":true"};

void AppendInt(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Cell texts are mostly digits and CJK: plain ASCII that needs no escape is
// copied as it is, anything else goes through the full string writer.
void AppendText(std::string& out, std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&') {
      json::AppendString(out, s, true);
      return;
    }
  }
  out.push_back('"');
  out.append(s);
  out.push_back('"');
}

std::string DateText(const db::Time& t) { return t.Text(' ', false).substr(0, 10); }

}  // namespace

// ---- cells ----

FtCell::FtCell(const FtCell& o) : stat_(o.stat_), miss_(o.miss_), count_(o.count_) {
  if (o.IsLong()) {
    Extra* e = new Extra(*o.extra());
    std::memcpy(buf_, &e, sizeof e);
  } else {
    std::memcpy(buf_, o.buf_, sizeof buf_);
  }
}

FtCell::FtCell(FtCell&& o) noexcept : stat_(o.stat_), miss_(o.miss_), count_(o.count_) {
  std::memcpy(buf_, o.buf_, sizeof buf_);
  o.stat_ &= ~kLong;
  o.buf_[kInline] = 0;
}

FtCell& FtCell::operator=(const FtCell& o) {
  if (this != &o) {
    FtCell copy(o);
    *this = std::move(copy);
  }
  return *this;
}

FtCell& FtCell::operator=(FtCell&& o) noexcept {
  if (this != &o) {
    Free();
    stat_ = o.stat_;
    miss_ = o.miss_;
    count_ = o.count_;
    std::memcpy(buf_, o.buf_, sizeof buf_);
    o.stat_ &= ~kLong;
    o.buf_[kInline] = 0;
  }
  return *this;
}

void FtCell::Free() {
  if (IsLong()) delete extra();
  stat_ &= ~kLong;
  buf_[kInline] = 0;
}

FtCell::Extra& FtCell::Long() {
  if (IsLong()) return *extra();
  Extra* e = new Extra{std::string(Text()), {}, {}};
  std::memcpy(buf_, &e, sizeof e);
  stat_ |= kLong;
  return *e;
}

std::string_view FtCell::Text() const {
  if (IsLong()) return extra()->text;
  return {buf_, static_cast<std::size_t>(buf_[kInline])};
}
std::string_view FtCell::Tooltip() const { return IsLong() ? std::string_view(extra()->tooltip) : ""; }
std::string_view FtCell::ID() const { return IsLong() ? std::string_view(extra()->id) : ""; }

void FtCell::SetTextOnly(std::string_view text) {
  if (IsLong()) {
    extra()->text = text;
  } else if (text.size() <= kInline) {
    std::memcpy(buf_, text.data(), text.size());
    buf_[kInline] = static_cast<char>(text.size());
  } else {
    Long().text = text;
  }
}

void FtCell::AddStat(FtCellStat s) {
  stat_ |= kHasSet;
  if (s >= 0 && s <= help::kLastStat) stat_ |= 1u << s;
}

void FtCell::RemoveStat(FtCellStat s) {
  if (s >= 0 && s <= help::kLastStat) stat_ &= ~(1u << s);
}

void FtCell::SetText(std::string_view text) {
  SetTextOnly(text);
  ++count_;
}

void FtCell::SetByteValue(std::uint8_t v) { SetValue(v); }

void FtCell::SetValue(std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  SetText(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

void FtCell::SetLgcText(std::string_view text) {
  SetTextOnly(text);
  count_ = 0;
  AddStat(help::tsLgc);
}

void FtCell::SetLgc(std::uint8_t v) { SetLgcText(std::to_string(v)); }

void FtCell::SetLgcValue(std::string_view text) {
  if (!HasStats()) return;
  if (Has(help::tsLgc)) {
    RemoveStat(help::tsLgc);
    count_ = 0;
  }
  SetText(text);
}

void FtCell::SetPreText(std::int64_t column, std::int64_t position, std::string_view text) {
  SetTextOnly(text);
  count_ = 0;
  AddStat(help::TsPre);
  Long().id = std::to_string(column) + "." + std::to_string(position);
}

void FtCell::SetBlueText(std::string_view text) {
  SetTextOnly(text);
  count_ = 1;
  AddStat(help::TsBlue);
}

void FtCell::SetMiss(std::int64_t v) {
  miss_ = static_cast<std::int32_t>(v);
  AddStat(help::tsStats);
}

void FtCell::SetStatsText(std::string_view text) {
  SetTextOnly(text);
  AddStat(help::tsTxt);
  AddStat(help::tsStats);
}

void FtCell::SetOmitText(std::string_view text) {
  SetTextOnly(text);
  count_ = 1;
  AddStat(help::tsOmit);
  AddStat(help::tsTxt);
}

void FtCell::SetTooltip(std::string_view text) { Long().tooltip = text; }

void FtCell::WriteJSON(std::string& out) const {
  // Most cells of a large table are "{}" or {"m":N}: write those directly.
  const std::uint32_t stats = Stats();
  if (stats == 0 && !IsLong() && buf_[kInline] == 0 && count_ == 0) {
    if (miss_ == 0) {
      out.append("{}", 2);
    } else {
      out.append("{\"m\":", 5);
      AppendInt(out, miss_);
      out.push_back('}');
    }
    return;
  }
  out.push_back('{');
  bool first = true;
  auto key = [&](std::string_view k) {
    if (!first) out.push_back(',');
    first = false;
    out.append(k);
  };
  if (stats != 0) {
    key("\"s\":{");
    bool inner = true;
    for (int s : kStatOrder) {
      if ((stats & (1u << s)) == 0) continue;
      if (!inner) out.push_back(',');
      inner = false;
      out.append(kStatKeys[s]);
    }
    out.push_back('}');
  }
  if (auto t = Text(); !t.empty()) {
    key("\"t\":");
    AppendText(out, t);
  }
  if (auto d = Tooltip(); !d.empty()) {
    key("\"d\":");
    AppendText(out, d);
  }
  if (auto id = ID(); !id.empty()) {
    key("\"id\":");
    AppendText(out, id);
  }
  if (miss_ != 0) {
    key("\"m\":");
    AppendInt(out, miss_);
  }
  if (count_ != 0) {
    key("\"c\":");
    AppendInt(out, count_);
  }
  out.push_back('}');
}

namespace {

bool Plain(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&') return false;
  }
  return true;
}

char* Put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

}  // namespace

char* FtCell::WriteFast(char* p) const {
  if (IsLong()) return nullptr;
  const std::uint32_t stats = Stats();
  const auto len = static_cast<std::size_t>(buf_[kInline]);
  if ((stats | len | static_cast<std::uint32_t>(count_)) == 0) {
    if (miss_ == 0) return Put(p, "{}");
    p = Put(p, "{\"m\":");
    p = std::to_chars(p, p + 12, miss_).ptr;
    *p++ = '}';
    return p;
  }
  const std::string_view t(buf_, len);
  if (!Plain(t)) return nullptr;
  *p++ = '{';
  char* first = p;
  if (stats != 0) {
    p = Put(p, "\"s\":{");
    // The states re-ordered by their key texts, visited set bit by set bit.
    std::uint32_t ordered = 0;
    for (std::uint32_t b = stats; b != 0; b &= b - 1) ordered |= 1u << kStatRank[std::countr_zero(b)];
    bool inner = true;
    for (std::uint32_t b = ordered; b != 0; b &= b - 1) {
      if (!inner) *p++ = ',';
      inner = false;
      p = Put(p, kStatKeys[kStatOrder[std::countr_zero(b)]]);
    }
    *p++ = '}';
  }
  if (!t.empty()) {
    if (p != first) *p++ = ',';
    p = Put(p, "\"t\":\"");
    p = Put(p, t);
    *p++ = '"';
  }
  if (miss_ != 0) {
    if (p != first) *p++ = ',';
    p = Put(p, "\"m\":");
    p = std::to_chars(p, p + 12, miss_).ptr;
  }
  if (count_ != 0) {
    if (p != first) *p++ = ',';
    p = Put(p, "\"c\":");
    p = std::to_chars(p, p + 12, count_).ptr;
  }
  *p++ = '}';
  return p;
}

namespace {

// Decimal length of v, sign included, by comparisons: no division per digit.
std::size_t Digits(std::int32_t v) {
  const auto u = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  std::size_t n = 1 + (u >= 10) + (u >= 100) + (u >= 1000) + (u >= 10000) + (u >= 100000) + (u >= 1000000) +
                  (u >= 10000000) + (u >= 100000000) + (u >= 1000000000);
  return n + (v < 0);
}

// Set bits of a state mask (17 bits), without the library call a build for
// any x86-64 makes of std::popcount.
constexpr auto kBits = [] {
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::popcount(static_cast<unsigned>(i)));
  return t;
}();
std::size_t Bits(std::uint32_t m) { return kBits[m & 0xff] + kBits[(m >> 8) & 0xff] + kBits[(m >> 16) & 0xff]; }

}  // namespace

std::size_t FtCell::FastSize() const {
  if (IsLong()) return 0;
  const std::uint32_t stats = Stats();
  const auto len = static_cast<std::size_t>(buf_[kInline]);
  // Most cells of a large table are {} or {"m":N}.
  if ((stats | len | static_cast<std::uint32_t>(count_)) == 0) return miss_ == 0 ? 2 : 6 + Digits(miss_);
  if (!Plain(std::string_view(buf_, len))) return 0;
  std::size_t n = 2, members = 0;
  if (stats != 0) {
    // "\"s\":{" and "}", each key "\"N\":true" (one more byte from 10 on), commas between.
    const std::size_t keys = Bits(stats), wide = Bits(stats >> 10);
    n += 6 + 8 * keys + wide + keys - 1;
    ++members;
  }
  if (len != 0) {
    n += 6 + len;
    ++members;
  }
  if (miss_ != 0) {
    n += 4 + Digits(miss_);
    ++members;
  }
  if (count_ != 0) {
    n += 4 + Digits(count_);
    ++members;
  }
  return members > 1 ? n + members - 1 : n;
}

// ---- tables ----

namespace {

// Runs f(0) … f(n − 1) on the given number of threads, this one included.
template <class F>
void InParallel(std::size_t n, std::size_t threads, F&& f) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < n;) f(i);
  };
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
}

// Writes columns through a block, so the common cell costs no call into a
// string: appended to out, copied to dst, or (neither given) only counted.
class ColumnWriter {
 public:
  ColumnWriter(std::string* out, char* dst) : out_(out), dst_(dst), block_(std::make_unique<char[]>(kBlock)) {
    p_ = block_.get();
  }

  // Rows a to b of a column; the column's opening (with the comma that
  // separates it from the one before) goes with row 0, its closing with
  // the last row, so pieces of a column written apart join up.
  void Write(const FtColumn& col, bool comma, std::size_t a, std::size_t b) {
    if (a == 0) {
      Room(2);
      if (comma) *p_++ = ',';
      *p_++ = '[';
    }
    for (std::size_t r = a; r < b; ++r) {
      Room(2);
      if (r > 0) *p_++ = ',';
      *p_++ = '[';
      const auto& row = col[r];
      if (out_ == nullptr && dst_ == nullptr) {
        Count(row);
        Room(1);
        *p_++ = ']';
        continue;
      }
      for (std::size_t k = 0; k < row.size(); ++k) {
        Room(FtCell::kMaxFast + 1);
        if (k > 0) *p_++ = ',';
        if (char* e = row[k].WriteFast(p_)) {
          p_ = e;
        } else {
          slow_.clear();
          row[k].WriteJSON(slow_);
          Flush();
          Put(slow_.data(), slow_.size());
        }
      }
      Room(1);
      *p_++ = ']';
    }
    if (b == col.size()) {
      Room(1);
      *p_++ = ']';
    }
  }
  void Write(const FtColumn& col, bool comma) { Write(col, comma, 0, col.size()); }

  void Flush() {
    Put(block_.get(), static_cast<std::size_t>(p_ - block_.get()));
    p_ = block_.get();
  }
  std::size_t written() const { return n_; }

 private:
  static constexpr std::size_t kBlock = 1 << 16;

  // Only the length of a row's cells and their commas.
  void Count(const FtRow& row) {
    std::size_t n = row.empty() ? 0 : row.size() - 1;
    for (const auto& cell : row) {
      std::size_t k = cell.FastSize();
      if (k == 0) {
        slow_.clear();
        cell.WriteJSON(slow_);
        k = slow_.size();
      }
      n += k;
    }
    n_ += n;
  }

  void Room(std::size_t n) {
    if (static_cast<std::size_t>(block_.get() + kBlock - p_) < n) Flush();
  }
  void Put(const char* b, std::size_t n) {
    if (out_ != nullptr) {
      out_->append(b, n);
    } else if (dst_ != nullptr) {
      std::memcpy(dst_ + n_, b, n);
    }
    n_ += n;
  }

  std::string* out_;
  char* dst_;
  std::unique_ptr<char[]> block_;
  char* p_;
  std::size_t n_ = 0;
  std::string slow_;
};

}  // namespace

const help::ChartItem& IssueHeader() {
  static const help::ChartItem h = [] {
    help::ChartItem c;
    c.Title = "期次";
    c.Stat = help::tsNo;
    c.Width = 1.8f;
    c.Line = false;
    c.ColorText = 1;
    c.ColorShape = -1;
    c.Shape = 0;
    return c;
  }();
  return h;
}

void FtTable::Init(std::size_t n) {
  Column.assign(n + 1, FtColumn{});
  Footer.clear();
  Header.push_back(IssueHeader());
}

namespace {

template <class Map, class Get>
tw::Error CopyHeaders(std::vector<help::ChartItem>& out, const std::vector<std::string>& keys, const Map& m, Get get) {
  for (const auto& k : keys) {
    auto it = m.find(k);
    const help::ChartItem* h = it == m.end() ? nullptr : get(it->second);
    if (h == nullptr) return tw::Error("not found");
    out.push_back(*h);
  }
  return {};
}

}  // namespace

tw::Error FtTable::InitHeader(const std::vector<std::string>& keys,
                              const std::unordered_map<std::string, help::ChartItem>& headers) {
  return CopyHeaders(Header, keys, headers, [](const help::ChartItem& h) { return &h; });
}

tw::Error FtTable::InitHeader(const std::vector<std::string>& keys,
                              const std::unordered_map<std::string, std::optional<help::ChartItem>>& headers) {
  return CopyHeaders(Header, keys, headers,
                     [](const std::optional<help::ChartItem>& h) { return h ? &*h : nullptr; });
}

FtRow FtTable::CtIssue(const chart::Code& code) {
  FtRow row(1);
  auto& c = row[0];
  std::string s = std::to_string(code.Issue);
  c.SetText(s.size() < 4 ? s : s.substr(2, 2) + "-" + s.substr(4));
  c.AddStat(help::tsTxt);
  c.SetTooltip(DateText(code.Date));
  return row;
}

std::size_t FtTable::Cells(std::size_t column) const {
  const auto& col = Column[column];
  if (!col.empty()) return col.front().size();
  // No draw rows: the labels of the issue column, elsewhere one cell per
  // sub-title (none without them).
  if (column == 0) return 1;
  const auto* h = HeaderOf(column);
  return h ? h->SubTitle.size() : 0;
}

void FtTable::InitFooter(std::size_t column) {
  if (column >= Column.size()) return;
  if (Footer.size() < Column.size()) Footer.resize(Column.size());
  const std::size_t cells = Cells(column);
  auto& f = Footer[column];
  f.assign(kFooterRows, FtRow(cells));
  if (column == 0) {
    const char* labels[kFooterRows] = {"预选号码", "出现总数", "平均遗漏", "最大遗漏", "最大连出"};
    for (int r = 0; r < kFooterRows; ++r) {
      if (auto* c = At(f[static_cast<std::size_t>(r)], 0)) c->SetStatsText(labels[r]);
    }
    return;
  }
  const auto* h = HeaderOf(column);
  if (h == nullptr || h->Shape == 2) return;
  for (std::size_t i = 0; i < h->SubTitle.size(); ++i) {
    if (auto* c = At(f[0], static_cast<std::int64_t>(i))) {
      c->SetPreText(static_cast<std::int64_t>(column), static_cast<std::int64_t>(i), h->SubTitle[i]);
    }
  }
}

void FtTable::CalcColumn(std::size_t column) { CalcColumn(column, nullptr); }

void FtTable::CalcColumn(std::size_t column, HitMask* mask) {
  if (column == 0 || column >= Column.size()) return;
  const auto* h = HeaderOf(column);
  if (h == nullptr || h->Stat == help::tsNo || h->Stat == help::tsCh) return;
  auto& col = Column[column];
  const std::size_t rows = col.size();
  if (rows <= 2) return;
  const std::size_t cells = col.front().size();
  const std::size_t words = (cells + 63) / 64;
  if (mask != nullptr) mask->assign(rows * words, 0);
  std::uint64_t* bits = mask != nullptr ? mask->data() : nullptr;
  if (Footer.size() <= column || Footer[column].size() != kFooterRows) InitFooter(column);
  auto& f = Footer[column];
  // One sweep over the rows in table order, a counter per position.
  struct Counters {
    std::int64_t omission = 0, hits = 0, sum = 0, longest = 0, run = 0, longestRun = 0;
  };
  std::vector<Counters> by(cells);
  for (auto& row : col) {
    const std::size_t n = std::min(cells, row.size());
    for (std::size_t p = 0; p < cells; ++p) {
      auto& k = by[p];
      FtCell* c = p < n ? &row[p] : nullptr;
      const bool hit = c != nullptr && c->Hit();
      if (bits != nullptr) bits[p / 64] |= static_cast<std::uint64_t>(hit) << (p % 64);
      // Without branches: hits fall at random, so a branch would mostly guess wrong.
      const std::int64_t h = hit ? 1 : 0;
      k.run = (k.run + 1) * h;
      k.longestRun = std::max(k.longestRun, k.run);
      k.hits += h;
      k.longest = std::max(k.longest, k.omission * h);
      k.omission = (k.omission + 1) * (1 - h);
      if (c != nullptr) c->SetMissValue(k.omission);
      k.sum += k.omission;
    }
    if (bits != nullptr) bits += words;
  }
  for (std::size_t p = 0; p < cells; ++p) {
    const auto& k = by[p];
    const std::int64_t missRows = static_cast<std::int64_t>(rows) - k.hits;
    const std::int64_t d = missRows >= 2 ? missRows : 1;
    const auto ip = static_cast<std::int64_t>(p);
    if (auto* c = At(f[1], ip)) c->SetMiss(k.hits);
    if (auto* c = At(f[2], ip)) c->SetMiss(k.sum / d);
    if (auto* c = At(f[3], ip)) c->SetMiss(k.longest == 0 ? static_cast<std::int64_t>(rows) : k.longest);
    if (auto* c = At(f[4], ip)) c->SetMiss(k.longestRun);
  }
}

void FtTable::CalcMissLayer(std::size_t column) {
  if (column == 0 || column >= Column.size()) return;
  auto& col = Column[column];
  if (col.empty()) return;
  const std::size_t cells = col.front().size();
  for (std::size_t p = 0; p < cells; ++p) {
    for (auto r = col.rbegin(); r != col.rend(); ++r) {
      FtCell* c = At(*r, static_cast<std::int64_t>(p));
      if (c == nullptr || c->Miss() <= 0) break;
      c->MissLayer();
    }
  }
}

void FtTable::CalcLh(std::size_t column) { CalcLh(column, nullptr); }

void FtTable::CalcLh(std::size_t column, HitMask* given) {
  if (column >= Column.size()) return;
  const auto* h = HeaderOf(column);
  if (h == nullptr || h->Stat != help::tsLh) return;
  auto& col = Column[column];
  if (col.empty()) return;
  const auto rows = static_cast<std::int64_t>(col.size());
  const auto cells = static_cast<std::int64_t>(col.front().size());
  // The hits as one bit mask per row: the passes then visit hits only,
  // without a branch per cell.
  const std::int64_t words = (cells + 63) / 64;
  HitMask own;
  const bool ready = given != nullptr && given->size() == static_cast<std::size_t>(rows * words);
  HitMask& mask = ready ? *given : own;
  if (!ready) mask.assign(static_cast<std::size_t>(rows * words), 0);
  for (std::int64_t j = 0; !ready && j < rows; ++j) {
    const auto& row = col[static_cast<std::size_t>(j)];
    const auto n = std::min<std::int64_t>(cells, static_cast<std::int64_t>(row.size()));
    std::uint64_t* m = &mask[static_cast<std::size_t>(j * words)];
    for (std::int64_t k = 0; k < n; ++k) {
      m[k / 64] |= static_cast<std::uint64_t>(row[static_cast<std::size_t>(k)].Hit()) << (k % 64);
    }
  }
  auto hit = [&](std::int64_t j, std::int64_t k) {
    return j >= 0 && j < rows && k >= 0 && k < cells &&
           ((mask[static_cast<std::size_t>(j * words + k / 64)] >> (k % 64)) & 1u) != 0;
  };
  auto mark = [&](std::int64_t j, std::int64_t k, FtCellStat s) {
    if (auto* c = At(col[static_cast<std::size_t>(j)], k)) c->AddStat(s);
  };
  // Calls f(k) for every set bit of the row's words in w, ascending.
  auto each = [&](const std::uint64_t* w, auto&& f) {
    for (std::int64_t i = 0; i < words; ++i) {
      for (std::uint64_t b = w[i]; b != 0; b &= b - 1) f(i * 64 + std::countr_zero(b));
    }
  };
  // A diagonal chain from (j, k) stepping dk per row.
  auto chain = [&](std::int64_t j, std::int64_t k, std::int64_t dk) {
    std::int64_t n = 1;
    while (hit(j + n, k + n * dk)) ++n;
    if (n < 2) return;
    for (std::int64_t i = 0; i < n; ++i) {
      if (n >= 3) {
        mark(j + i, k + i * dk, help::tsXL);
        mark(j + i, k + i * dk, help::TsZlXl);
      }
      if (i > 0) mark(j + i, k + i * dk, help::tsBh);
    }
  };
  // Per position: the row of its last hit (the omission counter is 0 when
  // that is the row above) and the run counter, which grows only while the
  // cell above is a hit. A run of three or more, ended by a miss, is marked
  // as a vertical repeat at that miss.
  std::vector<std::int64_t> last(static_cast<std::size_t>(cells), -1), run(static_cast<std::size_t>(cells), 0);
  auto endRun = [&](std::int64_t k) {
    auto& rn = run[static_cast<std::size_t>(k)];
    const std::int64_t miss = last[static_cast<std::size_t>(k)] + 1;
    if (rn >= 3) {
      for (std::int64_t r = miss - 1; r >= miss - rn; --r) mark(r, k, help::tsCh);
    }
    rn = 0;
  };
  for (std::int64_t j = 0; j < rows; ++j) {
    const std::uint64_t* w = &mask[static_cast<std::size_t>(j * words)];
    each(w, [&](std::int64_t k) {
      auto& lh = last[static_cast<std::size_t>(k)];
      const bool above = lh == j - 1;  // omission counter 0
      if (!above) endRun(k);
      if (j > 0 && above) mark(j, k, help::tsCh);
      if (hit(j, k - 1)) mark(j, k, help::tsLh);
      if (above) ++run[static_cast<std::size_t>(k)];
      lh = j;
      chain(j, k, 1);
      if (k > 0) chain(j, k, -1);
    });
  }
  for (std::int64_t k = 0; k < cells; ++k) {
    if (last[static_cast<std::size_t>(k)] + 1 < rows) endRun(k);
  }
  // Horizontal runs of three or more with the miss that ends them.
  for (std::int64_t j = 0; j < rows; ++j) {
    std::int64_t start = -1, prev = -2;
    auto close = [&](std::int64_t miss) {
      const std::int64_t count = prev - start + 1;
      if (start >= 0 && count >= 3 && miss < cells) {
        for (std::int64_t k = miss; k >= miss - count; --k) mark(j, k, help::tsZl);
      }
    };
    each(&mask[static_cast<std::size_t>(j * words)], [&](std::int64_t k) {
      if (k != prev + 1) {
        close(prev + 1);
        start = k;
      }
      prev = k;
    });
    close(prev + 1);
  }
  // Hit, miss, hit in one position.
  for (std::int64_t j = 0; j + 2 < rows; ++j) {
    std::vector<std::uint64_t> skip(static_cast<std::size_t>(words));
    for (std::int64_t i = 0; i < words; ++i) {
      skip[static_cast<std::size_t>(i)] = mask[static_cast<std::size_t>(j * words + i)] &
                                          mask[static_cast<std::size_t>((j + 2) * words + i)] &
                                          ~mask[static_cast<std::size_t>((j + 1) * words + i)];
    }
    each(skip.data(), [&](std::int64_t l) { mark(j + 2, l, help::tsTh); });
  }
}

void FtTable::CalcCh(std::size_t column) {
  if (column >= Column.size()) return;
  const auto* h = HeaderOf(column);
  if (h == nullptr || h->Stat != help::tsCh) return;
  auto& col = Column[column];
  for (std::size_t i = 0; i + 1 < col.size(); ++i) {
    const std::size_t n = std::min(col[i].size(), col[i + 1].size());
    for (std::size_t p = 0; p < n; ++p) {
      const auto& a = col[i][p];
      auto& b = col[i + 1][p];
      if (a.Hit() && b.Hit() && a.Text() == b.Text()) b.AddStat(help::tsCh);
    }
  }
}

void FtTable::AppendFooter() {
  for (std::size_t i = 0; i < Footer.size() && i < Column.size(); ++i) {
    for (auto& row : Footer[i]) Column[i].push_back(std::move(row));
  }
  Footer.clear();
}

void FtTable::Finish() {
  Footer.assign(Column.size(), {});
  auto passes = [this](std::size_t i) {
    HitMask mask;
    InitFooter(i);
    CalcColumn(i, &mask);
    CalcMissLayer(i);
    CalcLh(i, &mask);
    CalcCh(i);
  };
  // The passes of one column touch only that column and its footer, so a
  // large table runs its columns on a few threads.
  std::size_t cells = 0;
  for (const auto& col : Column) cells += col.size() * (col.empty() ? 0 : col.front().size());
  const std::size_t threads =
      std::min<std::size_t>({Column.size(), std::max(1u, std::thread::hardware_concurrency()), 8});
  if (cells < (1u << 20) || threads < 2) {
    for (std::size_t i = 0; i < Column.size(); ++i) passes(i);
  } else {
    InParallel(Column.size(), threads, passes);
  }
  AppendFooter();
}

void FtTable::WriteJSON(std::string& out) const {
  // Most cells write about a dozen bytes; growing a string of tens of
  // megabytes by doubling would copy it several times.
  std::size_t cells = 0;
  for (const auto& col : Column) {
    for (const auto& row : col) cells += row.size() + 1;
  }
  out.reserve(out.size() + cells * 17 + 4096);
  out.push_back('{');
  if (Stats) {
    out.append("\"s\":{\"c\":");
    AppendInt(out, Stats->Count);
    out.append(",\"r\":{\"n\":");
    AppendInt(out, Stats->Min);
    out.append(",\"x\":");
    AppendInt(out, Stats->Max);
    out.append("}},");
  }
  out.append("\"c\":[");
  const std::size_t threads = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), 8);
  if (cells < (1u << 20) || threads < 2) {
    ColumnWriter w(&out, nullptr);
    for (std::size_t c = 0; c < Column.size(); ++c) w.Write(Column[c], c > 0);
    w.Flush();
  } else {
    // Large tables: the length of every piece first, then every piece
    // written into its own place of the answer, both on a few threads.
    // Pieces of about the same number of cells keep the threads evenly busy
    // whatever the columns' sizes.
    struct Piece {
      std::size_t column, a, b;
    };
    constexpr std::size_t kPieceCells = 1 << 16;
    std::vector<Piece> pieces;
    for (std::size_t c = 0; c < Column.size(); ++c) {
      const auto& col = Column[c];
      const std::size_t width = std::max<std::size_t>(1, col.empty() ? 1 : col.front().size());
      const std::size_t step = std::max<std::size_t>(1, kPieceCells / width);
      std::size_t a = 0;
      do {
        const std::size_t b = std::min(col.size(), a + step);
        pieces.push_back({c, a, b});
        a = b;
      } while (a < col.size());
    }
    std::vector<std::size_t> at(pieces.size() + 1, 0);
    InParallel(pieces.size(), threads, [&](std::size_t i) {
      const auto& p = pieces[i];
      ColumnWriter w(nullptr, nullptr);
      w.Write(Column[p.column], p.column > 0, p.a, p.b);
      w.Flush();
      at[i + 1] = w.written();
    });
    for (std::size_t i = 0; i < pieces.size(); ++i) at[i + 1] += at[i];
    const std::size_t base = out.size();
    auto fill = [&](char* dst) {
      InParallel(pieces.size(), threads, [&](std::size_t i) {
        const auto& p = pieces[i];
        ColumnWriter w(nullptr, dst + at[i]);
        w.Write(Column[p.column], p.column > 0, p.a, p.b);
        w.Flush();
      });
    };
#if defined(__cpp_lib_string_resize_and_overwrite)
    // The threads write the new bytes first, so no single thread clears and
    // faults in tens of megabytes beforehand.
    out.resize_and_overwrite(base + at.back(), [&](char* d, std::size_t n) {
      fill(d + base);
      return n;
    });
#else
    out.resize(base + at.back());
    fill(out.data() + base);
#endif
  }
  out.push_back(']');
  if (!BarSales.empty()) {
    out.append(",\"v\":{");
    bool first = true;
    for (const auto& [k, list] : BarSales) {
      if (!first) out.push_back(',');
      first = false;
      json::AppendString(out, k, true);
      out.append(":[");
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out.push_back(',');
        out.append("{\"l\":");
        json::AppendString(out, list[i].Label, true);
        out.append(",\"v\":");
        AppendInt(out, list[i].Value);
        out.push_back('}');
      }
      out.push_back(']');
    }
    out.push_back('}');
  }
  out.append(",\"h\":[");
  for (std::size_t i = 0; i < Header.size(); ++i) {
    if (i > 0) out.push_back(',');
    json::Writer hw(out, true);
    Header[i].WriteJSON(hw);
  }
  out.append("]}");
}

std::string FtTable::JSON() const {
  std::string out;
  WriteJSON(out);
  return out;
}

}  // namespace tw::filter::chart
