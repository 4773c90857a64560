#include "backend/filter/utils/jc/code.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <unordered_set>

#include "libs/utils/parseint.h"
#include "libs/utils/quote.h"
#include "libs/utils/trim.h"

namespace tw::filter::utils::jc {

namespace {

using libs::utils::ParseInt;
using libs::utils::Quote;
using libs::utils::TrimSpace;

constexpr const char* kNames[] = {"", "SPF", "RSP", "BQC", "CBF", "JQS", "SXP",
                                  "DXF", "RSF", "SFC", "SF", "ZHH", "LHH"};

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

// A small bounded free list: a burst of large tickets must not pin memory.
class ItemPool {
 public:
  ItemPtr Take() {
    {
      std::lock_guard lock(mu_);
      if (!free_.empty()) {
        ItemPtr p = std::move(free_.back());
        free_.pop_back();
        return p;
      }
    }
    return std::make_unique<Item>();
  }
  void Put(ItemPtr p) {
    if (!p) return;
    p->Reset();
    std::lock_guard lock(mu_);
    if (free_.size() < kMax) free_.push_back(std::move(p));
  }

 private:
  static constexpr std::size_t kMax = 4096;
  std::mutex mu_;
  std::vector<ItemPtr> free_;
};

ItemPool& Pool() {
  static auto* p = new ItemPool;  // never destroyed: tickets may outlive static destruction order
  return *p;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

int CurrentCentury() {
  const auto now = std::chrono::system_clock::now();
  const std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(now)};
  return static_cast<int>(ymd.year()) / 100;
}

}  // namespace

std::vector<std::string_view> Fields(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(sep, from);
    if (at == std::string_view::npos) {
      out.push_back(text.substr(from));
      return out;
    }
    out.push_back(text.substr(from, at - from));
    from = at + 1;
  }
}

// Plays are looked up by length and first letter: Scanner reads every
// ticket of a filter request through this.
CodeType ParseCodeType(std::string_view name) {
  if (name.size() == 2) return name == "SF" ? kSF : kNone;
  if (name.size() != 3) return kNone;
  switch (name[0]) {
    case 'S':
      if (name == "SPF") return kSPF;
      if (name == "SXP") return kSXP;
      if (name == "SFC") return kSFC;
      return kNone;
    case 'R':
      if (name == "RSP") return kRSP;
      if (name == "RSF") return kRSF;
      return kNone;
    case 'B': return name == "BQC" ? kBQC : kNone;
    case 'C': return name == "CBF" ? kCBF : kNone;
    case 'J': return name == "JQS" ? kJQS : kNone;
    case 'D': return name == "DXF" ? kDXF : kNone;
    case 'Z': return name == "ZHH" ? kZHH : kNone;
    case 'L': return name == "LHH" ? kLHH : kNone;
    default: return kNone;
  }
}

std::string String(CodeType t) {
  if (t >= 0 && t <= kLHH) return kNames[t];
  return std::to_string(static_cast<std::int64_t>(t));
}

// ---- Item ----

tw::Error Item::Unmarshal(std::string_view text) {
  const auto parts = Fields(text, '=');
  if (parts.size() < 2) return tw::Error("无效格式:" + std::string(text));
  Code.clear();
  for (auto o : Fields(parts[1], '/')) Code.emplace_back(o);
  const std::string_view head = parts[0];
  const std::size_t dash = head.find('-', 1);
  if (!head.empty() && dash != std::string_view::npos) {
    const auto names = Fields(head, '-');
    Key = std::string(names[0]);
    Type = ParseCodeType(names[1]);
  } else {
    Key = std::string(head);
  }
  return {};
}

std::string Item::String() const { return Text(kNone); }

std::string Item::Text(CodeType play) const {
  std::string out = Key;
  if (Type != kNone && Type != play) {
    out += '-';
    out += jc::String(Type);
  }
  out += '=';
  out += Join(Code, "/");
  return out;
}

std::int64_t Item::ID() const {
  if (Key.size() < 6) return 0;
  auto n = ParseInt(std::string_view(Key).substr(6));
  return n ? *n : 0;
}

int Item::Weak() const {
  if (Key.size() < 6) return 0;
  for (std::size_t i = 0; i < 6; ++i) {
    if (Key[i] < '0' || Key[i] > '9') return 0;
  }
  auto two = [&](std::size_t i) { return (Key[i] - '0') * 10 + (Key[i + 1] - '0'); };
  const int year = CurrentCentury() * 100 + two(0);
  const int month = two(2);
  const int day = two(4);
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return 0;
  const int last = kDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
  if (day > last) return 0;
  // 1970-01-01 was a Thursday.
  const std::int64_t days = DaysFromCivil(year, month, day);
  return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

void Item::Reset() {
  Key.clear();
  Code.clear();
  Type = kNone;
}

// ---- Pass ----

tw::Error Pass::Unmarshal(std::string_view text) {
  X = Y = 1;
  if (text.empty()) return tw::Error("空串关方式");
  const auto parts = Fields(text, '*');
  if (parts.size() != 2) return tw::Error("无效串关格式: " + Quote(text) + " (应为 X*Y 格式)");
  auto x = ParseInt(TrimSpace(parts[0]));
  if (!x) return tw::Error("无效X值: " + Quote(parts[0]) + " (" + x.error().message() + ")");
  if (*x <= 0) return tw::Errorf("x值必须为正数: %lld", static_cast<long long>(*x));
  auto y = ParseInt(TrimSpace(parts[1]));
  if (!y) return tw::Error("无效Y值: " + Quote(parts[1]) + " (" + y.error().message() + ")");
  if (*y <= 0) return tw::Errorf("y值必须为正数: %lld", static_cast<long long>(*y));
  X = *x;
  Y = *y;
  return {};
}

std::string Pass::String() const { return std::to_string(X) + "*" + std::to_string(Y); }

// ---- pool ----

ItemPtr TakeItem() { return Pool().Take(); }
void ReturnItem(ItemPtr item) { Pool().Put(std::move(item)); }

// ---- Code ----

Code::~Code() {
  for (auto& it : Items) ReturnItem(std::move(it));
}

tw::Error Code::Unmarshal(std::string_view text) {
  const auto f = Fields(text, '|');
  if (f.size() < 4) return tw::Error("无效号码格式:" + std::string(text));
  auto mul = ParseInt(f[3]);
  if (!mul) return mul.error();
  Mul = *mul;
  CType = ParseCodeType(f[0]);
  if (auto err = Pass.Unmarshal(f[2])) return err;
  for (auto& it : Items) ReturnItem(std::move(it));
  Items.clear();
  for (auto piece : Fields(f[1], ',')) {
    ItemPtr item = TakeItem();
    item->Type = CType;
    Items.push_back(std::move(item));
    if (auto err = Items.back()->Unmarshal(piece)) return err;
  }
  return {};
}

std::string Code::String() const {
  return jc::String(CType) + "|" + GetCode() + "|" + Pass.String() + "|" + std::to_string(Mul);
}

std::string Code::GetCode() const {
  std::string out;
  for (std::size_t i = 0; i < Items.size(); ++i) {
    if (i > 0) out += ',';
    out += Items[i]->Text(CType);
  }
  return out;
}

std::string Code::CodeSpf() const {
  std::string out;
  for (std::size_t i = 0; i < Items.size(); ++i) {
    if (i > 0) out += ',';
    for (const auto& o : Items[i]->Code) out += o;
  }
  return out;
}

std::string Code::CodeWithDivider() const {
  if (Items.size() == 1) return CodeSpf();
  std::string out;
  for (std::size_t i = 0; i < Items.size(); ++i) {
    if (i > 0) out += ',';
    out += Join(Items[i]->Code, "/");
  }
  return out;
}

std::vector<std::string> Code::ID() const {
  std::vector<std::string> out;
  out.reserve(Items.size());
  for (const auto& it : Items) out.push_back(it->Key);
  return out;
}

std::vector<std::string> Code::IdJc() const {
  std::vector<std::string> out;
  std::unordered_set<std::string_view> seen;
  for (const auto& it : Items) {
    if (seen.insert(it->Key).second) out.push_back(it->Key);
  }
  return out;
}

void Code::Reset() {
  CType = kNone;
  for (auto& it : Items) ReturnItem(std::move(it));
  Items.clear();
  Mul = 1;
  Pass.Reset();
  Value.clear();
}

// ---- Scanner ----

tw::Error Scanner(Code& code, std::string_view text) {
  const std::size_t bar = text.find('|');
  if (bar == std::string_view::npos) return tw::Error("无效格式: " + std::string(text));
  code.CType = ParseCodeType(text.substr(0, bar));
  if (code.CType == kNone) return tw::Error("无效玩法: " + std::string(text));

  std::string_view rest = text.substr(bar + 1);
  bool open = false;  // an item's options run to the end of the text: no pass field
  for (std::size_t eq; (eq = rest.find('=')) != std::string_view::npos;) {
    const std::string_view head = rest.substr(0, eq);
    const std::string_view after = rest.substr(eq + 1);
    std::size_t sep = after.find(',');
    if (sep == std::string_view::npos) sep = after.find('|');
    if (sep == std::string_view::npos) {
      open = true;
      break;
    }
    ItemPtr item = TakeItem();
    const std::size_t dash = head.find('-');
    if (dash != std::string_view::npos) {
      item->Key = std::string(head.substr(0, dash));
      item->Type = ParseCodeType(head.substr(dash + 1));
      if (item->Type == kNone) {
        ReturnItem(std::move(item));
        return tw::Error("无效玩法: " + std::string(head));
      }
    } else {
      item->Key = std::string(head);
      item->Type = code.CType;
    }
    // "3/1/" gives two options: a trailing empty piece is no option.
    std::string_view opts = after.substr(0, sep);
    for (std::size_t slash; (slash = opts.find('/')) != std::string_view::npos;) {
      item->Code.emplace_back(opts.substr(0, slash));
      opts.remove_prefix(slash + 1);
    }
    if (!opts.empty()) item->Code.emplace_back(opts);
    code.Value[item->Key].push_back(item.get());
    code.Items.push_back(std::move(item));
    rest = after.substr(sep + 1);
  }

  const std::size_t pbar = rest.find('|');
  if (pbar == std::string_view::npos) {
    if (open) return tw::Error("无效格式: " + std::string(rest));
    // No multiple: the rest is the pass type.
    return code.Pass.Unmarshal(rest);
  }
  if (auto err = code.Pass.Unmarshal(rest.substr(0, pbar))) return err;
  const std::string_view mul = rest.substr(pbar + 1);
  if (mul.empty()) return {};
  auto n = ParseInt(mul);
  if (!n) return tw::Error("无效倍数: " + std::string(mul));
  code.Mul = *n;
  return {};
}

// ---- PlayMarkerParser ----

void PlayMarkerParser::Add(std::string_view play, std::string_view key) {
  auto it = keys_.find(play);
  if (it == keys_.end()) it = keys_.emplace(std::string(play), std::set<std::string>{}).first;
  it->second.emplace(key);
}

void PlayMarkerParser::ParseLines(const std::vector<std::string>& lines) {
  for (const auto& raw : lines) {
    const std::string_view line = TrimSpace(raw);
    if (line.empty()) continue;
    const std::size_t first = line.find('|');
    if (first == std::string_view::npos) continue;
    const std::size_t second = line.find('|', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view play = TrimSpace(line.substr(0, first));
    const std::string_view matches = TrimSpace(line.substr(first + 1, second - first - 1));
    for (auto piece : Fields(matches, ',')) {
      piece = TrimSpace(piece);
      if (piece.empty() || piece.find('=') == std::string_view::npos) continue;
      const auto sides = Fields(piece, '=');
      if (sides.size() != 2) continue;
      if (piece.find('-') != std::string_view::npos) {
        const auto names = Fields(TrimSpace(sides[0]), '-');
        if (names.size() != 2) continue;
        const auto key = TrimSpace(names[0]);
        const auto own = TrimSpace(names[1]);
        if (!key.empty() && !own.empty()) Add(own, key);
        continue;
      }
      const auto key = TrimSpace(sides[0]);
      if (!key.empty() && !play.empty()) Add(play, key);
    }
  }
}

std::map<std::string, std::vector<std::string>> PlayMarkerParser::ConvertToResult() const {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& [play, keys] : keys_) out.emplace(play, std::vector<std::string>(keys.begin(), keys.end()));
  return out;
}

}  // namespace tw::filter::utils::jc
