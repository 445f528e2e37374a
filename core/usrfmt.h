// User-defined text formats as the core and the user-format subsystem (userformats/)
// share them: the definition record with its field list, sequence codes, multiline and
// object codes, header and latitude/longitude settings, and the operations the core
// calls. The core reads the first members (id, name, extension, readOnly); the rest
// belongs to the loader, reader, writer and dialogs of the subsystem.
#pragma once

#include "base/lists.h"
#include "core/context.h"

inline constexpr int kUsrFmtNameSize = HV2CNV_FORMAT_NAME_SIZE;  // names hold 79 characters
inline constexpr int kUsrFmtNameMax = 79;
inline constexpr int kUsrFmtExtSize = 24;  // extensions hold 9 characters
inline constexpr int kUsrFmtExtMax = 9;
inline constexpr int kUsrFmtSepSize = 5;
inline constexpr int kUsrFmtObjCodeSize = 20;
inline constexpr int kUsrFmtMultiCodeSize = 10;
inline constexpr int kUsrFmtSignSize = 10;
inline constexpr int kUsrFmtSeqCodes = 10;
inline constexpr int kUsrFmtSeqExtSize = 20;
inline constexpr int kUsrFmtDefvalSize = 50;
inline constexpr int kUsrFmtOperationSize = 30;

// Field types, as stored in cnvusrdef.ini.
enum UsrFmtFieldType {
    kUfEast = 1,
    kUfNorth = 2,
    kUfHeight = 3,
    kUfFcode = 4,
    kUfSeqCode = 5,
    kUfDummy = 6,
    kUfAttribute = 7,
    kUfRadius = 8,
    kUfSeqNumber = 9,
    kUfId = 10,
    kUfObjType = 11,
    kUfMinX = 12,
    kUfMaxX = 13,
    kUfMinY = 14,
    kUfMaxY = 15,
    kUfPointName = 16,
    kUfRotation = 17,
    kUfLabel = 18,
    kUfLatitude = 19,
    kUfLongitude = 20,
    kUfLineId = 21,
};

// Vertex roles of the sequence-code table.
enum UsrFmtRole {
    kUfRoleNone = 0,
    kUfRoleSingle = 1,
    kUfRoleStart = 2,
    kUfRoleMiddle = 3,
    kUfRoleLast = 4,
    kUfRoleLastClosed = 5,
    kUfRoleNewPart = 106,  // reader only: a vertex that begins a further part
};

// One field of the record layout. type outside 1..21 makes a field that reads and
// writes nothing (it keeps its place among delimited fields and is saved as loaded).
struct UserFormatField {
    UserFormatField *next;
    int type;
    int flen;      // fixed columns: width
    int pos;       // fixed columns: first column, from 0
    int decimals;  // digits after the point when numbers are written
    int radians;   // Rotation in radians (else degrees)
    char defval[kUsrFmtDefvalSize];
    char name[kUsrFmtDefvalSize];
    char operation_imp[kUsrFmtOperationSize];
    char operation_exp[kUsrFmtOperationSize];
    int right_align;
    int multilinecode;
};

struct UserFormatSeqCode {
    int internal;  // role 0..5
    char external[kUsrFmtSeqExtSize];
};

struct LatLonFormat {
    int useDecimalDegrees;
    int numDecimals;  // 0..10
    int letterFirst;
    char degSign[kUsrFmtSignSize];
    char minSign[kUsrFmtSignSize];
    char secSign[kUsrFmtSignSize];
};

struct UsrProj;  // a coordinate system handle of userformats/usrfmt_proj.h

struct UserFormat {
    UserFormat *next;
    int id;                          // n of its section "format_%i" of cnvusrdef.ini
    char name[kUsrFmtNameSize];      // display name
    char extension[kUsrFmtExtSize];  // its single extension, without the dot
    int readOnly;                    // loaded from the system folder
    char separator[kUsrFmtSepSize];  // delimited: written and split at as a whole
    char *header;                    // heap text, lines joined by CR LF; null when none
    int headersize;
    int reclen;
    int formated;
    int importable;  // stored under "export"
    int exportable;  // stored under "import"
    int radtonext;
    int blankrad;
    int extfirstlineonly;
    int attrfirstlineonly;
    int importlinepoints;
    int usecomma;
    int Polysequence;
    UserFormatSeqCode seqcodes[kUsrFmtSeqCodes];
    char multilineStart[kUsrFmtMultiCodeSize];
    char multilineEnd[kUsrFmtMultiCodeSize];
    char multilineEndAndClose[kUsrFmtMultiCodeSize];
    char objCodeLine[kUsrFmtObjCodeSize];
    char objCodePoly[kUsrFmtObjCodeSize];
    char objCodePoint[kUsrFmtObjCodeSize];
    SLinkList fields;  // of UserFormatField, in record order
    int LatLon_EPSG;
    LatLonFormat latLon;
    UsrProj *projSource;  // run time only
    UsrProj *projTarget;
};

// Loads the read-only definitions of systemUserDefPath, then those of userDefPath,
// appending them to ctx->userFormats; 1 when either file could be opened.
int boUsrFmtLoadAll(ConverterContext *ctx);
// Frees every definition (handles, fields, header) and empties the list.
void vUsrFmtFreeAll(ConverterContext *ctx);
// The user format with that id, null.
UserFormat *pUsrFmtFind(ConverterContext *ctx, int id);
// The layout dialog of a user format: 1 when it ended with OK and was saved.
int boUsrFmtShowLayoutDialog(ConverterContext *ctx, UserFormat *format);

// The entries every user format gets; they find the format by currentFormatId.
int boUsrFmtOpen(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boUsrFmtClose(ConverterContext *ctx);
int boUsrFmtRead(ConverterContext *ctx);
int boUsrFmtWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
                  YgPolygons *polygons, TrNets *trNets, PtClouds *ptClouds);
