// Profiles: named import or export settings (format, cross-reference table, object
// filter, attribute mode and selection), loaded from cnvprofiles.ini of the system,
// common and personal folders, and the unnamed default profile every context holds.
#pragma once

#include "base/lists.h"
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

// Loads the profiles of one cnvprofiles.ini into the list (names already in the list
// are counted as duplicates, logged and skipped); the number added, -1 when the file
// cannot be opened.
int iProfLoadFile(ConverterContext *ctx, SLinkList *profiles, const char *path, int location);
// The profile with exactly that name (case-sensitive), null.
Profile *pProfFindByName(SLinkList *profiles, const char *name);
// Attribute mode 1, filter off, X-ref off, no X-ref file; the selection and the filter
// are freed and left null.
void vProfClear(Profile *profile);
// Frees every profile's filter and selection, then the list's elements.
void vProfFreeAll(SLinkList *profiles);
