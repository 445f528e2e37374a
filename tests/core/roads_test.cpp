// The import and export roads driven through the exported interface against the
// recording fake format.
#include "fake_format.h"

#include <unistd.h>

#include <cstdlib>

#include "base/log.h"
#include "platform/hlvlib/hlvlib.h"

using fake::FakeFormatTest;
using fake::rec;

namespace {

using Events = std::vector<std::string>;

// Write callbacks of the host: each object's id as S_OBJID; point 2 is not written.
int writePointAttr(ConverterContext *ctx, void *, void *object) {
    // The return value decides whether the object is written: 0 leaves it out, 1 writes it with
    // the attributes put so far. Ids come from makePoints, so of three points the format sees P1
    // and P3.
    const int id = lPoPointGetID(static_cast<PoPoint *>(object));
    if (id == 2) return 0;
    vCnvPutAttr(ctx, "S_OBJID", ("P" + std::to_string(id)).c_str());
    return 1;
}

int writeLineAttr(ConverterContext *ctx, void *, void *) {
    vCnvPutAttr(ctx, "S_FCODE", "4001");
    return 1;
}

// Point i lies at (10 * i, 5 * i), so three points reach (30, 15). The extent checks depend on
// these numbers. The caller owns the collection and deletes it.
PoPoints *makePoints(int count) {
    PoPoints *points = PoPointsCreate(0);
    for (int i = 1; i <= count; ++i) PoPointsCreatePoint(points, i, 10.0 * i, 5.0 * i, 0, "", "");
    return points;
}

// The line stands between the two points, so a kind filter has to pick objects out of a mixed
// sequence. The objects live in rec: a test that assigns a new Recorder has to add them again.
void addFileObjects() {
    rec.objects = {
        {kKindPoint, {{"S_FCODE", "1001"}, {"S_OBJID", "A"}, {"-", "skipped"}}, 1, 2},
        {kKindLine, {{"S_FCODE", "2002"}}, 5, 6},
        {kKindPoint, {{"S_FCODE", "1002"}}, 3, 4},
    };
}

}  // namespace

TEST_F(FakeFormatTest, ReadRoadRunsEveryStep) {
    addFileObjects();
    ConverterContext *ctx = newContext(0);
    ASSERT_TRUE(boCnvChooseFormatByID(ctx, 18));
    const std::string file = path("in.hlv");
    ASSERT_TRUE(boCnvFileOpen(ctx, file.c_str(), "r", 5));
    ASSERT_TRUE(boCnvFileReadData(ctx));
    EXPECT_EQ(boCnvFileClose(ctx), 1);
    // The mode "r" and the number 5 given to boCnvFileOpen arrive at the format unchanged, and
    // each step reaches it once.
    EXPECT_EQ(rec.events, (Events{"open " + file + " r 5", "read", "close"}));
    EXPECT_EQ(rec.ticks, 3);
    EXPECT_TRUE(rec.errors.empty());

    // The collections belong to the context, not to the open file, so they can still be used after
    // the close and until pCnvFree.
    auto *points = static_cast<PoPoints *>(pCnvGetPoints(ctx));
    ASSERT_EQ(iPoPointsGetCount(points), 2);
    PoPoint *first = PoPointsGetFirst(points);
    ViFields *fields = pViPFieldsGet(points);
    EXPECT_STREQ(sViFieldsGetFieldByName(fields, first, "S_OBJID"), "A");
    // An attribute named "-" is dropped without leaving a field behind; -1 means that the name is
    // not in the table.
    EXPECT_EQ(iViFieldsIndexByName(fields, "-"), -1);
    EXPECT_EQ(iLiLinesGetCount(static_cast<LiLines *>(pCnvGetLines(ctx))), 1);
    // The read grows the write extent by everything read.
    EXPECT_DOUBLE_EQ(ctx->writeExtent.xmax, 6);
    // Both maxima come from the line, which starts at (5, 6); the farthest point is (3, 4). An
    // extent taken from the points alone would stop there.
    EXPECT_DOUBLE_EQ(ctx->writeExtent.ymax, 7);
    pCnvFree(ctx);
}

TEST_F(FakeFormatTest, ObjectKindSwitchesFilterTheRead) {
    addFileObjects();
    ConverterContext *ctx = newContext(0);
    boCnvChooseFormatByID(ctx, 18);
    // The switch is set on the context before the open, so it is in force for the whole read that
    // follows.
    vCnvSetEnv(ctx, "USE_POINTS", "0");
    ASSERT_TRUE(boCnvFileOpen(ctx, path("in.hlv").c_str(), "", 0));
    ASSERT_TRUE(boCnvFileReadData(ctx));
    EXPECT_EQ(iPoPointsGetCount(static_cast<PoPoints *>(pCnvGetPoints(ctx))), 0);
    EXPECT_EQ(iLiLinesGetCount(static_cast<LiLines *>(pCnvGetLines(ctx))), 1);
    // Progress counts the objects in the file, not those kept: the two refused points tick as well
    // as the line.
    EXPECT_EQ(rec.ticks, 3);
    pCnvFree(ctx);
}

TEST_F(FakeFormatTest, ReadFailuresReportTheirTexts) {
    ConverterContext *ctx = newContext(0);
    boCnvChooseFormatByID(ctx, 18);
    const std::string file = path("bad.hlv");
    fake::writeFile(file, "x");  // not empty: an empty input holds no objects

    // The file exists and has content, so this failure comes from the format's own result and not
    // from a missing input.
    rec.openResult = 0;
    EXPECT_FALSE(boCnvFileOpen(ctx, file.c_str(), "", 0));
    EXPECT_EQ(rec.errors, (Events{"ERROR: Failed to open " + file + " !"}));
    EXPECT_EQ(ctx->fileOpen, 0);

    // A new Recorder puts the results back to their defaults and clears the events and errors,
    // while the context carries on. Each part of the test therefore checks its own messages.
    rec = fake::Recorder{};
    rec.readResult = 0;
    ASSERT_TRUE(boCnvFileOpen(ctx, file.c_str(), "", 0));
    EXPECT_FALSE(boCnvFileReadData(ctx));
    // The order matters: the format reports the detail first, then the road adds the general
    // message with the file name.
    EXPECT_EQ(rec.errors, (Events{"fake: bad record at line 3", "ERROR: Failed to read " + file + " "}));

    rec = fake::Recorder{};
    rec.closeResult = 0;
    // The close still reaches the format after a failed read, and its failure comes back as the
    // return value.
    EXPECT_EQ(boCnvFileClose(ctx), 0);
    EXPECT_EQ(rec.events, (Events{"close"}));
    pCnvFree(ctx);
}

TEST_F(FakeFormatTest, RoadsRefuseWhatTheFormatCannotDo) {
    ConverterContext *reader = newContext(0);
    ConverterContext *writer = newContext(1);

    // "Sosi" is a real row whose entries are not there.
    ASSERT_TRUE(boCnvChooseFormatByID(reader, 1));
    // Properties of the row can be asked for even though the row has no entries to read or write
    // with.
    EXPECT_EQ(boCnvFormatHandlesMultiLayersExport(reader), 1);
    EXPECT_FALSE(boCnvFileOpen(reader, path("a.sos").c_str(), "", 0));
    EXPECT_FALSE(boCnvFileReadData(reader));
    ASSERT_TRUE(boCnvChooseFormatByID(writer, 1));
    // No open comes before this write: the missing entry is reported by the write itself.
    EXPECT_FALSE(boCnvFileWriteData(writer, nullptr, nullptr, nullptr, nullptr));
    // One message for each refused call, in call order: the open, the read, the write.
    EXPECT_EQ(rec.errors, (Events{"Conversion: I am not initiated correctly!!",
                                  "Reading format Sosi not supported",
                                  "Writing format Sosi not supported"}));

    // Reading with a writing context and writing with a reading one.
    rec = fake::Recorder{};
    boCnvChooseFormatByID(reader, 18);
    boCnvChooseFormatByID(writer, 18);
    // The direction is fixed when the context is created, 0 for reading and 1 for writing.
    // Choosing a format that can do both does not change it.
    EXPECT_FALSE(boCnvFileReadData(writer));
    EXPECT_FALSE(boCnvFileWriteData3(reader, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(rec.errors,
              (Events{"Programmer did a booboo. (Inititalized for writing)",
                      "Programmer did a booboo. \n(Tried to write, but inititalized for reading)"}));
    // The direction is checked before the format is called, so the fake has recorded nothing.
    EXPECT_TRUE(rec.events.empty());

    // An id nothing knows: chosen anyway, with empty entries.
    rec = fake::Recorder{};
    EXPECT_FALSE(boCnvChooseFormatByID(reader, 99));
    // The false result does not mean that the old choice is kept: the id has already changed to
    // 99. A caller that ignores the result goes on with a format that can do nothing.
    EXPECT_EQ(iCnvGetCurrentFormatID(reader), 99);
    EXPECT_FALSE(boCnvFileOpen(reader, path("x.hlv").c_str(), "", 0));
    EXPECT_FALSE(boCnvFileReadData(reader));
    // The row has no name, which is why two spaces stand between "format" and "not".
    EXPECT_EQ(rec.errors, (Events{"Conversion: I am not initiated correctly!!",
                                  "Reading format  not supported"}));
    pCnvFree(reader);
    pCnvFree(writer);
}

TEST_F(FakeFormatTest, WriteRoadAsksTheHostPerObject) {
    ConverterContext *ctx = newContext(1);
    vCnvSetWritePointAttrCallBack(ctx, writePointAttr);
    vCnvSetWriteLineAttrCallBack(ctx, writeLineAttr);
    boCnvChooseFormatByID(ctx, 18);
    PoPoints *points = makePoints(3);
    LiLines *lines = LiLinesCreate(0, 0);
    LiLine *line = LiLinesCreate2dLine(lines, 9, "");
    // The line supplies the minima (-5, -6) and point 3 the maxima (30, 15), so the extent comes
    // out right only if both kinds are counted. Point 2 at (20, 10) lies inside and does not
    // affect the result.
    const Point2d a{-5, -6}, b{1, 1};
    LiLineAddP2d(line, nullptr, &a);
    LiLineAddP2d(line, nullptr, &b);

    const std::string file = path("out.hlv");
    ASSERT_TRUE(boCnvFileOpen(ctx, file.c_str(), "w", 0));
    ASSERT_TRUE(boCnvFileWriteData(ctx, lines, points, nullptr, nullptr));
    ASSERT_TRUE(boCnvFileClose(ctx));
    // The "write" event names the kinds that were given; null collections are left out. Point 2
    // has no event because its callback returned 0.
    EXPECT_EQ(rec.events, (Events{"open " + file + " w 0", "write lines points", "point 1 S_OBJID=P1",
                                  "point 3 S_OBJID=P3", "line 9 S_FCODE=4001", "close"}));
    // Three points and one line make four ticks: an object the host declines is still counted as
    // progress.
    EXPECT_EQ(rec.ticks, 4);
    // The writer finds the extent of everything it writes.
    EXPECT_DOUBLE_EQ(ctx->writeExtent.xmin, -5);
    EXPECT_DOUBLE_EQ(ctx->writeExtent.ymin, -6);
    EXPECT_DOUBLE_EQ(ctx->writeExtent.xmax, 30);
    EXPECT_DOUBLE_EQ(ctx->writeExtent.ymax, 15);
    EXPECT_TRUE(rec.shellOpened.empty());  // the HLV row does not open its files

    // The same context is used for a second file after the close; the callbacks set above stay in
    // force.
    rec = fake::Recorder{};
    rec.writeResult = 0;
    ASSERT_TRUE(boCnvFileOpen(ctx, file.c_str(), "w", 0));
    EXPECT_FALSE(boCnvFileWriteData2(ctx, nullptr, points, nullptr, nullptr, nullptr));
    EXPECT_EQ(rec.errors, (Events{"ERROR: Failed to write " + file + " "}));
    boCnvFileClose(ctx);
    pCnvFree(ctx);
    // The test made these collections and the context merely wrote from them, so pCnvFree leaves
    // them alone and they are deleted here.
    vPoPointsDelete(points);
    vLiLinesDelete(lines);
}

TEST_F(FakeFormatTest, WriteChecksCallbacksBeforeWriting) {
    ConverterContext *ctx = newContext(1);
    boCnvChooseFormatByID(ctx, 18);
    PoPoints *points = makePoints(1);
    // The collection stays empty on purpose: being non-null is enough to require a callback,
    // whether or not it holds objects.
    LiLines *lines = LiLinesCreate(0, 0);
    ASSERT_TRUE(boCnvFileOpen(ctx, path("out.hlv").c_str(), "", 0));
    // Both callbacks are missing, but the check stops at the first one, lines, and reports that
    // alone. The next call passes null lines and so gets as far as the points.
    EXPECT_FALSE(boCnvFileWriteData(ctx, lines, points, nullptr, nullptr));
    EXPECT_FALSE(boCnvFileWriteData(ctx, nullptr, points, nullptr, nullptr));
    vCnvSetWritePointAttrCallBack(ctx, writePointAttr);
    EXPECT_TRUE(boCnvFileWriteData(ctx, nullptr, points, nullptr, nullptr));  // null lines: no callback needed
    EXPECT_EQ(rec.errors,
              (Events{"ERROR: Programmer did a booboo.\nMissing callback for lines, quitting.\nBYE.",
                      "ERROR: Programmer did a booboo.\nMissing callback for points, quitting.\nBYE."}));
    // The refused writes left no event, so nothing was half written, and the file opened before
    // them could still be written once the callback was set.
    EXPECT_EQ(rec.events, (Events{"open " + path("out.hlv") + "  0", "write points", "point 1 S_OBJID=P1"}));
    pCnvFree(ctx);
    vPoPointsDelete(points);
    vLiLinesDelete(lines);
}

TEST_F(FakeFormatTest, KscRowOpensWrittenFileOnlyAfterSuccess) {
    ConverterContext *ctx = newContext(1);
    vCnvSetWritePointAttrCallBack(ctx, writePointAttr);
    PoPoints *points = makePoints(1);
    const std::string file = path("map.ksc");
    // The row is found from the extension .ksc; no id is given.
    ASSERT_TRUE(boCnvChooseFormatByExtension(ctx, file.c_str()));
    EXPECT_EQ(iCnvGetCurrentFormatID(ctx), 7);
    // A failed write: the file is never put in place, and never shown.
    ASSERT_TRUE(boCnvFileOpen(ctx, file.c_str(), "", 0));
    // This is set after the open, so that the open succeeds and just the write fails.
    rec.writeResult = 0;
    EXPECT_FALSE(boCnvFileWriteData(ctx, nullptr, points, nullptr, nullptr));
    // A failed write makes the close fail too, so a host that checks nothing but the close still
    // learns of it.
    EXPECT_FALSE(boCnvFileClose(ctx));
    EXPECT_TRUE(rec.shellOpened.empty());
    // A written file is shown once the close has put it in place.
    ASSERT_TRUE(boCnvFileOpen(ctx, file.c_str(), "", 0));
    rec.writeResult = 1;
    EXPECT_TRUE(boCnvFileWriteData(ctx, nullptr, points, nullptr, nullptr));
    // Nothing is shown between the write and the close, because the file is not yet under its
    // final name.
    EXPECT_TRUE(rec.shellOpened.empty());
    EXPECT_TRUE(boCnvFileClose(ctx));
    EXPECT_EQ(rec.shellOpened, (Events{file}));
    pCnvFree(ctx);
    vPoPointsDelete(points);
}

TEST_F(FakeFormatTest, XrefTablesThatCannotBeLoadedStopTheOpen) {
    ConverterContext *ctx = newContext(0);
    boCnvChooseFormatByID(ctx, 18);
    const std::string file = path("in.hlv");

    // No table file named, but the switch on.
    ctx->defaultProfile.useXref = 1;
    EXPECT_FALSE(boCnvFileOpen(ctx, file.c_str(), "", 0));
    // A table that was found nowhere when the profile was loaded.
    sStrCopyN(ctx->defaultProfile.xrefFile, "gone.xrt", kProfXrefFileSize);
    // -1 marks a table that was found in none of the folders. The open must report it together
    // with the folders that were searched.
    ctx->defaultProfile.xrefLocation = -1;
    EXPECT_FALSE(boCnvFileOpen(ctx, file.c_str(), "", 0));
    // A table named through the environment with a folder is refused, not cut to its
    // file name.
    vCnvSetEnv(ctx, "XREF_TABLE", "/elsewhere/roads.xrt");
    EXPECT_FALSE(boCnvFileOpen(ctx, file.c_str(), "", 0));
    // A table named through the environment is looked for in the settings folders only:
    // one beside the working directory is not found.
    const std::filesystem::path cwd = std::filesystem::current_path();
    // The working directory now holds a roads.xrt that a plain relative open would find. An error
    // below therefore proves that the name was not tried there.
    std::filesystem::current_path(path(""));
    fake::writeFile(path("roads.xrt"), "[Xref_Info]\r\n");
    vCnvSetEnv(ctx, "XREF_TABLE", "roads.xrt");
    EXPECT_FALSE(boCnvFileOpen(ctx, file.c_str(), "", 0));
    // Nor with a settings folder left empty (the file would be read from the working
    // directory).
    ctx->defaultProfile.xrefLocation = kLocationSystem;
    // The location still says system folder while that folder is empty. Joining the two would give
    // a bare file name, so the open has to refuse; the message shows the folder as "(none)".
    ctx->systemDir[0] = '\0';
    EXPECT_FALSE(boCnvFileOpen(ctx, file.c_str(), "", 0));
    // The working directory belongs to the whole process, so it is put back before anything else
    // runs.
    std::filesystem::current_path(cwd);
    // A refused open leaves no table on the context that a later call could apply by mistake.
    EXPECT_EQ(ctx->xrefTable, nullptr);
    EXPECT_EQ(rec.errors,
              (Events{"ERROR: Missing X-ref filename",
                      "ERROR: Could not locate Xref-table 'gone.xrt' in the personal folder " + path("personal") +
                          ", the common folder " + path("common") + " or the system folder " + system,
                      "ERROR: The X-ref table '/elsewhere/roads.xrt' is named with a folder: name the "
                      "file only; tables are looked for in the personal, common and system settings "
                      "folders",
                      "ERROR: Could not locate Xref-table 'roads.xrt' in the personal folder " + path("personal") +
                          ", the common folder " + path("common") + " or the system folder " + system,
                      "ERROR: Could not locate Xref-table 'roads.xrt' in the personal folder " + path("personal") +
                          ", the common folder " + path("common") + " or the system folder (none)"}));
    EXPECT_TRUE(rec.events.empty());  // the format was never opened

    // Without a table the road runs unchanged.
    rec = fake::Recorder{};
    // The profile still has useXref on and names gone.xrt from above, so it is this setting that
    // lets the open succeed.
    vCnvSetEnv(ctx, "XREF_TABLE", "");
    EXPECT_TRUE(boCnvFileOpen(ctx, file.c_str(), "", 0));
    AttributeList *list = pAttrListNew(1);
    // With no table loaded, applying one changes nothing and returns 0, even with a null object.
    EXPECT_EQ(boCnvApplyXref(ctx, kKindPoint, nullptr, list), 0);
    vAttrListFree(list);
    pCnvFree(ctx);
    // The test does not close the file; the "close" event comes from pCnvFree.
    EXPECT_EQ(rec.events, (Events{"open " + file + "  0", "close"}));
}

TEST_F(FakeFormatTest, OpenStoresTheDefaultProfilesFormat) {
    ConverterContext *ctx = newContext(0);
    boCnvChooseFormatByID(ctx, 18);
    ctx->defaultProfile.formatId = 18;
    ASSERT_TRUE(boCnvFileOpen(ctx, path("in.hlv").c_str(), "", 0));
    boCnvFileClose(ctx);
    const std::string ini = fake::readFile(personal + "/hlv2cnv.ini");
    EXPECT_NE(ini.find("[HlvCnv2]"), std::string::npos);
    EXPECT_NE(ini.find("formatid_imp=18"), std::string::npos);
    pCnvFree(ctx);

    // The next context starts with that format.
    ctx = newContext(0);
    // No format is chosen on this context: the 18 comes from the settings file stored by the open
    // above.
    EXPECT_EQ(iCnvGetCurrentFormatID(ctx), 18);
    pCnvFree(ctx);

    // A named profile current: nothing is written.
    fake::writeFile(personal + "/cnvprofiles.ini", "[roads_CNVProfile]\r\nFormatId=7\r\n");
    // The file left by the first part is removed, so that if it exists later it must have been
    // written by this open.
    std::filesystem::remove(personal + "/hlv2cnv.ini");
    ctx = newContext(1);
    ASSERT_TRUE(boCnvSetProfile(ctx, "roads"));
    EXPECT_EQ(iCnvGetCurrentFormatID(ctx), 7);
    ASSERT_TRUE(boCnvFileOpen(ctx, path("out.ksc").c_str(), "", 0));
    boCnvFileClose(ctx);
    EXPECT_FALSE(std::filesystem::exists(personal + "/hlv2cnv.ini"));
    pCnvFree(ctx);

    // System mode never writes the settings file.
    ConverterContext *sys = pCnvInit((personal + "/SyS/").c_str(), system.c_str(), "", 0);
    // System mode is not set by any call here; it follows from the personal folder passed to
    // pCnvInit, which ends in "/SyS/".
    EXPECT_EQ(sys->systemMode, 1);
    boCnvChooseFormatByID(sys, 18);
    ASSERT_TRUE(boCnvFileOpen(sys, path("in.hlv").c_str(), "", 0));
    boCnvFileClose(sys);
    EXPECT_FALSE(std::filesystem::exists(personal + "/hlv2cnv.ini"));
    pCnvFree(sys);
}

TEST_F(FakeFormatTest, WriteExtentFollowsClearAndExpand) {
    ConverterContext *ctx = newContext(1);
    PoPoints *points = makePoints(2);
    // The clear has to come first: a box that already held the origin would keep its minimum at 0,
    // where 10 and 5 are expected.
    boCnvFileClearData(ctx);
    vCnvFileExpandWriteExtent3(ctx, nullptr, points, nullptr, nullptr, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(ctx->writeExtent.xmin, 10);
    EXPECT_DOUBLE_EQ(ctx->writeExtent.ymin, 5);
    EXPECT_DOUBLE_EQ(ctx->writeExtent.xmax, 20);
    EXPECT_DOUBLE_EQ(ctx->writeExtent.ymax, 10);

    // Point clouds given to the write grow the extent too.
    TrNets *nets = TrNetsCreate(0);
    // The net is just a means of making a cloud: its single point (100, 200, 3) becomes the
    // cloud's content, and the net itself is not passed to the write.
    TrNet *net = TrNetsCreateNet(nets, 1, "");
    const Point3d c{100, 200, 3};
    vTrNetSetP(net, 0, &c);
    PtClouds *clouds = PtCloudsCreate();
    vTrNetConvertToPointCloud(PtCloudsCreateCloud(clouds, 1, ""), net);
    vCnvSetWritePtCloudAttrCallBack(ctx, [](ConverterContext *, void *, void *) { return 1; });
    boCnvChooseFormatByID(ctx, 18);
    ASSERT_TRUE(boCnvFileOpen(ctx, path("out.hlv").c_str(), "", 0));
    ASSERT_TRUE(boCnvFileWriteData3(ctx, nullptr, nullptr, nullptr, nullptr, nullptr, clouds));
    // Both values lie far outside the points expanded above, which end at (20, 10), so they can
    // come from the cloud alone.
    EXPECT_DOUBLE_EQ(ctx->writeExtent.xmax, 100);
    EXPECT_DOUBLE_EQ(ctx->writeExtent.ymax, 200);
    EXPECT_EQ(rec.events.back(), "write clouds");
    pCnvFree(ctx);
    vPoPointsDelete(points);
    vTrNetsDelete(nets);
    vPtCloudsDelete(clouds);
}

TEST_F(FakeFormatTest, FreeFinishesAFileLeftOpen) {
    ConverterContext *ctx = newContext(1);
    boCnvChooseFormatByID(ctx, 18);
    ASSERT_TRUE(boCnvFileOpen(ctx, path("out.hlv").c_str(), "", 0));
    pCnvFree(ctx);
    // The host did not close the file, so the free has to do it while the context still exists.
    EXPECT_EQ(rec.events.back(), "close");
}

TEST_F(FakeFormatTest, AppDataDirectHandsCollectionsOver) {
    addFileObjects();
    ConverterContext *ctx = newContext(0);
    boCnvChooseFormatByID(ctx, 18);
    void *kept = pCnvGetPoints(ctx);
    // Without the switch the context keeps its collection, and asking again gives the same
    // pointer.
    EXPECT_EQ(pCnvGetPoints(ctx), kept);

    vCnvSetEnv(ctx, "APPDATA_DIRECT", "1");
    ASSERT_TRUE(boCnvFileOpen(ctx, path("in.hlv").c_str(), "", 0));
    ASSERT_TRUE(boCnvFileReadData(ctx));
    auto *taken = static_cast<PoPoints *>(pCnvGetPoints(ctx));
    // The first request gives the collection the context has had since before the read, and with
    // it the ownership. The second gets null, so two callers cannot both come to own it.
    EXPECT_EQ(taken, kept);
    EXPECT_EQ(pCnvGetPoints(ctx), nullptr);
    EXPECT_EQ(iPoPointsGetCount(taken), 2);

    // A second read gets a new collection rather than creating objects in none.
    ASSERT_TRUE(boCnvFileOpen(ctx, path("in.hlv").c_str(), "", 0));
    ASSERT_TRUE(boCnvFileReadData(ctx));
    auto *second = static_cast<PoPoints *>(pCnvGetPoints(ctx));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(iPoPointsGetCount(second), 2);
    // The collection already handed over is not touched by the second read: it holds 2 points, not
    // 4.
    EXPECT_EQ(iPoPointsGetCount(taken), 2);
    boCnvFileClose(ctx);
    pCnvFree(ctx);
    // Collections that were handed over are no longer freed by the context, so they outlive
    // pCnvFree and the host must delete them.
    vPoPointsDelete(taken);
    vPoPointsDelete(second);
}

TEST_F(FakeFormatTest, PutAttrOnReadingContextDoesNothing) {
    ConverterContext *ctx = newContext(0);
    vCnvPutAttr(ctx, "S_FCODE", "1");
    // The list is not even created, so a reading context has no attributes waiting for a write.
    EXPECT_EQ(ctx->objectAttrs, nullptr);
    pCnvFree(ctx);

    ctx = newContext(1);
    const std::string longValue(12000, 'v');
    vCnvPutAttr(ctx, "S_FCODE", longValue.c_str());
    // A value of 12000 characters is cut to 9999 without an error; the attribute is kept, with its
    // flag set.
    EXPECT_EQ(std::string(sAttrListGetValue(ctx->objectAttrs, 0)).size(), 9999u);
    EXPECT_EQ(iAttrListGetFlag(ctx->objectAttrs, 0), 1);
    pCnvFree(ctx);
}

TEST_F(FakeFormatTest, LogLinesAndTranslatedMessages) {
    const std::string log = path("conv.log");
    addFileObjects();
    ConverterContext *reader = newContext(0, log.c_str());
    // The profile is written before the context that selects it is created. Its UseFilter=1 is
    // what adds "filter on" to the log line.
    fake::writeFile(personal + "/cnvprofiles.ini", "[roads_CNVProfile]\r\nFormatId=18\r\nUseFilter=1\r\n");
    ConverterContext *named = newContext(0, log.c_str());
    ConverterContext *writer = newContext(1, log.c_str());
    vCnvSetWritePointAttrCallBack(writer, writePointAttr);
    boCnvChooseFormatByID(reader, 18);
    boCnvChooseFormatByID(writer, 18);
    ASSERT_TRUE(boCnvSetProfile(named, "roads"));
    const std::string file = path("in.hlv");
    ASSERT_TRUE(boCnvFileOpen(reader, file.c_str(), "", 0));
    ASSERT_TRUE(boCnvFileReadData(reader));
    ASSERT_TRUE(boCnvFileOpen(named, file.c_str(), "", 0));
    ASSERT_TRUE(boCnvFileReadData(named));
    PoPoints *points = makePoints(1);
    ASSERT_TRUE(boCnvFileOpen(writer, path("out.hlv").c_str(), "", 0));
    ASSERT_TRUE(boCnvFileWriteData(writer, nullptr, points, nullptr, nullptr));
    // The log is read while all three contexts are alive and their files open, so the lines must
    // already be on disk without waiting for a close.
    const std::string text = fake::readFile(log);
    // The line break directly after the format name shows that the default profile is not
    // mentioned. What stands before the colon is left unchecked.
    EXPECT_NE(text.find(": Starting import:'" + file + "', format:'HLV (Halvok)'\r\n"), std::string::npos);
    EXPECT_NE(text.find(": Starting import:'" + file + "', format:'HLV (Halvok)', profile:'roads', filter on\r\n"),
              std::string::npos);
    EXPECT_NE(text.find(": Starting export, format: HLV (Halvok)\r\n"), std::string::npos);
    // Errors are not logged.
    EXPECT_EQ(text.find("ERROR"), std::string::npos);

    // User messages pass the host's text lookup; a translation whose placeholders do
    // not fit falls back to the English text; internal errors stay untranslated.
    const HlvPoEntry entries[] = {
        {"ERROR: Failed to open %s !", "FEIL: Kunne ikke \xE5pne %s !"},
        {"ERROR: Failed to write %s ", "FEIL: %d %d"},
        {"Programmer did a booboo. (Inititalized for writing)", "oversatt"},
    };
    // The translations apply to the whole process, not to one context. They are in place for the
    // three failing calls below and are taken away before the results are compared.
    vHlvPoSetTranslations(entries, 3);
    rec.openResult = 0;
    EXPECT_FALSE(boCnvFileOpen(reader, file.c_str(), "", 0));
    rec.openResult = 1;
    rec.writeResult = 0;
    EXPECT_FALSE(boCnvFileWriteData(writer, nullptr, points, nullptr, nullptr));
    EXPECT_FALSE(boCnvFileReadData(writer));
    vHlvPoSetTranslations(nullptr, 0);
    // The last three errors belong to the open, the write and the read in the wrong direction, in
    // that order. "FEIL: %d %d" does not fit a file name, so the second stays English; the third
    // stays English although "oversatt" is offered for it.
    const Events tail(rec.errors.end() - 3, rec.errors.end());
    EXPECT_EQ(tail, (Events{"FEIL: Kunne ikke \xE5pne " + file + " !", "ERROR: Failed to write " + path("out.hlv") + " ",
                            "Programmer did a booboo. (Inititalized for writing)"}));
    pCnvFree(reader);
    pCnvFree(named);
    pCnvFree(writer);
    vPoPointsDelete(points);
    // The log file also outlives the contexts, so it is detached here to keep later tests from
    // writing to this one.
    vLogSetFile("");
}

TEST_F(FakeFormatTest, OptionsScanAndExtentGoThroughTheEntries) {
    ConverterContext *reader = newContext(0);
    ConverterContext *writer = newContext(1);
    EXPECT_TRUE(boCnvHasFormatSetup(reader, 18));
    EXPECT_TRUE(boCnvHasFormatSetup(writer, 18));
    EXPECT_FALSE(boCnvHasFormatSetup(reader, 7));
    EXPECT_TRUE(boCnvSetupFormat(reader, 18));
    EXPECT_TRUE(boCnvSetupFormat(writer, 18));
    EXPECT_FALSE(boCnvSetupFormat(writer, 1));  // no dialog to show
    // This reaches the same entry as boCnvSetupFormat, as the repeated event shows, but returns a
    // number, 7, where the other is checked as true or false.
    EXPECT_EQ(iCnvShowFormatSetup(writer, 18), 7);
    EXPECT_FALSE(boCnvSetup(reader));  // no setup dialog in this build
    // Asking whether a setup exists calls nothing, and neither does the refused row; the three
    // events come from the three calls that reached an entry. The context's direction picks the
    // import or the export one.
    EXPECT_EQ(rec.events, (Events{"importOptions 18 24", "exportOptions 18 24", "exportOptions 18 24"}));

    rec = fake::Recorder{};
    EXPECT_FALSE(boCnvScanFileAttributes(reader, "plain.sos"));  // the row has no scan entry
    reader->valueCatalogue = pValCatNew();
    // The row is found from the file's extension, and capitals do not matter: .HLV leads to format
    // 18.
    EXPECT_TRUE(boCnvScanFileAttributes(reader, "/data/map.HLV"));
    EXPECT_STREQ(sValCatFirstValue(pValCatFind(reader->valueCatalogue, "S_FCODE", kKindPoint)), "1001");
    vCnvSetEnv(reader, "VALID_FORMATS", "8;18");
    EXPECT_TRUE(boCnvScanFileAttributes(reader, "map.hlv"));
    EXPECT_EQ(rec.events, (Events{"scan /data/map.HLV 15 18", "scan map.hlv 1 18"}));

    rec = fake::Recorder{};
    double ext[4] = {0, 0, 0, 0};
    boCnvChooseFormatByID(reader, 18);
    // Unlike the scan, the extent is asked of the format currently chosen. That is why the .kfi
    // call below fails without an event once row 8 is chosen.
    EXPECT_TRUE(boCnvGetFileExtent(reader, "a.hlv", ext));
    EXPECT_EQ(ext[3], 4);
    boCnvChooseFormatByID(reader, 8);
    EXPECT_FALSE(boCnvGetFileExtent(reader, "a.kfi", ext));
    EXPECT_EQ(rec.events, (Events{"extent a.hlv"}));

    const double readExt[4] = {1, 2, 3, 4};
    EXPECT_TRUE(boCnvSetReadExtent(reader, readExt));
    EXPECT_EQ(reader->readExtentSet, 1);
    // The array is in the order xmin, ymin, xmax, ymax, so the third number, 3, becomes xmax.
    EXPECT_EQ(reader->readExtent.xmax, 3);
    pCnvFree(reader);
    pCnvFree(writer);
}

TEST_F(FakeFormatTest, SettingsSummary) {
    ConverterContext *writer = newContext(1);
    boCnvChooseFormatByID(writer, 18);
    char buf[256];
    EXPECT_TRUE(boCnvGetSettingsInfo(writer, buf, sizeof buf));
    EXPECT_STREQ(buf, "Current format: HLV (Halvok)\n");
    // The size includes the closing zero: 8 bytes leave room for the 7 letters of "Current". A
    // text that was cut still counts as success.
    EXPECT_TRUE(boCnvGetSettingsInfo(writer, buf, 8));
    EXPECT_STREQ(buf, "Current");

    ConverterContext *reader = newContext(0);
    // Row 1 has no entries in the test table, but the summary needs just its name.
    boCnvChooseFormatByID(reader, 1);
    fake::writeFile(system + "/roads.xrt", "[Xref_Info]\r\n");
    vCnvSetEnv(reader, "XREF_TABLE", "roads.xrt");
    EXPECT_TRUE(boCnvGetSettingsInfo(reader, buf, sizeof buf));
    // A reading context also reports its attribute mode and X-ref table. The table appears with
    // the full path where it was found, here the system folder, not as the bare name that was set.
    EXPECT_EQ(std::string(buf), "Current format: Sosi\nAll attributes used\nUsing xref-table: " + system +
                                    "/roads.xrt\n");
    pCnvFree(writer);
    pCnvFree(reader);
}

TEST_F(FakeFormatTest, HelpTopicsGoToTheDocumentationCallback) {
    ConverterContext *ctx = newContext(0);
    vCnvShowHelpTopic("DlgSetup", ctx);  // no callback: no viewer, nothing happens
    vCnvSetOpenDocumentationCallback(ctx, fake::onDoc);
    vCnvShowHelpTopic("DlgSetup", ctx);
    // With the 18 characters of "/hv2conv/contents/" in front, this topic would make 260
    // characters. It is dropped rather than cut, and the empty topic below is dropped as well.
    vCnvShowHelpTopic(std::string(242, 't').c_str(), ctx);
    vCnvShowHelpTopic("", ctx);
    EXPECT_EQ(rec.docs, (Events{"/hv2conv/contents/DlgSetup"}));
    pCnvFree(ctx);
}

// The desktop opener gets the path as one argument, never through a shell.
TEST_F(FakeFormatTest, ShellOpenPassesThePathAsOneArgument) {
    const std::string bin = path("bin");
    std::filesystem::create_directories(bin);
    const std::string record = path("args.txt");
    // The script writes each argument in its own pair of brackets, so a name split at its spaces
    // would show up as several pairs.
    fake::writeFile(bin + "/xdg-open",
                    "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\" >> '" + record + "'; done\n");
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    // The value is copied because the setenv below may overwrite the memory that getenv points to.
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    // The test folder goes first in the search path, so its xdg-open is found ahead of an
    // installed one.
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    // The name is awkward in three ways: the leading "-" could be taken for an option, the spaces
    // could split it, and the ";" would start a second command in a shell. The expected "./" in
    // front deals with the first.
    vCnvShellOpenXdg("-my map; rm x.ksc");
    setenv("PATH", oldPath.c_str(), 1);
    // The opener runs detached: wait for its record.
    for (int i = 0; i < 200 && !std::filesystem::exists(record); ++i) usleep(10000);
    // The shell creates the file before printf fills it, so its existence does not yet mean that
    // the text is there.
    usleep(20000);
    EXPECT_EQ(fake::readFile(record), "[./-my map; rm x.ksc]");
}

// A table loaded by an open whose format then failed stays loaded until the close;
// freeing the context frees it (the leak checker of the test build watches).
TEST_F(FakeFormatTest, FreeReleasesATableLeftLoaded) {
    fake::writeFile(system + "/roads.xrt", "[Xref_Info]\r\n");
    ConverterContext *ctx = newContext(0);
    boCnvChooseFormatByID(ctx, 18);
    vCnvSetEnv(ctx, "XREF_TABLE", "roads.xrt");
    // The table is good and the format fails, so the open gets past loading the table before it
    // gives up.
    rec.openResult = 0;
    EXPECT_FALSE(boCnvFileOpen(ctx, path("in.hlv").c_str(), "", 0));
    // No close is called on purpose: the free alone has to release the table.
    pCnvFree(ctx);
}

// A host that reads without a successful open gets a clear error from every built-in
// row, never a crash (the roads do not track whether a file is open).
TEST_F(FakeFormatTest, ReadingWithoutAnOpenFileFailsCleanlyForEveryRow) {
    vCnvTestSetFormatTable(nullptr);  // the real entries
    ConverterContext *ctx = newContext(0);
    const FormatRow *table = pCnvFormatTable();
    for (int i = 0; i < kCnvTableRows; ++i) {
        const int id = table[i].id;
        // Cleared for each row, so that the count below belongs to this id and not to the rows
        // before it.
        rec.errors.clear();
        ASSERT_EQ(boCnvChooseFormatByID(ctx, id), 1) << id;
        EXPECT_EQ(boCnvFileOpen(ctx, path("missing/file").c_str(), "", 0), 0) << id;
        EXPECT_EQ(boCnvFileReadData(ctx), 0) << id;
        // At least one message from the failed open and one from the refused read. Formats may add
        // details of their own, so the number is a lower limit.
        EXPECT_GE(rec.errors.size(), 2u) << id;
    }
    pCnvFree(ctx);
}
