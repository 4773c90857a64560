// The help record of a chart item or a filter module.
#pragma once

#include <boost/json/object.hpp>
#include <string>

namespace tw::ui::chart {

struct FuncHelp {
  std::string name;    // "n"
  std::string tag;     // "t": the group of the item
  std::string memo;    // "m"
  std::string avatar;  // "a": short label; "n" when missing, then "?"

  // "n", "t" and "m" are required texts; a wrong type fails (TypeError).
  static FuncHelp fromMap(const boost::json::object& m);
  boost::json::object toMap() const;  // {"n", "m", "t", "a"}
  std::string toJson() const;
};

}  // namespace tw::ui::chart
