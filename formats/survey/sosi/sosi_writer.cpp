// Host objects -> SOSI file: the head, the groups of lines, surfaces, points and texts,
// and the layers that later write calls append to the same file.
#include "formats/survey/sosi/sosi_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "base/codepage.h"
#include "base/cscode.h"
#include "base/geom/geom.h"
#include "base/geom/host/neighbours.h"
#include "base/log.h"
#include "base/num.h"
#include "base/str.h"
#include "base/timestamp.h"
#include "core/guard.h"
#include "core/ledger.h"
#include "core/roads.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/sosi/sosi.h"
#include "formats/survey/sosi/sosi_options.h"
#include "platform/hlvlib/hlvlib.h"

namespace {

constexpr const char *kFormat = "SOSI";
constexpr const char *kSection = "Cnv_Sosi";

// What a write could not give as the host gave it.
constexpr CnvLossKind kLineUnwritable{"line not written: a coordinate, radius or clothoid value the file cannot hold",
                                      "lines not written: a coordinate, radius or clothoid value the file cannot hold",
                                      kKindLine};
constexpr CnvLossKind kPolygonUnwritable{
    "polygon not written: a coordinate, radius or clothoid value the file cannot hold",
    "polygons not written: a coordinate, radius or clothoid value the file cannot hold", kKindPolygon};
constexpr CnvLossKind kPointUnwritable{"point not written: a coordinate the file cannot hold",
                                       "points not written: a coordinate the file cannot hold", kKindPoint};
constexpr CnvLossKind kTextUnwritable{"text not written: a coordinate the file cannot hold",
                                      "texts not written: a coordinate the file cannot hold", kKindText};
constexpr CnvLossKind kLineEmpty{"line without vertices, not written", "lines without vertices, not written",
                                 kKindLine};
constexpr CnvLossKind kRotationLost{"rotation that is not a finite number, written without it",
                                    "rotations that are not finite numbers, written without them"};
constexpr CnvLossKind kLineSplit{"line written as several curves (at its arcs, clothoids, parts or break points)",
                                 "lines written as several curves each (at their arcs, clothoids, parts or break "
                                 "points)"};

// The largest file number written: our reader (and a 64-bit one) takes every whole
// number below it back.
constexpr double kFileNumberMax = 9.2e18;
// Room for a reserved area line: the keyword, two numbers of up to 11 characters and
// a tail of at least " " and nine "!".
constexpr size_t kAreaNumbersRoom = 11 + 1 + 11 + 1 + 9;

bool isOldVersion(int version) {
    return version == 0 || version == 1 || version == kSosiVersionUnknown;
}

std::string toFileText(const SosiWriterState &st, const std::string &ansi) {
    return st.exportUtf8 ? strCpToUtf8(CodePage::Ansi, ansi) : ansi;
}

// A double as an int32 of the head: NaN 0, beyond the range its limit.
int32_t clampInt32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

bool extentIsEmpty(const Rect2d &r) {
    return !(r.xmin <= r.xmax && r.ymin <= r.ymax);
}

// The unit as text that reads back to the same value: "%.4f" when that does, else as
// many decimals as it takes.
std::string unitText(double unit) {
    for (int decimals = 4; decimals <= 40; ++decimals) {
        const char *text = sNumDblToStr(unit, decimals);
        std::string_view view(text);
        double back = 0;
        if (boSurveyScanDbl(view, &back) && back == unit) return text;
    }
    std::string text;
    vSurveyAppendF(text, "%.17g", unit);
    return text;
}

// A coordinate-system name as compared: without blanks and dots ("EUREF89 UTM 32",
// "EUREF89 UTM32", "WGS84 Geogr").
std::string nameKey(const char *name) {
    std::string key;
    for (const char *p = name; *p; ++p) {
        if (*p != ' ' && *p != '\t' && *p != '.') key += *p;
    }
    return key;
}

// The code of a coordinate-system name: a name of the code table exactly, else a name
// of the table or of the options dialog's list ("EUREF89 UTM 32") without regard to
// case, blanks and dots; 0 when none.
int32_t iSosiCoordSysByName(const char *name) {
    if (const int32_t code = iCoordSysCodeByName(name)) return code;
    const std::string key = nameKey(name);
    if (key.empty()) return 0;
    for (const CoordSysRow *row = CoordSysTable; row->name; ++row) {
        if (iStrCmpNoCase(nameKey(row->name).c_str(), key.c_str()) == 0) return row->code;
    }
    for (const SosiCodeName &row : kSosiCoordSystems) {
        if (iStrCmpNoCase(nameKey(row.name).c_str(), key.c_str()) == 0) return row.code;
    }
    return 0;
}

// The version code of a "SOSI.EXPORTVER" number.
int versionFromNumber(double v) {
    if (v < 3.4) return 0;
    if (v < 4.0) return 1;
    if (v < 4.2) return 2;
    if (v < 4.3) return 3;
    if (v == 8.1) return 81;
    if (v < 4.5) return 4;
    if (v < 5.0) return 5;
    return 50;
}

int versionFromCode(int code) {
    switch (code) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 50:
    case 81:
        return code;
    default:
        return kSosiVersionUnknown;
    }
}

struct VersionRow {
    int code;
    const char *charset;
    const char *version;
    const char *themeFile;
    bool useObjType;  // object types are written (8.1 writes the NVDB one instead)
    // A version of theme codes: an object without a code gets the one the table gives
    // its object type, and point information on line vertices carries PTEMA. (Every
    // version writes the codes an object carries.)
    bool writeTema;
};

const VersionRow kVersions[] = {
    {0, "..TEGNSETT ANSI", "..SOSI-VERSJON 3.0", "sosi_otypes.cfg", false, true},
    {1, "..TEGNSETT ANSI", "..SOSI-VERSJON 3.4", "sosi_otypes.cfg", true, true},
    {2, "..TEGNSETT ISO8859-1", "..SOSI-VERSJON 4.0", "sosi_otypes_v4.cfg", true, false},
    {3, "..TEGNSETT ISO8859-1", "..SOSI-VERSJON 4.2", "sosi_otypes_v4.cfg", true, false},
    {4, "..TEGNSETT ISO8859-1", "..SOSI-VERSJON 4.3", "sosi_otypes_v4.cfg", true, false},
    {5, "..TEGNSETT ISO8859-1", "..SOSI-VERSJON 4.5", "sosi_otypes_v4.cfg", true, false},
    {50, "..TEGNSETT ISO8859-1", "..SOSI-VERSJON 5.0", "sosi_otypes_v4.cfg", true, false},
    {81, "..TEGNSETT ISO8859-1", "..SOSI-VERSJON 8.1", "sosi_otypes_v4.cfg", false, true},
};
const VersionRow kUnknownVersion{kSosiVersionUnknown, nullptr, nullptr, nullptr, false, true};

const VersionRow &versionRow(int code) {
    for (const VersionRow &row : kVersions) {
        if (row.code == code) return row;
    }
    return kUnknownVersion;
}

// The writer's settings: a non-empty environment key wins over the ini key.
class Settings {
public:
    explicit Settings(ConverterContext *ctx) : ctx_(ctx) {
        ini_ = pHlvInifOpen(ctx->settingsIniPath, 0);
        if (ini_ && !boHlvInifSetSection(ini_, kSection)) {
            vHlvInifClose(ini_);
            ini_ = nullptr;
        }
    }
    ~Settings() { vHlvInifClose(ini_); }
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    const char *env(const char *key) const {
        const char *v = key ? sCnvGetEnvValue(ctx_, key) : nullptr;
        return v && *v ? v : nullptr;
    }
    // 1 and the ini value, else 0 and def.
    bool iniText(const char *key, std::string *out, const char *def = "") const {
        static thread_local char buffer[kAttrValueSize];
        const bool found = ini_ && boHlvInifGetEntry(ini_, key, def, buffer, sizeof buffer);
        *out = found ? buffer : def;
        return found;
    }
    std::string text(const char *key, const char *envKey, const char *def = "") const {
        if (const char *v = env(envKey)) return v;
        std::string out;
        iniText(key, &out, def);
        return out;
    }
    int integer(const char *key, const char *envKey, int def) const {
        if (const char *v = env(envKey)) return iSurveyAtoi(v);
        return ini_ ? iHlvInifGetInt(ini_, key, def) : def;
    }

private:
    ConverterContext *ctx_;
    Inif *ini_ = nullptr;
};

// Places of lines for the surface references: each line by the centre of its extent in
// a grid, so the lines near a polygon are found without a walk over all of them.
class LineIndex {
public:
    void setCell(double cell) { cell_ = cell > 0 && std::isfinite(cell) ? cell : 1.0; }
    double cell() const { return cell_; }

    void add(LiLine *line) {
        Rect2d r{};
        vLiLineGetExtent(line, &r);
        const size_t order = order_++;
        if (extentIsEmpty(r) || !std::isfinite(r.xmin) || !std::isfinite(r.ymin) || !std::isfinite(r.xmax) ||
            !std::isfinite(r.ymax))
            return;
        items_.push_back({line, order});
        cells_[key(cellOf((r.xmin + r.xmax) / 2), cellOf((r.ymin + r.ymax) / 2))].push_back(items_.size() - 1);
    }

    // The lines whose centre lies in r, in the order they were added.
    std::vector<LiLine *> near(const Rect2d &r) const {
        std::vector<const Item *> found;
        if (!extentIsEmpty(r)) {
            const int64_t x0 = cellOf(r.xmin), x1 = cellOf(r.xmax), y0 = cellOf(r.ymin), y1 = cellOf(r.ymax);
            const double cells = (static_cast<double>(x1) - x0 + 1) * (static_cast<double>(y1) - y0 + 1);
            if (cells > static_cast<double>(items_.size())) {
                for (const Item &item : items_) found.push_back(&item);
            } else {
                for (int64_t x = x0; x <= x1; ++x) {
                    for (int64_t y = y0; y <= y1; ++y) {
                        const auto it = cells_.find(key(x, y));
                        if (it == cells_.end()) continue;
                        for (size_t i : it->second) found.push_back(&items_[i]);
                    }
                }
            }
        }
        std::sort(found.begin(), found.end(), [](const Item *a, const Item *b) { return a->order < b->order; });
        std::vector<LiLine *> out;
        out.reserve(found.size());
        for (const Item *item : found) out.push_back(item->line);
        return out;
    }

private:
    struct Item {
        LiLine *line;
        size_t order;
    };
    int64_t cellOf(double v) const {
        const double c = std::floor(v / cell_);
        return static_cast<int64_t>(std::clamp(c, -1e15, 1e15));
    }
    static uint64_t key(int64_t x, int64_t y) {
        return static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y);
    }
    double cell_ = 1.0;
    size_t order_ = 0;
    std::vector<Item> items_;
    std::unordered_map<uint64_t, std::vector<size_t>> cells_;
};

// The private lines made for boundary stretches that no line covers.
struct LinesDeleter {
    void operator()(LiLines *lines) const { vLiLinesDelete(lines); }
};
struct NeighboursDeleter {
    void operator()(LineNeighbours *set) const { vLineNeighboursFree(set); }
};
using NeighboursPtr = std::unique_ptr<LineNeighbours, NeighboursDeleter>;

// A vertex as the file holds it: rounded file units, the height when it has one.
struct FileVertex {
    double x;
    double y;
    double z;
    bool has3d;
};

class Writer {
public:
    Writer(ConverterContext *ctx, SosiWriterState &st) : ctx_(ctx), st_(st) {}

    // Triangle nets and point clouds have no form in the file: the road says them as
    // handed and not written.
    int run(LiLines *lines, PoPoints *points, TeTexts *texts, YgPolygons *polygons, TrNets *, PtClouds *) {
        if (st_.failed) return 0;
        const bool first = st_.layers == 0;
        Settings settings(ctx_);
        st_.combined = lines && static_cast<void *>(lines) == static_cast<void *>(polygons);
        if (first && !firstLayerSettings(settings)) return 0;
        const VersionRow &row = versionRow(st_.version);
        const char *nvdb = settings.env("SOSI.NVDB_HANDLING");
        st_.nvdb = nvdb && dSurveyAtof(nvdb) > 0;
        st_.useObjType = row.useObjType;
        st_.writeTema = row.writeTema;
        loadThemes(row);
        st_.lineResolve = settings.integer("lineresolv", "SOSI.LINERESOLVE", 0) != 0;
        const char *linePoints = settings.env("SOSI.USE_LINEPOINTATTRS");
        st_.linePointAttrs = linePoints && iSurveyAtoi(linePoints) > 0;
        if (st_.linePointAttrs) st_.combined = true;
        st_.kpMarks = false;
        if (st_.version >= 2) {
            st_.linePointAttrs = false;
            st_.kpMarks = true;
        }
        if (first) setOrigin(settings);
        Rect2d layer = ctx_->writeExtent;
        if (!extentIsEmpty(layer)) {
            vGeoRectGrow(&layer, 100 * st_.unit);
            if (extentIsEmpty(st_.area)) {
                st_.area = layer;
            } else {
                vGeoRectUnion(&st_.area, layer);
            }
        }
        if (st_.combined && polygons) {
            // A look ahead at the first polygon's attributes: the host is asked again
            // when the polygons are written, where the ledger counts what it declines.
            long declined = 0;
            for (YgPolygon *y = YgPolygonsGetFirst(polygons); y; y = YgPolygonsGetNext(polygons, y), ++declined) {
                if (iCnvCallWritePolygonAttr(ctx_, polygons, y)) break;
            }
            cnvLedger(ctx_).undecline(kKindPolygon, declined);
        }
        if (first) {
            writeHead(settings, row);
        } else {
            continueAfterLastLayer();
        }
        vSosiFillGroupDefs(st_);
        st_.nodes.clear();
        st_.nodes.reserve(static_cast<size_t>(2 * iLiLinesGetCount(lines) + 2 * iYgPolygonsGetCount(polygons) + 100));
        lineRefs_.clear();
        const bool polygonsResolved = st_.lineResolve && lines;
        // One collection of lines and polygons is counted once: its objects are lines
        // or polygons by the host's callbacks, never both.
        if (points && (lines || polygons)) {
            countNodes(points, lines, polygonsResolved || (st_.combined && lines == polygons) ? nullptr : polygons);
        }
        writeLines(lines);
        if (polygonsResolved) {
            writeResolvedPolygons(lines, polygons);
        } else {
            writePolygons(polygons);
        }
        writePoints(points);
        writeTexts(texts);
        st_.endPos = tell();
        iSosiPutLine(st_, ".SLUTT");
        if (!first) {
            patchLine(st_.minLine, areaLine("...MIN-N\xD8", false));
            patchLine(st_.maxLine, areaLine("...MAX-N\xD8", true));
        }
        if (st_.level == 1 && iAttrListCount(ctx_->objectAttrs) > 0) st_.level = 2;
        patchLine(st_.levelLine, levelText());
        vSosiThemeTableFree(st_.themes);
        st_.themes = nullptr;
        st_.nodes.clear();
        lineRefs_.clear();
        ++st_.layers;
        // A failed write is said by the road ("ERROR: Failed to write").
        if (!boSurveyWriteDone(st_.file)) st_.failed = true;
        return st_.failed ? 0 : 1;
    }

private:
    // ---- Settings and head -----------------------------------------------------------

    bool firstLayerSettings(const Settings &settings) {
        if (const char *v = settings.env("SOSI.EXPORTVER")) {
            st_.version = versionFromNumber(dSurveyAtof(v));
        } else {
            st_.version = versionFromCode(settings.integer("use_otype", nullptr, 0));
        }
        st_.exportOnlyXy = settings.integer("export_only_xy", "SOSI.EXPORT2DONLY", 0) != 0;
        st_.exportUtf8 = settings.integer("export_utf8", "SOSI.EXPORTUTF8", 0) != 0;
        const std::string unit = settings.text("enhet", "SOSI.ENHET", "0.001");
        std::string_view view(unit);
        double value = 0;
        // A unit the file cannot use refuses the file before anything is written.
        if (!boSurveyScanDbl(view, &value) || !boSurveyIsBlank(view) || !(value > 0) || !std::isfinite(value)) {
            vCnvReportErrorF(ctx_, "%s: the unit (ENHET) '%s' is not a number above 0; %s is not written", kFormat,
                             strSosiOneLine(unit.c_str()).c_str(), st_.path.c_str());
            return false;
        }
        st_.unit = value;
        st_.level = 1;
        st_.productSpec.clear();
        if (st_.version >= 2 && st_.version <= 80) {
            const char *key = settings.env("SOSI.PRODUCTSPEC");
            if (key || settings.integer("productSpec_Active", nullptr, 0) != 0) {
                if (key) st_.productSpec = productSpecOf(key);
                if (st_.productSpec.empty()) settings.iniText("productSpec_Innhold", &st_.productSpec);
                st_.productSpec = strSosiOneLine(st_.productSpec.c_str());
            }
        }
        return true;
    }

    std::string productSpecOf(const char *key) {
        const char *section = sSosiProductSpecSection(st_.version);
        if (!*section) return "";
        const char *path = sCnvFindLocationFile(ctx_, "sosi_produktspec.ini", nullptr);
        if (!path) return "";
        const std::string file = path;
        Inif *ini = pHlvInifOpen(file.c_str(), 0);
        if (!ini) return "";
        static thread_local char buffer[kAttrValueSize];
        std::string text;
        if (boHlvInifGetStr(ini, section, key, "", buffer, sizeof buffer)) text = buffer;
        vHlvInifClose(ini);
        return text;
    }

    void loadThemes(const VersionRow &row) {
        st_.themes = nullptr;
        if (!row.themeFile) return;
        if (!ctx_->systemDir[0] || !ctx_->personalDir[0]) {
            if (ctx_->logOn) iLogPrintf("%s", ctx_->personalDir[0] ? "SOSI: SysPath not set !" : "SOSI: WorkPath not set !");
            return;
        }
        const char *found = sCnvFindLocationFile(ctx_, row.themeFile, nullptr);
        if (!found) {
            if (ctx_->logOn) {
                iLogPrintf("SOSI: no object-type table %s in the personal, common or system folder: objects are "
                           "written with the object types and theme codes they carry, none is looked up",
                           row.themeFile);
            }
            return;
        }
        const std::string path = found;
        st_.themes = pSosiThemeTableLoad(path.c_str());
        if (!st_.themes && ctx_->logOn) {
            iLogPrintf("SOSI: the object-type table %s could not be read: objects are written with the object types "
                       "and theme codes they carry, none is looked up",
                       path.c_str());
        }
    }

    void setOrigin(const Settings &settings) {
        const Rect2d &e = ctx_->writeExtent;
        if (settings.integer("nullorigo", "SOSI.NULLORIGO", 0) != 0 || extentIsEmpty(e)) {
            st_.origoEast = st_.origoNorth = 0;
        } else {
            st_.origoEast = clampInt32(e.xmin);
            st_.origoNorth = clampInt32(e.ymin);
        }
        vGeoRectSetEmpty(&st_.area);
    }

    void writeHead(const Settings &settings, const VersionRow &row) {
        iSosiPutLine(st_, ".HODE");
        if (st_.exportUtf8) {
            iSosiPutLine(st_, "..TEGNSETT UTF-8");
        } else if (row.charset) {
            iSosiPutLine(st_, row.charset);
        }
        if (row.version) iSosiPutLine(st_, row.version);
        if (st_.version == 81) iSosiPutLine(st_, "..SOSINVDB-FORMAT-VERSJON 1.0");
        if (st_.nvdb) {
            if (const char *v = settings.env("SOSI.NVDB_VERSION")) {
                iSosiPutLine(st_, "..DATAKATALOGVERSJON " + strSosiOneLine(v));
            }
        }
        reserve(st_.levelLine, levelText(), 0);
        iSosiPutLine(st_, "..TRANSPAR");
        putf("...KOORDSYS %d", coordSys(settings));
        putf("...ORIGO-N\xD8 %d %d", st_.origoNorth, st_.origoEast);
        iSosiPutLine(st_, "...ENHET " + unitText(st_.unit));
        std::string datum = strSosiOneLine(settings.text("vert_datum", "SOSI.COSYSVER").c_str());
        datum = datum.substr(0, datum.find(':'));
        if (!datum.empty()) iSosiPutLine(st_, "...VERT-DATUM " + datum);
        iSosiPutLine(st_, "..OMR\xC5" "DE");
        const size_t room = toFileText(st_, "...MIN-N\xD8 ").size() + kAreaNumbersRoom;
        reserve(st_.minLine, areaLine("...MIN-N\xD8", false), room);
        reserve(st_.maxLine, areaLine("...MAX-N\xD8", true), room);
        if (!st_.productSpec.empty()) {
            if (st_.version > 4) {
                iSosiPutLine(st_, "..OBJEKTKATALOG  " + st_.productSpec);
            } else {
                iSosiPutLine(st_, "..INNHOLD");
                iSosiPutLine(st_, "...PRODUKTSPEK " + st_.productSpec);
            }
        }
        if (isOldVersion(st_.version)) {
            std::string text;
            if (settings.iniText("kommnr", &text) && !text.empty()) iSosiPutLine(st_, "..KOMM " + strSosiOneLine(text.c_str()));
            int year = 0, month = 0, day = 0;
            vTimeGetDate(&year, &month, &day);
            putf("..DATO %4.4d%2.2d%2.2d", year % 100 + 2000, month, day);
            std::string quality = "..KVALITET";
            for (const char *key : {"metode", "noyaktighet", "synbarhet"}) {
                settings.iniText(key, &text);
                text = strSosiOneLine(text.c_str());
                quality += " " + (text.empty() ? std::string("*") : text);
            }
            iSosiPutLine(st_, quality + " * *");
        }
        for (const auto &[key, keyword] : {std::pair{"eier", "..EIER "}, std::pair{"produsent", "..PRODUSENT "}}) {
            std::string text;
            settings.iniText(key, &text);
            text = strSosiOneLine(text.c_str());
            if (!text.empty()) iSosiPutLine(st_, keyword + strSosiQuote(ctx_, text));
        }
        listLines(settings, "merknad_", "!  ");
        listLines(settings, "headinfo_", "");
        st_.serial = 1;
    }

    // The coordinate system: the mode text's; else the one a reader found ("SOSI.COSYS"
    // of a SOSI, KFI or GeoCad input: the data's own); else 41 with undef_cosys, else a
    // saved coordsys, else 3. A mode text that names no system, and a geographic
    // system over coordinates that are no degrees, are said.
    int32_t coordSys(const Settings &settings) {
        const std::string mode = strSosiOneLine(st_.modeText.c_str());
        const bool modeGiven = mode.find_first_not_of(' ') != std::string::npos;
        int32_t code = modeGiven ? iSosiCoordSysByName(mode.c_str()) : 0;
        const char *source = nullptr;
        if (code == 0) {
            const bool undefined = settings.integer("undef_cosys", nullptr, 0) != 0;
            std::string saved;
            if ((code = readerCoordSys(settings)) != 0) {
                source = "the input's";
            } else if (undefined) {
                code = 41;
                source = "undefined, as the settings say";
            } else if (settings.iniText("coordsys", &saved) && (code = iSurveyAtoi(saved.c_str())) != 0) {
                source = "the settings'";
            } else {
                code = 3;
                source = "the default, NGO III";
            }
        }
        if (modeGiven && source) {
            cnvLedger(ctx_).note(strCnvMessage("the mode text '%s' names no coordinate system known here; KOORDSYS "
                                               "%d (%s) is written",
                                               mode.c_str(), static_cast<int>(code), sHlvPoGetText(source)));
        }
        const Rect2d &e = ctx_->writeExtent;
        const bool geographic = code == 50 || code == 72 || code == 84;
        if (geographic && !extentIsEmpty(e) &&
            !(std::fabs(e.xmin) <= 180 && std::fabs(e.xmax) <= 180 && std::fabs(e.ymin) <= 90 &&
              std::fabs(e.ymax) <= 90)) {
            cnvLedger(ctx_).note(strCnvMessage("KOORDSYS %d names degrees of latitude and longitude, but the "
                                               "coordinates are not degrees (east %.0f to %.0f): the system is "
                                               "written as a label, the coordinates are not transformed",
                                               static_cast<int>(code), e.xmin, e.xmax));
        }
        return code;
    }

    // The system a reader found; 0 when none or no whole number above 0.
    int32_t readerCoordSys(const Settings &settings) const {
        const char *found = settings.env("SOSI.COSYS");
        if (!found) return 0;
        std::string_view text(found);
        double code = 0;
        if (boSurveyScanDbl(text, &code) && boSurveyIsBlank(text) && code >= 1 && code <= INT32_MAX &&
            code == std::floor(code)) {
            return static_cast<int32_t>(code);
        }
        return 0;
    }

    void listLines(const Settings &settings, const char *prefix, const char *lead) {
        for (int i = 1;; ++i) {
            std::string text;
            if (!settings.iniText((prefix + std::to_string(i)).c_str(), &text)) return;
            iSosiPutLine(st_, lead + strSosiOneLine(text.c_str()));
        }
    }

    std::string levelText() const {
        std::string text;
        vSurveyAppendF(text, "..SOSI-NIV\xC5 %d", st_.level);
        return text;
    }

    // The area line of every layer so far (north first): the minimum rounded down, the
    // maximum up; 0 0 while no layer had an extent.
    std::string areaLine(const char *keyword, bool maximum) const {
        double north = 0, east = 0;
        if (!extentIsEmpty(st_.area)) {
            north = maximum ? std::ceil(st_.area.ymax) : std::floor(st_.area.ymin);
            east = maximum ? std::ceil(st_.area.xmax) : std::floor(st_.area.xmin);
        }
        std::string text;
        vSurveyAppendF(text, "%s %d %d", keyword, clampInt32(north), clampInt32(east));
        return text;
    }

    // Writes a line that a later layer patches: the text, a blank and "!" up to at least
    // minBytes (never fewer than 11 "!" for a level line, 20 for an area line).
    void reserve(SosiPatchLine &line, const std::string &text, size_t minBytes) {
        const std::string bytes = toFileText(st_, text);
        size_t bangs = minBytes ? 20 : 11;
        if (bytes.size() + 1 + bangs < minBytes) bangs = minBytes - bytes.size() - 1;
        line.pos = tell();
        line.length = bytes.size() + 1 + bangs;
        writeRaw(bytes + " " + std::string(bangs, '!') + "\r\n");
    }

    // Writes text over a reserved line, filled with " !!!" to its length; a text that
    // leaves no room for that is reported, never written over the next line.
    void patchLine(const SosiPatchLine &line, const std::string &text) {
        if (line.pos < 0 || !st_.file || st_.failed) return;
        const std::string bytes = toFileText(st_, text);
        if (bytes.size() + 2 > line.length) {
            cnvLedger(ctx_).note(strCnvMessage("the head line \"%s\" does not fit its room and is not updated",
                                               text.c_str()));
            return;
        }
        const std::string patch = bytes + " " + std::string(line.length - bytes.size() - 1, '!');
        if (fseeko(st_.file, line.pos, SEEK_SET) != 0) {
            st_.failed = true;
            return;
        }
        writeRaw(patch);
        if (fseeko(st_.file, 0, SEEK_END) != 0) st_.failed = true;
    }

    void continueAfterLastLayer() {
        if (!st_.file || fseeko(st_.file, st_.endPos, SEEK_SET) != 0) {
            st_.failed = true;
            return;
        }
        const std::string bangs(60, '!');
        iSosiPutLine(st_, bangs);
        iSosiPutLine(st_, "! Nytt datasett starter her");
        iSosiPutLine(st_, bangs);
    }

    off_t tell() const { return st_.file ? ftello(st_.file) : -1; }

    void writeRaw(const std::string &bytes) {
        if (!st_.file || fwrite(bytes.data(), 1, bytes.size(), st_.file) != bytes.size()) st_.failed = true;
    }

    void raiseLevel(int n) {
        if (st_.level < n) st_.level = n;
    }

    // One line of printf-style text in the C locale.
    template <class... Args>
    void putf(const char *format, Args... args) {
        std::string line;
        vSurveyAppendF(line, format, args...);
        iSosiPutLine(st_, line);
    }

    // ---- Coordinates -------------------------------------------------------------------

    double rounded(double v) const { return std::nearbyint(v) + 0.0; }

    Point3d toFile(const Point3d &world) const {
        Point3d file{};
        vSosiScaleToFile(st_.origoEast, st_.origoNorth, st_.unit, world, &file);
        return file;
    }

    static bool fitsFile(double fileValue) { return std::fabs(fileValue) < kFileNumberMax; }

    // The plane of a point the file can hold: finite, and whole file units that read
    // back (NaN fails both tests).
    bool planeIsFinite(const Point3d &world) const {
        const Point3d f = toFile(world);
        return std::isfinite(world.x) && std::isfinite(world.y) && fitsFile(f.x) && fitsFile(f.y);
    }

    // A world height that counts: above the missing value and finite (a height that is
    // no number is none, as the survey formats take it).
    bool heightCounts(double z) const { return z > kHv2grHeightLimit && std::isfinite(z / st_.unit); }
    // Such a height the file cannot hold in whole units.
    bool heightTooLarge(double z) const { return heightCounts(z) && !fitsFile(z / st_.unit); }

    FileVertex vertex(const Point3d &world, bool is3d) const {
        const Point3d f = toFile(world);
        FileVertex v{rounded(f.x), rounded(f.y), 0, false};
        if (is3d && heightCounts(world.z)) {
            v.z = rounded(world.z / st_.unit);
            v.has3d = true;
        }
        return v;
    }

    SosiNode *node(double x, double y) {
        const auto it = st_.nodes.find({x, y});
        return it == st_.nodes.end() ? nullptr : &it->second;
    }

    void countNode(const Point3d &world, int n) {
        const Point3d f = toFile(world);
        if (!std::isfinite(f.x) || !std::isfinite(f.y)) return;
        st_.nodes[{rounded(f.x), rounded(f.y)}].count += n;
    }

    // The coordinate lines of one group: "..N\xD8" or "..N\xD8H" before the first vertex,
    // again after a vertex that carries point information or a node mark, and whenever
    // the vertices change between 2D and 3D (so that a height lost part way never
    // leaves a two-number line under "..N\xD8H", which the readers would drop).
    class Coords {
    public:
        explicit Coords(Writer &w) : w_(w) {}
        // A vertex of a curve: point information of a point there (SOSI 3.x) and the
        // node mark.
        void curve(const FileVertex &v) {
            std::string rest;
            if (SosiNode *n = w_.node(v.x, v.y)) {
                if (w_.st_.linePointAttrs && !n->pointInfo.empty()) {
                    rest += n->pointInfo;
                    n->used = true;
                }
                if (n->count > 1) {
                    rest += "...KP 1";
                    w_.raiseLevel(3);
                }
            }
            put(v, " " + rest, !rest.empty());
        }
        // A point's vertex: the node mark with kpMarks.
        void point(const FileVertex &v, bool markable) {
            const SosiNode *n = markable && w_.st_.kpMarks ? w_.node(v.x, v.y) : nullptr;
            if (n && n->count > 1) {
                w_.raiseLevel(3);
                put(v, " ...KP 1", true);
            } else {
                put(v, "", false);
            }
        }

    private:
        void put(const FileVertex &v, const std::string &tail, bool marked) {
            const int dim = v.has3d ? 3 : 2;
            if (dim_ != dim) iSosiPutLine(w_.st_, v.has3d ? "..N\xD8H" : "..N\xD8");
            dim_ = marked ? 0 : dim;
            line_.clear();
            appendWhole(line_, v.y);
            line_ += ' ';
            appendWhole(line_, v.x);
            if (v.has3d) {
                line_ += ' ';
                appendWhole(line_, v.z);
            }
            line_ += tail;
            iSosiPutLine(w_.st_, line_);
        }
        // A rounded value as "%.0f" writes it; integers of 64 bits without the format.
        static void appendWhole(std::string &out, double v) {
            const int64_t whole = v > -9.2e18 && v < 9.2e18 ? static_cast<int64_t>(v) : 0;
            if (static_cast<double>(whole) != v || std::signbit(v) != (whole < 0)) {
                vSurveyAppendF(out, "%.0f", v);
                return;
            }
            char text[24];
            const auto end = std::to_chars(text, text + sizeof text, whole).ptr;
            out.append(text, end);
        }
        Writer &w_;
        int dim_ = 0;
        std::string line_;  // kept between vertices: no allocation per line
    };

    // ---- Attribute lines of the current object ----------------------------------------

    // The attribute lines are the same for every group of one object, so they are made
    // once per object and kind.
    void objectChanged(const char *kind, int32_t id) {
        attrsChanged();
        st_.place = std::string(kind) + " " + std::to_string(id);
        st_.objectCounted = false;
    }
    // The same object with other attributes (after its X-ref).
    void attrsChanged() {
        for (auto &k : attrsMade_) k[0] = k[1] = false;
    }

    const std::vector<std::string> &attrLines(int kind, bool objTypeOnly) {
        std::vector<std::string> &lines = attrs_[kind][objTypeOnly];
        if (!attrsMade_[kind][objTypeOnly]) {
            lines.clear();
            if (objTypeOnly) {
                vSosiWriteObjType(ctx_, st_, kind, lines);
            } else {
                vSosiWriteAttributes(ctx_, st_, kind, lines);
            }
            attrsMade_[kind][objTypeOnly] = true;
        }
        return lines;
    }

    // A new group: its first line, then the attribute lines (for a boundary piece only
    // its object type: in SOSI 5.0 "Flateavgrensning"). Its serial.
    int32_t groupHead(const char *keyword, int kind, bool boundary) {
        const int32_t serial = st_.serial;
        if (st_.serial < INT32_MAX) ++st_.serial;
        putf(".%s %d:", keyword, serial);
        if (boundary && st_.version == 50) {
            iSosiPutLine(st_, "..OBJTYPE Flateavgrensning");
        } else {
            for (const std::string &line : attrLines(kind, boundary)) iSosiPutLine(st_, line);
        }
        return serial;
    }

    // ---- Lines and boundaries ----------------------------------------------------------

    // What the walk of one host line needs besides its elements.
    struct LineJob {
        const LiLine *line;
        bool closed;
        bool is3d;
        bool boundary;
        std::vector<int32_t> *refs;
        bool wroteAny = false;
        int groups = 0;
    };

    std::vector<FileVertex> vertices(const LineJob &job, const std::vector<Point3d> &world) const {
        bool is3d = job.is3d && !st_.exportOnlyXy;
        if (is3d && st_.combined) {
            // Combined data keeps 0 for a vertex without height: a run of zeros is 2D.
            is3d = std::any_of(world.begin(), world.end(),
                               [this](const Point3d &p) { return p.z != 0 && heightCounts(p.z); });
        }
        std::vector<FileVertex> out;
        out.reserve(world.size());
        for (const Point3d &p : world) out.push_back(vertex(p, is3d));
        return out;
    }

    void addRef(LineJob &job, int32_t serial) {
        job.wroteAny = true;
        ++job.groups;
        if (job.refs) job.refs->push_back(serial);
    }

    void writeCurve(LineJob &job, const std::vector<Point3d> &world) {
        raiseLevel(2);
        const int32_t serial = groupHead(isOldVersion(st_.version) ? "LINJE" : "KURVE", kKindLine, job.boundary);
        Coords coords(*this);
        for (const FileVertex &v : vertices(job, world)) coords.curve(v);
        addRef(job, serial);
    }

    // A three-point arc through the file points: ".BUEP" when its sagitta is 2 file
    // units or more, else a straight two-point curve.
    void writeArc(LineJob &job, const Point3d &start, const Point3d &middle, const Point3d &end) {
        const Point3d fs = toFile(start), fm = toFile(middle), fe = toFile(end);
        Point2d centre{};
        double radius = 0, startAngle = 0, sweep = 0;
        const bool circle = std::isfinite(fm.x) && std::isfinite(fm.y) &&
                            boGeoArcFrom3Points({fs.x, fs.y}, {fm.x, fm.y}, {fe.x, fe.y}, &centre, &radius,
                                                &startAngle, &sweep);
        if (!circle || !(radius * (1 - std::cos(sweep / 2)) >= 2)) {
            writeCurve(job, {start, end});
            return;
        }
        raiseLevel(2);
        const int32_t serial = groupHead("BUEP", kKindLine, job.boundary);
        Coords coords(*this);
        for (const FileVertex &v : vertices(job, {start, middle, end})) coords.curve(v);
        addRef(job, serial);
    }

    void writeBue(LineJob &job, const LiElm *e, const Point3d &start, const Point3d &end) {
        double radius = 0;
        int large = 0;
        boLiElmGet2pArc(job.line, e, &radius, &large);
        raiseLevel(2);
        const int32_t serial = groupHead("BUE", kKindLine, job.boundary);
        std::string text;
        vSurveyAppendF(text, "..RADIUS %.3f", radius);
        iSosiPutLine(st_, text);
        if (large) iSosiPutLine(st_, "..STORBUE 1");
        Coords coords(*this);
        for (const FileVertex &v : vertices(job, {start, end})) coords.curve(v);
        addRef(job, serial);
    }

    void writeClothoid(LineJob &job, const LiElm *e, const Point3d &start, const Point3d &end) {
        double a = 0, b = 0, c = 0;
        boLiElmGetClotoide(job.line, e, &a, &b, &c);
        raiseLevel(2);
        const int32_t serial = groupHead("KLOTOIDE", kKindLine, job.boundary);
        std::string text;
        vSurveyAppendF(text, "..KLOTRAD1 %.3f", a);
        iSosiPutLine(st_, text);
        text.clear();
        vSurveyAppendF(text, "..KLOTRAD2 %.3f", b);
        iSosiPutLine(st_, text);
        text.clear();
        vSurveyAppendF(text, "..KLOTPAR %.3f", c);
        iSosiPutLine(st_, text);
        Coords coords(*this);
        for (const FileVertex &v : vertices(job, {start, end})) coords.curve(v);
        addRef(job, serial);
    }

    bool samePlace(const Point3d &a, const Point3d &b) const {
        const Point3d fa = toFile(a), fb = toFile(b);
        return rounded(fa.x) == rounded(fb.x) && rounded(fa.y) == rounded(fb.y);
    }

    // Writes the pending straight run (two vertices or more) and empties it.
    void flushRun(LineJob &job, std::vector<Point3d> &run) {
        if (run.size() >= 2) writeCurve(job, run);
        run.clear();
    }

    // The elements of a curved segment that starts at e, when it has a true end: an arc
    // by radius or a clothoid to the next element (or, closing a closed line, to its
    // part's start), a three-point arc through its middle element to the one after.
    bool curvedSegment(const LineJob &job, const LiElm *e, Point3d *middle) const {
        const int type = LiElmGetType(e);
        const LiElm *next = LiElmGetNext(job.line, e);
        switch (type) {
        case kLiElmArc2p:
        case kLiElmClothoid:
            return next || job.closed;
        case kLiElmArc3pStart:
            if (!boLiElmGet3pArcP2(job.line, e, middle)) return false;
            return LiElmGetNext(job.line, next) || job.closed;
        default:
            return false;
        }
    }

    // A whole host line or polygon boundary as curve groups: straight runs, arcs and
    // clothoids in order; a part end (97) closes a closed line's ring on its first
    // point and, for a surface, starts an island; a break point (98) ends one curve and
    // starts the next there.
    void writeLine(LineJob &job) {
        raiseLevel(2);
        std::vector<Point3d> run;
        Point3d partStart{};
        bool newPart = true;
        for (const LiElm *e = LiElmGetFirst(job.line); e;) {
            const LiElm *next = LiElmGetNext(job.line, e);
            Point3d p{};
            vLiElmGetP(job.line, e, &p);
            if (newPart) {
                partStart = p;
                newPart = false;
            }
            const int type = LiElmGetType(e);
            Point3d middle{};
            if (curvedSegment(job, e, &middle)) {
                run.push_back(p);
                flushRun(job, run);
                Point3d end{};
                vLiElmGetEndP(job.line, e, &end);
                if (type == kLiElmArc2p && isOldVersion(st_.version)) {
                    writeBue(job, e, p, end);
                } else if (type == kLiElmClothoid) {
                    writeClothoid(job, e, p, end);
                } else {
                    if (type == kLiElmArc2p && !boLiElmGetOffsetPoint(job.line, e, 0.5, &middle)) middle = end;
                    writeArc(job, p, middle, end);
                }
                // The three-point arc's middle element is passed over; its end is the
                // element after it.
                e = type == kLiElmArc3pStart ? LiElmGetNext(job.line, next) : next;
                continue;
            }
            run.push_back(p);
            if (type == kLiElmPartEnd && next) {
                if (job.closed && !samePlace(run.back(), partStart)) run.push_back(partStart);
                flushRun(job, run);
                if (job.closed && job.refs) job.refs->push_back(kSosiIslandMarker);
                newPart = true;
            } else if (type == kLiElmBreak && next) {
                flushRun(job, run);
                run.push_back(p);
            }
            e = next;
        }
        if (job.closed && !run.empty() && !samePlace(run.back(), partStart)) run.push_back(partStart);
        // A line of one vertex is still an object of the file.
        if (run.size() == 1 && !job.wroteAny) {
            writeCurve(job, run);
            run.clear();
        }
        flushRun(job, run);
    }

    // What the file cannot hold: a coordinate, radius or clothoid value that is not a
    // finite number (in world or file units), or a coordinate beyond the file's whole
    // numbers.
    void checkFinite(const LiLine *line, bool *coordinate, bool *value) const {
        *coordinate = *value = false;
        const bool heights = !st_.exportOnlyXy && boLiLineIs3d(line);
        for (const LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e)) {
            Point3d p{};
            vLiElmGetP(line, e, &p);
            if (!planeIsFinite(p) || (heights && heightTooLarge(p.z))) *coordinate = true;
            const int type = LiElmGetType(e);
            double r = 0, a = 0, b = 0, c = 0;
            int large = 0;
            if (type == kLiElmArc2p && boLiElmGet2pArc(line, e, &r, &large) && !std::isfinite(r)) *value = true;
            if (type == kLiElmClothoid && boLiElmGetClotoide(line, e, &a, &b, &c) &&
                !(std::isfinite(a) && std::isfinite(b) && std::isfinite(c)))
                *value = true;
        }
    }

    // Such an object is counted and not written.
    bool refusesLine(const LiLine *line, int kind) {
        bool coordinate = false, value = false;
        checkFinite(line, &coordinate, &value);
        if (!coordinate && !value) return false;
        cnvLedger(ctx_).count(kind == kKindPolygon ? kPolygonUnwritable : kLineUnwritable, st_.place,
                              st_.place + (coordinate ? ": a coordinate is not a finite number or beyond the file's "
                                                        "whole numbers; not written"
                                                      : ": an arc radius or clothoid value is not a finite number; "
                                                        "not written"));
        return true;
    }

    // A 2D object's own height goes out as the attribute H\xD8YDE.
    void addHeight(int (*getHeight)(const LiLine *, double *), const LiLine *object) {
        double h = 0;
        if (st_.exportOnlyXy || boLiLineIs3d(object) || !getHeight(object, &h) || !std::isfinite(h)) return;
        boAttrListAdd(ctx_->objectAttrs, "H\xD8YDE", sNumDblToStr(h, 3), 1);
    }

    void writeLines(LiLines *lines) {
        for (LiLine *line = LiLinesGetFirst(lines); line; line = LiLinesGetNext(lines, line)) {
            vCnvCallTick(ctx_);
            highestLine_ = std::max(highestLine_, lLiLineGetID(line));
            vAttrListClear(ctx_->objectAttrs);
            if (!iCnvCallWriteLineAttr(ctx_, lines, line)) continue;
            addHeight(boLiLineGetHeight, line);
            boCnvApplyXref(ctx_, kKindLine, line, ctx_->objectAttrs);
            objectChanged("line", lLiLineGetID(line));
            if (refusesLine(line, kKindLine)) continue;
            std::vector<int32_t> *refs = st_.lineResolve ? &lineRefs_[line] : nullptr;
            writeHostLine(line, refs);
        }
    }

    // A host line of the collection: written and reported, and said when its arcs,
    // clothoids, parts or break points make it several curves of the file (which read
    // back as as many lines).
    void writeHostLine(const LiLine *line, std::vector<int32_t> *refs) {
        const int groups = writeObjectLine(line, boLiLineIsPolygon(line) != 0, refs, false);
        if (groups == 0) {
            cnvLedger(ctx_).count(kLineEmpty, st_.place, st_.place + ": no vertices; no curve is written");
            return;
        }
        cnvLedger(ctx_).written(kKindLine);
        if (groups > 1) {
            cnvLedger(ctx_).count(kLineSplit, st_.place,
                                  st_.place + ": written as " + std::to_string(groups) + " curves");
        }
    }

    // The number of groups written for the line; 0 for a line without vertices.
    int writeObjectLine(const LiLine *line, bool closed, std::vector<int32_t> *refs, bool boundary) {
        LineJob job{line, closed, boLiLineIs3d(line) != 0, boundary, refs};
        if (!LiElmGetFirst(line)) return 0;
        writeLine(job);
        return job.groups;
    }

    // ".FLATE" with the references of its boundary curves and its representative point.
    void writeFlate(const YgPolygon *polygon, const std::vector<int32_t> &refs) {
        raiseLevel(4);
        groupHead("FLATE", kKindPolygon, false);
        writeRefs(refs);
        Point2d repr{};
        vYgPolygonReprPoint(polygon, &repr);
        Coords coords(*this);
        coords.point(vertex({repr.x, repr.y, kHv2grNoHeight}, false), false);
    }

    // "..REF  :1 :2 (:3)": an island in parentheses, ten serials a line.
    void writeRefs(const std::vector<int32_t> &refs) {
        std::vector<int32_t> items;
        for (int32_t r : refs) {
            if (r == kSosiIslandMarker && (items.empty() || items.back() == kSosiIslandMarker)) continue;
            items.push_back(r);
        }
        while (!items.empty() && items.back() == kSosiIslandMarker) items.pop_back();
        if (items.empty()) return;
        std::string line = "..REF ";
        bool island = false;
        int onLine = 0;
        const auto breakIfFull = [&] {
            if (onLine < 10) return;
            iSosiPutLine(st_, line);
            line.clear();
            onLine = 0;
        };
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i] == kSosiIslandMarker) {
                if (island) line += ")";
                breakIfFull();
                line += line.empty() ? "(" : " (";
                island = true;
                continue;
            }
            breakIfFull();
            const bool afterParen = !line.empty() && line.back() == '(';
            vSurveyAppendF(line, afterParen ? ":%d" : " :%d", items[i]);
            ++onLine;
        }
        if (island) line += ")";
        iSosiPutLine(st_, line);
    }

    void writePolygons(YgPolygons *polygons) {
        for (YgPolygon *y = YgPolygonsGetFirst(polygons); y; y = YgPolygonsGetNext(polygons, y)) {
            vAttrListClear(ctx_->objectAttrs);
            if (!iCnvCallWritePolygonAttr(ctx_, polygons, y)) continue;
            addHeight(boYgPolygonGetHeight, y);
            boCnvApplyXref(ctx_, kKindPolygon, y, ctx_->objectAttrs);
            objectChanged("polygon", lYgPolygonGetID(y));
            if (refusesLine(y, kKindPolygon)) continue;
            raiseLevel(4);
            std::vector<int32_t> refs;
            writeObjectLine(y, true, &refs, true);
            writeFlate(y, refs);
            cnvLedger(ctx_).written(kKindPolygon);
        }
    }

    // ---- Surfaces over the written lines ----------------------------------------------

    void appendLineRefs(const std::vector<int32_t> &lineRefs, std::vector<int32_t> &refs, int direction) {
        if (direction >= 0) {
            for (int32_t r : lineRefs) {
                if (r != kSosiIslandMarker) refs.push_back(r);
            }
        } else {
            for (auto it = lineRefs.rbegin(); it != lineRefs.rend(); ++it) {
                if (*it != kSosiIslandMarker) refs.push_back(-*it);
            }
        }
    }

    void writeResolvedPolygons(LiLines *lines, YgPolygons *polygons) {
        LineIndex index;
        double size = 0;
        int counted = 0;
        for (LiLine *l = LiLinesGetFirst(lines); l; l = LiLinesGetNext(lines, l)) {
            Rect2d r{};
            vLiLineGetExtent(l, &r);
            const double s = std::max(r.xmax - r.xmin, r.ymax - r.ymin);
            if (!extentIsEmpty(r) && std::isfinite(s)) {
                size += s;
                ++counted;
            }
        }
        index.setCell(counted ? size / counted : 1.0);
        if (!st_.combined) {
            for (LiLine *l = LiLinesGetFirst(lines); l; l = LiLinesGetNext(lines, l)) index.add(l);
        }
        privateIndex_.setCell(index.cell());
        std::unique_ptr<LiLines, LinesDeleter> privateLines(LiLinesCreate(0, 0));
        for (YgPolygon *y = YgPolygonsGetFirst(polygons); y; y = YgPolygonsGetNext(polygons, y)) {
            vAttrListClear(ctx_->objectAttrs);
            if (!iCnvCallWritePolygonAttr(ctx_, polygons, y)) continue;
            addHeight(boYgPolygonGetHeight, y);
            objectChanged("polygon", lYgPolygonGetID(y));
            if (refusesLine(y, kKindPolygon)) continue;
            raiseLevel(4);
            std::vector<int32_t> refs;
            if (st_.combined) {
                writeObjectLine(y, true, &refs, false);
            } else {
                resolveBoundary(y, index, privateLines.get(), refs);
                boCnvApplyXref(ctx_, kKindPolygon, y, ctx_->objectAttrs);
                attrsChanged();
            }
            writeFlate(y, refs);
            cnvLedger(ctx_).written(kKindPolygon);
        }
        privateIndex_ = LineIndex();
    }

    // The boundary walked along the lines of the collection: a stretch that a line
    // covers refers to that line's curves (a line its callback had refused is written
    // now with the polygon's attributes); a stretch no line covers refers to a curve
    // made for an earlier polygon along it, or gets a curve of its own.
    void resolveBoundary(YgPolygon *polygon, const LineIndex &index, LiLines *privateLines,
                         std::vector<int32_t> &refs) {
        Rect2d r{};
        vYgPolygonGetExtent(polygon, &r);
        vGeoRectGrow(&r, 1.0);
        const std::vector<LiLine *> candidates = index.near(r);
        NeighboursPtr set(
            pLineNeighboursCreateFrom(polygon, candidates.data(), static_cast<int>(candidates.size()), 0));
        if (!set) {
            writeObjectLine(polygon, true, &refs, true);
            return;
        }
        const std::vector<LiLine *> privateCandidates = privateIndex_.near(r);
        NeighboursPtr privateSet;
        if (!privateCandidates.empty()) {
            privateSet.reset(pLineNeighboursCreateFrom(polygon, privateCandidates.data(),
                                                       static_cast<int>(privateCandidates.size()), 0));
        }
        LiLine *b = pLineNeighboursStartLine(set.get());
        for (LiElm *e = LiElmGetFirst(b); e;) {
            LiElm *end = nullptr;
            LiLine *line = nullptr;
            int direction = 1;
            if (!iLineNeighboursNext(set.get(), b, e, &end, &line, &direction) || !end) break;
            bool coordinate = false, value = false;
            if (line && lineRefs_.find(line) == lineRefs_.end()) checkFinite(line, &coordinate, &value);
            if (line && !coordinate && !value) {
                auto it = lineRefs_.find(line);
                if (it == lineRefs_.end()) {
                    std::vector<int32_t> &own = lineRefs_[line];
                    writeObjectLine(line, boLiLineIsPolygon(line) != 0, &own, false);
                    it = lineRefs_.find(line);
                }
                appendLineRefs(it->second, refs, direction);
            } else {
                uncovered(b, e, end, privateSet.get(), privateLines, refs);
            }
            if (end == e) {
                e = LiElmGetNext(b, e);
            } else if (LiElmGetType(end) == kLiElmPartEnd) {
                refs.push_back(kSosiIslandMarker);
                e = LiElmGetNext(b, end);
            } else {
                e = end;
            }
        }
    }

    // The uncovered stretch from..to of the boundary copy b, cut at the ring ends it
    // holds (each starts an island).
    void uncovered(LiLine *b, LiElm *from, LiElm *to, const LineNeighbours *privateSet, LiLines *privateLines,
                   std::vector<int32_t> &refs) {
        LiElm *start = from;
        for (LiElm *e = from; e && e != to; e = LiElmGetNext(b, e)) {
            if (LiElmGetType(e) != kLiElmPartEnd) continue;
            uncoveredPiece(b, start, e, privateSet, privateLines, refs);
            refs.push_back(kSosiIslandMarker);
            start = LiElmGetNext(b, e);
        }
        if (start && start != to) uncoveredPiece(b, start, to, privateSet, privateLines, refs);
    }

    void uncoveredPiece(LiLine *b, LiElm *from, LiElm *to, const LineNeighbours *privateSet, LiLines *privateLines,
                        std::vector<int32_t> &refs) {
        if (privateSet) {
            LiElm *end = nullptr;
            LiLine *line = nullptr;
            int direction = 1;
            if (iLineNeighboursNext(privateSet, b, from, &end, &line, &direction) && line && end == to) {
                const auto it = lineRefs_.find(line);
                if (it != lineRefs_.end()) {
                    appendLineRefs(it->second, refs, direction);
                    return;
                }
            }
        }
        if (highestLine_ < INT32_MAX) ++highestLine_;
        LiLine *piece = LiLinesCreate3dLine(privateLines, highestLine_, "");
        if (!piece || !boLiLineElmsCopyFromTo(piece, b, from, to)) return;
        // A stretch of no length (a joint, a repeated vertex) is no curve of the file.
        if (!hasLength(piece)) {
            vLiLinesDeleteLine(privateLines, piece);
            return;
        }
        // The copy's last element keeps the boundary's type there; the piece ends at it.
        boLiElmSetType(piece, LiElmGetLast(piece), kLiElmStraight);
        std::vector<int32_t> &own = lineRefs_[piece];
        writeObjectLine(piece, false, &own, true);
        appendLineRefs(own, refs, 1);
        privateIndex_.add(piece);
    }

    // Whether the line's vertices lie at more than one place of the file.
    bool hasLength(const LiLine *line) const {
        const LiElm *first = LiElmGetFirst(line);
        if (!first) return false;
        Point3d start{};
        vLiElmGetP(line, first, &start);
        for (const LiElm *e = LiElmGetNext(line, first); e; e = LiElmGetNext(line, e)) {
            Point3d p{};
            vLiElmGetP(line, e, &p);
            if (!samePlace(start, p)) return true;
        }
        return false;
    }

    // ---- Nodes -------------------------------------------------------------------------

    void countNodes(PoPoints *points, LiLines *lines, YgPolygons *polygons) {
        const bool old = isOldVersion(st_.version);
        // The host is asked again when the points are written, where the ledger counts
        // what it declines.
        long declined = 0;
        for (PoPoint *p = PoPointsGetFirst(points); p; p = PoPointsGetNext(points, p)) {
            vAttrListClear(ctx_->objectAttrs);
            if (!iCnvCallWritePointAttr(ctx_, points, p)) {
                ++declined;
                continue;
            }
            boCnvApplyXref(ctx_, kKindPoint, p, ctx_->objectAttrs);
            const Point3d world = *pPoPointGetP(p);
            if (!planeIsFinite(world)) continue;
            const char *fcode = sAttrListLookup(ctx_->objectAttrs, "S_FCODE");
            const int32_t code = iSurveyAtoi(fcode);
            const bool infoCode = st_.combined ? code >= 1000 && code <= 9999 : code >= 4050 && code <= 4099;
            if (infoCode && st_.linePointAttrs) {
                const Point3d f = toFile(world);
                SosiNode &n = st_.nodes[{rounded(f.x), rounded(f.y)}];
                if (n.pointInfo.empty()) n.pointInfo = strSosiPointInfoText(ctx_, st_);
            }
            if (st_.kpMarks && *fcode) countNode(world, 1);
        }
        cnvLedger(ctx_).undecline(kKindPoint, declined);
        for (LiLine *l = LiLinesGetFirst(lines); l; l = LiLinesGetNext(lines, l)) countLineNodes(l, old, boLiLineIsPolygon(l) != 0);
        for (YgPolygon *y = YgPolygonsGetFirst(polygons); y; y = YgPolygonsGetNext(polygons, y)) countLineNodes(y, old, true);
    }

    // Every vertex counts with kpMarks; the ends of arcs and clothoids count more, as do
    // part starts (SOSI 3.x) and the ring starts of surfaces, so that the vertices where
    // groups join are nodes.
    void countLineNodes(const LiLine *line, bool old, bool closed) {
        const int every = st_.kpMarks ? 1 : 0;
        const int arcEnds = st_.kpMarks ? 1 : (old ? 2 : 0);
        const LineJob job{line, closed, false, false, nullptr};
        Point3d partStart{}, last{};
        bool newPart = true;
        for (const LiElm *e = LiElmGetFirst(line); e;) {
            const LiElm *next = LiElmGetNext(line, e);
            Point3d p{};
            vLiElmGetP(line, e, &p);
            if (newPart) {
                partStart = p;
                newPart = false;
                if (old) countNode(p, 1);
            }
            last = p;
            if (every) countNode(p, every);
            const int type = LiElmGetType(e);
            Point3d middle{};
            if (curvedSegment(job, e, &middle)) {
                Point3d end{};
                vLiElmGetEndP(line, e, &end);
                if (arcEnds) {
                    countNode(p, arcEnds);
                    countNode(end, arcEnds);
                }
                e = type == kLiElmArc3pStart ? LiElmGetNext(line, next) : next;
                if (!e) partEnd(closed, old, partStart, end);
                continue;
            }
            if (type == kLiElmPartEnd || !next) {
                partEnd(closed, old, partStart, last);
                newPart = true;
            }
            e = next;
        }
    }

    void partEnd(bool closed, bool old, const Point3d &start, const Point3d &end) {
        if (closed) {
            countNode(start, st_.kpMarks ? 2 : 1);
        } else if (old) {
            countNode(end, 1);
        }
    }

    // ---- Points and texts --------------------------------------------------------------

    void writePoints(PoPoints *points) {
        for (PoPoint *p = PoPointsGetFirst(points); p; p = PoPointsGetNext(points, p)) {
            vAttrListClear(ctx_->objectAttrs);
            if (!iCnvCallWritePointAttr(ctx_, points, p)) continue;
            const Point3d world = *pPoPointGetP(p);
            if (!planeIsFinite(world) || (!st_.exportOnlyXy && heightTooLarge(world.z))) {
                const std::string place = "point " + std::to_string(lPoPointGetID(p));
                cnvLedger(ctx_).count(kPointUnwritable, place,
                                      place + ": a coordinate is not a finite number or beyond the file's whole "
                                              "numbers; not written");
                continue;
            }
            const FileVertex at = vertex(world, !st_.exportOnlyXy);
            if (st_.linePointAttrs) {
                const SosiNode *n = node(at.x, at.y);
                // Its attributes went with the line's vertex there.
                if (n && n->used) {
                    cnvLedger(ctx_).written(kKindPoint);
                    continue;
                }
            }
            boCnvApplyXref(ctx_, kKindPoint, p, ctx_->objectAttrs);
            objectChanged("point", lPoPointGetID(p));
            // A point that carries a direction is a symbol: its third vertex gives the
            // direction back; so is the plan data's legal point (4.2 on), turned or not.
            const double rotation = dPoPointGetRotation(p);
            bool symbol = turned(rotation) || (st_.version >= 3 && st_.version != kSosiVersionUnknown &&
                                               boSosiIsSymbolPoint(ctx_, st_));
            if (!std::isfinite(rotation)) {
                cnvLedger(ctx_).count(kRotationLost, st_.place, st_.place + ": its rotation is not a finite number");
                symbol = false;
            }
            groupHead(symbol ? "SYMBOL" : "PUNKT", kKindPoint, false);
            Coords coords(*this);
            coords.point(at, true);
            if (symbol) {
                coords.point(at, false);
                coords.point(moved(at, rotation), false);
            }
            cnvLedger(ctx_).written(kKindPoint);
        }
    }

    // A turn the reader would not see as 0 (within a millionth of a radian): it takes a
    // direction point.
    static bool turned(double rotation) {
        return std::isfinite(rotation) && std::fabs(dGeoAngleNormalize(rotation)) > 1e-6;
    }

    // A vertex in the direction of rotation (plane only), whose whole file units keep
    // the direction within 0.005 degrees: 100 file units away when that does, else the
    // first further multiple of 100 that does. Rounding moves the vertex by at most
    // 0.71 units, so 10000 units always do (0.004 degrees at most).
    FileVertex moved(const FileVertex &v, double rotation) const {
        constexpr double kStep = 100, kFarthest = 10000;
        constexpr double kTolerance = 0.005 * kGeoPi / 180;
        FileVertex best{};
        double bestError = 0;
        for (double d = kStep; d <= kFarthest; d += kStep) {
            double x = v.x, y = v.y;
            vGeoPolarMove(&x, &y, d, rotation);
            const FileVertex at{rounded(x), rounded(y), v.z, v.has3d};
            const double error = std::fabs(dGeoAngleNormalize(dGeoDirection(v.x, v.y, at.x, at.y) - rotation));
            if (d == kStep || error < bestError) {
                best = at;
                bestError = error;
            }
            if (error <= kTolerance) break;
        }
        return best;
    }

    // The label's lines: cut at a line end (CR LF, LF or a lone CR) and at "\n"; a
    // backslash before any other character is dropped.
    static std::vector<std::string> labelLines(const char *label) {
        std::vector<std::string> lines(1);
        for (const char *p = label ? label : ""; *p; ++p) {
            if (*p == '\r') {
                if (p[1] == '\n') ++p;
                lines.emplace_back();
            } else if (*p == '\n') {
                lines.emplace_back();
            } else if (*p == '\\') {
                if (!p[1]) break;
                ++p;
                if (*p == 'n') {
                    lines.emplace_back();
                } else {
                    lines.back() += *p;
                }
            } else {
                lines.back() += *p;
            }
        }
        return lines;
    }

    void writeTexts(TeTexts *texts) {
        for (TeText *t = TeTextsGetFirst(texts); t; t = TeTextsGetNext(texts, t)) {
            vAttrListClear(ctx_->objectAttrs);
            if (!iCnvCallWriteTextAttr(ctx_, texts, t)) continue;
            boCnvApplyXref(ctx_, kKindText, t, ctx_->objectAttrs);
            objectChanged("text", lTeTextGetID(t));
            const Point3d world{dTeTextGetX(t), dTeTextGetY(t), kHv2grNoHeight};
            double rotation = dTeTextGetRotation(t);
            if (!planeIsFinite(world)) {
                cnvLedger(ctx_).count(kTextUnwritable, st_.place,
                                      st_.place + ": a coordinate is not a finite number or beyond the file's whole "
                                                  "numbers; not written");
                continue;
            }
            if (!std::isfinite(rotation)) {
                cnvLedger(ctx_).count(kRotationLost, st_.place, st_.place + ": its rotation is not a finite number");
                rotation = 0;
            }
            groupHead("TEKST", kKindText, false);
            for (const std::string &line : labelLines(sTeTextGetLabel(t))) {
                iSosiPutLine(st_, "..STRENG " + strSosiQuote(ctx_, line));
            }
            const FileVertex at = vertex(world, false);
            Coords coords(*this);
            coords.point(at, false);
            if (turned(rotation)) {
                coords.point(at, false);
                coords.point(moved(at, rotation), false);
            }
            cnvLedger(ctx_).written(kKindText);
        }
    }

    ConverterContext *ctx_;
    SosiWriterState &st_;
    int32_t highestLine_ = 0;
    std::unordered_map<const LiLine *, std::vector<int32_t>> lineRefs_;
    LineIndex privateIndex_;
    std::vector<std::string> attrs_[4][2];
    bool attrsMade_[4][2] = {};
};

}  // namespace

size_t SosiNodeKeyHash::operator()(const SosiNodeKey &k) const {
    // The bits of both doubles, mixed inline (a library hash of each double is a call
    // per key on the hot path); 0.0 and -0.0 are equal keys, so both hash as 0.
    auto bits = [](double v) {
        uint64_t u = 0;
        if (v != 0.0) memcpy(&u, &v, sizeof u);
        return u;
    };
    uint64_t h = bits(k.x) * 0x9E3779B97F4A7C15ull;
    h ^= bits(k.y) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<size_t>(h ^ (h >> 29));
}

SosiWriterState *pSosiWriterOpen(const char *path, const char *modeText) {
    FILE *file = pSurveyCreate(path);
    if (!file) return nullptr;
    auto *state = new (std::nothrow) SosiWriterState;
    if (!state) {
        fclose(file);
        return nullptr;
    }
    state->file = file;
    state->path = path;
    state->modeText = modeText ? modeText : "";
    vGeoRectSetEmpty(&state->area);
    return state;
}

int boSosiWriterClose(ConverterContext *ctx, SosiWriterState *state) {
    if (!state) return 0;
    // A failed seek leaves no error flag; the write entry that met it has said so.
    const int ok = boSurveyCloseOutput(ctx, state->file, state->path.c_str()) && !state->failed;
    vSosiThemeTableFree(state->themes);
    delete state;
    return ok;
}

int iSosiPutLine(SosiWriterState &st, const std::string &line) {
    if (!st.file) return -1;
    if (st.exportUtf8) {
        std::string bytes = toFileText(st, line);
        bytes += "\r\n";
        if (fwrite(bytes.data(), 1, bytes.size(), st.file) != bytes.size()) {
            st.failed = true;
            return -1;
        }
        return static_cast<int>(bytes.size());
    }
    // ANSI lines go out as they are: no copy of each line.
    if (fwrite(line.data(), 1, line.size(), st.file) != line.size() || fwrite("\r\n", 1, 2, st.file) != 2) {
        st.failed = true;
        return -1;
    }
    return static_cast<int>(line.size() + 2);
}

int boSosiWrite(ConverterContext *ctx, LiLines *lines, PoPoints *points, TeTexts *texts,
                YgPolygons *polygons, TrNets *trNets, PtClouds *ptClouds) {
    if (!ctx || !ctx->direction || !ctx->formatState) return 0;
    auto *state = static_cast<SosiWriterState *>(ctx->formatState);
    return cnvGuard(0, [&] {
        CnvLedgerEntry entry(ctx, kFormat, state->path);
        return Writer(ctx, *state).run(lines, points, texts, polygons, trNets, ptClouds);
    });
}
