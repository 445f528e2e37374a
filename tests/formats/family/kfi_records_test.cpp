// KFI, CFI and OFI record layer: golden bytes (made independently with python's
// struct module and the cp865 codec), round trips, header rules and file handling.
#include <cerrno>
#include <cstring>

#include "base/str.h"
#include "formats/family/kfi_records.h"
#include "kfi_fixture.h"

using family::FamilyTest;
using family::readFile;
using family::writeFile;

namespace {

// struct.pack('<i',2) + b'KFI V2.0' + b' ' + b'  100.500' + b'  ' +
// 'NGO\u00c5'.encode('cp865').ljust(8) + bytes(20) + struct.pack('<fff', 2.3, 1.0, 3.0)
const std::string kKfiHeader(
    "\x02\x00\x00\x00\x4B\x46\x49\x20\x56\x32\x2E\x30\x20\x20\x20\x31\x30\x30\x2E\x35\x30\x30"
    "\x20\x20\x4E\x47\x4F\x8F\x20\x20\x20\x20\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x33\x33\x13\x40\x00\x00\x80\x3F\x00\x00\x40\x40",
    64);

// struct.pack('<i',0x3F) + ('AB    12    P\u00d8').ljust(20).encode('cp865') +
// 'K\u00e6'.encode('cp865').ljust(8) + struct.pack('<dd',200.5,100.25) +
// struct.pack('<ffff',12.75,1.5,0,0)
const std::string kKfiRecord(
    "\x3F\x00\x00\x00\x41\x42\x20\x20\x20\x20\x31\x32\x20\x20\x20\x20\x50\x9D\x20\x20\x20\x20"
    "\x20\x20\x4B\x91\x20\x20\x20\x20\x20\x20\x00\x00\x00\x00\x00\x10\x69\x40\x00\x00\x00\x00"
    "\x00\x10\x59\x40\x00\x00\x4C\x41\x00\x00\xC0\x3F\x00\x00\x00\x00\x00\x00\x00\x00",
    64);

// struct.pack('<i',2) + b'CFI V1.0'.ljust(20) + bytes(34)
const std::string kCfiHeader(
    "\x02\x00\x00\x00\x43\x46\x49\x20\x56\x31\x2E\x30\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20"
    "\x20\x20\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00",
    58);

// struct.pack('<i',0x9F) + b'K1'.ljust(8) + 'L\u00f8'.encode('cp865').ljust(8) +
// (' '*12+':1').ljust(20).encode() + struct.pack('<h',5) + struct.pack('<ffff',-24.5,0,0,1)
const std::string kCfiArcRecord(
    "\x9F\x00\x00\x00\x4B\x31\x20\x20\x20\x20\x20\x20\x4C\x9B\x20\x20\x20\x20\x20\x20\x20\x20"
    "\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x3A\x31\x20\x20\x20\x20\x20\x20\x05\x00\x00\x00"
    "\xC4\xC1\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x80\x3F",
    58);

// struct.pack('<i',0x7E) + b' '*8 + b'L2'.ljust(8) + b'P9'.ljust(20) + struct.pack('<h',7)
// + struct.pack('<ffff',1.25,-2.5,3.75,0)
const std::string kCfiValuesRecord(
    "\x7E\x00\x00\x00\x20\x20\x20\x20\x20\x20\x20\x20\x4C\x32\x20\x20\x20\x20\x20\x20\x50\x39"
    "\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20\x07\x00\x00\x00"
    "\xA0\x3F\x00\x00\x20\xC0\x00\x00\x70\x40\x00\x00\x00\x00",
    58);

// struct.pack('<i',1) + b'OFI V2.0'.ljust(20) + bytes(28) + struct.pack('<ddd',7,8,9) +
// struct.pack('<ff',0.5,12) + bytes(12) + struct.pack('<f',-1.25) + bytes(32)
const std::string kOfiHeader(
    "\x01\x00\x00\x00\x4F\x46\x49\x20\x56\x32\x2E\x30\x20\x20\x20\x20\x20\x20\x20\x20\x20\x20"
    "\x20\x20\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x1C\x40\x00\x00\x00\x00\x00\x00"
    "\x20\x40\x00\x00\x00\x00\x00\x00\x22\x40\x00\x00\x00\x3F\x00\x00\x40\x41\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xA0\xBF\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00",
    132);

// A KFI header built from its parts: the first three axis floats and the height offset
// columns, everything else as this module writes it.
std::string kfiHeader(int32_t count, const char *magic, const char *offset, float a1, float a2,
                      float a3) {
    // The string starts as 64 blanks, so whatever is not overwritten below stays blank: byte 12,
    // bytes 22 and 23, and the eight name columns at 24 to 31. The numbers are copied in host byte
    // order, which matches the golden bytes only on a little-endian machine.
    std::string h(64, ' ');
    std::memcpy(&h[0], &count, 4);
    // Exactly 8 bytes are taken from magic and 9 from offset, without their terminators. A shorter
    // offset literal would be read past its end, so the callers pad theirs with blanks, as in "
    // -5.250".
    std::memcpy(&h[4], magic, 8);
    std::memcpy(&h[13], offset, 9);
    std::memset(&h[32], 0, 20);
    std::memcpy(&h[52], &a1, 4);
    std::memcpy(&h[56], &a2, 4);
    std::memcpy(&h[60], &a3, 4);
    return h;
}

// A KFI data record with both coordinates and a height, stored as given.
std::string kfiRecord(double first, double second, float height) {
    // Name and code stay zero bytes rather than blanks. This is also how the record layer leaves
    // fields that were never set, so a record made here can be compared whole with one written
    // through boKfiFileAppend.
    std::string r(64, '\0');
    // 0x1C has three bits set, for the three values stored here; the golden record 0x3F has six,
    // as it also carries a name, a code and an extra value. Without its bit a value in the record
    // counts as absent.
    int32_t flags = 0x1C;
    std::memcpy(&r[0], &flags, 4);
    // The two doubles go in by position, not as x and y. The first axis float of the header
    // decides which is which: with 2.1 the value at 32 is y, with -1.3 it is x.
    std::memcpy(&r[32], &first, 8);
    std::memcpy(&r[40], &second, 8);
    std::memcpy(&r[48], &height, 4);
    return r;
}

}  // namespace

// Writes one full and one sparse record and compares the header and the full record with bytes
// that were not produced by this code. A round trip alone would miss an error made the same way in
// writing and reading.
TEST_F(FamilyTest, KfiRecordsMatchGoldenBytes) {
    const std::string file = path("g.kfi");
    KfiFile *kfi = pKfiFileOpen(file.c_str(), kKfiModeCreate);
    ASSERT_NE(kfi, nullptr);
    // Layout 3 ends up as the tenths of the first axis float. With the default order, y first,
    // that float becomes 2.3, the 33 33 13 40 at byte 52 of the golden header.
    vKfiSetNameLayout(kfi, 3);
    // The setters take Latin-1 text and the file holds cp865, so 0xC5 here must appear as 0x8F in
    // the header. In the record 0xE6 becomes 0x91 and 0xD8 becomes 0x9D.
    vKfiSetCoordSysName(kfi, "NGO\xC5");
    vKfiSetHeightOffset(kfi, 100.5);
    vKfiFileNewRecord(kfi);
    // Arguments are x then y, but the default axes store y first: 200.5 lands at byte 32 and
    // 100.25 at byte 40.
    boKfiSetXY(kfi, 100.25, 200.5);
    boKfiSetHeight(kfi, 12.75);
    boKfiSetCode(kfi, "K\xE6");
    boKfiSetPointName(kfi, "AB    12    P\xD8");
    boKfiSetExtra(kfi, 1, 1.5);
    ASSERT_TRUE(boKfiFileAppend(kfi));
    // The second record makes the header count 2, as the golden header has it. Its own bytes are
    // covered only by the total size below.
    vKfiFileNewRecord(kfi);
    boKfiSetXY(kfi, 1, 2);
    ASSERT_TRUE(boKfiFileAppend(kfi));
    vKfiFileClose(kfi);

    const std::string bytes = readFile(file);
    ASSERT_EQ(bytes.size(), 3u * 64);
    EXPECT_EQ(bytes.substr(0, 64), kKfiHeader);
    EXPECT_EQ(bytes.substr(64, 64), kKfiRecord);
}

// Checks the fixed layouts of the two sister formats, 58 bytes a record for CFI and 132 for OFI,
// and then reads the OFI file back through a new handle.
TEST_F(FamilyTest, CfiAndOfiRecordsMatchGoldenBytes) {
    const std::string cfiPath = path("g.cfi");
    CfiFile *cfi = pCfiFileOpen(cfiPath.c_str(), kKfiModeCreate);
    ASSERT_NE(cfi, nullptr);
    // The order of the arguments differs from the order in the record: the code K1 is stored
    // first, then the line id, then the name with its leading blanks kept. The type is stored as
    // the short 5, -24.5 as the first float and the whole number 1 as the fourth.
    ASSERT_TRUE(boCfiFileAppendRecord(cfi, "L\xF8", "            :1", "K1", kCfiArcRadius, -24.5,
                                      0, 1, 0));
    // The last argument, 3.75, goes into the third float and the whole number 0 into the fourth.
    // The empty code leaves its field blank and the lowest flag bit clear, which is why the flags
    // are 0x7E.
    ASSERT_TRUE(boCfiFileAppendRecord(cfi, "L2", "P9", "", kCfiValues, 1.25, -2.5, 0, 3.75));
    vCfiFileClose(cfi);
    const std::string bytes = readFile(cfiPath);
    ASSERT_EQ(bytes.size(), 3u * 58);
    EXPECT_EQ(bytes.substr(0, 58), kCfiHeader);
    EXPECT_EQ(bytes.substr(58, 58), kCfiArcRecord);
    EXPECT_EQ(bytes.substr(116, 58), kCfiValuesRecord);

    const std::string ofiPath = path("g.ofi");
    OfiFile *ofi = pOfiRecFileOpen(ofiPath.c_str(), kKfiModeCreate, -1, 1);
    ASSERT_NE(ofi, nullptr);
    // The header fields are set straight on the open handle and reach the file by the time it is
    // closed. The whole numbers are stored as doubles from byte 52, while wholeNumber80 is stored
    // as a float.
    ofi->wholeNumbers[0] = 7;
    ofi->wholeNumbers[1] = 8;
    ofi->wholeNumbers[2] = 9;
    ofi->value76 = 0.5f;
    ofi->wholeNumber80 = 12;
    ofi->value96 = -1.25f;
    unsigned char record[kOfiRecordSize];
    // Each byte holds its own position, 0 to 131, so a shifted, swapped or lost byte shows up in
    // the comparison.
    for (int i = 0; i < kOfiRecordSize; ++i) record[i] = static_cast<unsigned char>(i);
    ASSERT_TRUE(boOfiWriteRecord(ofi, 0, record));
    vOfiRecFileClose(ofi);
    const std::string ofiBytes = readFile(ofiPath);
    ASSERT_EQ(ofiBytes.size(), 2u * 132);
    EXPECT_EQ(ofiBytes.substr(0, 132), kOfiHeader);
    EXPECT_EQ(ofiBytes.substr(132), std::string(reinterpret_cast<char *>(record), 132));

    // Read back: the header fields and the whole record.
    ofi = pOfiRecFileOpen(ofiPath.c_str(), kKfiModeRead, -1, 1);
    ASSERT_NE(ofi, nullptr);
    EXPECT_EQ(iOfiGetCount(ofi), 1);
    EXPECT_EQ(ofi->wholeNumbers[2], 9);
    EXPECT_EQ(ofi->value96, -1.25f);
    unsigned char back[kOfiRecordSize];
    ASSERT_TRUE(boOfiReadRecord(ofi, 0, back));
    EXPECT_EQ(std::memcmp(back, record, kOfiRecordSize), 0);
    // Records are numbered from 0, so index 1 equals the count and must be refused.
    EXPECT_FALSE(boOfiReadRecord(ofi, 1, back));
    vOfiRecFileClose(ofi);
}

// Covers what survives a write and a read: coordinates bit for bit, heights as far as a float can
// hold them, and texts cut to the width of their fields. It also walks the file to its end and
// rewinds it.
TEST_F(FamilyTest, KfiRoundTripKeepsDoublesExactAndFloatsAsFloat32) {
    const std::string file = path("rt.kfi");
    struct Pt {
        double x, y, h;
        const char *name;
        const char *code;
    };
    // The values sit at the edges on purpose: coordinates with more digits than a float can hold,
    // a coordinate as small as 1e-300, Nordic letters, and a code of ten characters for a field of
    // eight.
    const Pt pts[] = {
        {6543210.123456789, 1234567.987654321, 123.456, "\xC6\xD8\xC5 x 12    \xE6\xF8\xE5", "ABCDEFGHIJ"},
        {-0.1, 1e-300, -99.99, "P1", "\xC5"},
    };
    KfiFile *kfi = pKfiFileOpen(file.c_str(), kKfiModeCreate);
    ASSERT_NE(kfi, nullptr);
    vKfiSetNameLayout(kfi, 3);
    for (const Pt &p : pts) {
        vKfiFileNewRecord(kfi);
        boKfiSetXY(kfi, p.x, p.y);
        boKfiSetHeight(kfi, p.h);
        boKfiSetCode(kfi, p.code);
        boKfiSetPointName(kfi, p.name);
        ASSERT_TRUE(boKfiFileAppend(kfi));
    }
    vKfiFileNewRecord(kfi);  // a record without coordinates, name or code
    ASSERT_TRUE(boKfiFileAppend(kfi));
    vKfiFileClose(kfi);

    kfi = pKfiFileOpen(file.c_str(), kKfiModeRead);
    ASSERT_NE(kfi, nullptr);
    // Opening for reading already makes the first record current, so the loop below reads first
    // and moves on afterwards. Calling boKfiFileNextRecord before the first read would skip a
    // point.
    EXPECT_EQ(iKfiGetNameLayout(kfi), 3);
    for (const Pt &p : pts) {
        double x = 0, y = 0, h = 0;
        ASSERT_TRUE(boKfiGetXY(kfi, &x, &y));
        EXPECT_EQ(x, p.x);
        EXPECT_EQ(y, p.y);
        ASSERT_TRUE(boKfiGetHeight(kfi, &h));
        // Stored as a float, read through its shortest decimal form: 123.456, not
        // 123.45600128173828.
        EXPECT_EQ(static_cast<float>(h), static_cast<float>(p.h));
        EXPECT_EQ(h, p.h);
        char name[21], code[9];
        ASSERT_TRUE(boKfiGetPointName(kfi, name));
        char expected[21];
        sStrCopyN(expected, p.name, sizeof expected);
        EXPECT_STREQ(name, sStrTrimRight(expected));
        ASSERT_TRUE(boKfiGetCode(kfi, code, sizeof code));
        // ABCDEFGHIJ comes back as ABCDEFGH: the record keeps eight characters of a code and the
        // rest is dropped without the append failing.
        EXPECT_EQ(std::string(code), std::string(p.code).substr(0, 8));
        boKfiFileNextRecord(kfi);
    }
    double x, y;
    char name[21];
    // The third record is now current. It exists, but its values were never set, so the getters
    // return false, and the name getter also empties the caller's buffer.
    EXPECT_FALSE(boKfiGetXY(kfi, &x, &y));
    EXPECT_FALSE(boKfiGetPointName(kfi, name));
    EXPECT_STREQ(name, "");
    // There is no fourth record, so the move fails and the file stands at its end until it is
    // rewound.
    EXPECT_FALSE(boKfiFileNextRecord(kfi));
    EXPECT_TRUE(boKfiFileAtEnd(kfi));
    ASSERT_TRUE(boKfiFileRewind(kfi));
    char dotted[kStrNameSize];
    ASSERT_TRUE(boKfiGetDottedName(kfi, dotted));
    // Layout 3 splits this name into columns 0 to 5, 6 to 11 and the rest. Trailing blanks of each
    // part are cut, a blank inside a part becomes an underscore, and the parts are joined by dots.
    EXPECT_STREQ(dotted, "\xC6\xD8\xC5_x.12.\xE6\xF8\xE5");
    vKfiFileClose(kfi);
}

// Writes ten records of various types, blanks the flags of the last one by hand, and checks which
// values the reader passes on for each type.
TEST_F(FamilyTest, CfiTypesReadBackByTheirRules) {
    const std::string file = path("t.cfi");
    CfiFile *cfi = pCfiFileOpen(file.c_str(), kKfiModeCreate);
    ASSERT_NE(cfi, nullptr);
    // The types 4 and 9 are written as they are but read back as 1. The type 5 comes twice so that
    // the whole number can be tried as both 0 and 1.
    const int written[] = {0, 1, 2, 3, 4, 5, 5, 7, 9, 1};
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(boCfiFileAppendRecord(cfi, "LINE\xD8", "N", i == 1 ? "" : "C", written[i],
                                          12.5, 2.5, i == 6, 4.5));
    }
    vCfiFileClose(cfi);
    // The last record loses its flags: an empty record.
    std::string bytes = readFile(file);
    // The header takes the place of one record, so record i starts at (i + 1) * 58 and the last
    // one, number 9, at 580. Only the four flag bytes are cleared; the text and numbers behind
    // them remain.
    std::memset(&bytes[10 * 58], 0, 4);
    writeFile(file, bytes);

    cfi = pCfiFileOpen(file.c_str(), kKfiModeRead);
    ASSERT_NE(cfi, nullptr);
    struct Expect {
        int type;
        double v1;
        int iv;
    };
    // All records were written with 12.5, yet only the types 5 and 7 give it back; types 0 to 3
    // give 0. The 99s of the last row are the caller's own start values, showing that an empty
    // record touches nothing.
    const Expect expected[] = {{0, 0, 0}, {1, 0, 0},      {2, 0, 0},   {3, 0, 0},
                               {1, 0, 0}, {5, 12.5, 0},   {5, 12.5, 1}, {7, 12.5, 0},
                               {1, 0, 0}, {kCfiEmpty, 99, 99}};
    for (int i = 0; i < 10; ++i) {
        char id[9] = "-", name[21] = "-", code[9] = "-";
        int type = 99, iv = 99;
        double v1 = 99, v2 = 99, v3 = 99;
        // An empty record still returns 1, because it was found and read. Callers must look at the
        // type to tell it from one with content; 0 means that the index is out of range, as
        // checked after the loop.
        ASSERT_EQ(iCfiFileReadRecord(cfi, i, id, name, code, &type, &v1, &v2, &iv, &v3), 1) << i;
        EXPECT_EQ(type, expected[i].type) << i;
        EXPECT_EQ(v1, expected[i].v1) << i;
        EXPECT_EQ(iv, expected[i].iv) << i;
        if (type == kCfiEmpty) {
            EXPECT_STREQ(id, "-");  // left unchanged
            continue;
        }
        EXPECT_STREQ(id, "LINE\xD8");
        EXPECT_STREQ(name, "N");
        EXPECT_STREQ(code, i == 1 ? "" : "C");
        if (type == kCfiValues) {
            EXPECT_EQ(v2, 2.5);
            EXPECT_EQ(v3, 4.5);
        }
    }
    char id[9], name[21], code[9];
    int type, iv;
    double v1, v2, v3;
    EXPECT_EQ(iCfiFileReadRecord(cfi, 10, id, name, code, &type, &v1, &v2, &iv, &v3), 0);
    EXPECT_EQ(iCfiFileReadRecord(cfi, -1, id, name, code, &type, &v1, &v2, &iv, &v3), 0);
    vCfiFileClose(cfi);
}

// Goes through the header rules one at a time: the packed first axis float, the text of the height
// offset, the range in which an offset is written, and the magics each kind of file accepts.
TEST_F(FamilyTest, KfiHeaderFieldsAreReadByTheirRules) {
    struct Case {
        float a1;
        const char *offset;
        int axis, sign, layout;
        double heightOffset;
    };
    // The axis float packs three things: its sign is the direction, its whole part the axis and
    // its tenths the name layout. So -1.2 means axis 1, sign -1 and layout 2. The tenths need
    // rounding, since neither 2.3 nor -1.2 is exact as a float.
    const Case cases[] = {
        {2.3f, "         ", 2, 1, 3, 0.0},
        {-1.2f, "   -5.250", 1, -1, 2, -5.25},
        {2.1f, "    0.050", 2, 1, 1, 0.0},   // below 0.1: no offset
        {2.1f, "  abc    ", 2, 1, 1, 0.0},
        {2.1f, " 9999.000", 2, 1, 1, 0.0},   // not below 9999
    };
    const std::string file = path("h.kfi");
    for (const Case &c : cases) {
        writeFile(file, kfiHeader(0, "KFI V2.0", c.offset, c.a1, 1.0f, 3.0f));
        KfiFile *kfi = pKfiRecFileOpen(file.c_str(), kKfiModeRead, -1, 1);
        ASSERT_NE(kfi, nullptr) << c.a1;
        int a1, a2, a3, s1, s2, s3;
        vKfiGetAxisOrder(kfi, &a1, &a2, &a3);
        vKfiGetAxisSigns(kfi, &s1, &s2, &s3);
        EXPECT_EQ(a1, c.axis) << c.a1;
        EXPECT_EQ(s1, c.sign) << c.a1;
        EXPECT_EQ(iKfiGetNameLayout(kfi), c.layout) << c.a1;
        EXPECT_EQ(dKfiGetHeightOffset(kfi), c.heightOffset) << c.offset;
        vKfiRecFileClose(kfi);
    }

    // The offset is written only inside its range.
    KfiFile *kfi = pKfiFileOpen(file.c_str(), kKfiModeCreate);
    // 0.05 lies below the smallest offset that counts, so the field stays blank instead of holding
    // a number that the reader would ignore.
    vKfiSetHeightOffset(kfi, 0.05);
    vKfiFileClose(kfi);
    EXPECT_EQ(readFile(file).substr(13, 9), "         ");

    // Foreign magics fail with errno 4001; the old magic and a blank CFI magic pass.
    writeFile(file, kfiHeader(0, "KFI V1.0", "         ", 2.1f, 1, 3));
    // Cleared first so that the value checked below can only come from this open.
    errno = 0;
    EXPECT_EQ(pKfiFileOpen(file.c_str(), kKfiModeRead), nullptr);
    EXPECT_EQ(errno, kKfiErrBadMagic);
    writeFile(file, kfiHeader(0, "HLK 1.00", "         ", 2.1f, 1, 3));
    kfi = pKfiFileOpen(file.c_str(), kKfiModeRead);
    EXPECT_NE(kfi, nullptr);
    vKfiFileClose(kfi);
    const std::string cfiFile = path("h.cfi");
    writeFile(cfiFile, std::string(4, '\0') + std::string(20, ' ') + std::string(34, '\0'));
    CfiFile *cfi = pCfiFileOpen(cfiFile.c_str(), kKfiModeRead);
    EXPECT_NE(cfi, nullptr);
    vCfiFileClose(cfi);
    // The file has the full 58 bytes of a CFI header, so its length cannot be the reason for the
    // refusal; only the OFI magic can.
    writeFile(cfiFile, std::string(4, '\0') + "OFI V2.0" + std::string(12, ' ') + std::string(34, '\0'));
    EXPECT_EQ(pCfiFileOpen(cfiFile.c_str(), kKfiModeRead), nullptr);
}

// Tells the stored values apart from the true ones. The plain getters only put the axes in order,
// while the true ones also apply the signs and, for the height, the offset.
TEST_F(FamilyTest, KfiTrueCoordinatesApplyAxisSignsAndHeightOffset) {
    const std::string file = path("s.kfi");
    // x first with sign -1 and name layout 3, y second, height sign -1, offset 10.
    writeFile(file, kfiHeader(1, "KFI V2.0", "   10.000", -1.3f, 2.0f, -3.0f) +
                        kfiRecord(5.0, 7.0, 2.5f));
    KfiFile *kfi = pKfiFileOpen(file.c_str(), kKfiModeRead);
    ASSERT_NE(kfi, nullptr);
    double x, y, h;
    ASSERT_TRUE(boKfiGetXY(kfi, &x, &y));
    EXPECT_EQ(x, 5.0);
    EXPECT_EQ(y, 7.0);
    ASSERT_TRUE(boKfiGetTrueXY(kfi, &x, &y));
    EXPECT_EQ(x, -5.0);
    EXPECT_EQ(y, 7.0);
    ASSERT_TRUE(boKfiGetTrueHeight(kfi, &h));
    // The sign is applied before the offset: -1 * 2.5 + 10 = 7.5. The other order would give
    // -12.5.
    EXPECT_EQ(h, 7.5);
    // The true setters store what the true getters give back.
    vKfiFileNewRecord(kfi);
    boKfiSetTrueXY(kfi, 1.5, -2.5);
    boKfiSetTrueHeight(kfi, 20.0);
    ASSERT_TRUE(boKfiGetTrueXY(kfi, &x, &y));
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, -2.5);
    ASSERT_TRUE(boKfiGetTrueHeight(kfi, &h));
    EXPECT_EQ(h, 20.0);
    vKfiFileClose(kfi);

    // The default axes store y first; x = 100, y = 200 gives 200 at 32 and 100 at 40.
    kfi = pKfiFileOpen(file.c_str(), kKfiModeCreate);
    vKfiFileNewRecord(kfi);
    boKfiSetXY(kfi, 100, 200);
    ASSERT_TRUE(boKfiFileAppend(kfi));
    vKfiFileClose(kfi);
    const std::string bytes = readFile(file);
    double first, second;
    std::memcpy(&first, &bytes[64 + 32], 8);
    std::memcpy(&second, &bytes[64 + 40], 8);
    EXPECT_EQ(first, 200.0);
    EXPECT_EQ(second, 100.0);
}

// Closing may delete or rewrite a file, so the contents on disk are compared before and after for
// new, empty, miscounted and too short files.
TEST_F(FamilyTest, KfiClosingRemovesOnlyEmptyFilesThisEngineCreated) {
    // Made and left empty: the CFI goes, the KFI stays as its header.
    const std::string cfiFile = path("e.cfi"), kfiFile = path("e.kfi");
    vCfiFileClose(pCfiFileOpen(cfiFile.c_str(), kKfiModeCreate));
    EXPECT_FALSE(exists("e.cfi"));
    vKfiFileClose(pKfiFileOpen(kfiFile.c_str(), kKfiModeCreate));
    EXPECT_EQ(readFile(kfiFile).size(), 64u);

    // An existing empty CFI opened for reading stays, byte for byte.
    writeFile(cfiFile, kCfiHeader.substr(4).insert(0, std::string(4, '\0')));
    const std::string before = readFile(cfiFile);
    vCfiFileClose(pCfiFileOpen(cfiFile.c_str(), kKfiModeRead));
    ASSERT_TRUE(exists("e.cfi"));
    EXPECT_EQ(readFile(cfiFile), before);

    // Neither is a KFI whose header claims more records than it holds: the count is cut
    // on reading and the file is not rewritten.
    writeFile(kfiFile, kfiHeader(5, "KFI V2.0", "         ", 2.1f, 1, 3) + kfiRecord(1, 2, 3));
    const std::string kfiBefore = readFile(kfiFile);
    KfiFile *kfi = pKfiFileOpen(kfiFile.c_str(), kKfiModeRead);
    ASSERT_NE(kfi, nullptr);
    // The file is 128 bytes long: one header and one record of 64 bytes each. The size therefore
    // overrules the 5 in the header.
    EXPECT_EQ(kfi->count, 1);
    EXPECT_FALSE(boKfiFileNextRecord(kfi));
    vKfiFileClose(kfi);
    EXPECT_EQ(readFile(kfiFile), kfiBefore);

    // A file of less than one header opens for neither kind.
    writeFile(kfiFile, "KFI");
    EXPECT_EQ(pKfiFileOpen(kfiFile.c_str(), kKfiModeRead), nullptr);
}

// Loads an index by point name and checks repeated names, a missing height, a point without
// coordinates and the bounding box.
TEST_F(FamilyTest, KfiPointIndexFindsFirstOfARepeatedName) {
    const std::string file = path("i.kfi");
    KfiFile *kfi = pKfiFileOpen(file.c_str(), kKfiModeCreate);
    const struct {
        const char *name;
        double x, y;
        bool height;
    } pts[] = {{"A", 1, 2, true}, {"B", 5, -3, false}, {"A", 9, 9, true}};
    for (const auto &p : pts) {
        vKfiFileNewRecord(kfi);
        boKfiSetXY(kfi, p.x, p.y);
        // vKfiFileNewRecord clears the record, so B does not inherit the height of the A before
        // it.
        if (p.height) boKfiSetHeight(kfi, 4);
        boKfiSetPointName(kfi, p.name);
        boKfiSetCode(kfi, "C");
        boKfiFileAppend(kfi);
    }
    vKfiFileNewRecord(kfi);  // no coordinates: not indexed
    boKfiSetPointName(kfi, "Z");
    boKfiFileAppend(kfi);
    vKfiFileClose(kfi);

    kfi = pKfiFileOpen(file.c_str(), kKfiModeRead);
    KfiPointIndex *index = pKfiPointIndexLoad(kfi);
    ASSERT_NE(index, nullptr);
    // Both points named A are in the index and counted, though a lookup returns only the first, at
    // (1, 2). Z is left out as it has no coordinates.
    EXPECT_EQ(index->points.count, 3);
    double x, y, h;
    char code[9];
    ASSERT_TRUE(boKfiPointIndexGet(index, "A", &x, &y, &h, code, sizeof code));
    EXPECT_EQ(x, 1);
    EXPECT_EQ(h, 4);
    EXPECT_STREQ(code, "C");
    ASSERT_TRUE(boKfiPointIndexGet(index, "B", &x, &y, &h, nullptr, 0));
    // A missing height does not make the lookup fail; it is reported as -99999, which callers must
    // test for before using the value. The call also shows that the code may be left out by
    // passing null and size 0.
    EXPECT_EQ(h, -99999.0);
    EXPECT_FALSE(boKfiPointIndexGet(index, "Z", &x, &y, &h, nullptr, 0));
    // The box is 0.2 wider than the points: x runs from 1 to 9 and gives 0.8 and 9.2, and the
    // lowest y, -3, gives -3.2.
    EXPECT_DOUBLE_EQ(index->box.xmin, 0.8);
    EXPECT_DOUBLE_EQ(index->box.ymin, -3.2);
    EXPECT_DOUBLE_EQ(index->box.xmax, 9.2);
    vKfiPointIndexFree(index);
    vKfiFileClose(kfi);
}

// A file opened for reading and writing keeps its header fields: the carried 16 bytes
// and float, the coordinate-system name, the height offset and the axis floats are
// written back as read, only the count and the magic are new. Golden header:
// struct.pack('<i',2) + b'KFI V2.0' + b' ' + b'   -5.250' + b'  ' +
// '\u00c6SYS'.encode('cp865').ljust(8) + bytes(range(1,17)) + struct.pack('<f',0.75) +
// struct.pack('<fff',-1.3,2,-3)
TEST_F(FamilyTest, KfiHeaderIsCarriedThroughAnUpdate) {
    const std::string kRewritten(
        "\x02\x00\x00\x00\x4B\x46\x49\x20\x56\x32\x2E\x30\x20\x20\x20\x20\x2D\x35\x2E\x32\x35\x30"
        "\x20\x20\x92\x53\x59\x53\x20\x20\x20\x20\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C"
        "\x0D\x0E\x0F\x10\x00\x00\x40\x3F\x66\x66\xA6\xBF\x00\x00\x00\x40\x00\x00\x40\xC0",
        64);
    // The file on disk is to differ from the expected result only in the low byte of the count and
    // in the magic. Any other byte that changes in the update then makes the final comparison
    // fail.
    std::string header = kRewritten;
    header[0] = 1;
    std::memcpy(&header[4], "HLK 1.00", 8);
    const std::string file = path("u.kfi");
    writeFile(file, header + kfiRecord(5.0, 7.0, 2.5f));

    KfiFile *kfi = pKfiFileOpen(file.c_str(), kRecFileReadWrite);
    ASSERT_NE(kfi, nullptr);
    char cs[9];
    ASSERT_TRUE(boKfiGetCoordSysName(kfi, cs));
    EXPECT_STREQ(cs, "\xC6SYS");
    EXPECT_EQ(dKfiGetHeightOffset(kfi), -5.25);
    // The file's first axis is x: a new record stores x first.
    vKfiFileNewRecord(kfi);
    boKfiSetXY(kfi, 1, 2);
    // The height sign of this file is -1 and its offset -5.25, but the plain setter ignores both:
    // 2.5 is stored as 2.5.
    boKfiSetHeight(kfi, 2.5);
    ASSERT_TRUE(boKfiFileAppend(kfi));
    vKfiFileClose(kfi);
    // The old record must come through untouched and the new one stand after it, with the unset
    // name and code as zero bytes.
    EXPECT_EQ(readFile(file),
              kRewritten + kfiRecord(5.0, 7.0, 2.5f) + kfiRecord(1.0, 2.0, 2.5f));
}

// Opening for reading and writing makes a missing file new with the default header, but
// an existing file that will not open (here: a window beyond the record file's limit)
// is refused and left as it was, never emptied.
TEST_F(FamilyTest, KfiReadWriteOpenMakesOnlyMissingFiles) {
    const std::string file = path("rw.kfi");
    KfiFile *kfi = pKfiRecFileOpen(file.c_str(), kRecFileReadWrite, -1, 1);
    ASSERT_NE(kfi, nullptr);
    int a1, a2, a3;
    vKfiGetAxisOrder(kfi, &a1, &a2, &a3);
    // Packs the three axes into one number: 213 means y first, then x, then height.
    EXPECT_EQ(a1 * 100 + a2 * 10 + a3, 213);
    EXPECT_EQ(iKfiGetNameLayout(kfi), 1);
    vKfiRecFileClose(kfi);
    EXPECT_EQ(readFile(file).size(), 64u);

    writeFile(file, kfiHeader(1, "KFI V2.0", "         ", 2.1f, 1, 3) + kfiRecord(1, 2, 3));
    const std::string before = readFile(file);
    // A window start of 1000 makes the open fail although the file itself is sound. If the code
    // took every failure for a missing file, it would create a new one here and lose the record.
    EXPECT_EQ(pKfiRecFileOpen(file.c_str(), kRecFileReadWrite, 1000, 1), nullptr);
    EXPECT_EQ(readFile(file), before);
    const std::string cfiFile = path("rw.cfi");
    writeFile(cfiFile, kCfiHeader);
    EXPECT_EQ(pCfiRecFileOpen(cfiFile.c_str(), kRecFileReadWrite, 1000, 1), nullptr);
    EXPECT_EQ(readFile(cfiFile), kCfiHeader);
}
