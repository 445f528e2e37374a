// Named object filters kept together in one ini file: one host filter per section
// "<name>Filter", in file order.
#pragma once

#include "base/lists.h"
#include "platform/hv2gr/grfilter.h"

inline constexpr int kFilterNameSize = 100;

struct FilterListEntry {
    FilterListEntry *next;
    GrFilter *filter;  // owned
    char filterName[kFilterNameSize];
};

struct FilterList {
    SLinkList entries;  // of FilterListEntry
};

// An empty list; null when memory runs out.
FilterList *pFilterListNew();
// A new entry at the end: the name (cut to 99 characters) and a new empty host filter.
// Null when memory runs out.
FilterListEntry *pFilterListAdd(FilterList *list, const char *name);
// The entry with exactly that name (case-sensitive), null.
FilterListEntry *pFilterListFind(FilterList *list, const char *name);
// Iteration in list order; null at the end (a null entry gives null).
FilterListEntry *pFilterListFirst(FilterList *list);
FilterListEntry *pFilterListNext(FilterListEntry *entry);
GrFilter *pFilterListGetFilter(FilterListEntry *entry);
// "" for a null entry.
const char *sFilterListName(const FilterListEntry *entry);
// 0 when the file cannot be opened; else appends one entry per section whose name holds
// "Filter" (named by the text before the first "Filter"), in file order, each filter
// read from the file, and gives 1.
int boFilterListRead(FilterList *list, const char *path);
// Writes every entry's filter into the file under its name; 1.
int boFilterListWrite(FilterList *list, const char *path);
// Deletes every host filter, the entries and the list; null allowed.
void vFilterListFree(FilterList *list);
