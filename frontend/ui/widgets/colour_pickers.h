// The appearance pickers: the colour panel (swatches, shade rows, an optional
// colour wheel), the inline primary-colour panel, the ball-colour tile with
// its dialog and the ball-size dialog. None stores anything: each reports the
// chosen value to its owner.
#pragma once

#include <gtkmm.h>

#include <functional>

#include "frontend/core/async/task.h"
#include "frontend/core/theme/color_scheme.h"

namespace tw::ui::widgets {

class OverlayHost;
class CodeBall;

// Swatches of the primary colours, with the accent colours, shade rows and
// a wheel when `full`; every chosen colour is reported at once.
class ColourPanel : public Gtk::Box {
 public:
  ColourPanel(theme::Argb colour, bool full, std::function<void(theme::Argb)> onChanged);
  theme::Argb colour() const { return colour_; }

 private:
  void choose(theme::Argb c, bool fromShades);
  Gtk::FlowBox* swatches(const std::vector<theme::Argb>& colours, int size, const std::string& name);
  void fillShades();

  theme::Argb colour_;
  bool full_;
  std::function<void(theme::Argb)> onChanged_;
  Gtk::Stack stack_;
  Gtk::StackSwitcher switcher_;
  Gtk::FlowBox* shades_ = nullptr;
};

// The inline "主色" panel: primary colours only, no confirmation.
class CustomColor : public ColourPanel {
 public:
  CustomColor(theme::Argb colour, std::function<void(theme::Argb)> onChanged)
      : ColourPanel(colour, false, std::move(onChanged)) {}
};

// A list tile with the title and a sample ball "中" in the colour; a tap
// opens the colour dialog, whose OK reports the chosen colour.
class BallColorPicker : public Gtk::EventBox {
 public:
  BallColorPicker(theme::Argb colour, Gtk::Widget& title, std::function<void(theme::Argb)> onChanged,
                  OverlayHost* host = nullptr);

 private:
  async::Task<void> open();

  theme::Argb picker_;
  std::function<void(theme::Argb)> onChanged_;
  OverlayHost* host_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 8};
};

// "号码球 - 尺寸": balls of 12 to 60; a tap reports the size and closes.
async::Task<void> showBallSizePicker(OverlayHost* host, int size, std::function<void(int)> onChanged);

}  // namespace tw::ui::widgets
