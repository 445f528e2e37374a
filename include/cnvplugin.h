/*
 * cnvplugin.h: what a format plug-in of the hv2cnv module exports.
 *
 * A plug-in is a shared object named cnvpl_<anything>.so placed in the folder of the
 * module file hv2cnv.so. Every converter context loads the plug-ins of that folder in
 * name order when it is created (the order decides which plug-in wins an extension and
 * the order of the format lists) and unloads them when it is freed. A plug-in becomes
 * one format with its own id (2000 or more, derived from the plug-in's full path, so it
 * changes when the plug-in is installed elsewhere), usable for import, export or both.
 *
 * Required: hlv_get_format_descr and hlv_get_file_extentions, and at least one complete
 * set: the import set (hlvimp_open and the nine hlvimp_ functions after it) or the
 * export set (hlvexp_open and the eight hlvexp_ functions after it). A plug-in that
 * lacks one of the two required functions, or has no complete set, is unloaded again.
 *
 * Texts are zero-terminated Windows-1252 and stay owned by the plug-in; the module
 * copies what it keeps before it calls the plug-in again. A handle is the plug-in's own
 * pointer for one open file; the module passes it back unchanged until it closes it.
 * Everything runs on the host's calling thread, but several contexts (and so several
 * handles of one plug-in) may be open at the same time.
 *
 * Import: the module pulls objects. For each object it calls hlvimp_get_next_obj, then
 * reads its attributes by index, then, when it takes the object, pulls its vertices
 * with hlvimp_get_next_elem until code 0 (or after a vertex of code 1). An object it
 * does not take is not asked for vertices: the next hlvimp_get_next_obj must move past
 * them. After a vertex of code 3 it asks hlvimp_get_2parc_radius, after code 4
 * hlvimp_get_3parc_midpoint, and for each vertex of a text object hlvimp_get_text.
 *
 * Export: the module pushes objects, one collection (kind) at a time, in the order
 * lines, polygons, points, texts. For a kind it first declares the attribute columns
 * (hlvexp_define_attr, indexes from 0), then for each object: the object's non-empty
 * attribute values (hlvexp_put_attr), hlvexp_new_obj, and its geometry (vertices, or
 * one hlvexp_put_text for a text). Results of the hlvexp_ calls other than
 * hlvexp_open are not used.
 */
#ifndef CNVPLUGIN_H
#define CNVPLUGIN_H

#if !defined(CNVPL_API)
#define CNVPL_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Object codes (hlvimp_get_next_obj results and the kind of hlvexp_ calls). */
enum CnvPluginObjectKind {
    CNVPL_OBJ_END = 0,     /* import: no more objects */
    CNVPL_OBJ_POLYGON = 1,
    CNVPL_OBJ_LINE = 2,
    CNVPL_OBJ_POINT = 3,
    CNVPL_OBJ_TEXT = 4
    /* any other import code: an object the module skips without asking its vertices */
};

/* Vertex codes returned with each vertex by hlvimp_get_next_elem. */
enum CnvPluginElementCode {
    CNVPL_ELEM_END = 0,       /* no more vertices; no vertex returned */
    CNVPL_ELEM_LAST = 1,      /* this is the object's last vertex */
    CNVPL_ELEM_POINT = 2,     /* a plain vertex (so is any code not listed here) */
    CNVPL_ELEM_ARC2P = 3,     /* a two-point arc runs from this vertex to the next */
    CNVPL_ELEM_ARC3P = 4,     /* a three-point arc runs from this vertex to the next */
    CNVPL_ELEM_INVISIBLE = 5  /* polygons: no edge from this vertex to the next */
};

/* The longest attribute value the module passes (hlvexp_define_attr's last argument). */
#define CNVPL_MAX_VALUE 10000

/* The lowest plug-in id; ids below it belong to the built-in and user formats. */
#define CNVPL_FIRST_ID 2000

/* The id the module gives the plug-in found at path, the plug-in's full path as the
 * module finds it: the module's folder as a full path ("." and ".." steps resolved,
 * links not followed), "/", the file name. Hosts that list the plug-ins beside the
 * module compute it the same way; profiles store it.
 * Each character, taken as a signed byte c, is alternately added to the sum (the first,
 * third, ... character) and shifted in (sum = sum << 7 | c) in 32-bit arithmetic; the
 * top bit is then cleared and CNVPL_FIRST_ID added to a result below it. Only the last
 * ten or so characters of the path decide the id, so two plug-ins of one folder whose
 * names end alike can get the same id: the module then loads only the first of them in
 * name order, and logs that the other was refused. */
static inline int cnvpl_plugin_id(const char *path) {
    unsigned int sum = 0;
    int add = 1;
    const char *p;
    for (p = path ? path : ""; *p; ++p) {
        const unsigned int c = (unsigned int)(int)(signed char)*p;
        sum = add ? sum + c : (sum << 7) | c;
        add = !add;
    }
    sum &= 0x7FFFFFFFu;
    return sum < CNVPL_FIRST_ID ? (int)sum + CNVPL_FIRST_ID : (int)sum;
}

/* ---- Required ---------------------------------------------------------------- */

/* Display name of the format; exportFlag 0 import, nonzero export. */
CNVPL_API const char *hlv_get_format_descr(int exportFlag, int pluginId);
/* ';'-separated file extensions without dot, first the default one. */
CNVPL_API const char *hlv_get_file_extentions(int exportFlag, int pluginId);

/* ---- Import set -------------------------------------------------------------- */

/* Opens path for reading (zero is 0; path2 is path again). Null on failure. */
CNVPL_API void *hlvimp_open(const char *path, int pluginId, int zero, const char *path2);
/* The next object's code (CnvPluginObjectKind; 0 at the end); *is3d 1 for an object
 * whose vertices carry heights. */
CNVPL_API int hlvimp_get_next_obj(void *handle, int *is3d);
/* The current object's attributes: count, then name and value by index from 0. */
CNVPL_API int hlvimp_get_attr_count(void *handle);
CNVPL_API const char *hlvimp_get_attr_name(void *handle, int index);
CNVPL_API const char *hlvimp_get_attr_val(void *handle, int index);
/* The next vertex of the current object into xyz (CnvPluginElementCode; 0: none). */
CNVPL_API int hlvimp_get_next_elem(void *handle, double xyz[3], int *is3d);
/* After a vertex of code 3: the arc's signed radius (positive clockwise from this
 * vertex to the next) and its large-arc flag. */
CNVPL_API int hlvimp_get_2parc_radius(void *handle, double *radius, int *direction);
/* After a vertex of code 4: the arc's middle point. */
CNVPL_API int hlvimp_get_3parc_midpoint(void *handle, double mid[3]);
/* The text string of the text object at the vertex just returned. */
CNVPL_API const char *hlvimp_get_text(void *handle);
CNVPL_API int hlvimp_close(void *handle);

/* ---- Export set -------------------------------------------------------------- */

/* Creates or truncates path for writing (exportFlag nonzero; path2 is path again).
 * Null on failure. */
CNVPL_API void *hlvexp_open(const char *path, int pluginId, int exportFlag, const char *path2);
/* Completes and closes the file. */
CNVPL_API int hlvexp_close(void *handle);
/* Declares attribute column index (from 0) of an object kind. */
CNVPL_API int hlvexp_define_attr(void *handle, int kind, int index, const char *name,
                                 int maxLength);
/* Starts the next object of a kind; the attribute values put before it belong to it. */
CNVPL_API int hlvexp_new_obj(void *handle, int kind);
/* One attribute value of the object: the column index and the value. */
CNVPL_API int hlvexp_put_attr(void *handle, int index, const char *value);
/* A plain vertex. */
CNVPL_API int hlvexp_put_point(void *handle, const double xyz[3]);
/* A vertex that starts a two-point arc to the next vertex (radius as above). */
CNVPL_API int hlvexp_put_2parc(void *handle, const double xyz[3], double radius, int direction);
/* A vertex that starts a three-point arc through mid to the next vertex. */
CNVPL_API int hlvexp_put_3parc(void *handle, const double xyz[3], const double mid[3]);
/* A text object: position, rotation (radians counter-clockwise) and text string. */
CNVPL_API int hlvexp_put_text(void *handle, const double xyz[3], double rotation,
                              const char *text);

#ifdef __cplusplus
}
#endif

#endif /* CNVPLUGIN_H */
