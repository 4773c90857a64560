// Stored combination sets: every result of the filter work is kept as one
// opaque blob (the stored result file) under the 24-character hexadecimal key
// of a fresh object identifier. The store never looks inside a blob.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "backend/lot/lot.h"
#include "libs/utils/result.h"

namespace tw::filter::store {

// The error of a driver name that is not registered; the same text reports a
// missing file elsewhere in the service.
inline constexpr const char* kNotExist = "file does not exist";

// Where the pieces of a blob go: WriteAt may be called from several threads
// at once, each for its own range of the blob.
class BlobSink {
 public:
  virtual ~BlobSink() = default;
  virtual tw::Error WriteAt(std::uint64_t offset, std::string_view bytes) = 0;
};

// A blob written in pieces while it is still being made, its size known only
// at the end: WriteAt from several threads at once, each for its own range,
// then Finish with the whole size once every piece is written. Nothing shows
// under the key before Finish succeeds; a stream dropped unfinished (or a
// failed Finish) leaves the key as it was.
class BlobStream : public BlobSink {
 public:
  virtual tw::Error Finish(std::uint64_t size) = 0;
};

// One game's blob store. Stores are used from many request threads at once.
class IStore {
 public:
  virtual ~IStore() = default;
  // Removes every set whose key's identifier was created before the cut-off.
  virtual tw::Error Clear(std::chrono::system_clock::time_point cutoff) = 0;
  virtual tw::Error Close() = 0;
  // Removing a key that is not stored succeeds.
  virtual tw::Error Delete(std::string_view key) = 0;
  // The blob, owned by the caller.
  virtual tw::Result<std::string> Get(std::string_view key) = 0;
  virtual tw::Error Put(std::string_view key, std::string_view data) = 0;
  // As Put for a blob of exactly size bytes that fill writes through the
  // sink in pieces (in any order, from several threads at once), so that no
  // whole copy of it has to be made first. When fill or the store fails,
  // the key keeps what it held. The default gathers the pieces and Puts them.
  virtual tw::Error PutSized(std::string_view key, std::uint64_t size,
                             const std::function<tw::Error(BlobSink&)>& fill) {
    class Gather final : public BlobSink {
     public:
      explicit Gather(std::uint64_t size) : data(static_cast<std::size_t>(size), '\0') {}
      tw::Error WriteAt(std::uint64_t offset, std::string_view bytes) override {
        if (offset > data.size() || bytes.size() > data.size() - offset) return tw::Error("write beyond the blob");
        data.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
        return {};
      }
      std::string data;
    };
    Gather g(size);
    if (auto err = fill(g)) return err;
    return Put(key, g.data);
  }
  // A stream for the key's new blob. The default gathers the pieces and
  // Puts them on Finish.
  virtual tw::Result<std::unique_ptr<BlobStream>> Stream(std::string_view key) {
    class Gather final : public BlobStream {
     public:
      Gather(IStore& store, std::string_view key) : store_(store), key_(key) {}
      tw::Error WriteAt(std::uint64_t offset, std::string_view bytes) override {
        std::lock_guard lk(mu_);
        if (data_.size() < offset + bytes.size()) data_.resize(static_cast<std::size_t>(offset + bytes.size()), '\0');
        data_.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
        return {};
      }
      tw::Error Finish(std::uint64_t size) override {
        if (data_.size() != size) return tw::Error("short write");
        return store_.Put(key_, data_);
      }

     private:
      IStore& store_;
      std::string key_;
      std::mutex mu_;
      std::string data_;
    };
    return std::unique_ptr<BlobStream>(std::make_unique<Gather>(*this, key));
  }
  // Removes every set of the game.
  virtual tw::Error RemoveAll() = 0;
};

class Driver {
 public:
  virtual ~Driver() = default;
  virtual tw::Result<std::unique_ptr<IStore>> New(lot::ID game, const std::string& folder) = 0;
};

// Opens the game's store with the named driver ("file" or "bolt") below the
// folder; any other name fails with kNotExist.
tw::Result<std::unique_ptr<IStore>> NewStore(lot::ID game, std::string_view driver, const std::string& folder);

}  // namespace tw::filter::store
