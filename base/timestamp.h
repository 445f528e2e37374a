// Date and time stamps of the log file, in local time.
//
// The stamp texts are fixed: "%04d.%02d.%02d" for a date and
// "%04d.%02d.%02d_%02d:%02d:%02d" for date and time. Results lie in the scratch ring.
#pragma once

#include <cstdint>

// The local date (month and day from 1); 1980, 1, 1 when the clock cannot be read.
void vTimeGetDate(int *year, int *month, int *day);

// The local time; 0, 0, 0 when the clock cannot be read.
void vTimeGetTime(int *hour, int *minute, int *second);

// "yyyy.mm.dd" of the local date.
char *sTimeToday();

// "yyyy.mm.dd_hh:mm:ss" of the local date and time, both read at one instant.
char *sTimeNow();

// The date-and-time stamp of the given values, cut to 19 characters.
char *sTimeFormat(int year, int month, int day, int hour, int minute, int second);

// Reads a stamp "%d.%d.%d_%d:%d:%d". 0 (and every result 0) when fewer than the three
// date numbers are found. With all six numbers *dateOnly is 0; with five the second is 0
// and *dateOnly 0; with three or four the time is 0:00:00 and *dateOnly 1. Any result
// pointer may be null.
int boTimeParse(const char *text, int *year, int *month, int *day, int *hour, int *minute,
                int *second, int *dateOnly);

// The stamp as seconds since 1970 in local time, daylight saving taken as not in force:
// the time read by boTimeParse (midnight for a date alone). -1 when fewer than three
// numbers are found or the time does not fit 32 bits.
int32_t lTimeParse(const char *text);
