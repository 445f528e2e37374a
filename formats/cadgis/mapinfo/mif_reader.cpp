// The MIF/MID reader. The .mif is walked line by line: a line whose first word is an
// object keyword starts an object, whose parameter lines follow; every other line
// (styles, options, stray text) is passed over. Each object keyword, except those of a
// COLLECTION's parts, takes the next .mid row, so rows stay in step with objects
// whether or not an object gives a host object.
//
// A line that begins with an object keyword is never taken as a parameter line: an
// object whose counts or lines run short ends there, and the keyword line starts the
// next object.
//
// A region's rings are sorted into outer rings and holes by containment (MapInfo gives
// a ring's direction no meaning). Texts, values and column names are in the character
// set the header names.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <string>
#include <vector>

#include "base/geom/geom.h"
#include "base/num.h"
#include "base/path.h"
#include "base/str.h"
#include "core/roads.h"
#include "formats/cadgis/common/mapinfo_helpers.h"
#include "formats/cadgis/common/rings.h"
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

bool isBlank(char c, char delimiter) {
    return (c == ' ' || c == '\t') && c != delimiter;
}

struct Reader {
    MifFileReader &r;

    // The next .mif line into r.line; false at the end.
    bool readLine() { return boTextRdGetLongLine(r.mif, r.line); }

    // The next parameter line of the current object into r.line: false at the end, and
    // for a line that starts an object (kept for the next search). The end of the file
    // where a line is due (required) cuts the object.
    bool dataLine(bool required = true) {
        if (!readLine()) {
            if (required) r.cut = true;
            return false;
        }
        if (keywordType(r.line.c_str()) != kMifNone) {
            r.lineState = 1;
            return false;
        }
        return true;
    }

    // A coordinate line "x y"; 0 none (the object ends), 1 read, 2 a line without two
    // numbers.
    int coordinateLine(double xy[2]) {
        if (!dataLine()) return 0;
        char *cursor = r.line.data();
        return numbers(&cursor, xy, 2) ? 1 : 2;
    }

    // A count line; false at the end, at a keyword line, or when it holds no count. A
    // strict count line holds the count alone.
    bool countLine(int *n, bool strict = false) {
        if (!dataLine()) return false;
        char *cursor = r.line.data();
        if (!count(sMapInfoNextToken(&cursor), n)) return false;
        return !strict || !*sMapInfoNextToken(&cursor);
    }

    // n coordinate lines into the current part (or into ring, when given); false when
    // they ran short.
    bool coordinates(int n, bool strict, std::vector<Point2d> *ring = nullptr) {
        for (int i = 0; i < n; ++i) {
            double xy[2];
            const int got = coordinateLine(xy);
            if (got == 0) return false;
            if (got == 1) {
                if (ring)
                    ring->push_back({xy[0], xy[1]});
                else
                    vGeoBldAddPoint2d(r.builder, xy[0], xy[1]);
            } else if (strict) {
                return false;
            }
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

    // A region: every ring a count line holding its count alone and as many coordinate
    // lines. Rings that do not hold what their counts say leave the region out (a
    // reader cannot tell which point is missing or where a ring ends).
    void region(char *cursor) {
        int ringCount = 0;
        if (!count(sMapInfoNextToken(&cursor), &ringCount)) return;
        r.rings.clear();
        for (int k = 0; k < ringCount; ++k) {
            int n = 0;
            r.rings.emplace_back();
            if (!countLine(&n, true)) {
                if (!r.cut) r.regionFault = strCnvMessage("ring %d has no line holding its point count", k + 1);
                r.rings.clear();
                return;
            }
            if (!coordinates(n, true, &r.rings.back())) {
                if (!r.cut)
                    r.regionFault = strCnvMessage("ring %d claims %d points; %d coordinate lines follow", k + 1, n,
                                                  static_cast<int>(r.rings.back().size()));
                r.rings.clear();
                return;
            }
        }
        // A coordinate line right behind the last ring belongs to none: a count was short.
        if (ringCount > 0 && dataLine(false)) {
            char *c = r.line.data();
            double xy[2];
            if (numbers(&c, xy, 2)) {
                r.regionFault = strCnvMessage("ring %d claims %d points; more coordinate lines follow", ringCount,
                                              static_cast<int>(r.rings.back().size()));
                r.rings.clear();
                return;
            }
        }
        // Outer rings each followed by their holes, whatever the order and turn stored.
        std::vector<CadgisRing> rings;
        rings.reserve(r.rings.size());
        for (const std::vector<Point2d> &ring : r.rings) rings.push_back({ring.data(), ring.size()});
        bool first = true;
        for (const CadgisRingPlace &place : cadgisSortRings(rings, CadgisRingRule::Nesting)) {
            const std::vector<Point2d> &ring = r.rings[place.ring];
            if (ring.empty()) continue;
            if (!first) vGeoBldNewPart(r.builder);
            first = false;
            for (size_t i = 0; i < ring.size(); ++i) {
                const Point2d &p = ring[place.reverse ? ring.size() - 1 - i : i];
                vGeoBldAddPoint2d(r.builder, p.x, p.y);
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
            cursor = r.line.data();
        }
        if (numbers(&cursor, v + 4, 2)) arc(v, v[4], v[5]);
    }

    void text(char *cursor) {
        // The string stands behind the keyword or alone on the next line.
        const char *p = skipBlanks(cursor);
        if (!*p) {
            if (!dataLine()) return;
            p = skipBlanks(r.line.c_str());
        }
        if (*p == '"') r.text = r.charset.toAnsi(strMifTextString(p + 1));
        // The box of the turned text: its position follows from the box, the text's
        // height (the box's) and its angle, as the native table places it.
        if (!dataLine()) return;
        char *pos = r.line.data();
        double box[4];
        const bool haveBox = numbers(&pos, box, 4);
        double degrees = 0;
        while (dataLine(false)) {
            char *c = r.line.data();
            if (!equalsWord(sMapInfoNextToken(&c), "ANGLE")) continue;
            if (boMapInfoNumber(sMapInfoNextToken(&c), &degrees)) r.rotation = degrees * std::numbers::pi / 180.0;
            break;
        }
        if (!haveBox) return;
        const Rect2d rect{std::min(box[0], box[2]), std::min(box[1], box[3]), std::max(box[0], box[2]),
                          std::max(box[1], box[3])};
        vMapInfoTabTextPosition(&rect, rect.ymax - rect.ymin, degrees, &r.position);
        r.hasPosition = std::isfinite(r.position.x) && std::isfinite(r.position.y);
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

    // The next .mid row belongs to the current object: its lines while a quoted value
    // runs on.
    void takeRow() {
        r.row.clear();
        r.split = false;
        r.heightFound = false;
        r.rowRead = false;
        if (r.mid) {
            std::string more;
            r.rowRead = boTextRdGetLongLine(r.mid, r.row);
            MifRowQuotes quotes;
            bool open = r.rowRead && quotes.feed(r.row, r.delimiter);
            while (open) {
                // A quoted value runs on over lines, but a row stays within the bound of
                // one line: a quote left open for longer is taken as never closed.
                if (static_cast<int64_t>(r.row.size()) > kTextRdLineMax || !boTextRdGetLongLine(r.mid, more)) {
                    r.unclosedQuote = true;
                    break;
                }
                more.insert(more.begin(), '\n');
                r.row += more;
                open = quotes.feed(more, r.delimiter);
            }
        }
        if (!r.rowRead) ++r.rowsMissing;
        if (!r.zName[0]) return;
        splitRow(r);
        for (const MifColumn &c : r.columns) {
            if (c.name != r.zName) continue;
            r.heightFound = boMapInfoNumber(c.value.c_str(), &r.height);
            break;
        }
    }

    static void splitRow(MifFileReader &r) {
        r.split = true;
        std::vector<std::string> values;
        if (r.rowRead) values = vecMifSplitRow(r.row, r.delimiter);
        for (size_t i = 0; i < r.columns.size(); ++i)
            r.columns[i].value = i < values.size() ? r.charset.toAnsi(values[i]) : std::string();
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
            const int t = keywordType(r.line.c_str());
            if (t == kMifNone) continue;
            const bool part = r.collectionParts > 0 &&
                              (t == kMifRegion || t == kMifPline || t == kMifMultiPoint);
            r.collectionParts = part ? r.collectionParts - 1 : 0;
            r.keywordLineNo = iTextRdLineNo(r.mif);
            if (lineNumber) *lineNumber = r.keywordLineNo - 2;
            if (!part) {
                takeRow();
                ++r.objects;
            }
            r.type = t;
            r.ready = false;
            r.hasPosition = false;
            r.text.clear();
            r.rotation = 0;
            r.cut = false;
            r.regionFault.clear();
            vGeoBldReset(r.builder);
            char *cursor = r.line.data();
            const std::string keyword = sMapInfoNextToken(&cursor);
            const bool taken = parameters(t, cursor);
            // What is passed over is counted for the read's message; a collection is
            // counted by its parts.
            if (t == kMifNoGeometry) ++r.noGeometry;
            if (t == kMifRoundRect || t == kMifMultiPoint) ++r.untaken;
            if (r.cut) {
                // The file ends inside the object: nothing more follows.
                r.cutAt = r.keywordLineNo;
                r.cutKeyword = keyword;
                continue;
            }
            if (!r.regionFault.empty()) {
                if (r.badRegions++ == 0) {
                    r.firstBadRegion = r.keywordLineNo;
                    r.firstRegionFault = r.regionFault;
                }
                continue;
            }
            const bool empty = t == kMifPoint || t == kMifText ? !r.hasPosition : iGeoBldCount(r.builder) == 0;
            if (t == kMifPoint ? !taken : taken && empty) {
                if (r.unreadable++ == 0) r.firstUnreadable = r.keywordLineNo;
                continue;
            }
            if (!taken) continue;
            r.ready = true;
            return true;
        }
    }
};

// The .mif header: the delimiter, the character set, the columns, and where the
// objects begin.
void readHeader(MifFileReader *r) {
    std::string line;
    while (boTextRdGetLongLine(r->mif, line)) {
        char *cursor = line.data();
        const char *word = sMapInfoNextToken(&cursor);
        if (equalsWord(word, "DATA")) break;
        if (equalsWord(word, "DELIMITER")) {
            // Taken from the line itself: a quoted tab or blank is the delimiter, where the
            // word splitter would cut at it.
            const char *p = skipBlanks(cursor);
            const char c = *p == '"' ? p[1] : *p;
            if (c) r->delimiter = upper(c);
        } else if (equalsWord(word, "CHARSET")) {
            std::string name = sMapInfoNextToken(&cursor);
            name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
            r->charset.set(name);
        } else if (equalsWord(word, "COLUMNS")) {
            int n = 0;
            if (!count(sMapInfoNextToken(&cursor), &n) || n < 1) continue;
            // Every definition line is a column line, so a column named Data or Point
            // never ends the header or starts an object.
            for (int i = 0; i < n && boTextRdGetLongLine(r->mif, line); ++i) {
                char *c = line.data();
                r->columns.push_back({sMapInfoNextToken(&c), {}});
            }
        }
    }
    // The names in the character set, which the header may name after the columns.
    for (MifColumn &c : r->columns) c.name = r->charset.toAnsi(c.name);
    r->namesLost = r->charset.lost();
    r->charset.decoder.resetLost();
    r->headerLines = iTextRdLineNo(r->mif);
}

}  // namespace

// ---- Character sets --------------------------------------------------------------------

std::string strMapInfoCharsetPage(std::string_view charset) {
    std::string folded;
    for (char c : charset)
        if (c != ' ' && c != '"') folded += upper(c);
    // MapInfo's own names of the pages it writes; every other name ("CodePage850",
    // "ISO8859_1", "UTF-8") is one the decoder knows by its own spelling.
    static const struct {
        const char *name;
        const char *page;
    } kNames[] = {
        {"NEUTRAL", ""},           {"WINDOWSLATIN1", "1252"}, {"WINDOWSLATIN2", "1250"},
        {"WINDOWSCYRILLIC", "1251"}, {"WINDOWSGREEK", "1253"},  {"WINDOWSTURKISH", "1254"},
        {"WINDOWSLATIN5", "1254"}, {"WINDOWSHEBREW", "1255"},  {"WINDOWSARABIC", "1256"},
        {"WINDOWSBALTICRIM", "1257"}, {"WINDOWSVIETNAMESE", "1258"}, {"WINDOWSTHAI", "874"},
        {"WINDOWSSIMPCHINESE", "936"}, {"WINDOWSJAPANESE", "932"}, {"WINDOWSKOREAN", "949"},
        {"WINDOWSTRADCHINESE", "950"}, {"MACROMAN", "MACINTOSH"}, {"MACCYRILLIC", "MACCYRILLIC"},
        {"PACKEDEUCJAPANESE", "EUC-JP"},
    };
    for (const auto &n : kNames)
        if (folded == n.name) return n.page;
    return std::string(charset);
}

void MapInfoCharset::set(std::string_view name) {
    convert = false;
    unknown.clear();
    const std::string page = strMapInfoCharsetPage(name);
    if (page.empty()) return;
    if (!decoder.open(page)) {
        unknown = std::string(name);
        return;
    }
    convert = !decoder.isAnsi();
}

// ---- Rows and strings ----------------------------------------------------------------------

std::vector<std::string> vecMifSplitRow(std::string_view row, char delimiter) {
    std::vector<std::string> values;
    size_t i = 0;
    for (;;) {
        while (i < row.size() && isBlank(row[i], delimiter)) ++i;
        std::string value;
        if (i < row.size() && row[i] == '"') {
            for (++i; i < row.size(); ++i) {
                if (row[i] != '"') {
                    value += row[i];
                } else if (i + 1 < row.size() && row[i + 1] == '"') {
                    value += '"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            // Whatever stands between the closing quote and the delimiter is dropped.
            while (i < row.size() && row[i] != delimiter) ++i;
        } else {
            while (i < row.size() && row[i] != delimiter) value += row[i++];
            while (!value.empty() && isBlank(value.back(), delimiter)) value.pop_back();
        }
        values.push_back(std::move(value));
        if (i >= row.size()) break;
        ++i;  // the delimiter
    }
    return values;
}

bool boMifRowOpen(std::string_view row, char delimiter) {
    return MifRowQuotes{}.feed(row, delimiter);
}

bool MifRowQuotes::feed(std::string_view row, char delimiter) {
    for (size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        if (quoted) {
            if (c != '"') continue;
            if (i + 1 < row.size() && row[i + 1] == '"')
                ++i;
            else
                quoted = false;
        } else if (c == delimiter) {
            valueStart = true;
        } else if (valueStart && c == '"') {
            quoted = true;
            valueStart = false;
        } else if (!isBlank(c, delimiter)) {
            valueStart = false;
        }
    }
    return quoted;
}

std::string strMifTextString(std::string_view stored) {
    std::string text;
    for (size_t i = 0; i < stored.size(); ++i) {
        const char c = stored[i];
        const char next = i + 1 < stored.size() ? stored[i + 1] : '\0';
        if (c == '"') {
            if (next != '"') break;
            text += '"';
            ++i;
        } else if (c == '\\' && (next == 'n' || next == '\\')) {
            text += next == 'n' ? '\n' : '\\';
            ++i;
        } else {
            text += c;
        }
    }
    return text;
}

// ---- Reader ----------------------------------------------------------------------------

MifFileReader *pMifFileOpen(const char *path) {
    if (!path) return nullptr;
    char mifPath[kPathSize];
    char midPath[kPathSize];
    if (!sPathSiblingN(path, "mif", mifPath, kPathSize) || !sPathSiblingN(path, "mid", midPath, kPathSize))
        return nullptr;
    auto *r = new (std::nothrow) MifFileReader;
    if (!r) return nullptr;
    r->path = mifPath;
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
    return reader ? static_cast<int>(reader->columns.size()) : 0;
}

const char *sMifFileColumnName(MifFileReader *reader, int i) {
    if (!reader || i < 0 || i >= iMifFileAttrCount(reader)) return nullptr;
    if (!reader->split) Reader::splitRow(*reader);
    return reader->columns[static_cast<size_t>(i)].name.c_str();
}

const char *sMifFileColumnValue(MifFileReader *reader, int i) {
    if (!reader || i < 0 || i >= iMifFileAttrCount(reader)) return nullptr;
    if (!reader->split) Reader::splitRow(*reader);
    return reader->columns[static_cast<size_t>(i)].value.c_str();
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
    vTeTextSetLabel(text, reader->text.c_str());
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
    reader->objects = reader->noGeometry = reader->untaken = reader->unreadable = reader->rowsMissing = 0;
    reader->badRegions = 0;
    reader->cutAt = 0;
    reader->unclosedQuote = false;
    reader->charset.decoder.resetLost();
    return 1;
}

int64_t lMifFileRowsLeft(MifFileReader *reader) {
    if (!reader || !reader->mid) return 0;
    int64_t left = 0;
    std::string row;
    std::string more;
    while (boTextRdGetLongLine(reader->mid, row)) {
        MifRowQuotes quotes;
        bool open = quotes.feed(row, reader->delimiter);
        while (open && static_cast<int64_t>(row.size()) <= kTextRdLineMax && boTextRdGetLongLine(reader->mid, more)) {
            more.insert(more.begin(), '\n');
            row += more;
            open = quotes.feed(more, reader->delimiter);
        }
        if (row.find_first_not_of(" \t") != std::string::npos) ++left;
    }
    return left;
}
