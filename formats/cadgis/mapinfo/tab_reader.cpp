// The native-table reader. The .id drives the reading: its n-th entry names the .map
// object of row n, whose attributes are record n of the .dat. Every address, count and
// size taken from the files is checked against what they hold before it is used; an
// object that fails a check, or whose bytes run out, is left out and counted, so that
// one damaged object costs that object only.
//
// .map objects (after the type byte and the row id; "coordinate" is an int16 pair added
// to a centre in compressed types, an int32 pair otherwise):
//   1, 2    point        coordinate (block centre)
//   4, 5    line         two coordinates (block centre)
//   7, 8    polyline     polyline header
//   10, 11  arc          int16 start and end angle (tenths of a degree), the two corners
//                        of the ellipse's rectangle (block centre)
//   13, 14  region       polyline header with sections
//   16, 17  text         int32 string address, int16 length, int16 justification, int16
//                        angle (tenths), int16 font style, 6 colour bytes, the end of the
//                        label line (block centre), the height (int16 compressed, else
//                        int32), a font byte, the two corners of the rotated text box
//                        (block centre)
//   25, 26  ellipse      the two corners of its rectangle (block centre)
//   37, 38  multiple polyline, 46, 47 large region, 49, 50 large multiple polyline:
//                        polyline header with sections
// Polyline header: int32 coordinate address, int32 data size (top bit a flag), int16
// section count (not for 7, 8), the label point, for compressed types the object centre
// (two int32, base of every other coordinate of the object), the bounding rectangle.
// Section headers at the coordinate address: vertex count (int16, int32 in the large
// types), hole count (int16), the section's rectangle, int32 data offset; then the
// vertices of all sections. A section's first vertex is (offset - sections x H) / 8,
// with H = 24 (28 in the large types) whether the data are compressed or not.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <sys/stat.h>
#include <unordered_set>

#include <fmt/format.h>

#include "base/geom/geom.h"
#include "base/num.h"
#include "base/path.h"
#include "base/str.h"
#include "formats/cadgis/common/mapinfo_helpers.h"
#include "formats/cadgis/common/rings.h"
#include "formats/cadgis/mapinfo/mapinfo.h"

namespace {

constexpr int kHeaderAt = 256;
constexpr int kHeaderSize = 256;
constexpr int kCoordBlockData = 8;  // a coordinate block's data begin here
constexpr int kMinBlockSize = 16;
constexpr int kMaxTextBytes = 1023;
constexpr int kTabLineSize = 200;  // 199 characters of a .tab line
constexpr size_t kMaxFieldName = 99;
constexpr size_t kMaxValue = 255;
// Room taken ahead for the counts of one object at most: counts only bounded by the
// file's size could ask for several times its size; longer lists grow as they are read.
constexpr int64_t kMaxReserve = 1 << 16;

int64_t fileSize(FILE *f) {
    struct stat st;
    if (!f || fstat(fileno(f), &st) != 0) return 0;
    return static_cast<int64_t>(st.st_size);
}

// n bytes at offset into buf; what the file does not hold reads as zeros. The number of
// bytes the file held.
size_t readAt(FILE *f, int64_t offset, unsigned char *buf, size_t n) {
    std::memset(buf, 0, n);
    if (offset < 0 || std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) return 0;
    return uPathReadNoted(f, buf, n);
}

int32_t le32(const unsigned char *p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

int16_t le16(const unsigned char *p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

double leF64(const unsigned char *p) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

bool compressed(int type) {
    return type % 3 == 1;
}

bool largeForm(int type) {
    return type == 46 || type == 47 || type == 49 || type == 50;
}

int kindOf(int type) {
    switch (type) {
    case 1: case 2:
        return kKindPoint;
    case 4: case 5: case 7: case 8: case 10: case 11: case 25: case 26: case 37: case 38: case 49: case 50:
        return kKindLine;
    case 13: case 14: case 46: case 47:
        return kKindPolygon;
    case 16: case 17:
        return kKindText;
    default:
        return -1;
    }
}

bool equalNoCase(const char *a, const char *b) {
    return iStrCmpNoCase(a, b) == 0;
}

Rect2d ordered(Point2d a, Point2d b) {
    return Rect2d{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// A float with every digit it holds: the shortest text that reads back as the value, in
// fixed notation with at least three decimals (or, for values too large or too small to
// write so in a few dozen characters, in exponent form).
std::string floatText(double v) {
    if (!std::isfinite(v)) return "";
    char text[400];
    auto res = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
    std::string out(text, res.ec == std::errc() ? res.ptr : text);
    if (out.empty() || out.size() > 40) {
        res = std::to_chars(text, text + sizeof text, v);
        return std::string(text, res.ptr);
    }
    const size_t point = out.find('.');
    const size_t decimals = point == std::string::npos ? 0 : out.size() - point - 1;
    if (point == std::string::npos) out += '.';
    if (decimals < 3) out.append(3 - decimals, '0');
    return out;
}

// A date as stored (int16 year, byte month, byte day): YYYYMMDD; "" for a date of zeros
// or one that is no date.
std::string dateText(const unsigned char *p) {
    const int year = le16(p);
    const int month = p[2];
    const int day = p[3];
    if (year <= 0 || month < 1 || month > 12 || day < 1 || day > 31) return "";
    return fmt::format("{:04d}{:02d}{:02d}", year, month, day);
}

// A time as stored (milliseconds since midnight): hhmmssmmm; "" for -1 (no value) and
// for what is no time of a day.
std::string timeText(int32_t ms) {
    if (ms < 0 || ms >= 24 * 3600 * 1000) return "";
    return fmt::format("{:02d}{:02d}{:02d}{:03d}", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
}

// Reading the .map through its blocks.
class MapBytes {
public:
    explicit MapBytes(MapInfoTabReader &r) : r_(r) {}

    // Positions the reading at address; its block becomes the current one.
    void seek(int64_t address) {
        r_.shortRead = false;
        visited_.clear();
        const int64_t size = r_.header.blockSize;
        if (address <= 0 || address >= r_.mapSize) {
            r_.shortRead = true;
            return;
        }
        load(address / size);
        r_.position = static_cast<int>(address % size);
        if (r_.position == 0) r_.position = kCoordBlockData;
    }

    int byte() {
        if (r_.shortRead) return 0;
        if (r_.position >= r_.header.blockSize && !nextBlock()) return 0;
        return r_.block[static_cast<size_t>(r_.position++)];
    }

    // int16 values and single bytes run across into the next coordinate block.
    int16_t int16() {
        // A braced list takes the bytes in order.
        const unsigned char b[2] = {static_cast<unsigned char>(byte()), static_cast<unsigned char>(byte())};
        return r_.shortRead ? 0 : le16(b);
    }

    // An int32 that does not fit in the rest of the block starts in the next one.
    int32_t int32() {
        if (r_.shortRead) return 0;
        if (r_.position + 4 > r_.header.blockSize && !nextBlock()) return 0;
        const unsigned char b[4] = {static_cast<unsigned char>(byte()), static_cast<unsigned char>(byte()),
                                    static_cast<unsigned char>(byte()), static_cast<unsigned char>(byte())};
        return r_.shortRead ? 0 : le32(b);
    }

    // A coordinate: an int16 pair added to the base when packed, else an int32 pair;
    // in map units.
    Point2d coordinate(bool packed, int64_t baseX, int64_t baseY) {
        int64_t x = 0;
        int64_t y = 0;
        if (packed) {
            x = baseX + int16();
            y = baseY + int16();
        } else {
            x = int32();
            y = int32();
        }
        Point2d p{};
        vMapInfoTabToMap(&r_.header, x, y, &p.x, &p.y);
        return p;
    }

private:
    void load(int64_t index) {
        visited_.insert(index);
        if (index == r_.blockIndex) return;
        const size_t size = static_cast<size_t>(r_.header.blockSize);
        r_.block.resize(size);
        readAt(r_.map, index * r_.header.blockSize, r_.block.data(), size);
        r_.blockIndex = index;
        r_.blockType = r_.block[0];
        r_.nextBlock = 0;
        if (r_.blockType == 2) {
            r_.blockCentreX = le32(&r_.block[4]);
            r_.blockCentreY = le32(&r_.block[8]);
        } else if (r_.blockType == 3) {
            r_.nextBlock = le32(&r_.block[4]);
        }
    }

    // Moves on to the current block's next coordinate block: false (a short read) at the
    // chain's end, outside the file, and where the chain comes back to a block it met.
    bool nextBlock() {
        const int64_t next = r_.nextBlock;
        const int64_t index = next / r_.header.blockSize;
        if (next <= 0 || next >= r_.mapSize || visited_.count(index)) {
            r_.shortRead = true;
            return false;
        }
        load(index);
        r_.position = kCoordBlockData;
        return true;
    }

    MapInfoTabReader &r_;
    std::unordered_set<int64_t> visited_;
};

void damage(MapInfoTabReader &r, const std::string &why) {
    if (r.damaged++ == 0) r.firstDamage = why;
}

// The sections and vertices of a polyline-header object; false when they do not fit
// what the object and the file hold.
bool readPoly(MapInfoTabReader &r, MapBytes &in) {
    const int type = r.type;
    const bool packed = compressed(type);
    const std::string at = fmt::format("row {} (object type {})", r.rowNumber, type);
    const int64_t address = in.int32();
    const int64_t size = static_cast<uint32_t>(in.int32()) & 0x7FFFFFFFu;
    const bool single = type == 7 || type == 8;
    const int64_t sections = single ? 1 : in.int16();
    in.coordinate(packed, 0, 0);  // the label point
    int64_t centreX = 0;
    int64_t centreY = 0;
    if (packed) {
        centreX = in.int32();
        centreY = in.int32();
    }
    const Point2d a = in.coordinate(packed, centreX, centreY);
    const Point2d b = in.coordinate(packed, centreX, centreY);
    r.bounds = ordered(a, b);
    if (r.shortRead) {
        damage(r, at + " ends before its header does");
        return false;
    }
    const int64_t vertexBytes = packed ? 4 : 8;
    if (size > r.mapSize) {
        damage(r, fmt::format("{} claims {} bytes of coordinates, more than the file holds", at, size));
        return false;
    }
    if (sections <= 0) return true;
    if (single) {
        const int64_t n = size / vertexBytes;
        in.seek(address);
        r.vertices.reserve(static_cast<size_t>(std::min<int64_t>(n, kMaxReserve)));
        for (int64_t i = 0; i < n && !r.shortRead; ++i) r.vertices.push_back(in.coordinate(packed, centreX, centreY));
        r.sections.push_back(TabSection{n, 0, 0});
    } else {
        const bool large = largeForm(type);
        const int64_t headerBytes = (large ? 4 : 2) + 2 + 2 * vertexBytes + 4;
        if (sections * headerBytes > size) {
            damage(r, fmt::format("{} claims {} sections, more than its {} bytes hold", at, sections, size));
            return false;
        }
        in.seek(address);
        int64_t total = 0;
        r.sections.reserve(static_cast<size_t>(std::min<int64_t>(sections, kMaxReserve)));
        for (int64_t s = 0; s < sections; ++s) {
            const int64_t count = large ? in.int32() : in.int16();
            const int32_t holes = in.int16();
            in.coordinate(packed, 0, 0);
            in.coordinate(packed, 0, 0);
            const int64_t offset = in.int32();
            // The offsets count as though the headers were uncompressed.
            const int64_t first = (offset - sections * (large ? 28 : 24)) / 8;
            if (count < 0) {
                damage(r, fmt::format("{} has a section of {} vertices", at, count));
                return false;
            }
            total += count;
            r.sections.push_back(TabSection{count, holes, first});
        }
        if (total * vertexBytes > size - sections * headerBytes) {
            damage(r, fmt::format("{} claims {} vertices, more than its {} bytes hold", at, total, size));
            return false;
        }
        for (const TabSection &s : r.sections) {
            if (s.first < 0 || s.first + s.count > total) {
                damage(r, fmt::format("{} has a section outside its {} vertices", at, total));
                return false;
            }
        }
        r.vertices.reserve(static_cast<size_t>(std::min<int64_t>(total, kMaxReserve)));
        for (int64_t i = 0; i < total && !r.shortRead; ++i)
            r.vertices.push_back(in.coordinate(packed, centreX, centreY));
    }
    if (r.shortRead) {
        damage(r, at + ": its coordinates end early");
        return false;
    }
    return true;
}

bool readText(MapInfoTabReader &r, MapBytes &in) {
    const bool packed = compressed(r.type);
    const int64_t address = in.int32();
    const int length = std::clamp<int>(in.int16(), 0, kMaxTextBytes);
    in.int16();  // justification
    r.textAngle = in.int16();
    in.int16();  // font style
    for (int i = 0; i < 6; ++i) in.byte();
    in.coordinate(packed, r.blockCentreX, r.blockCentreY);  // the end of the label line
    const double height = packed ? in.int16() : in.int32();
    in.byte();  // font
    const Point2d a = in.coordinate(packed, r.blockCentreX, r.blockCentreY);
    const Point2d b = in.coordinate(packed, r.blockCentreX, r.blockCentreY);
    if (r.shortRead) {
        damage(r, fmt::format("row {} (a text) ends before its header does", r.rowNumber));
        return false;
    }
    r.bounds = ordered(a, b);
    vMapInfoTabTextPosition(&r.bounds, std::fabs(height / r.header.scaleY), r.textAngle / 10.0, &r.at);
    r.text.clear();
    if (length > 0) {
        in.seek(address);
        for (int i = 0; i < length && !r.shortRead; ++i) r.text += static_cast<char>(in.byte());
        if (r.shortRead) {
            damage(r, fmt::format("row {}: the text runs past the file", r.rowNumber));
            return false;
        }
        r.text.resize(std::strlen(r.text.c_str()));
        r.text = r.charset.toAnsi(r.text);
    }
    return true;
}

// The current object's geometry, read at its address; false for a damaged object.
bool readObject(MapInfoTabReader &r, MapBytes &in) {
    const bool packed = compressed(r.type);
    const int64_t cx = r.blockCentreX;
    const int64_t cy = r.blockCentreY;
    switch (r.type) {
    case 1: case 2:
        r.at = in.coordinate(packed, cx, cy);
        break;
    case 4: case 5:
        r.vertices.push_back(in.coordinate(packed, cx, cy));
        r.vertices.push_back(in.coordinate(packed, cx, cy));
        r.sections.push_back(TabSection{2, 0, 0});
        r.bounds = ordered(r.vertices[0], r.vertices[1]);
        break;
    case 10: case 11: {
        const int start = in.int16();
        const int end = in.int16();
        vMapInfoTabArcAngles(r.header.quadrant, start, end, &r.startAngle, &r.endAngle);
        r.corners[0] = in.coordinate(packed, cx, cy);
        r.corners[1] = in.coordinate(packed, cx, cy);
        r.bounds = ordered(r.corners[0], r.corners[1]);
        break;
    }
    case 25: case 26:
        r.corners[0] = in.coordinate(packed, cx, cy);
        r.corners[1] = in.coordinate(packed, cx, cy);
        r.bounds = ordered(r.corners[0], r.corners[1]);
        break;
    case 16: case 17:
        return readText(r, in);
    default:
        return readPoly(r, in);
    }
    if (r.shortRead) {
        damage(r, fmt::format("row {} (object type {}) runs past the file", r.rowNumber, r.type));
        return false;
    }
    return true;
}

bool inReadExtent(const MapInfoTabReader &r) {
    const Rect2d &e = r.readExtent;
    switch (r.type) {
    case 1: case 2: case 16: case 17:
        return boGeoRectHasPoint(r.at.x, r.at.y, e);
    case 4: case 5:
        return boGeoRectHasPoint(r.vertices[0], e) || boGeoRectHasPoint(r.vertices[1], e);
    default:
        return kindOf(r.type) >= 0 && boGeoRectOverlaps(r.bounds, e);
    }
}

// ---- The table ------------------------------------------------------------------------

int fieldType(const char *word) {
    static const char *const words[] = {"CHAR", "INTEGER", "SMALLINT", "DECIMAL", "FLOAT",
                                        "DATE", "LOGICAL", "DATETIME", "TIME",    "LARGEINT"};
    for (int i = 0; i < 10; ++i)
        if (equalNoCase(word, words[i])) return i + 1;
    return kTabFieldUnknown;
}

// The name after a CHARSET word of the cursor's words, quotes removed; "" without one.
std::string charsetWord(char *cursor) {
    for (const char *w = sMapInfoNextToken(&cursor); *w; w = sMapInfoNextToken(&cursor)) {
        if (!equalNoCase(w, "CHARSET")) continue;
        std::string name = sMapInfoNextToken(&cursor);
        name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
        return name;
    }
    return "";
}

void readDefinition(MapInfoTabReader &r) {
    char line[kTabLineSize];
    bool inTable = false;
    while (boTextRdGetLine(r.tab, line, kTabLineSize)) {
        char *cursor = line;
        const char *first = sMapInfoNextToken(&cursor);
        if (equalNoCase(first, "!CHARSET")) {
            r.charset.set(sMapInfoNextToken(&cursor));
            continue;
        }
        const char *second = sMapInfoNextToken(&cursor);
        if (!inTable) {
            inTable = equalNoCase(first, "DEFINITION") && equalNoCase(second, "TABLE");
            continue;
        }
        if (equalNoCase(first, "TYPE")) {
            if (equalNoCase(second, "NATIVE")) r.tableType = kTabNative;
            if (equalNoCase(second, "LINKED")) r.tableType = kTabLinked;
            if (equalNoCase(second, "DBF")) r.tableType = kTabDbf;
            // "Type NATIVE Charset "WindowsLatin1"": the table's own character set.
            const std::string charset = charsetWord(cursor);
            if (!charset.empty()) r.charset.set(charset);
        } else if (equalNoCase(first, "FIELDS")) {
            const char *end = nullptr;
            const int n = iNumParseInt(second, &end);
            r.definitionFound = true;
            // The definition lines are read one by one: a count the file does not hold
            // allocates nothing.
            for (int i = 0; i < n && boTextRdGetLine(r.tab, line, kTabLineSize); ++i) {
                char *c = line;
                TabField f;
                f.name = r.charset.toAnsi(sMapInfoNextToken(&c));
                if (f.name.size() > kMaxFieldName) f.name.resize(kMaxFieldName);
                f.typeWord = sMapInfoNextToken(&c);
                f.type = fieldType(f.typeWord.c_str());
                r.fields.push_back(std::move(f));
            }
            r.namesLost = r.charset.lost();
            r.charset.decoder.resetLost();
            return;
        }
    }
}

void readDatHeader(MapInfoTabReader &r) {
    r.datAt = -1;  // the reads below move the file
    unsigned char head[32];
    readAt(r.dat, 0, head, sizeof head);
    r.datRecords = static_cast<uint32_t>(le32(head + 4));
    r.headerLength = static_cast<uint16_t>(le16(head + 8));
    r.recordLength = static_cast<uint16_t>(le16(head + 10));
    r.datFields = std::max(0, r.headerLength / 32 - 1);
    const int64_t n = static_cast<int64_t>(r.fields.size());
    r.widthsKnown = n > 0 && r.headerLength / 32 == n + 1 && r.headerLength <= r.datSize;
    if (!r.widthsKnown) return;
    std::vector<unsigned char> descriptors(static_cast<size_t>(32 * n));
    readAt(r.dat, 32, descriptors.data(), descriptors.size());
    int64_t sum = 1;
    for (int64_t i = 0; i < n; ++i) {
        r.fields[static_cast<size_t>(i)].width = descriptors[static_cast<size_t>(32 * i + 16)];
        sum += r.fields[static_cast<size_t>(i)].width;
    }
    // Widths that run past the record leave every value empty.
    r.widthsFit = sum <= r.recordLength;
}

// The current row's .dat record into r.record (zeros past the file's end): one read for
// its deletion flag and its fields. Rows come one after another, so the file is read on
// from where the last record left it, without a seek (a system call) for each. The
// number of bytes the file held.
size_t loadRecord(MapInfoTabReader &r, int64_t at) {
    if (r.recordRow == r.rowNumber) return r.recordGot;
    r.record.assign(static_cast<size_t>(r.recordLength), 0);
    const size_t got = at == r.datAt ? uPathReadNoted(r.dat, r.record.data(), r.record.size())
                                     : readAt(r.dat, at, r.record.data(), r.record.size());
    r.datAt = got == r.record.size() ? at + static_cast<int64_t>(got) : -1;
    r.recordRow = r.rowNumber;
    r.recordGot = got;
    return got;
}

void decodeRecord(MapInfoTabReader &r) {
    r.recordDecoded = true;
    for (TabField &f : r.fields) f.value.clear();
    if (r.tableType == kTabDbf || !r.widthsKnown || !r.widthsFit || r.rowNumber < 1) return;
    const int64_t at = r.headerLength + (r.rowNumber - 1) * r.recordLength;
    if (at + r.recordLength > r.datSize) {
        ++r.rowsPastDat;
        return;
    }
    if (loadRecord(r, at) != r.record.size()) return;
    size_t offset = 1;  // the deletion flag
    for (TabField &f : r.fields) {
        f.value = strMapInfoTabFieldValue(f.type, r.record.data() + offset, f.width);
        if (f.type == kTabChar) f.value = r.charset.toAnsi(f.value);
        offset += static_cast<size_t>(f.width);
    }
}

// The height of the current row: the first field of the height attribute's name, when
// its value is a number (a date or a time is none).
bool rowHeight(MapInfoTabReader &r, double *height) {
    if (!r.zName[0]) return false;
    if (!r.recordDecoded) decodeRecord(r);
    for (const TabField &f : r.fields) {
        if (f.name != r.zName) continue;
        if (f.type == kTabDate || f.type == kTabDateTime || f.type == kTabTime) return false;
        return boMapInfoNumber(f.value.c_str(), height);
    }
    return false;
}

void addVertex(LiLine *line, const Point2d &p, bool newPart) {
    if (newPart) {
        const Point3d q{p.x, p.y, kHv2grNoHeight};
        LiLineAddPInvisible(line, nullptr, &q);
    } else {
        LiLineAddP2d(line, nullptr, &p);
    }
}

// Every section a part, in the order of the sections.
void addSections(MapInfoTabReader &r, LiLine *line) {
    bool firstPart = true;
    for (const TabSection &s : r.sections) {
        for (int64_t i = 0; i < s.count; ++i)
            addVertex(line, r.vertices[static_cast<size_t>(s.first + i)], i == 0 && !firstPart);
        if (s.count > 0) firstPart = false;
    }
}

// A region's sections as rings, each outer ring followed by its holes: by the hole
// counts of the section headers where they say so, else by containment.
void addRings(MapInfoTabReader &r, LiLine *polygon) {
    std::vector<CadgisRing> rings;
    std::vector<int> holes;
    bool counted = false;
    for (const TabSection &s : r.sections) {
        rings.push_back({r.vertices.data() + s.first, static_cast<size_t>(s.count)});
        holes.push_back(s.holes);
        counted = counted || s.holes > 0;
    }
    std::vector<CadgisRingPlace> places;
    if (!counted || !boCadgisRingsByHoleCounts(rings, holes, &places))
        places = cadgisSortRings(rings, CadgisRingRule::Nesting);
    bool firstPart = true;
    for (const CadgisRingPlace &place : places) {
        const CadgisRing &ring = rings[place.ring];
        for (size_t i = 0; i < ring.count; ++i)
            addVertex(polygon, ring.points[place.reverse ? ring.count - 1 - i : i], i == 0 && !firstPart);
        if (ring.count > 0) firstPart = false;
    }
}

// A row whose attribute record is marked deleted ('*') is no longer part of the table.
bool rowDeleted(MapInfoTabReader &r) {
    if (r.headerLength <= 0 || r.recordLength <= 0) return false;
    const int64_t at = r.headerLength + (r.rowNumber - 1) * r.recordLength;
    if (at >= r.datSize) return false;
    return loadRecord(r, at) > 0 && r.record[0] == '*';
}

// The arc of the ellipse in the object's rectangle from angle a to angle b (degrees),
// n points, or as many as its size asks for when n is 0.
void addArc(LiLine *line, const Point2d corners[2], double a, double b, int n) {
    ArcParams params{};
    vMapInfoBoxArc(corners[0].x, corners[0].y, corners[1].x, corners[1].y, a, b, &params);
    if (n == 0) n = iMapInfoArcPointCount(&params);
    Point2d pts[kMapInfoMaxArcPoints];
    if (!boMapInfoArcPoints(&params, n, pts)) return;
    for (int i = 0; i < n; ++i) LiLineAddP2d(line, nullptr, &pts[i]);
}

}  // namespace

// ---- Conversions ---------------------------------------------------------------------------

void vMapInfoTabToMap(const TabMapHeader *h, int64_t ix, int64_t iy, double *x, double *y) {
    const double X = static_cast<double>(ix);
    const double Y = static_cast<double>(iy);
    const int q = h->quadrant;
    *x = (q == 0 || q == 2 || q == 3) ? -(X + h->displacementX) / h->scaleX : (X - h->displacementX) / h->scaleX;
    *y = (q == 0 || q == 3 || q == 4) ? -(Y + h->displacementY) / h->scaleY : (Y - h->displacementY) / h->scaleY;
}

void vMapInfoTabArcAngles(int quadrant, int startTenths, int endTenths, int32_t *start, int32_t *end) {
    int32_t a = startTenths / 10;
    int32_t b = endTenths / 10;
    const int q = quadrant;
    if (q != 0 && q != 1 && q != 3) std::swap(a, b);
    if (q == 0 || q == 2 || q == 3) {
        a = a <= 180 ? 180 - a : 540 - a;
        b = b <= 180 ? 180 - b : 540 - b;
    }
    if (q == 0 || q == 3 || q == 4) {
        a = 360 - a;
        b = 360 - b;
    }
    *start = a;
    *end = b;
}

std::string strMapInfoTabFieldValue(int type, const unsigned char *p, int width) {
    if (width <= 0) return "";
    switch (type) {
    case kTabChar:
    case kTabDecimal: {
        const void *nul = std::memchr(p, 0, static_cast<size_t>(width));
        std::string s(reinterpret_cast<const char *>(p),
                      nul ? static_cast<size_t>(static_cast<const unsigned char *>(nul) - p) : static_cast<size_t>(width));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        // A decimal is stored right-aligned: its padding is no part of the number.
        if (type == kTabDecimal) s.erase(0, s.find_first_not_of(' '));
        if (s.size() > kMaxValue) s.resize(kMaxValue);
        return s;
    }
    case kTabInteger:
        return width >= 4 ? std::to_string(le32(p)) : "";
    case kTabSmallInt:
        return width >= 2 ? std::to_string(le16(p)) : "";
    case kTabLargeInt:
        return width >= 8 ? std::to_string(static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(le32(p))) |
                                                                static_cast<uint64_t>(static_cast<uint32_t>(le32(p + 4))) << 32))
                          : "";
    case kTabFloat:
        return width >= 8 ? floatText(leF64(p)) : "";
    case kTabLogical:
        return p[0] ? "1" : "0";
    case kTabDate:
        return width >= 4 ? dateText(p) : "";
    case kTabTime:
        return width >= 4 ? timeText(le32(p)) : "";
    case kTabDateTime: {
        if (width < 8) return "";
        const std::string date = dateText(p);
        const std::string time = timeText(le32(p + 4));
        return date.empty() || time.empty() ? "" : date + time;
    }
    default:  // unknown types
        return "";
    }
}

void vMapInfoTabTextPosition(const Rect2d *box, double height, double angleDegrees, Point2d *at) {
    // The box holds the text turned about the start of its base line: that corner lies
    // on the box's side by the height times the sine or cosine of the turn.
    const double angle = angleDegrees * std::numbers::pi / 180.0;
    const double s = std::sin(angle);
    const double c = std::cos(angle);
    if (s > 0 && c > 0)
        *at = Point2d{box->xmin + height * s, box->ymin};
    else if (s > 0 && c < 0)
        *at = Point2d{box->xmax, box->ymin - height * c};
    else if (s < 0 && c < 0)
        *at = Point2d{box->xmax + height * s, box->ymax};
    else
        *at = Point2d{box->xmin, box->ymax - height * c};
}

// ---- Reader ---------------------------------------------------------------------------------

MapInfoTabReader *pMapInfoTabFileOpen(const char *path, std::string *why) {
    const auto fail = [&](MapInfoTabReader *r, const std::string &reason) -> MapInfoTabReader * {
        if (why) *why = reason;
        vMapInfoTabFileFree(r);
        return nullptr;
    };
    if (!path) return fail(nullptr, "no path");
    char paths[4][kPathSize];
    static const char *const exts[4] = {"id", "map", "dat", "tab"};
    for (int i = 0; i < 4; ++i)
        if (!sPathSiblingN(path, exts[i], paths[i], kPathSize)) return fail(nullptr, "the path is too long");
    auto *r = new (std::nothrow) MapInfoTabReader;
    if (!r) return nullptr;
    r->path = path;
    FILE **files[3] = {&r->id, &r->map, &r->dat};
    for (int i = 0; i < 3; ++i) {
        *files[i] = std::fopen(paths[i], "rb");
        if (!*files[i]) return fail(r, fmt::format("{} cannot be opened", paths[i]));
    }
    r->tab = pTextRdOpen(paths[3]);
    if (!r->tab) return fail(r, fmt::format("{} cannot be opened", paths[3]));
    r->mapSize = fileSize(r->map);
    r->datSize = fileSize(r->dat);
    unsigned char head[kHeaderSize];
    readAt(r->map, kHeaderAt, head, sizeof head);
    TabMapHeader &h = r->header;
    h.blockSize = le16(head + 6);
    for (int i = 0; i < 4; ++i) h.bounds[i] = le32(head + 16 + 4 * i);
    h.quadrant = head[97];
    h.scaleX = leF64(head + 112);
    h.scaleY = leF64(head + 120);
    h.displacementX = leF64(head + 128);
    h.displacementY = leF64(head + 136);
    if (h.blockSize < kMinBlockSize)
        return fail(r, fmt::format("{}: the block size {} is not usable", paths[1], h.blockSize));
    if (!std::isfinite(h.scaleX) || !std::isfinite(h.scaleY) || h.scaleX == 0 || h.scaleY == 0 ||
        !std::isfinite(h.displacementX) || !std::isfinite(h.displacementY))
        return fail(r, fmt::format("{}: the coordinate scales are not usable", paths[1]));
    r->blockCentreX = static_cast<int32_t>((static_cast<int64_t>(h.bounds[0]) + h.bounds[2]) / 2);
    r->blockCentreY = static_cast<int32_t>((static_cast<int64_t>(h.bounds[1]) + h.bounds[3]) / 2);
    readDefinition(*r);
    readDatHeader(*r);
    return r;
}

void vMapInfoTabFileFree(MapInfoTabReader *reader) {
    if (!reader) return;
    for (FILE *f : {reader->id, reader->map, reader->dat})
        if (f) std::fclose(f);
    vTextRdClose(reader->tab);
    delete reader;
}

int boMapInfoTabFileNextObject(MapInfoTabReader *reader, int32_t *rowId) {
    if (!reader) return 0;
    MapInfoTabReader &r = *reader;
    MapBytes in(r);
    r.ready = false;
    unsigned char entry[4];
    while (uPathReadNoted(r.id, entry, 4) == 4) {
        ++r.rowNumber;
        const int64_t address = le32(entry);
        if (rowDeleted(r)) {
            if (r.deletedRows++ == 0) r.firstDeletedRow = r.rowNumber;
            continue;
        }
        if (address <= 0) {
            ++r.noGeometry;
            continue;
        }
        ++r.objects;
        r.recordDecoded = false;
        r.vertices.clear();
        r.sections.clear();
        r.text.clear();
        in.seek(address);
        r.type = in.byte();
        r.rowId = in.int32();
        if (r.shortRead) {
            damage(r, fmt::format("row {} points past the geometry file", r.rowNumber));
            continue;
        }
        const int kind = kindOf(r.type);
        if (kind < 0) {
            ++r.untaken;
            if (r.readExtentSet) continue;
        } else if (!readObject(r, in) || (r.readExtentSet && !inReadExtent(r))) {
            continue;
        }
        if (rowId) *rowId = r.rowId;
        r.ready = kind >= 0;
        return 1;
    }
    return 0;
}

int iMapInfoTabFileObjectKind(const MapInfoTabReader *reader) {
    return reader ? kindOf(reader->type) : -1;
}

int iMapInfoTabFileAttrCount(const MapInfoTabReader *reader) {
    return reader ? static_cast<int>(reader->fields.size()) : 0;
}

const char *sMapInfoTabFieldName(MapInfoTabReader *reader, int i) {
    if (!reader || i < 0 || i >= iMapInfoTabFileAttrCount(reader)) return nullptr;
    if (!reader->recordDecoded) decodeRecord(*reader);
    return reader->fields[static_cast<size_t>(i)].name.c_str();
}

const char *sMapInfoTabFieldValue(MapInfoTabReader *reader, int i) {
    if (!reader || i < 0 || i >= iMapInfoTabFileAttrCount(reader)) return nullptr;
    if (!reader->recordDecoded) decodeRecord(*reader);
    return reader->fields[static_cast<size_t>(i)].value.c_str();
}

int boMapInfoTabFileFillLine(MapInfoTabReader *reader, LiLine *line) {
    if (!reader || !reader->ready || iMapInfoTabFileObjectKind(reader) != kKindLine) return 0;
    MapInfoTabReader &r = *reader;
    r.ready = false;
    vLiLineSetAs2d(line);
    double height = 0;
    if (rowHeight(r, &height)) vLiLineSetHeight(line, height);
    switch (r.type) {
    case 10: case 11:
        addArc(line, r.corners, r.startAngle, r.endAngle, 0);
        break;
    case 25: case 26:
        addArc(line, r.corners, 0, 360, kMapInfoMaxArcPoints);
        break;
    default:
        addSections(r, line);
        break;
    }
    return 1;
}

int boMapInfoTabFileFillPolygon(MapInfoTabReader *reader, YgPolygon *polygon) {
    if (!reader || !reader->ready || iMapInfoTabFileObjectKind(reader) != kKindPolygon) return 0;
    reader->ready = false;
    vYgPolygonSetAs2d(polygon);
    double height = 0;
    if (rowHeight(*reader, &height)) vYgPolygonSetHeight(polygon, height);
    addRings(*reader, polygon);
    return 1;
}

int boMapInfoTabFileFillPoint(MapInfoTabReader *reader, PoPoint *point) {
    if (!reader || !reader->ready || iMapInfoTabFileObjectKind(reader) != kKindPoint) return 0;
    reader->ready = false;
    double height = 0;
    if (rowHeight(*reader, &height)) {
        const Point3d p{reader->at.x, reader->at.y, height};
        vPoPointSetP(point, &p);
    } else {
        vPoPointSetP2d(point, &reader->at);
    }
    return 1;
}

int boMapInfoTabFileFillText(MapInfoTabReader *reader, TeText *text) {
    if (!reader || !reader->ready || iMapInfoTabFileObjectKind(reader) != kKindText) return 0;
    reader->ready = false;
    vTeTextSetLabel(text, reader->text.c_str());
    double height = 0;
    if (rowHeight(*reader, &height)) {
        const Point3d p{reader->at.x, reader->at.y, height};
        vTeTextSetP(text, &p);
    } else {
        vTeTextSetP2d(text, &reader->at);
    }
    // Whole degrees, as the angle is stored in tenths.
    vTeTextSetRotation(text, (reader->textAngle / 10) * std::numbers::pi / 180.0);
    return 1;
}

void vMapInfoTabFileSetZAttribute(MapInfoTabReader *reader, const char *name) {
    if (reader) sStrCopyN(reader->zName, name ? name : "", kMifZNameSize);
}

void vMapInfoTabFileSetReadExtent(MapInfoTabReader *reader, const Rect2d *rect) {
    if (!reader || !rect) return;
    reader->readExtent = *rect;
    reader->readExtentSet = true;
}

int boMapInfoTabFileGetExtent(const MapInfoTabReader *reader, Rect2d *rect) {
    if (!reader || !rect) return 0;
    const int32_t *b = reader->header.bounds;
    Point2d p1{};
    Point2d p2{};
    vMapInfoTabToMap(&reader->header, b[0], b[1], &p1.x, &p1.y);
    vMapInfoTabToMap(&reader->header, b[2], b[3], &p2.x, &p2.y);
    *rect = ordered(p1, p2);
    return 1;
}
