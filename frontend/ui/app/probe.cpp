/*
 * Serves a line-based command socket from the GLib main loop. An accepted client becomes a
 * heap-allocated Connection that waits for one line; the probe turns that line into a JSON answer,
 * and sending it closes the stream and frees the Connection. Commands act on the app through the
 * callbacks of ProbeTarget and on the widget tree under its toplevel. Answers travel through a
 * callback because one command replies later from a timer, and that callback must run exactly once
 * per command.
 */
#include "frontend/ui/app/probe.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <unistd.h>

#include <cstdlib>

#include "frontend/core/async/activity.h"
#include "frontend/core/utils/json.h"
#include "frontend/ui/app/navigator.h"

namespace tw::ui {

namespace json = boost::json;

namespace {

// Searches depth first and skips hidden subtrees. The match must also be mapped: pages lower in a
// stack are visible but not mapped, so a name used on two pages finds the one on screen.
Gtk::Widget* findNamed(Gtk::Widget* w, const std::string& name) {
  if (w == nullptr || !w->get_visible()) return nullptr;
  if (w->get_name() == name && w->get_mapped()) return w;
  if (auto* c = dynamic_cast<Gtk::Container*>(w)) {
    // Overlays and stacks list their top children last: the visible one wins.
    auto children = c->get_children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (auto* hit = findNamed(*it, name)) return hit;
    }
  }
  return nullptr;
}

std::string answer(const json::object& o) { return utils::toJson(o) + "\n"; }
std::string failure(const std::string& why) { return answer({{"ok", false}, {"error", why}}); }

// Lives from the accept until reply deletes it. It owns one reference each to the connection and
// the input stream, but only borrows the probe.
struct Connection {
  Probe* probe;
  GSocketConnection* conn;
  GDataInputStream* in;
};

// The last step of a connection: the blocking write finishes before the close, and c is dangling
// once this returns.
void reply(Connection* c, const std::string& text) {
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(c->conn));
  g_output_stream_write_all(out, text.data(), text.size(), nullptr, nullptr, nullptr);
  g_io_stream_close(G_IO_STREAM(c->conn), nullptr, nullptr);
  g_object_unref(c->in);
  g_object_unref(c->conn);
  delete c;
}

void onLine(GObject* source, GAsyncResult* res, gpointer data) {
  auto* c = static_cast<Connection*>(data);
  gsize len = 0;
  char* line = g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source), res, &len, nullptr);
  // A null line means the client closed without sending anything or the read failed; the client is
  // still answered so that the Connection is freed.
  if (line == nullptr) return reply(c, failure("no command"));
  std::string command(line, len);
  g_free(line);
  // Ownership of c passes to the callback: a second call would use freed memory, and no call would
  // leak the connection.
  c->probe->handle(command, [c](std::string text) { reply(c, text); });
}

gboolean onIncoming(GSocketService*, GSocketConnection* conn, GObject*, gpointer data) {
  // The service drops its own reference once the signal handler returns, so the extra one keeps
  // the connection open during the asynchronous read.
  auto* c = new Connection{static_cast<Probe*>(data), G_SOCKET_CONNECTION(g_object_ref(conn)), nullptr};
  c->in = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(conn)));
  g_data_input_stream_read_line_async(c->in, G_PRIORITY_DEFAULT, nullptr, onLine, c);
  return TRUE;
}

}  // namespace

std::unique_ptr<Probe> Probe::fromEnvironment(ProbeTarget target) {
  const char* path = std::getenv("TALLYWISE_UI_PROBE");
  // An empty variable counts as unset, and the caller gets null instead of a probe.
  if (path == nullptr || *path == '\0') return nullptr;
  return std::make_unique<Probe>(path, std::move(target));
}

Probe::Probe(std::string path, ProbeTarget target) : path_(std::move(path)), target_(std::move(target)) {
  // A socket file left by an earlier run would make the bind fail with the address in use.
  unlink(path_.c_str());
  GSocketService* service = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(path_.c_str());
  GError* err = nullptr;
  // A failed bind is printed and does not stop the app.
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &err)) {
    g_printerr("probe: cannot listen on %s: %s\n", path_.c_str(), err != nullptr ? err->message : "");
    g_clear_error(&err);
  }
  g_object_unref(address);
  g_signal_connect(service, "incoming", G_CALLBACK(onIncoming), this);
  g_socket_service_start(service);
  service_ = service;
}

Probe::~Probe() {
  auto* service = static_cast<GSocketService*>(service_);
  // Stopping only ends the accepting; the listening socket stays open until the listener is
  // closed, hence both calls.
  g_socket_service_stop(service);
  g_socket_listener_close(G_SOCKET_LISTENER(service));
  g_object_unref(service);
  unlink(path_.c_str());
}

void Probe::handle(const std::string& line, std::function<void(std::string)> done) {
  // Without a space, find gives npos and the whole line is the verb: "state" leaves rest empty,
  // while "where tw-back" splits into "where" and "tw-back".
  std::string verb = line.substr(0, line.find(' '));
  std::string rest = line.size() > verb.size() ? utils::trim(line.substr(verb.size() + 1)) : "";
  if (verb == "open") {
    Navigator* nav = target_.navigator();
    if (nav == nullptr) return done(failure("no navigator yet"));
    std::string path = rest.substr(0, rest.find(' '));
    std::optional<json::value> argument;
    // Only text after the path counts as an argument. For "a/b {}" the path has 3 characters and
    // parsing starts at offset 4; a bare path leaves the argument unset.
    if (rest.size() > path.size()) {
      try {
        argument = utils::parseJson(rest.substr(path.size() + 1));
      } catch (const std::exception& e) {
        return done(failure(std::string("argument: ") + e.what()));
      }
    }
    // push finishes only when the page is closed, so the task is detached and the answer goes out
    // at once.
    nav->push(path, argument).detach();
    return done(answer({{"ok", true}}));
  }
  if (verb == "where") {
    Gtk::Widget* top = target_.toplevel();
    Gtk::Widget* w = findNamed(top, rest);
    if (w == nullptr) return done(failure("no shown widget named " + rest));
    int x = 0, y = 0;
    // The widget's corner is first taken relative to the toplevel, then shifted by the window's
    // origin: x 40 in a window at 100 gives screenX 140.
    w->translate_coordinates(*top, 0, 0, x, y);
    int ox = 0, oy = 0;
    if (auto win = top->get_window()) win->get_origin(ox, oy);
    return done(answer({{"ok", true},
                        {"x", x},
                        {"y", y},
                        {"width", w->get_allocated_width()},
                        {"height", w->get_allocated_height()},
                        {"screenX", ox + x},
                        {"screenY", oy + y}}));
  }
  if (verb == "state") return done(answer(target_.state()));
  if (verb == "text") {
    Gtk::Widget* w = findNamed(target_.toplevel(), rest);
    if (w == nullptr) return done(failure("no shown widget named " + rest));
    std::string text;
    // A shown widget of another kind still answers ok, with empty text.
    if (auto* button = dynamic_cast<Gtk::Button*>(w)) {
      text = button->get_label();
    } else if (auto* label = dynamic_cast<Gtk::Label*>(w)) {
      text = label->get_text();
    } else if (auto* view = dynamic_cast<Gtk::TextView*>(w)) {
      text = view->get_buffer()->get_text();
    }
    return done(answer({{"ok", true}, {"text", text}, {"sensitive", w->is_sensitive()}}));
  }
  if (verb == "clock") {
    char* end = nullptr;
    long long ms = std::strtoll(rest.c_str(), &end, 10);
    // strtoll stops at the first character that is no digit, so the end check refuses "12ms" while
    // "250" passes. Negative values are refused too.
    if (rest.empty() || end == nullptr || *end != '\0' || ms < 0) return done(failure("not a duration: " + rest));
    if (!target_.advanceClock) return done(failure("no clock"));
    target_.advanceClock(std::chrono::milliseconds(ms));
    return done(answer({{"ok", true}}));
  }
  if (verb == "idle") {
    // Quiet for two checks in a row, 20 ms apart; an answer within 15 s either way.
    auto quiet = std::make_shared<int>(0);
    // 750 checks of 20 ms make the 15 s limit. Both counters sit behind shared pointers because
    // the slot may be copied and its captures are const.
    auto left = std::make_shared<int>(750);
    Glib::signal_timeout().connect(
        [quiet, left, done] {
          *quiet = async::pendingWork() == 0 ? *quiet + 1 : 0;
          // A busy check resets the count: quiet, busy, quiet, quiet answers at the fourth check.
          // When the limit runs out first, idle is reported as false.
          if (*quiet >= 2 || --*left <= 0) {
            done(answer({{"ok", true}, {"idle", *quiet >= 2}}));
            // Returning false removes the timer, which keeps done to a single call.
            return false;
          }
          return true;
        },
        20);
    return;
  }
  if (verb == "shot") {
    Gtk::Widget* top = target_.toplevel();
    auto win = top != nullptr ? top->get_window() : Glib::RefPtr<Gdk::Window>();
    if (!win) return done(failure("no window"));
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(win->gobj(), 0, 0, win->get_width(), win->get_height());
    if (pb == nullptr) return done(failure("nothing drawn"));
    GError* err = nullptr;
    gboolean ok = gdk_pixbuf_save(pb, rest.c_str(), "png", &err, nullptr);
    // The pixbuf is a new object owned here, so it is released before the save result is looked
    // at, on success and failure alike.
    g_object_unref(pb);
    if (!ok) {
      std::string why = err != nullptr ? err->message : "cannot save";
      g_clear_error(&err);
      return done(failure(why));
    }
    return done(answer({{"ok", true}}));
  }
  done(failure("unknown command " + verb));
}

}  // namespace tw::ui
