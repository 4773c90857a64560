// A game's side store: one key/value file with named buckets, holding the
// values the data server publishes beside the draws and the stamp up to
// which they are current.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/db/db.h"
#include "libs/dbutils/bolt.h"

namespace tw::db::cache {

// The key scheme of entries: no dot gives the whole key alone; one dot gives
// key and bucket ("notice.s"); more dots give the bucket before the first
// dot and the rest as key ("a.b.c" is key "b.c" in bucket "a"), always as
// {key, bucket}.
std::vector<std::string> SplitString(std::string_view key);

class Storage final : public db::Storage {
 public:
  explicit Storage(std::unique_ptr<libs::dbutils::Bolt> db) : DB(std::move(db)) {}

  tw::Error Add(const std::vector<Cache>& entries) override;
  tw::Error Close() override;
  tw::Error Delete(const Cache& entry) override;
  tw::Result<Cache> Get(std::string_view key) override;
  tw::Error Put(const Cache& entry) override;
  tw::Result<std::vector<Cache>> Query(std::int64_t since) override;
  tw::Error SetSince(std::int64_t since) override;
  std::int64_t Since() override;

  std::unique_ptr<libs::dbutils::Bolt> DB;
};

// The most buckets one side store holds.
inline constexpr unsigned kMaxBuckets = 4096;

// Opens or creates the file (mode 0666 before the umask) and makes bucket
// "a". Without a store the open failed; a store with an error means bucket
// "a" could not be made.
std::pair<std::unique_ptr<Storage>, tw::Error> New(const std::string& path);

}  // namespace tw::db::cache
