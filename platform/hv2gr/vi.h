// Field tables of the host's collections, and the common-point tolerance.
//
// Rules of the field tables:
// - Every collection owns exactly one table; all objects of the collection share its
//   field names, so adding a field for one object gives every object of the collection
//   that field (empty until set).
// - A field is a name; an object's value of a field is a text (any bytes but NUL). A
//   value never set reads as "".
// - The first iViFieldsFixedCount fields are built-in, the same for every kind:
//     0 "#ID"     the object's id as decimal text
//     1 "#Label"  the object's label text (a text object's string)
//   They show the object's own properties: they are read-only through the table (set
//   the property with the object's own setter), cannot be renamed and never count as
//   attributes. Attribute fields follow from index iViFieldsFixedCount on; their names
//   are compared exactly (case-sensitive), the first field of a name wins.
// - Indices are checked: a bad index, a null table or object fails the call and
//   changes nothing. A table holds at most kViFieldsMax fields.
// - Text results point into the table and stay valid until the next call that changes
//   the table or reads a built-in field of it.
//
// Common points: two points are one common point when their plane distance is below the
// hit radius (default kViCommonPointHitRadiusDefault, in coordinate units).
#pragma once

// The library header: HV2GR_API and the collection handles (it includes this one).
#include "platform/hv2gr/hv2gr.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ViFields ViFields;

enum { kViFieldsMax = 65536 };
#define kViCommonPointHitRadiusDefault 0.001

// The field table of a collection; null for a null collection or a collection of
// another kind (L lines, P points, T texts, Y polygons, N triangle nets, C clouds).
HV2GR_API ViFields* pViLFieldsGet(const LiLines* lines);
HV2GR_API ViFields* pViPFieldsGet(const PoPoints* points);
HV2GR_API ViFields* pViTFieldsGet(const TeTexts* texts);
HV2GR_API ViFields* pViYFieldsGet(const YgPolygons* polygons);
HV2GR_API ViFields* pViNFieldsGet(const TrNets* nets);
HV2GR_API ViFields* pViCFieldsGet(const PtClouds* clouds);

// Number of built-in fields (0 for a null table).
HV2GR_API int iViFieldsFixedCount(const ViFields* fields);
// Number of fields, built-in ones included (0 for a null table).
HV2GR_API int iViFieldsGetCount(const ViFields* fields);
// Sets the number of fields and returns the new count. Growing appends fields with
// empty names; shrinking drops the last fields with every object's values of them.
// The count stays between iViFieldsFixedCount and kViFieldsMax (a request outside is
// refused and the old count returned).
HV2GR_API int iViFieldsSetCount(ViFields* fields, int count);
// Index of the first field of that name; -1 when absent.
HV2GR_API int iViFieldsIndexByName(const ViFields* fields, const char* name);
// Name of the field at index; "" for a bad index.
HV2GR_API const char* sViFieldsGetFieldName(const ViFields* fields, int index);
// Renames an attribute field; returns the stored name, null when refused (bad or
// built-in index, null name).
HV2GR_API const char* sViFieldsSetFieldName(ViFields* fields, int index, const char* name);

// The object's value of the field at index; "" when never set or the index is bad.
HV2GR_API const char* sViFieldsGetField(ViFields* fields, const void* object, int index);
// The object's value of the named field; "" when the field is absent.
HV2GR_API const char* sViFieldsGetFieldByName(ViFields* fields, const void* object, const char* name);
// Sets the object's value of an attribute field; returns the stored value, null when
// refused (bad or built-in index, null table or object). A null value stores "".
HV2GR_API const char* sViFieldsSetField(ViFields* fields, const void* object, int index, const char* value);
// Sets the object's value of the named field, adding the field when absent; 1 done,
// 0 refused (built-in name, empty name, full table, null arguments).
HV2GR_API int boViFieldsSetOrAddFieldByName(ViFields* fields, const void* object, const char* name,
                                            const char* value);

// 1 when a and b lie closer than the hit radius in the plane; 0 otherwise or for null.
HV2GR_API int boViIsCommonPoint(const Point3d* a, const Point3d* b);
HV2GR_API double dViGetCommonPointHitRadius(void);
// Sets the hit radius used by every table and line of the process; a radius that is
// not a finite number above 0 is refused (0), else 1.
HV2GR_API int boViSetCommonPointHitRadius(double radius);

#ifdef __cplusplus
}

// Hooks of the geometry model (not exported). A collection creates its table with its
// object kind (0 line, 1 point, 2 text, 3 polygon, 4 triangle net, 5 point cloud) and
// frees it with the collection; deleting an object forgets its values, so a later
// object at the same address starts empty.
ViFields* hvViFieldsNew(int objectKind);
void hvViFieldsFree(ViFields* fields);
void hvViFieldsForgetObject(ViFields* fields, const void* object);
// Every object's values go (the collection was emptied); the field names stay.
void hvViFieldsClearValues(ViFields* fields);
#endif
