/*
 * Tests the side store against a real file in a temporary directory, from the splitting of keys to
 * batches, the bucket limit and the saved stamp. Writes go through the public methods, and some
 * are read back through Raw, which names bucket and key itself, so a mistake shared by writing and
 * reading would still show. The fixture opens a new store for each test and releases it before
 * deleting its directory.
 */
#include "backend/db/cache/storage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace tw::db::cache {
namespace {

// With two or more dots the order turns round: "A.B.C" is key "B.C" in bucket "A", while
// "notice.s" is key "notice" in bucket "s". A leading dot still gives two parts, the first one
// empty.
TEST(SplitStringTest, KeySchemeGivesKeyThenBucket) {
  struct Case {
    const char* key;
    std::vector<std::string> want;
  } cases[] = {
      {"notice", {"notice"}},
      {"notice.s", {"notice", "s"}},
      {"2024001.m", {"2024001", "m"}},
      {"A.B.C", {"B.C", "A"}},
      {"doc.help.ssq", {"help.ssq", "doc"}},
      {".m", {"", "m"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitString(c.key), c.want) << c.key;
}

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart; the removal that follows
    // clears what an aborted run with the same id may have left.
    dir_ = std::filesystem::temp_directory_path() / ("side_store_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    auto [s, err] = New((dir_ / "2000002").string());
    // Both checks are needed, because New can return a store together with an error when the file
    // opened but bucket "a" could not be made.
    ASSERT_TRUE(s);
    ASSERT_FALSE(err) << err.message();
    store_ = std::move(s);
  }
  void TearDown() override {
    store_.reset();
    std::filesystem::remove_all(dir_);
  }

  // The raw bytes under key in bucket, read past the key scheme.
  std::optional<std::string> Raw(std::string_view bucket, std::string_view key) {
    // Stays empty when either the bucket or the key is missing. The bucket is requested without
    // creating it, as this is a read-only transaction.
    std::optional<std::string> out;
    store_->DB->View([&](libs::dbutils::Txn& tx) -> tw::Error {
      auto b = tx.GetBucket(bucket);
      if (b) out = b->Get(key);
      return {};
    });
    return out;
  }

  std::filesystem::path dir_;
  std::unique_ptr<Storage> store_;
};

TEST_F(StorageTest, WritesFollowTheKeySchemeAndGetNeedsABucket) {
  ASSERT_FALSE(store_->Put({"notice.s", "n1"}));
  ASSERT_FALSE(store_->Put({"A.B.C", "abc"}));
  ASSERT_FALSE(store_->Put({"plain", "p"}));

  EXPECT_EQ(Raw("s", "notice"), "n1");
  EXPECT_EQ(Raw("A", "B.C"), "abc");
  EXPECT_EQ(Raw("s", "plain"), "p");

  auto abc = store_->Get("A.B.C");
  ASSERT_TRUE(abc) << abc.error().message();
  EXPECT_EQ(abc->Key, "A.B.C");
  EXPECT_EQ(abc->Value, "abc");
  // Put sent the dotless "plain" to bucket "s", so it can be read back only under its full name.
  EXPECT_EQ(store_->Get("plain.s")->Value, "p");

  // Four different causes share one message: no bucket in the key, a missing bucket, a missing key
  // in an existing bucket, and both missing. "plain" fails although a value was stored under that
  // name, because Get does not fall back to bucket "s".
  for (const char* missing : {"plain", "notice.x", "other.s", "nobucket.zz"}) {
    auto r = store_->Get(missing);
    ASSERT_FALSE(r) << missing;
    EXPECT_EQ(r.error().message(), "bucket not found") << missing;
  }
  // An empty value counts as missing.
  ASSERT_FALSE(store_->Put({"empty.s", ""}));
  EXPECT_EQ(store_->Get("empty.s").error().message(), "bucket not found");

  auto q = store_->Query(0);
  ASSERT_FALSE(q);
  EXPECT_EQ(q.error().message(), "bucket not found");
}

TEST_F(StorageTest, AddAppliesInOrderAndIsAllOrNothing) {
  ASSERT_FALSE(store_->Put({"old.m", "x"}));
  // The last field marks the entry as a deletion, which Add carries out in its place among the
  // writes.
  Cache del{"old.m", "", 0, true};
  // Order matters twice in this batch: the second "1.m" overwrites the first, leaving "b", and
  // "gone.o" is written and then removed within the same transaction.
  ASSERT_FALSE(store_->Add({{"1.m", "a"}, {"1.m", "b"}, del, {"gone.o", "g"}, {"gone.o", "", 0, true}}));
  EXPECT_EQ(store_->Get("1.m")->Value, "b");
  EXPECT_FALSE(store_->Get("old.m"));
  EXPECT_FALSE(store_->Get("gone.o"));
  // Removing what is not there succeeds, even in a bucket never written.
  EXPECT_FALSE(store_->Delete({"nothing.q", ""}));

  // An entry the store refuses (empty key) ends the batch and undoes it.
  auto err = store_->Add({{"2.m", "kept?"}, {"", "bad"}});
  EXPECT_TRUE(err);
  EXPECT_FALSE(store_->Get("2.m"));
}

TEST_F(StorageTest, ManyBucketsOnePageAndARefusedPageKeepsTheOldOnes) {
  // Each "doc.<name>" text is a bucket of its own; a help page carries hundreds.
  std::vector<Cache> page{{"notice.s", "n"}};
  // One dot means key "doc" in bucket "k0", "k1" and so on, so this page creates 200 buckets in a
  // single transaction.
  for (int i = 0; i < 200; ++i) page.push_back({"doc.k" + std::to_string(i), "help " + std::to_string(i)});
  ASSERT_FALSE(store_->Add(page));
  for (int i = 0; i < 200; ++i) {
    auto r = store_->Get("doc.k" + std::to_string(i));
    ASSERT_TRUE(r) << i << ": " << r.error().message();
    EXPECT_EQ(r->Value, "help " + std::to_string(i));
  }
  // Past the store's room the page is refused whole; what was stored stays readable.
  std::vector<Cache> huge;
  // The loop includes the limit itself: 4097 new buckets, one more than the store may hold even if
  // it were empty.
  for (unsigned i = 0; i <= kMaxBuckets; ++i) huge.push_back({"doc.x" + std::to_string(i), "x"});
  EXPECT_TRUE(store_->Add(huge));
  // "doc.x0" was first in the batch and had room, so its absence shows that the whole transaction
  // was undone.
  EXPECT_FALSE(store_->Get("doc.x0"));
  EXPECT_EQ(store_->Get("notice.s")->Value, "n");
  EXPECT_EQ(store_->Get("doc.k199")->Value, "help 199");
  // A new bucket can still be made, so the refused page did not use up the store's room.
  ASSERT_FALSE(store_->Add({{"doc.later", "l"}}));
  EXPECT_EQ(store_->Get("doc.later")->Value, "l");
}

TEST_F(StorageTest, SinceIsEightBigEndianBytes) {
  // New creates bucket "a" but no stamp in it, and a missing stamp reads as 0.
  EXPECT_EQ(store_->Since(), 0);
  ASSERT_FALSE(store_->SetSince(1700000000));
  EXPECT_EQ(store_->Since(), 1700000000);
  // 1700000000 is 0x6553F100, padded in front to eight bytes. The explicit length is needed
  // because the text contains zero bytes, where a plain C string would end.
  EXPECT_EQ(Raw("a", "since"), std::string("\x00\x00\x00\x00\x65\x53\xf1\x00", 8));
  // A negative stamp passes through the unsigned conversion, is stored as seven 0xFF bytes and
  // 0xFE, and comes back as -2.
  ASSERT_FALSE(store_->SetSince(-2));
  EXPECT_EQ(store_->Since(), -2);

  // Reopening keeps the stamp.
  store_.reset();
  auto [s, err] = New((dir_ / "2000002").string());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Since(), -2);
}

// The parent directory does not exist and New does not create it, so opening fails and the caller
// gets a null store along with the error.
TEST(StorageOpenTest, AFileThatCannotBeOpenedGivesNoStore) {
  auto [s, err] = New("/nonexistent-dir-for-test/2000002");
  EXPECT_FALSE(s);
  EXPECT_TRUE(err);
}

}  // namespace
}  // namespace tw::db::cache
