// The example host over the cases users meet: set writers onto their inputs, outputs
// that can hold none of what was read, interrupts while a set is put in place, folders
// as outputs, temporaries left by killed conversions, empty and header-only inputs,
// damaged settings, and what the messages say. One row per case: the files made
// before, the command, then what is on disk after, the exit status and the one message.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testfiles.h"

namespace {

namespace fs = std::filesystem;
using testfiles::readFile;
using testfiles::writeFile;

const std::string kFixtures = HV_TEST_FIXTURES;
const std::string kSample = kFixtures + "/../../examples/sample.hlv";

// A case's folder; "{d}" in a text stands for it.
struct Folder {
    std::string dir;
    std::string path(const std::string &name) const { return dir + "/" + name; }
    std::string expand(std::string text) const {
        for (size_t at; (at = text.find("{d}")) != std::string::npos;) text.replace(at, 3, dir);
        return text;
    }
    void write(const std::string &name, const std::string &bytes) const {
        fs::create_directories(fs::path(path(name)).parent_path());
        writeFile(path(name), bytes);
    }
    // The fixture files from/<stem>.<ext> of each ext, copied as <as>.<ext>.
    void copySet(const std::string &from, const std::string &stem, const std::string &as,
                 std::initializer_list<const char *> exts) const {
        for (const char *ext : exts)
            fs::copy_file(kFixtures + "/" + from + "/" + stem + "." + ext, path(as + "." + ext));
    }
};

struct Outcome {
    int exit = -1;    // -1 when a signal ended the program
    std::string out;  // standard output and standard error together
};

// How a case runs beyond its arguments.
struct How {
    std::vector<std::pair<std::string, std::string>> env;  // set for the program ("{d}" expanded)
    long fileLimit = -1;       // RLIMIT_FSIZE in bytes (writes beyond fail), -1 none
    bool settingsFolders = true;  // --personal {d}/personal --system {d}/system
    bool listing = false;         // the output holds a table besides the messages
    std::function<void(pid_t, const Folder &)> during = {};
};

struct Case {
    const char *name;
    std::function<void(const Folder &)> make;
    std::vector<std::string> args;
    int exit;
    std::string said = {};                    // exactly one line of the output holds it
    std::vector<std::string> unchanged = {};  // files whose bytes the run leaves as they were
    std::vector<std::string> absent = {};     // files not there after the run
    How how = {};
    std::function<void(const Folder &, const std::string &out)> check = {};
};

Outcome run(const Folder &f, const Case &c) {
    std::vector<std::string> args;
    for (const std::string &a : c.args) args.push_back(f.expand(a));
    if (c.how.settingsFolders)
        args.insert(args.end(), {"--personal", f.path("personal"), "--system", f.path("system")});
    const std::string log = f.dir + ".out";
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        for (const auto &[key, value] : c.how.env) setenv(key.c_str(), f.expand(value).c_str(), 1);
        if (c.how.fileLimit >= 0) {
            signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails instead
            const rlimit limit{static_cast<rlim_t>(c.how.fileLimit), static_cast<rlim_t>(c.how.fileLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char *> argv{const_cast<char *>(HV2CONV_PATH)};
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(HV2CONV_PATH, argv.data());
        _exit(127);
    }
    if (c.how.during) c.how.during(pid, f);
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome r;
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(log);
    fs::remove(log);
    return r;
}

std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Names in the folder (recursively) that are temporaries of this program.
std::vector<std::string> temporaries(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name[0] == '.' && name.find(".hv") != std::string::npos) names.push_back(e.path().string());
    }
    return names;
}

// A KOF file of n points along a line.
std::string kofPoints(int n) {
    std::string text;
    char row[96];
    for (int i = 0; i < n; ++i) {
        snprintf(row, sizeof row, " 05 P%-9d %-8s%13.3f%12.3f%9.3f\r\n", i, "1001", 6643000.0 + i, 597000.0 + i, 10.0);
        text += row;
    }
    return text;
}

// The id of a process that has ended.
pid_t goneProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

ino_t inode(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Sends sig once file (of the case folder) is another file than when the run began: the
// set's renames have reached it. The renames are slowed (HV2CNV_TEST_RENAME_PAUSE_MS),
// so the signal comes before the next.
std::function<void(pid_t, const Folder &)> signalWhenRenamed(const std::string &file, int sig) {
    return [file, sig](pid_t pid, const Folder &f) {
        const ino_t before = inode(f.path(file));
        for (int i = 0; i < 20000 && inode(f.path(file)) == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(pid, sig);
    };
}

// The earlier KFI set at out.* (points only: no line file), and at ref.* the set the
// sample makes.
void earlierKfiSet(const Folder &f) {
    f.write("in.kof", kofPoints(1));
    for (const Case &make : {Case{"earlier", {}, {"{d}/in.kof", "{d}/out.kfi"}, 0, ""},
                             Case{"reference", {}, {kSample, "{d}/ref.kfi"}, 0, ""}})
        ASSERT_EQ(run(f, make).exit, 0);
}

// The set at out.* is the new one whole: it has the line file the earlier set lacked, and
// its points are the sample's.
void newKfiSet(const Folder &f, const std::string &) {
    for (const char *ext : {".kfi", ".cfi"})
        EXPECT_EQ(readFile(f.path(std::string("out") + ext)), readFile(f.path(std::string("ref") + ext))) << ext;
}

const std::string kHalf = std::string("[Cnv_Sosi]\r\nversion=\0\x01\r\n[HlvCnv2]\r\nformatid_imp=1\r\n", 40);
constexpr char kUtf16Bytes[] = "\xFF\xFE[\0H\0l\0v\0C\0n\0v\0" "2\0]\0\r\0\n\0";
const std::string kUtf16(kUtf16Bytes, sizeof kUtf16Bytes - 1);
const std::string kSettings = "The settings file {d}/personal/hlv2cnv.ini cannot be read (";
const std::string kNotUsed = "): it is not used, and it is not written over";
const std::string kBadUserFormat =
    "[format_500]\r\nid=Br\xF8ken\r\nextension=brk\r\nfield0=type:banana pos:0 flen:10\r\n"
    "[format_501]\r\nid=Fine\r\nextension=fin\r\nfield0=type:1 pos:0 flen:10\r\n";

std::vector<Case> cases() {
    std::vector<Case> all = {
        // ---- Set writers onto their inputs: refused, the inputs as they were.
        {"a Shape set per kind onto its input",
         [](const Folder &f) { f.copySet("shape", "lines", "roads_line", {"shp", "shx", "dbf"}); },
         {"{d}/roads_line.shp", "{d}/roads.shp"}, 2,
         "hv2conv: writing '{d}/roads.shp' would replace the input '{d}/roads_line.shp'; give another output file",
         {"roads_line.shp", "roads_line.shx", "roads_line.dbf"}},
        {"a KFI set onto its input", [](const Folder &f) { f.copySet("kfi", "foreign", "foreign", {"kfi", "cfi", "ifi"}); },
         {"--to", "8", "{d}/foreign.kfi", "{d}/foreign.cfi"}, 2,
         "hv2conv: writing '{d}/foreign.cfi' would replace the input '{d}/foreign.kfi'",
         {"foreign.kfi", "foreign.cfi", "foreign.ifi"}},
        // ---- A folder as the output of a set writer: refused as a single file's writer does.
        {"a KFI set into a folder", [](const Folder &f) { fs::create_directories(f.path("d")); },
         {"--to", "8", kSample, "{d}/d/"}, 1, "ERROR: Failed to open {d}/d/ ! (Is a directory)", {}, {"d/.kfi"}},
        {"a Shape set into a folder", [](const Folder &f) { fs::create_directories(f.path("d")); },
         {"--to", "3", kSample, "{d}/d"}, 1, "ERROR: Failed to write {d}/d (Is a directory)", {}, {"d_poly.shp"}},
        // ---- Polygons into formats that hold none: the earlier file stays.
        {"polygons into KFI, which takes them as closed lines",
         [](const Folder &f) { f.copySet("shape", "polygons", "polygons", {"shp", "shx", "dbf"}); },
         {"{d}/polygons.shp", "{d}/out.kfi"}, 0, "-> {d}/out.kfi, {d}/out.cfi, {d}/out.ifi: 2 objects ("},
        // ---- A temporary of a killed conversion goes; a live one and another target's stay.
        {"temporaries left by a killed conversion",
         [](const Folder &f) {
             const std::string gone = std::to_string(goneProcess());
             f.write(".out.hlv.hv" + gone + ".abc123", "left by a killed run");
             f.write(".out.hlv.hv" + std::to_string(getpid()) + ".abc123", "a run still under way");
             f.write(".other.hlv.hv" + gone + ".abc123", "another target's");
         },
         {kSample, "{d}/out.hlv"}, 0, "-> {d}/out.hlv: 7 objects", {}, {},
         {},
         [](const Folder &f, const std::string &) {
             EXPECT_EQ(temporaries(f.dir).size(), 2u);
             EXPECT_TRUE(fs::exists(f.path(".out.hlv.hv" + std::to_string(getpid()) + ".abc123")));
         }},
        // ---- Interrupts while a set is put in place: the set goes in whole, the summary
        // says so, and the conversion has succeeded.
        {"SIGINT between the renames of a set", earlierKfiSet, {kSample, "{d}/out.kfi"}, 0,
         "-> {d}/out.kfi, {d}/out.cfi, {d}/out.ifi: 5 objects", {}, {},
         {{{"HV2CNV_TEST_RENAME_PAUSE_MS", "1000"}}, -1, true, false, signalWhenRenamed("out.kfi", SIGINT)},
         newKfiSet},
        {"SIGTERM after the last rename of a set", earlierKfiSet, {kSample, "{d}/out.kfi"}, 0,
         "-> {d}/out.kfi, {d}/out.cfi, {d}/out.ifi: 5 objects", {}, {},
         {{{"HV2CNV_TEST_RENAME_PAUSE_MS", "1000"}}, -1, true, false, signalWhenRenamed("out.ifi", SIGTERM)},
         newKfiSet},
        // ---- Header-only inputs hold no objects; a file of another format says so.
        {"a SOSI file of its head only",
         [](const Folder &f) {
             f.write("h.sos", ".HODE\r\n..TEGNSETT ISO8859-1\r\n..TRANSPAR\r\n...KOORDSYS 22\r\n...ENHET 0.01\r\n.SLUTT\r\n");
         },
         {"{d}/h.sos", "{d}/out.hlv"}, 0, "hv2conv: '{d}/h.sos' holds no objects; '{d}/out.hlv' was not written", {},
         {"out.hlv"}},
        {"a DXF file without entities",
         [](const Folder &f) {
             f.write("h.dxf", "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
         },
         {"--from", "2", "{d}/h.dxf", "{d}/out.hlv"}, 0, "'{d}/h.dxf' holds no objects", {}, {"out.hlv"}},
        {"a DXF file without entities through the CAD kit",
         [](const Folder &f) {
             f.write("h.dxf", "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
         },
         {"{d}/h.dxf", "{d}/out.hlv"}, 0, "'{d}/h.dxf' holds no objects", {}, {"out.hlv"}},
        {"a Shape set of no records", [](const Folder &f) { f.copySet("shape", "empty", "h", {"shp", "shx", "dbf"}); },
         {"{d}/h.shp", "{d}/out.hlv"}, 0, "'{d}/h.shp' holds no objects", {}, {"out.hlv"}},
        {"a MIF pair of no objects",
         [](const Folder &f) {
             f.write("h.mif", "Version 300\r\nCharset \"WindowsLatin1\"\r\nColumns 1\r\n  NAME Char(10)\r\nData\r\n");
             f.write("h.mid", "");
         },
         {"{d}/h.mif", "{d}/out.hlv"}, 0, "'{d}/h.mif' holds no objects", {}, {"out.hlv"}},
        {"a TAB table of no objects",
         [](const Folder &f) {
             // No row in the index and none in the attribute file: its header alone.
             f.copySet("mapinfo", "objects", "h", {"tab", "map", "id", "dat"});
             f.write("h.id", "");
             std::string dat = readFile(f.path("h.dat"));
             const size_t header = static_cast<unsigned char>(dat[8]) | static_cast<unsigned char>(dat[9]) << 8;
             dat.replace(4, 4, std::string(4, '\0'));
             dat.resize(header);
             f.write("h.dat", dat);
         },
         {"{d}/h.tab", "{d}/out.hlv"}, 0, "'{d}/h.tab' holds no objects", {}, {"out.hlv"}},
        {"a file of another format", [](const Folder &f) { f.write("x.dxf", "no drawing\n"); },
         {"--from", "2", "{d}/x.dxf", "{d}/out.hlv"}, 1,
         "hv2conv: Hlv2conv/DXF: no DXF section was found; the file is no DXF drawing", {}, {"out.hlv"}},
        // ---- Settings that cannot be read are said once and never written over.
        {"a damaged settings file", [](const Folder &f) { f.write("personal/hlv2cnv.ini", kHalf); },
         {kSample, "{d}/out.hlv"}, 0, kSettings + "it holds bytes that are no text: it is damaged" + kNotUsed,
         {"personal/hlv2cnv.ini"}},
        {"a settings file in UTF-16", [](const Folder &f) { f.write("personal/hlv2cnv.ini", kUtf16); },
         {kSample, "{d}/out.hlv"}, 0,
         kSettings + "it is text in UTF-16, which is not read: save it as UTF-8 or ANSI text" + kNotUsed,
         {"personal/hlv2cnv.ini"}},
        {"a settings file that cannot be read",
         [](const Folder &f) { fs::create_directories(f.path("personal/hlv2cnv.ini")); }, {kSample, "{d}/out.hlv"}, 0,
         "hv2conv: ERROR: The settings file {d}/personal/hlv2cnv.ini is not read (it is a folder, not a file)", {}, {},
         {},
         [](const Folder &f, const std::string &) { EXPECT_TRUE(fs::is_directory(f.path("personal/hlv2cnv.ini"))); }},
        {"a format id that is no number",
         [](const Folder &f) { f.write("personal/hlv2cnv.ini", "[HlvCnv2]\r\nformatid_imp=zzz\r\n"); },
         {kSample, "{d}/out.hlv"}, 0,
         "ERROR: formatid_imp=zzz in the settings file {d}/personal/hlv2cnv.ini is not a format id: format 1 is "
         "used, and the key is left as it is",
         {}, {}, {},
         [](const Folder &f, const std::string &) {
             EXPECT_NE(readFile(f.path("personal/hlv2cnv.ini")).find("formatid_imp=zzz\r\n"), std::string::npos);
         }},
        {"a damaged profile file", [](const Folder &f) { f.write("personal/cnvprofiles.ini", kHalf); },
         {kSample, "{d}/out.hlv"}, 0,
         "ERROR: The profile file {d}/personal/cnvprofiles.ini cannot be read (it holds bytes that are no text: it "
         "is damaged" + kNotUsed,
         {"personal/cnvprofiles.ini"}},
        {"a damaged user-format file", [](const Folder &f) { f.write("personal/cnvusrdef.ini", kHalf); },
         {kSample, "{d}/out.hlv"}, 0,
         "ERROR: The user-format file {d}/personal/cnvusrdef.ini cannot be read (it holds bytes that are no text: "
         "it is damaged" + kNotUsed,
         {"personal/cnvusrdef.ini"}},
        // A definition with a field of no known type is not offered; its name reaches a
        // UTF-8 terminal in UTF-8, and an ASCII one with '?' for the letter it lacks.
        {"a user format with a field of no known type",
         [](const Folder &f) { f.write("personal/cnvusrdef.ini", kBadUserFormat); }, {"--list-formats"}, 0,
         "hv2conv: {d}/personal/cnvusrdef.ini: section [format_500] has a field of no known type, field0 (type "
         "\"banana\"): the definition \"Br\xC3\xB8ken\" is not loaded",
         {"personal/cnvusrdef.ini"}, {},
         {{{"LC_ALL", "C.UTF-8"}}, -1, true, true},
         [](const Folder &, const std::string &out) {
             EXPECT_EQ(out.find("\n500 "), std::string::npos) << out;
             EXPECT_NE(out.find("\n501 "), std::string::npos) << out;
         }},
        {"a message in an ASCII locale", [](const Folder &f) { f.write("personal/cnvusrdef.ini", kBadUserFormat); },
         {"--list-formats"}, 0, "the definition \"Br?ken\" is not loaded", {}, {}, {{{"LC_ALL", "C"}}, -1, true, true}},
        {"a cross-reference table in no folder", {}, {"--env", "XREF_TABLE=nosuch.xrt", kSample, "{d}/out.hlv"}, 1,
         "hv2conv: ERROR: Could not locate Xref-table 'nosuch.xrt' in the personal folder {d}/personal, the common "
         "folder (none) or the system folder {d}/system",
         {}, {"out.hlv"}, {},
         [](const Folder &, const std::string &out) { EXPECT_EQ(out.find("reading '"), std::string::npos) << out; }},
        // A table that is there but no table: refused with its reason.
        {"an empty cross-reference table", [](const Folder &f) { f.write("personal/t.xrt", ""); },
         {"--env", "XREF_TABLE=t.xrt", kSample, "{d}/out.hlv"}, 1,
         "hv2conv: ERROR: cant open x-ref file: {d}/personal/t.xrt (it is empty)", {}, {"out.hlv"}},
        {"a binary cross-reference table",
         [](const Folder &f) { f.write("personal/t.xrt", std::string("\x8B\x00\x17[Xref1]\x01\x02", 12)); },
         {"--env", "XREF_TABLE=t.xrt", kSample, "{d}/out.hlv"}, 1,
         "hv2conv: ERROR: cant open x-ref file: {d}/personal/t.xrt (it holds bytes that are no text: it is damaged)",
         {}, {"out.hlv"}},
        // ---- Messages.
        {"a write that fails names the file and why (HLV)", [](const Folder &f) { f.write("in.kof", kofPoints(300)); },
         {"{d}/in.kof", "{d}/out.hlv"}, 1, "ERROR: Failed to write {d}/out.hlv (File too large)", {}, {"out.hlv"},
         {{}, 4000}},
        {"a write that fails names the file and why (PXY)", [](const Folder &f) { f.write("in.kof", kofPoints(300)); },
         {"{d}/in.kof", "{d}/out.pxy"}, 1, "ERROR: Failed to write {d}/out.pxy (File too large)", {}, {"out.pxy"},
         {{}, 4000}},
        {"a write that fails names the file and why (KFI)", [](const Folder &f) { f.write("in.kof", kofPoints(300)); },
         {"{d}/in.kof", "{d}/out.kfi"}, 1, "ERROR: Failed to write {d}/out.kfi (File too large)", {},
         {"out.kfi"}, {{}, 4000}},
        {"a failure told in a box of two lines is one line", {}, {kSample, "{d}/no/such/out.hlv"}, 1,
         "hv2conv: ERROR: Failed to open {d}/no/such/out.hlv ! (No such file or directory; Error creating: "
         "{d}/no/such/out.hlv)"},
        {"a failure told in a box of blank lines is one line", [](const Folder &f) { f.write("x.dwg", "x"); },
         {"{d}/x.dwg", "{d}/out.hlv"}, 1,
         "hv2conv: ERROR: Failed to open {d}/x.dwg ! (Exception Caught: Not a drawing file: neither DXF nor DWG nor "
         "DGN)"},
        {"an extent beyond any map", [](const Folder &f) { f.write("in.kof", " 05 P0         8710            1e308  597000.000   10.000\r\n"); },
         {"{d}/in.kof", "{d}/out.hlv"}, 0, ", extent 597000.000 1e+308 - 597000.000 1e+308"},
        {"DXF is written by its own id", {}, {kSample, "{d}/out.dxf"}, 1,
         "hv2conv: DWG/DXF (ODA): writing is not available; DXF (Autocad) writes .dxf: give --to 2; nothing was "
         "written",
         {}, {"out.dxf"}},
        {"listing the formats makes no settings folder", {}, {"--list-formats"}, 0, "", {}, {"xdg/hv2cnv"},
         {{{"XDG_CONFIG_HOME", "{d}/xdg"}}, -1, false, true}},
        {"the help makes no settings folder", {}, {"--help"}, 0, "", {}, {"xdg/hv2cnv"},
         {{{"XDG_CONFIG_HOME", "{d}/xdg"}}, -1, false, true}},
    };
    // Polygons only into the formats that hold no polygon: nothing is written, the
    // earlier file stays, and the message names the kind.
    const std::pair<const char *, const char *> noPolygons[] = {
        {"03", "3-tab"}, {"geo", "GEO (SBG)"}, {"kor", "MapDat"}, {"pxy", "PXY"}, {"ksc", "KSC (Old - Ver. 7)"}};
    for (const auto &[ext, format] : noPolygons) {
        const std::string out = std::string("out.") + ext;
        all.push_back({"polygons into a format of no polygons",
                       [out](const Folder &f) {
                           f.copySet("shape", "polygons", "polygons", {"shp", "shx", "dbf"});
                           f.write(out, "the earlier file");
                       },
                       {"--no-viewer", "{d}/polygons.shp", "{d}/" + out}, 1,
                       std::string("hv2conv: ") + format + ": {d}/" + out +
                           ": 2 polygons not written; the format takes none of the objects, so nothing is written",
                       {out}});
    }
    // An empty file holds no objects, whatever its format.
    const std::pair<const char *, const char *> readers[] = {
        {"1", "sos"},  {"2", "dxf"},  {"3", "shp"},  {"4", "03"},  {"6", "tmo"},  {"7", "ksc"},
        {"8", "kfi"},  {"9", "k85"},  {"10", "gdd"}, {"12", "dgn"}, {"13", "kor"}, {"14", "mif"},
        {"15", "tab"}, {"18", "hlv"}, {"19", "kof"}, {"20", "dsf"}, {"22", "bnr"}, {"23", "dwg"},
        {"24", "dgn"}, {"25", "geo"}, {"27", "pxy"}, {"28", "csv"}};
    for (const auto &[id, ext] : readers) {
        const std::string in = std::string("empty.") + ext;
        all.push_back({"an empty file", [in](const Folder &f) { f.write(in, ""); },
                       {"--from", id, "{d}/" + in, "{d}/out.hlv"}, 0,
                       "hv2conv: '{d}/" + in + "' holds no objects; '{d}/out.hlv' was not written", {}, {"out.hlv"}});
    }
    return all;
}

}  // namespace

TEST(HostCases, WhatIsOnDiskWhatIsSaidAndTheExitStatus) {
    const fs::path root = fs::temp_directory_path() / "hv_host_cases";
    fs::remove_all(root);
    int n = 0;
    for (const Case &c : cases()) {
        const Folder f{(root / std::to_string(++n)).string()};
        SCOPED_TRACE(std::string(c.name) + " (" + f.dir + ")");
        fs::create_directories(f.path("personal"));
        if (c.make) c.make(f);
        std::map<std::string, std::string> before;
        for (const std::string &name : c.unchanged) before[name] = readFile(f.path(name));
        const std::vector<std::string> temporariesBefore = temporaries(f.dir);

        const Outcome r = run(f, c);
        EXPECT_EQ(r.exit, c.exit) << r.out;
        // One line per message: each says its piece once, behind the program's name.
        const std::vector<std::string> lines = linesOf(r.out);
        const std::string said = f.expand(c.said);
        int saying = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            saying += !said.empty() && lines[i].find(said) != std::string::npos;
            if (!c.how.listing) {
                EXPECT_EQ(lines[i].rfind("hv2conv: ", 0), 0u) << lines[i] << "\n" << r.out;
            }
            if (lines[i].rfind("hv2conv:", 0) != 0) continue;  // a line of a listing
            EXPECT_NE(lines[i], "hv2conv: ") << r.out;
            for (size_t j = 0; j < i; ++j) EXPECT_NE(lines[i], lines[j]) << r.out;
        }
        if (!said.empty()) {
            EXPECT_EQ(saying, 1) << said << "\n" << r.out;
        }
        for (const auto &[name, bytes] : before) EXPECT_EQ(readFile(f.path(name)), bytes) << name;
        for (const std::string &name : c.absent) EXPECT_FALSE(fs::exists(f.path(name))) << name;
        // No temporary is left behind (the case's own may go).
        for (const std::string &t : temporaries(f.dir))
            EXPECT_NE(std::find(temporariesBefore.begin(), temporariesBefore.end(), t), temporariesBefore.end()) << t;
        if (c.check) c.check(f, r.out);
    }
    fs::remove_all(root);
}
