#include "backend/filter/store/file/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "backend/oid/oid.h"

namespace tw::filter::store::file {
namespace {

namespace sfs = std::filesystem;
using std::chrono::system_clock;

std::string KeyAt(std::uint32_t secs, unsigned char tail) {
  std::string b(12, '\0');
  b[0] = static_cast<char>(secs >> 24);
  b[1] = static_cast<char>(secs >> 16);
  b[2] = static_cast<char>(secs >> 8);
  b[3] = static_cast<char>(secs);
  b[11] = static_cast<char>(tail);
  return oid::ObjectId(b).Hex();
}

void WriteRaw(const sfs::path& p, const std::string& content) {
  std::ofstream(p, std::ios::binary) << content;
}

class StoredSetFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = sfs::temp_directory_path() / ("tw_store_file_test_" + std::to_string(::getpid())) / "temp";
    sfs::remove_all(base_.parent_path());
    auto s = File::New(base_.string(), 6);
    ASSERT_TRUE(s) << s.error().message();
    store_ = std::move(*s);
  }
  void TearDown() override { sfs::remove_all(base_.parent_path()); }

  sfs::path base_;
  std::unique_ptr<File> store_;
};

TEST_F(StoredSetFiles, LayoutAndModes) {
  EXPECT_EQ(store_->Path(), (base_ / "tf" / "0.006").string());
  EXPECT_EQ(GamePath("/t", 22), "/t/tf/0.022");
  EXPECT_TRUE(sfs::is_directory(store_->Path()));

  mode_t old = ::umask(0);
  const std::string key = KeyAt(1700000000, 7);
  tw::Error err = store_->Put(key, "blob");
  ::umask(old);
  ASSERT_FALSE(err) << err.message();
  struct stat st {};
  ASSERT_EQ(::stat((sfs::path(store_->Path()) / key).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  // Only the set itself is left in the folder: no temporary file.
  EXPECT_EQ(std::distance(sfs::directory_iterator(store_->Path()), sfs::directory_iterator()), 1);
}

// A set written in pieces at offsets, from several threads, reads back
// whole; a failing piece or a bad key leaves what the key held and no
// temporary file.
TEST_F(StoredSetFiles, WrittenInPieces) {
  const std::string key = KeyAt(1700000000, 9);
  std::string blob(3 << 20, '\0');
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 131 % 251);
  const std::size_t parts = 6;
  auto fill = [&](BlobSink& sink) -> tw::Error {
    std::vector<std::thread> threads;
    std::vector<tw::Error> errors(parts);
    for (std::size_t p = parts; p-- > 0;) {
      threads.emplace_back([&, p] {
        const std::size_t from = blob.size() * p / parts, to = blob.size() * (p + 1) / parts;
        errors[p] = sink.WriteAt(from, std::string_view(blob).substr(from, to - from));
      });
    }
    for (auto& t : threads) t.join();
    for (auto& e : errors) {
      if (e) return e;
    }
    return {};
  };
  ASSERT_FALSE(store_->PutSized(key, blob.size(), fill));
  EXPECT_TRUE(store_->Get(key).value() == blob);

  EXPECT_EQ(store_->PutSized(key, 10, [](BlobSink&) { return tw::Error("no room"); }).message(), "no room");
  EXPECT_EQ(store_->PutSized(key, 4, [](BlobSink& sink) { return sink.WriteAt(2, "abc"); }).message().rfind("write beyond", 0), 0u);
  EXPECT_TRUE(store_->PutSized(key, 4, [](BlobSink& sink) { return sink.WriteAt(0, "ab"); }));  // two bytes short
  EXPECT_TRUE(store_->Get(key).value() == blob);
  EXPECT_EQ(store_->PutSized("bad", 1, fill).message(), "无效文件编号");
  EXPECT_EQ(std::distance(sfs::directory_iterator(store_->Path()), sfs::directory_iterator()), 1);
}

// A set streamed while it is made: pieces in any order from several
// threads, then Finish with its size. Until then, after a Finish with the
// wrong size and after a stream dropped unfinished, the key holds what it
// held and no temporary file stays.
TEST_F(StoredSetFiles, StreamedInPieces) {
  const std::string key = KeyAt(1700000000, 11);
  ASSERT_FALSE(store_->Put(key, "old"));
  std::string blob(2 << 20, '\0');
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 37 % 253);
  auto write = [&](BlobStream& s) {
    std::vector<std::thread> threads;
    for (std::size_t p = 4; p-- > 0;) {
      threads.emplace_back([&, p] {
        const std::size_t from = blob.size() * p / 4, to = blob.size() * (p + 1) / 4;
        EXPECT_FALSE(s.WriteAt(from, std::string_view(blob).substr(from, to - from)));
      });
    }
    for (auto& t : threads) t.join();
  };
  auto folder = [&] { return std::distance(sfs::directory_iterator(store_->Path()), sfs::directory_iterator()); };
  {
    auto s = store_->Stream(key);
    ASSERT_TRUE(s) << s.error().message();
    write(**s);
    EXPECT_EQ(store_->Get(key).value(), "old");
  }
  EXPECT_EQ(store_->Get(key).value(), "old");
  EXPECT_EQ(folder(), 1);
  {
    auto s = store_->Stream(key);
    ASSERT_TRUE(s);
    write(**s);
    EXPECT_EQ((*s)->Finish(blob.size() + 1).message().rfind("short write", 0), 0u);
  }
  EXPECT_EQ(store_->Get(key).value(), "old");
  EXPECT_EQ(folder(), 1);
  auto s = store_->Stream(key);
  ASSERT_TRUE(s);
  write(**s);
  ASSERT_FALSE((*s)->Finish(blob.size()));
  EXPECT_TRUE(store_->Get(key).value() == blob);
  EXPECT_EQ(folder(), 1);
  EXPECT_EQ(store_->Stream("bad").error().message(), "无效文件编号");
}

TEST_F(StoredSetFiles, KeysThatNameNoSet) {
  WriteRaw(sfs::path(store_->Path()) / "notes.txt", "x");
  const char* bad[] = {"", "notes.txt", "0123456789abcdef0123456", "0123456789abcdef012345678",
                       "0123456789abcdef0123456g", "../../../../etc/passwd", "../0.007/0123456789abcdef"};
  for (const char* k : bad) {
    SCOPED_TRACE(k);
    EXPECT_EQ(store_->Get(k).error().message(), "文件无效或已过期");
    EXPECT_EQ(store_->Put(k, "x").message(), "无效文件编号");
    EXPECT_FALSE(store_->Delete(k));
  }
  EXPECT_TRUE(sfs::exists(sfs::path(store_->Path()) / "notes.txt"));
  EXPECT_EQ(std::distance(sfs::directory_iterator(store_->Path()), sfs::directory_iterator()), 1);

  // A never-written key and an unreadable entry read as an expired set.
  EXPECT_EQ(store_->Get(KeyAt(1700000000, 1)).error().message(), "文件无效或已过期");
  sfs::create_directory(sfs::path(store_->Path()) / KeyAt(1700000000, 2));
  EXPECT_EQ(store_->Get(KeyAt(1700000000, 2)).error().message(), "文件无效或已过期");
}

TEST_F(StoredSetFiles, UpperCaseKeyNamesTheSameSet) {
  std::string key = KeyAt(0xABCDEF01, 0xEE);
  std::string upper = key;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_FALSE(store_->Put(upper, "blob"));
  EXPECT_TRUE(sfs::exists(sfs::path(store_->Path()) / key));
  EXPECT_EQ(store_->Get(key).value(), "blob");
  EXPECT_FALSE(store_->Delete(upper));
  EXPECT_FALSE(sfs::exists(sfs::path(store_->Path()) / key));
}

// A crash between writing and renaming leaves a hidden temporary file: it is
// never read as a set, and Clear removes it once its key is old enough.
TEST_F(StoredSetFiles, LeftoverTemporaryFileIsNeverASet) {
  const sfs::path dir = store_->Path();
  const std::string key = KeyAt(1000, 1);
  const std::string tmp = std::string(".") + key + "~4242.0.tmp";
  WriteRaw(dir / tmp, "half a se");
  EXPECT_EQ(store_->Get(key).error().message(), "文件无效或已过期");
  EXPECT_EQ(store_->Get(tmp).error().message(), "文件无效或已过期");

  // A later complete write of the same key is what reads back.
  ASSERT_FALSE(store_->Put(key, "whole set"));
  EXPECT_EQ(store_->Get(key).value(), "whole set");

  std::string young = ".";
  young += KeyAt(3000, 1) + "~4242.1.tmp";
  WriteRaw(dir / young, "y");
  WriteRaw(dir / "0123456789abcdef0123456g", "g");
  WriteRaw(dir / ".hidden", "h");
  ASSERT_FALSE(store_->Clear(system_clock::time_point(std::chrono::seconds(2000))));
  EXPECT_FALSE(sfs::exists(dir / tmp));
  EXPECT_FALSE(sfs::exists(dir / key));
  EXPECT_TRUE(sfs::exists(dir / young));
  EXPECT_TRUE(sfs::exists(dir / "0123456789abcdef0123456g"));
  EXPECT_TRUE(sfs::exists(dir / ".hidden"));
}

TEST_F(StoredSetFiles, HalfWrittenSetsOfEndedProcessesGoAtStart) {
  const sfs::path dir = store_->Path();
  pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ::waitpid(ended, nullptr, 0);
  const std::string key = KeyAt(1000, 7);
  const std::string dead = "." + key + "~" + std::to_string(ended) + ".3.tmp";
  const std::string mine = "." + key + "~" + std::to_string(::getpid()) + ".9.tmp";
  const std::string parent = "." + key + "~" + std::to_string(::getppid()) + ".1.tmp";
  for (const auto& n : {dead, mine, parent}) WriteRaw(dir / n, "half");
  WriteRaw(dir / ".other~1.tmp", "not ours");
  ASSERT_TRUE(File::New(base_.string(), 6));
  EXPECT_FALSE(sfs::exists(dir / dead));
  EXPECT_TRUE(sfs::exists(dir / mine));    // this process may be writing it
  EXPECT_TRUE(sfs::exists(dir / parent));  // its writer still runs
  EXPECT_TRUE(sfs::exists(dir / ".other~1.tmp"));
}

TEST_F(StoredSetFiles, ClearSkipsFoldersAndReportsAMissingFolder) {
  const sfs::path dir = store_->Path();
  sfs::create_directory(dir / KeyAt(1000, 5));
  ASSERT_FALSE(store_->Clear(system_clock::now()));
  EXPECT_TRUE(sfs::is_directory(dir / KeyAt(1000, 5)));

  ASSERT_FALSE(store_->RemoveAll());
  EXPECT_FALSE(sfs::exists(dir));
  EXPECT_TRUE(store_->Clear(system_clock::now()));
}

}  // namespace
}  // namespace tw::filter::store::file
