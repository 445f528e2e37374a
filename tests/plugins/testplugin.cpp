// A format plug-in for the tests, built six times with different function sets:
//   cnvpl_rec       both sets complete; records what the module asks;
//   cnvpl_exp       the export set, and of the import set only hlvimp_open;
//   cnvpl_bad       both sets complete but no hlv_get_file_extentions;
//   cnvpl_builtin   as cnvpl_rec, with extensions that built-in formats take first;
//   cnvpl_noname    as cnvpl_rec, but it gives no format name;
//   cnvpl_noset     of each set only its open function.
//
// Its file is a line-per-call text that the export writes and the import reads back:
//   define <kind> <index> <maxLength> <name>   hlvexp_define_attr
//   new <kind>                                hlvexp_new_obj (starts an object)
//   attr <index> <value>                      hlvexp_put_attr (before its "new")
//   point x y z                               hlvexp_put_point
//   arc2 x y z radius direction               hlvexp_put_2parc
//   arc3 x y z mx my mz                       hlvexp_put_3parc
//   text x y z rotation <string>              hlvexp_put_text
//   close                                     hlvexp_close
// The import also reads two lines the export never writes, to reach every code of the
// protocol:
//   obj <code> <is3d>                         an object with that raw object code
//   v <code> x y z                            a vertex with that raw element code
//   r <radius> <direction>, m x y z           arc data of the vertex before
//   name <name>=<value>                       an attribute of the current "obj"
//   t <string>                                the text of the vertex before
// Every import call appends one line to "<path>.calls", so the tests can see what the
// module asked and in which order.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "include/cnvplugin.h"

#if defined(CNVPL_VARIANT_REC)
#define CNVPL_DESCRIPTION "Test recorder"
#define CNVPL_EXTENSIONS "tpr;tpx"
#elif defined(CNVPL_VARIANT_EXP)
#define CNVPL_DESCRIPTION "Test export only"
#define CNVPL_EXTENSIONS "tpe"
#define CNVPL_IMPORT_OPEN_ONLY 1
#elif defined(CNVPL_VARIANT_BAD)
#define CNVPL_DESCRIPTION "Test rejected"
#define CNVPL_NO_EXTENSIONS 1
#elif defined(CNVPL_VARIANT_BUILTIN)
#define CNVPL_DESCRIPTION "Test built-in extensions"
#define CNVPL_EXTENSIONS "hlv;kof"
#elif defined(CNVPL_VARIANT_NONAME)
#define CNVPL_DESCRIPTION "(none)"
#define CNVPL_EXTENSIONS "tpn"
#define CNVPL_NO_NAME 1
#elif defined(CNVPL_VARIANT_NOSET)
#define CNVPL_DESCRIPTION "Test no set"
#define CNVPL_EXTENSIONS "tps"
#define CNVPL_IMPORT_OPEN_ONLY 1
#define CNVPL_EXPORT_OPEN_ONLY 1
#else
#error "Build with CNVPL_VARIANT_REC, _EXP, _BAD, _BUILTIN, _NONAME or _NOSET"
#endif

namespace {

struct Vertex {
    int code = CNVPL_ELEM_POINT;
    double xyz[3] = {0, 0, 0};
    double radius = 0;
    int direction = 0;
    double mid[3] = {0, 0, 0};
    std::string text;
};

struct Object {
    int code = 0;
    int is3d = 0;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::vector<Vertex> vertices;
};

struct ImportFile {
    std::string callsPath;
    std::vector<Object> objects;
    int current = -1;     // index of the current object
    int nextVertex = 0;   // next vertex of the current object
    std::string textOut;  // text of the vertex just returned
};

struct ExportFile {
    FILE *file = nullptr;
};

std::string restAfter(const std::string &line, int fields) {
    size_t pos = 0;
    for (int i = 0; i < fields; ++i) {
        pos = line.find(' ', pos);
        if (pos == std::string::npos) return "";
        ++pos;
    }
    return line.substr(pos);
}

void record(ImportFile *f, const std::string &text) {
    if (FILE *out = fopen(f->callsPath.c_str(), "ab")) {
        fprintf(out, "%s\n", text.c_str());
        fclose(out);
    }
}

bool parse(const char *path, ImportFile *f) {
    FILE *in = fopen(path, "rb");
    if (!in) return false;
    std::map<std::pair<int, int>, std::string> defined;  // (kind, index) -> name
    std::vector<std::pair<std::string, std::string>> pending;  // attrs before "new"
    std::string line;
    int c;
    auto handle = [&](const std::string &l) {
        double a[6] = {0, 0, 0, 0, 0, 0};
        int i1 = 0, i2 = 0, i3 = 0;
        Object *obj = f->objects.empty() ? nullptr : &f->objects.back();
        if (sscanf(l.c_str(), "define %d %d %d", &i1, &i2, &i3) == 3) {
            defined[{i1, i2}] = restAfter(l, 4);
        } else if (sscanf(l.c_str(), "attr %d", &i1) == 1) {
            pending.emplace_back(std::to_string(i1), restAfter(l, 2));
        } else if (sscanf(l.c_str(), "new %d", &i1) == 1) {
            Object o;
            o.code = i1;
            o.is3d = 1;
            for (auto &[index, value] : pending) o.attrs.emplace_back(defined[{i1, std::stoi(index)}], value);
            pending.clear();
            f->objects.push_back(o);
        } else if (sscanf(l.c_str(), "obj %d %d", &i1, &i2) == 2) {
            Object o;
            o.code = i1;
            o.is3d = i2;
            f->objects.push_back(o);
        } else if (obj && l.rfind("name ", 0) == 0) {
            const std::string rest = restAfter(l, 1);
            const size_t eq = rest.find('=');
            obj->attrs.emplace_back(rest.substr(0, eq), eq == std::string::npos ? "" : rest.substr(eq + 1));
        } else if (obj && sscanf(l.c_str(), "point %lf %lf %lf", &a[0], &a[1], &a[2]) == 3) {
            Vertex v;
            memcpy(v.xyz, a, sizeof v.xyz);
            obj->vertices.push_back(v);
        } else if (obj && sscanf(l.c_str(), "arc2 %lf %lf %lf %lf %d", &a[0], &a[1], &a[2], &a[3], &i1) == 5) {
            Vertex v;
            v.code = CNVPL_ELEM_ARC2P;
            memcpy(v.xyz, a, sizeof v.xyz);
            v.radius = a[3];
            v.direction = i1;
            obj->vertices.push_back(v);
        } else if (obj && sscanf(l.c_str(), "arc3 %lf %lf %lf %lf %lf %lf", &a[0], &a[1], &a[2], &a[3], &a[4], &a[5]) == 6) {
            Vertex v;
            v.code = CNVPL_ELEM_ARC3P;
            memcpy(v.xyz, a, sizeof v.xyz);
            memcpy(v.mid, a + 3, sizeof v.mid);
            obj->vertices.push_back(v);
        } else if (obj && sscanf(l.c_str(), "text %lf %lf %lf %lf", &a[0], &a[1], &a[2], &a[3]) == 4) {
            Vertex v;
            memcpy(v.xyz, a, sizeof v.xyz);
            v.text = restAfter(l, 5);
            obj->vertices.push_back(v);
        } else if (obj && sscanf(l.c_str(), "v %d %lf %lf %lf", &i1, &a[0], &a[1], &a[2]) == 4) {
            Vertex v;
            v.code = i1;
            memcpy(v.xyz, a, sizeof v.xyz);
            obj->vertices.push_back(v);
        } else if (obj && !obj->vertices.empty() && sscanf(l.c_str(), "r %lf %d", &a[0], &i1) == 2) {
            obj->vertices.back().radius = a[0];
            obj->vertices.back().direction = i1;
        } else if (obj && !obj->vertices.empty() && sscanf(l.c_str(), "m %lf %lf %lf", &a[0], &a[1], &a[2]) == 3) {
            memcpy(obj->vertices.back().mid, a, sizeof a[0] * 3);
        } else if (obj && l.rfind("t ", 0) == 0 && !obj->vertices.empty()) {
            obj->vertices.back().text = restAfter(l, 1);
        }
    };
    while ((c = fgetc(in)) != EOF) {
        if (c == '\n') {
            handle(line);
            line.clear();
        } else if (c != '\r') {
            line += static_cast<char>(c);
        }
    }
    if (!line.empty()) handle(line);
    fclose(in);
    return true;
}

[[maybe_unused]] ImportFile *imp(void *handle) {
    return static_cast<ImportFile *>(handle);
}

Object *currentObject(ImportFile *f) {
    if (f->current < 0 || f->current >= static_cast<int>(f->objects.size())) return nullptr;
    return &f->objects[static_cast<size_t>(f->current)];
}

[[maybe_unused]] const Vertex *lastVertex(ImportFile *f) {
    Object *o = currentObject(f);
    if (!o || f->nextVertex <= 0 || f->nextVertex > static_cast<int>(o->vertices.size())) return nullptr;
    return &o->vertices[static_cast<size_t>(f->nextVertex - 1)];
}

[[maybe_unused]] void exportLine(void *handle, const char *format, ...) __attribute__((format(printf, 2, 3)));
[[maybe_unused]] void exportLine(void *handle, const char *format, ...) {
    auto *f = static_cast<ExportFile *>(handle);
    if (!f || !f->file) return;
    va_list args;
    va_start(args, format);
    vfprintf(f->file, format, args);
    va_end(args);
    fputc('\n', f->file);
}

}  // namespace

extern "C" {

const char *hlv_get_format_descr(int exportFlag, int) {
#ifdef CNVPL_NO_NAME
    (void)exportFlag;
    return nullptr;
#else
    return exportFlag ? CNVPL_DESCRIPTION " (export)" : CNVPL_DESCRIPTION;
#endif
}

#ifndef CNVPL_NO_EXTENSIONS
const char *hlv_get_file_extentions(int, int) {
    return CNVPL_EXTENSIONS;
}
#endif

void *hlvimp_open(const char *path, int, int, const char *) {
    if (!path) return nullptr;
    auto *f = new ImportFile;
    f->callsPath = std::string(path) + ".calls";
    if (!parse(path, f)) {
        delete f;
        return nullptr;
    }
    record(f, "open");
    return f;
}

#ifndef CNVPL_IMPORT_OPEN_ONLY
int hlvimp_get_next_obj(void *handle, int *is3d) {
    ImportFile *f = imp(handle);
    ++f->current;
    f->nextVertex = 0;
    Object *o = currentObject(f);
    const int code = o ? o->code : 0;
    if (is3d) *is3d = o ? o->is3d : 0;
    record(f, "obj " + std::to_string(code));
    return code;
}

int hlvimp_get_attr_count(void *handle) {
    Object *o = currentObject(imp(handle));
    return o ? static_cast<int>(o->attrs.size()) : 0;
}

const char *hlvimp_get_attr_name(void *handle, int index) {
    Object *o = currentObject(imp(handle));
    if (!o || index < 0 || index >= static_cast<int>(o->attrs.size())) return "";
    return o->attrs[static_cast<size_t>(index)].first.c_str();
}

const char *hlvimp_get_attr_val(void *handle, int index) {
    Object *o = currentObject(imp(handle));
    if (!o || index < 0 || index >= static_cast<int>(o->attrs.size())) return "";
    return o->attrs[static_cast<size_t>(index)].second.c_str();
}

int hlvimp_get_next_elem(void *handle, double xyz[3], int *is3d) {
    ImportFile *f = imp(handle);
    Object *o = currentObject(f);
    if (!o || f->nextVertex >= static_cast<int>(o->vertices.size())) {
        record(f, "elem 0");
        return 0;
    }
    const Vertex &v = o->vertices[static_cast<size_t>(f->nextVertex++)];
    memcpy(xyz, v.xyz, sizeof v.xyz);
    if (is3d) *is3d = o->is3d;
    record(f, "elem " + std::to_string(v.code));
    return v.code;
}

int hlvimp_get_2parc_radius(void *handle, double *radius, int *direction) {
    ImportFile *f = imp(handle);
    record(f, "radius");
    const Vertex *v = lastVertex(f);
    if (!v) return 0;
    *radius = v->radius;
    *direction = v->direction;
    return 1;
}

int hlvimp_get_3parc_midpoint(void *handle, double mid[3]) {
    ImportFile *f = imp(handle);
    record(f, "midpoint");
    const Vertex *v = lastVertex(f);
    if (!v) return 0;
    memcpy(mid, v->mid, sizeof v->mid);
    return 1;
}

const char *hlvimp_get_text(void *handle) {
    ImportFile *f = imp(handle);
    record(f, "text");
    const Vertex *v = lastVertex(f);
    f->textOut = v ? v->text : "";
    return f->textOut.c_str();
}

int hlvimp_close(void *handle) {
    ImportFile *f = imp(handle);
    record(f, "close");
    delete f;
    return 1;
}
#endif

void *hlvexp_open(const char *path, int, int, const char *) {
    FILE *file = path ? fopen(path, "wb") : nullptr;
    if (!file) return nullptr;
    auto *f = new ExportFile;
    f->file = file;
    return f;
}

#ifndef CNVPL_EXPORT_OPEN_ONLY
int hlvexp_close(void *handle) {
    auto *f = static_cast<ExportFile *>(handle);
    exportLine(handle, "close");
    fclose(f->file);
    delete f;
    return 1;
}

int hlvexp_define_attr(void *handle, int kind, int index, const char *name, int maxLength) {
    exportLine(handle, "define %d %d %d %s", kind, index, maxLength, name);
    return 1;
}

int hlvexp_new_obj(void *handle, int kind) {
    exportLine(handle, "new %d", kind);
    return 1;
}

int hlvexp_put_attr(void *handle, int index, const char *value) {
    exportLine(handle, "attr %d %s", index, value);
    return 1;
}

int hlvexp_put_point(void *handle, const double xyz[3]) {
    exportLine(handle, "point %.17g %.17g %.17g", xyz[0], xyz[1], xyz[2]);
    return 1;
}

int hlvexp_put_2parc(void *handle, const double xyz[3], double radius, int direction) {
    exportLine(handle, "arc2 %.17g %.17g %.17g %.17g %d", xyz[0], xyz[1], xyz[2], radius, direction);
    return 1;
}

int hlvexp_put_3parc(void *handle, const double xyz[3], const double mid[3]) {
    exportLine(handle, "arc3 %.17g %.17g %.17g %.17g %.17g %.17g", xyz[0], xyz[1], xyz[2], mid[0],
               mid[1], mid[2]);
    return 1;
}

int hlvexp_put_text(void *handle, const double xyz[3], double rotation, const char *text) {
    exportLine(handle, "text %.17g %.17g %.17g %.17g %s", xyz[0], xyz[1], xyz[2], rotation, text);
    return 1;
}
#endif

}  // extern "C"
