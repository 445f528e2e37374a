// SOSI line syntax: what the reader and the writer of the Norwegian exchange format
// share. Nothing here touches host objects.
//
// A SOSI file is a text of lines:
//   - A keyword line begins with dots; their number is its level. Level 1 opens a group
//     (".HODE", ".KURVE 12:", ".SLUTT"), whose value is its serial number followed by a
//     colon. Deeper lines are the group's properties and attributes ("..N\xD8",
//     "..KVALITET 82 200", "...ENHET 0.01").
//   - A line without a leading dot is a data line: coordinates after "..N\xD8",
//     "..N\xD8H" or "..N\xD8D", or further references after "..REF".
//   - A line whose first non-blank character is "!" is a comment.
//   - The file ends with ".SLUTT".
// Keywords and values are 8-bit text in the ANSI code page once a line has been
// converted from the file's character set (sosi_head.h finds it).
//
// Coordinates are integers in file units: world east = file east x unit + origin east,
// world north = file north x unit + origin north, world height = file height x unit
// (the origin applies to the plane only). The unit and origin come from the head.
//
// References ("..REF :1 :-2 (:3)") name the serials of curves: a negative serial uses
// the curve backwards, a parenthesised run is an island, stored as kSosiIslandMarker.
//
// Compound attributes ("..KVALITET 82 200 0") carry several elements in one value; the
// group table names the elements in order. The reader splits them (vSosiSplitGroups);
// the writer joins them again with "*" for an absent element.
//
// Per-thread state: the keyword path (the keywords of the current line and of the
// lines that enclose it) is kept between calls of iSosiParseLine, so one SOSI file is
// parsed at a time on a thread; other threads parse theirs with paths of their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/cpnamed.h"
#include "base/geom/types.h"
#include "core/attrlist.h"

// ---- Keywords -----------------------------------------------------------------------

// The module's keyword codes. Several keywords share a code (LTEMA, PTEMA, TTEMA and
// FTEMA are all kSosiTema).
enum SosiKeyword : int {
    kSosiComment = -2,  // a "!" line
    kSosiUnknown = -1,  // a keyword not in the table, or a data line
    kSosiHode = 0,
    kSosiSlutt = 1,
    kSosiLinje = 2,
    kSosiKurve = 3,
    kSosiBue = 4,
    kSosiBuep = 5,
    kSosiTekst = 6,
    kSosiPunkt = 7,
    kSosiFlate = 8,
    kSosiTrase = 9,
    kSosiSirkel = 10,
    kSosiSirkelp = 11,
    kSosiSverm = 12,
    kSosiKlotoide = 13,
    kSosiKlotrad1 = 14,
    kSosiKlotrad2 = 15,
    kSosiKlotpar = 16,
    kSosiTema = 17,
    kSosiNo = 18,
    kSosiNoh = 19,
    kSosiNod = 20,
    kSosiHoyde = 21,
    kSosiRadius = 22,
    kSosiStorbue = 23,
    kSosiStreng = 24,
    kSosiTegnsett = 25,
    kSosiTranspar = 26,
    kSosiNivaa = 27,
    kSosiRef = 28,
    kSosiEnhet = 29,
    kSosiNord = 30,
    kSosiOst = 31,
    kSosiOrigoNo = 32,
    kSosiKoordsys = 33,
    kSosiVertDatum = 34,
    kSosiOmraade = 35,
    kSosiMinNo = 36,
    kSosiMaxNo = 37,
    kSosiSymbol = 38,
    kSosiProdusent = 39,
    kSosiKvalitet = 40,
    kSosiVersjon = 41,
};

struct SosiKeywordRow {
    int code;
    const char *keyword;  // ANSI ("N\xD8H", "OMR\xC5DE")
};

inline constexpr int kSosiKeywordRows = 45;
// The keyword table in its search order.
const SosiKeywordRow *pSosiKeywordTable();
// Code of a keyword (exact, case-sensitive); kSosiUnknown when absent.
int iSosiKeywordCode(const char *keyword);
// The first keyword of the table with that code; "" for an unknown code.
const char *sSosiKeywordText(int code);

// The keyword path's bound (terminator included).
inline constexpr int kSosiPathSize = 10000;

// Parses one line into its level, keyword and normalised value and, unless the line is
// a comment, moves the keyword path to it. Keywords and values are taken whole.
// Results:
//   - a keyword line: level = number of dots, its keyword and its code (kSosiUnknown
//     for a keyword outside the table, which still comes back with its text);
//   - ".. :12 :-13" or ".. (:3)" (two dots, blanks, then a colon or a parenthesis):
//     keyword "REF", code kSosiRef and the value from there on, unchanged; two dots, a
//     blank and anything else give kSosiUnknown at level 2;
//   - a comment: level -1, code kSosiComment;
//   - a data line: level 0, empty keyword and value, kSosiUnknown.
// A tab counts as a blank.
int iSosiParseLine(std::string_view line, int *level, std::string &keyword, std::string &value);
// Where the value of a keyword line starts in the line itself (after the dots, the
// keyword and the blanks; for ".. :12" at the colon); the line's end for other lines.
// The reader takes references and coordinates from here.
const char *sSosiLineValueStart(const char *line);

// Normalises a value: split at blanks (runs of blanks count as one) into tokens, where
// a token that opens with a double quote or an apostrophe runs to the same closing
// quote and loses both quotes, a doubled quote inside it standing for one; tokens are
// joined with single blanks. A value of several tokens puts a token that holds a blank
// back inside quotes (double quotes, or apostrophes when the token holds a double
// quote and no apostrophe, else double quotes with the inner ones doubled); a value of
// one token keeps no quotes.
void vSosiNormaliseValue(std::string_view text, std::string &out);

// A line as the parser wants it, in place: outside quoted texts a tab becomes a blank
// and a "!" that begins a word starts a comment running to the line's end (a line
// whose first character other than blanks is "!" is left whole: it is a comment line);
// trailing blanks go. A quoted text opens with a double quote or an apostrophe at the
// start of a word and runs to the same quote (a doubled quote stays inside it).
void vSosiCleanLine(std::string &line);

// ---- Keyword path --------------------------------------------------------------------

// The path moves to keyword at level: the components of levels 1..level-1 of the old
// path, then keyword (levels 0 and 1: keyword alone, so a data line empties it). The
// whole path holds at most kSosiPathSize-1 characters; a component that does not fit
// is left out.
void vSosiSetKeywordPath(const char *keyword, int level);
// The components of levels from..to (1-based) joined by "."; a missing component adds
// nothing. The result stays valid until the next call.
const char *sSosiKeywordPathPart(int from, int to);
// The whole path ("KURVE.KVALITET.M\xC5LEMETODE").
const char *sSosiKeywordPath();

// ---- Character sets ---------------------------------------------------------------

enum SosiCharset : int {
    kSosiCharsetDosn8 = 0,  // code page 865 letters
    kSosiCharsetNd7 = 1,    // 7-bit: [ \ ] { | } are the Nordic letters
    kSosiCharsetDecm8 = 2,
    kSosiCharsetDecn7 = 3,  // as ND7
    kSosiCharsetAnsi = 4,   // also every name outside the table
    kSosiCharsetIso8859 = 5,  // every ISO8859 part (ISO8859-1, ISO8859-10)
    kSosiCharsetUtf8 = 6,
};

// The code of a "..TEGNSETT" value: leading blanks skipped, the first of DOSN8, ND7,
// DECM8, DECN7, ANSI, ISO8859, UTF-8 that is a prefix of the text; ANSI when none.
int iSosiCharsetCode(const char *name);

// The conversion of a file's lines into ANSI:
//   - DOSN8: code page 865;
//   - ND7, DECN7: [ \ ] { | } become \xC6 \xD8 \xC5 \xE6 \xF8 \xE5;
//   - UTF-8: the whole line;
//   - ISO8859-1 (or ISO8859 alone), ANSI and DECM8: unchanged;
//   - any other ISO8859 part (ISO8859-10 of the Sami letters) and a name outside the
//     table that iconv knows ("LATIN1", "CP1257"): that code page.
// A letter the ANSI page lacks becomes '?' and is counted.
class SosiCharsetDecoder {
public:
    // The set of a table code and the name the file gave it. false (and no conversion)
    // when the name is outside the table and no code page of that name is known.
    bool open(int code, std::string_view name = {});
    int code() const { return code_; }
    // The set as a message names it ("ISO8859-10", "UTF-8", "DOSN8").
    const std::string &name() const { return name_; }
    void convert(std::string &line);
    // Letters replaced by '?' since open().
    size_t lost() const { return decoder_.lost(); }

private:
    int code_ = 4;
    bool named_ = false;  // the decoder converts
    std::string name_{"ANSI"};
    CpNamedDecoder decoder_;
};

// A byte-order mark: the charset it selects and its bytes.
struct SosiBom {
    int charset;
    int length;
    unsigned char bytes[4];
};
// The mark whose bytes begin the line (UTF-8: EF BB BF), or null.
const SosiBom *pSosiBomFind(std::string_view line);
// Removes the mark's bytes from the start of the line.
void vSosiBomStrip(const SosiBom *bom, std::string &line);

// ---- Coordinates -------------------------------------------------------------------

// One coordinate line as read: file units, north first.
struct SosiCoordRecord {
    int64_t north;
    int64_t east;
    int64_t height;
};

// The height of a record whose line gives none (below every height that counts).
inline constexpr int64_t kSosiNoFileHeight = INT64_MIN;

// Why a coordinate line was not read.
enum SosiCoordsFault : int {
    kSosiCoordsOk = 0,
    kSosiCoordsNoNumber = 1,    // a number is missing or is no whole number of the file
    kSosiCoordsOutOfRange = 2,  // a number has more digits than 64 bits hold
};

// Reads north and east (and height with withHeight), each after optional blanks: a
// number is an optional "-" and digits, ended by a blank or the line's end. Under a
// height keyword a line that ends (or goes on with point information) after two numbers
// has kSosiNoFileHeight as its height. Blanks after the last number are skipped; *rest
// (when given) is what follows (point information such as "...KP 1"), or null when
// nothing does. 0 (record untouched) when a number is missing, is no number ("nan",
// "12.5", "12-34") or does not fit 64 bits, with the reason in *fault (when given).
int boSosiParseCoords(const char *text, SosiCoordRecord *record, const char **rest,
                      int withHeight, int *fault = nullptr);

// The world point of a record, with the head's origin and the unit in force (for the
// height too, unless a height unit is given: "ENHET-H" or "ENHET-D").
void vSosiScaleToWorld(double origoEast, double origoNorth, double unit,
                       const SosiCoordRecord &record, Point3d *world);
void vSosiScaleToWorld(double origoEast, double origoNorth, double unit, double heightUnit,
                       const SosiCoordRecord &record, Point3d *world);
// The inverse, for writers: file units (not rounded) of a world point; x is east, y
// north, z height.
void vSosiScaleToFile(double origoEast, double origoNorth, double unit, const Point3d &world,
                      Point3d *file);
void vSosiScaleToFile2d(double origoEast, double origoNorth, double unit, const Point2d &world,
                        Point2d *file);

// ---- References --------------------------------------------------------------------

// The island marker: a "(" of a reference text.
inline constexpr int32_t kSosiIslandMarker = 999999999;

// The serials of one surface's or route's references, in order, with a set of those
// already present (a repeat ends a reference text).
struct SosiRefList {
    std::vector<int32_t> items;
    std::unordered_set<int32_t> present;
};

void vSosiRefListClear(SosiRefList &list);
// Appends the serials of one reference text: each ":" followed by a signed integer
// gives that integer (its magnitude with absolute; serials saturate at 32 bits), each
// "(" the island marker unless absolute is set, everything else is passed over. A
// serial already in the list ends the text (the island marker is never compared).
void vSosiRefListAdd(SosiRefList &list, const char *text, int absolute);

// ---- Compound attributes ------------------------------------------------------------

inline constexpr int kSosiGroupElementsMax = 8;

// A compound attribute: its name and the names of its elements in order. flag 1 marks
// definitions the writer joins into one line in versions before 5.0.
struct SosiGroupDef {
    int flag;
    const char *name;
    int count;
    const char *elements[kSosiGroupElementsMax];
};

inline constexpr int kSosiGroupDefs = 32;
// The 32 definitions in order (a name may appear twice; the first wins for reading).
const SosiGroupDef *pSosiGroupTable();
// The first definition with that name, or null.
const SosiGroupDef *pSosiGroupFind(const char *name);

// Copies in into out (emptied first), splitting compound attributes:
//   - an item without a definition is copied;
//   - an item with a definition and a value: the value (leading blanks skipped) is cut
//     at blanks into element values, a quoted text being one element without its
//     quotes; a "*" drops what was gathered of the current element, so a lone "*"
//     leaves it empty; each non-empty element is added by boSosiAddPathAttr with the
//     item's flag; values beyond the definition's elements are dropped;
//   - an item with a definition and no value, withPath 0: the following items whose
//     names begin with "." are added without the dot (until an item without one);
//     withPath 1: the item is dropped and the following items are copied.
void vSosiSplitGroups(const AttributeList *in, AttributeList *out, int withPath);
// Adds element (named "group.element" with withPath and a group, without a second dot
// when element begins with "."; else element alone). 1, or 0 when memory runs out.
int boSosiAddPathAttr(AttributeList *list, const char *group, const char *element,
                      const char *value, int flag, int withPath);
// Adds name at a level: with withPath and level > 2 the name is prefixed by the keyword
// path's levels 2..level-1 and "." (no second dot when name begins with "."); the
// group's own level-1 keyword never enters a name.
void vSosiAddLevelAttr(AttributeList *list, const char *name, int level, const char *value,
                       int flag, int withPath);
