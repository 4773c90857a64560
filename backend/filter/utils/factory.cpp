#include "backend/filter/utils/factory.h"

#include <boost/json/array.hpp>

#include <algorithm>
#include <map>
#include <shared_mutex>

#include "backend/filter/bucket/bolt/bolt.h"
#include "backend/filter/settings/bolt/bolt.h"
#include "backend/filter/utils/registry.h"
#include "backend/oid/oid.h"

namespace tw::filter::utils {

namespace {

constexpr std::size_t kCacheSize = 3;
// Beyond the newest, cached sets stay only while their storage together
// stays below this: the run after a large one then holds no more than the
// one result beside its own, so repeated runs keep to the first one's peak.
constexpr std::size_t kCacheBytes = std::size_t{32} << 20;

struct Folders {
  std::mutex mu;
  std::string temp;
  std::string files;
};
Folders& folders() {
  static Folders f;
  return f;
}

struct Registry {
  std::shared_mutex mu;
  std::map<lot::ID, std::shared_ptr<FilterFactory>> factories;
};
Registry& registry() {
  static Registry r;
  return r;
}

tw::Result<std::shared_ptr<FilterFactory>> newFilterFactory(lot::ID game) {
  std::string temp, files;
  {
    std::lock_guard lk(folders().mu);
    temp = folders().temp;
    files = folders().files;
  }
  // A game without a filter entry gets no store files either.
  auto f = GetFilter(game);
  if (!f) return f.error();
  auto st = store::NewStore(game, "file", temp);
  if (!st) return st.error();
  // Removed versions take their stored sets with them. The hook points into
  // the store, which the factory owns and closes after the bucket store.
  store::IStore* raw_store = st->get();
  auto bk = bucket::bolt::NewBucket(temp, game, [raw_store](std::string_view key) { return raw_store->Delete(key); });
  if (!bk) {
    (*st)->Close();
    return bk.error();
  }
  auto se = settings::bolt::NewSettings(files, game);
  if (!se) {
    (*bk)->Close();
    (*st)->Close();
    return se.error();
  }
  return std::make_shared<FilterFactory>(game, std::move(*f), std::move(*st), std::move(*bk), std::move(*se));
}

}  // namespace

void SetFactoryFolders(std::string temp_dir, std::string files_dir) {
  std::lock_guard lk(folders().mu);
  folders().temp = std::move(temp_dir);
  folders().files = std::move(files_dir);
}

tw::Error ErrInvalidFileKey() { return tw::Error("无效文件编号"); }
tw::Error ErrInvalidFileParams() { return tw::Error("无效文件参数"); }
tw::Error ErrInvalidTestParams() { return tw::Error("无效校验参数"); }
tw::Error ErrInvalidParams() { return tw::Error("无效参数"); }

std::string NewKey() { return oid::NewObjectId().Hex(); }

FilterFactory::FilterFactory(lot::ID id, std::shared_ptr<IFilter> f, std::unique_ptr<store::IStore> st,
                             std::unique_ptr<bucket::Root> bk, std::unique_ptr<settings::Root> se)
    : ID(id), filter(std::move(f)), Store(std::move(st)), Bucket(std::move(bk)), Settings(std::move(se)) {}

FilterFactory::~FilterFactory() = default;

tw::Error FilterFactory::Close() {
  if (Bucket) {
    if (auto err = Bucket->Close()) return err;
  }
  if (Settings) {
    if (auto err = Settings->Close()) return err;
  }
  if (Store) return Store->Close();
  return {};
}

std::optional<FilterFactory::SetPtr> FilterFactory::getCacheCode(std::string_view key) {
  std::lock_guard lk(mu_);
  auto it = std::find_if(lru_.begin(), lru_.end(), [&](const auto& e) { return e.first == key; });
  if (it == lru_.end()) return std::nullopt;
  lru_.splice(lru_.begin(), lru_, it);
  return lru_.front().second;
}

void FilterFactory::addCacheCode(std::string_view key, SetPtr set) {
  std::lock_guard lk(mu_);
  auto it = std::find_if(lru_.begin(), lru_.end(), [&](const auto& e) { return e.first == key; });
  if (it != lru_.end()) lru_.erase(it);
  lru_.emplace_front(std::string(key), std::move(set));
  while (lru_.size() > kCacheSize) lru_.pop_back();
  std::size_t bytes = 0;
  for (auto it = lru_.begin(); it != lru_.end(); ++it) {
    bytes += it->second->List.MemoryBytes();
    if (it != lru_.begin() && bytes > kCacheBytes) {
      lru_.erase(it, lru_.end());
      break;
    }
  }
}

void FilterFactory::RemoveCacheCode(std::string_view key) {
  std::lock_guard lk(mu_);
  lru_.remove_if([&](const auto& e) { return e.first == key; });
}

tw::Result<FilterFactory::SetPtr> FilterFactory::File(std::string_view key) {
  if (key.size() != 24 || !oid::IsObjectIdHex(key)) return ErrInvalidFileKey();
  if (auto hit = getCacheCode(key)) return *hit;
  auto data = Store->Get(key);
  if (!data) return data.error();
  auto set = std::make_shared<FCode>(filter->NewCode());
  if (auto [n, err] = set->ReadFrom(std::string_view(*data)); err) {
    (void)n;
    return err;
  }
  addCacheCode(key, set);
  return SetPtr(std::move(set));
}

tw::Result<FCode> FilterFactory::FileForChange(std::string_view key) {
  if (key.size() != 24 || !oid::IsObjectIdHex(key)) return ErrInvalidFileKey();
  std::optional<SetPtr> hit;
  {
    std::lock_guard lk(mu_);
    auto it = std::find_if(lru_.begin(), lru_.end(), [&](const auto& e) { return e.first == key; });
    if (it != lru_.end()) {
      hit = std::move(it->second);
      lru_.erase(it);
    }
  }
  if (hit) {
    // Out of the cache, nobody new can reach it: when no other request
    // holds it, it is ours to change (every cached set was made as a
    // non-const FCode); otherwise change a copy.
    if (hit->use_count() == 1) return std::move(const_cast<FCode&>(**hit));
    return (*hit)->Clone();
  }
  auto data = Store->Get(key);
  if (!data) return data.error();
  FCode set = filter->NewCode();
  if (auto [n, err] = set.ReadFrom(std::string_view(*data)); err) {
    (void)n;
    return err;
  }
  return set;
}

tw::Error FilterFactory::SaveFCode(const SetPtr& set, std::string_view key) {
  // Encoded on the workers straight into the store: no whole copy of the
  // stored form is ever held.
  auto size = set->BinarySize();
  if (!size) return size.error();
  auto fill = [&set](store::BlobSink& sink) {
    return set->WriteBinaryAt([&sink](std::uint64_t offset, std::string_view bytes) { return sink.WriteAt(offset, bytes); });
  };
  if (auto err = Store->PutSized(key, *size, fill)) return err;
  Cached(set, key);
  return {};
}

void FilterFactory::Cached(const SetPtr& set, std::string_view key) {
  // Not yet visible to any other request: a cached set keeps only the
  // storage its records take (every cached set was made non-const).
  if (set.use_count() == 1) const_cast<FCode&>(*set).List.Trim();
  addCacheCode(key, set);
  // A run's working memory, freed by now, would otherwise stay resident
  // into the next run: the recycler keeps what a result of this size takes
  // (the next run's likely size), the heap hands back its free pages.
  detail::KeepLarge(set->List.MemoryBytes());
}

void FilterFactory::Discard(std::string_view key) {
  RemoveCacheCode(key);
  (void)Store->Delete(key);
}

tw::Result<FilterFactory::Source> FilterFactory::loadFilterDi(const boost::json::value* params) {
  Source src;
  const boost::json::value* fi = nullptr;
  if (params != nullptr && params->is_object()) fi = params->as_object().if_contains("fi");
  bool usable = fi != nullptr && !src.record.Unmarshal(fi);
  const bool hasLines = usable && !src.record.Code.empty();
  if (!usable || (src.record.FileName.empty() && !hasLines)) {
    // A record that names no source still names the bucket.
    if (!usable) src.record.Reset();
    auto made = filter->NewFile(params);
    if (!made) return made.error();
    src.set = std::move(*made);
    return src;
  }
  if (!hasLines) {
    auto set = FileForChange(src.record.FileName);
    if (!set) return set.error();
    src.set = std::move(*set);
    return src;
  }
  const bool hasCo = params->as_object().contains("co");
  if (hasCo) {
    auto made = filter->NewFile(params);
    if (!made) return made.error();
    src.set = std::move(*made);
  } else {
    src.set = filter->NewCode();
  }
  if (auto err = src.set.AddStrings(src.record.Code)) return err;
  auto key = NewKey();
  if (auto err = SaveFCode(std::make_shared<FCode>(src.set.Clone()), key)) return err;
  src.record.FileName = key;
  return src;
}

tw::Result<FilterFactory::Source> FilterFactory::loadBetDi(const boost::json::value* params) {
  Source src;
  const boost::json::value* fi = nullptr;
  if (params != nullptr && params->is_object()) fi = params->as_object().if_contains("fi");
  bool usable = fi != nullptr && !src.record.Unmarshal(fi);
  const bool hasLines = usable && !src.record.Code.empty();
  if (usable && !src.record.FileName.empty() && !hasLines) {
    // The stored set only has to exist; the bet is built from the request.
    if (auto set = File(src.record.FileName); !set) return set.error();
  } else if (!usable) {
    src.record.Reset();
  }
  auto made = filter->NewFile(params);
  if (!made) return made.error();
  src.set = std::move(*made);
  if (hasLines) {
    if (auto err = src.set.AddStrings(src.record.Code)) return err;
    auto key = NewKey();
    if (auto err = SaveFCode(std::make_shared<FCode>(src.set.Clone()), key)) return err;
    src.record.FileName = key;
  }
  return src;
}

boost::json::object FilterFactory::code(const boost::json::storage_ptr& arena, const FCode& set, std::int64_t start,
                                        std::int64_t n) const {
  if (start < 0) start = 0;
  boost::json::object o(arena);
  boost::json::array co(arena);
  for (auto& line : set.Page(start, n)) co.emplace_back(boost::json::string(line, arena));
  o["co"] = std::move(co);
  o["no"] = set.Count;
  o["of"] = start;
  return o;
}

tw::Result<boost::json::object> FilterFactory::codeFormat(const boost::json::storage_ptr& arena, const FCode& set,
                                                          std::string_view format) const {
  // Marked records are not part of the set's content.
  FCode live = set.Clone();
  auto text = live.Code->FormatString(live.List, format);
  if (!text) return text.error();
  boost::json::object o(arena);
  boost::json::array co(arena);
  co.emplace_back(boost::json::string(*text, arena));
  o["co"] = std::move(co);
  o["no"] = set.Count;
  o["of"] = 0;
  return o;
}

tw::Result<boost::json::object> FilterFactory::Code(const boost::json::storage_ptr& arena, std::string_view key,
                                                    std::int64_t start, std::int64_t n, std::string_view format) {
  auto set = File(key);
  if (!set) return set.error();
  if (!format.empty()) return codeFormat(arena, **set, format);
  return code(arena, **set, start, n);
}

tw::Result<std::shared_ptr<FilterFactory>> GetFilterFactory(lot::ID game) {
  auto& r = registry();
  {
    std::shared_lock lk(r.mu);
    if (auto it = r.factories.find(game); it != r.factories.end()) return it->second;
  }
  std::unique_lock lk(r.mu);
  if (auto it = r.factories.find(game); it != r.factories.end()) return it->second;
  auto made = newFilterFactory(game);
  if (!made) return made.error();
  r.factories[game] = *made;
  return *made;
}

void CloseFilterFactory() {
  auto& r = registry();
  std::unique_lock lk(r.mu);
  for (auto& [id, f] : r.factories) (void)f->Close();
  r.factories.clear();
}

}  // namespace tw::filter::utils
