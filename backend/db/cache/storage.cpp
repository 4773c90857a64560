#include "backend/db/cache/storage.h"

namespace tw::db::cache {

namespace {

using libs::dbutils::Bolt;
using libs::dbutils::Txn;

constexpr std::string_view kSinceBucket = "a";
constexpr std::string_view kSinceKey = "since";
constexpr std::string_view kDefaultBucket = "s";

tw::Error NotFound() { return tw::Error("bucket not found"); }

// Bucket and key of an entry as writes use them; a key without a dot lives
// in bucket "s".
std::vector<std::string> Locate(std::string_view key) {
  auto parts = SplitString(key);
  if (parts.size() == 1) parts.emplace_back(kDefaultBucket);
  return parts;
}

tw::Error PutIn(Txn& tx, const Cache& entry) {
  auto at = Locate(entry.Key);
  auto b = tx.GetBucket(at[1], true);
  if (!b) return b.error();
  return b->Put(at[0], entry.Value);
}

tw::Error DeleteIn(Txn& tx, const Cache& entry) {
  auto at = Locate(entry.Key);
  auto b = tx.GetBucket(at[1], true);
  if (!b) return b.error();
  return b->Delete(at[0]);
}

}  // namespace

std::vector<std::string> SplitString(std::string_view key) {
  size_t first = key.find('.');
  if (first == std::string_view::npos) return {std::string(key)};
  if (key.find('.', first + 1) == std::string_view::npos) {
    return {std::string(key.substr(0, first)), std::string(key.substr(first + 1))};
  }
  // Longer keys name their bucket first: "a.b.c" is "b.c" in bucket "a".
  return {std::string(key.substr(first + 1)), std::string(key.substr(0, first))};
}

tw::Error Storage::Add(const std::vector<Cache>& entries) {
  return DB->Update([&](Txn& tx) -> tw::Error {
    for (const auto& e : entries) {
      if (auto err = e.Delete ? DeleteIn(tx, e) : PutIn(tx, e)) return err;
    }
    return {};
  });
}

tw::Error Storage::Close() { return DB->Close(); }

tw::Error Storage::Delete(const Cache& entry) {
  return DB->Update([&](Txn& tx) { return DeleteIn(tx, entry); });
}

tw::Error Storage::Put(const Cache& entry) {
  return DB->Update([&](Txn& tx) { return PutIn(tx, entry); });
}

tw::Result<Cache> Storage::Get(std::string_view key) {
  auto parts = SplitString(key);
  if (parts.size() != 2) return NotFound();
  std::optional<std::string> value;
  tw::Error err = DB->View([&](Txn& tx) -> tw::Error {
    auto b = tx.GetBucket(parts[1]);
    if (!b) return NotFound();
    value = b->Get(parts[0]);
    return {};
  });
  if (err) return err;
  if (!value || value->empty()) return NotFound();
  Cache c;
  c.Key = std::string(key);
  c.Value = std::move(*value);
  return c;
}

tw::Result<std::vector<Cache>> Storage::Query(std::int64_t) { return NotFound(); }

tw::Error Storage::SetSince(std::int64_t since) {
  std::string bytes(8, '\0');
  auto u = static_cast<std::uint64_t>(since);
  for (int i = 7; i >= 0; --i) {
    bytes[static_cast<size_t>(i)] = static_cast<char>(u & 0xff);
    u >>= 8;
  }
  return DB->Update([&](Txn& tx) -> tw::Error {
    auto b = tx.GetBucket(kSinceBucket, true);
    if (!b) return b.error();
    return b->Put(kSinceKey, bytes);
  });
}

std::int64_t Storage::Since() {
  std::optional<std::string> value;
  tw::Error err = DB->View([&](Txn& tx) -> tw::Error {
    auto b = tx.GetBucket(kSinceBucket);
    if (!b) return b.error();
    value = b->Get(kSinceKey);
    return {};
  });
  // The store only writes eight bytes; anything else is no stamp.
  if (err || !value || value->size() != 8) return 0;
  std::uint64_t u = 0;
  for (unsigned char c : *value) u = (u << 8) | c;
  return static_cast<std::int64_t>(u);
}

std::pair<std::unique_ptr<Storage>, tw::Error> New(const std::string& path) {
  // Every "doc.<name>" text of the remote is a bucket of its own (the key
  // scheme), and the store keeps each bucket's handle while it is open: room
  // for thousands, not the default hundred.
  libs::dbutils::BoltOptions options;
  options.max_buckets = kMaxBuckets;
  auto db = Bolt::Open(path, options);
  if (!db) return {nullptr, db.error()};
  auto store = std::make_unique<Storage>(std::move(*db));
  tw::Error err = store->DB->Update([](Txn& tx) -> tw::Error {
    auto b = tx.GetBucket(kSinceBucket, true);
    return b.error();
  });
  return {std::move(store), std::move(err)};
}

}  // namespace tw::db::cache
