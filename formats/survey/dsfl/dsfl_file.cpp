// The DSFL engine: lines, header, values and records, and the geometry of lines,
// surfaces, points and texts, without the format entries.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include <fmt/printf.h>

#include "base/geom/geom.h"
#include "base/geom/host/densify.h"
#include "core/ledger.h"
#include "core/roads.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/dsfl/dsfl.h"

namespace {

// The six Danish letters in Windows-1252: ae, o-slash, a-ring, AE, O-slash, A-ring.
constexpr unsigned char kDanish[6] = {0xE6, 0xF8, 0xE5, 0xC6, 0xD8, 0xC5};
// Sample distance of densified splines, in coordinate units.
constexpr double kSplineStep = 0.001;
constexpr double kGonToRad = kGeoPi / 200.0;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// A forward cursor over one line's tokens (runs of non-blank characters).
struct Cursor {
    std::string_view text;
    size_t pos = 0;

    void skipBlanks() {
        while (pos < text.size() && isBlank(text[pos])) ++pos;
    }
    // True when a token follows (the blanks before it are passed).
    bool hasToken() {
        skipBlanks();
        return pos < text.size();
    }
    std::string_view token() const {
        size_t end = pos;
        while (end < text.size() && !isBlank(text[end])) ++end;
        return text.substr(pos, end - pos);
    }
    // Moves past the token and the blanks after it.
    void skipToken() {
        while (pos < text.size() && !isBlank(text[pos])) ++pos;
        skipBlanks();
    }
    std::string_view rest() const { return text.substr(std::min(pos, text.size())); }
};

enum class Num { kOk, kNone, kNotFinite };

// The number a token holds: kNone (value 0) when it is no number or more than one
// ("abc", "12x", "6170000,5"); kNotFinite for "inf", "nan" and values beyond a double (a
// value too small for one reads as 0).
Num parseNumber(std::string_view token, double *value) {
    *value = 0;
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    double v = 0;
    const char *first = token.data() + i;
    const char *last = token.data() + token.size();
    const auto [end, ec] = std::from_chars(first, last, v);
    if (ec == std::errc::invalid_argument) {
        // "inf" and "nan" are numbers that are not finite; other text is no number.
        const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
        std::string word;
        for (const char *c = first; c < last && word.size() < 3; ++c) word += lower(*c);
        return word == "inf" || word == "nan" ? Num::kNotFinite : Num::kNone;
    }
    if (end != last) return Num::kNone;
    if (ec == std::errc::result_out_of_range) {
        // Underflow when the exponent is negative, or when there is none and the
        // integer digits are all zeros; overflow otherwise.
        const std::string_view number(first, static_cast<size_t>(end - first));
        const size_t e = number.find_first_of("eE");
        bool underflow;
        if (e != std::string_view::npos) {
            underflow = e + 1 < number.size() && number[e + 1] == '-';
        } else {
            const std::string_view whole = number.substr(0, number.find('.'));
            underflow = whole.find_first_not_of('0') == std::string_view::npos;
        }
        return underflow ? Num::kOk : Num::kNotFinite;
    }
    if (!std::isfinite(v)) return Num::kNotFinite;
    *value = negative ? -v : v;
    return Num::kOk;
}

// The position of the "%" of a record line (after its blanks); npos for any other line.
size_t recordAt(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && isBlank(line[i])) ++i;
    return i < line.size() && line[i] == '%' ? i : std::string_view::npos;
}

// A line that carries numbers or values for the record before it: not blank, no record.
bool isContinuation(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && isBlank(line[i])) ++i;
    return i < line.size() && line[i] != '%';
}

// The record of the line from its "%"; empty for any other line.
std::string_view recordOf(const std::string &line) {
    const size_t at = recordAt(line);
    return at == std::string_view::npos ? std::string_view{} : std::string_view(line).substr(at);
}

// The element kind of a key line: the character at position 4 from the "%"; a shorter
// key line has none.
char elementKind(std::string_view record) {
    return record.size() > 4 ? record[4] : '\0';
}

// "%L" or "%F" with the continuation digit 2, 3 or 4.
bool isContinuationRecord(std::string_view record) {
    return record.size() > 2 && (record[1] == 'L' || record[1] == 'F') && record[2] >= '2' &&
           record[2] <= '4';
}

// What the reader drops or ignores, each logged with its line and counted for the
// read's message.
constexpr CnvLossKind kLostVertex{"vertex dropped", "vertices dropped"};
constexpr CnvLossKind kLostPoint{"point dropped", "points dropped"};
constexpr CnvLossKind kLostText{"text dropped", "texts dropped"};
constexpr CnvLossKind kLostArc{"arc dropped", "arcs dropped"};
constexpr CnvLossKind kLostRing{"surface ring dropped", "surface rings dropped"};
constexpr CnvLossKind kIgnoredRecord{"record ignored", "records ignored"};

void vLose(DsflReader &r, const CnvLossKind &kind, const std::string &text) {
    if (r.ctx) cnvLedger(r.ctx).count(kind, fmt::sprintf("line %d: ", r.lineNo) + text);
}

// ---- Lines ----------------------------------------------------------------------------

// The next line (the pending one first); "%B" lines are skipped. False at the end.
bool take(DsflReader &r) {
    if (r.pending) {
        r.pending = false;
        return true;
    }
    while (boSurveyReadLine(r.in, r.line)) {
        ++r.lineNo;
        if (startsWith(r.line, "%B")) continue;
        return true;
    }
    r.line.clear();
    return false;
}

// The current line is read again by the next take.
void unread(DsflReader &r) {
    r.pending = true;
}

// The next line that is not blank: an empty line inside a record carries nothing and
// does not end it. False at the end.
bool takeFilled(DsflReader &r) {
    while (take(r)) {
        if (!boSurveyIsBlank(r.line)) return true;
    }
    return false;
}

// ---- Tuples ---------------------------------------------------------------------------

enum class Tuple { kOk, kMissing, kNotFinite, kNoNumber };

Point3d toHost(const DsflReader &r, const double v[3], const Point3d &offset) {
    const double north = r.eastFirst ? v[1] : v[0];
    const double east = r.eastFirst ? v[0] : v[1];
    return {offset.x - east, north + offset.y, r.is3d ? v[2] + offset.z : 0.0};
}

// Reads a tuple at the cursor (two numbers, three in a 3D file) as a host point with the
// reader's offset. kMissing when the line ends before the tuple is complete (an empty
// line included); kNotFinite when a number or the result is not finite. The tokens read
// are passed in every case.
Tuple readTuple(DsflReader &r, Cursor &cur, Point3d *p, const Point3d &offset) {
    double v[3] = {0, 0, 0};
    const int count = r.is3d ? 3 : 2;
    bool finite = true;
    bool numbers = true;
    for (int i = 0; i < count; ++i) {
        if (!cur.hasToken()) return Tuple::kMissing;
        // A token is one number whole: "abc", "12x" or "6170000,5" is none, never 0.
        switch (parseNumber(cur.token(), &v[i])) {
        case Num::kOk: break;
        case Num::kNone: numbers = false; break;
        case Num::kNotFinite: finite = false; break;
        }
        cur.skipToken();
    }
    if (!numbers) return Tuple::kNoNumber;
    *p = toHost(r, v, offset);
    if (!finite || !std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z))
        return Tuple::kNotFinite;
    return Tuple::kOk;
}

Tuple readTuple(DsflReader &r, Cursor &cur, Point3d *p) {
    return readTuple(r, cur, p, r.offset);
}

// A tuple that could not be read: what it belonged to is dropped ("the vertex is
// dropped").
void vLoseTuple(DsflReader &r, Tuple t, const CnvLossKind &kind, const char *dropped) {
    const char *why = t == Tuple::kMissing    ? "incomplete coordinates; "
                      : t == Tuple::kNoNumber ? "a coordinate that is no number; "
                                              : "a coordinate that is not a finite number; ";
    vLose(r, kind, std::string(why) + dropped);
}

// ---- Geometry --------------------------------------------------------------------------

// Where an element's geometry goes: the builder of a line, or the rings of a surface.
class Sink {
public:
    virtual ~Sink() = default;
    // The next geometry begins a new part (ring) after a continuation digit 2 or 4.
    virtual void breakPart(char digit) = 0;
    // Nothing added to the current part (ring) yet.
    virtual bool partEmpty() const = 0;
    // Drops a piece that cannot be read: a line goes on after it in a new part, so the
    // gap is not bridged by a segment the file does not have; a surface drops the ring
    // it is in, up to the next ring, since the ring cannot close without it.
    virtual void dropPart() = 0;
    virtual bool holdsRings() const = 0;
    virtual void addPoint(const Point3d &p) = 0;
    virtual void addArc2P(const Point3d &end, double radius) = 0;
    virtual void addArc3P(const Point3d &mid, const Point3d &end) = 0;
    // A smooth curve through pts (at least two) leaving and arriving in the directions
    // (radians); its first point is not added.
    virtual void addSpline(double startDir, double endDir, const std::vector<Point3d> &pts) = 0;
};

class BuilderSink : public Sink {
public:
    BuilderSink(GeometryBuilder *b, bool is3d) : b_(b), is3d_(is3d) {}

    void breakPart(char) override {
        vGeoBldNewPart(b_);
        empty_ = true;
        gap_ = false;
    }
    bool partEmpty() const override { return empty_; }
    void dropPart() override {
        gap_ = gap_ || !empty_;
        empty_ = true;
    }
    bool holdsRings() const override { return false; }
    void addPoint(const Point3d &p) override {
        resumeAfterGap();
        if (is3d_) {
            vGeoBldAddPoint3d(b_, p.x, p.y, p.z);
        } else {
            vGeoBldAddPoint2d(b_, p.x, p.y);
        }
        empty_ = false;
    }
    void addArc2P(const Point3d &end, double radius) override {
        resumeAfterGap();
        if (is3d_) {
            vGeoBldAddArc2P3d(b_, end.x, end.y, end.z, radius, 0);
        } else {
            vGeoBldAddArc2P(b_, end.x, end.y, radius, 0);
        }
        empty_ = false;
    }
    void addArc3P(const Point3d &mid, const Point3d &end) override {
        resumeAfterGap();
        if (is3d_) {
            vGeoBldAddArc3P3d(b_, mid, end);
        } else {
            vGeoBldAddArc3P(b_, mid.x, mid.y, end.x, end.y);
        }
        empty_ = false;
    }
    void addSpline(double startDir, double endDir, const std::vector<Point3d> &pts) override {
        LiLine *curve = LiLineCreate(0, nullptr, is3d_ ? 1 : 0);
        if (!curve) return;
        pLineSmoothDirs(curve, startDir, endDir, pts.data(), static_cast<int>(pts.size()), kSplineStep);
        for (LiElm *e = LiElmGetFirst(curve); e; e = LiElmGetNext(curve, e)) {
            Point3d p{};
            vLiElmGetP(curve, e, &p);
            addPoint(p);
        }
        vLiLineDelete(curve);
    }

private:
    // The first geometry after a dropped piece begins a new part.
    void resumeAfterGap() {
        if (!gap_) return;
        vGeoBldNewPart(b_);
        gap_ = false;
    }

    GeometryBuilder *b_;
    bool is3d_;
    bool empty_ = true;
    bool gap_ = false;
};

// Builds a surface ring by ring in a free polygon: each ring is oriented by the sign of
// its area (rings begun by the digit 4 run clockwise, all others counter-clockwise),
// dropped when its area is 0 (counted as a loss), and appended to the polygon, whose
// previous ring then ends with a type-97 element. In a 2D file the ring is 2D, so its
// vertices reach the polygon without a height.
class RingSink : public Sink {
public:
    RingSink(DsflReader &r, YgPolygon *polygon)
        : r_(r), polygon_(polygon), ring_(YgPolygonCreate(0, nullptr, r.is3d ? 1 : 0)) {}
    ~RingSink() override { vYgPolygonDelete(ring_); }
    RingSink(const RingSink &) = delete;
    RingSink &operator=(const RingSink &) = delete;

    void breakPart(char digit) override {
        close();
        code_ = digit;
    }
    bool partEmpty() const override { return YgElmGetFirst(ring_) == nullptr; }
    void dropPart() override {
        vYgPolygonDeleteElms(ring_);
        dropped_ = true;
    }
    bool holdsRings() const override { return true; }
    void addPoint(const Point3d &p) override {
        if (!dropped_) YgPolygonAddP(ring_, nullptr, &p);
    }
    void addArc2P(const Point3d &end, double radius) override {
        if (!dropped_) YgPolygonAddArc2PTo(ring_, nullptr, &end, radius, 0);
    }
    void addArc3P(const Point3d &mid, const Point3d &end) override {
        if (!dropped_) YgPolygonAddArc3PTo(ring_, nullptr, &mid, &end);
    }
    void addSpline(double startDir, double endDir, const std::vector<Point3d> &pts) override {
        if (!dropped_) pLineSmoothDirs(ring_, startDir, endDir, pts.data(), static_cast<int>(pts.size()), kSplineStep);
    }

    // Closes the last ring. False when a ring could not be appended.
    bool finish() {
        close();
        return ok_;
    }

private:
    void close() {
        YgElm *last = YgElmGetLast(polygon_);
        double perimeter = 0;
        const double area = dYgPolygonArea(ring_, &perimeter);
        if ((area > 0 && code_ == '4') || (area < 0 && code_ != '4')) vYgPolygonReverse(ring_);
        if (area != 0) {
            if (!boYgPolygonAddElements(polygon_, ring_)) {
                ok_ = false;
            } else if (last) {
                boYgElmSetType(polygon_, last, kLiElmPartEnd);
            }
        } else if (YgElmGetFirst(ring_)) {
            vLose(r_, kLostRing, "a surface ring without area is dropped");
        }
        vYgPolygonDeleteElms(ring_);
        dropped_ = false;
    }

    DsflReader &r_;
    YgPolygon *polygon_;
    YgPolygon *ring_;
    char code_ = '1';
    bool ok_ = true;
    bool dropped_ = false;  // the ring lost a piece: what follows up to the next ring goes too
};

// The geometry of one %L or %F object and its continuation elements, from the key line
// (the reader's current line) on. The line that ends the object stays pending.
class GeometryParser {
public:
    GeometryParser(DsflReader &r, Sink &sink) : r_(r), sink_(sink) {}

    // Reads every element of the object up to the record line that ends it (or the end
    // of the file). An element without coordinates adds nothing and a piece that cannot
    // be read is dropped (logged and counted), but the object always takes all the lines
    // that belong to it: none is read again as an object of its own.
    void run() {
        kind_ = elementKind(recordOf(r_.line));
        cur_ = Cursor{r_.line, recordAt(r_.line)};
        cur_.skipToken();
        for (;;) {
            lineBody();
            if (!takeFilled(r_)) break;
            if (isContinuation(r_.line)) {
                cur_ = Cursor{r_.line, 0};
                continue;
            }
            const std::string_view record = recordOf(r_.line);
            if (!isContinuationRecord(record)) {
                unread(r_);
                break;
            }
            // Every element ends its spline, whatever kind follows.
            flushSpline();
            digit_ = record[2];
            kind_ = elementKind(record);
            breakPending_ = digit_ == '2' || digit_ == '4';
            cur_ = Cursor{r_.line, recordAt(r_.line)};
            cur_.skipToken();
        }
        flushSpline();
    }

private:
    // Moves to the next token, which may stand on the following continuation lines; a
    // record line or an empty line stays pending. False when no token follows.
    bool toToken() {
        while (!cur_.hasToken()) {
            if (!takeFilled(r_)) return false;
            if (!isContinuation(r_.line)) {
                unread(r_);
                return false;
            }
            cur_ = Cursor{r_.line, 0};
        }
        return true;
    }

    bool tokenStarts(char c) const {
        const std::string_view t = cur_.token();
        return !t.empty() && t[0] == c;
    }

    // A number token; false when it is no number or not finite.
    bool numberToken(double *value) {
        const Num n = parseNumber(cur_.token(), value);
        cur_.skipToken();
        return n == Num::kOk;
    }

    // The part (ring) break of a continuation with digit 2 or 4, before its first
    // geometry.
    void breakIfPending() {
        if (!breakPending_) return;
        sink_.breakPart(digit_);
        breakPending_ = false;
    }

    // The "H" tokens of the spline directions (gon), which may run onto the next lines.
    void directions() {
        if (!tokenStarts('H')) return;
        cur_.skipToken();
        if (!toToken()) return;
        if (!numberToken(&d1_)) d1_ = 0;
        if (!toToken() || !tokenStarts('H')) return;
        cur_.skipToken();
        if (!toToken()) return;
        if (!numberToken(&d2_)) d2_ = 0;
    }

    // The tokens of the current line from the cursor on.
    void lineBody() {
        if (!cur_.hasToken()) return;
        directions();
        switch (kind_) {
        case 'R':
        case 'S':
            while (cur_.hasToken()) {
                Point3d p{};
                const Tuple t = readTuple(r_, cur_, &p);
                if (t != Tuple::kOk) {
                    vLoseTuple(r_, t, kLostVertex, "the vertex is dropped");
                    continue;
                }
                breakIfPending();
                if (kind_ == 'R') {
                    sink_.addPoint(p);
                } else {
                    spline_.push_back(p);
                }
            }
            return;
        case 'C':
            arc();
            return;
        default:
            return;  // an element of another kind: its tuples are passed over
        }
    }

    // One arc: p1 "R" radius p2, or p1 p2 p3 (start, middle, end). A three-point arc of a
    // continuation with digit 3 starts at the previous end without repeating it.
    void arc() {
        Point3d p1{}, p2{}, p3{};
        Tuple t = readTuple(r_, cur_, &p1);
        if (t == Tuple::kOk && !cur_.hasToken()) t = Tuple::kMissing;
        if (t != Tuple::kOk) return drop(t);
        if (tokenStarts('R')) {
            cur_.skipToken();
            double radius = 0;
            if (!cur_.hasToken()) return drop(Tuple::kMissing);
            if (!numberToken(&radius)) return drop(Tuple::kNotFinite);
            if ((t = readTuple(r_, cur_, &p2)) != Tuple::kOk) return drop(t);
            breakIfPending();
            sink_.addPoint(p1);
            sink_.addArc2P(p2, radius);
            return;
        }
        if ((t = readTuple(r_, cur_, &p2)) != Tuple::kOk) return drop(t);
        if ((t = readTuple(r_, cur_, &p3)) != Tuple::kOk) return drop(t);
        breakIfPending();
        if (digit_ != '3' || sink_.partEmpty()) sink_.addPoint(p1);
        sink_.addArc3P(p2, p3);
    }

    // An arc that cannot be read. The part (ring) before its element is whole and
    // stays.
    void drop(Tuple t) {
        breakIfPending();
        if (sink_.holdsRings()) {
            vLoseTuple(r_, t, kLostRing, "the arc and the ring it belongs to are dropped");
        } else {
            vLoseTuple(r_, t, kLostArc, "the arc is dropped; the line goes on after it in a new part");
        }
        sink_.dropPart();
    }

    // The buffered spline points: two or more become a smooth curve (its first point
    // added when it begins a part or ring), a lone one a straight vertex.
    void flushSpline() {
        if (spline_.empty()) return;
        if (spline_.size() == 1 || sink_.partEmpty()) sink_.addPoint(spline_.front());
        if (spline_.size() > 1) sink_.addSpline(d1_ * kGonToRad, d2_ * kGonToRad, spline_);
        spline_.clear();
    }

    DsflReader &r_;
    Sink &sink_;
    Cursor cur_;
    char kind_ = '\0';
    char digit_ = '1';
    bool breakPending_ = false;
    double d1_ = 0;
    double d2_ = 0;
    std::vector<Point3d> spline_;
};

void parseLine(DsflReader &r) {
    BuilderSink sink(r.builder, r.is3d);
    GeometryParser(r, sink).run();
}

// False when a ring could not be appended to the polygon.
bool parseSurface(DsflReader &r, YgPolygon *polygon) {
    RingSink sink(r, polygon);
    GeometryParser(r, sink).run();
    return sink.finish();
}

// ---- Records ---------------------------------------------------------------------------

// Digits right at the front of text as a saturated positive number; false when text
// does not start with a digit.
bool leadingNumber(std::string_view text, int32_t *value, size_t *length) {
    size_t i = 0;
    int64_t v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        v = std::min<int64_t>(INT32_MAX, v * 10 + (text[i] - '0'));
        ++i;
    }
    if (i == 0) return false;
    *value = static_cast<int32_t>(v);
    if (length) *length = i;
    return true;
}

// The text up to a blank, a "%" or the end, cut to the buffer.
void copyWord(std::string_view text, char *dst, int size) {
    size_t n = 0;
    while (n < text.size() && !isBlank(text[n]) && text[n] != '%') ++n;
    vSurveyCopy(dst, size, text.substr(0, n));
}

void classRecord(DsflReader &r, std::string_view rec) {
    const std::string_view rest = rec.substr(2);
    copyWord(rest, r.klass, kDsflClassSize);
    r.subclass[0] = '\0';
    size_t i = 0;
    while (i < rest.size() && !isBlank(rest[i]) && rest[i] != '%') ++i;
    while (i < rest.size() && isBlank(rest[i])) ++i;
    if (i < rest.size() && rest[i] == '%') copyWord(rest.substr(std::min(rest.size(), i + 2)), r.subclass, kDsflClassSize);
}

void dataRecord(DsflReader &r, std::string_view rec) {
    // "%D" alone clears every entry; "%D-5" is a number too, and one of 0 or less
    // names no entry.
    std::string_view number = rec.substr(2);
    const bool negative = !number.empty() && number[0] == '-';
    if (!number.empty() && (number[0] == '-' || number[0] == '+')) number.remove_prefix(1);
    int32_t n = 0;
    if (!leadingNumber(number, &n, nullptr)) {
        for (DsflDataEntry &e : r.data) e.set = false;
        r.current = -1;
        return;
    }
    if (negative || n == 0) {
        vLose(r, kIgnoredRecord, "a data entry numbered 0 or less is ignored");
        return;
    }
    auto it = std::find_if(r.data.begin(), r.data.end(), [n](const DsflDataEntry &e) { return e.number == n; });
    if (it == r.data.end()) {
        if (r.data.size() >= kDsflMaxDataEntries) {
            vLose(r, kIgnoredRecord,
                  fmt::sprintf("data entry %d is ignored: a file holds at most %d", static_cast<int>(n),
                               kDsflMaxDataEntries));
            return;
        }
        DsflDataEntry entry{};
        entry.number = n;
        r.data.push_back(entry);
        it = r.data.end() - 1;
    }
    Cursor cur{rec, 0};
    cur.skipToken();
    if (!cur.hasToken() || cur.rest()[0] == '%') {
        it->set = false;
        r.current = -1;
        return;
    }
    vDsflDecodeValue(&r, cur.rest(), it->value, kDsflValueSize);
    it->set = true;
    r.current = static_cast<int>(it - r.data.begin());
}

// "%RN n" and the "%ND m text" lines after it; the line that ends the block stays
// pending.
void rBlock(DsflReader &r, std::string_view rec) {
    const int32_t n = iSurveyAtoi(rec.substr(3));
    r.recordIndex.emplace(n, r.records.size());
    r.records.push_back(DsflRRecord{n, {}});
    DsflRRecord &block = r.records.back();
    while (take(r)) {
        const std::string_view item = recordOf(r.line);
        std::string_view text = item.substr(std::min<size_t>(item.size(), 3));
        int32_t m = 0;
        if (!startsWith(item, "%ND") || !boSurveyScanInt(text, &m)) {
            unread(r);
            return;
        }
        Cursor cur{text, 0};
        cur.skipBlanks();
        DsflRItem entry{};
        entry.number = m;
        vSurveyCopy(entry.value, kDsflValueSize, cur.rest());
        block.items.push_back(entry);
    }
}

void selectRecord(DsflReader &r, std::string_view rec) {
    const auto it = r.recordIndex.find(iSurveyAtoi(rec.substr(2)));
    if (it != r.recordIndex.end()) r.selected = static_cast<int>(it->second);
}

void rotationRecord(DsflReader &r, std::string_view rec) {
    Cursor cur{rec, 0};
    cur.skipToken();
    double gon = 0;
    if (cur.hasToken() && parseNumber(cur.token(), &gon) != Num::kOk) {
        vLose(r, kIgnoredRecord, "a text rotation that is no finite number is ignored");
        return;
    }
    r.rotation = -(gon * kGonToRad) - kGeoPi;
}

void addAttr(DsflReader &r, const std::string &name, std::string_view value) {
    DsflAttr a{};
    vSurveyCopy(a.name, kDsflAttrNameSize, name);
    vSurveyCopy(a.value, kDsflAttrValueSize, value);
    r.attrs.push_back(a);
}

void buildAttrs(DsflReader &r) {
    r.attrs.clear();
    addAttr(r, "KLASSE", r.klass);
    addAttr(r, "UKLASSE", r.subclass);
    for (const DsflDataEntry &e : r.data) {
        if (e.set) addAttr(r, "D" + std::to_string(e.number), e.value);
    }
    if (r.selected < 0) return;
    char value[kDsflAttrValueSize];
    for (const DsflRItem &item : r.records[static_cast<size_t>(r.selected)].items) {
        vDsflDecodeValue(&r, item.value, value, kDsflAttrValueSize);
        addAttr(r, "D" + std::to_string(item.number), value);
    }
}

// ---- Header ----------------------------------------------------------------------------

// A header tuple: its third number is optional in a 3D file. False when x or y is
// missing or a number is not finite.
bool headerTuple(DsflReader &r, Cursor &cur, Point3d *p, const Point3d &offset) {
    double v[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (!cur.hasToken()) {
            if (i < 2) return false;
            break;
        }
        if (parseNumber(cur.token(), &v[i]) != Num::kOk) return false;
        cur.skipToken();
    }
    *p = toHost(r, v, offset);
    return std::isfinite(p->x) && std::isfinite(p->y) && std::isfinite(p->z);
}

struct Corners {
    Point3d p[2]{};
    bool given[2]{};
};

void headerRecord(DsflReader &r, std::string_view rec, Corners &corners) {
    int32_t n = 0;
    if (!leadingNumber(rec.substr(2), &n, nullptr)) return;
    Cursor cur{rec, 0};
    cur.skipToken();
    cur.skipBlanks();
    switch (n) {
    case 0: {
        const std::string_view chars = cur.rest().substr(0, 6);
        for (size_t i = 0; i < chars.size(); ++i) r.national[i] = static_cast<unsigned char>(chars[i]);
        break;
    }
    case 3: {
        const std::string_view code = cur.token();
        if (!code.empty() && code[0] == 'X') r.eastFirst = true;
        if (!code.empty() && (code[0] == 'N' || code[0] == 'Y')) r.eastFirst = false;
        r.is3d = code.size() > 2 && (code[2] == 'Z' || code[2] == 'H');
        break;
    }
    case 4:
    case 5: {
        const int k = n - 4;
        if (headerTuple(r, cur, &corners.p[k], r.offset)) corners.given[k] = true;
        break;
    }
    case 6: {
        Point3d offset{};
        if (headerTuple(r, cur, &offset, Point3d{0, 0, 0})) r.offset = offset;
        break;
    }
    default:
        break;
    }
}

void readHeader(DsflReader &r) {
    Corners corners;
    while (take(r)) {
        const std::string_view rec = recordOf(r.line);
        if (rec.size() < 2 || rec[1] != 'H') {
            unread(r);
            break;
        }
        headerRecord(r, rec, corners);
    }
    if (!corners.given[0] && !corners.given[1]) return;
    vGeoRectSetEmpty(&r.extent);
    for (const Point3d &p : corners.p) vGeoRectAddPoint(&r.extent, Point2d{p.x, p.y});
    r.extentKnown = r.extent.xmin < r.extent.xmax;
}

// ---- Objects ---------------------------------------------------------------------------

bool inReadExtent(const DsflReader &r) {
    Rect2d rect{};
    return boGeoBldGetExtent(r.builder, &rect) && boGeoRectIntersect(rect, r.readExtent, nullptr);
}

// A %P or %T object's position; false (logged) when it has none.
bool readPosition(DsflReader &r, std::string_view rec) {
    Cursor cur{rec, 0};
    cur.skipToken();
    const Tuple t = readTuple(r, cur, &r.position);
    if (t == Tuple::kOk) return true;
    if (rec[1] == 'P') {
        vLoseTuple(r, t, kLostPoint, "the point is dropped");
    } else {
        vLoseTuple(r, t, kLostText, "the text is dropped");
    }
    return false;
}

int nextObject(DsflReader &r, int32_t *number, YgPolygon **polygon, YgPolygons *polygons, bool scanning) {
    r.selected = -1;
    if (polygon) *polygon = nullptr;
    auto start = [&](int kind) {
        ++r.counter;
        if (number) *number = r.counter;
        r.kind = kind;
    };
    while (take(r)) {
        vGeoBldReset(r.builder);
        const std::string_view rec = recordOf(r.line);
        if (rec.size() < 2) {
            // A line that no record before it takes: no line of a DSFL file.
            if (!boSurveyIsBlank(r.line)) {
                ++r.strayLines;
                if (r.ctx) cnvLedger(r.ctx).count(kSurveyLineNoRow, fmt::sprintf("line %d", r.lineNo), {});
            }
            continue;
        }
        ++r.recordLines;
        switch (rec[1]) {
        case 'D':
            dataRecord(r, rec);
            break;
        case 'K':
            classRecord(r, rec);
            break;
        case 'R':
            if (startsWith(rec, "%RN")) rBlock(r, rec);
            break;
        case 'N':
            if (rec.size() > 2 && isBlank(rec[2])) selectRecord(r, rec);
            break;
        case 'V':
            if (startsWith(rec, "%VV")) rotationRecord(r, rec);
            break;
        case 'L':
        case 'F': {
            const bool surface = rec[1] == 'F';
            start(surface ? kDsflPolygon : kDsflLine);
            if (surface && !scanning) {
                YgPolygon *made = YgPolygonsCreate3dLine(polygons, 0, "");
                if (!made) {
                    parseLine(r);  // no collection to hold it: passed over
                    break;
                }
                parseSurface(r, made);
                Rect2d rect{};
                vYgPolygonGetExtent(made, &rect);
                if (r.readExtentSet &&
                    (!YgElmGetFirst(made) || !boGeoRectIntersect(rect, r.readExtent, nullptr))) {
                    vYgPolygonsDeleteLine(polygons, made);
                    break;
                }
                buildAttrs(r);
                if (polygon) *polygon = made;
                return kDsflPolygon;
            }
            parseLine(r);
            if (r.readExtentSet && !inReadExtent(r)) break;
            buildAttrs(r);
            return r.kind;
        }
        case 'P':
        case 'T': {
            const bool text = rec[1] == 'T';
            if (text && r.current < 0) {
                vLose(r, kLostText, "a text without a current data value is dropped");
                break;
            }
            start(text ? kDsflText : kDsflPoint);
            if (text) r.align = rec.size() > 2 ? rec[2] : '\0';
            if (!readPosition(r, rec)) break;
            if (r.readExtentSet && !boGeoRectHasPoint(r.position.x, r.position.y, r.readExtent)) break;
            buildAttrs(r);
            return r.kind;
        }
        default:
            break;
        }
    }
    if (r.ctx && !r.tallied && r.strayLines > r.recordLines) {
        cnvLedger(r.ctx).note(strCnvMessage("%ld of its %ld lines are no DSFL records: it may be a file of another format",
                                            r.strayLines, r.strayLines + r.recordLines));
    }
    r.tallied = true;
    return kDsflEnd;
}

void scanExtent(DsflReader &r) {
    ConverterContext *ctx = r.ctx;
    r.ctx = nullptr;  // the read logs and counts what the scan would
    vGeoRectSetEmpty(&r.extent);
    for (int i = 0; i < kDsflExtentScanLines && take(r); ++i) {
        vGeoBldReset(r.builder);
        const std::string_view rec = recordOf(r.line);
        if (rec.size() < 2) continue;
        if (rec[1] == 'F' || rec[1] == 'L') {
            // The line that ends the object stays pending and is examined next.
            parseLine(r);
            Rect2d rect{};
            if (boGeoBldGetExtent(r.builder, &rect)) vGeoRectUnion(&r.extent, rect);
        } else if (rec[1] == 'P' || rec[1] == 'T') {
            Cursor cur{rec, 0};
            cur.skipToken();
            Point3d p{};
            if (readTuple(r, cur, &p) == Tuple::kOk) vGeoRectAddPoint(&r.extent, p);
        }
    }
    r.extentKnown = true;
    r.ctx = ctx;
    vTextRdRewind(r.in);
    r.pending = false;
    r.lineNo = 0;
}

// The current position on a point or text: with its height in a 3D file, else without.
template <class Object>
void vSetPosition(const DsflReader &r, Object *object, void (*set3d)(Object *, const Point3d *),
                  void (*set2d)(Object *, const Point2d *)) {
    if (r.is3d) {
        set3d(object, &r.position);
    } else {
        const Point2d xy{r.position.x, r.position.y};
        set2d(object, &xy);
    }
}

}  // namespace

void vDsflDecodeValue(const DsflReader *reader, std::string_view src, char *dst, int size) {
    if (!dst || size < 1) return;
    const unsigned char *national = reader ? reader->national : kDanish;
    int n = 0;
    bool quoted = false;
    for (size_t i = 0; i < src.size() && n < size - 1; ++i) {
        const char c = src[i];
        if (c == '"') {
            if (quoted && i + 1 < src.size() && src[i + 1] == '"') {
                dst[n++] = '"';
                ++i;
            } else {
                quoted = !quoted;
            }
            continue;
        }
        if (!quoted && (isBlank(c) || c == '%')) break;
        char out = c;
        const auto u = static_cast<unsigned char>(c);
        if (u > 'z') {
            for (int k = 0; k < 6; ++k) {
                if (u == national[k]) {
                    out = static_cast<char>(kDanish[k]);
                    break;
                }
            }
        }
        dst[n++] = out;
    }
    while (n > 0 && dst[n - 1] == ' ') --n;
    dst[n] = '\0';
}

int iDsflTextAlign(char digit) {
    switch (digit) {
    case '1': return 0x20;
    case '2': return 0x24;
    case '3': return 0x22;
    case '4': return 0x40;
    case '5': return 0x44;
    case '6': return 0x42;
    case '8': return 0x04;
    case '9': return 0x02;
    default: return 0;  // 7 and any other: bottom left
    }
}

DsflReader *pDsflFileOpen(const char *path, ConverterContext *ctx) {
    if (!path) return nullptr;
    struct Free {
        void operator()(DsflReader *r) const { vDsflFileFree(r); }
    };
    try {
        std::unique_ptr<DsflReader, Free> r(new DsflReader);
        r->path = path;
        r->ctx = ctx;
        std::memcpy(r->national, kDanish, sizeof kDanish);
        r->in = pTextRdOpen(path);
        r->builder = pGeoBldNew();
        if (!r->in || !r->builder) return nullptr;
        readHeader(*r);
        return r.release();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void vDsflFileFree(DsflReader *reader) {
    if (!reader) return;
    vTextRdClose(reader->in);
    vGeoBldFree(reader->builder);
    delete reader;
}

void vDsflFileSetReadExtent(DsflReader *reader, const double extent[4]) {
    if (!reader || !extent) return;
    reader->readExtent = Rect2d{extent[0], extent[1], extent[2], extent[3]};
    reader->readExtentSet = true;
}

int boDsflFileGetExtent(DsflReader *reader, double extent[4]) {
    if (!reader || !extent) return 0;
    if (!reader->extentKnown) scanExtent(*reader);
    // A scan that met no coordinate leaves the extent empty (reversed).
    if (!(reader->extent.xmin <= reader->extent.xmax && reader->extent.ymin <= reader->extent.ymax)) return 0;
    extent[0] = reader->extent.xmin;
    extent[1] = reader->extent.ymin;
    extent[2] = reader->extent.xmax;
    extent[3] = reader->extent.ymax;
    return 1;
}

int iDsflFileReadObject(DsflReader *reader, int32_t *number, YgPolygon **polygon, YgPolygons *polygons) {
    return reader ? nextObject(*reader, number, polygon, polygons, false) : kDsflEnd;
}

int iDsflFileScanObject(DsflReader *reader, int32_t *number) {
    return reader ? nextObject(*reader, number, nullptr, nullptr, true) : kDsflEnd;
}

int boDsflFileFillLine(DsflReader *reader, LiLine *line) {
    return reader ? boGeoBldToLine(reader->builder, line) : 0;
}

int boDsflFileFillPoint(DsflReader *reader, PoPoint *point) {
    if (!reader) return 0;
    vSetPosition(*reader, point, vPoPointSetP, vPoPointSetP2d);
    return 1;
}

int boDsflFileFillText(DsflReader *reader, TeText *text) {
    if (!reader) return 0;
    vTeTextSetAlign(text, iDsflTextAlign(reader->align));
    if (reader->current >= 0) vTeTextSetLabel(text, reader->data[static_cast<size_t>(reader->current)].value);
    vSetPosition(*reader, text, vTeTextSetP, vTeTextSetP2d);
    vTeTextSetRotation(text, reader->rotation);
    return 1;
}

int iDsflFileAttrCount(const DsflReader *reader) {
    return reader ? static_cast<int>(reader->attrs.size()) : 0;
}

const char *sDsflFileAttrName(const DsflReader *reader, int i) {
    if (!reader || i < 0 || i >= iDsflFileAttrCount(reader)) return "";
    return reader->attrs[static_cast<size_t>(i)].name;
}

const char *sDsflFileAttrValue(const DsflReader *reader, int i) {
    if (!reader || i < 0 || i >= iDsflFileAttrCount(reader)) return "";
    return reader->attrs[static_cast<size_t>(i)].value;
}

int boDsflFileSeekObject(DsflReader *reader, int32_t n) {
    if (!reader) return 0;
    while (reader->counter < n && iDsflFileScanObject(reader, nullptr) != kDsflEnd) {
    }
    return 1;
}
