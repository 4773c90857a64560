/*
 * Runs the HTTP client against a real server on the loopback interface, so requests, redirects,
 * cookies and compression pass over actual sockets. The path of a request selects the answer and
 * its query tunes it. Several answers echo what arrived, which lets a test read from the response
 * body what the client really sent. One server instance serves all the tests, and the client's
 * cookie jar and the log output are process-wide too, so what a test changes there outlives it
 * unless it is put back.
 */
#include "backend/pkg/http.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <thread>

#include "backend/log/log.h"
#include "libs/fs/server.h"

namespace tw::pkg {
namespace {

namespace fs = tw::libs::fs;

const std::string kText = "hello, compressed world! hello, compressed world!";

// The sign and size of window_bits choose the wrapper: 16 + MAX_WBITS writes a gzip header and
// trailer, a negative value writes bare DEFLATE data. The output buffer is sized with deflateBound
// after the init call, because the bound depends on the chosen wrapper; that room lets a single
// deflate call with Z_FINISH complete the stream.
std::string Zip(std::string_view in, int window_bits) {
  z_stream zs{};
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, in.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}
std::string Gzip(std::string_view in) { return Zip(in, 16 + MAX_WBITS); }
std::string RawDeflate(std::string_view in) { return Zip(in, -MAX_WBITS); }
std::string Brotli(std::string_view in) {
  // n goes in as the capacity of the buffer and comes back as the number of bytes written, hence
  // the resize afterwards.
  size_t n = BrotliEncoderMaxCompressedSize(in.size());
  std::string out(n, '\0');
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                        reinterpret_cast<const uint8_t*>(in.data()), &n, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(n);
  return out;
}

// Returns the raw text after "name=" up to the next '&', without percent-decoding, or "" when the
// name is absent. For "e=gzip&z=br" and "z", the match is at 7 and the value starts at 9, giving
// "br". The search is plain text, so a new parameter's name must not end in the name of another
// one.
std::string QueryValue(const std::string& query, const std::string& name) {
  auto pos = query.find(name + "=");
  if (pos == std::string::npos) return "";
  auto end = query.find('&', pos);
  return query.substr(pos + name.size() + 1, end == std::string::npos ? std::string::npos : end - pos - name.size() - 1);
}

// A loopback server answering the cases below.
class Loopback {
 public:
  Loopback() : server_([this](fs::Request& req, fs::Response& res) { Answer(req, res); }) {
    // Port 0 lets the system pick a free port, so the base address can only be built after Listen
    // has succeeded. Serve then gets its own thread, leaving the test thread free to send
    // requests.
    EXPECT_FALSE(server_.Listen("127.0.0.1", 0));
    base_ = "http://127.0.0.1:" + std::to_string(server_.Port());
    serving_ = std::thread([this] { server_.Serve(); });
  }
  ~Loopback() {
    // Shutdown has to come before the join, which waits for Serve to return.
    server_.Shutdown(std::chrono::seconds(2));
    serving_.join();
  }
  std::string Url(const std::string& target) const { return base_ + target; }

 private:
  static void Answer(fs::Request& req, fs::Response& res) {
    if (req.path == "/ua") {
      // Counts the header under any letter case, so a user agent sent twice shows up as "2 ..."
      // instead of hiding behind the first value.
      int n = 0;
      for (const auto& [k, v] : req.headers) {
        std::string lower = k;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower == "user-agent") ++n;
      }
      res.body = std::to_string(n) + " " + std::string(req.Header("User-Agent"));
    } else if (req.path == "/ae") {
      res.body = std::string(req.Header("Accept-Encoding"));
    } else if (req.path == "/enc") {
      // e: the Content-Encoding header to send; z: how the body is really encoded.
      std::string z = QueryValue(req.query, "z");
      // The body depends on z alone and the header on e alone, so a test can announce an encoding
      // the body does not have. "cut" keeps 12 bytes: the 10-byte gzip header and the start of the
      // data, a stream that begins well and never ends.
      res.body = z == "gzip" ? Gzip(kText) : z == "deflate" ? RawDeflate(kText) : z == "br" ? Brotli(kText)
               : z == "junk" ? std::string("not compressed at all") : z == "cut" ? Gzip(kText).substr(0, 12) : kText;
      std::string e = QueryValue(req.query, "e");
      // A '+' in the query stands for a space, so "gzip,+br" is sent as "gzip, br".
      for (auto& c : e) if (c == '+') c = ' ';
      if (!e.empty()) res.SetHeader("Content-Encoding", e);
    } else if (req.path == "/etag") {
      std::string v = QueryValue(req.query, "v");
      if (v == "quoted") v = "\"1024\"";
      if (!QueryValue(req.query, "none").empty()) {
        // no Etag header at all
      } else {
        res.SetHeader("Etag", v);
      }
      // The status is set before the body because the choice of body below reads it.
      if (!QueryValue(req.query, "missing").empty()) res.status = 404;
      res.SetHeader("Content-Encoding", "br");
      // The literal is split before the 'a' because 'a' is a hex digit and would otherwise be read
      // as part of the escape "\xa1".
      res.body = Brotli(res.status == 404 ? "404 page not found" : "\x81\xa1" "a\x01");
    } else if (req.path == "/zeros") {
      res.SetHeader("Content-Encoding", "gzip");
      res.body = Gzip(std::string(100000, '0'));
    } else if (req.path == "/set-cookie") {
      res.SetHeader("Set-Cookie", "sid=abc123; Path=/");
    } else if (req.path == "/cookie") {
      res.body = std::string(req.Header("Cookie"));
    } else if (req.path == "/redirect") {
      res.status = 302;
      // The location is relative, so the client must resolve it against the address it just asked.
      res.SetHeader("Location", "/ua");
    } else if (req.path == "/post") {
      res.body = std::string(req.Header("Content-Type")) + "|" + req.body;
    } else {
      res.status = 404;
      res.body = "404 page not found";
    }
  }

  fs::Server server_;
  std::string base_;
  std::thread serving_;
};

Loopback& Server() {
  static Loopback* lb = new Loopback;  // shared by all tests, ended with the process
  return *lb;
}

TEST(HttpClient, EveryRequestCarriesExactlyTheFixedUserAgent) {
  const std::string want = "1 " + std::string(kUserAgent);
  Request custom;
  custom.url = Server().Url("/ua");
  custom.headers = {{"user-agent", "curl/1.0"}, {"User-Agent", "other"}};
  auto via_do = Do(custom);
  ASSERT_TRUE(via_do) << via_do.error().message();
  EXPECT_EQ(via_do->body, want);
  EXPECT_EQ(GetString(Server().Url("/ua")).value(), want);
  EXPECT_EQ(GetByte(Server().Url("/ua")).value(), want);
  EXPECT_EQ(GetBrRequest(Server().Url("/ua"))->body, want);
  EXPECT_EQ(PostBytes(Server().Url("/ua"), "x").value(), want);
  // After a redirect too.
  EXPECT_EQ(GetString(Server().Url("/redirect")).value(), want);
}

TEST(HttpClient, PostSendsOctetStream) {
  // Both strings are built with explicit lengths because a constructor taking only the literal
  // would stop at the zero byte. The expected 28 are 24 for the content type, 1 for the bar and 3
  // for the body.
  EXPECT_EQ(PostBytes(Server().Url("/post"), std::string("a\0b", 3)).value(),
            std::string("application/octet-stream|a\0b", 28));
}

TEST(HttpClient, BrRequestsAskForAllThreeEncodings) {
  EXPECT_EQ(GetByte(Server().Url("/ae")).value(), "gzip, deflate, br");
  auto req = NewBrRequest("http://example.invalid/x");
  ASSERT_TRUE(req);
  EXPECT_EQ(FindHeader(req->headers, "accept-encoding"), "gzip, deflate, br");
  // The bracket of the IPv6 host is never closed, so the address cannot be parsed.
  EXPECT_FALSE(NewBrRequest("http://[::1/x"));
}

TEST(HttpClient, GetBrBodyDecodesByExactEncodingName) {
  struct Case {
    std::string target;
    bool ok;
    std::string want;  // empty: the body as received
  };
  const Case cases[] = {
      {"/enc?e=gzip&z=gzip", true, kText},
      {"/enc?e=deflate&z=deflate", true, kText},
      {"/enc?e=br&z=br", true, kText},
      {"/enc?z=plain", true, kText},
      {"/enc?e=identity&z=plain", true, kText},
      {"/enc?e=GZIP&z=gzip", true, ""},          // other letter case: untouched
      {"/enc?e=gzip,+br&z=gzip", true, ""},      // a list of encodings: untouched
      {"/enc?e=Br&z=br", true, ""},
      {"/enc?e=gzip&z=junk", false, ""},
      {"/enc?e=br&z=junk", false, ""},
      {"/enc?e=deflate&z=junk", false, ""},
      {"/enc?e=gzip&z=cut", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto resp = GetBrRequest(Server().Url(c.target));
    // Even the corrupt bodies must arrive without error: the request named its own encodings, so
    // the client leaves the body alone and the failure has to come from GetBrBody.
    ASSERT_TRUE(resp) << resp.error().message();
    auto body = GetBrBody(*resp);
    ASSERT_EQ(body.ok(), c.ok) << (body ? *body : body.error().message());
    if (!c.ok) continue;
    EXPECT_EQ(*body, c.want.empty() ? resp->body : c.want);
    // Being different from the plain text shows that the body is still compressed, not decoded
    // somewhere along the way.
    if (c.want.empty()) {
      EXPECT_NE(*body, kText);
    }
  }
}

TEST(HttpClient, PlainGetRemovesOnlyTheGzipItAskedFor) {
  auto resp = Get(Server().Url("/enc?e=gzip&z=gzip"));
  ASSERT_TRUE(resp) << resp.error().message();
  EXPECT_EQ(resp->body, kText);
  EXPECT_EQ(resp->Header("Content-Encoding"), "");
  EXPECT_EQ(GetString(Server().Url("/ae")).value(), "gzip");
  // Asked for by the caller: left for GetBrBody.
  auto br = GetBrRequest(Server().Url("/enc?e=gzip&z=gzip"));
  ASSERT_TRUE(br);
  EXPECT_EQ(br->Header("content-encoding"), "gzip");
  EXPECT_EQ(GetBrBody(*br).value(), kText);
}

TEST(HttpClient, OwnPortAndBodyBoundsOfOneRequest) {
  const std::string base = Server().Url("");
  // The port follows the last colon; the first one belongs to "http:".
  const int port = std::stoi(base.substr(base.rfind(':') + 1));
  Request own;
  own.url = Server().Url("/ua");
  own.refuse_local_port = static_cast<std::uint16_t>(port);
  auto refused = Send(own);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("this service's own"), std::string::npos);
  // A host name and a numeric address must both be refused, so comparing the text of the host
  // would not be enough.
  for (std::string host : {"localhost", "127.0.0.1"}) {
    own.url = "http://" + host + ":" + std::to_string(port) + "/redirect";
    EXPECT_FALSE(Send(own)) << host;
  }
  own.url = Server().Url("/ua");
  // A neighbouring port shows that loopback addresses as such are still allowed. Port 65535 needs
  // its own case, since 65536 would wrap to 0, which switches the check off.
  own.refuse_local_port = static_cast<std::uint16_t>(port == 65535 ? 1 : port + 1);
  EXPECT_TRUE(Send(own));

  // The bound holds for the bytes received and for what gzip makes of them.
  Request small;
  small.url = Server().Url("/zeros");
  // The bound is inclusive: 100000 bytes pass at 100000 and fail at 99999.
  small.max_body_bytes = 100000;
  auto fits = Send(small);
  ASSERT_TRUE(fits) << fits.error().message();
  EXPECT_EQ(fits->body, std::string(100000, '0'));
  small.max_body_bytes = 99999;  // far more than the compressed bytes
  auto inflated = Send(small);
  ASSERT_FALSE(inflated);
  EXPECT_NE(inflated.error().message().find("too large"), std::string::npos);
  // Without a query this path sends the 49 bytes of kText uncompressed, so a bound of 48 is hit by
  // the received bytes themselves.
  small.url = Server().Url("/enc");
  small.max_body_bytes = kText.size() - 1;
  EXPECT_FALSE(Send(small));
}

TEST(HttpClient, EtagStampParsesIntegerLiterals) {
  struct Case {
    std::string_view in;
    std::int64_t want;
  };
  // The smallest value has a magnitude one above INT64_MAX, so it cannot be parsed as a positive
  // int64 and then negated. "017" is octal, 1 * 8 + 7 = 15, while "08" gives 0 because 8 is no
  // octal digit.
  const Case cases[] = {
      {"1024", 1024},
      {"0x10", 16},
      {"0X1f", 31},
      {"0o17", 15},
      {"017", 15},
      {"0b101", 5},
      {"-0x10", -16},
      {"+42", 42},
      {"0", 0},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", 0},  // overflow
      {"\"1024\"", 1024},          // the standard quoted form
      {"\"0x10\"", 16},
      {"\"\"", 0},
      {"\"", 0},
      {"\"12", 0},
      {"W/\"1\"", 0},
      {"", 0},
      {"0x", 0},
      {"08", 0},
      {"0b2", 0},
      {"12a", 0},
      {"1_000", 0},
      {"-", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(EtagStamp(c.in), c.want) << c.in;
}

TEST(HttpClient, GetMsgpackEtagReturnsTheStampWithTheDecodedBody) {
  struct Case {
    std::string target;
    std::int64_t want;
  };
  const Case cases[] = {
      {"/etag?v=1024", 1024},
      {"/etag?v=0x10", 16},
      {"/etag?none=1", 0},
      {"/etag?v=quoted", 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    std::string seen;
    auto stamp = GetMsgpackEtag(Server().Url(c.target), [&](std::string_view b) {
      // Copied because the view is only handed over for the duration of the call.
      seen = std::string(b);
      return tw::Error();
    });
    ASSERT_TRUE(stamp) << stamp.error().message();
    EXPECT_EQ(*stamp, c.want);
    EXPECT_EQ(seen, "\x81\xa1" "a\x01");  // decoded from Brotli before reaching the decoder
  }
  // A 404 whose body is no MessagePack fails with the decoder's error.
  auto failed = GetMsgpackEtag(Server().Url("/etag?v=5&missing=1"), [](std::string_view b) {
    return b.starts_with("404") ? tw::Error("msgpack: invalid code") : tw::Error();
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "msgpack: invalid code");
}

TEST(HttpClient, CookiesSetByAServerAreSentBackLater) {
  Request set;
  set.url = Server().Url("/set-cookie");
  // This has to be a Do: it attaches the jar that Get and GetByte then use below.
  ASSERT_TRUE(Do(set));
  EXPECT_EQ(GetString(Server().Url("/cookie")).value(), "sid=abc123");
  EXPECT_EQ(GetByte(Server().Url("/cookie")).value(), "sid=abc123");
}

TEST(HttpClient, FetchesOnlyHttpAndHttps) {
  for (std::string url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
    EXPECT_FALSE(Get(url)) << url;
    EXPECT_FALSE(GetByte(url)) << url;
  }
  // Relies on nothing listening on port 1; the error must name the method and the quoted address.
  auto refused = Get("http://127.0.0.1:1/");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("Get \"http://127.0.0.1:1/\": ")) << refused.error().message();
}

struct Capture : tw::log::Writer {
  tw::Error Write(std::string_view data) override {
    // The lock covers both this append and the final read in the test, since requests may be
    // logged from other threads.
    std::lock_guard lk(mu);
    text += data;
    return {};
  }
  std::mutex mu;
  std::string text;
};

TEST(HttpClient, LogsEveryAddressAtInfo) {
  auto cap = std::make_shared<Capture>();
  tw::log::SetOutput(cap);
  GetString(Server().Url("/redirect?from=log"));
  // Standard output is restored before the checks, so later tests do not write into this capture.
  tw::log::SetOutput(tw::log::StdoutWriter());
  std::lock_guard lk(cap->mu);
  EXPECT_NE(cap->text.find("\"level\":\"INFO\",\"msg\":\"" + Server().Url("/redirect?from=log") + "\""),
            std::string::npos)
      << cap->text;
  // The redirect target is logged as an address of its own, not just the one first asked for.
  EXPECT_NE(cap->text.find("\"msg\":\"" + Server().Url("/ua") + "\""), std::string::npos) << cap->text;
}

}  // namespace
}  // namespace tw::pkg
