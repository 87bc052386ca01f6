/*
 * Implements dates as a single day number and the typed accessors of Value. A Date holds a julian
 * day number, zero meaning empty, for years 1 to 9999; building one from year, month and day, from
 * a day number or from eight-digit dtos text validates the input and otherwise yields the empty
 * date. Calendar fields are recomputed from the day number on each call. Value accessors return a
 * neutral value when the stored type differs.
 */
#include "base/value.h"

#include <ctime>

namespace zentor::base {
namespace {

// Day numbers follow the astronomers' julian day count on the proleptic Gregorian calendar, so
// date differences are plain subtraction and 0 is free to mean "empty" (it lies in 4713 BC).
int32_t ymdToJdn(int y, int m, int d) {
  // Years are counted from March so February's leap day ends the counted year; a is 1 for January
  // and February. Example: 2000-01-01 gives a=1, yy=6799, mm=10 and day number 2451545.
  const int a = (14 - m) / 12;
  const int yy = y + 4800 - a;
  const int mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

struct Ymd {
  int y, m, d;
};

// Inverse of ymdToJdn: 2451545 gives back 2000, 1, 1.
Ymd jdnToYmd(int32_t jdn) {
  const int a = jdn + 32044;
  const int b = (4 * a + 3) / 146097;
  const int c = a - 146097 * b / 4;
  const int d = (4 * c + 3) / 1461;
  const int e = c - 1461 * d / 4;
  const int m = (5 * e + 2) / 153;
  return {100 * b + d - 4800 + m / 10, m + 3 - 12 * (m / 10), e - (153 * m + 2) / 5 + 1};
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Four-digit years only: dtos() and the 8-byte field have no room for more.
const int32_t kFirstJdn = ymdToJdn(1, 1, 1);
// fromJulian refuses day numbers outside these bounds, keeping dtos at four year digits.
const int32_t kLastJdn = ymdToJdn(9999, 12, 31);

}  // namespace

Date Date::fromYmd(int year, int month, int day) {
  // The day is checked against the month's real length, so 29.02.2025 and 31.04.2025 give the
  // empty date.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
    return Date();
  }
  Date out;
  out.jdn_ = ymdToJdn(year, month, day);
  return out;
}

Date Date::fromJulian(int32_t jdn) {
  Date out;
  if (jdn >= kFirstJdn && jdn <= kLastJdn) out.jdn_ = jdn;
  return out;
}

Date Date::parseDtos(std::string_view s) {
  // Expects YYYYMMDD; the eight blanks dtos writes for an empty date fail the digit test and give
  // the empty date back.
  if (s.size() != 8) return Date();
  int parts[3] = {0, 0, 0};
  const int widths[3] = {4, 2, 2};
  size_t pos = 0;
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < widths[k]; ++i, ++pos) {
      const char c = s[pos];
      if (c < '0' || c > '9') return Date();
      parts[k] = parts[k] * 10 + (c - '0');
    }
  }
  return fromYmd(parts[0], parts[1], parts[2]);
}

std::tm localTime(std::time_t t) {
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  return local;
}

Date Date::today() {
  const std::tm local = localTime(std::time(nullptr));
  // tm counts years from 1900 and months from 0.
  return fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

int Date::year() const { return empty() ? 0 : jdnToYmd(jdn_).y; }
int Date::month() const { return empty() ? 0 : jdnToYmd(jdn_).m; }
int Date::day() const { return empty() ? 0 : jdnToYmd(jdn_).d; }

// Sunday is 1 through Saturday 7: 2000-01-01, day number 2451545, gives 2451546 % 7 + 1 = 7, a
// Saturday.
int Date::dayOfWeek() const {
  // Julian day 0 was a Monday.
  return empty() ? 0 : (jdn_ + 1) % 7 + 1;
}

std::string Date::dtos() const {
  std::string out(8, ' ');
  if (empty()) return out;
  const Ymd v = jdnToYmd(jdn_);
  int y = v.y;
  // Writes the year's digits from the right; fromYmd and fromJulian keep years at 1 to 9999, so
  // four places suffice.
  for (int i = 3; i >= 0; --i, y /= 10) out[static_cast<size_t>(i)] = static_cast<char>('0' + y % 10);
  out[4] = static_cast<char>('0' + v.m / 10);
  out[5] = static_cast<char>('0' + v.m % 10);
  out[6] = static_cast<char>('0' + v.d / 10);
  out[7] = static_cast<char>('0' + v.d % 10);
  return out;
}

char typeLetter(ValueType t) {
  switch (t) {
    case ValueType::kCharacter:
      return 'C';
    case ValueType::kNumeric:
      return 'N';
    case ValueType::kDate:
      return 'D';
    case ValueType::kLogical:
      return 'L';
    case ValueType::kNil:
      break;
  }
  // Nil, and any value outside the enumeration, reports 'U'.
  return 'U';
}

const std::string& Value::text() const {
  static const std::string kEmpty;
  const auto* s = std::get_if<std::string>(&v_);
  // The static empty string lets text() return a reference even when the value holds no text.
  return s ? *s : kEmpty;
}

double Value::number() const {
  const auto* d = std::get_if<double>(&v_);
  return d ? *d : 0.0;
}

Date Value::date() const {
  const auto* d = std::get_if<Date>(&v_);
  return d ? *d : Date();
}

bool Value::boolean() const {
  const auto* b = std::get_if<bool>(&v_);
  return b ? *b : false;
}

bool Value::isEmpty() const {
  switch (type()) {
    case ValueType::kNil:
      return true;
    case ValueType::kCharacter:
      for (char c : text()) {
        // Text is empty when it holds only blanks, tabs, CRs and LFs, including the empty string.
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
      }
      return true;
    case ValueType::kNumeric:
      return number() == 0.0;
    case ValueType::kDate:
      return date().empty();
    case ValueType::kLogical:
      return !boolean();
  }
  return true;
}

}  // namespace zentor::base
