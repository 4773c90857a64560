#include "backend/filter/utils/cache/leveldbcache/leveldbcache.h"

#include <leveldb/db.h>
#include <leveldb/write_batch.h>

#include <mutex>

namespace tw::filter::utils::cache::leveldbcache {

namespace {
leveldb::Slice S(std::string_view s) { return {s.data(), s.size()}; }
tw::Error Err(const leveldb::Status& st) { return st.ok() ? tw::Error() : tw::Error(st.ToString()); }
const tw::Error kClosed("leveldb: closed");
}  // namespace

tw::Result<std::shared_ptr<Cache>> Cache::New(const std::string& folder) {
  leveldb::Options opts;
  opts.create_if_missing = true;
  leveldb::DB* raw = nullptr;
  auto st = leveldb::DB::Open(opts, folder, &raw);
  if (!st.ok()) return tw::Error(st.ToString());
  std::shared_ptr<Cache> c(new Cache());
  c->db_.reset(raw);
  return c;
}

Cache::~Cache() = default;

tw::Error Cache::Clear() {
  std::shared_lock lk(mu_);
  if (!db_) return kClosed;
  leveldb::ReadOptions ro;
  ro.snapshot = db_->GetSnapshot();
  std::unique_ptr<leveldb::Iterator> it(db_->NewIterator(ro));
  leveldb::WriteBatch batch;
  int pending = 0;
  bool deleted = false;
  tw::Error err;
  for (it->SeekToFirst(); it->Valid(); it->Next()) {
    batch.Delete(it->key());
    deleted = true;
    if (++pending == kClearBatch) {
      if ((err = Err(db_->Write(leveldb::WriteOptions(), &batch)))) break;
      batch.Clear();
      pending = 0;
    }
  }
  if (!err && pending > 0) err = Err(db_->Write(leveldb::WriteOptions(), &batch));
  if (!err) err = Err(it->status());
  it.reset();
  db_->ReleaseSnapshot(ro.snapshot);
  // Deletions only add tombstones; compacting lets the files shrink, so the
  // cache's size reflects the clear. With nothing deleted a compaction would
  // only add a record to the database's own journal, so the size would grow.
  if (!err && deleted) db_->CompactRange(nullptr, nullptr);
  return err;
}

tw::Error Cache::Close() {
  std::unique_lock lk(mu_);
  db_.reset();
  return {};
}

tw::Error Cache::Delete(std::string_view key) {
  std::shared_lock lk(mu_);
  if (!db_) return kClosed;
  return Err(db_->Delete(leveldb::WriteOptions(), S(key)));
}

std::optional<std::string> Cache::Get(std::string_view key) {
  std::shared_lock lk(mu_);
  if (!db_) return std::nullopt;
  std::string v;
  if (!db_->Get(leveldb::ReadOptions(), S(key), &v).ok()) return std::nullopt;
  return v;
}

tw::Error Cache::Set(std::string_view key, std::string_view value) {
  std::shared_lock lk(mu_);
  if (!db_) return kClosed;
  return Err(db_->Put(leveldb::WriteOptions(), S(key), S(value)));
}

}  // namespace tw::filter::utils::cache::leveldbcache
