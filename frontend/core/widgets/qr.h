// QR symbols: the text as one 8-bit segment at error-correction level M in
// the smallest version that holds it, as a matrix of dark and light modules.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tw::ui::widgets {

struct QrMatrix {
  int version = 0;  // 0: nothing encoded (an empty text, or one beyond version 40)
  int count = 0;    // modules per side, 4 x version + 17
  std::vector<std::uint8_t> dark;  // row by row

  bool empty() const { return count == 0; }
  bool at(int x, int y) const { return dark[static_cast<std::size_t>(y) * count + x] != 0; }
};

QrMatrix encodeQr(std::string_view text);

// The side of one module in a square of the given side; 0 for an empty matrix.
double qrModuleSide(double side, const QrMatrix& matrix);

}  // namespace tw::ui::widgets
