// SOSI format entries: open, close, the attribute scan and the file extent.
#include <memory>
#include <new>
#include <string>

#include "base/ui/msgbox.h"
#include "core/filter.h"
#include "core/guard.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/sosi/sosi.h"
#include "formats/survey/sosi/sosi_reader.h"
#include "formats/survey/sosi/sosi_writer.h"
#include "platform/hlvlib/hlvlib.h"

namespace {

// Lets a ReaderPtr close its reader on each early return and when an exception leaves the scope.
// unique_ptr does not call it for a null pointer.
struct ReaderCloser {
    void operator()(TextReader *reader) const { vTextRdClose(reader); }
};
using ReaderPtr = std::unique_ptr<TextReader, ReaderCloser>;

// The kind whose values a group's attributes are, for the scan; -1 for groups whose
// attributes are not gathered.
int scanKind(int code) {
    // Curves, arcs and alignments count as lines here. The -1 is tested twice: the scan uses it to
    // skip a group's lines, and addToCatalogue to enter nothing.
    switch (code) {
    case kSosiLinje:
    case kSosiKurve:
    case kSosiBue:
    case kSosiBuep:
    case kSosiTrase:
        return kKindLine;
    case kSosiTekst:
        return kKindText;
    case kSosiPunkt:
        return kKindPoint;
    case kSosiFlate:
        return kKindPolygon;
    default:
        return -1;
    }
}

// Enters one finished group in the value catalogue. Both lists belong to the caller; split is the
// work list for the compound attributes taken apart, and is used only when useSubattribs is set.
void addToCatalogue(ConverterContext *ctx, int useSubattribs, int kind, AttributeList *attrs,
                    AttributeList *split) {
    if (kind < 0 || iAttrListCount(attrs) == 0) return;
    if (useSubattribs) {
        vSosiSplitGroups(attrs, split, ctx->sosiImportAttributesWithPath);
        boValCatAddList(ctx->valueCatalogue, split, kind);
    } else {
        boValCatAddList(ctx->valueCatalogue, attrs, kind);
    }
}

}  // namespace

// The path switch in the context wins over the ini file. A null context, a file that cannot be
// opened, or a missing section or key gives 0. The stored number is returned as it is, so test it
// for non-zero and do not compare it with 1.
int boSosiUseSubattribs(ConverterContext *ctx) {
    if (!ctx) return 0;
    if (ctx->sosiImportAttributesWithPath) return 1;
    Inif *ini = pHlvInifOpen(ctx->settingsIniPath, 0);
    if (!ini) return 0;
    int value = 0;
    if (boHlvInifSetSection(ini, "Cnv_Sosi_Import")) value = iHlvInifGetInt(ini, "use_subattribs", 0);
    vHlvInifClose(ini);
    return value;
}

int boSosiOpen(ConverterContext *ctx, const char *path, const char *mode, int) {
    if (!ctx || !path) return 0;
    // A non-zero direction means writing. It also decides which type formatState points to, so it
    // must be the same when boSosiClose casts the pointer back.
    if (ctx->direction) {
        return cnvGuard(0, [&] {
            SosiWriterState *state = pSosiWriterOpen(path, mode);
            if (!state) return 0;
            ctx->formatState = state;
            return 1;
        });
    }
    return cnvGuard(0, [&] {
        ReaderPtr reader(pTextRdOpenKeepMark(path));
        if (!reader) return 0;
        auto *state = new (std::nothrow) SosiReaderState;
        if (!state) return 0;
        // Ownership passes to the state here; until then a failed allocation still closes the
        // reader through ReaderPtr. Later boSosiClose closes it.
        state->reader = reader.release();
        state->path = path;
        ctx->formatState = state;
        return 1;
    });
}

int boSosiClose(ConverterContext *ctx) {
    if (!ctx || !ctx->formatState) return 0;
    if (ctx->direction) {
        auto *state = static_cast<SosiWriterState *>(ctx->formatState);
        // Cleared before the writer is closed, so the context no longer points to the state
        // whatever the result, and a second close returns 0 at once.
        ctx->formatState = nullptr;
        return cnvGuard(0, [&] { return boSosiWriterClose(ctx, state); });
    }
    auto *state = static_cast<SosiReaderState *>(ctx->formatState);
    vTextRdClose(state->reader);
    delete state;
    ctx->formatState = nullptr;
    return 1;
}

// Uses a reader of its own and leaves ctx->formatState alone, so it does not depend on boSosiOpen.
int boSosiScanAttributes(ConverterContext *ctx, const char *path, int, const FormatRow *) {
    if (!ctx || !path) return 0;
    return cnvGuard(0, [&] {
        ReaderPtr reader(pTextRdOpenKeepMark(path));
        if (!reader) return 0;
        SosiHead head;
        vSosiHeadInit(&head);
        // boSosiReadHead succeeds only when a group follows the head, so a file that holds nothing
        // but a head ends here with 0.
        if (!boSosiReadHead(reader.get(), &head, ctx->logOn, nullptr)) return 0;
        const int useSubattribs = boSosiUseSubattribs(ctx);
        AttributeList *attrs = pAttrListNew(25);
        AttributeList *split = pAttrListNew(25);
        if (attrs && split) {
            SosiLines lines;
            vSosiLinesStart(lines, reader.get(), head);
            std::string line, keyword, value;
            int groupCode = kSosiUnknown;
            while (boSosiLinesNext(lines, line)) {
                int level = 0;
                const int code = iSosiParseLine(line, &level, keyword, value);
                // A group is entered when the next level-1 line arrives, because only then are its
                // attributes complete. On the first such line groupCode is still unknown and
                // nothing is entered.
                if (level == 1) {
                    addToCatalogue(ctx, useSubattribs, scanKind(groupCode), attrs, split);
                    vCursorBusyStep();
                    vAttrListClear(attrs);
                    groupCode = code;
                    continue;
                }
                if (level != 2 || scanKind(groupCode) < 0) continue;
                // These keywords carry geometry and references, not attributes. The continue goes
                // on with the next line of the file, not with the code after the switch.
                switch (code) {
                case kSosiNo:
                case kSosiNoh:
                case kSosiNod:
                case kSosiRadius:
                case kSosiStorbue:
                case kSosiRef:
                    continue;
                case kSosiStreng:
                    // In a text group this keyword holds the text itself; in other groups it is
                    // gathered like any attribute.
                    if (groupCode == kSosiTekst) continue;
                    break;
                default:
                    break;
                }
                // Attributes beyond the limit are dropped without a message. The theme code goes
                // in under "S_FCODE", and an empty value as a single blank.
                if (iAttrListCount(attrs) < kSosiGroupAttrMax) {
                    boAttrListAdd(attrs, code == kSosiTema ? "S_FCODE" : keyword.c_str(),
                                  value.empty() ? " " : value.c_str(), 1);
                }
            }
        }
        vAttrListFree(attrs);
        vAttrListFree(split);
        return 1;
    });
}

int boSosiGetExtent(ConverterContext *ctx, const char *path, double extent[4]) {
    if (!ctx || !path || !extent) return 0;
    return cnvGuard(0, [&] {
        ReaderPtr reader(pTextRdOpenKeepMark(path));
        if (!reader) return 0;
        SosiHead head;
        vSosiHeadInit(&head);
        if (!boSosiReadHead(reader.get(), &head, 0, nullptr)) return 0;
        // The order is xmin, ymin, xmax, ymax, in the numbers of the head without applying its
        // unit. A head without corner lines gives the empty rectangle from vSosiHeadInit. When the
        // function returns 0 before this point, extent is untouched.
        extent[0] = head.extent.xmin;
        extent[1] = head.extent.ymin;
        extent[2] = head.extent.xmax;
        extent[3] = head.extent.ymax;
        return 1;
    });
}
