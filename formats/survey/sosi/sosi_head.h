// The SOSI file head and the character set of a file: what the reader, the attribute
// scan and the extent query read before the groups, and what a writer writes first.
//
// The head is the group ".HODE" at the start of the file, for example:
//   .HODE
//   ..TEGNSETT ISO8859-1
//   ..SOSI-VERSJON 4.5
//   ..SOSI-NIV\xC5 4
//   ..TRANSPAR
//   ...KOORDSYS 22
//   ...ORIGO-N\xD8 0 0
//   ...ENHET 0.01
//   ...VERT-DATUM NN2000
//   ..OMR\xC5DE
//   ...MIN-N\xD8 6600000 500000
//   ...MAX-N\xD8 6700000 600000
//   ..PRODUSENT "Some Office"
//   ..KVALITET 82 200
// Keywords are taken at their levels wherever they stand in the head: SOSI-NIV\xC5,
// PRODUSENT, KVALITET and SOSI-VERSJON at level 2; ENHET, ORIGO-N\xD8, KOORDSYS,
// VERT-DATUM, MIN-N\xD8 and MAX-N\xD8 at level 3. The head ends at the first level-1
// keyword other than ".HODE".
//
// The character set comes from a "..TEGNSETT" line among the first 200 lines, else from
// a UTF-8 byte-order mark, else from a guess: a "[" on a line that begins with ".."
// means DECN7, the byte 0x9D DOSN8 and 0xD8 ANSI, the last such byte deciding; the first
// guess writes one "guessing" log line. Every later pass reads the lines through
// SosiLines, which strips the mark from the first line and converts each line.
#pragma once

#include "base/geom/types.h"
#include "core/stream.h"
#include "formats/survey/sosi/sosi_syntax.h"

// Head flags, kept by the caller across the head and the groups.
inline constexpr int kSosiHeadSeen = 0x01;      // ".HODE" (set by the reader)
inline constexpr int kSosiEndSeen = 0x02;       // ".SLUTT" (set by the reader)
inline constexpr int kSosiUnitRead = 0x04;      // a usable "...ENHET"
inline constexpr int kSosiOriginRead = 0x08;    // "...ORIGO-N\xD8" with both numbers
inline constexpr int kSosiLevelKnown = 0x10;    // "..SOSI-NIV\xC5", or version 5.0 on

inline constexpr int kSosiHeadLineSize = 256;  // head lines are read up to 255 characters
inline constexpr int kSosiVertDatumSize = 40;
inline constexpr int kSosiProducerSize = 51;
inline constexpr int kSosiQualitySize = 40;

struct SosiHead {
    double version;       // "..SOSI-VERSJON"
    double origoEast;     // second number of "...ORIGO-N\xD8"
    double origoNorth;    // first number
    int charset;          // SosiCharset, default ANSI
    int level;            // "..SOSI-NIV\xC5"; 4 when the version is 5 or more
    double unit;          // "...ENHET" in metres; 1 when missing or unusable
    int coordSys;         // "...KOORDSYS"
    char vertDatum[kSosiVertDatumSize];
    char producer[kSosiProducerSize];
    char quality[kSosiQualitySize];
    Rect2d extent;        // "...MIN-N\xD8" and "...MAX-N\xD8" (north first in the file)
};

// A head in its start state: zero, ANSI, unit 1, the empty extent.
void vSosiHeadInit(SosiHead *head);

// Finds the character set, then reads the head group from the file's start. warn
// switches the "guessing" log lines on. The numbers of the head are read as decimals
// (an origin of "6600000.5 500000.25" keeps its fractions). An ENHET that is missing,
// not a number, zero or negative leaves the unit at 1 and kSosiUnitRead clear. 1 when a
// level-1 keyword other than ".HODE" was met; 0 at the end of the file before one. The
// reader is left behind the head.
int boSosiReadHead(TextReader *reader, SosiHead *head, int warn, int *flags);

// The lines of a file from its start as every pass after the head reads them: the
// first loses a byte-order mark, each is converted from the charset.
struct SosiLines {
    TextReader *reader;
    int charset;
    bool first;
};
// Rewinds the reader.
void vSosiLinesStart(SosiLines *lines, TextReader *reader, int charset);
// 1 and the next line (at most size-1 characters); 0 at the end.
int boSosiLinesNext(SosiLines *lines, char *buffer, int size);
