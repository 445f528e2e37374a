// Which objects and attributes a read takes: the current profile's object filter (per
// kind a use-objects switch and an optional value test on one attribute), its
// attribute mode with the AttributeSelection, and the ValueCatalogue of attribute
// names and values found by scanning a file.
//
// Selections and catalogues exist for kinds 0 line, 1 point, 2 text, 3 polygon.
#pragma once

#include "base/lists.h"
#include "core/attrlist.h"
#include "platform/hlvlib/hlvlib.h"

struct ConverterContext;

// ---- Object filter ------------------------------------------------------------------

// Filter on: the use-objects switch of the kind's filter part; filter off: the
// context's USE_... switch of the kind; 0 for any other kind.
int boCnvIsKindUsed(ConverterContext *ctx, int kind);
// Filter off: boCnvIsKindUsed. Filter on: 0 when the kind's part does not use objects,
// 1 when it is not active, else the part's verdict on the value of the first item
// named by the part's field (0 when the list lacks it).
int boCnvIsObjectSelected(ConverterContext *ctx, int kind, const AttributeList *list);
// Filter off: 1. Filter on: as boCnvIsObjectSelected for one attribute; an attribute
// other than the part's field gives 0.
int boCnvFilterAcceptsValue(ConverterContext *ctx, int kind, const char *name,
                            const char *value);
// The flag of an attribute item: 0 for the name "-"; mode 1: 1; mode 3: 1 when the
// profile's selection lists the name for the kind; otherwise 0.
int boCnvIsAttrWanted(ConverterContext *ctx, int kind, const char *name);

// ---- AttributeSelection -------------------------------------------------------------

struct AttrSelNode {
    AttrSelNode *next;
    char attrName[kAttrNameSize];
};

struct AttributeSelection {
    char ownerName[100];
    int useLines;
    int usePolys;
    int usePoints;
    int useTexts;
    SLinkList names[4];  // lines, polygons, points, texts
};

AttributeSelection *pAttrSelNew();
void vAttrSelFree(AttributeSelection *selection);
// Appends the name (cut to 59 characters) to the kind's list; 1, 0 for a bad kind.
int boAttrSelAdd(AttributeSelection *selection, const char *name, int kind);
// 1 when the kind's list holds exactly that name.
int boAttrSelContains(const AttributeSelection *selection, const char *name, int kind);
int boAttrSelSetUse(AttributeSelection *selection, int kind, int value);
int iAttrSelGetUse(const AttributeSelection *selection, int kind);
// Replaces dst's four use switches and name lists by copies of src's (the owner name
// is not copied).
void vAttrSelCopy(AttributeSelection *dst, const AttributeSelection *src);
// Empties the kind's list.
void vAttrSelClearKind(AttributeSelection *selection, int kind);
// Iteration over the kind's names in order; null at the end.
AttrSelNode *pAttrSelFirst(AttributeSelection *selection, int kind);
AttrSelNode *pAttrSelNext(AttrSelNode *node);
// "" for a null node.
const char *sAttrSelNodeName(const AttrSelNode *node);

// Ini form, section profileName + "_Attributes": "UseLines", "UsePolys", "UsePoints",
// "UseTexts", then per kind ("LineAttrs", "PolyAttrs", "PointAttrs", "TextsAttrs") the
// names, each as a double quote, the name, a double quote and one blank, at most 499
// characters. Names holding blanks cannot be stored in this form.
//
// Reads the section: the four use switches and the four name lists. 0 when the section
// does not exist (the selection is left as it was).
int boAttrSelRead(AttributeSelection *selection, Inif *ini, const char *profileName);
// Writes the section (ini must be open for writing); a null selection empties it. A
// list longer than 499 characters keeps the names that fit whole.
void vAttrSelWrite(const AttributeSelection *selection, Inif *ini, const char *profileName);

// ---- ValueCatalogue -----------------------------------------------------------------

inline constexpr int kValCatMaxValues = 500;

struct ValueCatalogueEntry {
    ValueCatalogueEntry *next;
    char attrName[kAttrNameSize];
    int used;
    StringArray *values;  // elements of 60 bytes
    int cursor;
};

struct ValueCatalogue {
    SLinkList kinds[4];  // lines, polygons, points, texts
};

ValueCatalogue *pValCatNew();
void vValCatFree(ValueCatalogue *catalogue);
// Records the value (cut to 59 characters) under the name for the kind: new names get
// an entry; a value already recorded, or beyond 500 per name, is dropped. 1.
int boValCatAdd(ValueCatalogue *catalogue, const char *name, const char *value, int kind);
// boValCatAdd for every item of the list, whatever its flag; 1.
int boValCatAddList(ValueCatalogue *catalogue, const AttributeList *list, int kind);
ValueCatalogueEntry *pValCatFirst(ValueCatalogue *catalogue, int kind);
ValueCatalogueEntry *pValCatNext(ValueCatalogueEntry *entry);
ValueCatalogueEntry *pValCatFind(ValueCatalogue *catalogue, const char *name, int kind);
const char *sValCatEntryName(const ValueCatalogueEntry *entry);
// The first value (the cursor moves to the second), then each next value; null at
// the end.
const char *sValCatFirstValue(ValueCatalogueEntry *entry);
const char *sValCatNextValue(ValueCatalogueEntry *entry);
