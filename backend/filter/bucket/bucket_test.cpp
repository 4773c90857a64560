#include "backend/filter/bucket/bucket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "libs/utils/json/json.h"
#include "libs/utils/msgpack/msgpack.h"

namespace tw::filter::bucket {
namespace {

using std::chrono::seconds;

// 2024-05-01T12:30:00Z
const Time kT(seconds(1714566600));

class BucketForms : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    old_tz_ = tz ? tz : "";
    had_tz_ = tz != nullptr;
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
  }
  void TearDown() override {
    if (had_tz_) {
      ::setenv("TZ", old_tz_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  std::string old_tz_;
  bool had_tz_ = false;
};

TEST_F(BucketForms, StoredFormRoundTrips) {
  Item full{"b1", "方案一", Value{"k3", 100, 30, kT + std::chrono::nanoseconds(5)},
            {Value{"k1", 0, 100, kT}, Value{"k2", 100, 50, kT}}, {Value{"k4", 30, 10, kT}}};
  Item bare{"b2", "", std::nullopt, {}, {}};
  for (const Item& in : {full, bare}) {
    SCOPED_TRACE(in.Key);
    auto out = Decode(Encode(in));
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(out->Key, in.Key);
    EXPECT_EQ(out->Caption, in.Caption);
    ASSERT_EQ(out->Current.has_value(), in.Current.has_value());
    if (in.Current) {
      EXPECT_EQ(out->Current->Key, in.Current->Key);
      EXPECT_EQ(out->Current->Before, in.Current->Before);
      EXPECT_EQ(out->Current->Count, in.Current->Count);
      EXPECT_EQ(out->Current->Update, in.Current->Update);
    }
    ASSERT_EQ(out->Undo.size(), in.Undo.size());
    for (std::size_t i = 0; i < in.Undo.size(); ++i) EXPECT_EQ(out->Undo[i].Key, in.Undo[i].Key);
    ASSERT_EQ(out->Redo.size(), in.Redo.size());
  }
}

TEST_F(BucketForms, StoredFormKeysAndTimesAreTheRecordTags) {
  const std::string raw = Encode(Item{"b", "c", Value{"k", 1, 2, kT}, {}, {}});
  auto jv = libs::msgpack::Decode(raw);
  ASSERT_TRUE(jv) << jv.error().message();
  // Timestamps come back as local text; empty lists are stored as nil.
  EXPECT_EQ(json::Serialize(*jv),
            R"({"k":"b","c":"c","i":{"k":"k","b":1,"c":2,"t":"2024-05-01T20:30:00+08:00"},"u":null,"r":null})");
}

TEST_F(BucketForms, BrokenRecordsFail) {
  EXPECT_EQ(Decode("").error().message(), "no data");
  const std::string raw = Encode(Item{"b", "c", Value{"k", 1, 2, kT}, {Value{"u", 0, 0, kT}}, {}});
  for (std::size_t cut : {std::size_t{1}, raw.size() / 2, raw.size() - 1}) {
    EXPECT_FALSE(Decode(raw.substr(0, cut))) << cut;
  }
  EXPECT_FALSE(Decode("\xa3" "abc"));  // a text, not a map
}

TEST_F(BucketForms, JsonForms) {
  Item item{"b1", "方案", Value{"k2", 100, 50, kT}, {Value{"k1", 0, 100, kT}}, {}};
  EXPECT_EQ(json::Serialize(ToJson(item)),
            R"({"k":"b1","c":"方案","i":{"k":"k2","c":50,"b":100,"t":"2024-05-01T20:30:00+08:00"},)"
            R"("u":[{"k":"k1","c":100,"b":0,"t":"2024-05-01T20:30:00+08:00"}],"r":[]})");
  EXPECT_EQ(json::Serialize(ToJson(Item{"b", "", std::nullopt, {}, {}})), R"({"k":"b","c":"","i":null,"u":[],"r":[]})");
  // Sub-second parts are dropped, never rounded up.
  EXPECT_EQ(libs::msgpack::TimePointText(kT + std::chrono::milliseconds(999)), "2024-05-01T20:30:00+08:00");
  EXPECT_EQ(libs::msgpack::TimePointText(Time{}), "0001-01-01T00:00:00Z");

  auto back = ItemFromJson(ToJson(item));
  EXPECT_EQ(back.Key, "b1");
  EXPECT_EQ(back.Caption, "方案");
  ASSERT_TRUE(back.Current);
  EXPECT_EQ(back.Current->Key, "k2");
  EXPECT_EQ(back.Current->Count, 50);
  EXPECT_EQ(back.Current->Before, 0);
  EXPECT_TRUE(back.Undo.empty());
}

}  // namespace
}  // namespace tw::filter::bucket
