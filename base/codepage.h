// The two 8-bit code pages of the module and UTF-8, by our own tables: the ANSI page
// is Windows-1252, the OEM page is 865 (Nordic DOS). No locale and no iconv at run
// time, so results never depend on the machine.
//
// Conversions behave like the Windows ones without best-fit mapping:
// - the five bytes Windows-1252 leaves undefined (81, 8D, 8F, 90, 9D) map to the C1
//   controls of the same value and back, so every ANSI byte round-trips;
// - a character the target page lacks becomes '?';
// - an invalid UTF-8 sequence (each maximal invalid subpart) becomes U+FFFD, which no
//   8-bit page holds, so it arrives there as '?'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class CodePage { Ansi, Oem };

// The replacement character that stands for an invalid UTF-8 sequence.
inline constexpr uint32_t kCpReplacement = 0xFFFD;

// Unicode code point of one byte of the page.
uint32_t uCpToUnicode(CodePage page, unsigned char byte);

// The page's byte for a code point, '?' when the page has none.
unsigned char cCpFromUnicode(CodePage page, uint32_t codePoint);

// One byte from ANSI to OEM and back ('?' when the other page lacks the character).
char cCpAnsiToOem(char c);
char cCpOemToAnsi(char c);

// len bytes from ANSI to OEM and back; src and dst may be the same buffer.
void vCpAnsiToOem(const char *src, char *dst, size_t len);
void vCpOemToAnsi(const char *src, char *dst, size_t len);

// Windows-1252 case folding: the lower-case form of a letter (ASCII and the Latin-1,
// Nordic, Š, Œ, Ž, Ÿ letters), any other byte unchanged.
unsigned char cCpAnsiToLower(unsigned char c);

// UTF-8 form of a code point into out (1 to 4 bytes, the count returned); surrogates
// and values above U+10FFFF encode U+FFFD.
int iCpUtf8Encode(uint32_t codePoint, char out[4]);

// The code point at text[pos], pos moved behind it. An invalid sequence gives U+FFFD
// and pos moves over its maximal invalid subpart (at least one byte). pos must be below
// text.size().
uint32_t uCpUtf8Decode(std::string_view text, size_t &pos);
// The end of the run of ASCII bytes (below 0x80) that starts at text[pos]: such bytes are
// the same code points in UTF-8 and in both pages, so converters copy the run whole.
size_t uCpAsciiRunEnd(std::string_view text, size_t pos);

// Whole texts between a page and UTF-8.
std::string strCpToUtf8(CodePage page, std::string_view text);
std::string strCpFromUtf8(CodePage page, std::string_view utf8);
