// Draws the game logo pictures into a folder at build time: a coloured
// square per game with its short name, named as the logo view looks them up.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "frontend/core/widgets/balls.h"

namespace {

using tw::ui::utils::ID;

// The colour is laid out as 0xAARRGGBB, but draw reads only the lower three bytes, so the pictures
// are opaque whatever the top byte says.
struct Logo {
  ID game;
  const char* label;
  std::uint32_t color;
};

// One picture per file name: the pools 6 and 18 share theirs.
constexpr Logo kLogos[] = {
    {ID::Id3d, "3D", 0xFF0B88FF},  {ID::IdSsq, "双色", 0xFFE53935}, {ID::IdDlt, "大乐", 0xFF1E63C4},
    {ID::IdP3, "排3", 0xFFE83F6F},  {ID::IdP5, "排5", 0xFFC260A1},  {ID::IdZc, "胜负", 0xFF2E7D32},
    {ID::IdJqc, "进球", 0xFF00897B}, {ID::IdBqc, "半全", 0xFF558B2F}, {ID::IdQlc, "七乐", 0xFFD08D07},
    {ID::IdQxc, "七星", 0xFF3F4888}, {ID::Id15x5, "15", 0xFFF4511E}, {ID::IdRx9, "任9", 0xFF43A047},
    {ID::IdDc, "单场", 0xFF6D4C41},  {ID::IdJcZq, "竞足", 0xFF1B5E20}, {ID::IdJcLq, "竞篮", 0xFFEF6C00},
    {ID::IdKl8, "快8", 0xFFD50505},
};
constexpr int kSide = 72;

// Returns whether the PNG was written. Cairo hands back error objects rather than null, so a
// surface that could not be made shows up in the status of the final write.
bool draw(const Logo& logo, const std::filesystem::path& file) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
  cairo_t* cr = cairo_create(surface);
  cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, kSide, kSide);
  // Picks one byte and scales it to 0..1: for 0xFFE53935, shift 16 gives 0xE5 = 229, about 0.898.
  auto channel = [&](int shift) { return ((logo.color >> shift) & 255) / 255.0; };
  cairo_pattern_add_color_stop_rgb(fill, 0, channel(16), channel(8), channel(0));
  // The far corner has three quarters of each channel, so 0.898 fades to about 0.674 along the
  // diagonal.
  cairo_pattern_add_color_stop_rgb(fill, 1, channel(16) * 0.75, channel(8) * 0.75, channel(0) * 0.75);
  cairo_set_source(cr, fill);
  cairo_paint(cr);
  // The context keeps its own reference to the pattern, so this one can go.
  cairo_pattern_destroy(fill);

  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK SC Bold");
  // An absolute size is in device units, which makes the text 26 pixels high in font size whatever
  // the build machine's resolution setting.
  pango_font_description_set_absolute_size(font, 26 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, logo.label, -1);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  cairo_set_source_rgb(cr, 1, 1, 1);
  // Centres the measured text: a label 40 pixels wide starts at (72 - 40) / 2 = 16.
  cairo_move_to(cr, (kSide - w) / 2.0, (kSide - h) / 2.0);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  bool ok = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <images folder>\n", argv[0]);
    return 2;
  }
  std::filesystem::path folder(argv[1]);
  std::error_code ec;
  // With an error code this does not throw; a folder that could not be made shows up as a failed
  // write of the first logo.
  std::filesystem::create_directories(folder, ec);
  for (const auto& logo : kLogos) {
    auto name = tw::ui::widgets::lotAvatarImage(logo.game);
    // A game without a picture name counts as a failure, like a failed write. The run then ends
    // with 1, and pictures already written stay.
    if (!name || !draw(logo, folder / std::string(*name))) {
      std::fprintf(stderr, "could not write the logo of game %d\n", tw::ui::utils::index(logo.game));
      return 1;
    }
  }
  return 0;
}
