#include "frontend/core/models/scroll_shadow_model.h"

namespace tw::ui::models {

void ScrollShadowModel::setVerticalOffset(double offset) {
  verticalOffset_ = offset;
  changed();
}

void ScrollShadowModel::setHorizontalOffset(double offset) {
  horizontalOffset_ = offset;
  changed();
}

void ScrollShadowModel::changed() {
  notifyListeners();
  if (onScrollChanged_) onScrollChanged_();
}

}  // namespace tw::ui::models
