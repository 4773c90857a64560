#include "libs/fastjsonrpc/ws/transport.h"

#include <boost/url/parse.hpp>
#include <condition_variable>
#include <functional>
#include <system_error>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "backend/log/log.h"
#include "libs/log/text.h"

namespace tw::libs::fastjsonrpc {

namespace {

namespace lg = tw::log;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Whether a comma-separated header value holds the token (case-insensitive).
bool HasToken(std::string_view value, std::string_view token) {
  std::string v = Lower(value), t = Lower(token);
  size_t pos = 0;
  while (pos <= v.size()) {
    size_t end = v.find(',', pos);
    if (end == std::string::npos) end = v.size();
    std::string_view part(v.data() + pos, end - pos);
    while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
    while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
    if (part == t) return true;
    pos = end + 1;
  }
  return false;
}

// A request without "Origin" is accepted; otherwise its host (with port)
// must be the request's own host.
bool SameOrigin(const fs::Request& req) {
  auto origin = req.Header("Origin");
  if (origin.empty()) return true;
  auto u = boost::urls::parse_absolute_uri(origin);
  if (!u) return false;
  std::string host(u->encoded_host_and_port());
  return !host.empty() && Lower(host) == Lower(req.Header("Host"));
}

std::string TimeText(std::chrono::system_clock::time_point t) {
  std::string s;
  libs::log::AppendTime(s, t, libs::log::Fraction::kNone);
  return s;
}

void Refuse(fs::Response& res, int status, const char* text) {
  res.status = status;
  res.SetHeader("Content-Type", "text/plain; charset=utf-8");
  res.SetHeader("Sec-Websocket-Version", "13");
  res.body = std::string(text) + "\n";
}

// The workers that run message tasks for every WebSocket connection. They
// start on demand up to a fixed number and stay for the life of the process,
// so a message costs a queue hand-off instead of a thread start.
//
// Waking a sleeping worker costs a context switch, which for a trivial call
// is most of its price. So a task wakes a worker only when none is already
// on its way to the queue; each worker that takes a task and leaves more
// behind wakes the next one. A burst of calls is then drained by the workers
// already awake, while queued long calls still each get a worker in turn.
class TaskPool {
 public:
  static TaskPool& Shared() {
    static auto* pool = new TaskPool();  // never destroyed: its workers may outlive main
    return *pool;
  }

  // False when the task cannot be run because not a single worker could be started.
  bool Submit(std::function<void()> task) {
    std::unique_lock lk(mu_);
    queue_.push_back(std::move(task));
    if (!Bring()) {
      if (workers_ == 0) {
        queue_.pop_back();
        return false;
      }
      // A worker that cannot start: those already running take the task.
    }
    return true;
  }

 private:
  // Enough for the 100 calls one connection may run at once, with room for
  // other connections beside it.
  static constexpr std::size_t kMaxWorkers = 256;

  struct Sleeper {
    std::condition_variable cv;
    bool woken = false;
  };

  // Makes sure a worker is on its way to the queue: a sleeping one, else
  // (every worker busy) a new one. False only when a needed worker could
  // not start.
  bool Bring() {
    if (coming_ > 0 || queue_.empty()) return true;
    if (!sleepers_.empty()) {
      Sleeper* s = sleepers_.back();
      sleepers_.pop_back();
      s->woken = true;
      ++coming_;
      // Under the lock: once it is released the sleeper may return and go.
      s->cv.notify_one();
      return true;
    }
    if (workers_ >= kMaxWorkers) return true;  // the busy ones take it when done
    try {
      std::thread([this] { Work(); }).detach();
    } catch (const std::system_error&) {
      return false;
    }
    ++workers_;
    ++coming_;
    return true;
  }

  void Work() {
    std::unique_lock lk(mu_);
    --coming_;  // started for a task
    for (;;) {
      while (queue_.empty()) {
        Sleeper me;
        sleepers_.push_back(&me);
        me.cv.wait(lk, [&] { return me.woken; });
        --coming_;
      }
      auto task = std::move(queue_.front());
      queue_.pop_front();
      (void)Bring();  // what is left gets the next worker; a failed start leaves it to these
      lk.unlock();
      task();
      task = nullptr;  // what the task holds goes before the worker waits again
      lk.lock();
    }
  }

  std::mutex mu_;
  std::deque<std::function<void()>> queue_;
  std::vector<Sleeper*> sleepers_;  // waiting workers, the latest to sleep last
  std::size_t workers_ = 0;
  // Workers woken or started that have not yet reached the queue.
  std::size_t coming_ = 0;
};

std::mutex tasks_mu;
std::condition_variable tasks_cv;
int tasks_running = 0;

// Counts one accepted message from its acceptance to the end of its task.
void TaskStarted() {
  std::lock_guard lk(tasks_mu);
  ++tasks_running;
}
void TaskEnded() {
  {
    std::lock_guard lk(tasks_mu);
    --tasks_running;
  }
  tasks_cv.notify_all();
}

constexpr int kPendingSlots = 200;
constexpr int kWorkerSlots = 100;
constexpr std::size_t kOutboxEntries = 100;

struct Conn;
void RunTask(JSONRPC2& engine, const std::shared_ptr<Conn>& c, std::string msg);

// One connection's state. Every message task holds the connection, and
// through it the session, so nothing a task touches goes before the task ends.
struct Conn {
  Conn(JSONRPC2& e, std::shared_ptr<fs::WsSession> s) : engine(e), session(std::move(s)), remote(session->RemoteAddr()) {}

  void CloseOnce() {
    std::call_once(closed, [&] {
      ctx.Cancel();
      std::deque<std::string> dropped;
      {
        std::lock_guard lk(mu);
        dropped.swap(waiting);
      }
      for (size_t i = 0; i < dropped.size(); ++i) {
        Release();
        TaskEnded();
      }
      session->CloseNow();
    });
  }

  // Reader side: takes a pending place without waiting; false when all 200 are taken.
  bool TryAccept() {
    std::lock_guard lk(mu);
    if (pending == kPendingSlots) return false;
    ++pending;
    return true;
  }

  // Runs the message now when fewer than 100 of this connection's messages
  // are in the engine, else once one of them ends.
  void Start(std::string msg, const std::shared_ptr<Conn>& self) {
    TaskStarted();
    {
      std::lock_guard lk(mu);
      if (running == kWorkerSlots) {
        waiting.push_back(std::move(msg));
        return;
      }
      ++running;
    }
    Submit(std::move(msg), self);
  }

  void Submit(std::string msg, const std::shared_ptr<Conn>& self) {
    bool ok = TaskPool::Shared().Submit(
        [self, m = std::move(msg)]() mutable { RunTask(self->engine, self, std::move(m)); });
    if (!ok) {
      lg::LogAttrs(lg::kLevelError, "RPC handle error",
                   {lg::String("error", "no worker could be started"), lg::String("remote_addr", remote),
                    lg::String("operation", "handle_message")});
      Done(self);
      CloseOnce();
    }
  }

  // A task is over: its worker place goes to the next waiting message.
  void Done(const std::shared_ptr<Conn>& self) {
    std::string next;
    bool more = false;
    {
      std::lock_guard lk(mu);
      if (!waiting.empty() && !ctx.Cancelled()) {
        next = std::move(waiting.front());
        waiting.pop_front();
        more = true;
      } else {
        --running;
      }
    }
    Release();
    TaskEnded();
    if (more) Submit(std::move(next), self);
  }

  void Release() {
    std::lock_guard lk(mu);
    --pending;
  }

  JSONRPC2& engine;
  std::shared_ptr<fs::WsSession> session;
  std::string remote;
  CallContext ctx;
  std::mutex mu;
  int pending = 0;
  int running = 0;
  std::deque<std::string> waiting;  // accepted, waiting for a worker place
  std::once_flag closed;
};

void RunTask(JSONRPC2& engine, const std::shared_ptr<Conn>& c, std::string msg) {
  if (c->ctx.Cancelled()) {
    c->Done(c);
    return;
  }
  tw::Result<std::optional<std::string>> out = std::optional<std::string>();
  try {
    out = engine.HandleMessageContext(c->ctx, msg);
  } catch (const std::exception& e) {
    out = tw::Error(e.what());
  } catch (...) {
    out = tw::Error("unknown failure");
  }
  if (!c->ctx.Cancelled()) {
    if (!out) {
      lg::LogAttrs(lg::kLevelError, "RPC handle error",
                   {lg::String("error", out.error().message()), lg::Raw("message", msg),
                    lg::String("remote_addr", c->remote), lg::String("operation", "handle_message")});
      if (!c->session->Send(JSONRPC2::InternalErrorResponse(out.error().message()), kOutboxEntries)) {
        lg::LogAttrs(lg::kLevelWarn, "RPC error response discarded",
                     {lg::String("reason", "connection_closed"), lg::String("remote_addr", c->remote)});
      }
    } else if (*out) {
      if (lg::Enabled(lg::kLevelDebug)) {
        lg::LogAttrs(lg::kLevelDebug, "WebSocket message sent",
                     {lg::Raw("message", **out), lg::String("remote_addr", c->remote),
                      lg::String("message_type", "text")});
      }
      c->session->Send(std::move(**out), kOutboxEntries);
    }
  }
  c->Done(c);
}

void RunConnection(JSONRPC2& engine, std::shared_ptr<fs::WsSession> session, std::string user_agent) {
  auto started = std::chrono::system_clock::now();
  auto t0 = std::chrono::steady_clock::now();
  auto c = std::make_shared<Conn>(engine, session);
  lg::LogAttrs(lg::kLevelInfo, "WebSocket session started",
               {lg::String("event", "session_start"), lg::String("remote_addr", c->remote),
                lg::String("user_agent", user_agent), lg::String("connected_at", TimeText(started))});

  // The connection's loop is its single writer: answers queue on it (at most
  // 100 waiting) and go out one frame at a time.
  std::weak_ptr<Conn> weak = c;
  session->OnWriteError([weak](const std::string& err) {
    if (auto conn = weak.lock()) {
      lg::LogAttrs(lg::kLevelError, "WebSocket write error",
                   {lg::String("error", err), lg::String("remote_addr", conn->remote)});
      conn->CloseOnce();
    }
  });

  bool stopped = false;
  auto end = session->Run([&](std::string&& msg) {
    if (stopped) return;
    if (lg::Enabled(lg::kLevelDebug)) {
      lg::LogAttrs(lg::kLevelDebug, "WebSocket message received",
                   {lg::Raw("message", msg), lg::String("remote_addr", c->remote)});
    }
    if (c->ctx.Cancelled()) {
      stopped = true;
      c->CloseOnce();
      return;
    }
    if (!c->TryAccept()) {
      stopped = true;
      lg::LogAttrs(lg::kLevelWarn, "WebSocket request queue full", {lg::String("remote_addr", c->remote)});
      session->CloseWith(1013, "too many pending requests");
      return;
    }
    c->Start(std::move(msg), c);
  });
  if (end.close_frame && end.close_code != 1001 && end.close_code != 1006) {
    lg::LogAttrs(lg::kLevelError, "WebSocket read error",
                 {lg::String("error", end.error), lg::String("remote_addr", c->remote),
                  lg::String("operation", "read_message")});
  }
  c->CloseOnce();
  // The loop has returned: every frame it took is written or dropped.
  lg::LogAttrs(lg::kLevelInfo, "WebSocket write loop stopped",
               {lg::String("remote_addr", c->remote), lg::String("reason", "done_signal_received")});
  lg::LogAttrs(lg::kLevelInfo, "WebSocket session ended",
               {lg::String("event", "session_end"), lg::String("remote_addr", c->remote),
                lg::String("total_duration", libs::log::DurationText(std::chrono::steady_clock::now() - t0)),
                lg::String("disconnected_at", TimeText(std::chrono::system_clock::now()))});
}

bool IsJsonContentType(std::string_view ct) {
  std::string v = Lower(ct);
  auto b = v.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return false;
  v.erase(0, b);
  return v.rfind("application/json", 0) == 0 || v.rfind("text/json", 0) == 0;
}

}  // namespace

fs::Handler Handler(JSONRPC2& engine) {
  return [&engine](fs::Request& req, fs::Response& res) {
    std::string user_agent(req.Header("User-Agent"));
    const char* refusal = nullptr;
    int status = 0;
    if (req.method != "GET") {
      status = 405, refusal = "Method Not Allowed";
    } else if (!HasToken(req.Header("Connection"), "upgrade") || !HasToken(req.Header("Upgrade"), "websocket") ||
               req.Header("Sec-Websocket-Version") != "13" || req.Header("Sec-Websocket-Key").empty()) {
      status = 400, refusal = "Bad Request";
    } else if (!SameOrigin(req)) {
      status = 403, refusal = "Forbidden";
    }
    if (refusal) {
      lg::LogAttrs(lg::kLevelError, "WebSocket handshake error",
                   {lg::String("error", std::string("websocket: ") + refusal)});
      Refuse(res, status, refusal);
      return;
    }
    res.websocket = [&engine, user_agent](std::shared_ptr<fs::WsSession> s) {
      RunConnection(engine, std::move(s), user_agent);
    };
  };
}

fs::Handler HTTPHandler(JSONRPC2& engine) {
  return [&engine](fs::Request& req, fs::Response& res) {
    auto plain = [&](int status, const char* body) {
      res.status = status;
      res.SetHeader("Content-Type", "text/plain; charset=utf-8");
      res.body = body;
    };
    if (req.method != "POST") return plain(405, "Method Not Allowed");
    if (!IsJsonContentType(req.Header("Content-Type"))) {
      return plain(415, "Unsupported Media Type - expected application/json");
    }
    if (req.body.empty()) return plain(400, "Empty request body");
    res.SetHeader("Content-Type", "application/json; charset=utf-8");
    res.SetHeader("Access-Control-Allow-Origin", "*");
    res.SetHeader("Access-Control-Allow-Methods", "POST, OPTIONS");
    res.SetHeader("Access-Control-Allow-Headers", "Content-Type");
    tw::Result<std::optional<std::string>> out = std::optional<std::string>();
    try {
      out = engine.HandleMessage(req.body);
    } catch (const std::exception& e) {
      out = tw::Error(e.what());
    }
    if (!out) {
      lg::Error("RPC handle error: " + out.error().message());
      res.status = 200;
      res.body = JSONRPC2::InternalErrorResponse(out.error().message());
      return;
    }
    if (!*out) {
      res.status = 204;
      res.body.clear();
      return;
    }
    res.status = 200;
    res.body = std::move(**out);
  };
}

int RunningTasks() {
  std::lock_guard lk(tasks_mu);
  return tasks_running;
}

bool WaitTasks(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lk(tasks_mu);
  return tasks_cv.wait_until(lk, deadline, [] { return tasks_running == 0; });
}


}  // namespace tw::libs::fastjsonrpc
