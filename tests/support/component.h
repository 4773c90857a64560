// The component check: a test program that links the front end's views shows
// one piece in a GtkWindow on a private Xvfb, drives it through the X server
// (XInput) and keeps PNG screenshots under test-artifacts/<test>/.
// GTK criticals and warnings end the program, as G_DEBUG=fatal-criticals does.
#pragma once

#include <gtkmm.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/desktop.h"

namespace tw::testing {

// The process's X server, input connection and GTK, made on first use.
struct DesktopSession {
  static DesktopSession& get();
  XServer server;
  std::unique_ptr<XInput> input;
};

// Iterates the main loop until pred() holds or timeout passes; returns pred().
bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Iterates the main loop for a while (animations, timers).
void Pump(std::chrono::milliseconds time);

class ComponentWindow {
 public:
  // A top-level window of the given size at the screen's top left corner.
  explicit ComponentWindow(int width = 480, int height = 360);
  ~ComponentWindow();

  Gtk::Window& window() { return window_; }
  XInput& input() { return *DesktopSession::get().input; }

  // Puts the piece into the window, shows it and waits until it is drawn.
  void show(Gtk::Widget& piece);
  // Waits until the window's content has been drawn once more.
  void settle();
  // The centre of a widget in screen coordinates, for XInput.
  std::pair<int, int> centreOf(Gtk::Widget& widget);
  // A widget below the window whose name was set with set_name; null when none.
  Gtk::Widget* find(const std::string& name);
  // The named widget once it is mapped and laid out (a few seconds at most),
  // with the window settled; throws when there is none.
  Gtk::Widget& named(const std::string& name);
  // Clicks the centre of a widget once it is mapped and laid out; false when it never was.
  bool click(Gtk::Widget& widget);
  bool click(const std::string& name);
  // Saves the window's pixels as test-artifacts/<test>/<file>; false when nothing was drawn.
  bool screenshot(const std::string& test, const std::string& file);

 private:
  bool started_ = (DesktopSession::get(), true);  // before any GTK object
  Gtk::Window window_;
};

// How many pixels of the window have this colour (0xAARRGGBB, alpha
// ignored, each channel within 2).
int countPixels(Gtk::Window& window, std::uint32_t argb);
// The colour of one pixel of the window, opaque.
std::uint32_t pixelAt(Gtk::Window& window, int x, int y);

}  // namespace tw::testing
