// Every reader of a foreign file takes mutated copies of small valid files through the
// host's import road (format chosen by id, open, read, close) and the format's scan and
// extent entries: no crash, no hang, no sanitizer report, and a failed read says why.
// One case in four reads with road options (fuzz::someOptions): a read extent,
// environment keys, reader settings and the profile's attribute mode.
#include "tests/fuzz/fuzz_util.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/filter.h"
#include "core/formats.h"
#include "formats/cadgis/dgn7/dgn7.h"
#include "formats/cadgis/dxf/dxf.h"
#include "oda/oda.h"
#include "include/hv2cnv.h"

namespace {

namespace fs = std::filesystem;
using testfiles::readFile;
using testfiles::writeFile;

using fuzz::g_errors;
using fuzz::importFile;
using fuzz::newContext;

// The scan of attribute values (through the extension) and the file extent.
void scanFile(const fuzz::TempDir &dir, const std::string &path) {
    ConverterContext *ctx = newContext(dir, 0);
    boCnvScanFileAttributes(ctx, path.c_str());
    double extent[4];
    boCnvGetFileExtent(ctx, path.c_str(), extent);
    pCnvFree(ctx);
}

std::string sampleDir() {
    return (fs::path(HV_TEST_FIXTURES) / ".." / ".." / "examples").lexically_normal().string();
}

// The bundled sample written by format formatId's own writer to path.
void writeSample(const fuzz::TempDir &dir, int formatId, const std::string &path) {
    ConverterContext *rd = newContext(dir, 0);
    ASSERT_EQ(boCnvChooseFormatByID(rd, 18), 1);
    ASSERT_EQ(boCnvFileOpen(rd, (sampleDir() + "/sample.hlv").c_str(), "r", 0), 1);
    ASSERT_EQ(boCnvFileReadData(rd), 1);
    boCnvFileClose(rd);
    ConverterContext *wr = newContext(dir, 1);
    fuzz::setPutAll(wr);
    ASSERT_EQ(boCnvChooseFormatByID(wr, formatId), 1);
    ASSERT_EQ(boCnvFileOpen(wr, path.c_str(), "w", 0), 1);
    EXPECT_EQ(boCnvFileWriteData3(wr, pCnvGetLines(rd), pCnvGetPoints(rd), pCnvGetTexts(rd),
                                  pCnvGetPolygons(rd), pCnvGetTrNets(rd), pCnvGetPtClouds(rd)),
              1);
    EXPECT_EQ(boCnvFileClose(wr), 1);
    pCnvFree(wr);
    pCnvFree(rd);
}

// The bytes of the sample as format formatId's writer writes it (file extension ext).
std::string sampleAs(int formatId, const char *ext) {
    fuzz::TempDir dir;
    const std::string path = dir.path(std::string("sample.") + ext);
    writeSample(dir, formatId, path);
    return readFile(path);
}

std::vector<std::string> fixtures(const std::string &folder, const std::string &ext) {
    std::vector<std::string> out;
    std::vector<fs::path> names;
    for (const auto &e : fs::directory_iterator(fs::path(HV_TEST_FIXTURES) / folder))
        if (e.path().extension() == ext) names.push_back(e.path());
    std::sort(names.begin(), names.end());  // directory order is not stable
    for (const fs::path &p : names) out.push_back(readFile(p.string()));
    return out;
}

// One reader's run: each case mutates one seed (mutate(m, seed)), writes it as
// in.<ext>, imports it and scans it (through its extension unless the reader brings its
// own scan).
using ScanFn = void (*)(const fuzz::TempDir &dir, const std::string &path);
template <class Mutate>
void runReader(const char *what, int formatId, const char *ext, const std::vector<std::string> &seeds,
               uint64_t seed, int cases, Mutate mutate, ScanFn scan = scanFile) {
    ASSERT_FALSE(seeds.empty());
    fuzz::TempDir dir;
    const std::string file = dir.path(std::string("in.") + ext);
    // The seeds give objects, so the mutations start from files the reader takes.
    int total = 0;
    for (const std::string &s : seeds) {
        writeFile(file, s);
        int objects = 0;
        importFile(dir, formatId, file, &objects);
        total += objects;
    }
    ASSERT_GT(total, 0);
    fuzz::runCases(what, fuzz::seedOf(seed), fuzz::caseCount(cases), [&](int i, fuzz::Mutator &m) {
        const std::string input = mutate(m, seeds[m.below(seeds.size())]);
        fuzz::keepInput(std::string(what) + "_" + std::to_string(i) + "." + ext, input);
        writeFile(file, input);
        g_errors.clear();
        const int result = importFile(dir, formatId, file, nullptr, false, fuzz::someOptions(m));
        if (result == 0) {
            EXPECT_FALSE(g_errors.empty()) << "a failed read reports nothing";
        }
        scan(dir, file);
    });
}

void runTextReader(const char *what, int formatId, const char *ext, const std::vector<std::string> &seeds,
                   uint64_t seed, int cases, ScanFn scan = scanFile) {
    runReader(
        what, formatId, ext, seeds, seed, cases,
        [&](fuzz::Mutator &m, const std::string &s) { return m.mutateText(s, seeds); }, scan);
}

void runBinaryReader(const char *what, int formatId, const char *ext, const std::vector<std::string> &seeds,
                     uint64_t seed, int cases, ScanFn scan = scanFile) {
    runReader(
        what, formatId, ext, seeds, seed, cases,
        [](fuzz::Mutator &m, const std::string &s) { return m.mutateBinary(s); }, scan);
}

// A row's own scan, for formats that a file's extension does not reach (a .dxf and a
// .dgn reach the ODA rows first).
template <CnvScanEntry entry>
void scanWith(const fuzz::TempDir &dir, const std::string &path) {
    ConverterContext *ctx = newContext(dir, 0);
    ctx->valueCatalogue = pValCatNew();
    entry(ctx, path.c_str(), 0, nullptr);
    pCnvFree(ctx);
}
const ScanFn scanDxf = scanWith<boDxfScanAttributes>;
const ScanFn scanDgn7 = scanWith<boDgn7ScanAttributes>;
const ScanFn scanOdaDwg = scanWith<boOdaDwgScanAttributes>;
const ScanFn scanOdaDgn = scanWith<boOdaDgnScanAttributes>;

class ReaderFuzz : public ::testing::Test {
protected:
    void SetUp() override { g_errors.clear(); }
};

}  // namespace

TEST_F(ReaderFuzz, Hlv) {
    std::vector<std::string> seeds = fixtures("hlv", ".hlv");
    seeds.push_back(readFile(sampleDir() + "/sample.hlv"));
    runTextReader("hlv", 18, "hlv", seeds, 18, 1500);
}

TEST_F(ReaderFuzz, Kof) {
    runTextReader("kof", 19, "kof",
                  {sampleAs(19, "kof"),
                   " 00 Oppdrag\r\n 01 x 1 2 3\r\n 08 141 25.0\r\n 09 91\r\n"
                   " 05            77        6600010.500  500010.250   11.500\r\n"
                   " 05            77        6600020.000  500020.000\r\n 09 99\r\n"
                   " 05 42         12345678        2.000       1.000   -3.000\r\n"},
                  19, 800);
}

TEST_F(ReaderFuzz, Sosi) {
    std::vector<std::string> seeds = fixtures("sosi", ".sos");
    seeds.push_back(sampleAs(1, "sos"));
    runTextReader("sosi", 1, "sos", seeds, 1, 500);
}

TEST_F(ReaderFuzz, ThreeTab) {
    runTextReader("3-tab", 4, "03", {sampleAs(4, "03")}, 4, 800);
}

TEST_F(ReaderFuzz, Tmod) {
    std::vector<std::string> seeds = fixtures("tmod", ".tmo");
    seeds.push_back(sampleAs(6, "tmo"));
    runTextReader("tmod", 6, "tmo", seeds, 6, 800);
}

TEST_F(ReaderFuzz, Pxy) {
    std::vector<std::string> seeds = fixtures("pxy", ".pxy");
    seeds.push_back(sampleAs(27, "pxy"));
    runTextReader("pxy", 27, "pxy", seeds, 27, 800);
}

TEST_F(ReaderFuzz, MapDat) {
    runTextReader("mapdat", 13, "kor",
                  {sampleAs(13, "kor"),
                   "     3DUMMY-1 DUMMY-2 -9999999.999-9999999.999-999.999\r\n"
                   "   131L1      1234     6600000.000  500000.000  10.000\r\n"
                   "   231L1      1234     6600010.000  500010.000-999.999\r\n"
                   "   115ABCDEFGH12345678      20.000      10.000-999.999\r\n"
                   "   215ABCDEFGH12345678      21.000      11.000-999.999\r\n"
                   "   0293                      2.000       1.000-999.999\r\n"},
                  13, 800);
}

TEST_F(ReaderFuzz, Kf85) {
    std::vector<std::string> seeds = fixtures("kf85", ".k85");
    seeds.push_back("L,1234\r\nM,K,200,100,10\r\nM,K,210,110,11\r\nP,1,77,,,,6600000,500000,12\r\n");
    seeds.push_back("H,,100,200\nL,1\nM,K,1,2,3\nP,x,5,,,,1,2,0\nH,,7\nP,x,5,,,,1,2,0\n");
    seeds.push_back("T,,,,100,,,,K,10,20,0\nU,,,ABC;\nU,,,lonely;\nT,,,,0,,,,X\nU,,,\n");
    runTextReader("kf85", 9, "k85", seeds, 9, 800);
}

// The KFI set: each case mutates one, two or all three of the files of a seed set.
TEST_F(ReaderFuzz, Kfi) {
    fuzz::TempDir dir;
    writeSample(dir, 8, dir.path("s.kfi"));
    struct Set {
        std::string kfi, cfi, ifi;
    };
    std::vector<Set> sets;
    auto load = [&](const std::string &base) {
        sets.push_back({readFile(base + ".kfi"), readFile(base + ".cfi"), readFile(base + ".ifi")});
    };
    load(dir.path("s"));
    load(std::string(HV_TEST_FIXTURES) + "/kfi/arc_line");
    load(std::string(HV_TEST_FIXTURES) + "/kfi/foreign");
    std::vector<std::string> ifis;
    for (const Set &s : sets) ifis.push_back(s.ifi);
    const std::string base = dir.path("in");
    fuzz::runCases("kfi", fuzz::seedOf(8), fuzz::caseCount(1200), [&](int i, fuzz::Mutator &m) {
        Set s = sets[m.below(sets.size())];
        const size_t which = m.below(7) + 1;  // bit mask of the files to mutate
        if (which & 1) s.kfi = m.mutateBinary(s.kfi);
        if (which & 2) s.cfi = m.mutateBinary(s.cfi);
        if (which & 4) s.ifi = m.mutateText(s.ifi, ifis);
        if (m.chance(3)) s.cfi.clear();
        const std::string tag = "kfi_" + std::to_string(i);
        fuzz::keepInput(tag + ".kfi", s.kfi);
        fuzz::keepInput(tag + ".cfi", s.cfi);
        fuzz::keepInput(tag + ".ifi", s.ifi);
        writeFile(base + ".kfi", s.kfi);
        writeFile(base + ".cfi", s.cfi);
        writeFile(base + ".ifi", s.ifi);
        g_errors.clear();
        const int result = importFile(dir, 8, base + ".kfi");
        if (result == 0) {
            EXPECT_FALSE(g_errors.empty()) << "a failed read reports nothing";
        }
        scanFile(dir, base + ".kfi");
    });
}

TEST_F(ReaderFuzz, GeoCad) {
    runBinaryReader("geocad", 22, "bnr", fixtures("geocad", ".bnr"), 22, 800);
}

TEST_F(ReaderFuzz, CloudCsv) {
    std::vector<std::string> seeds = fixtures("cloudcsv", ".csv");
    seeds.push_back("h\r\na,1,2,3,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,1,Polyline,,,,,,,\"x,\"\"y\"\"\",,P\r\n"
                    "b,4,5,6,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,2,polyline,,,,,,,\"line\nbreak\",,P\n");
    runTextReader("cloudcsv", 28, "csv", seeds, 28, 600);
}

TEST_F(ReaderFuzz, Dsfl) {
    std::vector<std::string> seeds = fixtures("dsfl", ".dsfl");
    seeds.push_back(readFile(sampleDir() + "/plan.dsfl"));
    seeds.push_back("%H0 {|}[\\]\n%H3 XYZ\n%H6 1 2 3\n%KA %UB\n%D1 \"q\"\"x {\"\n%RN 2\n%ND4 v\n%N 2\n"
                    "%L1KS H 10 H 20 0 0 0 1 1 0 2 2 0\n%L2KC 5 5 0 R 3 5 9 0\n%L3KC 5 9 0 6 10 0 7 9 0\n"
                    "%F1KR 0 0 0 10 0 0 10 10 0\n%F4KS 2 2 0 3 2 0 3 3 0\n%F2KC 20 20 0 25 25 0 20 30 0\n"
                    "%D\n%D3 t\n%VV 100\n%T9 1 1 1\n%P 1e999 2 3\n%L3\n 1 2 3\n%B skipped\n%P 4 5\n");
    runTextReader("dsfl", 20, "dsfl", seeds, 20, 800);
}

TEST_F(ReaderFuzz, Geo) {
    std::vector<std::string> seeds = {sampleAs(25, "geo"), readFile(sampleDir() + "/survey.geo")};
    seeds.push_back("PointList\nbegin\nPoint \"a,b\",1,2,3,\"c\",\"R\",\"5\"\nAttribute \"n\",\"v\"\nend\n"
                    "LineList\nbegin\nLine \"l\",1,\"f\"\nbegin\nPointList\nbegin\nPoint \"\",0,0,0,\"\",\"\",\"\"\n"
                    "Point \"\",0,1,0,\"\",\"\",\"\"\nend\nend\nLine \"k\",0,\"\"\nbegin\nPointList\nbegin\n"
                    "Point \"\",0,0,0,\"\",\"R\",\"2\"\nPoint \"\",1,1,0,\"\",\"R\",\"x\"\nPoint \"\",0,0,0,\"\",\"\",\"\"\n"
                    "end\nend\nend\n");
    runTextReader("geo", 25, "geo", seeds, 25, 800);
}

// The Shape set: each case mutates one, two or all three files of a seed set (the
// sample written as sets of each kind, and sets GDAL wrote).
TEST_F(ReaderFuzz, Shape) {
    fuzz::TempDir dir;
    writeSample(dir, 3, dir.path("s.shp"));
    struct Set {
        std::string shp, shx, dbf;
    };
    std::vector<Set> sets;
    auto load = [&](const std::string &base) {
        sets.push_back({readFile(base + ".shp"), readFile(base + ".shx"), readFile(base + ".dbf")});
    };
    for (const char *kind : {"_poly", "_line", "_point", "_text"}) load(dir.path(std::string("s") + kind));
    for (const char *set : {"lines", "polygons", "points_latin1", "pointz"})
        load(std::string(HV_TEST_FIXTURES) + "/shape/" + set);
    const std::string base = dir.path("in");
    fuzz::runCases("shape", fuzz::seedOf(3), fuzz::caseCount(800), [&](int i, fuzz::Mutator &m) {
        Set s = sets[m.below(sets.size())];
        const size_t which = m.below(7) + 1;  // bit mask of the files to mutate
        if (which & 1) s.shp = m.mutateBinary(s.shp);
        if (which & 2) s.shx = m.mutateBinary(s.shx);
        if (which & 4) s.dbf = m.mutateBinary(s.dbf);
        const std::string tag = "shape_" + std::to_string(i);
        fuzz::keepInput(tag + ".shp", s.shp);
        fuzz::keepInput(tag + ".shx", s.shx);
        fuzz::keepInput(tag + ".dbf", s.dbf);
        writeFile(base + ".shp", s.shp);
        writeFile(base + ".shx", s.shx);
        writeFile(base + ".dbf", s.dbf);
        g_errors.clear();
        const int result = fuzz::importRoad(dir, 3, base + ".shp", nullptr, fuzz::someOptions(m));
        if (result == 0) {
            EXPECT_FALSE(g_errors.empty()) << "a failed read reports nothing";
        }
    });
}

// DGN version 7: the import road by id, and the format's own scan (by extension a .dgn
// reaches the ODA row first).
TEST_F(ReaderFuzz, Dgn7) {
    std::vector<std::string> seeds = fixtures("dgn7", ".dgn");
    seeds.push_back(readFile(sampleDir() + "/sample.dgn"));
    runBinaryReader("dgn7", 12, "dgn", seeds, 12, 800, scanDgn7);
}

TEST_F(ReaderFuzz, Dxf) {
    std::vector<std::string> seeds = fixtures("dxf/oracle", ".dxf");
    seeds.push_back(readFile(sampleDir() + "/sample.dxf"));
    runTextReader("dxf", 2, "dxf", seeds, 2, 600, scanDxf);
}

// DXF through the CAD kit's loader and the DWG/DXF row (by id, as by extension).
TEST_F(ReaderFuzz, CadKitDxf) {
    std::vector<std::string> seeds = fixtures("dxf/review", ".dxf");
    seeds.push_back(readFile(sampleDir() + "/drawing.dxf"));
    seeds.push_back(readFile(sampleDir() + "/sample.dxf"));
    runTextReader("cadkit dxf", 23, "dxf", seeds, 23, 100, scanOdaDwg);
}

// DWG through the CAD kit's loader, seeded with the samples cut down to a few objects.
TEST_F(ReaderFuzz, CadKitDwg) {
    const std::vector<std::string> seeds = {readFile(HV_TEST_FIXTURES "/dwg/cut_AC1014.dwg"),
                                            readFile(HV_TEST_FIXTURES "/dwg/cut_AC1015.dwg")};
    runBinaryReader("cadkit dwg", 23, "dwg", seeds, 23, 50, scanOdaDwg);
}

TEST_F(ReaderFuzz, CadKitBinaryDxf) {
    runBinaryReader("cadkit binary dxf", 23, "dxf", fixtures("dxf/binary", ".dxf"), 231, 100, scanOdaDwg);
}

// DGN version 7 through the CAD kit's decoder: the DGN row by id, and the DWG/DXF row,
// which reads design files through the kit's drawing mapping.
TEST_F(ReaderFuzz, CadKitDgn) {
    std::vector<std::string> seeds = fixtures("dgn7", ".dgn");
    seeds.push_back(readFile(sampleDir() + "/sample.dgn"));
    runBinaryReader("cadkit dgn", 24, "dgn", seeds, 24, 150, scanOdaDgn);
    runBinaryReader("cadkit dgn as drawing", 23, "dgn", seeds, 23, 60, scanOdaDwg);
}

// The Quadri set: each case mutates one of its four files beside the sound others.
TEST_F(ReaderFuzz, Quadri) {
    fuzz::TempDir dir;
    const char *const exts[] = {".gdd", ".gdi", ".gdh", ".gdn"};
    std::string files[4];
    for (int k = 0; k < 4; ++k) files[k] = readFile(std::string(HV_TEST_FIXTURES) + "/quadri/model" + exts[k]);
    const std::string base = dir.path("in");
    for (int k = 0; k < 4; ++k) writeFile(base + exts[k], files[k]);
    int objects = 0;
    importFile(dir, 10, base + ".gdd", &objects);
    ASSERT_GT(objects, 0);
    fuzz::runCases("quadri", fuzz::seedOf(10), fuzz::caseCount(600), [&](int i, fuzz::Mutator &m) {
        const size_t which = m.below(4);
        for (size_t k = 0; k < 4; ++k) {
            const std::string bytes = k == which ? m.mutateBinary(files[k]) : files[k];
            if (k == which) fuzz::keepInput("quadri_" + std::to_string(i) + exts[k], bytes);
            writeFile(base + exts[k], bytes);
        }
        g_errors.clear();
        const int result = importFile(dir, 10, base + ".gdd", nullptr, false, fuzz::someOptions(m));
        if (result == 0) {
            EXPECT_FALSE(g_errors.empty()) << "a failed read reports nothing";
        }
        scanFile(dir, base + ".gdd");
    });
}

// MIF/MID pairs: each case mutates the .mif, the .mid or both of a seed pair (a
// hand-written pair of every keyword, a pair GDAL wrote and a small one with a tab
// delimiter).
TEST_F(ReaderFuzz, Mif) {
    const std::string dir0 = std::string(HV_TEST_FIXTURES) + "/mapinfo/";
    struct Pair {
        std::string mif, mid;
    };
    const std::vector<Pair> pairs = {
        {readFile(dir0 + "pairing.mif"), readFile(dir0 + "pairing.mid")},
        {readFile(dir0 + "objects.mif"), readFile(dir0 + "objects.mid")},
        {"Version 300\nDelimiter \"\t\"\nColumns 2\n  A Char(5)\n  B Float\nData\nPline Multiple 2\n 2\n0 0\n1 1\n"
         " 2\n2 2\n3 3\nRegion 1\n 3\n0 0\n1 0\n0 1\nArc 0 0 4 2\n 10 350\nText\n \"t\"\n 1 1 2 2\n Angle 10\n"
         "Ellipse 0 0 5 1\nRect 1 1 2 2\n",
         "a\t1\n\"b\tc\"\t2\n\"d\"\t3\ne\t4\nf\t5\ng\t6\n"},
    };
    std::vector<std::string> texts;
    for (const Pair &p : pairs) texts.insert(texts.end(), {p.mif, p.mid});
    fuzz::TempDir dir;
    const std::string base = dir.path("in");
    fuzz::runCases("mif", fuzz::seedOf(14), fuzz::caseCount(800), [&](int i, fuzz::Mutator &m) {
        Pair p = pairs[m.below(pairs.size())];
        const size_t which = m.below(3) + 1;
        if (which & 1) p.mif = m.mutateText(p.mif, texts);
        if (which & 2) p.mid = m.mutateText(p.mid, texts);
        const std::string tag = "mif_" + std::to_string(i);
        fuzz::keepInput(tag + ".mif", p.mif);
        fuzz::keepInput(tag + ".mid", p.mid);
        writeFile(base + ".mif", p.mif);
        writeFile(base + ".mid", p.mid);
        g_errors.clear();
        const int result = importFile(dir, 14, base + ".mif", nullptr, false, fuzz::someOptions(m));
        if (result == 0) {
            EXPECT_FALSE(g_errors.empty()) << "a failed read reports nothing";
        }
        scanFile(dir, base + ".mif");
    });
}

// Native tables: each case mutates any of the four files of a table GDAL wrote (the
// definition as text, the others as bytes).
TEST_F(ReaderFuzz, Tab) {
    struct Table {
        std::string tab, map, id, dat;
    };
    std::vector<Table> tables;
    for (const char *name : {"objects", "objects_fine", "texts"}) {
        const std::string base = std::string(HV_TEST_FIXTURES) + "/mapinfo/" + name;
        tables.push_back({readFile(base + ".tab"), readFile(base + ".map"), readFile(base + ".id"), readFile(base + ".dat")});
    }
    std::vector<std::string> definitions;
    for (const Table &t : tables) definitions.push_back(t.tab);
    fuzz::TempDir dir;
    const std::string base = dir.path("in");
    fuzz::runCases("tab", fuzz::seedOf(15), fuzz::caseCount(800), [&](int i, fuzz::Mutator &m) {
        Table t = tables[m.below(tables.size())];
        const size_t which = m.below(15) + 1;  // bit mask of the files to mutate
        if (which & 1) t.tab = m.mutateText(t.tab, definitions);
        if (which & 2) t.map = m.mutateBinary(t.map);
        if (which & 4) t.id = m.mutateBinary(t.id);
        if (which & 8) t.dat = m.mutateBinary(t.dat);
        const std::string tag = "tab_" + std::to_string(i);
        const std::pair<const char *, const std::string *> files[] = {
            {".tab", &t.tab}, {".map", &t.map}, {".id", &t.id}, {".dat", &t.dat}};
        for (const auto &[ext, bytes] : files) {
            fuzz::keepInput(tag + ext, *bytes);
            writeFile(base + ext, *bytes);
        }
        g_errors.clear();
        const int result = importFile(dir, 15, base + ".tab", nullptr, false, fuzz::someOptions(m));
        if (result == 0) {
            EXPECT_FALSE(g_errors.empty()) << "a failed read reports nothing";
        }
        scanFile(dir, base + ".tab");
    });
}
