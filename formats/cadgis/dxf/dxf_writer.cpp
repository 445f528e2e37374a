// Host points, lines, polygons and texts -> DXF entities.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "base/geom/geom.h"
#include "base/num.h"
#include "core/attrlist.h"
#include "core/ledger.h"
#include "core/roads.h"
#include "formats/cadgis/dxf/dxf_groups.h"
#include "formats/cadgis/dxf/dxf_write.h"
#include "platform/hlvlib/hlvlib.h"
#include "platform/hv2gr/hv2gr.h"

namespace {

// Turns the host's points, lines, polygons and texts into DXF entity groups. boDxfWriteFile resets
// the writer record, loads the settings, lets a pre-pass gather layer names, then writes the head,
// the entities kind by kind and the tail. For each object the shared attribute list is cleared,
// filled by the host and run through the cross-reference step before layer, colour or symbol are
// read from it, so that order must hold. Lines and polygons also share one polyline record, which
// is reset, filled with vertices and then written before the next object may use it.
constexpr const char *kFormat = "Hlv2conv/DXF";

constexpr CnvLossKind kShortLine{"line with fewer than two vertices not written",
                                 "lines with fewer than two vertices not written", kKindLine};
constexpr CnvLossKind kShortPolygon{"polygon with fewer than two vertices not written",
                                    "polygons with fewer than two vertices not written", kKindPolygon};

// The entry is cut to size bytes after reading, so the limits of 29 and 59 passed by
// dxfExportSettings hold whatever the settings contain.
std::string iniText(Inif *ini, const char *key, const char *def, int size) {
    char buf[512];
    boHlvInifGetEntry(ini, key, def, buf, sizeof buf);
    std::string text = buf;
    if (text.size() > static_cast<size_t>(size)) text.resize(static_cast<size_t>(size));
    return text;
}

int32_t atoiText(const char *text) {
    return iNumParseInt(text, nullptr);
}

double toDegrees(double radians) {
    return radians * 180.0 / kGeoPi;
}

// The mark itself is -99999.0, as set by vDxfPolylineReset. Comparing with a limit just above it
// avoids a test for equality between doubles; a NaN also counts as no height.
bool hasHeight(double z) {
    return z > kDxfNoHeightLimit;
}

}  // namespace

// Later sources override earlier ones: the defaults of the struct, then the ini section, then the
// environment. Without the ini file or its section the defaults stay and the environment is still
// read.
DxfExportSettings dxfExportSettings(ConverterContext *ctx) {
    DxfExportSettings s;
    if (Inif *ini = pHlvInifOpen(ctx->settingsIniPath, 0)) {
        if (boHlvInifSetSection(ini, "Cnv_DXF_Export")) {
            s.flipxy = iHlvInifGetInt(ini, "flipxy", 0);
            s.useattrAnnot = iHlvInifGetInt(ini, "useattr_annot", 0);
            // Another nonzero value leaves the three names empty; Writer::point then enters its
            // annotation loop but skips each name.
            if (s.useattrAnnot == 1) {
                s.attrAnnot[0] = iniText(ini, "attr_annot1", "", 29);
                s.attrAnnot[1] = iniText(ini, "attr_annot2", "", 29);
                s.attrAnnot[2] = iniText(ini, "attr_annot3", "", 29);
            }
            s.writeLayerinfo = iHlvInifGetInt(ini, "write_layerinfo", 0);
            s.attraslayername = iHlvInifGetInt(ini, "attraslayername", 0);
            s.layerAttr = iniText(ini, "layer_attr", "S_FCODE", 59);
            s.convto2D = iHlvInifGetInt(ini, "convto2D", 0);
            s.convallto2D = iHlvInifGetInt(ini, "convallto2D", 0);
        }
        vHlvInifClose(ini);
    }
    // The environment can switch this on but not off: a 0 leaves the value of the ini file as it
    // is.
    if (atoiText(sCnvGetEnvValue(ctx, "DXF_ATTRASLAYERNAME")) != 0) s.attraslayername = 1;
    const char *size = sCnvGetEnvValue(ctx, "HATCH_SIZE");
    if (size && *size) {
        double value = 0;
        // The limit itself is refused too: 0.001 is logged and leaves hatchSize at 2.0, while
        // 0.002 is taken.
        if (!boDxfNumber(size, &value) || value <= 0.001) {
            vCnvLog(ctx, "Hlv2conv: HATCH_SIZE too small ! Using default.");
        } else {
            s.hatchSize = value;
        }
    }
    return s;
}

// The values must stay equal to the member defaults of DxfPolyline. The one record serves line
// after line, so a member forgotten here would carry over from the previous object to the next.
void vDxfPolylineReset(DxfPolyline *p) {
    vDxfVertexClear(p->vertices);
    p->layer.clear();
    p->color = -1;
    p->hatchColor = -1;
    p->height = -99999.0;
    p->lineType.clear();
    p->hatchSymbol = -1;
    p->hatchSize = 2.0;
}

// Red is the lowest byte. For example 33023 is 255 + 256 * 128, so r = 255, g = 128, b = 0; the
// table has no such entry, only red exceeds 128, and the result is 1.
int iDxfRgbToAci(int32_t rgb) {
    const int r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    static const struct {
        int r, g, b, aci;
    } kExact[] = {{0, 0, 0, 250},     {128, 0, 0, 23},    {255, 0, 0, 1},     {0, 128, 0, 121},
                  {128, 128, 0, 2},   {0, 255, 0, 3},     {255, 255, 0, 2},   {64, 64, 64, 8},
                  {255, 255, 255, 252}, {0, 0, 128, 163}, {128, 0, 128, 221}, {0, 128, 128, 131},
                  {128, 128, 128, 8}, {192, 192, 192, 252}, {0, 0, 255, 5},   {255, 0, 255, 6},
                  {0, 255, 255, 4}};
    // Exact colours go first because the thresholds below would treat several of them differently:
    // (128, 0, 0) gives 23 here, but 128 is not above 128 and would end as 9.
    for (const auto &e : kExact)
        if (e.r == r && e.g == g && e.b == b) return e.aci;
    const bool hr = r > 128, hg = g > 128, hb = b > 128;
    if (hr && hg && hb) return 252;
    if (hr && hg) return 2;
    if (hr && hb) return 6;
    if (hr) return 1;
    if (hg && hb) return 4;
    if (hg) return 3;
    if (hb) return 5;
    // No channel is above 128 here: nearly black colours become 250, other dark ones 9, for
    // example (100, 100, 100).
    return r < 20 && g < 20 && b < 20 ? 250 : 9;
}

// Half the sweep is asin(d / 2s), so the tangent of half that angle is tan(sweep / 4). With d = 1
// and s = 1 the half sweep is 30 degrees and the bulge tan(15) = 0.268. The large arc over the
// same chord sweeps 300 instead of 60 degrees, and its bulge is the reciprocal, 3.732. The sign
// follows s; callers holding a host radius must negate it first.
double dDxfBulgeFromArc(const Point3d &p1, const Point3d &p2, double s, int large) {
    const double d = dGeoDistXY(p1.x, p1.y, p2.x, p2.y);
    // Written as a negated comparison so that a NaN distance is caught along with an empty chord.
    if (!(d > 0) || !std::isfinite(s)) return 0;
    // A chord may exceed the diameter by just under 1e-4 and still count as a half circle, which
    // absorbs rounded coordinates: d = 10 with s = 4.99996 passes and gives 1 on the next line.
    if (!(2 * std::fabs(s) > d - 1e-4)) return 0;
    // Taking the half circle out here also keeps the argument of asin below 1 in size; beyond 1 it
    // would give NaN.
    if (2 * std::fabs(s) - d <= 1e-6) return s < 0 ? -1.0 : 1.0;
    const double t = std::tan(std::asin(d / (2 * s)) / 2);
    // With an enormous radius the quotient can underflow to 0, and the large arc would then divide
    // by zero.
    if (t == 0) return 0;
    return large ? 1 / t : t;
}

// Numbers without a case, 0 and negative ones included, give CONTINUOUS, so the result is never
// null.
const char *sDxfLineType(int symbol) {
    switch (symbol) {
    case 1: case 11: case 14: case 36: case 60: case 61: return "DASHED";
    case 2: case 10: case 20: case 21: case 22: case 23: case 24: case 31: case 45: case 46: case 78:
        return "DOTTED";
    case 3: case 13: return "DASHDOTTED";
    case 4: case 12: return "DIVIDED";
    default: return "CONTINUOUS";
    }
}

std::string strDxfLayerName(std::string_view name) {
    std::string out(name.substr(0, kDxfMaxNameLength));
    for (char &c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        // The test uses the unsigned value so that bytes from 128 up, the accented letters of
        // Windows-1252, are kept instead of passing for negative control codes. The zero byte is
        // caught by u < 32 before strchr, which would find it as the end of its list. "A/B:1"
        // becomes "A_B_1".
        if (u < 32 || u == 127 || std::strchr("<>/\\\":;?*|=`", c)) c = '_';
    }
    return out;
}

namespace {

std::string upper(std::string_view name) {
    std::string key(name);
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char. It
    // follows the C locale, so in the default one just a to z change.
    for (char &c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

}  // namespace

// The name is cleaned before the comparison, so "a/b" and "A:B" both have the key "A_B" and give
// one table entry, spelled as the first one met.
void vDxfAddLayerName(DxfWriter *w, std::string_view name) {
    const std::string layer = strDxfLayerName(name);
    std::string key = upper(layer);
    if (key == "0" || w->layerKeys.count(key)) return;
    w->layerKeys.insert(std::move(key));
    w->layerNames.push_back(layer);
}

namespace {

// ---- One write -------------------------------------------------------------------------

struct TextItem {
    // The text and the layer are borrowed: both must live until Writer::text returns, which is why
    // the callers keep the layer in a local variable.
    std::string_view text;
    Point3d at;
    double rotation;  // radians
    const std::string *layer;
    int color;
    const char *style;  // null: none
    // Moves the insertion point and centres the text on at, see Writer::text.
    bool symbol;
    // The host's height; group 40 gets half of it.
    double height;
    // Bit 4 centres, bit 2 aligns right, 0x40 is the vertical middle, 0x20 the top; 0 is
    // unaligned.
    int align;
};

// Serves one write. s_ refers into the DxfWriter passed in, so that record must outlive this
// object, and its settings must be loaded before the methods run.
class Writer {
public:
    Writer(ConverterContext *ctx, DxfWriter *w) : ctx_(ctx), w_(w), s_(w->settings) {}

    void points(PoPoints *points, bool secondPass);
    void lines(LiLines *lines);
    void polygons(YgPolygons *polygons);
    void texts(TeTexts *texts);
    void prepass(LiLines *lines, PoPoints *points, TeTexts *texts, YgPolygons *polygons);

    // Points the first pass wrote as symbol texts, for the second pass.
    std::unordered_set<const PoPoint *> symbolPoints;
    // Lines and polygons left out because they hold fewer than two vertices.
    int clothoids = 0;  // clothoid elements written as straight segments
    int islands = 0;    // polygons with islands written without a hatch

private:
    // The callers test the first character to see whether an attribute is there, so they rely on
    // an empty string, not null, for an absent one.
    const char *attr(const char *name) const { return sAttrListLookup(ctx_->objectAttrs, name); }
    // Swapping x and y mirrors the drawing at its diagonal and so reverses the turning direction
    // of arcs; polyline() allows for that where it takes a radius from the host. The height mark
    // becomes 0, so code that must tell "no height" from 0 has to look at the raw z.
    Point3d flip(Point3d p) const {
        if (s_.flipxy) std::swap(p.x, p.y);
        if (!hasHeight(p.z)) p.z = 0;
        return p;
    }
    std::string layerOf(const char *whenOff, const char *whenNoAttr) const;
    int colorOf() const;
    void point(PoPoint *point, bool secondPass);
    void text(const TextItem &t, int64_t handle);
    // Resets the polyline and sets its layer, colour, line type and hatch.
    void startPolyline(const char *whenOff, const char *whenNoAttr);
    void polyline(LiLine *line);
    void lwpolyline();
    void polyline3d();

    ConverterContext *ctx_;
    DxfWriter *w_;
    const DxfExportSettings &s_;
};

// whenOff applies while layers are not named by attribute, whenNoAttr when they are but no
// attribute is configured. An object lacking a value goes to "0". For a line: "LINES", "0", or
// with the value "12/3" the layer "12_3". The cleaning is the one vDxfAddLayerName uses, so entity
// and LAYER table agree.
std::string Writer::layerOf(const char *whenOff, const char *whenNoAttr) const {
    if (!s_.attraslayername) return whenOff;
    if (s_.layerAttr.empty()) return whenNoAttr;
    const char *value = attr(s_.layerAttr.c_str());
    return *value ? strDxfLayerName(value) : "0";
}

// S_COLOR is an RGB value and has precedence; Color is taken as an ACI number directly. With layer
// information on, no colour is given and the entity follows its layer. Texts and points write
// group 62 just above 0, lines and polygons from 0 on.
int Writer::colorOf() const {
    if (s_.writeLayerinfo) return -1;
    int color = -1;
    if (*attr("S_COLOR")) {
        color = iDxfRgbToAci(atoiText(attr("S_COLOR")));
    } else if (*attr("Color")) {
        color = atoiText(attr("Color"));
    }
    // ACI numbers run from 0 (by block) to 256 (by layer).
    return color >= 0 && color <= 256 ? color : -1;
}

// The LAYER table stands before the entities in the file, so the names must be known before the
// first entity is written. This pass asks the host for the attributes of each object and keeps
// nothing but the layer name.
void Writer::prepass(LiLines *lines, PoPoints *points, TeTexts *texts, YgPolygons *polygons) {
    if (!s_.writeLayerinfo || !s_.attraslayername || s_.layerAttr.empty()) return;
    auto remember = [&] {
        const char *value = attr(s_.layerAttr.c_str());
        if (*value) vDxfAddLayerName(w_, value);
    };
    // The host is asked again when the objects are written, where the ledger counts
    // what it declines.
    long declined[6] = {};
    // Takes the refusals of this pass back when prepass ends, so an object declined in both passes
    // counts once. It points at the array, which therefore has to be declared before it.
    struct Undecline {
        ConverterContext *ctx;
        long *declined;
        ~Undecline() {
            for (int k = 0; k < 6; ++k) cnvLedger(ctx).undecline(k, declined[k]);
        }
    } undecline{ctx_, declined};
    for (PoPoint *p = PoPointsGetFirst(points); p; p = PoPointsGetNext(points, p)) {
        vAttrListClear(ctx_->objectAttrs);
        if (!iCnvCallWritePointAttr(ctx_, points, p)) {
            ++declined[kKindPoint];
            continue;
        }
        // The cross-reference step works on the attribute list, so the layer value is read after
        // it, in the same order as in the writing passes; otherwise table and entities could name
        // different layers.
        boCnvApplyXref(ctx_, kKindPoint, p, ctx_->objectAttrs);
        remember();
    }
    for (LiLine *l = LiLinesGetFirst(lines); l; l = LiLinesGetNext(lines, l)) {
        vAttrListClear(ctx_->objectAttrs);
        if (!iCnvCallWriteLineAttr(ctx_, lines, l)) {
            ++declined[kKindLine];
            continue;
        }
        boCnvApplyXref(ctx_, kKindLine, l, ctx_->objectAttrs);
        remember();
    }
    for (YgPolygon *y = YgPolygonsGetFirst(polygons); y; y = YgPolygonsGetNext(polygons, y)) {
        vAttrListClear(ctx_->objectAttrs);
        if (!iCnvCallWritePolygonAttr(ctx_, polygons, y)) {
            ++declined[kKindPolygon];
            continue;
        }
        boCnvApplyXref(ctx_, kKindPolygon, y, ctx_->objectAttrs);
        remember();
    }
    for (TeText *t = TeTextsGetFirst(texts); t; t = TeTextsGetNext(texts, t)) {
        vAttrListClear(ctx_->objectAttrs);
        if (!iCnvCallWriteTextAttr(ctx_, texts, t)) {
            ++declined[kKindText];
            continue;
        }
        boCnvApplyXref(ctx_, kKindText, t, ctx_->objectAttrs);
        remember();
    }
}

// ---- Texts --------------------------------------------------------------------------------

// Line breaks: CR LF, a lone CR, a lone LF and the two characters backslash-n each count
// as one. The length of the break at text[i], 0 for none.
size_t breakAt(std::string_view text, size_t i) {
    // CR LF is tested first, so the pair counts as one break and not two.
    if (text[i] == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    if (text[i] == '\n') return 1;
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') return 2;
    return 0;
}

// Writes one TEXT or MTEXT under a handle the caller has already taken. The first loop just counts
// lines: "a", CR LF, "b" has two and becomes an MTEXT.
void Writer::text(const TextItem &t, int64_t handle) {
    int lines = 1;
    for (size_t i = 0; i < t.text.size();) {
        const size_t n = breakAt(t.text, i);
        if (n) ++lines;
        i += n ? n : 1;
    }
    // A single line longer than a TEXT value holds goes as MTEXT too, so it is kept whole.
    const bool mtext = lines > 1 || t.text.size() > kDxfTextValueMax;
    vDxfEntityStart(w_, mtext ? "MTEXT" : "TEXT", handle, *t.layer);
    if (t.color > 0) vDxfPut(w_, 62, sNumIntToStr(t.color));
    vDxfPut(w_, 100, mtext ? "AcDbMText" : "AcDbText");
    Point3d first = t.at;
    // The insertion point moves half the height along the text's direction while group 11 below
    // keeps the original point. With height 4 and rotation 0, group 10 is 2 to the right of group
    // 11.
    if (t.symbol) {
        first.x += t.height / 2 * std::cos(t.rotation);
        first.y += t.height / 2 * std::sin(t.rotation);
    }
    vDxfPutReal(w_, 10, first.x);
    vDxfPutReal(w_, 20, first.y);
    vDxfPutReal(w_, 30, first.z);
    // A height of 5 is written as 2.500. Heights up to 0.01 get the fixed value 1, so the text
    // does not shrink to nothing.
    if (t.height > 0.01)
        vDxfPutReal(w_, 40, t.height / 2, 3);
    else
        vDxfPut(w_, 40, "  1");
    const int horizontal = t.align & 6;
    const int vertical = t.align & 0x60;
    if (!mtext) {
        vDxfPut(w_, 1, t.text);
    } else {
        // Escaped whole: the pieces of 250 bytes hold a text of any length.
        std::string &buf = w_->textBuffer;
        buf.clear();
        for (size_t i = 0; i < t.text.size();) {
            // Breaks are looked for before the escaping: otherwise the backslash of a backslash-n
            // pair would be doubled and show up as text instead of starting a new paragraph.
            const size_t n = breakAt(t.text, i);
            if (n) {
                buf += "\\P";
                i += n;
                continue;
            }
            const char c = t.text[i++];
            // These three characters steer MTEXT formatting and need a backslash to be shown as
            // themselves.
            if (c == '\\' || c == '{' || c == '}') buf += '\\';
            buf += c;
        }
        vDxfPut(w_, 41, "  500.0");
        // The attachment point: columns left, centre, right; rows top, middle, bottom.
        // Unaligned text keeps 1 (top left).
        const int column = (t.align & 4) ? 1 : (t.align & 2) ? 2 : 0;
        const int row = (t.align & 0x40) ? 1 : 0;
        // Alignment 0x44 gives column 1 and row 1, so 1 + 1 + 3 = 5, middle centre; 0x22 gives
        // column 2 and row 0, so 3, top right.
        vDxfPut(w_, 71, std::string("  ") + sNumIntToStr(1 + column + 3 * row));
        vDxfPut(w_, 72, "  5");
        std::string_view rest = buf;
        // Group 3 carries the full pieces and group 1 the last: 600 bytes go out as 250, 250 and
        // 100. Exactly 250 bytes fit in group 1 alone. Group 1 is written even when the text is
        // empty.
        while (rest.size() > 250) {
            vDxfPut(w_, 3, rest.substr(0, 250));
            rest.remove_prefix(250);
        }
        vDxfPut(w_, 1, rest);
    }
    // Group 50 may be left out because a missing rotation means 0.
    if (std::fabs(t.rotation) > 1e-9) vDxfPutReal(w_, 50, toDegrees(t.rotation));
    if (t.style) vDxfPut(w_, 7, t.style);
    if (!mtext) {
        // An aligned TEXT is placed by its second point, group 11, so the given position goes
        // there. A purely vertical alignment writes no group 72 and stays left-aligned. A symbol
        // without alignment is centred.
        if (horizontal || vertical) {
            if (t.align & 4)
                vDxfPut(w_, 72, "  1");
            else if (t.align & 2)
                vDxfPut(w_, 72, "  2");
            vDxfPutReal(w_, 11, t.at.x);
            vDxfPutReal(w_, 21, t.at.y);
            vDxfPutReal(w_, 31, t.at.z);
        } else if (t.symbol) {
            vDxfPut(w_, 72, "  1");
            vDxfPutReal(w_, 11, t.at.x);
            vDxfPutReal(w_, 21, t.at.y);
            vDxfPutReal(w_, 31, t.at.z);
        }
        // A TEXT carries this subclass marker twice; the vertical alignment, group 73, belongs to
        // the second one.
        vDxfPut(w_, 100, "AcDbText");
        if (vertical) vDxfPut(w_, 73, (t.align & 0x40) ? "  2" : "  3");
    }
}

void Writer::texts(TeTexts *texts) {
    for (TeText *t = TeTextsGetFirst(texts); t; t = TeTextsGetNext(texts, t)) {
        vCnvCallTick(ctx_);
        vAttrListClear(ctx_->objectAttrs);
        if (!iCnvCallWriteTextAttr(ctx_, texts, t)) continue;
        boCnvApplyXref(ctx_, kKindText, t, ctx_->objectAttrs);
        cnvLedger(ctx_).written(kKindText);
        const std::string layer = layerOf("TEXTS", "TEXTS");
        const char *label = sTeTextGetLabel(t);
        // A null label becomes an empty text, since a string_view cannot be built from null. No
        // style is passed, so group 7 is left out.
        const TextItem item{label ? label : "",
                            flip({dTeTextGetX(t), dTeTextGetY(t), dTeTextGetZ(t)}),
                            dTeTextGetRotation(t),
                            &layer,
                            colorOf(),
                            nullptr,
                            false,
                            dNumParseDbl(attr("S_TEXTHEIGHT"), nullptr),
                            iTeTextGetAlign(t)};
        text(item, lDxfTakeNext(w_));
    }
}

// ---- Points -------------------------------------------------------------------------------

void Writer::point(PoPoint *pt, bool secondPass) {
    const Point3d at = flip({dPoPointGetX(pt), dPoPointGetY(pt), dPoPointGetZ(pt)});
    const int color = colorOf();
    // In the first pass a point with a text style becomes a symbol text; in the second pass the
    // same point gets here with secondPass set and is written as a POINT.
    if (!secondPass && *attr("S_TEXTSTYLE")) {
        // A symbol of the symbol font; a code that is no printable character (a CR or LF
        // would break the group lines) gives a POINT instead.
        const int32_t code = atoiText(attr("S_TEXTSYMB"));
        if (code >= 32 && code <= 255) {
            const std::string layer = layerOf("TEXTS", "0");
            const std::string symbol(1, static_cast<char>(code));
            text({symbol, at, dPoPointGetRotation(pt), &layer, color, "HALVOK", true,
                  dNumParseDbl(attr("S_TEXTHEIGHT"), nullptr), 0},
                 lDxfTakeCurrent(w_));
            // Remembered by address, so the host's points must stay where they are until the
            // second pass has run.
            symbolPoints.insert(pt);
            return;
        }
    }
    const std::string layer = layerOf("POINTS", "0");
    vDxfEntityStart(w_, "POINT", lDxfTakeCurrent(w_), layer);
    vDxfPut(w_, 100, "AcDbPoint");
    if (color > 0) vDxfPut(w_, 62, sNumIntToStr(color));
    vDxfPutReal(w_, 10, at.x);
    vDxfPutReal(w_, 20, at.y);
    vDxfPutReal(w_, 30, at.z);
    // Annotations accompany a POINT; a point written as a symbol gets them just when the second
    // pass adds its POINT.
    if (!s_.useattrAnnot) return;
    const std::string annotLayer = s_.attraslayername ? layer : std::string("TEXTS");
    for (const std::string &name : s_.attrAnnot) {
        if (name.empty()) continue;
        const char *value = attr(name.c_str());
        if (!*value) continue;
        // The fixed height 10 comes out as 5.000 in group 40. Each annotation is an entity of its
        // own with its own handle, placed at the point.
        text({value, at, 0.0, &annotLayer, color, nullptr, false, 10.0, 0}, lDxfTakeCurrent(w_));
    }
}

void Writer::points(PoPoints *points, bool secondPass) {
    for (PoPoint *p = PoPointsGetFirst(points); p; p = PoPointsGetNext(points, p)) {
        if (secondPass && !symbolPoints.count(p)) continue;
        vCnvCallTick(ctx_);
        vAttrListClear(ctx_->objectAttrs);
        // The host is asked again in the second pass, because the shared attribute list has
        // meanwhile held the values of other objects.
        if (!iCnvCallWritePointAttr(ctx_, points, p)) continue;
        boCnvApplyXref(ctx_, kKindPoint, p, ctx_->objectAttrs);
        // A symbol point's text of the second pass is the same point once more.
        if (!secondPass) cnvLedger(ctx_).written(kKindPoint);
        point(p, secondPass);
    }
}

// ---- Lines and polygons -----------------------------------------------------------------

void Writer::lwpolyline() {
    DxfPolyline &p = w_->polyline;
    std::vector<DxfVertex> &v = p.vertices.vertices;
    // Each round writes one part as an entity of its own. With five vertices and the part end flag
    // on the third, the rounds cover 0 to 2 and 3 to 4, with counts 3 and 2 in group 90.
    for (size_t first = 0; first < v.size();) {
        size_t last = first;
        while (last + 1 < v.size() && !(v[last].flags & kDxfVertexPartEnd)) ++last;
        const int64_t handle = lDxfTakeNext(w_);
        vDxfEntityStart(w_, "LWPOLYLINE", handle, p.layer);
        if (p.color >= 0) vDxfPut(w_, 62, sNumIntToStr(p.color));
        vDxfPut(w_, 48, "2");
        vDxfPut(w_, 100, "AcDbPolyline");
        vDxfPut(w_, 90, sNumIntToStr(static_cast<int32_t>(last - first + 1)));
        vDxfPut(w_, 70, p.vertices.closed ? "  1" : "  0");
        // An LWPOLYLINE has one elevation for all its vertices; their own z values are not
        // written.
        if (hasHeight(p.height)) vDxfPutReal(w_, 38, p.height);
        vDxfPut(w_, 66, "  1");
        vDxfPut(w_, 6, p.lineType);
        for (size_t i = first; i <= last; ++i) {
            // The vertices keep the handle of the entity they went into, so vDxfWriteHatch, called
            // later with the same polyline, can find it there.
            v[i].ownerHandle = static_cast<int>(handle);
            vDxfPutReal(w_, 10, v[i].x);
            vDxfPutReal(w_, 20, v[i].y);
            // The bulge belongs to the vertex whose coordinates stand just before it and shapes
            // the segment to the next one. Without group 42 the segment is straight.
            if (std::fabs(v[i].bulge) > 1e-9) vDxfPut(w_, 42, strDxfBulge(v[i].bulge));
        }
        first = last + 1;
    }
}

// A 3D POLYLINE per part; arcs become chords that stray at most 0.01 from the arc, with z
// running along the arc.
void Writer::polyline3d() {
    const DxfPolyline &p = w_->polyline;
    std::vector<Point3d> part;
    auto flush = [&] {
        // A part of a single point gives no entity and takes no handle.
        if (part.size() < 2) {
            part.clear();
            return;
        }
        vDxfEntityStart(w_, "POLYLINE", lDxfTakeNext(w_), p.layer);
        if (!p.lineType.empty()) vDxfPut(w_, 6, p.lineType);
        if (p.color >= 0) vDxfPut(w_, 62, sNumIntToStr(p.color));
        vDxfPut(w_, 48, "2");
        vDxfPut(w_, 100, "AcDb3dPolyline");
        vDxfPut(w_, 10, "0.0");
        vDxfPut(w_, 20, "0.0");
        if (hasHeight(p.height))
            vDxfPutReal(w_, 30, p.height);
        else
            vDxfPut(w_, 30, "0.0");
        // 8 marks a 3D polyline and 1 is added when it is closed; the 32 of each VERTEX marks a 3D
        // polyline vertex.
        vDxfPut(w_, 70, p.vertices.closed ? "9" : "8");
        for (const Point3d &q : part) {
            vDxfPut(w_, 0, "VERTEX");
            // VERTEX and SEQEND each take a handle too, so a part of n points uses n + 2.
            vDxfPutHandle(w_, lDxfTakeNext(w_));
            vDxfPut(w_, 100, "AcDbEntity");
            vDxfPut(w_, 8, p.layer);
            vDxfPut(w_, 100, "AcDbVertex");
            vDxfPut(w_, 100, "AcDb3dPolylineVertex");
            vDxfPutReal(w_, 10, q.x);
            vDxfPutReal(w_, 20, q.y);
            vDxfPutReal(w_, 30, q.z);
            vDxfPut(w_, 70, "  32");
        }
        vDxfPut(w_, 0, "SEQEND");
        vDxfPutHandle(w_, lDxfTakeNext(w_));
        vDxfPut(w_, 100, "AcDbEntity");
        vDxfPut(w_, 8, p.layer);
        part.clear();
    };
    const std::vector<DxfVertex> &v = p.vertices.vertices;
    size_t first = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const Point3d a{v[i].x, v[i].y, v[i].z};
        part.push_back(a);
        // The last vertex ends its part even without the flag, so the final part is flushed as
        // well.
        const bool partEnd = (v[i].flags & kDxfVertexPartEnd) || i + 1 == v.size();
        // The segment after the vertex: to the next one, or closing the part.
        const DxfVertex *next = !partEnd ? &v[i + 1] : p.vertices.closed ? &v[first] : nullptr;
        // The segment stays straight when the radius is 0 or no arc can be made from the chord.
        if (next && std::fabs(v[i].radius) > 1e-6) {
            Point2d centre{};
            double radius = 0, start = 0, sweep = 0;
            if (boGeoArcFromChord({a.x, a.y}, {next->x, next->y}, v[i].radius,
                                  (v[i].flags & kDxfVertexLargeArc) ? 1 : 0, &centre, &radius, &start, &sweep)) {
                const int n = iGrArcSplitCount(0.01, radius, sweep);
                // Just the inner points are added, since both ends are vertices themselves. With n
                // = 4 they lie at 1/4, 1/2 and 3/4 of the sweep; from z 10 to 20 they get 12.5, 15
                // and 17.5.
                for (int k = 1; k < n; ++k) {
                    const double f = static_cast<double>(k) / n;
                    part.push_back({centre.x + radius * std::cos(start + f * sweep),
                                    centre.y + radius * std::sin(start + f * sweep), a.z + f * (next->z - a.z)});
                }
            }
        }
        if (partEnd) {
            flush();
            // The next part starts here; its closing segment must lead back to its own first
            // vertex, not to that of the line.
            first = i + 1;
        }
    }
}

void Writer::startPolyline(const char *whenOff, const char *whenNoAttr) {
    DxfPolyline &p = w_->polyline;
    vDxfPolylineReset(&p);
    p.layer = layerOf(whenOff, whenNoAttr);
    p.color = colorOf();
    // S_LINESYMB goes before LineType. Without a usable number the line type is CONTINUOUS.
    const char *symbol = *attr("S_LINESYMB") ? attr("S_LINESYMB") : attr("LineType");
    p.lineType = sDxfLineType(atoiText(symbol));
    if (*attr("S_HATCHSYMB")) p.hatchSymbol = atoiText(attr("S_HATCHSYMB"));
    // Unlike the colour of the outline, this one is set with layer information on, too.
    if (*attr("S_HATCHCOLOR")) p.hatchColor = iDxfRgbToAci(atoiText(attr("S_HATCHCOLOR")));
}

// The vertices of a host line or polygon (both are lines to the host library).
void Writer::polyline(LiLine *line) {
    // Appends to the shared polyline, so startPolyline must have emptied it and the caller must
    // have set the closed flag: that flag decides whether a last arc has an end.
    DxfPolyline &p = w_->polyline;
    // Elements without the middle points of three-point arcs, which are no vertices.
    std::vector<LiElm *> elms;
    for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e))
        if (LiElmGetType(e) != kLiElmArc3pMiddle) elms.push_back(e);
    size_t partFirst = 0;
    for (size_t i = 0; i < elms.size(); ++i) {
        LiElm *e = elms[i];
        Point3d p3{};
        vLiElmGetP(line, e, &p3);
        const Point3d a = flip(p3);
        // The reference holds until the next append; each round appends once and finishes with v
        // before that.
        DxfVertex &v = vDxfVertexAppend(p.vertices);
        v.x = a.x;
        v.y = a.y;
        v.z = a.z;
        const int type = LiElmGetType(e);
        // The end of an arc: the next element, or for the last element of a closed line
        // the first of its part.
        LiElm *next = i + 1 < elms.size() ? elms[i + 1] : (p.vertices.closed ? elms[partFirst] : nullptr);
        // A part end has no segment after it, so no arc is looked for; the following element
        // starts a new ring.
        if (type == kLiElmPartEnd) {
            v.flags |= kDxfVertexPartEnd;
            partFirst = i + 1;
        } else if (next && type == kLiElmClothoid) {
            // DXF has no clothoid: its ends are joined straight.
            ++clothoids;
        } else if (next && type == kLiElmArc2p) {
            double r = 0;
            int large = 0;
            if (boLiElmGetRadius(line, e, &r, &large)) {
                Point3d endRaw{};
                vLiElmGetP(line, next, &endRaw);
                const Point3d end = flip(endRaw);
                // The mirrored arc turns the other way, so the sign of the host's radius changes
                // with it.
                if (s_.flipxy) r = -r;
                v.radius = r;
                if (large) v.flags |= kDxfVertexLargeArc;
                // The host's radius is negative counter-clockwise, the bulge positive, hence -r.
                // With r = -1 and a chord of 2 the call gets s = 1 and gives the bulge 1, a half
                // circle counter-clockwise.
                v.bulge = dDxfBulgeFromArc(a, end, -r, large);
            }
        } else if (next && type == kLiElmArc3pStart) {
            Point3d middleRaw{}, endRaw{};
            // The middle point was filtered out of elms and has to be fetched through its start
            // element.
            if (boLiElmGet3pArcP2(line, e, &middleRaw)) {
                vLiElmGetP(line, next, &endRaw);
                const Point3d middle = flip(middleRaw), end = flip(endRaw);
                double r = 0;
                int large = 0;
                Point2d centre{};
                // The circle comes from points already flipped, so its radius has the right sign
                // and is not negated as for the two-point arc. If no circle is found, radius and
                // bulge stay 0 and the segment is straight.
                if (boGeoCircleFrom3Points({a.x, a.y}, {middle.x, middle.y}, {end.x, end.y}, &r, &large, &centre)) {
                    v.radius = r;
                    if (large) v.flags |= kDxfVertexLargeArc;
                    v.bulge = dDxfBulgeFromArc(a, end, -r, large);
                }
            }
        }
    }
}

void Writer::lines(LiLines *lines) {
    DxfPolyline &p = w_->polyline;
    for (LiLine *l = LiLinesGetFirst(lines); l; l = LiLinesGetNext(lines, l)) {
        vCnvCallTick(ctx_);
        vAttrListClear(ctx_->objectAttrs);
        if (!iCnvCallWriteLineAttr(ctx_, lines, l)) continue;
        boCnvApplyXref(ctx_, kKindLine, l, ctx_->objectAttrs);
        startPolyline("LINES", "0");
        // Must be set before polyline(), which needs it to find the end of an arc on the last
        // element.
        p.vertices.closed = boLiLineIsPolygon(l) != 0;
        double height = 0;
        if (boLiLineGetHeight(l, &height)) p.height = height;
        polyline(l);
        const std::vector<DxfVertex> &v = p.vertices.vertices;
        if (v.size() < 2) {
            cnvLedger(ctx_).count(kShortLine, {});
            continue;
        }
        bool flat = !boLiLineIs3d(l);
        // convallto2D has an effect just together with convto2D. A 3D line whose z values stay
        // within 1e-5 of the first is written flat in any case.
        if (!flat && s_.convto2D) {
            bool same = true;
            for (const DxfVertex &x : v) same = same && std::fabs(x.z - v[0].z) <= 1e-5;
            if (same) {
                // The raw z is read again because flip() has turned the height mark into 0 in the
                // vertices, where it could not be told from a real height of 0.
                Point3d z0{};
                vLiElmGetP(l, LiElmGetFirst(l), &z0);
                if (hasHeight(z0.z)) p.height = z0.z;
            }
            // A line flattened in spite of differing z keeps the height the host gave for it, if
            // any.
            flat = same || s_.convallto2D;
        }
        if (flat)
            lwpolyline();
        else
            polyline3d();
        cnvLedger(ctx_).written(kKindLine);
    }
}

void Writer::polygons(YgPolygons *polygons) {
    DxfPolyline &p = w_->polyline;
    for (YgPolygon *y = YgPolygonsGetFirst(polygons); y; y = YgPolygonsGetNext(polygons, y)) {
        vCnvCallTick(ctx_);
        vAttrListClear(ctx_->objectAttrs);
        if (!iCnvCallWritePolygonAttr(ctx_, polygons, y)) continue;
        boCnvApplyXref(ctx_, kKindPolygon, y, ctx_->objectAttrs);
        startPolyline("POLYGONS", "POLYGONS");
        // The reset has put back 2.0, so the configured size is set anew for each polygon.
        p.hatchSize = s_.hatchSize;
        p.vertices.closed = true;
        double height = 0;
        if (boYgPolygonGetHeight(y, &height)) p.height = height;
        polyline(y);
        if (p.vertices.vertices.size() < 2) {
            cnvLedger(ctx_).count(kShortPolygon, {});
            continue;
        }
        // Written before the hatch, so that the vertices already carry the handles of their
        // polylines.
        lwpolyline();
        // Without a hatch its rings are closed polylines of their own: an island reads
        // back as a polygon, not as a hole.
        if (p.hatchSymbol == 1 || p.hatchSymbol < 0) {
            const std::vector<DxfVertex> &v = p.vertices.vertices;
            // The last vertex is left out: a part end there closes the final ring and does not
            // mean that another follows. The loop stops at the first hit, so polygons are counted,
            // not islands.
            for (size_t i = 0; i + 1 < v.size(); ++i)
                if (v[i].flags & kDxfVertexPartEnd) {
                    ++islands;
                    break;
                }
        }
        vDxfWriteHatch(w_, p);
        cnvLedger(ctx_).written(kKindPolygon);
    }
}

}  // namespace

int boDxfWriteFile(ConverterContext *ctx, DxfOutput *output, LiLines *lines, PoPoints *points, TeTexts *texts,
                   YgPolygons *polygons, TrNets *nets, PtClouds *clouds) {
    // Triangle nets and point clouds have no form here: the road says them as handed and
    // not written.
    (void)nets, (void)clouds;
    CnvLedgerEntry entry(ctx, kFormat, output->path);
    DxfWriter &w = output->writer;
    // The handle is saved because the assignment below replaces the whole record, its out member
    // included.
    FILE *out = w.out;
    // A fresh record for every write; the file stays.
    w = DxfWriter{};
    w.out = out;
    w.settings = dxfExportSettings(ctx);
    Writer writer(ctx, &w);
    writer.prepass(lines, points, texts, polygons);
    // A copy, so that swapping the axes leaves the extent in the context untouched.
    Rect2d e = ctx->writeExtent;
    if (w.settings.flipxy) {
        std::swap(e.xmin, e.ymin);
        std::swap(e.xmax, e.ymax);
    }
    w.xmin = sNumDblToStr(e.xmin, 6);
    w.ymin = sNumDblToStr(e.ymin, 6);
    w.xmax = sNumDblToStr(e.xmax, 6);
    w.ymax = sNumDblToStr(e.ymax, 6);
    w.centreX = (e.xmin + e.xmax) / 2;
    w.centreY = (e.ymin + e.ymax) / 2;
    w.viewHeight = e.ymax - e.ymin;
    // The head needs the layer names, the extent and the view worked out above, so none of them
    // may be set later.
    vDxfWriteHead(&w);
    writer.points(points, false);
    writer.lines(lines);
    writer.polygons(polygons);
    writer.texts(texts);
    // Adds a POINT for each point the first pass wrote as a symbol text.
    if (ctx->writeTextAndPoint) writer.points(points, true);
    const auto say = [ctx](const std::string &part) { cnvLedger(ctx).note(part); };
    if (writer.clothoids > 0)
        say(strCnvMessage(writer.clothoids == 1 ? "%d clothoid is written as a straight segment"
                                                : "%d clothoids are written as straight segments",
                          writer.clothoids));
    if (writer.islands > 0)
        say(strCnvMessage(writer.islands == 1
                              ? "%d polygon with islands has no hatch symbol (S_HATCHSYMB): its rings are written as "
                                "closed polylines, and its islands read back as polygons of their own"
                              : "%d polygons with islands have no hatch symbol (S_HATCHSYMB): their rings are written as "
                                "closed polylines, and their islands read back as polygons of their own",
                          writer.islands));
    // The tail takes handles up to counter + 93. The test leaves one more in reserve, so the
    // largest counter accepted is 16777215 - 94 = 16777121. It comes before the tail, so a file
    // refused here has its entities but no end.
    if (w.counter + 93 + 1 > kDxfMaxHandle) {
        vCnvReportErrorF(ctx, "%s: %s holds too many objects: handle %X is beyond the largest one a DXF file of "
                              "this release can name (FFFFFF)",
                         kFormat, output->path.c_str(), static_cast<unsigned>(w.counter + 93 + 1));
        return 0;
    }
    vDxfWriteTail(&w);
    // The place holders of the head can be filled in now that the tail has settled the last
    // handles; a failed write turns the result into 0.
    return boDxfFinish(&w) ? 1 : 0;
}
