// The entity names the DXF reader tells apart.
#include <cstring>

#include "formats/cadgis/dxf/dxf_groups.h"

const DxfEntityName kDxfEntityTable[kDxfEntityNames] = {
    {kDxfText, "TEXT"},      {kDxfPoint, "POINT"},   {kDxfPolyline, "POLYLINE"},
    {kDxfLine, "LINE"},      {kDxfLwPolyline, "LWPOLYLINE"}, {kDxfSolid, "SOLID"},
    {kDxfInsert, "INSERT"},  {kDxfMText, "MTEXT"},   {kDxfEndSec, "ENDSEC"},
    {kDxfVertex, "VERTEX"},  {kDxfSeqEnd, "SEQEND"}, {kDxfCircle, "CIRCLE"},
    {kDxfHatch, "HATCH"},    {kDxfArc, "ARC"},       {kDxfAttrib, "ATTRIB"},
    {kDxfExtMin, "$EXTMIN"}, {kDxfExtMax, "$EXTMAX"},
};

int iDxfEntityCode(const char *value) {
    if (!value) return kDxfUnknown;
    for (const DxfEntityName &row : kDxfEntityTable) {
        if (strcmp(row.name, value) == 0) return row.code;
    }
    return kDxfUnknown;
}
