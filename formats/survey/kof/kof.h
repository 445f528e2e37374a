// KOF coordinate file: fixed-column rows of surveyed points. Every 05 row is a point
// (name, feature code, north, east, height); control rows group the 05 rows that
// follow into a line (09 91 ... 09 99) or a polygon (09 91 ... 09 96); an 08 141 row
// makes the segment to the next 05 row's point an arc of its radius. Rows whose first
// character is "-" are remarks. Every written row ends with CR LF.
//
// 05 row, " 05 %-10.10s %-8.8s %12.3lf%12.3lf" of (name, code, north, east) and
// "%9.3lf" of the height only when it counts (above -99998):
//   1-4 " 05 ", 5-14 name, 15 blank, 16-23 code, 24 blank, 25-36 north, 37-48 east,
//   49-57 height (left out when missing; a missing height reads as -99999).
// Readers look at the first 89 characters of a line.
//
// A polygon group holds its rings one after the other, each back at its first vertex:
// where a ring returns to its first vertex and rows follow, the next ring (an island)
// begins. A radius row gives only the radius and the side, so the reader takes an arc
// under a half circle; the writer writes a larger arc as two through its middle. A
// coordinate that is missing or no number leaves its row out (said in the read's
// message); a value wider than its column is never written (its object is left out).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/context.h"
#include "core/stream.h"

inline constexpr int kKofCodeSize = 10;  // 9 characters
inline constexpr int kKofNameSize = 12;  // 11 characters

// One entry of a vertex or point list.
struct KofVertex {
    double x;
    double y;
    double z;
    char code[kKofCodeSize];
    char name[kKofNameSize];  // "" when none
    bool pending;             // still to be written as a lone 05 row
    double radius;            // of the arc that ends at this vertex; 0 straight
};

using KofVertexList = std::vector<KofVertex>;

// The points walked by the write call, by their place in the walk (collected or not):
// what a point needs until the end of the call, for a vertex to take its name and code
// or for it to be written alone, kept in a few bytes. The host points are not copied:
// the store keeps every sixteenth of them and steps from it to the one asked for. Names
// are kept as the part that differs from the name before them; codes are numbers in a
// table of the texts seen.
class KofPointStore {
public:
    // The name and code a point is written with: as many characters as the row's
    // columns hold.
    static constexpr size_t kCodeSize = 8;
    static constexpr size_t kNameSize = 10;
    struct Texts {
        char code[kCodeSize];
        char name[kNameSize];
        size_t codeSize;
        size_t nameSize;
        std::string_view codeView() const { return {code, codeSize}; }
        std::string_view nameView() const { return {name, nameSize}; }
    };

    // Starts a walk over collection, which holds about count points and must not change
    // while the store is used.
    void start(const PoPoints *collection, size_t count);
    // The next point of the walk: collected (still to be written on its own) with its
    // code and name, cut to their columns.
    void collect(const PoPoint *point, std::string_view code, std::string_view name);
    // The next point of the walk, left out.
    void pass(const PoPoint *point);
    // How many points were walked.
    size_t size() const { return size_; }
    // How many of them were collected.
    size_t collected() const { return collected_; }
    const PoPoints *collection() const { return collection_; }
    // The store keeps every kBlock-th host point.
    static constexpr size_t kBlock = 16;

    // The point at place k is still to be written on its own.
    bool pending(size_t k) const { return (pending_[k / 64] >> (k % 64) & 1) != 0; }
    void clearPending(size_t k) { pending_[k / 64] &= ~(uint64_t{1} << (k % 64)); }
    // The host point at place k.
    const PoPoint *point(size_t k) const;
    // The name and code of the point at place k.
    void texts(size_t k, Texts *out) const;

    // Reads the texts of every place from the first on, one after the other.
    class Cursor {
    public:
        explicit Cursor(const KofPointStore &store) : store_(store) {}
        // The texts of the next place.
        const Texts &next();

    private:
        const KofPointStore &store_;
        size_t at_ = 0;
        Texts texts_{};
    };

private:
    // Decodes the record at at into texts, whose name is that of the place before it.
    size_t decode(size_t at, Texts *texts) const;
    void append(const PoPoint *point, std::string_view code, std::string_view name, bool collected);
    uint32_t codeId(uint64_t code);

    const PoPoints *collection_ = nullptr;
    size_t size_ = 0;
    size_t collected_ = 0;
    std::vector<uint64_t> pending_;
    std::vector<const PoPoint *> firsts_;  // of each block of kBlock places
    std::vector<size_t> blockAt_;          // where each block's records start in records_
    // Per place: a byte of the name's length shared with the place before it in the same
    // block (high half) and of the rest's (low half), the rest, and the code's number
    // (seven bits a byte, the lowest first).
    std::vector<uint8_t> records_;
    char lastName_[kNameSize] = {};
    size_t lastNameSize_ = 0;
    std::vector<uint64_t> codes_;  // by number: the code's characters, NULs after them
    std::unordered_map<uint64_t, uint32_t> codeIds_;
};

// The collected points by position, for matching line and polygon vertices to them
// (kof_writer.cpp). Built when the first vertex is matched.
class KofPointIndex {
public:
    // Indexes every point of the store that is still pending (all the collected ones,
    // before any is matched).
    void build(const KofPointStore &points);
    bool built() const { return built_; }
    // The point a vertex at p takes: of the collected points equal to p (boCnvPointEqual,
    // compared with its height when is3d or when the point has a height), and with the
    // code *code when code is given, the last one still pending, which loses its pending
    // flag (the others stay to be taken by further vertices or written alone); else the
    // last of them, already taken by another vertex. -1 when there is none.
    long lMatch(KofPointStore &points, const Point3d &p, bool is3d, const std::string_view *code = nullptr);

private:
    // Points at exactly the same position form one site: a vertex meets each position
    // once, however many points lie there. The table is open-addressed by the hash of a
    // site's cell: a slot holds the place of the site's last point in its low
    // placeBits_ bits and the hash in the bits above them (kNone: empty), so a probe
    // looks at a point only when the hashes agree in those bits.
    // The places of a site's earlier points are kept aside (few points share a
    // position).
    uint32_t earlierOf(uint32_t k) const;
    // A slot of place k under hash; its place; its hash bits.
    uint32_t slot(uint64_t hash, size_t k) const;
    uint32_t placeOf(uint32_t slot) const;
    uint32_t tagOf(uint32_t slot) const;
    std::vector<uint32_t> slots_;
    int placeBits_ = 0;
    std::unordered_map<uint32_t, uint32_t> earlier_;
    bool built_ = false;
};

// The state of a file open for writing, in formatState: the output, the vertex list of
// the object being written and the points collected by the write call.
struct KofWriteState {
    FILE *out = nullptr;
    std::string path;  // names the file in messages
    KofVertexList vertices;
    KofPointStore points;
    KofPointIndex index;
    // Rows written but not yet handed to out: they go in blocks (vKofFlushRows).
    std::string rows;
};

// Hands the rows kept in state to its output.
void vKofFlushRows(KofWriteState *state);

// An entry: pending, radius 0, code and name cut to their sizes (null name: none).
KofVertex kofVertex(const Point3d &p, const char *code, const char *name);
// Appends such an entry.
void vKofListAppend(KofVertexList &list, const Point3d &p, const char *code, const char *name);
// The first entry whose name equals name exactly; null when none.
const KofVertex *pKofListFind(const KofVertexList &list, std::string_view name);

// One 05 row (without its line end).
std::string strKofPointRow(const KofVertex &v);
// Appends the 05 row of a point (name and code cut to the row's columns) with its CR LF.
void vKofAppendPointRow(std::string &rows, std::string_view name, std::string_view code, const Point3d &p);

// The fields of an 05 row as read: name and code trimmed of blanks and tabs (a NUL byte
// ends them: nulCut), a height column that is blank, lies beyond the end of the row or
// holds a remark ("!hj\xF8rne": heightRemark) gives -99999. sound is false when the north
// or east column is missing or holds no number, or the height column holds a number
// that is none ("nan", "1e999", "10,5", digits that run on past the row's end): such a
// row is no point, never one at 0.
struct KofPointRow {
    std::string_view name;
    std::string_view code;
    double north;
    double east;
    double height;
    bool sound;
    bool nulCut;
    bool heightRemark;
};
KofPointRow kofParsePointRow(std::string_view line);

// The state of a file open for reading, in formatState.
struct KofReadState {
    TextReader *in = nullptr;
    std::string path;  // names the file in messages
};

// Format entries (the format-entry contract of the core's format table).
int boKofOpen(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boKofClose(ConverterContext *ctx);
int boKofRead(ConverterContext *ctx);
int boKofWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
               YgPolygons *polygons, TrNets *trNets, PtClouds *ptClouds);
int boKofScanAttributes(ConverterContext *ctx, const char *path, int rowIndex,
                        const FormatRow *rows);
