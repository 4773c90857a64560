/*
 * Encodes text into a matrix of QR modules with libqrencode and works out how large each module is
 * drawn.
 */
#include "frontend/core/widgets/qr.h"

#include <qrencode.h>

#include <cmath>

namespace tw::ui::widgets {

QrMatrix encodeQr(std::string_view text) {
  QrMatrix m;
  if (text.empty()) return m;  // the encoder has no symbol for no data
  QRcode* code = QRcode_encodeData(static_cast<int>(text.size()),
                                   reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M);
  if (code == nullptr) return m;
  m.version = code->version;
  m.count = code->width;
  m.dark.resize(static_cast<std::size_t>(m.count) * m.count);
  // Only the lowest bit of a libqrencode module byte tells dark from light; the others describe
  // the module's role in the symbol.
  for (std::size_t i = 0; i < m.dark.size(); ++i) m.dark[i] = code->data[i] & 1;
  QRcode_free(code);
  return m;
}

double qrModuleSide(double side, const QrMatrix& matrix) {
  if (matrix.empty() || !std::isfinite(side) || side <= 0) return 0;
  return side / matrix.count;
}

}  // namespace tw::ui::widgets
