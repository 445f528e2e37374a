// Plug-in formats: shared objects named cnvpl_* beside the module, each a format with
// its own id (2000 or more) for import, export or both. The core pulls objects from an
// import plug-in and pushes objects into an export plug-in through the function set
// below; a plug-in has no entries in the format table.
#pragma once

#include "core/context.h"

// The function set a plug-in exports (plain C functions; texts owned by the plug-in).
extern "C" {
using PlgGetFormatDescr = const char *(*)(int exportFlag, int pluginId);
using PlgGetFileExtentions = const char *(*)(int exportFlag, int pluginId);
using PlgImpOpen = void *(*)(const char *path, int pluginId, int zero, const char *path2);
using PlgImpGetNextObj = int (*)(void *handle, int *is3d);
using PlgImpGetAttrCount = int (*)(void *handle);
using PlgImpGetAttrName = const char *(*)(void *handle, int index);
using PlgImpGetAttrVal = const char *(*)(void *handle, int index);
using PlgImpGetNextElem = int (*)(void *handle, double xyz[3], int *is3d);
using PlgImpGet2pArcRadius = int (*)(void *handle, double *radius, int *direction);
using PlgImpGet3pArcMidpoint = int (*)(void *handle, double mid[3]);
using PlgImpGetText = void *(*)(void *handle);
using PlgImpClose = int (*)(void *handle);
using PlgExpOpen = void *(*)(const char *path, int pluginId, int exportFlag, const char *path2);
using PlgExpClose = int (*)(void *handle);
using PlgExpDefineAttr = int (*)(void *handle, int kind, int index, const char *name,
                                 int maxLength);
using PlgExpNewObj = int (*)(void *handle, int kind);
using PlgExpPutAttr = int (*)(void *handle, int index, const char *value);
using PlgExpPutPoint = int (*)(void *handle, const double xyz[3]);
using PlgExpPut2pArc = int (*)(void *handle, const double xyz[3], double radius, int direction);
using PlgExpPut3pArc = int (*)(void *handle, const double xyz[3], const double mid[3]);
using PlgExpPutText = int (*)(void *handle, const double xyz[3], double rotation,
                              const char *text);
}

inline constexpr int kPluginNameSize = HV2CNV_FORMAT_NAME_SIZE;
inline constexpr int kPluginExtSize = HV2CNV_FORMAT_EXT_SIZE;

struct PluginFormat {
    PluginFormat *next;
    void *module;  // dlopen handle
    int pluginId;
    int canImport;  // the whole import set is present
    int canExport;  // the whole export set is present
    PlgGetFormatDescr getFormatDescr;
    PlgGetFileExtentions getFileExtentions;
    PlgImpOpen impOpen;
    PlgImpGetNextObj impGetNextObj;
    PlgImpGetAttrCount impGetAttrCount;
    PlgImpGetAttrName impGetAttrName;
    PlgImpGetAttrVal impGetAttrVal;
    PlgImpGetNextElem impGetNextElem;
    PlgImpGet2pArcRadius impGet2pArcRadius;
    PlgImpGet3pArcMidpoint impGet3pArcMidpoint;
    PlgImpGetText impGetText;
    PlgImpClose impClose;
    PlgExpOpen expOpen;
    PlgExpClose expClose;
    PlgExpDefineAttr expDefineAttr;
    PlgExpNewObj expNewObj;
    PlgExpPutAttr expPutAttr;
    PlgExpPutPoint expPutPoint;
    PlgExpPut2pArc expPut2pArc;
    PlgExpPut3pArc expPut3pArc;
    PlgExpPutText expPutText;
    // The description and extension list for the context's direction, taken once when
    // the plug-in is loaded and cut to the sizes a host's buffers are promised.
    char description[kPluginNameSize];
    char extensions[kPluginExtSize];
};

// Loads and validates every plug-in of the folder into ctx->plugins.
void vPluginLoadAll(ConverterContext *ctx, const char *folder);
// Unloads every plug-in and empties the list.
void vPluginUnloadAll(ConverterContext *ctx);
// The id of a plug-in found at this full path (2000 or more).
int iPluginIdFromPath(const char *path);
PluginFormat *pPluginFind(ConverterContext *ctx, int id);
// 1 when a plug-in has that id and supports the context's direction.
int boPluginIsUsable(ConverterContext *ctx, int id);
int iPluginCount(ConverterContext *ctx);
int iPluginIdByIndex(ConverterContext *ctx, int index);
// Description / extension list of a usable plug-in; null otherwise.
const char *sPluginFormatName(ConverterContext *ctx, int id);
const char *sPluginExtensions(ConverterContext *ctx, int id);
// The file roads through the plug-in of the current format id.
int boPluginOpen(ConverterContext *ctx, const char *path, int direction);
int boPluginClose(ConverterContext *ctx);
int boPluginRead(ConverterContext *ctx);
int boPluginScanAttributes(ConverterContext *ctx, int id, const char *path);
int boPluginWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
                  YgPolygons *polygons, TrNets *trNets);
// Logs "Plugin error: '%s' - missing function %s()".
void vPluginReportMissing(ConverterContext *ctx, const char *description, const char *function);
