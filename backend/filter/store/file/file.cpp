#include "backend/filter/store/file/file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "backend/oid/oid.h"

namespace tw::filter::store::file {
namespace {

namespace sfs = std::filesystem;

constexpr const char* kInvalid = "文件无效或已过期";
constexpr const char* kBadKey = "无效文件编号";
// A temporary file is "." + key + kTempMark + a suffix unique in the process.
constexpr char kTempMark = '~';
constexpr std::size_t kKeyLen = 24;

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string ErrText(const std::error_code& ec) {
  std::string s = ec.message();
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

tw::Error OpError(const char* op, const std::string& path, int err) {
  return tw::Error(std::string(op) + " " + path + ": " + ErrText(std::error_code(err, std::generic_category())));
}

// The file name of a key, empty when the key names no set.
std::string KeyName(std::string_view key) {
  if (!oid::IsObjectIdHex(key)) return {};
  return Lower(std::string(key));
}

// The identifier text that a name in the folder stands for: the name itself
// for a set, the embedded key for a temporary file left by a crash, empty for
// anything else (those files are left alone).
std::string_view IdOfName(std::string_view name) {
  if (oid::IsObjectIdHex(name)) return name;
  if (name.size() > kKeyLen + 1 && name[0] == '.' && name[kKeyLen + 1] == kTempMark &&
      oid::IsObjectIdHex(name.substr(1, kKeyLen))) {
    return name.substr(1, kKeyLen);
  }
  return {};
}

// Whether a temporary file's writer is gone: its process no longer runs
// (a kill or a crash cut the write short). This process's own are in use.
bool StaleTemporary(std::string_view name) {
  if (name.size() <= kKeyLen + 2 || !name.ends_with(".tmp") || IdOfName(name).empty()) return false;
  std::string_view rest = name.substr(kKeyLen + 2);
  long long pid = 0;
  std::size_t i = 0;
  for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && pid < (1LL << 31); ++i) pid = pid * 10 + (rest[i] - '0');
  if (i == 0 || i >= rest.size() || rest[i] != '.') return false;
  if (pid == ::getpid()) return false;
  return pid <= 0 || pid >= (1LL << 31) || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
}

std::string TempName(const std::string& name) {
  static std::atomic<std::uint64_t> counter{0};
  return "." + name + kTempMark + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1)) + ".tmp";
}

tw::Error WriteAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return OpError("write", path, errno);
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

int Fsync(int fd) {
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// Makes a finished rename survive a power cut.
void SyncFolder(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  Fsync(fd);
  ::close(fd);
}

tw::Error MkdirAll(const std::string& path) {
  std::error_code ec;
  sfs::create_directories(path, ec);  // mode 0777 before the umask
  if (ec) return tw::Error("mkdir " + path + ": " + ErrText(ec));
  return {};
}

class FileDriver final : public Driver {
 public:
  tw::Result<std::unique_ptr<IStore>> New(lot::ID game, const std::string& folder) override {
    auto s = File::New(folder, game);
    if (!s) return s.error();
    return std::unique_ptr<IStore>(std::move(*s));
  }
};

}  // namespace

std::string GamePath(const std::string& folder, lot::ID game) {
  char name[32];
  std::snprintf(name, sizeof name, "0.%.3lld", static_cast<long long>(game));
  return (sfs::path(folder) / "tf" / name).string();
}

std::shared_ptr<Driver> NewDriver() { return std::make_shared<FileDriver>(); }

tw::Result<std::unique_ptr<File>> File::New(const std::string& folder, lot::ID game) {
  if (auto err = MkdirAll(folder)) return err;
  std::unique_ptr<File> f(new File(GamePath(folder, game)));
  if (auto err = f->MakeFolder()) return err;
  f->RemoveStaleTemporaries();
  return f;
}

void File::RemoveStaleTemporaries() const {
  std::error_code ec;
  for (sfs::directory_iterator it(path_, ec); !ec && it != sfs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code tec;
    if (!StaleTemporary(name) || it->symlink_status(tec).type() != sfs::file_type::regular) continue;
    ::unlink(it->path().c_str());
  }
}

tw::Error File::MakeFolder() const { return MkdirAll(path_); }

tw::Result<std::string> File::Get(std::string_view key) {
  std::string name = KeyName(key);
  if (name.empty()) return tw::Error(kInvalid);
  const std::string path = path_ + "/" + name;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return tw::Error(kInvalid);
  std::string out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ::close(fd);
      return tw::Error(kInvalid);
    }
  }
  ::close(fd);
  return out;
}

tw::Result<int> File::OpenTemporary(const std::string& tmp) {
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == ENOENT) {
    // The folder went away (RemoveAll): make it again rather than fail every later write.
    if (auto err = MakeFolder()) return err;
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (fd < 0) return OpError("open", tmp, errno);
  return fd;
}

tw::Error File::Publish(int fd, const std::string& tmp, const std::string& path, tw::Error err) {
  if (!err && Fsync(fd) != 0) err = OpError("sync", tmp, errno);
  if (::close(fd) != 0 && !err) err = OpError("close", tmp, errno);
  if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) err = OpError("rename", tmp, errno);
  if (err) {
    ::unlink(tmp.c_str());
    return err;
  }
  SyncFolder(path_);
  return {};
}

tw::Error File::PutWith(std::string_view key,
                        const std::function<tw::Error(int fd, const std::string& tmp)>& write) {
  std::string name = KeyName(key);
  if (name.empty()) return tw::Error(kBadKey);
  const std::string path = path_ + "/" + name;
  const std::string tmp = path_ + "/" + TempName(name);
  auto fd = OpenTemporary(tmp);
  if (!fd) return fd.error();
  return Publish(*fd, tmp, path, write(*fd, tmp));
}

tw::Error File::Put(std::string_view key, std::string_view data) {
  return PutWith(key, [data](int fd, const std::string& tmp) { return WriteAll(fd, data, tmp); });
}

namespace {

// Writes pieces at their offsets into an open temporary file, each sent on
// to the disk at once, so that the final flush waits for less.
class PieceWriter final : public BlobSink {
 public:
  PieceWriter(int fd, const std::string& tmp, std::uint64_t limit) : fd_(fd), tmp_(tmp), limit_(limit) {}
  tw::Error WriteAt(std::uint64_t offset, std::string_view bytes) override {
    if (offset > limit_ || bytes.size() > limit_ - offset) return tw::Error("write beyond the blob: " + tmp_);
    const std::uint64_t start = offset;
    const std::size_t size = bytes.size();
    while (!bytes.empty()) {
      const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
      if (n < 0) {
        if (errno == EINTR) continue;
        return OpError("write", tmp_, errno);
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
      offset += static_cast<std::uint64_t>(n);
      written_.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
    }
    (void)::sync_file_range(fd_, static_cast<off_t>(start), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
    return {};
  }
  std::uint64_t Written() const { return written_.load(std::memory_order_relaxed); }

 private:
  int fd_;
  std::string tmp_;
  std::uint64_t limit_;
  std::atomic<std::uint64_t> written_{0};
};

}  // namespace

tw::Error File::PutSized(std::string_view key, std::uint64_t size,
                         const std::function<tw::Error(BlobSink&)>& fill) {
  return PutWith(key, [&](int fd, const std::string& tmp) -> tw::Error {
    // Room for the whole blob first: a full disk fails here, before any
    // piece is written.
    if (size > 0 && ::fallocate(fd, 0, 0, static_cast<off_t>(size)) != 0 && errno == ENOSPC) {
      return OpError("write", tmp, ENOSPC);
    }
    PieceWriter sink(fd, tmp, size);
    if (auto err = fill(sink)) return err;
    // The pieces must make the whole blob (they never overlap).
    if (sink.Written() != size) return tw::Error("short write: " + tmp);
    return {};
  });
}

tw::Result<std::unique_ptr<BlobStream>> File::Stream(std::string_view key) {
  class Open final : public BlobStream {
   public:
    Open(File& f, int fd, std::string tmp, std::string path)
        : f_(f), fd_(fd), tmp_(std::move(tmp)), path_(std::move(path)), w_(fd, tmp_, UINT64_MAX / 2) {}
    ~Open() override {
      if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(tmp_.c_str());
      }
    }
    tw::Error WriteAt(std::uint64_t offset, std::string_view bytes) override { return w_.WriteAt(offset, bytes); }
    tw::Error Finish(std::uint64_t size) override {
      if (fd_ < 0) return tw::Error("write on a finished blob: " + tmp_);
      tw::Error err;
      // The pieces must make the whole blob (they never overlap).
      struct stat st {};
      if (w_.Written() != size || ::fstat(fd_, &st) != 0 || static_cast<std::uint64_t>(st.st_size) != size) {
        err = tw::Error("short write: " + tmp_);
      }
      const int fd = fd_;
      fd_ = -1;
      return f_.Publish(fd, tmp_, path_, std::move(err));
    }

   private:
    File& f_;
    int fd_;
    std::string tmp_, path_;
    PieceWriter w_;
  };
  std::string name = KeyName(key);
  if (name.empty()) return tw::Error(kBadKey);
  std::string tmp = path_ + "/" + TempName(name);
  auto fd = OpenTemporary(tmp);
  if (!fd) return fd.error();
  return std::unique_ptr<BlobStream>(std::make_unique<Open>(*this, *fd, std::move(tmp), path_ + "/" + name));
}

tw::Error File::Delete(std::string_view key) {
  std::string name = KeyName(key);
  if (name.empty()) return {};
  const std::string path = path_ + "/" + name;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return OpError("remove", path, errno);
  return {};
}

tw::Error File::RemoveAll() {
  std::error_code ec;
  sfs::remove_all(path_, ec);
  if (ec) return tw::Error("remove " + path_ + ": " + ErrText(ec));
  return {};
}

tw::Error File::Clear(std::chrono::system_clock::time_point cutoff) {
  std::error_code ec;
  sfs::directory_iterator it(path_, ec);
  if (ec) return tw::Error("open " + path_ + ": " + ErrText(ec));
  for (; it != sfs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::string_view id = IdOfName(name);
    if (id.empty()) continue;
    std::error_code tec;
    if (it->symlink_status(tec).type() == sfs::file_type::directory) continue;
    if (oid::ObjectIdHex(id).Time() >= cutoff) continue;
    const std::string path = it->path().string();
    // A set deleted meanwhile is gone either way.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return OpError("remove", path, errno);
  }
  if (ec) return tw::Error("readdirent " + path_ + ": " + ErrText(ec));
  return {};
}

}  // namespace tw::filter::store::file
