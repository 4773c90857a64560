// Saved filter settings: a whole condition tree saved under a caption, kept
// byte for byte as the JSON text the front end sent, with an index entry
// (caption, creation and update times, and a remark outlining the titles in
// the tree).
#pragma once

#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "libs/utils/result.h"

namespace tw::filter::settings {

// The unset time is Time{}.
using Time = std::chrono::system_clock::time_point;

// One index entry.
struct Item {
  std::string Key;
  std::string Caption;
  Time Update{};       // last save
  Time Create{};       // first save
  std::string Remark;  // the title outline of the value
  std::string File;    // path of a settings file found on disk; never stored
};

// Entries ordered most recently updated first.
using ItemSlice = std::vector<Item>;
// Sorts most recently updated first; entries with equal times keep no fixed order.
void Sort(ItemSlice& items);

// A game's settings store. Put, ReName and Delete are single write
// transactions, so an entry and its value are always written together.
class Root {
 public:
  virtual ~Root() = default;
  // Deletes every entry, in store order.
  virtual tw::Error Clear() = 0;
  virtual tw::Error Close() = 0;
  // A key that is not stored is no error.
  virtual tw::Error Delete(std::string_view key) = 0;
  // A copy of the saved value; empty bytes for a key without one.
  virtual tw::Result<std::string> Get(std::string_view key) = 0;
  // Saves the value under key (a fresh object identifier when empty); an
  // empty caption keeps the stored one. A value that is not JSON is saved all
  // the same, with a remark telling why it has no outline.
  virtual tw::Result<Item> Put(std::string_view key, std::string_view value, std::string_view caption) = 0;
  // Every entry in byte order of the keys.
  virtual tw::Result<ItemSlice> Query() = 0;
  // An empty caption clears it; the update time is kept.
  virtual tw::Error ReName(std::string_view key, std::string_view caption) = 0;
};

// The remark of a value: one line per titled node ("i"."t"), indented by a tab
// per titled ancestor: "- A\n\t- x\n". A value that is not JSON gives
// "解析错误: " and the parser's message.
std::string ExtractTitles(std::string_view value);

// Stored form: a MessagePack map {"k","t","u","c","r"} (times as the
// timestamp extension, read back in local time); File is not stored. Empty
// input fails with "no data".
std::string Encode(const Item& item);
tw::Result<Item> Decode(std::string_view data);

// JSON form {"k","t","c","u","r"} plus "f" when File is set; times as RFC 3339
// to the second with the local zone offset, the unset time as
// 0001-01-01T00:00:00Z. Reading it back fills only "k" and "t".
boost::json::value ToJson(const Item& item, boost::json::storage_ptr sp = {});
Item FromJson(const boost::json::value& jv);

}  // namespace tw::filter::settings
