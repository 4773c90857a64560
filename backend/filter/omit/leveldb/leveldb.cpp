#include "backend/filter/omit/leveldb/leveldb.h"

#include <leveldb/db.h>
#include <leveldb/iterator.h>
#include <leveldb/write_batch.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "backend/filter/utils/fsutil.h"
#include "libs/utils/msgpack/msgpack.h"

namespace tw::filter::omit::leveldb {

namespace {

const tw::Error kClosed("leveldb: closed");
const tw::Error kNotFound("leveldb: not found");

tw::Error FromStatus(const ::leveldb::Status& st) {
  if (st.ok()) return {};
  if (st.IsNotFound()) return kNotFound;
  return tw::Error(st.ToString());
}

std::mutex installed_mu;
std::shared_ptr<DBList> installed;

}  // namespace

tw::Error ErrNotFound() { return kNotFound; }
tw::Error ErrClosed() { return kClosed; }
bool IsNotFound(const tw::Error& err) { return err && err.message() == kNotFound.message(); }

Store::Store() = default;
Store::~Store() = default;

tw::Error Store::Close() {
  std::unique_lock lk(mu_);
  if (!db_) return kClosed;
  db_.reset();
  return {};
}

tw::Error Store::With(const std::function<tw::Error(::leveldb::DB&)>& fn) const {
  std::shared_lock lk(mu_);
  if (!db_) return kClosed;
  return fn(*db_);
}

std::shared_ptr<DBList> DBList::New(const std::string& temp_dir) {
  namespace sfs = std::filesystem;
  for (const char* old : {"0", "o01"}) {
    std::error_code ec;
    sfs::path p = sfs::path(temp_dir) / old;
    if (sfs::exists(p, ec)) sfs::remove_all(p, ec);
  }
  return std::shared_ptr<DBList>(new DBList((std::filesystem::path(temp_dir) / "o001").string()));
}

tw::Error DBList::OpenLocked() {
  ::leveldb::Options opts;
  opts.create_if_missing = true;
  ::leveldb::DB* raw = nullptr;
  auto st = ::leveldb::DB::Open(opts, path_, &raw);
  if (!st.ok()) return tw::Error(st.ToString());
  std::unique_lock lk(store_->mu_);
  store_->db_.reset(raw);
  has_db_ = true;
  return {};
}

tw::Result<std::shared_ptr<DB>> DBList::Handle(lot::ID game) {
  std::lock_guard lk(mu_);
  if (auto it = m_.find(game); it != m_.end()) return it->second;
  if (!has_db_) {
    if (auto err = OpenLocked()) return err;
  }
  auto h = std::make_shared<DB>(game, store_);
  m_.emplace(game, h);
  return h;
}

tw::Result<std::shared_ptr<omit::DB>> DBList::Get(lot::ID game) {
  auto h = Handle(game);
  if (!h) return h.error();
  return std::shared_ptr<omit::DB>(std::move(*h));
}

tw::Result<std::int64_t> DBList::Size() {
  std::lock_guard lk(mu_);
  std::error_code ec;
  if (!std::filesystem::exists(path_, ec) && !ec) return std::int64_t{0};
  auto [n, err] = utils::DirSize(path_);
  if (err) return err;
  return static_cast<std::int64_t>(n);
}

tw::Error DBList::Close() {
  std::lock_guard lk(mu_);
  if (!has_db_) return {};
  return store_->Close();
}

tw::Error DBList::Clear() {
  std::lock_guard lk(mu_);
  if (has_db_) {
    std::unique_lock slk(store_->mu_);
    if (!store_->db_) return kClosed;
    store_->db_.reset();
    has_db_ = false;
  }
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  if (ec) return tw::Error("remove " + path_ + ": " + ec.message());
  return OpenLocked();
}

// ---- DB (one game's handle) ----

std::string DB::Full(std::string_view k) const {
  std::string out;
  out.reserve(Key.size() + 1 + k.size());
  out.append(Key).push_back('$');
  out.append(k);
  return out;
}

std::string DB::Full(std::string_view k1, std::string_view k2) const {
  std::string out = Full(k1);
  out.push_back('$');
  out.append(k2);
  return out;
}

tw::Result<std::string> DB::Read(const std::string& key) const {
  std::string v;
  auto err = store_->With([&](::leveldb::DB& db) { return FromStatus(db.Get(::leveldb::ReadOptions(), key, &v)); });
  if (err) return err;
  return v;
}

tw::Error DB::Write(const std::string& key, std::string_view value) const {
  return store_->With([&](::leveldb::DB& db) {
    return FromStatus(db.Put(::leveldb::WriteOptions(), key, ::leveldb::Slice(value.data(), value.size())));
  });
}

tw::Result<omit::Item> DB::Get(std::string_view k1, std::string_view k2) {
  auto bytes = Read(Full(k1, k2));
  if (!bytes) return bytes.error();
  omit::Item s;
  if (auto err = s.Decode(*bytes)) return err;
  return s;
}

tw::Error DB::Put(std::string_view k1, std::string_view k2, const omit::Item& s) {
  return PutByte(k1, k2, s.Encode());
}

tw::Error DB::PutByte(std::string_view k1, std::string_view k2, std::string_view bytes) {
  return Write(Full(k1, k2), bytes);
}

tw::Result<std::int64_t> DB::GetInt64(std::string_view k) {
  auto bytes = Read(Full(k));
  if (!bytes) return bytes.error();
  libs::msgpack::Decoder dec(*bytes);
  return dec.Int();
}

tw::Error DB::PutInt64(std::string_view k, std::int64_t v) {
  std::string bytes;
  libs::msgpack::Encoder(bytes).Int(v);
  return Write(Full(k), bytes);
}

std::pair<std::string, bool> DB::GetCache(std::string_view k1, std::string_view tag, std::int64_t stamp) {
  auto bytes = Read(Full(k1));
  if (!bytes) return {std::string(), false};
  omit::Cache c;
  if (c.Decode(*bytes)) return {std::string(), false};
  // A tagged answer is valid for its tag (a digest of what it was computed
  // from); an untagged one for the history stamp it was computed at.
  bool ok = !c.Value.empty() && (tag.empty() ? c.Since == stamp : tag == c.Tag);
  return {std::move(c.Value), ok};
}

void DB::PutCache(std::string_view k1, std::string_view tag, std::int64_t stamp, std::string_view value) {
  omit::Cache c{stamp, std::string(tag), std::string(value)};
  // A lost answer is only computed again.
  (void)Write(Full(k1), c.Encode());
}

tw::Error DB::Remove(std::string_view prefix) {
  const std::string start = Full(prefix);
  return store_->With([&](::leveldb::DB& db) -> tw::Error {
    // The walk reads a snapshot, so deleting under it is safe.
    std::unique_ptr<::leveldb::Iterator> it(db.NewIterator(::leveldb::ReadOptions()));
    for (it->Seek(start); it->Valid() && it->key().starts_with(start); it->Next()) {
      if (auto err = FromStatus(db.Delete(::leveldb::WriteOptions(), it->key()))) return err;
    }
    return FromStatus(it->status());
  });
}

tw::Error DB::Clear() { return Remove(""); }

tw::Error DB::Close() { return store_->Close(); }

tw::Result<omit::Item> DB::Query(const omit::Hit& model, std::int64_t issue) {
  return Get(model.Bucket(), model.Key(issue));
}

tw::Result<omit::Value> DB::Value(const omit::Hit& model, std::int64_t issue) {
  auto bytes = Read(Full(model.Bucket(), model.Key(issue)));
  if (!bytes) return bytes.error();
  omit::Value v;
  if (auto err = v.Decode(*bytes)) return err;
  return v;
}

tw::Result<omit::Item> DB::QueryHit(const omit::Hit& model, std::int64_t issue, const utils::Code* codec) {
  if (codec == nullptr) return omit::ErrNoCodec();
  if (auto err = CalcHit(model, codec)) return err;
  return Query(model, issue);
}

tw::Error DB::CalcHit(const omit::Hit& model, const utils::Code* codec) {
  if (codec == nullptr) return omit::ErrNoCodec();
  const std::string bucket = model.Bucket();

  // Nothing to do while the newest draw is the one last counted; a draw that
  // cannot be read only means counting again.
  if (auto since = GetInt64(bucket)) {
    auto last = omit::LoadLastCode(ID, *codec);
    if (last && last->Since == *since) return {};
  }

  const db::Time cut = omit::LastYear();
  std::time_t cut_sec = static_cast<std::time_t>(cut.Sec);
  std::tm utc{};
  gmtime_r(&cut_sec, &utc);
  const std::int64_t year = utc.tm_year + 1900;

  // The base (every year before this one) is counted once a year; each call
  // after the history has grown recounts only this year's draws on top of it.
  const std::string mark_key = bucket + "$" + model.Key(-1);
  omit::Item record;
  auto mark = GetInt64(mark_key);
  if (!mark || *mark != -year) {
    auto draws = omit::LoadCode(ID, omit::ZeroTime(), cut, false, *codec);
    if (!draws) return draws.error();
    if (auto err = CalcHitOne(*draws, model, -year, record)) return err;
    if (auto err = PutInt64(mark_key, -year)) return err;
  } else {
    auto base = Get(bucket, model.Key(-year));
    if (base) {
      record = std::move(*base);
    } else if (!IsNotFound(base.error())) {
      return base.error();
    }
    // No base under a written mark: no draw precedes this year, so this
    // year's draws are counted from nothing.
  }

  auto now = db::Time::FromTimePoint(std::chrono::system_clock::now());
  auto draws = omit::LoadCode(ID, cut, now, false, *codec);
  if (!draws) return draws.error();
  return CalcHitOne(*draws, model, 0, record);
}

tw::Error DB::CalcHitOne(const std::vector<omit::CodeItem>& draws, const omit::Hit& model, std::int64_t marker,
                         omit::Item& record) {
  if (draws.empty()) return {};
  if (!record.Fits(model)) record.Reset(model);
  const std::string bucket = model.Bucket();

  ::leveldb::WriteBatch batch;
  int pending = 0;
  auto apply = [&]() {
    return store_->With([&](::leveldb::DB& db) { return FromStatus(db.Write(::leveldb::WriteOptions(), &batch)); });
  };

  std::string encoded;
  std::int64_t i = 0;
  for (const auto& d : draws) {
    omit::Update(record, model, d, ++i, omit::Expected::kByLen);
    encoded = record.Encode();
    batch.Put(Full(bucket, model.Key(d.Issue)), encoded);
    if (++pending == kBatch) {
      if (auto err = apply()) return err;
      batch.Clear();
      pending = 0;
    }
  }
  batch.Put(Full(bucket, model.Key(0)), encoded);
  if (marker != 0) batch.Put(Full(bucket, model.Key(marker)), encoded);
  if (auto err = apply()) return err;
  return PutInt64(bucket, draws.back().Since);
}

void Install(std::shared_ptr<DBList> list) {
  std::lock_guard lk(installed_mu);
  installed = std::move(list);
}

std::shared_ptr<DBList> Installed() {
  std::lock_guard lk(installed_mu);
  return installed;
}

tw::Result<std::shared_ptr<omit::DB>> InstalledDB(lot::ID game) {
  auto list = Installed();
  if (!list) return tw::Error("遗漏数据库未打开");
  return list->Get(game);
}

}  // namespace tw::filter::omit::leveldb
