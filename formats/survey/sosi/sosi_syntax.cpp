// SOSI line syntax: keywords, the keyword path, values, character sets, coordinates,
// references and compound attributes.
#include "formats/survey/sosi/sosi_syntax.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "base/codepage.h"
#include "base/str.h"

namespace {

// The bytes are ANSI, so a line must be converted before its keyword is compared. Literals are
// split where a hex escape is followed by D, which would otherwise be read as another hex digit.
// Codes may repeat: kSosiTema has four rows, and sSosiKeywordText gives the first, LTEMA.
const SosiKeywordRow kKeywords[kSosiKeywordRows] = {
    {kSosiNoh, "N\xD8H"},
    {kSosiNod, "N\xD8"
               "D"},
    {kSosiNo, "N\xD8"},
    {kSosiLinje, "LINJE"},
    {kSosiPunkt, "PUNKT"},
    {kSosiFlate, "FLATE"},
    {kSosiRef, "REF"},
    {kSosiTema, "LTEMA"},
    {kSosiTema, "PTEMA"},
    {kSosiTema, "TTEMA"},
    {kSosiTema, "FTEMA"},
    {kSosiKurve, "KURVE"},
    {kSosiBue, "BUE"},
    {kSosiBuep, "BUEP"},
    {kSosiSirkel, "SIRKEL"},
    {kSosiSirkelp, "SIRKELP"},
    {kSosiTekst, "TEKST"},
    {kSosiTrase, "TRASE"},
    {kSosiSverm, "SVERM"},
    {kSosiHoyde, "H\xD8YDE"},
    {kSosiStreng, "STRENG"},
    {kSosiRadius, "RADIUS"},
    {kSosiStorbue, "STORBUE"},
    {kSosiKlotoide, "KLOTOIDE"},
    {kSosiKlotrad1, "KLOTRAD1"},
    {kSosiKlotrad2, "KLOTRAD2"},
    {kSosiKlotpar, "KLOTPAR"},
    {kSosiNivaa, "SOSI-NIV\xC5"},
    {kSosiTegnsett, "TEGNSETT"},
    {kSosiTranspar, "TRANSPAR"},
    {kSosiEnhet, "ENHET"},
    {kSosiNord, "NORD"},
    {kSosiOst, "\xD8ST"},
    {kSosiOrigoNo, "ORIGO-N\xD8"},
    {kSosiHode, "HODE"},
    {kSosiSlutt, "SLUTT"},
    {kSosiKoordsys, "KOORDSYS"},
    {kSosiVertDatum, "VERT-DATUM"},
    {kSosiOmraade, "OMR\xC5"
                   "DE"},
    {kSosiMinNo, "MIN-N\xD8"},
    {kSosiMaxNo, "MAX-N\xD8"},
    {kSosiSymbol, "SYMBOL"},
    {kSosiProdusent, "PRODUSENT"},
    {kSosiKvalitet, "KVALITET"},
    {kSosiVersjon, "SOSI-VERSJON"},
};

// Nordic letters of the 7-bit sets, in the order [ \ ] { | }.
constexpr char kSevenBit[] = "[\\]{|}";
// Position for position the partner of kSevenBit: the backslash at index 1 becomes 0xD8, the
// letter Ø. Both strings must keep the same length and order.
constexpr char kSevenBitAnsi[] = "\xC6\xD8\xC5\xE6\xF8\xE5";

// The index is the character set code that iSosiCharsetCode returns, so the order must follow the
// kSosiCharset constants.
const char *const kCharsetNames[] = {"DOSN8", "ND7", "DECM8", "DECN7", "ANSI", "ISO8859", "UTF-8"};

// The length says how many of the four bytes count; the last one here is filling.
const SosiBom kBoms[] = {{kSosiCharsetUtf8, 3, {0xEF, 0xBB, 0xBF, 0}}};

// The terminating NUL is not a blank, so loops that skip blanks stop at the end of a text.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// ---- Keyword path ------------------------------------------------------------------
// The path text and where each component ends in it, so that moving to a level cuts
// the text in one step.
struct KeywordPath {
    std::string text;
    std::vector<size_t> ends;  // ends[i]: end of component i (level i + 1)
    std::string part;          // the last sSosiKeywordPathPart result
};

// One path per thread: a file is parsed within one call on its caller's thread, and
// contexts on other threads parse files of their own at the same time.
KeywordPath &path() {
    thread_local KeywordPath p;
    return p;
}

// Saturating accumulation of decimal digits.
int64_t addDigit(int64_t value, int digit) {
    // The limit is tested before the multiplication, as signed overflow would be undefined. A
    // value that has reached the maximum stays there for all further digits.
    constexpr int64_t kMax = INT64_MAX;
    if (value > (kMax - digit) / 10) return kMax;
    return value * 10 + digit;
}

// A signed integer at p (optional "-", digits), saturated to 32 bits; p moves behind
// it. false when no digit follows.
bool readSerial(const char *&p, int32_t *out) {
    // Works on a copy of the cursor, so p stays where it was when no number is found and the
    // caller goes on from there.
    const char *q = p;
    bool negative = false;
    if (*q == '-' || *q == '+') negative = *q++ == '-';
    if (*q < '0' || *q > '9') return false;
    int64_t v = 0;
    while (*q >= '0' && *q <= '9') v = addDigit(v, *q++ - '0');
    // The negative limit is one larger, so -99999999999 becomes INT32_MIN and 99999999999 becomes
    // INT32_MAX. The sum is made in 64 bits because it does not fit in 32.
    if (v > INT32_MAX) v = negative ? static_cast<int64_t>(INT32_MAX) + 1 : INT32_MAX;
    *out = static_cast<int32_t>(negative ? -v : v);
    p = q;
    return true;
}

// One blank-separated token of a value: a token that opens with a double quote or an
// apostrophe runs to the same closing quote (or the end) and loses its quotes; a
// doubled quote inside stands for one. The cursor moves behind the token; false when
// only blanks remain.
bool nextToken(const char *&p, std::string &token, bool *quoted = nullptr) {
    token.clear();
    while (isBlank(*p)) ++p;
    if (!*p) return false;
    if (quoted) *quoted = false;
    // A quote counts as an opening one at the start of a token; further in, it is an ordinary
    // character.
    if (*p == '"' || *p == '\'') {
        const char quote = *p++;
        for (; *p; ++p) {
            if (*p == quote) {
                // For 'a''b' the second apostrophe is followed by a third, so one is skipped and
                // one kept, giving a'b. A single one ends the token.
                if (p[1] != quote) break;
                ++p;
            }
            token += *p;
        }
        // In a token that was not closed, p stands on the NUL and must not move past it. Text
        // directly behind a closing quote becomes the next token.
        if (*p == quote) ++p;
        if (quoted) *quoted = true;
        return true;
    }
    while (*p && !isBlank(*p)) token += *p++;
    return true;
}

}  // namespace

// ---- Keywords -----------------------------------------------------------------------

const SosiKeywordRow *pSosiKeywordTable() {
    return kKeywords;
}

int iSosiKeywordCode(const char *keyword) {
    if (!keyword || !*keyword) return kSosiUnknown;
    for (const SosiKeywordRow &row : kKeywords) {
        // Comparing the first letter spares most strcmp calls. The match is exact, upper and lower
        // case included.
        if (row.keyword[0] == keyword[0] && strcmp(row.keyword, keyword) == 0) return row.code;
    }
    return kSosiUnknown;
}

// An unknown code gives an empty text, not null.
const char *sSosiKeywordText(int code) {
    for (const SosiKeywordRow &row : kKeywords) {
        if (row.code == code) return row.keyword;
    }
    return "";
}

// Returns a place in the caller's line, as it stands there with its quotes and blanks, so it lives
// as long as the line. For "..REF :5 :6" it is ":5 :6".
const char *sSosiLineValueStart(const char *line) {
    if (!line) return "";
    const char *p = line;
    // A line without a leading dot has no keyword, so its value counts as empty: the result points
    // at the terminating NUL.
    if (*p != '.') return p + strlen(p);
    int level = 0;
    while (*p == '.') ++p, ++level;
    // Two dots and a blank is the short form without a keyword, as in ".. (:3)". Skipping a word
    // here would lose the first reference.
    if (level == 2 && isBlank(*p)) {
        while (isBlank(*p)) ++p;
        return p;
    }
    while (*p && !isBlank(*p)) ++p;
    while (isBlank(*p)) ++p;
    return p;
}

// The level is the number of leading dots: 0 for a line without any, -1 for a comment. Apart from
// its results the call moves the keyword path of the thread, on which sSosiKeywordPathPart and
// vSosiAddLevelAttr depend, so lines must be parsed in file order.
int iSosiParseLine(std::string_view line, int *level, std::string &keyword, std::string &value) {
    int lv = 0;
    int code = kSosiUnknown;
    keyword.clear();
    value.clear();
    size_t i = 0;
    const size_t n = line.size();
    if (n > 0 && line[0] == '.') {
        while (i < n && line[i] == '.') {
            ++i;
            if (lv < INT32_MAX) ++lv;
        }
        // Here no keyword follows the dots. If the text does not look like references either,
        // keyword and value stay empty and the code stays kSosiUnknown.
        if (lv == 2 && i < n && isBlank(line[i])) {
            while (i < n && isBlank(line[i])) ++i;
            // ".. (:3)" continues the references with an island.
            if (i < n && (line[i] == ':' || line[i] == '(')) {
                // The keyword is filled in so that callers and the keyword path see an ordinary
                // REF line.
                keyword = "REF";
                value.assign(line.substr(i));
                code = kSosiRef;
            }
        } else {
            const size_t start = i;
            while (i < n && !isBlank(line[i])) ++i;
            keyword.assign(line.substr(start, i - start));
            while (i < n && isBlank(line[i])) ++i;
            vSosiNormaliseValue(line.substr(i), value);
            code = iSosiKeywordCode(keyword.c_str());
        }
    } else {
        while (i < n && isBlank(line[i])) ++i;
        if (i < n && line[i] == '!') {
            if (level) *level = -1;
            // Leaves before the path is set: a comment between two lines does not disturb the path
            // of the lines that follow.
            return kSosiComment;
        }
    }
    if (level) *level = lv;
    vSosiSetKeywordPath(keyword.c_str(), lv);
    return code;
}

// Reduces a value to its tokens with one blank between them. A value of one token loses its
// quotes; with several, a token that holds a blank is quoted again so that its limits stay
// visible.
void vSosiNormaliseValue(std::string_view text, std::string &out) {
    out.clear();
    // The value is taken as a terminated text: a NUL byte ends it, as it ends a line.
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    if (text.find_first_of("\"'") == std::string_view::npos) {
        // Without quotes the tokens are the runs of other than blanks, and none holds a
        // blank: they are joined by single blanks as they stand.
        bool gap = false;
        for (const char c : text) {
            if (isBlank(c)) {
                // A blank is remembered and written when the next character comes. So blanks at
                // the start and at the end leave nothing, and a run of them leaves one.
                gap = !out.empty();
                continue;
            }
            if (gap) out += ' ';
            gap = false;
            out += c;
        }
        return;
    }
    // nextToken reads up to a NUL, which a string_view does not promise.
    const std::string owned(text);
    const char *p = owned.c_str();
    std::string token;
    int count = 0;
    // Looks ahead with a cursor of its own, and no further than two tokens, because only one or
    // more than one matters below.
    for (const char *q = p; count < 2 && nextToken(q, token);) ++count;
    bool first = true;
    while (nextToken(p, token)) {
        if (!first) out += ' ';
        first = false;
        // The value "Nord Vei" in quotes comes out bare, while "Nord Vei" 5 keeps the quotes, or
        // it would read as three tokens.
        if (count < 2 || token.find(' ') == std::string::npos) {
            out += token;
            continue;
        }
        const bool dq = token.find('"') != std::string::npos;
        const bool ap = token.find('\'') != std::string::npos;
        // Takes the kind of quote that the token does not hold. If it holds both, the double quote
        // is used and those inside are doubled, the form that nextToken undoes.
        const char quote = dq && !ap ? '\'' : '"';
        out += quote;
        for (char c : token) {
            if (c == quote) out += quote;
            out += c;
        }
        out += quote;
    }
}

// Prepares a raw line in place: tabs outside quotes become blanks, a comment at the end is cut off
// and trailing blanks go. A line that is a comment as a whole stays untouched.
void vSosiCleanLine(std::string &line) {
    size_t i = 0;
    const size_t n = line.size();
    while (i < n && isBlank(line[i])) ++i;
    if (i < n && line[i] == '!') return;
    // Most lines (coordinates, plain keywords) hold no tab, quote or "!": only their
    // trailing blanks go.
    static const auto stops = [] {
        std::array<bool, 256> table{};
        // The index is an unsigned char, because the Nordic letters are above 127 and could give a
        // negative index as plain char.
        for (unsigned char c : {'\t', '"', '\'', '!'}) table[c] = true;
        return table;
    }();
    for (i = 0; i < n && !stops[static_cast<unsigned char>(line[i])];) ++i;
    if (i == n) {
        while (!line.empty() && isBlank(line.back())) line.pop_back();
        return;
    }
    for (i = 0; i < n; ++i) {
        char &c = line[i];
        // Testing for a blank is enough: a tab before this character has already been replaced in
        // an earlier step of the loop.
        const bool wordStart = i == 0 || line[i - 1] == ' ';
        if (c == '\t') {
            c = ' ';
        } else if (wordStart && (c == '"' || c == '\'')) {
            const char quote = c;
            // Steps over the quoted text so that tabs and exclamation marks in it survive. The
            // loop stays on the closing quote, or runs to the end when there is none.
            for (++i; i < n; ++i) {
                if (line[i] != quote) continue;
                if (i + 1 < n && line[i + 1] == quote) {
                    ++i;
                    continue;
                }
                break;
            }
        } else if (wordStart && c == '!') {
            // An exclamation mark starts a comment at the beginning of a word; "a!b" is left
            // whole.
            line.resize(i);
            break;
        }
    }
    while (!line.empty() && isBlank(line.back())) line.pop_back();
}

// ---- Keyword path --------------------------------------------------------------------

void vSosiSetKeywordPath(const char *keyword, int level) {
    // Replaces everything from the given level down. After KURVE.KVALITET.X, the keyword REF on
    // level 2 keeps one component and gives KURVE.REF.
    KeywordPath &kp = path();
    size_t keep = level > 1 ? static_cast<size_t>(level - 1) : 0;
    // When levels are skipped, the keyword is attached to the deepest component there is, so the
    // path has no gaps.
    if (keep > kp.ends.size()) keep = kp.ends.size();
    kp.ends.resize(keep);
    // The end of the last kept component is also the new length of the text. text and ends must be
    // cut together, as each end is an offset into the text.
    kp.text.resize(keep ? kp.ends.back() : 0);
    const size_t n = keyword ? strlen(keyword) : 0;
    const size_t need = n + (kp.ends.empty() ? 0 : 1);
    // A keyword that would make the path longer than kSosiPathSize - 1 characters is left out
    // whole; the path then stays at its parent.
    if (kp.text.size() + need > static_cast<size_t>(kSosiPathSize - 1)) return;
    if (!kp.ends.empty()) kp.text += '.';
    kp.text.append(keyword ? keyword : "", n);
    kp.ends.push_back(kp.text.size());
}

// Levels count from 1 and both limits are included; levels that the path does not have are left
// out. The result lives in the path of the thread and is overwritten by the next call there.
const char *sSosiKeywordPathPart(int from, int to) {
    KeywordPath &kp = path();
    kp.part.clear();
    if (from < 1) from = 1;
    const int count = static_cast<int>(kp.ends.size());
    for (int level = from; level <= to && level <= count; ++level) {
        // One behind the previous end, to step over the dot. In KURVE.KVALITET.X the ends are 5,
        // 14 and 16, so level 2 begins at 6 and has 8 characters.
        const size_t begin = level == 1 ? 0 : kp.ends[level - 2] + 1;
        if (!kp.part.empty()) kp.part += '.';
        kp.part.append(kp.text, begin, kp.ends[level - 1] - begin);
    }
    return kp.part.c_str();
}

const char *sSosiKeywordPath() {
    // Points into the path itself, so it must be copied if it is needed after the next line is
    // parsed on this thread.
    return path().text.c_str();
}

// ---- Character sets ---------------------------------------------------------------

int iSosiCharsetCode(const char *name) {
    const char *p = name ? name : "";
    while (isBlank(*p)) ++p;
    for (int code = 0; code < static_cast<int>(std::size(kCharsetNames)); ++code) {
        const size_t n = strlen(kCharsetNames[code]);
        if (strncmp(p, kCharsetNames[code], n) == 0) return code;
    }
    return kSosiCharsetAnsi;
}

// Chooses between three ways for convert: a code page through decoder_, the small table of the
// 7-bit sets, or no change. It returns false when the name leads to no page; lines then pass
// unchanged.
bool SosiCharsetDecoder::open(int code, std::string_view name) {
    code_ = code;
    named_ = false;
    while (!name.empty() && isBlank(name.front())) name.remove_prefix(1);
    while (!name.empty() && isBlank(name.back())) name.remove_suffix(1);
    // Sets named_, which is what makes convert use the decoder, and starts the count of lost
    // characters afresh for the new page.
    const auto use = [&](const char *page, const char *shown) {
        named_ = decoder_.open(page);
        decoder_.resetLost();
        name_ = shown;
        return named_;
    };
    switch (code) {
    case kSosiCharsetDosn8:
        return use("865", "DOSN8");
    case kSosiCharsetUtf8:
        return use("UTF-8", "UTF-8");
    case kSosiCharsetNd7:
        // No page is opened for the 7-bit sets: convert exchanges their six letters itself by
        // code_.
        name_ = "ND7";
        return true;
    case kSosiCharsetDecn7:
        name_ = "DECN7";
        return true;
    case kSosiCharsetDecm8:
        // Opens no page and is not one of the 7-bit sets, so convert leaves its lines as they are.
        name_ = "DECM8";
        return true;
    case kSosiCharsetIso8859:
        // ISO8859-1 is the ANSI page for every letter; the other parts are pages of
        // their own.
        if (name == "ISO8859" || name == "ISO8859-1") {
            name_ = "ISO8859-1";
            return true;
        }
        break;
    default:
        if (name.empty() || name == "ANSI") {
            code_ = kSosiCharsetAnsi;
            name_ = "ANSI";
            return true;
        }
        // The code falls back to ANSI before the name is tried as a page, so that convert has a
        // defined way even if that fails.
        code_ = kSosiCharsetAnsi;
        break;
    }
    const std::string page(name);
    if (use(page.c_str(), page.c_str())) return true;
    name_ = "ANSI";
    return false;
}

void SosiCharsetDecoder::convert(std::string &line) {
    if (named_) {
        line = decoder_.toAnsi(line);
        return;
    }
    if (code_ == kSosiCharsetNd7 || code_ == kSosiCharsetDecn7) {
        for (char &c : line) {
            // strchr also finds the terminating NUL of the table, so a NUL byte in the line would
            // match without the test of c.
            if (const char *at = strchr(kSevenBit, c); at && c) c = kSevenBitAnsi[at - kSevenBit];
        }
    }
}

const SosiBom *pSosiBomFind(std::string_view line) {
    for (const SosiBom &bom : kBoms) {
        const std::string_view bytes(reinterpret_cast<const char *>(bom.bytes), static_cast<size_t>(bom.length));
        // substr shortens itself to the line, so a line with fewer bytes than the mark simply does
        // not match.
        if (line.substr(0, bytes.size()) == bytes) return &bom;
    }
    return nullptr;
}

// Trusts that bom came from pSosiBomFind for this same line: the length is checked, the bytes are
// not compared again.
void vSosiBomStrip(const SosiBom *bom, std::string &line) {
    if (!bom || line.size() < static_cast<size_t>(bom->length)) return;
    line.erase(0, static_cast<size_t>(bom->length));
}

// ---- Coordinates -------------------------------------------------------------------

int boSosiParseCoords(const char *text, SosiCoordRecord *record, const char **rest,
                      int withHeight, int *fault) {
    int dummy = 0;
    // Lets the code below write the reason without asking each time whether the caller wants it.
    if (!fault) fault = &dummy;
    *fault = kSosiCoordsNoNumber;
    if (!text || !record) return 0;
    // The height starts as kSosiNoFileHeight, which therefore stays when none is asked for or none
    // is given.
    int64_t values[3] = {0, 0, kSosiNoFileHeight};
    const char *p = text;
    const int n = withHeight ? 3 : 2;
    for (int i = 0; i < n; ++i) {
        while (isBlank(*p)) ++p;
        // A height line whose height is absent (the line ends, or point information
        // follows) is a vertex without one.
        if (i == 2 && (!*p || (p[0] == '.' && p[1] == '.'))) break;
        bool negative = false;
        if (*p == '-') {
            negative = true;
            ++p;
        }
        if (*p < '0' || *p > '9') return 0;
        int64_t v = 0;
        bool tooLong = false;
        while (*p >= '0' && *p <= '9') {
            const int digit = *p++ - '0';
            // The digits are read on after an overflow, so that the check behind the number still
            // happens: a long number with letters attached is reported as no number, not as out of
            // range.
            if (v > (INT64_MAX - digit) / 10) tooLong = true;
            if (!tooLong) v = v * 10 + digit;
        }
        // A number ends at a blank, the line's end or point information right after it
        // ("200...KP 1"): "12-34", "5.5" and "12abc" are no numbers of the file.
        if (*p && !isBlank(*p) && !(p[0] == '.' && p[1] == '.')) return 0;
        if (tooLong) {
            *fault = kSosiCoordsOutOfRange;
            return 0;
        }
        values[i] = negative ? -v : v;
    }
    while (isBlank(*p)) ++p;
    record->north = values[0];
    record->east = values[1];
    record->height = values[2];
    // What follows the numbers is handed over for point information, null when the line ends. For
    // "100 200 300" without height it points at "300".
    if (rest) *rest = *p ? p : nullptr;
    *fault = kSosiCoordsOk;
    return 1;
}

// For files with one unit: heights are scaled by the same factor as the plane coordinates.
void vSosiScaleToWorld(double origoEast, double origoNorth, double unit,
                       const SosiCoordRecord &record, Point3d *world) {
    vSosiScaleToWorld(origoEast, origoNorth, unit, unit, record, world);
}

void vSosiScaleToWorld(double origoEast, double origoNorth, double unit, double heightUnit,
                       const SosiCoordRecord &record, Point3d *world) {
    // The file gives north before east, while x is east. With a unit of 0.01 and an origin of
    // 500000, an east of 12345 becomes 500123.45.
    world->x = static_cast<double>(record.east) * unit + origoEast;
    world->y = static_cast<double>(record.north) * unit + origoNorth;
    // Heights have no origin. The marker kSosiNoFileHeight is scaled like any number, so a missing
    // height has to be recognised in the record.
    world->z = static_cast<double>(record.height) * heightUnit;
}

// The reverse of the version with one unit. The unit must not be zero, and the results are not
// rounded to whole file units.
void vSosiScaleToFile(double origoEast, double origoNorth, double unit, const Point3d &world,
                      Point3d *file) {
    file->x = (world.x - origoEast) / unit;
    file->y = (world.y - origoNorth) / unit;
    file->z = world.z / unit;
}

void vSosiScaleToFile2d(double origoEast, double origoNorth, double unit, const Point2d &world,
                        Point2d *file) {
    file->x = (world.x - origoEast) / unit;
    file->y = (world.y - origoNorth) / unit;
}

// ---- References --------------------------------------------------------------------

void vSosiRefListClear(SosiRefList &list) {
    list.items.clear();
    // Clearing a set costs its bucket count, which one long list leaves large: every
    // later group would pay it.
    if (list.present.bucket_count() > 64) {
        // Swapping with a new set gives the buckets back, which clear would keep.
        std::unordered_set<int32_t>().swap(list.present);
    } else if (!list.present.empty()) {
        list.present.clear();
    }
}

// Adds to the list, so a reference list over several lines is read by several calls. ":5 :-6 (:7)"
// gives 5, -6, the island marker and 7; in absolute mode it gives 5, 6, 7.
void vSosiRefListAdd(SosiRefList &list, const char *text, int absolute) {
    if (!text) return;
    for (const char *p = text; *p;) {
        if (*p == '(') {
            if (!absolute) list.items.push_back(kSosiIslandMarker);
            ++p;
            continue;
        }
        if (*p != ':') {
            ++p;
            continue;
        }
        ++p;
        int32_t serial = 0;
        // A colon without a number is passed over. The cursor is already behind it, so the loop
        // moves on.
        if (!readSerial(p, &serial)) continue;
        if (absolute && serial < 0) serial = serial == INT32_MIN ? INT32_MAX : -serial;
        // A serial that is already in the list ends the reading of this text: ":5 :6 :5 :7" leaves
        // 5 and 6. Signs count, so 5 and -5 are different entries unless absolute is set.
        if (!list.present.insert(serial).second) return;
        list.items.push_back(serial);
    }
}

// ---- Compound attributes ------------------------------------------------------------

namespace {

// The elements stand in the order of the values: KVALITET with "82 200" means MÅLEMETODE 82 and
// NØYAKTIGHET 200. Some names have two rows, such as B_REF; pSosiGroupFind gives the first, so the
// order of the rows matters.
const SosiGroupDef kGroups[kSosiGroupDefs] = {
    {1, "KVALITET", 6, {"M\xC5LEMETODE", "N\xD8YAKTIGHET", "SYNBARHET", "H-M\xC5LEMETODE", "H-N\xD8YAKTIGHET", "MAX-AVVIK"}},
    {1, "TID", 8, {"\xC5R", "M\xC5NED", "DAG", "TIME", "MINUTT", "SEKUND", "MSEK", "PSEK"}},
    {1, "GID", 4, {"GNR", "BNR", "FNR", "SNR"}},
    {1, "BID", 2, {"BYGGNR", "L\xD8PENR"}},
    {1, "B_REF", 2, {"REF_TYPE", "REF_NR"}},
    {1, "B_REF", 2, {"KAI_TYPE", "KAI_DYBDE"}},
    {1, "JSVID", 2, {"JSVSAK", "JSVGRLNR"}},
    {1, "SKRETS", 2, {"SKRETSNR", "SKRETSNAVN"}},
    {1, "KBISPE", 2, {"KBISPENR", "KBISPENAVN"}},
    {1, "GKRETS", 2, {"GKRETSNR", "GKRETSNAVN"}},
    {1, "KPRESTE", 2, {"KPRESTENR", "KPRESTENAVN"}},
    {1, "KPRESTE", 2, {"KSOGNNR", "KSOGNNAVN"}},
    {1, "VKRETS", 2, {"VKRETSNR", "VKRETSNAVN"}},
    {1, "POST", 2, {"POSTNR", "POSTNAVN"}},
    {1, "FMDATO", 2, {"ETABLERT", "BEREGNET"}},
    {1, "FMIDNY", 4, {"FMKOMM", "FMINST", "FMNUMMER", "INDIKATOR"}},
    {1, "FMSIGN", 2, {"SIGNTYPE", "SIGNH"}},
    {1, "FMSTATUS", 2, {"STAT_DATO", "STAT"}},
    {1, "FMTYPE", 5, {"BOLTTYPE", "MATERIALE", "FMDIM", "UNDERLAG", "GRAVERT"}},
    {1, "FMID", 4, {"FMKOMM", "PTYPE", "FMINST", "FMNR"}},
    {1, "VNR", 3, {"VEGKATEGORI", "VEGSTATUS", "VEGNUMMER"}},
    {0, "UTNYTT", 3, {"UTNTYP", "UTNTALL", "UTNTALL_MIN"}},
    {1, "MATRIKKELNUMMER", 5, {"KOMM", "GNR", "BNR", "FNR", "SNR"}},
    {0, "NASJONALAREALPLANID", 2, {"KOMM", "PLANID"}},
    {1, "REGISTRERINGSVERSJON", 3, {"PRODUKT", "VERSJON", "UNDERTYPE"}},
    {1, "VPA", 3, {"HOVEDPARSELL", "METER-FRA", "METER-TIL"}},
    {0, "H\xD8YDEFRAPLANBEST", 2, {"REGULERTH\xD8YDE", "H\xD8YDE-REF"}},
    {1, "IDENTIFIKASJON", 3, {"LOKALID", "NAVNEROM", "VERSJONID"}},
    {1, "LEDN_EIER", 3, {"LEDN_EIERTYPE", "LEDN_EIERNAVN", "LEDN_EIERANDEL"}},
    {1, "VREF", 3, {"NVDB_VEGKATEGORI", "NVDB_VEGSTATUS", "VEGNUMMER"}},
    {1, "VERTIKALUTSTREKNING", 2, {"VERTIKALH\xD8YDE", "N\xD8YAKTIGHETVERTIKALH\xD8YDE"}},
    {1, "VERTIKALUTSTREKNING", 2, {"SEILINGSH\xD8YDE", "N\xD8YAKTIGHETFRISEILH\xD8YDE"}},
};

}  // namespace

const SosiGroupDef *pSosiGroupTable() {
    return kGroups;
}

const SosiGroupDef *pSosiGroupFind(const char *name) {
    if (!name || !*name) return nullptr;
    for (const SosiGroupDef &def : kGroups) {
        if (strcmp(def.name, name) == 0) return &def;
    }
    return nullptr;
}

// With paths the name becomes group and element, as in GID.GNR. An element that brings its own
// leading dot gets no second one.
int boSosiAddPathAttr(AttributeList *list, const char *group, const char *element,
                      const char *value, int flag, int withPath) {
    if (!list || !element) return 0;
    if (!withPath || !group || !*group) return boAttrListAdd(list, element, value, flag);
    std::string name = group;
    if (element[0] != '.') name += '.';
    name += element;
    return boAttrListAdd(list, name.c_str(), value, flag);
}

void vSosiAddLevelAttr(AttributeList *list, const char *name, int level, const char *value,
                       int flag, int withPath) {
    if (!list || !name) return;
    if (!withPath || level <= 2) {
        boAttrListAdd(list, name, value, flag);
        return;
    }
    // The parents come from the current keyword path, so this must be called before another line
    // is parsed. For X on level 3 under KURVE.KVALITET the name is KVALITET.X; the group keyword
    // on level 1 is left out.
    std::string full = sSosiKeywordPathPart(2, level - 1);
    if (name[0] != '.') full += '.';
    full += name;
    boAttrListAdd(list, full.c_str(), value, flag);
}

// Replaces each compound attribute by its elements and copies the others in their order. The two
// lists must be different ones, since out is emptied before in is read.
void vSosiSplitGroups(const AttributeList *in, AttributeList *out, int withPath) {
    if (!out) return;
    vAttrListClear(out);
    if (!in) return;
    const int count = iAttrListCount(in);
    std::string element;
    std::string token;
    for (int i = 0; i < count; ++i) {
        const char *name = sAttrListGetName(in, i);
        const char *value = sAttrListGetValue(in, i);
        const int flag = iAttrListGetFlag(in, i);
        const SosiGroupDef *def = pSosiGroupFind(name);
        if (!def) {
            boAttrListAdd(out, name, value, flag);
            continue;
        }
        while (isBlank(*value)) ++value;
        if (*value) {
            const char *p = value;
            int index = 0;
            bool quoted = false;
            // Values beyond the number of elements in the table are dropped.
            while (index < def->count && nextToken(p, token, &quoted)) {
                element.clear();
                if (quoted) {
                    element = token;
                } else {
                    for (char c : token) {
                        if (c == '*') {
                            // Everything up to the last asterisk of an unquoted value is
                            // discarded: "12*34" gives 34, and a lone asterisk gives nothing.
                            // Quoted values keep theirs.
                            element.clear();
                        } else {
                            element += c;
                        }
                    }
                }
                if (!element.empty()) {
                    boSosiAddPathAttr(out, name, def->elements[index], element.c_str(), flag,
                                      withPath);
                }
                // Counts also when the value was empty, so the later ones stay with their
                // elements: "* 200" for KVALITET gives just NØYAKTIGHET 200.
                ++index;
            }
            continue;
        }
        // The elements follow as lines of their own, named with a leading dot.
        while (i + 1 < count && sAttrListGetName(in, i + 1)[0] == '.') {
            // Moves the index of the outer loop, so that these lines are not copied a second time
            // as attributes of their own.
            ++i;
            const char *sub = sAttrListGetName(in, i);
            boAttrListAdd(out, withPath ? sub : sub + 1, sAttrListGetValue(in, i),
                          iAttrListGetFlag(in, i));
        }
    }
}
