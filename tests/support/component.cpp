/*
 * Runs GTK widgets in a real window on a private X server, so that component tests can click them
 * and look at their pixels. DesktopSession starts the server, GTK and the input device once per
 * test program, and ComponentWindow holds the widget under test. GTK only lays out, paints and
 * reacts while its main loop runs, so waiting goes through PumpUntil(), which turns that loop.
 * Clicks and screenshots let the window settle first, because positions and pixels read earlier
 * could be out of date.
 */
#include "tests/support/component.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "frontend/core/async/scheduler.h"

namespace tw::testing {

using namespace std::chrono_literals;

// The set-up runs on the first call only. If a step throws, session stays unset and the next call
// tries again on the same instance.
DesktopSession& DesktopSession::get() {
  // Destroyed at exit, which ends the X server with the test program.
  static DesktopSession instance;
  static DesktopSession* session = [] {
    auto* s = &instance;
    if (s->server.display().empty()) throw std::runtime_error("Xvfb did not start");
    // GTK reads these variables when it opens the display, so they have to be set before
    // gtk_init_check().
    setenv("DISPLAY", s->server.display().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    // From here on a GLib or GTK critical message aborts the test program instead of just being
    // printed.
    g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL));
    if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("GTK did not start on " + s->server.display());
    // GTK was started through its C function, which knows nothing of gtkmm; this registers the C++
    // wrapper types that the gtkmm calls below depend on.
    Gtk::Main::init_gtkmm_internals();
    auto css = Gtk::CssProvider::create();
    css->load_from_data("* { font-family: \"Noto Sans CJK SC\"; }");
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    s->input = std::make_unique<XInput>(s->server.display());
    if (!s->input->ok()) throw std::runtime_error("no XTest on " + s->server.display());
    return s;
  }();
  return *session;
}

// The condition is tested before the clock, so one that already holds succeeds even with a zero
// timeout, and it gets a last try at the deadline. The loop is turned without blocking and sleeps
// 2 ms when idle. A slow handler can overrun the timeout.
bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(2ms);
  }
  return true;
}

void Pump(std::chrono::milliseconds time) {
  PumpUntil([] { return false; }, time);
}

namespace {

// A timer a test leaves behind (a settings box's delayed write, say) must
// not fire in the next test, after the objects it reaches are gone.
class DropLeftTimers final : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { ui::async::mainScheduler().cancelAll(); }
};

// Initialising this constant registers the listener before main() runs the tests. The listener
// list takes ownership, hence the bare new.
const bool kDropLeftTimers = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new DropLeftTimers);
  return true;
}();

}  // namespace

ComponentWindow::ComponentWindow(int width, int height) {
  window_.set_default_size(width, height);
  window_.move(0, 0);
  window_.set_decorated(false);
}

ComponentWindow::~ComponentWindow() {
  // Hiding comes first and the loop is turned once more, so that the events it causes are handled
  // while the window still exists.
  window_.hide();
  Pump(20ms);
}

void ComponentWindow::show(Gtk::Widget& piece) {
  // A GTK window holds a single child, so the previous piece has to go before the next is added.
  if (window_.get_child() != nullptr) window_.remove();
  window_.add(piece);
  window_.show_all();
  PumpUntil([this] { return window_.get_mapped(); });
  settle();
}

void ComponentWindow::settle() {
  // Two frames of the frame clock, laid out and then painted; a frame is
  // only made when something asks for one, so each is asked for. Without a
  // compositor a frame may not be reported: the wait is short, and the loop
  // then runs on until the X server has the drawing.
  auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window_.gobj()));
  if (clock != nullptr) {
    // With the counter at 7, the loop waits for frame 8 and then 9, each for at most 300 ms.
    gint64 start = gdk_frame_clock_get_frame_counter(clock);
    for (gint64 frame = start + 1; frame <= start + 2; ++frame) {
      window_.queue_draw();
      PumpUntil([&] { return gdk_frame_clock_get_frame_counter(clock) >= frame; }, 300ms);
    }
  }
  window_.queue_draw();
  Pump(50ms);
  gdk_display_sync(gdk_display_get_default());
  Pump(30ms);
}

// Gives screen coordinates, as the pointer needs them: a 100x40 widget at (10, 20) in a window at
// (0, 0) gives (60, 40). The window must be realized, since it has no GDK window before that.
std::pair<int, int> ComponentWindow::centreOf(Gtk::Widget& widget) {
  int x = 0, y = 0;
  widget.translate_coordinates(window_, widget.get_allocated_width() / 2, widget.get_allocated_height() / 2, x, y);
  int ox = 0, oy = 0;
  window_.get_window()->get_origin(ox, oy);
  return {ox + x, oy + y};
}

namespace {
// Searches depth first and returns the first match, so a duplicate name further on is never
// reached. A widget that was given no name answers with its type name.
Gtk::Widget* findIn(Gtk::Widget* w, const std::string& name) {
  if (w == nullptr) return nullptr;
  if (w->get_name() == name) return w;
  if (auto* c = dynamic_cast<Gtk::Container*>(w)) {
    for (auto* child : c->get_children()) {
      if (auto* hit = findIn(child, name)) return hit;
    }
  }
  return nullptr;
}
}  // namespace

Gtk::Widget* ComponentWindow::find(const std::string& name) { return findIn(&window_, name); }

namespace {
// A widget that can be clicked: its centre lies inside it.
bool laidOut(Gtk::Widget& w) { return w.get_mapped() && w.get_allocated_width() > 1; }
}  // namespace

Gtk::Widget& ComponentWindow::named(const std::string& name) {
  Gtk::Widget* found = nullptr;
  // The lookup is repeated on each turn, as the widget may be created or replaced while the loop
  // runs. Running out of time throws only if nothing was found; a widget without a layout is still
  // returned.
  PumpUntil([&] { return (found = find(name)) != nullptr && laidOut(*found); });
  if (found == nullptr) throw std::runtime_error("no widget named " + name);
  settle();
  return *found;
}

bool ComponentWindow::click(Gtk::Widget& widget) {
  if (!PumpUntil([&] { return laidOut(widget); })) return false;
  settle();
  auto [x, y] = centreOf(widget);
  input().click(x, y);
  return true;
}

bool ComponentWindow::click(const std::string& name) {
  // named() has waited and settled already.
  auto& widget = named(name);
  // Needed because named() also returns a widget that never got its layout, whose centre would be
  // meaningless.
  if (!laidOut(widget)) return false;
  auto [x, y] = centreOf(widget);
  input().click(x, y);
  return true;
}

bool ComponentWindow::screenshot(const std::string& test, const std::string& file) {
  settle();
  auto gdkWindow = window_.get_window();
  if (!gdkWindow) return false;
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdkWindow->gobj(), 0, 0, gdkWindow->get_width(),
                                                 gdkWindow->get_height());
  if (pixbuf == nullptr) return false;
  auto path = (std::filesystem::path(ArtifactDir(test)) / file).string();
  gboolean saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
  // The pixbuf belongs to the caller, so it is released whether or not saving worked.
  g_object_unref(pixbuf);
  return saved;
}

namespace {
// The window's pixels, walked by fn(x, y, r, g, b) until it answers false.
template <class Fn>
void walkPixels(Gtk::Window& window, Fn fn) {
  auto gdk = window.get_window();
  if (!gdk) return;
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(gdk->gobj(), 0, 0, gdk->get_width(), gdk->get_height());
  if (pb == nullptr) return;
  int stride = gdk_pixbuf_get_rowstride(pb), channels = gdk_pixbuf_get_n_channels(pb);
  const guchar* px = gdk_pixbuf_read_pixels(pb);
  for (int y = 0; y < gdk_pixbuf_get_height(pb); ++y) {
    for (int x = 0; x < gdk_pixbuf_get_width(pb); ++x) {
      // Rows may be padded, so the offset uses the stride: 5 pixels of 3 channels take 15 bytes,
      // but the next row may start at 16.
      const guchar* p = px + y * stride + x * channels;
      if (!fn(x, y, p[0], p[1], p[2])) {
        g_object_unref(pb);
        return;
      }
    }
  }
  g_object_unref(pb);
}
}  // namespace

// The alpha byte is ignored and each channel may be off by 2. For 0xFF336699, that is (51, 102,
// 153), a pixel (53, 100, 153) counts and (54, 102, 153) does not.
int countPixels(Gtk::Window& window, std::uint32_t argb) {
  int r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255, n = 0;
  walkPixels(window, [&](int, int, int pr, int pg, int pb) {
    if (std::abs(pr - r) <= 2 && std::abs(pg - g) <= 2 && std::abs(pb - b) <= 2) ++n;
    return true;
  });
  return n;
}

// Zero means that the point lies outside the window or no image could be taken. A pixel that was
// read has its alpha set to FF, so even black comes back as 0xFF000000.
std::uint32_t pixelAt(Gtk::Window& window, int x, int y) {
  std::uint32_t found = 0;
  walkPixels(window, [&](int px, int py, int r, int g, int b) {
    if (px != x || py != y) return true;
    found = 0xFF000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
    return false;
  });
  return found;
}

}  // namespace tw::testing
