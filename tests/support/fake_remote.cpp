/*
 * Runs a small HTTP server on loopback in threads of its own and answers with MessagePack pages
 * built from rows a test has added. An acceptor thread hands each connection to a new thread,
 * which reads one request head, logs its path, takes a planned fault, routes the request, then
 * encodes or damages the answer before sending it. Test calls and connection threads share rows,
 * settings, faults and the request log under one mutex; the thread list has another. The remaining
 * functions read draw CSVs into such rows, checking each code, and store the server address in a
 * service's box.
 */
#include "tests/support/fake_remote.h"

#include <arpa/inet.h>
#include <brotli/encode.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include <filesystem>

#include "backend/corehub/storage/storage.h"
#include "libs/fs/router.h"
#include "libs/utils/msgpack/msgpack.h"

namespace tw::testing {

namespace {

// Compresses in a single deflate call. window_bits also picks the framing: 15 + 16 wraps the data
// as gzip, while a negative value such as -15 gives a raw stream without header or checksum.
std::string Deflate(const std::string& in, int window_bits) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // One Z_FINISH call can end the stream only if the whole output fits, so the buffer starts at
  // the library's upper bound and is cut to total_out afterwards.
  std::string out(deflateBound(&zs, static_cast<uLong>(in.size())) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(zs.total_out);
  return out;
}

std::string Brotli(const std::string& in) {
  std::size_t size = BrotliEncoderMaxCompressedSize(in.size());
  if (size == 0) size = in.size() + 1024;
  std::string out(size, '\0');
  // size goes in as the buffer's capacity and comes back as the compressed length, which the
  // resize below relies on.
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                             reinterpret_cast<const std::uint8_t*>(in.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli");
  }
  out.resize(size);
  return out;
}

const char* EncodingName(Encoding e) {
  switch (e) {
    case Encoding::kGzip:
      return "gzip";
    case Encoding::kDeflate:
      return "deflate";
    case Encoding::kBrotli:
      return "br";
    case Encoding::kIdentity:
      break;
  }
  return "";
}

bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // send may take just part of the data, hence the loop. MSG_NOSIGNAL turns a client that has
    // hung up into an error return; a SIGPIPE would by default end the whole test process.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// ok is true only when the entire text is a number: "12x" stops short of the end and "" is an
// error. Callers must look at ok, since "12x" still returns 12.
std::int64_t ParseInt(std::string_view s, bool& ok) {
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  ok = ec == std::errc() && p == s.data() + s.size();
  return v;
}

// A planned fault with its remaining counts. TakeFault lowers skip and times in place; a spent
// plan stays in the list with times at 0 until ClearFaults.
struct FaultPlan {
  std::string prefix;
  Fault fault;
  int skip;
  int times;
};

}  // namespace

std::string EncodeBody(const std::string& bytes, Encoding e) {
  switch (e) {
    case Encoding::kGzip:
      return Deflate(bytes, 15 + 16);
    case Encoding::kDeflate:
      return Deflate(bytes, -15);
    case Encoding::kBrotli:
      return Brotli(bytes);
    case Encoding::kIdentity:
      break;
  }
  return bytes;
}

// The server's state, shared between test calls and connection threads. mu guards the settings,
// rows, faults and requests; conn_mu guards conns alone. The router, descriptors and port are set
// before the acceptor starts and stay unchanged while it runs, so they are read without a lock.
struct FakeRemote::Impl {
  mutable std::mutex mu;
  std::size_t page_size = 10;
  Encoding encoding = Encoding::kIdentity;
  std::string status = "ok\n";
  bool since_available = true;
  bool quoted_etag = false;
  // The highest stamp given or seen so far, one counter for all games and both kinds of row. The
  // first automatic stamp is 1001.
  std::int64_t counter = 1000;
  std::map<std::int64_t, std::vector<RemoteDraw>> draws;
  std::map<std::int64_t, std::vector<RemoteEntry>> entries;
  std::map<std::int64_t, std::int64_t> stamps;
  std::vector<FaultPlan> faults;
  std::vector<std::string> requests;

  libs::fs::Router router;
  int listen_fd = -1;
  // A pipe; a byte written to its second end gets the acceptor out of poll.
  int wake[2] = {-1, -1};
  std::uint16_t port = 0;
  std::thread acceptor;
  std::mutex conn_mu;
  std::vector<std::thread> conns;

  // The handlers capture this, so the object must stay at one address. Each takes mu itself, and
  // std::mutex is not recursive, so the router must be called without holding it.
  Impl() {
    router.Handle("GET", "/status", [this](libs::fs::Request&, libs::fs::Response& res, const libs::fs::Params&) {
      std::lock_guard lk(mu);
      res.SetHeader("Content-Type", "text/plain; charset=utf-8");
      res.body = status;
    });
    router.Handle("GET", "/api/v2/s", [this](libs::fs::Request&, libs::fs::Response& res, const libs::fs::Params&) {
      std::lock_guard lk(mu);
      if (!since_available) {
        res.status = 404;
        res.body = "404 page not found";
        return;
      }
      // MessagePack wants the entry count before the entries, so the game ids are gathered first.
      // The set lists a game once even if it has draws, entries and a stamp set by hand.
      std::set<std::int64_t> games;
      for (const auto& [g, _] : draws) games.insert(g);
      for (const auto& [g, _] : entries) games.insert(g);
      for (const auto& [g, _] : stamps) games.insert(g);
      libs::msgpack::Encoder enc(res.body);
      enc.MapHeader(static_cast<std::uint32_t>(games.size()));
      for (auto g : games) {
        enc.Int(g);
        enc.Int(StampLocked(g));
      }
    });
    router.Handle("GET", "/api/v2/k/{game}/{stamp}",
                  [this](libs::fs::Request&, libs::fs::Response& res, const libs::fs::Params& p) {
                    Page(res, p, true);
                  });
    router.Handle("GET", "/api/v2/c/{game}/{stamp}",
                  [this](libs::fs::Request&, libs::fs::Response& res, const libs::fs::Params& p) {
                    Page(res, p, false);
                  });
  }

  // The caller must hold mu. A stamp set by hand wins even if it is lower than the rows' stamps; a
  // game with neither rows nor a set stamp gives 0. Draws at 1001 and 1004 with an entry at 1003
  // give 1004.
  std::int64_t StampLocked(std::int64_t game) const {
    if (auto it = stamps.find(game); it != stamps.end()) return it->second;
    std::int64_t best = 0;
    if (auto it = draws.find(game); it != draws.end()) {
      for (const auto& r : it->second) best = std::max(best, r.since);
    }
    if (auto it = entries.find(game); it != entries.end()) {
      for (const auto& r : it->second) best = std::max(best, r.since);
    }
    return best;
  }

  // The rows of the game changed after the stamp, oldest change first, one
  // page of them.
  void Page(libs::fs::Response& res, const libs::fs::Params& p, bool is_draws) {
    bool ok1 = false, ok2 = false;
    std::int64_t game = ParseInt(p.Get("game"), ok1);
    std::int64_t after = ParseInt(p.Get("stamp"), ok2);
    if (!ok1 || !ok2) {
      res.status = 400;
      res.body = "bad request";
      return;
    }
    std::lock_guard lk(mu);
    // Starting from the requested stamp makes an empty page hand the same stamp back. With rows at
    // 1001, 1002 and 1003 and two rows a page, a request after 0 gets "1002" as its Etag, and a
    // request after 1002 gets the last row.
    std::int64_t next = after;
    libs::msgpack::Encoder enc(res.body);
    if (is_draws) {
      // Pointers into the stored rows, valid because mu stays held until the page is written.
      std::vector<const RemoteDraw*> page;
      if (auto it = draws.find(game); it != draws.end()) {
        for (const auto& r : it->second) {
          if (r.since > after) page.push_back(&r);
        }
      }
      // Sorting has to come before the cut: the page must hold the lowest stamps, or next would
      // jump past rows not yet sent. The stable sort keeps rows with equal stamps in the order
      // they were added.
      std::stable_sort(page.begin(), page.end(), [](auto* a, auto* b) { return a->since < b->since; });
      if (page.size() > page_size) page.resize(page_size);
      enc.ArrayHeader(static_cast<std::uint32_t>(page.size()));
      for (const auto* r : page) {
        // The count must equal the pairs written below; "d" is sent for deleted rows alone, which
        // makes the eighth. A new key means raising both numbers.
        enc.MapHeader(r->del ? 8 : 7);
        enc.String("i");
        enc.Int(r->issue);
        enc.String("t");
        enc.Timestamp(r->time, 0);
        enc.String("c");
        enc.String(r->code);
        enc.String("s");
        enc.Int(r->since);
        enc.String("v");
        enc.Bytes(r->value);
        enc.String("ok");
        enc.Bool(!r->code.empty());
        enc.String("wk");
        enc.Int(r->week);
        if (r->del) {
          enc.String("d");
          enc.Bool(true);
        }
        next = std::max(next, r->since);
      }
    } else {
      std::vector<const RemoteEntry*> page;
      if (auto it = entries.find(game); it != entries.end()) {
        for (const auto& r : it->second) {
          if (r.since > after) page.push_back(&r);
        }
      }
      std::stable_sort(page.begin(), page.end(), [](auto* a, auto* b) { return a->since < b->since; });
      if (page.size() > page_size) page.resize(page_size);
      enc.ArrayHeader(static_cast<std::uint32_t>(page.size()));
      // Unlike draws, entries go out without their own stamp, so the Etag is the client's sole
      // source for where to continue.
      for (const auto* r : page) {
        enc.MapHeader(r->del ? 3 : 2);
        enc.String("k");
        enc.String(r->key);
        enc.String("v");
        enc.Bytes(r->value);
        if (r->del) {
          enc.String("d");
          enc.Bool(true);
        }
        next = std::max(next, r->since);
      }
    }
    res.SetHeader("Content-Type", "application/x-msgpack");
    // The setting applies to draw pages and entry pages alike.
    res.SetHeader("Etag", quoted_etag ? "\"" + std::to_string(next) + "\"" : std::to_string(next));
  }

  // The fault planned for this path, if any; counts the plan down.
  std::optional<Fault> TakeFault(const std::string& path) {
    std::lock_guard lk(mu);
    // Logged before any plan is looked at, so requests that end in a fault or a 404 are counted
    // too.
    requests.push_back(path);
    for (auto& f : faults) {
      if (f.times <= 0 || path.compare(0, f.prefix.size(), f.prefix) != 0) continue;
      // A plan still skipping lets the search go on, so one request can lower the skip of several
      // plans. With skip 1 and times 2 the first matching request passes this plan, and the second
      // and third are hit unless an earlier plan takes them.
      if (f.skip > 0) {
        --f.skip;
        continue;
      }
      --f.times;
      return f.fault;
    }
    return std::nullopt;
  }

  // Handles one connection: one request, one answer, then close. A head that cannot be read or
  // split into three parts closes the connection unanswered and leaves no entry in the log.
  void Serve(int fd) {
    // The destructor joins this thread, so a client that connects and stays silent must not hold
    // it in recv for good; after five seconds without data recv fails and the connection is
    // closed.
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string in;
    char buf[4096];
    // Reads up to the blank line that ends the head, or until 64 KiB have arrived. A request body
    // is not waited for.
    while (in.find("\r\n\r\n") == std::string::npos && in.size() < 65536) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fd);
        return;
      }
      in.append(buf, static_cast<std::size_t>(n));
    }
    std::string_view line(in);
    line = line.substr(0, line.find("\r\n"));
    auto sp1 = line.find(' ');
    auto sp2 = line.find(' ', sp1 == std::string_view::npos ? 0 : sp1 + 1);
    if (sp1 == std::string_view::npos || sp2 == std::string_view::npos) {
      ::close(fd);
      return;
    }
    libs::fs::Request req;
    req.method = std::string(line.substr(0, sp1));
    req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    auto q = req.target.find('?');
    req.path = req.target.substr(0, q);
    if (q != std::string::npos) req.query = req.target.substr(q + 1);

    // The leading slash is dropped here, which is why fault prefixes and logged paths are written
    // without it.
    auto fault = TakeFault(req.path.empty() ? req.path : req.path.substr(1));
    libs::fs::Response res;
    router.Serve(req, res);

    // Encoding and most faults touch successful API answers only; the status text and 404 bodies
    // go out plain. kServerError and kDropMidBody work on any path. Another fault that matches
    // "status" is used up without effect.
    bool api = req.path.rfind("/api/", 0) == 0 && res.status == 200;
    std::string body = res.body;
    Encoding enc;
    {
      // Copied once, so the body and its Content-Encoding header agree even if a test changes the
      // setting meanwhile.
      std::lock_guard lk(mu);
      enc = encoding;
    }
    if (fault == Fault::kServerError) {
      res.status = 500;
      res.headers.clear();
      body = "internal server error";
      api = false;
    }
    if (api) {
      // Cut before encoding, so decompression succeeds and the MessagePack reader is what meets
      // the damage. At least one byte is kept.
      if (fault == Fault::kCorruptBody) body = body.substr(0, std::max<std::size_t>(1, body.size() / 2));
      if (fault == Fault::kBadCompression) {
        // With no encoding there is no compressed stream to break, so the body becomes bytes that
        // MessagePack does not assign to any type.
        body = enc == Encoding::kIdentity ? std::string("\xc1\xc1\xc1\xc1", 4) : "this is not compressed";
      } else {
        body = EncodeBody(body, enc);
      }
      if (enc != Encoding::kIdentity) res.SetHeader("Content-Encoding", EncodingName(enc));
      if (fault == Fault::kNoEtag) {
        std::erase_if(res.headers, [](const auto& h) { return strcasecmp(h.first.c_str(), "Etag") == 0; });
      }
      if (fault == Fault::kGarbledEtag) res.SetHeader("Etag", "W/\"5f3c-garbled\"");
    }

    std::ostringstream head;
    head << "HTTP/1.1 " << res.status << (res.status == 200 ? " OK" : " Error") << "\r\n";
    for (const auto& [k, v] : res.headers) {
      // Both headers are written below, with the length taken from the body after encoding or
      // damage; a second copy from the router could contradict it.
      if (strcasecmp(k.c_str(), "Content-Length") == 0 || strcasecmp(k.c_str(), "Connection") == 0) continue;
      head << k << ": " << v << "\r\n";
    }
    head << "Content-Length: " << body.size() << "\r\nConnection: close\r\n\r\n";
    if (SendAll(fd, head.str())) {
      if (fault == Fault::kDropMidBody) {
        SendAll(fd, std::string_view(body).substr(0, body.size() / 2));
      } else {
        SendAll(fd, body);
      }
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }

  // Waits without a timeout on the listening socket and the wake pipe. The pipe is checked first,
  // so once the destructor has written its byte no further connection is accepted.
  void Accept() {
    for (;;) {
      pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
      int rc = ::poll(fds, 2, -1);
      if (rc < 0 && errno == EINTR) continue;
      if (rc < 0 || (fds[1].revents & POLLIN)) return;
      if (!(fds[0].revents & POLLIN)) continue;
      int fd = ::accept(listen_fd, nullptr, nullptr);
      if (fd < 0) continue;
      std::lock_guard lk(conn_mu);
      // Finished threads stay in the list until the destructor joins them.
      conns.emplace_back([this, fd] { Serve(fd); });
    }
  }
};

FakeRemote::FakeRemote() : impl_(std::make_unique<Impl>()) {
  auto& d = *impl_;
  d.listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (d.listen_fd < 0) throw std::runtime_error("socket");
  int one = 1;
  setsockopt(d.listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, so parallel test runs do not collide; getsockname
  // below reads the choice back, which works only after bind.
  addr.sin_port = 0;
  if (::bind(d.listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(d.listen_fd, 64) != 0) {
    ::close(d.listen_fd);
    throw std::runtime_error("bind/listen");
  }
  socklen_t len = sizeof addr;
  getsockname(d.listen_fd, reinterpret_cast<sockaddr*>(&addr), &len);
  d.port = ntohs(addr.sin_port);
  // The pipe must exist before the acceptor starts, because its first poll already waits on it.
  if (::pipe(d.wake) != 0) {
    ::close(d.listen_fd);
    throw std::runtime_error("pipe");
  }
  d.acceptor = std::thread([&d] { d.Accept(); });
}

// The order matters. The acceptor is stopped first so that no new connection thread can appear,
// then the running ones are joined, and only then are the descriptors closed, since a closed
// number could be reused while a thread still polls it.
FakeRemote::~FakeRemote() {
  auto& d = *impl_;
  char c = 1;
  (void)!::write(d.wake[1], &c, 1);
  if (d.acceptor.joinable()) d.acceptor.join();
  std::vector<std::thread> conns;
  {
    std::lock_guard lk(d.conn_mu);
    conns.swap(d.conns);
  }
  for (auto& t : conns) t.join();
  ::close(d.listen_fd);
  ::close(d.wake[0]);
  ::close(d.wake[1]);
}

std::uint16_t FakeRemote::Port() const { return impl_->port; }

std::string FakeRemote::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/"; }

void FakeRemote::SetPageSize(std::size_t n) {
  std::lock_guard lk(impl_->mu);
  // A page of zero rows would return the stamp it was asked for, and a client paging through would
  // make no progress.
  impl_->page_size = std::max<std::size_t>(1, n);
}

void FakeRemote::SetEncoding(Encoding e) {
  std::lock_guard lk(impl_->mu);
  impl_->encoding = e;
}

void FakeRemote::SetStatus(std::string text) {
  std::lock_guard lk(impl_->mu);
  impl_->status = std::move(text);
}

void FakeRemote::SetSinceAvailable(bool on) {
  std::lock_guard lk(impl_->mu);
  impl_->since_available = on;
}

void FakeRemote::SetQuotedEtag(bool on) {
  std::lock_guard lk(impl_->mu);
  impl_->quoted_etag = on;
}

void FakeRemote::AddDraws(std::int64_t game, std::vector<RemoteDraw> rows) {
  std::lock_guard lk(impl_->mu);
  auto& list = impl_->draws[game];
  for (auto& r : rows) {
    // A stamp given by the test also pulls the counter up, so later automatic ones stay above it:
    // a row at 5000 followed by one with 0 gets 5001. The lock covers the whole batch, so a
    // request sees all of it or none.
    if (r.since == 0) r.since = ++impl_->counter;
    impl_->counter = std::max(impl_->counter, r.since);
    list.push_back(std::move(r));
  }
}

// Stamps come from the counter AddDraws uses: a draw stamped 1001 followed by an entry gives that
// entry 1002, so the game's stamp rises for either kind.
void FakeRemote::AddEntries(std::int64_t game, std::vector<RemoteEntry> rows) {
  std::lock_guard lk(impl_->mu);
  auto& list = impl_->entries[game];
  for (auto& r : rows) {
    if (r.since == 0) r.since = ++impl_->counter;
    impl_->counter = std::max(impl_->counter, r.since);
    list.push_back(std::move(r));
  }
}

// Changes what the stamp list reports and nothing else; pages still go by the stamps of the rows.
// The value holds until it is set again, even when newer rows are added.
void FakeRemote::SetStamp(std::int64_t game, std::int64_t stamp) {
  std::lock_guard lk(impl_->mu);
  impl_->stamps[game] = stamp;
}

std::int64_t FakeRemote::Stamp(std::int64_t game) const {
  std::lock_guard lk(impl_->mu);
  return impl_->StampLocked(game);
}

void FakeRemote::InjectFault(std::string prefix, Fault fault, int skip, int times) {
  std::lock_guard lk(impl_->mu);
  // Plans are tried in the order they were added, and the first one due wins.
  impl_->faults.push_back({std::move(prefix), fault, skip, times});
}

void FakeRemote::ClearFaults() {
  std::lock_guard lk(impl_->mu);
  impl_->faults.clear();
}

std::vector<std::string> FakeRemote::Requests() const {
  std::lock_guard lk(impl_->mu);
  return impl_->requests;
}

int FakeRemote::CountRequests(const std::string& prefix) const {
  std::lock_guard lk(impl_->mu);
  // rfind from position 0 is a starts-with test; an empty prefix counts every request.
  return static_cast<int>(std::count_if(impl_->requests.begin(), impl_->requests.end(),
                                        [&](const std::string& p) { return p.rfind(prefix, 0) == 0; }));
}

void FakeRemote::ClearRequests() {
  std::lock_guard lk(impl_->mu);
  impl_->requests.clear();
}

namespace {

// Keeps empty parts: "a,,b" gives three and an empty text gives one. The parts are views, so the
// text passed in must outlive them.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  while (true) {
    auto p = s.find(sep);
    out.push_back(s.substr(0, p));
    if (p == std::string_view::npos) break;
    s.remove_prefix(p + 1);
  }
  return out;
}

// Two-digit numbers separated by blanks, distinct, ascending, within lo..hi.
bool AscendingNumbers(std::string_view text, std::size_t count, int lo, int hi) {
  auto parts = Split(text, ' ');
  if (parts.size() != count) return false;
  // Starting one below lo lets the single v <= prev test check the lower bound for the first
  // number, and order and repeats for the rest: "05 05" fails at the second 05.
  int prev = lo - 1;
  for (auto p : parts) {
    if (p.size() != 2) return false;
    bool ok = false;
    auto v = ParseInt(p, ok);
    if (!ok || v <= prev || v > hi) return false;
    prev = static_cast<int>(v);
  }
  return true;
}

bool Digits(std::string_view text, std::size_t count) {
  return text.size() == count && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as months 10 and 11 of the year before, which puts the leap day at
  // the end of the year. 1970-01-01 becomes year 1969: era 4, yoe 369, doy 306, doe 135080, and 4
  // * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// LoadDraws cuts hour and minute out at fixed places, so every entry must be two digits, a colon
// and two digits.
const char* DrawTime(std::int64_t game) {
  switch (game) {
    case 1:
      return "21:15";
    case 2:
      return "21:10";
    case 3:
    case 4:
    case 5:
    case 10:
      return "20:30";
    case 6:
    case 7:
    case 8:
      return "10:00";
    case 9:
      return "21:20";
    case 22:
      return "21:30";
    default:
      return "21:00";
  }
}

}  // namespace

// A game without a case here is refused, so LoadDraws throws on its first non-empty row; a new
// game needs a case before its file can load.
bool ValidDrawCode(std::int64_t game, const std::string& code) {
  switch (game) {
    case 1:
    case 4:
      return Digits(code, 3);
    case 5:
      return Digits(code, 5);
    case 2: {
      auto parts = Split(code, '+');
      // The part after the plus goes through the same two-digit check with a count of 1: "01 02 03
      // 04 05 06+07" passes, while "+7" at the end fails.
      return parts.size() == 2 && AscendingNumbers(parts[0], 6, 1, 33) && AscendingNumbers(parts[1], 1, 1, 16);
    }
    case 22:
      return AscendingNumbers(code, 20, 1, 80);
    case 6:
      return code.size() == 14 &&
             std::all_of(code.begin(), code.end(), [](char c) { return c == '3' || c == '1' || c == '0' || c == '*'; });
    default:
      return false;
  }
}

// Stops at the first bad row by throwing, so a caller gets the whole file or nothing. since stays
// 0, which makes AddDraws stamp the rows in file order.
std::vector<RemoteDraw> LoadDraws(const std::string& csv_path, std::int64_t game) {
  std::ifstream in(csv_path);
  if (!in) throw std::runtime_error("cannot open " + csv_path);
  std::string line;
  std::getline(in, line);  // header
  std::vector<RemoteDraw> out;
  const std::string hhmm = DrawTime(game);
  const int hour = std::stoi(hhmm.substr(0, 2));
  const int minute = std::stoi(hhmm.substr(3, 2));
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // The columns are views into line and die with the next getline, so whatever is kept must be
    // copied.
    auto cols = Split(line, ',');
    if (cols.size() < 3) throw std::runtime_error("short row in " + csv_path + ": " + line);
    bool ok = false;
    RemoteDraw d;
    d.issue = ParseInt(cols[0], ok);
    if (!ok) throw std::runtime_error("bad issue in " + csv_path + ": " + line);
    d.code = std::string(cols[2]);
    if (!ValidDrawCode(game, d.code)) throw std::runtime_error("not a valid draw in " + csv_path + ": " + line);
    auto date = Split(cols[1], '-');
    bool y_ok = false, m_ok = false, d_ok = false;
    if (date.size() != 3) throw std::runtime_error("bad date in " + csv_path + ": " + line);
    auto y = ParseInt(date[0], y_ok);
    auto m = ParseInt(date[1], m_ok);
    auto day = ParseInt(date[2], d_ok);
    if (!y_ok || !m_ok || !d_ok) throw std::runtime_error("bad date in " + csv_path + ": " + line);
    std::int64_t days = DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(day));
    // For 21:15 on day 0 this is 75600 + 900 - 28800 = 47700, which is 13:15 UTC.
    d.time = days * 86400 + hour * 3600 + minute * 60 - 8 * 3600;  // Beijing time, +08:00
    // Sunday is 0: day 0 gives 11 % 7 = 4, Thursday. Adding 11 instead of 4 keeps dates before
    // 1970 from going negative: day -1 gives 10 % 7 = 3, Wednesday.
    d.week = ((days % 7) + 11) % 7;                                // 1970-01-01 was a Thursday

    // The packed details as the service stores them.
    libs::msgpack::Encoder enc(d.value);
    // The prize levels read columns up to index 10, so a row needs eleven; a shorter row of game 6
    // gets the plain three-key form.
    const bool pool = game == 6 && cols.size() >= 11;
    enc.MapHeader(pool ? 6 : 3);
    enc.String("c");
    enc.String(d.code);
    enc.String("d");
    enc.Timestamp(d.time, 0);
    enc.String("i");
    enc.Int(d.issue);
    if (pool) {
      // A column that is empty or not a number counts as 0, unlike issue and date, where it
      // throws.
      auto num = [&](std::size_t i) {
        bool k = false;
        auto v = ParseInt(cols[i], k);
        return k ? v : 0;
      };
      enc.String("l");
      enc.ArrayHeader(2);
      const char* names[2] = {"一等奖", "二等奖"};
      for (int lvl = 0; lvl < 2; ++lvl) {
        enc.MapHeader(3);
        enc.String("c");
        // Each level takes two neighbouring columns: 7 and 8 for the first, 9 and 10 for the
        // second.
        enc.Int(num(7 + 2 * static_cast<std::size_t>(lvl)));
        enc.String("b");
        enc.Int(num(8 + 2 * static_cast<std::size_t>(lvl)));
        enc.String("n");
        enc.String(names[lvl]);
      }
      enc.String("s");
      enc.Int(num(6));
      enc.String("sr");
      enc.Int(num(3));
    }
    out.push_back(std::move(d));
  }
  return out;
}

std::string FixturesDir() { return TW_FIXTURES_DIR; }

bool PointServiceAt(const std::string& filesDir, const std::string& serverUrl) {
  std::filesystem::create_directories(filesDir);
  auto box = tw::corehub::storage::Storage::New(filesDir + "/~2");
  if (!box) {
    ADD_FAILURE() << box.error().message();
    return false;
  }
  // The result is held until the box is closed, so a failed write closes it too and the service
  // can open the box afterwards.
  auto err = (*box)->Put("ServerUrl", serverUrl);
  (*box)->Close();
  if (err) ADD_FAILURE() << err.message();
  return !err;
}

}  // namespace tw::testing
