// Host lines and points -> GEO (SBG) rows. A line vertex that lies exactly on a point
// (first in collection order, found through an index on x, y and z) carries that
// point's id, codes and attributes, and the point is not listed again in the point list.
// A point's id is its Geo_Id, else its host id, as a line's is.
//
// What the format cannot hold as it stands is written as near as it can be and counted:
// a value with a double quote or a line end, a value too long for a row, a line of
// several parts (one Line per part), an arc it cannot mark or a clothoid (written by
// its vertices), a point's rotation (not written). Each is logged, and the write ends
// with one message through the error callback that sums them.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <unordered_set>

#include "base/num.h"
#include "core/attrlist.h"
#include "core/guard.h"
#include "core/roads.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/geo/geo.h"

namespace {

constexpr const char *kFormat = "GEO (SBG)";
// The point fields a Point row holds; every other field is an extra attribute.
constexpr const char *kRowFields[] = {"Geo_Id", "S_FCODE", "Geo_SpecialCode", "Geo_Note"};

constexpr CnvLossKind kQuoteChanged{"value with a double quote, written with an apostrophe",
                                           "values with a double quote, written with an apostrophe"};
constexpr CnvLossKind kLineEndChanged{"value with a line end, written with a blank",
                                             "values with a line end, written with a blank"};
constexpr CnvLossKind kValueCut{"value cut to fit a row", "values cut to fit a row"};
constexpr CnvLossKind kPartsSplit{"line of several parts, written as one Line per part",
                                         "lines of several parts, written as one Line per part"};
constexpr CnvLossKind kArcAsChord{"arc written as its chord", "arcs written as their chords"};
constexpr CnvLossKind kClothoidStraight{"clothoid written as a straight segment",
                                               "clothoids written as straight segments"};
constexpr CnvLossKind kRotationLost{"point rotation not written", "point rotations not written"};

// Exact coordinates as a hash key; -0.0 is 0.0, as == takes it.
struct Key {
    uint64_t x, y, z;
    bool operator==(const Key &) const = default;
};

// The bits of coordinates differ mostly in their middle: they are mixed so that the low
// bits of the hash, which pick the slot, depend on all of them.
uint64_t hashOf(const Key &k) {
    uint64_t h = k.x * 0x9E3779B97F4A7C15ULL ^ k.y * 0xC2B2AE3D27D4EB4FULL ^ k.z * 0x165667B19E3779F9ULL;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    return h ^ (h >> 32);
}

uint64_t bitsOf(double v) {
    if (v == 0) v = 0.0;
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

Key keyOf(const Point3d &p) {
    return {bitsOf(p.x), bitsOf(p.y), bitsOf(p.z)};
}

bool hasNaN(const Point3d &p) {
    return std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z);
}

bool sameXyz(const Point3d &a, const Point3d &b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The shortest text that reads back as exactly r.
std::string radiusText(double r) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, r);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// One vertex row of a line: its point, and the arc that starts at it.
struct Vertex {
    Point3d p;
    bool arc = false;
    double radius = 0;
};

// A piece of a row: fixed text, or a value written between double quotes. The text
// lies in the caller's strings for the one call that writes the row.
struct Piece {
    std::string_view text;
    const char *field = nullptr;  // the value's name for messages; null for fixed text
};

// The object a row belongs to, named in messages as "<kind> <id>": the name is only
// made when a message needs it, not for every row.
struct Owner {
    const char *kind;
    int32_t id;
    std::string name() const { return fmt::sprintf("%s %d", kind, static_cast<int>(id)); }
};

class GeoWriter {
public:
    GeoWriter(ConverterContext *ctx, SbgGeoWriter *w, LiLines *lines, PoPoints *points)
        : ctx_(ctx), w_(w), lines_(lines), points_(points), fields_(pViPFieldsGet(points)),
          idField_(iViFieldsIndexByName(fields_, "Geo_Id")), codeField_(iViFieldsIndexByName(fields_, "S_FCODE")),
          specialField_(iViFieldsIndexByName(fields_, "Geo_SpecialCode")),
          noteField_(iViFieldsIndexByName(fields_, "Geo_Note")) {}

    bool run() {
        header();
        indexPoints();
        matchVertices();
        put("PointList");
        bool listed = false;
        // The slots of the points some way ahead are asked of memory as the walk goes.
        PoPoint *ahead = PoPointsGetFirst(points_);
        for (size_t k = 0; k < kAhead && ahead; ++k) ahead = prefetchPoint(ahead);
        size_t i = 0;
        for (PoPoint *p = PoPointsGetFirst(points_); p; p = PoPointsGetNext(points_, p), ++i) {
            if (ahead) ahead = prefetchPoint(ahead);
            if (refusedPoint_[i] || isShared(p)) continue;
            if (!listed) put("begin");
            listed = true;
            pointRows(p, "\t");
        }
        if (listed) put("end");
        lineList();
        put("AttributeList");
        flushRows();
        // Every point and line not refused is written: a point a vertex takes, with
        // the line.
        long points = 0, lines = 0;
        for (const bool refused : refusedPoint_) points += refused ? 0 : 1;
        for (const bool refused : refusedLine_) lines += refused ? 0 : 1;
        cnvLedger(ctx_).written(kKindPoint, points);
        cnvLedger(ctx_).written(kKindLine, lines);
        if (std::fflush(w_->out) != 0 || std::ferror(w_->out)) {
            vCnvReportErrorF(ctx_, "%s: could not write %s", kFormat, w_->path.c_str());
            w_->failed = true;
            return false;
        }
        return !refused_;
    }

private:
    // Rows gather in a buffer that is written a block at a time; a failure stays in the
    // file's error flag, which the end of the write checks.
    void put(std::string_view row) { put({}, row); }
    void put(std::string_view indent, std::string_view row) {
        rows_.append(indent).append(row).append("\r\n");
        if (rows_.size() >= kRowBlock) flushRows();
    }
    void flushRows() {
        if (!rows_.empty() && w_->out) std::fwrite(rows_.data(), 1, rows_.size(), w_->out);
        rows_.clear();
    }

    void header() {
        put("FileHeader \"SBG Object Text v2.01\", \"Coordinate Document\"");
        put("begin");
        put("  FileInfo \"Application\", \"Halvok Terrain\"");
        put("  FileInfo \"Trovn\"");
        put("end");
        flushRows();
        std::fflush(w_->out);
    }

    void change(const CnvLossKind &kind, const std::string &text) { cnvLedger(ctx_).count(kind, text); }

    // Appends value to out as the format can hold it: no double quote (there is no
    // escape; it becomes an apostrophe) and no line end (a blank), and no more than its
    // first keep characters. A change anywhere in the value is said.
    void appendClean(std::string &out, std::string_view value, size_t keep, const Owner &owner, const char *field) {
        // Most values hold none of the three: they are appended whole.
        if (std::none_of(value.begin(), value.end(), [](char c) { return c == '"' || c == '\r' || c == '\n'; })) {
            out.append(value.substr(0, keep));
            return;
        }
        bool quote = false, end = false;
        for (size_t i = 0; i < value.size(); ++i) {
            char c = value[i];
            if (c == '"') {
                c = '\'';
                quote = true;
            } else if (c == '\r' || c == '\n') {
                c = ' ';
                end = true;
            }
            if (i < keep) out += c;
        }
        if (quote)
            change(kQuoteChanged,
                   fmt::sprintf("%s, %s: a double quote is written as an apostrophe", owner.name(), field));
        if (end) change(kLineEndChanged, fmt::sprintf("%s, %s: a line end is written as a blank", owner.name(), field));
    }

    // The row of the pieces, its values cleaned and, in order, cut so that the row keeps
    // below 1000 characters. The row lives until the next call.
    const std::string &row(const Owner &owner, std::initializer_list<Piece> pieces) {
        size_t fixed = 0;
        for (const Piece &p : pieces) fixed += p.field ? 2 : p.text.size();
        size_t budget = fixed < kSbgGeoRowMax ? kSbgGeoRowMax - fixed : 0;
        row_.clear();
        for (const Piece &p : pieces) {
            if (!p.field) {
                row_ += p.text;
                continue;
            }
            const size_t keep = std::min(p.text.size(), budget);
            row_ += '"';
            appendClean(row_, p.text, keep, owner, p.field);
            row_ += '"';
            if (keep < p.text.size()) {
                change(kValueCut, fmt::sprintf("%s, %s: the value is cut to %d characters to fit a row",
                                               owner.name(), p.field, static_cast<int>(budget)));
            }
            budget -= keep;
        }
        return row_;
    }

    // A point's value of the field at index (-1, a field the table lacks, reads as "");
    // it stays valid while the table is not changed, as writing never does.
    std::string_view pointField(const PoPoint *point, int index) { return sViFieldsGetField(fields_, point, index); }

    // Points in collection order, the refused ones (a coordinate that is not finite)
    // said and left out, and the first of each position in the index.
    void indexPoints() {
        const size_t count = static_cast<size_t>(std::max(0, iPoPointsGetCount(points_)));
        refusedPoint_.reserve(count);
        uintptr_t addressBits = 0;
        size_t n = 0;
        for (PoPoint *p = PoPointsGetFirst(points_); p; p = PoPointsGetNext(points_, p), ++n) {
            bool refused = false;
            boSurveyRefusesPoint(ctx_, kFormat, p, &refused);
            refused_ = refused_ || refused;
            refusedPoint_.push_back(refused);
            addressBits |= reinterpret_cast<uintptr_t>(p);
        }
        // Addresses below 2^48 leave the top 16 bits of a slot to the hash's tag.
        tagged_ = sizeof(uintptr_t) == 8 && (static_cast<uint64_t>(addressBits) >> kTagShift) == 0;
        // Five slots for every four points: the tags keep the longer runs cheap.
        index_.assign(n + n / 4 + 16, 0);
        PoPoint *ahead = PoPointsGetFirst(points_);
        for (size_t k = 0; k < kAhead && ahead; ++k) ahead = prefetchPoint(ahead);
        size_t i = 0;
        for (PoPoint *p = PoPointsGetFirst(points_); p; p = PoPointsGetNext(points_, p), ++i) {
            if (ahead) ahead = prefetchPoint(ahead);
            const Point3d &xyz = *pPoPointGetP(p);
            if (refusedPoint_[i] || hasNaN(xyz)) continue;
            const Key key = keyOf(xyz);
            uint64_t &slot = slotOf(key, hashOf(key));
            if (slot == 0) slot = entryOf(p, hashOf(key));
        }
        for (int f = iViFieldsFixedCount(fields_); f < iViFieldsGetCount(fields_); ++f) {
            const char *name = sViFieldsGetFieldName(fields_, f);
            bool fixed = !*name;
            for (const char *rowField : kRowFields) fixed = fixed || std::strcmp(name, rowField) == 0;
            if (!fixed) extras_.push_back(f);
        }
    }

    // ---- The index: position -> the first point there ----------------------------------
    // Open addressing over index_: a slot holds the point's address, with its lowest
    // bit set once a line vertex takes the point and, when addresses leave room, 16 bits
    // of the position's hash on top, so that most other slots of a run are passed
    // without reading their point. 0 is a free slot.
    static constexpr int kTagShift = 48;
    static constexpr uint64_t kShared = 1;
    static constexpr size_t kAhead = 16;

    size_t homeOf(uint64_t hash) const {
        return static_cast<size_t>((static_cast<unsigned __int128>(hash) * index_.size()) >> 64);
    }
    uint64_t tagOf(uint64_t hash) const { return tagged_ ? (hash & 0xFFFF) << kTagShift : 0; }
    uint64_t entryOf(const PoPoint *p, uint64_t hash) const {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) | tagOf(hash);
    }
    static PoPoint *pointOf(uint64_t slot) {
        return reinterpret_cast<PoPoint *>(static_cast<uintptr_t>(slot & ((uint64_t{1} << kTagShift) - 1) & ~kShared));
    }
    PoPoint *pointAt(uint64_t slot) const {
        if (!tagged_) return reinterpret_cast<PoPoint *>(static_cast<uintptr_t>(slot & ~kShared));
        return pointOf(slot);
    }

    // Asks memory for the first slot the point at p is looked for in.
    void prefetchSlot(const Point3d &p) const {
        if (!hasNaN(p) && !index_.empty()) __builtin_prefetch(&index_[homeOf(hashOf(keyOf(p)))]);
    }
    // The same for a point; returns the point after it.
    PoPoint *prefetchPoint(PoPoint *p) const {
        prefetchSlot(*pPoPointGetP(p));
        return PoPointsGetNext(points_, p);
    }

    // The slot of the index that holds the point at key, or the free slot where it
    // goes.
    uint64_t &slotOf(const Key &key, uint64_t hash) {
        const uint64_t tag = tagOf(hash);
        const uint64_t tagMask = tagged_ ? ~((uint64_t{1} << kTagShift) - 1) : 0;
        for (size_t i = homeOf(hash);; i = i + 1 == index_.size() ? 0 : i + 1) {
            const uint64_t slot = index_[i];
            if (slot == 0 || ((slot & tagMask) == tag && keyOf(*pPoPointGetP(pointAt(slot))) == key)) return index_[i];
        }
    }

    // The slot of the first point exactly at p; null when none.
    uint64_t *findSlot(const Point3d &p) {
        if (hasNaN(p) || index_.empty()) return nullptr;
        const Key key = keyOf(p);
        uint64_t &slot = slotOf(key, hashOf(key));
        return slot == 0 ? nullptr : &slot;
    }

    // Whether a line vertex takes the point: it is then listed with the lines only.
    bool isShared(const PoPoint *p) {
        uint64_t *slot = findSlot(*pPoPointGetP(p));
        return slot && pointAt(*slot) == p && (*slot & kShared) != 0;
    }

    // The vertex rows of the part of line that begins at first; *next is the first
    // element of the next part (null after the last). A closed part repeats its first
    // vertex (unless it ends there already), so that it reads back closed. An arc by
    // radius marks its start; a three-point arc becomes one by radius and its middle
    // is left out; what the format cannot mark (a large arc, a clothoid) is written by
    // its vertices, said in the log when say is set.
    std::vector<Vertex> part(LiLine *line, LiElm *first, LiElm **next, bool say) {
        std::vector<Vertex> out;
        const bool closed = boLiLineIsPolygon(line) != 0;
        *next = nullptr;
        for (LiElm *e = first; e;) {
            const int type = LiElmGetType(e);
            LiElm *after = LiElmGetNext(line, e);
            const bool ends = type == kLiElmPartEnd || !after;
            Vertex v;
            vLiElmGetP(line, e, &v.p);
            if (!ends || closed) {
                if (type == kLiElmArc2p || type == kLiElmArc3pStart) {
                    double r = 0;
                    int large = 0;
                    if (boLiElmGetRadius(line, e, &r, &large) && std::isfinite(r) && r != 0 && !large) {
                        v.arc = true;
                        v.radius = r;
                        if (type == kLiElmArc3pStart && after && LiElmGetType(after) == kLiElmArc3pMiddle)
                            after = LiElmGetNext(line, after);
                    } else if (say) {
                        change(kArcAsChord, fmt::sprintf("line %d: an arc the format cannot mark is written as "
                                                         "its chords",
                                                         static_cast<int>(lLiLineGetID(line))));
                    }
                } else if (type == kLiElmClothoid && say) {
                    change(kClothoidStraight, fmt::sprintf("line %d: a clothoid is written as a straight segment",
                                                           static_cast<int>(lLiLineGetID(line))));
                }
            }
            out.push_back(v);
            if (ends || !after) {
                *next = ends ? after : nullptr;
                break;
            }
            e = after;
        }
        if (closed && !out.empty() && (out.size() == 1 || !sameXyz(out.back().p, out.front().p))) {
            Vertex again;
            again.p = out.front().p;
            out.push_back(again);
        }
        return out;
    }

    template <class Each>
    void forEachPart(LiLine *line, bool say, Each each) {
        LiElm *first = LiElmGetFirst(line);
        do {
            LiElm *next = nullptr;
            each(part(line, first, &next, say));
            first = next;
        } while (first);
    }

    // The points that line vertices take are listed with the lines only: their slots
    // are marked.
    void matchVertices() {
        for (LiLine *line = LiLinesGetFirst(lines_); line; line = LiLinesGetNext(lines_, line)) {
            bool refused = false;
            boSurveyRefusesLine(ctx_, kFormat, "line", line, &refused);
            refused_ = refused_ || refused;
            refusedLine_.push_back(refused);
            if (refused || !LiElmGetFirst(line)) continue;
            forEachPart(line, false, [&](const std::vector<Vertex> &vertices) {
                // The slots of a part's vertices are asked of memory together.
                for (const Vertex &v : vertices) prefetchSlot(v.p);
                for (const Vertex &v : vertices) {
                    if (uint64_t *slot = findSlot(v.p)) *slot |= kShared;
                }
            });
        }
    }

    // ",<north>,<east>,<height>," with six decimals (as "%f" writes them).
    const std::string &coordinates(const Point3d &raw) {
        const Point3d p = ptSurveyWritable(raw);
        coordinates_.assign(1, ',');
        for (double v : {p.y, p.x, p.z}) {
            vSurveyAppendFixed(coordinates_, v, 0, 6);
            coordinates_ += ',';
        }
        return coordinates_;
    }

    void pointRow(const Owner &owner, const std::string &indent, const Point3d &p, std::string_view id,
                  std::string_view code, std::string_view special, std::string_view note) {
        pointHead_.assign(indent).append("Point ");
        put(row(owner, {{pointHead_}, {id, "Geo_Id"}, {coordinates(p)}, {code, "S_FCODE"}, {","},
                        {special, "Geo_SpecialCode"}, {","}, {note, "Geo_Note"}}));
    }

    void attributeBlock(PoPoint *point, const Owner &owner, const std::string &indent) {
        if (extras_.empty()) return;
        put(indent, "begin");
        put(indent, "\tAttributeList");
        put(indent, "\tbegin");
        pointHead_.assign(indent).append("\t\tAttribute ");
        for (int i : extras_) {
            const char *name = sViFieldsGetFieldName(fields_, i);
            const std::string_view value = sViFieldsGetField(fields_, point, i);
            put(row(owner, {{pointHead_}, {name, "an attribute name"}, {","}, {value, name}}));
        }
        put(indent, "\tend");
        put(indent, "end");
    }

    static Owner owner(const char *kind, int32_t id) { return {kind, id}; }

    // The id a point row carries: its Geo_Id, else its host id.
    std::string pointId(const PoPoint *point) {
        const std::string_view id = pointField(point, idField_);
        return id.empty() ? sNumIntToStr(lPoPointGetID(point)) : std::string(id);
    }

    // A point's rotation has no place in a row; each point is counted once (a point
    // that several vertices take is written once per vertex).
    void noteRotation(const PoPoint *point, const Owner &who) {
        const double rotation = dPoPointGetRotation(point);
        if (rotation == 0 || std::isnan(rotation) || !rotationSaid_.insert(point).second) return;
        change(kRotationLost, who.name() + ": its rotation is not written; the format has none");
    }

    void pointRows(PoPoint *point, const std::string &indent) {
        const Owner who = owner("point", lPoPointGetID(point));
        noteRotation(point, who);
        pointRow(who, indent, *pPoPointGetP(point), pointId(point), pointField(point, codeField_),
                 pointField(point, specialField_), pointField(point, noteField_));
        attributeBlock(point, who, indent);
    }

    void vertexRows(LiLine *line, const Vertex &v) {
        const std::string indent = "\t\t\t";
        const std::string radius = v.arc ? radiusText(v.radius) : std::string();
        const uint64_t *slot = findSlot(v.p);
        if (!slot) {
            pointRow(owner("line", lLiLineGetID(line)), indent, v.p, "", "", v.arc ? "R" : "", radius);
            return;
        }
        PoPoint *point = pointAt(*slot);
        const Owner who = owner("point", lPoPointGetID(point));
        std::string special(pointField(point, specialField_));
        std::string note(pointField(point, noteField_));
        if (v.arc) {
            if (special.empty() && note.empty()) {
                special.assign(1, 'R');
                note = radius;
            } else if (special != "R" || dSurveyAtof(note) != v.radius) {
                change(kArcAsChord, fmt::sprintf("line %d: the vertex on %s keeps that point's special code and "
                                                 "note; its arc is written as a chord",
                                                 static_cast<int>(lLiLineGetID(line)), who.name()));
            }
        }
        noteRotation(point, who);
        pointRow(who, indent, v.p, pointId(point), pointField(point, codeField_), special, note);
        attributeBlock(point, who, indent);
    }

    void lineList() {
        put("LineList");
        if (iLiLinesGetCount(lines_) == 0) return;
        put("begin");
        ViFields *lineFields = pViLFieldsGet(lines_);
        std::vector<bool> unwritten(static_cast<size_t>(std::max(0, iViFieldsGetCount(lineFields))), false);
        size_t k = 0;
        for (LiLine *line = LiLinesGetFirst(lines_); line; line = LiLinesGetNext(lines_, line), ++k) {
            if (refusedLine_[k]) continue;
            std::string id = sViFieldsGetFieldByName(lineFields, line, "Geo_Id");
            if (id.empty()) id = sNumIntToStr(lLiLineGetID(line));
            const std::string code = sViFieldsGetFieldByName(lineFields, line, "S_FCODE");
            for (int i = iViFieldsFixedCount(lineFields); i < iViFieldsGetCount(lineFields); ++i) {
                const char *name = sViFieldsGetFieldName(lineFields, i);
                if (std::strcmp(name, "Geo_Id") && std::strcmp(name, "S_FCODE") &&
                    *sViFieldsGetField(lineFields, line, i))
                    unwritten[static_cast<size_t>(i)] = true;
            }
            const Owner who = owner("line", lLiLineGetID(line));
            // A line of several parts is written as one Line per part, each with the
            // line's id and code: the format has no part break inside a line.
            auto write = [&](const std::vector<Vertex> &vertices) {
                // The slots of the part's points are asked of memory before its rows.
                for (const Vertex &v : vertices) prefetchSlot(v.p);
                put(row(who, {{"\tLine "}, {id, "Geo_Id"}, {",0,"}, {code, "S_FCODE"}}));
                put("\tbegin");
                put("\t\tPointList");
                if (!vertices.empty()) {
                    put("\t\tbegin");
                    for (const Vertex &v : vertices) vertexRows(line, v);
                    put("\t\tend");
                }
                put("\tend");
            };
            if (!LiElmGetFirst(line)) {
                write({});
                continue;
            }
            int parts = 0;
            forEachPart(line, true, [&](const std::vector<Vertex> &vertices) {
                write(vertices);
                ++parts;
            });
            if (parts > 1) {
                change(kPartsSplit, fmt::sprintf("line %d: its %d parts are written as %d Lines with its id and code",
                                                 static_cast<int>(lLiLineGetID(line)), parts, parts));
            }
        }
        put("end");
        std::string names;
        for (size_t i = 0; i < unwritten.size(); ++i) {
            if (!unwritten[i]) continue;
            if (!names.empty()) names += ", ";
            names += sViFieldsGetFieldName(lineFields, static_cast<int>(i));
        }
        if (!names.empty()) {
            cnvLedger(ctx_).note(
                strCnvMessage("lines hold no attributes but Geo_Id and S_FCODE; not written: %s", names.c_str()));
        }
    }

    ConverterContext *ctx_;
    SbgGeoWriter *w_;
    LiLines *lines_;
    PoPoints *points_;
    ViFields *fields_;
    // Indices of the fields a Point row holds (-1 when the table lacks one).
    int idField_, codeField_, specialField_, noteField_;
    std::vector<bool> refusedPoint_;  // per point in collection order
    std::vector<bool> refusedLine_;
    std::vector<int> extras_;  // field indices of the points' extra attributes
    std::vector<uint64_t> index_;  // see "The index" above
    bool tagged_ = false;
    static constexpr size_t kRowBlock = 1 << 16;
    std::string rows_;         // rows not written yet
    std::string row_;          // the row being written
    std::string coordinates_;  // its coordinates
    std::string pointHead_;    // its indent and keyword
    bool refused_ = false;
    std::unordered_set<const PoPoint *> rotationSaid_;
};

}  // namespace

SbgGeoWriter *pSbgGeoFileCreate(const char *path) {
    if (!path) return nullptr;
    FILE *out = pCnvOutputCreate(path);
    if (!out) return nullptr;
    SbgGeoWriter *w = new (std::nothrow) SbgGeoWriter;
    if (!w) {
        std::fclose(out);
        return nullptr;
    }
    w->out = out;
    w->path = path;
    return w;
}

bool boSbgGeoFileFreeWriter(SbgGeoWriter *writer) {
    if (!writer) return true;
    const bool ok = !writer->out || std::fclose(writer->out) == 0;
    delete writer;
    return ok;
}

bool boSbgGeoFileWrite(ConverterContext *ctx, SbgGeoWriter *writer, LiLines *lines, PoPoints *points,
                       TeTexts *texts, YgPolygons *polygons, TrNets *trNets, PtClouds *ptClouds) {
    if (!ctx || !writer || !writer->out) return false;
    // Texts, polygons, triangle nets and point clouds have no form here: the road says
    // them as handed and not written.
    (void)texts, (void)polygons, (void)trNets, (void)ptClouds;
    CnvLedgerEntry entry(ctx, kFormat, writer->path);
    return GeoWriter(ctx, writer, lines, points).run();
}
