// Named object filters of one ini file.
#include "core/filterlist.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/str.h"
#include "platform/hlvlib/hlvlib.h"

// Keeps named host filters in a linked list and moves them between memory and one ini file.
// Reading first gathers the section names, then lets pFilterListAdd make an entry with a new host
// filter and fills that filter by its name. Writing walks the same list and stores the filters
// under their entry names. The entries own their filters, so the list must be released through
// vFilterListFree rather than by freeing the nodes alone.
FilterList *pFilterListNew() {
    auto *list = static_cast<FilterList *>(calloc(1, sizeof(FilterList)));
    if (list) vSLinkInit(&list->entries, sizeof(FilterListEntry), nullptr);
    return list;
}

FilterListEntry *pFilterListAdd(FilterList *list, const char *name) {
    if (!list) return nullptr;
    GrFilter *filter = pGrFilterNew();
    if (!filter) return nullptr;
    // The filter exists before the node is linked in, so a failed node allocation is undone by
    // deleting one filter, and the list does not keep an entry without a filter.
    auto *entry = static_cast<FilterListEntry *>(pSLinkNew(&list->entries, nullptr, nullptr));
    if (!entry) {
        vGrFilterDelete(filter);
        return nullptr;
    }
    entry->filter = filter;
    sStrCopyN(entry->filterName, name ? name : "", kFilterNameSize);
    return entry;
}

FilterListEntry *pFilterListFind(FilterList *list, const char *name) {
    if (!name) return nullptr;
    // pFilterListAdd does not check for duplicates; when two entries share a name, the earlier one
    // is found.
    for (FilterListEntry *e = pFilterListFirst(list); e; e = e->next) {
        if (strcmp(e->filterName, name) == 0) return e;
    }
    return nullptr;
}

FilterListEntry *pFilterListFirst(FilterList *list) {
    return list ? static_cast<FilterListEntry *>(list->entries.head) : nullptr;
}

FilterListEntry *pFilterListNext(FilterListEntry *entry) {
    return entry ? entry->next : nullptr;
}

GrFilter *pFilterListGetFilter(FilterListEntry *entry) {
    return entry ? entry->filter : nullptr;
}

const char *sFilterListName(const FilterListEntry *entry) {
    return entry ? entry->filterName : "";
}

int boFilterListRead(FilterList *list, const char *path) {
    if (!list || !path) return 0;
    Inif *ini = pHlvInifOpen(path, 0);
    if (!ini) return 0;
    // Names first: each filter then reads the file through a handle of its own.
    std::vector<std::string> names;
    for (int more = boHlvInifGetFirstSection(ini); more; more = boHlvInifGetNextSection(ini)) {
        char section[512];
        vHlvInifGetSectionName(ini, section, sizeof section);
        // The name is cut in place at the first match: "RoadsFilter" gives "Roads", and a section
        // called just "Filter" gives an empty name.
        if (char *tag = strstr(section, "Filter")) {
            *tag = '\0';
            names.emplace_back(section);
        }
    }
    vHlvInifClose(ini);
    for (const std::string &name : names) {
        // Entries are appended to whatever the list already holds, so reading the same file twice
        // doubles them. An entry that cannot be allocated is skipped and the result is still 1.
        if (FilterListEntry *entry = pFilterListAdd(list, name.c_str())) {
            boGrFilterReadFile(entry->filter, path, entry->filterName);
        }
    }
    return 1;
}

int boFilterListWrite(FilterList *list, const char *path) {
    for (FilterListEntry *e = pFilterListFirst(list); e; e = e->next) {
        boGrFilterWriteFile(e->filter, path, e->filterName);
    }
    return 1;
}

void vFilterListFree(FilterList *list) {
    if (!list) return;
    // Filters go before the nodes because the nodes hold the pointers to them. Deleting a filter
    // leaves its node intact, so e->next is still readable.
    for (FilterListEntry *e = pFilterListFirst(list); e; e = e->next) vGrFilterDelete(e->filter);
    vSLinkFree(&list->entries);
    free(list);
}
