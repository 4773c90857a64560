// The model-binding view: it takes the caller's model or makes one, rebuilds
// its content from the builder once per main-loop turn after the model
// notified, and disposes a model it made when auto-dispose is set.
// `indicator` is the waiting or failed state of a model: the error card or
// the loader, and a tap on it closes the page when one is open above the first.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

#include "frontend/core/models/base_model.h"
#include "frontend/core/models/change_notifier.h"
#include "frontend/core/models/model_binding.h"
#include "frontend/ui/app/navigator.h"
#include "frontend/ui/widgets/widget_life.h"

namespace tw::ui::widgets {

template <class T>
class BaseWidget : public Gtk::Box {
 public:
  using Builder = std::function<Gtk::Widget*(T& model)>;  // the view takes the widget

  BaseWidget(Builder builder, models::BindingConfig<T> config, async::Scheduler& scheduler = async::mainScheduler())
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL), builder_(std::move(builder)), config_(std::move(config)),
        scheduler_(scheduler) {
    binding_.initState(config_);
    watch();
    rebuild();
  }
  ~BaseWidget() override {
    watch_.reset();
    binding_.dispose();
  }

  // The parent gives a new configuration.
  void reconfigure(models::BindingConfig<T> config) {
    binding_.didUpdateWidget(config_, config);
    config_ = std::move(config);
    watch();
    rebuild();
  }

  T& model() { return *binding_.model(); }
  const std::shared_ptr<T>& modelPtr() const { return binding_.model(); }

 private:
  void watch() {
    if (watched_ == binding_.model().get()) return;
    watch_ = std::make_unique<models::RefreshCoalescer>(*binding_.model(), [this] { rebuild(); }, scheduler_);
    watched_ = binding_.model().get();
  }
  void rebuild() {
    for (auto* child : get_children()) removeAndFree(*this, child);
    if (Gtk::Widget* content = builder_(*binding_.model())) {
      pack_start(*Gtk::manage(content), Gtk::PACK_EXPAND_WIDGET);
      content->show_all();
    }
  }

  Builder builder_;
  models::BindingConfig<T> config_;
  async::Scheduler& scheduler_;
  models::ModelBinding<T> binding_;
  std::unique_ptr<models::RefreshCoalescer> watch_;
  T* watched_ = nullptr;
};

// The centred state view of a model: the error card when its error flag is
// set, otherwise the loader of size 36.
Gtk::Widget* indicator(const models::BaseModel& model, Navigator* navigator);

}  // namespace tw::ui::widgets
