// Loosely typed request values (path parameters, query arguments, JSON
// members) turned into text or integers without failing.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw::libs::utils {

// A JSON value as text: a string is itself; null or nullptr (absent) is "";
// booleans are true/false; integers are decimal; reals are written as %g with
// the shortest round-trip digits (3, 0.5, 1e+06); arrays and objects are their
// JSON text.
std::string GetString(const boost::json::value* v);
std::string GetString(std::string_view s);
// Lines joined by "\n".
std::string GetString(const std::vector<std::string>& lines);
// The same bytes as text.
std::string GetString(std::span<const std::uint8_t> bytes);

// A JSON value as an integer: integers are themselves (an unsigned value
// beyond the signed range gives 0); a string is read as a trimmed decimal
// integer; anything else is read from its GetString text; 0 whenever nothing
// reads, so a real 3 gives 3 but 3.5, true and null give 0.
std::int64_t GetInt(const boost::json::value* v);
// The decimal integer of the trimmed text, 0 when it is not one.
std::int64_t GetInt(std::string_view s);

// Decimal with "," between groups of three digits: 10000000 gives
// "10,000,000", -1234 gives "-1,234".
std::string WithThousands(std::int64_t n);

}  // namespace tw::libs::utils
