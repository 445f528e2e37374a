// KFI, CFI and OFI record files: byte layouts and record operations.
#include "formats/family/kfi_records.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/codepage.h"
#include "base/num.h"
#include "base/path.h"
#include "base/str.h"

namespace {

// ---- Little-endian fields ------------------------------------------------------------

void putLe32(unsigned char *p, uint32_t v) {
    // Written by shifts, low byte first, so the file bytes are the same on a host of either byte
    // order: 0x01020304 goes out as 04 03 02 01.
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

uint32_t getLe32(const unsigned char *p) {
    // Each byte is widened to 32 unsigned bits before its shift; a plain byte would become a
    // signed int, and a top byte of 0x80 or more would be shifted into its sign bit.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void putLe64(unsigned char *p, uint64_t v) {
    putLe32(p, static_cast<uint32_t>(v));
    putLe32(p + 4, static_cast<uint32_t>(v >> 32));
}

uint64_t getLe64(const unsigned char *p) {
    return uint64_t{getLe32(p)} | uint64_t{getLe32(p + 4)} << 32;
}

void putI32(unsigned char *p, int32_t v) { putLe32(p, static_cast<uint32_t>(v)); }
int32_t getI32(const unsigned char *p) { return static_cast<int32_t>(getLe32(p)); }

void putI16(unsigned char *p, int v) {
    p[0] = static_cast<unsigned char>(v);
    // Shifted as unsigned, so a negative value splits into its two's complement bytes. Only the
    // low 16 bits are kept, which is why boCfiFileAppendRecord checks the range of the type first.
    p[1] = static_cast<unsigned char>(static_cast<unsigned>(v) >> 8);
}

int getI16(const unsigned char *p) {
    // The step through int16_t brings the sign back: the bytes FF FF give -1, not 65535.
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

void putF32(unsigned char *p, double v) {
    // Beyond the float range the value becomes an infinity, never an undefined cast.
    constexpr double kMax = std::numeric_limits<float>::max();
    // A NaN fails both comparisons and goes through the plain cast, so it stays a NaN in the file.
    float f = v > kMax    ? std::numeric_limits<float>::infinity()
              : v < -kMax ? -std::numeric_limits<float>::infinity()
                          : static_cast<float>(v);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    putLe32(p, bits);
}

float getF32(const unsigned char *p) {
    uint32_t bits = getLe32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A float field that becomes a double: through its shortest decimal form, so that the
// height 73.838 stored as a float reads as 73.838 and not as 73.83799743652344. The
// form reads back to the same float, so writing the value again stores the same bits.
double getF32Value(const unsigned char *p) {
    const float f = getF32(p);
    // Infinities and NaN have no decimal digits to go through, so they are widened as they are.
    if (!std::isfinite(f)) return f;
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, f);
    // The plainly widened float is the fallback, should the text form not be produced.
    double d = f;
    if (written.ec == std::errc()) std::from_chars(text, written.ptr, d);
    return d;
}

void putF64(unsigned char *p, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    putLe64(p, bits);
}

double getF64(const unsigned char *p) {
    uint64_t bits = getLe64(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// A float from a file as an integer: NaN gives 0, values beyond 32 bits the nearest
// limit, so a hostile value never reaches an undefined conversion.
int32_t floatToInt(double v) {
    // Only a NaN differs from itself. Both limits are tested before the cast, which then cuts the
    // fraction towards zero: 1.9 gives 1 and -1.9 gives -1.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// ---- OEM text columns ------------------------------------------------------------------

void putOem(unsigned char *p, const char *ansi, int width) {
    // The text is padded first and then converted in place over the whole width, blanks included.
    // This relies on the code pages using one byte per character, so that no column moves.
    char *field = reinterpret_cast<char *>(p);
    sStrCopyPad(field, ansi, width);
    vCpAnsiToOem(field, field, static_cast<size_t>(width));
}

// width columns up to a NUL, trailing blanks cut, OEM to ANSI; out holds width+1 bytes.
void getOem(const unsigned char *p, int width, char *out) {
    int n = 0;
    for (; n < width && p[n]; ++n) out[n] = static_cast<char>(p[n]);
    while (n > 0 && out[n - 1] == ' ') --n;
    out[n] = '\0';
    vCpOemToAnsi(out, out, static_cast<size_t>(n));
}

// ---- KFI header --------------------------------------------------------------------------

constexpr int kKfiOffMagic = 4;
constexpr int kKfiOffHeightOffset = 13;
constexpr int kKfiHeightOffsetWidth = 9;
constexpr int kKfiOffCoordSys = 24;
constexpr int kKfiOffCarried = 32;
constexpr int kKfiCarriedBytes = 20;
// Three 4-byte floats, one per stored column: the whole part is the axis number and the sign its
// direction. The first also carries the name layout as its first decimal, so -2.3 means axis 2,
// sign -1, layout 3.
constexpr int kKfiOffAxes = 52;

// KFI record fields.
constexpr int kKfiOffFlags = 0;
constexpr int kKfiOffName = 4;
constexpr int kKfiOffCode = 24;
constexpr int kKfiOffFirst = 32;
constexpr int kKfiOffSecond = 40;
constexpr int kKfiOffHeight = 48;
// The base for a 1-based number: 48 + 4 * 1 is E1 at 52. Number 0 would land on the height at 48,
// so the callers have to refuse anything outside 1 to 3.
constexpr int kKfiOffExtra = 48;  // E1 at 52, E2 at 56, E3 at 60

// CFI record fields.
constexpr int kCfiOffFlags = 0;
constexpr int kCfiOffCode = 4;
constexpr int kCfiOffLineId = 12;
constexpr int kCfiOffName = 20;
constexpr int kCfiOffType = 40;
// The type before it takes only 2 bytes, so these four floats are not aligned to 4 bytes. They
// have to be read and written bytewise through getF32 and putF32, not through a float pointer.
constexpr int kCfiOffF1 = 42;
constexpr int kCfiOffF2 = 46;
constexpr int kCfiOffF3 = 50;
constexpr int kCfiOffF4 = 54;

// Header magic columns of the three kinds.
constexpr int kMagicWidth = 20;

// Both limits are exclusive and apply to the absolute value; an offset that is not between them is
// treated as none, which is stored as 0.
constexpr double kHeightOffsetMin = 0.1;
constexpr double kHeightOffsetMax = 9999.0;

bool offsetInRange(double v) {
    // A NaN fails both comparisons and so counts as out of range.
    double a = std::fabs(v);
    return a > kHeightOffsetMin && a < kHeightOffsetMax;
}

// The 9 columns at offset 13: a number when, after leading blanks and an optional
// "-", a digit follows; kept only inside the accepted range.
double parseHeightOffset(const unsigned char *header) {
    char text[kKfiHeightOffsetWidth + 1];
    // The columns have no terminating NUL in the file, so they are copied into a terminated buffer
    // before they are parsed.
    sStrCopyTrim(text, reinterpret_cast<const char *>(header + kKfiOffHeightOffset),
                 kKfiHeightOffsetWidth);
    const char *p = text;
    while (*p == ' ') ++p;
    // Only the check skips the minus sign; the parse starts at p and sees it. "-12.5" passes on
    // its 1, while blank columns, "+5" and ".5" give 0.
    const char *digit = *p == '-' ? p + 1 : p;
    if (*digit < '0' || *digit > '9') return 0.0;
    double v = dNumParseDbl(p, nullptr);
    return offsetInRange(v) ? v : 0.0;
}

void setDefaultAxes(KfiFile *kfi) {
    // The first stored coordinate is the host y, the second the host x and the third the height,
    // all counted positive.
    kfi->axis[0] = 2;
    kfi->axis[1] = 1;
    kfi->axis[2] = 3;
    kfi->sign[0] = kfi->sign[1] = kfi->sign[2] = 1;
}

void parseKfiHeader(KfiFile *kfi, const unsigned char *h) {
    getOem(h + kKfiOffCoordSys, 8, kfi->coordSys);
    kfi->heightOffset = parseHeightOffset(h);
    // These bytes are not interpreted. They are kept so that buildKfiHeader can put them back
    // unchanged when the file is closed.
    std::memcpy(kfi->carried, h + kKfiOffCarried, kKfiCarriedBytes);
    for (int i = 0; i < 3; ++i) {
        double f = getF32(h + kKfiOffAxes + 4 * i);
        double a = std::fabs(f);
        kfi->axis[i] = a < 1000.0 ? static_cast<int32_t>(a) : 0;  // NaN fails the test too
        kfi->sign[i] = f < 0 ? -1 : 1;
        if (i == 0 && a < 1000.0) {
            // The first decimal digit: truncation of the fraction x 10 + 0.2.
            kfi->nameLayout = static_cast<int32_t>((a - std::trunc(a)) * 10.0 + 0.2);
        }
    }
}

void buildKfiHeader(const KfiFile *kfi, unsigned char *h) {
    // Blanks are the resting state of the text columns. With no height offset its columns stay
    // blank, and parseHeightOffset reads those as 0.
    std::memset(h, ' ', kKfiRecordSize);
    putI32(h, kfi->count);
    std::memcpy(h + kKfiOffMagic, "KFI V2.0", 8);
    if (offsetInRange(kfi->heightOffset)) {
        char text[kKfiHeightOffsetWidth + 1];
        sStrPrintfN(text, sizeof text, "%9.3f", kfi->heightOffset);
        // Copied without the NUL, so that the blank after the number survives. The range check
        // keeps the text within its 9 columns: 12.5 becomes three blanks and "12.500", and
        // -9998.999 just fills them.
        std::memcpy(h + kKfiOffHeightOffset, text, std::strlen(text));
    }
    putOem(h + kKfiOffCoordSys, kfi->coordSys, 8);
    std::memcpy(h + kKfiOffCarried, kfi->carried, kKfiCarriedBytes);
    // The sign multiplies axis and layout together, so that the reader finds both in the absolute
    // value: sign -1, axis 2 and layout 3 give -1 * (2 + 0.3) = -2.3.
    putF32(h + kKfiOffAxes, kfi->sign[0] * (kfi->axis[0] + kfi->nameLayout / 10.0));
    putF32(h + kKfiOffAxes + 4, kfi->sign[1] * kfi->axis[1]);
    putF32(h + kKfiOffAxes + 8, kfi->sign[2] * kfi->axis[2]);
}

// ---- Shared opening ----------------------------------------------------------------------

struct Opened {
    RecFile *rec = nullptr;
    // Together with a count of 0 this lets closeRecords remove the file again.
    int created = 0;
    // Set for the write and the read-write modes; closing writes the header back only then.
    int writable = 0;
    int headerRead = 0;  // 0: the file was empty, header fields take their defaults
    int32_t count = 0;
    int32_t headerCount = 0;  // what the header counts
    int32_t missing = 0;      // counted by the header, not held by the file
    int32_t trailing = 0;     // bytes after the last whole record
};

bool magicAccepted(const unsigned char *header, const char *const *accepted, bool blankOk) {
    char magic[kMagicWidth + 1];
    sStrCopyTrim(magic, reinterpret_cast<const char *>(header + 4), kMagicWidth);
    if (blankOk && magic[0] == '\0') return true;
    // Only the length of the accepted mark is compared. The 20 columns read from byte 4 reach up
    // to byte 23 and so, in a KFI file, take in the height offset at bytes 13 to 21.
    for (; *accepted; ++accepted)
        if (std::strncmp(magic, *accepted, std::strlen(*accepted)) == 0) return true;
    return false;
}

// Opens the RecFile and reads its header into header (recordSize bytes). False when
// the file cannot be opened or read, or its magic is foreign (errno 4001).
bool openRecords(const char *path, int32_t mode, int32_t window, int32_t defaultWindow,
                 int32_t recordSize, int checkHeader, const char *const *magics, bool blankOk,
                 unsigned char *header, Opened &out) {
    if (!path) return false;
    // A negative window asks for the default of the file kind; 0 is passed on as it is.
    if (window < 0) window = defaultWindow;
    out.created = (mode & kRecFileCreate) != 0;
    out.rec = pRecFileOpen(path, recordSize, window, mode, 0);
    if (!out.rec && (mode & kRecFileModeMask) == kRecFileReadWrite && !boPathExists(path)) {
        // A missing file opened for reading and writing is made new. A file that is
        // there but would not open (a bad window, say) is never emptied by this.
        out.rec = pRecFileOpen(path, recordSize, 20, mode | kRecFileCreate, 0);
        out.created = 1;
    }
    if (!out.rec) return false;
    int access = mode & kRecFileModeMask;
    out.writable = access == kRecFileWrite || access == kRecFileReadWrite;
    // An empty file leaves this buffer unread, and pOfiRecFileOpen takes its values from it all
    // the same, so it has to hold zeros and not whatever was on the stack.
    std::memset(header, 0, static_cast<size_t>(recordSize));
    int32_t size = iRecFileSize(out.rec);
    if (size > 0 && iRecFileRead(out.rec, header, 0) == 1) {
        if (checkHeader && !magicAccepted(header, magics, blankOk)) {
            vRecFileFree(out.rec);
            out.rec = nullptr;
            // Set after the free, so that nothing done while freeing can overwrite the code the
            // caller looks at.
            errno = kKfiErrBadMagic;
            return false;
        }
        out.headerRead = 1;
        // The records are read as the file holds them, whatever the header counts: a
        // count too large is cut to them, one too small (or 0) would hide the rest.
        // Readers say what disagrees.
        int32_t held = size / recordSize - 1;
        // The header takes the place of record 0, hence the 1 taken off above. With 64-byte
        // records, 330 bytes hold 5 whole ones: 4 data records and 10 trailing bytes. A header
        // that counts 6 then gives 2 missing.
        int32_t count = getI32(header);
        out.headerCount = count;
        out.count = held;
        out.missing = count > held ? count - held : 0;
        out.trailing = size % recordSize;
        return true;
    }
    // An empty file is a valid file without records: headerRead stays 0 and the callers use their
    // defaults. A file that has bytes but no readable header falls through and fails.
    if (size == 0) return true;
    vRecFileFree(out.rec);
    out.rec = nullptr;
    return false;
}

void closeRecords(RecFile *rec, const unsigned char *header, int writable, int created,
                  int32_t count) {
    if (!rec) return;
    // The header goes out last, because only now is the number of records final. A file opened for
    // reading only is left as it was.
    if (writable) iRecFileWrite(rec, header, 0);
    // The path is copied while the RecFile still exists, since it is needed after the free. The
    // free has to come before the removal because Windows does not normally remove a file that is
    // still open.
    char path[kRecFilePathSize];
    sStrCopyN(path, sRecFilePath(rec), sizeof path);
    vRecFileFree(rec);
    // Only a file this engine made and left without data goes again; a file that was
    // there before is never removed.
    if (created && count == 0) std::remove(path);
}

// The file object of an opened RecFile: rec, count and writable taken over; null (the
// RecFile freed) when memory runs out.
template <class File>
File *adopt(Opened &o) {
    // The memory is zeroed, so fields not set here or by the opener start at 0, and the close
    // functions release it with std::free. The file types must therefore stay plain structs
    // without constructors or destructors.
    auto *file = static_cast<File *>(std::calloc(1, sizeof(File)));
    if (!file) {
        vRecFileFree(o.rec);
        return nullptr;
    }
    file->rec = o.rec;
    file->count = o.count;
    // Only a file type that has the field missing receives the figures about a disagreeing header;
    // for the others this block is not compiled.
    if constexpr (requires { file->missing; }) {
        file->missing = o.missing;
        // An empty file has no header to disagree with, so its own count stands in and no
        // difference shows.
        file->headerCount = o.headerRead ? o.headerCount : o.count;
        file->trailing = o.trailing;
    }
    file->writable = o.writable;
    return file;
}

bool hasCurrent(const KfiFile *kfi) {
    // An index equal to count is allowed too: that is where vKfiFileNewRecord puts a record not
    // yet appended, so its fields can be read back while it is being filled. The -1 of a freshly
    // opened file fails.
    return kfi && kfi->current >= 0 && kfi->current < kfi->count + 1;
}

}  // namespace

// ---- Opening and closing -------------------------------------------------------------------

KfiFile *pKfiRecFileOpen(const char *path, int32_t mode, int32_t windowRecords, int checkHeader) {
    // Either mark is accepted, but buildKfiHeader writes only "KFI V2.0", so a file with the other
    // mark changes it when it is closed after a writable opening.
    static const char *const magics[] = {"KFI V2.0", "HLK 1.00", nullptr};
    unsigned char header[kKfiRecordSize];
    Opened o;
    if (!openRecords(path, mode, windowRecords, 32, kKfiRecordSize, checkHeader, magics, false,
                     header, o))
        return nullptr;
    auto *kfi = adopt<KfiFile>(o);
    if (!kfi) return nullptr;
    // No record is loaded yet, and the getters fail until a rewind, a step forward or a new record
    // sets the position.
    kfi->current = -1;
    if (o.headerRead) {
        parseKfiHeader(kfi, header);
    } else {
        setDefaultAxes(kfi);
        kfi->nameLayout = 1;
    }
    return kfi;
}

CfiFile *pCfiRecFileOpen(const char *path, int32_t mode, int32_t windowRecords, int checkHeader) {
    static const char *const magics[] = {"CFI V1.0", nullptr};
    unsigned char header[kCfiRecordSize];
    Opened o;
    if (!openRecords(path, mode, windowRecords, 32, kCfiRecordSize, checkHeader, magics, true,
                     header, o))
        return nullptr;
    auto *cfi = adopt<CfiFile>(o);
    if (cfi) cfi->created = o.created;
    return cfi;
}

OfiFile *pOfiRecFileOpen(const char *path, int32_t mode, int32_t windowRecords, int checkHeader) {
    static const char *const magics[] = {"OFI V2.0", nullptr};
    unsigned char header[kOfiRecordSize];
    Opened o;
    if (!openRecords(path, mode, windowRecords, 20, kOfiRecordSize, checkHeader, magics, false,
                     header, o))
        return nullptr;
    auto *ofi = adopt<OfiFile>(o);
    if (!ofi) return nullptr;
    ofi->created = o.created;
    // Three doubles at 52, 60 and 68, then floats at 76, 80 and 96. vOfiRecFileClose builds its
    // header from zeros and writes these same places, so a field added here has to be added there
    // or it is lost on closing.
    for (int i = 0; i < 3; ++i) ofi->wholeNumbers[i] = getF64(header + 52 + 8 * i);
    ofi->value76 = getF32(header + 76);
    ofi->wholeNumber80 = getF32(header + 80);
    ofi->value96 = getF32(header + 96);
    return ofi;
}

void vKfiRecFileClose(KfiFile *kfi) {
    if (!kfi) return;
    unsigned char header[kKfiRecordSize];
    buildKfiHeader(kfi, header);
    // The 0 for created means that a KFI file stays on disk even when it holds no records; CFI and
    // OFI files pass on their own flag.
    closeRecords(kfi->rec, header, kfi->writable, 0, kfi->count);
    std::free(kfi);
}

void vCfiRecFileClose(CfiFile *cfi) {
    if (!cfi) return;
    unsigned char header[kCfiRecordSize] = {};
    putI32(header, cfi->count);
    sStrCopyPad(reinterpret_cast<char *>(header + 4), "CFI V1.0", kMagicWidth);
    closeRecords(cfi->rec, header, cfi->writable, cfi->created, cfi->count);
    std::free(cfi);
}

void vOfiRecFileClose(OfiFile *ofi) {
    if (!ofi) return;
    unsigned char header[kOfiRecordSize] = {};
    putI32(header, ofi->count);
    sStrCopyPad(reinterpret_cast<char *>(header + 4), "OFI V2.0", kMagicWidth);
    for (int i = 0; i < 3; ++i) putF64(header + 52 + 8 * i, ofi->wholeNumbers[i]);
    putF32(header + 76, ofi->value76);
    putF32(header + 80, ofi->wholeNumber80);
    putF32(header + 96, ofi->value96);
    closeRecords(ofi->rec, header, ofi->writable, ofi->created, ofi->count);
    std::free(ofi);
}

void vKfiRecFileSuspend(KfiFile *kfi) {
    // Only the RecFile is closed. The object keeps its count and header fields, and no header is
    // written here, so the close function still has to be called in the end.
    if (kfi) vRecFileClose(kfi->rec);
}
void vCfiRecFileSuspend(CfiFile *cfi) {
    if (cfi) vRecFileClose(cfi->rec);
}
void vOfiRecFileSuspend(OfiFile *ofi) {
    if (ofi) vRecFileClose(ofi->rec);
}

int boKfiFileFlush(KfiFile *kfi) {
    // Only records are flushed; the header with the new count is written on closing. Until then a
    // header may count too few, which openRecords tolerates because it goes by the file size.
    return kfi && boRecFileFlush(kfi->rec);
}
int boCfiFileFlush(CfiFile *cfi) {
    return cfi && boRecFileFlush(cfi->rec);
}

KfiFile *pKfiFileOpen(const char *path, int32_t mode) {
    KfiFile *kfi = pKfiRecFileOpen(path, mode, kRecFileWindowMax / kKfiRecordSize, 1);
    if (!kfi) return nullptr;
    // The header digit is taken over raw by pKfiRecFileOpen and brought into 1 to 3 here: a first
    // axis of 2.0 gives 0 and becomes 1, one of 2.7 becomes 3.
    vKfiSetNameLayout(kfi, kfi->nameLayout);
    // A file without records loses the axes of its header too, so a writer that wants other axes
    // has to set them after this call.
    if (kfi->count == 0) setDefaultAxes(kfi);
    // The result is ignored on purpose: it is 0 for a file without records, and such a file still
    // counts as opened.
    boKfiFileRewind(kfi);
    return kfi;
}

CfiFile *pCfiFileOpen(const char *path, int32_t mode) {
    return pCfiRecFileOpen(path, mode, kRecFileWindowMax / kCfiRecordSize, 1);
}

void vKfiFileClose(KfiFile *kfi) { vKfiRecFileClose(kfi); }
void vCfiFileClose(CfiFile *cfi) { vCfiRecFileClose(cfi); }

// ---- KFI records -----------------------------------------------------------------------------

int boKfiFileRewind(KfiFile *kfi) {
    if (!kfi) return 0;
    kfi->current = 0;
    std::memset(kfi->record, 0, sizeof kfi->record);
    if (kfi->count == 0) return 0;
    // The current index counts data records from 0, while record 0 of the file is the header,
    // hence the 1 added in each access.
    if (iRecFileRead(kfi->rec, kfi->record, 1) == 1) return 1;
    std::memset(kfi->record, 0, sizeof kfi->record);
    return 0;
}

int boKfiFileNextRecord(KfiFile *kfi) {
    if (!kfi) return 0;
    // The index stops at count, so further calls at the end do no harm. From the -1 of a fresh
    // opening the first call reaches record 0.
    if (kfi->current < kfi->count) ++kfi->current;
    if (kfi->current < kfi->count &&
        iRecFileRead(kfi->rec, kfi->record, kfi->current + 1) == 1)
        return 1;
    // Zeroed flags make the getters report every field as absent. This is also the way out when a
    // read fails halfway; the index then stays below count, which boKfiFileAtEnd can tell from a
    // real end.
    std::memset(kfi->record, 0, sizeof kfi->record);
    return 0;
}

int boKfiFileAtEnd(const KfiFile *kfi) {
    return !kfi || kfi->current >= kfi->count;
}

void vKfiFileNewRecord(KfiFile *kfi) {
    if (!kfi) return;
    // First step of writing: new record, then the setters in any order, then boKfiFileAppend.
    kfi->current = kfi->count;
    std::memset(kfi->record, 0, sizeof kfi->record);
}

int boKfiFileAppend(KfiFile *kfi) {
    // The limit keeps count + 1, which is used both as a record number and in hasCurrent, within
    // 32 bits.
    if (!kfi || kfi->count >= INT32_MAX - 1) return 0;
    if (iRecFileWrite(kfi->rec, kfi->record, kfi->count + 1) != 1) return 0;
    // Counted only once the write has succeeded. The record buffer keeps its contents, so without
    // vKfiFileNewRecord the next point would inherit the fields and flags of this one.
    ++kfi->count;
    return 1;
}

int32_t iKfiGetFlags(const KfiFile *kfi) {
    return hasCurrent(kfi) ? getI32(kfi->record + kKfiOffFlags) : 0;
}

namespace {

void addFlags(KfiFile *kfi, int32_t flags) {
    putI32(kfi->record + kKfiOffFlags, getI32(kfi->record + kKfiOffFlags) | flags);
}

bool flagsSet(const KfiFile *kfi, int32_t flags) {
    return hasCurrent(kfi) && (getI32(kfi->record + kKfiOffFlags) & flags) == flags;
}

// The stored pair by axis1: (y, x) when the first stored axis is the host y.
void storeXY(KfiFile *kfi, double x, double y) {
    // With axis 2 first, x = 100 and y = 200 are stored as 200, then 100.
    bool yFirst = kfi->axis[0] == 2;
    putF64(kfi->record + kKfiOffFirst, yFirst ? y : x);
    putF64(kfi->record + kKfiOffSecond, yFirst ? x : y);
    addFlags(kfi, kKfiFlagXY);
}

}  // namespace

int boKfiSetPointName(KfiFile *kfi, const char *name) {
    if (!kfi) return 0;
    // Like the other setters this fills the record buffer only; nothing reaches the file before
    // boKfiFileAppend. The flag matters as much as the bytes, since boKfiGetPointName ignores a
    // name without it.
    putOem(kfi->record + kKfiOffName, name, kKfiNameWidth);
    addFlags(kfi, kKfiFlagName);
    return 1;
}

int boKfiSetCode(KfiFile *kfi, const char *code) {
    if (!kfi) return 0;
    putOem(kfi->record + kKfiOffCode, code, kKfiCodeWidth);
    addFlags(kfi, kKfiFlagCode);
    return 1;
}

int boKfiSetXY(KfiFile *kfi, double x, double y) {
    if (!kfi) return 0;
    storeXY(kfi, x, y);
    return 1;
}

int boKfiSetHeight(KfiFile *kfi, double h) {
    if (!kfi) return 0;
    putF32(kfi->record + kKfiOffHeight, h);
    addFlags(kfi, kKfiFlagHeight);
    return 1;
}

int boKfiSetExtra(KfiFile *kfi, int which, double value) {
    if (!kfi || which < 1 || which > 3) return 0;
    // The three flags are taken as neighbouring bits: E2 is the E1 flag shifted by one, E3 by two.
    int32_t flag = kKfiFlagE1 << (which - 1);
    putF32(kfi->record + kKfiOffExtra + 4 * which, value);
    int32_t flags = getI32(kfi->record + kKfiOffFlags);
    // Setting 0 clears the flag, so a zero extra value counts as absent. The height differs: its
    // flag is set for 0 as well.
    putI32(kfi->record + kKfiOffFlags, value == 0.0 ? flags & ~flag : flags | flag);
    return 1;
}

int boKfiGetXY(const KfiFile *kfi, double *x, double *y) {
    if (!hasCurrent(kfi)) return 0;
    double first = getF64(kfi->record + kKfiOffFirst);
    double second = getF64(kfi->record + kKfiOffSecond);
    bool xFirst = kfi->axis[0] == 1;
    if (x) *x = xFirst ? first : second;
    if (y) *y = xFirst ? second : first;
    // The coordinates are handed out even without the flag; the return value alone says whether
    // the record really has them.
    return flagsSet(kfi, kKfiFlagXY);
}

int boKfiGetHeight(const KfiFile *kfi, double *h) {
    if (!hasCurrent(kfi)) {
        if (h) *h = 0.0;
        return 0;
    }
    if (h) *h = getF32Value(kfi->record + kKfiOffHeight);
    return flagsSet(kfi, kKfiFlagHeight);
}

int boKfiGetTrueXY(const KfiFile *kfi, double *x, double *y) {
    double rx = 0, ry = 0;
    int ok = boKfiGetXY(kfi, &rx, &ry);
    if (!hasCurrent(kfi)) return 0;
    // Each stored coordinate carries the sign of its own axis column.
    bool xFirst = kfi->axis[0] == 1;
    if (x) *x = rx * (xFirst ? kfi->sign[0] : kfi->sign[1]);
    // With the order 2, 1 and the signs -1, 1, a stored pair of -200, 100 gives x = 100 * 1 and y
    // = -200 * -1 = 200.
    if (y) *y = ry * (xFirst ? kfi->sign[1] : kfi->sign[0]);
    return ok;
}

int boKfiGetTrueHeight(const KfiFile *kfi, double *h) {
    double raw = 0;
    int ok = boKfiGetHeight(kfi, &raw);
    // The sign comes first, then the offset: a stored -12.5 with sign -1 and offset 100 gives
    // 112.5. Without the height flag the raw value is passed on unshifted.
    if (h) *h = ok ? raw * kfi->sign[2] + kfi->heightOffset : raw;
    return ok;
}

int boKfiSetTrueXY(KfiFile *kfi, double x, double y) {
    if (!kfi) return 0;
    bool yFirst = kfi->axis[0] == 2;
    double first = (yFirst ? y : x) * kfi->sign[0];
    double second = (yFirst ? x : y) * kfi->sign[1];
    // storeXY does the swapping itself, so the signed values are put back into x, y order first;
    // passing first and second directly would swap them twice.
    storeXY(kfi, yFirst ? second : first, yFirst ? first : second);
    return 1;
}

int boKfiSetTrueHeight(KfiFile *kfi, double h) {
    if (!kfi) return 0;
    // The reverse of boKfiGetTrueHeight: (112.5 - 100) * -1 stores -12.5. A sign of 1 or -1 is its
    // own inverse, so multiplying serves both directions.
    return boKfiSetHeight(kfi, (h - kfi->heightOffset) * kfi->sign[2]);
}

int boKfiGetExtra(const KfiFile *kfi, int which, double *value) {
    if (value) *value = 0.0;
    if (!hasCurrent(kfi) || which < 1 || which > 3) return 0;
    if (value) *value = getF32Value(kfi->record + kKfiOffExtra + 4 * which);
    return flagsSet(kfi, kKfiFlagE1 << (which - 1));
}

int boKfiGetPointName(const KfiFile *kfi, char *out) {
    if (!out) return 0;
    out[0] = '\0';
    if (!flagsSet(kfi, kKfiFlagName)) return 0;
    // out has no size parameter and must hold kKfiNameWidth + 1 bytes.
    getOem(kfi->record + kKfiOffName, kKfiNameWidth, out);
    return 1;
}

int boKfiGetCode(const KfiFile *kfi, char *out, int size) {
    if (!out || size < 1) return 0;
    out[0] = '\0';
    if (!flagsSet(kfi, kKfiFlagCode)) return 0;
    // getOem writes up to the full column width whatever the caller's size is, so the code is read
    // into a buffer of its own and then cut to fit.
    char code[kKfiCodeWidth + 1];
    getOem(kfi->record + kKfiOffCode, kKfiCodeWidth, code);
    sStrCopyN(out, code, size);
    return 1;
}

int boKfiGetDottedName(const KfiFile *kfi, char *out) {
    if (!out) return 0;
    out[0] = '\0';
    if (!flagsSet(kfi, kKfiFlagName)) return 0;
    vStrOemFieldToName(kfi->nameLayout, reinterpret_cast<const char *>(kfi->record + kKfiOffName),
                       out);
    return 1;
}

// ---- KFI header --------------------------------------------------------------------------------

int iKfiGetNameLayout(const KfiFile *kfi) {
    return kfi ? kfi->nameLayout : 1;
}

void vKfiSetNameLayout(KfiFile *kfi, int layout) {
    if (kfi) kfi->nameLayout = layout < 1 ? 1 : (layout > 3 ? 3 : layout);
}

int boKfiGetCoordSysName(const KfiFile *kfi, char *out) {
    if (!out) return 0;
    out[0] = '\0';
    if (!kfi) return 0;
    // out has to be as large as the coordSys field, since the caller passes no size.
    sStrCopyN(out, kfi->coordSys, sizeof kfi->coordSys);
    return 1;
}

void vKfiSetCoordSysName(KfiFile *kfi, const char *name) {
    if (!kfi) return;
    char text[sizeof kfi->coordSys];
    sStrCopyN(text, sStrOrEmpty(name), sizeof text);
    // Kept as the file will read it back: through the OEM page, trailing blanks cut.
    vCpAnsiToOem(text, text, std::strlen(text));
    vCpOemToAnsi(text, text, std::strlen(text));
    sStrCopyN(kfi->coordSys, sStrTrimRight(text), sizeof kfi->coordSys);
}

void vKfiSetAxisOrder(KfiFile *kfi, int a1, int a2, int a3) {
    if (!kfi) return;
    // Records already written are not converted. The order and the signs apply to the whole file,
    // so they have to be set before the first coordinates are stored.
    kfi->axis[0] = a1;
    kfi->axis[1] = a2;
    kfi->axis[2] = a3;
}

void vKfiSetAxisSigns(KfiFile *kfi, int s1, int s2, int s3) {
    if (!kfi) return;
    // Brought to 1 or -1, with 0 counted as positive, because the true getters and setters
    // multiply by it.
    kfi->sign[0] = s1 < 0 ? -1 : 1;
    kfi->sign[1] = s2 < 0 ? -1 : 1;
    kfi->sign[2] = s3 < 0 ? -1 : 1;
}

void vKfiGetAxisOrder(const KfiFile *kfi, int *a1, int *a2, int *a3) {
    if (a1) *a1 = kfi ? kfi->axis[0] : 0;
    if (a2) *a2 = kfi ? kfi->axis[1] : 0;
    if (a3) *a3 = kfi ? kfi->axis[2] : 0;
}

void vKfiGetAxisSigns(const KfiFile *kfi, int *s1, int *s2, int *s3) {
    if (s1) *s1 = kfi ? kfi->sign[0] : 1;
    if (s2) *s2 = kfi ? kfi->sign[1] : 1;
    if (s3) *s3 = kfi ? kfi->sign[2] : 1;
}

double dKfiGetHeightOffset(const KfiFile *kfi) {
    return kfi ? kfi->heightOffset : 0.0;
}

void vKfiSetHeightOffset(KfiFile *kfi, double offset) {
    if (kfi) kfi->heightOffset = offsetInRange(offset) ? offset : 0.0;
}

// ---- CFI records ------------------------------------------------------------------------------

int boCfiFileAppendRecord(CfiFile *cfi, const char *lineId, const char *pointName,
                          const char *code, int type, double value1, double value2,
                          int largeArcFlag, double value3) {
    // The type has only 16 bits in the record, so a larger one is refused rather than cut to
    // another type.
    if (!cfi || cfi->count >= INT32_MAX - 1 || type < INT16_MIN || type > INT16_MAX) return 0;
    unsigned char r[kCfiRecordSize] = {};
    // The reader takes flags of 0 as an empty record, so each record written starts from a base
    // flag.
    int32_t flags = kCfiFlagAlways;
    if (code && code[0]) flags |= kCfiFlagCode;
    putOem(r + kCfiOffCode, code, kKfiCodeWidth);
    putOem(r + kCfiOffLineId, lineId, kCfiLineIdWidth);
    putOem(r + kCfiOffName, pointName, kKfiNameWidth);
    putI16(r + kCfiOffType, type);
    if (type == kCfiArcRadius) {
        putF32(r + kCfiOffF1, value1);
        flags |= kCfiFlagF1;
        // The large-arc choice is stored as 1.0 in the fourth float; for a small arc both the
        // float and its flag stay 0.
        if (largeArcFlag) {
            putF32(r + kCfiOffF4, 1.0);
            flags |= kCfiFlagF4;
        }
    } else if (type == kCfiValues) {
        putF32(r + kCfiOffF1, value1);
        putF32(r + kCfiOffF2, value2);
        putF32(r + kCfiOffF3, value3);
        flags |= kCfiFlagF1F2F3;
    }
    putI32(r + kCfiOffFlags, flags);
    if (iRecFileWrite(cfi->rec, r, cfi->count + 1) != 1) return 0;
    ++cfi->count;
    return 1;
}

int iCfiFileReadRecord(CfiFile *cfi, int32_t index, char *lineId, char *pointName, char *code,
                       int *type, double *value1, double *value2, int *intValue,
                       double *value3) {
    if (!cfi || index < 0 || index >= cfi->count) return 0;
    unsigned char r[kCfiRecordSize];
    if (iRecFileRead(cfi->rec, r, index + 1) != 1) return 0;
    int32_t flags = getI32(r + kCfiOffFlags);
    if (flags == 0) {
        // For an empty record only the type is set and the other outputs keep their old contents,
        // so a caller has to check the type before using them.
        if (type) *type = kCfiEmpty;
        return 1;
    }
    if (lineId) getOem(r + kCfiOffLineId, kCfiLineIdWidth, lineId);
    if (pointName) getOem(r + kCfiOffName, kKfiNameWidth, pointName);
    if (code) {
        if (flags & kCfiFlagCode)
            getOem(r + kCfiOffCode, kKfiCodeWidth, code);
        else
            code[0] = '\0';
    }
    int t = getI16(r + kCfiOffType);
    // An element whose values are not flagged as present, or whose type is unknown, becomes a
    // straight line: its two points still join, and no radius is invented.
    if (t == kCfiArcRadius && !(flags & kCfiFlagF1)) t = kCfiStraight;
    if (t == kCfiValues && (flags & kCfiFlagF1F2F3) != kCfiFlagF1F2F3) t = kCfiStraight;
    if ((t < 0 || t > 3) && t != kCfiArcRadius && t != kCfiValues) t = kCfiStraight;
    double v1 = 0, v2 = 0, v3 = 0;
    int iv = 0;
    if (t == kCfiArcRadius) {
        v1 = getF32Value(r + kCfiOffF1);
        if (flags & kCfiFlagF4) iv = floatToInt(getF32(r + kCfiOffF4));
    } else if (t == kCfiValues) {
        v1 = getF32Value(r + kCfiOffF1);
        v2 = getF32Value(r + kCfiOffF2);
        v3 = getF32Value(r + kCfiOffF3);
        // Read here without asking for its flag. Records from boCfiFileAppendRecord leave this
        // float at 0 for this type and so give 0.
        iv = floatToInt(getF32(r + kCfiOffF4));
    }
    if (type) *type = t;
    if (value1) *value1 = v1;
    if (value2) *value2 = v2;
    if (value3) *value3 = v3;
    if (intValue) *intValue = iv;
    return 1;
}

int32_t iCfiGetCount(const CfiFile *cfi) {
    return cfi ? cfi->count : 0;
}

// ---- OFI records --------------------------------------------------------------------------------

int32_t iOfiGetCount(const OfiFile *ofi) {
    return ofi ? ofi->count : 0;
}

int boOfiReadRecord(OfiFile *ofi, int32_t index, unsigned char *record) {
    if (!ofi || !record || index < 0 || index >= ofi->count) return 0;
    return iRecFileRead(ofi->rec, record, index + 1) == 1;
}

int boOfiWriteRecord(OfiFile *ofi, int32_t index, const unsigned char *record) {
    // An index equal to count appends and a smaller one overwrites; a larger one is refused, as it
    // would leave a gap of undefined records.
    if (!ofi || !record || index < 0 || index > ofi->count || index >= INT32_MAX - 1) return 0;
    if (iRecFileWrite(ofi->rec, record, index + 1) != 1) return 0;
    if (index == ofi->count) ++ofi->count;
    return 1;
}

// ---- Whole-file point index -----------------------------------------------------------------

int32_t iKfiNameBuckets(int32_t entries) {
    constexpr int32_t kMaxBuckets = 1 << 26;
    if (entries <= 4096) return 0;
    // One and a half buckets per entry: 10000 entries give 15000. The cap is tested before the
    // addition, which could overflow for very large counts; from 44739242 entries on it is
    // 67108864.
    return entries >= kMaxBuckets / 3 * 2 ? kMaxBuckets : entries + entries / 2;
}

int boKfiGetPoint(const KfiFile *kfi, KfiPoint *p) {
    double x, y;
    if (!p || !boKfiGetTrueXY(kfi, &x, &y)) return 0;
    boKfiGetPointName(kfi, p->name);
    boKfiGetCode(kfi, p->code, sizeof p->code);
    p->x = x;
    p->y = y;
    p->hasHeight = boKfiGetTrueHeight(kfi, &p->h);
    // Marks a point without a height for callers that see only the number and not hasHeight.
    if (!p->hasHeight) p->h = -99999.0;
    p->recordNo = kfi->current;
    return 1;
}

KfiPointIndex *pKfiPointIndexLoad(KfiFile *kfi) {
    if (!kfi) return nullptr;
    auto *index = static_cast<KfiPointIndex *>(std::calloc(1, sizeof(KfiPointIndex)));
    if (!index) return nullptr;
    vPoolInit(&index->pool, kKfiPoolBlock);
    vSLinkInit(&index->points, sizeof(KfiPoint), &index->pool);
    index->byName = pHashCreate(iKfiNameBuckets(kfi->count), offsetof(KfiPoint, name), kHashKeyText);
    if (!index->byName) {
        std::free(index);
        return nullptr;
    }
    index->box = {kGeoEmptyMin, kGeoEmptyMin, kGeoEmptyMax, kGeoEmptyMax};
    // This walk moves the file's current record, so a caller in the middle of its own reading has
    // to position the file again afterwards.
    for (int more = boKfiFileRewind(kfi); more; more = boKfiFileNextRecord(kfi)) {
        double x, y;
        // Tested before an entry is made, so that records without coordinates leave no blank
        // points in the list.
        if (!boKfiGetTrueXY(kfi, &x, &y)) continue;
        auto *p = static_cast<KfiPoint *>(pSLinkNew(&index->points, nullptr, nullptr));
        if (!p) break;
        boKfiGetPoint(kfi, p);
        // Added only after the point is filled, because the key is the name inside the point
        // itself.
        vHashAdd(index->byName, p);
        if (x < index->box.xmin) index->box.xmin = x;
        if (y < index->box.ymin) index->box.ymin = y;
        if (x > index->box.xmax) index->box.xmax = x;
        if (y > index->box.ymax) index->box.ymax = y;
    }
    if (index->points.count > 0) {
        // The margin gives even a single point an area: one at 10, 20 yields a box from 9.8, 19.8
        // to 10.2, 20.2. A box without points is left empty.
        index->box.xmin -= 0.2;
        index->box.ymin -= 0.2;
        index->box.xmax += 0.2;
        index->box.ymax += 0.2;
    }
    return index;
}

void vKfiPointIndexFree(KfiPointIndex *index) {
    if (!index) return;
    // The table and the list refer to points that live in the pool, so the pool is freed after
    // both.
    vHashDestroy(&index->byName);
    vSLinkFree(&index->points);
    vPoolFree(&index->pool);
    std::free(index);
}

KfiPoint *pKfiPointIndexFind(KfiPointIndex *index, const char *name) {
    if (!index || !name) return nullptr;
    // The point belongs to the index and is gone after vKfiPointIndexFree.
    return static_cast<KfiPoint *>(pHashFind(index->byName, name));
}

int boKfiPointIndexGet(KfiPointIndex *index, const char *name, double *x, double *y, double *h,
                       char *code, int size) {
    KfiPoint *p = pKfiPointIndexFind(index, name);
    if (!p) return 0;
    if (x) *x = p->x;
    if (y) *y = p->y;
    // A point without a height gives -99999.0 here and the call still returns 1.
    if (h) *h = p->h;
    if (code && size > 0) sStrCopyN(code, p->code, size);
    return 1;
}
