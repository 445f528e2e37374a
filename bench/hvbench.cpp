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
//   hvbench kf85|quadri|mif|dsfl|geocad|cloudcsv POINTS LINES FILE [CSV]
//                                        POINTS points and LINES lines of 20 vertices
//                                        (the cloud CSV is a CSV file: no twin)
//   hvbench dgn7 LINES FILE [CSV]        LINES line strings of 20 vertices, 3D
//   hvbench shape-attrs|mif-attrs|sosi-attrs N FILE
//   hvbench hlv-attrs N FILE [CSV]       inputs rich in attributes (bench/attr_inputs.h);
//                                        they print "<objects> <bytes> <value bytes>"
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
#include <cmath>
#include <cstdarg>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/attr_inputs.h"
#include "bench/bench_out.h"
#include "tests/formats/cadgis/dgn7_builder.h"  // the element layouts of DGN version 7

namespace {

using bench::milli;
using bench::Out;
using bench::Random;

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

// ---- The formats that are only read ----------------------------------------------------

// The scene of the formats that are only read: POINTS points, then LINES lines of 20
// vertices (3D, millimetres), on the KOF input's 1 km block. Every point and vertex
// counts as one object.
struct Shape {
    long serial;  // 1, 2, ... over points and lines
    bool line;
    int n;  // vertices
    int64_t xyz[20][3];  // east, north, height
    int code;
};

constexpr int kLineVertices = 20;

template <typename Fn>
void scene(long points, long lines, uint64_t seed, Fn fn) {
    Random random{seed};
    static const int kCodes[] = {8710, 4120, 1000, 3020, 2311, 7100};
    Shape s{};
    for (long i = 0; i < points + lines; ++i) {
        s.serial = i + 1;
        s.line = i >= points;
        s.n = s.line ? kLineVertices : 1;
        s.code = kCodes[random.below(6)];
        int64_t east = 597000000 + random.below(s.line ? 900000 : 1000000);
        int64_t north = 6643000000 + random.below(s.line ? 900000 : 1000000);
        for (int k = 0; k < s.n; ++k) {
            if (k > 0) {
                east += random.below(5000);
                north += random.below(5000) - 1000;
            }
            s.xyz[k][0] = east;
            s.xyz[k][1] = north;
            s.xyz[k][2] = 50000 + random.below(400000);
        }
        fn(s);
    }
}

// The shape as a WKT row of the CSV twin (with its name and code).
void twinRow(Out &csv, const Shape &s, bool withZ) {
    if (!csv.ok()) return;
    std::string wkt = s.line ? "LINESTRING" : "POINT";
    wkt += withZ ? " Z (" : " (";
    for (int k = 0; k < s.n; ++k) {
        if (k) wkt += ", ";
        wkt += milli(s.xyz[k][0]) + ' ' + milli(s.xyz[k][1]);
        if (withZ) wkt += ' ' + milli(s.xyz[k][2]);
    }
    csv.printf("\"%s)\",%c%ld,%d\r\n", wkt.c_str(), s.line ? 'L' : 'P', s.serial, s.code);
}

// Prints "<objects> <bytes>" for a scene written to out; 0 on success.
int sceneDone(Out &out, long points, long lines) {
    const long long bytes = out.close();
    if (bytes <= 0) {
        fprintf(stderr, "hvbench: writing the output failed\n");
        return 1;
    }
    printf("%ld %lld\n", points + lines * kLineVertices, bytes);
    return 0;
}

// KF85: "P" rows (name, code, east, north, height in fields 6 to 8) and "L" rows with
// their "M,K" vertex rows (north, east, height).
int genKf85(long points, long lines, const char *path, const char *csvPath) {
    Out out(path);
    Out csv(csvPath);
    if (!opened(out, csv, "WKT,name,code")) return 1;
    scene(points, lines, 41, [&](const Shape &s) {
        if (!s.line) {
            out.printf("P,P%ld,%d,,,,%s,%s,%s\r\n", s.serial, s.code, milli(s.xyz[0][0]).c_str(),
                       milli(s.xyz[0][1]).c_str(), milli(s.xyz[0][2]).c_str());
        } else {
            out.printf("L,%d\r\n", s.code);
            for (int k = 0; k < s.n; ++k)
                out.printf("M,K,%s,%s,%s\r\n", milli(s.xyz[k][1]).c_str(), milli(s.xyz[k][0]).c_str(),
                           milli(s.xyz[k][2]).c_str());
        }
        twinRow(csv, s, true);
    });
    return sceneDone(out, points, lines);
}

// Little-endian words into a byte string.
void le32(std::string &b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void leF32(std::string &b, float v) {
    uint32_t u;
    memcpy(&u, &v, 4);
    le32(b, u);
}
void leF64(std::string &b, double v) {
    uint64_t u;
    memcpy(&u, &v, 8);
    le32(b, static_cast<uint32_t>(u));
    le32(b, static_cast<uint32_t>(u >> 32));
}
void set32(std::string &b, size_t at, uint32_t v) {
    std::string w;
    le32(w, v);
    b.replace(at, 4, w);
}

bool writeAll(const std::string &path, const std::string &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// Quadri: a set of four files beside PATH.gdd. The object file (.gdh) holds one 56-byte
// record per object (point: type 1, line: type 2) whose vertex chain of 20-byte short
// vertices (north, east, height as floats off the origin, next link, extra link) lies in
// the data file (.gdd); links count 4-byte words. No name or spatial index: the model is
// read in sequence.
int genQuadri(long points, long lines, const char *path, const char *csvPath) {
    std::string base = path;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".gdd") == 0) base.resize(base.size() - 4);
    Out csv(csvPath);
    if (csvPath && !csv.ok()) {
        fprintf(stderr, "hvbench: cannot create the output files\n");
        return 1;
    }
    if (csv.ok()) csv.put("WKT,name,code\r\n");
    const int64_t n0 = 6643000000, e0 = 597000000;  // the origin, millimetres
    std::string gdd(4, '\0'), gdh(2048, '\0'), gdi, gdn(276, '\0');
    gdd.reserve(static_cast<size_t>(points + lines * kLineVertices) * 20 + 4);
    gdh.reserve(static_cast<size_t>(points + lines) * 56 + 2048);
    le32(gdi, 0);
    leF32(gdi, 100.0f);
    scene(points, lines, 42, [&](const Shape &s) {
        const auto first = static_cast<uint32_t>(gdd.size() / 4);
        for (int k = 0; k < s.n; ++k) {
            leF32(gdd, static_cast<float>(static_cast<double>(s.xyz[k][1] - n0) / 1000));
            leF32(gdd, static_cast<float>(static_cast<double>(s.xyz[k][0] - e0) / 1000));
            leF32(gdd, static_cast<float>(static_cast<double>(s.xyz[k][2]) / 1000));
            le32(gdd, k + 1 < s.n ? static_cast<uint32_t>(gdd.size() / 4 + 2) : 0);
            le32(gdd, 0);
        }
        const auto last = static_cast<uint32_t>(gdd.size() / 4 - 5);
        le32(gdh, 1);
        le32(gdh, static_cast<uint32_t>(s.code));
        char name[25];
        snprintf(name, sizeof name, "%c%-23ld", s.line ? 'L' : 'P', s.serial);
        gdh.append(name, 24);
        le32(gdh, first);
        le32(gdh, last);
        le32(gdh, 0);
        gdh += static_cast<char>(s.line ? 2 : 1);
        gdh.append(11, '\0');
        // The twin holds what the floats keep.
        if (csv.ok()) {
            Shape kept = s;
            for (int k = 0; k < s.n; ++k) {
                const float n = static_cast<float>(static_cast<double>(s.xyz[k][1] - n0) / 1000);
                const float e = static_cast<float>(static_cast<double>(s.xyz[k][0] - e0) / 1000);
                kept.xyz[k][1] = n0 + static_cast<int64_t>(std::llround(static_cast<double>(n) * 1000));
                kept.xyz[k][0] = e0 + static_cast<int64_t>(std::llround(static_cast<double>(e) * 1000));
            }
            twinRow(csv, kept, true);
        }
    });
    set32(gdd, 0, static_cast<uint32_t>(gdd.size() / 4));
    set32(gdi, 0, static_cast<uint32_t>(gdi.size() / 4));
    set32(gdh, 0, static_cast<uint32_t>(gdh.size() / 4));
    set32(gdn, 240, static_cast<uint32_t>(gdn.size() / 4));
    std::string head;
    leF64(head, static_cast<double>(n0) / 1000);
    leF64(head, static_cast<double>(e0) / 1000);
    gdh.replace(4, 16, head);
    head.clear();
    leF32(head, 0);
    leF32(head, 0);
    leF32(head, 1000);
    leF32(head, 1000);
    gdh.replace(24, 16, head);
    if (!writeAll(base + ".gdd", gdd) || !writeAll(base + ".gdi", gdi) || !writeAll(base + ".gdh", gdh) ||
        !writeAll(base + ".gdn", gdn)) {
        fprintf(stderr, "hvbench: cannot write the Quadri set %s\n", base.c_str());
        return 1;
    }
    printf("%ld %zu\n", points + lines * kLineVertices, gdd.size() + gdi.size() + gdh.size() + gdn.size());
    return 0;
}

// MIF and its MID table (PATH with .mid for .mif): Point and Pline objects, 2D, with a
// name and a code column.
int genMif(long points, long lines, const char *path, const char *csvPath) {
    std::string midPath = path;
    if (midPath.size() > 4) midPath.replace(midPath.size() - 3, 3, "mid");
    Out out(path);
    Out mid(midPath.c_str());
    Out csv(csvPath);
    if (!mid.ok() || !opened(out, csv, "WKT,name,code")) return 1;
    out.put("Version 300\r\nCharset \"WindowsLatin1\"\r\nDelimiter \",\"\r\n"
            "CoordSys Earth Projection 8, 115, \"m\", 9, 0, 0.9996, 500000, 0\r\n"
            "Columns 2\r\n  NAME Char(10)\r\n  CODE Integer\r\nData\r\n\r\n");
    scene(points, lines, 43, [&](const Shape &s) {
        if (!s.line) {
            out.printf("Point %s %s\r\n", milli(s.xyz[0][0]).c_str(), milli(s.xyz[0][1]).c_str());
        } else {
            out.printf("Pline %d\r\n", s.n);
            for (int k = 0; k < s.n; ++k)
                out.printf("%s %s\r\n", milli(s.xyz[k][0]).c_str(), milli(s.xyz[k][1]).c_str());
        }
        mid.printf("\"%c%ld\",%d\r\n", s.line ? 'L' : 'P', s.serial, s.code);
        twinRow(csv, s, false);
    });
    const long long midBytes = mid.close();
    const long long bytes = out.close();
    if (bytes <= 0 || midBytes <= 0) {
        fprintf(stderr, "hvbench: writing the output failed\n");
        return 1;
    }
    printf("%ld %lld\n", points + lines * kLineVertices, bytes + midBytes);
    return 0;
}

// DSFL, 3D (NEH): a "%K" class and a "%D1" name before each "%P" point and "%L1KR" line;
// a line's triples run on over continuation lines of four.
int genDsfl(long points, long lines, const char *path, const char *csvPath) {
    Out out(path);
    Out csv(csvPath);
    if (!opened(out, csv, "WKT,name,code")) return 1;
    out.put("%H0 {|}[\\]\r\n%H3 NEH\r\n");
    scene(points, lines, 44, [&](const Shape &s) {
        out.printf("%%K%d\r\n%%D1 %c%ld\r\n%s", s.code, s.line ? 'L' : 'P', s.serial, s.line ? "%L1KR" : "%P");
        for (int k = 0; k < s.n; ++k) {
            if (k > 0 && k % 4 == 0) out.put("\r\n");
            out.printf(" %s %s %s", milli(s.xyz[k][1]).c_str(), milli(-s.xyz[k][0]).c_str(),
                       milli(s.xyz[k][2]).c_str());
        }
        out.put("\r\n");
        twinRow(csv, s, true);
    });
    return sceneDone(out, points, lines);
}

// GeoCad binary: sixteen 80-byte header records (northings above 100 km are stored
// without their 6000 km), then one record per point or vertex: a presence word and the
// code, kind, north, east and height (millimetres). Points are of kind 7; a line's
// vertices of kind 1, its last of kind 9.
int genGeoCad(long points, long lines, const char *path, const char *csvPath) {
    Out out(path);
    Out csv(csvPath);
    if (!opened(out, csv, "WKT,name,code")) return 1;
    std::string head(16 * 80, '\0');
    memcpy(&head[0], "binaer version 5", 16);
    memcpy(&head[80], "NE UTM32 EUREF89", 16);
    memcpy(&head[80 + 30], "100000       ", 13);
    memcpy(&head[80 + 43], "6000000", 7);
    head[80 + 57] = '-';
    out.put(head);
    std::string record;
    scene(points, lines, 45, [&](const Shape &s) {
        char code[5];
        snprintf(code, sizeof code, "%04d", s.code);
        for (int k = 0; k < s.n; ++k) {
            record.clear();
            le32(record, 0x1F);  // code, kind, north, east, height
            record.append(code, 4);
            const int kind = !s.line ? 7 : k + 1 < s.n ? 1 : 9;
            record += static_cast<char>(kind);
            record += '\0';
            le32(record, static_cast<uint32_t>(s.xyz[k][1] - 6000000000));
            le32(record, static_cast<uint32_t>(s.xyz[k][0]));
            le32(record, static_cast<uint32_t>(s.xyz[k][2]));
            out.put(record);
        }
        twinRow(csv, s, true);
    });
    return sceneDone(out, points, lines);
}

// The point-cloud CSV: a header and 46 columns a row (name, north, east, height, code,
// ..., Number at 35, Type at 36, ParentId at 45); a line's vertices are rows of type
// Polyline under one ParentId.
int genCloudCsv(long points, long lines, const char *path) {
    Out out(path);
    if (!out.ok()) {
        fprintf(stderr, "hvbench: cannot create the output files\n");
        return 1;
    }
    for (int c = 0; c < 46; ++c) out.printf("%scol%d", c ? "," : "", c);
    out.put("\r\n");
    const std::string gap1(30, ','), gap2(9, ',');
    scene(points, lines, 46, [&](const Shape &s) {
        for (int k = 0; k < s.n; ++k) {
            if (!s.line) {
                out.printf("P%ld,%s,%s,%s,%d,2024-05-01T10:00:00Z%s,Point%s\r\n", s.serial,
                           milli(s.xyz[k][1]).c_str(), milli(s.xyz[k][0]).c_str(), milli(s.xyz[k][2]).c_str(),
                           s.code, gap1.c_str(), gap2.c_str());
            } else {
                out.printf("V%ld.%d,%s,%s,%s,%d,2024-05-01T10:00:00Z%s%d,Polyline%sL%ld\r\n", s.serial, k + 1,
                           milli(s.xyz[k][1]).c_str(), milli(s.xyz[k][0]).c_str(), milli(s.xyz[k][2]).c_str(),
                           s.code, gap1.c_str(), k + 1, gap2.c_str(), s.serial);
            }
        }
    });
    return sceneDone(out, points, lines);
}

// DGN version 7, 3D: the design-file header (1000 units of resolution a metre, a global
// origin at the block's corner) and one line string (type 4) of 20 vertices a line.
// The format has no point element: LINES lines only.
int genDgn7(long lines, const char *path, const char *csvPath) {
    Out out(path);
    Out csv(csvPath);
    if (!opened(out, csv, "WKT,name,code")) return 1;
    using dgnbuild::i32, dgnbuild::vax, dgnbuild::w16;
    const int64_t ox = 597000000, oy = 6643000000;  // the global origin, millimetres
    std::string head(1536, '\0');
    head.replace(0, 4, w16(0x0908) + w16((1536 - 4) / 2));
    head.replace(1112, 4, i32(1000));
    head.replace(1116, 4, i32(1));
    head[1214] = 0x40;
    head.replace(1240, 8, vax(static_cast<double>(-ox)));
    head.replace(1248, 8, vax(static_cast<double>(-oy)));
    out.put(head);
    std::string e;
    scene(0, lines, 47, [&](const Shape &s) {
        // The range block: low and high corner, each value with its sign bit flipped.
        int64_t low[3], high[3];
        for (int c = 0; c < 3; ++c) {
            low[c] = high[c] = s.xyz[0][c] - (c == 0 ? ox : c == 1 ? oy : 0);
            for (int k = 1; k < s.n; ++k) {
                const int64_t v = s.xyz[k][c] - (c == 0 ? ox : c == 1 ? oy : 0);
                low[c] = std::min(low[c], v);
                high[c] = std::max(high[c], v);
            }
        }
        e.clear();
        for (const int64_t *corner : {low, high})
            for (int c = 0; c < 3; ++c) e += i32(static_cast<int32_t>(static_cast<uint32_t>(corner[c]) ^ 0x80000000u));
        e += w16(0) + w16(0) + w16(0) + w16(0);  // group, attributes, properties, symbology
        e += w16(static_cast<uint32_t>(s.n));
        for (int k = 0; k < s.n; ++k)
            e += i32(static_cast<int32_t>(s.xyz[k][0] - ox)) + i32(static_cast<int32_t>(s.xyz[k][1] - oy)) +
                 i32(static_cast<int32_t>(s.xyz[k][2]));
        const uint32_t level = static_cast<uint32_t>(s.serial % 63) + 1;
        out.put(w16(level | 4u << 8) + w16(static_cast<uint32_t>(e.size() / 2)));
        out.put(e);
        twinRow(csv, s, true);
    });
    out.put("\xFF\xFF", 2);
    return sceneDone(out, 0, lines);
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
    "       hvbench kf85|quadri|mif|dsfl|geocad|cloudcsv POINTS LINES FILE [CSV]\n"
    "       hvbench dgn7 LINES FILE [CSV]\n"
    "       hvbench shape-attrs|mif-attrs|sosi-attrs N FILE\n"
    "       hvbench hlv-attrs N FILE [CSV]\n"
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
    if (argc == 5 || argc == 6) {
        const char *csv = argc == 6 ? argv[5] : nullptr;
        const bool sized = count(argv[2], &a) && count(argv[3], &b);
        if (sized && what == "kf85") return genKf85(a, b, argv[4], csv);
        if (sized && what == "quadri") return genQuadri(a, b, argv[4], csv);
        if (sized && what == "mif") return genMif(a, b, argv[4], csv);
        if (sized && what == "dsfl") return genDsfl(a, b, argv[4], csv);
        if (sized && what == "geocad") return genGeoCad(a, b, argv[4], csv);
        if (sized && what == "cloudcsv" && !csv) return genCloudCsv(a, b, argv[4]);
    }
    if (what == "dgn7" && (argc == 4 || argc == 5) && count(argv[2], &a))
        return genDgn7(a, argv[3], argc == 5 ? argv[4] : nullptr);
    if (argc == 4 && count(argv[2], &a)) {
        if (what == "shape-attrs") return bench::genShapeAttrs(a, argv[3]);
        if (what == "mif-attrs") return bench::genMifAttrs(a, argv[3]);
        if (what == "sosi-attrs") return bench::genSosiAttrs(a, argv[3]);
    }
    if (what == "hlv-attrs" && (argc == 4 || argc == 5) && count(argv[2], &a))
        return bench::genHlvAttrs(a, argv[3], argc == 5 ? argv[4] : nullptr);
    if (what == "measure" && argc > 4 && strcmp(argv[3], "--") == 0) return measure(argv[2], argv + 4);
    fputs(kUsage, stderr);
    return 2;
}
