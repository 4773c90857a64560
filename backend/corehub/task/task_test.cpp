/*
 * Runs the update task against a fake remote server and checks which pages it asks for, what ends
 * up in storage and which update stamps are written. The fixture gives a test its own directory,
 * server, history registry and recording cache, and feeds the task its base address and box values
 * through callbacks that read fixture fields under a lock. Typically a test publishes rows, runs a
 * job and compares the request paths, then clears the request log and runs again to see where
 * paging resumes. The direct jobs have finished when they return, whereas Update has to be
 * followed by Done before storage is read.
 */
#include "backend/corehub/task/task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <set>

#include "backend/db/db.h"
#include "backend/filter/utils/cache/cache.h"
#include "backend/lot/his.h"
#include "tests/support/fake_remote.h"
#include "tests/support/process.h"

namespace tw::corehub::task {
namespace {

using testing::Encoding;
using testing::FakeRemote;
using testing::Fault;
using testing::RemoteDraw;
using testing::RemoteEntry;

// Records which update stamps were written.
class RecordingCache final : public filter::utils::cache::Cache {
 public:
  // Clear, Close and Delete succeed without touching values, so a stamp written once stays visible
  // to the test until the fixture goes.
  tw::Error Clear() override { return {}; }
  tw::Error Close() override { return {}; }
  tw::Error Delete(std::string_view) override { return {}; }
  std::optional<std::string> Get(std::string_view key) override {
    std::lock_guard lk(mu);
    auto it = values.find(std::string(key));
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  tw::Error Set(std::string_view key, std::string_view value) override {
    std::lock_guard lk(mu);
    values[std::string(key)] = std::string(value);
    return {};
  }
  // Returns a copy taken under the lock, so a test can look through the keys while another thread
  // calls Set.
  std::set<std::string> Keys() {
    std::lock_guard lk(mu);
    std::set<std::string> out;
    for (const auto& [k, _] : values) out.insert(k);
    return out;
  }
  // Guards values, which the task's threads and the test body may reach at the same time.
  std::mutex mu;
  std::map<std::string, std::string> values;
};

std::vector<RemoteDraw> Fixture(const char* name, lot::ID game) {
  return testing::LoadDraws(testing::FixturesDir() + "/remote/" + name, game);
}

// The range is half open and needs from <= to <= rows.size(). Slice(rows, 0, 30) and Slice(rows,
// 30, 40) therefore split 40 rows without overlap or gap.
std::vector<RemoteDraw> Slice(const std::vector<RemoteDraw>& rows, std::size_t from, std::size_t to) {
  return {rows.begin() + static_cast<std::ptrdiff_t>(from), rows.begin() + static_cast<std::ptrdiff_t>(to)};
}

class TaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The zone belongs to the whole process and TearDown does not restore it. tzset makes the C
    // library pick up the new variable at once.
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    // Must come before the first history is opened through reg_, so that the rows land in this
    // test's own directory.
    db::SetDir(dir_.path());
    stamps_ = std::make_shared<RecordingCache>();
    // Installed before the task exists, so that no stamp it writes can miss the recorder. TearDown
    // puts a Dummy in its place, which keeps later tests from writing into this one.
    filter::utils::cache::ByteCache().Install(stamps_);
    Env env;
    // Both callbacks look the value up on each call instead of capturing it, so SetBase and SetBox
    // also affect a task that is already built.
    env.base_url = [this] {
      std::lock_guard lk(mu_);
      return base_;
    };
    env.box_get = [this](std::string_view key) -> std::optional<std::string> {
      std::lock_guard lk(mu_);
      auto it = box_.find(std::string(key));
      if (it == box_.end()) return std::nullopt;
      return it->second;
    };
    base_ = remote_.BaseUrl();
    task_ = std::make_unique<Task>(std::move(env), &reg_);
  }

  void TearDown() override {
    // The task goes first because its callbacks use mu_, base_ and box_. Those members are
    // declared after task_, so plain member destruction would end them while the task still
    // exists.
    task_.reset();
    filter::utils::cache::ByteCache().Install(std::make_shared<filter::utils::cache::Dummy>());
  }

  void SetBox(const std::string& key, const std::string& value) {
    std::lock_guard lk(mu_);
    box_[key] = value;
  }
  void SetBase(std::string base) {
    std::lock_guard lk(mu_);
    base_ = std::move(base);
  }

  // Returns a reference into the registry, the same one the task was given, so the tests see what
  // the jobs stored without opening the data a second time.
  lot::Handle& History(lot::ID game) {
    auto h = reg_.Get(game);
    EXPECT_TRUE(h) << h.error().message();
    return **h;
  }

  // Every drawn row of the game, oldest issue first.
  std::vector<db::Item> Stored(lot::ID game) {
    auto rows = History(game).Store->Query(0, 0, false);
    EXPECT_TRUE(rows) << rows.error().message();
    return rows ? *rows : std::vector<db::Item>{};
  }

  // The stored rows are exactly these published draws, with their details.
  void ExpectHistory(lot::ID game, const std::vector<RemoteDraw>& want) {
    auto got = Stored(game);
    // The loop below indexes the expected rows by the stored count, so a size mismatch has to end
    // the check here. ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(got.size(), want.size()) << "game " << game;
    auto sorted = want;
    // Stored returns the oldest issue first, so the expected rows are put in the same order before
    // the comparison by position.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.issue < b.issue; });
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Issue, sorted[i].issue);
      EXPECT_EQ(got[i].Code, sorted[i].code);
      EXPECT_EQ(got[i].Date.Sec, sorted[i].time);
      EXPECT_EQ(got[i].Since, sorted[i].since);
    }
    // The detail value is compared for the newest issue only, through a separate lookup. This
    // needs want to hold at least one row.
    auto one = History(game).One(sorted.back().issue);
    ASSERT_TRUE(one) << one.error().message();
    EXPECT_EQ(one->Value, sorted.back().value);
  }

  // Returns false when the limit passes with work still running, so callers assert on it before
  // they read storage. The steady clock keeps a change of the system time from stretching or
  // cutting the wait.
  bool Done(std::chrono::seconds limit = std::chrono::seconds(60)) {
    return task_->Wait(std::chrono::steady_clock::now() + limit);
  }

  testing::TempDir dir_;
  FakeRemote remote_;
  lot::HisDB reg_;
  std::shared_ptr<RecordingCache> stamps_;
  std::unique_ptr<Task> task_;
  std::mutex mu_;
  std::string base_;
  std::map<std::string, std::string> box_;
};

// The box is a JSON text whose "lot.active" member is itself a string holding JSON, so two levels
// can be absent or malformed. In those cases both games count as followed. Once the inner object
// is readable, a listed game is followed only for a real true, and an unlisted game stays
// followed: {"2":1} turns game 2 off and leaves game 3 on.
TEST_F(TaskTest, ActiveFollowsOnlyTheLiteralTrue) {
  const struct {
    std::optional<std::string> box;
    bool game2;
    bool game3;
  } cases[] = {
      {std::nullopt, true, true},
      {"not json", true, true},
      {R"({})", true, true},
      {R"({"lot.active":""})", true, true},
      {R"({"lot.active":{"2":false}})", true, true},  // not a text
      {R"({"lot.active":"[false]"})", true, true},
      {R"({"lot.active":"{\"2\":false}"})", false, true},
      {R"({"lot.active":"{\"2\":true,\"3\":false}"})", true, false},
      {R"({"lot.active":"{\"2\":1}"})", false, true},
      {R"({"lot.active":"{\"2\":\"true\"}"})", false, true},
      {R"({"lot.active":"{\"2\":null}"})", false, true},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard lk(mu_);
      // Cleared for each case, so that the first one really has no box and no case inherits the
      // text of the one before.
      box_.clear();
      if (c.box) box_["user.001"] = *c.box;
    }
    EXPECT_EQ(task_->Active(2), c.game2) << c.box.value_or("(no box)");
    EXPECT_EQ(task_->Active(3), c.game3) << c.box.value_or("(no box)");
  }
}

// The result becomes part of a parameterized test's name, which googletest limits to letters,
// digits and underscores and requires to be unique within the suite.
std::string EncodingName(Encoding e) {
  switch (e) {
    case Encoding::kIdentity:
      return "identity";
    case Encoding::kGzip:
      return "gzip";
    case Encoding::kDeflate:
      return "deflate";
    case Encoding::kBrotli:
      return "br";
  }
  return "unknown";
}

class DrawPaging : public TaskTest, public ::testing::WithParamInterface<Encoding> {};

TEST_P(DrawPaging, PagesUntilAnEmptyPageAndResumesFromTheStoredStamp) {
  remote_.SetEncoding(GetParam());
  remote_.SetPageSize(7);
  auto rows = Fixture("ssq.csv", lot::kSsq);
  ASSERT_EQ(rows.size(), 40u);
  remote_.AddDraws(lot::kSsq, Slice(rows, 0, 30));
  int done = 0;
  task_->UpdateServerData(lot::kSsq, [&] { ++done; });
  // The callback runs once for a job that got to the end of the data, which the tests use as the
  // sign of success.
  EXPECT_EQ(done, 1);
  // 30 rows in pages of 7: five pages, then the empty one.
  EXPECT_EQ(remote_.CountRequests("api/v2/k/2/"), 6);
  EXPECT_EQ(remote_.Requests().front(), "api/v2/k/2/0");

  // Published later: only these are fetched and added.
  remote_.AddDraws(lot::kSsq, Slice(rows, 30, 40));
  // Read after the new rows are published but before the second job. The first 30 rows carry
  // stamps 1001 to 1030, so the local stamp is still 1030 while the server is at 1040.
  const std::int64_t stored = History(lot::kSsq).Since();
  EXPECT_EQ(stored, remote_.Stamp(lot::kSsq) - 10);
  remote_.ClearRequests();
  task_->UpdateServerData(lot::kSsq, [&] { ++done; });
  EXPECT_EQ(done, 2);
  auto asked = remote_.Requests();
  ASSERT_EQ(asked.size(), 3u);  // 7 + 3 rows, then the empty page
  EXPECT_EQ(asked[0], "api/v2/k/2/" + std::to_string(stored));

  // The server stamped the rows 1001 on, in the order they were published.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].since = 1001 + static_cast<std::int64_t>(i);
  ExpectHistory(lot::kSsq, rows);
}

INSTANTIATE_TEST_SUITE_P(Encodings, DrawPaging,
                         ::testing::Values(Encoding::kIdentity, Encoding::kGzip, Encoding::kDeflate,
                                           Encoding::kBrotli),
                         [](const auto& info) { return EncodingName(info.param); });

std::string FaultName(Fault f) {
  switch (f) {
    case Fault::kDropMidBody:
      return "DropMidBody";
    case Fault::kCorruptBody:
      return "CorruptBody";
    case Fault::kBadCompression:
      return "BadCompression";
    case Fault::kNoEtag:
      return "NoEtag";
    case Fault::kGarbledEtag:
      return "GarbledEtag";
    case Fault::kServerError:
      return "ServerError";
  }
  return "Unknown";
}

class DrawFault : public TaskTest, public ::testing::WithParamInterface<Fault> {};

// A page is stored whole or not at all. With 23 rows in pages of 5, the first two pages commit
// rows 0 to 9, the third request fails and the job ends without a retry. The next job starts from
// stamp 1010 and brings the remaining 13 rows.
TEST_P(DrawFault, KeepsTheCommittedPagesAndResumesAfterThem) {
  remote_.SetEncoding(Encoding::kGzip);
  remote_.SetPageSize(5);
  auto rows = Fixture("kl8.csv", lot::kKl8);
  rows.resize(23);
  remote_.AddDraws(lot::kKl8, rows);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].since = 1001 + static_cast<std::int64_t>(i);
  // The third page breaks.
  remote_.InjectFault("api/v2/k/22/", GetParam(), 2);
  int done = 0;
  task_->UpdateServerData(lot::kKl8, [&] { ++done; });
  EXPECT_EQ(done, 0) << "a failed job must not note its time";
  // Checked next to the callback because a noted time would make the broken job look finished.
  EXPECT_EQ(stamps_->Keys().count("sys.update.time.kl8"), 0u);
  EXPECT_EQ(remote_.CountRequests("api/v2/k/22/"), 3);
  ExpectHistory(lot::kKl8, Slice(rows, 0, 10));  // two whole pages, nothing of the third

  remote_.ClearRequests();
  task_->UpdateServerData(lot::kKl8, [&] { ++done; });
  EXPECT_EQ(done, 1);
  ASSERT_FALSE(remote_.Requests().empty());
  // rows[9] is the last row of the second page, so its stamp, 1010, is where the stored history
  // ends.
  EXPECT_EQ(remote_.Requests().front(), "api/v2/k/22/" + std::to_string(rows[9].since));
  ExpectHistory(lot::kKl8, rows);
}

// The two ETag faults are left to CacheFault, which runs them against the side store.
INSTANTIATE_TEST_SUITE_P(Faults, DrawFault,
                         ::testing::Values(Fault::kDropMidBody, Fault::kCorruptBody, Fault::kBadCompression,
                                           Fault::kServerError),
                         [](const auto& info) { return FaultName(info.param); });

// Keys count up from 24100, so i = 4 gives "24104.m" with the value [{"n":4}]. The stamp is passed
// as 0 and the fake server assigns the real one in the order of publication.
std::vector<RemoteEntry> Entries(const std::string& prefix, int n) {
  std::vector<RemoteEntry> out;
  for (int i = 0; i < n; ++i) {
    out.push_back({prefix + std::to_string(24100 + i) + ".m", "[{\"n\":" + std::to_string(i) + "}]", 0, false});
  }
  return out;
}

class CacheFault : public TaskTest, public ::testing::WithParamInterface<Fault> {};

// Twelve entries in pages of 5 put 24100 to 24104, stamps 1001 to 1005, on the first page. The
// last argument of InjectFault lets one matching request through, so the second page breaks. The
// stamp must stay at 1005, because moving it on would skip 24105 to 24109 for good.
TEST_P(CacheFault, KeepsTheOldStampAndDoesNotRepeatThePage) {
  remote_.SetEncoding(Encoding::kBrotli);
  remote_.SetPageSize(5);
  auto entries = Entries("", 12);
  remote_.AddEntries(lot::kSfc, entries);  // stamps 1001 to 1012
  remote_.InjectFault("api/v2/c/6/", GetParam(), 1);
  db::Storage* side = History(lot::kSfc).Store->Storage();
  ASSERT_NE(side, nullptr);

  int done = 0;
  task_->UpdateServerDataCache(lot::kSfc, [&] { ++done; });
  EXPECT_EQ(done, 0);
  EXPECT_EQ(remote_.CountRequests("api/v2/c/6/"), 2) << "the broken page is not asked for again";
  EXPECT_EQ(side->Since(), 1005);
  EXPECT_TRUE(side->Get("24104.m"));
  EXPECT_FALSE(side->Get("24105.m")) << "nothing of the broken page is stored";

  remote_.ClearRequests();
  task_->UpdateServerDataCache(lot::kSfc, [&] { ++done; });
  EXPECT_EQ(done, 1);
  ASSERT_FALSE(remote_.Requests().empty());
  EXPECT_EQ(remote_.Requests().front(), "api/v2/c/6/1005");
  // The second job brings the remaining seven entries, and the stamp moves to that of the last
  // one, 24111.m.
  EXPECT_EQ(side->Since(), 1012);
  auto last = side->Get("24111.m");
  ASSERT_TRUE(last) << last.error().message();
  EXPECT_EQ(last->Value, "[{\"n\":11}]");
}

INSTANTIATE_TEST_SUITE_P(Faults, CacheFault,
                         ::testing::Values(Fault::kNoEtag, Fault::kGarbledEtag, Fault::kDropMidBody,
                                           Fault::kCorruptBody),
                         [](const auto& info) { return FaultName(info.param); });

// The stored stamp must equal the server's number, so quotes around the tag may not get in the way
// of reading it. The 200 entries fit on one page of 500, which makes a single page carry many
// different keys.
TEST_F(TaskTest, QuotedEtagsAndManyBucketsOnOnePage) {
  remote_.SetQuotedEtag(true);
  remote_.SetPageSize(500);
  std::vector<RemoteEntry> docs;
  for (int i = 0; i < 200; ++i) docs.push_back({"doc.k" + std::to_string(i), "help " + std::to_string(i), 0, false});
  remote_.AddEntries(lot::kService, docs);
  int done = 0;
  task_->UpdateServerDataCache(lot::kService, [&] { ++done; });
  EXPECT_EQ(done, 1);
  db::Storage* side = History(lot::kService).Store->Storage();
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(side->Since(), remote_.Stamp(lot::kService));
  for (int i = 0; i < 200; ++i) {
    auto r = side->Get("doc.k" + std::to_string(i));
    ASSERT_TRUE(r) << i << ": " << r.error().message();
    EXPECT_EQ(r->Value, "help " + std::to_string(i));
  }
}

TEST_F(TaskTest, ARemovalAsTheNewestChangeIsNotAskedForAgain) {
  remote_.SetPageSize(7);
  auto rows = Fixture("ssq.csv", lot::kSsq);
  remote_.AddDraws(lot::kSsq, Slice(rows, 0, 10));
  // A copy of a published row with its stamp set back to 0 and the removal flag set, so the server
  // records it as the eleventh change, after the ten rows.
  RemoteDraw gone = rows[3];
  gone.since = 0;
  gone.del = true;
  remote_.AddDraws(lot::kSsq, {gone});
  task_->UpdateServerData(lot::kSsq, nullptr);
  // The local stamp has to count the removal too. If it came from the surviving rows it would stop
  // one short, and the same removal would be fetched on each later run.
  EXPECT_EQ(History(lot::kSsq).Since(), remote_.Stamp(lot::kSsq));
  remote_.ClearRequests();
  task_->UpdateServerData(lot::kSsq, nullptr);
  EXPECT_EQ(remote_.Requests(), std::vector<std::string>{"api/v2/k/2/" + std::to_string(remote_.Stamp(lot::kSsq))});
}

// With one row to a page, both the 150 draws and the 120 entries are longer than the bound of 101
// requests. The job gives up without calling back, yet the 101 rows it has committed remain, so a
// later run can continue from there.
TEST_F(TaskTest, PagingStopsAfter101Pages) {
  remote_.SetPageSize(1);
  auto rows = Fixture("3d.csv", lot::k3d);
  ASSERT_EQ(rows.size(), 150u);
  remote_.AddDraws(lot::k3d, rows);
  remote_.AddEntries(lot::kDc, Entries("", 120));
  int done = 0;
  task_->UpdateServerData(lot::k3d, [&] { ++done; });
  task_->UpdateServerDataCache(lot::kDc, [&] { ++done; });
  EXPECT_EQ(done, 0) << "a job cut off by the page bound has not finished";
  EXPECT_EQ(remote_.CountRequests("api/v2/k/1/"), 101);
  EXPECT_EQ(remote_.CountRequests("api/v2/c/19/"), 101);
  EXPECT_EQ(Stored(lot::k3d).size(), 101u);
}

TEST_F(TaskTest, UpdateComparesStampsAndFollowsTheChosenGames) {
  remote_.SetEncoding(Encoding::kDeflate);
  remote_.SetPageSize(8);
  // Games 1 and 19 are switched off although the server has data for both, so a request for either
  // would show that the choice was ignored.
  SetBox("user.001", R"({"lot.active":"{\"1\":false,\"19\":false}"})");
  auto ssq = Fixture("ssq.csv", lot::kSsq);
  auto d3 = Fixture("3d.csv", lot::k3d);
  auto kl8 = Fixture("kl8.csv", lot::kKl8);
  auto sfc = Fixture("sfc.csv", lot::kSfc);
  remote_.AddDraws(lot::kSsq, Slice(ssq, 0, 20));
  remote_.AddDraws(lot::k3d, Slice(d3, 0, 20));
  remote_.AddDraws(lot::kKl8, Slice(kl8, 0, 20));
  remote_.AddDraws(lot::kSfc, Slice(sfc, 0, 20));
  remote_.AddEntries(lot::kService, {{"notice.s", "\"hello\"", 0, false}});
  remote_.AddEntries(lot::kSfc, Entries("", 3));
  remote_.AddEntries(lot::kDc, Entries("", 2));

  task_->Update();
  ASSERT_TRUE(Done());
  EXPECT_EQ(Stored(lot::kSsq).size(), 20u);
  EXPECT_EQ(Stored(lot::kKl8).size(), 20u);
  EXPECT_EQ(Stored(lot::kSfc).size(), 20u);
  EXPECT_EQ(remote_.CountRequests("api/v2/k/1/"), 0) << "game 1 is not followed";
  EXPECT_EQ(remote_.CountRequests("api/v2/c/19/"), 0) << "game 19 is not followed";
  EXPECT_EQ(remote_.CountRequests("api/v2/k/3/"), 0) << "no server stamp for game 3";
  // The comparison stops once the local stamp reaches the server's: no
  // empty page is needed.
  EXPECT_EQ(remote_.CountRequests("api/v2/k/2/"), 3);
  auto service = History(lot::kService).Store->Storage()->Get("notice.s");
  ASSERT_TRUE(service) << service.error().message();
  EXPECT_EQ(service->Value, "\"hello\"");
  EXPECT_TRUE(History(lot::kSfc).Store->Storage()->Get("24102.m"));

  auto keys = stamps_->Keys();
  EXPECT_TRUE(keys.count("sys.update.time.sfc.cache.v7"));
  EXPECT_TRUE(keys.count("sys.update.time.jczq.task"));
  EXPECT_TRUE(keys.count("sys.update.time.jczq.cache.v4\u2014\u20143"));
  // Pins the bytes of the key: 29 for the text up to "v4", three for each of the two dashes in
  // UTF-8, and one for the final digit.
  EXPECT_EQ(std::string("sys.update.time.jczq.cache.v4\u2014\u20143").size(), 36u);
  EXPECT_FALSE(keys.count("sys.update.time.ssq")) << "the comparison path writes no job time";
  EXPECT_FALSE(keys.count("sys.update.time.dc.task"));

  // New rows on the server: the next run fetches exactly those, and a game
  // that is current asks for nothing.
  remote_.AddDraws(lot::kKl8, Slice(kl8, 20, 25));
  remote_.ClearRequests();
  task_->Update();
  ASSERT_TRUE(Done());
  EXPECT_EQ(Stored(lot::kKl8).size(), 25u);
  // The five new rows fit on one page of 8 and bring the local stamp level with the server's, so
  // one request is enough.
  EXPECT_EQ(remote_.CountRequests("api/v2/k/22/"), 1);
  EXPECT_EQ(remote_.CountRequests("api/v2/k/2/"), 0);
  EXPECT_EQ(remote_.CountRequests("api/v2/c/0/"), 0);
  auto got = Stored(lot::kKl8);
  // Stored sorts by issue, so this comparison by position relies on the fixture listing the oldest
  // issue first.
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].Issue, kl8[i].issue);
}

// Without server stamps there is nothing to compare, so Update runs the job of each number game
// regardless. Only one game has rows here; the others are still asked and get an empty page.
TEST_F(TaskTest, UpdateWithoutServerStampsRunsOnlyTheNumberGameJobs) {
  remote_.SetSinceAvailable(false);
  remote_.AddDraws(lot::kSsq, Slice(Fixture("ssq.csv", lot::kSsq), 0, 5));
  task_->Update();
  ASSERT_TRUE(Done());
  EXPECT_TRUE(task_->Since().empty());
  EXPECT_EQ(Stored(lot::kSsq).size(), 5u);
  // The slash closing each path matters: without it, the count for game 1 would also take in games
  // 10 and 11.
  for (const char* game : {"1", "22", "9", "2", "11", "3", "4", "5", "10", "6", "7", "8"}) {
    EXPECT_GE(remote_.CountRequests(std::string("api/v2/k/") + game + "/"), 1) << game;
  }
  EXPECT_EQ(remote_.CountRequests("api/v2/k/19/"), 0);
  EXPECT_EQ(remote_.CountRequests("api/v2/k/20/"), 0);
  EXPECT_EQ(remote_.CountRequests("api/v2/c/"), 0) << "no side-store job on this path";
  auto keys = stamps_->Keys();
  EXPECT_TRUE(keys.count("sys.update.time.ssq"));
  // This game has no rows on the server, so its noted time shows that an empty first page counts
  // as a finished job.
  EXPECT_TRUE(keys.count("sys.update.time.sfc"));
  EXPECT_FALSE(keys.count("sys.update.time.sfc.cache.v7"));
}

// The address is emptied after the task was built. Update must still come to an end so that
// waiting succeeds, and a direct job must return without calling back or writing a stamp.
TEST_F(TaskTest, WithoutABaseAddressNothingIsAsked) {
  SetBase("");
  remote_.AddDraws(lot::kSsq, Slice(Fixture("ssq.csv", lot::kSsq), 0, 5));
  task_->Update();
  ASSERT_TRUE(Done());
  int done = 0;
  task_->UpdateServerData(lot::kSsq, [&] { ++done; });
  EXPECT_EQ(done, 0);
  EXPECT_TRUE(remote_.Requests().empty());
  EXPECT_TRUE(stamps_->Keys().empty());
}

// The page holds a list and an object, each of which is split into entries of its own. Date number
// 20240105 and item 7 become the key "240105007.m", and the object's members become "x1.o" and
// "x2.o".
TEST_F(TaskTest, MatchBetEntriesAreDerivedFromEachPage) {
  remote_.SetPageSize(10);
  remote_.AddEntries(lot::kJczq, {
                                     {"list.m", R"([ {"drawno": 20240105, "itemid": 7, "name": "a b"} ])", 0, false},
                                     {"odds.o", R"({"x1": [1, 2.50], "x2":null})", 0, false},
                                     {"other.s", "[1]", 0, false},
                                 });
  int done = 0;
  task_->UpdateServerDataCacheJcZq(lot::kJczq, [&] { ++done; });
  EXPECT_EQ(done, 1);
  db::Storage* side = History(lot::kJczq).Store->Storage();
  // The three published entries end at stamp 1003; the entries derived from them do not move it.
  EXPECT_EQ(side->Since(), 1003);
  auto m = side->Get("240105007.m");
  ASSERT_TRUE(m) << m.error().message();
  // The list item is stored in compact form: blanks between tokens are gone, while the one inside
  // "a b" stays.
  EXPECT_EQ(m->Value, R"({"drawno":20240105,"itemid":7,"name":"a b"})");
  auto x1 = side->Get("x1.o");
  ASSERT_TRUE(x1) << x1.error().message();
  EXPECT_EQ(x1->Value, "[1, 2.50]") << "member values are kept byte for byte";
  auto x2 = side->Get("x2.o");
  ASSERT_TRUE(x2) << x2.error().message();
  // A null member is stored as the text null instead of being left out.
  EXPECT_EQ(x2->Value, "null");

  // A match list that is not JSON fails the page: its stamp is not stored,
  // so the next job asks for the same page again.
  remote_.AddEntries(lot::kJczq, {{"bad.m", "{not json", 0, false}});
  remote_.ClearRequests();
  task_->UpdateServerDataCacheJcZq(lot::kJczq, [&] { ++done; });
  // Still 1 from the good run, so the failed page did not count as a finished job.
  EXPECT_EQ(done, 1);
  EXPECT_EQ(side->Since(), 1003);
  remote_.ClearRequests();
  task_->UpdateServerDataCacheJcZq(lot::kJczq, [&] { ++done; });
  ASSERT_FALSE(remote_.Requests().empty());
  EXPECT_EQ(remote_.Requests().front(), "api/v2/c/20/1003");
}

// Start is called twice and Stop once, so one Stop has to be enough. The rows published afterwards
// give Update something to fetch, which makes the absence of requests meaningful.
TEST_F(TaskTest, StopEndsTheSchedulerAndLaterRuns) {
  task_->Start(reg_);
  task_->Start(reg_);
  task_->Stop();
  remote_.AddDraws(lot::kSsq, Slice(Fixture("ssq.csv", lot::kSsq), 0, 5));
  task_->Update();
  ASSERT_TRUE(Done());
  EXPECT_EQ(remote_.CountRequests("api/v2/"), 0);
  EXPECT_EQ(task_->Running(), 0);
}

}  // namespace
}  // namespace tw::corehub::task
