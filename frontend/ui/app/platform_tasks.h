// Awaitable forms of the callback-style Platform operations: each finishes
// with the platform's answer, or raises its error.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/core/async/task.h"
#include "frontend/embedding/platform/platform.h"

namespace tw::ui::platform_tasks {

// Gives platform failures a type of their own, so awaiting code can catch them apart from other
// runtime errors.
struct PlatformError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Turns an operation that reports a Result through a callback into a task. T has to be spelled out
// by the caller, since it cannot be deduced from a lambda.
template <class T>
async::Task<T> answer(const std::function<void(std::function<void(Result<T>)>)>& call) {
  async::Completer<Result<T>> done;
  // The callback holds its own copy of the completer, which completes the future awaited below
  // even when the answer comes later. call itself is not used after this line.
  call([done](Result<T> r) mutable { done.complete(std::move(r)); });
  Result<T> r = co_await done.future();
  // Throwing here, not in the callback, stores the failure in the task, so it surfaces where the
  // task is awaited and not inside the platform's code.
  if (!r.ok()) throw PlatformError(r.error().message());
  co_return std::move(r.value());
}

// The same bridge for operations without a value: an Error that tests true is a failure. Error("no
// window") becomes a PlatformError with that message, and an empty Error simply ends the task.
inline async::Task<void> done(const std::function<void(std::function<void(Error)>)>& call) {
  async::Completer<Error> finished;
  call([finished](Error e) mutable { finished.complete(std::move(e)); });
  Error e = co_await finished.future();
  if (e) throw PlatformError(e.message());
}

inline async::Task<platform::WindowInfo> windowInfo(platform::Platform& p) {
  return answer<platform::WindowInfo>([&p](auto cb) { p.GetWindowInfo(std::move(cb)); });
}
inline async::Task<void> setWindowTitle(platform::Platform& p, std::string title) {
  // The title is copied into the lambda while the platform is held by reference, so the platform
  // must still exist when the operation is started.
  return done([&p, title](auto cb) { p.SetWindowTitle(title, std::move(cb)); });
}
inline async::Task<void> setWindowFrame(platform::Platform& p, platform::Rect frame) {
  return done([&p, frame](auto cb) { p.SetWindowFrame(frame, std::move(cb)); });
}
inline async::Task<std::optional<uint32_t>> accentColor(platform::Platform& p) {
  return answer<std::optional<uint32_t>>([&p](auto cb) { p.GetAccentColor(std::move(cb)); });
}
inline async::Task<std::vector<std::string>> openFiles(platform::Platform& p, platform::OpenFileOptions o) {
  return answer<std::vector<std::string>>([&p, o](auto cb) { p.OpenFiles(o, std::move(cb)); });
}
inline async::Task<std::optional<std::string>> directoryPath(platform::Platform& p, platform::DirectoryOptions o) {
  return answer<std::optional<std::string>>([&p, o](auto cb) { p.GetDirectoryPath(o, std::move(cb)); });
}
inline async::Task<bool> launchUrl(platform::Platform& p, std::string url) {
  return answer<bool>([&p, url](auto cb) { p.LaunchUrl(url, std::move(cb)); });
}

}  // namespace tw::ui::platform_tasks
