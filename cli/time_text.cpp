/*
 * Turns a count of seconds since 1970 into UTC date text. Both formatters take their fields from
 * one calendar routine, which works in integer arithmetic alone.
 */
#include "cli/time_text.h"

#include <cstdio>

namespace {
struct CivilTime {
  int64_t year;
  unsigned month, day, hour, minute, second, weekday;   // weekday 0 is Sunday
};

// The proleptic Gregorian calendar date of a day count since 1970-01-01.
CivilTime civilTime(int64_t seconds) {
  // Rounds down, so times before 1970 keep a rest of 0 to 86399: -1 gives day -1 and 23:59:59.
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t rest = seconds - days * 86400;
  CivilTime t{};
  t.hour = unsigned(rest / 3600);
  t.minute = unsigned(rest / 60 % 60);
  t.second = unsigned(rest % 60);
  t.weekday = unsigned(((days % 7) + 11) % 7);   // 1970-01-01 was a Thursday
  // Counted in 400-year eras that start on 1 March, so the leap day falls at the end.
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t dayOfEra = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last term keeps the era's final day in its
  // last year: 146096 - 100 + 4 - 1 = 145999 gives 399, not 400.
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Month 0 is March, and five months span 153 days. Day 31 gives month 1 and day 1, which is 1
  // April.
  int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  t.day = unsigned(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  t.month = unsigned(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  // January and February close a year counted from March, so they belong to the next calendar
  // year.
  t.year = yearOfEra + era * 400 + (t.month <= 2 ? 1 : 0);
  return t;
}
}

std::string IsoTimeText(int64_t seconds) {
  CivilTime t = civilTime(seconds);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02u:%02u:%02u UTC", static_cast<long long>(t.year), t.month, t.day,
                t.hour, t.minute, t.second);
  return text;
}

std::string Rfc1123TimeText(int64_t seconds) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  CivilTime t = civilTime(seconds);
  char text[48];
  std::snprintf(text, sizeof text, "%s, %02u %s %04lld %02u:%02u:%02u +0000", kDays[t.weekday], t.day,
                kMonths[t.month - 1], static_cast<long long>(t.year), t.hour, t.minute, t.second);
  return text;
}
