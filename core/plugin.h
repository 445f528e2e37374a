// Plug-in formats: shared objects named cnvpl_*.so in the module's own folder, each a
// format with its own id (2000 or more) for import, export or both. The core pulls
// objects from an import plug-in and pushes objects into an export plug-in through the
// function set of include/cnvplugin.h; a plug-in has no entries in the format table.
//
// Each context loads its own list when it is created (the system shares the loaded
// code) and unloads it in pCnvFree, after any file still open through a plug-in has
// been closed.
#pragma once

#include "core/context.h"
#include "include/cnvplugin.h"

// The function set, as the core calls it.
using PlgGetFormatDescr = decltype(&hlv_get_format_descr);
using PlgGetFileExtentions = decltype(&hlv_get_file_extentions);
using PlgImpOpen = decltype(&hlvimp_open);
using PlgImpGetNextObj = decltype(&hlvimp_get_next_obj);
using PlgImpGetAttrCount = decltype(&hlvimp_get_attr_count);
using PlgImpGetAttrName = decltype(&hlvimp_get_attr_name);
using PlgImpGetAttrVal = decltype(&hlvimp_get_attr_val);
using PlgImpGetNextElem = decltype(&hlvimp_get_next_elem);
using PlgImpGet2pArcRadius = decltype(&hlvimp_get_2parc_radius);
using PlgImpGet3pArcMidpoint = decltype(&hlvimp_get_3parc_midpoint);
using PlgImpGetText = decltype(&hlvimp_get_text);
using PlgImpClose = decltype(&hlvimp_close);
using PlgExpOpen = decltype(&hlvexp_open);
using PlgExpClose = decltype(&hlvexp_close);
using PlgExpDefineAttr = decltype(&hlvexp_define_attr);
using PlgExpNewObj = decltype(&hlvexp_new_obj);
using PlgExpPutAttr = decltype(&hlvexp_put_attr);
using PlgExpPutPoint = decltype(&hlvexp_put_point);
using PlgExpPut2pArc = decltype(&hlvexp_put_2parc);
using PlgExpPut3pArc = decltype(&hlvexp_put_3parc);
using PlgExpPutText = decltype(&hlvexp_put_text);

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

// The folder contexts load plug-ins from: the module's own folder. No setting or
// environment variable can point it elsewhere; only the tests move it, through
// vPluginSetTestFolder (null restores the module's folder).
const char *sPluginFolder();
void vPluginSetTestFolder(const char *folder);

// Loads and validates every cnvpl_*.so regular file of the folder, in name order, into
// ctx->plugins; every rejection is logged when the context logs.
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

// The file roads through the plug-in of the current format id. Open keeps the
// plug-in's handle in formatState; close closes it (0 when none is open).
int boPluginOpen(ConverterContext *ctx, const char *path, int direction);
int boPluginClose(ConverterContext *ctx);
// Pulls every object of the open file into the context's collections; 0 when the
// plug-in is missing, cannot import or no file is open.
int boPluginRead(ConverterContext *ctx);
// Records every object's attributes of the file in the context's value catalogue
// through a handle of its own; 0 when the plug-in is missing or cannot open the file.
int boPluginScanAttributes(ConverterContext *ctx, int id, const char *path);
// Pushes lines, polygons, points and texts into the open file. Triangle nets and point
// clouds cannot travel through the plug-in protocol: non-empty ones are reported to
// the error callback and the result is 0 (after everything else was written).
int boPluginWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
                  YgPolygons *polygons, TrNets *trNets, PtClouds *ptClouds);
// Logs "Plugin error: '%s' - missing function %s()".
void vPluginReportMissing(ConverterContext *ctx, const char *description, const char *function);
