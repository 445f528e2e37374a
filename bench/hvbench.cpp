// hvbench: the helper of bench/run. It writes the synthetic input files of the benchmark
// (the same bytes on every machine and every run, from a fixed pseudo-random sequence),
// each with a CSV twin that holds the same geometry as WKT for ogr2ogr, and it runs one
// command and measures its wall time and peak resident memory.
//
//   hvbench kof N FILE [CSV] [--lines]   N points as 05 rows; with --lines every 20
//                                        rows form a line (09 91 ... 09 99)
//   hvbench hlv LINES NETPOINTS FILE [CSV]
//                                        LINES lines of 20 vertices with arcs, LINES/10
//                                        polygons with an island, one triangle net
//   hvbench sosi POINTS SURFACES FILE    POINTS points and SURFACES surfaces of five
//                                        curves
//   hvbench dxf LINES FILE               LINES polylines of 8 vertices
//   hvbench measure LOG -- COMMAND...    runs COMMAND (output to LOG) and prints
//                                        "<wall s> <cpu s> <peak RSS KiB> <exit status>"
//                                        (cpu: user and system time of COMMAND)
//
// The generators print "<objects> <bytes>": the points they wrote (every point object,
// line vertex and net point counts as one) and the size of FILE.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// splitmix64: a small generator whose sequence is fixed by its seed.
struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A whole number in [0, n).
    int64_t below(int64_t n) { return static_cast<int64_t>(next() % static_cast<uint64_t>(n)); }
};

// Output through a large buffer; every number is whole millimetres (or tenths of
// them) printed from integers, so the files never depend on float formatting.
struct Out {
    FILE *file = nullptr;
    std::string buffer;
    bool wanted;  // a path was given
    explicit Out(const char *path) : file(path ? fopen(path, "wb") : nullptr), wanted(path != nullptr) {}
    ~Out() { close(); }
    bool ok() const { return file != nullptr; }
    void put(const char *text, size_t n) {
        buffer.append(text, n);
        if (buffer.size() >= (1u << 20)) flush();
    }
    void put(const std::string &text) { put(text.data(), text.size()); }
    void printf(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        char line[512];
        va_list args, again;
        va_start(args, format);
        va_copy(again, args);
        const int n = vsnprintf(line, sizeof line, format, args);
        if (n >= static_cast<int>(sizeof line)) {
            std::string long_(static_cast<size_t>(n) + 1, '\0');
            vsnprintf(long_.data(), long_.size(), format, again);
            put(long_.data(), static_cast<size_t>(n));
        } else if (n > 0) {
            put(line, static_cast<size_t>(n));
        }
        va_end(again);
        va_end(args);
    }
    void flush() {
        if (file && !buffer.empty()) fwrite(buffer.data(), 1, buffer.size(), file);
        buffer.clear();
    }
    long long close() {
        if (!file) return 0;
        flush();
        const long long size = ftell(file);
        fclose(file);
        file = nullptr;
        return size;
    }
};

// A value in thousandths as text: "-12.345".
std::string milli(int64_t v) {
    char text[40];
    snprintf(text, sizeof text, "%s%" PRId64 ".%03" PRId64, v < 0 ? "-" : "", (v < 0 ? -v : v) / 1000,
             (v < 0 ? -v : v) % 1000);
    return text;
}

// True when the file and its CSV twin (when asked for) are open; the twin then has its
// header row.
bool opened(const Out &out, Out &csv, const char *header) {
    if (!out.ok() || (csv.wanted && !csv.ok())) {
        fprintf(stderr, "hvbench: cannot create the output files\n");
        return false;
    }
    if (csv.ok()) {
        csv.put(header, strlen(header));
        csv.put("\r\n", 2);
    }
    return true;
}

// ---- KOF -----------------------------------------------------------------------------

int genKof(long n, const char *path, const char *csvPath, bool lines) {
    Out out(path);
    Out csv(csvPath);
    if (!opened(out, csv, "WKT,name,code")) return 1;
    Random random{16};
    static const char *const kCodes[] = {"8710", "4120", "1000", "3020", "2311", "7100"};
    // Points lie on a 1 km by 1 km block; lines walk in steps of a few metres.
    int64_t north = 6643000000, east = 597000000;
    for (long i = 0; i < n; ++i) {
        if (lines && i % 20 == 0) {
            out.put(" 09 91\r\n");
            north = 6643000000 + random.below(1000000);
            east = 597000000 + random.below(1000000);
        }
        if (lines) {
            north += random.below(5000) - 1000;
            east += random.below(5000) - 1000;
        } else {
            north = 6643000000 + random.below(1000000);
            east = 597000000 + random.below(1000000);
        }
        const int64_t height = 50000 + random.below(400000);
        const char *code = kCodes[random.below(6)];
        char name[24];
        snprintf(name, sizeof name, "P%ld", i + 1);
        out.printf(" 05 %-10.10s %-8.8s %12s%12s%9s\r\n", name, code, milli(north).c_str(),
                   milli(east).c_str(), milli(height).c_str());
        if (lines && (i % 20 == 19 || i == n - 1)) out.put(" 09 99\r\n");
        if (csvPath) {
            csv.printf("\"POINT Z (%s %s %s)\",%s,%s\r\n", milli(east).c_str(), milli(north).c_str(),
                       milli(height).c_str(), name, code);
        }
    }
    const long long bytes = out.close();
    printf("%ld %lld\n", n, bytes);
    return 0;
}

// ---- HLV -----------------------------------------------------------------------------

// The head's and the index's extent lines: padded with "!" to 70 characters.
std::string paddedExtent(int64_t minx, int64_t miny, int64_t maxx, int64_t maxy) {
    char text[128];
    snprintf(text, sizeof text, "_EXTENT %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " ", minx, miny, maxx,
             maxy);
    std::string s = text;
    s.resize(70, '!');
    return s + "\r\n";
}

struct Vertex {
    int64_t x, y, z;  // millimetres
    const char *word;  // "", " a2p 25", " a3p", " invis"
};

std::string wktCoords(const std::vector<Vertex> &vertices, size_t from, size_t to, bool withZ) {
    std::string s;
    for (size_t i = from; i < to; ++i) {
        if (i > from) s += ", ";
        s += milli(vertices[i].x);
        s += ' ';
        s += milli(vertices[i].y);
        if (withZ) {
            s += ' ';
            s += milli(vertices[i].z);
        }
    }
    return s;
}

int genHlv(long lines, long netPoints, const char *path, const char *csvPath) {
    Out out(path);
    Out csv(csvPath);
    if (!opened(out, csv, "WKT,code,name")) return 1;
    Random random{18};
    const long polygons = lines / 10;
    // Everything lies in a 10 km square at (500 km, 6600 km); the net in its own corner.
    const int64_t x0 = 500000000, y0 = 6600000000, span = 10000000;
    out.put("[HLVFILE_ASCII]\r\n_VERSION 2\r\n_FILETYPE TER\r\n_INDEX !!!!!!!!!!!!!!!!!!!!\r\n");
    const int64_t kx = x0 / 1000, ky = y0 / 1000, ks = span / 1000;
    out.put(paddedExtent(kx - 1, ky - 1, kx + ks + 1, ky + ks + 1));
    out.put("[L_]\r\n");
    out.put(paddedExtent(kx - 1, ky - 1, kx + ks + 1, ky + ks + 1));
    out.put("_FIELDNAMES S_FCODE;S_OBJID;\r\n");
    out.put("[Y_]\r\n");
    out.put(paddedExtent(kx - 1, ky - 1, kx + ks + 1, ky + ks + 1));
    out.put("_FIELDNAMES S_FCODE;\r\n");
    out.put("[N_]\r\n");
    out.put(paddedExtent(kx - 1, ky - 1, kx + ks + 1, ky + ks + 1));
    long points = 0;
    int32_t id = 1;
    std::vector<Vertex> v;
    auto objectExtent = [&](const std::vector<Vertex> &vs) {
        int64_t minx = vs[0].x, miny = vs[0].y, maxx = vs[0].x, maxy = vs[0].y;
        for (const Vertex &p : vs) {
            minx = std::min(minx, p.x);
            miny = std::min(miny, p.y);
            maxx = std::max(maxx, p.x);
            maxy = std::max(maxy, p.y);
        }
        // Arcs bulge out of their vertices' box; a metre of margin holds them.
        out.printf("_EXTENT %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " \r\n", minx / 1000 - 1, miny / 1000 - 1,
                   maxx / 1000 + 2, maxy / 1000 + 2);
    };
    out.put("[+L_]\r\n");
    for (long i = 0; i < lines; ++i, ++id) {
        // Twenty element lines: a zigzag of 10 m steps with an arc by radius from vertex 5
        // and a three-point arc from vertex 10 (its middle is line 11, its end line 12).
        v.clear();
        int64_t x = x0 + random.below(span - 250000), y = y0 + random.below(span - 250000);
        for (int k = 0; k < 20; ++k) {
            const int64_t z = 100000 + random.below(50000);
            const char *word = k == 5 ? " a2p 25" : k == 10 ? " a3p" : "";
            v.push_back({x, y, z, word});
            x += 10000;
            y += k == 10 ? 3000 : (k % 2 ? 4000 : -3000) + random.below(1000);
        }
        out.printf(":L %d\r\n", id);
        objectExtent(v);
        out.printf("_FIELDVALUES %d;L%ld;\r\nGUID \r\n/XYZ\r\n", 4000 + static_cast<int>(i % 50), i + 1);
        for (const Vertex &p : v) {
            out.printf("%s %s %s%s\r\n", milli(p.x).c_str(), milli(p.y).c_str(), milli(p.z).c_str(), p.word);
        }
        points += 20;
        if (csvPath) {
            csv.printf("\"LINESTRING Z (%s)\",%d,L%ld\r\n", wktCoords(v, 0, v.size(), true).c_str(),
                       4000 + static_cast<int>(i % 50), i + 1);
        }
    }
    out.put("[+Y_]\r\n");
    for (long i = 0; i < polygons; ++i, ++id) {
        // An outer ring of eight vertices (the last marks the part's end) and a square
        // island, 2D.
        v.clear();
        const int64_t x = x0 + random.below(span - 100000), y = y0 + random.below(span - 100000);
        const int64_t ring[8][2] = {{0, 0}, {25, 0}, {50, 0}, {50, 25}, {50, 50}, {25, 50}, {0, 50}, {0, 25}};
        for (int k = 0; k < 8; ++k) v.push_back({x + ring[k][0] * 1000, y + ring[k][1] * 1000, 0, k == 7 ? " invis" : ""});
        const int64_t island[4][2] = {{20, 20}, {20, 30}, {30, 30}, {30, 20}};
        for (int k = 0; k < 4; ++k) v.push_back({x + island[k][0] * 1000, y + island[k][1] * 1000, 0, ""});
        out.printf(":Y %d\r\n", id);
        objectExtent(v);
        out.printf("_FIELDVALUES %d;\r\nGUID \r\n/XY\r\n", 3000 + static_cast<int>(i % 20));
        for (const Vertex &p : v) out.printf("%s %s%s\r\n", milli(p.x).c_str(), milli(p.y).c_str(), p.word);
        points += 12;
        if (csvPath) {
            csv.printf("\"POLYGON ((%s, %s), (%s, %s))\",%d,\r\n", wktCoords(v, 0, 8, false).c_str(),
                       wktCoords(v, 0, 1, false).c_str(), wktCoords(v, 8, 12, false).c_str(),
                       wktCoords(v, 8, 9, false).c_str(), 3000 + static_cast<int>(i % 20));
        }
    }
    if (netPoints >= 3) {
        // A grid of 1 m cells, 1000 points wide, in tenths of millimetres off its offset.
        const long width = netPoints < 1000 ? netPoints : 1000;
        const long rows = netPoints / width;
        const long count = width * rows;
        const long triangles = rows > 1 ? 2 * (width - 1) * (rows - 1) : 0;
        const int64_t ox = x0 / 1000 + ks - 1000, oy = y0 / 1000;
        out.put("[+N_]\r\n");
        out.printf(":N %d\r\n", id++);
        out.printf("_EXTENT %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " \r\n", ox, oy, ox + width, oy + rows);
        out.printf("GUID \r\n_#POINTS %ld\r\n_#TRIANGLES %ld\r\n_OFFSET_NE %" PRId64 ".000000 %" PRId64
                   ".000000\r\n/POINTS2\r\n",
                   count, triangles, ox, oy);
        for (long r = 0; r < rows; ++r) {
            for (long c = 0; c < width; ++c) {
                const int64_t z = 1000000 + random.below(100000);  // tenths of millimetres
                const int64_t dx = c * 10000 + random.below(3000), dy = r * 10000 + random.below(3000);
                out.printf("%" PRId64 ".%04" PRId64 " %" PRId64 ".%04" PRId64 " %" PRId64 ".%04" PRId64 "\r\n",
                           dx / 10000, dx % 10000, dy / 10000, dy % 10000, z / 10000, z % 10000);
                if (csvPath) {
                    csv.printf("\"POINT Z (%" PRId64 ".%04" PRId64 " %" PRId64 ".%04" PRId64 " %" PRId64 ".%04" PRId64
                               ")\",,\r\n",
                               ox + dx / 10000, dx % 10000, oy + dy / 10000, dy % 10000, z / 10000, z % 10000);
                }
            }
        }
        if (triangles > 0) {
            out.put("/TRIANGLES2\r\n");
            for (long r = 0; r + 1 < rows; ++r) {
                for (long c = 0; c + 1 < width; ++c) {
                    const long a = r * width + c, b = a + 1, d = a + width, e = d + 1;
                    out.printf("%ld %ld %ld\r\n%ld %ld %ld\r\n", a, b, e, a, e, d);
                }
            }
        }
        points += count;
    }
    out.put("[END]\r\n");
    const long long bytes = out.close();
    printf("%ld %lld\n", points, bytes);
    return 0;
}

// ---- SOSI ----------------------------------------------------------------------------

// POINTS points (PUNKT with a height) and SURFACES surfaces (FLATE) of five curves
// (KURVE) of 20 vertices each that join into a closed ring: 200,000 points, 4,000
// surfaces and 20,000 curves at full size. Unit 0.01, ANSI, origin 0.
int genSosi(long points, long surfaces, const char *path) {
    Out out(path);
    if (!out.ok()) {
        fprintf(stderr, "hvbench: cannot create the output files\n");
        return 1;
    }
    Random random{19};
    // Everything lies in a 10 km square at (6600 km, 500 km), in centimetres.
    const int64_t n0 = 660000000, e0 = 50000000, span = 1000000;
    out.put(".HODE\r\n..TEGNSETT ANSI\r\n..SOSI-VERSJON 4.5\r\n..SOSI-NIV\xC5 4\r\n..TRANSPAR\r\n"
            "...KOORDSYS 22\r\n...ORIGO-N\xD8 0 0\r\n...ENHET 0.01\r\n..OMR\xC5" "DE\r\n");
    out.printf("...MIN-N\xD8 %" PRId64 " %" PRId64 "\r\n...MAX-N\xD8 %" PRId64 " %" PRId64 "\r\n", n0 / 100,
               e0 / 100, (n0 + span) / 100 + 1, (e0 + span) / 100 + 1);
    long serial = 0, objects = 0;
    static const char *const kPointTypes[] = {"Terrengpunkt", "Fastmerke", "Kumlokk", "Stolpe"};
    for (long i = 0; i < points; ++i) {
        out.printf(".PUNKT %ld:\r\n..OBJTYPE %s\r\n..N\xD8H\r\n%" PRId64 " %" PRId64 " %" PRId64 "\r\n", ++serial,
                   kPointTypes[random.below(4)], n0 + random.below(span), e0 + random.below(span),
                   1000 + random.below(40000));
    }
    objects += points;
    // A curve of 20 vertices from (n, e) to (n + dn, e + de), straight but for a jitter
    // of the inner vertices; a surface's five curves walk round a pentagon.
    auto curve = [&](int64_t n, int64_t e, int64_t dn, int64_t de) {
        out.printf(".KURVE %ld:\r\n..OBJTYPE Kantlinje\r\n..N\xD8\r\n", ++serial);
        for (int64_t k = 0; k < 20; ++k) {
            const int64_t jitter = k == 0 || k == 19 ? 0 : random.below(50);
            out.printf("%" PRId64 " %" PRId64 "\r\n", n + dn * k / 19 + jitter, e + de * k / 19);
        }
    };
    static const int64_t kCorners[6][2] = {{0, 0}, {0, 4000}, {3000, 6000}, {6000, 4000}, {6000, 0}, {0, 0}};
    for (long i = 0; i < surfaces; ++i) {
        const int64_t n = n0 + random.below(span - 7000), e = e0 + random.below(span - 7000);
        const long first = serial + 1;
        for (int k = 0; k < 5; ++k) {
            curve(n + kCorners[k][0], e + kCorners[k][1], kCorners[k + 1][0] - kCorners[k][0],
                  kCorners[k + 1][1] - kCorners[k][1]);
        }
        out.printf(".FLATE %ld:\r\n..OBJTYPE Bygning\r\n..REF :%ld :%ld :%ld :%ld :%ld\r\n..N\xD8\r\n%" PRId64
                   " %" PRId64 "\r\n",
                   ++serial, first, first + 1, first + 2, first + 3, first + 4, n + 3000, e + 3000);
    }
    objects += 5 * surfaces * 20;
    out.put(".SLUTT\r\n");
    const long long bytes = out.close();
    printf("%ld %lld\n", objects, bytes);
    return 0;
}

// ---- DXF -----------------------------------------------------------------------------

// LINES open polylines (LWPOLYLINE) of 8 vertices on 20 layers, in a file of a head and
// the entities only.
int genDxf(long lines, const char *path) {
    Out out(path);
    if (!out.ok()) {
        fprintf(stderr, "hvbench: cannot create the output files\n");
        return 1;
    }
    Random random{30};
    out.put("  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1015\r\n  9\r\n$DWGCODEPAGE\r\n"
            "  3\r\nANSI_1252\r\n  0\r\nENDSEC\r\n  0\r\nSECTION\r\n  2\r\nENTITIES\r\n");
    const int64_t x0 = 500000000, y0 = 6600000000, span = 10000000;  // millimetres
    for (long i = 0; i < lines; ++i) {
        out.printf("  0\r\nLWPOLYLINE\r\n  5\r\n%lX\r\n100\r\nAcDbEntity\r\n  8\r\nL%02d\r\n100\r\nAcDbPolyline\r\n"
                   " 90\r\n8\r\n 70\r\n0\r\n",
                   i + 0x100, static_cast<int>(i % 20));
        int64_t x = x0 + random.below(span - 100000), y = y0 + random.below(span - 100000);
        for (int k = 0; k < 8; ++k) {
            out.printf(" 10\r\n%s\r\n 20\r\n%s\r\n", milli(x).c_str(), milli(y).c_str());
            x += 2000 + random.below(8000);
            y += random.below(8000) - 3000;
        }
    }
    out.put("  0\r\nENDSEC\r\n  0\r\nEOF\r\n");
    const long long bytes = out.close();
    printf("%ld %lld\n", lines * 8, bytes);
    return 0;
}

// ---- Measuring -----------------------------------------------------------------------

int measure(const char *log, char **command) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        perror("hvbench: fork");
        return 1;
    }
    if (pid == 0) {
        const int fd = open(log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            ::close(fd);
        }
        execvp(command[0], command);
        perror("hvbench: exec");
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) < 0) {
        perror("hvbench: wait");
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    printf("%.3f %.3f %ld %d\n", seconds, cpu, usage.ru_maxrss, code);
    return 0;
}

const char *const kUsage =
    "usage: hvbench kof N FILE [CSV] [--lines]\n"
    "       hvbench hlv LINES NETPOINTS FILE [CSV]\n"
    "       hvbench sosi POINTS SURFACES FILE\n"
    "       hvbench dxf LINES FILE\n"
    "       hvbench measure LOG -- COMMAND...\n";

bool count(const char *text, long *value) {
    char *end = nullptr;
    *value = strtol(text, &end, 10);
    return *text && !*end && *value >= 0 && *value <= 100000000;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    long a = 0, b = 0;
    if (what == "kof" && (argc == 4 || argc == 5 || argc == 6) && count(argv[2], &a)) {
        const bool lines = argc > 4 && strcmp(argv[argc - 1], "--lines") == 0;
        const int csvArgs = argc - 4 - (lines ? 1 : 0);
        return genKof(a, argv[3], csvArgs == 1 ? argv[4] : nullptr, lines);
    }
    if (what == "hlv" && (argc == 5 || argc == 6) && count(argv[2], &a) && count(argv[3], &b))
        return genHlv(a, b, argv[4], argc == 6 ? argv[5] : nullptr);
    if (what == "sosi" && argc == 5 && count(argv[2], &a) && count(argv[3], &b)) return genSosi(a, b, argv[4]);
    if (what == "dxf" && argc == 4 && count(argv[2], &a)) return genDxf(a, argv[3]);
    if (what == "measure" && argc > 4 && strcmp(argv[3], "--") == 0) return measure(argv[2], argv + 4);
    fputs(kUsage, stderr);
    return 2;
}
