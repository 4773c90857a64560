// Buckets: the version history of one result of the filter work. Each filter
// run, sort, merge or split adds its stored set as the bucket's current
// version; the user steps back (undo) and forward (redo) through the versions.
#pragma once

#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/utils/result.h"

namespace tw::filter::bucket {

using Time = std::chrono::system_clock::time_point;

// One result version.
struct Value {
  std::string Key;          // the stored set's key
  std::int64_t Before = 0;  // combinations before the operation that made it; 0 when unknown
  std::int64_t Count = 0;   // combinations in the version
  Time Update{};            // when it was added to a bucket
};

// One bucket.
struct Item {
  std::string Key;
  std::string Caption;
  std::optional<Value> Current;  // every stored bucket has one
  std::vector<Value> Undo;       // oldest first; undo takes the last
  std::vector<Value> Redo;       // redo takes the last
};

// A game's bucket store. Every changing operation is one write transaction,
// so a record is never half written and two changes of one bucket never
// interleave.
class Root {
 public:
  virtual ~Root() = default;
  // Makes the version current in the bucket under key (the old current one
  // goes to the end of Undo; Redo is kept). An empty key makes a new bucket
  // under a fresh object identifier; an empty caption keeps the old one.
  virtual tw::Result<Item> Add(std::string_view key, Value v, std::string_view caption) = 0;
  // Deletes every bucket (and its stored sets), in store order.
  virtual tw::Error Clear() = 0;
  virtual tw::Error Close() = 0;
  // Removes the stored set of every version (undo, then redo, then current),
  // then the record; a removal failure keeps the record.
  virtual tw::Error Delete(std::string_view key) = 0;
  // Every bucket in byte order of the keys (oldest generated key first).
  virtual tw::Result<std::vector<Item>> Query() = 0;
  // An empty caption clears it.
  virtual tw::Error ReName(std::string_view key, std::string_view caption) = 0;
  // The version that became current; "暂无内容可恢复" when Redo is empty.
  virtual tw::Result<Value> Redo(std::string_view key) = 0;
  // The version that became current; "暂无内容可撤销" when Undo is empty.
  virtual tw::Result<Value> Undo(std::string_view key) = 0;
};

// Stored form: a MessagePack map {"k","c","i","u","r"} with versions as maps
// {"k","b","c","t"} (times as the timestamp extension, read back in local
// time). Empty input fails with "no data".
std::string Encode(const Item& item);
tw::Result<Item> Decode(std::string_view data);

// JSON forms: version {"k","c","b","t"}, bucket {"k","c","i","u","r"}; times
// as RFC 3339 to the second with the local zone offset.
boost::json::value ToJson(const Value& v, boost::json::storage_ptr sp = {});
boost::json::value ToJson(const Item& item, boost::json::storage_ptr sp = {});
// Reading a JSON form back fills only the keys and the counts ("k", "c").
Value ValueFromJson(const boost::json::value& jv);
Item ItemFromJson(const boost::json::value& jv);

}  // namespace tw::filter::bucket
