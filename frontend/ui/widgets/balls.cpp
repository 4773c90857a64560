/*
 * Turns stored looks, texts and pictures into painter calls in each widget's on_draw. CodeBall
 * also animates: setLook stores a start look, a target and a time, and a frame callback redraws
 * until progress reaches 1. LotAvatar reads its picture once, in its constructor, from a folder
 * shared by all avatars, so that folder has to be set before they are made. The Ball helpers fill
 * in a look and hand back a managed CodeBall.
 */
#include "frontend/ui/widgets/balls.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace tw::ui::widgets {

namespace {
// Rounds up so that a fractional size is not cut off: 20.2 asks for 21 pixels. NaN, infinity, zero
// and negative sizes give 0, since converting a non-finite value to int is undefined.
int pixels(double v) { return std::isfinite(v) && v > 0 ? static_cast<int>(std::ceil(v)) : 0; }

std::string& assetsFolder() {
  static std::string folder;
  return folder;
}
}  // namespace

CodeBall::CodeBall(painters::CodeBallLook look) : look_(std::move(look)) {
  set_size_request(pixels(look_.width), pixels(look_.height));
}

CodeBall::~CodeBall() {
  if (tick_ != 0) remove_tick_callback(tick_);
}

double CodeBall::progress() const {
  // 0 means setLook has not run, so the ball stands fully at look_. Otherwise microseconds are
  // compared with milliseconds: with a change of 200 ms, 50,000 microseconds give 0.25. Past the
  // end the value goes on above 1.
  if (changedAt_ == 0) return 1;
  return double(g_get_monotonic_time() - changedAt_) / (kLookChangeMs * 1000.0);
}

void CodeBall::setLook(painters::CodeBallLook look) {
  // A change that is still running starts the new one from where it is.
  from_ = painters::lerpLook(from_, look_, progress());
  // The old target and start time go into the blend above, so they are replaced after it, not
  // before.
  look_ = std::move(look);
  changedAt_ = g_get_monotonic_time();
  // Asks for the larger of both ends during the change: from 31 to 21 keeps 31 until the last
  // frame, then the callback drops to 21.
  set_size_request(pixels(std::max(look_.width, from_.width)), pixels(std::max(look_.height, from_.height)));
  // A callback already running serves the new change too, as resetting changedAt_ puts progress
  // back to the start.
  if (tick_ == 0) {
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
      queue_draw();
      if (progress() < 1) return true;
      // Returning false removes the callback, so its id is cleared here to keep the destructor
      // from removing it again and to let a later setLook add a new one.
      tick_ = 0;
      set_size_request(pixels(look_.width), pixels(look_.height));
      return false;
    });
  }
  queue_draw();
}

bool CodeBall::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  auto look = painters::lerpLook(from_, look_, progress());
  cairo_t* c = cr->cobj();
  cairo_save(c);
  // Centred when the allocation is larger than the ball.
  cairo_translate(c, std::floor((get_allocated_width() - look.width) / 2),
                  std::floor((get_allocated_height() - look.height) / 2));
  painters::paintCodeBall(c, look);
  cairo_restore(c);
  return true;
}

painters::CodeBallLook ballLook(std::optional<Argb> color, double size, std::string text, double fontSize,
                                std::optional<Argb> textColor) {
  painters::CodeBallLook look;
  look.text = std::move(text);
  look.color = color.value_or(kBallRed);
  look.textColor = textColor;
  look.width = look.height = size;
  if (std::isfinite(fontSize) && fontSize > 0) look.fontSize = fontSize;
  return look;
}

CodeBall* Ball(std::optional<Argb> color, double size, std::string text, double fontSize,
               std::optional<Argb> textColor) {
  return Gtk::manage(new CodeBall(ballLook(color, size, std::move(text), fontSize, textColor)));
}
CodeBall* BallRed(std::string text) { return Ball(kBallRed, 21, std::move(text), 0, kWhite); }
CodeBall* BallBlue(std::string text) { return Ball(kBallBlue, 21, std::move(text), 0, kWhite); }

BallRectangle::BallRectangle(Argb color, double width, double height, std::string text, double fontSize,
                             Argb textColor, bool bold)
    : color_(color), text_(std::move(text)), fontSize_(fontSize), textColor_(textColor), bold_(bold) {
  set_size_request(pixels(width), pixels(height));
}

bool BallRectangle::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  painters::paintBallRectangle(cr->cobj(), {0, 0, double(get_allocated_width()), double(get_allocated_height())},
                               color_, text_, fontSize_, textColor_, bold_);
  return true;
}

BallText::BallText(double width, double height, std::string text, double fontSize, Argb color, std::string fontFamily)
    : text_(std::move(text)), fontSize_(fontSize), color_(color), family_(std::move(fontFamily)) {
  set_size_request(pixels(width), pixels(height));
}

void BallText::setText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  queue_draw();
}

bool BallText::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The painter returns the size it settled on; drawnFontSize() stays 0 until the first draw.
  drawn_ = painters::paintBallText(cr->cobj(), {0, 0, double(get_allocated_width()), double(get_allocated_height())},
                                   text_, fontSize_, color_, family_);
  return true;
}

void LotAvatar::setAssetsFolder(std::string folder) { assetsFolder() = std::move(folder); }

LotAvatar::LotAvatar(utils::ID game, double size) {
  set_size_request(pixels(size), pixels(size));
  auto name = lotAvatarImage(game);
  // The requested size stays, so a game without a picture still takes its square in the layout.
  if (!name || assetsFolder().empty()) return;
  auto path = std::filesystem::path(assetsFolder()) / "assets" / "images" / std::string(*name);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  try {
    picture_ = Gdk::Pixbuf::create_from_file(path.string());
  } catch (const Glib::Error&) {
    picture_.reset();  // an unreadable picture shows nothing, like a game without one
  }
}

bool LotAvatar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!picture_) return true;
  double w = get_allocated_width(), h = get_allocated_height();
  double side = std::min(w, h);
  if (side <= 0 || picture_->get_width() <= 0 || picture_->get_height() <= 0) return true;
  cairo_t* c = cr->cobj();
  cairo_save(c);
  double x = (w - side) / 2, y = (h - side) / 2;
  painters::roundedRect(c, {x, y, side, side}, Corners::all(kLotAvatarRadius));
  cairo_clip(c);
  // Cover: the shorter side of the picture fills the square.
  double scale = std::max(side / picture_->get_width(), side / picture_->get_height());
  // Centres the overflow: a 200 by 100 picture on a side of 36 gets scale 0.36, becomes 72 by 36
  // and shifts left by 18, so both ends lose 18 pixels.
  cairo_translate(c, x + (side - picture_->get_width() * scale) / 2, y + (side - picture_->get_height() * scale) / 2);
  cairo_scale(c, scale, scale);
  gdk_cairo_set_source_pixbuf(c, picture_->gobj(), 0, 0);
  cairo_paint(c);
  cairo_restore(c);
  return true;
}

Logo::Logo(double size) { set_size_request(pixels(size), pixels(size)); }

bool Logo::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  double h = get_allocated_height(), w = get_allocated_width();
  // Built on each draw because the diameter follows the allocated height.
  painters::CodeBallLook look = ballLook(painters::kDeepOrange, h, "中", 0, kWhite);
  cairo_t* c = cr->cobj();
  cairo_save(c);
  cairo_translate(c, std::floor((w - h) / 2), 0);
  painters::paintCodeBall(c, look);
  cairo_restore(c);
  return true;
}

}  // namespace tw::ui::widgets
