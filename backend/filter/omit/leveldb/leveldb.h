// The omission database: one sorted key/value database "o001" below the
// temporary folder shared by all games, reached through a list of per-game
// handles. The list opens the database on first use and can wipe it.
//
// Keys of one play (g the game, b the model's Bucket):
//   g$b        stamp of the newest draw taken into the records
//   g$b$-1     minus the year of the stored base
//   g$b$-Y     statistics of all draws dated before 1 January of year Y
//   g$b$issue  statistics right after the draw of that issue
//   g$b$0      statistics after the newest draw
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/filter/omit/db.h"
#include "backend/filter/omit/omit.h"
#include "backend/lot/lot.h"
#include "libs/utils/result.h"

namespace leveldb {
class DB;
}

namespace tw::filter::omit::leveldb {

// The open database shared by the list and its handles. Operations run
// under the shared lock; closing and wiping take it exclusively, so the
// database is never closed under a running operation. A Clear swaps the
// database inside, which repoints every handle at once.
class Store {
 public:
  Store();
  ~Store();
  // Runs fn on the open database; "leveldb: closed" when there is none.
  tw::Error With(const std::function<tw::Error(::leveldb::DB&)>& fn) const;

 private:
  friend class DBList;
  friend class DB;
  // Waits for running operations, then closes; "leveldb: closed" when closed.
  tw::Error Close();
  mutable std::shared_mutex mu_;
  std::unique_ptr<::leveldb::DB> db_;
};

// The database's failures of a missing key and of a closed database.
tw::Error ErrNotFound();
tw::Error ErrClosed();
bool IsNotFound(const tw::Error& err);

// One game's handle; every key it touches starts with Key and "$".
class DB final : public omit::DB {
 public:
  DB(lot::ID id, std::shared_ptr<Store> store) : ID(id), Key(std::to_string(id)), store_(std::move(store)) {}

  const lot::ID ID;
  const std::string Key;  // the identifier in decimal
  // The shared database, swapped in place by the list's Clear.
  const std::shared_ptr<Store>& store() const { return store_; }

  // Writes per applied batch while counting draws.
  static constexpr int kBatch = 1024;

  tw::Error CalcHit(const omit::Hit& model, const utils::Code* codec) override;
  tw::Error CalcHitOne(const std::vector<omit::CodeItem>& draws, const omit::Hit& model, std::int64_t marker,
                       omit::Item& record) override;
  tw::Error Clear() override;
  tw::Error Close() override;
  tw::Result<omit::Item> Get(std::string_view k1, std::string_view k2) override;
  std::pair<std::string, bool> GetCache(std::string_view k1, std::string_view tag, std::int64_t stamp) override;
  tw::Result<std::int64_t> GetInt64(std::string_view k) override;
  tw::Error Put(std::string_view k1, std::string_view k2, const omit::Item& s) override;
  // Stores the bytes under k1$k2 unchanged.
  tw::Error PutByte(std::string_view k1, std::string_view k2, std::string_view bytes);
  void PutCache(std::string_view k1, std::string_view tag, std::int64_t stamp, std::string_view value) override;
  tw::Error PutInt64(std::string_view k, std::int64_t v) override;
  tw::Result<omit::Item> Query(const omit::Hit& model, std::int64_t issue) override;
  tw::Result<omit::Item> QueryHit(const omit::Hit& model, std::int64_t issue, const utils::Code* codec) override;
  // Deletes the keys one at a time in key order; the first failure stops.
  tw::Error Remove(std::string_view prefix) override;
  tw::Result<omit::Value> Value(const omit::Hit& model, std::int64_t issue) override;

 private:
  std::string Full(std::string_view k) const;
  std::string Full(std::string_view k1, std::string_view k2) const;
  tw::Result<std::string> Read(const std::string& key) const;
  tw::Error Write(const std::string& key, std::string_view value) const;

  std::shared_ptr<Store> store_;
};

class DBList final : public omit::List {
 public:
  // Removes the folders "0" and "o01" left by older versions below the
  // temporary folder (failures ignored); opens nothing.
  static std::shared_ptr<DBList> New(const std::string& temp_dir);

  tw::Error Init() override { return {}; }
  // The game's handle, opening the database first when it is not open yet
  // (a failure is returned and nothing is remembered).
  tw::Result<std::shared_ptr<omit::DB>> Get(lot::ID game) override;
  // Get with the handle's own type (for PutByte and the key prefix).
  tw::Result<std::shared_ptr<DB>> Handle(lot::ID game);
  // Bytes below the database folder; 0 while it does not exist.
  tw::Result<std::int64_t> Size() override;
  tw::Error Close() override;
  // Closes the database, removes its folder and opens it again empty;
  // handles taken before keep working on the new one.
  tw::Error Clear() override;

  const std::string& path() const { return path_; }

 private:
  explicit DBList(std::string path) : path_(std::move(path)), store_(std::make_shared<Store>()) {}
  tw::Error OpenLocked();

  std::mutex mu_;
  std::map<lot::ID, std::shared_ptr<DB>> m_;
  std::string path_;
  std::shared_ptr<Store> store_;
  bool has_db_ = false;  // opened once; after Close it stays, closed
};

// The service's list, installed by start-up.
void Install(std::shared_ptr<DBList> list);
std::shared_ptr<DBList> Installed();
// The installed list's handle of the game for the filter conditions:
// "遗漏数据库未打开" when none is installed (a bare test program), else the
// list's own error.
tw::Result<std::shared_ptr<omit::DB>> InstalledDB(lot::ID game);

}  // namespace tw::filter::omit::leveldb
