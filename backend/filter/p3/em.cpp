#include "backend/filter/p3/em.h"

#include <boost/json/object.hpp>

#include <algorithm>
#include <utility>

#include "backend/filter/utils/codec.h"

namespace tw::filter::p3 {

namespace {

bool ThreeDigits(utils::Numbers b) { return b.size() >= 3 && b[0] <= 9 && b[1] <= 9 && b[2] <= 9; }

// The digits ascending.
std::array<int, 3> Sorted(utils::Numbers b) {
  std::array<int, 3> d = {b[0], b[1], b[2]};
  std::sort(d.begin(), d.end());
  return d;
}

}  // namespace

bool TwoPositionZone::Pick(utils::Numbers b, std::int64_t index, int& first, int& second) {
  static constexpr int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  if (index < 0 || index > 2 || !ThreeDigits(b)) return false;
  first = b[static_cast<std::size_t>(kPairs[index][0])];
  second = b[static_cast<std::size_t>(kPairs[index][1])];
  return true;
}

std::int64_t CodeEmc::Ds(utils::Numbers b, std::int64_t index) const {
  int x = 0, y = 0;
  return Pick(b, index, x, y) ? x - y + 9 : -1;
}

std::int64_t CodeEm::Ds(utils::Numbers b, std::int64_t index) const {
  int x = 0, y = 0;
  return Pick(b, index, x, y) ? 10 * x + y : -1;
}

std::vector<std::string> FZx2M(utils::Numbers b) {
  std::vector<std::string> out;
  if (!ThreeDigits(b)) return out;
  const auto d = Sorted(b);
  for (auto [i, j] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 2}}) {
    std::string t = {static_cast<char>('0' + d[static_cast<std::size_t>(i)]),
                     static_cast<char>('0' + d[static_cast<std::size_t>(j)])};
    if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(std::move(t));
  }
  return out;
}

const std::vector<std::string>& PairTitles() {
  static const auto* titles = [] {
    auto* t = new std::vector<std::string>;
    for (char i = '0'; i <= '9'; ++i) {
      for (char j = i; j <= '9'; ++j) t->push_back({i, j});
    }
    return t;
  }();
  return *titles;
}

tw::Error FilterZx2mValue::BeforeExecute(utils::Condition& c) {
  Args = &c;
  if (auto err = limit_.Unmarshal(c.Params)) return err;
  const auto& titles = PairTitles();
  if (limit_.Value.size() > titles.size()) return utils::ErrInvalidParamSettings();
  hit_ = {};
  for (std::size_t i = 0; i < limit_.Value.size(); ++i) hit_[static_cast<std::size_t>(std::stoi(titles[i]))] = limit_.Value[i];
  limit_.Title = titles;
  return {};
}

bool FilterZx2mValue::Ds(utils::Numbers b) const {
  if (!ThreeDigits(b)) return false;
  const auto [x, y, z] = Sorted(b);
  return hit_[static_cast<std::size_t>(10 * x + y)] || hit_[static_cast<std::size_t>(10 * x + z)] ||
         hit_[static_cast<std::size_t>(10 * y + z)];
}

utils::DebugResult FilterZx2mValue::Debug(const utils::ByteBuffer& b) {
  std::string v;
  for (const auto& t : FZx2M(b.Numbers())) {
    if (!v.empty()) v += ',';
    v += t;
  }
  const bool match = Ds(b.Numbers());
  boost::json::object o = VerdictObject();
  o["v"] = v;
  o["f"] = limit_.String();
  o["r"] = match;
  return {std::move(o), match};
}

utils::ModuleNew FilterZx2mValueNew() {
  return []() -> std::unique_ptr<utils::Module> { return std::make_unique<FilterZx2mValue>(); };
}

}  // namespace tw::filter::p3
