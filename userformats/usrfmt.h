// User-defined text formats: the definitions kept in cnvusrdef.ini (their record is
// UserFormat of core/usrfmt.h), the generic reader and writer that interpret them, and
// latitude/longitude text with the coordinate systems it converts through.
//
// cnvusrdef.ini holds one section "format_<id>" per definition. The system folder's
// file is loaded read-only, then the common folder's (or, without one, the personal
// folder's), which is the one saved. Values read from the file are confined to what the
// layout editor allows: fixed columns end at column 512, decimals lie in 0..20,
// numDecimals in 0..10 and headersize in 0..9999999. A definition with a field whose type
// is not one of 1..21 (a word, none, 99) is refused at load, said, and the file that holds
// it is not saved over (nor one that cannot be read at all).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/attrlist.h"
#include "core/usrfmt.h"
#include "platform/hlvlib/hlvlib.h"

inline constexpr int kUsrFmtMaxColumns = 512;     // fixed records
inline constexpr int kUsrFmtDelimitedSize = 522;  // the preview's delimited records
inline constexpr int kUsrFmtMaxDecimals = 20;
inline constexpr int kUsrFmtMaxLatLonDecimals = 10;
inline constexpr int kUsrFmtFirstId = 500;
inline constexpr int kUsrFmtMaxHeaderSize = 9999999;  // the layout editor's 7 digits
inline constexpr int kUsrFmtIdTextSize = 80;   // ID and LineId texts: 79 characters
inline constexpr int kUsrFmtKeySize = 40;      // multiline keys: 39 characters
inline constexpr int kUsrFmtLatLonTextSize = 100;
inline constexpr int kUsrFmtLabelSize = 256;

// ---- Definitions ----------------------------------------------------------------------

// Appends one definition per section of iniPath; 0 when the file cannot be opened.
int boUsrFmtLoadFile(ConverterContext *ctx, const char *iniPath, int readOnly);
// Writes every definition that is not read-only to the editable file, replacing its
// sections; 0 (nothing changed on disk) when it cannot be opened or stored.
int boUsrFmtSaveAll(ConverterContext *ctx);
// The definition of the current format id; null when none.
UserFormat *pUsrFmtFindCurrent(ConverterContext *ctx);
// The n-th definition that is not read-only (from 0); null when none.
UserFormat *pUsrFmtFindByIndex(ConverterContext *ctx, int n);
int boUsrFmtIdInUse(ConverterContext *ctx, int id);
// The smallest id from 500 up that no definition has.
int iUsrFmtNewId(ConverterContext *ctx);
// Releases the definition's contents and removes it from the list.
void vUsrFmtDelete(ConverterContext *ctx, UserFormat *format);
// Frees the handles, header and fields of a definition (one outside the list as well);
// the handles become null, the field list empty. 1.
int boUsrFmtReleaseContents(UserFormat *format);
// A new zeroed field appended to the definition's field list.
UserFormatField *pUsrFmtAddField(UserFormat *format);
int boUsrFmtHasFieldType(const UserFormat *format, int type);
UserFormatField *pUsrFmtFindField(const UserFormat *format, int type);
// A sign's value: a double quote, the text with quotes and backslashes escaped by a
// backslash, a double quote; read back to at most size-1 characters.
void vUsrFmtIniGetQuoted(Inif *ini, const char *key, const char *def, char *out, int size);
void vUsrFmtIniPutQuoted(Inif *ini, const char *key, const char *value);
// The lines of a header: split at each line end (CR LF, LF or CR), empty lines kept; a
// line end at the very end opens no further line.
std::vector<std::string> usrFmtHeaderLines(const char *header);
// In place: backslash t becomes TAB, two backslashes one.
void vUsrFmtUnescapeSeparator(char *separator);

// ---- Latitude/longitude and coordinate systems -----------------------------------------

struct ProjCsRow {
    const char *name;
    int epsg;
    const char *definition;
};
// The 86 rows, then one with a null name.
const ProjCsRow *pProjCsTable();
const ProjCsRow *pProjCsFindByName(const char *name);
const ProjCsRow *pProjCsFindByEpsg(int epsg);
// Releases the definition's handles, then makes them from its LatLon_EPSG when it has a
// Latitude or Longitude field: 0 without such a field, else 1 (also when the system is
// unknown or refused: the handles then stay null).
int boUsrFmtInitProj(UserFormat *format);
int boUsrFmtFreeProj(UserFormat *format);
inline bool boUsrFmtHasProj(const UserFormat *format) {
    return format && format->projSource && format->projTarget;
}
// (east, north, height) into (latitude, longitude, height), radians. 1 when converted;
// 0 without both handles (the first two become 0) or when the conversion failed.
int boUsrFmtToLatLon(const UserFormat *format, double xyz[3]);
// Latitude and longitude (radians) into east and north; 1 when converted, 0 (values
// unchanged) without both handles or when the conversion failed.
int boUsrFmtFromLatLon(const UserFormat *format, double lat, double lon, double *east,
                       double *north);

int boLatLonFormatLat(const LatLonFormat *fmt, double radians, char *out, int size);
int boLatLonFormatLon(const LatLonFormat *fmt, double radians, char *out, int size);
// 1 and *radians when the text reads; 0 and *radians unchanged otherwise.
int boLatLonParseLat(const LatLonFormat *fmt, const char *text, double *radians);
int boLatLonParseLon(const LatLonFormat *fmt, const char *text, double *radians);
// Degrees, minutes and seconds of |radians|.
void vLatLonSplitDms(double radians, int *deg, int *min, double *sec);

// ---- Records, reader and writer ----------------------------------------------------------

// A number as the fields hold it, in the C locale: leading blanks, an optional sign,
// digits with an optional point and fraction (or a point and a fraction), and an
// optional exponent. 1 when the whole text, trailing blanks aside, is such a number; 0
// otherwise, *value then being the number the text starts with (0 when none).
int boUsrFmtParseNumber(const char *text, double *value);

// An operation text: 0 for an empty (or blank) one; 1 with its operator ('*', '+', '-'
// or '/') and number; -1 for a text that is no operation (another first character, a
// number that does not read whole, or a division by zero), which changes no value.
int iUsrFmtOperation(const char *text, char *op, double *n);

// How the fields of a delimited record are told apart: at each occurrence of the whole
// separator text, or, for a separator of blanks only (the empty one stands for one
// blank), at runs of blanks. A value is quoted as in CSV files (between double quotes,
// a quote inside doubled) where it could not be read back otherwise, unless the
// separator holds a double quote itself.
struct UsrFmtSplit {
    std::string separator;  // written between fields
    bool blanks;
    bool quoting;
};
UsrFmtSplit usrFmtSplitOf(const UserFormat *format);

// Takes a multiline code off the end of text as the reader does (the longest code
// first, then the trailing blanks before it): 1 start, 2 end, 3 end-and-close, 0 when
// none was taken.
int iUsrFmtTakeMultilineCode(const UserFormat *format, std::string &text);

// The values of one line read, or of one vertex written.
struct UserFormatRecord {
    Point3d p;
    double rotation;  // radians
    char label[kUsrFmtLabelSize];
    int hasRotation;
    int role;
    int seqNumber;
    double radius;
    char idText[kUsrFmtIdTextSize];
    int objType;  // ObjectKind of the object written
    int multilineRole;  // 0 none, 1 start, 2 end, 3 end-and-close code
    char multilineKey[kUsrFmtKeySize];
    int badNumbers;   // reading: height, radius and rotation texts that are no numbers (not taken)
    int badPosition;  // reading: an East or North text that is empty or no number
    double extent[4];  // min east, min north, max east, max north
    // Reading: the Latitude and Longitude texts. Writing: latLonOk says whether
    // latLat/latLon hold the converted position (radians).
    int hasLatLon;
    char latText[kUsrFmtLatLonTextSize];
    char lonText[kUsrFmtLatLonTextSize];
    int latLonOk;
    double lat;
    double lon;
};

// Clears record (role 1) and list and fills them from one line. 1.
int boUsrFmtParseLine(const UserFormat *format, const char *line, AttributeList *list,
                      UserFormatRecord *record);
// value*n, +n, -n or /n by the field's import (1) or export (0) operation.
void vUsrFmtApplyOperation(const UserFormatField *field, double *value, int import);
// The role of the first sequence pair whose external code is text; 0 when none.
int iUsrFmtSeqCodeRole(const UserFormat *format, const char *text);
int boUsrFmtPointCodeIsStartCode(const UserFormat *format);
int boUsrFmtHasEndCode(const UserFormat *format);
int boUsrFmtHasCloseCode(const UserFormat *format);

// What the formatters could not write as it is, counted over the records of a file;
// detail names the fields of the last record formatted (for the log).
struct UsrFmtCuts {
    int cut = 0;        // fixed columns: texts longer than their field
    int wide = 0;       // fixed columns: numbers longer than their field (never cut)
    int refused = 0;    // delimited: values holding a separator that cannot be quoted
    int codeClash = 0;  // values of the multiline field that end in a multiline code
    std::string detail;
};

// One fixed record of exactly length characters (at most 512).
void vUsrFmtFormatFixed(const UserFormat *format, const UserFormatRecord *record, int length,
                        const AttributeList *list, std::string &out, int kind,
                        UsrFmtCuts *cuts = nullptr);
// One delimited record of at most outSize-1 characters.
void vUsrFmtFormatDelimited(const UserFormat *format, const UserFormatRecord *record,
                            const AttributeList *list, std::string &out, int outSize, int kind,
                            UsrFmtCuts *cuts = nullptr);
// Places text (and suffix, the two cut to 50 characters) at column pos of dst, width
// columns, left-aligned and blank-filled, or right-aligned ending at the last column.
// Columns beyond dst's end are never written. 1 when the text did not fit whole.
int iUsrFmtPutField(std::string &dst, int pos, const char *text, int width, const char *suffix,
                    int rightAlign);
