// Bad input: counts and indices that the file does not hold, truncated files, missing
// end marks. Each gives a clear error for its object and never a crash.
#include "cpu_time.h"
#include "tests/formats/family/hlv_fixture.h"

#include <chrono>
#include <cstdio>

using namespace hlvtest;

namespace {

// A file with one net whose record lines are given, followed by a point.
std::string netFile(const std::vector<std::string> &record, bool withEnd = true) {
    std::vector<std::string> lines = {"[HLVFILE_ASCII]", "[N_]", "_EXTENT 0 0 1 1", "[P_]",
                                      "_EXTENT 0 0 1 1", "[+N_]", ":N 1"};
    lines.insert(lines.end(), record.begin(), record.end());
    if (withEnd) {
        for (const char *l : {":N 2", "_#POINTS 1", "/POINTS2", "9 9 9", "[+P_]", ":P 3", "/XYZ",
                              "1 1 1", "[END]"})
            lines.emplace_back(l);
    }
    return crlf(lines);
}

}  // namespace

TEST_F(HlvTest, BadNetCountsAndIndicesAreObjectErrors) {
    struct Case {
        const char *name;
        std::vector<std::string> record;
        const char *error;
    };
    const Case cases[] = {
        {"more points announced", {"_#POINTS 5", "/POINTS2", "0 0 0", "1 0 0", "0 1 0"}, "_#POINTS"},
        {"huge point count", {"_#POINTS 2000000000", "/POINTS2", "0 0 0"}, "_#POINTS"},
        {"negative point count", {"_#POINTS -4", "/POINTS2", "0 0 0"}, "_#POINTS"},
        {"fewer triangles",
         {"_#POINTS 3", "_#TRIANGLES 2", "/POINTS2", "0 0 0", "1 0 0", "0 1 0", "/TRIANGLES2", "0 1 2"},
         "_#TRIANGLES"},
        {"corner beyond the points",
         {"_#POINTS 3", "/POINTS2", "0 0 0", "1 0 0", "0 1 0", "/TRIANGLES2", "0 1 3"}, "point 3"},
        {"negative corner", {"/POINTS2", "0 0 0", "1 0 0", "0 1 0", "/TRIANGLES2", "0 -1 2"}, "point -1"},
        {"short triangle line", {"/POINTS2", "0 0 0", "1 0 0", "0 1 0", "/TRIANGLES2", "0 1"}, "three corners"},
        {"neighbour beyond the triangles",
         {"/POINTS", "0 0 0 0", "1 1 0 0", "2 0 1 0", "/TRIANGLES", "0: 0 1 2 (5 -1 -1)"}, "neighbour 5"},
        {"neighbour below -1",
         {"/POINTS", "0 0 0 0", "1 1 0 0", "2 0 1 0", "/TRIANGLES", "0: 0 1 2 (-7 -1 -1)"}, "neighbour -7"},
        {"point index gap", {"/POINTS", "0 0 0 0", "5 1 0 0"}, "point index 5"},
        {"triangle index gap",
         {"/POINTS", "0 0 0 0", "1 1 0 0", "2 0 1 0", "/TRIANGLES", "3: 0 1 2"}, "triangle index"},
        {"too many attribute values", {"/POINTS2", "0 0 0", "/PATTRIBS CLASS", "1 2"}, "CLASS value"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        writeFile(path("bad.hlv"), netFile(c.record));
        int ok = 0;
        ConverterContext *ctx = readFileCtx(path("bad.hlv"), &ok);
        EXPECT_EQ(ok, 1);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("1 triangle net or point cloud read only in part (first at object 1, line "),
                  std::string::npos)
            << errors[0];
        // The objects after the bad one are read.
        auto *nets = static_cast<TrNets *>(pCnvGetTrNets(ctx));
        ASSERT_EQ(iTrNetsGetCount(nets), 2);
        EXPECT_EQ(iTrNetGetPointCount(TrNetsGetNext(nets, TrNetsGetFirst(nets))), 1);
        EXPECT_EQ(iPoPointsGetCount(static_cast<PoPoints *>(pCnvGetPoints(ctx))), 1);
        pCnvFree(ctx);
    }
}

TEST_F(HlvTest, AGoodIndexedNetIsRead) {
    std::string text = netFile({"_#POINTS 4", "_#TRIANGLES 2", "/POINTS", "0: 0 0 0", "1: 1 0 0",
                                "2: 0 1 0", "3 1 1 0", "/TRIANGLES", "0: 0 1 2 (-1 1 -1)", "1 1 3 2 (-1 -1 0)",
                                "/PATTRIBS NOSUCH", "4 5"});
    writeFile(path("good.hlv"), text);
    ConverterContext *ctx = readFileCtx(path("good.hlv"));
    EXPECT_TRUE(errors.empty()) << errors[0];
    auto *nets = static_cast<TrNets *>(pCnvGetTrNets(ctx));
    ASSERT_EQ(iTrNetsGetCount(nets), 2);
    TrNet *net = TrNetsGetFirst(nets);
    ASSERT_EQ(iTrNetGetTriangleCount(net), 2);
    // The neighbours given in the file are stored as they are.
    int n[3];
    ASSERT_EQ(boTrNetGetTriangleNeighbours(net, 0, &n[0], &n[1], &n[2]), 1);
    EXPECT_EQ(std::vector<int>(n, n + 3), (std::vector<int>{-1, 1, -1}));
    ASSERT_EQ(boTrNetGetTriangleNeighbours(net, 1, &n[0], &n[1], &n[2]), 1);
    EXPECT_EQ(std::vector<int>(n, n + 3), (std::vector<int>{-1, -1, 0}));
    pCnvFree(ctx);
}

TEST_F(HlvTest, TruncatedFilesKeepWhatTheyHold) {
    std::string full = netFile({"_#POINTS 3", "/POINTS2", "0 0 0", "1 0 0", "0 1 0"});
    // A file cut anywhere has lost its end mark: what it holds is read, and the missing
    // end is said.
    for (size_t cut : {full.size() / 4, full.size() / 2, full.size() - 9}) {
        SCOPED_TRACE(cut);
        writeFile(path("cut.hlv"), full.substr(0, cut));
        HlvAsciiFile *f = pHlvAsciiFileOpen(path("cut.hlv").c_str());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(iHlvAsciiFileEndState(f, nullptr), kHlvEndMissing);
        vHlvAsciiFileFree(f);
        errors.clear();
        int ok = 0;
        ConverterContext *ctx = readFileCtx(path("cut.hlv"), &ok);
        EXPECT_EQ(ok, 1);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("ends without its [END] line"), std::string::npos) << errors[0];
        pCnvFree(ctx);
    }
    // From memory there is no end mark to ask for: a net running into the end of the
    // data is an error for that net.
    std::string cut = netFile({"_#POINTS 3", "/POINTS2", "0 0 0", "1 0 0"}, false);
    MemFile mem(cut);
    ASSERT_EQ(mem.first("", 4), 4);
    Model m;
    TrNet *net = TrNetsCreateNet(m.nets, mem.id, "");
    EXPECT_EQ(boHlvAsciiFileReadTrNet(mem.f, mem.layer, net), 0);
    EXPECT_NE(std::string(sHlvAsciiFileLastError(mem.f)).find("ends inside"), std::string::npos);
    EXPECT_EQ(mem.next(), -1);
}

TEST_F(HlvTest, MalformedLinesAreSkipped) {
    std::string text = crlf({"[HLVFILE_ASCII]", "garbage line", "[P_]", "_EXTENT 0 0 1 1", "[+P_]",
                             ":P 99999999999999", "/XYZ", "only-one", "/XYZ", "3 4", ":X 5", ":P 6", "/XYZ",
                             "1 2 3", "[END]"});
    MemFile mem(text);
    ASSERT_EQ(mem.first("", 1), 1);
    EXPECT_EQ(mem.id, INT32_MAX);
    EXPECT_DOUBLE_EQ(mem.f->pendingXyz.x, 3);
    EXPECT_DOUBLE_EQ(mem.f->pendingXyz.z, kHv2grNoHeight);  // "/XYZ" with two numbers
    ASSERT_EQ(mem.next(), 1);
    EXPECT_EQ(mem.id, 6);
    EXPECT_EQ(mem.next(), -1);
}

// Files that repeat one small thing very often: the work stays proportional to the file
// (each of these took minutes per megabyte when every layer, field or key walked the
// ones before it, or every layer's section was looked for from the file's start) and
// what is kept is bounded.
TEST_F(HlvTest, ManyLayersFieldsAndKeysReadInLinearTime) {
    auto repeat = [](const std::string &s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    auto numbered = [](const char *format, int n) {
        std::string out;
        char buf[64];
        for (int i = 0; i < n; ++i) {
            snprintf(buf, sizeof buf, format, i, i);
            out += buf;
        }
        return out;
    };
    const double start = testing_time::cpuSeconds();
    {  // layers in the index
        MemFile mem("[HLVFILE_ASCII]\r\n" + repeat("[P_]\r\n", 170000) + "[+P_]\r\n:P 1\r\n/XY\r\n1 2\r\n[END]\r\n");
        EXPECT_EQ(mem.first("", 1), 1);
    }
    {  // fields without values, and objects that have none
        MemFile mem("[HLVFILE_ASCII]\r\n[L_]\r\n_FIELDNAMES A;B;" + std::string(300000, ';') +
                    "\r\n[+L_]\r\n:L 1\r\n_FIELDVALUES x;y\r\n/XY\r\n1 1\r\n" +
                    numbered(":L %d\r\n/XY\r\n1 %d\r\n", 60000) + "[END]\r\n");
        ASSERT_EQ(mem.first("", 0), 0);
        EXPECT_EQ(mem.layer->fieldCount, kHlvMaxLayerFields);
        char name[64], value[64];
        ASSERT_EQ(boHlvAsciiFileNextAttr(mem.f, mem.layer, name, sizeof name, value, sizeof value), 1);
        EXPECT_STREQ(name, "A");
        EXPECT_STREQ(value, "x");
        ASSERT_EQ(boHlvAsciiFileNextAttr(mem.f, mem.layer, name, sizeof name, value, sizeof value), 1);
        EXPECT_STREQ(value, "y");
        EXPECT_EQ(boHlvAsciiFileNextAttr(mem.f, mem.layer, name, sizeof name, value, sizeof value), 0);
        int objects = 1;
        while (mem.next() == 0) {
            ++objects;
            EXPECT_EQ(boHlvAsciiFileNextAttr(mem.f, mem.layer, name, sizeof name, value, sizeof value), 0);
        }
        EXPECT_EQ(objects, 60001);
    }
    {  // head keys
        MemFile mem("[HLVFILE_ASCII]\r\n" + numbered("K%d %d\r\n", 150000) + "[P_]\r\n[END]\r\n");
        ASSERT_NE(mem.f, nullptr);
        EXPECT_EQ(iHlvAsciiFileKeyCount(mem.f, nullptr), kHlvMaxReadKeys);
        EXPECT_STREQ(sHlvAsciiFileGetHeadValue(mem.f, nullptr, "K999"), "999");
    }
    {  // old dialect: sections whose line record is dropped, and a section of many keys
        MemFile mem("[HEAD]\r\n" + repeat("[]\r\n:P 1\r\n/\r\n1 1\r\n", 60000));
        EXPECT_EQ(mem.first("", 1), 1);
        MemFile keys("[HEAD]\r\n[]\r\n:L 1\r\n" + numbered("K%d %d\r\n", 100000) + "/\r\n1 1\r\n" +
                     numbered(":L %d\r\nK%d y\r\n/\r\n1 1\r\n", 60000));
        ASSERT_EQ(keys.first("", 0), 0);
        EXPECT_EQ(keys.layer->fieldCount, kHlvMaxOldSectionFields);
        int objects = 1;
        while (keys.next() == 0) ++objects;
        EXPECT_EQ(objects, 60001);
    }
    {  // every layer read through the entries: many sections of two kinds, both dialects
        std::string neu = "[HLVFILE_ASCII]\r\n" + numbered("[L_%d]\r\n[P_%d]\r\n", 20000);
        for (int i = 0; i < 20000; ++i) {
            const std::string n = std::to_string(i);
            neu += "[+L_" + n + "]\r\n:L 1\r\n/XY\r\n1 1\r\n2 2\r\n[+P_" + n + "]\r\n:P 2\r\n/XY\r\n1 1\r\n";
        }
        writeFile(path("many_new.hlv"), neu + "[END]\r\n");
        writeFile(path("many_old.hlv"),
                  "[HEAD]\r\n" + numbered("[S%d]\r\n:P %d\r\n/\r\n1 1\r\n:L 1\r\n/XY\r\n1 1\r\n2 2\r\n", 20000));
        for (const char *name : {"many_new.hlv", "many_old.hlv"}) {
            ConverterContext *ctx = readFileCtx(path(name));
            EXPECT_EQ(iLiLinesGetCount(static_cast<LiLines *>(pCnvGetLines(ctx))), 20000) << name;
            EXPECT_EQ(iPoPointsGetCount(static_cast<PoPoints *>(pCnvGetPoints(ctx))), 20000) << name;
            pCnvFree(ctx);
        }
    }
    const double seconds = testing_time::cpuSeconds() - start;
    EXPECT_LT(seconds, 20);
}

// A net over several blocks of the reader, each line ended by one of the accepted line
// ends in turn and numbers of more digits than the quick corner read takes: every point
// and corner comes back, and an error names the line it is on.
TEST_F(HlvTest, LongNetsReadAcrossBlocksWithEveryLineEnd) {
    const char *const ends[] = {"\r\n", "\n", "\r", "\n\r", "\r\r\n"};
    constexpr int kPoints = 60000;
    std::string text = "[HLVFILE_ASCII]\r\n[N_]\r\n_EXTENT 0 0 1 1\r\n[+N_]\r\n:N 1\r\n/POINTS2\r\n";
    int lineNo = 6;
    for (int i = 0; i < kPoints; ++i, ++lineNo)
        text += std::to_string(i) + ".5 " + std::to_string(i % 97) + " -" + std::to_string(i % 13) + ends[i % 5];
    text += "/TRIANGLES2\n";
    ++lineNo;
    for (int i = 0; i + 2 < kPoints; i += 3, ++lineNo)
        text += "  " + std::to_string(i) + " 0000000000" + std::to_string(i + 1) + " +" + std::to_string(i + 2) + ends[i % 5];
    text += "0 1 " + std::to_string(kPoints) + "\r\n[END]\r\n";
    ++lineNo;
    writeFile(path("long.hlv"), text);
    int ok = 0;
    ConverterContext *ctx = readFileCtx(path("long.hlv"), &ok);
    EXPECT_EQ(ok, 1);
    TrNet *net = TrNetsGetFirst(static_cast<TrNets *>(pCnvGetTrNets(ctx)));
    ASSERT_NE(net, nullptr);
    ASSERT_EQ(iTrNetGetPointCount(net), kPoints);
    for (int i = 0; i < kPoints; i += 997) {
        Point3d p;
        ASSERT_EQ(boTrNetGetP(net, i, &p), 1);
        EXPECT_EQ(p.x, i + 0.5);
        EXPECT_EQ(p.y, i % 97);
        EXPECT_EQ(p.z, -(i % 13));
    }
    ASSERT_EQ(iTrNetGetTriangleCount(net), kPoints / 3);
    int a = 0, b = 0, c = 0;
    ASSERT_EQ(boTrNetGetTriangle(net, kPoints / 3 - 1, &a, &b, &c), 1);
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({kPoints - 3, kPoints - 2, kPoints - 1}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("line " + std::to_string(lineNo) + ": triangle " + std::to_string(kPoints / 3) +
                             " names point " + std::to_string(kPoints)),
              std::string::npos)
        << errors[0];
    pCnvFree(ctx);
}
