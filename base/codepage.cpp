// Code-page tables and UTF-8 (see codepage.h).
#include "base/codepage.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Code points of the bytes 80-FF; both pages agree with ASCII below (865 maps its
// control range to the C0 controls, not to glyphs). Windows-1252's five undefined
// bytes hold their own value, as on Windows.
constexpr uint16_t kAnsiHigh[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,  // A8
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,  // B8
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,  // C0
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,  // C8
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,  // D0
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,  // D8
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,  // E0
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,  // E8
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,  // F0
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,  // F8
};

constexpr uint16_t kOemHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00A4,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

using PageTable = std::array<uint16_t, 256>;

constexpr PageTable fullPage(const uint16_t (&high)[128]) {
    PageTable t{};
    for (int i = 0; i < 128; ++i) {
        t[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
        t[static_cast<size_t>(128 + i)] = high[i];
    }
    return t;
}

// Byte -> code point, all 256 bytes of each page.
constexpr PageTable kAnsiToUnicode = fullPage(kAnsiHigh);
constexpr PageTable kOemToUnicode = fullPage(kOemHigh);

// Code point -> byte for the whole BMP is 128 KiB per page; the pages only use 256
// code points each, so reverse lookups go through a sorted table of the upper half
// (bytes 80-FF) and ASCII maps to itself.
struct ReverseEntry {
    uint16_t codePoint;
    unsigned char byte;
};
using ReverseTable = std::array<ReverseEntry, 128>;

constexpr ReverseTable makeReverse(const uint16_t (&high)[128]) {
    ReverseTable t{};
    for (int i = 0; i < 128; ++i) t[static_cast<size_t>(i)] = {high[i], static_cast<unsigned char>(128 + i)};
    // Insertion sort: constexpr-friendly and 128 entries only.
    for (int i = 1; i < 128; ++i) {
        ReverseEntry e = t[i];
        int j = i - 1;
        while (j >= 0 && t[j].codePoint > e.codePoint) {
            t[j + 1] = t[j];
            --j;
        }
        t[j + 1] = e;
    }
    return t;
}

constexpr ReverseTable kAnsiReverse = makeReverse(kAnsiHigh);
constexpr ReverseTable kOemReverse = makeReverse(kOemHigh);

int lookupReverse(const ReverseTable &t, uint32_t cp) {
    int lo = 0;
    int hi = static_cast<int>(t.size()) - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (t[mid].codePoint == cp) return t[mid].byte;
        if (t[mid].codePoint < cp) lo = mid + 1;
        else hi = mid - 1;
    }
    return -1;
}

// ANSI <-> OEM byte maps, built once from the two pages.
struct CrossMaps {
    std::array<char, 256> ansiToOem{};
    std::array<char, 256> oemToAnsi{};
};

CrossMaps makeCross() {
    CrossMaps m;
    for (int b = 0; b < 256; ++b) {
        m.ansiToOem[b] = static_cast<char>(cCpFromUnicode(CodePage::Oem, kAnsiToUnicode[b]));
        m.oemToAnsi[b] = static_cast<char>(cCpFromUnicode(CodePage::Ansi, kOemToUnicode[b]));
    }
    return m;
}

const CrossMaps &cross() {
    static const CrossMaps maps = makeCross();
    return maps;
}

}  // namespace

uint32_t uCpToUnicode(CodePage page, unsigned char byte) {
    return page == CodePage::Ansi ? kAnsiToUnicode[byte] : kOemToUnicode[byte];
}

unsigned char cCpFromUnicode(CodePage page, uint32_t codePoint) {
    if (codePoint < 128) return static_cast<unsigned char>(codePoint);
    int b = lookupReverse(page == CodePage::Ansi ? kAnsiReverse : kOemReverse, codePoint);
    return b < 0 ? '?' : static_cast<unsigned char>(b);
}

char cCpAnsiToOem(char c) { return cross().ansiToOem[static_cast<unsigned char>(c)]; }
char cCpOemToAnsi(char c) { return cross().oemToAnsi[static_cast<unsigned char>(c)]; }

void vCpAnsiToOem(const char *src, char *dst, size_t len) {
    const CrossMaps &m = cross();
    for (size_t i = 0; i < len; ++i) dst[i] = m.ansiToOem[static_cast<unsigned char>(src[i])];
}

void vCpOemToAnsi(const char *src, char *dst, size_t len) {
    const CrossMaps &m = cross();
    for (size_t i = 0; i < len; ++i) dst[i] = m.oemToAnsi[static_cast<unsigned char>(src[i])];
}

unsigned char cCpAnsiToLower(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    switch (c) {
    case 0x8A: return 0x9A;  // S caron
    case 0x8C: return 0x9C;  // OE
    case 0x8E: return 0x9E;  // Z caron
    case 0x9F: return 0xFF;  // Y diaeresis
    default: break;
    }
    // C0-DE are the Latin-1 capitals (D7 is the multiplication sign); their small
    // forms sit 32 higher.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    return c;
}

int iCpUtf8Encode(uint32_t cp, char out[4]) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kCpReplacement;
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

uint32_t uCpUtf8Decode(std::string_view text, size_t &pos) {
    auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b0 = at(pos++);
    if (b0 < 0x80) return b0;
    int more;
    uint32_t cp;
    // The range allowed for the second byte excludes overlong forms, surrogates and
    // values above U+10FFFF (Unicode table 3-7), so a sequence that passes is valid.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        more = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        more = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        more = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return kCpReplacement;
    }
    for (int k = 0; k < more; ++k) {
        if (pos >= text.size()) return kCpReplacement;
        unsigned char b = at(pos);
        if (b < lo || b > hi) return kCpReplacement;  // pos stays on the offending byte
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
        ++pos;
    }
    return cp;
}

std::string strCpToUtf8(CodePage page, std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char buf[4];
    for (char c : text) {
        int n = iCpUtf8Encode(uCpToUnicode(page, static_cast<unsigned char>(c)), buf);
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

std::string strCpFromUtf8(CodePage page, std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const size_t run = uCpAsciiRunEnd(utf8, pos);
        out.append(utf8.data() + pos, run - pos);
        pos = run;
        if (pos < utf8.size()) out.push_back(static_cast<char>(cCpFromUnicode(page, uCpUtf8Decode(utf8, pos))));
    }
    return out;
}

size_t uCpAsciiRunEnd(std::string_view text, size_t pos) {
    const size_t n = text.size();
    // Eight bytes at a time while none of them has its high bit set.
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    while (pos + 8 <= n) {
        uint64_t word;
        std::memcpy(&word, text.data() + pos, sizeof word);
        if (word & kHigh) break;
        pos += 8;
    }
    while (pos < n && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
    return pos;
}
