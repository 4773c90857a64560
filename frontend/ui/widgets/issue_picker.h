// The issue-picker dialog "选择期号" and its three bodies: the number wheel,
// the year-and-sequence picker of the number games (wheels or typed), the
// single-match year/month/issue drop-downs and the match-bet day.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "frontend/core/async/task.h"
#include "frontend/core/services/rpc_client_provider.h"
#include "frontend/core/utils/lot_id.h"
#include "frontend/core/widgets/issue_forms.h"
#include "frontend/core/widgets/number_fields.h"

namespace tw::ui::widgets {

class OverlayHost;

// A three-row wheel of consecutive integers; the middle row is the value.
// Controlled: it reports the middle value and settles on the value passed,
// easing there; mouse drags move it like touch.
class NumberWheel : public Gtk::ScrolledWindow {
 public:
  NumberWheel(WheelModel model, std::int64_t value, std::function<void(std::int64_t)> onChanged, int width);
  ~NumberWheel() override;
  void setValue(std::int64_t value);

 private:
  void fill();
  void restyle();
  // The list's place for a model offset, and back.
  double base() const;
  void apply(double offset);
  bool tick();

  WheelModel m_;
  WheelMotion motion_;
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL};
  std::vector<Gtk::Label*> labels_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  double dragFrom_ = 0;
  std::int64_t styled_ = 0;
  guint tick_ = 0;
  bool applying_ = false;
};

// Opens "选择期号" for the game from the issue; the chosen number, none on
// cancel or a tap outside.
async::Task<std::optional<std::int64_t>> showIssuePicker(OverlayHost* host, utils::ID game, std::int64_t issue,
                                                         services::RpcCaller& via = services::rpcClientProvider());

}  // namespace tw::ui::widgets
