// The screen check's probe: with TALLYWISE_UI_PROBE naming a Unix socket
// path, the front end answers one command per connection, one line each way:
//   open PATH [JSON]  pushes a route with its argument
//   where NAME        the rectangle of the widget named NAME (window and screen coordinates)
//   state             the shown screen's model and the frame's state as JSON
//   idle              answers once no service call is on its way and no refresh is queued
//   shot FILE         writes the window as PNG
//   text NAME         the label or text of the widget named NAME and whether it takes input
//   clock MS          moves the app's clock MS milliseconds ahead (its timers on the way fire)
// Never a network port: only processes of the same user reach the socket.
#pragma once

#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <boost/json/object.hpp>

namespace tw::ui {

class Navigator;

struct ProbeTarget {
  std::function<Gtk::Widget*()> toplevel;
  std::function<Navigator*()> navigator;
  std::function<boost::json::object()> state;
  std::function<void(std::chrono::milliseconds)> advanceClock;
};

class Probe {
 public:
  // Listens when TALLYWISE_UI_PROBE is set; otherwise does nothing.
  static std::unique_ptr<Probe> fromEnvironment(ProbeTarget target);
  Probe(std::string path, ProbeTarget target);
  ~Probe();

  // The answer to one command line, given through done (maybe later).
  void handle(const std::string& line, std::function<void(std::string)> done);

 private:
  std::string path_;
  ProbeTarget target_;
  void* service_ = nullptr;  // GSocketService
};

}  // namespace tw::ui
