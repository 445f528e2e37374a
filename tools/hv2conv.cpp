// hv2conv: converts one file into another through the hv2cnv module, as a host
// application drives it. It uses only the module's exported interface and keeps the
// imported collections, with their field tables, as its own model between the reading
// and the writing context.
//
//   hv2conv [options] IN... OUT
//   hv2conv --list-formats [options]
#include <dlfcn.h>
#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hv2cnv.h"
#include "platform/hv2gr/hv2gr.h"
#include "platform/win/driver.h"

namespace {

const char *const kUsage =
    "usage: hv2conv [options] IN... OUT\n"
    "       hv2conv --list-formats [options]\n"
    "\n"
    "Reads IN and writes OUT; formats are chosen by the files' extensions unless given.\n"
    "Several inputs go into one file of a format that holds layers (Sosi), one layer\n"
    "each.\n"
    "\n"
    "options:\n"
    "  --from ID               format id for reading IN\n"
    "  --to ID                 format id for writing OUT\n"
    "  --import-profile NAME   profile for reading (its format unless --from is given)\n"
    "  --export-profile NAME   profile for writing (its format unless --to is given)\n"
    "  --env KEY=VALUE         environment key for both contexts (repeatable)\n"
    "  --mode TEXT             mode text of the written file's open (Sosi and KFI: the\n"
    "                          coordinate-system name, such as \"EUR89 32\")\n"
    "  --system DIR            system settings folder (default: the folder \"system\"\n"
    "                          beside the module file)\n"
    "  --common DIR            common settings folder (default: none)\n"
    "  --personal DIR          personal settings folder (default: $XDG_CONFIG_HOME/hv2cnv\n"
    "                          or ~/.config/hv2cnv)\n"
    "  --log FILE              log file of the module\n"
    "  --list-formats          one line per format the module can read or write:\n"
    "                          id, name, extensions, read, write\n"
    "  --help                  this text\n"
    "\n"
    "Exit status: 0 success, 1 conversion failed, 2 bad usage.\n";

struct Options {
    std::vector<std::string> in;
    std::string out;
    std::string mode;
    int fromId = -1;
    int toId = -1;
    std::string importProfile, exportProfile;
    std::vector<std::pair<std::string, std::string>> env;
    std::string systemDir, commonDir, personalDir, logFile;
    bool systemGiven = false, personalGiven = false;
    bool listFormats = false;
};

// ---- Callbacks ----------------------------------------------------------------------

int g_errors = 0;
long g_ticks = 0;
bool g_progress = false;

void onError(const char *message) {
    ++g_errors;
    if (g_progress && g_ticks >= 1000) fputc('\n', stderr);
    fprintf(stderr, "hv2conv: %s\n", message ? message : "");
}

void onTick(ConverterContext *) {
    ++g_ticks;
    if (g_progress && g_ticks % 1000 == 0) fprintf(stderr, "\rhv2conv: %ld objects", g_ticks);
}

void endProgress() {
    if (g_progress && g_ticks >= 1000) fputc('\n', stderr);
    g_ticks = 0;
}

// Hands every non-empty attribute field of the object back to the module.
int putFields(ConverterContext *ctx, ViFields *fields, const void *object) {
    const int count = iViFieldsGetCount(fields);
    for (int i = iViFieldsFixedCount(fields); i < count; ++i) {
        const std::string name = sViFieldsGetFieldName(fields, i);
        const std::string value = sViFieldsGetField(fields, object, i);
        if (!value.empty()) vCnvPutAttr(ctx, name.c_str(), value.c_str());
    }
    return 1;
}

int lineAttrs(ConverterContext *ctx, void *collection, void *object) {
    return putFields(ctx, pViLFieldsGet(static_cast<LiLines *>(collection)), object);
}
int pointAttrs(ConverterContext *ctx, void *collection, void *object) {
    return putFields(ctx, pViPFieldsGet(static_cast<PoPoints *>(collection)), object);
}
int textAttrs(ConverterContext *ctx, void *collection, void *object) {
    return putFields(ctx, pViTFieldsGet(static_cast<TeTexts *>(collection)), object);
}
int polygonAttrs(ConverterContext *ctx, void *collection, void *object) {
    return putFields(ctx, pViYFieldsGet(static_cast<YgPolygons *>(collection)), object);
}
int netAttrs(ConverterContext *ctx, void *collection, void *object) {
    return putFields(ctx, pViNFieldsGet(static_cast<TrNets *>(collection)), object);
}
int cloudAttrs(ConverterContext *ctx, void *collection, void *object) {
    return putFields(ctx, pViCFieldsGet(static_cast<PtClouds *>(collection)), object);
}

// ---- The host's model ---------------------------------------------------------------

// Environment keys in which readers leave the file's coordinate system.
const char *const kCoordinateSystemKeys[] = {"COSYS",      "COSYS_EPSG",    "COSYS_VER",      "COSYS_VER_EPSG",
                                             "SOSI.COSYS", "SOSI.COSYSVER", "SHAPE_COSYS_WKT"};

struct Model {
    std::vector<std::pair<std::string, std::string>> env;
    LiLines *lines = nullptr;
    PoPoints *points = nullptr;
    TeTexts *texts = nullptr;
    YgPolygons *polygons = nullptr;
    TrNets *nets = nullptr;
    PtClouds *clouds = nullptr;

    ~Model() {
        vLiLinesDelete(lines);
        vPoPointsDelete(points);
        vTeTextsDelete(texts);
        vYgPolygonsDelete(polygons);
        vTrNetsDelete(nets);
        vPtCloudsDelete(clouds);
    }

    std::string summary() const {
        Rect2d all{kGeoEmptyMin, kGeoEmptyMin, kGeoEmptyMax, kGeoEmptyMax};
        auto include = [&all](const Rect2d &r) {
            if (r.xmin > r.xmax || r.ymin > r.ymax) return;
            all.xmin = std::min(all.xmin, r.xmin);
            all.ymin = std::min(all.ymin, r.ymin);
            all.xmax = std::max(all.xmax, r.xmax);
            all.ymax = std::max(all.ymax, r.ymax);
        };
        Rect2d r;
        vLiLinesGetExtent(lines, &r);
        include(r);
        vPoPointsGetExtent(points, &r);
        include(r);
        vTeTextsGetExtent(texts, &r);
        include(r);
        vYgPolygonsGetExtent(polygons, &r);
        include(r);
        vTrNetsGetExtent(nets, &r);
        include(r);
        vPtCloudsGetExtent(clouds, &r);
        include(r);
        const int counts[] = {iLiLinesGetCount(lines),  iPoPointsGetCount(points),
                              iTeTextsGetCount(texts),  iYgPolygonsGetCount(polygons),
                              iTrNetsGetCount(nets),    iPtCloudsGetCount(clouds)};
        int total = 0;
        for (int c : counts) total += c;
        char text[512];
        int n = snprintf(text, sizeof text,
                         "%d objects (%d lines, %d points, %d texts, %d polygons, %d triangle "
                         "nets, %d point clouds)",
                         total, counts[0], counts[1], counts[2], counts[3], counts[4], counts[5]);
        if (all.xmin <= all.xmax && n > 0 && n < static_cast<int>(sizeof text)) {
            snprintf(text + n, sizeof text - n, ", extent %.3f %.3f - %.3f %.3f", all.xmin,
                     all.ymin, all.xmax, all.ymax);
        }
        return text;
    }
};

// ---- Settings folders ---------------------------------------------------------------

std::string moduleDir() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&pCnvInit2), &info) && info.dli_fname) {
        return std::filesystem::path(info.dli_fname).parent_path().string();
    }
    return "";
}

std::string defaultPersonalDir() {
    const char *xdg = getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/hv2cnv";
    const char *home = getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/hv2cnv";
    return "";
}

bool parseId(const char *text, int *id) {
    char *end = nullptr;
    long value = strtol(text, &end, 10);
    if (!*text || *end || value < 0 || value > 0x7FFFFFFF) return false;
    *id = static_cast<int>(value);
    return true;
}

// 0 parsed, 2 bad usage, 3 help shown.
int parseArgs(int argc, char **argv, Options &opt) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char *what) -> const char * {
            if (i + 1 >= argc) {
                fprintf(stderr, "hv2conv: %s needs %s\n", arg.c_str(), what);
                return nullptr;
            }
            return argv[++i];
        };
        const char *v = nullptr;
        if (arg == "--help" || arg == "-h") {
            fputs(kUsage, stdout);
            return 3;
        } else if (arg == "--list-formats") {
            opt.listFormats = true;
        } else if (arg == "--from" || arg == "--to") {
            if (!(v = value("a format id"))) return 2;
            if (!parseId(v, arg == "--from" ? &opt.fromId : &opt.toId)) {
                fprintf(stderr, "hv2conv: bad format id '%s'\n", v);
                return 2;
            }
        } else if (arg == "--import-profile") {
            if (!(v = value("a profile name"))) return 2;
            opt.importProfile = v;
        } else if (arg == "--export-profile") {
            if (!(v = value("a profile name"))) return 2;
            opt.exportProfile = v;
        } else if (arg == "--env") {
            if (!(v = value("KEY=VALUE"))) return 2;
            const char *eq = strchr(v, '=');
            if (!eq || eq == v) {
                fprintf(stderr, "hv2conv: --env needs KEY=VALUE, got '%s'\n", v);
                return 2;
            }
            opt.env.emplace_back(std::string(v, eq), std::string(eq + 1));
        } else if (arg == "--system") {
            if (!(v = value("a folder"))) return 2;
            opt.systemDir = v;
            opt.systemGiven = true;
        } else if (arg == "--common") {
            if (!(v = value("a folder"))) return 2;
            opt.commonDir = v;
        } else if (arg == "--personal") {
            if (!(v = value("a folder"))) return 2;
            opt.personalDir = v;
            opt.personalGiven = true;
        } else if (arg == "--mode") {
            if (!(v = value("a text"))) return 2;
            opt.mode = v;
        } else if (arg == "--log") {
            if (!(v = value("a file"))) return 2;
            opt.logFile = v;
        } else if (arg.size() > 1 && arg[0] == '-') {
            fprintf(stderr, "hv2conv: unknown option '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        } else {
            positional.push_back(arg);
        }
    }
    if (opt.listFormats) {
        if (!positional.empty()) {
            fprintf(stderr, "hv2conv: --list-formats takes no files\n");
            return 2;
        }
    } else if (positional.size() < 2) {
        fprintf(stderr, "%s", kUsage);
        return 2;
    } else {
        opt.out = positional.back();
        positional.pop_back();
        opt.in = positional;
    }
    if (!opt.systemGiven) opt.systemDir = moduleDir() + "/system";
    if (!opt.personalGiven) {
        opt.personalDir = defaultPersonalDir();
        std::error_code ec;
        if (!opt.personalDir.empty()) std::filesystem::create_directories(opt.personalDir, ec);
    }
    return 0;
}

ConverterContext *newContext(const Options &opt, int exportFlag) {
    ConverterContext *ctx = pCnvInit2(opt.personalDir.c_str(), opt.systemDir.c_str(),
                                      opt.commonDir.c_str(), opt.logFile.c_str(), exportFlag);
    if (!ctx) return nullptr;
    vCnvSetErrorMsgCallback(ctx, onError);
    vCnvSetTickCallBack(ctx, onTick);
    return ctx;
}

// Chooses the format: the profile's (when named), then the id (when given), else by the
// file's extension. 0 after saying why.
bool chooseFormat(ConverterContext *ctx, const std::string &profile, int id,
                  const std::string &file, const char *direction) {
    if (!profile.empty() && !boCnvSetProfile(ctx, profile.c_str())) {
        fprintf(stderr, "hv2conv: no %s profile named '%s'\n", direction, profile.c_str());
        return false;
    }
    if (id >= 0) {
        if (!boCnvChooseFormatByID(ctx, id)) {
            fprintf(stderr, "hv2conv: format id %d is not known for %s\n", id, direction);
            return false;
        }
    } else if (profile.empty() && !boCnvChooseFormatByExtension(ctx, file.c_str())) {
        fprintf(stderr, "hv2conv: no format for %s '%s' (give its id)\n", direction, file.c_str());
        return false;
    }
    return true;
}

// ---- Format list ----------------------------------------------------------------------

std::vector<std::string> g_probeMessages;
// While the list probes a format, the boxes its open shows for the missing probe file
// (a format may tell a failed open in a box) are no news to the user and stay unprinted.
bool g_probing = false;

void onProbeMessage(const char *message) {
    g_probeMessages.emplace_back(message ? message : "");
}

// The interface has no call that says whether a format reads or writes, so the list
// asks the roads themselves, in contexts whose personal folder is a scratch folder
// (opening a file stores the format id in the personal settings file). Nothing is read
// or written:
//  - reading: a file that does not exist is opened and read (the read fails at once
//    without an open file); a format without entries fails with the core's "not
//    initiated" text, one without a read entry with the core's "not supported" text, and
//    any other outcome means the format reads;
//  - writing: a write of an empty line collection without a registered callback stops
//    at the callback check, which the core makes only after it found a write entry.
struct Prober {
    std::string scratch;
    ConverterContext *reader = nullptr;
    ConverterContext *writer = nullptr;
    LiLines *emptyLines = LiLinesCreate(0, 0);

    explicit Prober(const Options &opt) {
        char tmpl[] = "/tmp/hv2conv-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        scratch = tmpl;
        // User formats of the personal folder stay known in the scratch folder.
        std::error_code ec;
        std::filesystem::copy_file(opt.personalDir + "/cnvusrdef.ini", scratch + "/cnvusrdef.ini", ec);
        reader = pCnvInit2(scratch.c_str(), opt.systemDir.c_str(), opt.commonDir.c_str(), "", 0);
        writer = pCnvInit2(scratch.c_str(), opt.systemDir.c_str(), opt.commonDir.c_str(), "", 1);
        vCnvSetErrorMsgCallback(reader, onProbeMessage);
        vCnvSetErrorMsgCallback(writer, onProbeMessage);
    }

    ~Prober() {
        pCnvFree(reader);
        pCnvFree(writer);
        vLiLinesDelete(emptyLines);
        std::error_code ec;
        if (!scratch.empty()) std::filesystem::remove_all(scratch, ec);
    }

    bool reads(int id) {
        if (!reader || !boCnvChooseFormatByID(reader, id)) return false;
        g_probeMessages.clear();
        const std::string path = scratch + "/missing/probe";
        g_probing = true;
        const int opened = boCnvFileOpen(reader, path.c_str(), "", 0);
        boCnvFileReadData(reader);
        g_probing = false;
        if (opened) boCnvFileClose(reader);
        boCnvFileClearData(reader);
        for (const std::string &m : g_probeMessages) {
            if (m == "Conversion: I am not initiated correctly!!") return false;
            if (m.rfind("Reading format ", 0) == 0 && m.size() > 14 &&
                m.compare(m.size() - 14, 14, " not supported") == 0)
                return false;
        }
        return true;
    }

    bool writes(int id) {
        if (!writer || !boCnvChooseFormatByID(writer, id)) return false;
        g_probeMessages.clear();
        boCnvFileWriteData3(writer, emptyLines, nullptr, nullptr, nullptr, nullptr, nullptr);
        for (const std::string &m : g_probeMessages) {
            if (m.rfind("ERROR: Programmer did a booboo.\nMissing callback for lines", 0) == 0) return true;
        }
        return false;
    }
};

// Plug-in ids come from the plug-ins' paths, so they cannot be walked like the table's.
// The host finds the plug-ins beside the module as the module does, asks each for its
// extensions through the plug-in protocol, and lets the module choose by extension,
// which gives the id (a plug-in whose extensions a built-in row takes first is reached
// by no extension, and is left out).
std::vector<int> pluginIds(Prober &probe) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(moduleDir(), ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(ec) && fnmatch("cnvpl_*.so", name.c_str(), 0) == 0)
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    using ExtFn = const char *(*)(int, int);
    std::vector<int> ids;
    for (const std::string &file : files) {
        void *handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!handle) continue;
        auto extensions = reinterpret_cast<ExtFn>(dlsym(handle, "hlv_get_file_extentions"));
        for (int exporting = 0; extensions && exporting <= 1; ++exporting) {
            const char *list = extensions(exporting, 0);
            if (!list || !*list) continue;
            const std::string first(list, strcspn(list, ";"));
            ConverterContext *ctx = exporting ? probe.writer : probe.reader;
            if (!boCnvChooseFormatByExtension(ctx, ("probe." + first).c_str())) continue;
            const int id = iCnvGetCurrentFormatID(ctx);
            if (id >= 2000 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
        }
        dlclose(handle);
    }
    return ids;
}

int listFormats(const Options &opt) {
    ConverterContext *ctx = newContext(opt, 0);
    Prober probe(opt);
    if (!ctx || !probe.reader || !probe.writer) {
        pCnvFree(ctx);
        fprintf(stderr, "hv2conv: cannot create a conversion context\n");
        return 1;
    }
    printf("%-10s %-26s %-14s %-5s %s\n", "id", "name", "extensions", "read", "write");
    auto row = [&](int id) {
        char name[HV2CNV_FORMAT_NAME_SIZE];
        char ext[HV2CNV_FORMAT_EXT_SIZE];
        // An export-only plug-in is known to writing contexts only.
        if (!boCnvGetFormatInfoById(ctx, name, ext, id) &&
            !boCnvGetFormatInfoById(probe.writer, name, ext, id))
            return;
        const bool reads = probe.reads(id);
        const bool writes = probe.writes(id);
        if (!reads && !writes) return;
        printf("%-10d %-26s %-14s %-5s %s\n", id, name, ext, reads ? "yes" : "no",
               writes ? "yes" : "no");
    };
    // Built-in formats and user formats have ids below 2000.
    for (int id = 1; id < 2000; ++id) row(id);
    for (int id : pluginIds(probe)) row(id);
    pCnvFree(ctx);
    return 0;
}

// Reads one input into model; false after saying why.
bool readInput(const Options &opt, const std::string &in, Model &model) {
    ConverterContext *reader = newContext(opt, 0);
    if (!reader) {
        fprintf(stderr, "hv2conv: cannot create a conversion context\n");
        return false;
    }
    for (const auto &[key, value] : opt.env) vCnvSetEnv(reader, key.c_str(), value.c_str());
    // The collections become this program's own when fetched.
    vCnvSetEnv(reader, "APPDATA_DIRECT", "1");
    bool ok = chooseFormat(reader, opt.importProfile, opt.fromId, in, "reading") &&
              boCnvFileOpen(reader, in.c_str(), "", 0);
    if (ok) {
        ok = boCnvFileReadData(reader);
        boCnvFileClose(reader);
    }
    endProgress();
    model.lines = static_cast<LiLines *>(pCnvGetLines(reader));
    model.points = static_cast<PoPoints *>(pCnvGetPoints(reader));
    model.texts = static_cast<TeTexts *>(pCnvGetTexts(reader));
    model.polygons = static_cast<YgPolygons *>(pCnvGetPolygons(reader));
    model.nets = static_cast<TrNets *>(pCnvGetTrNets(reader));
    model.clouds = static_cast<PtClouds *>(pCnvGetPtClouds(reader));
    // Readers leave the file's coordinate system in the environment; the host keeps
    // it with its model and hands it to the writer, as a host application does.
    for (const char *key : kCoordinateSystemKeys) {
        const char *value = sCnvGetEnv(reader, key);
        if (value && *value) model.env.emplace_back(key, value);
    }
    pCnvFree(reader);
    if (!ok) fprintf(stderr, "hv2conv: reading '%s' failed; nothing was written\n", in.c_str());
    return ok;
}

int convert(const Options &opt) {
    std::vector<std::unique_ptr<Model>> models;
    for (const std::string &in : opt.in) {
        models.push_back(std::make_unique<Model>());
        if (!readInput(opt, in, *models.back())) return 1;
    }

    ConverterContext *writer = newContext(opt, 1);
    if (!writer) {
        fprintf(stderr, "hv2conv: cannot create a conversion context\n");
        return 1;
    }
    for (const auto &model : models) {
        for (const auto &[key, value] : model->env) vCnvSetEnv(writer, key.c_str(), value.c_str());
    }
    for (const auto &[key, value] : opt.env) vCnvSetEnv(writer, key.c_str(), value.c_str());
    vCnvSetWriteLineAttrCallBack(writer, lineAttrs);
    vCnvSetWritePointAttrCallBack(writer, pointAttrs);
    vCnvSetWriteTextAttrCallBack(writer, textAttrs);
    vCnvSetWritePolygonAttrCallBack(writer, polygonAttrs);
    vCnvSetWriteTrNetAttrCallBack(writer, netAttrs);
    vCnvSetWritePtCloudAttrCallBack(writer, cloudAttrs);
    if (!chooseFormat(writer, opt.exportProfile, opt.toId, opt.out, "writing")) {
        pCnvFree(writer);
        fprintf(stderr, "hv2conv: '%s' could not be opened for writing\n", opt.out.c_str());
        return 1;
    }
    if (models.size() > 1 && !boCnvFormatHandlesMultiLayersExport(writer)) {
        pCnvFree(writer);
        fprintf(stderr, "hv2conv: the format of '%s' holds one layer; give one input\n", opt.out.c_str());
        return 2;
    }
    if (!boCnvFileOpen(writer, opt.out.c_str(), opt.mode.c_str(), 0)) {
        pCnvFree(writer);
        fprintf(stderr, "hv2conv: '%s' could not be opened for writing\n", opt.out.c_str());
        return 1;
    }
    // A file of layers is written with the extent of all of them known from the start.
    if (models.size() > 1) {
        for (const auto &m : models) {
            vCnvFileExpandWriteExtent3(writer, m->lines, m->points, m->texts, m->polygons, m->nets, m->clouds);
        }
    }
    int written = 1;
    for (size_t i = 0; i < models.size() && written; ++i) {
        const Model &m = *models[i];
        if (models.size() > 1) vCnvMultiLayersExportSetWrittenLayersCount(writer, static_cast<int>(i));
        written = boCnvFileWriteData3(writer, m.lines, m.points, m.texts, m.polygons, m.nets, m.clouds);
    }
    const int closed = boCnvFileClose(writer);
    endProgress();
    pCnvFree(writer);
    if (!written || !closed) {
        fprintf(stderr, "hv2conv: writing '%s' failed; the file may be incomplete\n",
                opt.out.c_str());
        return 1;
    }
    for (size_t i = 0; i < models.size(); ++i) {
        printf("hv2conv: %s -> %s: %s\n", opt.in[i].c_str(), opt.out.c_str(), models[i]->summary().c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    Options opt;
    const int parsed = parseArgs(argc, argv, opt);
    if (parsed == 3) return 0;
    if (parsed) return parsed;
    g_progress = isatty(STDERR_FILENO);
    // This program is the user at the desktop: the module's message boxes are printed and
    // answered with their default button, and any dialog is accepted as it opens.
    win::onMessageBox([](const win::MessageBoxRecord &box) {
        endProgress();
        if (!g_probing) fprintf(stderr, "hv2conv: %s\n", box.text.c_str());
        return win::defaultMessageBoxAnswer(box.style);
    });
    win::setDefaultDialogHandler([](win::Dialog &dialog) { dialog.ok(); });
    return opt.listFormats ? listFormats(opt) : convert(opt);
}
