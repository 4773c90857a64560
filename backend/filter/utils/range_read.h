// Readers shared by the range and hit-value records: JSON member access and
// strict decimal and real parsing with the messages that reach the user.
// Internal to the filter engine's range records.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "backend/filter/utils/jsonf/jsonf.h"
#include "libs/utils/result.h"

namespace tw::filter::utils::rangeread {

using tw::jsonf::IsTrue;
using tw::jsonf::Member;

// An integer JSON number into out; subject names the value in the message
// ("value", "value at index 3").
tw::Error JsonInt(const boost::json::value& v, std::string_view subject, std::int64_t& out);

// The integer under key, 0 when absent or not an integer number.
std::int64_t JsonIntOrZero(const boost::json::value* v, std::string_view key);

// The real under key, 0 when absent or not a number.
double JsonRealOrZero(const boost::json::value* v, std::string_view key);

// A whole text as a signed decimal integer (one optional "+" or "-", digits
// only, no blanks, within 64 bits).
bool Decimal(std::string_view s, std::int64_t& out);

// A whole text as a real (optional sign, decimal or exponent form, inf, nan);
// the message names the text: parsing "x": invalid syntax / value out of range.
tw::Error Real(std::string_view s, double& out);

// The shortest text that reads back to d, never in exponent form.
std::string PlainReal(double d);

}  // namespace tw::filter::utils::rangeread
