// MapInfo format entries: MIF/MID pairs and native tables read into host lines,
// polygons, points and texts, with the attribute scan and the file extent. Both take
// their height option from the section "Cnv_MIFTAB_Import" of hlv2cnv.ini.
#include <algorithm>

#include "base/str.h"
#include "base/ui/msgbox.h"
#include "core/attrlist.h"
#include "core/filter.h"
#include "core/guard.h"
#include "core/roads.h"
#include "formats/cadgis/common/read_notes.h"
#include "formats/cadgis/mapinfo/mapinfo.h"
#include "platform/hlvlib/hlvlib.h"

namespace {

// Fits two file readers to the converter's open, read, close, scan and extent calls. Open keeps
// the reader in ctx->formatState; read walks it through one shared template loop, then turns the
// counters the reader gathered on the way into ledger notes; close frees it. Because those
// counters are only complete after the walk, the notes must come after the loop. Scan and extent
// open a reader of their own from the path and free it before returning, so they leave formatState
// alone.
constexpr CnvLossKind kUnreadable{"object whose coordinates could not be read left out",
                                  "objects whose coordinates could not be read left out"};
constexpr CnvLossKind kBadRegion{"region whose rings do not hold the points their counts say left out",
                                 "regions whose rings do not hold the points their counts say left out"};
constexpr CnvLossKind kDeletedRow{"row marked deleted skipped", "rows marked deleted skipped"};

// The column whose values give heights; empty for none.
std::string heightAttribute(ConverterContext *ctx) {
    // Zeroed first, so the result is the empty string when the ini cannot be opened, the section
    // is missing or the option is off.
    char name[kMifZNameSize] = {};
    if (Inif *ini = pHlvInifOpen(ctx->settingsIniPath, 0)) {
        // Only the value 1 turns heights on; a missing key falls back to 0 and counts as off. A
        // column name stored beside a cleared check box is therefore ignored.
        if (boHlvInifSetSection(ini, "Cnv_MIFTAB_Import") && iHlvInifGetInt(ini, "use_attrZ", 0) == 1)
            boHlvInifGetEntry(ini, "attrZ_name", "", name, kMifZNameSize);
        vHlvInifClose(ini);
    }
    return name;
}

// The two engines behind one set of calls, so that one read loop and one scan serve
// both.
int nextObject(MifFileReader *r) { return boMifFileNextObject(r, nullptr); }
int nextObject(MapInfoTabReader *r) { return boMapInfoTabFileNextObject(r, nullptr); }
int kindOf(MifFileReader *r) { return iMifFileObjectKind(r); }
// A negative kind means that the object has no host counterpart; the read and scan loops both test
// for it.
int kindOf(MapInfoTabReader *r) { return iMapInfoTabFileObjectKind(r); }
int attrCount(MifFileReader *r) { return iMifFileAttrCount(r); }
int attrCount(MapInfoTabReader *r) { return iMapInfoTabFileAttrCount(r); }
const char *attrName(MifFileReader *r, int i) { return sMifFileColumnName(r, i); }
const char *attrName(MapInfoTabReader *r, int i) { return sMapInfoTabFieldName(r, i); }
// The pointer refers to text the reader owns and replaces when it splits a later row, so use or
// copy it before the next object is fetched.
const char *attrValue(MifFileReader *r, int i) { return sMifFileColumnValue(r, i); }
const char *attrValue(MapInfoTabReader *r, int i) { return sMapInfoTabFieldValue(r, i); }
// Filling uses the current object up: the MIF reader clears its ready flag, and a second fill of
// the same object returns 0.
void fill(MifFileReader *r, LiLine *o) { boMifFileFillLine(r, o); }
void fill(MapInfoTabReader *r, LiLine *o) { boMapInfoTabFileFillLine(r, o); }
void fillPolygon(MifFileReader *r, YgPolygon *o) { boMifFileFillPolygon(r, o); }
void fillPolygon(MapInfoTabReader *r, YgPolygon *o) { boMapInfoTabFileFillPolygon(r, o); }
void fill(MifFileReader *r, PoPoint *o) { boMifFileFillPoint(r, o); }
void fill(MapInfoTabReader *r, PoPoint *o) { boMapInfoTabFileFillPoint(r, o); }
void fill(MifFileReader *r, TeText *o) { boMifFileFillText(r, o); }
void fill(MapInfoTabReader *r, TeText *o) { boMapInfoTabFileFillText(r, o); }

// The current object as a host object of its kind numbered n; null when the collection
// does not take it.
template <class R>
void *createObject(ConverterContext *ctx, R *r, int kind, int32_t n, ViFields **fields) {
    // Each case creates an empty host object first and then lets the reader fill it. The field
    // table is handed out even when creation fails, so the caller has to test the returned object,
    // not fields.
    switch (kind) {
    case kKindLine: {
        LiLine *line = LiLinesCreate2dLine(ctx->lines, n, "");
        if (line) fill(r, line);
        *fields = pViLFieldsGet(ctx->lines);
        return line;
    }
    case kKindPoint: {
        // The zero coordinates and empty strings are placeholders; the position comes from the
        // fill that follows.
        PoPoint *point = PoPointsCreatePoint(ctx->points, n, 0, 0, 0, "", "");
        if (point) fill(r, point);
        *fields = pViPFieldsGet(ctx->points);
        return point;
    }
    case kKindText: {
        TeText *text = TeTextsCreateText(ctx->texts, n, 0, 0, "", "");
        if (text) fill(r, text);
        *fields = pViTFieldsGet(ctx->texts);
        return text;
    }
    default: {
        // Polygons are the default case, so a negative kind would end up here too; the caller must
        // drop those beforehand.
        YgPolygon *polygon = YgPolygonsCreate2dLine(ctx->polygons, n, "");
        if (polygon) fillPolygon(r, polygon);
        *fields = pViYFieldsGet(ctx->polygons);
        return polygon;
    }
    }
}

// Every object of the reader with a host kind, numbered from first on: the MIF road asks
// the object filter, the native road does not.
template <class R>
int readObjects(ConverterContext *ctx, R *r, int32_t first, bool filter) {
    // One list serves the whole walk and is cleared for each object, which saves an allocation per
    // object.
    AttributeList *list = pAttrListNew(20);
    if (!list) return 0;
    // The list is freed behind the guarded call, not inside it, so the early end of a walk that
    // yields the fallback 0 still reaches the free.
    const int result = cnvGuard(0, [&] {
        int32_t n = first;
        while (nextObject(r)) {
            const int kind = kindOf(r);
            if (kind < 0) continue;
            vAttrListClear(list);
            for (int i = 0; i < attrCount(r); ++i) {
                const char *name = attrName(r, i);
                // Every attribute goes into the list, wanted or not, with the answer passed along
                // as a flag, because the object filter below is given this same list.
                boAttrListAdd(list, name, attrValue(r, i), boCnvIsAttrWanted(ctx, kind, name));
            }
            // The filter runs before anything is created, so a rejected object leaves no trace in
            // the host collections and uses up no number.
            if (filter && !boCnvIsObjectSelected(ctx, kind, list)) continue;
            ViFields *fields = nullptr;
            void *object = createObject(ctx, r, kind, n, &fields);
            if (!object) continue;
            // The number advances only once an object exists, which keeps the numbering free of
            // gaps: starting at 1, if the second of three objects is skipped, the others become 1
            // and 2.
            ++n;
            boCnvApplyXref(ctx, kind, object, list);
            vAttrListToHostFields(fields, object, list);
            vCnvCallTick(ctx);
        }
        // Reaching the end is success even when no object was delivered.
        return 1;
    });
    vAttrListFree(list);
    return result;
}

// Every delivered object's attribute names and values into the value catalogue.
template <class R>
void scanObjects(ConverterContext *ctx, R *r) {
    // The scan applies neither the object filter nor a read extent, as its callers pass a freshly
    // opened reader, so the catalogue also offers values a later read may leave out.
    while (nextObject(r)) {
        const int kind = kindOf(r);
        if (kind >= 0)
            for (int i = 0; i < attrCount(r); ++i) boValCatAdd(ctx->valueCatalogue, attrName(r, i), attrValue(r, i), kind);
        vCursorBusyStep();
    }
}

// The order is lower left corner, then upper right: x from 10 to 30 and y from 5 to 8 give {10, 5,
// 30, 8}.
void toExtent(const Rect2d &rect, double extent[4]) {
    extent[0] = rect.xmin;
    extent[1] = rect.ymin;
    extent[2] = rect.xmax;
    extent[3] = rect.ymax;
}

}  // namespace

// ---- MIF/MID ------------------------------------------------------------------------------

int boMifOpen(ConverterContext *ctx, const char *path, const char *, int) {
    if (!ctx || !path || ctx->direction) return 0;
    MifFileReader *r = pMifFileOpen(path);
    // Only the .mif is required here. A .mid that cannot be opened still gives a reader, and
    // boMifRead reports it afterwards.
    if (!r) {
        vCnvReportErrorF(ctx, "MIF: %s cannot be opened", path);
        return 0;
    }
    if (ctx->readExtentSet) vMifFileSetReadExtent(r, &ctx->readExtent);
    // The pointer is cast back without a type check in boMifRead and boMifClose, so a context
    // opened here must not be passed to the native table's entries.
    ctx->formatState = r;
    return 1;
}

int boMifClose(ConverterContext *ctx) {
    if (!ctx || ctx->direction || !ctx->formatState) return 0;
    vMifFileFree(static_cast<MifFileReader *>(ctx->formatState));
    // Cleared so that a second close returns 0 instead of freeing the reader again.
    ctx->formatState = nullptr;
    return 1;
}

int boMifRead(ConverterContext *ctx) {
    if (!ctx || ctx->direction || !ctx->formatState) return 0;
    auto *r = static_cast<MifFileReader *>(ctx->formatState);
    // Must precede the first object: the reader looks up the height while it takes each .mid row.
    // The temporary string lives until the call returns, and the reader copies the name.
    vMifFileSetZAttribute(r, heightAttribute(ctx).c_str());
    // MIF objects are numbered from 0 and pass the object filter; the native table's read starts
    // at 1 without it.
    const int result = readObjects(ctx, r, 0, true);
    CnvLedgerEntry entry(ctx, "MIF", r->path);
    CnvLedger &notes = entry.ledger();
    // Losses in the column names were set aside when the header was read and the decoder's counter
    // was reset, so the two are added: 2 in names and 3 in values make 5.
    vCadgisNoteCodePage(notes, r->charset.unknown, r->namesLost + r->charset.lost());
    if (r->noGeometry > 0)
        notes.note(strCnvMessageN(static_cast<int>(r->noGeometry), "%d row without geometry (NONE) was left out",
                                  "%d rows without geometry (NONE) were left out"));
    if (r->untaken > 0)
        notes.note(strCnvMessageN(static_cast<int>(r->untaken), "%d rounded rectangle or multipoint was left out",
                                  "%d rounded rectangles and multipoints were left out"));
    // cutAt is both the flag and the line number of the keyword; 0 means that the file did not end
    // inside an object.
    if (r->cutAt > 0)
        notes.note(strCnvMessage("the .mif file ends inside the %s at line %d, which is left out", r->cutKeyword.c_str(),
                                 r->cutAt));
    notes.count(kUnreadable, strCnvMessage("line %d", r->firstUnreadable), {}, static_cast<int>(r->unreadable));
    // A region with faulty rings is counted here only; the reader moves on before its test for
    // unreadable objects.
    notes.count(kBadRegion, strCnvMessage("line %d", r->firstBadRegion),
                strCnvMessage("the region at line %d: %s", r->firstBadRegion, r->firstRegionFault.c_str()),
                static_cast<int>(r->badRegions));
    // Without declared columns there are no values to miss, so an absent .mid goes unmentioned.
    if (!r->mid && !r->columns.empty())
        notes.note(strCnvMessage("the .mid file cannot be opened; every value is empty"));
    // Without a .mid every row counts as missing, so r->mid is tested to avoid a second message.
    // Rows are taken in order, hence the missing ones belong to the last objects: 10 objects and 7
    // rows leave 3.
    if (r->mid && r->rowsMissing > 0)
        notes.note(strCnvMessageN(static_cast<int>(r->rowsMissing),
                                  "the .mid file has no row for the last object; its values are empty",
                                  "the .mid file has no row for the last %d objects; their values are empty"));
    if (r->unclosedQuote) notes.note(strCnvMessage("the last row of the .mid file ends inside a quoted value"));
    // Counting reads the rest of the .mid, so it has to follow the object loop. Blank rows are not
    // counted, and a quoted value running over several lines is one row. In the first wording,
    // "it" points back to the note about the cut object, so that note must come earlier.
    if (const int64_t left = lMifFileRowsLeft(r))
        notes.note(r->cutAt > 0 ? strCnvMessageN(static_cast<int>(left), "the %d row of the .mid file after it has no object",
                                                 "the %d rows of the .mid file after it have no object")
                                : strCnvMessageN(static_cast<int>(left),
                                                 "the .mid file has %d row more than the .mif has objects; it was left out",
                                                 "the .mid file has %d rows more than the .mif has objects; they were left out"));
    return result;
}

int boMifScanAttributes(ConverterContext *ctx, const char *path, int, const FormatRow *) {
    if (!ctx || !path) return 0;
    MifFileReader *r = pMifFileOpen(path);
    if (!r) return 0;
    const int result = cnvGuard(0, [&] {
        scanObjects(ctx, r);
        return 1;
    });
    vMifFileFree(r);
    return result;
}

int boMifGetExtent(ConverterContext *ctx, const char *path, double extent[4]) {
    if (!ctx || !path || !extent) return 0;
    MifFileReader *r = pMifFileOpen(path);
    if (!r) return 0;
    Rect2d rect{};
    // Covers every readable object of the file, since no read extent is applied.
    const int result = cnvGuard(0, [&] { return boMifFileGetExtent(r, &rect); });
    vMifFileFree(r);
    // On failure the caller's array stays untouched.
    if (result) toExtent(rect, extent);
    return result;
}

// ---- Native tables -------------------------------------------------------------------------

int boMapInfoTabOpen(ConverterContext *ctx, const char *path, const char *, int) {
    if (!ctx || !path || ctx->direction) return 0;
    std::string why;
    // The reader supplies the reason for a failure in why, which goes into the reported message.
    MapInfoTabReader *r = pMapInfoTabFileOpen(path, &why);
    if (!r) {
        vCnvReportErrorF(ctx, "TAB: %s: %s", path, why.c_str());
        return 0;
    }
    if (ctx->readExtentSet) vMapInfoTabFileSetReadExtent(r, &ctx->readExtent);
    ctx->formatState = r;
    return 1;
}

int boMapInfoTabClose(ConverterContext *ctx) {
    if (!ctx || ctx->direction || !ctx->formatState) return 0;
    vMapInfoTabFileFree(static_cast<MapInfoTabReader *>(ctx->formatState));
    ctx->formatState = nullptr;
    return 1;
}

int boMapInfoTabRead(ConverterContext *ctx) {
    if (!ctx || ctx->direction || !ctx->formatState) return 0;
    auto *r = static_cast<MapInfoTabReader *>(ctx->formatState);
    vMapInfoTabFileSetZAttribute(r, heightAttribute(ctx).c_str());
    const int result = readObjects(ctx, r, 1, false);
    CnvLedgerEntry entry(ctx, "TAB", r->path);
    CnvLedger &notes = entry.ledger();
    const int fields = static_cast<int>(r->fields.size());
    // A DBF table's values are not read, so its attribute file is not judged.
    if (!r->definitionFound) {
        notes.note(strCnvMessage("the .tab file holds no table definition; the objects come in without attributes"));
    } else if (r->tableType != kTabDbf && (fields > 0 || r->datFields > 0)) {
        // The tests form a chain so that only the first cause is reported. A file shorter than its
        // header, say 120 bytes against 200, makes the later comparisons pointless, and rows past
        // the end matter only once the field count and widths agree.
        if (r->headerLength > r->datSize)
            notes.note(strCnvMessage("the attribute file is shorter than its header; every value is left empty"));
        else if (r->datFields != fields)
            notes.note(strCnvMessage("the attribute file holds %d fields where the table definition declares %d; every "
                                    "value is left empty",
                                    r->datFields, fields));
        else if (!r->widthsFit)
            notes.note(strCnvMessage("the field widths run past the attribute records; every value is left empty"));
        else if (r->rowsPastDat > 0)
            notes.note(strCnvMessageN(static_cast<int>(r->rowsPastDat),
                                      "the attribute file ends early: the values of %d row are empty",
                                      "the attribute file ends early: the values of %d rows are empty"));
    }
    if (r->tableType != kTabDbf && r->widthsKnown) {
        for (const TabField &f : r->fields)
            if (f.type == kTabFieldUnknown)
                notes.note(strCnvMessage("field %s of type %s is not read; its values are empty", f.name.c_str(),
                                         f.typeWord.c_str()));
    }
    // The rows the attribute file holds that the row index does not reach.
    const int64_t datRows =
        r->recordLength > 0 && r->headerLength <= r->datSize ? (r->datSize - r->headerLength) / r->recordLength : 0;
    // The smaller of the declared count and what the file size can hold: a 100-byte header,
    // 50-byte records and 2100 bytes hold 40 rows, so a declared 50 becomes 40. A record length of
    // 0 or a header longer than the file gives 0.
    const int64_t tableRows = std::min(r->datRecords, datRows);
    // rowNumber is where the walk stopped, so the comparison is meaningful only after readObjects.
    if (r->rowNumber < tableRows)
        notes.note(strCnvMessage("the .id file ends after row %lld where the table holds %lld rows; the rows after it "
                                 "were not read",
                                 static_cast<long long>(r->rowNumber), static_cast<long long>(tableRows)));
    vCadgisNoteCodePage(notes, r->charset.unknown, r->namesLost + r->charset.lost());
    notes.count(kDeletedRow, strCnvMessage("row %lld", static_cast<long long>(r->firstDeletedRow)), {},
                static_cast<int>(r->deletedRows));
    if (r->noGeometry > 0)
        notes.note(strCnvMessageN(static_cast<int>(r->noGeometry), "%d row without geometry was left out",
                                  "%d rows without geometry were left out"));
    if (r->untaken > 0)
        notes.note(strCnvMessageN(static_cast<int>(r->untaken),
                                  "%d object of a type that gives no host object (rectangles, symbols, multipoints, "
                                  "collections) was left out",
                                  "%d objects of types that give no host object (rectangles, symbols, multipoints, "
                                  "collections) were left out"));
    if (r->damaged > 0)
        notes.note(strCnvMessageN(r->damaged, "%d damaged object was left out (%s)",
                                  "%d damaged objects were left out (the first: %s)", r->firstDamage.c_str()));
    return result;
}

int boMapInfoTabScanAttributes(ConverterContext *ctx, const char *path, int, const FormatRow *) {
    if (!ctx || !path) return 0;
    // Opened without a string for the reason, so a failure here is just a 0 with no message.
    MapInfoTabReader *r = pMapInfoTabFileOpen(path);
    if (!r) return 0;
    const int result = cnvGuard(0, [&] {
        scanObjects(ctx, r);
        return 1;
    });
    vMapInfoTabFileFree(r);
    return result;
}

int boMapInfoTabGetExtent(ConverterContext *ctx, const char *path, double extent[4]) {
    if (!ctx || !path || !extent) return 0;
    MapInfoTabReader *r = pMapInfoTabFileOpen(path);
    if (!r) return 0;
    Rect2d rect{};
    boMapInfoTabFileGetExtent(r, &rect);
    vMapInfoTabFileFree(r);
    // Reached whenever the table could be opened, so success here depends on the open alone.
    toExtent(rect, extent);
    return 1;
}
