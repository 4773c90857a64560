/*
 * Sorts each number of a combination into a class by its remainder, parity or size, and checks the
 * user's chosen classes before a filter runs. BeforeExecute stores the choice in the limit;
 * Execute then counts mismatched positions through XtFunc, and Debug shows the classes found.
 * Class numbers double as title indexes, with 0 standing for any class.
 */
#include "backend/filter/qxc/joxt.h"

#include <boost/json/object.hpp>

#include <memory>

#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/range_text.h"

namespace tw::filter::qxc {

using jsonf::IsTrue;
using jsonf::Member;

namespace {

// A value without a remainder class (a mark byte) is in none of the three.
int Route(std::size_t, std::uint8_t n) {
  const std::uint8_t r = utils::kDiv3[n];
  // Classes start at 1 because 0 means any in the user's choice: 4 has remainder 1 and becomes
  // class 2. A result of 0 matches none of the choices 1 to 3, so such a value misses at a
  // constrained position.
  return r == utils::kNoDiv3 ? 0 : r + 1;
}
int OddEven(std::size_t, std::uint8_t n) { return n % 2 == 1 ? 1 : 2; }
int BigSmall(std::size_t pos, std::uint8_t n) {
  // Positions count from 0 here, so index 6 is the seventh.
  const bool big = pos < 6 ? (n >= 5 && n <= 9) : pos == 6 ? (n >= 7 && n <= 14) : false;
  return big ? 1 : 2;
}

}  // namespace

// The second field must equal the highest class the function returns, because Ds ignores a chosen
// class above it. With no compound function, compounds pass unless "d" is set, and then they are
// all rejected.
const XtFunc FCount012LXt{Route, 3, nullptr};
const XtFunc FCountJoXt{OddEven, 2, nullptr};
const XtFunc FCountDxXt{BigSmall, 2, nullptr};

std::vector<std::string> XtFunc::DsValue(utils::Numbers b, std::span<const std::string> titles) const {
  std::vector<std::string> out;
  out.reserve(b.size());
  for (std::size_t i = 0; i < b.size(); ++i) {
    const auto c = static_cast<std::size_t>(Class(i, b[i]));
    // A class without a title still adds an empty entry, so the output keeps one entry per number.
    out.push_back(c < titles.size() ? titles[c] : std::string());
  }
  return out;
}

tw::Error Xt::Unmarshal(const boost::json::value* p) {
  Value.clear();
  Delete = IsTrue(Member(p, "d"));
  if (const auto* v = Member(p, "v"); v != nullptr && v->is_array()) {
    auto classes = jsonf::ToIntArray(v->get_array());
    if (!classes) return classes.error();
    Value = std::move(*classes);
  }
  return {};
}

std::string Xt::String() const {
  std::string s = utils::KeepWord(Delete);
  for (std::size_t i = 0; i < Value.size(); ++i) {
    if (i != 0) s += ',';
    const std::int64_t c = Value[i];
    s += c >= 0 && static_cast<std::size_t>(c) < Title.size() ? Title[static_cast<std::size_t>(c)] : std::to_string(c);
  }
  return s;
}

tw::Error FilterXt::BeforeExecute(utils::Condition& c) {
  Args = &c;
  if (auto err = limit.Unmarshal(c.Params)) return err;
  limit.Title = Title;
  // The text form looks every class up among the titles, and a list of
  // another length would judge positions the editor never showed.
  if (Len > 0 && limit.Value.size() != static_cast<std::size_t>(Len)) return utils::ErrInvalidParamSettings();
  // With four titles the classes 0 to 3 are accepted, while 4 and -1 are refused.
  for (std::int64_t v : limit.Value) {
    if (v < 0 || static_cast<std::size_t>(v) >= Title.size()) return utils::ErrInvalidParamSettings();
  }
  return {};
}

utils::DebugResult FilterXt::Debug(const utils::ByteBuffer& b) {
  const auto titles = F.DsValue(b.Numbers(), Title);
  std::string v;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    if (i != 0) v += ',';
    v += titles[i];
  }
  boost::json::object o = VerdictObject();
  o["v"] = v;
  o["f"] = limit.String();
  return {std::move(o), Execute(b)};
}

utils::ModuleNew FilterXtNew(XtFunc f, std::vector<std::string> titles, int len) {
  // The factory owns the titles and copies them into each module, so it can be called repeatedly.
  return [f, titles = std::move(titles), len]() -> std::unique_ptr<utils::Module> {
    return std::make_unique<FilterXt>(f, titles, len);
  };
}

}  // namespace tw::filter::qxc
