#include "backend/version/version.h"

#include "libs/utils/parseint.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

using tw::libs::utils::ParseInt;

namespace tw::version {
namespace {

constexpr const char* kFileName = ".version";

// System error texts start in lower case, as they appear inside our messages.
std::string ErrnoText(int err) {
  std::string s = std::error_code(err, std::generic_category()).message();
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

Error OpError(const char* op, const std::string& path, int err) {
  return Error(std::string(op) + " " + path + ": " + ErrnoText(err));
}


bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

Result<std::int64_t> Get(const std::filesystem::path& folder) {
  const std::string path = (folder / kFileName).string();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT) return std::int64_t{0};
    return OpError("open", path, err);
  }
  std::string content;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      content.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      int err = errno;
      ::close(fd);
      return OpError("read", path, err);
    }
  }
  ::close(fd);
  return ParseInt(Trim(content));
}

Error Put(const std::filesystem::path& folder, std::int64_t version) {
  if (!folder.empty()) {
    // A failure here shows up as the write's error below.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
  }
  const std::string path = (folder / kFileName).string();
  const std::string text = std::to_string(version);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0777);
  if (fd < 0) return OpError("open", path, errno);
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n >= 0) {
      done += static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      int err = errno;
      ::close(fd);
      return OpError("write", path, err);
    }
  }
  if (::close(fd) != 0) return OpError("close", path, errno);
  return {};
}

}  // namespace tw::version
