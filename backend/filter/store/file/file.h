// The "file" driver of the stored sets: one file per key in the game's folder
// "tf/0.<game as three digits>" below the base folder, holding the blob byte
// for byte.
//
// A set is written to a hidden temporary file in the same folder, flushed to
// disk and renamed over its key, so an interrupted write leaves either the
// whole set or none. Temporary names start with "." and can never be taken
// for a key; Clear removes those left behind by a crash once their key is
// older than the cut-off.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "backend/filter/store/store.h"
#include "backend/lot/lot.h"
#include "libs/utils/result.h"

namespace tw::filter::store::file {

// Keys are the 24-character hexadecimal text of an object identifier (either
// case; the file name is always lower case). Nothing else names a file:
// such keys fail Get with "文件无效或已过期" and Put with "无效文件编号", and
// Delete succeeds without touching the disk.
class File final : public IStore {
 public:
  // Creates the base folder and the game's folder (with parents, mode 0777
  // before the umask); the first failure is returned.
  static tw::Result<std::unique_ptr<File>> New(const std::string& folder, lot::ID game);

  // The game's folder.
  const std::string& Path() const { return path_; }

  tw::Error Clear(std::chrono::system_clock::time_point cutoff) override;
  tw::Error Close() override { return {}; }
  tw::Error Delete(std::string_view key) override;
  // Any failure to open or read the set is "文件无效或已过期".
  tw::Result<std::string> Get(std::string_view key) override;
  // Replaces the set whole (mode 0666 before the umask).
  tw::Error Put(std::string_view key, std::string_view data) override;
  // Written straight into the temporary file at the pieces' offsets.
  tw::Error PutSized(std::string_view key, std::uint64_t size,
                     const std::function<tw::Error(BlobSink&)>& fill) override;
  // Written straight into the temporary file as the pieces come, each piece
  // sent on to the disk at once; Finish flushes and renames as Put does.
  tw::Result<std::unique_ptr<BlobStream>> Stream(std::string_view key) override;
  // Removes the game's folder with every file in it; a later Put makes it again.
  tw::Error RemoveAll() override;

 private:
  explicit File(std::string path) : path_(std::move(path)) {}
  tw::Error MakeFolder() const;
  // Half-written sets whose writer no longer runs (left by a kill) go.
  void RemoveStaleTemporaries() const;
  // The temporary file's steps: write fills the open file; then flush,
  // rename over the key and flush the folder.
  tw::Error PutWith(std::string_view key, const std::function<tw::Error(int fd, const std::string& tmp)>& write);
  // The temporary file of a key's new blob, opened for writing: its
  // descriptor, or the error.
  tw::Result<int> OpenTemporary(const std::string& tmp);
  // Flushes, closes and renames the written temporary file over path (then
  // flushes the folder); removes it on any failure, or when err is set.
  tw::Error Publish(int fd, const std::string& tmp, const std::string& path, tw::Error err);

  std::string path_;
};

// The game's folder below the base folder: <folder>/tf/0.006 for game 6.
std::string GamePath(const std::string& folder, lot::ID game);

std::shared_ptr<Driver> NewDriver();

}  // namespace tw::filter::store::file
