// The Shape file set writer: records go to the .shp, the .shx and the .dbf as they
// come; the headers are written at the close, when the counts and the extent are known.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <ctime>
#include <numbers>

#include <fmt/format.h>

#include "base/codepage.h"
#include "base/str.h"
#include "core/output.h"
#include "formats/cadgis/shape/shape.h"
#include "formats/cadgis/shape/shape_bytes.h"

using namespace shapebytes;

namespace {

// Words of a file must fit the header's signed 32-bit length.
constexpr int64_t kMaxFileBytes = int64_t{INT32_MAX} * 2;
// The host's mark for a missing height.
constexpr double kNoHeightLimit = -99998.0;
// The measure of a point with Z and of the header's M range: below -1e38, the
// format's "no data", so that readers see points with z and no measure.
constexpr double kNoMeasure = -1e300;
// The dBASE record length is a 16-bit word.
constexpr int64_t kMaxRecordLength = 65535;
// Room for any finite double in fixed notation with up to kShapeMaxDecimals decimals.
constexpr size_t kShapeFixedTextSize = 309 + 2 + 1 + kShapeMaxDecimals;

// Gives the full year and a month from 1 to 12. On failure it returns 0 and leaves the outputs
// alone, and the close then keeps the date bytes of the .dbf header at zero.
int localDate(int *year, int *month, int *day) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &tm)) return 0;
    *year = tm.tm_year + 1900;
    *month = tm.tm_mon + 1;
    *day = tm.tm_mday;
    return 1;
}

// One clock for the whole process, shared by every writer. It is read at the close, so a
// replacement must still be set then.
ShapeClockFn g_clock = localDate;

// Extents start inverted at the largest double, so that no coordinate is mistaken for
// the empty mark.
constexpr Rect2d kNoExtent{DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};

void grow(Rect2d &r, double x, double y) {
    r.xmin = std::min(r.xmin, x);
    r.ymin = std::min(r.ymin, y);
    r.xmax = std::max(r.xmax, x);
    r.ymax = std::max(r.ymax, y);
}

// The host's missing mark and non-finite heights are stored as 0, so a bad z never costs the
// record, whereas a bad x or y does.
double storedZ(double z) {
    return (z <= kNoHeightLimit || !std::isfinite(z)) ? 0.0 : z;
}

// Only the first error is kept, since later ones tend to follow from it. A non-empty error is also
// the writer's failed state: the write helpers test it and do nothing more, and the close reports
// it.
void noteError(ShapeFileWriter *w, const std::string &what) {
    if (w->error.empty()) w->error = what;
}

// Reads errno, so it has to be called straight after the failing call, before anything else can
// change it.
void noteWriteError(ShapeFileWriter *w, const char *ext) {
    noteError(w, fmt::format("cannot write {}.{}: {}", w->basePath, ext, std::strerror(errno)));
}

bool writeBytes(ShapeFileWriter *w, FILE *f, const char *ext, const void *bytes, size_t n) {
    if (!w->error.empty()) return false;
    if (n && std::fwrite(bytes, 1, n, f) != n) {
        noteWriteError(w, ext);
        return false;
    }
    return true;
}

// Leaves the file position behind the bytes written, so a plain writeBytes afterwards would no
// longer append. The close therefore uses it for the headers only after the last append.
bool writeAt(ShapeFileWriter *w, FILE *f, const char *ext, long offset, const void *bytes, size_t n) {
    if (!w->error.empty()) return false;
    if (std::fseek(f, offset, SEEK_SET) != 0) {
        noteWriteError(w, ext);
        return false;
    }
    return writeBytes(w, f, ext, bytes, n);
}

// The first byte of the row stands ahead of all fields (their offsets start behind it) and is not
// a value, so it is kept.
void resetValues(ShapeFileWriter *w) {
    std::fill(w->row.begin() + 1, w->row.end(), ' ');
}

// A view into the row with its padding blanks; it holds only until the row is next changed.
std::string_view valueOf(const ShapeFileWriter *w, const ShapeDbfField &f) {
    return std::string_view(w->row).substr(f.offset, static_cast<size_t>(f.width));
}

// The set's path with extension ext; false when it does not fit.
bool setPath(const ShapeFileWriter *w, const char *ext, char *out) {
    std::string p = w->basePath;
    p += '.';
    p += ext;
    // One byte of the buffer is kept for the terminator.
    if (p.size() > kPathSize - 1) return false;
    sStrCopyN(out, p.c_str(), kPathSize);
    return true;
}

// The reserved headers and the field descriptors, before the first record.
void start(ShapeFileWriter *w) {
    // Called for each record and again by the close, so only the first call may write. From then
    // on iShapeFileAddField refuses new fields, because the descriptors are already in the file.
    if (w->started) return;
    w->started = true;
    // Placeholders that hold the header's room; the close seeks back and overwrites them.
    const unsigned char zeros[100] = {};
    writeBytes(w, w->shp, "shp", zeros, 100);
    writeBytes(w, w->shx, "shx", zeros, 100);
    writeBytes(w, w->dbf, "dbf", zeros, 32);
    for (const ShapeDbfField &f : w->fields) writeBytes(w, w->dbf, "dbf", f.descriptor, 32);
    // Ends the descriptor array. With it the .dbf header takes 32 + 32 per field + 1 bytes, the
    // length that the close stores.
    const unsigned char end = 0x0D;
    writeBytes(w, w->dbf, "dbf", &end, 1);
    w->records = 0;
    // The byte offset at which the next .shp record begins, and so also the file's length so far.
    w->shpOffset = 100;
}

// One record: the .shp record, its .shx entry and the .dbf row from the value buffers,
// which are then reset.
bool writeRecord(ShapeFileWriter *w, const unsigned char *content, size_t size) {
    start(w);
    if (!w->error.empty()) return false;
    // The 8 bytes are the record header. A first point without Z has 20 bytes of content, so the
    // next record starts at 100 + 8 + 20 = 128.
    const int64_t next = w->shpOffset + 8 + static_cast<int64_t>(size);
    // Tested before anything is counted or written, so the three files do not get out of step. It
    // also keeps every offset and length, halved to words, within a signed 32-bit number.
    if (next > kMaxFileBytes) {
        noteError(w, fmt::format("{}.shp would grow beyond the 4 GB a Shape file can hold", w->basePath));
        return false;
    }
    // Record numbers start at 1, so the number is also the count so far.
    ++w->records;
    unsigned char head[8];
    putBe32(head, w->records);
    // Lengths are in 16-bit words and leave out the 8-byte record header: 20 bytes of content give
    // 10.
    putBe32(head + 4, static_cast<int32_t>(size / 2));
    unsigned char index[8];
    // The index holds the record's own start, also in words, hence the offset before it moves on:
    // 50 for the first record.
    putBe32(index, static_cast<int32_t>(w->shpOffset / 2));
    putBe32(index + 4, static_cast<int32_t>(size / 2));
    writeBytes(w, w->shp, "shp", head, 8);
    writeBytes(w, w->shp, "shp", content, size);
    writeBytes(w, w->shx, "shx", index, 8);
    w->shpOffset = next;
    writeBytes(w, w->dbf, "dbf", w->row.data(), w->row.size());
    // A field not set for the next object is then blank instead of keeping this object's value.
    resetValues(w);
    return w->error.empty();
}

constexpr CnvLossKind kValueCut{"text value cut to its field's width", "text values cut to their fields' widths"};
constexpr CnvLossKind kNumberTooWide{"number too wide for its field written as '*'",
                                     "numbers too wide for their fields written as '*'"};

// A skipped object: the message with the attributes of the record (the first five
// skips only), the count, and the value buffers reset.
void skip(ShapeFileWriter *w, ShapeSkip why, const std::string &message) {
    w->lastSkip = why;
    // The count is raised only below, so skips 0 to 4 are reported here; the close gives the total
    // when there were more than five.
    if (w->msg && w->skipped < 5) {
        w->msg(w->msgUser, message.c_str());
        std::string values;
        for (const ShapeDbfField &f : w->fields) values += fmt::format("{}={} ", f.fullName, valueOf(w, f));
        if (values.size() > 255) values.resize(255);
        w->msg(w->msgUser, values.c_str());
    }
    ++w->skipped;
    // A skipped object never reaches writeRecord, so its values must be cleared here or they would
    // show up in the next object's row.
    resetValues(w);
}

// The value buffer of field f becomes text, left- or right-aligned in its width. A
// number that does not fit is not cut (that would change it): the field is filled
// with "*", as dBASE marks an overflow, and the message names it.
void setValue(ShapeFileWriter *w, ShapeDbfField &f, std::string_view text, bool right, bool number) {
    const size_t width = static_cast<size_t>(f.width);
    char *to = w->row.data() + f.offset;
    if (text.size() > width) {
        const std::string what =
            fmt::format("Shape write: the value {} does not fit field {} (width {})", text, f.fullName, f.width);
        // The ledger counts both kinds of loss, but only an overflowing number is also sent to the
        // message callback below.
        if (w->ledger) w->ledger->count(number ? kNumberTooWide : kValueCut, what);
        if (number) {
            std::memset(to, '*', width);
            if (w->msg) w->msg(w->msgUser, what.c_str());
            return;
        }
        std::memcpy(to, text.data(), width);
        return;
    }
    // The whole width is written, blanks included, so nothing of an earlier, longer value stays.
    // With width 6, "42" set right gives four blanks and then the digits.
    const size_t pad = width - text.size();
    std::memset(right ? to : to + text.size(), ' ', pad);
    if (!text.empty()) std::memcpy(right ? to + pad : to, text.data(), text.size());
}

// Looks for the full name given to iShapeFileAddField, not the shortened dBASE name. Of two fields
// with the same full name the first is found, so the second can be reached only by index. The
// pointer holds until another field is added.
ShapeDbfField *fieldNamed(ShapeFileWriter *w, const char *name) {
    if (!w || !name) return nullptr;
    for (ShapeDbfField &f : w->fields)
        if (f.fullName == name) return &f;
    return nullptr;
}

// Takes the index that iShapeFileAddField returned; its -1 for a refused field ends here as null,
// so the setters return 0.
ShapeDbfField *fieldAt(ShapeFileWriter *w, int index) {
    if (!w || index < 0 || index >= static_cast<int>(w->fields.size())) return nullptr;
    return &w->fields[static_cast<size_t>(index)];
}

void setDouble(ShapeFileWriter *w, ShapeDbfField &f, double value) {
    // Infinity and NaN have no dBASE number form, so the field is left blank.
    if (!std::isfinite(value)) {
        setValue(w, f, "", false, false);
        return;
    }
    // "%*.*f" in the C locale (exact digits, ties to even, as printf); a value too wide
    // for its decimals keeps fewer of them rather than losing its integer digits.
    char text[kShapeFixedTextSize];
    // With width 6 and 3 decimals, 1234.5 is tried as "1234.500" (8 characters), then "1234.50"
    // (7), then "1234.5", which fits and is stored.
    for (int decimals = f.decimals; decimals >= 0; --decimals) {
        const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
        const size_t n = ec == std::errc() ? static_cast<size_t>(end - text) : sizeof text;
        // At 0 decimals the text goes to setValue even when it is too wide, and setValue then
        // fills the field with "*".
        if (n <= static_cast<size_t>(f.width) || decimals == 0) {
            setValue(w, f, std::string_view(text, n), true, true);
            return;
        }
    }
}

// Integers are set to the left of their field, whereas setDouble sets its numbers to the right.
void setInt(ShapeFileWriter *w, ShapeDbfField &f, int64_t value) {
    // The longest 64-bit value has 19 digits and a sign, so the conversion cannot run out of room.
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    setValue(w, f, std::string_view(text, static_cast<size_t>(end - text)), false, true);
}

void setIntText(ShapeFileWriter *w, ShapeDbfField &f, const char *text) {
    const std::string digits = strShapeIntegerDigits(text);
    // Text that is not a plain integer is stored as it stands and, when too long, cut as text.
    // Only a true integer is treated as a number and marked with "*" on overflow.
    if (digits.empty()) {
        setValue(w, f, text ? text : "", false, false);
        return;
    }
    setValue(w, f, digits, false, true);
}

// The dBASE name of a field name (rules in shape.h).
std::string dbfName(ShapeFileWriter *w, const char *name) {
    std::string clean = name ? name : "";
    const unsigned char first = clean.empty() ? 0 : static_cast<unsigned char>(clean[0]);
    const bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
    // A name must begin with an ASCII letter: "1st" becomes "A1st", and an empty or null name
    // becomes "A".
    if (!letter) clean = "A" + clean;
    for (char &c : clean) {
        // strchr also finds the terminator of its list, so a zero character has to be ruled out
        // separately.
        if (std::strchr("!+-:;?", c) && c) c = '_';
    }
    // The descriptor has 11 bytes for the name ahead of the type at byte 11; ten characters leave
    // a zero at its end.
    return w->names.claim(clean, 10);
}

// A half-open range of indexes into the writer's points and, as both run in step, into its
// heights.
struct Ring {
    size_t begin;
    size_t end;
};

// The signed area by the shoelace sum, positive when the ring turns counter-clockwise: (0,0),
// (1,0), (1,1), (0,1) gives 2 / 2 = 1. The last point is joined to the first, so a ring that
// already repeats its first point gives the same area.
double ringArea(const std::vector<Point2d> &pts, const Ring &r) {
    double sum = 0;
    for (size_t i = r.begin; i < r.end; ++i) {
        const Point2d &a = pts[i];
        const Point2d &b = pts[i + 1 < r.end ? i + 1 : r.begin];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum / 2;
}

// Shape wants outer rings clockwise and holes counter-clockwise. The first ring is an
// outer ring; a later ring turning the other way than the first one in the host is a
// hole, one turning the same way another outer ring.
void orientRings(ShapeFileWriter *w, const std::vector<Ring> &rings) {
    double firstSign = 0;
    for (size_t i = 0; i < rings.size(); ++i) {
        const double area = ringArea(w->points, rings[i]);
        const double sign = area > 0 ? 1 : area < 0 ? -1 : 0;
        if (i == 0) firstSign = sign;
        // A ring without area has no direction and stays as it is. If that is the first ring,
        // firstSign stays 0 and every later ring counts as an outer one.
        if (sign == 0) continue;
        const bool hole = i > 0 && firstSign != 0 && sign != firstSign;
        const bool clockwise = sign < 0;
        // Reversed only when the direction is wrong. If the host turns the outer ring
        // counter-clockwise and its hole clockwise, both are reversed; if it is the other way
        // round, neither is.
        if (clockwise == !hole) continue;
        std::reverse(w->points.begin() + static_cast<long>(rings[i].begin),
                     w->points.begin() + static_cast<long>(rings[i].end));
        // The heights are turned over the same range, or each z would end up at another point. A
        // closed ring stays closed, as its first and last points are equal.
        std::reverse(w->z.begin() + static_cast<long>(rings[i].begin), w->z.begin() + static_cast<long>(rings[i].end));
    }
}

// Each arc (type 1 or 2) of the copy becomes straight parts; an arc the library cannot
// describe, and a clothoid, becomes its chord(s), and the walk goes on.
void straightenCopy(LiLine *copy) {
    for (LiElm *e = LiElmGetFirst(copy); e; e = LiElmGetNext(copy, e)) {
        const int type = LiElmGetType(e);
        if (type != kLiElmArc2p && type != kLiElmArc3pStart && type != kLiElmClothoid) continue;
        double start = 0;
        double radius = 0;
        double sweep = 0;
        Point2d centre{};
        // Only an arc that was both described and split moves on here. Every other case falls
        // through to the line below, which makes the element straight between its own points.
        if (type != kLiElmClothoid && boLiElmGetStartDelta(copy, e, &start, &radius, &centre, &sweep) &&
            boLiElmMakeStraightParts(copy, e, iShapeArcChords(radius, sweep)))
            continue;
        boLiElmSetType(copy, e, kLiElmStraight);
    }
}

// Saves the copy for objects that are straight already. The types tested must stay the same as
// those in straightenCopy, or a curve would be missed.
bool hasCurves(const LiLine *line) {
    for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) {
        const int type = LiElmGetType(e);
        if (type == kLiElmArc2p || type == kLiElmArc3pStart || type == kLiElmClothoid) return true;
    }
    return false;
}

// Writes a line or polygon as one record and returns 1 only when it was written. After a 0,
// lastSkip tells a skipped object from an error, except when the arguments or the shape type do
// not match: then nothing is touched, not even the row's values.
int writePoly(ShapeFileWriter *w, const LiLine *object, bool polygon) {
    if (!w || !object) return 0;
    if (w->shapeType != (polygon ? kShapePolygon : kShapePolyline)) return 0;
    int elements = 0;
    for (LiElm *e = LiElmGetFirst(object); e; e = LiElmGetNext(object, e)) ++elements;
    w->lastSkip = ShapeSkip::None;
    // Counted on the host's elements, before arcs are split. A line with a single point is let
    // through, while a polygon needs at least three.
    if (!polygon && elements == 0) {
        skip(w, ShapeSkip::NoPoints, "Shape write: Line had no points, skipped. See object attributes below:");
        return 0;
    }
    if (polygon && elements <= 2) {
        skip(w, ShapeSkip::FewPoints, elements == 0
                    ? std::string("Shape write: Polygon had no points, skipped. See object attributes below:")
                    : fmt::format("Shape write: Polygon had only {} points, skipped. See object attributes below:",
                                  elements));
        return 0;
    }
    // A line that the library regards as a polygon is closed as well, but its direction is not
    // changed further down.
    const bool closeRings = polygon || boLiLineIsPolygon(object);
    const LiLine *source = object;
    if (w->straighten && hasCurves(object)) {
        LiLine *copy = polygon ? w->scratchPolygon : w->scratchLine;
        // The host's object is const, so arcs are split in a scratch object that is reused from
        // call to call. If the copy fails, the original is written with its own points, without
        // the arcs' shape.
        if (boLiLineCopy(copy, object)) {
            straightenCopy(copy);
            source = copy;
        }
    }
    w->points.clear();
    w->z.clear();
    w->parts.clear();
    std::vector<Ring> rings;
    bool finite = true;
    bool open = false;
    size_t partStart = 0;
    // Ends the current part: closes the ring where that is wanted and notes its range. The heights
    // must grow together with the points, since both are later walked by the same index.
    const auto closePart = [&]() {
        if (closeRings && w->points.size() > partStart) {
            const Point2d &first = w->points[partStart];
            const Point2d &last = w->points.back();
            // Ends less than 0.001 apart in both x and y count as closed already: from (0, 0) to
            // (0, 0.0005) no point is added, from (0, 0) to (0, 0.002) the first point is
            // repeated.
            if (std::fabs(last.x - first.x) >= 0.001 || std::fabs(last.y - first.y) >= 0.001) {
                w->points.push_back(first);
                w->z.push_back(w->z[partStart]);
            }
        }
        rings.push_back({partStart, w->points.size()});
        open = false;
    };
    for (LiElm *e = LiElmGetFirst(source); e; e = LiElmGetNext(source, e)) {
        // A part is opened only when a point for it arrives, so an end mark on the last element
        // does not leave an empty part behind it.
        if (!open) {
            partStart = w->points.size();
            // Shape's part list holds the index of each part's first point.
            w->parts.push_back(static_cast<int32_t>(partStart));
            open = true;
        }
        Point3d p{};
        vLiElmGetP(source, e, &p);
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) finite = false;
        w->points.push_back({p.x, p.y});
        w->z.push_back(storedZ(p.z));
        // The element with the end mark still carries a point of its part, so it is added before
        // the part is closed.
        if (LiElmGetType(e) == kLiElmPartEnd) closePart();
    }
    // The last part may come without an end mark.
    if (open) closePart();
    // Has to come before the rings are oriented and the box is taken, as NaN would upset both
    // comparisons.
    if (!finite) {
        skip(w, ShapeSkip::NotFinite, polygon ? "Shape write: Polygon has a coordinate that is not a finite number, skipped. "
                          "See object attributes below:"
                        : "Shape write: Line has a coordinate that is not a finite number, skipped. "
                          "See object attributes below:");
        return 0;
    }
    if (polygon) orientRings(w, rings);

    Rect2d box = kNoExtent;
    for (const Point2d &pt : w->points) grow(box, pt.x, pt.y);
    const size_t nParts = w->parts.size();
    const size_t nPoints = w->points.size();
    // The fixed 44 bytes are the type (4), the box (32) and the two counts (4 each). One part of 5
    // points takes 44 + 4 + 80 = 128 bytes; with Z another 16 for the range and 40 for the
    // heights, 184 in all.
    size_t size = 44 + 4 * nParts + 16 * nPoints;
    if (w->hasZ) size += 16 + 8 * nPoints;
    // Tested before the buffer is allocated; it also ensures that the counts fit their 32-bit
    // fields. This error ends the whole set, unlike a skip.
    if (static_cast<int64_t>(size) > kMaxFileBytes) {
        noteError(w, fmt::format("an object of {} points is too large for {}.shp", nPoints, w->basePath));
        return 0;
    }
    std::vector<unsigned char> c(size);
    unsigned char *p = c.data();
    // The Z form of a Shape type is its plain number plus 10. The measures, which are optional in
    // these records, are left out.
    putLe32(p, w->shapeType + (w->hasZ ? 10 : 0));
    putLeF64(p + 4, box.xmin);
    putLeF64(p + 12, box.ymin);
    putLeF64(p + 20, box.xmax);
    putLeF64(p + 28, box.ymax);
    putLe32(p + 36, static_cast<int32_t>(nParts));
    putLe32(p + 40, static_cast<int32_t>(nPoints));
    p += 44;
    for (int32_t start : w->parts) {
        putLe32(p, start);
        p += 4;
    }
    for (const Point2d &pt : w->points) {
        putLeF64(p, pt.x);
        putLeF64(p + 8, pt.y);
        p += 16;
    }
    if (w->hasZ) {
        // There is at least one height here, as objects without points were skipped above, so both
        // iterators may be read.
        const auto [lo, hi] = std::minmax_element(w->z.begin(), w->z.end());
        putLeF64(p, *lo);
        putLeF64(p + 8, *hi);
        p += 16;
        for (double z : w->z) {
            putLeF64(p, z);
            p += 8;
        }
        w->zmin = std::min(w->zmin, *lo);
        w->zmax = std::max(w->zmax, *hi);
    }
    if (!writeRecord(w, c.data(), c.size())) return 0;
    // The file's extent takes in only records that were written, so skipped objects do not widen
    // it.
    grow(w->extent, box.xmin, box.ymin);
    grow(w->extent, box.xmax, box.ymax);
    return 1;
}

// fclose writes out what is still buffered, so a full disk may show only here. The pointer is
// cleared even on failure, or freeWriter would close the file a second time.
bool closeFile(ShapeFileWriter *w, FILE *&f, const char *ext) {
    if (!f) return true;
    const bool ok = std::fclose(f) == 0;
    f = nullptr;
    if (!ok) noteWriteError(w, ext);
    return ok;
}

// Closes whatever is still open without reporting errors, so it serves both a create that failed
// halfway and the end of the close, where the pointers are already null.
void freeWriter(ShapeFileWriter *w) {
    for (FILE *f : {w->shp, w->shx, w->dbf})
        if (f) std::fclose(f);
    vLiLineDelete(w->scratchLine);
    vYgPolygonDelete(w->scratchPolygon);
    delete w;
}

// The .shp and the .shx share this header and differ only in the length, given in 16-bit words.
// The file code and the length are big-endian, the rest little-endian.
void putHeader(unsigned char *h, int32_t words, int type, const Rect2d &box, double zmin, double zmax) {
    std::memset(h, 0, 100);
    putBe32(h, 9994);
    putBe32(h + 24, words);
    putLe32(h + 28, 1000);
    putLe32(h + 32, type);
    putLeF64(h + 36, box.xmin);
    putLeF64(h + 44, box.ymin);
    putLeF64(h + 52, box.xmax);
    putLeF64(h + 60, box.ymax);
    putLeF64(h + 68, zmin);
    putLeF64(h + 76, zmax);
    putLeF64(h + 84, kNoMeasure);
    putLeF64(h + 92, kNoMeasure);
}

// Every file of the set's name with extension ext in any case goes when the new set is
// put in place (a stale index, or ROADS.DBF beside the new roads.dbf, would not belong
// to it); false when the name does not fit.
bool removeCompanions(const char *basePath, const char *ext, std::string *why) {
    char pattern[kPathSize];
    if (!sPathSiblingN(basePath, ext, pattern, kPathSize)) {
        if (why) *why = fmt::format("the path {}.{} is too long", basePath, ext);
        return false;
    }
    char title[kPathSize];
    sPathTitleN(basePath, title, sizeof title);
    char found[kPathSize];
    // The listing ignores the case of the whole name; the title must match exactly.
    for (DirSearch *s = pPathFindFirst(pattern, kPathFindHidden, found, kPathSize); s;
         s = pPathFindNext(s, found, kPathSize)) {
        if (std::strcmp(sPathTitle(found), title) == 0) boCnvOutputRemoveLater(found);
    }
    return true;
}

}  // namespace

// Returns the clock in use before, so that a caller can put it back; null brings back the local
// date.
ShapeClockFn pShapeFileSetClock(ShapeClockFn clock) {
    const ShapeClockFn before = g_clock;
    g_clock = clock ? clock : localDate;
    return before;
}

int iShapeArcChords(double radius, double sweep) {
    if (!std::isfinite(radius) || !std::isfinite(sweep)) return 1;
    // Counted in double: a huge radius would overflow an int.
    const double full = std::max(16.0, std::trunc(2.2244 * std::sqrt(24 * std::fabs(radius))));
    const double n = std::trunc(std::fabs(sweep) * full / (2 * std::numbers::pi) + 0.5);
    // Clamped while still a double, because converting a value beyond the int range would be
    // undefined.
    return static_cast<int>(std::clamp(n, 1.0, 100000.0));
}

// Accepts one integer with an optional sign and blanks around it, of any length, as nothing is
// converted to a number. " -007 " gives "-7" and "+5" gives "5"; "12a" and "1 2" are refused. On
// false, out is left alone.
bool strShapeIntegerDigitsTo(std::string_view text, std::string &out) {
    size_t p = 0;
    const size_t n = text.size();
    while (p < n && text[p] == ' ') ++p;
    bool negative = false;
    if (p < n && (text[p] == '-' || text[p] == '+')) negative = text[p++] == '-';
    size_t digits = p;
    while (p < n && text[p] >= '0' && text[p] <= '9') ++p;
    const size_t end = p;
    while (p < n && text[p] == ' ') ++p;
    // Fails when there is no digit at all, as in "" or "-", or when something other than blanks
    // follows the digits.
    if (digits == end || p < n) return false;
    while (digits + 1 < end && text[digits] == '0') ++digits;
    // Leading zeros are gone by now, so a lone "0" means zero, and "-0" is stored as "0".
    negative = negative && !(end - digits == 1 && text[digits] == '0');
    out.assign(negative ? "-" : "");
    out.append(text.substr(digits, end - digits));
    return true;
}

// An empty result means that the text is null or not an integer; zero comes back as "0".
std::string strShapeIntegerDigits(const char *text) {
    std::string out;
    if (!text || !strShapeIntegerDigitsTo(text, out)) return "";
    return out;
}

// Returns a writer that the caller must end with boShapeFileClose, or null with the reason in why
// where one is given. On each failure the writer and the files opened so far are released here.
ShapeFileWriter *pShapeFileCreate(const char *basePath, int shapeType, int hasZ, std::string *why) {
    if (!basePath || (shapeType != kShapePoint && shapeType != kShapePolyline && shapeType != kShapePolygon)) {
        if (why) *why = "no path or an unknown shape type";
        return nullptr;
    }
    auto *w = new ShapeFileWriter;
    // The base path is the path without its extension.
    std::string base = basePath;
    if (const char *dot = sPathExtDot(basePath)) base.resize(static_cast<size_t>(dot - basePath));
    // Room for the dot and a three-letter extension is checked once here, so the setPath calls
    // below cannot fail and their result is not looked at.
    if (base.size() + 4 > kPathSize - 1) {
        if (why) *why = fmt::format("the path {} is too long", basePath);
        freeWriter(w);
        return nullptr;
    }
    sStrCopyN(w->basePath, base.c_str(), kPathSize);
    w->shapeType = shapeType;
    w->hasZ = hasZ ? 1 : 0;
    // Besides the three files of the set this covers the companions, which are written only on
    // request: a .prj left from an earlier set would otherwise describe the new one.
    for (const char *ext : {"shp", "shx", "dbf", "prj", "cpg", "sbn", "sbx", "qix"}) {
        if (!removeCompanions(basePath, ext, why)) {
            freeWriter(w);
            return nullptr;
        }
    }
    const struct {
        const char *ext;
        FILE *ShapeFileWriter::*file;
    } files[] = {{"shp", &ShapeFileWriter::shp}, {"shx", &ShapeFileWriter::shx}, {"dbf", &ShapeFileWriter::dbf}};
    for (const auto &f : files) {
        char path[kPathSize];
        setPath(w, f.ext, path);
        // Taken before the create, so that only a failure noted by this very call is looked up
        // below.
        const unsigned failures = uCnvOutputFailureCount();
        w->*f.file = pCnvOutputCreate(path);
        if (!(w->*f.file)) {
            // A refusal of the output layer (an input of the conversion, a folder) is said
            // by the road with the write's failure; anything else here.
            const int err = errno;
            if (why && (strCnvOutputFailureSince(failures, path).empty() ||
                        (err != EEXIST && err != EISDIR && err != ENODEV)))
                *why = fmt::format("cannot create {}: {}", path, std::strerror(err));
            freeWriter(w);
            return nullptr;
        }
    }
    w->extent = kNoExtent;
    // Inverted like the extent, so that the first height replaces both ends.
    w->zmin = DBL_MAX;
    w->zmax = -DBL_MAX;
    w->scratchLine = LiLineCreate(0, "", 1);
    w->scratchPolygon = YgPolygonCreate(0, "", 1);
    return w;
}

// Returns the field's index for the setters ending in At, or -1 when the writer has started, the
// table is full or the row would become too long.
int iShapeFileAddField(ShapeFileWriter *w, const char *name, char type, int width, int decimals) {
    if (!w || w->started || static_cast<int>(w->fields.size()) >= kShapeMaxFields) return -1;
    ShapeDbfField f{};
    f.fullName = name ? name : "";
    f.type = type;
    if (type == 'D') {
        width = 8;
        decimals = 0;
    } else if (type != 'N') {
        decimals = 0;
    }
    f.width = std::clamp(width, 1, kShapeMaxWidth);
    // Width less 2 leaves room for a digit and the point: a field of width 5 can have at most 3
    // decimals, one of width 1 or 2 none.
    f.decimals = std::clamp(decimals, 0, std::min(kShapeMaxDecimals, std::max(0, f.width - 2)));
    // Starts at 1 for the byte ahead of the fields, as the close does when it stores the record
    // length.
    int64_t recordLength = 1;
    for (const ShapeDbfField &g : w->fields) recordLength += g.width;
    if (recordLength + f.width > kMaxRecordLength) return -1;
    const std::string dbf = dbfName(w, name);
    // The descriptor starts zeroed, so the rest of a short name is already padded.
    std::memcpy(f.descriptor, dbf.data(), dbf.size());
    f.descriptor[11] = static_cast<unsigned char>(type);
    f.descriptor[16] = static_cast<unsigned char>(f.width);
    f.descriptor[17] = static_cast<unsigned char>(f.decimals);
    // An offset and not a pointer, because the append below may move the row's memory.
    f.offset = w->row.size();
    w->row.append(static_cast<size_t>(f.width), ' ');
    w->fields.push_back(std::move(f));
    return static_cast<int>(w->fields.size()) - 1;
}

// The setters return 0 only when there is no such field or no writer. A value that was cut or
// overflowed still gives 1; the loss shows in the ledger.
int boShapeFileSetDouble(ShapeFileWriter *w, const char *name, double value) {
    ShapeDbfField *f = fieldNamed(w, name);
    if (!f) return 0;
    setDouble(w, *f, value);
    return 1;
}

int boShapeFileSetInt(ShapeFileWriter *w, const char *name, int64_t value) {
    ShapeDbfField *f = fieldNamed(w, name);
    if (!f) return 0;
    setInt(w, *f, value);
    return 1;
}

int boShapeFileSetText(ShapeFileWriter *w, const char *name, const char *text) {
    ShapeDbfField *f = fieldNamed(w, name);
    if (!f) return 0;
    setValue(w, *f, text ? text : "", false, false);
    return 1;
}

int boShapeFileSetDoubleAt(ShapeFileWriter *w, int index, double value) {
    ShapeDbfField *f = fieldAt(w, index);
    if (!f) return 0;
    setDouble(w, *f, value);
    return 1;
}

int boShapeFileSetIntAt(ShapeFileWriter *w, int index, int64_t value) {
    ShapeDbfField *f = fieldAt(w, index);
    if (!f) return 0;
    setInt(w, *f, value);
    return 1;
}

int boShapeFileSetTextAt(ShapeFileWriter *w, int index, const char *text) {
    ShapeDbfField *f = fieldAt(w, index);
    if (!f) return 0;
    setValue(w, *f, text ? text : "", false, false);
    return 1;
}

// For integers that the host keeps as text: digits are stored without a detour through a number
// type, so even more than 64 bits stay exact if the field is wide enough.
int boShapeFileSetIntTextAt(ShapeFileWriter *w, int index, const char *text) {
    ShapeDbfField *f = fieldAt(w, index);
    if (!f) return 0;
    setIntText(w, *f, text);
    return 1;
}

// Returns 1 only when the record was written. A bad x or y skips the point and clears its row
// values; a bad z is stored as 0.
int boShapeFileWritePoint(ShapeFileWriter *w, const Point3d *xyz) {
    if (!w || !xyz || w->shapeType != kShapePoint) return 0;
    w->lastSkip = ShapeSkip::None;
    if (!std::isfinite(xyz->x) || !std::isfinite(xyz->y)) {
        skip(w, ShapeSkip::NotFinite, "Shape write: Point has a coordinate that is not a finite number, skipped. "
                                      "See object attributes below:");
        return 0;
    }
    unsigned char c[36];
    putLe32(c, w->hasZ ? 11 : 1);
    putLeF64(c + 4, xyz->x);
    putLeF64(c + 12, xyz->y);
    const double z = storedZ(xyz->z);
    if (w->hasZ) {
        putLeF64(c + 20, z);
        putLeF64(c + 28, kNoMeasure);
    }
    // Type, x and y take 4 + 16 = 20 bytes; z and the measure add 16. Without Z the rest of the
    // buffer is unset and must not be written.
    if (!writeRecord(w, c, w->hasZ ? 36 : 20)) return 0;
    grow(w->extent, xyz->x, xyz->y);
    if (w->hasZ) {
        w->zmin = std::min(w->zmin, z);
        w->zmax = std::max(w->zmax, z);
    }
    return 1;
}

int boShapeFileWriteLine(ShapeFileWriter *w, const LiLine *line) {
    return writePoly(w, line, false);
}

int boShapeFileWritePolygon(ShapeFileWriter *w, const YgPolygon *polygon) {
    return writePoly(w, polygon, true);
}

namespace {

// Null or empty text is a success and creates no file. A failure goes into the writer's error, so
// it also stops later records and makes the close return 0.
int writeCompanion(ShapeFileWriter *w, const char *ext, const char *text) {
    if (!w || !text || !*text) return 1;
    char path[kPathSize];
    if (!setPath(w, ext, path)) {
        noteError(w, fmt::format("the path {}.{} is too long", w->basePath, ext));
        return 0;
    }
    FILE *f = pCnvOutputCreate(path);
    if (!f) {
        noteError(w, fmt::format("cannot create {}: {}", path, std::strerror(errno)));
        return 0;
    }
    const size_t n = std::strlen(text);
    const bool ok = std::fwrite(text, 1, n, f) == n;
    // Closed even after a short write, so that the handle is not lost; the result counts too, as
    // buffered text may fail only here.
    const bool closed = std::fclose(f) == 0;
    if (!ok || !closed) {
        noteError(w, fmt::format("cannot write {}: {}", path, std::strerror(errno)));
        return 0;
    }
    return 1;
}

}  // namespace

int boShapeFileWritePrj(ShapeFileWriter *w, const char *text) {
    return writeCompanion(w, "prj", text);
}

int boShapeFileWriteCpg(ShapeFileWriter *w, const char *text) {
    return writeCompanion(w, "cpg", text);
}

// Applies to messages from now on; a null fn turns them off. The user pointer is handed back as
// given and must stay valid until the close, which may still send a message.
void vShapeFileSetMsgCallback(ShapeFileWriter *w, ShapeMsgFn fn, void *user) {
    if (!w) return;
    w->msg = fn;
    w->msgUser = user;
}

void vShapeFileSetStraighten(ShapeFileWriter *w, int on) {
    if (w) w->straighten = on ? 1 : 0;
}

// Completes the set and frees the writer whether or not it succeeded, so w must not be used
// afterwards. Returns 1 only if no error occurred since the create.
int boShapeFileClose(ShapeFileWriter *w, std::string *why) {
    if (!w) return 0;
    if (w->skipped > 5 && w->msg) w->msg(w->msgUser, fmt::format("Shape write: Skipped {} objects", w->skipped).c_str());
    // A set without records is still a valid set: headers, descriptors and the end.
    start(w);
    const unsigned char eof = 0x1A;
    // The end mark goes behind the last row, so it must be written before writeAt moves back to
    // the header.
    if (w->error.empty() && std::fseek(w->dbf, 0, SEEK_END) == 0) writeBytes(w, w->dbf, "dbf", &eof, 1);
    unsigned char dbfHead[32] = {};
    dbfHead[0] = 3;
    int year = 0;
    int month = 0;
    int day = 0;
    if (g_clock(&year, &month, &day)) {
        // For 2025 this gives 25 + 100 = 125, the years since 1900.
        dbfHead[1] = static_cast<unsigned char>(((year % 100) + 100) & 0xFF);
        dbfHead[2] = static_cast<unsigned char>(month);
        dbfHead[3] = static_cast<unsigned char>(day);
    }
    putLe32(dbfHead + 4, w->records);
    // The offset of the first row: three fields give 96 + 33 = 129.
    putLe16(dbfHead + 8, 32 * static_cast<int>(w->fields.size()) + 33);
    int recordLength = 1;
    for (const ShapeDbfField &f : w->fields) recordLength += f.width;
    putLe16(dbfHead + 10, recordLength);
    dbfHead[29] = 0x57;
    writeAt(w, w->dbf, "dbf", 0, dbfHead, 32);

    const bool any = w->records > 0;
    // Without records the extent is still inverted at the largest doubles, which must not reach
    // the header, so zeros are written.
    const Rect2d box = any ? w->extent : Rect2d{0, 0, 0, 0};
    const double zmin = any && w->hasZ ? w->zmin : 0;
    const double zmax = any && w->hasZ ? w->zmax : 0;
    const int type = w->shapeType + (w->hasZ ? 10 : 0);
    unsigned char head[100];
    // By now shpOffset is the whole length of the .shp, since it was moved on past each record.
    putHeader(head, static_cast<int32_t>(w->shpOffset / 2), type, box, zmin, zmax);
    writeAt(w, w->shp, "shp", 0, head, 100);
    // The index has 8 bytes per record behind its header: three records make 124 bytes, or 62
    // words.
    putHeader(head, static_cast<int32_t>((100 + 8 * static_cast<int64_t>(w->records)) / 2), type, box, zmin, zmax);
    writeAt(w, w->shx, "shx", 0, head, 100);
    closeFile(w, w->shp, "shp");
    closeFile(w, w->shx, "shx");
    closeFile(w, w->dbf, "dbf");
    // Looked at only after the files are closed, as closing can still add an error. The text is
    // copied out before freeWriter destroys it.
    const bool ok = w->error.empty();
    if (!ok && why) *why = w->error;
    freeWriter(w);
    return ok ? 1 : 0;
}
