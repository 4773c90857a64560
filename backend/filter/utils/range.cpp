#include "backend/filter/utils/range.h"

#include <boost/json/value.hpp>

#include <cinttypes>
#include <cmath>
#include <limits>

#include "backend/filter/utils/range_read.h"
#include "backend/filter/utils/range_text.h"
#include "backend/filter/utils/stats/intf/intf.h"
#include "libs/utils/trim.h"

namespace tw::filter::utils {

namespace {

using rangeread::IsTrue;
using rangeread::Member;
using tw::libs::utils::TrimSpace;

// A value set given as a range is expanded into its values; beyond this many
// the expansion would exhaust memory for nothing (no hit table is that large).
constexpr std::int64_t kMaxExpandedValues = 1'000'000;

std::string IntText(std::int64_t v) { return std::to_string(v); }

std::int64_t TruncateToInt(double d) {
  if (std::isnan(d)) return 0;
  // 2^63 is exactly representable; anything at or beyond it saturates.
  constexpr double kLimit = 9223372036854775808.0;
  if (d >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (d < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

}  // namespace

// ---- Range ----

tw::Error Range::Unmarshal(const boost::json::value* v) {
  if (v == nullptr) return {};
  const boost::json::value* obj = v;
  if (const auto* inner = Member(v, "v")) obj = inner;
  const auto* n = Member(obj, "n");
  const auto* x = Member(obj, "x");
  if (n == nullptr || x == nullptr) return tw::Error("缺少必要的范围字段 'n' 或 'x'");
  std::int64_t lo = 0;
  if (auto err = rangeread::JsonInt(*n, "value", lo)) {
    return tw::Error("最小值解析错误: " + err.message());
  }
  std::int64_t hi = 0;
  if (auto err = rangeread::JsonInt(*x, "value", hi)) {
    return tw::Error("最大值解析错误: " + err.message());
  }
  Min = lo;
  Max = hi;
  if (Max < Min) {
    return tw::Errorf("范围无效: 最小值 %" PRId64 " 大于最大值 %" PRId64, Min, Max);
  }
  return {};
}

tw::Error Range::ParseString(std::string_view text) {
  text = TrimSpace(text);
  if (text.empty()) return tw::Error("输入字符串为空");
  std::string_view first = text;
  std::string_view second;
  bool two = false;
  for (std::string_view sep : {"~", "-", ":", "到", "至"}) {
    auto pos = text.find(sep);
    if (pos == std::string_view::npos) continue;
    first = text.substr(0, pos);
    second = text.substr(pos + sep.size());
    two = true;
    break;
  }
  first = TrimSpace(first);
  std::int64_t lo = 0;
  if (!rangeread::Decimal(first, lo)) {
    return tw::Errorf("最小值格式错误: %.*s", static_cast<int>(first.size()), first.data());
  }
  std::int64_t hi = lo;
  if (two) {
    second = TrimSpace(second);
    if (!rangeread::Decimal(second, hi)) {
      return tw::Errorf("最大值格式错误: %.*s", static_cast<int>(second.size()), second.data());
    }
  }
  Min = lo;
  Max = hi;
  if (Max < Min) return tw::Errorf("范围无效: %" PRId64 " ~ %" PRId64, Min, Max);
  return {};
}

std::string Range::String() const {
  if (Max < Min) return "无效范围";
  return IntText(Min) + "~" + IntText(Max);
}

std::int64_t Range::Span() const {
  if (Max < Min) return 0;
  // Wraps like 64-bit arithmetic for the extreme range instead of overflowing.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(Max) - static_cast<std::uint64_t>(Min));
}

std::int64_t Range::Center() const {
  if (Max < Min) return 0;
  return static_cast<std::int64_t>((static_cast<__int128>(Min) + Max) / 2);
}

// ---- RangeDouble ----

tw::Error RangeDouble::Unmarshal(const boost::json::value* v) {
  if (v == nullptr) return {};
  Max = rangeread::JsonRealOrZero(v, "x");
  Min = rangeread::JsonRealOrZero(v, "n");
  return {};
}

tw::Error RangeDouble::FormString(std::string_view text) {
  // A leading "-" is a sign; a later one separates the bounds.
  char sep = text.find('-', 1) != std::string_view::npos ? '-' : '~';
  std::string_view parts[2];
  size_t count = 0;
  size_t start = 0;
  while (true) {
    auto pos = text.find(sep, start);
    std::string_view part = text.substr(start, pos == std::string_view::npos ? pos : pos - start);
    if (count < 2) parts[count] = part;
    ++count;
    if (pos == std::string_view::npos) break;
    start = pos + 1;
  }
  if (count == 1) {
    double v = 0;
    if (auto err = rangeread::Real(parts[0], v)) return err;
    Min = Max = v;
    return {};
  }
  if (count != 2) {
    return tw::Errorf("无效格式:%.*s", static_cast<int>(text.size()), text.data());
  }
  if (auto err = rangeread::Real(parts[0], Min)) return err;
  return rangeread::Real(parts[1], Max);
}

std::string RangeDouble::String() const {
  return rangeread::PlainReal(Min) + "~" + rangeread::PlainReal(Max);
}

Range RangeDouble::Int() const { return Range{TruncateToInt(Min), TruncateToInt(Max)}; }

// ---- RangeAdv ----

tw::Error RangeAdv::Unmarshal(const boost::json::value* v) {
  if (v == nullptr) return {};
  if (Hit.empty()) Hit.assign(kDefaultTableSize, 0);
  Delete = IsTrue(Member(v, "d"));
  auto mark = [this](std::int64_t value) {
    if (static_cast<std::uint64_t>(value) < Hit.size()) Hit[static_cast<std::size_t>(value)] = 1;
  };
  const auto* list = Member(v, "v");
  if (list != nullptr && list->is_array()) {
    const auto& arr = list->get_array();
    Value.assign(arr.size(), 0);
    for (std::size_t i = 0; i < arr.size(); ++i) {
      if (arr[i].is_int64()) {
        Value[i] = arr[i].get_int64();
      } else if (auto err = rangeread::JsonInt(arr[i], "value at index " + std::to_string(i),
                                               Value[i])) {
        return err;
      }
      mark(Value[i]);
    }
    return {};
  }
  Range r;
  // An unreadable range is an empty set that matches nothing, not an error.
  if (r.Unmarshal(v)) return {};
  // Valid here, so Max - Min does not wrap below zero.
  auto span = static_cast<std::uint64_t>(r.Max) - static_cast<std::uint64_t>(r.Min);
  if (span >= static_cast<std::uint64_t>(kMaxExpandedValues)) {
    return tw::Errorf("范围过大: %" PRId64 "~%" PRId64 " 超过 %" PRId64 " 个值", r.Min, r.Max,
                      kMaxExpandedValues);
  }
  Value.reserve(Value.size() + span + 1);
  for (std::int64_t value = r.Min;; ++value) {
    Value.push_back(value);
    mark(value);
    if (value == r.Max) break;
  }
  return {};
}

std::string RangeAdv::String() const { return KeepWord(Delete) + tw::intf::HumanizeRange(Value); }

// ---- RangeIntAdv, RangeDoubleAdv ----

tw::Error RangeIntAdv::Unmarshal(const boost::json::value* v) {
  if (v == nullptr) return {};
  Delete = IsTrue(Member(v, "d"));
  const auto* inner = Member(v, "v");
  if (inner == nullptr) {
    Value.Reset();
    return {};
  }
  return Value.Unmarshal(inner);
}

std::string RangeIntAdv::String() const { return KeepWord(Delete) + Value.String(); }

tw::Error RangeDoubleAdv::Unmarshal(const boost::json::value* v) {
  if (v == nullptr) return {};
  Delete = IsTrue(Member(v, "d"));
  return Value.Unmarshal(Member(v, "v"));
}

std::string RangeDoubleAdv::String() const { return KeepWord(Delete) + Value.String(); }

// ---- ZxError, ZxErrorDouble, ErrorRange ----

tw::Error ZxError::Unmarshal(const boost::json::value* v) {
  if (auto err = Error.Unmarshal(Member(v, "e"))) return err;
  return Super.Unmarshal(Member(v, "s"));
}

std::string ZxError::String() const { return Error.String() + " " + Super.String(); }

tw::Error ZxErrorDouble::Unmarshal(const boost::json::value* v) {
  Error.Unmarshal(Member(v, "e"));
  Super.Unmarshal(Member(v, "s"));
  return {};
}

std::string ZxErrorDouble::String() const { return Error.String() + " " + Super.String(); }

void ZxErrorDouble::UpdateRatio(std::int64_t n) {
  auto count = static_cast<double>(n);
  Super.Min = std::floor(Super.Min * count);
  Super.Max = std::ceil(Super.Max * count);
  Error.Min = std::floor(Error.Min * count);
  Error.Max = std::ceil(Error.Max * count);
}

tw::Error ErrorRange::Unmarshal(const boost::json::value* v) {
  if (auto err = Error.Unmarshal(Member(v, "e"))) return err;
  return Super.Unmarshal(Member(v, "s"));
}

std::string ErrorRange::String() const { return Error.String() + "," + Super.String(); }

}  // namespace tw::filter::utils
