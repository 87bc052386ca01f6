// The customers the benchmarks work on: a fixed-seed generator and records shaped like the
// customer table KND (German names, streets, postcodes), so every run writes the same data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbf/status.h"
#include "dbf/table.h"

namespace zentor::bench {

// splitmix64: the same sequence on every platform and library, unlike the std distributions.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
  template <class T, size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }

 private:
  uint64_t s_;
};

struct TagDef {
  const char* name;
  const char* expression;
};

extern const std::vector<dbf::FieldDef> kKndFields;
extern const std::vector<TagDef> kKndTags;

// A plain surname as most customers have one (no company prefix).
const char* plainSurname(Rng& rng);
// A surname, now and then with a trade in front ("Elektro Weber").
std::string surname(Rng& rng);
// Fills the current record of `t` (with the fields of kKndFields) as customer `kndnr`.
dbf::Status fillCustomer(dbf::Table& t, Rng& rng, uint32_t kndnr);

// KNDNR is N 5,0: numbers stop at 99,999, so a bigger table repeats them (which only makes some
// keys of the KNDNR tag duplicates).
inline uint32_t kndnrOf(uint32_t recno) { return (recno - 1) % 99999 + 1; }

}  // namespace zentor::bench
