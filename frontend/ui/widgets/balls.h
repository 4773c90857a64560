// The number balls, the flat number cell, the shrinking text, the game logo
// and the app's logo ball.
#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>

#include "frontend/core/utils/lot_id.h"
#include "frontend/ui/painters/balls.h"

namespace tw::ui::widgets {

// A shaded number ball (or square with corners of 3) of a fixed size.
// Changes of colour, size or shape move over 200 ms.
class CodeBall : public Gtk::DrawingArea {
 public:
  explicit CodeBall(painters::CodeBallLook look);
  ~CodeBall() override;
  void setLook(painters::CodeBallLook look);
  const painters::CodeBallLook& look() const { return look_; }
  bool changing() const { return tick_ != 0; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double progress() const;
  painters::CodeBallLook look_, from_;
  gint64 changedAt_ = 0;
  guint tick_ = 0;
};

// A flat round ball: red when no colour is given, the default font size
// unless a size above 0 is given.
painters::CodeBallLook ballLook(std::optional<Argb> color, double size, std::string text, double fontSize = 0,
                                std::optional<Argb> textColor = std::nullopt);
CodeBall* Ball(std::optional<Argb> color, double size, std::string text, double fontSize = 0,
               std::optional<Argb> textColor = std::nullopt);
CodeBall* BallRed(std::string text);
CodeBall* BallBlue(std::string text);

// A square-cornered coloured cell with a centred number.
class BallRectangle : public Gtk::DrawingArea {
 public:
  BallRectangle(Argb color, double width, double height, std::string text, double fontSize = 0,
                Argb textColor = 0xFFFFFFFF, bool bold = false);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Argb color_;
  std::string text_;
  double fontSize_;
  Argb textColor_;
  bool bold_;
};

// A box whose one-line text shrinks in steps of 1 down to 3 until it fits.
class BallText : public Gtk::DrawingArea {
 public:
  BallText(double width, double height, std::string text, double fontSize = 0, Argb color = 0xFF000000,
           std::string fontFamily = {});
  void setText(std::string text);
  // The size the text was last drawn at.
  double drawnFontSize() const { return drawn_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::string text_;
  double fontSize_;
  Argb color_;
  std::string family_;
  double drawn_ = 0;
};

// A game's logo picture, covering a square with corners of 9; games without
// one show nothing.
class LotAvatar : public Gtk::DrawingArea {
 public:
  explicit LotAvatar(utils::ID game, double size = 36);
  // The folder holding "assets/images/"; the runner sets the bundle's.
  static void setAssetsFolder(std::string folder);
  bool hasPicture() const { return static_cast<bool>(picture_); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Glib::RefPtr<Gdk::Pixbuf> picture_;
};

// The app's logo: "中" in white on deep orange, as high as the space given.
class Logo : public Gtk::DrawingArea {
 public:
  explicit Logo(double size = 36);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
};

}  // namespace tw::ui::widgets
