// Calendar time of the firmware build from the firmware's real-time clock.
// The clock's time zone, when it states one, is taken out, so that time()
// counts seconds since 1970 in UTC as it does on Linux.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "internal.h"

namespace {

// Turns the firmware clock into a count of seconds, and converts such counts into calendar fields,
// back again, and into text. DaysFromCivil and CivilFromDays are inverses that carry the date
// arithmetic: time and mktime use the first, gmtime_r uses both. The clock is read through gRT, so
// until the image start-up has set it, time and clock return -1. gmtime and localtime share one
// static result.
constexpr INT16 kUnspecifiedTimeZone = 0x07FF;

// Days since 1970-01-01 of a proleptic Gregorian date.
long long DaysFromCivil(long long year, unsigned month, unsigned day) {
  // Counts years from March, which puts the leap day last. For 2000-02-29 this gives year 1999,
  // era 4, yoe 399, doy 365 and doe 146096, and so day 11016.
  year -= month <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down; yoe then
  // stays within 0 to 399.
  long long era = (year >= 0 ? year : year - 399) / 400;
  unsigned yoe = (unsigned)(year - era * 400);
  unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  return era * 146097 + (long long)doe - 719468;
}

void CivilFromDays(long long days, long long *year, unsigned *month, unsigned *day) {
  days += 719468;
  long long era = (days >= 0 ? days : days - 146096) / 146097;
  unsigned doe = (unsigned)(days - era * 146097);
  // Takes out the leap days before dividing by 365. On the last day of an era, doe 146096, this is
  // (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400.
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month number counted from March as 0, so 10 and 11 are January and February of the next civil
  // year.
  unsigned mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = (long long)yoe + era * 400 + (*month <= 2);
}


// Overwritten by each gmtime or localtime call; use the _r forms to keep a result.
struct tm Broken;

const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

extern "C" {

time_t time(time_t *result) {
  EFI_TIME now;
  time_t value = -1;
  // DaysFromCivil does not check its input, so a month or day out of range leaves the result at
  // -1.
  if (gRT != nullptr && gRT->GetTime(&now, nullptr) == EFI_SUCCESS && now.Month >= 1 && now.Month <= 12 &&
      now.Day >= 1 && now.Day <= 31) {
    value = DaysFromCivil(now.Year, now.Month, now.Day) * 86400 + now.Hour * 3600 + now.Minute * 60 + now.Second;
    // The clock keeps local time; TimeZone is the offset from UTC in minutes.
    if (now.TimeZone != kUnspecifiedTimeZone && now.TimeZone >= -1440 && now.TimeZone <= 1440)
      value -= (time_t)now.TimeZone * 60;
  }
  if (result != nullptr) *result = value;
  return value;
}

clock_t clock(void) {
  static time_t start = -1;
  time_t now = time(nullptr);
  if (now < 0) return -1;
  // The first valid reading becomes the zero point; later calls return the clock time passed since
  // then, in whole seconds.
  if (start < 0) start = now;
  return (clock_t)(now - start) * CLOCKS_PER_SEC;
}

double difftime(time_t end, time_t start) { return (double)(end - start); }

struct tm *gmtime_r(const time_t *value, struct tm *out) {
  if (value == nullptr || out == nullptr) return nullptr;
  long long days = *value / 86400;
  long long seconds = *value % 86400;
  // Moves a negative remainder into the day before: -1 becomes day -1 with 86399 seconds,
  // 1969-12-31 23:59:59.
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  long long year;
  unsigned month, day;
  CivilFromDays(days, &year, &month, &day);
  out->tm_year = (int)(year - 1900);
  out->tm_mon = (int)month - 1;
  out->tm_mday = (int)day;
  out->tm_hour = (int)(seconds / 3600);
  out->tm_min = (int)(seconds / 60 % 60);
  out->tm_sec = (int)(seconds % 60);
  // Adding 11 keeps the sum positive for days before 1970: day 0 gives 4, Thursday, and day -1
  // gives 3.
  out->tm_wday = (int)((days % 7 + 11) % 7);  // 1970-01-01 was a Thursday
  out->tm_yday = (int)(days - DaysFromCivil(year, 1, 1));
  out->tm_isdst = 0;
  return out;
}

struct tm *gmtime(const time_t *value) { return gmtime_r(value, &Broken); }
// The firmware knows no zone rules: local time is UTC.
struct tm *localtime_r(const time_t *value, struct tm *out) { return gmtime_r(value, out); }
struct tm *localtime(const time_t *value) { return gmtime_r(value, &Broken); }

time_t mktime(struct tm *fields) {
  if (fields == nullptr) return -1;
  long long month = fields->tm_mon;
  // Months outside 0 to 11 carry into the year: 14 is March of the next year, -1 December of the
  // one before.
  long long year = fields->tm_year + 1900LL + month / 12;
  month %= 12;
  if (month < 0) {
    month += 12;
    --year;
  }
  // Days simply count on from the first of the month, so tm_mday 0 is the last day of the month
  // before.
  long long days = DaysFromCivil(year, (unsigned)month + 1, 1) + fields->tm_mday - 1;
  time_t value = days * 86400 + fields->tm_hour * 3600LL + fields->tm_min * 60LL + fields->tm_sec;
  // Writes the normalised date back, with weekday and day of the year filled in.
  gmtime_r(&value, fields);
  return value;
}

size_t strftime(char *buffer, size_t size, const char *format, const struct tm *t) {
  if (buffer == nullptr || size == 0 || format == nullptr || t == nullptr) return 0;
  size_t n = 0;
  // The longest piece is three ints of up to 11 characters with two separators, 35 in all.
  char piece[64];
  for (const char *f = format; *f != '\0'; ++f) {
    int length;
    // A lone percent sign at the end of the format is copied as it stands.
    if (*f != '%' || f[1] == '\0') {
      piece[0] = *f;
      length = 1;
    } else {
      ++f;
      switch (*f) {
        case 'Y': length = snprintf(piece, sizeof piece, "%d", t->tm_year + 1900); break;
        case 'y': length = snprintf(piece, sizeof piece, "%02d", (t->tm_year + 1900) % 100); break;
        case 'm': length = snprintf(piece, sizeof piece, "%02d", t->tm_mon + 1); break;
        case 'd': length = snprintf(piece, sizeof piece, "%02d", t->tm_mday); break;
        case 'H': length = snprintf(piece, sizeof piece, "%02d", t->tm_hour); break;
        case 'M': length = snprintf(piece, sizeof piece, "%02d", t->tm_min); break;
        case 'S': length = snprintf(piece, sizeof piece, "%02d", t->tm_sec); break;
        case 'j': length = snprintf(piece, sizeof piece, "%03d", t->tm_yday + 1); break;
        // The unsigned remainder keeps the index inside the table whatever the field holds.
        case 'a': length = snprintf(piece, sizeof piece, "%s", kDays[(unsigned)t->tm_wday % 7]); break;
        case 'b': length = snprintf(piece, sizeof piece, "%s", kMonths[(unsigned)t->tm_mon % 12]); break;
        case 'F':
          length = snprintf(piece, sizeof piece, "%d-%02d-%02d", t->tm_year + 1900, t->tm_mon + 1, t->tm_mday);
          break;
        case 'T': length = snprintf(piece, sizeof piece, "%02d:%02d:%02d", t->tm_hour, t->tm_min, t->tm_sec); break;
        case '%': piece[0] = '%'; length = 1; break;
        // An unsupported conversion appears in the output unchanged, percent sign included.
        default: length = snprintf(piece, sizeof piece, "%%%c", *f); break;
      }
    }
    if (length < 0) return 0;
    // Keeps one byte for the terminator: the 10 characters of "2024-05-17" need size 11. On a
    // return of 0 the buffer may hold an unterminated part.
    if (n + (size_t)length >= size) return 0;
    memcpy(buffer + n, piece, (size_t)length);
    n += (size_t)length;
  }
  buffer[n] = '\0';
  return n;
}

}  // extern "C"

static_assert(sizeof(time_t) == 8, "time_t holds dates past 2038");
