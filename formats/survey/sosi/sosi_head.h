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
// PRODUSENT, KVALITET and SOSI-VERSJON at level 2; ENHET, ENHET-H, ENHET-D,
// ORIGO-N\xD8, KOORDSYS, VERT-DATUM, MIN-N\xD8 and MAX-N\xD8 at level 3. The head ends
// at the first level-1 keyword other than ".HODE".
//
// The character set comes from a "..TEGNSETT" line, looked for in the whole head and the
// first 200 lines, else from a UTF-8 byte-order mark, else from a guess: text that is
// valid UTF-8 holding letters of more than one byte is UTF-8; otherwise a "[" on a line
// that begins with ".." means DECN7, the byte 0x9D DOSN8 and 0xD8 ANSI, the last such
// byte deciding; a guess writes one "guessing" log line. A TEGNSETT that names a
// single-byte set is overruled when the keywords with Nordic letters ("SOSI-NIV\xC5",
// "ORIGO-N\xD8") read as keywords only in UTF-8: the file is read as UTF-8 and the head
// says so (charsetOverruled). Every later pass reads the lines through SosiLines.
#pragma once

#include <string>

#include "base/geom/types.h"
#include "core/stream.h"
#include "formats/survey/sosi/sosi_syntax.h"

// Head flags, kept by the caller across the head and the groups.
inline constexpr int kSosiHeadSeen = 0x01;      // ".HODE" (set by the reader)
inline constexpr int kSosiEndSeen = 0x02;       // ".SLUTT" (set by the reader)
inline constexpr int kSosiUnitRead = 0x04;      // a usable "...ENHET"
inline constexpr int kSosiOriginRead = 0x08;    // "...ORIGO-N\xD8" with both numbers
inline constexpr int kSosiLevelKnown = 0x10;    // "..SOSI-NIV\xC5", or version 5.0 on

// The longest line the passes take whole: the text readers' bound. A line is one
// keyword, value or data line: real files stay far below; the bound keeps a file that is
// one endless line from taking memory without end. A longer line is cut there and counted.
inline constexpr size_t kSosiLineMax = static_cast<size_t>(kTextRdLineMax);

struct SosiHead {
    double version = 0;       // "..SOSI-VERSJON"
    double origoEast = 0;     // second number of "...ORIGO-N\xD8"
    double origoNorth = 0;    // first number
    int charset = kSosiCharsetAnsi;  // SosiCharset
    // The name the lines are decoded by: the TEGNSETT value, or the set chosen.
    std::string charsetName;
    // The TEGNSETT value as the file gives it (file bytes); "" when there is none.
    std::string declaredCharset;
    bool charsetOverruled = false;  // TEGNSETT names a single-byte set; read as UTF-8
    int level = 0;            // "..SOSI-NIV\xC5"; 4 when the version is 5 or more
    double unit = 1;          // "...ENHET" in metres; 1 when missing or unusable
    double unitH = 0;         // "...ENHET-H": the unit of heights; 0 when absent
    double unitD = 0;         // "...ENHET-D": the unit of depths; 0 when absent
    int coordSys = 0;         // "...KOORDSYS"
    std::string vertDatum;
    std::string producer;
    std::string quality;
    Rect2d extent{};          // "...MIN-N\xD8" and "...MAX-N\xD8" (north first in the file)
};

// A head in its start state: zero, ANSI, unit 1, the empty extent.
void vSosiHeadInit(SosiHead *head);

// Finds the character set, then reads the head group from the file's start. warn
// switches the "guessing" log lines on. The numbers of the head are read as decimals
// (an origin of "6600000.5 500000.25" keeps its fractions). An ENHET that is missing,
// not a number, zero or negative leaves the unit at 1 and kSosiUnitRead clear; so does
// an unusable ENHET-H or ENHET-D leave that unit at 0. 1 when a level-1 keyword other
// than ".HODE" was met; 0 at the end of the file before one. The reader is left behind
// the head.
int boSosiReadHead(TextReader *reader, SosiHead *head, int warn, int *flags);

// One line of the file as its bytes, whole up to kSosiLineMax (the rest of a longer
// line is passed over and *cut set). false at the end of the file.
bool boSosiReadRawLine(TextReader *reader, std::string &line, bool *cut);

// The lines of a file from its start as every pass after the head reads them: the
// first loses a byte-order mark, each is converted from the head's character set and
// cleaned (vSosiCleanLine).
struct SosiLines {
    TextReader *reader = nullptr;
    SosiCharsetDecoder charset;
    bool first = true;
    size_t cut = 0;  // lines longer than kSosiLineMax
    size_t number = 0;  // of the line last read, from 1
};
// Rewinds the reader.
void vSosiLinesStart(SosiLines &lines, TextReader *reader, const SosiHead &head);
// true and the next line; false at the end.
bool boSosiLinesNext(SosiLines &lines, std::string &line);
