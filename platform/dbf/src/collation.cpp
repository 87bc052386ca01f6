/*
 * Sorts and upper-cases single-byte text through two 256-entry tables, one giving each byte its
 * sort rank and one its upper-case byte. The rank table puts each umlaut directly after its base
 * letter and ß after s, so such words sort beside their plain spellings. Both tables are built
 * once, on first use, by a function-local static. The per-byte lookups, the raw table pointers and
 * the string functions all read that same data.
 */
#include "dbf/collation.h"

#include <array>

#include "dbf/codepage.h"

namespace zentor::dbf {
namespace {

constexpr uint8_t kAUml = 0x8E, kOUml = 0x99, kUUml = 0x9A;  // Ä Ö Ü
constexpr uint8_t kaUml = 0x84, koUml = 0x94, kuUml = 0x81;  // ä ö ü
constexpr uint8_t kSz = 0xE1;                                // ß

// weight holds each byte's rank in the sort order; upper holds the byte each byte upper-cases to.
struct Tables {
  std::array<uint8_t, 256> weight{};
  std::array<uint8_t, 256> upper{};
};

// Each of the 256 bytes is placed exactly once (65 + 29 + 6 + 30 + 126 = 256), so weight is a
// permutation and two different bytes never compare equal. For example 0x00–0x40 take ranks 0–64,
// then 'A' is 65, Ä 66 and 'B' 67.
Tables build() {
  Tables t;
  std::array<int, 256> order{};  // order[i] = byte at rank i
  int n = 0;
  for (int b = 0x00; b <= 0x40; ++b) order[n++] = b;
  for (int b = 'A'; b <= 'Z'; ++b) {
    order[n++] = b;
    if (b == 'A') order[n++] = kAUml;
    if (b == 'O') order[n++] = kOUml;
    if (b == 'U') order[n++] = kUUml;
  }
  for (int b = 0x5B; b <= 0x60; ++b) order[n++] = b;
  for (int b = 'a'; b <= 'z'; ++b) {
    order[n++] = b;
    if (b == 'a') order[n++] = kaUml;
    if (b == 'o') order[n++] = koUml;
    if (b == 's') order[n++] = kSz;
    if (b == 'u') order[n++] = kuUml;
  }
  // The seven bytes already placed beside their letters are skipped here, so none is ranked twice
  // and n ends at exactly 256.
  for (int b = 0x7B; b <= 0xFF; ++b) {
    if (b == kAUml || b == kOUml || b == kUUml || b == kaUml || b == koUml || b == kuUml || b == kSz) continue;
    order[n++] = b;
  }
  for (int i = 0; i < 256; ++i) t.weight[static_cast<size_t>(order[i])] = static_cast<uint8_t>(i);
  // Upper-casing starts as the identity, then maps a–z and the three lower-case umlauts; ß and all
  // other bytes stay as they are.
  for (int b = 0; b < 256; ++b) t.upper[b] = static_cast<uint8_t>(b);
  for (int b = 'a'; b <= 'z'; ++b) t.upper[b] = static_cast<uint8_t>(b - 'a' + 'A');
  t.upper[kaUml] = kAUml;
  t.upper[koUml] = kOUml;
  t.upper[kuUml] = kUUml;
  return t;
}

const Tables& tables() {
  static const Tables t = build();
  return t;
}

}  // namespace

uint8_t collationWeight(uint8_t b) { return tables().weight[b]; }
const uint8_t* collationWeights() { return tables().weight.data(); }

// Compares weights over the common prefix, then the shorter string first. For example "Ä" against
// "B" gives 66 < 67, so -1, and "AB" sorts before "ABC". Every upper-case letter ranks below every
// lower-case one, so "Z" sorts before "a".
int collateCompare(std::string_view a, std::string_view b) {
  const auto& w = tables().weight;
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const uint8_t x = w[static_cast<uint8_t>(a[i])], y = w[static_cast<uint8_t>(b[i])];
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

uint8_t upperCp850(uint8_t b) { return tables().upper[b]; }
const uint8_t* upperCp850Table() { return tables().upper.data(); }

std::string upperCp850(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(upperCp850(static_cast<uint8_t>(c)));
  return out;
}

}  // namespace zentor::dbf
