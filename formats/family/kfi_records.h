// KFI, CFI and OFI record files: the family's binary survey files.
//
// A file set shares one base name: the KFI file holds coordinate points, the CFI file
// code records that chain named KFI points into lines, the OFI file object records (no
// format entry reads or writes it). Each is a RecFile of fixed-size records; record 0
// is a header and data record i (from 0) lies in file record i+1.
//
// Records are serialised byte by byte, little-endian, at the offsets below: int32
// counts and flags, float32 and float64 values, and texts in the OEM code page (865),
// blank-padded and not terminated. Text crosses the ANSI/OEM border here and nowhere
// else: every text argument and result of this header is ANSI.
//
// KFI header (64 bytes): 0 int32 data-record count; 4 magic "KFI V2.0" (read: also
// "HLK 1.00"); 12 blank; 13 height offset "%9.3lf" or blanks; 22 blanks; 24 coordinate
// system name (8); 32 two carried 8-byte values; 48 carried float; 52, 56, 60 floats
// sign1 x (axis1 + nameLayout / 10), sign2 x axis2, sign3 x axis3.
// KFI record (64 bytes): 0 int32 flags; 4 point name (20); 24 code (8); 32 and 40 the
// two stored coordinates (double); 48 height; 52, 56, 60 extra floats E1-E3.
// CFI header (58 bytes): 0 int32 count; 4 magic "CFI V1.0" padded to 20; 24-57 zeros.
// CFI record (58 bytes): 0 int32 flags; 4 code (8); 12 line id (8); 20 point name (20);
// 40 int16 segment type; 42, 46, 50, 54 floats F1-F4.
// OFI header (132 bytes): 0 int32 count; 4 magic "OFI V2.0" padded to 20; 52, 60, 68
// whole numbers as doubles; 76 float; 80 whole number as float; 96 float; zeros else.
//
// Axis numbers: 1 the host x, 2 the host y, 3 the height. Files written here carry the
// axes 2, 1, 3 (the first stored coordinate is y) with signs +1 and no height offset.
#pragma once

#include <cstdint>

#include "base/geom/types.h"
#include "base/hash.h"
#include "base/lists.h"
#include "base/recfile.h"

inline constexpr int32_t kKfiRecordSize = 64;
inline constexpr int32_t kCfiRecordSize = 58;
inline constexpr int32_t kOfiRecordSize = 132;

// Open modes of the record files: read an existing file, or create (empty) one for
// reading and writing. Other values pass to the RecFile as they are.
inline constexpr int32_t kKfiModeRead = 0;
inline constexpr int32_t kKfiModeCreate = kRecFileCreate | kRecFileReadWrite;  // 258

// errno after an open that found a foreign magic.
inline constexpr int kKfiErrBadMagic = 4001;

// Widths of the text columns.
inline constexpr int kKfiNameWidth = 20;
inline constexpr int kKfiCodeWidth = 8;
inline constexpr int kCfiLineIdWidth = 8;

// KFI record flags.
inline constexpr int32_t kKfiFlagName = 0x1;
inline constexpr int32_t kKfiFlagCode = 0x2;
inline constexpr int32_t kKfiFlagXY = 0x4 | 0x8;
inline constexpr int32_t kKfiFlagHeight = 0x10;
inline constexpr int32_t kKfiFlagE1 = 0x20;  // E2 0x40, E3 0x80

// CFI record flags.
inline constexpr int32_t kCfiFlagCode = 0x1;
inline constexpr int32_t kCfiFlagAlways = 0x2 | 0x4 | 0x8;
inline constexpr int32_t kCfiFlagF1 = 0x10;
inline constexpr int32_t kCfiFlagF1F2F3 = 0x70;
inline constexpr int32_t kCfiFlagF4 = 0x80;

// CFI segment types.
inline constexpr int kCfiNewLine = 0;     // first point of a new line
inline constexpr int kCfiStraight = 1;    // straight segment to this point
inline constexpr int kCfiArc3p = 3;       // point of a three-point arc (middle, then end)
inline constexpr int kCfiArcRadius = 5;   // arc by radius to this point (F1, F4 large)
inline constexpr int kCfiValues = 7;      // record with the values F1-F4 (read only)
inline constexpr int kCfiEmpty = -1;      // read back from a record whose flags are 0

struct KfiFile {
    RecFile *rec;
    int32_t count;       // data records: those the file holds
    int32_t missing;     // records the header counts that the file does not hold (cut short)
    int32_t headerCount; // what the header counts (count when the file had no header)
    int32_t trailing;    // bytes after the last whole record
    int writable;        // opened for writing: the header is rewritten at close
    char coordSys[9];    // ANSI, trailing blanks cut
    unsigned char carried[20];  // bytes 32-51 of the header, kept as they were read
    double heightOffset;  // 0, or an absolute value between 0.1 and 9999
    int32_t nameLayout;   // 1..3
    int32_t axis[3];
    int32_t sign[3];      // +1 or -1
    int32_t current;      // index of the current data record; -1 before the first read
    unsigned char record[kKfiRecordSize];
};

struct CfiFile {
    RecFile *rec;
    int32_t count;
    int32_t missing;  // as KfiFile's
    int32_t headerCount;
    int32_t trailing;
    int writable;
    int created;  // made by this open: removed again at close when left empty
};

struct OfiFile {
    RecFile *rec;
    int32_t count;
    int writable;
    int created;
    double wholeNumbers[3];  // header offsets 52, 60, 68
    float value76;
    float wholeNumber80;
    float value96;
};

// ---- Opening and closing ------------------------------------------------------------

// The record files with their header check; windowRecords < 0 takes 32 (OFI 20).
// Null when the file cannot be opened, or (checkHeader) its magic is foreign, which
// also sets errno to kKfiErrBadMagic. The count is that of the whole records the file
// holds, whatever its header counts (kept in headerCount, with the records it counts
// beyond those held in missing and the bytes of a last record cut short in trailing,
// for the reader to say). In read/write mode (2) a missing file is made new with the
// default header; an existing one is never emptied.
KfiFile *pKfiRecFileOpen(const char *path, int32_t mode, int32_t windowRecords, int checkHeader);
CfiFile *pCfiRecFileOpen(const char *path, int32_t mode, int32_t windowRecords, int checkHeader);
OfiFile *pOfiRecFileOpen(const char *path, int32_t mode, int32_t windowRecords, int checkHeader);

// Writes the header of a file opened for writing and frees everything. A CFI or OFI
// file that this open created and that holds no data record is then removed; a file
// opened for reading is never changed or removed. Null allowed.
void vKfiRecFileClose(KfiFile *kfi);
void vCfiRecFileClose(CfiFile *cfi);
void vOfiRecFileClose(OfiFile *ofi);

// Closes the handle only; the next access reopens the file.
void vKfiRecFileSuspend(KfiFile *kfi);
void vCfiRecFileSuspend(CfiFile *cfi);
void vOfiRecFileSuspend(OfiFile *ofi);

// Writes pending records of a file opened for writing; 1 when all reached the disk.
int boKfiFileFlush(KfiFile *kfi);
int boCfiFileFlush(CfiFile *cfi);

// The KFI file with the header check; the first data record becomes the current one.
// A file without data records gets the axes 2, 1, 3 and signs +1. Both files go
// through the largest window a RecFile takes: a file of a million records is read and
// written in blocks of 32000 bytes.
KfiFile *pKfiFileOpen(const char *path, int32_t mode);
CfiFile *pCfiFileOpen(const char *path, int32_t mode);
void vKfiFileClose(KfiFile *kfi);
void vCfiFileClose(CfiFile *cfi);

// ---- KFI records --------------------------------------------------------------------

// Current index 0 and the first data record read; 0 (record zeroed) without one.
int boKfiFileRewind(KfiFile *kfi);
// The next data record as current: 1, or 0 past the last (record zeroed).
int boKfiFileNextRecord(KfiFile *kfi);
int boKfiFileAtEnd(const KfiFile *kfi);
// A zeroed current record that will become data record number count.
void vKfiFileNewRecord(KfiFile *kfi);
// Writes the current record as data record number count; 1 when stored.
int boKfiFileAppend(KfiFile *kfi);

int32_t iKfiGetFlags(const KfiFile *kfi);

// Setters of the current record (1; 0 for a null file).
int boKfiSetPointName(KfiFile *kfi, const char *name);  // padded to 20 columns
int boKfiSetCode(KfiFile *kfi, const char *code);       // padded or cut to 8 columns
int boKfiSetXY(KfiFile *kfi, double x, double y);       // by axis1, no signs
int boKfiSetHeight(KfiFile *kfi, double h);             // as float, no offset
// E1..E3 (which 1..3); a value of 0 clears the flag.
int boKfiSetExtra(KfiFile *kfi, int which, double value);

// Getters of the current record: 1 when the record has the value. The raw ones give
// the stored numbers by axis1 only; the true ones apply the axis signs and add the
// height offset, which is what every reader wants.
int boKfiGetXY(const KfiFile *kfi, double *x, double *y);
int boKfiGetHeight(const KfiFile *kfi, double *h);
int boKfiGetTrueXY(const KfiFile *kfi, double *x, double *y);
int boKfiGetTrueHeight(const KfiFile *kfi, double *h);
int boKfiGetExtra(const KfiFile *kfi, int which, double *value);
// The true-coordinate setters: signs applied, the height offset subtracted.
int boKfiSetTrueXY(KfiFile *kfi, double x, double y);
int boKfiSetTrueHeight(KfiFile *kfi, double h);

// The 20 columns without trailing blanks (out holds 21 bytes); 0 and "" without a name.
int boKfiGetPointName(const KfiFile *kfi, char *out);
// The code, at most 8 characters; 0 and "" without one.
int boKfiGetCode(const KfiFile *kfi, char *out, int size);
// The whole name as a dotted name (kStrNameSize bytes), by the file's name layout.
int boKfiGetDottedName(const KfiFile *kfi, char *out);

// ---- KFI header ---------------------------------------------------------------------

int iKfiGetNameLayout(const KfiFile *kfi);  // 1 for a null file
void vKfiSetNameLayout(KfiFile *kfi, int layout);  // clamped to 1..3
// The coordinate-system name (out holds 9 bytes); 0 and "" for a null file.
int boKfiGetCoordSysName(const KfiFile *kfi, char *out);
void vKfiSetCoordSysName(KfiFile *kfi, const char *name);  // first 8 characters
void vKfiSetAxisOrder(KfiFile *kfi, int a1, int a2, int a3);
void vKfiSetAxisSigns(KfiFile *kfi, int s1, int s2, int s3);
void vKfiGetAxisOrder(const KfiFile *kfi, int *a1, int *a2, int *a3);
void vKfiGetAxisSigns(const KfiFile *kfi, int *s1, int *s2, int *s3);
double dKfiGetHeightOffset(const KfiFile *kfi);
void vKfiSetHeightOffset(KfiFile *kfi, double offset);

// ---- CFI records --------------------------------------------------------------------

// Appends one data record; 1 when stored. Types 5 (value1 = radius, largeArcFlag) and
// 7 (value1..value3) carry values, other types none.
int boCfiFileAppendRecord(CfiFile *cfi, const char *lineId, const char *pointName,
                          const char *code, int type, double value1, double value2,
                          int largeArcFlag, double value3);
// Data record index: 0 when it does not exist, else 1 with the texts (lineId and code
// 9 bytes, pointName 21), the type as read (see the types above) and its values. An
// empty record (flags 0) leaves texts and values unchanged and gives type -1.
int iCfiFileReadRecord(CfiFile *cfi, int32_t index, char *lineId, char *pointName, char *code,
                       int *type, double *value1, double *value2, int *intValue,
                       double *value3);
int32_t iCfiGetCount(const CfiFile *cfi);

// ---- OFI records --------------------------------------------------------------------

int32_t iOfiGetCount(const OfiFile *ofi);
// Whole 132-byte records by data index; 1 when done. Writing at index count appends.
int boOfiReadRecord(OfiFile *ofi, int32_t index, unsigned char *record);
int boOfiWriteRecord(OfiFile *ofi, int32_t index, const unsigned char *record);

// ---- Whole-file point index ---------------------------------------------------------

// One KFI point with coordinates (true coordinates: signs and height offset applied).
struct KfiPoint {
    KfiPoint *next;
    char name[kKfiNameWidth + 1];  // the 20 columns without trailing blanks
    char code[kKfiCodeWidth + 1];
    double x, y, h;
    int hasHeight;
    int used;          // free for the caller
    int32_t recordNo;  // data record index
    void *user;        // free for the caller
};

struct KfiPointIndex {
    MemPool pool;      // the points' memory: a file of a million points is a few blocks
    SLinkList points;  // of KfiPoint, in file order
    HashTable *byName; // a repeated name finds its first point
    Rect2d box;        // of the points, widened by 0.2 on each side; empty for none
};

// Block size of the pools that hold a file's points and names.
inline constexpr int32_t kKfiPoolBlock = 1 << 20;

// Buckets for a name table of about entries names: the table's default for a few
// thousand, and above that one and a half per name, so chains stay short in a file of a
// million points.
int32_t iKfiNameBuckets(int32_t entries);

// The current record as a point (name, code, true coordinates, height or -99999 with
// hasHeight 0, record number; next, used and user untouched): 1 when it has
// coordinates, else 0 and nothing set.
int boKfiGetPoint(const KfiFile *kfi, KfiPoint *point);

// Every record of the file that has coordinates; null when memory runs out. The file's
// current record is left at the end.
KfiPointIndex *pKfiPointIndexLoad(KfiFile *kfi);
void vKfiPointIndexFree(KfiPointIndex *index);
KfiPoint *pKfiPointIndexFind(KfiPointIndex *index, const char *name);
// x, y, height (-99999 without one) and code (size bytes, may be null) of a point.
int boKfiPointIndexGet(KfiPointIndex *index, const char *name, double *x, double *y,
                       double *h, char *code, int size);
