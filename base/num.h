// Number text in both directions, never through the process locale.
//
// Two families: the general writers and readers (the standard "%.*f" text, the
// comma-tolerant parse of user input) and the fast pair that the ASCII object file and
// the expression results use for bulk coordinates (table lookups and digit loops).
// Results returned as text lie in the scratch ring unless the caller passes a buffer.
#pragma once

#include <cstdarg>
#include <cstdint>

// ---- Writers ------------------------------------------------------------------------

// The "%.*f" text of value (C locale) in the scratch ring, cut to 29 characters. A
// negative decimals count takes the printf default of 6.
char *sNumDblToStr(double value, int decimals);

// The "%*.*f" text of value in the C locale (right-aligned in width columns, decimals
// from 0 to 100) without a format to parse, for rows written by the million; out holds
// kNumFixedTextSize bytes. Returns the length.
inline constexpr int kNumFixedTextSize = 1500;
int iNumFormatFixed(char *out, double value, int width, int decimals);

// Decimal text of value in the scratch ring (12 bytes hold every 32-bit value).
char *sNumIntToStr(int32_t value);

// The fast writer: "-" for a negative value, then the magnitude plus 0.499999 units of
// the last kept decimal, its integer part and up to decimals fraction digits (0 to 8;
// more count as 8, fewer than 0 as 0) with trailing zeros and a bare point dropped, so
// 2.0 gives "2" and -0.0001 with 3 decimals "-0". Beyond a 32-bit integer part, and
// for NaN and infinity, the text is the exact "%.*f" one with trailing zeros stripped.
// Writes at most size-1 characters and a terminator (21 bytes hold every text whose
// integer part fits 32 bits); *end, when end is given, points at the terminator.
char *sNumDblToStrFast(char *buf, int size, double value, int decimals, char **end);

// The fast writer's text written straight into out, which holds kNumFixedTextSize bytes
// (fewer than 24 are written when the integer part fits 32 bits), without a terminator;
// returns its length. For appending to a longer text.
int iNumDblFastWrite(char *out, double value, int decimals);

// The fast integer writer: "-" for a negative value, then the digits; every 32-bit
// value, the most negative one included. At most size-1 characters (12 bytes hold
// every value); *end, when given, points at the terminator.
char *sNumIntToStrFast(char *buf, int size, int32_t value, char **end);
// Its text written straight into out (kNumIntTextSize bytes hold every value), without
// a terminator; returns its length.
inline constexpr int kNumIntTextSize = 12;
int iNumIntFastWrite(char *out, int32_t value);

// With width > 0 the "%*.*lf" text; otherwise the "%.*lf" text with its trailing zeros
// stripped when precision > 0. Then the "." becomes the user's locale decimal
// separator. At most size-1 characters.
char *sNumDblToStrLocale(double value, int width, int precision, char *buf, int size);

// The user's locale decimal separator (from the environment's LC_ALL, LC_NUMERIC or
// LANG, never the process locale), read once per process; '.' when it is not a single
// ASCII character.
char cNumLocaleDecimalSep();

// In place: when text holds a ".", trailing zeros and then a bare trailing point are
// removed; the first character is never removed. Returns text.
char *sNumStripZeros(char *text);

// vsnprintf in the C locale, whatever locale the process has set: at most size-1
// characters, always terminated (when size > 0). Returns what vsnprintf returns.
int iNumVsnprintfC(char *buf, int size, const char *format, va_list args)
    __attribute__((format(printf, 3, 0)));

// ---- Readers ------------------------------------------------------------------------

// Skips blanks and tabs, takes an optional sign and the digits after it. Saturates at
// the 32-bit limits. *end, when given, points behind the digits, or where the digits
// would start when there are none (the result is then 0).
int32_t iNumParseInt(const char *text, const char **end);
inline int32_t iNumParseInt(char *text, char **end) {
    return iNumParseInt(text, const_cast<const char **>(end));
}

// A decimal number after blanks and tabs: an optional sign, digits with an optional
// "." and fraction digits directly behind it (at least one digit in all), and an
// optional exponent ("e" or "E", an optional sign and digits). Parts of up to 9 digits
// without exponent are read by digit loops, the rest by the C-locale conversion of the
// number's own characters ("inf", "nan" and hexadecimal text are no numbers). A value
// beyond the range of a double is an infinity of its sign. *end, when given, points
// behind the number; without a number the result is 0 and *end is text itself, so a
// caller tells "no number" by end == text.
double dNumParseDbl(const char *text, const char **end);
inline double dNumParseDbl(char *text, char **end) {
    return dNumParseDbl(text, const_cast<const char **>(end));
}

// User input with a decimal comma: the first 19 characters with the first "," read as
// "."; 1 and *value = their C-locale atof when the first character that is not a blank,
// "-" or "." is a digit, otherwise 0 and *value = 0.
int boNumParseDblComma(const char *text, double *value);

// C-locale atof of the first 127 characters with every "," read as ".".
double dNumAtofComma(const char *text);

// 1 for an empty text, or for leading blanks, an optional sign and digits with at most
// one "." and at least one digit, with nothing after them (not even blanks).
int boNumIsNumber(const char *text);

// ---- Comparison and rounding --------------------------------------------------------

// The system's test for equal coordinates and values: |b - a| < 1e-5.
int boNumEqual(double a, double b);

// 1 when -1.7e-300 <= x <= 1.7e-300.
int boNumIsZero(double x);

// value rounded to a multiple of step, halves away from zero; a zero step returns
// value unchanged.
double dNumRoundStep(double value, double step);
