// The Shape file set reader. The .shx drives the reading: each index entry names a
// .shp record, and the n-th record (delivered or not) owns the n-th .dbf row. Where an
// entry disagrees with the .shp (its record is not there) and after the index's last
// entry, the .shp's records are followed by themselves: each lies right behind the one
// before, numbered on from it. Every offset, count and length taken from the files is
// checked against what the files hold before it is used; a record that fails a check is
// left out and counted, so that one damaged record costs that record only.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

#include <fmt/format.h>

#include "base/codepage.h"
#include "base/geom/geom.h"
#include "base/path.h"
#include "core/roads.h"
#include "formats/cadgis/common/rings.h"
#include "formats/cadgis/shape/shape.h"
#include "formats/cadgis/shape/shape_bytes.h"

using namespace shapebytes;

namespace {

constexpr int64_t kMaxPrj = 65536;
constexpr int kCpgBytes = 31;

int64_t fileSize(FILE *f) {
    struct stat st;
    if (!f || fstat(fileno(f), &st) != 0) return 0;
    return static_cast<int64_t>(st.st_size);
}

// The longest step forward that is read over instead of sought: records lie one after
// another behind their 8-byte headers, and a seek costs a system call where reading a
// few bytes from the stream's buffer does not.
constexpr int64_t kReadOver = 256;
// The bytes of the .dbf file read at once (a row longer than that is read whole).
constexpr int64_t kDbfBlock = int64_t{1} << 18;

// n bytes at offset; at is where the stream stands, kept current.
bool readAt(FILE *f, int64_t &at, int64_t offset, void *buf, size_t n) {
    if (at >= 0 && offset > at && offset - at <= kReadOver) {
        unsigned char over[kReadOver];
        const size_t gap = static_cast<size_t>(offset - at);
        if (uPathReadNoted(f, over, gap) != gap) {
            at = -1;
            return false;
        }
        at = offset;
    }
    if (offset != at && std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) {
        at = -1;
        return false;
    }
    const bool whole = uPathReadNoted(f, buf, n) == n;  // a failed read is noted for the road
    at = whole ? offset + static_cast<int64_t>(n) : -1;
    return whole;
}

bool equalNoCase(const std::string &a, const char *b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (cCpAnsiToLower(static_cast<unsigned char>(a[i])) != cCpAnsiToLower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void trimRight(std::string &s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n' ||
                          s.back() == '\f' || s.back() == '\v'))
        s.pop_back();
}

// s without the blanks and tabs at either end.
std::string_view trimBlanks(std::string_view s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// The start of a companion text file: at most limit bytes, "" when absent.
std::string readText(const std::string &path, int64_t limit, bool whole) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return "";
    const int64_t size = fileSize(f);
    std::string text;
    if (!whole || (size >= 1 && size <= limit)) {
        text.resize(static_cast<size_t>(std::min(size, limit)));
        text.resize(uPathReadNoted(f, text.data(), text.size()));
    }
    std::fclose(f);
    trimRight(text);
    return text;
}

// The language drivers of dBASE tables and the code pages they stand for.
struct LanguageDriver {
    int ldid;
    const char *page;
};
constexpr LanguageDriver kLanguageDrivers[] = {
    {0x01, "437"},  {0x02, "850"},  {0x03, "1252"}, {0x04, "MACINTOSH"}, {0x08, "865"},  {0x0A, "850"},
    {0x0B, "437"},  {0x0D, "437"},  {0x0E, "850"},  {0x0F, "437"},       {0x10, "850"},  {0x11, "437"},
    {0x12, "850"},  {0x13, "932"},  {0x14, "850"},  {0x15, "437"},       {0x16, "850"},  {0x17, "865"},
    {0x18, "437"},  {0x19, "437"},  {0x1A, "850"},  {0x1B, "437"},       {0x1C, "863"},  {0x1D, "850"},
    {0x1F, "852"},  {0x22, "852"},  {0x23, "852"},  {0x24, "860"},       {0x25, "850"},  {0x26, "866"},
    {0x37, "850"},  {0x40, "852"},  {0x4D, "936"},  {0x4E, "949"},       {0x4F, "950"},  {0x50, "874"},
    {0x57, "1252"}, {0x58, "1252"}, {0x59, "1252"}, {0x64, "852"},       {0x65, "866"},  {0x66, "865"},
    {0x67, "861"},  {0x68, "895"},  {0x69, "620"},  {0x6A, "737"},       {0x6B, "857"},  {0x6C, "863"},
    {0x78, "950"},  {0x79, "949"},  {0x7A, "936"},  {0x7B, "932"},       {0x7C, "874"},  {0x86, "737"},
    {0x87, "852"},  {0x88, "857"},  {0x96, "MAC-CYRILLIC"}, {0x97, "MAC-CENTRALEUROPE"}, {0xC8, "1250"},
    {0xC9, "1251"}, {0xCA, "1254"}, {0xCB, "1253"}, {0xCC, "1257"},
};

// The code page of the table: the .cpg's ("OEM" the OEM page), else the language
// driver's, else (no driver, or one we do not know) the OEM page.
void chooseCodePage(ShapeFileReader *r) {
    const int ldid = r->dbfHeader[29];
    std::string page = "865";
    if (!r->cpg.empty())
        page = equalNoCase(r->cpg, "OEM") ? "865" : r->cpg;
    else if (const char *driver = sShapeLanguageDriverPage(ldid))
        page = driver;
    if (!r->codePage.open(page)) {
        r->unknownCodePage = page;
        return;
    }
    r->convert = !r->codePage.isAnsi();
}

std::string convert(ShapeFileReader *r, const std::string &text, bool value) {
    if (!r->convert || (value && r->ignoreCodePage && r->cpg.empty())) return text;
    return r->codePage.toAnsi(text);
}

// Bytes of a fixed field up to its first NUL.
std::string_view fieldBytes(const unsigned char *p, size_t n) {
    const void *nul = std::memchr(p, 0, n);
    return std::string_view(reinterpret_cast<const char *>(p),
                            nul ? static_cast<size_t>(static_cast<const unsigned char *>(nul) - p) : n);
}

// The plain decimal text of a number's parts into out: sign, digits, the place of the
// decimal point among them (may lie outside), at least decimals decimals. False (out
// undefined) when it would be longer than kMaxPlain.
constexpr size_t kMaxPlain = 64;

bool plainDecimal(bool negative, std::string_view digits, int64_t point, int decimals, std::string &out) {
    if (point > static_cast<int64_t>(kMaxPlain) || point < -static_cast<int64_t>(kMaxPlain)) return false;
    const int64_t count = static_cast<int64_t>(digits.size());
    auto digit = [&](int64_t i) { return i >= 0 && i < count ? digits[static_cast<size_t>(i)] : '0'; };
    out.clear();
    if (negative) out += '-';
    // The whole part without its leading zeros, "0" when none is left.
    int64_t i = std::min<int64_t>(point, 0);
    while (i < point && digit(i) == '0') ++i;
    if (i == point) out += '0';
    for (; i < point; ++i) out += digit(i);
    const int64_t end = std::max<int64_t>(point + decimals, count);
    if (end > point) out += '.';
    for (int64_t j = point; j < end; ++j) out += digit(j);
    return out.size() <= kMaxPlain;
}

// A number field's text with the digits it holds, into out: an exponent written out
// ("1.3945052E+02" gives "139.45052"), at least the field's decimals ("1.5" in a field of
// 3 decimals gives "1.500"), never fewer digits than stored. Integers keep their digits
// as they are (a double would change a long one). A text that is no number stays as it is.
void numberText(std::string_view trimmed, int decimals, std::string &out) {
    decimals = std::clamp(decimals, 0, kShapeMaxDecimals);
    if (decimals == 0 && strShapeIntegerDigitsTo(trimmed, out)) return;
    const char *b = trimmed.data();
    const char *e = b + trimmed.size();
    if (b < e && *b == '+') ++b;
    double value = 0;
    const auto [end, ec] = std::from_chars(b, e, value);
    if (ec != std::errc() || end != e || !std::isfinite(value)) {
        out.assign(trimmed);
        return;
    }
    // The number read, its digits taken as written.
    const char *p = b;
    const bool negative = *p == '-';
    if (negative) ++p;
    char digits[kMaxPlain + 1];
    size_t count = 0;
    int64_t point = -1;
    int64_t skipped = 0;  // digits past what plain text can show
    for (; p < e && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.')
            point = static_cast<int64_t>(count) + skipped;
        else if (count < kMaxPlain)
            digits[count++] = *p;
        else
            ++skipped;
    }
    if (skipped > 0) {
        out.assign(trimmed);
        return;
    }
    if (point < 0) point = static_cast<int64_t>(count);
    if (p < e) {
        int exponent = 0;
        const char *x = p + 1;
        if (x < e && *x == '+') ++x;
        const auto [xend, xec] = std::from_chars(x, e, exponent);
        if (xec != std::errc() || xend != e) {
            out.assign(trimmed);
            return;
        }
        point += exponent;
    }
    if (!plainDecimal(negative, std::string_view(digits, count), point, decimals, out)) out.assign(trimmed);
}

// A number or date field that holds no value: blanks, '*' (some writers' null), and
// for dates eight zeros.
bool nullValue(std::string_view trimmed, char type) {
    if (trimmed.find_first_not_of('*') == std::string_view::npos) return true;
    return type == 'D' && trimmed.find_first_not_of('0') == std::string_view::npos;
}

// What the reading leaves out, as the read's message counts it.
constexpr CnvLossKind kNullShape{"record without geometry (NULL shape) left out",
                                 "records without geometry (NULL shapes) left out"};
constexpr CnvLossKind kDamaged{"damaged record left out", "damaged records left out"};
constexpr CnvLossKind kOtherType{"record of a shape type the file does not hold left out",
                                 "records of a shape type the file does not hold left out"};
constexpr CnvLossKind kDeleted{"row marked deleted skipped", "rows marked deleted skipped"};
constexpr CnvLossKind kIndexElsewhere{"record read from the .shp where its index entry points elsewhere",
                                      "records read from the .shp where their index entries point elsewhere"};

void say(ShapeFileReader *r, const std::string &text) {
    if (r->sink) r->sink(r->sinkUser, text.c_str());
}

void lose(ShapeFileReader *r, const CnvLossKind &kind, int index, const std::string &detail) {
    if (r->ledger) r->ledger->count(kind, fmt::format("record {}", index + 1), detail);
}

void note(ShapeFileReader *r, const std::string &text) {
    if (r->ledger) r->ledger->note(text);
}

// The open's findings, said with the read.
void noteOpen(ShapeFileReader *r) {
    if (r->opened) return;
    r->opened = true;
    if (!r->dbf) note(r, strCnvMessage("the set has no .dbf file; the objects come without attributes"));
    if (r->dbf && !r->dbfHeaderLength)
        note(r, strCnvMessage("the .dbf header gives no usable length; the rows are taken from behind the field list"));
    if (r->measured) note(r, strCnvMessage("the measures (M values) of the shapes are not read"));
}

int finish(ShapeFileReader *r) {
    if (r->ended) return 0;
    r->ended = true;
    say(r, fmt::format("SHAPE: Finished reading, detected total of {} features, ignored {} NULL shapes.",
                       r->recordIndex, r->nullShapes));
    if (r->fromShp > 0)
        note(r, strCnvMessage("the .shx index ends after record %d; %d records more were found in the .shp file "
                              "and read",
                              r->indexRecords, r->fromShp));
    if (r->beyondHeader)
        note(r, strCnvMessage("the .shp header gives the file a length of %lld bytes where it holds %lld; the "
                              "records were read to its end",
                              static_cast<long long>(r->shpHeaderLength), static_cast<long long>(r->shpFileSize)));
    if (r->trailing > 0)
        note(r, strCnvMessage("the .shp file holds %lld bytes after its last record that are no record",
                              static_cast<long long>(r->trailing)));
    if (r->dbf && r->dbfRecords > r->recordIndex)
        note(r, strCnvMessage("the .dbf file holds %lld rows more than the .shp file has records; they were left out",
                              static_cast<long long>(r->dbfRecords - r->recordIndex)));
    return 0;
}

int stop(ShapeFileReader *r, const std::string &why) {
    r->ended = true;
    note(r, strCnvMessage("reading stopped early: %s", why.c_str()));
    return 0;
}

enum class Row { Read, Deleted, End };

// The bytes [at, at + n) of the .dbf file where they lie in the reader's block of it,
// which is refilled from at when they do not: rows are read a block at a time and
// parsed in place. Null when the file does not hold them.
const unsigned char *dbfBytes(ShapeFileReader *r, int64_t at, size_t n) {
    const int64_t end = at + static_cast<int64_t>(n);
    if (at >= r->dbfBlockAt && end <= r->dbfBlockAt + static_cast<int64_t>(r->dbfBlock.size()))
        return r->dbfBlock.data() + (at - r->dbfBlockAt);
    if (end > r->dbfSize) return nullptr;
    const int64_t take = std::min<int64_t>(r->dbfSize - at, std::max<int64_t>(kDbfBlock, static_cast<int64_t>(n)));
    r->dbfBlock.resize(static_cast<size_t>(take));
    if (!readAt(r->dbf, r->dbfAt, at, r->dbfBlock.data(), r->dbfBlock.size())) {
        r->dbfBlock.clear();
        return nullptr;
    }
    r->dbfBlockAt = at;
    return r->dbfBlock.data();
}

// The attribute row of the current record (none without a .dbf).
Row readRow(ShapeFileReader *r, int index) {
    if (!r->dbf) return Row::Read;
    const int64_t at = r->firstRecord + static_cast<int64_t>(index) * r->recordLength;
    const unsigned char *row = dbfBytes(r, at, static_cast<size_t>(r->recordLength));
    if (!row || row[0] == 0x1A) return Row::End;
    if (row[0] == '*') return Row::Deleted;
    for (ShapeReadField &f : r->fields) {
        const std::string_view raw = fieldBytes(row + 1 + f.offset, static_cast<size_t>(f.width));
        const std::string_view trimmed = trimBlanks(raw);
        f.blank = false;
        if (f.type == 'N' || f.type == 'F' || f.type == 'D') {
            f.blank = nullValue(trimmed, f.type);
            if (f.blank)
                f.value.clear();
            else if (f.type == 'D')
                f.value.assign(trimmed);
            else
                numberText(trimmed, f.decimals, f.value);
        } else if (!r->convert || (r->ignoreCodePage && r->cpg.empty())) {
            f.value.assign(trimmed);
        } else {
            // Blanks and tabs are the same bytes in every page a table names: the value
            // is trimmed before its conversion, which may still make a letter a blank.
            f.value = r->codePage.toAnsi(trimmed);
            const std::string_view again = trimBlanks(f.value);
            if (again.size() != f.value.size()) f.value = std::string(again);
        }
    }
    return Row::Read;
}

// The geometry of one polyline or polygon record from its content bytes; false (with
// the record counted as damaged) when its counts do not fit what it holds.
bool takePoly(ShapeFileReader *r, const std::vector<unsigned char> &c, int type) {
    const int64_t size = static_cast<int64_t>(c.size());
    // The record index has passed this record already: it is the record's number.
    const int index = r->recordIndex - 1;
    const std::string at = fmt::format("record {}", r->recordIndex);
    const auto damaged = [&](const std::string &why) { lose(r, kDamaged, index, why); };
    if (size < 44) {
        damaged(at + " is shorter than its header");
        return false;
    }
    const unsigned char *p = c.data();
    r->box = Rect2d{getLeF64(p + 4), getLeF64(p + 12), getLeF64(p + 20), getLeF64(p + 28)};
    const int64_t nParts = getLe32(p + 36);
    const int64_t nPoints = getLe32(p + 40);
    // Z types carry z values behind the points; M values, where they follow, are left.
    const bool z = type / 10 == 1;
    const int64_t need = 44 + 4 * nParts + 16 * nPoints + (z ? 16 + 8 * nPoints : 0);
    if (nParts < 0 || nPoints < 0 || need > size) {
        damaged(fmt::format("{} claims {} parts and {} points, more than its {} bytes hold", at, nParts, nPoints,
                               size));
        return false;
    }
    r->parts.resize(static_cast<size_t>(nParts));
    int32_t previous = 0;
    for (int64_t i = 0; i < nParts; ++i) {
        const int32_t start = getLe32(p + 44 + 4 * i);
        if (start < previous || start >= nPoints) {
            damaged(fmt::format("{} has a part start ({}) that falls back or lies outside its {} points", at,
                                   start, nPoints));
            return false;
        }
        r->parts[static_cast<size_t>(i)] = previous = start;
    }
    const unsigned char *xy = p + 44 + 4 * nParts;
    const unsigned char *zs = xy + 16 * nPoints + 16;
    r->points.resize(static_cast<size_t>(nPoints));
    for (int64_t i = 0; i < nPoints; ++i) {
        r->points[static_cast<size_t>(i)] =
            Point3d{getLeF64(xy + 16 * i), getLeF64(xy + 16 * i + 8), z ? getLeF64(zs + 8 * i) : 0.0};
    }
    return true;
}

// The points of part i: [begin, end).
void partRange(const ShapeFileReader *r, size_t i, size_t *begin, size_t *end) {
    *begin = static_cast<size_t>(r->parts[i]);
    *end = i + 1 < r->parts.size() ? static_cast<size_t>(r->parts[i + 1]) : r->points.size();
}

}  // namespace

ShapeFileReader *pShapeFileOpen(const char *path, std::string *why) {
    const auto fail = [&](ShapeFileReader *r, const std::string &reason) -> ShapeFileReader * {
        if (why) *why = reason;
        vShapeFileFree(r);
        return nullptr;
    };
    if (!path || !*path) return fail(nullptr, "no file name");
    auto *r = new ShapeFileReader;
    r->path = path;
    char sibling[kPathSize];
    const auto open = [&](const char *ext, FILE **f) {
        if (!sPathSiblingN(path, ext, sibling, kPathSize)) return false;
        *f = std::fopen(sibling, "rb");
        return *f != nullptr;
    };
    if (!open("shp", &r->shp)) return fail(r, "the .shp file cannot be opened");
    if (!open("shx", &r->shx)) return fail(r, "the .shx file cannot be opened");
    // A set without a table is read without attributes; a table that is there but
    // cannot be opened fails the open.
    if (!open("dbf", &r->dbf) && boPathExists(sibling)) return fail(r, "the .dbf file cannot be opened");
    if (sPathSiblingN(path, "cpg", sibling, kPathSize)) r->cpg = readText(sibling, kCpgBytes, false);
    if (sPathSiblingN(path, "prj", sibling, kPathSize)) r->prj = readText(sibling, kMaxPrj, true);

    unsigned char shxHeader[100];
    if (!readAt(r->shx, r->shxAt, 0, shxHeader, 100) || !readAt(r->shp, r->shpAt, 0, r->shpHeader, 100) ||
        (r->dbf && !readAt(r->dbf, r->dbfAt, 0, r->dbfHeader, 32)))
        return fail(r, "a header is cut short");
    const int version = r->dbfHeader[0] & 7;
    if (r->dbf && version != 3 && version != 5) return fail(r, "the .dbf file is no dBASE III or V table");
    chooseCodePage(r);
    const int type = getLe32(r->shpHeader + 32);
    switch (type) {
    case 1: case 3: case 5: case 8: case 11: case 13: case 15: case 18: case 21: case 23: case 25: case 28:
        break;
    case 31:
        return fail(r, "the set holds multipatch shapes (type 31: surfaces such as triangle nets), which are not read");
    default:
        return fail(r, fmt::format("shape type {} is not read", type));
    }
    r->hasZ = type / 10 == 1 ? 1 : 0;
    r->measured = type / 10 == 2;
    r->baseType = type % 10;
    // The index's length as its header gives it, never beyond the file; the .shp's
    // records are followed to the file's end whatever its header says.
    r->shpHeaderLength = int64_t{getBe32(r->shpHeader + 24)} * 2;
    r->shxLength = std::min<int64_t>(int64_t{getBe32(shxHeader + 24)} * 2, fileSize(r->shx));
    r->shpFileSize = fileSize(r->shp);
    if (!r->dbf) return r;
    r->dbfSize = fileSize(r->dbf);

    // The header's length gives where the field list ends and the first row begins
    // (some writers put a byte more behind the list's end mark); a length that does not
    // fit the file leaves the list to end at its mark and the rows to begin behind it.
    const int64_t headerLength = getLe16(r->dbfHeader + 8);
    r->dbfHeaderLength = headerLength >= 33 && headerLength <= r->dbfSize ? headerLength : 0;
    const int64_t limit = r->dbfHeaderLength ? r->dbfHeaderLength : r->dbfSize;
    // The descriptors up to the mark that ends them (0x0D; some writers put 0x0A), each
    // checked against the file.
    int64_t at = 32;
    int64_t offset = 0;
    for (;;) {
        unsigned char d[32];
        if (!readAt(r->dbf, r->dbfAt, at, d, 1)) return fail(r, "the field descriptors of the .dbf file are cut short");
        if (d[0] == 0x0D || d[0] == 0x0A) break;
        if (at + 32 > limit) {
            if (r->dbfHeaderLength) return fail(r, "the field list of the .dbf file has no end mark");
            return fail(r, "the field descriptors of the .dbf file are cut short");
        }
        if (!readAt(r->dbf, r->dbfAt, at, d, 32)) return fail(r, "the field descriptors of the .dbf file are cut short");
        at += 32;
        ShapeReadField f{};
        std::memcpy(f.descriptor, d, 32);
        std::string name(fieldBytes(d, 11));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        // Names are converted whatever the switch says.
        f.name = convert(r, name, false);
        f.type = static_cast<char>(d[11]);
        f.width = d[16];
        f.decimals = d[17];
        f.offset = static_cast<int>(offset);
        offset += f.width;
        r->fields.push_back(std::move(f));
    }
    // A row is as long as its header says when that holds the fields (some writers pad
    // the rows), else as long as the fields.
    const int64_t headerRecordLength = getLe16(r->dbfHeader + 10);
    r->recordLength = r->dbfHeaderLength && headerRecordLength > offset ? headerRecordLength : 1 + offset;
    r->firstRecord = r->dbfHeaderLength ? r->dbfHeaderLength : at + 1;
    const int64_t rows = static_cast<uint32_t>(getLe32(r->dbfHeader + 4));
    r->dbfRecords = std::min(rows, std::max<int64_t>(0, r->dbfSize - r->firstRecord) / r->recordLength);
    return r;
}

void vShapeFileFree(ShapeFileReader *r) {
    if (!r) return;
    for (FILE *f : {r->shp, r->shx, r->dbf})
        if (f) std::fclose(f);
    delete r;
}

namespace {

enum class Place { End, Index, Shp, Bad };

// The content length (bytes) of the .shp record whose header lies at offset, when a
// record numbered number (0: any) of a whole content lies there; -1 otherwise.
int64_t recordAt(ShapeFileReader *r, int64_t offset, int number) {
    unsigned char head[8];
    if (offset < 100 || offset + 8 > r->shpFileSize || !readAt(r->shp, r->shpAt, offset, head, 8)) return -1;
    const int64_t length = int64_t{getBe32(head + 4)} * 2;
    if (length < 0 || offset + 8 + length > r->shpFileSize || (number && getBe32(head) != number)) return -1;
    return length;
}

// Where the record of index lies: its .shp offset and content length. The index's entry
// while it has entries; where an entry disagrees with the .shp (no record of its length
// there), the record right behind the one before when that is this one; after the
// index's last entry, the .shp's own records as long as they follow.
Place nextPlace(ShapeFileReader *r, int index, int64_t *offset, int64_t *length) {
    unsigned char entry[8];
    if (!r->followShp && r->shxPos + 8 <= r->shxLength && readAt(r->shx, r->shxAt, r->shxPos, entry, 8)) {
        r->shxPos += 8;
        ++r->indexRecords;
        *offset = int64_t{getBe32(entry)} * 2;
        *length = int64_t{getBe32(entry + 4)} * 2;
        if (recordAt(r, *offset, 0) == *length) return Place::Index;
        const int64_t behind = *offset != r->shpNext ? recordAt(r, r->shpNext, index + 1) : -1;
        if (behind < 0) return Place::Bad;
        lose(r, kIndexElsewhere, index,
             fmt::format("record {}: its index entry gives offset {}, the .shp holds it at {}", index + 1, *offset,
                         r->shpNext));
        *offset = r->shpNext;
        *length = behind;
        return Place::Shp;
    }
    r->followShp = true;
    *offset = r->shpNext;
    *length = recordAt(r, *offset, index + 1);
    if (*length < 0) {
        r->trailing = std::max<int64_t>(0, r->shpFileSize - r->shpNext);
        return Place::End;
    }
    ++r->fromShp;
    return Place::Shp;
}

}  // namespace

int iShapeFileReadRecord(ShapeFileReader *r) {
    if (!r || r->ended) return 0;
    if (r->baseType == kShapeMultiPoint) {
        r->ended = true;
        return 0;
    }
    noteOpen(r);
    for (;;) {
        const int index = r->recordIndex;
        int64_t offset = 0;
        int64_t length = 0;
        const Place place = nextPlace(r, index, &offset, &length);
        if (place == Place::End) return finish(r);
        // Whatever happens to this record, it owns the next row of the table.
        ++r->recordIndex;
        if (place == Place::Bad) {
            lose(r, kDamaged, index, fmt::format("record {} lies outside the .shp file", index + 1));
            continue;
        }
        r->shpNext = offset + 8 + length;
        if (r->shpNext > r->shpHeaderLength) r->beyondHeader = true;
        if (r->baseType == kShapePoint && length < 20) {
            ++r->shortNulls;
            lose(r, kNullShape, index, "");
            continue;
        }
        std::vector<unsigned char> content(static_cast<size_t>(length));
        if (length < 4 || !readAt(r->shp, r->shpAt, offset + 8, content.data(), content.size())) {
            lose(r, kDamaged, index, fmt::format("record {} is cut short", index + 1));
            continue;
        }
        const int type = getLe32(content.data());
        if (type == 0) {
            ++r->nullShapes;
            lose(r, kNullShape, index, "");
            continue;
        }
        // The file's type, plain, with z or measured.
        if (type % 10 != r->baseType || type > 30) {
            say(r, fmt::format("error: unexpected shapetype ({})", type));
            lose(r, kOtherType, index, "");
            continue;
        }
        if (r->baseType == kShapePoint) {
            const bool z = r->hasZ && type == 11;
            if (z && length < 28) {
                lose(r, kDamaged, index, fmt::format("record {} is cut short", index + 1));
                continue;
            }
            r->point = Point3d{getLeF64(content.data() + 4), getLeF64(content.data() + 12),
                               z ? getLeF64(content.data() + 20) : 0.0};
            if (r->extentSet && !boGeoRectHasPoint(r->point.x, r->point.y, r->extent)) continue;
        } else {
            if (!takePoly(r, content, type)) continue;
            if (r->extentSet && !boGeoRectOverlaps(r->box, r->extent)) continue;
        }
        r->type = type;
        const Row row = readRow(r, index);
        if (row == Row::End) return stop(r, fmt::format("the .dbf file ends before record {}", index + 1));
        if (row == Row::Deleted) {
            lose(r, kDeleted, index, "");
            continue;
        }
        return 1;
    }
}

int boShapeFileFillPoint(ShapeFileReader *r, PoPoint *point) {
    if (!r || !point || r->baseType != kShapePoint) return 0;
    if (r->hasZ) {
        vPoPointSetP(point, &r->point);
    } else {
        const Point2d xy{r->point.x, r->point.y};
        vPoPointSetP2d(point, &xy);
    }
    return 1;
}

namespace {

// The parts of the current record into a line or polygon: the first point of every
// part after the first begins a new part. Polygons drop a ring's closing point (within
// 0.001 of its start): the polygon closes itself. Polygons take their rings in the
// order and turn the format gives them meaning by (see shape.h).
template <class Add, class AddInvisible>
void fillParts(ShapeFileReader *r, LiLine *object, bool polygon, Add add, AddInvisible addInvisible) {
    std::vector<CadgisRingPlace> places;
    if (polygon && r->parts.size() > 1) {
        std::vector<Point2d> xy(r->points.size());
        for (size_t k = 0; k < xy.size(); ++k) xy[k] = Point2d{r->points[k].x, r->points[k].y};
        std::vector<CadgisRing> rings(r->parts.size());
        for (size_t i = 0; i < rings.size(); ++i) {
            size_t begin = 0;
            size_t end = 0;
            partRange(r, i, &begin, &end);
            rings[i] = CadgisRing{xy.data() + begin, end - begin};
        }
        places = cadgisSortRings(rings, CadgisRingRule::Clockwise);
    } else {
        for (size_t i = 0; i < r->parts.size(); ++i) places.push_back({i, false, false});
    }
    bool any = false;
    for (const CadgisRingPlace &place : places) {
        size_t begin = 0;
        size_t end = 0;
        partRange(r, place.ring, &begin, &end);
        if (polygon && end - begin > 1 && std::fabs(r->points[end - 1].x - r->points[begin].x) < 0.001 &&
            std::fabs(r->points[end - 1].y - r->points[begin].y) < 0.001)
            --end;
        for (size_t k = 0; k < end - begin; ++k) {
            // A turned ring keeps its first vertex: begin, then the others backwards.
            const size_t at = place.reverse && k > 0 ? end - k : begin + k;
            (k == 0 && any ? addInvisible : add)(object, nullptr, &r->points[at]);
            any = true;
        }
    }
}

}  // namespace

const char *sShapeLanguageDriverPage(int ldid) {
    for (const LanguageDriver &d : kLanguageDrivers)
        if (d.ldid == ldid) return d.page;
    return nullptr;
}

int boShapeFileFillLine(ShapeFileReader *r, LiLine *line) {
    if (!r || !line || r->baseType != kShapePolyline) return 0;
    fillParts(r, line, false, LiLineAddP, LiLineAddPInvisible);
    boLiLineCheckAndSetAsPolygon(line, 1);
    return 1;
}

int boShapeFileFillPolygon(ShapeFileReader *r, YgPolygon *polygon) {
    if (!r || !polygon || r->baseType != kShapePolygon) return 0;
    fillParts(r, polygon, true, YgPolygonAddP, YgPolygonAddPInvisible);
    return 1;
}

int iShapeFileFieldCount(const ShapeFileReader *r) {
    return r ? static_cast<int>(r->fields.size()) : 0;
}

const char *sShapeFileFieldName(const ShapeFileReader *r, int i) {
    if (!r || i < 0 || i >= static_cast<int>(r->fields.size())) return "";
    return r->fields[static_cast<size_t>(i)].name.c_str();
}

const char *sShapeFileFieldValue(const ShapeFileReader *r, int i) {
    if (!r || i < 0 || i >= static_cast<int>(r->fields.size())) return "";
    return r->fields[static_cast<size_t>(i)].value.c_str();
}

int boShapeFileFieldIsBlankNumber(const ShapeFileReader *r, int i) {
    if (!r || i < 0 || i >= static_cast<int>(r->fields.size())) return 0;
    return r->fields[static_cast<size_t>(i)].blank ? 1 : 0;
}

int iShapeFileType(const ShapeFileReader *r) {
    return r ? r->baseType : 0;
}

int boShapeFileHasZ(const ShapeFileReader *r) {
    return r ? r->hasZ : 0;
}

const char *sShapeFilePrjText(const ShapeFileReader *r) {
    return r ? r->prj.c_str() : "";
}

int boShapeFileGetExtent(const ShapeFileReader *r, Rect2d *rect) {
    if (!r || !rect) return 0;
    *rect = Rect2d{getLeF64(r->shpHeader + 36), getLeF64(r->shpHeader + 44), getLeF64(r->shpHeader + 52),
                   getLeF64(r->shpHeader + 60)};
    return 1;
}

void vShapeFileSetIgnoreCodePage(ShapeFileReader *r, int on) {
    if (r) r->ignoreCodePage = on ? 1 : 0;
}

void vShapeFileSetMsgSink(ShapeFileReader *r, ShapeMsgFn fn, void *user) {
    if (!r) return;
    r->sink = fn;
    r->sinkUser = user;
}

void vShapeFileSetLedger(ShapeFileReader *r, CnvLedger *ledger) {
    if (r) r->ledger = ledger;
}

void vShapeFileSetReadExtent(ShapeFileReader *r, const Rect2d *rect) {
    if (!r) return;
    r->extentSet = rect != nullptr;
    if (rect) r->extent = *rect;
}
