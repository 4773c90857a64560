/*
 * Judges a combination by a stored value looked up through its index. BeforeExecute reads the
 * range, then queries the game's installed database and keeps the returned values; Debug names the
 * combination's index with its value and tests that against the range.
 */
#include "backend/filter/qxc/omit.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "backend/filter/omit/db.h"
#include "backend/filter/omit/leveldb/leveldb.h"
#include "backend/filter/utils/jsonf/jsonf.h"
#include "backend/filter/utils/range_text.h"

namespace tw::filter::qxc {

using jsonf::IsTrue;
using jsonf::Member;

tw::Error FilterOmit::Unmarshal(const boost::json::value* p) {
  remove = IsTrue(Member(p, "d"));
  count = utils::Range{};
  return count.Unmarshal(Member(p, "v"));
}

tw::Error FilterOmit::BeforeExecute(utils::Condition& c) {
  Args = &c;
  Fn->Init();
  // Cleared ahead of every return, so a failed or parameterless preparation leaves no values of an
  // earlier one.
  value.clear();
  // Not an error: preparation succeeds without opening the database.
  if (c.Params == nullptr || !c.Params->is_object()) return {};
  if (auto err = Unmarshal(c.Params)) return err;
  auto db = omit::leveldb::InstalledDB(ID);
  if (!db) return db.error();
  auto prev = Previous(ID);
  if (!prev) return prev.error();
  auto item = (*db)->QueryHit(*Fn, *prev, Code.get());
  if (!item) return item.error();
  value = std::move(item->Value);
  return {};
}

std::string FilterOmit::String() const {
  std::string s = utils::KeepWord(remove);
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (i > 0) s += ',';
    s += std::to_string(value[i]);
  }
  return s;
}

utils::DebugResult FilterOmit::Debug(const utils::ByteBuffer& b) {
  const int k = Fn->Index(b);
  const std::int64_t v = Value(b);
  boost::json::object o = VerdictObject();
  o["f"] = std::string(utils::KeepWord(remove)) + std::to_string(count.Min) + "~" + std::to_string(count.Max);
  o["v"] = Fn->Title(k) + "[" + std::to_string(v) + "]";
  // A negative value fails even when the range would include it: -1 against -5~5 is false. The "d"
  // flag shows in "f" only.
  return {std::move(o), v >= 0 && count.In(v)};
}

utils::ModuleNew FilterOmitNew(lot::ID id, std::shared_ptr<const OmitIndex> fn, std::shared_ptr<utils::Code> code) {
  return [id, fn, code]() -> std::unique_ptr<utils::Module> { return std::make_unique<FilterOmit>(id, fn, code); };
}

}  // namespace tw::filter::qxc
