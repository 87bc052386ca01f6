#include "logic/numbers.h"

#include <cstdlib>
#include <string>

namespace zentor::logic {

const char* counterField(Counter c) {
  switch (c) {
    case Counter::AUNR:
      return "AUNR";
    case Counter::ANNR:
      return "ANNR";
    case Counter::LSNR:
      return "LSNR";
    case Counter::RENR:
      return "RENR";
    case Counter::GUNR:
      return "GUNR";
  }
  return "";
}

NumberDraw nextNumber(uint32_t counter, bool yearlyFlag, int yy) {
  NumberDraw d;
  // The eight-digit form's first two characters are counter / 1,000,000 (a counter cannot exceed
  // eight digits: the field is N 8,0).
  d.yearly = counter != 0 ? (counter / 1000000) > 0 : yearlyFlag;
  if (!d.yearly) {
    d.number = counter + 1;
    d.storeCounter = true;
    return d;
  }
  const uint32_t prefix = counter / 1000000;
  const uint32_t running = counter % 1000000;
  const auto year = static_cast<uint32_t>(yy);
  // Only the year right after today's is continued: that is a workstation whose clock is still in
  // the old year at New Year, and restarting today's year there would issue its numbers twice. Any
  // other prefix (a counter last used decades ago, a damaged one) is a year gone by: it starts
  // today's range like any earlier year.
  const bool current = counter != 0 && (prefix == year || prefix == year + 1);
  if (!current) {
    d.number = year * 1000000 + 1;
    d.storeCounter = true;
    return d;
  }
  if (running >= 999999) return d;  // exhausted for the rest of its year: no number twice
  d.number = counter + 1;
  d.storeCounter = true;
  return d;
}

uint32_t GETKRSOHNE(uint32_t number) { return number % 10000; }

uint32_t GETKRSMIT(const char* yearText, uint32_t n) {
  return static_cast<uint32_t>(std::strtoul(yearText, nullptr, 10)) * 10000 + n;
}

uint32_t fibuAccountAfter(uint32_t account) {
  const uint32_t r = account + 1;
  if (r > 89999) return 0;
  if (r >= 70000 && r <= 79999) return 80000;
  if (r >= 50000 && r <= 59999) return 60000;
  if (r >= 30000 && r <= 39999) return 40000;
  if (r < 20000) return 20000;
  return r;
}

int GETKONTENART(uint32_t a) {
  if (a >= 20000 && a <= 29999) return 5;
  if (a >= 40000 && a <= 49999) return 6;
  if (a >= 60000 && a <= 69999) return 9;
  if (a >= 80000 && a <= 89999) return 10;
  return 0;
}

}  // namespace zentor::logic
