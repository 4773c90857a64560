// JSON array conversions and comment removal for code texts.
#pragma once

#include <boost/json/array.hpp>
#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "libs/utils/result.h"

namespace tw::jsonf {

// The member key of an object value; nullptr when v is absent, not an
// object or has no such member.
inline const boost::json::value* Member(const boost::json::value* v, std::string_view key) {
  if (v == nullptr) return nullptr;
  const auto* obj = v->if_object();
  return obj == nullptr ? nullptr : obj->if_contains(key);
}

// Only JSON true counts as set; 1, "true" and null do not.
inline bool IsTrue(const boost::json::value* v) { return v != nullptr && v->is_bool() && v->get_bool(); }

// The kind of a value as the readers name it in their messages ("number",
// "array", "true", ...).
const char* KindName(const boost::json::value& v);
// The reader's refusal of a value that is not a list.
tw::Error ErrNotArray(const boost::json::value& v);

// Each value must be an integer number; its low 8 bits are kept.
tw::Result<std::vector<std::uint8_t>> ToByteArray(const boost::json::array& values);
// Each value must be an integer number within the signed 64-bit range.
tw::Result<std::vector<std::int64_t>> ToIntArray(const boost::json::array& values);
// Each value must be a JSON string.
tw::Result<std::vector<std::string>> ToStringArray(const boost::json::array& values);
// Each value must be true or false.
tw::Result<std::vector<bool>> ToBoolArray(const boost::json::array& values);

// A JSON array of one string per text, allocated from the caller's arena.
boost::json::value StringA(std::span<const std::string> texts, boost::json::storage_ptr sp);

// The code lines of a text: blank lines, "//" lines and "/* ... */" blocks
// are dropped, the rest is trimmed. Text is split at "\n" (a "\r" before it
// is dropped, a UTF-8 byte-order mark at the start is skipped); a line longer
// than 65535 bytes fails the call.
tw::Result<std::vector<std::string>> SkipComments(std::string_view text);
// As above, reading the lines from a stream; a read failure fails the call.
tw::Result<std::vector<std::string>> SkipComments(std::istream& in);
// Each value is one line and must be a JSON string.
tw::Result<std::vector<std::string>> SkipComments(const boost::json::array& lines);
// Each text is one line.
tw::Result<std::vector<std::string>> SkipComments(const std::vector<std::string>& lines);

// The code lines of a list of lines.
std::vector<std::string> RemoveComments(const std::vector<std::string>& lines);

}  // namespace tw::jsonf
