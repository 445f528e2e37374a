// Profiles: loading, lookup and the profile exports.
#include "core/profile.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/path.h"
#include "base/str.h"
#include "core/context.h"
#include "core/filter.h"
#include "core/formats.h"
#include "core/guard.h"
#include "platform/hlvlib/hlvlib.h"

namespace {

// Moves named settings between ini files and a linked list, and lets a host make one of them
// current. Loading turns a file's tagged sections into list elements first and adds their
// selections and filters in a second pass; the single save and the save of a whole list share one
// section writer. A profile owns its selection and filter, so copying gives the target its own.
// The current profile is a pointer to a list element or to the context's default profile, not a
// copy.
constexpr const char *kProfileTag = "_CNVProfile";

// Reads one profile's "_CNVProfile" section (the current section of ini).
void readProfileSection(ConverterContext *ctx, Inif *ini, Profile *prof) {
    // Older files keep a whole table path in "Xref"; only its file name is used. The
    // whole path is read, so the name is found even behind a long folder.
    char oldXref[kProfXrefFileSize];
    if (boHlvInifGetEntry(ini, "Xref", "", oldXref, sizeof oldXref) && oldXref[0]) {
        sPathFileNameN(oldXref, prof->xrefFile, kProfXrefFileSize);
    } else {
        boHlvInifGetEntry(ini, "Xref_file", "", prof->xrefFile, kProfXrefFileSize);
    }
    prof->useXref = iHlvInifGetInt(ini, "UseXref", 0);
    if (prof->xrefFile[0]) {
        int location = 0;
        // The returned pointer only tells whether the table was found; the folder comes back
        // through location.
        prof->xrefLocation = sCnvFindLocationFile(ctx, prof->xrefFile, &location) ? location : -1;
    }
    prof->formatId = iHlvInifGetInt(ini, "FormatId", 1);
    prof->attrMode = iHlvInifGetInt(ini, "AttrMode", kAttrModeAll);
    prof->useFilter = iHlvInifGetInt(ini, "UseFilter", 0);
}

// Selection and filter of a loaded profile. The use-objects switches come from the
// name + "Filter" section's four keys, absent keys meaning off.
void readProfileFilter(Inif *ini, Profile *prof) {
    // The profile's name must be set before this call, as the sections read here are looked up by
    // it.
    prof->selection = pAttrSelNew();
    prof->filter = pGrFilterNew();
    boAttrSelRead(prof->selection, ini, prof->profileName);
    boGrFilterReadInif(prof->filter, ini, prof->profileName);
    const int kinds[] = {0, 3, 2, 1};
    // The switches go off before the section is looked for, so the early return below leaves them
    // off. The keys show the part numbers: 0 lines, 1 points, 2 texts, 3 polygons.
    for (int kind : kinds) boGr_FilterSetUseObjects(pGrFilterPart(prof->filter, kind), 0);
    const std::string section = std::string(prof->profileName) + "Filter";
    if (!boHlvInifSetSection(ini, section.c_str())) return;
    boGr_FilterSetUseObjects(pGrFilterPart(prof->filter, 0), iHlvInifGetInt(ini, "LineUseObjects", 0));
    boGr_FilterSetUseObjects(pGrFilterPart(prof->filter, 3), iHlvInifGetInt(ini, "PolygonUseObjects", 0));
    boGr_FilterSetUseObjects(pGrFilterPart(prof->filter, 1), iHlvInifGetInt(ini, "PointUseObjects", 0));
    boGr_FilterSetUseObjects(pGrFilterPart(prof->filter, 2), iHlvInifGetInt(ini, "TextUseObjects", 0));
}

}  // namespace

int iProfLoadFile(ConverterContext *ctx, SLinkList *profiles, const char *path, int location) {
    Inif *ini = pHlvInifOpen(path, 0);
    if (!ini) return -1;
    int added = 0;
    int duplicates = 0;
    for (int more = boHlvInifGetFirstSection(ini); more; more = boHlvInifGetNextSection(ini)) {
        // Room for a whole section name: a 99-character profile name and its suffix.
        char section[512];
        vHlvInifGetSectionName(ini, section, sizeof section);
        // Only tagged sections start a profile: "Roads_CNVProfile" is cut to "Roads" by ending the
        // string at the tag, while "RoadsFilter" and "Roads_Attributes" are passed over.
        char *tag = strstr(section, kProfileTag);
        if (!tag) continue;
        *tag = '\0';
        // Cuts the name to 99 characters before the lookup, so it is compared in the form in which
        // it is stored.
        section[kProfNameSize - 1] = '\0';
        // An unnamed profile could never be chosen (the empty name is the default).
        if (!section[0]) continue;
        // The element already in the list wins, so the order in which files are loaded decides
        // between equal names.
        if (pProfFindByName(profiles, section)) {
            ++duplicates;
            continue;
        }
        if (strcmp(section, "hlv2conv_import") == 0 || strcmp(section, "hlv2conv_export") == 0) {
            continue;
        }
        auto *prof = static_cast<Profile *>(pSLinkNew(profiles, nullptr, nullptr));
        // The walk ends here, but the profiles added so far still get their filters and count in
        // the result.
        if (!prof) break;
        sStrCopyN(prof->profileName, section, kProfNameSize);
        readProfileSection(ctx, ini, prof);
        prof->location = location;
        ++added;
    }
    for (auto *prof = static_cast<Profile *>(profiles->head); prof; prof = prof->next) {
        // This waits until the section walk is over because readProfileFilter selects other
        // sections of the same ini. The location picks out this file's profiles, and the null test
        // leaves alone those that already have a selection.
        if (prof->location == location && !prof->selection) readProfileFilter(ini, prof);
    }
    vHlvInifClose(ini);
    if (duplicates && ctx && ctx->logOn) {
        iLogPrintf("Warning: %d duplicate profile-names exists! (duplicates skipped)", duplicates);
    }
    return added;
}

Profile *pProfFindByName(SLinkList *profiles, const char *name) {
    if (!profiles || !name) return nullptr;
    for (auto *prof = static_cast<Profile *>(profiles->head); prof; prof = prof->next) {
        if (strcmp(prof->profileName, name) == 0) return prof;
    }
    return nullptr;
}

void vProfSectionName(const char *profileName, char *buffer, int size) {
    if (!buffer || size <= 0) return;
    sStrCopyN(buffer, profileName ? profileName : "", size);
    sStrCatN(buffer, kProfileTag, size);
}

int boProfWriteSection(Inif *ini, const Profile *profile) {
    if (!ini || !profile || !profile->profileName[0]) return 0;
    // Holds the longest name: 99 characters, 11 for the tag and the closing zero make 111 of the
    // 116 bytes.
    char section[kProfNameSize + 16];
    vProfSectionName(profile->profileName, section, sizeof section);
    if (!boHlvInifSetSection(ini, section)) return 0;
    // An old "Xref" key left in the section would be preferred to the new "Xref_file" by
    // readProfileSection at the next load.
    vHlvInifClearSection(ini);
    vHlvInifPutEntry(ini, "Xref_file", profile->xrefFile);
    vHlvInifPutInt(ini, "FormatId", profile->formatId);
    vHlvInifPutInt(ini, "UseXref", profile->useXref);
    vHlvInifPutInt(ini, "UseFilter", profile->useFilter);
    vHlvInifPutInt(ini, "AttrMode", profile->attrMode);
    boGrFilterWriteInif(profile->filter, ini, profile->profileName);
    vAttrSelWrite(profile->selection, ini, profile->profileName);
    return 1;
}

int boProfSaveToLocation(ConverterContext *ctx, const Profile *profile, int location) {
    const char *path = sProfIniPath(ctx, location);
    if (!path || !*path || !profile || !profile->profileName[0]) return 0;
    Inif *ini = pHlvInifOpen(path, 1);
    if (!ini) return 0;
    // The file on disk decides: a write that failed is no save.
    const int written = boProfWriteSection(ini, profile) && boHlvInifSave(ini);
    vHlvInifClose(ini);
    return written;
}

int boProfSaveAllToFile(SLinkList *profiles, const char *path) {
    if (!path || !*path) return 0;
    Inif *ini = pHlvInifOpen(path, 1);
    if (!ini) return 0;
    vHlvInifClearAll(ini);
    if (profiles) {
        for (auto *prof = static_cast<Profile *>(profiles->head); prof; prof = prof->next) {
            boProfWriteSection(ini, prof);
        }
    }
    vHlvInifClose(ini);
    return 1;
}

// Works on the file only: an element of that name in a loaded list stays. A profile section that
// is not there is no failure, since the result is that of the save.
int boProfDeleteFromFile(ConverterContext *ctx, const char *profileName, int location) {
    const char *path = sProfIniPath(ctx, location);
    if (!profileName || !*profileName || !path || !*path) return 0;
    Inif *ini = pHlvInifOpen(path, 1);
    if (!ini) return 0;
    // Emptied sections are dropped when the file is saved, so all three go and the
    // profile does not come back at the next load.
    char section[kProfNameSize + 16];
    vProfSectionName(profileName, section, sizeof section);
    // The clear acts on the current section, so it must not run when the wanted one could not be
    // selected.
    if (boHlvInifSetSection(ini, section)) vHlvInifClearSection(ini);
    boGrFilterWriteInif(nullptr, ini, profileName);
    vAttrSelWrite(nullptr, ini, profileName);
    const int saved = boHlvInifSave(ini);
    vHlvInifClose(ini);
    return saved;
}

// The old selection and filter are freed on the way, so both pointers must be valid or null on
// entry. The returned selection still belongs to the profile.
AttributeSelection *pProfReset(Profile *profile) {
    if (!profile) return nullptr;
    vProfClear(profile);
    profile->formatId = 1;
    profile->filter = pGrFilterNew();
    profile->selection = pAttrSelNew();
    return profile->selection;
}

// The list link of dst stays too, so dst may sit in a list. Copying a profile onto itself must
// stop here, because freeing dst's filter would destroy the source.
void vProfCopy(const Profile *src, Profile *dst) {
    if (!src || !dst || src == dst) return;
    sStrCopyN(dst->xrefFile, src->xrefFile, kProfXrefFileSize);
    dst->xrefLocation = src->xrefLocation;
    dst->useXref = src->useXref;
    dst->formatId = src->formatId;
    dst->attrMode = src->attrMode;
    dst->useFilter = src->useFilter;
    dst->location = src->location;
    vGrFilterDelete(dst->filter);
    dst->filter = nullptr;
    if (src->filter) {
        dst->filter = pGrFilterNew();
        vGrFilterCopy(dst->filter, src->filter);
    }
    vAttrSelFree(dst->selection);
    dst->selection = nullptr;
    if (src->selection) {
        dst->selection = pAttrSelNew();
        vAttrSelCopy(dst->selection, src->selection);
    }
}

// The name, format id and location stay. The pointers are nulled so that a later clear, copy or
// free does not release them twice.
void vProfClear(Profile *profile) {
    if (!profile) return;
    profile->attrMode = kAttrModeAll;
    profile->useFilter = 0;
    profile->useXref = 0;
    profile->xrefFile[0] = '\0';
    vAttrSelFree(profile->selection);
    profile->selection = nullptr;
    vGrFilterDelete(profile->filter);
    profile->filter = nullptr;
}

// The elements hold the owning pointers, so what they own must go before them. boCnvSetProfile
// stores a pointer to an element, so such a current profile must not be used after this.
void vProfFreeAll(SLinkList *profiles) {
    if (!profiles) return;
    for (auto *prof = static_cast<Profile *>(profiles->head); prof; prof = prof->next) {
        vAttrSelFree(prof->selection);
        prof->selection = nullptr;
        vGrFilterDelete(prof->filter);
        prof->filter = nullptr;
    }
    vSLinkFree(profiles);
}

extern "C" {

// A null or empty name chooses the default profile. An unknown one returns 0 before anything
// changes, so the old profile and format stay current.
int boCnvSetProfile(ConverterContext *ctx, const char *profileName) {
    if (!ctx) return 0;
    return cnvGuard(0, [&] {
        Profile *prof = &ctx->defaultProfile;
        if (profileName && *profileName) {
            prof = pProfFindByName(&ctx->profiles, profileName);
            if (!prof) return 0;
        }
        ctx->currentProfile = prof;
        ctx->currentFormatId = prof->formatId;
        boCnvSelectFormatById(ctx, prof->formatId);
        return 1;
    });
}

const char *sCnvGetCurrentProfile(ConverterContext *ctx) {
    return ctx ? ctx->currentProfile->profileName : "";
}

// The default profile lies outside the list and is not counted.
int iCnvGetProfileCount(ConverterContext *ctx) {
    return ctx ? iSLinkCount(&ctx->profiles) : 0;
}

// The buffer is emptied first, so a failed call leaves no old text in it. Without a buffer the
// result still tells whether the index exists.
int boCnvGetProfileNameByIndex(ConverterContext *ctx, int index, char *buffer, int bufferSize) {
    if (buffer && bufferSize > 0) buffer[0] = '\0';
    if (!ctx) return 0;
    auto *prof = static_cast<Profile *>(pSLinkGet(&ctx->profiles, index));
    if (!prof) return 0;
    if (buffer && bufferSize > 0) sStrCopyN(buffer, prof->profileName, bufferSize);
    return 1;
}

}  // extern "C"
