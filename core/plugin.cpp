// Plug-in formats: the list of loaded plug-ins, their ids, and the file roads through
// them.
#include "core/plugin.h"

#include <dlfcn.h>

#include <cstring>

#include "base/log.h"
#include "core/roads.h"

namespace {

bool usableIn(const ConverterContext *ctx, const PluginFormat *pl) {
    return ctx->direction ? pl->canExport : pl->canImport;
}

PluginFormat *firstPlugin(ConverterContext *ctx) {
    return static_cast<PluginFormat *>(ctx->plugins.head);
}

}  // namespace

int iPluginIdFromPath(const char *path) {
    uint32_t sum = 0;
    bool add = true;
    for (const char *p = path ? path : ""; *p; ++p) {
        // Each character as a signed byte: a negative one sets every high bit.
        const int32_t c = static_cast<signed char>(*p);
        if (add) {
            sum += static_cast<uint32_t>(c);
        } else {
            sum = (sum << 7) | static_cast<uint32_t>(c);
        }
        add = !add;
    }
    int id = static_cast<int>(sum & 0x7FFFFFFFu);
    if (id < 2000) id += 2000;
    return id;
}

void vPluginLoadAll(ConverterContext *ctx, const char *) {
    // Plug-in loading is not part of this build: the list stays empty, so every id of
    // 2000 or more is an unknown format.
    if (ctx) vSLinkFree(&ctx->plugins);
}

void vPluginUnloadAll(ConverterContext *ctx) {
    if (!ctx) return;
    for (PluginFormat *pl = firstPlugin(ctx); pl; pl = pl->next) {
        if (pl->module) dlclose(pl->module);
        pl->module = nullptr;
    }
    vSLinkFree(&ctx->plugins);
}

PluginFormat *pPluginFind(ConverterContext *ctx, int id) {
    if (!ctx) return nullptr;
    for (PluginFormat *pl = firstPlugin(ctx); pl; pl = pl->next) {
        if (pl->pluginId == id) return pl;
    }
    return nullptr;
}

int boPluginIsUsable(ConverterContext *ctx, int id) {
    PluginFormat *pl = pPluginFind(ctx, id);
    return pl && usableIn(ctx, pl) ? 1 : 0;
}

int iPluginCount(ConverterContext *ctx) {
    if (!ctx) return 0;
    int count = 0;
    for (PluginFormat *pl = firstPlugin(ctx); pl; pl = pl->next) count += usableIn(ctx, pl);
    return count;
}

int iPluginIdByIndex(ConverterContext *ctx, int index) {
    if (!ctx || index < 0) return -1;
    for (PluginFormat *pl = firstPlugin(ctx); pl; pl = pl->next) {
        if (usableIn(ctx, pl) && index-- == 0) return pl->pluginId;
    }
    return -1;
}

const char *sPluginFormatName(ConverterContext *ctx, int id) {
    return boPluginIsUsable(ctx, id) ? pPluginFind(ctx, id)->description : nullptr;
}

const char *sPluginExtensions(ConverterContext *ctx, int id) {
    return boPluginIsUsable(ctx, id) ? pPluginFind(ctx, id)->extensions : nullptr;
}

void vPluginReportMissing(ConverterContext *ctx, const char *description, const char *function) {
    if (ctx && ctx->logOn) {
        iLogPrintf("Plugin error: '%s' - missing function %s()", description ? description : "",
                   function ? function : "");
    }
}

int boPluginOpen(ConverterContext *ctx, const char *path, int direction) {
    PluginFormat *pl = pPluginFind(ctx, ctx ? ctx->currentFormatId : 0);
    if (!pl) {
        if (ctx && ctx->logOn) {
            iLogPrintf("FATAL ERROR: Could not get plugin (open, id = %i)", ctx->currentFormatId);
        }
        return 0;
    }
    void *handle = nullptr;
    if (direction) {
        if (pl->expOpen) handle = pl->expOpen(path, pl->pluginId, direction, path);
    } else if (pl->impOpen) {
        handle = pl->impOpen(path, pl->pluginId, 0, path);
    }
    ctx->formatState = handle;
    return handle ? 1 : 0;
}

int boPluginClose(ConverterContext *ctx) {
    if (!ctx || !ctx->formatState) return 0;
    PluginFormat *pl = pPluginFind(ctx, ctx->currentFormatId);
    if (pl) {
        if (ctx->direction) {
            if (pl->expClose) pl->expClose(ctx->formatState);
        } else if (pl->impClose) {
            pl->impClose(ctx->formatState);
        }
    }
    ctx->formatState = nullptr;
    return 1;
}

namespace {

PluginFormat *pluginFor(ConverterContext *ctx, int id, bool exporting, const char *what) {
    PluginFormat *pl = pPluginFind(ctx, id);
    if (!pl || !(exporting ? pl->canExport : pl->canImport)) {
        if (ctx->logOn) iLogPrintf("FATAL ERROR: Could not get plugin (%s, id = %i)", what, id);
        return nullptr;
    }
    return pl;
}

}  // namespace

// Reading, scanning and writing need a loaded plug-in; none is loaded in this build,
// so they end with the log line of a missing plug-in.
int boPluginRead(ConverterContext *ctx) {
    if (!ctx) return 0;
    return pluginFor(ctx, ctx->currentFormatId, false, "read") ? 0 : 0;
}

int boPluginScanAttributes(ConverterContext *ctx, int id, const char *) {
    if (!ctx) return 0;
    return pluginFor(ctx, id, false, "read") ? 0 : 0;
}

int boPluginWrite(ConverterContext *ctx, LiLines *, PoPoints *, TeTexts *, YgPolygons *,
                  TrNets *) {
    if (!ctx) return 0;
    return pluginFor(ctx, ctx->currentFormatId, true, "write") ? 0 : 0;
}
