// Quadri attribute records: value slots, the decoding of every known chain-record code,
// the quality code and the attribute sequence of an object.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "base/num.h"
#include "base/str.h"
#include "core/attrlist.h"
#include "formats/survey/quadri/quadri.h"

namespace {

// Turns the chained records behind a survey object into name and value texts, held in slot lists.
// A chain walk hands each record to Decoder::record, which reads its body, runs two field tables
// and a switch, and stores the results through put. The list is either the reader's own, which
// grows as names turn up, or a selection, whose slots are named beforehand and only filled.
// boQuadriFileNextAttr decodes into the own list and gives out one attribute per call, while
// vQuadriPrepareSelection fills a selection in one go. Both clear qualitySeen before decoding an
// object's chain, so that the last vertex can supply a quality the chain lacks.
constexpr size_t kValueMax = kAttrValueSize - 1;

// Bytes of the body of each code the decoding knows (0: none is read); -1 unknown.
int bodySize(int32_t code) {
    switch (code) {
    case 1: case 7: case 14: case 18: case 20: case 23: case 26: case 37: case 53: case 77:
    case 89: case 98: case 99: case 102: case 103: case 108: case 113: case 115: case 116:
        return 4;
    case 4: return 28;
    case 19: return 28;
    case 24: return 16;
    case 25: return 24;
    case 28: case 66: case 90: case 107: case 200: case 201: case 208: case 212: return 8;
    case 31: case 43: return 0;
    case 65: return 28;
    case 76: return 32;
    case 78: case 79: case 104: case 105: case 111: case 112: return 80;
    case 83: return 24;
    case 84: return 32;
    case 100: case 106: case 110: return 20;
    case 114: return 12;
    case 133: return 84;
    case 198: return 24;
    case 199: return 12;
    case 202: return 16;
    case 203: case 204: return 88;
    case 205: return 28;
    case 369: return 52;
    default: return -1;
    }
}

// The attributes that are one int of a body written as the value: code, name, offset.
// (A code may give several, and other attributes besides.)
struct IntField {
    int32_t code;
    const char *name;
    int offset;
};
// Decoder::record scans the whole table for each record and stores matches in table order, which
// is also the order of new slots in the own list. Zero and negative values are stored too; codes
// that leave them out are handled in the switch instead.
constexpr IntField kIntFields[] = {
    {7, "gen_egenskap", 0}, {18, "S_FCODE", 0},    {20, "POST", 0},      {23, "KOMM", 0},
    {26, "BYGGTYP", 0},     {37, "GLATT", 0},      {53, "GATE", 0},      {66, "UBYGTYP", 0},
    {77, "VANNBR", 0},      {83, "KOORDSYS", 0},   {98, "AREALST", 0},   {99, "SAKSNR", 0},
    {102, "GENRESTR", 0},   {103, "IKRAFT", 0},    {107, "OPLAREAL", 0}, {108, "OPLRESTR", 0},
    {113, "REGFORM", 0},    {115, "VERTNIV", 0},   {116, "VIKTIG", 0},   {199, "BYGGVERK", 4},
    {199, "AVKJ", 8},       {200, "TEMATYPE", 4},  {201, "AVGJDATO", 4}, {202, "SAKSTYPE", 4},
    {202, "SAKSOMF", 8},    {202, "BEHSTAT", 12},  {205, "TILTAKNR", 4}, {205, "PBTILTAK", 8},
    {205, "VEDTAK", 12},    {205, "LOVDISP", 20},  {205, "KARTREG", 24}, {208, "REGMETOD", 4},
    {212, "BYGGNR", 4},
};

// The attributes that are a text of a body: code, name, offset, length, and whether
// the text is appended to what the slot holds.
struct TextField {
    int32_t code;
    const char *name;
    int offset;
    int length;
    bool append;
};
// Code 104 replaces LOVREF and 105 extends it, so a 104 that comes after a 105 in the chain
// discards the earlier text. Codes 111 and 112 both extend PLANNAVN, which works because a slot
// starts empty for each decoding.
constexpr TextField kTextFields[] = {
    {83, "KARTID", 4, 20, false},    {104, "LOVREF", 0, 80, false},  {105, "LOVREF", 0, 80, true},
    {106, "OMRNAVN", 0, 20, false},  {111, "PLANNAVN", 0, 80, true}, {112, "PLANNAVN", 0, 80, true},
    {198, "PLANID", 4, 20, false},   {203, "BESKRIV", 4, 80, false}, {204, "BESKRIV_PLANSAK", 4, 80, false},
    {369, "FILEREF", 8, 44, false},
};

std::string num(int32_t v) {
    return std::to_string(v);
}

// n bytes of a fixed field up to a NUL, trailing blanks removed.
std::string fixedText(const unsigned char *p, int n) {
    int len = 0;
    while (len < n && p[len] != 0) ++len;
    while (len > 0 && p[len - 1] == ' ') --len;
    return std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(len));
}

// A text built from single bytes ends at its first NUL, as such a text always did.
std::string untilNul(std::string s) {
    const size_t at = s.find('\0');
    if (at != std::string::npos) s.resize(at);
    return s;
}

// "%.3f" of a finite value, built in a buffer that holds any double; "" otherwise.
std::string fixed3(double v) {
    if (!std::isfinite(v)) return "";
    // The largest double has 309 digits before the point; with a sign, the point and three
    // decimals that makes 314 characters, so 400 is enough.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : "";
}

// A decimal text read as a real number in the C locale: leading blanks, a sign, the
// number; 0 when there is none.
double parseReal(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // std::from_chars accepts neither leading blanks nor a plus sign, so both have to go before
    // the call.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && std::isfinite(v) ? v : 0;
}

// The decimal integer of characters first..last of a name, leading blanks skipped.
int32_t nameNumber(const char *name, int first, int last) {
    char buf[kQuadriNameSize + 1];
    const int n = last - first + 1;
    memcpy(buf, name + first, static_cast<size_t>(n));
    buf[n] = '\0';
    return iNumParseInt(buf, static_cast<const char **>(nullptr));
}

// A short-lived helper for one decoding; it borrows the reader and the list, which must outlive
// it. With select set, a name without a slot is simply not wanted; otherwise a missing slot means
// that the own list is full.
struct Decoder {
    QuadriReader *r;
    QuadriSlotList &list;
    bool select;

    // Stores value under name (replacing, or appended to what the slot holds); the
    // letters of the code page are converted unless raw.
    void put(const char *name, const std::string &value, bool append = false, bool raw = false) {
        std::string *slot = pQuadriSlotFind(list, name, select);
        if (!slot) {
            dropped(name);
            return;
        }
        if (!append) slot->clear();
        const size_t start = slot->size();
        // The value is cut so that the slot never exceeds kValueMax, counting what it already
        // held. With 10 characters of room left, only the first 10 of the new text are added.
        if (start < kValueMax) slot->append(value, 0, kValueMax - start);
        // Conversion begins at start because the text before it was converted when it was stored;
        // converting it again could change its letters.
        if (!raw && slot->size() > start) vQuadriOemToLatin1(slot->data() + start, static_cast<int>(slot->size() - start));
    }

    void dropped(const char *name) {
        // A missing slot is normal for a selection, so only the own list reports it. Remembering
        // the object number keeps the log to one line for an object, however many attributes fail
        // to fit.
        if (select || r->ownFullObject == r->objectNumber) return;
        r->ownFullObject = r->objectNumber;
        vQuadriLog(r, "Quadri: object " + std::to_string(r->objectNumber) + " has more than " +
                          std::to_string(kQuadriOwnSlots) + " attributes; " + name + " and those after it are dropped");
    }

    int32_t i(const unsigned char *b, int at) const { return iQuadriLe32(b + at); }

    void gid(int32_t ekode) {
        const char *name = r->object.name;
        const int32_t a = nameNumber(name, 4, 8);
        const int32_t b = nameNumber(name, 9, 12);
        const int32_t c = nameNumber(name, 13, 16);
        // Only ekode 2 and 3 use the fourth number; -1 makes the tests for d > 0 below fail for
        // the others.
        const int32_t d = ekode == 2 || ekode == 3 ? nameNumber(name, 17, 19) : -1;
        std::string *slot = pQuadriSlotFind(list, "GID", select);
        if (!slot) return;
        slot->clear();
        if (a == 0 || b == 0) return;
        // A zero keeps the place of a missing third number when there is a fourth: 1201, 15, 0 and
        // 3 give "1201 15 0 3", while 1201, 15 and 2 give "1201 15 2".
        std::string text = num(a) + " " + num(b);
        if (c > 0 && d > 0)
            text += " " + num(c) + " " + num(d);
        else if (c > 0)
            text += " " + num(c);
        else if (d > 0)
            text += " 0 " + num(d);
        // The slot is written before put is called, because put may add a slot to the list and
        // move the strings, which would leave this pointer dangling.
        slot->assign(text, 0, kValueMax);
        put("GIDTXT", num(a) + "/" + num(b));
    }

    // The text is leading dots, a name, blanks and a value that ends at an exclamation mark:
    // "..color blue!x" gives COLOR with the value "blue". A text of dots alone gives nothing, and
    // a name without a value gives an empty value.
    void freeAttribute(const unsigned char *b) {
        std::string text = fixedText(b, 80);
        vQuadriOemToLatin1(text.data(), static_cast<int>(text.size()));
        size_t at = text.find_first_not_of('.');
        if (at == std::string::npos) return;
        const size_t blank = text.find(' ', at);
        std::string name = text.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
        for (char &ch : name) {
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        }
        std::string value;
        if (blank != std::string::npos) {
            const size_t start = text.find_first_not_of(' ', blank);
            // Without an exclamation mark, find answers npos; npos minus start is still longer
            // than the rest of the text, and substr cuts it to what is there.
            if (start != std::string::npos) value = text.substr(start, text.find('!', start) - start);
        }
        // The name is empty when a blank follows the dots directly, as in ".. blue".
        if (name.empty()) return;
        const std::string *stored = pQuadriFreeAttrName(r, name);
        if (stored) put(stored->c_str(), value);
    }

    // Reads the 84-byte body of code 133. In the paired attributes an asterisk holds the place of
    // a missing first part, and a missing second part is left off: status values 0 and 2 give "*
    // 2", 3 and 0 give "3", and with neither above zero no attribute is stored.
    void fixedPoint(const unsigned char *b) {
        const std::string sign = fixedText(b + 40, 2);
        std::string id = num(i(b, 80));
        // The number is padded to at least four digits, with the minus sign not counted: 7 becomes
        // "0007" and -12 becomes "-0012". The test lets in at most three digits, so 4 -
        // digits.size() cannot wrap around.
        if (id.size() < 4 || (id[0] == '-' && id.size() < 5)) {
            const bool negative = id[0] == '-';
            std::string digits = negative ? id.substr(1) : id;
            digits.insert(0, 4 - digits.size(), '0');
            id = (negative ? "-" : "") + digits;
        }
        // If byte 38 is NUL, untilNul ends the text there, leaving just the padded number and a
        // blank.
        put("FMIDNY", untilNul(id + " " + std::string(1, static_cast<char>(b[38])) + " " + num(i(b, 4)) + " *"));
        put("PTYPE", untilNul(std::string(1, static_cast<char>(b[36]))));
        if (i(b, 8) > 0 || i(b, 12) > 0) {
            std::string s = i(b, 8) > 0 ? num(i(b, 8)) : "*";
            if (i(b, 12) > 0) s += " " + num(i(b, 12));
            put("FMSTATUS", s);
        }
        const double signNumber = dQuadriLeF64(b + 24);
        const std::string signText = fixed3(signNumber);
        // A NaN fails the comparison and an infinity gives an empty text, so neither counts as a
        // number.
        const bool hasNumber = signNumber >= 0 && !signText.empty();
        if (hasNumber || !sign.empty()) {
            std::string s = sign.empty() ? "*" : sign;
            if (hasNumber) s += " " + signText;
            put("FMSIGN", s);
        }
        put("FMIDGML", fixedText(b + 44, 12));
        put("FMNAVN", fixedText(b + 56, 20));
        if (i(b, 16) > 0 || i(b, 20) > 0) {
            std::string s = i(b, 16) > 0 ? num(i(b, 16)) : "*";
            if (i(b, 20) > 0) s += " " + num(i(b, 20));
            put("FMDATO", s);
        }
        put("FMSREF", untilNul(std::string(reinterpret_cast<const char *>(b + 32), 2)));
        put("FMHREF", untilNul(std::string(reinterpret_cast<const char *>(b + 34), 2)));
    }

    // One record: its attributes into the list. A fault answers kQuadriStepFault.
    int record(int32_t link, int32_t code, bool skipCode18) {
        const int size = bodySize(code);
        if (size <= 0 || (code == 18 && skipCode18)) return kQuadriContinue;
        if (code == 4) {
            // A text object gets no STRENG from its chain; for other objects the text comes from
            // boQuadriReadText, not from the body read below.
            if (r->object.type == kQuadriTypeText) return kQuadriContinue;
            QuadriText t;
            if (!boQuadriReadText(r, r->objectNumber, link, t)) return kQuadriStepFault;
            put("STRENG", t.text);
            return kQuadriContinue;
        }
        unsigned char b[88];
        // The record must fit with its 8 leading bytes before the body is read. The link is
        // widened to 64 bits first, since multiplying a large one by 4 would overflow an int32_t.
        if (!boQuadriLinkFits(r->gdd, link, 8 + size) ||
            !boQuadriRead(r, r->gdd, int64_t{link} * 4 + 8, size, b)) {
            vQuadriFault(r, r->objectNumber, "a record of code " + std::to_string(code) + " does not fit the data file");
            return kQuadriStepFault;
        }
        for (const IntField &f : kIntFields) {
            if (f.code == code) put(f.name, num(i(b, f.offset)));
        }
        for (const TextField &f : kTextFields) {
            if (f.code == code) put(f.name, fixedText(b + f.offset, f.length), f.append);
        }
        switch (code) {
        case 1:
            vQuadriQualityToAttrs(r, list, i(b, 0), select);
            break;
        case 14: {
            const int32_t v = i(b, 0);
            // A date of six digits lacks its century and is given "19": 950312 becomes "19950312",
            // while 20010312 stays as it is.
            put("DATO", v < 999999 ? "19" + num(v) : num(v));
            break;
        }
        case 19:
            // This code stores no attribute. It only marks a surface, and only for a selection on
            // an indexed reader with polygons on, which is one reason why a chain may need
            // decoding when no more values are wanted.
            if (select && r->polygons && r->indexed) vQuadriMarkSurface(r, reinterpret_cast<const char *>(b + 4), 0);
            break;
        case 24: {
            const char *names[] = {"EKODE", "DEKAREAL", "ARKODE"};
            for (int k = 0; k < 3; ++k) {
                // Zero is a real value here and only negatives are left out, unlike code 25 below,
                // where zero is left out as well.
                if (i(b, 4 * k) >= 0) put(names[k], num(i(b, 4 * k)));
            }
            if (i(b, 0) >= 1 && i(b, 0) <= 5) gid(i(b, 0));
            break;
        }
        case 25: {
            const char *names[] = {"ATIL", "ASKOG", "TSKOG", "JORD", "MYR", "IMP"};
            for (int k = 0; k < 6; ++k) {
                if (i(b, 4 * k) > 0) put(names[k], num(i(b, 4 * k)));
            }
            break;
        }
        case 28:
            if (i(b, 0) > 0) put("HREF", num(i(b, 0)));
            if (i(b, 4) > 0) put("HOB", num(i(b, 4)));
            break;
        case 65: {
            put(".VNR", untilNul(std::string{static_cast<char>(b[0]), ' ', static_cast<char>(b[1]), ' '} +
                                 (i(b, 4) > 0 ? num(i(b, 4)) : "*")));
            // The first number counts as present only above zero, the other two from zero up: 0, 1
            // and 250 give "* 1 250".
            put(".VPA", (i(b, 8) > 0 ? num(i(b, 8)) + " " : "* ") + (i(b, 12) >= 0 ? num(i(b, 12)) + " " : "* ") +
                            (i(b, 16) >= 0 ? num(i(b, 16)) : "*"));
            if (b[24] != ' ') put(".VKJORFLT", fixedText(b + 24, 4));
            if (i(b, 20) > 0) put(".VFRADATO", num(i(b, 20)));
            break;
        }
        case 76:
            put("KYSTSYNF", num(i(b, 0)) + " " + fixedText(b + 12, 20));
            put("KYSTREF", fixedText(b + 4, 8));
            break;
        case 78:
            freeAttribute(b);
            break;
        case 79: {
            // Seven characters without a terminator of their own.
            const std::string digits = untilNul(std::string(reinterpret_cast<const char *>(b + 46), 7));
            // The text holds radians and the attribute is in degrees with three decimals: "1.5708"
            // gives "90.000". A text that is no number reads as 0 and gives "0.000".
            const std::string degrees = fixed3(parseReal(digits) / 6.283185307179586 * 360.0);
            if (!degrees.empty()) put("SYMB_ROT", degrees);
            break;
        }
        case 84:
            // The last argument is raw, so this text keeps its bytes without the letter
            // conversion.
            put("GATENAVN", fixedText(b, 32), false, true);
            break;
        case 89:
            put("MEDIUM", untilNul(std::string(1, static_cast<char>(b[0]))));
            break;
        case 90:
            // The names are spelled in Latin-1 bytes. A hex escape takes in all hex digits that
            // follow it, which works here because L and Y are not hex digits; a name with A to F
            // after the escape would need its literal split.
            if (i(b, 0) != 0) put("H-M\xC5LEMETODE", num(i(b, 0)));
            if (i(b, 4) != 0) put("H-N\xD8YAKTIGHET", num(i(b, 4)));
            break;
        case 100: {
            const std::string name = fixedText(b, 20);
            // The name ends before the first caret; without one, find answers npos and substr
            // keeps it whole.
            put("FELTNAVN", name.substr(0, name.find('^')));
            break;
        }
        case 110: {
            const char *names[] = {"PLANID", "PLANBEST", "PLANSTAT", "PLANTYPE"};
            for (int k = 0; k < 4; ++k) {
                if (i(b, 4 * k) > 0) put(names[k], num(i(b, 4 * k)));
            }
            break;
        }
        case 114: {
            put("UTNYTT", num(i(b, 0)) + " " + num(i(b, 4)));
            const std::string area = fixed3(fQuadriLeF32(b + 8));
            if (!area.empty()) put("UTEAREAL", area);
            break;
        }
        case 133:
            fixedPoint(b);
            break;
        default:
            break;
        }
        return kQuadriContinue;
    }
};

// The object's name without trailing blanks, its letters converted.
std::string objectName(const QuadriObject &o) {
    std::string name = fixedText(reinterpret_cast<const unsigned char *>(o.name), kQuadriNameSize);
    vQuadriOemToLatin1(name.data(), static_cast<int>(name.size()));
    return name;
}

void give(const char *name, const std::string &value, char *nameOut, int nameSize, char *valueOut,
          int valueSize) {
    sStrCopyN(nameOut, name, nameSize);
    sStrCopyN(valueOut, value.c_str(), valueSize);
}

// Step 4 and after: the next slot of the own list.
int nextSlot(QuadriReader *r, char *name, int nameSize, char *value, int valueSize) {
    if (r->slotCursor < r->own.used) {
        const QuadriSlot &slot = r->own.slots[static_cast<size_t>(r->slotCursor++)];
        give(slot.name.c_str(), slot.value, name, nameSize, value, valueSize);
        return 1;
    }
    r->slotCursor = 0;
    r->attrStep = 0;
    return 0;
}

// The quality of the object's last vertex, when its chain held none, into the list.
void lastVertexQuality(QuadriReader *r, QuadriSlotList &list, bool selectMode) {
    QuadriVertex v;
    const int32_t last = r->object.lastVertex;
    if (!boQuadriReadSingleVertex(r, last, last, v) || v.extra == 0) return;
    boQuadriWalkChain(r, r->objectNumber, v.extra, [&](int32_t link, int32_t, int32_t code) {
        if (code != 1) return kQuadriContinue;
        unsigned char b[4];
        if (!boQuadriLinkFits(r->gdd, link, 12) || !boQuadriRead(r, r->gdd, int64_t{link} * 4 + 8, 4, b)) {
            vQuadriFault(r, r->objectNumber, "a quality record does not fit the data file");
            return kQuadriStepFault;
        }
        vQuadriQualityToAttrs(r, list, iQuadriLe32(b), selectMode);
        return kQuadriStop;
    });
}

}  // namespace

// The decimal digits of packed are, from the right, two for the method, five for the accuracy and
// two for the visibility: 10001582 gives method 82, accuracy 15 and visibility 1. The subtraction
// removes the visibility digits, here 100015 - 100000 = 15.
void vQuadriDecodeQuality(QuadriQuality *out, int32_t packed) {
    if (!out) return;
    out->method = packed % 100;
    out->accuracy = packed / 100 - (packed / 10000000) * 100000;
    out->visibility = (packed / 10000000) % 100;
}

void vQuadriQualityToAttrs(QuadriReader *reader, QuadriSlotList &list, int32_t packed, bool selectMode) {
    QuadriQuality q;
    vQuadriDecodeQuality(&q, packed);
    // Set even when the selection has no slot for the quality, since it records that the chain
    // held one and so rules out the search in the last vertex.
    reader->qualitySeen = true;
    Decoder d{reader, list, selectMode};
    if (reader->splitQuality) {
        if (q.method != 0) d.put("M\xC5LEMETODE", num(q.method));
        if (q.accuracy != 0) d.put("N\xD8YAKTIGHET", num(q.accuracy));
        if (q.visibility != 99) d.put("SYNBARHET", num(q.visibility));
        return;
    }
    // Method 0, accuracy 0 and visibility 99 count as not given. An asterisk keeps the place of a
    // missing part only when a later one follows: 82, 0 and 1 give "82 * 1", 82, 0 and 99 give
    // "82", and with none given the text is "*".
    std::string s = q.method != 0 ? num(q.method) : "*";
    if (q.accuracy != 0)
        s += " " + num(q.accuracy);
    else if (q.visibility != 99)
        s += " *";
    if (q.visibility != 99) s += " " + num(q.visibility);
    d.put("KVALITET", s);
}

// Returns a pointer into the list, to be used before the next call, which may grow the list and
// move its strings. In select mode used counts the slots hit so far, and an existing text is left
// for the caller to clear; otherwise used is the length of the live part.
std::string *pQuadriSlotFind(QuadriSlotList &list, const char *name, bool selectMode) {
    if (selectMode) {
        for (QuadriSlot &slot : list.slots) {
            if (!slot.name.empty() && slot.name == name) {
                if (!slot.hit) {
                    if (list.used >= list.capacity) return nullptr;
                    slot.hit = true;
                    ++list.used;
                }
                return &slot.value;
            }
        }
        return nullptr;
    }
    if (list.used >= list.capacity) return nullptr;
    for (int k = 0; k < list.used; ++k) {
        QuadriSlot &slot = list.slots[static_cast<size_t>(k)];
        if (slot.name == name) return &slot.value;
    }
    // Slots past used are left from earlier objects and reused, so setting used to 0 is enough to
    // empty the own list; the old value is cleared below.
    if (static_cast<int>(list.slots.size()) <= list.used) list.slots.resize(static_cast<size_t>(list.used) + 1);
    QuadriSlot &slot = list.slots[static_cast<size_t>(list.used++)];
    slot.name = name;
    slot.value.clear();
    return &slot.value;
}

const std::string *pQuadriFreeAttrName(QuadriReader *reader, const std::string &name) {
    // Names are kept cut, and compared cut, so a long name keeps one entry.
    const std::string cut = name.substr(0, kQuadriFreeNameMax);
    for (const std::string &stored : reader->freeNames) {
        if (stored == cut) return &stored;
    }
    if (static_cast<int>(reader->freeNames.size()) >= kQuadriFreeNames) {
        if (!reader->freeNamesFullLogged) {
            reader->freeNamesFullLogged = true;
            vQuadriLog(reader, "Quadri: more than " + std::to_string(kQuadriFreeNames) +
                                   " free attribute names; " + cut + " and the names after it are dropped");
        }
        return nullptr;
    }
    // Reserved once, so the entries handed out never move.
    if (reader->freeNames.capacity() < static_cast<size_t>(kQuadriFreeNames)) reader->freeNames.reserve(kQuadriFreeNames);
    reader->freeNames.push_back(cut);
    return &reader->freeNames.back();
}

bool boQuadriDecodeChain(QuadriReader *reader, int32_t link, QuadriSlotList &list, bool selectMode,
                         bool skipCode18) {
    Decoder d{reader, list, selectMode};
    return boQuadriWalkChain(reader, reader->objectNumber, link, [&](int32_t at, int32_t, int32_t code) {
        return d.record(at, code, skipCode18);
    });
}

// Restarts the enumeration and forgets which selected slots were hit, but leaves their texts in
// place; vQuadriClearSelection also removes the texts.
void vQuadriResetAttrs(QuadriReader *reader) {
    reader->attrStep = 0;
    reader->slotCursor = 0;
    for (QuadriSlotList &sel : reader->selections) {
        sel.used = 0;
        for (QuadriSlot &slot : sel.slots) slot.hit = false;
    }
}

// Names and capacity stay, so the same selection can be filled for the next object.
void vQuadriClearSelection(QuadriSlotList &selection) {
    for (QuadriSlot &slot : selection.slots) {
        slot.value.clear();
        slot.hit = false;
    }
    selection.used = 0;
}

void vQuadriPrepareSelection(QuadriReader *reader, int kind, bool decodeAlways) {
    if (kind < kQuadriPoint || kind > kQuadriPolygon) return;
    QuadriSlotList &sel = reader->selections[kind - 1];
    vQuadriClearSelection(sel);
    const QuadriObject &o = reader->object;
    // The values taken from the object itself come first: if they already fill the selection, the
    // test of used against capacity below saves reading the chain, unless decodeAlways is set.
    if (std::string *v = pQuadriSlotFind(sel, "TEMA", true)) *v = num(o.theme);
    if (o.named()) {
        if (std::string *v = pQuadriSlotFind(sel, "S_OBJID", true)) *v = objectName(o);
    }
    if (std::string *v = pQuadriSlotFind(sel, "S_LAYER", true)) *v = num(o.layer);
    if (o.attrLink != 0 && (decodeAlways || sel.used < sel.capacity)) {
        // As in the full read, the last vertex gives the quality a chain lacks.
        reader->qualitySeen = false;
        // Code 18 is skipped because vQuadriFileSetAttrSelection turns S_FCODE into TEMA, which
        // was filled from the object above.
        if (boQuadriDecodeChain(reader, o.attrLink, sel, true, true) && !reader->qualitySeen &&
            o.lastVertex != 0 && sel.used < sel.capacity) {
            lastVertexQuality(reader, sel, true);
        }
    }
}

// Replaces the selection of one kind. A negative capacity counts as 0, and names beyond the
// capacity are ignored.
void vQuadriFileSetAttrSelection(QuadriReader *reader, int kind, const std::vector<std::string> &names,
                                 int capacity) {
    if (!reader || kind < kQuadriPoint || kind > kQuadriPolygon) return;
    QuadriSlotList &sel = reader->selections[kind - 1];
    sel.slots.clear();
    sel.used = 0;
    sel.capacity = std::max(capacity, 0);
    for (const std::string &name : names) {
        if (static_cast<int>(sel.slots.size()) >= sel.capacity) break;
        sel.slots.push_back(QuadriSlot{name == "S_FCODE" ? "TEMA" : name, ""});
    }
}

// Answers 1 with one attribute, or 0 at the end. For an object, attrStep leads through TEMA,
// S_OBJID if it is named, and S_LAYER; step 3 then decodes the chain once, and step 4 hands out
// its slots. The own list and both counters are shared with the vertex branch, so
// vQuadriResetAttrs is the way to start afresh partway through.
int boQuadriFileNextAttr(QuadriReader *reader, char *name, int nameSize, char *value, int valueSize) {
    if (!reader || !name || !value) return 0;
    QuadriReader *r = reader;
    if (r->subState == 5) {
        // Vertex points: the attributes of the vertex's extra chain only.
        const int t = r->lineType;
        const int k = r->vertexCursor;
        if ((t != kQuadriTypeLine && t != kQuadriTypeLine3) || k < 0 || k >= static_cast<int>(r->vertexList.size())) {
            return 0;
        }
        if (r->attrStep == 0) {
            r->own.used = 0;
            r->qualitySeen = false;
            // The step is set before decoding, so the chain is decoded once per vertex and later
            // calls go straight to the slots. Unlike for an object, code 18 is kept here, as no
            // TEMA is given for the vertex.
            r->attrStep = 4;
            r->slotCursor = 0;
            if (!boQuadriDecodeChain(r, r->vertexList[static_cast<size_t>(k)].extra, r->own, false, false)) {
                r->own.used = 0;
                return 0;
            }
        }
        return nextSlot(r, name, nameSize, value, valueSize);
    }
    const QuadriObject &o = r->object;
    switch (r->attrStep) {
    case 0:
        r->attrStep = 1;
        give("TEMA", num(o.theme), name, nameSize, value, valueSize);
        return 1;
    case 1:
        if (o.named()) {
            r->attrStep = 2;
            give("S_OBJID", objectName(o), name, nameSize, value, valueSize);
            return 1;
        }
        [[fallthrough]];
    case 2:
        r->attrStep = 3;
        give("S_LAYER", num(o.layer), name, nameSize, value, valueSize);
        return 1;
    case 3:
        r->attrStep = 4;
        r->own.used = 0;
        r->slotCursor = 0;
        if (o.attrLink == 0) return 0;
        r->qualitySeen = false;
        if (!boQuadriDecodeChain(r, o.attrLink, r->own, false, true)) {
            // A failed decoding discards the attributes gathered before the fault too, so a
            // half-read chain is not given out.
            r->own.used = 0;
            return 0;
        }
        if (!r->qualitySeen && o.lastVertex != 0) lastVertexQuality(r, r->own, false);
        return nextSlot(r, name, nameSize, value, valueSize);
    default:
        return nextSlot(r, name, nameSize, value, valueSize);
    }
}
