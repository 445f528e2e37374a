// Profiles: named import or export settings (format, cross-reference table, object
// filter, attribute mode and selection), loaded from cnvprofiles.ini of the system,
// common and personal folders, and the unnamed default profile every context holds.
#pragma once

#include "base/lists.h"
#include "platform/hlvlib/hlvlib.h"
#include "platform/hv2gr/grfilter.h"

struct AttributeSelection;
struct ConverterContext;

// Where a profile or a table file was found.
enum ProfileLocation {
    kLocationNone = 0,
    kLocationSystem = 1,
    kLocationCommon = 2,
    kLocationPersonal = 3,
};

inline constexpr int kProfNameSize = 100;
inline constexpr int kProfXrefFileSize = 256;

// Attribute modes.
inline constexpr int kAttrModeAll = 1;
inline constexpr int kAttrModeNone = 2;
inline constexpr int kAttrModeSelection = 3;

struct Profile {
    Profile *next;
    int formatId;
    char profileName[kProfNameSize];  // "" for the default profile
    char xrefFile[kProfXrefFileSize];  // file name only, no folder
    // Location of the table file when the profile was loaded; -1 found nowhere, 0 no
    // file named.
    int xrefLocation;
    int useFilter;
    int useXref;
    int attrMode;
    AttributeSelection *selection;  // owned, may be null
    GrFilter *filter;               // owned, may be null
    int location;                   // location of the file the profile came from
};

// File form in cnvprofiles.ini, per profile (keys in this order):
//   name + "_CNVProfile"  "Xref_file", "FormatId", "UseXref", "UseFilter", "AttrMode";
//                         older files may hold "Xref", a table path whose file name wins
//                         over "Xref_file"
//   name + "Filter"       the host filter (with the "...UseObjects" switches)
//   name + "_Attributes"  the AttributeSelection
// xrefLocation and location are not stored: they are found again at each load. The
// names "hlv2conv_import" and "hlv2conv_export" are reserved and never loaded.

// Loads the profiles of one cnvprofiles.ini into the list (names already in the list
// are counted as duplicates, logged and skipped); the number added, -1 when the file
// cannot be opened.
int iProfLoadFile(ConverterContext *ctx, SLinkList *profiles, const char *path, int location);
// The profile with exactly that name (case-sensitive), null.
Profile *pProfFindByName(SLinkList *profiles, const char *name);
// buffer = name + "_CNVProfile" (bounded by size).
void vProfSectionName(const char *profileName, char *buffer, int size);
// Writes the profile's three sections into ini (open for writing); the "_CNVProfile"
// section is rewritten whole, so no key of an older form outlives a save. 0 for an
// empty name, else 1.
int boProfWriteSection(Inif *ini, const Profile *profile);
// Writes the profile into cnvprofiles.ini of the location; 0 when the location has no
// path, the file cannot be opened or written, or the name is empty.
int boProfSaveToLocation(ConverterContext *ctx, const Profile *profile, int location);
// Empties the file and writes every profile of the list; 0 when it cannot be opened.
int boProfSaveAllToFile(SLinkList *profiles, const char *path);
// Removes the profile's three sections from cnvprofiles.ini of the location, so it is
// gone at the next load; 0 when the name or the path is empty or the file cannot be
// opened or written.
int boProfDeleteFromFile(ConverterContext *ctx, const char *profileName, int location);
// Attribute mode 1, filter off, X-ref off, no X-ref file; the selection and the filter
// are freed and left null.
void vProfClear(Profile *profile);
// Attribute mode 1, filter off, X-ref off, format id 1, no X-ref file, and a new empty
// host filter and selection in place of the old ones; returns the new selection.
AttributeSelection *pProfReset(Profile *profile);
// Copies X-ref file, X-ref location, X-ref switch, format id, attribute mode, filter
// switch and location (not the name); dst gets its own copies of src's filter and
// selection (none when src has none), its old ones freed.
void vProfCopy(const Profile *src, Profile *dst);
// Frees every profile's filter and selection, then the list's elements.
void vProfFreeAll(SLinkList *profiles);
