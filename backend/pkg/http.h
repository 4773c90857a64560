// The service's outgoing HTTP requests. Every request goes through one
// process-wide client that stamps the fixed browser user agent on it and logs
// its full address at info level; cookies that servers set are kept in one
// in-memory jar shared by all requests once the first Do has attached it.
//
// Only http and https addresses are fetched, redirects included. Bodies are
// read completely before an operation returns; none of the operations looks
// at the status code, so the body of an error answer comes back like any other.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/utils/result.h"

namespace tw::pkg {

inline constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/146.0.0.0 Safari/537.36";

// A silent server must not hold an update job or the server check forever:
// connecting may take this long, and a transfer that receives nothing for
// kStallTimeout is abandoned.
inline constexpr std::chrono::seconds kConnectTimeout{10};
inline constexpr std::chrono::seconds kStallTimeout{60};
// Safety bound on a body, received or after decompression.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{256} << 20;
inline constexpr int kMaxRedirects = 10;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The first value of that header (name compared without regard to case);
// empty when absent.
std::string_view FindHeader(const HeaderList& headers, std::string_view name);

struct Request {
  std::string method = "GET";
  std::string url;
  HeaderList headers;  // any "User-Agent" given here is replaced
  std::string body;
  // A smaller bound on the body, received or after decompression (0: kMaxBodyBytes).
  std::size_t max_body_bytes = 0;
  // When set, no hop may connect to this port on this machine (a loopback,
  // unspecified or own address): the service never fetches from itself.
  std::uint16_t refuse_local_port = 0;
};

struct Response {
  int status = 0;
  std::string url;     // the address that gave this answer, after redirects
  HeaderList headers;  // of the final answer, in the order received
  // The body as the server sent it, except that a gzip encoding the client
  // asked for on its own (a request without "Accept-Encoding") is removed
  // together with its "Content-Encoding" and "Content-Length" headers.
  std::string body;

  std::string_view Header(std::string_view name) const { return FindHeader(headers, name); }
};

// Attaches the cookie jar (once, for the rest of the process), then sends.
tw::Result<Response> Do(const Request& req);
// A GET request; cookies are used once a Do has attached the jar.
tw::Result<Response> Get(const std::string& url);
// The request as given (its method, headers, bounds), with the jar once a Do has attached it.
tw::Result<Response> Send(const Request& req);
// Get, then the body as text.
tw::Result<std::string> GetString(const std::string& url);
// POST of the bytes as "application/octet-stream"; the answer's body.
tw::Result<std::string> PostBytes(const std::string& url, std::string_view body);

// A GET request asking for "gzip, deflate, br"; fails only when the address
// cannot be parsed.
tw::Result<Request> NewBrRequest(const std::string& url);
// NewBrRequest, then Do.
tw::Result<Response> GetBrRequest(const std::string& url);
// The body with its "Content-Encoding" removed: exactly "br", "gzip" or
// "deflate" (raw DEFLATE) are decoded, anything else (other letter case, a
// list of encodings) is returned unchanged. A corrupt stream is an error.
tw::Result<std::string> GetBrBody(const Response& resp);
// NewBrRequest sent without attaching the jar, then GetBrBody.
tw::Result<std::string> GetByte(const std::string& url);

// Decodes a MessagePack body into the caller's destination.
using MsgpackDecoder = std::function<tw::Error(std::string_view bytes)>;
// GetBrRequest and GetBrBody, then decode; on success the stamp of the
// answer's "Etag" header (EtagStamp).
tw::Result<std::int64_t> GetMsgpackEtag(const std::string& url, const MsgpackDecoder& decode);

// An integer literal: optional sign, then decimal digits, or digits after
// "0x" (hexadecimal), "0o" or a leading "0" (octal), or "0b" (binary).
// The standard quoted entity tag ("\"123\"") reads like the bare literal;
// anything else, a weak tag or an overflow included, gives 0.
std::int64_t EtagStamp(std::string_view value);

}  // namespace tw::pkg
