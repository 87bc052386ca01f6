// The German order of character keys, on code-page-850 bytes.
//
// Every engine that shares our index files must order keys exactly like this: no collation is
// stored in a CDX file. Upper and lower case letters are separate runs: A Ä B ... O Ö P ... U Ü V ... Z
// after 0x00-0x40, then 0x5B-0x60, then a ä b ... o ö p ... s ß t u ü v ... z, then every other
// byte from 0x7B up in code order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/strings.h"

namespace zentor::dbf {

// Weight of a code-page-850 byte in the German order (a permutation of 0..255).
uint8_t collationWeight(uint8_t cp850Byte);
// The same as a table of 256 weights, for loops over many keys.
const uint8_t* collationWeights();

// Three-way comparison of two code-page-850 byte strings through the German order; a string that
// is a prefix of the other sorts first. Returns <0, 0, >0.
int collateCompare(std::string_view a, std::string_view b);

// Upper-casing with the national rules: a-z, ä->Ä, ö->Ö, ü->Ü; everything else stays (ß, é, ø ...).
uint8_t upperCp850(uint8_t b);
std::string upperCp850(std::string_view s);
// The same as a table of 256 upper-case bytes.
const uint8_t* upperCp850Table();

// The same rules on UTF-8 text live with the other text helpers (base/strings.h).
using base::lowerUtf8;
using base::upperUtf8;

}  // namespace zentor::dbf
