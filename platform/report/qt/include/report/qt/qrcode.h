// QR codes for the report's `qr` element, through libqrencode.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zentor::report::qt {

// The modules of a QR symbol, without its quiet zone: `size` x `size`, row by row.
struct QrSymbol {
  int size = 0;
  std::vector<uint8_t> dark;  // 1 = dark module
  bool at(int x, int y) const {
    return dark[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)] != 0;
  }
};

// `text` as a QR code of error correction level M (as payment codes ask for) in byte mode, so that
// UTF-8 and line feeds come through unchanged; the smallest version that holds it. nullopt for an
// empty text or one too long for any version.
std::optional<QrSymbol> encodeQr(std::string_view text);

}  // namespace zentor::report::qt
