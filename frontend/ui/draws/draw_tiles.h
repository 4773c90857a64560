// The draw tiles: the latest draw of a game, the single-match counts, the
// big-screen panel of one game, and the tile that pages put above their
// issue picker (the chosen issue's row, or the game's latest draw). Each
// fetches once when made; refreshing and stepping back through older draws
// belong to the pages that own the tiles.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>

#include "frontend/core/models/draws/models.h"
#include "frontend/ui/draws/draw_views.h"

namespace tw::ui::draws {

// Tapped with the tile's game (the draw history opens for it).
using OpenGame = std::function<void(utils::ID)>;

// "最新开奖" with the issue and date, then the numbers; a tap once a draw is
// shown opens the game's history.
class LastCodeTile : public Gtk::EventBox {
 public:
  LastCodeTile(models::SettingsModel* settings, services::RpcCaller& via, utils::ID game, bool kenoChart,
               OpenGame onTap);
  ~LastCodeTile() override;
  const LastDrawModel& model() const { return model_; }

 private:
  void refresh();

  models::SettingsModel* settings_;
  bool kenoChart_;
  OpenGame onTap_;
  LastDrawModel model_;
  std::unique_ptr<models::RefreshCoalescer> watch_;
  std::optional<async::Task<void>> load_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Box side_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Box numbers_{Gtk::ORIENTATION_VERTICAL};
};

// The current single-match issue: "最新开奖", issue and date, then the
// counts of decided matches, wins, draws and losses.
class LastCodeDcTile : public Gtk::EventBox {
 public:
  LastCodeDcTile(services::RpcCaller& via, std::function<void()> onTap);
  ~LastCodeDcTile() override;
  const DcStatsModel& model() const { return model_; }

 private:
  void refresh();

  std::function<void()> onTap_;
  DcStatsModel model_;
  std::unique_ptr<models::RefreshCoalescer> watch_;
  std::optional<async::Task<void>> load_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Box side_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::FlowBox counts_;
};

// One game's newest draw as a large panel; a spinner until it has come.
class CodeTile : public Gtk::Box {
 public:
  // width: the panel's width (half a wide window, else the whole).
  CodeTile(models::SettingsModel* settings, services::RpcCaller& via, utils::ID game, double width);
  ~CodeTile() override;
  const LastDrawModel& model() const { return model_; }

 private:
  void refresh();

  models::SettingsModel* settings_;
  double width_;
  LastDrawModel model_;
  std::unique_ptr<models::RefreshCoalescer> watch_;
  std::optional<async::Task<void>> load_;
};

// The draw of the chosen issue as an expandable history row, or the game's
// latest-draw tile while no issue is chosen (0) or the issue is not drawn.
class CodeTileWidget : public Gtk::Box {
 public:
  CodeTileWidget(models::SettingsModel* settings, services::RpcCaller& via, std::int64_t issue, utils::ID game,
                 OpenGame onTap);
  ~CodeTileWidget() override;
  // Loads again only when the issue or the game differs.
  void set(std::int64_t issue, utils::ID game);
  const CodeTileModel& model() const { return model_; }
  const CodeHisPanel* row() const { return row_; }
  const LastCodeTile* latest() const { return latest_; }

 private:
  void refresh();

  models::SettingsModel* settings_;
  services::RpcCaller& via_;
  std::int64_t issue_;
  utils::ID game_;
  OpenGame onTap_;
  CodeTileModel model_;
  std::unique_ptr<models::RefreshCoalescer> watch_;
  std::optional<async::Task<void>> load_;
  CodeHisPanel* row_ = nullptr;
  LastCodeTile* latest_ = nullptr;
};

}  // namespace tw::ui::draws
