/*
 * Works out the straight lines between registered boxes. Entries join and leave the registry,
 * which notifies its listeners; lines then resolves target ids to entries, asks both ends for
 * their bounds and lets connectorLine place the ends. Bounds are asked for on each call, so the
 * lines follow boxes that have moved.
 */
#include "frontend/core/widgets/connector_lines.h"

#include <algorithm>
#include <cmath>

namespace tw::ui::widgets {

// A target list wins over the single target even when it is empty, in which case there is no line.
std::vector<std::string> ArrowLink::targetIds() const {
  if (targets) return *targets;
  if (target) return {*target};
  return {};
}

std::optional<std::pair<Point, Point>> connectorLine(const Rect& source, const Rect& target) {
  Point s = source.centre(), t = target.centre();
  double dx = s.x - t.x, dy = s.y - t.y;
  if (!std::isfinite(dx) || !std::isfinite(dy)) return std::nullopt;
  // Rounding lets nearly equal centres count as 0, which also keeps the divisions below valid.
  double length = std::round(std::hypot(dx, dy));
  if (length <= 0) return std::nullopt;  // centres under half a pixel apart
  bool sideways = s.x != t.x;
  double d = sideways ? source.width : source.height;
  double e = sideways ? target.width : target.height;
  // Moves the ends off the centres. For two 20 by 20 boxes centred at (310, 310) and (410, 310), m
  // is -10 and n is 0, so the line runs from x 320 to x 400, edge to edge.
  double m = std::round(dx * (d / 2) / length), n = std::round(dy * (e / 2) / length);
  Point from{s.x - m, s.y - n}, to{t.x + m, t.y + n};
  double minX = 2.1 * source.width, minY = 2.4 * source.height;
  // Both ends must lie beyond these limits, which grow with the source's size and are measured
  // from the coordinate origin; otherwise there is no line.
  auto clear = [&](Point p) { return p.x > minX && p.y > minY; };
  if (!clear(from) || !clear(to)) return std::nullopt;
  return std::make_pair(from, to);
}

// Stores the bare pointer, so the entry must stay alive until it is removed. A known id has its
// pointer replaced in place, which keeps the drawing order.
void ArrowRegistry::addArrow(const ArrowEntry* entry) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == entry->link.id; });
  if (it != entries_.end()) {
    it->second = entry;
  } else {
    entries_.emplace_back(entry->link.id, entry);
  }
  notifyListeners();
}

void ArrowRegistry::removeArrow(const ArrowEntry* entry) {
  // Searches by pointer, not id: an entry already replaced under its id is not found, and its
  // successor stays registered.
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.second == entry; });
  if (it == entries_.end()) return;
  entries_.erase(it);
  if (shown_) notifyListeners();
}

const ArrowEntry* ArrowRegistry::find(const std::string& id) const {
  for (const auto& [key, entry] : entries_) {
    if (key == id) return entry;
  }
  return nullptr;
}

std::vector<ConnectorLine> ArrowRegistry::lines() const {
  std::vector<ConnectorLine> out;
  for (const auto& [id, entry] : entries_) {
    if (!entry->link.show) continue;
    auto targets = entry->link.targetIds();
    if (targets.empty()) continue;
    auto from = entry->bounds ? entry->bounds() : std::nullopt;
    if (!from) continue;
    for (const auto& targetId : targets) {
      const ArrowEntry* target = find(targetId);
      // A missing or hidden target drops only its own line; the remaining targets are still tried.
      if (target == nullptr || !target->link.show) continue;
      auto to = target->bounds ? target->bounds() : std::nullopt;
      if (!to) continue;
      // The colour comes from the source's link, whatever the target's own is.
      if (auto line = connectorLine(*from, *to)) out.push_back({line->first, line->second, entry->link.color});
    }
  }
  return out;
}

}  // namespace tw::ui::widgets
