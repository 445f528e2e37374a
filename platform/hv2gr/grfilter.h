// Object filters: which objects of each kind are taken when a file is read.
//
// Rules of the object filter:
// - A filter has one part per object kind: 0 line, 1 point, 2 text, 3 polygon,
//   4 triangle net, 5 point cloud.
// - A part holds a use-objects switch (objects of the kind are taken at all), an active
//   switch (the value test applies), a field name (the attribute tested, at most 99
//   characters), an include/exclude flag (1 exclude) and a list of (From, To) items,
//   each text at most 99 characters; an empty To makes the item a single value.
// - A new filter, and every part the ini text does not mention, uses all objects,
//   is inactive, has no field name, includes and holds no item.
// - boGr_FilterLookup(part, value): an item matches when the value lies between From
//   and To, both included (equals From when To is empty). Where the value and the
//   item's texts all read as numbers (blanks around allowed, '.' decimal point) they
//   compare as numbers, otherwise as texts with Windows-1252 case folding; a range
//   given high to low is taken low to high. The result is whether some item matched,
//   reversed for an exclude part (so an empty include list takes nothing and an empty
//   exclude list takes everything). The switches are the caller's to test.
// - Ini form, section name + "Filter" (name empty: "Filter"), rewritten whole on every
//   write; per part, with Kind one of "Line", "Point", "Text", "Polygon", "Net",
//   "Cloud", in part order:
//     <Kind>UseObjects, <Kind>Active, <Kind>Exclude  0 or 1
//     <Kind>Field                                    the field name
//     <Kind>Count                                    number of items
//     <Kind>From<i>, <Kind>To<i>                     item i, from 1
//   so the four "LineUseObjects", "PointUseObjects", "TextUseObjects" and
//   "PolygonUseObjects" keys that profiles read lie in that section. Writing a null
//   filter empties the section, which is then dropped when the file is saved. Reading
//   takes at most kGrFilterMaxItems items per part.
#pragma once

// The library header: HV2GR_API (it includes this one).
#include "platform/hv2gr/hv2gr.h"
#include "platform/hlvlib/hlvlib.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GrFilter GrFilter;
typedef struct GrFilterPart GrFilterPart;

enum { kGrFilterPartCount = 6, kGrFilterTextMax = 99, kGrFilterMaxItems = 100000 };

HV2GR_API GrFilter* pGrFilterNew(void);
// Frees the filter and its parts; null is ignored.
HV2GR_API void vGrFilterDelete(GrFilter* filter);
// dest becomes an independent copy of source (nothing is shared afterwards).
HV2GR_API void vGrFilterCopy(GrFilter* dest, const GrFilter* source);
// The part of an object kind 0 to 5; null for any other kind or a null filter.
HV2GR_API GrFilterPart* pGrFilterPart(GrFilter* filter, int kind);

// Ini reading and writing under the section name + "Filter" (rules above). Reading
// gives 0 and leaves the filter unchanged when the section is missing; writing needs
// a writing handle. The current section of the handle is left on the filter section.
HV2GR_API int boGrFilterReadInif(GrFilter* filter, Inif* ini, const char* name);
HV2GR_API int boGrFilterWriteInif(const GrFilter* filter, Inif* ini, const char* name);
// The same through a file of its own: opened, read or written, closed. 0 when the file
// cannot be opened.
HV2GR_API int boGrFilterReadFile(GrFilter* filter, const char* path, const char* name);
HV2GR_API int boGrFilterWriteFile(const GrFilter* filter, const char* path, const char* name);

// Part switches: getters give 0 for a null part; setters store value != 0 and give 1,
// 0 for a null part.
HV2GR_API int boGr_FilterGetUseObjects(const GrFilterPart* part);
HV2GR_API int boGr_FilterSetUseObjects(GrFilterPart* part, int useObjects);
HV2GR_API int boGr_FilterGetActive(const GrFilterPart* part);
HV2GR_API int boGr_FilterSetActive(GrFilterPart* part, int active);
HV2GR_API int boGr_FilterGetExclude(const GrFilterPart* part);
HV2GR_API int boGr_FilterSetExclude(GrFilterPart* part, int exclude);

// Field name: "" for a null part; set cuts it to kGrFilterTextMax characters.
HV2GR_API const char* sGr_FilterGetFieldName(const GrFilterPart* part);
HV2GR_API void vGr_FilterSetFieldName(GrFilterPart* part, const char* name);

// Items: count, one item's texts (bounded copies; 0 and empty buffers for a bad
// index), append (texts cut to kGrFilterTextMax; a null To counts as empty; 0 for a
// null part, a null From or a part already holding kGrFilterMaxItems items), and
// emptying the list.
HV2GR_API int iGr_FilterCount(const GrFilterPart* part);
HV2GR_API int boGr_FilterGetItem(const GrFilterPart* part, int index, char* from, int fromSize, char* to,
                                 int toSize);
HV2GR_API int boGr_FilterAddToList(GrFilterPart* part, const char* from, const char* to);
HV2GR_API void vGr_FilterClearList(GrFilterPart* part);

// 1 when the part takes an object whose tested field has this value (rules above);
// 0 for a null part. A null value counts as "".
HV2GR_API int boGr_FilterLookup(const GrFilterPart* part, const char* value);

#ifdef __cplusplus
}
#endif
