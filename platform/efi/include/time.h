/* Calendar time of the firmware build, read from the firmware clock. */
#ifndef VEXA_EFI_TIME_H
#define VEXA_EFI_TIME_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Declares calendar and processor time, with times held as 64-bit counts. */
typedef long long time_t;
typedef long long clock_t;
/* A clock difference of 1500 therefore means 1.5 seconds. */
#define CLOCKS_PER_SEC 1000

struct tm {
  int tm_sec;
  int tm_min;
  int tm_hour;
  int tm_mday;
  /* Months count from 0, and tm_year from 1900: March 2024 is 2 and 124. */
  int tm_mon;
  int tm_year;
  int tm_wday;
  int tm_yday;
  int tm_isdst;
};

time_t time(time_t *result);
clock_t clock(void);
double difftime(time_t end, time_t start);
time_t mktime(struct tm *fields);
/* The result is shared storage that a later call may overwrite; gmtime_r fills the caller's
   struct. */
struct tm *gmtime(const time_t *value);
struct tm *localtime(const time_t *value);
struct tm *gmtime_r(const time_t *value, struct tm *result);
struct tm *localtime_r(const time_t *value, struct tm *result);
size_t strftime(char *buffer, size_t size, const char *format, const struct tm *fields)
    __attribute__((format(strftime, 3, 0)));

#ifdef __cplusplus
}
#endif

#endif
