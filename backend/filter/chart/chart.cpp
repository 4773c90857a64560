/*
 * Serves one chart catalogue per game, built on first use and then shared. NewChart takes the
 * game's slot and chart set under the store lock, then builds under the slot's own lock and
 * publishes the finished catalogue through an atomic pointer. Build either fills in default menus
 * or sets sizes and codec and lets the registered chart set add its items, and finishes by copying
 * the menu helps into ItemHelp. The Add methods change the catalogue without locking, so they
 * belong inside that build. A chart set has to be registered before the game's first successful
 * NewChart, because a default catalogue, once built, is kept.
 */
#include "backend/filter/chart/chart.h"

#include <atomic>
#include <mutex>
#include <utility>

#include <boost/json/parse.hpp>

#include "backend/errors/errors.h"
#include "backend/filter/omit/leveldb/leveldb.h"
#include "backend/filter/utils/fcode.h"
#include "backend/log/log.h"

namespace tw::filter::chart {

namespace {

namespace bj = boost::json;

// One game's catalogue: built once under the game's own lock, so a slow
// first build of one game does not hold up the others.
struct Slot {
  std::mutex mu;
  // Owns the catalogue and is touched only under mu; ready holds the same address, set once the
  // build has succeeded.
  std::unique_ptr<Utils> built;
  std::atomic<const Utils*> ready{nullptr};
};

// The mutex guards both maps but is released before a build starts. Map nodes do not move on
// insertion, so a pointer to a set survives later registrations.
struct Store {
  std::mutex mu;
  std::map<lot::ID, std::shared_ptr<Slot>> slots;
  std::map<lot::ID, ChartSetInit> sets;
};

// A function-local static is constructed on the first call, so registration also works from
// another file's static initialisers.
Store& store() {
  static Store s;
  return s;
}

help::Description DefaultHelp() { return {"测试", "", ""}; }

// Fills ten groups of one item each: five of type 0 and five of type 1. Only menus are added, no
// functions, so GetItem stays empty for this catalogue. Keys such as dw1 occur under both types
// with the same help, so writing ItemHelp twice changes nothing.
void InitDef(Utils& u) {
  struct Entry {
    const char* name;
    std::int64_t type;
    const char* key;
  };
  static const Entry entries[] = {
      {"第一位", 0, "dw1"}, {"第二位", 0, "dw2"}, {"第三位", 0, "dw3"}, {"第四位", 0, "dw4"},
      {"第五位", 0, "dw5"}, {"第一位", 1, "dw1"}, {"第二位", 1, "dw2"}, {"第三位", 1, "dw3"},
      {"第五位", 1, "dw5"}, {"第六位", 1, "dw6"},
  };
  for (const auto& e : entries) {
    Item it;
    it.Key = e.key;
    it.Help = help::Description{e.name, "", "定位"};
    u.ChartSet.push_back(Group{e.name, {std::move(it)}, e.type});
  }
}

// On any error the half-filled catalogue is destroyed with its unique_ptr, so a retry starts from
// an empty one.
tw::Result<std::unique_ptr<Utils>> Build(lot::ID id, const ChartSetInit* init) {
  auto u = std::make_unique<Utils>();
  u->id = id;
  if (init == nullptr) {
    InitDef(*u);
  } else {
    // Sizes and codec come before the chart set runs, since the set may read them while
    // registering.
    SetSizes(*u, id);
    auto code = utils::NewGameCode(id);
    if (!code) return code.error();
    u->Code = std::move(*code);
    if (auto err = (*init)(*u)) return err;
  }
  // The menus have the last word on every help they name, null included.
  for (const auto& g : u->ChartSet) {
    // Assignment overwrites what AddChartFunc stored, and if two groups name the same key the
    // later one wins.
    for (const auto& it : g.List) u->ItemHelp[it.Key] = it.Help;
  }
  return u;
}

[[noreturn]] void Duplicate(const std::string& key, const char* message) { log::Fatal(key, message); }

}  // namespace

const chart::Code* Params::Before() const {
  // Testing for an index below 1 first keeps a negative index from turning into a huge size_t in
  // the cast. Index 3 reads entry 2; index 0 has no predecessor.
  if (History == nullptr || Code.Index < 1 || static_cast<std::size_t>(Code.Index) > History->size()) return nullptr;
  return &(*History)[static_cast<std::size_t>(Code.Index - 1)];
}

bj::value Item::ToJSON() const {
  bj::object o;
  o["k"] = Key;
  if (Help) {
    o["h"] = bj::object{{"n", Help->Name}, {"m", Help->Memo}, {"t", Help->Tag}};
  } else {
    o["h"] = nullptr;
  }
  if (!Config.empty()) {
    boost::system::error_code ec;
    auto v = bj::parse(Config, ec);
    // The error_code overload does not throw on bad JSON; text that does not parse is sent as a
    // plain string instead.
    o["c"] = ec ? bj::value(Config) : std::move(v);
  }
  o["w"] = Widget;
  return o;
}

bj::value Group::ToJSON() const {
  bj::array items;
  for (const auto& it : List) items.push_back(it.ToJSON());
  return bj::object{{"n", Name}, {"l", std::move(items)}, {"t", Type}};
}

void Utils::AddFuncNew(const std::string& key, Func f) {
  // Checked by hand because emplace would silently keep the first function.
  if (F.contains(key)) Duplicate(key, "函数重复定义");
  F.emplace(key, std::move(f));
  // The map has no stable order, so this list is what preserves registration order for GetItem.
  itemList.push_back(key);
}

void Utils::AddChartFunc(const std::string& key, RowFunc f, std::optional<help::ChartItem> header,
                         std::optional<help::Description> help) {
  if (ChartF.contains(key)) Duplicate(key, "  函数重复定义");
  ChartF.emplace(key, std::move(f));
  itemListTable.push_back(key);
  // Without a header the function ends here, so a help passed alone is not stored.
  if (!header) return;
  // A separate check is needed because ChartItemConfig is public and may already hold the key
  // although ChartF does not.
  if (ChartItemConfig.contains(key)) Duplicate(key, "  函数重复定义");
  ChartItemConfig.emplace(key, std::move(*header));
  if (help) ItemHelp[key] = std::move(help);
}

// Unlike a table row, an omission item gets a config entry even when its header is empty. A null
// model is accepted here and reported as not found when a line reads it.
void Utils::AddOmitFunc(const std::string& key, std::shared_ptr<const omit::Hit> model,
                        std::optional<help::ChartItem> header) {
  if (OmitF.contains(key)) Duplicate(key, "  函数重复定义");
  OmitF.emplace(key, std::move(model));
  itemListOmit.push_back(key);
  if (OmitItemConfig.contains(key)) Duplicate(key, "  函数重复定义");
  OmitItemConfig.emplace(key, std::move(header));
}

void Utils::AddOmitLineFunc(const std::string& key, OmitFunc f, std::vector<std::string> titles) {
  if (OmitLineF.contains(key)) Duplicate(key, "  函数重复定义");
  OmitLineF.emplace(key, std::move(f));
  itemListOmitLine.push_back(key);
  OmitLineTitle[key] = std::move(titles);
}

std::vector<Item> Utils::GetItem(std::int64_t type) const {
  const auto& keys = type == 3 ? itemListTable : type == 4 ? itemListOmit : type == 5 ? itemListOmitLine : itemList;
  std::vector<Item> out;
  out.reserve(keys.size());
  for (const auto& k : keys) {
    Item it;
    it.Key = k;
    auto h = ItemHelp.find(k);
    // The default covers two cases: no entry for the key, and an entry whose help a menu set to
    // null.
    it.Help = h != ItemHelp.end() && h->second ? *h->second : DefaultHelp();
    out.push_back(std::move(it));
  }
  return out;
}

tw::Result<OmitFunc> Utils::NewOmitFunc(const std::string& key) const {
  auto list = omit::leveldb::Installed();
  if (!list) return tw::Error("leveldb: closed");
  auto db = list->Get(id);
  if (!db) return db.error();
  // The closure keeps a raw pointer to this catalogue, so it must not outlive it. Looking the key
  // up at call time lets a line be created before its omission item is registered.
  return OmitFunc([this, key, db = std::move(*db)](std::int64_t issue) -> tw::Result<std::vector<std::uint32_t>> {
    auto it = OmitF.find(key);
    if (it == OmitF.end() || !it->second) return errors::NotFound();
    auto v = db->Value(*it->second, issue);
    if (!v) return v.error();
    return std::move(v->Value);
  });
}

// The result is tied to this object's address; copying the catalogue would leave the copied rows
// calling the original.
RowFunc Utils::Row(FtRow (Utils::*builder)(Numbers, const Params&) const) const {
  return [this, builder](Numbers b, const Params& p) { return (this->*builder)(b, p); };
}

void RegisterChartSet(std::initializer_list<lot::ID> ids, ChartSetInit init) {
  auto& s = store();
  std::lock_guard lk(s.mu);
  for (lot::ID id : ids) {
    // Each game stores its own copy of init; a game listed twice, even within one call, ends the
    // process.
    if (!s.sets.emplace(id, init).second) log::Fatal("chart set ", std::to_string(id), "  函数重复定义");
  }
}

tw::Result<const Utils*> NewChart(lot::ID id) {
  auto& s = store();
  std::shared_ptr<Slot> slot;
  const ChartSetInit* init = nullptr;
  {
    std::lock_guard lk(s.mu);
    auto& sl = s.slots[id];
    if (!sl) sl = std::make_shared<Slot>();
    // The shared pointer is copied so that the slot can be used after the store lock is released.
    slot = sl;
    // Sets are registered at start and never removed, so the pointer stays valid.
    if (auto it = s.sets.find(id); it != s.sets.end()) init = &it->second;
  }
  // Acquire pairs with the release store below: a thread that sees the pointer also sees the
  // completed catalogue.
  if (const Utils* u = slot->ready.load(std::memory_order_acquire)) return u;
  std::lock_guard lk(slot->mu);
  // Checked again under the lock, as another thread may have finished the build while this one
  // waited.
  if (!slot->built) {
    auto u = Build(id, init);
    // Nothing is stored on failure, so the next request builds again.
    if (!u) return u.error();
    slot->built = std::move(*u);
    slot->ready.store(slot->built.get(), std::memory_order_release);
  }
  return static_cast<const Utils*>(slot->built.get());
}

void SetSizes(Utils& u, lot::ID id) {
  struct Row {
    std::int64_t len, one, two, hz;
    std::uint8_t big;
    std::int64_t maxOne, maxTwo;
  };
  // Games without a case keep these zeros. In every row len is one plus two, as in 7 = 6 + 1 for
  // kSsq, whose 183 is 28 + 29 + 30 + 31 + 32 + 33, the first zone alone. Where big is 0, IsBig
  // holds for every number.
  Row r{};
  switch (id) {
    case lot::k3d:
    case lot::kP3: r = {3, 3, 0, 27, 5, 0, 0}; break;
    case lot::kSsq: r = {7, 6, 1, 183, 17, 33, 16}; break;
    case lot::kDlt: r = {7, 5, 2, 165, 18, 35, 12}; break;
    case lot::kP5: r = {5, 5, 0, 45, 5, 0, 0}; break;
    case lot::kSfc:
    case lot::kR9:
    case lot::kSfcAlias: r = {14, 14, 0, 42, 0, 0, 0}; break;
    case lot::kJqc: r = {8, 8, 0, 24, 0, 0, 0}; break;
    case lot::kBqc: r = {12, 12, 0, 36, 0, 0, 0}; break;
    case lot::kQlc: r = {8, 7, 1, 210, 16, 30, 0}; break;
    case lot::kQxc: r = {7, 7, 0, 63, 5, 0, 0}; break;
    case lot::k15x5: r = {5, 5, 0, 65, 8, 15, 0}; break;
    case lot::kKl8: r = {20, 20, 0, 1470, 41, 80, 0}; break;
    default: break;
  }
  u.Len = r.len;
  u.LenOne = r.one;
  u.LenTwo = r.two;
  // Sizes orders its fields differently from Row, so the values are rearranged here.
  u.Max = Sizes{r.maxOne, r.maxTwo, r.hz, r.big};
}

}  // namespace tw::filter::chart
