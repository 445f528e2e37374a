// Row 24 "DGN (ODA)": settings, the format entries and the callbacks of the DGN road.
#include <string>
#include <vector>

#include "oda/oda_rows.h"

// The section name handed over here is the one boOdaDgnGetExtent reads its settings from, so the
// two have to change together if a read and an extent query are to use the same unit settings.
int boOdaDgnOpen(ConverterContext *ctx, const char *path, const char *, int) {
    return iOdaOpenRow<OdaDgnImportState>(ctx, path, "Cnv_TEIGHADGN_Import", "Writing DGN not supported",
                                          pOdaDgnOpenSession);
}

int boOdaDgnClose(ConverterContext *ctx) { return iOdaCloseRow<OdaDgnImportState>(ctx, vOdaDgnCloseSession); }

// As row 23: the kinds switched off get no collection, and the filter runs in attribute
// modes 3 and 1.
int boOdaDgnRead(ConverterContext *ctx) {
    const int result = iOdaReadRow<OdaDgnImportState>(ctx, boOdaDgnFilterObject, boOdaDgnTranslateAttribute,
                                                      iOdaDgnTick, vOdaDgnVectorize);
    // The report needs the services object and its database, which vOdaDgnCloseSession releases
    // and deletes, so it has to run before boOdaDgnClose. A failed read reports nothing here.
    if (result) vOdaDgnReportRead(ctx, static_cast<OdaDgnImportState *>(ctx->formatState)->services);
    return result;
}

// Collects the notes first and sends them as one message, so a read with several findings reports
// once and a read without findings stays silent.
void vOdaDgnReportRead(ConverterContext *ctx, const MyDgnServices *services) {
    const OdDgDatabase *db = services && !services->database.isNull() ? services->database.get() : nullptr;
    if (!db) return;
    std::vector<std::string> notes;
    // An empty model is noted only when the file was not cut short; otherwise the next note
    // already gives the cause. Byte 0 is a valid cut position, so a negative cutShortAt stands for
    // a complete file.
    if (db->activeModel()->elements().empty() && db->cutShortAt < 0)
        notes.push_back(strCnvMessage("the file holds no graphic elements"));
    if (db->cutShortAt >= 0)
        notes.push_back(strCnvMessage("the file ends inside the element at byte %lld; what was read before it is kept",
                                      static_cast<long long>(db->cutShortAt)));
    // Adds the elements the database did not read to those drawElement skipped: 3 and 2 give one
    // note about 5 elements.
    if (const int n = db->elementsNotRead + services->skippedElements)
        notes.push_back(strCnvMessage("%d elements of kinds the import does not take (dimensions, cones, B-spline "
                                      "surfaces, 3D surfaces and solids, shared cells, multi-lines) were left out",
                                      n));
    if (const size_t n = db->brokenElements.size()) {
        notes.push_back(strCnvMessage(n == 1 ? "%d element that cannot be read was left out"
                                             : "%d elements that cannot be read were left out",
                                      static_cast<int>(n)));
        // The log takes at most kMaxReasons entries, while the note above gives the full count.
        for (size_t i = 0; i < n && i < OdDbLoadReport::kMaxReasons; ++i)
            vCnvLog(ctx, ("DGN (ODA): left out " + db->brokenElements[i]).c_str());
    }
    if (notes.empty()) return;
    std::string text = "DGN (ODA): " + services->path + ": ";
    for (size_t i = 0; i < notes.size(); ++i) text += (i ? "; " : "") + notes[i];
    vCnvReportError(ctx, text.c_str());
}

// Opens a session of its own and closes it again. On success extent receives min x, min y, max x
// and max y; when no element has an extent the result is 0 and the array is left as it was.
int boOdaDgnGetExtent(ConverterContext *ctx, const char *path, double *extent) {
    if (!ctx || !path || !extent) return 0;
    return cnvGuard(0, [&] {
        // The session loads "TG_Db" from the kit's table of linked modules.
        vOdaInstallAssertHandler();
        MyDgnServices *m = pOdaDgnOpenSession(path);
        if (!m) return 0;
        // The model's extent in the units a read gives the objects.
        OdGeExtents3d all;
        bool any = false;
        for (const auto &e : m->database->activeModel()->elements()) {
            OdGeExtents3d one;
            if (e && e->getGeomExtents(one)) all.addExt(one), any = true;
        }
        OdaDgnImportState s{};
        vOdaReadRowSettings(ctx, "Cnv_TEIGHADGN_Import", s);
        // A usable override replaces the file's factor and is divided by 1000, so 25.4 becomes
        // 0.0254. This has to be worked out before the close below, which deletes m.
        const double f = boOdaUsableUnitOverride(ctx, s.unitoverride, s.unitfactor) ? s.unitfactor / 1000 : m->unitFactor;
        vOdaDgnCloseSession(m);
        if (!any) return 0;
        extent[0] = all.minPoint().x * f;
        extent[1] = all.minPoint().y * f;
        extent[2] = all.maxPoint().x * f;
        extent[3] = all.maxPoint().y * f;
        return 1;
    });
}

// Does not open the file: the answer is 1 as soon as both pointers are set.
int boOdaDgnScanAttributes(ConverterContext *ctx, const char *path, int, const FormatRow *) {
    return ctx && path ? 1 : 0;
}

// Hands over to the DWG filter, so a change made there also changes what a DGN read keeps.
int boOdaDgnFilterObject(const OdaAttrPairs &pairs, int kind, void *ctx) { return boOdaDwgFilterObject(pairs, kind, ctx); }

int boOdaDgnTranslateAttribute(std::string &name, std::string &value, int kind, void *object, void *ctx) {
    return boOdaDwgTranslateAttribute(name, value, kind, object, ctx);
}

void iOdaDgnTick(void *ctx) { iOdaDwgTick(ctx); }
