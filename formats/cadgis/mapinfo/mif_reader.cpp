// The MIF/MID reader. The .mif is walked line by line: a line whose first word is an
// object keyword starts an object, whose parameter lines follow; every other line
// (styles, options, stray text) is passed over. Each object keyword, except those of a
// COLLECTION's parts, takes the next .mid row, so rows stay in step with objects
// whether or not an object gives a host object.
//
// A line that begins with an object keyword is never taken as a parameter line: an
// object whose counts or lines run short ends there, and the keyword line starts the
// next object.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/geom/geom.h"
#include "base/num.h"
#include "base/path.h"
#include "base/str.h"
#include "formats/cadgis/common/mapinfo_helpers.h"
#include "formats/cadgis/mapinfo/mapinfo.h"

namespace {

struct Keyword {
    const char *word;
    int type;
};

constexpr Keyword kKeywords[] = {
    {"POINT", kMifPoint},         {"LINE", kMifLine},       {"PLINE", kMifPline},
    {"REGION", kMifRegion},       {"ARC", kMifArc},         {"TEXT", kMifText},
    {"RECT", kMifRect},           {"ROUNDRECT", kMifRoundRect}, {"ELLIPSE", kMifEllipse},
    {"NONE", kMifNoGeometry},     {"MULTIPOINT", kMifMultiPoint}, {"COLLECTION", kMifCollection},
};

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalsWord(const char *word, const char *upperWord) {
    for (; *word && *upperWord; ++word, ++upperWord)
        if (upper(*word) != *upperWord) return false;
    return *word == *upperWord;
}

bool isLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

const char *skipBlanks(const char *p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// The object type of a line that starts with an object keyword; kMifNone otherwise.
int keywordType(const char *line) {
    const char *p = skipBlanks(line);
    if (!isLetter(static_cast<unsigned char>(*p))) return kMifNone;
    char word[16];
    size_t n = 0;
    for (; *p && *p != ' ' && *p != '\t'; ++p) {
        if (n + 1 >= sizeof word) return kMifNone;
        word[n++] = upper(*p);
    }
    word[n] = '\0';
    for (const Keyword &k : kKeywords)
        if (std::strcmp(word, k.word) == 0) return k.type;
    return kMifNone;
}

// The next n words of the cursor as numbers; false when one is missing or no number.
bool numbers(char **cursor, double *out, int n) {
    for (int i = 0; i < n; ++i)
        if (!boMapInfoNumber(sMapInfoNextToken(cursor), &out[i])) return false;
    return true;
}

// A count word: its integer (saturated); false when the word holds no digits.
bool count(const char *word, int *value) {
    const char *end = nullptr;
    *value = iNumParseInt(word, &end);
    return end && end != word && end[-1] >= '0' && end[-1] <= '9';
}

struct Reader {
    MifFileReader &r;

    // The next .mif line into r.line; false at the end.
    bool readLine() { return boTextRdGetLine(r.mif, r.line, kMifLineSize) != 0; }

    // The next parameter line of the current object into r.line: false at the end, and
    // for a line that starts an object (kept for the next search).
    bool dataLine() {
        if (!readLine()) return false;
        if (keywordType(r.line) != kMifNone) {
            r.lineState = 1;
            return false;
        }
        return true;
    }

    // A coordinate line "x y"; 0 none (the object ends), 1 read, 2 a line without two
    // numbers.
    int coordinateLine(double xy[2]) {
        if (!dataLine()) return 0;
        char *cursor = r.line;
        return numbers(&cursor, xy, 2) ? 1 : 2;
    }

    // A count line; false at the end, at a keyword line, or when it holds no count.
    bool countLine(int *n) {
        if (!dataLine()) return false;
        char *cursor = r.line;
        return count(sMapInfoNextToken(&cursor), n);
    }

    // n coordinate lines into the current part; false when they ran short.
    bool coordinates(int n, bool strict) {
        for (int i = 0; i < n; ++i) {
            double xy[2];
            const int got = coordinateLine(xy);
            if (got == 0) return false;
            if (got == 1)
                vGeoBldAddPoint2d(r.builder, xy[0], xy[1]);
            else if (strict)
                return false;
        }
        return true;
    }

    void pline(char *cursor) {
        const char *word = sMapInfoNextToken(&cursor);
        int n = 0;
        if (!*word) {
            // The count may stand on the next line.
            if (countLine(&n)) coordinates(n, false);
            return;
        }
        if (count(word, &n)) {
            coordinates(n, false);
            return;
        }
        if (!equalsWord(word, "MULTIPLE")) return;
        int sections = 0;
        if (!count(sMapInfoNextToken(&cursor), &sections)) return;
        for (int s = 0; s < sections; ++s) {
            if (!countLine(&n)) return;
            if (s > 0) vGeoBldNewPart(r.builder);
            if (!coordinates(n, false)) return;
        }
    }

    void region(char *cursor) {
        int rings = 0;
        if (!count(sMapInfoNextToken(&cursor), &rings)) return;
        for (int k = 0; k < rings; ++k) {
            int n = 0;
            if (k > 0) vGeoBldNewPart(r.builder);
            if (!countLine(&n) || !coordinates(n, true)) {
                // A ring that runs short leaves the region without geometry.
                vGeoBldReset(r.builder);
                return;
            }
        }
    }

    // The arc of the ellipse in the rectangle c (two corners) from angle a
    // counter-clockwise to angle b (degrees).
    void arc(const double c[4], double a, double b) {
        ArcParams params{};
        vMapInfoBoxArc(c[0], c[1], c[2], c[3], a, b, &params);
        const int n = iMapInfoArcPointCount(&params);
        Point2d pts[kMapInfoMaxArcPoints];
        if (!boMapInfoArcPoints(&params, n, pts)) return;
        for (int i = 0; i < n; ++i) vGeoBldAddPoint2d(r.builder, pts[i].x, pts[i].y);
    }

    void arcObject(char *cursor) {
        double v[6];
        if (!numbers(&cursor, v, 4)) return;
        // The two angles stand on the keyword line or alone on the next line.
        if (!*skipBlanks(cursor)) {
            if (!dataLine()) return;
            cursor = r.line;
        }
        if (numbers(&cursor, v + 4, 2)) arc(v, v[4], v[5]);
    }

    void text(char *cursor) {
        // The string stands behind the keyword or alone on the next line; the keyword
        // line is kept whole in r.line, so the next line may reuse the buffer.
        const char *p = skipBlanks(cursor);
        if (!*p) {
            if (!dataLine()) return;
            p = skipBlanks(r.line);
        }
        if (*p == '"') {
            const char *end = std::strchr(p + 1, '"');
            const size_t n = std::min<size_t>(end ? static_cast<size_t>(end - p - 1) : std::strlen(p + 1),
                                              sizeof r.text - 1);
            std::memcpy(r.text, p + 1, n);
            r.text[n] = '\0';
        }
        if (!dataLine()) return;
        char *pos = r.line;
        double xy[2];
        if (numbers(&pos, xy, 2)) {
            r.position = Point2d{xy[0], xy[1]};
            r.hasPosition = true;
        }
        while (dataLine()) {
            char *c = r.line;
            if (!equalsWord(sMapInfoNextToken(&c), "ANGLE")) continue;
            double degrees = 0;
            if (boMapInfoNumber(sMapInfoNextToken(&c), &degrees)) r.rotation = degrees * std::numbers::pi / 180.0;
            return;
        }
    }

    // The parameters of an object of type t whose keyword line is r.line; cursor stands
    // behind the keyword. False for an object to pass over.
    bool parameters(int t, char *cursor) {
        double v[4];
        switch (t) {
        case kMifPoint:
            if (!numbers(&cursor, v, 2)) return false;
            r.position = Point2d{v[0], v[1]};
            r.hasPosition = true;
            return true;
        case kMifLine:
            if (numbers(&cursor, v, 4)) {
                vGeoBldAddPoint2d(r.builder, v[0], v[1]);
                vGeoBldAddPoint2d(r.builder, v[2], v[3]);
            }
            return true;
        case kMifPline:
            pline(cursor);
            return true;
        case kMifRegion:
            region(cursor);
            return true;
        case kMifArc:
            arcObject(cursor);
            return true;
        case kMifText:
            text(cursor);
            return true;
        case kMifRect:
            if (numbers(&cursor, v, 4)) {
                vGeoBldAddPoint2d(r.builder, v[0], v[1]);
                vGeoBldAddPoint2d(r.builder, v[2], v[1]);
                vGeoBldAddPoint2d(r.builder, v[2], v[3]);
                vGeoBldAddPoint2d(r.builder, v[0], v[3]);
            }
            return true;
        case kMifEllipse:
            if (numbers(&cursor, v, 4)) arc(v, 0, 360);
            return true;
        case kMifCollection: {
            int parts = 0;
            r.collectionParts = count(sMapInfoNextToken(&cursor), &parts) ? std::max(parts, 0) : 0;
            return false;
        }
        default:  // ROUNDRECT, NONE, MULTIPOINT: their lines are passed over
            return false;
        }
    }

    // The next .mid row belongs to the current object.
    void takeRow() {
        r.row[0] = '\0';
        r.split = false;
        r.heightFound = false;
        r.rowRead = r.mid && boTextRdGetLine(r.mid, r.row, kMifRowSize);
        if (!r.zName[0]) return;
        splitRow(r);
        for (int i = 0; i < r.columnCount; ++i) {
            if (std::strcmp(r.columns[i].name, r.zName) != 0) continue;
            r.heightFound = boMapInfoNumber(r.columns[i].value, &r.height);
            break;
        }
    }

    static void splitRow(MifFileReader &r) {
        r.split = true;
        const char *cursor = r.rowRead ? r.row : nullptr;
        for (int i = 0; i < r.columnCount; ++i) sStrNextField(r.columns[i].value, kMifValueSize, &cursor, r.delimiter);
    }

    bool inReadExtent() {
        if (r.type == kMifPoint || r.type == kMifText)
            return r.hasPosition && boGeoRectHasPoint(r.position.x, r.position.y, r.readExtent);
        Rect2d box;
        return boGeoBldGetExtent(r.builder, &box) && boGeoRectOverlaps(box, r.readExtent);
    }

    // The next object whose parameters were read, the read extent not applied.
    bool nextAny(int *lineNumber) {
        for (;;) {
            if (r.lineState != 1 && !readLine()) return false;
            r.lineState = 2;
            const int t = keywordType(r.line);
            if (t == kMifNone) continue;
            const bool part = r.collectionParts > 0 &&
                              (t == kMifRegion || t == kMifPline || t == kMifMultiPoint);
            r.collectionParts = part ? r.collectionParts - 1 : 0;
            r.keywordLineNo = iTextRdLineNo(r.mif);
            if (lineNumber) *lineNumber = r.keywordLineNo - 2;
            if (!part) takeRow();
            r.type = t;
            r.ready = false;
            r.hasPosition = false;
            r.text[0] = '\0';
            r.rotation = 0;
            vGeoBldReset(r.builder);
            char *cursor = r.line;
            sMapInfoNextToken(&cursor);
            // A MULTIPOINT part gives nothing and takes no row of its own.
            if (!parameters(t, cursor)) continue;
            r.ready = true;
            return true;
        }
    }
};

// The .mif header: the delimiter, the columns, and where the objects begin.
void readHeader(MifFileReader *r) {
    char line[kMifLineSize];
    while (boTextRdGetLine(r->mif, line, kMifLineSize)) {
        char *cursor = line;
        const char *word = sMapInfoNextToken(&cursor);
        if (equalsWord(word, "DATA")) break;
        if (equalsWord(word, "DELIMITER")) {
            // Taken from the line itself: a quoted tab or blank is the delimiter, where the
            // word splitter would cut at it.
            const char *p = skipBlanks(cursor);
            const char c = *p == '"' ? p[1] : *p;
            if (c) r->delimiter = upper(c);
        } else if (equalsWord(word, "COLUMNS")) {
            int n = 0;
            if (!count(sMapInfoNextToken(&cursor), &n) || n < 1) continue;
            // Every definition line is a column line, also past the columns kept, so a
            // column named Data or Point never ends the header or starts an object.
            r->declaredColumns = n;
            for (int i = 0; i < n && boTextRdGetLine(r->mif, line, kMifLineSize); ++i) {
                if (i >= kMifMaxColumns) continue;
                char *c = line;
                sStrCopyN(r->columns[i].name, sMapInfoNextToken(&c), sizeof r->columns[i].name);
                r->columnCount = i + 1;
            }
        }
    }
    r->headerLines = iTextRdLineNo(r->mif);
}

}  // namespace

MifFileReader *pMifFileOpen(const char *path) {
    if (!path) return nullptr;
    char mifPath[kPathSize];
    char midPath[kPathSize];
    if (!sPathSiblingN(path, "mif", mifPath, kPathSize) || !sPathSiblingN(path, "mid", midPath, kPathSize))
        return nullptr;
    auto *r = new (std::nothrow) MifFileReader;
    if (!r) return nullptr;
    r->mif = pTextRdOpen(mifPath);
    r->builder = pGeoBldNew();
    if (!r->mif || !r->builder) {
        vMifFileFree(r);
        return nullptr;
    }
    r->mid = pTextRdOpen(midPath);
    readHeader(r);
    return r;
}

void vMifFileFree(MifFileReader *reader) {
    if (!reader) return;
    vTextRdClose(reader->mif);
    vTextRdClose(reader->mid);
    vGeoBldFree(reader->builder);
    delete reader;
}

int boMifFileNextObject(MifFileReader *reader, int *lineNumber) {
    if (!reader) return 0;
    Reader rd{*reader};
    while (rd.nextAny(lineNumber)) {
        if (!reader->readExtentSet || rd.inReadExtent()) return 1;
    }
    reader->ready = false;
    return 0;
}

int iMifFileObjectKind(const MifFileReader *reader) {
    if (!reader) return -1;
    switch (reader->type) {
    case kMifPoint:
        return kKindPoint;
    case kMifLine:
    case kMifPline:
    case kMifArc:
    case kMifEllipse:
        return kKindLine;
    case kMifRegion:
    case kMifRect:
        return kKindPolygon;
    case kMifText:
        return kKindText;
    default:
        return -1;
    }
}

int iMifFileAttrCount(const MifFileReader *reader) {
    return reader ? reader->columnCount : 0;
}

const char *sMifFileColumnName(MifFileReader *reader, int i) {
    if (!reader || i < 0 || i >= reader->columnCount) return nullptr;
    if (!reader->split) Reader::splitRow(*reader);
    return reader->columns[i].name;
}

const char *sMifFileColumnValue(MifFileReader *reader, int i) {
    if (!reader || i < 0 || i >= reader->columnCount) return nullptr;
    if (!reader->split) Reader::splitRow(*reader);
    return reader->columns[i].value;
}

int boMifFileFillLine(MifFileReader *reader, LiLine *line) {
    if (!reader || !reader->ready || iMifFileObjectKind(reader) != kKindLine) return 0;
    reader->ready = false;
    vLiLineSetAs2d(line);
    if (reader->heightFound) vLiLineSetHeight(line, reader->height);
    return boGeoBldToLine(reader->builder, line);
}

int boMifFileFillPolygon(MifFileReader *reader, YgPolygon *polygon) {
    if (!reader || !reader->ready || iMifFileObjectKind(reader) != kKindPolygon) return 0;
    reader->ready = false;
    vYgPolygonSetAs2d(polygon);
    if (reader->heightFound) vYgPolygonSetHeight(polygon, reader->height);
    return boGeoBldToLine(reader->builder, polygon);
}

int boMifFileFillPoint(MifFileReader *reader, PoPoint *point) {
    if (!reader || !reader->ready || reader->type != kMifPoint) return 0;
    reader->ready = false;
    if (reader->heightFound) {
        const Point3d p{reader->position.x, reader->position.y, reader->height};
        vPoPointSetP(point, &p);
    } else {
        vPoPointSetP2d(point, &reader->position);
    }
    return 1;
}

int boMifFileFillText(MifFileReader *reader, TeText *text) {
    if (!reader || !reader->ready || reader->type != kMifText) return 0;
    reader->ready = false;
    vTeTextSetLabel(text, reader->text);
    if (reader->hasPosition) {
        if (reader->heightFound) {
            const Point3d p{reader->position.x, reader->position.y, reader->height};
            vTeTextSetP(text, &p);
        } else {
            vTeTextSetP2d(text, &reader->position);
        }
    }
    vTeTextSetRotation(text, reader->rotation);
    return 1;
}

void vMifFileSetZAttribute(MifFileReader *reader, const char *name) {
    if (reader) sStrCopyN(reader->zName, name ? name : "", kMifZNameSize);
}

void vMifFileSetReadExtent(MifFileReader *reader, const Rect2d *rect) {
    if (!reader || !rect) return;
    reader->readExtent = *rect;
    reader->readExtentSet = true;
}

int boMifFileGetExtent(MifFileReader *reader, Rect2d *rect) {
    if (!reader || !rect) return 0;
    Rect2d extent;
    vGeoRectSetEmpty(&extent);
    Reader rd{*reader};
    while (rd.nextAny(nullptr)) {
        if (reader->type == kMifPoint || reader->type == kMifText) {
            if (reader->hasPosition) vGeoRectAddPoint(&extent, reader->position);
        } else {
            Rect2d box;
            if (boGeoBldGetExtent(reader->builder, &box)) vGeoRectUnion(&extent, box);
        }
    }
    *rect = extent;
    // Back to the first object: the header is not read again as objects.
    vTextRdRewind(reader->mif);
    boTextRdGotoLine(reader->mif, reader->headerLines);
    vTextRdRewind(reader->mid);
    reader->lineState = 2;
    reader->collectionParts = 0;
    reader->ready = false;
    return 1;
}
