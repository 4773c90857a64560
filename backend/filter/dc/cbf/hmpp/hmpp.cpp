/*
 * Reads the picked options and the accepted counts from JSON into flag tables, so that judging a
 * combination takes one table lookup per byte and one for the count. The filter's constructor sets
 * the two table sizes, BeforeExecute then fills the tables through Unmarshal, and only after that
 * can Execute and Debug judge anything. Execute applies the delete flag, while Debug reports the
 * bare match.
 */
#include "backend/filter/dc/cbf/hmpp/hmpp.h"

#include <boost/json/object.hpp>

#include <memory>

#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/range_text.h"
#include "backend/filter/utils/stats/intf/intf.h"

namespace tw::filter::hmpp {

using jsonf::IsTrue;
using jsonf::Member;

namespace {

// Every value of the list gets its flag; a value without one is refused, so
// the tests never look outside the tables.
tw::Error ReadFlags(const boost::json::value* list, const char* name, std::vector<std::int64_t>& values,
                    std::vector<bool>& flags, int size) {
  if (list == nullptr || !list->is_array()) return tw::Error(std::string(name) + "为空");
  auto read = jsonf::ToIntArray(list->get_array());
  if (!read) return read.error();
  // A size of zero or less gives an empty table, and then the check below refuses every value.
  flags.assign(static_cast<std::size_t>(size > 0 ? size : 0), false);
  for (std::int64_t v : *read) {
    // With size 6 the values 0 to 5 pass and 6 is refused. A repeated value just sets its flag
    // again.
    if (v < 0 || v >= size) return tw::Errorf("%s有误: %lld", name, static_cast<long long>(v));
    flags[static_cast<std::size_t>(v)] = true;
  }
  // Reached only when every value fits; after an error the flags may be partly set while the list
  // keeps its former content.
  values = std::move(*read);
  return {};
}

}  // namespace

tw::Error ParamsHmPp::Unmarshal(const boost::json::value* p) {
  // Without parameters the tables would stay empty and judge nothing.
  if (p == nullptr || !p->is_object()) return tw::Error("命中范围为空");
  Delete = IsTrue(Member(p, "d"));
  // The counts are read before the options, so when both are missing the message is about the
  // counts.
  if (auto err = ReadFlags(Member(p, "v"), "命中范围", Value, Hit, Len)) return err;
  if (auto err = ReadFlags(Member(p, "c"), "命中号码", Code, HitCode, ValueLen)) return err;
  // Cleared first, since the fallback below appends.
  Title.clear();
  if (const auto* t = Member(p, "t"); t != nullptr && t->is_array()) {
    auto titles = jsonf::ToStringArray(t->get_array());
    if (titles) {
      Title = std::move(*titles);
    } else {
      // One title that is not a string drops the whole list: ["01",2,"03"] with options 1,2,3
      // shows as 1,2,3. Without a title list the titles stay empty.
      for (std::int64_t c : Code) Title.push_back(std::to_string(c));
    }
  }
  return {};
}

std::string ParamsHmPp::String() const {
  std::string s = utils::KeepWord(Delete);
  for (std::size_t i = 0; i < Title.size(); ++i) {
    if (i != 0) s += ',';
    s += Title[i];
  }
  s += '|';
  s += intf::HumanizeRange(Value);
  return s;
}

tw::Error FilterHmPp::BeforeExecute(utils::Condition& c) {
  // Only the address is kept, so the condition must outlive the use of Args.
  Args = &c;
  return limit.Unmarshal(c.Params);
}

utils::DebugResult FilterHmPp::Debug(const utils::ByteBuffer& b) {
  const std::int64_t n = limit.Count(b.Numbers());
  // Delete is left out here: a count of 1 with 1 accepted gives true even when "d" makes Execute
  // drop the combination.
  const bool accepted = limit.Accepted(n);
  boost::json::object o = VerdictObject();
  o["f"] = limit.String();
  o["v"] = n;
  o["r"] = accepted;
  return {std::move(o), accepted};
}

utils::ModuleNew FilterHmPpNew(int len, int valueLen) {
  return [len, valueLen]() -> std::unique_ptr<utils::Module> { return std::make_unique<FilterHmPp>(len, valueLen); };
}

}  // namespace tw::filter::hmpp
