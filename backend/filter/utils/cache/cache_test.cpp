#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "backend/filter/utils/cache/cache.h"
#include "backend/filter/utils/cache/leveldbcache/leveldbcache.h"

namespace tw::filter::utils::cache {
namespace {

TEST(ByteCache, NullCacheMissesAndRefusesStores) {
  Helper h;
  EXPECT_FALSE(h.Get("k"));
  EXPECT_EQ(h.Set("k", "v").message(), "file does not exist");
  EXPECT_FALSE(h.Delete("k"));
  EXPECT_FALSE(h.Clear());
}

TEST(ByteCache, DatabaseCacheStoresClearsAndReopens) {
  auto dir = std::filesystem::temp_directory_path() / ("c001_test_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  {
    auto c = leveldbcache::Cache::New(dir.string());
    ASSERT_TRUE(c) << c.error().message();
    Helper h;
    h.Install(*c);
    for (int i = 0; i < 2500; ++i) ASSERT_FALSE(h.Set(std::string("k").append(std::to_string(i)), "v"));
    EXPECT_EQ(h.Get("k2499").value_or(""), "v");
    ASSERT_FALSE(h.Clear());
    EXPECT_FALSE(h.Get("k0"));
    EXPECT_FALSE(h.Get("k1000"));
    EXPECT_FALSE(h.Get("k2499"));
    ASSERT_FALSE(h.Set("kept", "1"));
    ASSERT_FALSE(h.Close());
    // After closing, operations fail or miss instead of touching the database.
    EXPECT_FALSE(h.Get("kept"));
    EXPECT_TRUE(h.Set("x", "y"));
  }
  auto c = leveldbcache::Cache::New(dir.string());
  ASSERT_TRUE(c);
  EXPECT_EQ((*c)->Get("kept").value_or(""), "1");
  (*c)->Close();
  std::filesystem::remove_all(dir);
}

// The folder's bytes, as cache.size counts them.
std::uintmax_t FolderBytes(const std::filesystem::path& dir) {
  std::uintmax_t n = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) n += e.file_size();
  }
  return n;
}

TEST(ByteCache, ClearingASmallCacheAgainDoesNotGrowIt) {
  auto dir = std::filesystem::temp_directory_path() / ("c001_grow_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  auto c = leveldbcache::Cache::New(dir.string());
  ASSERT_TRUE(c) << c.error().message();
  ASSERT_FALSE((*c)->Set("a", "1"));
  ASSERT_FALSE((*c)->Clear());
  const auto after_first = FolderBytes(dir);
  for (int i = 0; i < 5; ++i) ASSERT_FALSE((*c)->Clear());
  EXPECT_EQ(FolderBytes(dir), after_first);
  (*c)->Close();
  std::filesystem::remove_all(dir);
}

TEST(ByteCache, TimeForm) {
  using namespace std::chrono;
  // 2024-01-02 03:04:05 UTC
  system_clock::time_point t{seconds(1704164645)};
  auto utc = EncodeTime(t, 0);
  ASSERT_TRUE(utc);
  ASSERT_EQ(utc->size(), 15u);
  EXPECT_EQ((*utc)[0], 1);
  EXPECT_EQ(static_cast<unsigned char>((*utc)[13]), 0xff);
  EXPECT_EQ(static_cast<unsigned char>((*utc)[14]), 0xff);

  auto china = EncodeTime(t + nanoseconds(123), 8 * 3600);
  ASSERT_TRUE(china);
  auto back = DecodeTime(*china);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->first, t + nanoseconds(123));
  EXPECT_EQ(back->second, 8 * 3600);

  auto odd = EncodeTime(t, 3600 + 30);
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->size(), 16u);
  EXPECT_EQ(DecodeTime(*odd)->second, 3630);

  EXPECT_TRUE(EncodeTime(t, -60).error());  // one minute west cannot be told from UTC
  EXPECT_TRUE(DecodeTime("x").error());
}

}  // namespace
}  // namespace tw::filter::utils::cache
