// Test support: a stand-in for the remote data server on loopback. It serves
// "status", "api/v2/s", "api/v2/k/{game}/{stamp}" and "api/v2/c/{game}/{stamp}"
// from rows the test gives it, in pages of a chosen size, as MessagePack
// bodies in a chosen content encoding, with the next stamp in "Etag", and it
// can break chosen answers (dropped connection, corrupt body, bad "Etag").
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tw::testing {

// One draw as the server publishes it.
struct RemoteDraw {
  std::int64_t issue = 0;
  std::int64_t time = 0;  // draw time, seconds since the Unix epoch
  std::string code;       // empty while not drawn
  std::int64_t since = 0;  // 0: the server gives the next stamp when added
  std::string value;       // packed details (MessagePack), sent as bytes
  std::int64_t week = 0;
  bool del = false;
};

// One side-store entry as the server publishes it.
struct RemoteEntry {
  std::string key;
  std::string value;
  std::int64_t since = 0;  // 0: the server gives the next stamp when added
  bool del = false;
};

enum class Encoding { kIdentity, kGzip, kDeflate, kBrotli };

enum class Fault {
  kDropMidBody,     // the headers promise the whole body; half of it is sent, then the connection closes
  kCorruptBody,     // the MessagePack is cut short, then encoded as usual
  kBadCompression,  // bytes that are no stream of the announced encoding
  kNoEtag,          // the answer is complete but has no "Etag"
  kGarbledEtag,     // "Etag" holds a quoted entity tag instead of a stamp
  kServerError,     // status 500 with a plain-text body
};

class FakeRemote {
 public:
  // Listens on 127.0.0.1 at an ephemeral port and serves at once.
  FakeRemote();
  ~FakeRemote();
  FakeRemote(const FakeRemote&) = delete;
  FakeRemote& operator=(const FakeRemote&) = delete;

  std::uint16_t Port() const;
  // "http://127.0.0.1:<port>/", the value for the "ServerUrl" box key.
  std::string BaseUrl() const;

  // Rows per answered page (default 10; at least 1).
  void SetPageSize(std::size_t n);
  void SetEncoding(Encoding e);
  // The text of "status" (default "ok\n").
  void SetStatus(std::string text);
  // While off, "api/v2/s" answers 404 with a text body.
  void SetSinceAvailable(bool on);

  // Publishes draws / entries of a game; rows with since 0 get increasing
  // stamps of the server's own counter. Pages list rows by stamp.
  // Side-store pages carry their "Etag" in the standard quoted form.
  void SetQuotedEtag(bool on);
  void AddDraws(std::int64_t game, std::vector<RemoteDraw> rows);
  void AddEntries(std::int64_t game, std::vector<RemoteEntry> rows);
  // The game's stamp in "api/v2/s": the greatest stamp among its draws and
  // entries, unless set here.
  void SetStamp(std::int64_t game, std::int64_t stamp);
  std::int64_t Stamp(std::int64_t game) const;

  // Breaks `times` answers whose path (without the leading "/") begins with
  // prefix, after letting `skip` such answers through.
  void InjectFault(std::string prefix, Fault fault, int skip = 0, int times = 1);
  void ClearFaults();

  // Paths asked for (without the leading "/"), in order of arrival.
  std::vector<std::string> Requests() const;
  int CountRequests(const std::string& prefix) const;
  void ClearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Writes the address as "ServerUrl" into the box of a service whose files
// folder is filesDir (created when missing), so that the service, started
// afterwards, updates from it. False (with a test failure) when it cannot.
bool PointServiceAt(const std::string& filesDir, const std::string& serverUrl);

// The encoded body as the server sends it.
std::string EncodeBody(const std::string& bytes, Encoding e);

// Whether the drawn numbers are a valid result of the game: ssq (2) six
// distinct reds 1-33 in ascending order, "+", a blue 1-16; 3d (1) and p3 (4)
// three digits; kl8 (22) twenty distinct numbers 1-80 ascending; the 14-match
// pool (6) fourteen results 3, 1, 0 or * (void).
bool ValidDrawCode(std::int64_t game, const std::string& code);

// Draws from a fixture CSV of the form issue,date,numbers[,...]: the date at
// the game's draw time in Beijing time, the weekday, and packed details (the
// issue, date and code; the pool's sales and first two prize levels for the
// 14-match pool). Throws std::runtime_error on a missing file or a row that
// is not a valid draw of the game.
std::vector<RemoteDraw> LoadDraws(const std::string& csv_path, std::int64_t game);

// The folder of the fixture files (tests/fixtures below the source tree).
std::string FixturesDir();

}  // namespace tw::testing
