// Format selection and the lookups over table rows, user formats and plug-ins.
#include "core/formats.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/codepage.h"
#include "base/num.h"
#include "base/path.h"
#include "base/str.h"
#include "core/plugin.h"
#include "core/roads.h"
#include "core/usrfmt.h"

namespace {

// The text cut to maxLen characters and lower-cased (Windows-1252 letters).
std::string lowerCut(const char *text, size_t maxLen) {
    // Null text becomes an empty string, which the extension lookups reject before they search.
    std::string out = text ? std::string(text).substr(0, maxLen) : std::string();
    for (char &c : out) c = static_cast<char>(cCpAnsiToLower(static_cast<unsigned char>(c)));
    return out;
}

// Calls fn for every field of a ';'-separated list up to the first empty field; stops
// early when fn returns true. Returns whether it stopped early.
template <class Fn>
bool forEachExt(const char *list, Fn fn) {
    // Fields are views into the caller's list and are not null-terminated, so a callback must copy
    // one before handing it to a C string function.
    std::string_view rest = list ? list : "";
    while (!rest.empty()) {
        size_t end = rest.find(';');
        std::string_view field = rest.substr(0, end);
        // "dwg;;dxf" therefore yields "dwg" alone, and a list that starts with ';' yields nothing.
        if (field.empty()) break;
        if (fn(field)) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

bool listHasExt(const char *list, const std::string &ext) {
    if (ext.empty()) return false;
    // Whole fields are compared, exactly and without folding case on the list side, so ext must
    // already be lower-cased.
    return forEachExt(list, [&](std::string_view field) { return field == ext; });
}

const FormatRow *findTableRow(int id) {
    const FormatRow *table = pCnvFormatTable();
    for (int i = 0; i < kCnvTableRows; ++i) {
        if (table[i].id == id) return &table[i];
    }
    return nullptr;
}

int rowInUseIndex(ConverterContext *ctx, int id) {
    for (int i = 0; i < ctx->rowsInUseCount; ++i) {
        if (ctx->rowsInUse[i].id == id) return i;
    }
    return -1;
}

// Empties the entry pointers and the multi-layer switch but carries the flags over, so the caller
// has to set those separately.
void clearEntries(FormatEntries &e) {
    const int flags = e.flags;
    e = FormatEntries{};
    e.flags = flags;
}

bool rowHasDirectionEntry(const ConverterContext *ctx, const FormatRow &row) {
    // A nonzero direction means export, here as in the choice of options dialog.
    return ctx->direction ? row.write != nullptr : row.read != nullptr;
}

}  // namespace

int boCnvSelectFormatById(ConverterContext *ctx, int id) {
    if (!ctx) return 0;
    // Cleared before the search, so a plug-in, a user format or a failed selection does not
    // inherit the previous format's flags.
    ctx->entries.flags = 0;
    if (const FormatRow *row = findTableRow(id)) {
        ctx->currentFormatId = id;
        FormatEntries &e = ctx->entries;
        // All entries are overwritten, null ones included, so nothing of the previously selected
        // format survives.
        e.open = row->open;
        e.close = row->close;
        e.read = row->read;
        e.write = row->write;
        e.exportOptions = row->exportOptions;
        e.importOptions = row->importOptions;
        e.scanAttributes = row->scanAttributes;
        e.getExtent = row->getExtent;
        e.multiLayerExport = row->multiLayerExport;
        e.flags = row->flags;
        return 1;
    }
    // From here on the entries are empty. They stay so for a plug-in and when nothing matches; in
    // the latter case currentFormatId keeps its previous value, so callers must check the result.
    clearEntries(ctx->entries);
    if (boPluginIsUsable(ctx, id)) {
        ctx->currentFormatId = id;
        return 1;
    }
    if (pUsrFmtFind(ctx, id)) {
        // Any user format gets these same four functions; currentFormatId records which one was
        // chosen. The options, scan and extent entries stay null.
        ctx->entries.open = boUsrFmtOpen;
        ctx->entries.close = boUsrFmtClose;
        ctx->entries.read = boUsrFmtRead;
        ctx->entries.write = boUsrFmtWrite;
        ctx->currentFormatId = id;
        return 1;
    }
    return 0;
}

int boCnvSelectFormatByExt(ConverterContext *ctx, const char *path) {
    if (!ctx || !path) return 0;
    char extBuf[kPathSize];
    sPathExtN(path, extBuf, sizeof extBuf);
    const std::string ext = lowerCut(extBuf, 19);
    if (ext.empty()) return 0;
    const FormatRow *table = pCnvFormatTable();
    for (int i = 0; i < kCnvTableRows; ++i) {
        // Selection goes through the id, so the entries, flags and current id are set in one place
        // for all three kinds of format.
        if (listHasExt(table[i].extensions, ext)) return boCnvSelectFormatById(ctx, table[i].id);
    }
    for (auto *uf = static_cast<UserFormat *>(ctx->userFormats.head); uf; uf = uf->next) {
        if (ext == uf->extension) return boCnvSelectFormatById(ctx, uf->id);
    }
    for (auto *pl = static_cast<PluginFormat *>(ctx->plugins.head); pl; pl = pl->next) {
        if (!boPluginIsUsable(ctx, pl->pluginId)) continue;
        if (listHasExt(sPluginExtensions(ctx, pl->pluginId), ext)) {
            return boCnvSelectFormatById(ctx, pl->pluginId);
        }
    }
    return 0;
}

int iCnvFindFormatByExtension(ConverterContext *ctx, const char *extension) {
    const std::string ext = lowerCut(extension, 23);
    if (ext.empty()) return -1;
    const FormatRow *table = pCnvFormatTable();
    for (int i = 0; i < kCnvTableRows; ++i) {
        if (listHasExt(table[i].extensions, ext)) return table[i].id;
    }
    // The table needs no context, so a null ctx still finds built-in formats; user formats and
    // plug-ins hang on the context.
    if (!ctx) return -1;
    for (auto *uf = static_cast<UserFormat *>(ctx->userFormats.head); uf; uf = uf->next) {
        if (ext == lowerCut(uf->extension, sizeof uf->extension)) return uf->id;
    }
    for (auto *pl = static_cast<PluginFormat *>(ctx->plugins.head); pl; pl = pl->next) {
        if (!boPluginIsUsable(ctx, pl->pluginId)) continue;
        if (listHasExt(sPluginExtensions(ctx, pl->pluginId), ext)) return pl->pluginId;
    }
    return -1;
}

int iCnvFindFormatByName(ConverterContext *ctx, const char *name) {
    if (!name) return -1;
    const FormatRow *table = pCnvFormatTable();
    for (int i = 0; i < kCnvTableRows; ++i) {
        if (strcmp(table[i].name, name) == 0) return table[i].id;
    }
    if (!ctx) return -1;
    for (auto *uf = static_cast<UserFormat *>(ctx->userFormats.head); uf; uf = uf->next) {
        if (strcmp(uf->name, name) == 0) return uf->id;
    }
    for (auto *pl = static_cast<PluginFormat *>(ctx->plugins.head); pl; pl = pl->next) {
        const char *descr = sPluginFormatName(ctx, pl->pluginId);
        // A plug-in without a name is passed over, since strcmp must not get null.
        if (descr && strcmp(descr, name) == 0) return pl->pluginId;
    }
    return -1;
}

const char *sCnvFormatName(ConverterContext *ctx, int id) {
    if (const FormatRow *row = findTableRow(id)) return row->name;
    if (!ctx) return nullptr;
    if (UserFormat *uf = pUsrFmtFind(ctx, id)) return uf->name;
    return sPluginFormatName(ctx, id);
}

const char *sCnvFormatExtensions(ConverterContext *ctx, int id) {
    if (const FormatRow *row = findTableRow(id)) return row->extensions;
    if (!ctx) return nullptr;
    if (UserFormat *uf = pUsrFmtFind(ctx, id)) return uf->extension;
    return sPluginExtensions(ctx, id);
}

int boCnvFormatHasCapability(ConverterContext *ctx, int id, int capability) {
    if (const FormatRow *row = findTableRow(id)) {
        // With the built-in rows, id 11 answers 1 for capabilities 1 and 4, and 0 for 2 and 3,
        // because it has a write entry and an export dialog but no read entry or import dialog.
        switch (capability) {
        case 1: return row->write != nullptr;
        case 2: return row->read != nullptr;
        case 3: return row->importOptions != nullptr;
        case 4: return row->exportOptions != nullptr;
        default: return 0;
        }
    }
    if (!ctx) return 0;
    if (UserFormat *uf = pUsrFmtFind(ctx, id)) return uf->readOnly ? 0 : 1;
    return 0;
}

int iCnvShowFormatSetup(ConverterContext *ctx, int id) {
    if (!ctx) return 0;
    int index = rowInUseIndex(ctx, id);
    // A row in use settles the matter even when its dialog is null. A built-in format left out of
    // the rows in use is not found here and goes on to the user formats.
    if (index >= 0) {
        const FormatRow &row = ctx->rowsInUse[index];
        CnvOptionsEntry entry = ctx->direction ? row.exportOptions : row.importOptions;
        return entry ? entry(ctx, id, ctx->rowsInUse, ctx->rowsInUseCount) : 0;
    }
    if (UserFormat *uf = pUsrFmtFind(ctx, id)) return boUsrFmtShowLayoutDialog(ctx, uf);
    return 0;
}

int boCnvScanFileAttributes(ConverterContext *ctx, const char *path) {
    // The order matters: the file check runs once both pointers are known to be set.
    if (!ctx || !path || boCnvRefuseIrregularFile(ctx, path)) return 0;
    char ext[kPathSize];
    sPathExtN(path, ext, sizeof ext);
    const int id = iCnvFindFormatByExtension(ctx, ext);
    if (id < 0) return 0;
    for (int i = 0; i < ctx->rowsInUseCount; ++i) {
        const FormatRow &row = ctx->rowsInUse[i];
        if (row.id == id && row.scanAttributes) {
            // The entry gets the row index together with the array, so both must refer to the rows
            // in use. Its own result is dropped.
            row.scanAttributes(ctx, path, i, ctx->rowsInUse);
            return 1;
        }
    }
    if (boPluginIsUsable(ctx, id)) return boPluginScanAttributes(ctx, id, path);
    return 0;
}

const FormatRow *pCnvSetValidFormats(ConverterContext *ctx, const char *list) {
    if (!ctx) return nullptr;
    if (!list || !*list) return ctx->rowsInUse;
    // Just the first character is tested, so any list starting with '0' selects the whole table.
    if (list[0] == '0') {
        free(ctx->validRows);
        ctx->validRows = nullptr;
        ctx->rowsInUse = pCnvFormatTable();
        ctx->rowsInUseCount = kCnvTableRows;
        return ctx->rowsInUse;
    }
    // One more than the separators is an upper bound for the rows: "8;999;2" reserves three, but
    // the unknown id is skipped and count ends at 2, in list order.
    int fields = 1;
    for (const char *p = list; *p; ++p) fields += *p == ';';
    auto *rows = static_cast<FormatRow *>(calloc(fields, sizeof(FormatRow)));
    if (!rows) return ctx->rowsInUse;
    int count = 0;
    forEachExt(list, [&](std::string_view field) {
        const std::string text(field);
        const FormatRow *row = findTableRow(iNumParseInt(text.c_str(), nullptr));
        if (row && count < fields) rows[count++] = *row;
        return false;
    });
    // The old array is released after the new one is filled, so a failed allocation above leaves
    // the former rows in force. Row pointers taken from the old array are invalid from here on.
    free(ctx->validRows);
    ctx->validRows = rows;
    ctx->rowsInUse = rows;
    ctx->rowsInUseCount = count;
    return rows;
}

void vCnvAppendFileFilter(const char *description, const char *extensions, char *buffer,
                          int size) {
    if (!buffer || size <= 0) return;
    // Text is appended, so the buffer must already hold a terminated string. "DWG/DXF (ODA)" with
    // "dwg;dxf;dgn" adds "DWG/DXF (ODA)|*.dwg;*.dxf;*.dgn|".
    sStrCatN(buffer, description ? description : "", size);
    sStrCatN(buffer, "|", size);
    bool first = true;
    forEachExt(extensions, [&](std::string_view field) {
        const std::string ext(field.substr(0, 29));
        if (!first) sStrCatN(buffer, ";", size);
        sStrCatN(buffer, "*.", size);
        sStrCatN(buffer, ext.c_str(), size);
        first = false;
        return false;
    });
    sStrCatN(buffer, "|", size);
}

void vCnvBuildReadFilter(ConverterContext *ctx, char *buffer, int size) {
    if (!buffer || size <= 0) return;
    buffer[0] = '\0';
    if (!ctx) return;
    for (int i = 0; i < ctx->rowsInUseCount; ++i) {
        const FormatRow &row = ctx->rowsInUse[i];
        // Formats that can just be written, such as id 11, are left out of an open dialog.
        if (row.read) vCnvAppendFileFilter(row.name, row.extensions, buffer, size);
    }
    for (auto *pl = static_cast<PluginFormat *>(ctx->plugins.head); pl; pl = pl->next) {
        if (!boPluginIsUsable(ctx, pl->pluginId)) continue;
        vCnvAppendFileFilter(sPluginFormatName(ctx, pl->pluginId),
                             sPluginExtensions(ctx, pl->pluginId), buffer, size);
    }
}

int iCnvCurrentFormatId(ConverterContext *ctx) {
    return ctx ? ctx->currentFormatId : 0;
}

int iCnvFormatCount(ConverterContext *ctx) {
    if (!ctx) return 0;
    int count = 0;
    for (int i = 0; i < ctx->rowsInUseCount; ++i) {
        if (rowHasDirectionEntry(ctx, ctx->rowsInUse[i])) ++count;
    }
    // The three groups must be the same, and the plug-ins counted the same way, as in
    // iCnvFormatIdByIndex, or indexes below this count would miss.
    return count + iPluginCount(ctx) + iSLinkCount(&ctx->userFormats);
}

int iCnvFormatIdByIndex(ConverterContext *ctx, int index) {
    if (!ctx || index < 0) return -1;
    for (int i = 0; i < ctx->rowsInUseCount; ++i) {
        if (!rowHasDirectionEntry(ctx, ctx->rowsInUse[i])) continue;
        // The index drops by one per usable row, so after the loop it is relative to the plug-ins.
        // With 3 usable rows and 2 plug-ins, index 4 becomes 1, the second plug-in; index 5
        // becomes 2, then 0, the first user format.
        if (index-- == 0) return ctx->rowsInUse[i].id;
    }
    const int plugins = iPluginCount(ctx);
    if (index < plugins) return iPluginIdByIndex(ctx, index);
    index -= plugins;
    auto *uf = static_cast<UserFormat *>(pSLinkGet(&ctx->userFormats, index));
    return uf ? uf->id : -1;
}

int boCnvIsKnownExtension(const char *extension) {
    const std::string ext = lowerCut(extension, 23);
    if (ext.empty()) return 0;
    const FormatRow *table = pCnvFormatTable();
    for (int i = 0; i < kCnvTableRows; ++i) {
        // The rows in use play no part, so an extension whose format was excluded by
        // pCnvSetValidFormats still counts as known.
        if (listHasExt(table[i].extensions, ext)) return 1;
    }
    return 0;
}
