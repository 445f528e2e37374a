// Quadri file sets: the golden model against the model worked out apart from the reader
// (tests/fixtures/quadri/make_sets.py), reading modes and options cross-checked against
// each other, small hostile sets built here byte by byte, the entries and the import
// options dialog.
#include "formats/survey/quadri/quadri.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "base/log.h"
#include "base/msg.h"
#include "core/filter.h"
#include "core/formats.h"
#include "platform/win/testing.h"
#include "survey_test_util.h"

using namespace survey_test;

namespace {

// Ends in a slash, so a file name can be appended directly; "model" plus an extension names one
// file of the golden set.
const std::string kFixtures = std::string(HV_TEST_FIXTURES) + "/quadri/";
// North and east of the origin that SetBuilder::finish() writes into the object file's head.
// Vertices in built sets are offsets from it, so a vertex {30, 30, 3} is expected at x = 500030, y
// = 6600030.
constexpr double kN0 = 6600000.0;
constexpr double kE0 = 500000.0;

// ---- A model as text: one block per object, keyed by layer letter and id ------------

std::string fmtNum(double v) {
    // Equality of two models is equality of this text, so differences below the sixth decimal
    // disappear. A negative zero prints as "-0.000000" and would still differ from "0.000000".
    char buf[64];
    snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

// Gives the attributes as one "  NAME=value" line each. The map sorts them by name, so the order
// in which a reader created its fields does not matter, and empty values are dropped, so a field
// that only other objects fill leaves no trace. Several tests parse these lines again and rely on
// the two leading blanks and the first '='.
std::string fieldsOf(ViFields *fields, const void *object) {
    std::map<std::string, std::string> sorted;
    // Starting after the fixed fields leaves out the ones every layer has; only attributes added
    // by the read are compared.
    for (int i = iViFieldsFixedCount(fields); i < iViFieldsGetCount(fields); ++i) {
        const std::string value = sViFieldsGetField(fields, object, i);
        if (!value.empty()) sorted[sViFieldsGetFieldName(fields, i)] = value;
    }
    std::string out;
    for (const auto &[k, v] : sorted) out += "  " + k + "=" + v + "\n";
    return out;
}

// Serves lines and polygons alike. Each element gives x, y, z and its type, and an arc adds its
// radius and flag, so a lost arc shows up even where the end points agree.
std::string elementsOf(const LiLine *line) {
    std::string out = boLiLineIsPolygon(line) ? "  closed\n" : "";
    for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) {
        Point3d p{};
        vLiElmGetP(line, e, &p);
        out += "  " + fmtNum(p.x) + " " + fmtNum(p.y) + " " + fmtNum(p.z) + " t" + std::to_string(LiElmGetType(e));
        double radius = 0;
        int flag = 0;
        if (boLiElmGet2pArc(line, e, &radius, &flag)) out += " r" + fmtNum(radius) + " f" + std::to_string(flag);
        out += "\n";
    }
    return out;
}

using Dump = std::map<std::string, std::string>;

// Every object of the four collections; a second object of one key is a failure, or,
// where several may share an id, is kept under the key and "#2", "#3" ...
Dump dump(void *linesV, void *pointsV, void *textsV, void *polygonsV, bool unique = true) {
    // The collections arrive as untyped pointers from the converter context, so each is cast to
    // its own type here; the order of the four arguments is all that keeps the casts right.
    auto *lines = static_cast<LiLines *>(linesV);
    auto *points = static_cast<PoPoints *>(pointsV);
    auto *texts = static_cast<TeTexts *>(textsV);
    auto *polygons = static_cast<YgPolygons *>(polygonsV);
    Dump out;
    auto put = [&](const std::string &key, const std::string &block) {
        // emplace leaves an existing entry alone, so the first object of a key keeps the plain key
        // and later ones go to the first free suffix. The loop below has an empty body because its
        // condition does the inserting.
        if (out.emplace(key, block).second) return;
        EXPECT_FALSE(unique) << "two objects " << key;
        for (int n = 2; !out.emplace(key + "#" + std::to_string(n), block).second; ++n) {
        }
    };
    for (LiLine *l = LiLinesGetFirst(lines); l; l = LiLinesGetNext(lines, l))
        put("L " + std::to_string(lLiLineGetID(l)), fieldsOf(pViLFieldsGet(lines), l) + elementsOf(l));
    for (YgPolygon *y = YgPolygonsGetFirst(polygons); y; y = YgPolygonsGetNext(polygons, y))
        put("Y " + std::to_string(lYgPolygonGetID(y)), fieldsOf(pViYFieldsGet(polygons), y) + elementsOf(y));
    for (PoPoint *p = PoPointsGetFirst(points); p; p = PoPointsGetNext(points, p)) {
        const Point3d *xyz = pPoPointGetP(p);
        put("P " + std::to_string(lPoPointGetID(p)), fieldsOf(pViPFieldsGet(points), p) + "  " + fmtNum(xyz->x) +
                                                         " " + fmtNum(xyz->y) + " " + fmtNum(xyz->z) + "\n");
    }
    for (TeText *t = TeTextsGetFirst(texts); t; t = TeTextsGetNext(texts, t)) {
        const Point3d *xyz = pTeTextGetP(t);
        char rot[64];
        // Rotation is kept to nine decimals, finer than the coordinates, since a small error in an
        // angle would otherwise round away.
        snprintf(rot, sizeof rot, "%.9f", dTeTextGetRotation(t));
        put("T " + std::to_string(lTeTextGetID(t)), fieldsOf(pViTFieldsGet(texts), t) + "  " + fmtNum(xyz->x) + " " +
                                                        fmtNum(xyz->y) + " " + fmtNum(xyz->z) + " rot " + rot +
                                                        " label " + sTeTextGetLabel(t) + "\n");
    }
    return out;
}

Dump dump(ConverterContext *ctx, bool unique = true) {
    return dump(pCnvGetLines(ctx), pCnvGetPoints(ctx), pCnvGetTexts(ctx), pCnvGetPolygons(ctx), unique);
}

// The first key of the layer (any layer for 0) whose block holds the text.
std::string keyWith(const Dump &d, const std::string &text, char layer = 0) {
    // Keys are visited in text order, so without a layer the lines come first, then points, texts
    // and polygons, and "L 1000" comes before "L 512". The search is for a substring: callers end
    // the text with a line feed where "S_OBJID=L8" must not also match a longer id. Nothing found
    // gives an empty key.
    for (const auto &[k, v] : d)
        if ((!layer || k[0] == layer) && v.find(text) != std::string::npos) return k;
    return "";
}

// Compares in both directions: the first loop finds missing and differing objects, the second
// finds extra ones. It goes on after a failure, so one run lists every difference with its block.
void expectSame(const Dump &got, const Dump &want) {
    for (const auto &[k, v] : want) {
        const auto it = got.find(k);
        if (it == got.end()) {
            ADD_FAILURE() << "missing " << k << "\n" << v;
            continue;
        }
        EXPECT_EQ(it->second, v) << k;
    }
    for (const auto &[k, v] : got)
        if (!want.count(k)) ADD_FAILURE() << "extra " << k << "\n" << v;
}

// ---- Reading through the roads --------------------------------------------------------

struct Options {
    // Written over the context's settings file before the set is opened; when empty, that file is
    // left as it is.
    std::string ini;  // hlv2cnv.ini, when not empty
    int attrMode = kAttrModeAll;
    std::vector<std::pair<int, std::string>> selected;  // kind, name
    std::vector<double> extent;
    // Switching one off sets its USE_ variable to "0"; true sets nothing, so the context's own
    // default stands.
    bool lines = true, points = true, texts = true, polygons = true;
};

// A reading context that logs, over its own folder.
struct Reader : Context {
    Reader() : Context(false, true) {}
};

// Opens and reads the set; the read's result, -1 when the open failed.
int readSet(ConverterContext *ctx, const std::string &gdd, const Options &o = {}) {
    // All settings are made before the format is chosen and the file opened, so that they are in
    // place whichever of the two calls looks at them. Options only switch things on top of a
    // context's state and never back, which is why each read gets a Reader of its own.
    if (!o.ini.empty()) writeFile(ctx->settingsIniPath, o.ini);
    if (!o.lines) vCnvSetEnv(ctx, "USE_LINES", "0");
    if (!o.points) vCnvSetEnv(ctx, "USE_POINTS", "0");
    if (!o.texts) vCnvSetEnv(ctx, "USE_TEXTS", "0");
    if (!o.polygons) vCnvSetEnv(ctx, "USE_POLYGONS", "0");
    Profile *profile = ctx->currentProfile;
    profile->attrMode = o.attrMode;
    if (!o.selected.empty()) {
        // The selection is created only when the profile has none; names are then added to it one
        // by one under their kind.
        if (!profile->selection) profile->selection = pAttrSelNew();
        for (const auto &[kind, name] : o.selected) boAttrSelAdd(profile->selection, name.c_str(), kind);
    }
    if (!o.extent.empty()) boCnvSetReadExtent(ctx, o.extent.data());
    EXPECT_EQ(boCnvChooseFormatByExtension(ctx, gdd.c_str()), 1);
    // A failed open returns at once, without a close. The value -1 keeps it apart from a failed
    // read, which gives the 0 that boCnvFileReadData returned.
    if (!boCnvFileOpen(ctx, gdd.c_str(), "r", 0)) return -1;
    const int result = boCnvFileReadData(ctx);
    EXPECT_EQ(boCnvFileClose(ctx), 1);
    return result;
}

// The golden model read from the expected HLV file.
const Dump &expectedModel() {
    // A function-local static: the expected file is read at first use and then shared by the
    // tests, whatever order they run in. The dump is taken while the Reader still lives, because
    // the collections belong to its context. A failed read would leave an empty model, which the
    // first test rules out by asking for more than 20 objects.
    static const Dump model = [] {
        Reader r;
        EXPECT_EQ(boCnvChooseFormatByID(r, 18), 1);
        EXPECT_EQ(boCnvFileOpen(r, (kFixtures + "model_expected.hlv").c_str(), "r", 0), 1);
        EXPECT_EQ(boCnvFileReadData(r), 1);
        boCnvFileClose(r);
        return dump(r);
    }();
    return model;
}

// The golden set read with the options (no errors expected).
Dump readModel(const Options &o = {}, const std::string &gdd = kFixtures + "model.gdd") {
    Reader r;
    EXPECT_EQ(readSet(r, gdd, o), 1);
    // The text after << is evaluated only when the expectation fails, so front() is never called
    // on an empty list.
    EXPECT_TRUE(g_errors.empty()) << g_errors.front();
    return dump(r);
}

// ---- A set built byte by byte ---------------------------------------------------------

std::string le32(int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
}

// Copies the bit pattern rather than converting the number, so NaN and infinity reach the file as
// they are. 100.0f has the pattern 0x42C80000 and is written 00 00 C8 42.
std::string lef32(float v) {
    uint32_t u;
    memcpy(&u, &v, 4);
    return le32(static_cast<int32_t>(u));
}

std::string lef64(double v) {
    uint64_t u;
    memcpy(&u, &v, 8);
    // The low word goes first, which together with le32 makes all eight bytes little-endian.
    return le32(static_cast<int32_t>(u & 0xFFFFFFFFu)) + le32(static_cast<int32_t>(u >> 32));
}

// Names take exactly 24 bytes, filled up with blanks. A longer name would make the count wrap
// round and the string constructor throw, so 24 bytes is the limit for names given to the builder.
std::string name24(const std::string &n) {
    return n + std::string(24 - n.size(), ' ');
}

// One attribute record without its link: chain() puts the link to the next record in front of the
// code. The body follows the code directly and is up to the caller, so it decides how long the
// record is.
struct Rec {
    int32_t code;
    std::string body;
};

struct Vtx {
    // Takes north before east, the order in the file, while the dumps print east (x) first. The
    // default for the records lets a plain vertex be written as {north, east, height}.
    Vtx(float north, float east, float height, std::vector<Rec> records = {})
        : n(north), e(east), h(height), extra(std::move(records)) {}
    float n, e, h;
    std::vector<Rec> extra;
};

// The four files of a set, with the heads filled by finish().
struct SetBuilder {
    // The first word of each of gdd, gdi and gdh is kept for the word count. Data therefore never
    // starts at word 0, which leaves the link 0 free to mean "none" or "end of chain".
    std::string gdd = std::string(4, '\0');
    // The second word is the cell size of the spatial index. Tests that need an unusable one
    // overwrite the four bytes at offset 4.
    std::string gdi = std::string(4, '\0') + lef32(100.0f);
    // The head is 2048 bytes, or 512 words, so the first object added has the number 512. An
    // object record is 56 bytes, or 14 words, so the following ones are 526, 540 and 554.
    std::string gdh = std::string(2048, '\0');
    std::string gdn = std::string(276, '\0');

    // Appends data at the next word boundary and returns its link, which is its position counted
    // in words, not bytes. With only the 4-byte head in the buffer the link is 1. Code that
    // patches a record later multiplies the link by 4 to get the byte offset.
    static int32_t put(std::string &buf, const std::string &data) {
        buf.resize((buf.size() + 3) / 4 * 4, '\0');
        const auto link = static_cast<int32_t>(buf.size() / 4);
        buf += data;
        return link;
    }
    // Replaces four bytes by four, so no link into the buffer moves. The position must already
    // exist.
    static void set32(std::string &buf, size_t at, int32_t v) { buf.replace(at, 4, le32(v)); }
    // Reads from the high byte down, and through unsigned char, so that a byte of 0x80 or more is
    // not sign-extended into the bytes above it.
    static int32_t get32(const std::string &buf, size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(buf[at + static_cast<size_t>(i)]);
        return static_cast<int32_t>(v);
    }

    // Writes the records from last to first, since a record can hold the link to its successor
    // only once that has been placed. Each record is link, code, body; the last has the link 0.
    // The result is the link of the first record, or 0 for an empty list.
    int32_t chain(const std::vector<Rec> &records) {
        int32_t next = 0;
        for (auto it = records.rbegin(); it != records.rend(); ++it) next = put(gdd, le32(next) + le32(it->code) + it->body);
        return next;
    }
    // (first, last) of a short-form chain.
    std::pair<int32_t, int32_t> vertices(const std::vector<Vtx> &vs) {
        int32_t next = 0, last = 0;
        for (auto it = vs.rbegin(); it != vs.rend(); ++it) {
            const int32_t extra = it->extra.empty() ? 0 : chain(it->extra);
            next = put(gdd, lef32(it->n) + lef32(it->e) + lef32(it->h) + le32(next) + le32(extra));
            // The first pass of this loop handles the final vertex, so its link is the one kept as
            // last. No link in the data file is 0, so the test for 0 holds just once.
            if (!last) last = next;
        }
        return {next, last};
    }
    // Appends one record to the object file and returns its word number, the id under which the
    // reader delivers the object. The attribute and vertex chains go into the data file first, as
    // the record needs their links; an empty list gives the link 0.
    int32_t object(int type, const std::string &name, int32_t theme, const std::vector<Vtx> &vs,
                   const std::vector<Rec> &attrs, int flags = 0) {
        const int32_t attr = attrs.empty() ? 0 : chain(attrs);
        const auto [first, last] = vertices(vs);
        const auto number = static_cast<int32_t>(gdh.size() / 4);
        // Byte offsets in the record: theme 4, name 8, first vertex 32, last vertex 36, attribute
        // chain 40, type 44, flags 46 and 47. The tests patch 32, 36 and 40 directly, so a change
        // of this layout must be followed there.
        gdh += le32(1) + le32(theme) + name24(name) + le32(first) + le32(last) + le32(attr) +
               std::string(1, static_cast<char>(type)) + std::string(1, '\0') +
               std::string(1, static_cast<char>(flags & 0xFF)) + std::string(1, static_cast<char>(flags >> 8)) +
               std::string(8, '\0');
        return number;
    }
    // A one-node name index and a one-node spatial index of one cell (0, 0) listing
    // the objects given.
    void indexes(const std::vector<std::pair<std::string, int32_t>> &names, const std::vector<int32_t> &cell) {
        std::string node = le32(0) + le32(static_cast<int32_t>(names.size()));
        for (const auto &[n, number] : names) {
            const auto u = static_cast<uint32_t>(number);
            // An entry is 36 bytes: left link, 24 bytes of name, a zero word and the object
            // number. That number alone is written high byte first, so 512 becomes 00 00 02 00 and
            // its lowest byte lies at offset 35 of the entry.
            node += le32(0) + name24(n) + le32(0) +
                    std::string{static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
                                static_cast<char>(u)};
        }
        // The link after the last entry, for names greater than all keys of the node; 0 because
        // the tree has only this node.
        node += le32(0);
        nameRoot = put(gdn, node);
        int32_t next = 0;
        // One 16-byte record per object, with the object number at offset 8 and the link to the
        // next at 12. They are placed from the back, so the last object of the cell lies first in
        // the file, at byte 8.
        for (auto it = cell.rbegin(); it != cell.rend(); ++it) next = put(gdi, le32(0) + le32(0) + le32(*it) + le32(next));
        // The spatial node does not point into the index file itself: its entry names this word in
        // the name file, and the word holds the link to the first index record.
        const int32_t holder = put(gdn, le32(next));
        // One entry for cell (0, 0). The final word, at byte 24 of the node, is the link that
        // follows the entry; a test below turns it back to the node.
        spatialRoot = put(gdn, le32(0) + le32(1) + le32(0) + le32(0) + le32(0) + le32(holder) + le32(0));
        // The head reaches each tree through a small record whose first word is the root: offset 8
        // leads to the names, offset 12 to the cells. Leaving either at 0 makes a set without that
        // index.
        set32(gdn, 8, put(gdn, le32(nameRoot) + le32(0)));
        set32(gdn, 12, put(gdn, le32(spatialRoot) + le32(0)));
    }
    // Must come after everything that makes a buffer longer, since it stores the sizes in words.
    // Other damage done before it survives, because it touches only the counts, the origin and the
    // extent. A test that changes a length afterwards has to set the count again.
    void finish() {
        for (std::string *b : {&gdd, &gdi, &gdh, &gdn}) b->resize((b->size() + 3) / 4 * 4, '\0');
        set32(gdd, 0, static_cast<int32_t>(gdd.size() / 4));
        set32(gdi, 0, static_cast<int32_t>(gdi.size() / 4));
        set32(gdh, 0, static_cast<int32_t>(gdh.size() / 4));
        // The name file keeps its word count at byte 240, not at the start as the other three do.
        set32(gdn, 240, static_cast<int32_t>(gdn.size() / 4));
        // Origin as two doubles, north first, at bytes 4 to 19. The next line puts the extent, 0
        // to 100 both ways from the origin, at bytes 24 to 39 as floats.
        gdh.replace(4, 16, lef64(kN0) + lef64(kE0));
        gdh.replace(24, 16, lef32(0) + lef32(0) + lef32(100) + lef32(100));
    }
    void write(const std::string &base) const {
        writeFile(base + ".gdd", gdd);
        writeFile(base + ".gdi", gdi);
        writeFile(base + ".gdh", gdh);
        writeFile(base + ".gdn", gdn);
    }

    // Word links of the two root nodes, set by indexes() and kept so that tests can damage the
    // nodes afterwards; 0 until then.
    int32_t nameRoot = 0;
    int32_t spatialRoot = 0;
};

// Body of a boundary reference, record code 5: a direction and the name of the line or island
// meant. The tests use 0 and 2 as directions the reader accepts and 7 as one it does not.
std::string refBody(int32_t direction, const std::string &name) {
    return le32(direction) + name24(name);
}

// Body of a text, record code 4. The length normally is that of the text; a length of 0 or more
// overrides it, so a record can claim more than it holds. A negative one cannot be passed this way
// and has to be patched in afterwards. The text itself is filled with zero bytes to a whole word.
std::string textBody(const std::string &text, float n, float e, int32_t length = -1) {
    std::string padded = text + std::string((4 - text.size() % 4) % 4, '\0');
    return le32(0) + le32(length < 0 ? static_cast<int32_t>(text.size()) : length) + le32(0) + lef32(n) + lef32(e) +
           lef32(n) + lef32(e + 1) + padded;
}

// A small sound set: a named line A (two vertices, POST 5), a point P with a text, a
// surface S bounded by A and the closed line B; both indexes list everything.
struct SmallSet {
    SetBuilder b;
    int32_t line = 0, point = 0, surface = 0, ring = 0;
    SmallSet() {
        line = b.object(2, "A", 100, {{10, 10, 1}, {20, 20, 2}}, {{20, le32(5)}});
        point = b.object(1, "P", 200, {{30, 30, 3}}, {{4, textBody("Tekst", 31, 31)}});
        ring = b.object(2, "B", 100, {{40, 40, -999}, {40, 50, -999}, {50, 50, -999}, {40, 40, -999}}, {});
        surface = b.object(10, "S", 300, {{45, 45, -999}}, {{5, refBody(0, "A")}, {5, refBody(2, "B")}});
    }
    // Kept out of the constructor so that a test can first add objects or do damage, or leave the
    // indexes out altogether.
    void indexes() { b.indexes({{"A", line}, {"B", ring}, {"P", point}, {"S", surface}}, {line, point, ring, surface}); }
};

// The sound small set with both indexes, finished.
SmallSet soundSet() {
    SmallSet s;
    s.indexes();
    s.b.finish();
    return s;
}

// Writes the set as "set" in the context's folder; the path of its gdd file.
std::string writeSet(const Context &ctx, const SetBuilder &b) {
    // Uses the context's own folder, so sets of different contexts do not meet although all are
    // called "set".
    b.write(ctx.path("set"));
    return ctx.path("set.gdd");
}

// The counts of the four collections: lines, points, texts, polygons.
std::vector<int> counts(ConverterContext *ctx) {
    return {iLiLinesGetCount(static_cast<LiLines *>(pCnvGetLines(ctx))),
            iPoPointsGetCount(static_cast<PoPoints *>(pCnvGetPoints(ctx))),
            iTeTextsGetCount(static_cast<TeTexts *>(pCnvGetTexts(ctx))),
            iYgPolygonsGetCount(static_cast<YgPolygons *>(pCnvGetPolygons(ctx)))};
}

}  // namespace

// ---- The golden model ------------------------------------------------------------------

TEST(Quadri, GoldenSetReadsAsTheModelWorkedOutApart) {
    // Guards against an empty comparison: if both reads delivered nothing, the two dumps would be
    // equal.
    ASSERT_GT(expectedModel().size(), 20u);
    expectSame(readModel(), expectedModel());
}

TEST(Quadri, CommittedFilesAreTheScriptsOutput) {
    Context tmp(false);
    // Runs the generator into a temporary folder and compares its output byte for byte with the
    // committed files. Status 127 is the shell's answer when the command is not found; the test is
    // then skipped, while any other failure of the script counts.
    const int status = std::system(("python3 '" + kFixtures + "make_sets.py' '" + tmp.path("") + "' 2>&1").c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) GTEST_SKIP() << "no python3";
    ASSERT_EQ(status, 0);
    // A second copy of the set lies among the examples, under the name quadri_model; it has to
    // stay identical to the fixture.
    const std::string examples = kFixtures + "../../../examples/quadri_model";
    for (const char *ext : {".gdd", ".gdi", ".gdh", ".gdn"}) {
        EXPECT_EQ(readFile(tmp.path(std::string("model") + ext)), readFile(kFixtures + "model" + ext)) << ext;
        EXPECT_EQ(readFile(examples + ext), readFile(kFixtures + "model" + ext)) << ext;
    }
    EXPECT_EQ(readFile(tmp.path("model_expected.hlv")), readFile(kFixtures + "model_expected.hlv"));
}

TEST(Quadri, ExtentComesFromTheObjectFileHead) {
    Reader r;
    ASSERT_EQ(boCnvChooseFormatByID(r, 10), 1);
    double e[4] = {};
    ASSERT_EQ(boCnvGetFileExtent(r, (kFixtures + "model.gdd").c_str(), e), 1);
    // The result is ordered min x, min y, max x, max y, so east comes before north although the
    // file's head has them the other way round.
    EXPECT_EQ(e[0], kE0);
    EXPECT_EQ(e[1], kN0);
    EXPECT_EQ(e[2], kE0 + 200);
    EXPECT_EQ(e[3], kN0 + 100);
}

TEST(Quadri, ScanCataloguesWhatTheReadDelivers) {
    Reader r;
    r->valueCatalogue = pValCatNew();
    ASSERT_EQ(boCnvScanFileAttributes(r, (kFixtures + "model.gdd").c_str()), 1);
    // Every non-empty value the read gives is in the catalogue under its kind (cut as
    // the catalogue keeps values), and the catalogue holds nothing else.
    const std::map<char, int> kinds = {{'L', kKindLine}, {'P', kKindPoint}, {'T', kKindText}, {'Y', kKindPolygon}};
    // Sets, because the catalogue holds a value once however many objects carry it. Both sides are
    // built as "letter NAME=value", so a value filed under the wrong kind shows as a difference.
    std::set<std::string> read, scanned;
    for (const auto &[key, block] : expectedModel()) {
        std::istringstream lines(block);
        for (std::string line; std::getline(lines, line);) {
            const size_t eq = line.find('=');
            // Only attribute lines go on; geometry lines have the two blanks but no '='.
            if (line.rfind("  ", 0) != 0 || eq == std::string::npos) continue;
            // The value is cut to 59 characters to match the length the catalogue keeps.
            read.insert(std::string(1, key[0]) + " " + line.substr(2, eq - 2) + "=" + line.substr(eq + 1, 59));
        }
    }
    for (const auto &[letter, kind] : kinds) {
        for (ValueCatalogueEntry *e = pValCatFirst(r->valueCatalogue, kind); e; e = pValCatNext(e)) {
            for (const char *v = sValCatFirstValue(e); v; v = sValCatNextValue(e))
                if (*v) scanned.insert(std::string(1, letter) + " " + sValCatEntryName(e) + "=" + v);
        }
    }
    EXPECT_EQ(scanned, read);
}

// ---- Reading modes and options cross-checked ------------------------------------------

TEST(Quadri, IndexedReadDeliversTheCellsObjectsAsTheSequentialReadDoes) {
    const Dump all = readModel();
    // The read extent covers the first cell only; the model reaches into the second.
    const std::vector<double> cellA = {kE0 + 0.5, kN0 + 0.5, kE0 + 99.5, kN0 + 99.5};
    Dump want = all;
    // Outside: the island's line L8, S3's boundary L10, the line LX, and S3's reference
    // point (S3 itself comes in through the code-19 record of L9, without its point).
    for (const char *gone : {"S_OBJID=L8\n", "S_OBJID=L10\n", "S_FCODE=2300\n"}) want.erase(keyWith(all, gone));
    const std::string s3 = keyWith(all, "S_OBJID=S3\n", 'Y');
    // Needed before substr(2), which throws on an empty key. The reference point has the same id
    // as its surface, so its key is "P " followed by the surface's number.
    ASSERT_FALSE(s3.empty());
    want.erase("P " + s3.substr(2));
    ASSERT_EQ(want.size(), all.size() - 4);

    Options o;
    o.extent = cellA;
    expectSame(readModel(o), want);

    // Without the spatial index the vertices decide: the same objects.
    Reader r;
    const std::string base = r.path("noindex");
    for (const char *ext : {".gdd", ".gdi", ".gdh"}) writeFile(base + ext, readFile(kFixtures + "model" + ext));
    std::string gdn = readFile(kFixtures + "model.gdn");
    // Clears only the link from the head to the spatial index. The nodes remain in the file but
    // are no longer reached, and no length or count changes.
    SetBuilder::set32(gdn, 12, 0);
    writeFile(base + ".gdn", gdn);
    expectSame(readModel(o, base + ".gdd"), want);
}

TEST(Quadri, ReadExtentAroundTheModelReadsSequentially) {
    Options o;
    // One unit beyond the model's extent of 200 by 100 on each side, so nothing may be left out.
    o.extent = {kE0 - 1, kN0 - 1, kE0 + 201, kN0 + 101};
    expectSame(readModel(o), readModel());
}

TEST(Quadri, SurfacesAreTheSameWithOrWithoutLinesWanted) {
    Options o;
    // The surfaces are still put together from the lines; these are just not delivered. Apart from
    // the L blocks the two reads must agree in every object.
    o.lines = false;
    Dump want;
    for (const auto &[k, v] : readModel())
        if (k[0] != 'L') want.emplace(k, v);
    expectSame(readModel(o), want);
}

TEST(Quadri, SplitQualityGivesThreeAttributes) {
    Options o;
    o.ini = "[Cnv_QUADRI_Import]\r\nuse_split_attr=1\r\n";
    const Dump d = readModel(o);
    // The parts come from one packed number: 102 is 2 + 1 * 100, giving method 2, accuracy 1 and
    // visibility 0. An accuracy of 0 and a visibility of 99 mean "not given" and yield no
    // attribute, whereas visibility 0 is a value and does.
    struct Case {
        const char *object;               // a text of the point's block
        std::vector<const char *> want;   // quality lines
        std::vector<const char *> absent;
    };
    const Case cases[] = {
        {"S_OBJID=P1\n", {"  M\xC5LEMETODE=2\n", "  N\xD8YAKTIGHET=1\n", "  SYNBARHET=0\n"}, {"KVALITET"}},  // 102
        {"S_OBJID=XX1", {"  M\xC5LEMETODE=2\n", "  N\xD8YAKTIGHET=1\n"}, {"KVALITET", "SYNBARHET"}},  // (2, 1, 99)
        {"S_FCODE=1100\n", {"  M\xC5LEMETODE=5\n", "  SYNBARHET=2\n"}, {"KVALITET", "N\xD8YAKTIGHET"}},  // (5, 0, 2)
    };
    for (const Case &c : cases) {
        const std::string key = keyWith(d, c.object, 'P');
        ASSERT_FALSE(key.empty()) << c.object;
        const std::string &block = d.at(key);
        for (const char *w : c.want) EXPECT_NE(block.find(w), std::string::npos) << block;
        for (const char *a : c.absent) EXPECT_EQ(block.find(a), std::string::npos) << block;
    }
}

TEST(Quadri, VertexPointsFollowTheirLineWithTheVertexAttributes) {
    Reader r;
    Options o;
    o.ini = "[Cnv_QUADRI_Import]\r\nline_vertices_as_points=1\r\n";
    ASSERT_EQ(readSet(r, kFixtures + "model.gdd", o), 1);
    // Vertex points carry the id of their line, so several points share a key and must not count
    // as failures here.
    const Dump with = dump(r, false);
    const Dump without = readModel();
    // The lines keep their geometry (the arc of a vertex that also carries attributes).
    for (const auto &[k, v] : without)
        if (k[0] == 'L') {
            EXPECT_EQ(with.at(k), v) << k;
        }
    // VP1's two vertices with records follow it as points with its id: POST of the
    // first, the quality of the second; no theme, name or layer.
    const std::string vp1 = keyWith(without, "S_OBJID=VP1\n", 'L').substr(2);
    auto *points = static_cast<PoPoints *>(pCnvGetPoints(r));
    std::vector<std::string> got;
    for (PoPoint *p = PoPointsGetFirst(points); p; p = PoPointsGetNext(points, p)) {
        if (std::to_string(lPoPointGetID(p)) != vp1) continue;
        const Point3d *xyz = pPoPointGetP(p);
        got.push_back(fieldsOf(pViPFieldsGet(points), p) + "  " + fmtNum(xyz->x) + " " + fmtNum(xyz->y) + " " +
                      fmtNum(xyz->z) + "\n");
    }
    // A vector rather than a set, so the order is tested as well: the points come in the order of
    // the vertices along the line.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "  POST=77\n  500020.000000 6600080.000000 4.000000\n",
                       "  KVALITET=2 1 0\n  500030.000000 6600085.000000 4.000000\n"}));
}

TEST(Quadri, SelectedAttributesAreTheValuesOfTheFullRead) {
    const Dump all = readModel();
    // Per kind, every name the full read gives, selected twenty at a time.
    const std::map<char, int> kinds = {{'L', kKindLine}, {'P', kKindPoint}, {'T', kKindText}, {'Y', kKindPolygon}};
    // The names are gathered per layer letter because a selection is made per kind; the same name
    // may occur in more than one of them.
    std::map<char, std::set<std::string>> names;
    for (const auto &[k, block] : all) {
        std::istringstream lines(block);
        for (std::string line; std::getline(lines, line);) {
            const size_t eq = line.find('=');
            if (line.rfind("  ", 0) == 0 && eq != std::string::npos) names[k[0]].insert(line.substr(2, eq - 2));
        }
    }
    for (const auto &[letter, kind] : kinds) {
        std::vector<std::string> list(names[letter].begin(), names[letter].end());
        // Each pass reads the whole set again with the next batch, at most kQuadriSelectionSlots
        // names, so that in the end every name has been selected once.
        for (size_t from = 0; from < list.size(); from += kQuadriSelectionSlots) {
            Options o;
            o.attrMode = kAttrModeSelection;
            std::set<std::string> chosen;
            for (size_t i = from; i < list.size() && i < from + kQuadriSelectionSlots; ++i) {
                o.selected.emplace_back(kind, list[i]);
                chosen.insert(list[i]);
            }
            const Dump part = readModel(o);
            for (const auto &[k, block] : all) {
                // The batch selects names of one kind only, so the objects of other kinds are not
                // compared in this pass.
                if (k[0] != letter) continue;
                // The block of the full read with only the chosen names.
                std::string want;
                std::istringstream lines(block);
                for (std::string line; std::getline(lines, line);) {
                    const size_t eq = line.find('=');
                    // Drops attribute lines whose name is not chosen and keeps the rest. Geometry
                    // lines have no '=' and always stay, so an object without chosen attributes
                    // must still be delivered with its full geometry.
                    if (line.rfind("  ", 0) == 0 && eq != std::string::npos && !chosen.count(line.substr(2, eq - 2)))
                        continue;
                    want += line + "\n";
                }
                ASSERT_TRUE(part.count(k)) << k;
                EXPECT_EQ(part.at(k), want) << k;
            }
        }
    }
}

TEST(Quadri, TwentySelectedNamesAllGetTheirValuesThoughOneRepeats) {
    // Twenty selected names; POST is carried by two records.
    const std::vector<std::pair<int32_t, const char *>> codes = {
        {7, "gen_egenskap"}, {14, "DATO"},      {20, "POST"},     {20, "POST"},      {23, "KOMM"},
        {26, "BYGGTYP"},     {37, "GLATT"},     {53, "GATE"},     {66, "UBYGTYP"},   {77, "VANNBR"},
        {98, "AREALST"},     {99, "SAKSNR"},    {102, "GENRESTR"}, {103, "IKRAFT"},  {107, "OPLAREAL"},
        {108, "OPLRESTR"},   {113, "REGFORM"},  {115, "VERTNIV"},  {116, "VIKTIG"}};
    std::vector<Rec> records;
    Options o;
    o.attrMode = kAttrModeSelection;
    o.selected = {{kKindPoint, "S_FCODE"}, {kKindPoint, "S_LAYER"}};
    for (const auto &[code, name] : codes) {
        // The value is 1000000 plus the code, so each can be traced to its record: code 116 must
        // give VIKTIG=1000116.
        records.push_back({code, le32(1000000 + code) + le32(0)});
        // Compares with the name added last only, which is enough because the two POST entries
        // stand next to each other in the table.
        if (o.selected.back().second != name) o.selected.emplace_back(kKindPoint, name);
    }
    ASSERT_EQ(o.selected.size(), 20u);
    SetBuilder b;
    b.object(1, "", 7, {{1, 1, 1}}, records);
    b.finish();
    Reader r;
    ASSERT_EQ(readSet(r, writeSet(r, b), o), 1);
    auto *points = static_cast<PoPoints *>(pCnvGetPoints(r));
    ASSERT_EQ(iPoPointsGetCount(points), 1);
    const std::string fields = fieldsOf(pViPFieldsGet(points), PoPointsGetFirst(points));
    EXPECT_NE(fields.find("  VIKTIG=1000116\n"), std::string::npos) << fields;
    EXPECT_NE(fields.find("  S_FCODE=7\n"), std::string::npos) << fields;
    // One line per attribute with a value: twenty lines means that every selected name got its
    // value, and POST only once.
    EXPECT_EQ(std::count(fields.begin(), fields.end(), '\n'), 20) << fields;
}

TEST(Quadri, SelectedAttributesOfVertexPointsComeFromTheirVertex) {
    Options o;
    o.ini = "[Cnv_QUADRI_Import]\r\nline_vertices_as_points=1\r\n";
    o.attrMode = kAttrModeSelection;
    o.selected = {{kKindPoint, "POST"}, {kKindPoint, "S_FCODE"}};
    Reader r;
    ASSERT_EQ(readSet(r, kFixtures + "model.gdd", o), 1);
    auto *points = static_cast<PoPoints *>(pCnvGetPoints(r));
    std::vector<std::string> posts;
    for (PoPoint *p = PoPointsGetFirst(points); p; p = PoPointsGetNext(points, p))
        if (pPoPointGetP(p)->z == 4.0) posts.push_back(fieldsOf(pViPFieldsGet(points), p));
    // The point before them (P7, POST 700) leaves nothing behind.
    EXPECT_EQ(posts, (std::vector<std::string>{"  POST=77\n", ""}));
}

// ---- Engine operations ----------------------------------------------------------------

TEST(Quadri, QualityTakesItsFourShapes) {
    struct Case {
        int32_t packed;
        const char *want;
    };
    // Units and tens are the method, the next digits the accuracy, and 10,000,000 counts one of
    // visibility: 20000005 is 5 + 2 * 10,000,000, hence "5 * 2". A zero method or accuracy shows
    // as "*" when something is still to come. Visibility 99 drops the last part, and then a
    // missing accuracy as well, so 990000000 leaves just "*". For -102 the remainders keep the
    // sign.
    const Case cases[] = {
        {0, "* * 0"}, {102, "2 1 0"}, {990000102, "2 1"}, {20000005, "5 * 2"}, {990000000, "*"},
        {-102, "-2 -1 0"},
    };
    for (const Case &c : cases) {
        QuadriReader reader;
        QuadriSlotList list;
        // A single place is enough, as the combined form gives one KVALITET value; the check on
        // used confirms that no more is asked for.
        list.capacity = 1;
        vQuadriQualityToAttrs(&reader, list, c.packed, false);
        ASSERT_EQ(list.used, 1) << c.packed;
        EXPECT_EQ(list.slots[0].name, "KVALITET");
        EXPECT_EQ(list.slots[0].value, c.want) << c.packed;
    }
}

TEST(Quadri, ReadObjectAtTakesRecordsOfTheKind) {
    QuadriReader *reader = pQuadriFileOpen((kFixtures + "model.gdd").c_str(), nullptr);
    ASSERT_NE(reader, nullptr);
    // Object 512 is the point P1.
    EXPECT_EQ(boQuadriFileReadObjectAt(reader, kQuadriLine, 512), 0);
    EXPECT_EQ(boQuadriFileReadObjectAt(reader, kQuadriPoint, 513), 0);  // no record start
    ASSERT_EQ(boQuadriFileReadObjectAt(reader, kQuadriPoint, 512), 1);
    char name[60], value[100];
    ASSERT_EQ(boQuadriFileNextAttr(reader, name, sizeof name, value, sizeof value), 1);
    EXPECT_STREQ(name, "TEMA");
    EXPECT_STREQ(value, "1000");
    vQuadriFileFree(reader);
}

// ---- Faults: each ends its object or index record with a log line ----------------------

TEST(Quadri, HostileSetsEndTheirObjectWithAClearError) {
    struct Case {
        const char *what;
        // Runs on the built but unfinished set, so it may patch bytes and also add objects and
        // records; the indexes and the counts are made afterwards.
        std::function<void(SmallSet &)> spoil;
        std::vector<int> counts;  // lines, points, texts, polygons
        const char *log;          // in the log
    };
    // Both helpers fetch a link from an object's record, at byte 40 the attribute chain and at
    // byte 32 the first vertex. They return words, so the cases multiply by 4 before patching the
    // data file.
    const auto chainOf = [](SmallSet &s, int32_t object) { return SetBuilder::get32(s.b.gdh, static_cast<size_t>(object) * 4 + 40); };
    const auto firstOf = [](SmallSet &s, int32_t object) { return SetBuilder::get32(s.b.gdh, static_cast<size_t>(object) * 4 + 32); };
    const Case cases[] = {
        {"sound", [](SmallSet &) {}, {2, 2, 1, 1}, nullptr},
        {"attribute chain through two records and back",
         [&](SmallSet &s) {
             // The new record points to the line's own, and that one to the new, so the chain
             // never reaches a 0. A check against the starting record alone would catch this loop;
             // the extra chain below gets its loop the same way, but from a vertex.
             const int32_t second = s.b.chain({{20, le32(1)}});
             SetBuilder::set32(s.b.gdd, static_cast<size_t>(second) * 4, chainOf(s, s.line));
             SetBuilder::set32(s.b.gdd, static_cast<size_t>(chainOf(s, s.line)) * 4, second);
         },
         {1, 2, 1, 1}, "a chain comes back to its record"},
        {"vertex chain looping in both forms",
         [&](SmallSet &s) {
             const int32_t first = firstOf(s, s.line);
             const int32_t second = SetBuilder::get32(s.b.gdd, static_cast<size_t>(first) * 4 + 12);
             // The second vertex leads back to the first, and the line's last link is cleared as
             // well, so neither a zero link nor the last vertex ends the walk. The line is still
             // counted, unlike one with a damaged attribute chain.
             SetBuilder::set32(s.b.gdd, static_cast<size_t>(second) * 4 + 12, first);
             SetBuilder::set32(s.b.gdh, static_cast<size_t>(s.line) * 4 + 36, 0);
         },
         {2, 2, 1, 1}, "reads in neither form"},
        {"extra chain through two records and back",
         [&](SmallSet &s) {
             const int32_t a = s.b.chain({{20, le32(1)}});
             const int32_t b = s.b.chain({{20, le32(2)}});
             SetBuilder::set32(s.b.gdd, static_cast<size_t>(a) * 4, b);
             SetBuilder::set32(s.b.gdd, static_cast<size_t>(b) * 4, a);
             // Byte 16 of a vertex is the link to its own records. The line goes although its own
             // attribute chain is sound.
             SetBuilder::set32(s.b.gdd, static_cast<size_t>(firstOf(s, s.line)) * 4 + 16, a);
         },
         {1, 2, 1, 1}, "a chain comes back to its record"},
        {"chain link beyond the data file",
         [&](SmallSet &s) { SetBuilder::set32(s.b.gdd, static_cast<size_t>(chainOf(s, s.line)) * 4, 1 << 30); },
         {1, 2, 1, 1}, "lies outside the data file"},
        {"negative text length",
         [&](SmallSet &s) { SetBuilder::set32(s.b.gdd, static_cast<size_t>(chainOf(s, s.point)) * 4 + 12, -5); },
         {2, 1, 0, 1}, "has the length -5"},
        {"text longer than the file",
         [&](SmallSet &s) {
             // Adds an object that claims two thousand million characters and holds two. The
             // counts are those of the sound set, so only the added object is lost.
             s.b.object(8, "", 1, {{1, 1, 1}}, {{4, textBody("xy", 1, 1, 2000000000)}});
         },
         {2, 2, 1, 1}, "does not fit the data file"},
        {"point vertex link outside the data file",
         [&](SmallSet &s) { SetBuilder::set32(s.b.gdh, static_cast<size_t>(s.point) * 4 + 32, 1 << 30); },
         {2, 1, 1, 1}, "its point vertex reads in neither form"},
        {"type 7 without vertex reads no head as attributes",
         [&](SmallSet &s) { s.b.object(7, "", 1, {}, {}); },
         {2, 2, 1, 1}, "its point vertex reads in neither form"},
        // The last record of the data file: the long form does not fit either.
        {"vertex that is not a number",
         [&](SmallSet &s) { s.b.object(1, "", 1, {{std::numeric_limits<float>::quiet_NaN(), 1, 1}}, {}); },
         {2, 2, 1, 1}, "its point vertex reads in neither form"},
        {"surface whose boundaries come to nothing",
         [&](SmallSet &s) { s.b.object(10, "T", 1, {}, {{5, refBody(0, "nowhere")}}); },
         {2, 2, 1, 1}, "no boundary of the surface was found"},
        {"surface whose boundary has no vertices",
         [&](SmallSet &s) {
             // The line without vertices is itself delivered, hence three lines, but it cannot
             // give the surface a ring.
             s.b.object(2, "E", 1, {}, {});
             s.b.object(10, "W", 1, {}, {{5, refBody(0, "E")}});
         },
         {3, 2, 1, 1}, "no boundary of the surface has vertices"},
        {"surface without boundaries",
         [&](SmallSet &s) { s.b.object(10, "U", 1, {}, {{20, le32(1)}}); },
         {2, 2, 1, 1}, "the surface names no boundary"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SmallSet s;
        // The order matters: damage first, then the indexes over the four named objects, then the
        // counts, so that anything the damage added lies inside the counted part of the files.
        c.spoil(s);
        s.indexes();
        s.b.finish();
        Reader r;
        EXPECT_EQ(readSet(r, writeSet(r, s.b)), 1);
        EXPECT_EQ(counts(r), c.counts);
        if (c.log) {
            EXPECT_NE(r.log().find(c.log), std::string::npos) << r.log();
            EXPECT_TRUE(said("skipped or read without a damaged part")) << (g_errors.empty() ? "" : g_errors[0]);
        } else {
            // Safe on an empty list, as the message is built only when the expectation fails. In
            // the other branch the list may be empty at a failure, hence the test there.
            EXPECT_TRUE(g_errors.empty()) << g_errors[0];
        }
    }
}

TEST(Quadri, HostileIndexesEndTheirRecordWithAClearError) {
    // The read extent covers part of the model, so the indexes are walked; the
    // surface's boundary B lies outside the cell list and is looked up by name.
    struct Case {
        const char *what;
        std::function<void(SmallSet &)> spoil;
        const char *log;
        // Five with both boundaries; two when B cannot be found by name and only the vertices of A
        // are left. Damage to the cell index costs no vertices, since the surface itself is still
        // reached.
        int polygonElements;  // of the surface
    };
    // Byte offset of the name node: its entry count lies at 4, and the entries start at 8 with 36
    // bytes each.
    const auto nodeOf = [](SmallSet &s) { return static_cast<size_t>(s.b.nameRoot) * 4; };
    const Case cases[] = {
        {"sound", [](SmallSet &) {}, nullptr, 5},
        {"name node claiming 21 entries", [&](SmallSet &s) { SetBuilder::set32(s.b.gdn, nodeOf(s) + 4, 21); },
         "claims 21 entries", 2},
        {"name node claiming -1 entries", [&](SmallSet &s) { SetBuilder::set32(s.b.gdn, nodeOf(s) + 4, -1); },
         "claims -1 entries", 2},
        {"name tree leading back to its root",
         [&](SmallSet &s) {
             // The first key becomes greater than the name looked up, and its left link
             // leads back to the node.
             s.b.gdn[nodeOf(s) + 8 + 4] = 'C';
             SetBuilder::set32(s.b.gdn, nodeOf(s) + 8, s.b.nameRoot);
         },
         "deeper than 64 levels", 2},
        {"record number that is no object",
         [&](SmallSet &s) {
             // Offset 35 is the lowest byte of the number, stored high byte first. All four
             // numbers lie between 512 and 554, or 0x200 and 0x22A, so each becomes 0x207, or 519,
             // a word in the middle of the first record.
             for (int i = 0; i < 4; ++i) s.b.gdn[nodeOf(s) + 8 + static_cast<size_t>(i) * 36 + 35] = 7;
         },
         "which is no object record", 2},
        {"spatial node leading back to itself",
         [&](SmallSet &s) {
             // Offset 8 + 16 is the link behind the node's only entry.
             SetBuilder::set32(s.b.gdn, static_cast<size_t>(s.b.spatialRoot) * 4 + 8 + 16, s.b.spatialRoot);
         },
         "reaches its node", 5},
        {"index chain through two records and back",
         [&](SmallSet &s) {
             // The chain runs line, point, surface: the surface's record leads back to
             // the point's.
             const int32_t line = static_cast<int32_t>(s.b.gdi.size() / 4) - 4;
             SetBuilder::set32(s.b.gdi, static_cast<size_t>(line - 8) * 4 + 12, line - 4);
         },
         "an index chain comes back", 5},
        {"index naming no object record",
         [&](SmallSet &s) { SetBuilder::set32(s.b.gdi, 8 + 16 + 8, 513); },
         "which is no object record", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SmallSet s;
        // Unlike in the test before, the indexes are made before the damage, because the damage is
        // to the indexes themselves. B is in the name list but not in the cell.
        s.b.indexes({{"A", s.line}, {"B", s.ring}, {"P", s.point}, {"S", s.surface}}, {s.line, s.point, s.surface});
        c.spoil(s);
        s.b.finish();
        Reader r;
        Options o;
        o.extent = {kE0 + 0.5, kN0 + 0.5, kE0 + 35, kN0 + 47};  // A, P and S, not B
        // Even with lines unwanted, A and B must still be read as boundaries.
        o.lines = false;
        EXPECT_EQ(readSet(r, writeSet(r, s.b), o), 1);
        auto *polygons = static_cast<YgPolygons *>(pCnvGetPolygons(r));
        ASSERT_EQ(iYgPolygonsGetCount(polygons), 1);
        EXPECT_EQ(vertices(YgPolygonsGetFirst(polygons)).size(), static_cast<size_t>(c.polygonElements));
        if (c.log) {
            EXPECT_NE(r.log().find(c.log), std::string::npos) << r.log();
            EXPECT_TRUE(said("skipped or read without a damaged part"));
        } else {
            EXPECT_TRUE(g_errors.empty()) << g_errors[0];
        }
    }
}

// What a surface names and the file does not hold: the surface is delivered with
// what was found, and the missing line or island is counted in the read's message.
TEST(Quadri, SurfacesSayWhatTheyMiss) {
    // Both rings repeat their first vertex at the end and give four vertices each once closed. The
    // height -999 means none.
    const std::vector<Vtx> square = {{0, 0, -999}, {0, 100, -999}, {100, 100, -999}, {100, 0, -999}, {0, 0, -999}};
    const std::vector<Vtx> small = {{10, 10, -999}, {10, 20, -999}, {20, 20, -999}, {20, 10, -999}, {10, 10, -999}};
    struct Case {
        const char *what;
        std::function<void(SetBuilder &)> build;
        int elements;     // of the polygon (a closed line gives its ring without the repeated vertex)
        const char *log;  // null: nothing missed
    };
    // No indexes are built here, so names must be resolved without them. Several cases put the
    // surface before its lines, so a reference may also point forward.
    const Case cases[] = {
        {"all found",
         [&](SetBuilder &b) {
             // Type 99 is the island: it has no vertices and names its line IL, and the surface
             // refers to it as to a boundary. Four vertices of A and four of IL make eight.
             b.object(99, "I", 1, {}, {{5, refBody(0, "IL")}});
             b.object(10, "S", 1, {}, {{5, refBody(0, "A")}, {5, refBody(0, "I")}});
             b.object(2, "A", 1, square, {});
             b.object(3, "IL", 1, small, {});
         },
         8, nullptr},
        {"a boundary line missing",
         [](SetBuilder &b) {
             b.object(2, "E1", 1, {{0, 0, -999}, {0, 100, -999}}, {});
             b.object(2, "E3", 1, {{100, 100, -999}, {100, 0, -999}, {0, 0, -999}}, {});
             // E2 exists nowhere, so the ring is E1's two vertices and E3's three. The name ends
             // in a control byte, which the log has to show as the four characters \x01.
             b.object(10, "S", 1, {}, {{5, refBody(0, "E1")}, {5, refBody(0, "E2\x01")}, {5, refBody(0, "E3")}});
         },
         5, "its boundary 'E2\\x01' is not found; the ring is closed without it"},
        {"an island missing",
         [&](SetBuilder &b) {
             b.object(10, "S", 1, {}, {{5, refBody(0, "A")}, {5, refBody(0, "IX")}});
             b.object(2, "A", 1, square, {});
         },
         4, "its boundary 'IX' is not found"},
        {"an island whose line is missing",
         [&](SetBuilder &b) {
             b.object(99, "I", 1, {}, {{5, refBody(0, "IL")}});
             b.object(10, "S", 1, {}, {{5, refBody(0, "A")}, {5, refBody(0, "I")}});
             b.object(2, "A", 1, square, {});
         },
         4, "its island 'I' has no ring and is left out"},
        {"a direction the reader does not know",
         [&](SetBuilder &b) {
             b.object(2, "A", 1, square, {});
             // The same line is named twice, once with direction 7; only the good reference may
             // add vertices, hence four and not eight.
             b.object(10, "S", 1, {}, {{5, refBody(0, "A")}, {5, refBody(7, "A")}});
         },
         4, "the reference to 'A' has the direction 7 and is passed over"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetBuilder b;
        c.build(b);
        b.finish();
        Reader r;
        EXPECT_EQ(readSet(r, writeSet(r, b)), 1);
        auto *polygons = static_cast<YgPolygons *>(pCnvGetPolygons(r));
        ASSERT_EQ(iYgPolygonsGetCount(polygons), 1);
        EXPECT_EQ(vertices(YgPolygonsGetFirst(polygons)).size(), static_cast<size_t>(c.elements));
        if (!c.log) {
            EXPECT_TRUE(g_errors.empty()) << g_errors[0];
            continue;
        }
        EXPECT_NE(r.log().find(c.log), std::string::npos) << r.log();
        EXPECT_TRUE(said("skipped or read without a damaged part")) << (g_errors.empty() ? "" : g_errors[0]);
    }
}

// A vertex without a height stays without one in a line that also has heights; its
// neighbours' heights are not lent to it.
TEST(Quadri, VerticesWithoutHeightStayWithout) {
    SetBuilder b;
    b.object(2, "", 1, {{0, 0, 10}, {0, 10, -999}, {0, 20, -999}}, {});
    b.object(2, "", 1, {{5, 0, -999}, {5, 10, 7}, {5, 20, 7}}, {});
    b.object(2, "", 1, {{9, 0, 3}, {9, 10, 3}}, {});
    b.object(2, "", 1, {{9, 0, -999}, {9, 10, -999}}, {});
    b.finish();
    Reader r;
    Options o;
    o.ini = "[Cnv_QUADRI_Import]\r\nline_vertices_as_points=1\r\n";
    ASSERT_EQ(readSet(r, writeSet(r, b), o), 1);
    const auto lines = all(static_cast<LiLines *>(pCnvGetLines(r)));
    ASSERT_EQ(lines.size(), 4u);
    const double n = kHv2grNoHeight;
    // The first line has its height in front of the gaps, the second behind them, so a height
    // carried over in either direction would show.
    const double heights[][3] = {{10, n, n}, {n, 7, 7}};
    for (size_t i = 0; i < 2; ++i) {
        const auto v = vertices(lines[i]);
        ASSERT_EQ(v.size(), 3u);
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(v[k].z, heights[i][k]) << i << " " << k;
    }
    double height = 0;
    // A line whose heights are all equal is delivered as flat with one height for the line; one
    // with no heights is flat too, but has none to give.
    EXPECT_EQ(boLiLineIs3d(lines[2]), 0);
    EXPECT_EQ(boLiLineGetHeight(lines[2], &height), 1);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(boLiLineIs3d(lines[3]), 0);
    EXPECT_EQ(boLiLineGetHeight(lines[3], &height), 0);
}

// Without a usable spatial index the vertices decide what an extent holds; a surface,
// whose only vertex is a reference point it need not have, is found by its lines.
TEST(Quadri, SurfacesWithoutAReferencePointAreFoundByTheirLines) {
    for (const bool cellSizeZero : {false, true}) {
        SCOPED_TRACE(cellSizeZero ? "cell size 0" : "no spatial index");
        SetBuilder b;
        // S and T have no vertices, so their own coordinates cannot decide. Only S has a line
        // inside the extent used below; T, bounded by F around 80 to 90, must stay out.
        const int32_t surface = b.object(10, "S", 1, {}, {{5, refBody(0, "A")}});
        const int32_t other = b.object(10, "T", 1, {}, {{5, refBody(0, "F")}});
        const int32_t a = b.object(2, "A", 1, {{10, 10, -999}, {10, 20, -999}, {20, 20, -999}, {10, 10, -999}}, {});
        const int32_t f = b.object(2, "F", 1, {{80, 80, -999}, {80, 90, -999}, {90, 90, -999}, {80, 80, -999}}, {});
        b.indexes({{"A", a}, {"F", f}, {"S", surface}, {"T", other}}, {a, f, surface, other});
        if (cellSizeZero) {
            // Bytes 4 to 7 are the cell size. finish() writes neither here nor at byte 12 of the
            // name file, so both kinds of damage survive it.
            b.gdi.replace(4, 4, lef32(0));
        } else {
            SetBuilder::set32(b.gdn, 12, 0);
        }
        b.finish();
        Reader r;
        Options o;
        o.extent = {kE0 + 5, kN0 + 5, kE0 + 25, kN0 + 25};
        EXPECT_EQ(readSet(r, writeSet(r, b), o), 1);
        EXPECT_EQ(counts(r), (std::vector<int>{1, 0, 0, 1}));
        auto *polygons = static_cast<YgPolygons *>(pCnvGetPolygons(r));
        ASSERT_EQ(iYgPolygonsGetCount(polygons), 1);
        // The polygon's id is the object number, which tells S from T where the count alone could
        // not.
        EXPECT_EQ(lYgPolygonGetID(YgPolygonsGetFirst(polygons)), surface);
    }
}

TEST(Quadri, UnusableCellSizeFindsObjectsByTheirVertices) {
    // NaN is listed on its own because every ordered comparison with it is false, so a test such
    // as "size <= 0" would let it pass.
    for (float size : {0.0f, -5.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(size);
        SmallSet s = soundSet();
        s.b.gdi.replace(4, 4, lef32(size));
        Reader r;
        Options o;
        o.extent = {kE0 + 25, kN0 + 25, kE0 + 35, kN0 + 35};  // the point only
        EXPECT_EQ(readSet(r, writeSet(r, s.b), o), 1);
        // P at (30, 30) and its text at (31, 31) lie inside 25 to 35; A ends at 20 and B begins at
        // 40.
        EXPECT_EQ(counts(r), (std::vector<int>{0, 1, 1, 0}));
        EXPECT_NE(r.log().find("cell size"), std::string::npos);
    }
}

TEST(Quadri, UnsoundFileSetsFailToOpenWithAClearError) {
    struct Case {
        const char *what;
        std::function<void(SmallSet &, const std::string &base)> spoil;  // after writing
        const char *error;                                               // reported; null: none
        const char *log;
    };
    const Case cases[] = {
        {"missing name file", [](SmallSet &, const std::string &base) { std::filesystem::remove(base + ".gdn"); },
         "set.gdn: File or path not found.", "set.gdn: File or path not found."},
        {"empty data file", [](SmallSet &, const std::string &base) { writeFile(base + ".gdd", ""); },
         "Quadri: the GDD file of ", "set.gdd is empty"},
        {"index head of zero words",
         [](SmallSet &s, const std::string &base) {
             // The set was already written, so the patched buffer has to be written over its file
             // again for the damage to take effect.
             SetBuilder::set32(s.b.gdi, 0, 0);
             writeFile(base + ".gdi", s.b.gdi);
         },
         "Fatal error: The Quadri GDI file is corrupt.", nullptr},
        {"name head of negative words",
         [](SmallSet &s, const std::string &base) {
             SetBuilder::set32(s.b.gdn, 240, -3);
             writeFile(base + ".gdn", s.b.gdn);
         },
         "Fatal error: The Quadri GDN file is corrupt.", nullptr},
        {"origin that is not a number",
         [](SmallSet &s, const std::string &base) {
             // Bytes 12 to 19 hold the east of the origin; the north before it stays sound, so
             // both have to be tested.
             s.b.gdh.replace(12, 8, lef64(std::numeric_limits<double>::infinity()));
             writeFile(base + ".gdh", s.b.gdh);
         },
         "Fatal error: The Quadri GDH file is corrupt.", nullptr},
        {"object head cut short", [](SmallSet &s, const std::string &base) { writeFile(base + ".gdh", s.b.gdh.substr(0, 30)); },
         "set.gdd is shorter than its head", "head"},
        {"a folder in place of a file",
         [](SmallSet &, const std::string &base) {
             std::filesystem::remove(base + ".gdi");
             std::filesystem::create_directory(base + ".gdi");
         },
         "set.gdi: Given path is a directory", "Given path is a directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SmallSet s = soundSet();
        Reader r;
        const std::string gdd = writeSet(r, s.b);
        // Spoils the files after writing, as several cases remove or replace a whole file and not
        // just bytes in a buffer.
        c.spoil(s, r.path("set"));
        EXPECT_EQ(readSet(r, gdd), -1);
        if (c.error) {
            EXPECT_TRUE(said(c.error)) << (g_errors.empty() ? "" : g_errors[0]);
        }
        if (c.log) {
            EXPECT_NE(r.log().find(c.log), std::string::npos) << r.log();
        }
        EXPECT_TRUE(said("ERROR: Failed to open"));
    }
}

// A file of the set cut short keeps what lies before the cut: the reviewers' model with
// four bytes off its data file reads all but the object whose data lay there, and a cut
// of any of the four files is said with where it ends, never the whole model refused.
TEST(Quadri, CutFilesKeepWhatIsSound) {
    // The number of all delivered objects in the uncut model, as the upper bound for each cut one.
    const int whole = [] {
        Reader r;
        EXPECT_EQ(readSet(r, kFixtures + "model.gdd"), 1);
        const std::vector<int> c = counts(r);
        return c[0] + c[1] + c[2] + c[3];
    }();
    for (const char *ext : {"gdd", "gdh", "gdi", "gdn"}) {
        for (const size_t cut : {size_t{4}, size_t{100}}) {
            SCOPED_TRACE(std::string(ext) + " less " + std::to_string(cut));
            Reader r;
            for (const char *e : {"gdd", "gdh", "gdi", "gdn"}) {
                std::string bytes = readFile(kFixtures + "model." + e);
                // Shortens one file and leaves its stored word count alone, so the count now says
                // more than the file holds. The other three are copied whole.
                if (std::string(e) == ext) bytes.resize(bytes.size() - cut);
                writeFile(r.path(std::string("set.") + e), bytes);
            }
            ASSERT_EQ(readSet(r, r.path("set.gdd")), 1);
            const std::vector<int> c = counts(r);
            const int read = c[0] + c[1] + c[2] + c[3];
            EXPECT_GT(read, 0);
            EXPECT_LE(read, whole);
            // Exactly one message for the read: the cut is reported once and not again for every
            // object it affects.
            ASSERT_EQ(g_errors.size(), 1u) << saidSoFar();
            EXPECT_TRUE(said(std::string("the ") + (std::string(ext) == "gdd"   ? "GDD"
                                                    : std::string(ext) == "gdh" ? "GDH"
                                                    : std::string(ext) == "gdi" ? "GDI"
                                                                                : "GDN") +
                             " file is cut short"))
                << saidSoFar();
            if (std::string(ext) == "gdd" && cut == 4) {
                EXPECT_EQ(read, whole - 1);
            }
        }
    }
}

TEST(Quadri, EdgesOfTheObjectArea) {
    struct Case {
        const char *what;
        int cut;  // bytes taken off the object area (the head's words follow)
        std::vector<int> counts;
    };
    // A model of no records delivers nothing; a last record cut short by the head's
    // words ends the sequence and is counted as an object that could not be read, also
    // where the records are walked for a read extent.
    const Case cases[] = {{"whole", 0, {2, 2, 1, 1}}, {"last record cut short", 8, {2, 1, 1, 0}}};
    // SmallSet is used without its indexes, so the read with an extent has to walk the object
    // records too.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SmallSet s;
        s.b.finish();
        // Takes two words off the 14 of the last record, which is the surface S; its polygon and
        // its reference point go with it. The count is then set to the new size, so the file
        // agrees with its head and only the record is incomplete.
        s.b.gdh.resize(s.b.gdh.size() - static_cast<size_t>(c.cut));
        SetBuilder::set32(s.b.gdh, 0, static_cast<int32_t>(s.b.gdh.size() / 4));
        for (const bool extent : {false, true}) {
            Reader r;
            Options o;
            if (extent) o.extent = {kE0 + 25, kN0 + 25, kE0 + 35, kN0 + 35};  // P only
            EXPECT_EQ(readSet(r, writeSet(r, s.b), o), 1);
            if (!extent) {
                EXPECT_EQ(counts(r), c.counts);
            }
            // The damaged record is reported also with the extent around P, although S would not
            // be wanted there.
            EXPECT_EQ(said("1 object or index record skipped or read without a damaged part"), c.cut != 0);
            EXPECT_EQ(r.log().find("the object file's word count ends inside this record") != std::string::npos,
                      c.cut != 0);
        }
    }
    SetBuilder empty;
    empty.finish();
    Reader r;
    EXPECT_EQ(readSet(r, writeSet(r, empty)), 1);
    EXPECT_EQ(counts(r), (std::vector<int>{0, 0, 0, 0}));
}

TEST(Quadri, ADataFileThatShrinksUnderTheReadEndsItWithAnError) {
    Reader r;
    const std::string gdd = writeSet(r, soundSet().b);
    ASSERT_EQ(boCnvChooseFormatByID(r, 10), 1);
    ASSERT_EQ(boCnvFileOpen(r, gdd.c_str(), "r", 0), 1);
    // Done after the open, which has already seen the full size: only the first word is left when
    // the data is read. The read must return 0, and closing must still work afterwards.
    ASSERT_EQ(truncate(gdd.c_str(), 4), 0);
    EXPECT_EQ(boCnvFileReadData(r), 0);
    EXPECT_TRUE(said("cannot be read")) << (g_errors.empty() ? "" : g_errors[0]);
    EXPECT_EQ(boCnvFileClose(r), 1);
}

TEST(Quadri, LongPathsAreKeptWhole) {
    Reader r;
    // Two folders of 120 characters take the path beyond 255 while each name stays short enough
    // for the file system. A buffer of 256 bytes would cut the path.
    std::string dir = r.path(std::string(120, 'd'));
    dir += "/" + std::string(120, 'e');
    std::filesystem::create_directories(dir);
    soundSet().b.write(dir + "/set");
    ASSERT_GT((dir + "/set.gdd").size(), 255u);
    QuadriReader *reader = pQuadriFileOpen((dir + "/set.gdd").c_str(), nullptr);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->path, dir + "/set.gdd");
    vQuadriFileFree(reader);
}

// ---- Entries and the options dialog ----------------------------------------------------

TEST(Quadri, WritingIsRefused) {
    Context wr(true);
    ASSERT_EQ(boCnvChooseFormatByID(wr, 10), 1);
    EXPECT_EQ(boCnvFileOpen(wr, wr.path("x.gdd").c_str(), "w", 0), 0);
    ASSERT_FALSE(g_errors.empty());
    EXPECT_EQ(g_errors[0], "Writing Quadri not supported");
    // The options belong to the import, so a writing context offers no setup for this format and a
    // reading one does.
    EXPECT_EQ(boCnvHasFormatSetup(wr, 10), 0);
    Context rd(false);
    EXPECT_EQ(boCnvHasFormatSetup(rd, 10), 1);
}

class QuadriDialog : public win::testing::LayerTest {};

TEST_F(QuadriDialog, OptionsAreReadAndWrittenAsSwitches) {
    Context ctx(false);
    writeFile(ctx->settingsIniPath, "[Cnv_QUADRI_Import]\r\nuse_split_attr=7\r\nstale=1\r\n");
    // Both start as the opposite of what is expected, so the checks after the dialog fail if the
    // handler never ran.
    bool split = false, vertices = true;
    // The handler has to be registered before the dialog is opened; it then plays the user. The
    // value 7 counts as switched on, and the missing second key as off.
    win::onDialog("IMPOPT_QUADRI", [&](win::Dialog &d) {
        EXPECT_EQ(d.caption(), "Quadri impport options");
        EXPECT_EQ(d.text(1020), "Split attributes");
        EXPECT_EQ(d.text(1021), "Read line vertices as single points");
        EXPECT_EQ(d.text(IDCANCEL), "Cancel");
        split = d.checked(1020);
        vertices = d.checked(1021);
        EXPECT_TRUE(d.click(1020));
        EXPECT_TRUE(d.click(1021));
        EXPECT_TRUE(d.ok());
    });
    EXPECT_EQ(iQuadriImportOptionsDialog(ctx, 10, nullptr, 0), 1);
    EXPECT_TRUE(split);
    EXPECT_FALSE(vertices);
    // OK rewrites the section: the values are saved as 0 or 1, both switches are turned by the
    // clicks, and the unknown key "stale" is gone.
    EXPECT_EQ(readFile(ctx->settingsIniPath), "[Cnv_QUADRI_Import]\r\nuse_split_attr=0\r\nline_vertices_as_points=1\r\n");

    win::onDialog("IMPOPT_QUADRI", [&](win::Dialog &d) {
        EXPECT_TRUE(d.click(1020));
        EXPECT_TRUE(d.cancel());
    });
    EXPECT_EQ(iQuadriImportOptionsDialog(ctx, 10, nullptr, 0), 0);
    // Cancel after a click leaves the file exactly as the first round saved it, and the dialog
    // gives 0 instead of 1.
    EXPECT_EQ(readFile(ctx->settingsIniPath), "[Cnv_QUADRI_Import]\r\nuse_split_attr=0\r\nline_vertices_as_points=1\r\n");
}

TEST_F(QuadriDialog, SettingsThatCannotBeWrittenGiveAnErrorBoxAndKeepTheDialogOpen) {
    Context ctx(false);
    // The settings file's place is taken by a folder: it can be neither read nor written.
    std::filesystem::create_directories(ctx->settingsIniPath);
    win::onDialog("IMPOPT_QUADRI", [&](win::Dialog &d) {
        EXPECT_FALSE(d.checked(1020));
        EXPECT_TRUE(d.ok());
        // OK was pressed but could not save, so the dialog must stay open and the choices are not
        // lost; only the cancel after it ends the dialog, which is why the result is 0.
        EXPECT_TRUE(d.isOpen());
        EXPECT_TRUE(d.cancel());
    });
    EXPECT_EQ(iQuadriImportOptionsDialog(ctx, 10, nullptr, 0), 0);
    ASSERT_EQ(win::messageBoxes().size(), 1u);
    EXPECT_NE(win::messageBoxes()[0].text.find("could not be saved in " + std::string(ctx->settingsIniPath)),
              std::string::npos)
        << win::messageBoxes()[0].text;
}
