// Collections: creation order walks, counts, extents (empty ones included), deleting,
// the id index and copying free objects in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hv2gr/hv2gr.h"

namespace {

// The empty extent is inverted, with the minimum above the maximum, so taking min and max with a
// first point yields that point: x = 7 gives min(99999999.9, 7) = 7 and max(-99999999.9, 7) = 7. A
// zero rectangle would instead pull the origin into each union.
void expectEmptyExtent(const Rect2d& r) {
    EXPECT_DOUBLE_EQ(r.xmin, 99999999.9);
    EXPECT_DOUBLE_EQ(r.ymin, 99999999.9);
    EXPECT_DOUBLE_EQ(r.xmax, -99999999.9);
    EXPECT_DOUBLE_EQ(r.ymax, -99999999.9);
}

Point3d P(double x, double y, double z = 0.0) {
    return Point3d{x, y, z};
}

// A 3D line of the collection with the vertices at(0) .. at(count - 1).
template <class At>
LiLine* addLine(LiLines* lines, int id, const char* name, int count, At at) {
    LiLine* l = LiLinesCreate3dLine(lines, id, name);
    for (int k = 0; k < count; ++k) {
        const Point3d p = at(k);
        // A null position appends, so the vertices stand in the order of k.
        LiLineAddP(l, nullptr, &p);
    }
    return l;
}

TEST(Hv2grCollections, EmptyThingsHaveTheEmptyExtentNeverZero) {
    LiLines* lines = LiLinesCreate(8, 0);
    YgPolygons* polygons = YgPolygonsCreate(8, 0);
    PoPoints* points = PoPointsCreate(8);
    TeTexts* texts = TeTextsCreate(0);
    TrNets* nets = TrNetsCreate(8);
    PtClouds* clouds = PtCloudsCreate();
    // Starting from zeros makes the first check fail if the getter leaves r untouched.
    Rect2d r{0, 0, 0, 0};

    vLiLinesGetExtent(lines, &r);
    expectEmptyExtent(r);
    vYgPolygonsGetExtent(polygons, &r);
    expectEmptyExtent(r);
    vPoPointsGetExtent(points, &r);
    expectEmptyExtent(r);
    vTeTextsGetExtent(texts, &r);
    expectEmptyExtent(r);
    vTrNetsGetExtent(nets, &r);
    expectEmptyExtent(r);
    vPtCloudsGetExtent(clouds, &r);
    expectEmptyExtent(r);
    // A null collection still gets a written result, the same as an empty one.
    vLiLinesGetExtent(nullptr, &r);
    expectEmptyExtent(r);

    // Objects without geometry are empty too, and do not widen their collection.
    LiLine* line = LiLinesCreate3dLine(lines, 1, "");
    vLiLineGetExtent(line, &r);
    expectEmptyExtent(r);
    TrNet* net = TrNetsCreateNet(nets, 1, "");
    vTrNetGetExtent(net, &r);
    expectEmptyExtent(r);
    PtCloud* cloud = PtCloudsCreateCloud(clouds, 1, "");
    vPtCloudGetExtent(cloud, &r);
    expectEmptyExtent(r);
    // The collection now holds one line, but that line has no vertices to contribute.
    vLiLinesGetExtent(lines, &r);
    expectEmptyExtent(r);

    // The line, net and cloud made above belong to their collections, so they are not deleted one
    // by one.
    vLiLinesDelete(lines);
    vYgPolygonsDelete(polygons);
    vPoPointsDelete(points);
    vTeTextsDelete(texts);
    vTrNetsDelete(nets);
    vPtCloudsDelete(clouds);
}

TEST(Hv2grCollections, ExtentIsTheUnionOfTheObjects) {
    LiLines* lines = LiLinesCreate(8, 0);
    LiLine* a = LiLinesCreate3dLine(lines, 1, "");
    // Line a spans x 10..12 and y 20..21. Line b below is the single point (-5, 30), so the union
    // is x -5..12 and y 20..30, with both lines supplying limits.
    Point3d p1 = P(10, 20), p2 = P(12, 21);
    LiLineAddP(a, nullptr, &p1);
    LiLineAddP(a, nullptr, &p2);
    // A 2D line may live beside a 3D one in the same collection.
    LiLine* b = LiLinesCreate2dLine(lines, 2, "");
    Point2d q{-5, 30};
    LiLineAddP2d(b, nullptr, &q);
    Rect2d r;
    vLiLinesGetExtent(lines, &r);
    EXPECT_DOUBLE_EQ(r.xmin, -5);
    EXPECT_DOUBLE_EQ(r.ymin, 20);
    EXPECT_DOUBLE_EQ(r.xmax, 12);
    EXPECT_DOUBLE_EQ(r.ymax, 30);
    vLiLinesDelete(lines);

    PoPoints* points = PoPointsCreate(8);
    PoPointsCreatePoint(points, 1, 3, 4, 5, "", "");
    // The second point supplies both limits checked below: the smallest x, -1, and the largest y,
    // 9.
    PoPointsCreatePoint(points, 2, -1, 9, 5, "", "");
    vPoPointsGetExtent(points, &r);
    EXPECT_DOUBLE_EQ(r.xmin, -1);
    EXPECT_DOUBLE_EQ(r.ymax, 9);
    vPoPointsDelete(points);

    TeTexts* texts = TeTextsCreate(0);
    // A text counts with its position only. The label adds no width, so xmin and xmax are both 7.
    TeTextsCreateText(texts, 1, 7, 8, "", "A");
    vTeTextsGetExtent(texts, &r);
    EXPECT_DOUBLE_EQ(r.xmin, 7);
    EXPECT_DOUBLE_EQ(r.xmax, 7);
    EXPECT_DOUBLE_EQ(r.ymin, 8);
    vTeTextsDelete(texts);
}

TEST(Hv2grCollections, WalkInCreationOrderAndDelete) {
    LiLines* lines = LiLinesCreate(8, 0);
    std::vector<LiLine*> made;
    // The handles are kept because the deletes below need them.
    for (int i = 0; i < 4; ++i) made.push_back(LiLinesCreate3dLine(lines, 10 + i, ""));
    EXPECT_EQ(iLiLinesGetCount(lines), 4);

    std::vector<int32_t> ids;
    for (LiLine* l = LiLinesGetFirst(lines); l != nullptr; l = LiLinesGetNext(lines, l)) {
        ids.push_back(lLiLineGetID(l));
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{10, 11, 12, 13}));

    // An object of another collection is left alone.
    LiLines* other = LiLinesCreate(0, 0);
    LiLine* foreign = LiLinesCreate3dLine(other, 99, "");
    // The count below must stay 1: a delete through the wrong collection does nothing, so the
    // handle stays valid.
    vLiLinesDeleteLine(lines, foreign);
    EXPECT_EQ(iLiLinesGetCount(other), 1);

    // Taking out id 11 from the middle must leave its neighbours linked, in their old order.
    vLiLinesDeleteLine(lines, made[1]);
    ids.clear();
    for (LiLine* l = LiLinesGetFirst(lines); l != nullptr; l = LiLinesGetNext(lines, l)) {
        ids.push_back(lLiLineGetID(l));
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{10, 12, 13}));

    // Emptying keeps the collection and its field names.
    ViFields* fields = pViLFieldsGet(lines);
    ASSERT_NE(fields, nullptr);
    // The field does not exist yet, so this call first adds it to the collection and then sets the
    // value for made[0].
    EXPECT_EQ(boViFieldsSetOrAddFieldByName(fields, made[0], "S_FCODE", "4120"), 1);
    EXPECT_STREQ(sViFieldsGetFieldByName(fields, made[0], "S_FCODE"), "4120");
    // The handles left in made are dead after this call.
    vLiLinesDeleteLines(lines);
    EXPECT_EQ(iLiLinesGetCount(lines), 0);
    EXPECT_EQ(LiLinesGetFirst(lines), nullptr);
    // The field table belongs to the collection, not to its lines, so the same pointer stays good
    // after emptying.
    EXPECT_EQ(pViLFieldsGet(lines), fields);
    // An index of 0 or more means the name is still defined, although no line has a value for it.
    EXPECT_GE(iViFieldsIndexByName(fields, "S_FCODE"), 0);

    vLiLinesDelete(lines);
    vLiLinesDelete(other);
}

TEST(Hv2grCollections, EachKindWalksAndCounts) {
    PoPoints* points = PoPointsCreate(8);
    TeTexts* texts = TeTextsCreate(0);
    YgPolygons* polygons = YgPolygonsCreate(8, 0);
    TrNets* nets = TrNetsCreate(8);
    PtClouds* clouds = PtCloudsCreate();
    PoPoint* p1 = PoPointsCreatePoint(points, 1, 0, 0, 0, "", "");
    PoPoint* p2 = PoPointsCreatePoint(points, 2, 0, 0, 0, "", "");
    TeText* t1 = TeTextsCreateText(texts, 5, 0, 0, "", "x");
    YgPolygon* y1 = YgPolygonsCreate2dLine(polygons, 7, "");
    TrNet* n1 = TrNetsCreateNet(nets, 8, "");
    PtCloud* c1 = PtCloudsCreateCloud(clouds, 9, "");

    EXPECT_EQ(PoPointsGetFirst(points), p1);
    EXPECT_EQ(PoPointsGetNext(points, p1), p2);
    EXPECT_EQ(PoPointsGetNext(points, p2), nullptr);
    EXPECT_EQ(TeTextsGetFirst(texts), t1);
    EXPECT_EQ(TeTextsGetNext(texts, t1), nullptr);
    EXPECT_EQ(YgPolygonsGetFirst(polygons), y1);
    EXPECT_EQ(TrNetsGetFirst(nets), n1);
    EXPECT_EQ(PtCloudsGetFirst(clouds), c1);
    EXPECT_EQ(PtCloudsGetNext(clouds, c1), nullptr);
    EXPECT_EQ(iPoPointsGetCount(points), 2);
    EXPECT_EQ(iTeTextsGetCount(texts), 1);
    EXPECT_EQ(iYgPolygonsGetCount(polygons), 1);
    EXPECT_EQ(iTrNetsGetCount(nets), 1);
    EXPECT_EQ(iPtCloudsGetCount(clouds), 1);
    EXPECT_EQ(lPtCloudGetID(c1), 9);
    EXPECT_EQ(lTrNetGetID(n1), 8);

    // Polygons are closed lines.
    EXPECT_EQ(boLiLineIsPolygon(y1), 1);
    EXPECT_EQ(boYgPolygonIs3d(y1), 0);

    // Only one of the two points goes here, to tell deleting one object from emptying the
    // collection with vPoPointsDeletePoints further down.
    vPoPointsDeletePoint(points, p1);
    vTeTextsDeleteText(texts, t1);
    vYgPolygonsDeleteLine(polygons, y1);
    vTrNetsDeleteNet(nets, n1);
    EXPECT_EQ(iPoPointsGetCount(points), 1);
    EXPECT_EQ(iTeTextsGetCount(texts), 0);
    EXPECT_EQ(iYgPolygonsGetCount(polygons), 0);
    EXPECT_EQ(iTrNetsGetCount(nets), 0);
    vPtCloudsDeleteClouds(clouds);
    EXPECT_EQ(iPtCloudsGetCount(clouds), 0);
    vPoPointsDeletePoints(points);
    EXPECT_EQ(iPoPointsGetCount(points), 0);

    vPoPointsDelete(points);
    vTeTextsDelete(texts);
    vYgPolygonsDelete(polygons);
    vTrNetsDelete(nets);
    vPtCloudsDelete(clouds);
    // Null handles are harmless.
    vLiLinesDelete(nullptr);
    EXPECT_EQ(iLiLinesGetCount(nullptr), 0);
    EXPECT_EQ(LiLinesGetFirst(nullptr), nullptr);
}

TEST(Hv2grCollections, IdIndexFollowsIdChangesAndDeletes) {
    // The same steps run without and with the id index, since the index must not change an answer.
    for (bool hashed : {false, true}) {
        SCOPED_TRACE(hashed ? "hashed" : "walked");
        LiLines* lines = LiLinesCreate(8, 0);
        // The index is switched on while the collection is empty, so the creations, the id change
        // and the delete below all have to keep it up to date.
        if (hashed) vLiLinesHashId(lines);
        LiLine* a = LiLinesCreate3dLine(lines, 5, "");
        LiLine* b = LiLinesCreate3dLine(lines, 6, "");
        // Ids need not be unique. With two lines numbered 6, the search returns b, the one created
        // first.
        LiLine* c = LiLinesCreate3dLine(lines, 6, "");
        EXPECT_EQ(LiLinesFindID(lines, 5), a);
        EXPECT_EQ(LiLinesFindID(lines, 6), b);
        EXPECT_EQ(LiLinesFindID(lines, 7), nullptr);

        // The id is changed through the collection so that its index can follow: 5 must stop being
        // found and 7 must lead to a.
        vLiLineSetID(lines, a, 7);
        EXPECT_EQ(LiLinesFindID(lines, 5), nullptr);
        EXPECT_EQ(LiLinesFindID(lines, 7), a);
        // Another collection's object keeps its id.
        LiLines* other = LiLinesCreate(0, 0);
        vLiLineSetID(other, b, 1);
        EXPECT_EQ(lLiLineGetID(b), 6);
        vLiLinesDelete(other);

        vLiLinesDeleteLine(lines, b);
        // Deleting b must bring up c, the other line with id 6, so an index that remembered just
        // one line per id would fail here.
        EXPECT_EQ(LiLinesFindID(lines, 6), c);
        vLiLinesDelete(lines);
    }
}

TEST(Hv2grCollections, AddIdCopiesFreeObjectsIn) {
    LiLine* free = LiLineCreate(0, nullptr, 1);
    Point3d p1 = P(0, 0, 1), p2 = P(10, 0, 2), p3 = P(10, 10, 3);
    LiLineAddP(free, nullptr, &p1);
    // The arc is recorded on the element before the new point, so the first element holds the
    // radius 8 and p2 is only its end.
    LiLineAddArc2PTo(free, nullptr, &p2, 8.0, 0);
    LiLineAddP(free, nullptr, &p3);
    vLiLineSetGuid(free, "G-1");

    LiLines* lines = LiLinesCreate(8, 0);
    // The copy gets the id given here in place of the free line's 0, and it is owned by the
    // collection.
    LiLine* copy = LiLinesAddLineID(lines, free, 42);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, free);
    EXPECT_EQ(lLiLineGetID(copy), 42);
    EXPECT_EQ(iLiLinesGetCount(lines), 1);
    LiElm* e = LiElmGetFirst(copy);
    double r = 0;
    int large = -1;
    ASSERT_EQ(boLiElmGet2pArc(copy, e, &r, &large), 1);
    EXPECT_DOUBLE_EQ(r, 8.0);
    Point3d q;
    vLiElmGetP(copy, LiElmGetLast(copy), &q);
    EXPECT_DOUBLE_EQ(q.z, 3);
    char guid[48];
    vLiLineGetGuid(copy, guid, sizeof guid);
    EXPECT_STREQ(guid, "G-1");
    // The original stays the caller's, untouched.
    vLiLineDelete(free);
    EXPECT_EQ(LiElmGetType(LiElmGetFirst(copy)), kLiElmArc2p);

    // Into a polygon collection a line arrives closed.
    YgPolygons* polygons = YgPolygonsCreate(8, 0);
    LiLine* open = LiLineCreate(0, nullptr, 0);
    LiLineAddP(open, nullptr, &p1);
    // The source has a single point and is open, so the closed state can only come from the
    // receiving collection.
    YgPolygon* y = LiLinesAddLineID(polygons, open, 3);
    EXPECT_EQ(boLiLineIsPolygon(y), 1);
    vLiLineDelete(open);

    PoPoints* points = PoPointsCreate(8);
    // The free point has id 1 and z 3. The copy must take the new id 77 but keep z and the
    // rotation, which is set separately.
    PoPoint* fp = PoPointCreate(1, 1, 2, 3, "name", "text");
    vPoPointSetRotation(fp, 0.5);
    PoPoint* pc = PoPointsAddPointID(points, fp, 77);
    // The original goes first, so the checks below read the copy's own values.
    vPoPointDelete(fp);
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(lPoPointGetID(pc), 77);
    EXPECT_DOUBLE_EQ(dPoPointGetZ(pc), 3);
    EXPECT_DOUBLE_EQ(dPoPointGetRotation(pc), 0.5);

    TeTexts* texts = TeTextsCreate(0);
    TeText* ft = TeTextCreate(1, 4, 5, "", "Label");
    TeText* tc = TeTextsAddTextID(texts, ft, 78);
    vTeTextDelete(ft);
    ASSERT_NE(tc, nullptr);
    EXPECT_STREQ(sTeTextGetLabel(tc), "Label");
    EXPECT_EQ(iTeTextsGetCount(texts), 1);

    vLiLinesDelete(lines);
    vYgPolygonsDelete(polygons);
    vPoPointsDelete(points);
    vTeTextsDelete(texts);
}

// What few lines carry (labels, GUIDs, the data pointer, arc radii, clothoids) is kept
// aside from their records: a line made where a deleted one was, with elements where its
// elements were, carries none of it, and the lines that stay keep theirs.
TEST(Hv2grCollections, ALineMadeAfterDeletesCarriesNothingOfTheDeletedOnes) {
    LiLines* lines = LiLinesCreate(8, 0);
    int token = 0;
    std::vector<LiLine*> made;
    for (int i = 0; i < 6; ++i) {
        LiLine* l = addLine(lines, i, ("L" + std::to_string(i)).c_str(), 4, [&](int k) { return P(10 * k, i); });
        vLiLineSetGuid(l, "G");
        // Only the address is stored and compared. The token is a local variable, so deleting a
        // line must leave the data pointer's target alone.
        vLiLineSetData(l, &token);
        // The radius differs from line to line, 7 to 12, so a value that ends up on the wrong line
        // shows.
        ASSERT_EQ(boLiElmSet2pArc(l, LiElmGetFirst(l), 7.0 + i, 1), 1);
        ASSERT_EQ(boLiElmSetClotoide(l, LiElmGetNext(l, LiElmGetFirst(l)), 1, 2, 3), 1);
        made.push_back(l);
    }
    for (int i = 0; i < 6; i += 2) vLiLinesDeleteLine(lines, made[static_cast<size_t>(i)]);
    for (int i = 0; i < 3; ++i) {
        // Three new lines with four vertices each match the deleted ones in number and size, which
        // invites reuse of the freed places.
        LiLine* l = addLine(lines, 100 + i, "", 4, [&](int k) { return P(-k, -i); });
        EXPECT_STREQ(sLiLineGetField(l), "");
        // The buffer starts non-empty, so the getter has to write the empty string itself.
        char guid[48] = "x";
        vLiLineGetGuid(l, guid, sizeof guid);
        EXPECT_STREQ(guid, "");
        EXPECT_EQ(pLiLineGetData(l), nullptr);
        for (LiElm* e = LiElmGetFirst(l); e != nullptr; e = LiElmGetNext(l, e)) {
            // The radius can be read only from an arc element. Changing the type makes it readable
            // without setting it, so a left-over 7, 9 or 11 from a deleted line would appear here
            // instead of 0.
            ASSERT_EQ(boLiElmSetType(l, e, kLiElmArc2p), 1);
            double r = -1;
            int large = -1;
            ASSERT_EQ(boLiElmGet2pArc(l, e, &r, &large), 1);
            EXPECT_EQ(r, 0.0);
            EXPECT_EQ(large, 0);
            // The same trick for the clothoid values: a left-over set would add up to 6.
            ASSERT_EQ(boLiElmSetType(l, e, kLiElmClothoid), 1);
            double ca = -1, cb = -1, cc = -1;
            ASSERT_EQ(boLiElmGetClotoide(l, e, &ca, &cb, &cc), 1);
            EXPECT_EQ(ca + cb + cc, 0.0);
        }
    }
    for (int i = 1; i < 6; i += 2) {
        const LiLine* l = made[static_cast<size_t>(i)];
        EXPECT_EQ(sLiLineGetField(l), "L" + std::to_string(i));
        EXPECT_EQ(pLiLineGetData(l), &token);
        double r = 0;
        int large = 0;
        ASSERT_EQ(boLiElmGet2pArc(l, LiElmGetFirst(l), &r, &large), 1);
        // The radius is stored as given and not recomputed, so exact comparison with 8, 10 and 12
        // is right.
        EXPECT_EQ(r, 7.0 + i);
        EXPECT_EQ(large, 1);
        double ca = 0, cb = 0, cc = 0;
        ASSERT_EQ(boLiElmGetClotoide(l, LiElmGetNext(l, LiElmGetFirst(l)), &ca, &cb, &cc), 1);
        EXPECT_EQ(ca + cb + cc, 6.0);
    }
    // Six lines made, three deleted and three added give 6 again.
    EXPECT_EQ(iLiLinesGetCount(lines), 6);
    vLiLinesDelete(lines);
}

TEST(Hv2grCollections, DeletingAMemberThroughItsOwnDeleteUnlinksIt) {
    LiLines* lines = LiLinesCreate(8, 0);
    LiLine* a = LiLinesCreate3dLine(lines, 1, "");
    LiLine* b = LiLinesCreate3dLine(lines, 2, "");
    // The line's own delete must also take it out of its collection, or the walk would start at a
    // freed object and the collection would later free it twice.
    vLiLineDelete(a);
    EXPECT_EQ(iLiLinesGetCount(lines), 1);
    EXPECT_EQ(LiLinesGetFirst(lines), b);
    vLiLinesDelete(lines);
}

}  // namespace

// Collections large enough to fill several storage chunks keep every object through
// deletes, the reuse of freed records and field rows, and emptying: a new object never
// sees a deleted one's values, and a line's elements stay its own.
TEST(Hv2grCollections, LargeCollectionsReuseTheirStorageCleanly) {
    PoPoints* points = PoPointsCreate(0);
    ViFields* fields = pViPFieldsGet(points);
    constexpr int kCount = 70000;  // about 5 MiB of point records
    std::vector<PoPoint*> made;
    for (int i = 0; i < kCount; ++i) {
        // Each coordinate follows from the index, so a mixed-up record can be recognised. Every
        // 1000th point, 70 in all, also has a text.
        made.push_back(PoPointsCreatePoint(points, i, i, -i, 0.5 * i, i % 1000 == 0 ? "lbl" : "", ""));
        ASSERT_EQ(boViFieldsSetOrAddFieldByName(fields, made.back(), "S_OBJID", std::to_string(i).c_str()), 1);
    }
    // This removes the indices 0, 3, 6 and so on up to 69999, which is 23334 points.
    for (int i = 0; i < kCount; i += 3) vPoPointsDeletePoint(points, made[static_cast<size_t>(i)]);
    std::vector<PoPoint*> fresh;
    // 23333 + 10 = 23343 new points are nine more than were deleted, enough to use up the freed
    // places and still need fresh ones.
    for (int i = 0; i < kCount / 3 + 10; ++i) fresh.push_back(PoPointsCreatePoint(points, kCount + i, -1, -2, -3, "", ""));
    // A reused field row has to read as empty, not as the deleted point's number.
    for (PoPoint* p : fresh) ASSERT_STREQ(sViFieldsGetFieldByName(fields, p, "S_OBJID"), "");
    for (int i = 0; i < kCount; ++i) {
        if (i % 3 == 0) continue;
        const PoPoint* p = made[static_cast<size_t>(i)];
        ASSERT_EQ(lPoPointGetID(p), i);
        const Point3d at = *pPoPointGetP(p);
        // Multiples of 0.5 of this size are exact in a double, so == is safe to use.
        ASSERT_TRUE(at.x == i && at.y == -i && at.z == 0.5 * i) << i;
        ASSERT_EQ(sViFieldsGetFieldByName(fields, p, "S_OBJID"), std::to_string(i));
    }
    // (kCount + 2) / 3 rounds the deleted share up: 70000 - 23334 + 23343 = 70009.
    EXPECT_EQ(iPoPointsGetCount(points), kCount - (kCount + 2) / 3 + kCount / 3 + 10);
    vPoPointsDeletePoints(points);
    EXPECT_EQ(iPoPointsGetCount(points), 0);
    PoPoint* again = PoPointsCreatePoint(points, 1, 2, 3, 4, "", "");
    EXPECT_STREQ(sViFieldsGetFieldByName(fields, again, "S_OBJID"), "");
    // Emptying drops the values but keeps the field name.
    EXPECT_GE(iViFieldsIndexByName(fields, "S_OBJID"), 0);
    vPoPointsDelete(points);

    LiLines* lines = LiLinesCreate(0, 0);
    std::vector<LiLine*> ls;
    for (int i = 0; i < 2000; ++i) {
        // Line i has its 20 vertices at x = i and y = 0..19, so each vertex names its line and its
        // place.
        ls.push_back(addLine(lines, i, "", 20, [&](int k) { return P(i, k); }));
    }
    for (int i = 0; i < 2000; i += 2) vLiLinesDeleteLine(lines, ls[static_cast<size_t>(i)]);
    // The new lines have 25 elements where the deleted ones had 20, so they cannot simply take
    // over one freed line's run. Overwriting a neighbour would show in the loop below.
    for (int i = 0; i < 1000; ++i) addLine(lines, 5000 + i, "", 25, [&](int k) { return P(-i, -k); });
    for (int i = 1; i < 2000; i += 2) {
        const LiLine* l = ls[static_cast<size_t>(i)];
        int k = 0;
        // k counts along with the walk, so it checks the order by y and the total of 20
        // afterwards.
        for (LiElm* e = LiElmGetFirst(l); e != nullptr; e = LiElmGetNext(l, e), ++k) {
            Point3d p{};
            vLiElmGetP(l, e, &p);
            ASSERT_TRUE(p.x == i && p.y == k) << i << " " << k;
        }
        ASSERT_EQ(k, 20);
    }
    vLiLinesDelete(lines);
}

// Large collections filled side by side share the big chunks of storage: emptying one and
// filling others again hands its room on without any collection losing an object.
TEST(Hv2grCollections, CollectionsFilledSideBySideKeepTheirObjects) {
    constexpr int kCount = 40000;  // about 2 MiB of point records each
    std::vector<PoPoints*> sets;
    for (int s = 0; s < 4; ++s) sets.push_back(PoPointsCreate(0));
    // Point i of set s lies at (s, i, round): x tells the set, y the order, and z which filling it
    // comes from.
    auto fill = [&](int s, int round) {
        for (int i = 0; i < kCount; ++i) PoPointsCreatePoint(sets[static_cast<size_t>(s)], i, s, i, round, "", "");
    };
    // A failed ASSERT leaves only this lambda, so the test carries on with its next step.
    auto check = [&](int s, int round) {
        int i = 0;
        for (PoPoint* p = PoPointsGetFirst(sets[static_cast<size_t>(s)]); p != nullptr;
             p = PoPointsGetNext(sets[static_cast<size_t>(s)], p), ++i) {
            const Point3d at = *pPoPointGetP(p);
            ASSERT_TRUE(at.x == s && at.y == i && at.z == round) << s << " " << i;
        }
        ASSERT_EQ(i, kCount);
    };
    // Creating one point per set in turn interleaves sets 0 to 2 in storage. Set 3 stays empty
    // until later.
    for (int i = 0; i < kCount; ++i) {
        for (int s = 0; s < 3; ++s) PoPointsCreatePoint(sets[static_cast<size_t>(s)], i, s, i, 0, "", "");
    }
    // Set 3 is filled before set 1 is refilled, so room freed by set 1 may go to another set. The
    // second filling uses round 1, so a stale point with z = 0 would be caught.
    vPoPointsDeletePoints(sets[1]);
    fill(3, 0);
    fill(1, 1);
    check(0, 0);
    check(1, 1);
    check(2, 0);
    check(3, 0);
    vPoPointsDelete(sets[0]);
    vPoPointsDelete(sets[2]);
    // Set 3 is not emptied first, so it ends with 80000 points. check() expects exactly 40000,
    // which is why only the count is tested for it.
    fill(3, 0);
    EXPECT_EQ(iPoPointsGetCount(sets[3]), 2 * kCount);
    check(1, 1);
    // Sets 0 and 2 are already deleted above.
    for (PoPoints* p : {sets[1], sets[3]}) vPoPointsDelete(p);
}
