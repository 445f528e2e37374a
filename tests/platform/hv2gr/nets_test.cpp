// Triangle nets and point clouds: arrays grown by index with bad indices refused,
// capped capacities, neighbours, per-point attributes, clean-up, offsets and the
// conversion into a cloud.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/hv2gr/hv2gr.h"

namespace {

Point3d P(double x, double y, double z = 0.0) {
    return Point3d{x, y, z};
}

// A unit square of four points cut into two triangles.
TrNet* squareNet() {
    TrNet* net = TrNetCreate(1);
    const Point3d pts[] = {P(0, 0, 1), P(1, 0, 2), P(1, 1, 3), P(0, 1, 4)};
    for (int i = 0; i < 4; ++i) vTrNetSetP(net, i, &pts[i]);
    vTrNetSetTriangle(net, 0, 0, 1, 2);
    vTrNetSetTriangle(net, 1, 0, 2, 3);
    return net;
}

TEST(Hv2grNets, PointsGrowByIndexAndBadIndicesAreRefused) {
    TrNet* net = TrNetCreate(0);
    Point3d a = P(1, 2, 3), b = P(4, 5, 6), c = P(7, 8, 9);
    vTrNetSetP(net, 0, &a);
    vTrNetSetP(net, 1, &b);
    vTrNetSetP(net, 5, &c);   // a gap: refused
    vTrNetSetP(net, -1, &c);  // refused
    EXPECT_EQ(iTrNetGetPointCount(net), 2);
    vTrNetSetP(net, 0, &c);  // overwrite
    Point3d got;
    ASSERT_EQ(boTrNetGetP(net, 0, &got), 1);
    EXPECT_DOUBLE_EQ(got.x, 7);
    EXPECT_EQ(boTrNetGetP(net, 2, &got), 0);  // past the end
    EXPECT_EQ(boTrNetGetP(net, -1, &got), 0);
    EXPECT_EQ(boTrNetGetP(nullptr, 0, &got), 0);
    vTrNetDelete(net);
}

TEST(Hv2grNets, CapacitiesAreCappedAndOnlyReserved) {
    TrNet* net = TrNetCreate(0);
    EXPECT_EQ(boTrNetExpandPointArray(net, -1), 0);
    EXPECT_EQ(boTrNetExpandPointArray(net, kHv2grMaxNetPoints + 1), 0);
    EXPECT_EQ(boTrNetExpandTringleArray(net, kHv2grMaxNetTriangles + 1), 0);
    // A count at the cap is accepted without taking that much memory, and no point or
    // triangle appears from it.
    EXPECT_EQ(boTrNetExpandPointArray(net, kHv2grMaxNetPoints), 1);
    EXPECT_EQ(boTrNetExpandTringleArray(net, kHv2grMaxNetTriangles), 1);
    vTrNetExpandPointArray(net, 2000000000);
    EXPECT_EQ(iTrNetGetPointCount(net), 0);
    EXPECT_EQ(iTrNetGetTriangleCount(net), 0);
    vTrNetDelete(net);
}

// Resident memory of the process in KiB (0 when unknown).
long residentKiB() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    long pages = 0;
    long resident = 0;
    const bool ok = std::fscanf(f, "%ld %ld", &pages, &resident) == 2;
    std::fclose(f);
    return ok ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// Large arrays have their pages made ahead of their end on a thread of their own while
// they are filled: the values come back as written, a capacity reserved for a huge count
// costs memory only near the data that came, and a net deleted while its pages are being
// made goes cleanly.
TEST(Hv2grNets, PagesMadeAheadKeepDataAndStayNearTheEnd) {
    const long before = residentKiB();
    TrNet* net = TrNetCreate(0);
    ASSERT_EQ(boTrNetExpandPointArray(net, 1 << 22), 1);     // 96 MiB of points
    ASSERT_EQ(boTrNetExpandTringleArray(net, 1 << 22), 1);   // 96 MiB of triangles
    constexpr int kPoints = 300000;                          // about 7 MiB
    for (int i = 0; i < kPoints; ++i) {
        const Point3d p = P(i, -i, i * 0.5);
        vTrNetSetP(net, i, &p);
    }
    for (int i = 0; i + 2 < kPoints; ++i) vTrNetSetTriangle(net, i, i, i + 1, i + 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long grown = residentKiB() - before;
    if (before > 0) {
        EXPECT_LT(grown, 64L * 1024) << "KiB resident for about 14 MiB of data";
    }
    ASSERT_EQ(iTrNetGetPointCount(net), kPoints);
    ASSERT_EQ(iTrNetGetTriangleCount(net), kPoints - 2);
    Point3d got{};
    int a = 0, b = 0, c = 0;
    for (int i = 0; i < kPoints; i += 997) {
        ASSERT_EQ(boTrNetGetP(net, i, &got), 1);
        EXPECT_EQ(got.x, i);
        EXPECT_EQ(got.y, -i);
        EXPECT_EQ(got.z, i * 0.5);
        if (i + 2 < kPoints) {
            ASSERT_EQ(boTrNetGetTriangle(net, i, &a, &b, &c), 1);
            EXPECT_EQ(a, i);
            EXPECT_EQ(c, i + 2);
        }
    }
    vTrNetDelete(net);
    for (int round = 0; round < 20; ++round) {
        TrNet* n = TrNetCreate(0);
        ASSERT_EQ(boTrNetExpandPointArray(n, 1 << 20), 1);
        for (int i = 0; i < 200000; ++i) {
            const Point3d p = P(i, i);
            vTrNetSetP(n, i, &p);
        }
        vTrNetDelete(n);
    }
}

TEST(Hv2grNets, TrianglesNeedExistingCornersAndValidIndices) {
    TrNet* net = squareNet();
    EXPECT_EQ(iTrNetGetTriangleCount(net), 2);
    vTrNetSetTriangle(net, 2, 0, 1, 4);   // corner 4 does not exist
    vTrNetSetTriangle(net, 2, -1, 1, 2);  // nor does -1
    vTrNetSetTriangle(net, 7, 0, 1, 2);   // gap
    EXPECT_EQ(iTrNetGetTriangleCount(net), 2);
    int a = -5, b = -5, c = -5;
    ASSERT_EQ(boTrNetGetTriangle(net, 1, &a, &b, &c), 1);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(boTrNetGetTriangle(net, 2, &a, &b, &c), 0);

    // Neighbours: -1 or a triangle index; one naming a triangle that never came reads -1.
    EXPECT_EQ(boTrNetSetTriangleNeighbours(net, 0, -1, -1, 1), 1);
    EXPECT_EQ(boTrNetSetTriangleNeighbours(net, 1, 0, 9, -1), 1);
    EXPECT_EQ(boTrNetSetTriangleNeighbours(net, 1, -2, 0, 0), 0);
    EXPECT_EQ(boTrNetSetTriangleNeighbours(net, 1, kHv2grMaxNetTriangles, 0, 0), 0);
    EXPECT_EQ(boTrNetSetTriangleNeighbours(net, 5, 0, 0, 0), 0);
    int n1, n2, n3;
    ASSERT_EQ(boTrNetGetTriangleNeighbours(net, 1, &n1, &n2, &n3), 1);
    EXPECT_EQ(n1, 0);
    EXPECT_EQ(n2, -1);
    EXPECT_EQ(n3, -1);

    // Computed: the two triangles share the edge 0-2.
    vTrNetCalcNeighbours(net);
    ASSERT_EQ(boTrNetGetTriangleNeighbours(net, 0, &n1, &n2, &n3), 1);
    EXPECT_EQ(n1, -1);  // edge 0-1
    EXPECT_EQ(n2, -1);  // edge 1-2
    EXPECT_EQ(n3, 1);   // edge 2-0
    ASSERT_EQ(boTrNetGetTriangleNeighbours(net, 1, &n1, &n2, &n3), 1);
    EXPECT_EQ(n1, 0);  // edge 0-2
    EXPECT_EQ(n2, -1);
    EXPECT_EQ(n3, -1);
    vTrNetDelete(net);
}

// Computed neighbours against the rule itself: for every edge the first two triangles
// that have it (in triangle order, whichever way round) are neighbours across it, any
// further triangle on that edge gets none. A grid of cells, an edge shared by three
// triangles, a small fan around one corner and a fan of 40 triangles around another
// (a corner with many edges, one of them shared by three triangles).
TEST(Hv2grNets, ComputedNeighboursFollowSharedEdges) {
    TrNet* net = TrNetCreate(1);
    for (int i = 0; i < 30; ++i) {
        const Point3d p{static_cast<double>(i % 6), static_cast<double>(i / 6), 0.0};
        vTrNetSetP(net, i, &p);
    }
    for (int i = 30; i < 71; ++i) {
        const Point3d p{10.0 + std::cos(i * 0.1), 10.0 + std::sin(i * 0.1), 0.0};
        vTrNetSetP(net, i, &p);
    }
    std::vector<std::array<int, 3>> tris;
    for (int r = 0; r + 1 < 5; ++r) {
        for (int c = 0; c + 1 < 6; ++c) {
            const int a = r * 6 + c;
            tris.push_back({a, a + 1, a + 7});
            tris.push_back({a + 7, a + 6, a});  // the other way round
        }
    }
    tris.push_back({0, 1, 29});   // a third triangle on the edge 0-1
    tris.push_back({1, 0, 28});   // and a fourth
    for (int k = 0; k < 5; ++k) tris.push_back({14, 20 + k, 21 + k});  // a fan around 14
    for (int k = 0; k < 40; ++k) tris.push_back({31 + k, 2, 30 + k});  // a fan around 2
    tris.push_back({2, 45, 46});  // a third triangle on the edge 2-45
    for (size_t t = 0; t < tris.size(); ++t) vTrNetSetTriangle(net, static_cast<int>(t), tris[t][0], tris[t][1], tris[t][2]);
    ASSERT_EQ(iTrNetGetTriangleCount(net), static_cast<int>(tris.size()));
    vTrNetCalcNeighbours(net);
    std::map<std::pair<int, int>, std::vector<int>> owners;  // edge -> owner t * 3 + k, in order
    for (size_t t = 0; t < tris.size(); ++t) {
        for (int k = 0; k < 3; ++k) {
            const int p = tris[t][k], q = tris[t][(k + 1) % 3];
            owners[{std::min(p, q), std::max(p, q)}].push_back(static_cast<int>(t) * 3 + k);
        }
    }
    std::vector<std::array<int, 3>> want(tris.size(), {-1, -1, -1});
    for (const auto& [edge, list] : owners) {
        if (list.size() < 2) continue;
        want[static_cast<size_t>(list[0] / 3)][list[0] % 3] = list[1] / 3;
        want[static_cast<size_t>(list[1] / 3)][list[1] % 3] = list[0] / 3;
    }
    for (size_t t = 0; t < tris.size(); ++t) {
        std::array<int, 3> got{};
        ASSERT_EQ(boTrNetGetTriangleNeighbours(net, static_cast<int>(t), &got[0], &got[1], &got[2]), 1);
        EXPECT_EQ(got, want[t]) << "triangle " << t;
    }
    // The edge 0-1: triangles 0 and 40 are neighbours across it, 41 has none there.
    EXPECT_EQ(want[0][0], 40);
    EXPECT_EQ(want[40][0], 0);
    EXPECT_EQ(want[41][0], -1);
    vTrNetDelete(net);
}

TEST(Hv2grNets, PointAttributes) {
    EXPECT_EQ(iTrNetGetPointAttribTypeFromName("CLASS"), kTrNetAttribClass);
    EXPECT_EQ(iTrNetGetPointAttribTypeFromName("intensity"), kTrNetAttribIntensity);
    EXPECT_EQ(iTrNetGetPointAttribTypeFromName("COLOUR"), -1);
    EXPECT_EQ(iTrNetGetPointAttribTypeFromName(nullptr), -1);
    EXPECT_STREQ(sTrNetGetPointAttribNameFromType(kTrNetAttribIntensity), "INTENSITY");
    EXPECT_STREQ(sTrNetGetPointAttribNameFromType(2), "");
    EXPECT_STREQ(sTrNetGetPointAttribNameFromType(-1), "");

    TrNet* net = squareNet();
    EXPECT_EQ(boTrNetSetPointAttribInt(net, 0, 5, kTrNetAttribClass), 0);  // not in use
    EXPECT_EQ(boTrNetGetUsePointAttrib(net, kTrNetAttribClass), 0);
    vTrNetSetUsePointAttrib(net, kTrNetAttribClass);
    vTrNetSetUsePointAttrib(net, 7);
    EXPECT_EQ(boTrNetGetUsePointAttrib(net, kTrNetAttribClass), 1);
    EXPECT_EQ(boTrNetGetUsePointAttrib(net, kTrNetAttribIntensity), 0);
    EXPECT_EQ(iTrNetGetPointAttribInt(net, 3, kTrNetAttribClass), 0);
    EXPECT_EQ(boTrNetSetPointAttribInt(net, 3, -17, kTrNetAttribClass), 1);
    EXPECT_EQ(boTrNetSetPointAttribInt(net, 4, 1, kTrNetAttribClass), 0);
    EXPECT_EQ(boTrNetSetPointAttribInt(net, -1, 1, kTrNetAttribClass), 0);
    EXPECT_EQ(iTrNetGetPointAttribInt(net, 3, kTrNetAttribClass), -17);
    EXPECT_EQ(iTrNetGetPointAttribInt(net, 4, kTrNetAttribClass), 0);
    // Points added later get the attribute too.
    Point3d p = P(2, 2);
    vTrNetSetP(net, 4, &p);
    EXPECT_EQ(boTrNetSetPointAttribInt(net, 4, 9, kTrNetAttribClass), 1);
    EXPECT_EQ(iTrNetGetPointAttribInt(net, 4, kTrNetAttribClass), 9);
    vTrNetDelete(net);
}

TEST(Hv2grNets, CleanUpMergesDropsAndCompacts) {
    TrNet* net = TrNetCreate(0);
    const Point3d pts[] = {P(0, 0), P(1, 0), P(1, 1), P(0.00001, 0), P(5, 5), P(0, 1)};
    for (int i = 0; i < 6; ++i) vTrNetSetP(net, i, &pts[i]);
    vTrNetSetUsePointAttrib(net, kTrNetAttribIntensity);
    for (int i = 0; i < 6; ++i) boTrNetSetPointAttribInt(net, i, 100 + i, kTrNetAttribIntensity);
    vTrNetSetTriangle(net, 0, 0, 1, 2);
    vTrNetSetTriangle(net, 1, 3, 2, 5);  // point 3 is point 0 within the tolerance
    vTrNetSetTriangle(net, 2, 0, 3, 1);  // degenerate once 3 merges into 0
    EXPECT_EQ(boTrNetCleanUpNet(net, -1.0, 0, 1, 0, 0), 0);

    ASSERT_EQ(boTrNetCleanUpNet(net, 0.0001, 0, 1, 0, 0), 1);
    EXPECT_EQ(iTrNetGetTriangleCount(net), 2);
    EXPECT_EQ(iTrNetGetPointCount(net), 6);  // unused points stay unless asked
    int a, b, c;
    ASSERT_EQ(boTrNetGetTriangle(net, 1, &a, &b, &c), 1);
    EXPECT_EQ(a, 0);

    ASSERT_EQ(boTrNetCleanUpNet(net, 0.0001, 1, 0, 1, 0), 1);
    EXPECT_EQ(iTrNetGetPointCount(net), 4);  // points 3 and 4 were unused
    ASSERT_EQ(boTrNetGetTriangle(net, 1, &a, &b, &c), 1);
    EXPECT_EQ(c, 3);  // old point 5
    Point3d got;
    ASSERT_EQ(boTrNetGetP(net, 3, &got), 1);
    EXPECT_DOUBLE_EQ(got.y, 1);
    EXPECT_EQ(iTrNetGetPointAttribInt(net, 3, kTrNetAttribIntensity), 105);
    int n1, n2, n3;
    ASSERT_EQ(boTrNetGetTriangleNeighbours(net, 0, &n1, &n2, &n3), 1);
    EXPECT_EQ(n3, 1);
    vTrNetDelete(net);
}

TEST(Hv2grNets, OffsetsAndConversionIntoACloud) {
    TrNet* net = TrNetCreate(0);
    double off[2] = {-1, -1};
    EXPECT_EQ(boTrNetGetBestCompressedSizeOffsetByExtent(net, off), 0);  // no points
    EXPECT_DOUBLE_EQ(off[0], 0.0);
    Point3d a = P(601234.5, 6701234.25, 12), b = P(602000, 6702500, 13);
    vTrNetSetP(net, 0, &a);
    vTrNetSetP(net, 1, &b);
    ASSERT_EQ(boTrNetGetBestCompressedSizeOffsetByExtent(net, off), 1);
    EXPECT_DOUBLE_EQ(off[0], 601000.0);
    EXPECT_DOUBLE_EQ(off[1], 6701000.0);
    const double set[2] = {1000.0, 2000.0};
    vTrNetSetCompressedSizeAndOffset(net, set);
    ASSERT_EQ(boTrNetGetBestCompressedSizeOffsetByExtent(net, off), 1);
    EXPECT_DOUBLE_EQ(off[1], 2000.0);
    vTrNetSetGuid(net, "cloud-guid");
    vTrNetSetUsePointAttrib(net, kTrNetAttribClass);
    boTrNetSetPointAttribInt(net, 1, 2, kTrNetAttribClass);
    vTrNetSetTriangle(net, 0, 0, 1, 1);

    PtClouds* clouds = PtCloudsCreate();
    PtCloud* cloud = PtCloudsCreateCloud(clouds, 4, "");
    vTrNetConvertToPointCloud(cloud, net);
    EXPECT_EQ(iTrNetGetPointCount(net), 0);
    EXPECT_EQ(iTrNetGetTriangleCount(net), 0);
    EXPECT_EQ(iPtCloudGetPointCount(cloud), 2);
    Point3d got;
    ASSERT_EQ(boPtCloudGetP(cloud, 1, &got), 1);
    EXPECT_DOUBLE_EQ(got.z, 13);
    EXPECT_EQ(boPtCloudGetP(cloud, 2, &got), 0);
    EXPECT_EQ(boPtCloudGetUsePointAttrib(cloud, kTrNetAttribClass), 1);
    EXPECT_EQ(iPtCloudGetPointAttribInt(cloud, 1, kTrNetAttribClass), 2);
    EXPECT_EQ(iPtCloudGetPointAttribInt(cloud, 2, kTrNetAttribClass), 0);
    ASSERT_EQ(boPtCloudGetBestCompressedSizeOffsetByExtent(cloud, off), 1);
    EXPECT_DOUBLE_EQ(off[0], 1000.0);
    char guid[48];
    vPtCloudGetGuid(cloud, guid, sizeof guid);
    EXPECT_STREQ(guid, "cloud-guid");
    Rect2d r;
    vPtCloudsGetExtent(clouds, &r);
    EXPECT_DOUBLE_EQ(r.xmin, 601234.5);
    EXPECT_DOUBLE_EQ(r.ymax, 6702500);

    vTrNetDelete(net);
    vPtCloudsDelete(clouds);
}

}  // namespace
