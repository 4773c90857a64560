// The service's result envelope: {"error":{"code","message","data"}} or
// {"result":...}, as the HTTP wrappers and the tool routes answer.
#pragma once

#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "libs/utils/result.h"

namespace tw::errors {

// "not found": a key that a store or a chart catalogue does not hold, and a
// chart selection without draws.
const tw::Error& NotFound();

// An error with a code for the envelope; its text is the message alone.
struct Error {
  int64_t Code = 0;     // "code", always written
  std::string Message;  // "message"
  boost::json::value Data;  // "data", left out when null

  const std::string& Text() const { return Message; }
};

// Members are written in this order; each is left out when absent.
struct Response {
  std::optional<errors::Error> Error;  // "error"
  std::string Result;                  // "result": raw JSON text; empty means absent
  boost::json::value Id;               // "id", left out when null
};

// The envelope of a value: Result is its JSON text. A value the JSON writer
// cannot encode (NaN, an infinity) is returned as the writer's error.
tw::Result<Response> NewSuccess(const boost::json::value& value);

// The envelope of an error: code 0 and the error's text.
Response NewError(const tw::Error& err);
// An Error is used unchanged (code, message and data).
Response NewError(const Error& err);

// The envelope's JSON text (HTML-safe, Result compacted). Fails when Result
// is not valid JSON or Data or Id cannot be encoded.
tw::Result<std::string> Marshal(const Response& response);

// Decodes an envelope and answers the raw JSON text of its "result" member
// (empty when absent). A decoding failure is returned as the error; a
// present "error" member is returned as an error with its message, and its
// code and data go to *envelope_error when given.
tw::Result<std::string> Unmarshal(std::string_view data, Error* envelope_error = nullptr);

}  // namespace tw::errors
