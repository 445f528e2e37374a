// DXF group codes and entity names, as the reader and the writer both use them.
//
// An ASCII DXF file is a sequence of groups, each two lines: the group code (an
// integer, often right-aligned in three columns) and the value. The code says what the
// value means; its meaning depends on the entity it stands in. A group 0 begins every
// entity, section and table; "SECTION" followed by a group 2 names a section, "ENDSEC"
// ends it and "EOF" ends the file.
#pragma once

#include <cstddef>
#include <string_view>

struct TextReader;

// ---- Reading groups ---------------------------------------------------------------

// Lines of a group: the code line is read into 10 bytes and the value line into 4097,
// so at most 9 and 4096 characters count (twice the longest value DXF writers make);
// the rest of a longer line is skipped, and said.
inline constexpr int kDxfCodeLineSize = 10;
inline constexpr int kDxfValueLineSize = 4097;
// The longest TEXT value the writer writes as TEXT: it writes a longer single-line text
// as MTEXT, whose value comes in pieces.
inline constexpr size_t kDxfTextValueMax = 255;
// Returned by iDxfReadGroup for a negative code in the file, so that -1 keeps meaning
// the end of the input. No entity has a rule for it.
inline constexpr int kDxfGroupNegative = 9999;

// Reads one group: the code line (a number after optional blanks; a line that holds
// none counts as 0) and the value line into value (kDxfValueLineSize bytes), not
// trimmed. The code, or -1 at the end of the input (also when the value line is
// missing). A value line too long for value sets *cut when cut is given.
int iDxfReadGroup(TextReader *reader, char *value, bool *cut = nullptr);

// A value without the blanks and tabs around it.
std::string_view svDxfTrimmed(std::string_view value);
// The value as a finite number: blanks around it, an optional sign, digits with an
// optional fraction and exponent, nothing else. False (out untouched) for anything
// else.
bool boDxfNumber(const char *value, double *out);

// ---- Group codes ------------------------------------------------------------------
inline constexpr int kDxfGroupStart = 0;        // entity type, SECTION, ENDSEC, EOF
inline constexpr int kDxfGroupText = 1;         // primary text value
inline constexpr int kDxfGroupName = 2;         // section, block or attribute tag name
inline constexpr int kDxfGroupTextMore = 3;     // further text (MTEXT chunks, code page)
inline constexpr int kDxfGroupHandle = 5;       // entity handle (hexadecimal text)
inline constexpr int kDxfGroupLineType = 6;     // line type name
inline constexpr int kDxfGroupTextStyle = 7;    // text style name
inline constexpr int kDxfGroupLayer = 8;        // layer name
inline constexpr int kDxfGroupVariable = 9;     // header variable name ("$ACADVER")
inline constexpr int kDxfGroupX = 10;           // first point x; 11-18 further points
inline constexpr int kDxfGroupY = 20;           // first point y; 21-28 further points
inline constexpr int kDxfGroupZ = 30;           // first point z; 31-37 further points
inline constexpr int kDxfGroupElevation = 38;   // elevation (LWPOLYLINE)
inline constexpr int kDxfGroupThickness = 39;
inline constexpr int kDxfGroupRadius = 40;      // radius, text height
inline constexpr int kDxfGroupBulge = 42;       // bulge of a polyline vertex
inline constexpr int kDxfGroupWidth = 43;       // constant width (LWPOLYLINE)
inline constexpr int kDxfGroupLineTypeScale = 48;
inline constexpr int kDxfGroupAngle = 50;       // rotation or start angle, degrees
inline constexpr int kDxfGroupEndAngle = 51;    // end angle, degrees
inline constexpr int kDxfGroupColor = 62;       // colour number
inline constexpr int kDxfGroupFollow = 66;      // "entities follow" (ATTRIBs after INSERT)
inline constexpr int kDxfGroupSpace = 67;       // 1: paper space
inline constexpr int kDxfGroupFlags = 70;       // entity flags
inline constexpr int kDxfGroupFlags72 = 72;     // HATCH edge type / bulge flag
inline constexpr int kDxfGroupFlags73 = 73;     // HATCH arc edge counter-clockwise flag
inline constexpr int kDxfGroupPathFlags = 92;   // HATCH boundary path type bits
inline constexpr int kDxfGroupCount93 = 93;     // HATCH edges or vertices of a path
inline constexpr int kDxfGroupSourceCount = 97; // HATCH source objects: ends a path
inline constexpr int kDxfGroupSubclass = 100;   // subclass marker ("AcDbEntity")
inline constexpr int kDxfGroupEmbedded = 101;   // embedded object data follows
inline constexpr int kDxfGroupExtrusionX = 210; // extrusion direction (OCS normal)
inline constexpr int kDxfGroupExtrusionY = 220;
inline constexpr int kDxfGroupExtrusionZ = 230;

// ---- Entity codes -----------------------------------------------------------------
// The group-0 values the reader tells apart, with the codes iDxfEntityCode gives them.
enum DxfEntityCode {
    kDxfUnknown = -1,
    kDxfEndSec = 0,
    kDxfSeqEnd = 1,
    kDxfText = 2,
    kDxfPoint = 3,
    kDxfLine = 4,
    kDxfPolyline = 5,
    kDxfLwPolyline = 6,
    kDxfVertex = 7,
    kDxfCircle = 8,
    kDxfArc = 9,
    kDxfExtMin = 10,
    kDxfExtMax = 11,
    kDxfSolid = 12,
    kDxfInsert = 13,
    kDxfHatch = 14,
    kDxfMText = 15,
    kDxfAttrib = 16,
};

struct DxfEntityName {
    int code;
    const char *name;
};

inline constexpr int kDxfEntityNames = 17;
extern const DxfEntityName kDxfEntityTable[kDxfEntityNames];

// The code of the row whose name equals value exactly (case-sensitive); -1 for any
// other value.
int iDxfEntityCode(const char *value);
