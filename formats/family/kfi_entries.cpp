// KFI format entries: KFI points and CFI chains to host points and lines, and back.
#include "formats/family/kfi_entries.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "base/codepage.h"
#include "base/cscode.h"
#include "base/hash.h"
#include "base/lists.h"
#include "base/log.h"
#include "base/msg.h"
#include "base/num.h"
#include "base/path.h"
#include "base/str.h"
#include "core/filter.h"
#include "core/ledger.h"
#include "core/output.h"
#include "core/roads.h"
#include "core/stream.h"
#include "formats/family/kfi_records.h"

namespace {

constexpr const char *kPointSection = "PointAttributeData";
constexpr const char *kLineSection = "LineAttributeData";
constexpr const char *kFieldDefsKey = "_FieldDefs_";

// An attribute-file entry holds at most this many characters.
constexpr int kEntryMax = 2047;
// A line of the attribute file: the longest key written (a dotted name) and an entry.
constexpr int kIfiLineSize = kStrNameSize + 1 + kEntryMax + 1;
// Attribute values taken from the host for a code or an identifier.
constexpr int kIdTextSize = 50;

// What a read could not take as the set has it.
constexpr CnvLossKind kUnknownPoint{"chain record whose point the KFI file lacks left out",
                                    "chain records whose points the KFI file lacks left out"};
constexpr CnvLossKind kLooseVertex{"line vertex of no chain read as a point", "line vertices of no chain read as points"};
constexpr CnvLossKind kCollision{"attribute named like a fixed field not read", "attributes named like fixed fields not read"};

// What a write could not give as the host has it.
constexpr CnvLossKind kPolygonAsLines{"polygon written as closed chains, which read back as closed lines (one per ring)",
                                      "polygons written as closed chains, which read back as closed lines (one per ring)"};
constexpr CnvLossKind kPartedLine{"line of several parts written as a chain per part, which read back as lines",
                                  "lines of several parts written as a chain per part, which read back as lines"};
constexpr CnvLossKind kClothoid{"clothoid written as a straight segment", "clothoids written as straight segments"};
constexpr CnvLossKind kRotation{"point rotation not written: the format holds none",
                                "point rotations not written: the format holds none"};
constexpr CnvLossKind kCodeCut{"code cut to 8 characters", "codes cut to 8 characters"};
constexpr CnvLossKind kIdCut{"line identifier cut to 8 characters", "line identifiers cut to 8 characters"};
constexpr CnvLossKind kNameCut{"point name cut to the columns of its parts", "point names cut to the columns of their parts"};
constexpr CnvLossKind kRenamed{"object written under another name: its own was taken by another object",
                               "objects written under other names: their own were taken by other objects"};
constexpr CnvLossKind kBlankInName{"attribute name with a blank, which reads back with '_' for it",
                                   "attribute names with a blank, which read back with '_' for it"};
constexpr CnvLossKind kColonInName{"attribute not written: its name holds ':'", "attributes not written: their names hold ':'"};
constexpr CnvLossKind kLineEndInValue{"attribute value with a line end written with a blank for it",
                                      "attribute values with a line end written with a blank for it"};
constexpr CnvLossKind kAttrLeftOut{"attribute not written: the attribute file holds at most 2047 characters per object",
                                   "attributes not written: the attribute file holds at most 2047 characters per object"};
constexpr CnvLossKind kValueCut{"attribute value cut to what the attribute file holds",
                                "attribute values cut to what the attribute file holds"};
constexpr CnvLossKind kKeyUnusable{"object's attributes not written: its name cannot be a key of the attribute file",
                                   "objects' attributes not written: their names cannot be keys of the attribute file"};

// The first vertex number of a write; only tests change it.
int g_firstVertexNumber = 0;

// The attribute-file keys written into one file, per section: whether an entry was
// written under the key. The reader attaches an entry to every object under its key.
// The keys lie one after another in blocks, found through an open-addressed table of
// their places and hashes: a file of a million points costs its names and a few bytes
// each, not a heap node per key.
class KeyRegister {
public:
    // Adds key with its flag: true when it was new; else false, and *flag is the flag
    // it has.
    bool add(std::string_view key, bool hasEntry, bool *flag) {
        if ((count_ + 1) * 2 > slots_.size()) grow((count_ + 1) * 2);
        const uint32_t hash = hashOf(key);
        size_t i = hash & (slots_.size() - 1);
        for (; slots_[i] != 0; i = (i + 1) & (slots_.size() - 1)) {
            const char *entry = entryAt(slots_[i]);
            if (static_cast<uint32_t>(slots_[i] >> 32) == hash && textOf(entry) == key) {
                *flag = entry[0] != 0;
                return false;
            }
        }
        slots_[i] = (uint64_t{hash} << 32) | store(key, hasEntry);
        ++count_;
        return true;
    }
    bool contains(std::string_view key) const {
        if (slots_.empty()) return false;
        const uint32_t hash = hashOf(key);
        for (size_t i = hash & (slots_.size() - 1); slots_[i] != 0; i = (i + 1) & (slots_.size() - 1)) {
            if (static_cast<uint32_t>(slots_[i] >> 32) == hash && textOf(entryAt(slots_[i])) == key) return true;
        }
        return false;
    }
    // Room for n more keys without growing the table.
    void reserve(size_t n) { grow((count_ + n) * 2); }

private:
    // An entry: its flag, its length, its characters. A place is the block number
    // times kBlock plus the offset, plus one (0 marks a free slot).
    static constexpr size_t kBlock = 1 << 16;
    static uint32_t hashOf(std::string_view key) {
        return static_cast<uint32_t>(std::hash<std::string_view>{}(key));
    }
    static std::string_view textOf(const char *entry) {
        return {entry + 2, static_cast<unsigned char>(entry[1])};
    }
    const char *entryAt(uint64_t slot) const {
        const uint32_t place = static_cast<uint32_t>(slot) - 1;
        return blocks_[place / kBlock].get() + place % kBlock;
    }
    uint32_t store(std::string_view key, bool hasEntry) {
        const size_t n = std::min<size_t>(key.size(), 255);  // keys hold under kStrNameSize
        if (blocks_.empty() || used_ + n + 2 > kBlock) {
            blocks_.push_back(std::make_unique<char[]>(kBlock));
            used_ = 0;
        }
        char *entry = blocks_.back().get() + used_;
        entry[0] = hasEntry ? 1 : 0;
        entry[1] = static_cast<char>(n);
        std::memcpy(entry + 2, key.data(), n);
        const uint32_t place = static_cast<uint32_t>((blocks_.size() - 1) * kBlock + used_) + 1;
        used_ += n + 2;
        return place;
    }
    void grow(size_t wanted) {
        size_t size = slots_.empty() ? 64 : slots_.size();
        while (size < wanted) size *= 2;
        if (size == slots_.size()) return;
        std::vector<uint64_t> old(size, 0);
        old.swap(slots_);
        for (uint64_t slot : old) {
            if (slot == 0) continue;
            size_t i = (slot >> 32) & (slots_.size() - 1);
            while (slots_[i] != 0) i = (i + 1) & (slots_.size() - 1);
            slots_[i] = slot;
        }
    }

    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = 0;  // of the newest block
    std::vector<uint64_t> slots_;
    size_t count_ = 0;
};

// Writing: the entries of one section of the attribute file ("key=value" lines), kept in
// a scratch file until the close puts them into the file: a set of a million objects
// holds none of its attribute text in memory.
struct IfiEntries {
    const char *name;
    FILE *entries = nullptr;
    bool any = false;  // an entry was written
};

struct KfiState {
    KfiFile *kfi = nullptr;
    CfiFile *cfi = nullptr;  // may be null when reading
    // Writing: the attribute file the target held, with the two sections emptied (null
    // when it held none); its other sections and lines stay as they were.
    Inif *ini = nullptr;
    // Writing: the sections the objects' entries go to, in the order a file without
    // them gets them.
    IfiEntries sections[2] = {{kPointSection}, {kLineSection}};
    std::string entryLine;  // the entry being written, kept for its memory
    char iniPath[kPathSize] = "";
    // Writing: the temporaries the three files are written to (core/output.h), put in
    // place together at the close.
    char kfiTmp[kRecFilePathSize] = "";
    char cfiTmp[kRecFilePathSize] = "";
    char iniTmp[kRecFilePathSize] = "";
    int nameSource = 0;  // the open call's flags: 0 whole dotted names, else name parts
    // The next vertex number: kept across writes into one file, so a vertex name never
    // repeats and every chain links to its own points.
    int32_t nextVertex = 0;
    KeyRegister pointKeys;
    KeyRegister lineKeys;
};

KfiState *state(ConverterContext *ctx) {
    return ctx ? static_cast<KfiState *>(ctx->formatState) : nullptr;
}

void freeState(KfiState *s) {
    if (!s) return;
    vKfiFileClose(s->kfi);
    vCfiFileClose(s->cfi);
    vHlvInifClose(s->ini);
    for (IfiEntries &section : s->sections)
        if (section.entries) std::fclose(section.entries);
    for (const char *tmp : {s->kfiTmp, s->cfiTmp, s->iniTmp}) vCnvOutputRelease(tmp, true);
    delete s;
}

// The three companion paths from the chosen one.
void companion(const char *path, const char *ext, char *out) {
    sStrCopyN(out, path, kPathSize);
    vPathSetExt(out, ext);
}

// Why the record file at path, which is there, would not open (error: errno of the
// open): a foreign header, one cut short, or a failed read.
std::string whyNotRead(const char *path, int error, const char *kind, int recordSize) {
    if (error == kKfiErrBadMagic) return strCnvMessage("its header is not that of a %s file", kind);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size < static_cast<uintmax_t>(recordSize)) return strCnvMessage("it is shorter than its header");
    return strCnvMessage("it cannot be read");
}

// The companions (whose extensions are all three letters long) fit a path member; a
// cut one would name another file, so a path whose companions do not fit is refused.
bool companionsFit(ConverterContext *ctx, const char *path) {
    char longest[2 * kPathSize];
    sStrCopyN(longest, path, sizeof longest);
    vPathSetExtN(longest, "kfi", sizeof longest);
    if (std::strlen(longest) < static_cast<size_t>(kCnvPathSize)) return true;
    vCnvReportError(ctx, strCnvPathTooLong(longest).c_str());
    return false;
}

// The written set's coordinate system: the open's mode text, else the system a reader
// left in the environment (as a code of the table).
const char *coordSysName(ConverterContext *ctx, const char *mode) {
    if (mode && *mode) return mode;
    const int32_t code = static_cast<int32_t>(std::strtol(sCnvGetEnvValue(ctx, "SOSI.COSYS"), nullptr, 10));
    const char *name = code > 0 ? sCoordSysNameByCode(code) : nullptr;
    return name ? name : "";
}

bool isBlankText(const char *text) {
    for (; *text; ++text)
        if (*text != ' ') return false;
    return true;
}

// ---- Name parts ------------------------------------------------------------------------

struct PartColumns {
    int column;
    int width;  // 0: the layout has no such part
};

PartColumns partColumns(int layout, int part) {
    static const PartColumns kLayout3[3] = {{0, 6}, {6, 6}, {12, 8}};
    static const PartColumns kLayout2[3] = {{0, 0}, {0, 8}, {8, 8}};
    static const PartColumns kLayout1[3] = {{0, 0}, {0, 0}, {0, 8}};
    if (part < 0 || part > 2) return {0, 0};
    if (layout == 3) return kLayout3[part];
    if (layout == 2) return kLayout2[part];
    return kLayout1[part];
}

// The three parts of a name field by its layout, each without trailing blanks (a part
// the layout lacks is empty). The name functions run once or more for every point of
// a file: each takes the field apart once, in its own buffers.
struct FieldParts {
    char part[3][kKfiNameWidth + 1];
};

// Part of a name field of len characters into text, without trailing blanks.
void partOf(int layout, const char *name, size_t len, int part, char *text) {
    const PartColumns c = partColumns(layout, part);
    size_t n = 0;
    if (c.width > 0 && static_cast<size_t>(c.column) < len) {
        n = std::min(len - static_cast<size_t>(c.column), static_cast<size_t>(c.width));
        std::memcpy(text, name + c.column, n);
        while (n > 0 && text[n - 1] == ' ') --n;
    }
    text[n] = '\0';
}

void splitField(int layout, const char *name, FieldParts &out) {
    const size_t len = std::strlen(name);
    for (int k = 0; k < 3; ++k) partOf(layout, name, len, k, out.part[k]);
}

void namePart(int layout, const char *name, int part, char *text) {
    partOf(layout, name, std::strlen(sStrOrEmpty(name)), part, text);
}

// text padded with blanks to width characters (never cut) at the end of out.
char *pPutPadded(char *out, const char *text, size_t width) {
    const size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    if (n < width) std::memset(out + n, ' ', width - n);
    return out + std::max(n, width);
}

// The field of three part texts (null: empty), each cut to its columns:
// "%-6s%-6s%s" (layout 3), "%-8s%s" (layout 2) or the last part alone, so the field
// never passes its 20 columns.
void fieldOfParts(int layout, const char *const texts[3], char *name) {
    char parts[3][kKfiNameWidth + 1];
    for (int k = 0; k < 3; ++k) {
        const char *text = texts[k] ? texts[k] : "";
        const size_t n = strnlen(text, static_cast<size_t>(partColumns(layout, k).width));
        std::memcpy(parts[k], text, n);
        parts[k][n] = '\0';
    }
    char *end = name;
    if (layout == 3) {
        end = pPutPadded(end, parts[0], 6);
        end = pPutPadded(end, parts[1], 6);
    } else if (layout == 2) {
        end = pPutPadded(end, parts[1], 8);
    }
    end = pPutPadded(end, parts[2], 0);
    *end = '\0';
}

// The dotted form of the parts, joined by the base library's rule.
void dottedOfParts(const FieldParts &parts, char *out) {
    const std::string_view views[3] = {parts.part[0], parts.part[1], parts.part[2]};
    vStrJoinNameParts(out, views);
}

// The parts of a dotted name as sStrNamePart gives them, each cut to kKfiNameWidth.
void splitDotted(const char *name, FieldParts &out) {
    std::string_view parts[3];
    vStrNameParts(name, parts);
    for (int k = 0; k < 3; ++k) {
        out.part[k][parts[k].copy(out.part[k], kKfiNameWidth)] = '\0';
    }
}

// ---- Attribute file: its line rules, shared by the reader and the scan -----------------

// The line rules of the host ini library: blanks and tabs around a line, a section
// name and a key are ignored; "[name]" starts a section (names compare without case);
// a line without "=" is a comment; the value is everything after the first "=".
bool isIniBlank(char c) { return c == ' ' || c == '\t'; }

char *trimIni(char *text) {
    while (isIniBlank(*text)) ++text;
    size_t n = std::strlen(text);
    while (n > 0 && isIniBlank(text[n - 1])) text[--n] = '\0';
    return text;
}

enum IfiSection { kIfiOther = 0, kIfiPoints = 1, kIfiLines = 2 };

// Calls each(section, key, value) for every entry of the two sections; false when the
// file cannot be read. value is a writable text inside the line buffer.
template <class Each>
bool forEachIfiEntry(const char *path, Each each) {
    TextReader *reader = pTextRdOpen(path);
    if (!reader) return false;
    auto *line = static_cast<char *>(std::malloc(kIfiLineSize));
    if (!line) {
        vTextRdClose(reader);
        return false;
    }
    int section = kIfiOther;
    while (boTextRdGetLine(reader, line, kIfiLineSize)) {
        char *body = trimIni(line);
        if (!*body) continue;
        if (*body == '[') {
            char *name = body + 1;
            if (char *close = std::strchr(name, ']')) *close = '\0';
            name = trimIni(name);
            section = iStrCmpNoCase(name, kPointSection) == 0  ? kIfiPoints
                      : iStrCmpNoCase(name, kLineSection) == 0 ? kIfiLines
                                                                : kIfiOther;
            continue;
        }
        if (section == kIfiOther) continue;
        char *eq = std::strchr(body, '=');
        if (!eq) continue;
        *eq = '\0';
        char *key = trimIni(body);
        if (!*key) continue;
        each(section, key, eq + 1);
    }
    std::free(line);
    vTextRdClose(reader);
    return true;
}

bool isPairSeparator(char c) { return c > 0 && c <= ' '; }

// A value of an entry at p into value (size bytes): a word up to the next blank or
// control byte, or a quoted one, which runs to its closing quote (two quotes inside it
// stand for one) and may hold blanks. Returns where the value ends.
const char *pairValue(const char *p, char *value, size_t size) {
    size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < size) value[n++] = c;
    };
    if (*p == '"') {
        for (++p; *p; ++p) {
            if (*p == '"' && p[1] == '"') {
                put(*p++);
            } else if (*p == '"') {
                ++p;
                break;
            } else {
                put(*p);
            }
        }
    } else {
        for (; *p && !isPairSeparator(*p); ++p) put(*p);
    }
    value[n] = '\0';
    return p;
}

// Calls pair(name, value) for every name:value pair of an entry. A blank inside a name
// becomes "_".
template <class Pair>
void forEachPair(const char *entry, Pair pair) {
    char name[kAttrNameSize];
    char value[kIfiLineSize];
    const char *c = entry;
    while (c) {
        while (isPairSeparator(*c)) ++c;
        if (!*c) break;
        const char *colon = std::strchr(c, ':');
        if (!colon) break;
        int n = 0;
        for (; c < colon; ++c)
            if (n < kAttrNameSize - 1) name[n++] = *c == ' ' ? '_' : *c;
        name[n] = '\0';
        c = pairValue(colon + 1, value, sizeof value);
        pair(name, value);
    }
}

// ---- Object registry: the attribute file's keys to the host objects read --------------

// Objects under one key are chained in the order they were read: the parts of a line
// come back as lines that share its identifier, and its attribute entry belongs to all
// of them.
struct ObjRef {
    ObjRef *next;
    ObjRef *sameKey;      // the next object under the same key
    ObjRef *lastSameKey;  // in the first object of a key: the last one under it
    void *object;
    char key[kStrNameSize];
};

struct Registry {
    MemPool pool;  // the references' memory
    SLinkList refs;
    HashTable *byKey;
    bool wanted;  // the attribute file has entries that look objects up here
};

// entries: about how many keys the registry will hold; wanted: whether any will be
// looked up (a registry nobody asks holds nothing).
bool registryInit(Registry &r, int32_t entries, bool wanted) {
    vPoolInit(&r.pool, kKfiPoolBlock);
    vSLinkInit(&r.refs, sizeof(ObjRef), &r.pool);
    r.wanted = wanted;
    r.byKey = pHashCreate(iKfiNameBuckets(wanted ? entries : 0), offsetof(ObjRef, key), kHashKeyText);
    return r.byKey != nullptr;
}

void registryFree(Registry &r) {
    vHashDestroy(&r.byKey);
    vSLinkFree(&r.refs);
    vPoolFree(&r.pool);
}

void registryAdd(Registry &r, const char *key, void *object) {
    if (!key[0] || !r.byKey || !r.wanted) return;
    auto *ref = static_cast<ObjRef *>(pSLinkNew(&r.refs, nullptr, nullptr));
    if (!ref) return;
    ref->sameKey = nullptr;
    ref->lastSameKey = ref;
    ref->object = object;
    sStrCopyN(ref->key, key, sizeof ref->key);
    if (auto *first = static_cast<ObjRef *>(pHashFind(r.byKey, ref->key))) {
        first->lastSameKey->sameKey = ref;
        first->lastSameKey = ref;
        return;
    }
    vHashAdd(r.byKey, ref);
}

// The first object read under key (the others follow it by sameKey), or null.
ObjRef *registryFind(Registry &r, const char *key) {
    return r.byKey ? static_cast<ObjRef *>(pHashFind(r.byKey, key)) : nullptr;
}

// Field names listed by "_FieldDefs_" ("%d:\"%s\"" tokens) that the collection lacks.
void addFieldDefs(ViFields *fields, char *text) {
    if (!fields) return;
    char *cursor = text;
    char *value = nullptr;
    while (sStrNextKeyValue(&cursor, &value)) {
        if (!value || !value[0] || iViFieldsIndexByName(fields, value) >= 0) continue;
        int n = iViFieldsGetCount(fields);
        if (iViFieldsSetCount(fields, n + 1) == n + 1) sViFieldsSetFieldName(fields, n, value);
    }
}

// Sets the entry's pairs on object; a pair that collides with a fixed field is counted in
// ctx's ledger, where naming the object and its file (null: counted already).
void applyPairs(ConverterContext *ctx, ViFields *fields, void *object, const char *entry, const char *where) {
    if (!fields || !object) return;
    forEachPair(entry, [&](const char *name, const char *value) {
        int index = iViFieldsIndexByName(fields, name);
        if (index >= 0 && index < iViFieldsFixedCount(fields)) {
            if (where) {
                const std::string pair = strCnvMessage("%s:%s", name, value);
                cnvLedger(ctx).count(kCollision, std::string(where) + ", " + pair,
                                     strCnvMessage("Attribute collides with Field: %s (%s)", pair.c_str(), where));
            }
            return;
        }
        vAttrSetHostField(fields, object, name, value);
    });
}

Point3d pointOf(const KfiPoint *p) {
    return {p->x, p->y, p->hasHeight ? p->h : kHv2grNoHeight};
}

void finishLine(LiLine *line) {
    if (line) boLiLineCheckAndSetAsPolygon(line, 1);
}

void addAttr(ConverterContext *ctx, AttributeList *list, int kind, const char *name,
             const char *value) {
    boAttrListAdd(list, name, value, boCnvIsAttrWanted(ctx, kind, name));
}

// ---- Reading ---------------------------------------------------------------------------

struct Reader {
    ConverterContext *ctx;
    KfiState *st;
    KfiPointIndex *index;  // the points by name, while chains look them up
    AttributeList *attrs;
    Registry lines;
    Registry points;
    int layout;
    // By data record: the point is a vertex of a chain read (empty without chains).
    std::vector<bool> inChain;
};

// A new line from a chain's first point, when the object filter takes it; null
// otherwise (the chain's records then build nothing).
LiLine *startLine(Reader &r, int32_t &lineNo, const char *lineId, const char *code,
                  const Point3d &xyz) {
    ConverterContext *ctx = r.ctx;
    vAttrListClear(r.attrs);
    addAttr(ctx, r.attrs, kKindLine, "S_FCODE", code);
    addAttr(ctx, r.attrs, kKindLine, "S_OBJID", lineId);
    if (!boCnvIsObjectSelected(ctx, kKindLine, r.attrs)) return nullptr;
    LiLine *line = LiLinesCreate3dLine(ctx->lines, lineNo, "");
    if (!line) return nullptr;
    ++lineNo;
    boCnvApplyXref(ctx, kKindLine, nullptr, r.attrs);
    LiLineAddP(line, nullptr, &xyz);
    if (ViFields *fields = pViLFieldsGet(ctx->lines)) vAttrListToHostFields(fields, line, r.attrs);
    registryAdd(r.lines, lineId, line);
    return line;
}

void readChains(Reader &r) {
    if (!r.st->cfi) return;
    LiLine *line = nullptr;
    int32_t lineNo = 0;
    bool haveMiddle = false;
    // A chain whose first point is missing from the KFI file starts at its first known
    // point, so its points never join the line before it.
    bool startPending = false;
    Point3d middle{};
    char lineId[kCfiLineIdWidth + 1] = "";
    char name[kKfiNameWidth + 1] = "";
    char code[kKfiCodeWidth + 1] = "";
    for (int32_t i = 0;; ++i) {
        int type = 0, largeArc = 0;
        double v1 = 0, v2 = 0, v3 = 0;
        if (!iCfiFileReadRecord(r.st->cfi, i, lineId, name, code, &type, &v1, &v2, &largeArc, &v3))
            break;
        if (type == kCfiEmpty) continue;
        KfiPoint *p = pKfiPointIndexFind(r.index, name);
        if (!p) {
            cnvLedger(r.ctx).count(kUnknownPoint, strCnvMessage("CFI record %d", static_cast<int>(i) + 1),
                                   strCnvMessage("CFI record %d: no point '%s' in the KFI file", static_cast<int>(i) + 1, name));
            if (type == kCfiNewLine) {
                finishLine(line);
                line = nullptr;
                startPending = true;
            }
            continue;
        }
        Point3d xyz = pointOf(p);
        p->used = 1;
        if (type != kCfiArc3p) haveMiddle = false;
        if (type == kCfiNewLine || startPending) {
            finishLine(line);
            line = startLine(r, lineNo, lineId, code, xyz);
            startPending = false;
            continue;
        }
        if (!line) continue;
        switch (type) {
        case kCfiStraight:
            LiLineAddP(line, nullptr, &xyz);
            break;
        case kCfiArc3p:
            if (!haveMiddle) {
                middle = xyz;
                haveMiddle = true;
            } else {
                LiLineAddArc3PTo(line, nullptr, &middle, &xyz);
                haveMiddle = false;
            }
            break;
        case kCfiArcRadius:
            // The file keeps the radius with the opposite sign of the host's.
            LiLineAddArc2PTo(line, nullptr, &xyz, -v1, largeArc != 0);
            break;
        default:
            break;
        }
    }
    finishLine(line);
}

// The points straight from the file's records, in file order: no table of them is kept.
void readPoints(Reader &r) {
    ConverterContext *ctx = r.ctx;
    ViFields *fields = pViPFieldsGet(ctx->points);
    static const char *const partNames[3] = {"S_PNAME_A", "S_PNAME_B", "S_OBJID"};
    int32_t pointNo = 0;
    char dotted[kStrNameSize];
    FieldParts parts;
    KfiPoint record{};
    KfiPoint *p = &record;
    for (int more = boKfiFileRewind(r.st->kfi); more; more = boKfiFileNextRecord(r.st->kfi)) {
        if (!boKfiGetPoint(r.st->kfi, p)) continue;
        splitField(r.layout, p->name, parts);
        // Line vertices written by this module carry a last name part ":n"; one that no
        // chain holds (its CFI file is missing, empty or damaged) is kept as a point.
        if (parts.part[2][0] == ':') {
            const auto n = static_cast<size_t>(p->recordNo);
            if (n < r.inChain.size() && r.inChain[n]) continue;
            cnvLedger(ctx).count(kLooseVertex, strCnvMessage("KFI record %d", static_cast<int>(n) + 1),
                                 strCnvMessage("KFI record %d: the line vertex '%s' is in no chain", static_cast<int>(n) + 1,
                                               p->name));
        }
        vAttrListClear(r.attrs);
        addAttr(ctx, r.attrs, kKindPoint, "S_FCODE", p->code);
        dottedOfParts(parts, dotted);
        if (r.st->nameSource) {
            for (int k = 0; k < 3; ++k) {
                if (parts.part[k][0]) addAttr(ctx, r.attrs, kKindPoint, partNames[k], parts.part[k]);
            }
        } else if (boCnvIsAttrWanted(ctx, kKindPoint, "S_OBJID")) {
            boAttrListAdd(r.attrs, "S_OBJID", dotted, 1);
        }
        if (!boCnvIsObjectSelected(ctx, kKindPoint, r.attrs)) continue;
        PoPoint *point = PoPointsCreatePoint(ctx->points, pointNo, p->x, p->y,
                                             p->hasHeight ? p->h : kHv2grNoHeight, "", "");
        if (!point) continue;
        ++pointNo;
        boCnvApplyXref(ctx, kKindPoint, nullptr, r.attrs);
        if (fields) vAttrListToHostFields(fields, point, r.attrs);
        // The writer keys point entries by the dotted name; files from elsewhere may use
        // the plain name.
        registryAdd(r.points, dotted, point);
        if (std::strcmp(dotted, p->name) != 0 && p->name[0] != ' ')
            registryAdd(r.points, p->name, point);
    }
}

void readAttributeFile(Reader &r) {
    ViFields *pointFields = pViPFieldsGet(r.ctx->points);
    ViFields *lineFields = pViLFieldsGet(r.ctx->lines);
    forEachIfiEntry(r.st->iniPath, [&](int section, const char *key, char *value) {
        ViFields *fields = section == kIfiPoints ? pointFields : lineFields;
        if (std::strcmp(key, kFieldDefsKey) == 0) {
            addFieldDefs(fields, value);
            return;
        }
        const std::string where =
            strCnvMessage(section == kIfiPoints ? "point %s in %s" : "line %s in %s", key, r.st->iniPath);
        if (section == kIfiPoints) {
            ObjRef *ref = registryFind(r.points, key);
            applyPairs(r.ctx, fields, ref ? ref->object : nullptr, value, where.c_str());
            return;
        }
        // Every line read under the identifier: a line written in parts came back as one
        // line per part. A colliding name is counted once per entry.
        const char *report = where.c_str();
        for (ObjRef *ref = registryFind(r.lines, key); ref; ref = ref->sameKey, report = nullptr)
            applyPairs(r.ctx, fields, ref->object, value, report);
    });
}

// ---- Writing ---------------------------------------------------------------------------

enum SegKind { kSegNone, kSegStraight, kSegArc2p, kSegArc3p };

struct Segment {
    SegKind kind = kSegNone;
    double radius = 0;  // already negated for the file
    int largeArc = 0;
    Point3d middle{};
};

struct Writer {
    ConverterContext *ctx;
    KfiState *st;
    int layout;
    int32_t vertexNo;    // running vertex number of the file
    int32_t lastNumber;  // the last number used for "_%i" identifiers
    bool failed;
};

// The output layer keeps the failure and its reason: the road's message of the failed
// write names the file and why.
void reportWriteFailure(Writer &w, RecFile *rec) {
    const int err = errno;
    if (!w.failed) vCnvOutputFailed(sRecFilePath(rec), err);
    w.failed = true;
}

bool writePoint(Writer &w, const Point3d &xyz, const char *code, const char *nameField) {
    KfiFile *kfi = w.st->kfi;
    vKfiFileNewRecord(kfi);
    boKfiSetXY(kfi, xyz.x, xyz.y);
    if (xyz.z > kHv2grHeightLimit) boKfiSetHeight(kfi, xyz.z);
    if (code[0]) boKfiSetCode(kfi, code);
    boKfiSetPointName(kfi, nameField);
    if (boKfiFileAppend(kfi)) return true;
    reportWriteFailure(w, kfi->rec);
    return false;
}

bool appendChain(Writer &w, const char *lineId, const char *name, const char *code, int type,
                 double radius, int largeArc) {
    if (boCfiFileAppendRecord(w.st->cfi, lineId, name, code, type, radius, 0.0, largeArc, 0.0))
        return true;
    reportWriteFailure(w, w.st->cfi->rec);
    return false;
}

// One line vertex: a KFI point named ":n" and its CFI record; a three-point arc first
// gets its middle point. The CFI type follows the segment that leads to the vertex.
bool writeVertex(Writer &w, const Point3d &xyz, const Segment &seg, const char *lineId,
                 const char *code) {
    int count = seg.kind == kSegArc3p ? 2 : 1;
    if (w.vertexNo > kKfiMaxVertexNumber - (count - 1)) {
        if (!w.failed)
            vCnvReportErrorF(w.ctx,
                             "ERROR: Too many line vertices for %s: the point names can number "
                             "at most %d",
                             sCnvOutputTarget(sRecFilePath(w.st->kfi->rec)), kKfiMaxVertexNumber + 1);
        w.failed = true;
        return false;
    }
    char name[kKfiNameWidth + 1];
    char number[16];
    for (int i = 0; i < count; ++i) {
        const Point3d &p = i + 1 < count ? seg.middle : xyz;
        sStrPrintfN(number, sizeof number, ":%d", w.vertexNo++);
        const char *texts[3] = {nullptr, nullptr, number};
        fieldOfParts(w.layout, texts, name);
        int type = seg.kind == kSegNone       ? kCfiNewLine
                   : seg.kind == kSegStraight ? kCfiStraight
                   : seg.kind == kSegArc2p    ? kCfiArcRadius
                                              : kCfiArc3p;
        if (!writePoint(w, p, code, name) ||
            !appendChain(w, lineId, name, code, type, seg.radius, seg.largeArc))
            return false;
    }
    return true;
}

// The segment that starts at an element. A clothoid and a break point go as plain
// vertices: the file has no record for them, and they must not split the chain.
Segment segmentAt(const LiLine *line, const LiElm *elm) {
    Segment s;
    s.kind = kSegStraight;
    int type = LiElmGetType(elm);
    if (type == kLiElmArc2p) {
        double radius = 0;
        int large = 0;
        if (boLiElmGetRadius(line, elm, &radius, &large)) {
            s.kind = kSegArc2p;
            s.radius = -radius;
            s.largeArc = large;
        }
    } else if (type == kLiElmArc3pStart) {
        if (boLiElmGet3pArcP2(line, elm, &s.middle)) s.kind = kSegArc3p;
    }
    return s;
}

// The identifier as the reader will see it: blanks around it dropped, 8 columns,
// through the OEM page.
void storedId(const char *text, char *out) {
    char id[kIdTextSize];
    sStrCopyN(id, text, sizeof id);
    sStrCopyN(out, sStrTrimBlanks(id), kCfiLineIdWidth + 1);
    vCpAnsiToOem(out, out, std::strlen(out));
    vCpOemToAnsi(out, out, std::strlen(out));
    sStrTrimRight(out);
}

void numberedId(int32_t number, char *out) {
    char text[16];
    sStrPrintfN(text, sizeof text, "_%d", number);
    storedId(text, out);
}

// The identifier a line or polygon carries: S_OBJID, the name the reader gives it back
// under, else OBJID; false when it has none. One longer than its 8 columns is said.
bool attrId(Writer &w, const AttributeList *attrs, char *out) {
    const char *id = sAttrListLookup(attrs, "S_OBJID");
    if (!id[0]) id = sAttrListLookup(attrs, "OBJID");
    storedId(id, out);
    char whole[kIdTextSize];
    sStrCopyN(whole, id, sizeof whole);
    if (std::strlen(sStrTrimBlanks(whole)) > static_cast<size_t>(kCfiLineIdWidth))
        cnvLedger(w.ctx).count(kIdCut, out, strCnvMessage("the identifier '%s' is written as '%s'", id, out));
    return out[0] != '\0';
}

// ---- Attribute-file entries and their keys ---------------------------------------------

bool usableKey(const char *key) {
    if (!key[0] || key[0] == '[' || isIniBlank(key[0])) return false;
    return std::strpbrk(key, "=\r\n") == nullptr && !isIniBlank(key[std::strlen(key) - 1]);
}

// A value is quoted when it holds a blank, a control byte or a double quote; inside
// the quotes a double quote is doubled, which the reader takes back as one.
bool needsQuotes(std::string_view value) {
    for (char c : value)
        if ((c > 0 && c <= ' ') || c == '"') return true;
    return false;
}

bool isOwnField(const char *name) {
    return std::strcmp(name, "S_FCODE") == 0 || std::strcmp(name, "S_OBJID") == 0 ||
           std::strcmp(name, "S_PNAME_A") == 0 || std::strcmp(name, "S_PNAME_B") == 0;
}

// The value as the entry holds it: quoted where it must be, a line end (which the
// attribute file cannot hold) as a blank.
std::string valueText(std::string_view value) {
    if (!needsQuotes(value)) return std::string(value);
    std::string text = "\"";
    for (char c : value) {
        if (c == '"') text += '"';
        text += c == '\r' || c == '\n' ? ' ' : c;
    }
    return text + "\"";
}

std::string pairText(const char *name, std::string_view value) {
    return std::string(name) + ":" + valueText(value);
}

// The longest start of value whose pair text fits room characters; npos when not even
// an empty value fits.
size_t fittingLength(const char *name, std::string_view value, size_t room) {
    if (pairText(name, "").size() > room) return std::string_view::npos;
    size_t lo = 0, hi = value.size();
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        if (pairText(name, value.substr(0, mid)).size() <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// The object's further attributes as one attribute-file entry of at most kEntryMax
// characters ("" when none). Whole pairs go in first, in order, so an entry never holds
// half a pair. A pair that does not fit whole then goes in with its value cut to the
// room left; one without any room is left out. Both are said, with who naming the object,
// and so are names the reader would read otherwise and line ends in values.
std::string entryText(Writer &w, const AttributeList *attrs, const char *who) {
    CnvLedger &ledger = cnvLedger(w.ctx);
    // The case's place: the attribute and the object.
    const auto place = [&](const char *name) { return strCnvMessage("'%s' of '%s'", name, who); };
    std::string text;
    std::vector<int> left;  // pairs that did not fit whole
    for (int i = 0; i < iAttrListCount(attrs); ++i) {
        const char *name = sAttrListGetName(attrs, i);
        const char *value = sAttrListGetValue(attrs, i);
        if (!value[0] || isOwnField(name)) continue;
        // The name runs to the first ':' of a pair, and a blank in it reads as '_'.
        if (std::strchr(name, ':')) {
            ledger.count(kColonInName, place(name), {});
            continue;
        }
        if (std::strchr(name, ' ')) ledger.count(kBlankInName, place(name), {});
        if (std::strpbrk(value, "\r\n")) ledger.count(kLineEndInValue, place(name), {});
        const std::string pair = pairText(name, value);
        if (text.size() + (text.empty() ? 0 : 1) + pair.size() > static_cast<size_t>(kEntryMax)) {
            left.push_back(i);
            continue;
        }
        if (!text.empty()) text += ' ';
        text += pair;
    }
    for (int i : left) {
        const char *name = sAttrListGetName(attrs, i);
        const std::string_view value = sAttrListGetValue(attrs, i);
        const size_t used = text.size() + (text.empty() ? 0 : 1);
        const size_t n = used < static_cast<size_t>(kEntryMax)
                             ? fittingLength(name, value, static_cast<size_t>(kEntryMax) - used)
                             : std::string_view::npos;
        if (n == std::string_view::npos || n == 0) {
            ledger.count(kAttrLeftOut, place(name), {});
            continue;
        }
        if (!text.empty()) text += ' ';
        text += pairText(name, value.substr(0, n));
        ledger.count(kValueCut, place(name) + strCnvMessage(" cut to %d characters", static_cast<int>(n)), {});
    }
    return text;
}

// Writes a non-empty entry under key; a key the attribute file cannot hold is said.
void putEntry(Writer &w, const char *section, const char *key, const std::string &text) {
    if (text.empty()) return;
    if (!usableKey(key)) {
        cnvLedger(w.ctx).count(kKeyUnusable, key, strCnvMessage("the name '%s'", key));
        return;
    }
    IfiEntries &target = w.st->sections[section == kPointSection ? 0 : 1];
    // A value never carries a line break into the file.
    std::string &line = w.st->entryLine;
    line.assign(key).append("=").append(text).append("\r\n");
    for (size_t i = std::strlen(key) + 1; i + 2 < line.size(); ++i)
        if (line[i] == '\r' || line[i] == '\n') line[i] = ' ';
    if (std::fwrite(line.data(), 1, line.size(), target.entries) != line.size()) {
        if (!w.failed) vCnvReportErrorF(w.ctx, "ERROR: Could not write to %s", w.st->iniPath);
        w.failed = true;
    }
    target.any = true;
}

// Takes key for an object with or without an entry. The reader gives an entry to every
// object read under its key, so a key that an earlier object took cannot be shared
// when either of the two has an entry (false): that would attach attributes to the
// wrong object.
bool claimKey(KeyRegister &keys, const char *key, bool hasEntry) {
    if (!key[0]) return true;
    bool had = false;
    return keys.add(key, hasEntry, &had) || !(hasEntry || had);
}

// A fresh identifier "_n" that no object has taken, n drawn from the file's numbers.
void drawId(Writer &w, KeyRegister &keys, char *out) {
    do {
        numberedId(++w.lastNumber, out);
    } while (keys.contains(out));
}

// Writes a line or polygon as CFI chains. Every part of a closed object gets a
// closing vertex on its first point, led by the part's last segment; a further part
// starts a new chain. With partEntry (polygons) a further part takes a new identifier,
// drawn when the part begins (a ring end on the last vertex draws none), and the
// object's attribute entry again under it, so that each ring read back as a closed
// line keeps the polygon's attributes.
bool writeShape(Writer &w, LiLine *shape, const char *firstId, const char *code, bool closed,
                const std::string *partEntry) {
    // A clothoid goes as a straight segment, and the parts of a line as chains of their
    // own: said once each for the object.
    int clothoids = 0;
    bool parted = false;
    char lineId[kCfiLineIdWidth + 1];
    sStrCopyN(lineId, firstId, sizeof lineId);
    Segment seg;  // the segment leading to the next vertex
    Point3d first{}, last{};
    bool partEnded = false;
    auto closePart = [&]() {
        if (!closed || seg.kind == kSegNone) return true;
        // A part that already ends on its first point needs no straight closing vertex.
        if (seg.kind == kSegStraight && boCnvPoint3dEqual(first, last)) return true;
        return writeVertex(w, first, seg, lineId, code);
    };
    for (LiElm *e = LiElmGetFirst(shape); e; e = LiElmGetNext(shape, e)) {
        int type = LiElmGetType(e);
        // The middle element of a three-point arc went out with the arc's end.
        if (type == kLiElmArc3pMiddle && seg.kind == kSegArc3p) continue;
        if (partEnded && partEntry) {
            drawId(w, w.st->lineKeys, lineId);
            claimKey(w.st->lineKeys, lineId, !partEntry->empty());
            putEntry(w, kLineSection, lineId, *partEntry);
        }
        partEnded = false;
        Point3d p;
        vLiElmGetP(shape, e, &p);
        if (seg.kind == kSegNone) first = p;
        if (!writeVertex(w, p, seg, lineId, code)) return false;
        last = p;
        if (type == kLiElmClothoid && LiElmGetNext(shape, e)) ++clothoids;
        if (type == kLiElmPartEnd && LiElmGetNext(shape, e)) parted = true;
        if (type != kLiElmPartEnd) {
            seg = segmentAt(shape, e);
            continue;
        }
        seg.kind = kSegStraight;
        if (!closePart()) return false;
        seg = Segment();
        partEnded = true;
    }
    if (clothoids > 0) cnvLedger(w.ctx).count(kClothoid, firstId, {}, clothoids);
    if (parted && !partEntry) cnvLedger(w.ctx).count(kPartedLine, firstId, {});
    return closePart();
}

// The code of an object (who names it); one longer than its 8 columns is said.
void codeOf(Writer &w, const AttributeList *attrs, char *out, const char *who) {
    sStrCopyN(out, sAttrListLookup(attrs, "S_FCODE"), kIdTextSize);
    if (std::strlen(out) > static_cast<size_t>(kKfiCodeWidth))
        cnvLedger(w.ctx).count(kCodeCut, who, strCnvMessage("the code '%s' of '%s'", out, who));
}

// The identifier of a line or polygon with its entry, unique where it must be (see
// claimKey): a taken one is replaced by a fresh "_n", and that is said.
void claimLineId(Writer &w, char *id, const std::string &entry, const char *kind) {
    if (claimKey(w.st->lineKeys, id, !entry.empty())) return;
    char fresh[kCfiLineIdWidth + 1];
    drawId(w, w.st->lineKeys, fresh);
    claimKey(w.st->lineKeys, fresh, !entry.empty());
    cnvLedger(w.ctx).count(kRenamed, id,
                           strCnvMessage("the identifier '%s' is taken by another object; this %s is written as '%s' "
                                         "so that each keeps its attributes",
                                         id, kind, fresh));
    sStrCopyN(id, fresh, kCfiLineIdWidth + 1);
}

bool writeLines(Writer &w, LiLines *lines) {
    ConverterContext *ctx = w.ctx;
    AttributeList *attrs = ctx->objectAttrs;
    int32_t position = 0;
    // Fresh identifiers are drawn beyond the positions that name unnamed lines.
    w.lastNumber = iLiLinesGetCount(lines);
    char id[kCfiLineIdWidth + 1], code[kIdTextSize];
    for (LiLine *line = LiLinesGetFirst(lines); line; line = LiLinesGetNext(lines, line)) {
        ++position;
        vAttrListClear(attrs);
        if (!iCnvCallWriteLineAttr(ctx, lines, line)) continue;
        boCnvApplyXref(ctx, kKindLine, line, attrs);
        if (!attrId(w, attrs, id)) numberedId(position, id);
        codeOf(w, attrs, code, id);
        const std::string entry = entryText(w, attrs, id);
        claimLineId(w, id, entry, "line");
        putEntry(w, kLineSection, id, entry);
        if (!writeShape(w, line, id, code, boLiLineIsPolygon(line) != 0, nullptr)) return false;
        cnvLedger(ctx).written(kKindLine);
    }
    return true;
}

bool writePolygons(Writer &w, YgPolygons *polygons) {
    ConverterContext *ctx = w.ctx;
    AttributeList *attrs = ctx->objectAttrs;
    char id[kCfiLineIdWidth + 1], code[kIdTextSize];
    for (YgPolygon *poly = YgPolygonsGetFirst(polygons); poly;
         poly = YgPolygonsGetNext(polygons, poly)) {
        vAttrListClear(attrs);
        if (!iCnvCallWritePolygonAttr(ctx, polygons, poly)) continue;
        boCnvApplyXref(ctx, kKindPolygon, poly, attrs);
        if (!attrId(w, attrs, id)) numberedId(++w.lastNumber, id);
        codeOf(w, attrs, code, id);
        cnvLedger(ctx).count(kPolygonAsLines, id, {});
        const std::string entry = entryText(w, attrs, id);
        claimLineId(w, id, entry, "polygon");
        // Polygons read back as closed lines: their attributes go where lines find them.
        putEntry(w, kLineSection, id, entry);
        if (!writeShape(w, poly, id, code, true, &entry)) return false;
        cnvLedger(ctx).written(kKindPolygon);
    }
    return true;
}

// The attribute-file key of a name field: its dotted form as the reader will get it
// back (through the OEM page).
void pointKey(int layout, const char *field, char *key) {
    char stored[kKfiNameWidth + 1];
    const size_t n = strnlen(field, kKfiNameWidth);
    vCpAnsiToOem(field, stored, n);
    vCpOemToAnsi(stored, stored, n);
    stored[n] = '\0';
    FieldParts parts;
    splitField(layout, stored, parts);
    dottedOfParts(parts, key);
}

// A name field that holds only text as its last part, and its key.
void namePoint(int layout, const char *text, char *field, char *key) {
    const char *texts[3] = {nullptr, nullptr, text};
    fieldOfParts(layout, texts, field);
    pointKey(layout, field, key);
}

bool writePoints(Writer &w, PoPoints *points) {
    ConverterContext *ctx = w.ctx;
    AttributeList *attrs = ctx->objectAttrs;
    KeyRegister &keys = w.st->pointKeys;
    static const char *const partNames[3] = {"S_PNAME_A", "S_PNAME_B", "S_OBJID"};
    int32_t counter = w.lastNumber;
    char code[kIdTextSize], field[kKfiNameWidth + 1], text[16];
    char key[kStrNameSize];
    keys.reserve(static_cast<size_t>(std::max(0, iPoPointsGetCount(points))));
    // "P%i" with the next number whose name no point has taken.
    const auto counted = [&]() {
        do {
            sStrPrintfN(text, sizeof text, "P%d", ++counter);
            namePoint(w.layout, text, field, key);
        } while (keys.contains(key));
    };
    for (PoPoint *pt = PoPointsGetFirst(points); pt; pt = PoPointsGetNext(points, pt)) {
        vAttrListClear(attrs);
        if (!iCnvCallWritePointAttr(ctx, points, pt)) continue;
        boCnvApplyXref(ctx, kKindPoint, pt, attrs);
        field[0] = '\0';
        // The parts' texts, each cut to its columns by the layout (said).
        std::string_view given[3];
        char dotted[kStrNameSize];
        if (w.st->nameSource) {
            const char *texts[3];
            for (int k = 0; k < 3; ++k) given[k] = texts[k] = sAttrListLookup(attrs, partNames[k]);
            fieldOfParts(w.layout, texts, field);
        } else if (iAttrListIndexOf(attrs, "S_OBJID") >= 0) {
            sStrCopyN(dotted, sAttrListLookup(attrs, "S_OBJID"), sizeof dotted);
            vStrNameParts(dotted, given);
            FieldParts parts;
            splitDotted(dotted, parts);
            const char *texts[3] = {parts.part[0], parts.part[1], parts.part[2]};
            fieldOfParts(w.layout, texts, field);
        }
        pointKey(w.layout, field, key);
        for (int k = 0; k < 3; ++k) {
            if (given[k].size() <= static_cast<size_t>(partColumns(w.layout, k).width)) continue;
            cnvLedger(ctx).count(kNameCut, key, strCnvMessage("the point name is written as '%s'", key));
            break;
        }
        codeOf(w, attrs, code, key);
        if (std::fabs(dPoPointGetRotation(pt)) > 1e-12) cnvLedger(ctx).count(kRotation, key, {});
        const std::string entry = entryText(w, attrs, isBlankText(field) ? "" : key);
        // A blank name is "P%i" when names come in parts, or when the point has
        // attributes (the attribute file finds a point by its name).
        if (isBlankText(field) && (w.st->nameSource || !entry.empty())) counted();
        if (!claimKey(keys, key, !entry.empty())) {
            const std::string taken = key;
            char fresh[kCfiLineIdWidth + 1];
            do {
                numberedId(++w.lastNumber, fresh);
                namePoint(w.layout, fresh, field, key);
            } while (keys.contains(key));
            cnvLedger(ctx).count(kRenamed, taken,
                                 strCnvMessage("the name '%s' is taken by another point; this point is written as "
                                               "'%s' so that each keeps its attributes",
                                               taken.c_str(), key));
            claimKey(keys, key, !entry.empty());
        }
        const Point3d *xyz = pPoPointGetP(pt);
        if (!xyz || !writePoint(w, *xyz, code, field)) return false;
        putEntry(w, kPointSection, key, entry);
        cnvLedger(ctx).written(kKindPoint);
    }
    return true;
}

}  // namespace

// ---- Name parts ------------------------------------------------------------------------------

char *sKfiNamePart(int layout, const char *name, int part) {
    char text[kKfiNameWidth + 1];
    namePart(layout, name, part, text);
    return sStrScratchDup(text);
}

void vKfiSetNamePart(int layout, char *name, int part, const char *text) {
    if (!name) return;
    FieldParts parts;
    splitField(layout, name, parts);
    const char *texts[3] = {parts.part[0], parts.part[1], parts.part[2]};
    if (part >= 0 && part <= 2) texts[part] = sStrOrEmpty(text);
    fieldOfParts(layout, texts, name);
}

void vKfiNameToDotted(int layout, const char *name, char *out) {
    if (!out) return;
    FieldParts parts;
    splitField(layout, sStrOrEmpty(name), parts);
    dottedOfParts(parts, out);
}

// ---- The attribute file of a write ---------------------------------------------------------

// The entry that stands for a section's entries in the text the settings library writes:
// no key of a file is made of these bytes.
constexpr const char *kEntriesMark[2] = {"\x01KFI point entries\x01", "\x01KFI line entries\x01"};

// The scratch files of the two sections; the attribute file the target held (its copy
// in the temporary), with the two sections emptied. False when any of it fails.
bool openAttributeFile(KfiState *s) {
    for (IfiEntries &section : s->sections)
        if (!(section.entries = pPathScratchFile(s->iniTmp))) return false;
    struct stat held {};
    if (stat(s->iniTmp, &held) != 0) return false;
    if (held.st_size == 0) return true;
    s->ini = pHlvInifOpen(s->iniTmp, 1);
    if (!s->ini) return false;
    for (const IfiEntries &section : s->sections)
        if (boHlvInifSetSection(s->ini, section.name)) vHlvInifClearSection(s->ini);
    return true;
}

// The file's bytes as its size on disk says them.
bool readWholeFile(const char *path, std::string &out) {
    FILE *f = std::fopen(path, "rb");
    struct stat st {};
    bool ok = f && fstat(fileno(f), &st) == 0 && st.st_size >= 0;
    if (ok) {
        out.resize(static_cast<size_t>(st.st_size));
        ok = std::fread(out.data(), 1, out.size(), f) == out.size();
    }
    if (f) std::fclose(f);
    return ok;
}

bool copyEntries(FILE *from, FILE *to) {
    if (std::fflush(from) != 0 || std::ferror(from) || std::fseek(from, 0, SEEK_SET) != 0) return false;
    char block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, from)) > 0)
        if (std::fwrite(block, 1, n, to) != n) return false;
    return !std::ferror(from);
}

// Writes the attribute file into its temporary: the text of the file the target held
// (or none) with each section's entries where the section stands, a section the file
// lacked after the rest (points, then lines) and one without entries left out.
bool saveAttributeFile(KfiState *s) {
    std::string frame;  // the text, with a mark entry where each section's entries go
    if (s->ini) {
        for (int k = 0; k < 2; ++k)
            if (s->sections[k].any) vHlvInifPutStr(s->ini, s->sections[k].name, kEntriesMark[k], "");
        const bool saved = boHlvInifSave(s->ini) != 0;
        vHlvInifClose(s->ini);
        s->ini = nullptr;
        if (!saved || !readWholeFile(s->iniTmp, frame)) return false;
    } else {
        for (int k = 0; k < 2; ++k)
            if (s->sections[k].any)
                frame.append("[").append(s->sections[k].name).append("]\r\n").append(kEntriesMark[k]).append("=\r\n");
    }
    struct Mark {
        size_t at;
        int section;
    };
    std::vector<Mark> marks;
    for (int k = 0; k < 2; ++k) {
        if (!s->sections[k].any) continue;
        const size_t at = frame.find(std::string(kEntriesMark[k]) + "=\r\n");
        if (at == std::string::npos) return false;
        marks.push_back({at, k});
    }
    if (marks.empty()) return true;  // the file stands as the settings library wrote it
    std::sort(marks.begin(), marks.end(), [](const Mark &a, const Mark &b) { return a.at < b.at; });
    FILE *out = std::fopen(s->iniTmp, "wb");
    if (!out) return false;
    bool ok = true;
    size_t from = 0;
    for (const Mark &m : marks) {
        ok = ok && std::fwrite(frame.data() + from, 1, m.at - from, out) == m.at - from;
        ok = ok && copyEntries(s->sections[m.section].entries, out);
        from = m.at + std::strlen(kEntriesMark[m.section]) + 3;
    }
    ok = ok && std::fwrite(frame.data() + from, 1, frame.size() - from, out) == frame.size() - from;
    return (std::fclose(out) == 0) && ok;
}

// ---- Entries -----------------------------------------------------------------------------------

int boKfiOpen(ConverterContext *ctx, const char *path, const char *mode, int flags) {
    if (!ctx || !path || !companionsFit(ctx, path)) return 0;
    auto *s = new (std::nothrow) KfiState;
    if (!s) return 0;
    s->nameSource = flags;
    s->nextVertex = g_firstVertexNumber;
    char p[kPathSize];
    companion(path, "kfi", p);
    if (ctx->direction) {
        bool ready = false;
        // The set is written to temporaries; the attribute file's starts as a copy of the
        // one there, whose other sections it keeps.
        if (boCnvOutputReserve(p, s->kfiTmp, kRecFilePathSize, false)) s->kfi = pKfiFileOpen(s->kfiTmp, kKfiModeCreate);
        if (s->kfi) {
            vKfiSetAxisOrder(s->kfi, 2, 1, 3);
            vKfiSetNameLayout(s->kfi, flags ? flags : 3);
            vKfiSetCoordSysName(s->kfi, coordSysName(ctx, mode));
            companion(path, "cfi", p);
            if (boCnvOutputReserve(p, s->cfiTmp, kRecFilePathSize, false)) s->cfi = pCfiFileOpen(s->cfiTmp, kKfiModeCreate);
            companion(path, "ifi", s->iniPath);
            // Without the attribute file the objects' attributes would be lost: the open
            // fails instead.
            ready = s->cfi && boCnvOutputReserve(s->iniPath, s->iniTmp, kRecFilePathSize, true) &&
                    openAttributeFile(s);
        }
        if (!ready) {
            freeState(s);
            return 0;
        }
    } else {
        // What the open finds is said by the read after it (or by the road before the
        // open's failure).
        CnvLedger &ledger = cnvLedger(ctx);
        errno = 0;
        s->kfi = pKfiFileOpen(p, kKfiModeRead);
        if (!s->kfi) {
            if (boPathExists(p))
                ledger.note(strCnvMessage("%s is not read: %s", p, whyNotRead(p, errno, "KFI", kKfiRecordSize).c_str()));
            freeState(s);
            return 0;
        }
        companion(path, "cfi", p);
        errno = 0;
        s->cfi = pCfiFileOpen(p, kKfiModeRead);  // without one there are only points
        if (!s->cfi && boPathExists(p)) {
            ledger.note(strCnvMessage("%s is not read: %s; no lines are read",
                                      p, whyNotRead(p, errno, "CFI", kCfiRecordSize).c_str()));
        }
        companion(path, "ifi", s->iniPath);
        char cs[9];
        if (boKfiGetCoordSysName(s->kfi, cs) && cs[0]) {
            int32_t code = iCoordSysCodeByName(cs);
            if (code > 0) vCnvSetEnvValue(ctx, "SOSI.COSYS", sNumIntToStr(code));
        }
    }
    ctx->formatState = s;
    return 1;
}

int boKfiClose(ConverterContext *ctx) {
    if (!ctx) return 0;
    KfiState *s = state(ctx);
    // The attribute file is saved here: a save that fails loses every attribute.
    int ok = 1;
    errno = 0;
    if (s && s->sections[0].entries && !saveAttributeFile(s)) {
        char reason[256] = "";
        S_GetSystemErrMessage(errno, reason, sizeof reason);
        vCnvReportErrorF(ctx, "ERROR: Could not write to %s (%s)", s->iniPath, reason);
        ok = 0;
    }
    freeState(s);
    ctx->formatState = nullptr;
    return ok;
}

// The records of the set's files are read as they hold them: what a header counts that
// its file lacks (the set is cut short), what a header counts short of the records, and
// a last record cut short, are said.
void noteRecords(CnvLedger &ledger, const KfiState *s) {
    struct Counts {
        RecFile *rec;
        int32_t count, headerCount, missing, trailing;
    };
    std::vector<Counts> files{{s->kfi->rec, s->kfi->count, s->kfi->headerCount, s->kfi->missing, s->kfi->trailing}};
    if (s->cfi) files.push_back({s->cfi->rec, s->cfi->count, s->cfi->headerCount, s->cfi->missing, s->cfi->trailing});
    std::string cut;
    for (const Counts &f : files) {
        if (f.missing <= 0) continue;
        if (!cut.empty()) cut += "; ";
        cut += strCnvMessage("%s lacks %d of the %d records its header counts", sRecFilePath(f.rec),
                             static_cast<int>(f.missing), static_cast<int>(f.headerCount));
    }
    if (!cut.empty()) ledger.note(strCnvMessage("the set is cut short; what it holds is read: %s", cut.c_str()));
    for (const Counts &f : files) {
        const char *path = sRecFilePath(f.rec);
        if (f.missing <= 0 && f.headerCount != f.count) {
            ledger.note(strCnvMessage("the header of %s counts %d records, but it holds %d: all are read", path,
                                      static_cast<int>(f.headerCount), static_cast<int>(f.count)));
        }
        if (f.trailing > 0) {
            ledger.note(strCnvMessage("%s ends inside a record: its last %d bytes are not read", path,
                                      static_cast<int>(f.trailing)));
        }
    }
}

int boKfiRead(ConverterContext *ctx) {
    KfiState *s = state(ctx);
    if (!s || !s->kfi || ctx->direction) return 0;
    // The notes name the file of the set each speaks of: the message names none.
    CnvLedgerEntry entry(ctx, "KFI", "");
    // Only chains look points up by name: a set without any keeps no table of its points.
    const bool chains = s->cfi && iCfiGetCount(s->cfi) > 0;
    Reader r{ctx, s, chains ? pKfiPointIndexLoad(s->kfi) : nullptr, pAttrListNew(4), {}, {},
             iKfiGetNameLayout(s->kfi), {}};
    // Objects are registered by key only for the sections of the attribute file that
    // have entries: a set without attributes keeps no table of a million names.
    bool pointEntries = false, lineEntries = false;
    forEachIfiEntry(s->iniPath, [&](int section, const char *key, char *) {
        if (std::strcmp(key, kFieldDefsKey) == 0) return;
        (section == kIfiPoints ? pointEntries : lineEntries) = true;
    });
    bool ok = (r.index || !chains) && r.attrs &&
              registryInit(r.lines, s->cfi ? s->cfi->count : 0, lineEntries) &&
              registryInit(r.points, s->kfi->count, pointEntries);
    if (ok) {
        noteRecords(entry.ledger(), s);
        readChains(r);
        // The points by name are done with: the points are read from the file again.
        if (r.index) {
            r.inChain.assign(static_cast<size_t>(s->kfi->count), false);
            for (auto *pt = static_cast<KfiPoint *>(r.index->points.head); pt; pt = pt->next) {
                if (pt->used && pt->recordNo >= 0 && pt->recordNo < s->kfi->count)
                    r.inChain[static_cast<size_t>(pt->recordNo)] = true;
            }
        }
        vKfiPointIndexFree(r.index);
        r.index = nullptr;
        readPoints(r);
        readAttributeFile(r);
    }
    registryFree(r.lines);
    registryFree(r.points);
    vAttrListFree(r.attrs);
    vKfiPointIndexFree(r.index);
    return ok ? 1 : 0;
}

int boKfiWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *,
               YgPolygons *polygons, TrNets *, PtClouds *) {
    KfiState *s = state(ctx);
    if (!s || !s->kfi || !s->cfi || !s->sections[0].entries || !ctx->direction || !ctx->objectAttrs) return 0;
    CnvLedgerEntry entry(ctx, "KFI", sCnvOutputTarget(sRecFilePath(s->kfi->rec)));
    Writer w{ctx, s, iKfiGetNameLayout(s->kfi), s->nextVertex, 0, false};
    bool ok = writeLines(w, lines) && writePolygons(w, polygons) && writePoints(w, points);
    s->nextVertex = w.vertexNo;
    if (ok && !boKfiFileFlush(s->kfi)) reportWriteFailure(w, s->kfi->rec);
    if (ok && !w.failed && !boCfiFileFlush(s->cfi)) reportWriteFailure(w, s->cfi->rec);
    return ok && !w.failed ? 1 : 0;
}

int iKfiSetFirstVertexNumber(int number) {
    int old = g_firstVertexNumber;
    g_firstVertexNumber = number < 0 ? 0 : number;
    return old;
}

int boKfiScanAttributes(ConverterContext *ctx, const char *path, int, const FormatRow *) {
    if (!ctx || !path || !companionsFit(ctx, path)) return 0;
    char p[kPathSize];
    companion(path, "kfi", p);
    KfiFile *kfi = pKfiFileOpen(p, kKfiModeRead);
    if (!kfi) return 0;
    companion(path, "cfi", p);
    CfiFile *cfi = pCfiFileOpen(p, kKfiModeRead);
    ValueCatalogue *cat = ctx->valueCatalogue;
    KfiPointIndex *index = pKfiPointIndexLoad(kfi);
    const int layout = iKfiGetNameLayout(kfi);
    // The scan records the names the reader gives, so that a filter built from its
    // values matches the objects read: a line's identifier as S_OBJID, a point's name
    // as S_OBJID in the dotted form that reading whole names (flags 0) gives.
    if (index) {
        char lineId[kCfiLineIdWidth + 1] = "", name[kKfiNameWidth + 1] = "",
             code[kKfiCodeWidth + 1] = "";
        int type = 0, iv = 0;
        double v1, v2, v3;
        for (int32_t i = 0;
             iCfiFileReadRecord(cfi, i, lineId, name, code, &type, &v1, &v2, &iv, &v3); ++i) {
            if (type == kCfiEmpty) continue;
            KfiPoint *pt = pKfiPointIndexFind(index, name);
            if (!pt) continue;
            if (type == kCfiNewLine) {
                boValCatAdd(cat, "S_FCODE", code, kKindLine);
                boValCatAdd(cat, "S_OBJID", lineId, kKindLine);
            }
            pt->used = 1;
        }
        char dotted[kStrNameSize];
        for (auto *pt = static_cast<KfiPoint *>(index->points.head); pt; pt = pt->next) {
            // Line vertices written by this module ("...:n") are no points of the file.
            if (pt->used || sKfiNamePart(layout, pt->name, 2)[0] == ':') continue;
            boValCatAdd(cat, "S_FCODE", pt->code, kKindPoint);
            vKfiNameToDotted(layout, pt->name, dotted);
            boValCatAdd(cat, "S_OBJID", dotted, kKindPoint);
        }
        vKfiPointIndexFree(index);
    }
    vCfiFileClose(cfi);
    vKfiFileClose(kfi);
    companion(path, "ifi", p);
    forEachIfiEntry(p, [&](int section, const char *key, char *value) {
        if (std::strcmp(key, kFieldDefsKey) == 0) return;
        int kind = section == kIfiPoints ? kKindPoint : kKindLine;
        forEachPair(value,
                    [&](const char *name, const char *v) { boValCatAdd(cat, name, v, kind); });
    });
    return 1;
}
