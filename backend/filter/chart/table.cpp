#include "backend/filter/chart/table.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace tw::filter::chart {

namespace {

// The state numbers in the order of their decimal texts, as maps are written.
constexpr int kStatOrder[] = {0, 1, 10, 11, 12, 13, 14, 15, 16, 2, 3, 4, 5, 6, 7, 8, 9};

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

FtCell::FtCell(const FtCell& o) : stat_(o.stat_), miss_(o.miss_), count_(o.count_), len_(o.len_) {
  if (o.len_ == kLong) {
    Extra* e = new Extra(*o.extra());
    std::memcpy(buf_, &e, sizeof e);
  } else {
    std::memcpy(buf_, o.buf_, sizeof buf_);
  }
}

FtCell::FtCell(FtCell&& o) noexcept : stat_(o.stat_), miss_(o.miss_), count_(o.count_), len_(o.len_) {
  std::memcpy(buf_, o.buf_, sizeof buf_);
  o.len_ = 0;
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
    len_ = o.len_;
    std::memcpy(buf_, o.buf_, sizeof buf_);
    o.len_ = 0;
  }
  return *this;
}

void FtCell::Free() {
  if (len_ == kLong) delete extra();
  len_ = 0;
}

FtCell::Extra& FtCell::Long() {
  if (len_ == kLong) return *extra();
  Extra* e = new Extra{std::string(buf_, len_), {}, {}};
  std::memcpy(buf_, &e, sizeof e);
  len_ = kLong;
  return *e;
}

std::string_view FtCell::Text() const {
  if (len_ == kLong) return extra()->text;
  return {buf_, len_};
}
std::string_view FtCell::Tooltip() const { return len_ == kLong ? std::string_view(extra()->tooltip) : ""; }
std::string_view FtCell::ID() const { return len_ == kLong ? std::string_view(extra()->id) : ""; }

void FtCell::SetTextOnly(std::string_view text) {
  if (len_ == kLong) {
    extra()->text = text;
  } else if (text.size() <= kInline) {
    std::memcpy(buf_, text.data(), text.size());
    len_ = static_cast<std::uint8_t>(text.size());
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
  out.push_back('{');
  bool first = true;
  auto key = [&](const char* k) {
    if (!first) out.push_back(',');
    first = false;
    out.append(k);
  };
  if (Stats() != 0) {
    key("\"s\":{");
    bool inner = true;
    for (int s : kStatOrder) {
      if (!Has(s)) continue;
      if (!inner) out.push_back(',');
      inner = false;
      out.push_back('"');
      AppendInt(out, s);
      out.append("\":true");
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

// ---- tables ----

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

void FtTable::CalcColumn(std::size_t column) {
  if (column == 0 || column >= Column.size()) return;
  const auto* h = HeaderOf(column);
  if (h == nullptr || h->Stat == help::tsNo || h->Stat == help::tsCh) return;
  auto& col = Column[column];
  const std::size_t rows = col.size();
  if (rows <= 2) return;
  const std::size_t cells = col.front().size();
  if (Footer.size() <= column || Footer[column].size() != kFooterRows) InitFooter(column);
  auto& f = Footer[column];
  for (std::size_t p = 0; p < cells; ++p) {
    std::int64_t omission = 0, hits = 0, sum = 0, longest = 0, run = 0, longestRun = 0;
    for (auto& row : col) {
      FtCell* c = At(row, static_cast<std::int64_t>(p));
      if (c != nullptr && c->Hit()) {
        ++run;
        longestRun = std::max(longestRun, run);
        ++hits;
        longest = std::max(longest, omission);
        omission = 0;
      } else {
        ++omission;
        run = 0;
      }
      if (c != nullptr) c->SetMissValue(omission);
      sum += omission;
    }
    const std::int64_t missRows = static_cast<std::int64_t>(rows) - hits;
    const std::int64_t d = missRows >= 2 ? missRows : 1;
    const auto ip = static_cast<std::int64_t>(p);
    if (auto* c = At(f[1], ip)) c->SetMiss(hits);
    if (auto* c = At(f[2], ip)) c->SetMiss(sum / d);
    if (auto* c = At(f[3], ip)) c->SetMiss(longest == 0 ? static_cast<std::int64_t>(rows) : longest);
    if (auto* c = At(f[4], ip)) c->SetMiss(longestRun);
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

void FtTable::CalcLh(std::size_t column) {
  if (column >= Column.size()) return;
  const auto* h = HeaderOf(column);
  if (h == nullptr || h->Stat != help::tsLh) return;
  auto& col = Column[column];
  if (col.empty()) return;
  const auto rows = static_cast<std::int64_t>(col.size());
  const auto cells = static_cast<std::int64_t>(col.front().size());
  auto cell = [&](std::int64_t j, std::int64_t k) -> FtCell* {
    return j >= 0 && j < rows && k < cells ? At(col[static_cast<std::size_t>(j)], k) : nullptr;
  };
  auto hit = [&](std::int64_t j, std::int64_t k) {
    const FtCell* c = cell(j, k);
    return c != nullptr && c->Hit();
  };
  auto mark = [&](std::int64_t j, std::int64_t k, FtCellStat s) {
    if (auto* c = cell(j, k)) c->AddStat(s);
  };
  // Marks a diagonal chain from (j, k) stepping dk per row.
  auto chain = [&](std::int64_t j, std::int64_t k, std::int64_t dk) {
    std::int64_t n = 1;
    while (hit(j + n, k + n * dk)) ++n;
    for (std::int64_t i = 0; i < n; ++i) {
      if (n >= 3) {
        mark(j + i, k + i * dk, help::tsXL);
        mark(j + i, k + i * dk, help::TsZlXl);
      }
      if (n >= 2 && i > 0) mark(j + i, k + i * dk, help::tsBh);
    }
  };
  std::vector<std::int64_t> omission(static_cast<std::size_t>(cells), 0), run(static_cast<std::size_t>(cells), 0);
  for (std::int64_t j = 0; j < rows; ++j) {
    for (std::int64_t k = 0; k < cells; ++k) {
      auto& om = omission[static_cast<std::size_t>(k)];
      auto& rn = run[static_cast<std::size_t>(k)];
      if (hit(j, k)) {
        if (j > 0 && om == 0) mark(j, k, help::tsCh);
        if (hit(j, k - 1)) mark(j, k, help::tsLh);
        if (om == 0) ++rn;
        om = 0;
        chain(j, k, 1);
        if (k > 0) chain(j, k, -1);
      } else {
        ++om;
        if (rn >= 3) {
          for (std::int64_t r = j - 1; r >= j - rn; --r) mark(r, k, help::tsCh);
        }
        rn = 0;
      }
    }
  }
  for (std::int64_t j = 0; j < rows; ++j) {
    std::int64_t count = 0;
    for (std::int64_t m = 0; m < cells; ++m) {
      if (hit(j, m)) {
        ++count;
        continue;
      }
      if (count >= 3) {
        for (std::int64_t k = m; k >= m - count; --k) mark(j, k, help::tsZl);
      }
      count = 0;
    }
  }
  for (std::int64_t j = 0; j + 2 < rows; ++j) {
    for (std::int64_t l = 0; l < cells; ++l) {
      if (hit(j, l) && hit(j + 2, l) && !hit(j + 1, l)) mark(j + 2, l, help::tsTh);
    }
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
  for (std::size_t i = 0; i < Column.size(); ++i) {
    InitFooter(i);
    CalcColumn(i);
    CalcMissLayer(i);
    CalcLh(i);
    CalcCh(i);
  }
  AppendFooter();
}

void FtTable::WriteJSON(std::string& out) const {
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
  for (std::size_t c = 0; c < Column.size(); ++c) {
    if (c > 0) out.push_back(',');
    out.push_back('[');
    for (std::size_t r = 0; r < Column[c].size(); ++r) {
      if (r > 0) out.push_back(',');
      out.push_back('[');
      const auto& row = Column[c][r];
      for (std::size_t k = 0; k < row.size(); ++k) {
        if (k > 0) out.push_back(',');
        row[k].WriteJSON(out);
      }
      out.push_back(']');
    }
    out.push_back(']');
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
