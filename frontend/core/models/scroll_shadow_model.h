// The two scroll offsets of the fixed-column table, for the parts of a chart
// page that react to scrolling. Every write notifies, even of an unchanged
// value, and then calls the owner's callback.
#pragma once

#include <functional>

#include "frontend/core/models/change_notifier.h"

namespace tw::ui::models {

class ScrollShadowModel : public ChangeNotifier {
 public:
  explicit ScrollShadowModel(std::function<void()> onScrollChanged = {}) : onScrollChanged_(std::move(onScrollChanged)) {}

  double verticalOffset() const { return verticalOffset_; }
  double horizontalOffset() const { return horizontalOffset_; }
  void setVerticalOffset(double offset);
  void setHorizontalOffset(double offset);

 private:
  void changed();
  double verticalOffset_ = 0;
  double horizontalOffset_ = 0;
  std::function<void()> onScrollChanged_;
};

}  // namespace tw::ui::models
