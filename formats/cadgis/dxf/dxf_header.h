// The HEADER variables of a DXF file that the reader uses: the drawing's version (and
// with it the text encoding), its code page and its user coordinate system.
#pragma once

#include <string>

#include "base/geom/types.h"

struct TextReader;

// HEADER variable names (group 9).
inline constexpr const char *kDxfVarVersion = "$ACADVER";
inline constexpr const char *kDxfVarCodePage = "$DWGCODEPAGE";
inline constexpr const char *kDxfVarUcsOrigin = "$UCSORG";
inline constexpr const char *kDxfVarUcsXAxis = "$UCSXDIR";
inline constexpr const char *kDxfVarUcsYAxis = "$UCSYDIR";

// The first version whose texts are UTF-8 (AutoCAD 2007).
inline constexpr int kDxfFirstUtf8Version = 1021;

struct DxfHeader {
    std::string version;   // $ACADVER, trimmed ("AC1015"); empty when missing
    std::string codePage;  // $DWGCODEPAGE, trimmed ("ANSI_1252"); empty when missing
    // $UCSORG, $UCSXDIR, $UCSYDIR: the default values unless given.
    Point3d ucsOrigin{0, 0, 0};
    Point3d ucsXAxis{1, 0, 0};
    Point3d ucsYAxis{0, 1, 0};
    bool ucsSeen[3] = {false, false, false};  // origin, X axis, Y axis named
    bool ucsBad = false;                      // a UCS value is no number

    // All three UCS variables were named.
    bool ucsComplete() const { return ucsSeen[0] && ucsSeen[1] && ucsSeen[2]; }
    // The texts of the file are UTF-8 (version AC1021 or later); else Windows-1252.
    bool utf8() const;
};

// Reads the HEADER section from the group after the one that names it up to a group
// whose value is "ENDSEC" (whatever its code) or the end of the input. A variable's
// groups run up to the next group 9 or 0; point variables take their groups 10, 20
// and 30 by code.
void vDxfReadHeader(TextReader *reader, DxfHeader *header);
