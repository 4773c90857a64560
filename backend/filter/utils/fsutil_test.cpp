#include "backend/filter/utils/fsutil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tw::filter::utils {
namespace {

namespace fs = std::filesystem;

class FsUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("fsutil_test_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_ / "locked", fs::perms::owner_all, ec);
    fs::remove_all(dir_);
  }
  void Write(const fs::path& p, size_t n) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(n, 'x');
  }
  fs::path dir_;
};

TEST_F(FsUtilTest, DirSizeCountsFilesAndLinksButNotFolders) {
  auto [empty, e0] = DirSize(dir_.string());
  EXPECT_FALSE(e0);
  EXPECT_EQ(empty, 0u);

  Write(dir_ / "a", 10);
  Write(dir_ / "sub" / "b", 100);
  Write(dir_ / "sub" / "deeper" / "c", 1000);
  fs::create_directories(dir_ / "empty");
  // The link counts with its own size (the length of its target text), not
  // the target's, and the folder it points to is not walked.
  const std::string target = (dir_ / "sub").string();
  fs::create_directory_symlink(target, dir_ / "link");

  auto [size, err] = DirSize(dir_.string());
  EXPECT_FALSE(err) << err.message();
  EXPECT_EQ(size, 1110u + target.size());
  // A trailing slash changes nothing; a file alone is its own size.
  EXPECT_EQ(DirSize(dir_.string() + "/").first, size);
  EXPECT_EQ(DirSize((dir_ / "a").string()).first, 10u);
}

TEST_F(FsUtilTest, DirSizeOfMissingFolderFails) {
  auto [size, err] = DirSize((dir_ / "missing").string());
  EXPECT_EQ(size, 0u);
  ASSERT_TRUE(err);
  EXPECT_NE(err.message().find("missing"), std::string::npos) << err.message();
}

TEST_F(FsUtilTest, DirSizeSkipsFoldersWithoutPermission) {
  if (::geteuid() == 0) GTEST_SKIP() << "tw-skip: permissions do not bind root";
  Write(dir_ / "a", 10);
  Write(dir_ / "locked" / "b", 100);
  fs::permissions(dir_ / "locked", fs::perms::none);
  auto [size, err] = DirSize(dir_.string());
  EXPECT_FALSE(err) << err.message();
  EXPECT_EQ(size, 10u);
}

TEST_F(FsUtilTest, FileExists) {
  Write(dir_ / "a", 1);
  EXPECT_TRUE(FileExists((dir_ / "a").string()));
  EXPECT_TRUE(FileExists(dir_.string()));
  EXPECT_FALSE(FileExists((dir_ / "missing").string()));
  // Cannot be examined, but not reported absent.
  EXPECT_TRUE(FileExists((dir_ / "a" / "child").string()));
}

}  // namespace
}  // namespace tw::filter::utils
