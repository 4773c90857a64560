// The filter factory: one per game, made on first use and kept until
// shutdown. It owns the game's stores for filter work (stored sets, buckets
// of result versions, saved settings), a cache of the three most recently
// used sets and the game's filter entry, and answers the filter workspace's
// operations (operations.cpp).
//
// Sets in the cache are shared by every request that reads them, so they are
// immutable: an operation that changes a stored set takes the cached object
// only when nobody else holds it and works on a copy otherwise. A set enters
// the cache only once it is stored, so the cache never names a set the store
// does not have.
#pragma once

#include <boost/json/object.hpp>
#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "backend/filter/bucket/bucket.h"
#include "backend/filter/settings/settings.h"
#include "backend/filter/store/store.h"
#include "backend/filter/utils/fcode.h"
#include "backend/filter/utils/request.h"
#include "backend/filter/utils/sources.h"
#include "backend/lot/lot.h"
#include "libs/utils/result.h"

namespace tw::filter::utils {

// The folders below which the factories open their stores: the temporary
// folder (stored sets "tf", buckets "bk") and the files folder (saved
// settings "3"). Start-up sets them before the first request.
void SetFactoryFolders(std::string temp_dir, std::string files_dir);

// "无效文件编号": a stored set named by anything but 24 hexadecimal characters.
tw::Error ErrInvalidFileKey();
// "无效文件参数", "无效校验参数", "无效参数": a missing or non-object "p".
tw::Error ErrInvalidFileParams();
tw::Error ErrInvalidTestParams();
tw::Error ErrInvalidParams();

// A fresh stored-set key: 24 lowercase hexadecimal characters.
std::string NewKey();

class FilterFactory {
 public:
  using SetPtr = std::shared_ptr<const FCode>;

  // A request's source set and the code-file record it came from, with "f"
  // holding the key the set is stored under (empty when it is not stored).
  struct Source {
    FCode set;
    utils::File record;
  };

  FilterFactory(lot::ID id, std::shared_ptr<IFilter> filter, std::unique_ptr<store::IStore> st,
                std::unique_ptr<bucket::Root> bk, std::unique_ptr<settings::Root> se);
  FilterFactory(const FilterFactory&) = delete;
  FilterFactory& operator=(const FilterFactory&) = delete;
  ~FilterFactory();

  lot::ID ID;
  std::shared_ptr<IFilter> filter;
  std::unique_ptr<store::IStore> Store;
  std::unique_ptr<bucket::Root> Bucket;
  std::unique_ptr<settings::Root> Settings;

  // Closes Bucket, Settings, then Store; the first failure is returned and
  // the stores after it stay open.
  tw::Error Close();

  // ---- stored sets ----
  // The stored set for reading (the file's keep flag set): shared with the
  // cache and other readers, never to be changed.
  tw::Result<SetPtr> File(std::string_view key);
  // The stored set for changing (keep flag clear): the key leaves the cache
  // and the caller gets a set of its own.
  tw::Result<FCode> FileForChange(std::string_view key);
  // Writes the set under key, then caches it. Nothing is cached when the
  // write fails.
  tw::Error SaveFCode(const SetPtr& set, std::string_view key);
  // Removes a stored set that ended up without a bucket version.
  void Discard(std::string_view key);

  // The cache (each under the lock; a lookup marks the entry most recent).
  std::optional<SetPtr> getCacheCode(std::string_view key);
  void addCacheCode(std::string_view key, SetPtr set);
  void RemoveCacheCode(std::string_view key);

  // ---- sources ----
  tw::Result<Source> loadFilterDi(const boost::json::value* params);
  tw::Result<Source> loadBetDi(const boost::json::value* params);

  // ---- pages ----
  // {"co": lines from start (below 0 counts as 0) for n lines (0 = all),
  // "no": count, "of": start}.
  boost::json::object code(const boost::json::storage_ptr& arena, const FCode& set, std::int64_t start,
                           std::int64_t n) const;
  tw::Result<boost::json::object> codeFormat(const boost::json::storage_ptr& arena, const FCode& set,
                                             std::string_view format) const;
  tw::Result<boost::json::object> Code(const boost::json::storage_ptr& arena, std::string_view key,
                                       std::int64_t start, std::int64_t n, std::string_view format);

  // ---- filter operations (operations.cpp); body = {"m", "p"} or {"p"} ----
  tw::Result<boost::json::value> Run(const boost::json::storage_ptr& arena, const boost::json::value& body);
  tw::Result<boost::json::value> Filter(const boost::json::storage_ptr& arena, const boost::json::value* params);
  tw::Result<boost::json::value> Bet(const boost::json::storage_ptr& arena, const boost::json::value* params);
  tw::Result<boost::json::value> Test(const boost::json::storage_ptr& arena, const boost::json::value& body);
  tw::Result<boost::json::value> Random(const boost::json::storage_ptr& arena, const boost::json::value& body);
  tw::Result<boost::json::value> Split(const boost::json::storage_ptr& arena, const boost::json::value& body);
  tw::Result<boost::json::value> Merge(const boost::json::storage_ptr& arena, const boost::json::value& body);
  tw::Result<boost::json::value> FilterSortByString(const boost::json::storage_ptr& arena,
                                                    const boost::json::value& body, bool asc);
  tw::Result<boost::json::value> FilterSortByCount(const boost::json::storage_ptr& arena,
                                                   const boost::json::value& body, bool asc);
  tw::Result<boost::json::value> MergeSave(const boost::json::storage_ptr& arena, const boost::json::value& body);
  tw::Result<boost::json::value> Open(const boost::json::storage_ptr& arena, const boost::json::value& body);
  // Runs the tree of params over the set in place; nothing is split,
  // verified or stored.
  tw::Error FilterFile(const boost::json::value* params, FCode& set, const boost::json::storage_ptr& arena = {});
  tw::Result<boost::json::value> SaveFile(const boost::json::storage_ptr& arena, std::string_view key,
                                          std::string_view path);
  tw::Result<boost::json::value> GetFileCode(const boost::json::storage_ptr& arena, std::string_view key,
                                             std::string_view name);

  // ---- buckets and saved settings (operations.cpp) ----
  tw::Result<boost::json::value> BucketAdd(const boost::json::storage_ptr& arena, const boost::json::value& body);
  tw::Result<boost::json::value> BucketUndo(const boost::json::storage_ptr& arena, const boost::json::value& body);
  tw::Result<boost::json::value> BucketRedo(const boost::json::storage_ptr& arena, const boost::json::value& body);
  tw::Result<boost::json::value> BucketReName(const boost::json::storage_ptr& arena, const boost::json::value& body);
  tw::Result<boost::json::value> BucketDelete(const boost::json::storage_ptr& arena, const boost::json::value& body);
  tw::Result<boost::json::value> BucketQuery(const boost::json::storage_ptr& arena);
  tw::Result<boost::json::value> SettingsAdd(const boost::json::storage_ptr& arena, const boost::json::value& body);
  tw::Result<boost::json::value> SettingsReName(const boost::json::storage_ptr& arena,
                                                const boost::json::value& body);
  tw::Result<boost::json::value> SettingsGet(const boost::json::storage_ptr& arena, const boost::json::value& body);
  tw::Result<boost::json::value> SettingsQuery(const boost::json::storage_ptr& arena,
                                               const boost::json::value& body);

 public:
  // Stores a set that an operation produced under a fresh key and adds its
  // version (Before = Count) to the bucket; answers the key.
  tw::Result<std::string> CommitSet(const SetPtr& set, std::string_view bucket);

 private:
  // Stores a produced set under a fresh key and adds its version to the
  // bucket; a failed add removes the stored set again. Answers the key.
  tw::Result<std::string> Commit(const SetPtr& set, std::string_view bucket, std::int64_t before);
  // As Commit for a set whose stored form went through written under key.
  tw::Result<std::string> Commit(const SetPtr& set, std::string_view bucket, std::int64_t before,
                                 const std::string& key, store::BlobStream& written);
  // The stored set's version added to the bucket; a failed add removes the
  // set again. Answers the key.
  tw::Result<std::string> Versioned(const SetPtr& set, std::string_view bucket, std::int64_t before,
                                    const std::string& key);
  // A stored set kept in the cache, trimmed to the storage its records take.
  void Cached(const SetPtr& set, std::string_view key);

  std::mutex mu_;
  std::list<std::pair<std::string, SetPtr>> lru_;  // most recent first
};

// The game's factory, made under the registry lock when absent; a failed
// construction is not remembered.
tw::Result<std::shared_ptr<FilterFactory>> GetFilterFactory(lot::ID game);
// Closes every factory (errors ignored) and empties the registry.
void CloseFilterFactory();

}  // namespace tw::filter::utils
