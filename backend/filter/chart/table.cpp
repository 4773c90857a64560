#include "backend/filter/chart/table.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace tw::filter::chart {

namespace {

// The state numbers in the order of their decimal texts, as maps are written.
constexpr int kStatOrder[] = {0, 1, 10, 11, 12, 13, 14, 15, 16, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr std::string_view kStatKeys[] = {
    "\"0\":true",  "\"1\":true",  "\"2\":true",  "\"3\":true",  "\"4\":true",  "\"5\":true",
    "\"6\":true",  "\"7\":true",  "\"8\":true",  "\"9\":true",  "\"10\":true", "\"11\":true",
    "\"12\":true", "\"13\":true", "\"14\":true", "\"15\":true", "\"16\":true"};

void AppendInt(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// Whether s is plain ASCII that needs no escape.
bool Plain(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&') return false;
  }
  return true;
}

// Cell texts are mostly digits and CJK: plain ASCII that needs no escape is
// copied as it is, anything else goes through the full string writer.
void AppendText(std::string& out, std::string_view s) {
  if (!Plain(s)) {
    json::AppendString(out, s, true);
    return;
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
  stat_ &= ~(kLong | kEscape);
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
    stat_ = Plain(text) ? stat_ & ~kEscape : stat_ | kEscape;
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

// The keys of "s" fall in three runs by their text order, "0" "1", then
// "10" … "16", then "2" … "9": for every subset of a run's states its keys,
// each after a comma, so a cell's states are written in three copies
// instead of a loop over its bits.
struct KeyRun {
  std::uint8_t len = 0;
  char text[79] = {};
};

template <int From, int Count>
constexpr std::array<KeyRun, (1u << Count)> MakeRuns() {
  std::array<KeyRun, (1u << Count)> t{};
  for (unsigned m = 0; m < (1u << Count); ++m) {
    std::size_t n = 0;
    for (int b = 0; b < Count; ++b) {
      if (((m >> b) & 1u) == 0) continue;
      t[m].text[n++] = ',';
      for (char ch : kStatKeys[From + b]) t[m].text[n++] = ch;
    }
    t[m].len = static_cast<std::uint8_t>(n);
  }
  return t;
}
constexpr auto kRunLow = MakeRuns<0, 2>();
constexpr auto kRunTen = MakeRuns<10, 7>();
constexpr auto kRunMid = MakeRuns<2, 8>();

const KeyRun& RunLow(std::uint32_t stats) { return kRunLow[stats & 3u]; }
const KeyRun& RunTen(std::uint32_t stats) { return kRunTen[(stats >> 10) & 127u]; }
const KeyRun& RunMid(std::uint32_t stats) { return kRunMid[(stats >> 2) & 255u]; }

// A fixed-size copy for the common short run; longer runs (four or more
// states of one run) copy the rest.
char* PutRun(char* p, const KeyRun& r) {
  std::memcpy(p, r.text, 32);
  if (r.len > 32) std::memcpy(p + 32, r.text + 32, r.len - 32u);
  return p + r.len;
}

constexpr char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// v in decimal; below 100, as most omissions and counts are, without a
// branch on its length.
char* PutInt(char* p, std::int32_t v) {
  if (static_cast<std::uint32_t>(v) < 100) {
    const char* d = kTwoDigits + 2 * v;
    const bool one = v < 10;
    p[0] = d[one ? 1 : 0];
    p[1] = d[1];
    return p + 2 - (one ? 1 : 0);
  }
  return std::to_chars(p, p + 12, v).ptr;
}

// Decimal length of v, sign included, by comparisons: no division per digit.
std::size_t Digits(std::int32_t v) {
  const auto u = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  std::size_t n = 1 + (u >= 10) + (u >= 100) + (u >= 1000) + (u >= 10000) + (u >= 100000) + (u >= 1000000) +
                  (u >= 10000000) + (u >= 100000000) + (u >= 1000000000);
  return n + (v < 0);
}

}  // namespace

// The cells of a large table fall at random between a few forms, so the
// writer keeps to one branch on the form and writes every member of the
// general form with a leading comma, stepping over it when the member is
// empty; the first comma becomes the opening brace.
char* FtCell::WriteFast(char* p) const {
  if ((stat_ & (kStatMask | kLong)) != 0 || buf_[kInline] != 0 || count_ != 0) return WriteMembers(p);
  if (miss_ == 0) {
    std::memcpy(p, "{}", 2);
    return p + 2;
  }
  std::memcpy(p, "{\"m\":", 5);
  p = PutInt(p + 5, miss_);
  *p = '}';
  return p + 1;
}

char* FtCell::WriteMembers(char* p) const {
  if ((stat_ & (kLong | kEscape)) != 0) return nullptr;
  const std::uint32_t stats = Stats();
  const auto len = static_cast<std::size_t>(buf_[kInline]);
  char* q = p;
  if (stats != 0) {
    std::memcpy(q, ",\"s\":", 5);
    char* s = PutRun(q + 5, RunLow(stats));
    s = PutRun(s, RunTen(stats));
    s = PutRun(s, RunMid(stats));
    q[5] = '{';
    *s = '}';
    q = s + 1;
  }
  std::memcpy(q, ",\"t\":\"", 6);
  std::memcpy(q + 6, buf_, 8);
  q[6 + len] = '"';
  q += len != 0 ? 7 + len : 0;
  std::memcpy(q, ",\"m\":", 5);
  char* e = PutInt(q + 5, miss_);
  q = miss_ != 0 ? e : q;
  std::memcpy(q, ",\"c\":", 5);
  e = PutInt(q + 5, count_);
  q = count_ != 0 ? e : q;
  *p = '{';
  *q = '}';
  return q + 1;
}

std::size_t FtCell::FastSize() const {
  if ((stat_ & (kLong | kEscape)) != 0) return 0;
  const std::uint32_t stats = Stats();
  const auto len = static_cast<std::size_t>(buf_[kInline]);
  // Each member with its leading comma, as WriteFast counts them, and "}".
  const std::size_t s = 6 + RunLow(stats).len + RunTen(stats).len + RunMid(stats).len;
  const std::size_t n = (stats != 0 ? s : 0) + (len != 0 ? 7 + len : 0) + (miss_ != 0 ? 5 + Digits(miss_) : 0) +
                        (count_ != 0 ? 5 + Digits(count_) : 0);
  return n == 0 ? 2 : n + 1;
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

// Asks for a row's cells ahead of a sweep: rows lie apart in memory, so
// the processor's own prefetching starts over at every row and a sweep
// would wait on memory at each.
void Prefetch(const FtRow& row) {
  const char* b = reinterpret_cast<const char*>(row.data());
  const char* e = b + row.size() * sizeof(FtCell);
  for (; b < e; b += 64) __builtin_prefetch(b, 1, 3);
}

// The pages of [b, e) faulted in now, so that the thread writing them later
// does not stop at every page. Only a hint: where the system refuses, the
// pages fault in when written.
void Prefault(char* b, char* e) {
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto lo = (reinterpret_cast<std::uintptr_t>(b) + page - 1) & ~(page - 1);
  const auto hi = reinterpret_cast<std::uintptr_t>(e) & ~(page - 1);
  if (hi <= lo) return;
#ifdef MADV_POPULATE_WRITE
  madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_POPULATE_WRITE);
#endif
}

// Writes rows of columns through a block, so the common cell costs no call
// into a string. Given a string, the block goes there whenever it fills;
// without one the block grows and holds all that was written.
class ColumnWriter {
 public:
  explicit ColumnWriter(std::string* out) : out_(out) { Grow(kBlock); }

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
      if (r + 2 < b) Prefetch(col[r + 2]);
      Room(2);
      if (r > 0) *p_++ = ',';
      *p_++ = '[';
      const auto& row = col[r];
      for (std::size_t k = 0; k < row.size(); ++k) {
        Room(FtCell::kMaxFast + 1);
        if (k > 0) *p_++ = ',';
        if (char* e = row[k].WriteFast(p_)) {
          p_ = e;
        } else {
          slow_.clear();
          row[k].WriteJSON(slow_);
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
    if (out_ != nullptr) out_->append(block_.get(), Used());
    p_ = block_.get();
  }
  // What the block holds.
  std::string_view Text() const { return {block_.get(), Used()}; }

 private:
  static constexpr std::size_t kBlock = 3 << 16;

  std::size_t Used() const { return static_cast<std::size_t>(p_ - block_.get()); }
  void Grow(std::size_t n) {
    // Not value-initialised: every byte is written before it is read.
    std::unique_ptr<char[]> b(new char[n]);
    const std::size_t used = block_ ? Used() : 0;
    if (used != 0) std::memcpy(b.get(), block_.get(), used);
    block_ = std::move(b);
    p_ = block_.get() + used;
    end_ = block_.get() + n;
  }
  void Room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - p_) >= n) return;
    if (out_ != nullptr) {
      Flush();
    } else {
      Grow(2 * static_cast<std::size_t>(end_ - block_.get()) + n);
    }
  }
  void Put(const char* b, std::size_t n) {
    Room(n);
    if (static_cast<std::size_t>(end_ - p_) < n) {
      out_->append(b, n);  // longer than a whole block
      return;
    }
    std::memcpy(p_, b, n);
    p_ += n;
  }

  std::string* out_;
  std::unique_ptr<char[]> block_;
  char* p_ = nullptr;
  char* end_ = nullptr;
  std::string slow_;
};

// The length a row writes, with the comma before it.
std::size_t RowSize(const FtRow& row, std::string& slow) {
  std::size_t n = 3 + (row.empty() ? 0 : row.size() - 1);
  for (const auto& cell : row) {
    std::size_t k = cell.FastSize();
    if (k == 0) {
      slow.clear();
      cell.WriteJSON(slow);
      k = slow.size();
    }
    n += k;
  }
  return n;
}

// About the length of the columns' text, from every 64th row.
std::size_t SampledSize(const std::vector<FtColumn>& columns) {
  constexpr std::size_t kEvery = 64;
  std::string slow;
  std::size_t total = 0;
  for (const auto& col : columns) {
    std::size_t bytes = 0, rows = 0;
    for (std::size_t r = 0; r < col.size(); r += kEvery, ++rows) bytes += RowSize(col[r], slow);
    total += 3 + (rows == 0 ? 0 : bytes * col.size() / rows);
  }
  return total;
}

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

void FtTable::CalcColumn(std::size_t column) { CalcColumn(column, nullptr, false); }

namespace {

// Row masks of many words shifted by s (1 or 2) bits: Up moves bit k to
// k + s, Down moves bit k + s to k.
void Up(const std::uint64_t* x, std::size_t words, unsigned s, std::uint64_t* out) {
  for (std::size_t i = 0; i < words; ++i) out[i] = (x[i] << s) | (i > 0 ? x[i - 1] >> (64 - s) : 0);
}
void Down(const std::uint64_t* x, std::size_t words, unsigned s, std::uint64_t* out) {
  for (std::size_t i = 0; i < words; ++i) out[i] = (x[i] >> s) | (i + 1 < words ? x[i + 1] << (64 - s) : 0);
}

bool Bit(const std::uint64_t* x, std::size_t k) { return ((x[k / 64] >> (k % 64)) & 1u) != 0; }

// The run marks of row r from the hits of rows r − 2 to r + 2 (h[0] to
// h[4], all zero outside the table), as CalcLh sets them: out holds eight
// words per row word, one per state from tsLh on.
void RowMarks(const std::uint64_t* const h[5], std::size_t words, std::size_t cells, std::uint64_t* out,
              std::vector<std::uint64_t>& tmp) {
  constexpr FtCellStat kFirst = help::tsLh;
  tmp.assign(words * 12, 0);
  std::uint64_t* upA1 = tmp.data();  // hit(r − 1, k − 1)
  std::uint64_t* upA2 = upA1 + words;  // hit(r − 2, k − 2)
  std::uint64_t* dnB1 = upA2 + words;  // hit(r + 1, k + 1)
  std::uint64_t* dnB2 = dnB1 + words;  // hit(r + 2, k + 2)
  std::uint64_t* dnA1 = dnB2 + words;  // hit(r − 1, k + 1)
  std::uint64_t* dnA2 = dnA1 + words;  // hit(r − 2, k + 2)
  std::uint64_t* upB1 = dnA2 + words;  // hit(r + 1, k − 1)
  std::uint64_t* upB2 = upB1 + words;  // hit(r + 2, k − 2)
  std::uint64_t* left = upB2 + words;  // hit(r, k − 1)
  std::uint64_t* r1 = left + words;    // hit(r, k + 1)
  std::uint64_t* r2 = r1 + words;      // hit(r, k + 2)
  std::uint64_t* run = r2 + words;     // horizontal runs of three or more
  const std::uint64_t* x = h[2];
  Up(h[1], words, 1, upA1);
  Up(h[0], words, 2, upA2);
  Down(h[3], words, 1, dnB1);
  Down(h[4], words, 2, dnB2);
  Down(h[1], words, 1, dnA1);
  Down(h[0], words, 2, dnA2);
  Up(h[3], words, 1, upB1);
  Up(h[4], words, 2, upB2);
  Up(x, words, 1, left);
  Down(x, words, 1, r1);
  Down(x, words, 2, r2);
  // Starts of three hits in a row, widened to the whole run.
  for (std::size_t i = 0; i < words; ++i) run[i] = x[i] & r1[i] & r2[i];
  Up(run, words, 1, r1);
  Up(run, words, 2, r2);
  for (std::size_t i = 0; i < words; ++i) run[i] |= r1[i] | r2[i];
  // A run that reaches the row's last cell is not marked.
  if (cells > 0 && Bit(x, cells - 1)) {
    for (std::size_t k = cells; k > 0 && Bit(x, k - 1); --k) run[(k - 1) / 64] &= ~(std::uint64_t{1} << ((k - 1) % 64));
  }
  Up(run, words, 1, r1);  // the miss that ends each run
  for (std::size_t i = 0; i < words; ++i) {
    std::uint64_t* m = out + i * 8;
    const std::uint64_t diag = ((upA1[i] & upA2[i]) | (upA1[i] & dnB1[i]) | (dnB1[i] & dnB2[i])) |
                               ((dnA1[i] & dnA2[i]) | (dnA1[i] & upB1[i]) | (upB1[i] & upB2[i]));
    m[help::tsLh - kFirst] = x[i] & left[i];
    m[help::tsZl - kFirst] = run[i] | (r1[i] & ~x[i]);
    m[help::tsXL - kFirst] = x[i] & diag;
    m[help::tsCh - kFirst] = x[i] & h[1][i];
    m[help::tsBh - kFirst] = x[i] & (upA1[i] | dnA1[i]);
    m[help::tsTh - kFirst] = x[i] & h[0][i] & ~h[1][i];
    m[help::TsZlXl - kFirst] = x[i] & diag;
    m[7] = 0;
  }
  // Bits past the last cell come only from shifts: drop them.
  if (cells % 64 != 0) {
    const std::uint64_t keep = (std::uint64_t{1} << (cells % 64)) - 1;
    for (int s = 0; s < 8; ++s) out[(words - 1) * 8 + static_cast<std::size_t>(s)] &= keep;
  }
}

// The marks of one row onto its cells.
void ApplyMarks(const std::uint64_t* marks, std::size_t words, FtRow& row) {
  constexpr FtCellStat kFirst = help::tsLh;
  const std::size_t n = row.size();
  for (std::size_t i = 0; i < words; ++i) {
    const std::uint64_t* m = marks + i * 8;
    const std::uint64_t any = m[0] | m[1] | m[2] | m[3] | m[4] | m[5] | m[6];
    for (std::uint64_t b = any; b != 0; b &= b - 1) {
      const int bit = std::countr_zero(b);
      const std::size_t k = i * 64 + static_cast<std::size_t>(bit);
      if (k >= n) break;  // a mark outside a short row
      std::uint32_t add = 0;
      for (int s = 0; s < 7; ++s) add |= static_cast<std::uint32_t>((m[s] >> bit) & 1u) << (kFirst + s);
      row[k].AddStats(add);
    }
  }
}

}  // namespace

void FtTable::CalcColumn(std::size_t column, HitMask* mask, bool lh) {
  if (column == 0 || column >= Column.size()) return;
  const auto* h = HeaderOf(column);
  if (h == nullptr || h->Stat == help::tsNo || h->Stat == help::tsCh) return;
  auto& col = Column[column];
  const std::size_t rows = col.size();
  if (rows <= 2) return;
  const std::size_t cells = col.front().size();
  const std::size_t words = (cells + 63) / 64;
  HitMask own;
  HitMask& bits = mask != nullptr ? *mask : own;
  bits.assign(rows * words, 0);
  if (Footer.size() <= column || Footer[column].size() != kFooterRows) InitFooter(column);
  auto& f = Footer[column];
  // One sweep over the rows in table order, a counter per position. With
  // the run marks, a row is finished two rows behind the one whose hits are
  // read, as its marks look two rows ahead; the row is still in the cache
  // then, so the sweep reads each cell from memory once.
  struct Counters {
    std::int64_t omission = 0, hits = 0, sum = 0, longest = 0, run = 0, longestRun = 0;
  };
  std::vector<Counters> by(cells);
  const std::vector<std::uint64_t> none(words, 0);
  std::vector<std::uint64_t> marks(lh ? words * 8 : 0), tmp;
  const std::size_t lag = lh ? 2 : 0;
  auto hitsOf = [&](std::size_t r, std::size_t back) -> const std::uint64_t* {
    return r >= back && r - back < rows ? &bits[(r - back) * words] : none.data();
  };
  for (std::size_t j = 0; j < rows + lag; ++j) {
    if (j < rows) {
      if (j + 2 < rows) Prefetch(col[j + 2]);
      const auto& row = col[j];
      const std::size_t n = std::min(cells, row.size());
      std::uint64_t* w = &bits[j * words];
      for (std::size_t p = 0; p < n; ++p) w[p / 64] |= static_cast<std::uint64_t>(row[p].Hit()) << (p % 64);
    }
    if (j < lag) continue;
    const std::size_t r = j - lag;
    auto& row = col[r];
    const std::size_t n = std::min(cells, row.size());
    const std::uint64_t* w = &bits[r * words];
    for (std::size_t p = 0; p < cells; ++p) {
      auto& k = by[p];
      // Without branches: hits fall at random, so a branch would mostly guess wrong.
      const auto hit = static_cast<std::int64_t>((w[p / 64] >> (p % 64)) & 1u);
      k.run = (k.run + 1) * hit;
      k.longestRun = std::max(k.longestRun, k.run);
      k.hits += hit;
      k.longest = std::max(k.longest, k.omission * hit);
      k.omission = (k.omission + 1) * (1 - hit);
      if (p < n) row[p].SetMissValue(k.omission);
      k.sum += k.omission;
    }
    if (lh) {
      const std::uint64_t* near[5] = {hitsOf(r, 2), hitsOf(r, 1), w, hitsOf(r + 1, 0), hitsOf(r + 2, 0)};
      RowMarks(near, words, cells, marks.data(), tmp);
      ApplyMarks(marks.data(), words, row);
    }
  }
  if (lh) {
    // A vertical run from the first row, of three or more and ended by a
    // miss, is marked in the first row too (further down, every hit under
    // a hit is marked already).
    for (std::size_t p = 0; p < cells; ++p) {
      if (!Bit(&bits[0], p)) continue;
      std::size_t len = 1;
      while (len < rows && Bit(&bits[len * words], p)) ++len;
      if (len >= 3 && len < rows) col[0][p].AddStat(help::tsCh);
    }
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
  // The marks go to bit masks first, eight words per row word (states 4 to
  // 10, one word each), and onto the cells in one sweep at the end: marking
  // cells directly would reach into rows long out of the cache.
  constexpr FtCellStat kFirst = help::tsLh;
  static_assert(help::tsZl == kFirst + 1 && help::tsXL == kFirst + 2 && help::tsCh == kFirst + 3 &&
                help::tsBh == kFirst + 4 && help::tsTh == kFirst + 5 && help::TsZlXl == kFirst + 6);
  std::vector<std::uint64_t> marks(static_cast<std::size_t>(rows * words * 8), 0);
  auto mark = [&](std::int64_t j, std::int64_t k, FtCellStat s) {
    if (k < 0 || k >= cells) return;
    marks[static_cast<std::size_t>((j * words + k / 64) * 8 + (s - kFirst))] |= std::uint64_t{1} << (k % 64);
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
    for (std::int64_t i = 0; i < words; ++i) {
      marks[static_cast<std::size_t>(((j + 2) * words + i) * 8 + (help::tsTh - kFirst))] |=
          mask[static_cast<std::size_t>(j * words + i)] & mask[static_cast<std::size_t>((j + 2) * words + i)] &
          ~mask[static_cast<std::size_t>((j + 1) * words + i)];
    }
  }
  for (std::int64_t j = 0; j < rows; ++j) {
    if (j + 2 < rows) Prefetch(col[static_cast<std::size_t>(j + 2)]);
    ApplyMarks(&marks[static_cast<std::size_t>(j * words * 8)], static_cast<std::size_t>(words),
               col[static_cast<std::size_t>(j)]);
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
    // A column with both the statistics and the run marks gets them in one
    // sweep; the run pass then finds nothing left to do.
    const auto* h = HeaderOf(i);
    const bool both = i != 0 && h != nullptr && h->Stat == help::tsLh && Column[i].size() > 2;
    CalcColumn(i, &mask, both);
    CalcMissLayer(i);
    if (!both) CalcLh(i, &mask);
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

void FtTable::WriteLarge(std::string& out, std::size_t estimate, std::size_t threads) const {
  // Pieces of about the same number of cells, written on a few threads,
  // each into a buffer of its own, and appended here in order as soon as
  // each is done. Appending writes each byte of the answer once (no zero
  // fill, no pass to measure it first), and only a window of pieces runs
  // ahead of the appends, so the buffers stay small. The answer's pages are
  // faulted in on the threads first: one thread faulting tens of megabytes
  // in page by page takes longer than writing them.
  struct Piece {
    std::size_t column, a, b;
  };
  constexpr std::size_t kPieceCells = 1 << 13;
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
  constexpr std::size_t kFaultChunk = std::size_t{4} << 20;
  char* const faultFrom = out.data() + out.size();
  const std::size_t faultBytes = std::min(estimate, out.capacity() - out.size());
  const std::size_t faults = (faultBytes + kFaultChunk - 1) / kFaultChunk;
  std::atomic<std::size_t> nextFault{0};
  auto prefault = [&] {
    for (std::size_t i; (i = nextFault.fetch_add(1)) < faults;) {
      Prefault(faultFrom + i * kFaultChunk, faultFrom + std::min(faultBytes, (i + 1) * kFaultChunk));
    }
  };

  const std::size_t workers = threads - 1, window = 4 * workers;
  std::vector<ColumnWriter> slots;
  slots.reserve(window);
  for (std::size_t i = 0; i < window; ++i) slots.emplace_back(nullptr);
  std::mutex m;
  std::condition_variable done, freed;
  std::vector<char> ready(window, 0);  // under m, as are next and appended
  std::size_t next = 0, appended = 0;
  auto work = [&] {
    prefault();
    for (;;) {
      std::size_t i;
      {
        std::unique_lock lock(m);
        freed.wait(lock, [&] { return next >= pieces.size() || next < appended + window; });
        if (next >= pieces.size()) return;
        i = next++;
      }
      // The slot is this piece's alone until it is appended.
      auto& w = slots[i % window];
      const auto& p = pieces[i];
      w.Flush();
      w.Write(Column[p.column], p.column > 0, p.a, p.b);
      {
        std::lock_guard lock(m);
        ready[i % window] = 1;
      }
      done.notify_one();
    }
  };
  std::vector<std::thread> pool;
  for (std::size_t t = 0; t < workers; ++t) pool.emplace_back(work);
  prefault();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    {
      std::unique_lock lock(m);
      done.wait(lock, [&] { return ready[i % window] != 0; });
    }
    const std::string_view text = slots[i % window].Text();
    if (out.capacity() - out.size() < text.size()) {
      // Longer than measured: room for the rest at this piece's length.
      out.reserve(out.size() + text.size() * (pieces.size() - i) + 4096);
    }
    out.append(text);
    {
      std::lock_guard lock(m);
      ready[i % window] = 0;
      appended = i + 1;
    }
    freed.notify_one();
  }
  freed.notify_all();
  for (auto& t : pool) t.join();
}

void FtTable::WriteJSON(std::string& out) const {
  std::size_t cells = 0;
  for (const auto& col : Column) {
    for (const auto& row : col) cells += row.size() + 1;
  }
  const std::size_t threads = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), 8);
  const bool large = cells >= (1u << 20) && threads >= 2;
  // Growing a string of tens of megabytes by doubling would copy it several
  // times: most cells write about a dozen bytes, and a large table is
  // measured on a sample of its rows.
  const std::size_t columns = large ? SampledSize(Column) : cells * 17;
  out.reserve(out.size() + columns + columns / 32 + 4096);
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
  if (!large) {
    ColumnWriter w(&out);
    for (std::size_t c = 0; c < Column.size(); ++c) w.Write(Column[c], c > 0);
    w.Flush();
  } else {
    WriteLarge(out, columns, threads);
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
