// hv2conv: converts one file into another through the hv2cnv module, as a host
// application drives it. It uses only the module's exported interface and keeps the
// imported collections, with their field tables, as its own model between the reading
// and the writing context.
//
//   hv2conv [options] [--] IN... OUT
//   hv2conv --list-formats [options]
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <pthread.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/codepage.h"
#include "base/thread.h"
#include "cnvplugin.h"
#include "hv2cnv.h"
#include "platform/hv2gr/hv2gr.h"
#include "platform/win/driver.h"

namespace {

const char *const kUsage =
    "usage: hv2conv [options] [--] IN... OUT\n"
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
    "  --env KEY=VALUE         environment key for both contexts (repeatable), e.g.\n"
    "                          USE_POINTS=0 (leave the points out when reading), or\n"
    "                          XREF_TABLE=NAME (a cross-reference table: a file name\n"
    "                          only, looked for in the personal, common and system\n"
    "                          folders in that order)\n"
    "  --mode TEXT             mode text of the written file's open (Sosi and KFI: the\n"
    "                          coordinate-system name, such as \"EUR89 32\")\n"
    "  --system DIR            system settings folder (default: the folder \"system\"\n"
    "                          beside the module file)\n"
    "  --common DIR            common settings folder (default: none)\n"
    "  --personal DIR          personal settings folder (default: $XDG_CONFIG_HOME/hv2cnv\n"
    "                          or ~/.config/hv2cnv)\n"
    "  --log FILE              log file of the module\n"
    "  --no-viewer             never open a written file in the desktop's viewer (the KSC\n"
    "                          format does so by default), for batch use\n"
    "  --list-formats          one line per format the module can read or write:\n"
    "                          id, name, extensions, read, write\n"
    "  --help                  this text\n"
    "  --                      ends the options: what follows are the files\n"
    "\n"
    "Written files appear whole or not at all: a failed or interrupted conversion leaves\n"
    "the files that were there as they were; an interrupt while the files are put in\n"
    "place waits until they all are.\n"
    "\n"
    "Exit status: 0 success, also when something was written and a loss was said\n"
    "(on standard error) or when the inputs hold no objects; 1 the conversion failed, or\n"
    "wrote nothing because a reading found nothing it could take or the output format\n"
    "holds none of the objects read (which is said); 2 bad usage (an unknown option or\n"
    "format id, or an output that is an input or would replace one).\n";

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
    bool noViewer = false;
};

// ---- Progress and messages ----------------------------------------------------------

// The byte offset this process has reached in the file (by its descriptors open on it,
// the largest); -1 when none is open.
long long readPosition(const std::string &file) {
    long long best = -1;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir) return best;
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        char link[4096];
        const std::string fd = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = readlink(fd.c_str(), link, sizeof link - 1);
        if (n <= 0 || file.compare(0, std::string::npos, link, static_cast<size_t>(n)) != 0) continue;
        FILE *info = fopen((std::string("/proc/self/fdinfo/") + entry->d_name).c_str(), "r");
        if (!info) continue;
        long long pos = -1;
        if (fscanf(info, "pos: %lld", &pos) == 1) best = std::max(best, pos);
        fclose(info);
    }
    closedir(dir);
    return best;
}

// The progress line on a terminal (standard error): the phase, the file and how far it
// is: reading by the bytes read of the file's size, writing by the objects written of
// all there are. A thread redraws it five times a second, so it moves during a long
// write of a format that says nothing meanwhile; every message clears it first. Off a
// terminal nothing is drawn.
class Progress {
public:
    void enable(bool on) { enabled_ = on; }

    // objects: what the write will hold (0 for reading, measured by bytes).
    void start(const char *phase, const std::string &file, long objects) {
        stop();
        ticks_ = 0;
        asked_ = 0;
        if (!enabled_) return;
        std::lock_guard<std::mutex> lock(mutex_);
        phase_ = phase;
        file_ = file;
        total_ = objects;
        size_ = -1;
        real_.clear();
        struct stat st {};
        char real[PATH_MAX];
        if (!objects && stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && realpath(file.c_str(), real)) {
            size_ = st.st_size;
            real_ = real;
        }
        began_ = std::chrono::steady_clock::now();
        stopping_ = false;
        thread_ = tThreadStart([this] { run(); });
    }

    void stop() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        clear();
    }

    void tick() { ++ticks_; }
    void asked() { ++asked_; }

    // Prints text to standard error, the progress line cleared first.
    void print(const std::string &text) {
        std::lock_guard<std::mutex> lock(mutex_);
        clear();
        fputs(text.c_str(), stderr);
    }

private:
    void clear() {
        if (drawn_) fputs("\r\x1b[K", stderr);
        drawn_ = false;
    }

    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        do draw();
        while (!wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stopping_; }));
    }

    void draw() {
        const long long seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began_).count();
        // Writers ask the host for each object's attributes (a plug-in twice); those that
        // take them from the model themselves are seen by their ticks.
        const long asked = asked_.load();
        const long done = asked > 0 ? std::min(asked, total_ > 0 ? total_ : asked) : ticks_.load();
        std::string text = "hv2conv: " + phase_ + " " + file_ + ":";
        char part[128];
        if (size_ > 0) {
            const long long at = std::min(readPosition(real_), size_);
            if (at >= 0) {
                snprintf(part, sizeof part, " %lld%%", at * 100 / size_);
                text += part;
            }
        } else if (total_ > 0) {
            snprintf(part, sizeof part, " %ld%%", std::min(done, total_) * 100 / total_);
            text += part;
        }
        if (done > 0) {
            snprintf(part, sizeof part, " %ld object%s", done, done == 1 ? "" : "s");
            text += part;
        }
        snprintf(part, sizeof part, " (%lld s)", seconds);
        text += part;
        fprintf(stderr, "\r%s\x1b[K", text.c_str());
        fflush(stderr);
        drawn_ = true;
    }

    bool enabled_ = false;
    std::atomic<long> ticks_{0}, asked_{0};
    std::mutex mutex_;  // the members below and standard error
    std::condition_variable wake_;
    std::thread thread_;
    bool stopping_ = false;
    bool drawn_ = false;
    std::string phase_, file_, real_;
    long total_ = 0;
    long long size_ = -1;
    std::chrono::steady_clock::time_point began_;
};

Progress g_progress;

// The module's texts are Windows-1252; standard error takes the locale's character set.
// Paths come back inside the texts as the user gave them, so in a UTF-8 locale what is
// valid UTF-8 already stays as it is and every other byte is read as Windows-1252; in
// another locale each character goes through iconv, and one the locale's set lacks
// becomes '?'.
class LocaleText {
public:
    LocaleText() {
        std::string codeset = "ANSI_X3.4-1968";
        if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
            codeset = nl_langinfo_l(CODESET, locale);
            freelocale(locale);
        }
        utf8_ = strcasecmp(codeset.c_str(), "UTF-8") == 0 || strcasecmp(codeset.c_str(), "utf8") == 0;
        if (!utf8_) toLocale_ = iconv_open(codeset.c_str(), "UTF-8");
    }

    std::string operator()(std::string_view text) const {
        std::string out;
        for (size_t at = 0; at < text.size();) {
            const auto byte = static_cast<unsigned char>(text[at]);
            if (byte < 0x80) {
                out += text[at++];
                continue;
            }
            size_t next = at;
            uint32_t code = uCpUtf8Decode(text, next);
            if (!utf8_ || code == kCpReplacement || next - at < 2) {
                code = uCpToUnicode(CodePage::Ansi, byte);
                next = at + 1;
            }
            char utf8[4];
            const int n = iCpUtf8Encode(code, utf8);
            out += utf8_ ? std::string(utf8, static_cast<size_t>(n)) : fromUtf8(utf8, static_cast<size_t>(n));
            at = next;
        }
        return out;
    }

private:
    // One character's UTF-8 bytes in the locale's set; "?" when it has none.
    std::string fromUtf8(char *utf8, size_t n) const {
        if (toLocale_ == reinterpret_cast<iconv_t>(-1)) return "?";
        char buffer[16];
        char *in = utf8, *out = buffer;
        size_t inLeft = n, outLeft = sizeof buffer;
        iconv(toLocale_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(toLocale_, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft) return "?";
        return std::string(buffer, static_cast<size_t>(out - buffer));
    }

    bool utf8_ = false;
    iconv_t toLocale_ = reinterpret_cast<iconv_t>(-1);
};

// A module message as one line of standard error: in the locale's character set, its
// lines joined (a text of several lines is one message), nothing for an empty one.
std::string messageLine(const std::string &message) {
    static const LocaleText toLocale;
    std::string joined;
    for (const char c : message) {
        if (c == '\n' || c == '\r') {
            if (!joined.empty() && joined.back() != ' ') joined += ' ';
        } else {
            joined += c;
        }
    }
    while (!joined.empty() && (joined.back() == ' ' || joined.back() == '\t')) joined.pop_back();
    return joined.empty() ? "" : "hv2conv: " + toLocale(joined) + "\n";
}

// The module's messages of the current read or write, in order.
std::vector<std::string> g_said;
// A message box not yet printed: a format that fails tells why in a box, and the core's
// message of the failure follows it; the two are printed as one line.
std::string g_box;

void printBox() {
    if (!g_box.empty()) g_progress.print(messageLine(g_box));
    g_box.clear();
}

void onError(const char *message) {
    g_said.emplace_back(message ? message : "");
    std::string text = g_said.back();
    if (!g_box.empty() && text.rfind("ERROR: Failed to ", 0) == 0) {
        while (!text.empty() && text.back() == ' ') text.pop_back();
        // Beside a reason the core gives, or as the reason.
        if (text.back() == ')')
            text.insert(text.size() - 1, "; " + g_box);
        else
            text += " (" + g_box + ")";
        g_box.clear();
    }
    printBox();
    g_progress.print(messageLine(text));
}

void onBox(const std::string &text) {
    printBox();
    g_said.push_back(text);
    // Trimmed of its blank lines, so that it reads as the reason of a failure.
    size_t from = text.find_first_not_of("\r\n "), to = text.find_last_not_of("\r\n ");
    g_box = from == std::string::npos ? "" : text.substr(from, to - from + 1);
}

void onTick(ConverterContext *) {
    g_progress.tick();
}

// A write under way leaves no temporary file behind an interrupt; the earlier files stay.
// Then the signal ends the program as it would have.
extern "C" void onTerminatingSignal(int signal) {
    vCnvRemovePendingOutputs();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Object kinds, in the order of the collections and of the summary.
enum Kind { kLines, kPoints, kTexts, kPolygons, kNets, kClouds, kKinds };
const char *const kKindNames[kKinds][2] = {{"line", "lines"},   {"point", "points"},
                                           {"text", "texts"},   {"polygon", "polygons"},
                                           {"triangle net", "triangle nets"},
                                           {"point cloud", "point clouds"}};

// Hands every non-empty attribute field of the object back to the module.
int putFields(ConverterContext *ctx, Kind, ViFields *fields, const void *object) {
    g_progress.asked();
    const int count = iViFieldsGetCount(fields);
    for (int i = iViFieldsFixedCount(fields); i < count; ++i) {
        // Handing a value over changes no table, so the texts stay where they are.
        const char *value = sViFieldsGetField(fields, object, i);
        if (*value) vCnvPutAttr(ctx, sViFieldsGetFieldName(fields, i), value);
    }
    return 1;
}

int lineAttrs(ConverterContext *ctx, void *collection, void *object) {
    return putFields(ctx, kLines, pViLFieldsGet(static_cast<LiLines *>(collection)), object);
}
int pointAttrs(ConverterContext *ctx, void *collection, void *object) {
    return putFields(ctx, kPoints, pViPFieldsGet(static_cast<PoPoints *>(collection)), object);
}
int textAttrs(ConverterContext *ctx, void *collection, void *object) {
    return putFields(ctx, kTexts, pViTFieldsGet(static_cast<TeTexts *>(collection)), object);
}
int polygonAttrs(ConverterContext *ctx, void *collection, void *object) {
    return putFields(ctx, kPolygons, pViYFieldsGet(static_cast<YgPolygons *>(collection)), object);
}
int netAttrs(ConverterContext *ctx, void *collection, void *object) {
    return putFields(ctx, kNets, pViNFieldsGet(static_cast<TrNets *>(collection)), object);
}
int cloudAttrs(ConverterContext *ctx, void *collection, void *object) {
    return putFields(ctx, kClouds, pViCFieldsGet(static_cast<PtClouds *>(collection)), object);
}

// ---- The host's model ---------------------------------------------------------------

// Environment keys in which readers leave the file's coordinate system.
const char *const kCoordinateSystemKeys[] = {"COSYS",      "COSYS_EPSG",    "COSYS_VER",      "COSYS_VER_EPSG",
                                             "SOSI.COSYS", "SOSI.COSYSVER", "SHAPE_COSYS_WKT"};

struct Model {
    std::string format;  // the display name of the format it was read with
    bool said = false;   // the module said something while it was read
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

    void counts(int out[kKinds]) const {
        out[kLines] = iLiLinesGetCount(lines);
        out[kPoints] = iPoPointsGetCount(points);
        out[kTexts] = iTeTextsGetCount(texts);
        out[kPolygons] = iYgPolygonsGetCount(polygons);
        out[kNets] = iTrNetsGetCount(nets);
        out[kClouds] = iPtCloudsGetCount(clouds);
    }

    int total() const {
        int n[kKinds];
        counts(n);
        int sum = 0;
        for (int c : n) sum += c;
        return sum;
    }

    // "N objects (a lines, b points, ...)" for the given counts, with the extent of the
    // kinds that have any.
    std::string summary(const int counts[kKinds]) const {
        // Started from the first extent, not from the empty one, whose bounds a file's
        // coordinates may lie beyond.
        Rect2d all{};
        bool any = false;
        Rect2d r[kKinds];
        vLiLinesGetExtent(lines, &r[kLines]);
        vPoPointsGetExtent(points, &r[kPoints]);
        vTeTextsGetExtent(texts, &r[kTexts]);
        vYgPolygonsGetExtent(polygons, &r[kPolygons]);
        vTrNetsGetExtent(nets, &r[kNets]);
        vPtCloudsGetExtent(clouds, &r[kClouds]);
        int total = 0;
        for (int k = 0; k < kKinds; ++k) {
            total += counts[k];
            if (!counts[k] || r[k].xmin > r[k].xmax || r[k].ymin > r[k].ymax) continue;
            all.xmin = any ? std::min(all.xmin, r[k].xmin) : r[k].xmin;
            all.ymin = any ? std::min(all.ymin, r[k].ymin) : r[k].ymin;
            all.xmax = any ? std::max(all.xmax, r[k].xmax) : r[k].xmax;
            all.ymax = any ? std::max(all.ymax, r[k].ymax) : r[k].ymax;
            any = true;
        }
        std::string text = std::to_string(total) + (total == 1 ? " object (" : " objects (");
        for (int k = 0; k < kKinds; ++k) {
            if (k > 0) text += ", ";
            text += std::to_string(counts[k]) + " " + kKindNames[k][counts[k] == 1 ? 0 : 1];
        }
        text += ")";
        if (any) {
            text += ", extent " + coordinate(all.xmin) + " " + coordinate(all.ymin) + " - " + coordinate(all.xmax) +
                    " " + coordinate(all.ymax);
        }
        return text;
    }

    // A coordinate with millimetres; one beyond any map's (a file's 1e308) in exponent
    // form rather than as hundreds of digits.
    static std::string coordinate(double v) {
        char text[64];
        snprintf(text, sizeof text, std::fabs(v) < 1e15 ? "%.3f" : "%.6g", v);
        return text;
    }
};

// ---- Settings folders ---------------------------------------------------------------

// The module's folder as the module finds it: a full path, "." and ".." steps resolved
// (links are not followed), so that plug-in ids come out as the module computes them.
std::string moduleDir() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&pCnvInit2), &info) && info.dli_fname) {
        std::error_code ec;
        const std::filesystem::path full = std::filesystem::absolute(info.dli_fname, ec);
        if (!ec) return full.lexically_normal().parent_path().string();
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
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded) {
            positional.push_back(arg);
            continue;
        }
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
        } else if (arg == "--no-viewer") {
            opt.noViewer = true;
        } else if (arg == "--") {
            optionsEnded = true;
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
    if (!opt.personalGiven) opt.personalDir = defaultPersonalDir();
    return 0;
}

// What a context says as it is made (of the definitions it loads) every context of the
// run says alike: each is shown once, whatever the callback the context gets next.
std::vector<std::string> g_creationSaid;

void onCreationMessage(const char *message) {
    const std::string text = message ? message : "";
    if (std::find(g_creationSaid.begin(), g_creationSaid.end(), text) != g_creationSaid.end()) return;
    g_creationSaid.push_back(text);
    g_progress.print(messageLine(text));
}

ConverterContext *newContext(const Options &opt, int exportFlag,
                             ErrorMsgCallback onMessage = onError) {
    ConverterContext *ctx = pCnvInit2(opt.personalDir.c_str(), opt.systemDir.c_str(),
                                      opt.commonDir.c_str(), opt.logFile.c_str(), exportFlag);
    if (!ctx) return nullptr;
    vCnvSetErrorMsgCallback(ctx, onCreationMessage);  // hands over what the creation kept
    vCnvSetErrorMsgCallback(ctx, onMessage);
    vCnvSetTickCallBack(ctx, onTick);
    return ctx;
}

// The display name of a format the context knows; "format N" otherwise.
std::string formatName(ConverterContext *ctx, int id) {
    char name[HV2CNV_FORMAT_NAME_SIZE];
    char ext[HV2CNV_FORMAT_EXT_SIZE];
    return boCnvGetFormatInfoById(ctx, name, ext, id) ? name : "format " + std::to_string(id);
}

// Chooses the format: the profile's (when named), then the id (when given), else by the
// file's extension. 0; else the exit status after saying why (2 for an id the module
// does not know, a usage mistake like an id that is no number).
int chooseFormat(ConverterContext *ctx, const std::string &profile, int id, const std::string &file,
                 const char *direction) {
    if (!profile.empty() && !boCnvSetProfile(ctx, profile.c_str())) {
        fprintf(stderr, "hv2conv: no %s profile named '%s'\n", direction, profile.c_str());
        return 1;
    }
    if (id >= 0) {
        if (!boCnvChooseFormatByID(ctx, id)) {
            fprintf(stderr, "hv2conv: format id %d is not known for %s\n", id, direction);
            return 2;
        }
    } else if (profile.empty() && !boCnvChooseFormatByExtension(ctx, file.c_str())) {
        fprintf(stderr, "hv2conv: no format for %s '%s' (give its id)\n", direction, file.c_str());
        return 1;
    }
    return 0;
}

// ---- What a format can do -------------------------------------------------------------

std::vector<std::string> g_probeMessages;
// While a format is probed, a box it shows (a format may tell a failure in a box) is no
// news to the user and stays unprinted.
bool g_probing = false;

void onProbeMessage(const char *message) {
    g_probeMessages.emplace_back(message ? message : "");
}

bool probeSaid(const char *prefix, const char *suffix = "") {
    for (const std::string &m : g_probeMessages) {
        const size_t p = strlen(prefix), s = strlen(suffix);
        if (m.size() >= p + s && m.compare(0, p, prefix) == 0 &&
            m.compare(m.size() - s, s, suffix) == 0)
            return true;
    }
    return false;
}

// Whether the context's current format reads, and writes. The interface has no call
// that says so, so the roads themselves are asked, with nothing opened, read or
// written (the context's error callback, restored after, is answered by the probe):
//  - reading without an open file fails at once; a format without a read entry fails
//    first with the core's "not supported" text;
//  - a write of an empty line collection without a registered line callback stops at
//    the callback check, which the core makes only after it found a write entry.
// A plug-in is known to a context only in the directions it serves.
bool isPlugin(int id) {
    return id >= CNVPL_FIRST_ID;
}

bool formatReads(ConverterContext *ctx, ErrorMsgCallback restore) {
    const int id = iCnvGetCurrentFormatID(ctx);
    if (isPlugin(id)) return formatName(ctx, id) != "format " + std::to_string(id);
    g_probeMessages.clear();
    vCnvSetErrorMsgCallback(ctx, onProbeMessage);
    g_probing = true;
    boCnvFileReadData(ctx);
    g_probing = false;
    boCnvFileClearData(ctx);
    vCnvSetErrorMsgCallback(ctx, restore);
    return !probeSaid("Reading format ", " not supported");
}

// Call before the write-attribute callbacks are registered.
bool formatWrites(ConverterContext *ctx, ErrorMsgCallback restore) {
    const int id = iCnvGetCurrentFormatID(ctx);
    if (isPlugin(id)) return formatName(ctx, id) != "format " + std::to_string(id);
    LiLines *empty = LiLinesCreate(0, 0);
    g_probeMessages.clear();
    vCnvSetErrorMsgCallback(ctx, onProbeMessage);
    boCnvFileWriteData3(ctx, empty, nullptr, nullptr, nullptr, nullptr, nullptr);
    vCnvSetErrorMsgCallback(ctx, restore);
    vLiLinesDelete(empty);
    return probeSaid("ERROR: Programmer did a booboo.\nMissing callback for lines");
}

// For an output whose extension chose a format that does not write (.dxf chooses the
// drawing reader's row): "<format> writes .<ext>: give --to <id>; ", naming the first
// format of that extension that writes, or "" when none does. The writing context is
// left with a format of no write entry, as it was found.
std::string writerOfExtension(ConverterContext *ctx, const std::string &file) {
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos || file.find('/', dot) != std::string::npos) return "";
    const std::string ext = file.substr(dot + 1);
    const int chosen = iCnvGetCurrentFormatID(ctx);
    std::string found;
    for (int id = 1; id < CNVPL_FIRST_ID && found.empty(); ++id) {
        char name[HV2CNV_FORMAT_NAME_SIZE];
        char exts[HV2CNV_FORMAT_EXT_SIZE];
        if (id == chosen || !boCnvGetFormatInfoById(ctx, name, exts, id)) continue;
        bool listed = false;
        const std::string list = exts;
        for (size_t at = 0, end = 0; end != std::string::npos && !listed; at = end + 1) {
            end = list.find(';', at);
            listed = strcasecmp(list.substr(at, end - at).c_str(), ext.c_str()) == 0;
        }
        if (listed && boCnvChooseFormatByID(ctx, id) && formatWrites(ctx, onError)) {
            found = std::string(name) + " writes ." + ext + ": give --to " + std::to_string(id) + "; ";
        }
    }
    boCnvChooseFormatByID(ctx, chosen);
    return found;
}

// ---- Format list ----------------------------------------------------------------------

// The plug-in files beside the module, in the module's order (by name), each with the
// id the module gives it (computed from its full path as cnvplugin.h says).
struct PluginFile {
    std::string name;
    int id;
};

std::vector<PluginFile> pluginFiles() {
    const std::string dir = moduleDir();
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(ec) && fnmatch("cnvpl_*.so", name.c_str(), 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::vector<PluginFile> files;
    for (const std::string &name : names) files.push_back({name, cnvpl_plugin_id((dir + "/" + name).c_str())});
    return files;
}

int listFormats(const Options &opt) {
    ConverterContext *reader = newContext(opt, 0, onProbeMessage);
    ConverterContext *writer = newContext(opt, 1, onProbeMessage);
    if (!reader || !writer) {
        pCnvFree(reader);
        pCnvFree(writer);
        fprintf(stderr, "hv2conv: cannot create a conversion context\n");
        return 1;
    }
    printf("%-10s %-26s %-14s %-5s %s\n", "id", "name", "extensions", "read", "write");
    // Prints the format's row; false when the module has no such format.
    auto row = [&](int id) {
        char name[HV2CNV_FORMAT_NAME_SIZE];
        char ext[HV2CNV_FORMAT_EXT_SIZE];
        // An export-only plug-in is known to writing contexts only.
        if (!boCnvGetFormatInfoById(reader, name, ext, id) &&
            !boCnvGetFormatInfoById(writer, name, ext, id))
            return false;
        const bool reads = boCnvChooseFormatByID(reader, id) && formatReads(reader, onProbeMessage);
        const bool writes = boCnvChooseFormatByID(writer, id) && formatWrites(writer, onProbeMessage);
        if (!reads && !writes) return false;
        printf("%-10d %-26s %-14s %-5s %s\n", id, name, ext, reads ? "yes" : "no",
               writes ? "yes" : "no");
        return true;
    };
    // Built-in formats and user formats have ids below the plug-ins'.
    for (int id = 1; id < CNVPL_FIRST_ID; ++id) row(id);
    // Plug-ins: the module loads the first of the plug-ins that share an id only.
    std::vector<PluginFile> listed;
    for (const PluginFile &file : pluginFiles()) {
        const auto owner = std::find_if(listed.begin(), listed.end(),
                                        [&](const PluginFile &l) { return l.id == file.id; });
        if (owner != listed.end()) {
            fprintf(stderr, "hv2conv: plug-in %s is not reachable: its id %d is the id of %s\n",
                    file.name.c_str(), file.id, owner->name.c_str());
        } else if (row(file.id)) {
            listed.push_back(file);
        }
    }
    pCnvFree(reader);
    pCnvFree(writer);
    return 0;
}

// ---- Conversion -----------------------------------------------------------------------

// Reads one input into model: 0, or the exit status after saying why.
int readInput(const Options &opt, const std::string &in, Model &model) {
    ConverterContext *reader = newContext(opt, 0);
    if (!reader) {
        fprintf(stderr, "hv2conv: cannot create a conversion context\n");
        return 1;
    }
    for (const auto &[key, value] : opt.env) vCnvSetEnv(reader, key.c_str(), value.c_str());
    if (const int chosen = chooseFormat(reader, opt.importProfile, opt.fromId, in, "reading")) {
        pCnvFree(reader);
        fprintf(stderr, "hv2conv: nothing was written\n");
        return chosen;
    }
    model.format = formatName(reader, iCnvGetCurrentFormatID(reader));
    if (!formatReads(reader, onError)) {
        pCnvFree(reader);
        fprintf(stderr, "hv2conv: %s: reading is not available; nothing was written\n", model.format.c_str());
        return 1;
    }
    // The collections become this program's own when fetched.
    vCnvSetEnv(reader, "APPDATA_DIRECT", "1");
    g_said.clear();
    g_progress.start("reading", in, 0);
    // An open that fails says why itself (a missing cross-reference table is no fault of
    // the input); a read that fails is the input's.
    const bool opened = boCnvFileOpen(reader, in.c_str(), "", 0);
    bool ok = opened;
    if (opened) {
        ok = boCnvFileReadData(reader);
        boCnvFileClose(reader);
    }
    g_progress.stop();
    printBox();
    model.said = !g_said.empty();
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
    if (!opened) {
        fprintf(stderr, "hv2conv: nothing was written\n");
    } else if (!ok) {
        fprintf(stderr, "hv2conv: reading '%s' failed; nothing was written\n", in.c_str());
    }
    return ok ? 0 : 1;
}

// The number of objects of each kind the writes of writer have written so far, as the
// module counts them.
void writtenSoFar(ConverterContext *writer, int out[kKinds]) {
    for (int k = 0; k < kKinds; ++k) out[k] = std::max(0, iCnvGetWrittenObjectCount(writer, k));
}

// A write the module refused because a file of it would have replaced an input (a file
// its format names after the output): 0, or 2 after saying so.
int refusedInput(ConverterContext *writer, const Options &opt) {
    const char *input = sCnvGetRefusedFile(writer);
    if (!input) return 0;
    fprintf(stderr, "hv2conv: writing '%s' would replace the input '%s'; give another output file\n",
            opt.out.c_str(), input);
    return 2;
}

// An output that is one of the inputs (the same file, by any path or link) would be
// replaced by what was read of it: refused. 0, or 2 after saying so.
int refuseInputAsOutput(const Options &opt) {
    struct stat out {};
    if (stat(opt.out.c_str(), &out) != 0) return 0;
    for (const std::string &in : opt.in) {
        struct stat st {};
        if (stat(in.c_str(), &st) == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino) {
            fprintf(stderr, "hv2conv: the output '%s' is the input '%s'; give another output file\n",
                    opt.out.c_str(), in.c_str());
            return 2;
        }
    }
    return 0;
}

int convert(const Options &opt) {
    if (const int refused = refuseInputAsOutput(opt)) return refused;
    // The default personal folder is made for the settings a conversion keeps there.
    if (!opt.personalGiven && !opt.personalDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(opt.personalDir, ec);
    }
    std::vector<std::unique_ptr<Model>> models;
    for (const std::string &in : opt.in) {
        models.push_back(std::make_unique<Model>());
        if (const int failed = readInput(opt, in, *models.back())) return failed;
    }
    // Nothing read. A read that said nothing found a file of its format without objects
    // (an empty one, or one with a header only): the input is empty. A read that said
    // something (the reader found no rows of its format, or left out what it held) did
    // not take the file as it is. Nothing is written either way: an empty output says
    // nothing, and some formats cannot even read their own empty file back.
    int total = 0;
    for (size_t i = 0; i < models.size(); ++i) {
        total += models[i]->total();
        if (models[i]->total() > 0 || !models[i]->said) continue;
        fprintf(stderr, "hv2conv: '%s' holds no objects that can be written; '%s' was not written\n",
                opt.in[i].c_str(), opt.out.c_str());
        return 1;
    }
    if (total == 0) {
        if (models.size() == 1) {
            printf("hv2conv: '%s' holds no objects; '%s' was not written\n", opt.in[0].c_str(), opt.out.c_str());
        } else {
            printf("hv2conv: the inputs hold no objects; '%s' was not written\n", opt.out.c_str());
        }
        return 0;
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
    if (opt.noViewer) vCnvSetEnv(writer, "OPEN_WRITTEN_FILE", "0");
    // A signal that comes while the files are put in place waits until the summary says
    // what was written: the conversion then ends as what it is, a success.
    vCnvSetEnv(writer, "HOLD_SIGNALS", "1");
    // No file the writer makes, by whatever name its format derives, replaces an input.
    for (const std::string &in : opt.in) boCnvKeepFile(writer, in.c_str());
    if (const int chosen = chooseFormat(writer, opt.exportProfile, opt.toId, opt.out, "writing")) {
        pCnvFree(writer);
        fprintf(stderr, "hv2conv: nothing was written\n");
        return chosen;
    }
    const std::string outFormat = formatName(writer, iCnvGetCurrentFormatID(writer));
    if (!formatWrites(writer, onError)) {
        const std::string other = opt.toId < 0 && opt.exportProfile.empty() ? writerOfExtension(writer, opt.out) : "";
        pCnvFree(writer);
        fprintf(stderr, "hv2conv: %s: writing is not available; %snothing was written\n", outFormat.c_str(),
                other.c_str());
        return 1;
    }
    vCnvSetWriteLineAttrCallBack(writer, lineAttrs);
    vCnvSetWritePointAttrCallBack(writer, pointAttrs);
    vCnvSetWriteTextAttrCallBack(writer, textAttrs);
    vCnvSetWritePolygonAttrCallBack(writer, polygonAttrs);
    vCnvSetWriteTrNetAttrCallBack(writer, netAttrs);
    vCnvSetWritePtCloudAttrCallBack(writer, cloudAttrs);
    if (models.size() > 1 && !boCnvFormatHandlesMultiLayersExport(writer)) {
        pCnvFree(writer);
        fprintf(stderr, "hv2conv: the format of '%s' holds one layer; give one input\n", opt.out.c_str());
        return 2;
    }
    g_said.clear();
    g_progress.start("writing", opt.out, total);
    if (!boCnvFileOpen(writer, opt.out.c_str(), opt.mode.c_str(), 0)) {
        g_progress.stop();
        printBox();
        const int refused = refusedInput(writer, opt);
        pCnvFree(writer);
        if (refused) return refused;
        fprintf(stderr, "hv2conv: '%s' could not be opened for writing; nothing was written\n", opt.out.c_str());
        return 1;
    }
    // A file of layers is written with the extent of all of them known from the start.
    if (models.size() > 1) {
        for (const auto &m : models) {
            vCnvFileExpandWriteExtent3(writer, m->lines, m->points, m->texts, m->polygons, m->nets, m->clouds);
        }
    }
    // The objects the writer asked for while each input was written (the last one also
    // gets what a writer asks for at its close).
    std::vector<std::array<int, kKinds>> written(models.size());
    int wrote = 1;
    for (size_t i = 0; i < models.size() && wrote; ++i) {
        const Model &m = *models[i];
        int before[kKinds];
        writtenSoFar(writer, before);
        if (models.size() > 1) vCnvMultiLayersExportSetWrittenLayersCount(writer, static_cast<int>(i));
        wrote = boCnvFileWriteData3(writer, m.lines, m.points, m.texts, m.polygons, m.nets, m.clouds);
        if (i + 1 < models.size()) {
            writtenSoFar(writer, written[i].data());
            for (int k = 0; k < kKinds; ++k) written[i][k] -= before[k];
        }
    }
    const int closed = boCnvFileClose(writer);
    g_progress.stop();
    printBox();
    // The files the close put in place: a format of file sets names its own.
    std::vector<std::string> files;
    for (int i = 0; const char *file = sCnvGetWrittenFile(writer, i); ++i) files.emplace_back(file);
    writtenSoFar(writer, written.back().data());
    const int refused = refusedInput(writer, opt);
    pCnvFree(writer);
    for (size_t i = 0; i + 1 < models.size(); ++i) {
        for (int k = 0; k < kKinds; ++k) written.back()[k] -= written[i][k];
    }
    if (refused) return refused;
    if (!wrote || !closed) {
        fprintf(stderr, "hv2conv: writing '%s' failed; nothing was written (a file there before is as it was)\n",
                opt.out.c_str());
        return 1;
    }
    // What the output could not hold the module said itself (its message of the write
    // counts every object it was handed and did not write).
    std::string target = opt.out;
    if (!files.empty() && !(files.size() == 1 && files[0] == opt.out)) {
        target.clear();
        for (const std::string &f : files) target += (target.empty() ? "" : ", ") + f;
    }
    for (size_t i = 0; i < models.size(); ++i) {
        printf("hv2conv: %s -> %s: %s\n", opt.in[i].c_str(), target.c_str(),
               models[i]->summary(written[i].data()).c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    Options opt;
    const int parsed = parseArgs(argc, argv, opt);
    if (parsed == 3) return 0;
    if (parsed) return parsed;
    g_progress.enable(isatty(STDERR_FILENO));
    struct sigaction action {};
    action.sa_handler = onTerminatingSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    // This program is the user at the desktop: the module's message boxes are printed and
    // answered with their default button, and any dialog is accepted as it opens.
    win::onMessageBox([](const win::MessageBoxRecord &box) {
        if (!g_probing) onBox(box.text);
        return win::defaultMessageBoxAnswer(box.style);
    });
    win::setDefaultDialogHandler([](win::Dialog &dialog) { dialog.ok(); });
    return opt.listFormats ? listFormats(opt) : convert(opt);
}
