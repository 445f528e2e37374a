// GeoCad files: the header, the body records, coordinates, feature codes and the
// attribute values of a record.
#include <cstring>
#include <new>

#include "base/cscode.h"
#include "base/msg.h"
#include "base/num.h"
#include "base/path.h"
#include "base/str.h"
#include "core/roads.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/geocad/geocad.h"

namespace {

constexpr char kVersion[] = "binaer version 5";
constexpr int kVersionLength = 16;
constexpr int kThresholdAt = 30;  // bytes 30-42 of header record 2
constexpr int kAddendAt = 43;     // bytes 43-55
constexpr int kNumberLength = 13;
constexpr int kDecodeAt = 57;
constexpr int kTextFieldMax = 200;

// Bytes of each field by bit; bit 0 and bits 14 to 16 are texts, 1-byte fields are
// unsigned, the others signed.
constexpr int kFieldSize[kGeoCadFields] = {4, 2, 4, 4, 4, 4, 2, 2, 2, 2, 2, 2,
                                           4, 4, 12, 12, 12, 2, 1, 1, 1, 1, 1};
// The most a record's fields can take: every bit set.
constexpr int kMaxFieldBytes = [] {
    int n = 0;
    for (int size : kFieldSize) n += size;
    return n;
}();

struct NumberAttr {
    int bit;
    const char *name;
};
// In the order the attribute lists get them.
constexpr NumberAttr kNumberAttrs[] = {
    {6, "GC_SDIR"},  {7, "GC_SSIZE"},  {8, "GC_TDIR"},   {9, "GC_TSIZE"}, {10, "GC_NREL"},
    {11, "GC_EREL"}, {12, "GC_ACC"},   {13, "GC_DB"},    {17, "GC_COL"},  {18, "GC_LTYPE"},
    {19, "GC_LTHICK"}, {20, "GC_MFIND"}, {21, "GC_HSYS"}, {22, "GC_FONT"},
};
constexpr const char *kTextAttrs[3] = {"GC_TXT1", "GC_TXT2", "GC_TXT3"};

// Codes that stay as they are when decoding is on, each exactly 4 bytes (leading
// blanks belong to them).
constexpr const char *kKnownCodes[] = {
    "RAMM", "BORD", " S34", "PROH", "PROL", "FIXP", "FIX1", "FIX2", "FIX3", "FOP1", "FOP2",
    "FOP3", " NYP", "NYP1", "NYP2", "NYP3", "ELLI", "SpKo", "  sX", "  sY", "  sZ", "RET1",
    "RET2", "DISO", "POL1", " dHO", "GPSO", "DIST", "  dH", " GPS", "Dniv", "li_1", "li_2",
    "li_3", "gr_s", "gr_c", "covr", "koor", "WIN1", "WIN2", "WIN3", "WIN4", "offs",
};

// Coordinate-system names of the files and the coordinate-system table's names for
// them; "" where the name has no code. Compared exactly, the first match wins.
struct CoordSysName {
    const char *file;
    const char *table;
};
constexpr CoordSysName kCoordSysNames[] = {
    {"YX Lokal", ""}, {"YX S34J", ""}, {"YX S34S", ""}, {"YX S45B", ""},
    {"NE Lokal", ""}, {"NE KP2000J", ""}, {"NE PK2000S", ""}, {"NE KP2000B", ""},
    {"NE UTM32 EUREF89", "EUR89 32"}, {"NE UTM33 EUREF89", "EUR89 33"},
    {"NE UTM34 EUREF89", "EUR89 34"}, {"NE UTM35 EUREF89", "EUR89 35"},
    {"NE UTM36 EUREF89", "EUR89 36"}, {"NE UTM37 EUREF89", "EUR89 37"},
    {"NE UTM31 ED50", "UTM31"}, {"NE UTM32 ED50", "UTM32"}, {"NE UTM33 ED50", "UTM33"},
    {"NE UTM34 ED50", "UTM34"}, {"NE UTM35 ED50", "UTM35"}, {"NE UTM36 ED50", "UTM36"},
    {"NE UTM37 ED50", "UTM37"},
    {"NE DKTM1 EUREF89", ""}, {"NE DKTM2 EUREF89", ""}, {"NE DKTM3 EUREF89", ""},
    {"NE DKTM4 EUREF89", ""},
    {"NE NTM5 EUREF89", "NTM05"}, {"NE NTM6 EUREF89", "NTM06"}, {"NE NTM7 EUREF89", "NTM07"},
    {"NE NTM8 EUREF89", "NTM08"}, {"NE NTM9 EUREF89", "NTM09"}, {"NE NTM10 EUREF89", "NTM10"},
    {"NE NTM11 EUREF89", "NTM11"}, {"NE NTM12 EUREF89", "NTM12"}, {"NE NTM13 EUREF89", "NTM13"},
    {"NE NTM14 EUREF89", "NTM14"}, {"NE NTM15 EUREF89", "NTM15"}, {"NE NTM16 EUREF89", "NTM16"},
    {"NE NTM17 EUREF89", "NTM17"}, {"NE NTM18 EUREF89", "NTM18"}, {"NE NTM19 EUREF89", "NTM19"},
    {"NE NTM20 EUREF89", "NTM20"}, {"NE NTM21 EUREF89", "NTM21"}, {"NE NTM22 EUREF89", "NTM22"},
    {"NE NTM23 EUREF89", "NTM23"}, {"NE NTM24 EUREF89", "NTM24"}, {"NE NTM25 EUREF89", "NTM25"},
    {"NE NTM26 EUREF89", "NTM26"}, {"NE NTM27 EUREF89", "NTM27"}, {"NE NTM28 EUREF89", "NTM28"},
    {"NE NTM29 EUREF89", "NTM29"}, {"NE NTM30 EUREF89", "NTM30"},
};

int32_t le32(const unsigned char *p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

int16_t le16(const unsigned char *p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

// Stored minus 32500: back in 16-bit arithmetic, so that the largest values wrap as
// they do in the files' own programs.
int32_t plus32500(int16_t stored) {
    return static_cast<int16_t>(static_cast<uint16_t>(stored + 32500));
}

// n bytes into buffer; the offset grows by what was read. false when the file ends
// first.
bool readExact(GeoCadReader *reader, unsigned char *buffer, size_t n) {
    const size_t got = n ? uPathReadNoted(reader->file, buffer, n) : 0;
    reader->offset += static_cast<int64_t>(got);
    return got == n;
}

void copyText(char *dst, size_t size, const std::string &text) {
    vSurveyCopy(dst, static_cast<int>(size), text);
}

// The 13-byte decimal text at `at` of a header record. The bytes are copied into a
// terminated buffer first, so the parse never runs on into the next field.
double headerNumber(ConverterContext *ctx, const unsigned char *record,
                    int at, const char *what) {
    char text[kNumberLength + 1];
    memcpy(text, record + at, kNumberLength);
    text[kNumberLength] = '\0';
    const std::string_view field(text);
    std::string_view rest = field;
    double value = 0;
    if (boSurveyScanDbl(rest, &value)) return value;
    if (!boSurveyIsBlank(field)) {
        cnvLedger(ctx).note(strCnvMessage("the header's north %s is not a finite number; 0 is used", what), true);
    }
    return 0;
}

void applyField(GeoCadRecord &r, int bit, const unsigned char *p) {
    switch (bit) {
        case kGcCode:
            memcpy(r.code, p, 4);
            return;
        case 14:
        case 15:
        case 16:
            copyText(r.text[bit - kGcText1], sizeof r.text[0],
                     strGeoCadTextField(reinterpret_cast<const char *>(p), kGeoCadTextSize));
            return;
        case kGcSymbolSize:
        case kGcTextSize:
            r.value[bit] = plus32500(le16(p));
            return;
        default:
            break;
    }
    switch (kFieldSize[bit]) {
        case 4:
            r.value[bit] = le32(p);
            break;
        case 2:
            r.value[bit] = le16(p);
            break;
        default:
            r.value[bit] = p[0];
            break;
    }
}

}  // namespace

GeoCadReader *pGeoCadFileOpen(const char *path) {
    if (!path) return nullptr;
    FILE *file = fopen(path, "rb");
    if (!file) return nullptr;
    GeoCadReader *reader = new (std::nothrow) GeoCadReader;
    if (!reader) {
        fclose(file);
        return nullptr;
    }
    reader->file = file;
    reader->path = path;
    return reader;
}

void vGeoCadFileFree(GeoCadReader **reader) {
    if (!reader || !*reader) return;
    if ((*reader)->file) fclose((*reader)->file);
    delete *reader;
    *reader = nullptr;
}

int boGeoCadReadHeader(ConverterContext *ctx, GeoCadReader *reader, int32_t *cosysCode) {
    if (cosysCode) *cosysCode = 0;
    if (!reader || !reader->file) return 0;
    unsigned char record[kGeoCadHeaderRecordSize];
    for (int i = 1; i <= kGeoCadHeaderRecords; ++i) {
        if (!readExact(reader, record, sizeof record)) {
            iMsgError(sHlvPoGetText("Unexpected end of file"));
            return 0;
        }
        if (i == 1 && memcmp(record, kVersion, kVersionLength) != 0) {
            // The first 17 bytes, right-aligned, as far as the first NUL among them.
            char shown[18];
            memcpy(shown, record, 17);
            shown[17] = '\0';
            std::string text = strCnvMessage("Not able to read version: %*.*s", 17, 17, shown);
            if (text.size() > 99) text.resize(99);
            iMsgError(text.c_str());
            return 0;
        }
        if (i == 2) {
            const char *text = reinterpret_cast<const char *>(record);
            if (cosysCode) *cosysCode = iCoordSysCodeByName(sGeoCadCoordSysToSosi(text, sizeof record));
            reader->northThreshold = headerNumber(ctx, record, kThresholdAt, "threshold");
            reader->northAddend = headerNumber(ctx, record, kAddendAt, "addend");
            reader->decodeCodes = record[kDecodeAt] == 'n';
        }
    }
    return 1;
}

int boGeoCadNextRecord(GeoCadReader *reader) {
    if (!reader || !reader->file || reader->cutAt >= 0) return 0;
    const int64_t start = reader->offset;
    unsigned char word[4];
    const size_t got = uPathReadNoted(reader->file, word, sizeof word);
    reader->offset += static_cast<int64_t>(got);
    if (got == 0) return 0;
    const auto cut = [&] {
        reader->cutAt = start;
        return 0;
    };
    if (got < sizeof word) return cut();
    const uint32_t presence = static_cast<uint32_t>(le32(word));
    size_t need = 0;
    for (int bit = 0; bit < kGeoCadFields; ++bit)
        if (presence & (1u << bit)) need += static_cast<size_t>(kFieldSize[bit]);
    unsigned char fields[kMaxFieldBytes];
    if (!readExact(reader, fields, need)) return cut();

    GeoCadRecord next = reader->current;
    const unsigned char *p = fields;
    for (int bit = 0; bit < kGeoCadFields; ++bit) {
        if (!(presence & (1u << bit))) continue;
        applyField(next, bit, p);
        p += kFieldSize[bit];
    }
    next.lineText[0] = '\0';
    if (next.value[kGcKind] == 4) {
        unsigned char text[kGeoCadLineTextSize];
        if (!readExact(reader, text, sizeof text)) return cut();
        copyText(next.lineText, sizeof next.lineText,
                 strGeoCadTextField(reinterpret_cast<const char *>(text), kGeoCadLineTextSize));
    }
    reader->beforePrevious = reader->previous;
    reader->previous = reader->current;
    reader->current = next;
    return 1;
}

Point3d ptGeoCadRecordPoint(const GeoCadReader *reader) {
    const GeoCadRecord &r = reader->current;
    Point3d p{r.value[kGcEast] * 0.001, r.value[kGcNorth] * 0.001, r.value[kGcHeight] * 0.001};
    if (p.y > reader->northThreshold) p.y += reader->northAddend;
    return p;
}

// With decoding on, a code that is not one of the known ones packs a two-digit number
// into its first byte (byte - 32, 0 to 95) and becomes 5 characters: the tens digit
// (blank for 0), the units digit (blank too when both are 0), then bytes 2 to 4. So
// J12A gives 4212A and !12A gives 112A. Any code then loses its leading blanks, is cut
// at a NUL and loses its trailing blanks.
std::string strGeoCadDecodeCode(const char code[4], bool decode) {
    std::string s(code, 4);
    if (decode) {
        bool known = false;
        for (const char *k : kKnownCodes) known = known || memcmp(code, k, 4) == 0;
        const unsigned char first = static_cast<unsigned char>(code[0]);
        if (!known && first >= 32 && first <= 127) {
            const int v = first - 32;
            const char tens = v / 10 ? static_cast<char>('0' + v / 10) : ' ';
            const char units = tens == ' ' && v % 10 == 0 ? ' ' : static_cast<char>('0' + v % 10);
            s = std::string{tens, units} + s.substr(1);
        }
    }
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    s.erase(0, first);
    const size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return std::string(svSurveyTrimRight(s, " "));
}

std::string strGeoCadFeatureCode(const GeoCadReader *reader) {
    return strGeoCadDecodeCode(reader->current.code, reader->decodeCodes);
}

const char *sGeoCadCoordSysToSosi(const char *record, int length) {
    if (!record) return "";
    const std::string name = strGeoCadTextField(record, length);
    for (const CoordSysName &row : kCoordSysNames)
        if (name == row.file) return row.table;
    return "";
}

std::string strGeoCadTextField(const char *bytes, int length) {
    if (!bytes || length <= 0) return {};
    const size_t n = static_cast<size_t>(length < kTextFieldMax ? length : kTextFieldMax);
    const std::string_view field(bytes, n);
    return std::string(svSurveyTrimRight(field.substr(0, field.find('\0')), " "));
}

void vGeoCadAddTextAttributes(const GeoCadReader *reader, AttributeList *list) {
    const GeoCadRecord &r = reader->current;
    for (int i = 0; i < 3; ++i)
        if (r.text[i][0]) boAttrListAdd(list, kTextAttrs[i], r.text[i], 1);
    if (r.lineText[0]) boAttrListAdd(list, "GC_LTEXT", r.lineText, 1);
}

void vGeoCadAddNumberAttributes(const GeoCadReader *reader, AttributeList *list) {
    const GeoCadRecord &r = reader->current;
    for (const NumberAttr &a : kNumberAttrs)
        if (r.value[a.bit] != 0) boAttrListAdd(list, a.name, sNumIntToStr(r.value[a.bit]), 1);
}

GeoCadRole geoCadRole(int32_t kind, bool lineOpen) {
    GeoCadRole role{};
    role.vertex = kind == 1 || kind == 2 || kind == 3 || kind == 5 || kind == 6 || (kind == 9 && lineOpen);
    role.point = kind != 5;
    role.lineEnd = kind == 9 && lineOpen;
    return role;
}
