// The DWG bit codes on hand-made streams whose values the test knows: every code of the
// reader, the release differences, handle references, the checksum and the string
// stream's place, and reads past the end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/cadkit/dwg/dwg_bits.h"
#include "tests/platform/cadkit/dwg/dwg_bit_writer.h"

namespace {

using dwgtest::BitWriter;

TEST(DwgBits, ShortsLongsAndTheirShortForms) {
    // The layout's own examples: five shorts and five longs in one stream each.
    BitWriter s;
    s.bits("0000000001000000011011010000111110");
    DwgBits r = s.reader(kDwgR2000);
    EXPECT_EQ(r.BS(), 257);
    EXPECT_EQ(r.BS(), 0);
    EXPECT_EQ(r.BS(), 256);
    EXPECT_EQ(r.BS(), 15);
    EXPECT_EQ(r.BS(), 0);
    BitWriter l;
    l.bits("000000000100000001000000000000000010010000111110");
    r = l.reader(kDwgR2000);
    EXPECT_EQ(r.BL(), 257);
    EXPECT_EQ(r.BL(), 0);
    EXPECT_EQ(r.BL(), 15);
    EXPECT_EQ(r.BL(), 0);
    // A negative number takes the full form.
    BitWriter n;
    n.bits("00").byte(0xFF).byte(0xFF).bits("00").byte(0xFE).byte(0xFF).byte(0xFF).byte(0xFF);
    r = n.reader(kDwgR2000);
    EXPECT_EQ(r.BS(), -1);
    EXPECT_EQ(r.BL(), -2);
    // BB, 3B (0, 10, 110, 111) and BLL (its byte count in three bits).
    BitWriter b;
    b.bits("10 0 10 110 111 010").byte(0x01).byte(0x02).bits("000");
    r = b.reader(kDwgR2010);
    EXPECT_EQ(r.BB(), 2u);
    EXPECT_EQ(r.B3(), 0u);
    EXPECT_EQ(r.B3(), 2u);
    EXPECT_EQ(r.B3(), 6u);
    EXPECT_EQ(r.B3(), 7u);
    EXPECT_EQ(r.BLL(), 0x0201u);
    EXPECT_EQ(r.BLL(), 0u);
}

TEST(DwgBits, DoublesWithAndWithoutDefaults) {
    const double def = 12345.6789, full = -0.125;
    uint8_t d[8];
    std::memcpy(d, &def, 8);
    BitWriter w;
    w.bits("01").bits("10").bits("00").rd(full);
    // DD: 00 the default; 01 four bytes patched low; 10 bytes 5-6 then 1-4; 11 a full RD.
    w.bits("00").bits("01").byte(1).byte(2).byte(3).byte(4);
    w.bits("10").byte(5).byte(6).byte(1).byte(2).byte(3).byte(4).bits("11").rd(full);
    DwgBits r = w.reader(kDwgR2000);
    EXPECT_EQ(r.BD(), 1.0);
    EXPECT_EQ(r.BD(), 0.0);
    EXPECT_EQ(r.BD(), full);
    EXPECT_EQ(r.DD(def), def);
    uint8_t p[8];
    std::memcpy(p, d, 8);
    p[0] = 1, p[1] = 2, p[2] = 3, p[3] = 4;
    double expect;
    std::memcpy(&expect, p, 8);
    EXPECT_EQ(r.DD(def), expect);
    p[4] = 5, p[5] = 6;
    std::memcpy(&expect, p, 8);
    EXPECT_EQ(r.DD(def), expect);
    EXPECT_EQ(r.DD(def), full);
    // The unused prefix 11 of a bit double is an error, not a value.
    BitWriter bad;
    bad.bits("11000000");
    DwgBits rb = bad.reader(kDwgR2000);
    EXPECT_THROW(rb.BD(), DwgBitsError);
}

TEST(DwgBits, ThicknessAndExtrusionDifferByRelease) {
    // R14: a plain BD and three BDs; R2000: a bit that stands for 0 and (0,0,1).
    BitWriter w14;
    w14.bits("10 10 10 01");
    DwgBits r = w14.reader(kDwgR14);
    EXPECT_EQ(r.BT(), 0.0);
    double x, y, z;
    r.BE(x, y, z);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(z, 1.0);
    BitWriter w2000;
    w2000.bits("1 1 0 01 10 10");
    r = w2000.reader(kDwgR2000);
    EXPECT_EQ(r.BT(), 0.0);
    r.BE(x, y, z);
    EXPECT_EQ(z, 1.0);
    EXPECT_EQ(r.BT(), 1.0);
    EXPECT_EQ(r.remaining(), 4u);
}

TEST(DwgBits, ModularCharsAndShorts) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool isSigned;
        int64_t value;
    } cases[] = {
        {{0x82, 0x24}, false, 4610},
        {{0xE9, 0x97, 0xE6, 0x35}, false, 112823273},
        {{0x85, 0x4B}, true, -1413},
        {{0x05}, true, 5},
    };
    for (const Case &c : cases) {
        BitWriter w;
        w.raw(c.bytes.data(), c.bytes.size());
        DwgBits r = w.reader(kDwgR2000);
        EXPECT_EQ(c.isSigned ? r.MCSigned() : static_cast<int64_t>(r.MC()), c.value);
        EXPECT_EQ(r.remaining(), 0u);
    }
    BitWriter ms;
    const uint8_t s[] = {0x31, 0xF4, 0x8D, 0x00};
    ms.raw(s, sizeof s);
    DwgBits r = ms.reader(kDwgR2000);
    EXPECT_EQ(r.MS(), 4650033u);
    // A modular char that never ends runs into the end of its data.
    BitWriter endless;
    for (int i = 0; i < 4; ++i) endless.byte(0x80);
    r = endless.reader(kDwgR2000);
    EXPECT_THROW(r.MC(), DwgBitsError);
}

TEST(DwgBits, HandleReferencesAbsoluteAndRelative) {
    // 5.2.05.E7: a hard pointer to 5E7; the offset codes count from the object's own
    // handle.
    BitWriter w;
    w.byte(0x52).byte(0x05).byte(0xE7);
    w.byte(0x60).byte(0x80).byte(0xA1).byte(0x10).byte(0xC1).byte(0x10).byte(0x30);
    DwgBits r = w.reader(kDwgR2000);
    DwgHandleRef h = r.H();
    EXPECT_EQ(h.code, 5);
    EXPECT_EQ(h.absolute(0x100), 0x5E7u);
    EXPECT_EQ(r.H().absolute(0x100), 0x101u);
    EXPECT_EQ(r.H().absolute(0x100), 0xFFu);
    EXPECT_EQ(r.H().absolute(0x100), 0x110u);
    EXPECT_EQ(r.H().absolute(0x100), 0xF0u);
    EXPECT_EQ(r.H().absolute(0x100), 0u);  // a null reference
    // More than eight handle bytes do not exist.
    BitWriter bad;
    bad.byte(0x59);
    r = bad.reader(kDwgR2000);
    EXPECT_THROW(r.H(), DwgBitsError);
}

TEST(DwgBits, ObjectTypesColoursAndTexts) {
    // Before R2010 the type is a BS; from R2010 on two bits choose one byte, one byte
    // above 0x1F0 or a raw short.
    BitWriter t;
    t.bits("00").byte(0x4D).bits("01").byte(0x02).bits("10").byte(0x34).byte(0x12);
    DwgBits r = t.reader(kDwgR2010);
    EXPECT_EQ(r.OT(), 0x4D);
    EXPECT_EQ(r.OT(), 0x1F2);
    EXPECT_EQ(r.OT(), 0x1234);
    BitWriter t2000;
    t2000.bits("01").byte(0x13);
    r = t2000.reader(kDwgR2000);
    EXPECT_EQ(r.OT(), 0x13);

    // R2000: the colour is a BS index; R2004: flags with an RGB behind them.
    BitWriter c2000;
    c2000.bits("01").byte(42);
    r = c2000.reader(kDwgR2000);
    EXPECT_EQ(r.ENC().index, 42);
    BitWriter c2004;
    c2004.bits("00").byte(0x00).byte(0x80).bits("00").byte(0x33).byte(0x22).byte(0x11).byte(0xC2);
    c2004.bits("01").byte(7);
    r = c2004.reader(kDwgR2004);
    DwgColor rgb = r.ENC();
    EXPECT_TRUE(rgb.hasRgb);
    EXPECT_EQ(rgb.rgb, 0x112233u);
    EXPECT_EQ(r.ENC().index, 7);

    // Texts: bytes of the code page before R2007, UTF-16 after.
    BitWriter s;
    s.bits("01").byte(3).raw("a\xE6z", 3).bits("01").byte(2).raw("\x41\x00\x26\x22", 4);
    r = s.reader(kDwgR2000);
    EXPECT_EQ(r.T(), std::string("a\xE6z"));
    EXPECT_EQ(r.TU(), std::string("\x41\x00\x26\x22", 4));
}

TEST(DwgBits, ChecksumIsTheFormatsSixteenBitCrc) {
    // The standard check value of this CRC (reflected 0xA001, start 0).
    const char *digits = "123456789";
    EXPECT_EQ(dwgCrc8(0, reinterpret_cast<const uint8_t *>(digits), 9), 0xBB3D);
    // Accumulates over pieces.
    const uint16_t a = dwgCrc8(0xC0C1, reinterpret_cast<const uint8_t *>(digits), 4);
    EXPECT_EQ(dwgCrc8(a, reinterpret_cast<const uint8_t *>(digits) + 4, 5),
              dwgCrc8(0xC0C1, reinterpret_cast<const uint8_t *>(digits), 9));
}

TEST(DwgBits, StringStreamIsFoundFromTheEndOfTheData) {
    // Data, then 26 bits of strings, their size (26) and the flag before the end bit.
    BitWriter w;
    w.bits("0101").bits("01").byte(1).byte('x').byte(0).byte(26).byte(0).bits("1");
    DwgBits r = w.reader(kDwgR2007);
    uint64_t start = 0;
    ASSERT_TRUE(dwgStringStreamStart(r, r.end(), start));
    EXPECT_EQ(start, 4u);
    r.seek(start);
    EXPECT_EQ(r.TU(), std::string("x\0", 2));
    // Without the flag there is none; a size beyond the data is an error.
    BitWriter none;
    none.bits("0000 0000 0");
    r = none.reader(kDwgR2007);
    EXPECT_FALSE(dwgStringStreamStart(r, r.end(), start));
    BitWriter big;
    big.bits("0000").byte(0xFF).byte(0x7F).bits("1");
    r = big.reader(kDwgR2007);
    EXPECT_THROW(dwgStringStreamStart(r, r.end(), start), DwgBitsError);
}

TEST(DwgBits, NoReadPassesTheEnd) {
    BitWriter w;
    w.bits("01").byte(5).bits("000000");
    DwgBits r = w.reader(kDwgR2000);
    r.setEnd(10);
    EXPECT_EQ(r.BS(), 5);
    EXPECT_THROW(r.B(), DwgBitsError);
    r.seek(0);
    EXPECT_THROW(r.RL(), DwgBitsError);
    EXPECT_THROW(r.seek(11), DwgBitsError);
    EXPECT_THROW(r.setEnd(17), DwgBitsError);
    r.seek(0);
    EXPECT_THROW(r.bytes(3), DwgBitsError);
}

}  // namespace
