#include "report/qt/qrcode.h"

#include <qrencode.h>

#include <memory>
#include <string>

namespace zentor::report::qt {

std::optional<QrSymbol> encodeQr(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // The 8-bit call takes a length, so a text is never cut at a NUL and no mode is guessed from it.
  const std::string copy(text);
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(static_cast<int>(copy.size()), reinterpret_cast<const unsigned char*>(copy.data()), 0,
                        QR_ECLEVEL_M),
      &QRcode_free);
  if (!code) return std::nullopt;
  QrSymbol s;
  s.size = code->width;
  const size_t n = static_cast<size_t>(s.size) * static_cast<size_t>(s.size);
  s.dark.resize(n);
  // Bit 0 of each byte is the module's colour; the others say what libqrencode used it for.
  for (size_t i = 0; i < n; ++i) s.dark[i] = code->data[i] & 1;
  return s;
}

}  // namespace zentor::report::qt
