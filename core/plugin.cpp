// Plug-in formats: loading and validation, ids, and the file roads through them.
#include "core/plugin.h"

#include "core/ledger.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/path.h"
#include "base/str.h"
#include "core/filter.h"
#include "core/ledger.h"
#include "core/roads.h"

namespace {

// Finds plug-in shared objects in a folder, keeps the ones with a complete function set in the
// context's list, and carries objects between them and the host's collections. Loading fills a
// PluginFormat with looked-up function pointers; canImport and canExport then say which of them
// may be called, and the context's direction (nonzero for export) picks the flag that counts. Open
// stores the plug-in's handle in ctx->formatState, read and write work on that handle, and close
// clears it, each finding the plug-in again by id. The attribute scan stands apart, with a handle
// of its own. Handles must be closed before unloading, since the functions that close them live in
// the modules.
bool usableIn(const ConverterContext *ctx, const PluginFormat *pl) {
    return ctx->direction ? pl->canExport : pl->canImport;
}

PluginFormat *firstPlugin(ConverterContext *ctx) {
    return static_cast<PluginFormat *>(ctx->plugins.head);
}

const char *orEmpty(const char *text) {
    return text ? text : "";
}

// The flag, not the text, says whether the override counts: an empty override is still an
// override, and pluginFiles finds nothing in it.
char g_testFolder[kPathSize];
bool g_testFolderSet = false;

// ---- Loading ----------------------------------------------------------------------

// The plug-in files of a folder: regular files (a link to one counts) whose names
// match cnvpl_*.so exactly as the file system spells them, in byte order of their
// names, which fixes extension precedence and indexes across machines.
std::vector<std::string> pluginFiles(const char *folder) {
    std::vector<std::string> paths;
    // No folder (the module's own could not be found) is no folder: never the current
    // directory, whose shared objects nobody installed as plug-ins.
    DIR *dir = *folder ? opendir(folder) : nullptr;
    // A folder that cannot be opened looks the same to the caller as one without plug-ins; nothing
    // is logged here.
    if (!dir) return paths;
    std::vector<std::string> names;
    while (const dirent *entry = readdir(dir)) {
        // The name is copied at once, because the next readdir may reuse the entry's storage.
        // readdir promises no order, which is why the names are sorted afterwards.
        if (fnmatch("cnvpl_*.so", entry->d_name, 0) == 0) names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        char path[kPathSize];
        // A name that cannot be joined to the folder is passed over; the other files still load.
        if (!sPathJoinN(folder, name.c_str(), path, sizeof path)) continue;
        struct stat st {};
        // stat follows a link to its file, where lstat would describe the link itself and the
        // S_ISREG test would drop it.
        if (stat(path, &st) == 0 && S_ISREG(st.st_mode)) paths.emplace_back(path);
    }
    return paths;
}

template <class F>
bool lookUp(void *module, const char *name, F *slot) {
    *slot = reinterpret_cast<F>(dlsym(module, name));
    // The slot is written on failure too, so a null pointer in PluginFormat means the function was
    // looked for and not found. The type F comes from the slot alone: dlsym checks no signature,
    // so the slot's declared type must match what plug-ins export.
    return *slot != nullptr;
}

// Looks up one set (its open function first, then the rest in table order); 1 when all
// are found. Only the first missing function is reported, but all are looked up.
struct SetSlot {
    const char *name;
    bool found;
};

// The first function missing from the set (logged), null when the set is complete.
const char *reportFirstMissing(ConverterContext *ctx, const PluginFormat *pl, const SetSlot *slots, int count) {
    for (int i = 0; i < count; ++i) {
        if (!slots[i].found) {
            vPluginReportMissing(ctx, pl->description, slots[i].name);
            // The names are string literals of the lookup tables, so the pointer stays valid after
            // the caller's slots array is gone.
            return slots[i].name;
        }
    }
    return nullptr;
}

// Expects hlvimp_open to be found already, so it is not in the table. A null answer means
// complete, and the loader turns it straight into canImport.
const char *lookUpImportSet(ConverterContext *ctx, PluginFormat *pl) {
    void *m = pl->module;
    // Each lookup runs while the array is built, so all the slots of pl are filled before anything
    // is reported. With hlvimp_get_text and hlvimp_close both missing, the answer is
    // "hlvimp_get_text", the earlier entry.
    const SetSlot slots[] = {
        {"hlvimp_get_next_obj", lookUp(m, "hlvimp_get_next_obj", &pl->impGetNextObj)},
        {"hlvimp_get_attr_count", lookUp(m, "hlvimp_get_attr_count", &pl->impGetAttrCount)},
        {"hlvimp_get_attr_name", lookUp(m, "hlvimp_get_attr_name", &pl->impGetAttrName)},
        {"hlvimp_get_attr_val", lookUp(m, "hlvimp_get_attr_val", &pl->impGetAttrVal)},
        {"hlvimp_get_next_elem", lookUp(m, "hlvimp_get_next_elem", &pl->impGetNextElem)},
        {"hlvimp_get_2parc_radius", lookUp(m, "hlvimp_get_2parc_radius", &pl->impGet2pArcRadius)},
        {"hlvimp_get_3parc_midpoint", lookUp(m, "hlvimp_get_3parc_midpoint", &pl->impGet3pArcMidpoint)},
        {"hlvimp_get_text", lookUp(m, "hlvimp_get_text", &pl->impGetText)},
        {"hlvimp_close", lookUp(m, "hlvimp_close", &pl->impClose)},
    };
    return reportFirstMissing(ctx, pl, slots, static_cast<int>(std::size(slots)));
}

// Called once hlvexp_open is found. A missing function here costs the plug-in only its export
// side; a complete import set still keeps it in the list.
const char *lookUpExportSet(ConverterContext *ctx, PluginFormat *pl) {
    void *m = pl->module;
    const SetSlot slots[] = {
        {"hlvexp_close", lookUp(m, "hlvexp_close", &pl->expClose)},
        {"hlvexp_define_attr", lookUp(m, "hlvexp_define_attr", &pl->expDefineAttr)},
        {"hlvexp_new_obj", lookUp(m, "hlvexp_new_obj", &pl->expNewObj)},
        {"hlvexp_put_attr", lookUp(m, "hlvexp_put_attr", &pl->expPutAttr)},
        {"hlvexp_put_point", lookUp(m, "hlvexp_put_point", &pl->expPutPoint)},
        {"hlvexp_put_2parc", lookUp(m, "hlvexp_put_2parc", &pl->expPut2pArc)},
        {"hlvexp_put_3parc", lookUp(m, "hlvexp_put_3parc", &pl->expPut3pArc)},
        {"hlvexp_put_text", lookUp(m, "hlvexp_put_text", &pl->expPutText)},
    };
    return reportFirstMissing(ctx, pl, slots, static_cast<int>(std::size(slots)));
}

// Appends one bounded piece (at most 49 characters) to the load summary.
void summaryAppend(std::string *summary, const char *piece) {
    char cut[50];
    sStrCopyN(cut, piece, sizeof cut);
    *summary += cut;
}

}  // namespace

// With an override the answer points into the static buffer, so a later vPluginSetTestFolder
// changes the text under whoever still holds it.
const char *sPluginFolder() {
    return g_testFolderSet ? g_testFolder : sCnvModuleDir();
}

// Null ends the override and empties the buffer, which brings back the module's own folder; ""
// leaves the override on.
void vPluginSetTestFolder(const char *folder) {
    g_testFolderSet = folder != nullptr;
    sStrCopyN(g_testFolder, orEmpty(folder), sizeof g_testFolder);
}

int iPluginIdFromPath(const char *path) {
    // The plug-in header's own computation, so that hosts find the same ids.
    return cnvpl_plugin_id(path);
}

// Each file is judged alone: a failure skips to the next file and never ends the loading. The id
// comes from the path, so a clash is found before dlopen and none of the clashing file's code
// runs.
void vPluginLoadAll(ConverterContext *ctx, const char *folder) {
    if (!ctx || !folder) return;
    std::string summary;
    // The file of each id taken, so that a clash names both plug-ins.
    std::vector<std::pair<int, std::string>> taken;
    for (const std::string &path : pluginFiles(folder)) {
        // Two plug-ins never share an id: the first in name order keeps it, so that the
        // id a profile stored names the same plug-in from run to run.
        const int id = iPluginIdFromPath(path.c_str());
        const auto owner = std::find_if(taken.begin(), taken.end(),
                                        [id](const auto &t) { return t.first == id; });
        if (owner != taken.end()) {
            if (ctx->logOn) {
                iLogPrintf("Plugin error: '%s' not loaded: its id %d is the id of '%s'",
                           path.c_str(), id, owner->second.c_str());
            }
            continue;
        }
        // RTLD_NOW makes a plug-in with unresolved functions fail here and not in the middle of a
        // conversion. RTLD_LOCAL keeps its symbols out of the resolution of later modules, which
        // matters because all plug-ins export functions of the same names.
        void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            // Read before anything else, as a later call of the dl functions can replace or clear
            // the text. It may be null, hence the fallback in the message.
            const char *why = dlerror();
            if (ctx->logOn) iLogPrintf("Failed to load plugin '%s'", path.c_str());
            vCnvReportAtCreation(ctx, strCnvMessage("ERROR: The plug-in %s is not loaded (%s)", path.c_str(),
                                                    why ? why : sHlvPoGetText("it cannot be loaded")));
            continue;
        }
        // Value-initialised, so every pointer starts null and both can-flags false: a set whose
        // open function is not found stays unusable without further code.
        PluginFormat pl{};
        pl.module = module;
        // Both lookups run before either result is tested, so that the refusal can name the one
        // that is missing.
        const bool described = lookUp(module, "hlv_get_format_descr", &pl.getFormatDescr);
        const bool extended = lookUp(module, "hlv_get_file_extentions", &pl.getFileExtentions);
        // Why the plug-in is refused ("" while it may be kept).
        std::string refused;
        if (described && extended) {
            pl.pluginId = iPluginIdFromPath(path.c_str());
            // The raw pointer is kept beside the copy because null and "" are both refused below.
            // The two texts are cut to their fields' sizes and no longer depend on the plug-in's
            // storage.
            const char *name = pl.getFormatDescr(ctx->direction, pl.pluginId);
            sStrCopyN(pl.description, orEmpty(name), kPluginNameSize);
            sStrCopyN(pl.extensions, orEmpty(pl.getFileExtentions(ctx->direction, pl.pluginId)),
                      kPluginExtSize);
            const char *missingImport = nullptr, *missingExport = nullptr;
            // An incomplete set alone refuses nothing: a plug-in with a full export set and no
            // hlvimp_open is kept with canExport only.
            if (lookUp(module, "hlvimp_open", &pl.impOpen)) {
                missingImport = lookUpImportSet(ctx, &pl);
                pl.canImport = !missingImport;
            }
            if (lookUp(module, "hlvexp_open", &pl.expOpen)) {
                missingExport = lookUpExportSet(ctx, &pl);
                pl.canExport = !missingExport;
            }
            // A format without a name could be listed and chosen by nobody.
            if (!name || !*name) {
                refused = sHlvPoGetText("hlv_get_format_descr gives no format name");
            } else if (!pl.canImport && !pl.canExport) {
                // The formatted branch needs missingImport to be non-null. It is: impOpen was
                // found and canImport is false, so lookUpImportSet returned a name. The export
                // part rests on the same reasoning.
                const std::string importPart =
                    pl.impOpen ? strCnvMessage("%s is missing", missingImport) : sHlvPoGetText("hlvimp_open is missing");
                const std::string exportPart =
                    pl.expOpen ? strCnvMessage("%s is missing", missingExport) : sHlvPoGetText("hlvexp_open is missing");
                refused = strCnvMessage("neither its import functions (%s) nor its export functions (%s) are complete",
                                        importPart.c_str(), exportPart.c_str());
            }
        } else {
            // When both functions are missing, hlv_get_format_descr is the one named.
            refused = strCnvMessage("it lacks %s", described ? "hlv_get_file_extentions" : "hlv_get_format_descr");
        }
        PluginFormat *kept = nullptr;
        if (refused.empty()) kept = static_cast<PluginFormat *>(pSLinkNew(&ctx->plugins, nullptr, &pl));
        // The id is taken only once the plug-in is in the list. If the first of two files with the
        // same id is rejected, the second is still tried and can have it.
        if (kept) taken.emplace_back(id, path);
        // Two cases end here: a refused plug-in, and one for which no list node could be made.
        // Only the second leaves refused empty, which is how it gets its own message. refused owns
        // its text, so it can be reported after dlclose.
        if (!kept) {
            dlclose(module);
            if (ctx->logOn) iLogPrintf("%s", "Error: Plugin rejected");
            if (refused.empty()) refused = sHlvPoGetText("out of memory");
            vCnvReportAtCreation(ctx, strCnvMessage("ERROR: The plug-in %s is rejected: %s", path.c_str(), refused.c_str()));
            continue;
        }
        // The summary grows by one entry for each kept plug-in, for example 'Name'(export,import)
        // when both sets are complete. It stays empty when logging is off or nothing was kept, and
        // then no line is written.
        if (ctx->logOn) {
            if (summary.empty()) summary = "hv2cnv/plugins: ";
            summary += "'";
            summaryAppend(&summary, pl.description);
            summary += "'(";
            if (pl.canExport) summary += "export";
            if (pl.canExport && pl.canImport) summary += ",";
            if (pl.canImport) summary += "import";
            summary += ")  ";
        }
    }
    if (!summary.empty()) {
        char line[2048];
        // A summary longer than the buffer is cut, so with many plug-ins the last ones may not
        // show in the log although they are loaded.
        sStrCopyN(line, summary.c_str(), sizeof line);
        iLogPrintf("%s", line);
    }
}

void vPluginUnloadAll(ConverterContext *ctx) {
    if (!ctx) return;
    for (PluginFormat *pl = firstPlugin(ctx); pl; pl = pl->next) {
        // The modules are closed before the list is freed, because the nodes hold the only record
        // of their handles. From here on every function pointer taken from these nodes is invalid.
        if (pl->module) dlclose(pl->module);
        pl->module = nullptr;
    }
    vSLinkFree(&ctx->plugins);
}

// The answer is the list's own node, valid until vPluginUnloadAll. It says nothing about
// direction: callers must test canImport or canExport before calling through it.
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
    // usableIn adds 1 or 0, so the count depends on the context's direction and is the upper bound
    // for iPluginIdByIndex.
    for (PluginFormat *pl = firstPlugin(ctx); pl; pl = pl->next) count += usableIn(ctx, pl);
    return count;
}

int iPluginIdByIndex(ConverterContext *ctx, int index) {
    if (!ctx || index < 0) return -1;
    for (PluginFormat *pl = firstPlugin(ctx); pl; pl = pl->next) {
        // The index counts usable plug-ins only: && keeps it from going down on the others. With A
        // import only, B export only and C both, an exporting context has index 0 for B, 1 for C,
        // and -1 for 2.
        if (usableIn(ctx, pl) && index-- == 0) return pl->pluginId;
    }
    return -1;
}

// Null for an id that exists but does not serve the context's direction, just as for an unknown
// id. The second lookup cannot fail, since the first has just found the same id.
const char *sPluginFormatName(ConverterContext *ctx, int id) {
    return boPluginIsUsable(ctx, id) ? pPluginFind(ctx, id)->description : nullptr;
}

const char *sPluginExtensions(ConverterContext *ctx, int id) {
    return boPluginIsUsable(ctx, id) ? pPluginFind(ctx, id)->extensions : nullptr;
}

// Without logging nothing is said here; the loader still reports the missing function when it
// makes the whole plug-in unusable.
void vPluginReportMissing(ConverterContext *ctx, const char *description, const char *function) {
    if (ctx && ctx->logOn) {
        iLogPrintf("Plugin error: '%s' - missing function %s()", orEmpty(description),
                   orEmpty(function));
    }
}

// Works from currentFormatId and the direction argument, not from ctx->direction. An unknown id
// leaves formatState untouched.
int boPluginOpen(ConverterContext *ctx, const char *path, int direction) {
    if (!ctx) return 0;
    PluginFormat *pl = pPluginFind(ctx, ctx->currentFormatId);
    if (!pl) {
        if (ctx->logOn) {
            iLogPrintf("FATAL ERROR: Could not get plugin (open, id = %i)", ctx->currentFormatId);
        }
        return 0;
    }
    path = orEmpty(path);
    void *handle = nullptr;
    if (direction) {
        if (pl->canExport) handle = pl->expOpen(path, pl->pluginId, direction, path);
    } else if (pl->canImport) {
        handle = pl->impOpen(path, pl->pluginId, 0, path);
    }
    // Stored on failure too, so after a failed open the context holds null and boPluginClose
    // answers 0. An earlier handle is overwritten without being closed, so it must be closed
    // before the next open.
    ctx->formatState = handle;
    return handle ? 1 : 0;
}

int boPluginClose(ConverterContext *ctx) {
    if (!ctx || !ctx->formatState) return 0;
    PluginFormat *pl = pPluginFind(ctx, iCnvActiveFormatId(ctx));
    if (pl) {
        if (ctx->direction) {
            if (pl->canExport) pl->expClose(ctx->formatState);
        } else if (pl->canImport) {
            pl->impClose(ctx->formatState);
        }
    }
    // Cleared even when the plug-in was not found, so a second close answers 0 and never hands the
    // plug-in a handle it has already ended.
    ctx->formatState = nullptr;
    return 1;
}

namespace {

// An unknown id and a plug-in without the asked direction give the same answer and log line; what
// only tells the log which operation wanted it.
PluginFormat *pluginFor(ConverterContext *ctx, int id, bool exporting, const char *what) {
    PluginFormat *pl = pPluginFind(ctx, id);
    if (!pl || !(exporting ? pl->canExport : pl->canImport)) {
        if (ctx->logOn) iLogPrintf("FATAL ERROR: Could not get plugin (%s, id = %i)", what, id);
        return nullptr;
    }
    return pl;
}

// unique_ptr calls this on every way out of the reading functions, and not at all when
// pAttrListNew gave null.
struct AttrListFree {
    void operator()(AttributeList *list) const { vAttrListFree(list); }
};
using AttrListPtr = std::unique_ptr<AttributeList, AttrListFree>;

// Object code of the protocol -> object kind; -1 for a code the protocol does not know.
int kindOfCode(int code) {
    switch (code) {
    case CNVPL_OBJ_POLYGON: return kKindPolygon;
    case CNVPL_OBJ_LINE: return kKindLine;
    case CNVPL_OBJ_POINT: return kKindPoint;
    case CNVPL_OBJ_TEXT: return kKindText;
    default: return -1;
    }
}

// The current object's attributes, all flagged to become host fields. With
// nonEmptyOnly, pairs with an empty name or value are left out.
void readAttributes(const PluginFormat *pl, void *handle, AttributeList *list, bool nonEmptyOnly) {
    // One list serves all objects of a file; without the clearing, an object would also carry the
    // attributes of those before it.
    vAttrListClear(list);
    const int count = pl->impGetAttrCount(handle);
    for (int i = 0; i < count; ++i) {
        const char *name = orEmpty(pl->impGetAttrName(handle, i));
        const char *value = orEmpty(pl->impGetAttrVal(handle, i));
        if (nonEmptyOnly && (!*name || !*value)) continue;
        boAttrListAdd(list, name, value, 1);
    }
}

// One object's host object(s) and vertices. Lines and polygons get their vertices; a
// point object places its first point and makes one more point per further vertex; a
// text object makes one text per vertex.
void readObject(ConverterContext *ctx, const PluginFormat *pl, void *handle, int kind, int is3d,
                int32_t number, const AttributeList *list) {
    LiLine *line = nullptr;  // a line or a polygon (one handle type in the host model)
    PoPoint *point = nullptr;
    ViFields *fields = nullptr;
    switch (kind) {
    case kKindPolygon:
        line = is3d ? YgPolygonsCreate3dLine(ctx->polygons, number, "")
                    : YgPolygonsCreate2dLine(ctx->polygons, number, "");
        fields = pViYFieldsGet(ctx->polygons);
        if (line) vAttrListToHostFields(fields, line, list);
        break;
    case kKindLine:
        line = is3d ? LiLinesCreate3dLine(ctx->lines, number, "")
                    : LiLinesCreate2dLine(ctx->lines, number, "");
        fields = pViLFieldsGet(ctx->lines);
        if (line) vAttrListToHostFields(fields, line, list);
        break;
    case kKindPoint:
        // The point is made before its vertex is known and moved by the first one; an object
        // without vertices leaves it at 0,0,0.
        point = PoPointsCreatePoint(ctx->points, number, 0, 0, 0, "", "");
        fields = pViPFieldsGet(ctx->points);
        if (point) vAttrListToHostFields(fields, point, list);
        break;
    // Only texts get here, since callers pass over unknown kinds. No object is made yet because
    // each vertex makes its own.
    default:
        fields = pViTFieldsGet(ctx->texts);
        break;
    }

    double xyz[3] = {0, 0, 0};
    double radius = 0;
    int arcFlag = 0;
    double mid[3] = {0, 0, 0};
    // A code describes the segment that starts at its vertex, but the host sets an arc only once
    // the end exists, so code, radius and midpoint wait one turn. With ARC2P at A followed by B,
    // the first turn adds A and fetches the radius, and the second adds B and bends the segment
    // starting at A.
    int previousCode = 0;
    LiElm *previous = nullptr;
    bool firstVertex = true;
    int elemIs3d = 0;
    for (int code = pl->impGetNextElem(handle, xyz, &elemIs3d); code != CNVPL_ELEM_END;
         code = pl->impGetNextElem(handle, xyz, &elemIs3d)) {
        const Point3d p{xyz[0], xyz[1], xyz[2]};
        if (line) {
            // The previous code decides here too: the new vertex ends the edge that is to be
            // invisible. For a line the code has no effect and the vertex is added as usual.
            LiElm *added = previousCode == CNVPL_ELEM_INVISIBLE && kind == kKindPolygon
                               ? YgPolygonAddPInvisible(line, nullptr, &p)
                               : LiLineAddP(line, nullptr, &p);
            if (added && previous && previousCode == CNVPL_ELEM_ARC2P) {
                boLiElmSet2pArc(line, previous, radius, arcFlag);
            } else if (added && previous && previousCode == CNVPL_ELEM_ARC3P) {
                const Point3d m{mid[0], mid[1], mid[2]};
                boLiElmSet3pArcP2(line, previous, &m);
            }
            // A failed add leaves null here, so the next turn sets no arc on an older vertex that
            // is not its neighbour.
            previous = added;
        } else if (kind == kKindPoint) {
            if (firstVertex) {
                if (point) vPoPointSetP(point, &p);
            } else if (PoPoint *more = PoPointsCreatePoint(ctx->points, number, p.x, p.y, p.z, "", "")) {
                // Further points share the object's number and attributes, so one plug-in object
                // can appear several times under the same number.
                vAttrListToHostFields(fields, more, list);
            }
        } else if (kind == kKindText) {
            // Asked again at every vertex, so the label may differ from one text to the next
            // within one object.
            const char *text = orEmpty(pl->impGetText(handle));
            if (TeText *t = TeTextsCreateText(ctx->texts, number, p.x, p.y, nullptr, text)) {
                vAttrListToHostFields(fields, t, list);
            }
        }
        firstVertex = false;
        // The arc's data belongs to the element just delivered, so it is fetched before the next
        // hlvimp_get_next_elem moves on.
        if (code == CNVPL_ELEM_ARC2P) pl->impGet2pArcRadius(handle, &radius, &arcFlag);
        if (code == CNVPL_ELEM_ARC3P) pl->impGet3pArcMidpoint(handle, mid);
        // LAST comes with a vertex, which has been added by now; END comes without one and stops
        // the loop before the body.
        if (code == CNVPL_ELEM_LAST) break;
        previousCode = code;
    }
}

}  // namespace

int boPluginRead(ConverterContext *ctx) {
    if (!ctx) return 0;
    const PluginFormat *pl = pluginFor(ctx, iCnvActiveFormatId(ctx), false, "read");
    void *handle = ctx->formatState;
    if (!pl || !handle) return 0;
    AttrListPtr list(pAttrListNew(15));
    if (!list) return 0;
    // Collections the host has taken over are made again, so objects never go into
    // a missing collection.
    if (!boCnvEnsureCollections(ctx)) return 0;
    int32_t number = 0;
    int is3d = 0;
    for (int code = pl->impGetNextObj(handle, &is3d); code != CNVPL_OBJ_END;
         code = pl->impGetNextObj(handle, &is3d)) {
        // Counted before any object is passed over, so the numbers follow the file and may have
        // gaps: if the second of three objects is not selected, the host gets 1 and 3.
        ++number;
        vCnvCallTick(ctx);
        // An object code the protocol does not know is passed over: the next
        // hlvimp_get_next_obj moves past its vertices.
        const int kind = kindOfCode(code);
        if (kind < 0) continue;
        readAttributes(pl, handle, list.get(), false);
        // The selection sees the attributes as the plug-in gave them, because the X-ref table is
        // applied only afterwards. Swapping the two steps would change which objects match.
        if (!boCnvIsObjectSelected(ctx, kind, list.get())) continue;
        boCnvApplyXref(ctx, kind, nullptr, list.get());
        readObject(ctx, pl, handle, kind, is3d, number, list.get());
    }
    return 1;
}

int boPluginScanAttributes(ConverterContext *ctx, int id, const char *path) {
    if (!ctx) return 0;
    PluginFormat *found = pPluginFind(ctx, id);
    if (!found) {
        if (ctx->logOn) iLogPrintf("FATAL ERROR: Could not get plugin (read, id = %i)", id);
        return 0;
    }
    // Checked before the call because impOpen may be set even when the rest of the import set is
    // incomplete.
    if (!found->canImport) return 0;
    path = orEmpty(path);
    void *handle = found->impOpen(path, id, 0, path);
    if (!handle) return 0;
    AttrListPtr list(pAttrListNew(15));
    int is3d = 0;
    for (int code = found->impGetNextObj(handle, &is3d); code != CNVPL_OBJ_END;
         code = found->impGetNextObj(handle, &is3d)) {
        const int kind = kindOfCode(code);
        if (kind < 0 || !list) continue;
        // Pairs with an empty name or value are left out here, unlike in boPluginRead, so the
        // catalogue receives only real values.
        readAttributes(found, handle, list.get(), true);
        boValCatAddList(ctx->valueCatalogue, list.get(), kind);
    }
    // Nothing between the open and this line returns, so the scan's own handle is closed once;
    // ctx->formatState is not touched.
    found->impClose(handle);
    return 1;
}

// ---- Writing ------------------------------------------------------------------------

namespace {

struct StrArrayFree {
    void operator()(StringArray *array) const { vStrArrayFree(array); }
};
using StrArrayPtr = std::unique_ptr<StringArray, StrArrayFree>;

// One collection kind as the writer walks it.
struct WriteKind {
    int kind;        // ObjectKind
    int pluginKind;  // CnvPluginObjectKind
    // Its real type follows from kind, and the switches below cast by kind alone, so the two must
    // be paired correctly. Null when the host passed no such collection.
    void *collection;
};

void *firstObject(const WriteKind &k) {
    switch (k.kind) {
    case kKindLine: return LiLinesGetFirst(static_cast<LiLines *>(k.collection));
    case kKindPolygon: return YgPolygonsGetFirst(static_cast<YgPolygons *>(k.collection));
    case kKindPoint: return PoPointsGetFirst(static_cast<PoPoints *>(k.collection));
    default: return TeTextsGetFirst(static_cast<TeTexts *>(k.collection));
    }
}

void *nextObject(const WriteKind &k, void *object) {
    switch (k.kind) {
    case kKindLine:
        return LiLinesGetNext(static_cast<LiLines *>(k.collection), static_cast<LiLine *>(object));
    case kKindPolygon:
        return YgPolygonsGetNext(static_cast<YgPolygons *>(k.collection),
                                 static_cast<YgPolygon *>(object));
    case kKindPoint:
        return PoPointsGetNext(static_cast<PoPoints *>(k.collection), static_cast<PoPoint *>(object));
    default:
        return TeTextsGetNext(static_cast<TeTexts *>(k.collection), static_cast<TeText *>(object));
    }
}

// The host's answer for one object: objectAttrs filled and passed through the X-ref
// table; false when the host does not want the object written.
bool objectAttributes(ConverterContext *ctx, const WriteKind &k, void *object) {
    // One list in the context serves every object, so its content holds only until the next call
    // and must be used before moving on.
    vAttrListClear(ctx->objectAttrs);
    int wanted = 0;
    switch (k.kind) {
    case kKindLine:
        wanted = iCnvCallWriteLineAttr(ctx, static_cast<LiLines *>(k.collection),
                                       static_cast<LiLine *>(object));
        break;
    case kKindPolygon:
        wanted = iCnvCallWritePolygonAttr(ctx, static_cast<YgPolygons *>(k.collection),
                                          static_cast<YgPolygon *>(object));
        break;
    case kKindPoint:
        wanted = iCnvCallWritePointAttr(ctx, static_cast<PoPoints *>(k.collection),
                                        static_cast<PoPoint *>(object));
        break;
    default:
        wanted = iCnvCallWriteTextAttr(ctx, static_cast<TeTexts *>(k.collection),
                                       static_cast<TeText *>(object));
        break;
    }
    // After a refusal the list has not gone through the X-ref table, so callers skip the object
    // without looking at it.
    if (!wanted) return false;
    boCnvApplyXref(ctx, k.kind, object, ctx->objectAttrs);
    return true;
}

// The values of the defined names that the object has (empty values are left out).
void vPluginPutAttrValues(ConverterContext *ctx, const PluginFormat *pl, void *handle,
                          const StringArray *names) {
    // The index is the column number given to expDefineAttr, so gaps are kept: with columns A, B,
    // C and an object having only A and C, values go out for 0 and 2.
    for (int i = 0; i < iStrArrayCount(names); ++i) {
        const char *value = sAttrListLookup(ctx->objectAttrs, sStrArrayGet(names, i));
        if (*value) pl->expPutAttr(handle, i, value);
    }
}

// The vertices of a line or polygon. Arcs by radius and three-point arcs travel as
// arcs (the middle element of a three-point arc goes with its start); every other
// element, clothoid vertices included, as a plain vertex.
void putLineVertices(const PluginFormat *pl, void *handle, const LiLine *line) {
    for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) {
        Point3d p{};
        vLiElmGetP(line, e, &p);
        const double xyz[3] = {p.x, p.y, p.z};
        const int type = LiElmGetType(e);
        double radius = 0;
        int flag = 0;
        Point3d m{};
        // The middle's coordinates travel with the start element, so writing it again would add a
        // vertex. Start P0, middle P1, end P2 become one expPut3pArc with P0 and P1, then P2 by
        // its own type.
        if (type == kLiElmArc3pMiddle) continue;
        // When the arc's data cannot be had, the element falls through to expPutPoint, so the
        // vertex is kept and only the curve is lost.
        if (type == kLiElmArc2p && boLiElmGet2pArc(line, e, &radius, &flag)) {
            pl->expPut2pArc(handle, xyz, radius, flag);
        } else if (type == kLiElmArc3pStart && boLiElmGet3pArcP2(line, e, &m)) {
            const double mid[3] = {m.x, m.y, m.z};
            pl->expPut3pArc(handle, xyz, mid);
        } else {
            pl->expPutPoint(handle, xyz);
        }
    }
}

void putGeometry(const PluginFormat *pl, void *handle, const WriteKind &k, void *object) {
    switch (k.kind) {
    case kKindLine:
    case kKindPolygon:
        putLineVertices(pl, handle, static_cast<const LiLine *>(object));
        break;
    case kKindPoint: {
        const Point3d *p = pPoPointGetP(static_cast<const PoPoint *>(object));
        // A point without a position is written at 0,0,0, so the object already announced by
        // expNewObj still gets its vertex.
        const double xyz[3] = {p ? p->x : 0, p ? p->y : 0, p ? p->z : 0};
        pl->expPutPoint(handle, xyz);
        break;
    }
    default: {
        const auto *t = static_cast<const TeText *>(object);
        const double xyz[3] = {dTeTextGetX(t), dTeTextGetY(t), dTeTextGetZ(t)};
        pl->expPutText(handle, xyz, dTeTextGetRotation(t), sTeTextGetLabel(t));
        break;
    }
    }
}

void writeKind(ConverterContext *ctx, const PluginFormat *pl, void *handle, const WriteKind &k) {
    // The columns first: every name any written object has, in order of appearance.
    StrArrayPtr names(pStrArrayNew(20, kAttrNameSize));
    // Without the name list the whole kind is skipped, before the host is asked about any object.
    if (!names) return;
    // The host is asked twice for each object; the ledger counts what it declines once,
    // in the second round.
    long declinedFirst = 0;
    for (void *o = firstObject(k); o; o = nextObject(k, o)) {
        if (!objectAttributes(ctx, k, o)) {
            ++declinedFirst;
            continue;
        }
        for (int i = 0; i < iAttrListCount(ctx->objectAttrs); ++i) {
            const char *name = sAttrListGetName(ctx->objectAttrs, i);
            if (!boStrArrayContains(names.get(), name)) vStrArrayAdd(names.get(), name);
        }
    }
    // With ten objects of which three are declined, the first round's three are taken back here
    // and the second round counts them again, leaving three and not six.
    cnvLedger(ctx).undecline(k.kind, declinedFirst);
    for (int i = 0; i < iStrArrayCount(names.get()); ++i) {
        pl->expDefineAttr(handle, k.pluginKind, i, sStrArrayGet(names.get(), i), kAttrValueSize);
    }
    for (void *o = firstObject(k); o; o = nextObject(k, o)) {
        vCnvCallTick(ctx);
        // The host is asked again because the shared list kept nothing from the first round. This
        // answer decides what is written, and a name that appears only now has no column and is
        // left out.
        if (!objectAttributes(ctx, k, o)) continue;
        // The plug-in receives an object's values before the expNewObj that starts it, and its
        // geometry after; moving a step would attach values or vertices to the wrong object.
        vPluginPutAttrValues(ctx, pl, handle, names.get());
        pl->expNewObj(handle, k.pluginKind);
        putGeometry(pl, handle, k, o);
        cnvLedger(ctx).written(k.kind);
    }
}

}  // namespace

int boPluginWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
                  YgPolygons *polygons, TrNets *trNets, PtClouds *ptClouds) {
    if (!ctx) return 0;
    const PluginFormat *pl = pluginFor(ctx, iCnvActiveFormatId(ctx), true, "write");
    void *handle = ctx->formatState;
    // objectAttrs is needed as well as the handle, since the host's answers for each object are
    // collected in it.
    if (!pl || !handle || !ctx->objectAttrs) return 0;
    const WriteKind kinds[] = {{kKindLine, CNVPL_OBJ_LINE, lines},
                               {kKindPolygon, CNVPL_OBJ_POLYGON, polygons},
                               {kKindPoint, CNVPL_OBJ_POINT, points},
                               {kKindText, CNVPL_OBJ_TEXT, texts}};
    for (const WriteKind &k : kinds) {
        if (k.collection) writeKind(ctx, pl, handle, k);
    }
    // What the protocol cannot carry is said, not dropped in silence.
    int result = 1;
    // By now lines, polygons, points and texts have gone to the plug-in; leftover nets turn only
    // the answer to 0. The point clouds are checked too, so both losses are reported in one call.
    if (const int nets = iTrNetsGetCount(trNets)) {
        vCnvReportErrorF(ctx, "ERROR: The format %s cannot hold triangle nets: %d not written",
                         pl->description, nets);
        result = 0;
    }
    if (const int clouds = iPtCloudsGetCount(ptClouds)) {
        vCnvReportErrorF(ctx, "ERROR: The format %s cannot hold point clouds: %d not written",
                         pl->description, clouds);
        result = 0;
    }
    return result;
}
