// Thin lines joining marked cells of a table: the registry of the cells that
// take part (by identifier, in registration order) and the lines between
// their centres, shortened by about half a cell at each end and kept off the
// table's leading header rows and columns.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frontend/core/models/change_notifier.h"
#include "frontend/core/widgets/balls.h"
#include "frontend/core/widgets/geometry.h"

namespace tw::ui::widgets {

// What a cell declares about its lines.
struct ArrowLink {
  bool show = true;
  std::string id;
  std::optional<std::string> target;
  std::optional<std::vector<std::string>> targets;  // wins over target
  Argb color = 0xFF000000;

  std::vector<std::string> targetIds() const;
};

// One cell that takes part. `bounds` answers the cell's box in the
// container's coordinates, none while it is not laid out or not shown.
struct ArrowEntry {
  ArrowLink link;
  std::function<std::optional<Rect>()> bounds;
};

struct ConnectorLine {
  Point from, to;
  Argb color = 0;
  bool operator==(const ConnectorLine&) const = default;
};
inline constexpr double kConnectorWidth = 0.6;

// The line between two cells' boxes; none when the centres are less than
// half a pixel apart or an end lies among the leading rows or columns.
std::optional<std::pair<Point, Point>> connectorLine(const Rect& source, const Rect& target);

// The container's registry. Entries are owned by their cells.
class ArrowRegistry : public models::ChangeNotifier {
 public:
  // Replaces an earlier entry of the same identifier, keeping its place.
  void addArrow(const ArrowEntry* entry);
  // Removes the identifier's entry only when it is this one.
  void removeArrow(const ArrowEntry* entry);
  const ArrowEntry* find(const std::string& id) const;
  std::size_t size() const { return entries_.size(); }
  // Whether the container is shown; removals notify only then.
  void setShown(bool shown) { shown_ = shown; }

  // Every line to paint, in registry order.
  std::vector<ConnectorLine> lines() const;

 private:
  std::vector<std::pair<std::string, const ArrowEntry*>> entries_;
  bool shown_ = true;
};

}  // namespace tw::ui::widgets
