// The records the filter workspace exchanges with the service: the
// condition tree (Params with Info and Error, also the envelope of every
// filter-route request), the run and bet payload, code sources, the filter
// screen's argument, run replies and the module list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/core/models/chart/func_help.h"
#include "frontend/core/models/filter/params/values.h"
#include "frontend/core/utils/lot_id.h"

namespace tw::ui::filter {

// The information echoed with a condition: its title.
struct Info {
  std::string t;

  static Info empty() { return {}; }
  static Info fromMap(const Map& m);
  json::object toMap() const;  // {"t"}
};

// Fault tolerance: on a group how many of its conditions may reject a
// combination, on a condition whether its rejection may be tolerated.
struct Error {
  bool check = false;
  RangeInt range;

  static Error zero() { return {}; }
  // The constant {"c": false}: the same value as zero().
  static Error fromJson();
  static Error fromMap(const Map& m);
  // {"c"} alone for a 0~0 range, else {"r", "c"}.
  json::object toMap() const;
  // No checking and a 0~0 range: the condition record leaves "e" out.
  bool isNull() const { return !check && range == RangeInt{}; }
  std::string toString() const;
};

// One node of the condition tree, and the envelope of every filter request.
struct Params {
  std::string m;                 // module key, or the operation letter
  json::value p;                 // parameters, condition list or payload
  Info i;
  bool d = false;                // switched off
  Error e;
  std::string uid;               // version-1 UUID, local only, never written

  // "m" the key, "p" null, empty title, "d" false, zero tolerance, a new uid.
  static Params empty(std::string m);
  // Defaults for every missing or null key; "p" is taken as it is; a fresh uid.
  static Params fromMap(const Map& m);
  json::object toMap() const;  // "m", "p", "i", "d", then "e" unless null
  std::string toJson() const;
  std::string toString() const { return toJson(); }
};

// A set of combinations a request or a screen refers to.
struct FileCode {
  std::vector<std::string> c;  // lines in memory
  std::string f;               // stored set key, file path or display name
  std::string b;               // bucket key, or a stored set key
  std::string v;               // the lines as one text

  static FileCode fromMap(const Map& m);
  // "c" always, then "f", "b", "v" when not empty.
  json::object toMap() const;
  std::string toJson() const;
};

// The run and bet payload: all six keys always written.
struct FilterParams {
  std::string co;               // code text of the selection step
  Params cn = Params::empty(""); // the root condition
  FileCode fi;                  // source set and receiving bucket
  std::string sp;               // SP values, single blanks between
  std::string od;               // odds rows
  std::int64_t ss = 0;          // issue, 0 when none

  static FilterParams fromMap(const Map& m);
  json::object toMap() const;  // {"co", "cn", "fi", "sp", "od", "ss"}
  std::string toJson() const;
};

// What a selection screen or tool hands to the filter screen.
struct FilterCode {
  utils::ID game = utils::ID::IdEmpty;  // "lt": the member name, "IdSsq"
  std::int64_t issue = 0;               // "i"
  std::string code;                     // "c"

  // "lt" is required and must name a member.
  static FilterCode fromMap(const Map& m);
  json::object toMap() const;  // {"c", "i", "lt"}
  std::string toJson() const;
};

// The reply of a run, bet, open or code-page request.
struct FilterResult {
  std::int64_t ono = 0;
  std::string key;
  std::int64_t no = 0;          // required
  std::vector<std::string> co;  // required

  static FilterResult fromMap(const Map& m);
  json::object toMap() const;  // {"ono", "key", "no", "co"}
};

// One module of the module list.
struct ModuleInfo {
  std::string k;        // module key; empty for the group
  chart::FuncHelp h;    // help; "n" is the default title
  std::int64_t w = 0;   // kind of editor row
  json::value c;        // editor configuration, null when none

  static ModuleInfo fromMap(const Map& m);  // "k", "h", "w" required
  json::object toMap() const;               // {"k", "h", "w", "c"}
  std::string toJson() const;
};

// The module route's reply: root entries and condition modules.
struct ModuleInfoList {
  std::vector<ModuleInfo> g;
  std::vector<ModuleInfo> i;

  static ModuleInfoList fromMap(const Map& m);  // "g" and "i" required
  // An empty body and "null" (a game without modules) give two empty lists.
  static ModuleInfoList fromJson(std::string_view text);
};

}  // namespace tw::ui::filter
