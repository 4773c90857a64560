#include "libs/fs/server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <strings.h>
#include <unistd.h>
#include <thread>

namespace tw::libs::fs {

namespace asio = boost::asio;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// The connection's socket under the WebSocket layer. Everything passes
// through, except that the opening answer loses the "Server" line that the
// WebSocket layer always adds: no answer of the service names its software.
class UpgradeSocket {
 public:
  using executor_type = tcp::socket::executor_type;
  using next_layer_type = tcp::socket;

  explicit UpgradeSocket(tcp::socket s) : s_(std::move(s)) {}

  executor_type get_executor() noexcept { return s_.get_executor(); }
  tcp::socket& next_layer() noexcept { return s_; }

  template <class Buffers>
  std::size_t read_some(const Buffers& b) {
    return s_.read_some(b);
  }
  template <class Buffers>
  std::size_t read_some(const Buffers& b, boost::system::error_code& ec) {
    return s_.read_some(b, ec);
  }
  template <class Buffers>
  std::size_t write_some(const Buffers& b) {
    boost::system::error_code ec;
    std::size_t n = write_some(b, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }
  template <class Buffers>
  std::size_t write_some(const Buffers& b, boost::system::error_code& ec) {
    if (answered_) return s_.write_some(b, ec);
    // The opening answer, written whole in one call by the accept.
    answered_ = true;
    std::string head = boost::beast::buffers_to_string(b);
    for (std::size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
      if (strncasecmp(head.c_str() + at + 2, "Server:", 7) == 0) {
        head.erase(at, head.find("\r\n", at + 2) - at);
        break;
      }
    }
    asio::write(s_, asio::buffer(head), ec);
    return ec ? 0 : boost::asio::buffer_size(b);
  }
  template <class Buffers, class Token>
  auto async_read_some(const Buffers& b, Token&& token) {
    return s_.async_read_some(b, std::forward<Token>(token));
  }
  template <class Buffers, class Token>
  auto async_write_some(const Buffers& b, Token&& token) {
    return s_.async_write_some(b, std::forward<Token>(token));
  }

 private:
  tcp::socket s_;
  bool answered_ = false;
};

template <class Handler>
void async_teardown(boost::beast::role_type role, UpgradeSocket& s, Handler&& handler) {
  websocket::async_teardown(role, s.next_layer(), std::forward<Handler>(handler));
}

class WsSessionImpl final : public WsSession, public std::enable_shared_from_this<WsSessionImpl> {
 public:
  // The session shares its loop: message tasks may hold the session after the
  // connection's thread is gone, and its socket must never outlive the loop.
  WsSessionImpl(std::shared_ptr<asio::io_context> ioc, tcp::socket sock, std::string remote, std::size_t max_message)
      : ioc_(std::move(ioc)), ws_(std::move(sock)), remote_(std::move(remote)), timer_(*ioc_) {
    // A descriptor of our own for shutting the connection down from any
    // thread: its number stays taken until the session goes, so it never
    // names another connection's socket after the stream closed its own.
    fd_ = ::dup(ws_.next_layer().next_layer().native_handle());
    // Answers are small frames that must go out at once, not wait for the
    // peer's acknowledgement of the one before.
    boost::system::error_code ignore;
    ws_.next_layer().next_layer().set_option(tcp::no_delay(true), ignore);
    ws_.read_message_max(max_message);
    ws_.auto_fragment(false);
  }
  ~WsSessionImpl() override {
    if (fd_ >= 0) ::close(fd_);
  }

  tw::Error Accept(const http::request<http::string_body>& req) {
    boost::system::error_code ec;
    ws_.accept(req, ec);
    return ec ? tw::Error(ec.message()) : tw::Error();
  }

  WsEnd Run(const std::function<void(std::string&&)>& on_message) override {
    WsEnd end;
    boost::beast::flat_buffer buf;
    std::function<void()> read_next;
    read_next = [&] {
      ws_.async_read(buf, [&](boost::system::error_code ec, std::size_t) {
        if (ec) {
          if (ec == websocket::error::closed) {
            end.close_frame = true;
            end.close_code = ws_.reason().code;
          }
          end.error = ec == websocket::error::closed
                          ? "websocket: close " + std::to_string(ws_.reason().code) + " " + std::string(ws_.reason().reason.c_str())
                          : ec.message();
          EndReading();
          return;
        }
        std::string msg = boost::beast::buffers_to_string(buf.data());
        buf.consume(buf.size());
        on_message(std::move(msg));
        read_next();
      });
    };
    read_next();
    ioc_->run();
    return end;
  }

  tw::Error WriteText(std::string text) override {
    auto w = std::make_shared<PendingWrite>();
    w->text = std::move(text);
    w->done.emplace();
    auto done = w->done->get_future();
    if (!Enqueue(w, 0)) return tw::Error("websocket: close sent");
    return done.get();
  }

  bool Send(std::string text, std::size_t limit) override {
    auto w = std::make_shared<PendingWrite>();
    w->text = std::move(text);
    return Enqueue(w, limit);
  }

  void OnWriteError(std::function<void(const std::string&)> fn) override { on_write_error_ = std::move(fn); }

  void CloseWith(std::uint16_t code, std::string reason) override {
    std::unique_lock lk(mu_);
    // Once reading is over the loop no longer runs: nothing is left to say.
    if (ended_) {
      lk.unlock();
      CloseNow();
      return;
    }
    asio::post(*ioc_, [self = shared_from_this(), code, reason = std::move(reason)] {
      self->timer_.expires_after(std::chrono::seconds(1));
      self->timer_.async_wait([self](boost::system::error_code ec) {
        if (!ec) self->CloseNow();
      });
      websocket::close_reason cr(static_cast<websocket::close_code>(code), reason);
      self->ws_.async_close(cr, [self](boost::system::error_code) {
        self->timer_.cancel();
        self->CloseNow();
      });
    });
  }

  void CloseNow() override {
    {
      std::lock_guard lk(mu_);
      closing_ = true;
    }
    room_.notify_all();
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  }

  const std::string& RemoteAddr() const override { return remote_; }

 private:
  struct PendingWrite {
    std::string text;
    std::optional<std::promise<tw::Error>> done;  // set when a caller waits for this frame
  };

  static void Finish(PendingWrite& w, tw::Error err) {
    if (w.done) w.done->set_value(std::move(err));
  }

  // Queues a frame for the loop; with a limit, waits while that many frames
  // are queued. False when the connection is ending (the frame is dropped).
  bool Enqueue(const std::shared_ptr<PendingWrite>& w, std::size_t limit) {
    std::unique_lock lk(mu_);
    if (limit > 0) room_.wait(lk, [&] { return ended_ || closing_ || queue_.size() < limit; });
    if (ended_ || closing_) return false;
    queue_.push_back(w);
    // Posted under the lock: while reading is not over the loop still runs
    // and will take it; afterwards nothing is posted that it would never run.
    if (queue_.size() == 1) asio::post(*ioc_, [self = shared_from_this()] { self->StartWrite(); });
    return true;
  }

  // Runs on the connection's loop: one frame is written at a time, in queue order.
  void StartWrite() {
    std::shared_ptr<PendingWrite> w;
    bool more = false;
    {
      std::lock_guard lk(mu_);
      if (!writing_ && queue_.empty()) Cork(false);
      if (writing_ || queue_.empty()) return;
      w = queue_.front();
      writing_ = true;
      more = queue_.size() > 1;
    }
    // While answers queue up they leave in full segments rather than one
    // segment (and one wake-up of the peer) each; the last one uncorks.
    if (more) Cork(true);
    ws_.text(true);
    ws_.async_write(asio::buffer(w->text), [self = shared_from_this(), w](boost::system::error_code ec, std::size_t) {
      {
        std::lock_guard lk(self->mu_);
        self->writing_ = false;
        self->queue_.pop_front();
      }
      self->room_.notify_all();
      Finish(*w, ec ? tw::Error(ec.message()) : tw::Error());
      if (ec) {
        if (self->on_write_error_) self->on_write_error_(ec.message());
        self->CloseNow();
        return;
      }
      self->StartWrite();
    });
  }

  // Only on the connection's loop.
  void Cork(bool on) {
    if (on == corked_) return;
    corked_ = on;
    const int v = on ? 1 : 0;
    ::setsockopt(ws_.next_layer().next_layer().native_handle(), IPPROTO_TCP, TCP_CORK, &v, sizeof v);
  }

  // The read loop is over: writes not yet started fail, the socket closes.
  void EndReading() {
    std::deque<std::shared_ptr<PendingWrite>> dropped;
    {
      std::lock_guard lk(mu_);
      ended_ = true;
      if (writing_) {
        dropped.assign(queue_.begin() + 1, queue_.end());
        queue_.erase(queue_.begin() + 1, queue_.end());
      } else {
        dropped.swap(queue_);
      }
    }
    room_.notify_all();
    for (auto& w : dropped) Finish(*w, tw::Error("websocket: connection closed"));
    timer_.cancel();
    CloseNow();
  }

  std::shared_ptr<asio::io_context> ioc_;  // before the stream: destroyed after it
  websocket::stream<UpgradeSocket> ws_;
  std::string remote_;
  asio::steady_timer timer_;
  int fd_ = -1;
  std::mutex mu_;
  std::condition_variable room_;
  bool ended_ = false;
  bool closing_ = false;
  bool writing_ = false;
  bool corked_ = false;  // the loop's own
  std::deque<std::shared_ptr<PendingWrite>> queue_;
  std::function<void(const std::string&)> on_write_error_;
};

}  // namespace

struct Server::Impl {
  Handler handler;
  ServerOptions options;
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};

  std::mutex mu;
  std::condition_variable cv;
  bool shutting_down = false;
  bool serve_ended = false;
  std::uint64_t next_id = 0;
  struct Conn {
    int fd;
    bool idle;
    // While a request is awaited: since when. A peer that stays silent or
    // stalls longer than the idle timeout is cut off by the reaper.
    bool reading = false;
    std::chrono::steady_clock::time_point since;
  };
  std::map<std::uint64_t, Conn> conns;

  void SetIdle(std::uint64_t id, bool idle, bool* stop) {
    std::lock_guard lk(mu);
    auto& c = conns[id];
    c.idle = idle;
    c.reading = idle;
    c.since = std::chrono::steady_clock::now();
    *stop = shutting_down && idle;
  }

  // Cuts off connections that have been awaited past the idle timeout.
  void Reap() {
    std::unique_lock lk(mu);
    while (!shutting_down && !serve_ended) {
      cv.wait_for(lk, std::chrono::milliseconds(250));
      auto now = std::chrono::steady_clock::now();
      for (auto& [id, c] : conns) {
        if (c.reading && now - c.since > options.idle_timeout) {
          ::shutdown(c.fd, SHUT_RDWR);
          c.reading = false;
        }
      }
    }
  }

  void ServeConn(std::uint64_t id, std::shared_ptr<asio::io_context> ioc, tcp::socket sock);
};

void Server::Impl::ServeConn(std::uint64_t id, std::shared_ptr<asio::io_context> ioc, tcp::socket sock) {
  boost::beast::flat_buffer buf;
  boost::system::error_code ec;
  std::string remote;
  {
    auto ep = sock.remote_endpoint(ec);
    if (!ec) remote = ep.address().to_string() + ":" + std::to_string(ep.port());
  }
  for (;;) {
    bool stop = false;
    SetIdle(id, true, &stop);
    if (stop) break;

    http::request_parser<http::string_body> parser;
    parser.body_limit(options.max_body_bytes);
    parser.header_limit(1u << 20);
    bool field_too_large = false;
    try {
      http::read(sock, buf, parser, ec);
    } catch (const std::length_error&) {
      // One header name or value beyond what a header field can hold.
      field_too_large = true;
    }
    if (field_too_large || ec) {
      auto status = field_too_large || ec == http::error::header_limit
                        ? http::status::request_header_fields_too_large
                        : http::status::payload_too_large;
      if (field_too_large || ec == http::error::body_limit || ec == http::error::header_limit) {
        http::response<http::string_body> res{status, 11};
        res.keep_alive(false);
        res.prepare_payload();
        http::write(sock, res, ec);
      }
      break;
    }
    SetIdle(id, false, &stop);

    auto& msg = parser.get();
    Request req;
    req.method = std::string(msg.method_string());
    req.target = std::string(msg.target());
    auto q = req.target.find('?');
    req.path = req.target.substr(0, q);
    if (q != std::string::npos) req.query = req.target.substr(q + 1);
    for (const auto& f : msg) req.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
    req.body = std::move(msg.body());
    req.remote_addr = remote;
    req.keep_alive = msg.keep_alive();

    Response res;
    try {
      handler(req, res);
    } catch (const std::exception& e) {
      res = Response{};
      res.status = 500;
      res.body = e.what();
    } catch (...) {
      res = Response{};
      res.status = 500;
    }

    if (res.websocket) {
      // The connection leaves the HTTP server: its limits and shutdown no longer apply.
      {
        std::lock_guard lk(mu);
        conns.erase(id);
      }
      cv.notify_all();
      auto session = std::make_shared<WsSessionImpl>(ioc, std::move(sock), remote, options.max_ws_message_bytes);
      if (session->Accept(msg)) return;
      try {
        res.websocket(session);
      } catch (...) {
      }
      session->CloseNow();
      return;
    }

    http::response<http::string_body> out{static_cast<http::status>(res.status), msg.version()};
    // An answer that names no type of its own carries the server's default
    // (answers without a body by their status excepted).
    if (res.Header("Content-Type").empty() && res.status != 204 && res.status != 304 && res.status >= 200) {
      res.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    }
    try {
      for (auto& [k, v] : res.headers) out.insert(k, v);
    } catch (const std::exception&) {
      // A header that cannot be sent (too long, or not a valid field) fails the answer, not the service.
      out = http::response<http::string_body>{http::status::internal_server_error, msg.version()};
      out.set(http::field::content_type, "text/plain; charset=utf-8");
      res.body.clear();
    }
    out.body() = std::move(res.body);
    bool keep;
    {
      std::lock_guard lk(mu);
      keep = req.keep_alive && !shutting_down;
    }
    out.keep_alive(keep);
    out.prepare_payload();
    if (req.method == "HEAD") {
      // The length of the answer is announced, its bytes are not sent.
      auto n = out.body().size();
      out.body().clear();
      out.content_length(n);
      http::response_serializer<http::string_body> sr{out};
      http::write_header(sock, sr, ec);
    } else {
      http::write(sock, out, ec);
    }
    if (ec || !keep) break;
  }
  {
    // Leave the table before closing, so Shutdown never touches a reused descriptor.
    std::lock_guard lk(mu);
    conns.erase(id);
  }
  sock.shutdown(tcp::socket::shutdown_both, ec);
  sock.close(ec);
  cv.notify_all();
}

Server::Server(Handler handler, ServerOptions options) : impl_(std::make_shared<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->options = options;
}

Server::~Server() = default;

tw::Error Server::Listen(const std::string& host, std::uint16_t port) {
  boost::system::error_code ec;
  tcp::endpoint ep;
  if (host.empty()) {
    ep = tcp::endpoint(tcp::v4(), port);
  } else {
    auto addr = asio::ip::make_address(host, ec);
    if (ec) return tw::Error("listen tcp " + host + ": " + ec.message());
    ep = tcp::endpoint(addr, port);
  }
  auto fail = [&](const char* op) {
    std::string where = (host.empty() ? "" : host) + ":" + std::to_string(port);
    boost::system::error_code ignore;
    impl_->acceptor.close(ignore);
    return tw::Error(std::string("listen tcp ") + where + ": " + op + ": " + ec.message());
  };
  impl_->acceptor.open(ep.protocol(), ec);
  if (ec) return fail("socket");
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  impl_->acceptor.bind(ep, ec);
  if (ec) return fail("bind");
  impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail("listen");
  return {};
}

std::uint16_t Server::Port() const {
  boost::system::error_code ec;
  auto ep = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : ep.port();
}

tw::Error Server::Serve() {
  auto impl = impl_;
  std::thread reaper;
  try {
    reaper = std::thread([impl] { impl->Reap(); });
  } catch (const std::system_error& e) {
    return tw::Error(std::string("serve: ") + e.what());
  }
  struct Join {
    Impl& impl;
    std::thread& t;
    ~Join() {
      {
        std::lock_guard lk(impl.mu);
        impl.serve_ended = true;
      }
      impl.cv.notify_all();
      t.join();
    }
  } join{*impl, reaper};
  for (;;) {
    // Each connection has its own loop, run by its own thread once it upgrades to WebSocket.
    auto conn_ioc = std::make_shared<asio::io_context>(1);
    tcp::socket sock(*conn_ioc);
    boost::system::error_code ec;
    impl->acceptor.accept(sock, ec);
    {
      std::lock_guard lk(impl->mu);
      if (impl->shutting_down) {
        boost::system::error_code ignore;
        sock.close(ignore);
        impl->acceptor.close(ignore);
        return {};
      }
    }
    if (ec) {
      if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
          ec == asio::error::connection_aborted) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      return tw::Error("accept: " + ec.message());
    }
    std::uint64_t id;
    {
      std::lock_guard lk(impl->mu);
      id = impl->next_id++;
      impl->conns[id] = Impl::Conn{sock.native_handle(), false, false, std::chrono::steady_clock::now()};
    }
    auto started = std::make_shared<tcp::socket>(std::move(sock));
    try {
      std::thread([impl, id, conn_ioc, started]() mutable {
        impl->ServeConn(id, std::move(conn_ioc), std::move(*started));
      }).detach();
    } catch (const std::system_error&) {
      // No thread for this connection (a process or memory limit): it is
      // refused, the service stays up and serves the next one.
      {
        std::lock_guard lk(impl->mu);
        impl->conns.erase(id);
      }
      boost::system::error_code ignore;
      started->close(ignore);
      impl->cv.notify_all();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

tw::Error Server::Shutdown(std::chrono::milliseconds grace) {
  auto impl = impl_;
  std::unique_lock lk(impl->mu);
  if (!impl->shutting_down) {
    impl->shutting_down = true;
    // Wakes the blocked accept; the serve loop then closes the listener.
    if (impl->acceptor.is_open()) ::shutdown(impl->acceptor.native_handle(), SHUT_RDWR);
    for (auto& [id, c] : impl->conns) {
      if (c.idle) ::shutdown(c.fd, SHUT_RDWR);
    }
  }
  bool done = impl->cv.wait_for(lk, grace, [&] { return impl->conns.empty(); });
  if (!done) return tw::Error("context deadline exceeded");
  return {};
}

}  // namespace tw::libs::fs
