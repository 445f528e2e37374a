// The ledger of losses: its one message, and the roads' check of what a write was handed
// against what its writer wrote.
#include "fake_format.h"

#include "core/ledger.h"

using fake::FakeFormatTest;
using fake::rec;

namespace {

using Events = std::vector<std::string>;

constexpr CnvLossKind kVertex{"vertex dropped", "vertices dropped"};
constexpr CnvLossKind kRow{"row cut short", "rows cut short"};
constexpr CnvLossKind kPointOut{"point not written", "points not written", kKindPoint};

PoPoints *makePoints(int count) {
    PoPoints *points = PoPointsCreate(0);
    for (int i = 1; i <= count; ++i) PoPointsCreatePoint(points, i, 10.0 * i, 5.0 * i, 0, "", "");
    return points;
}

int takeEveryPoint(ConverterContext *, void *, void *) {
    return 1;
}

int declineEveryPoint(ConverterContext *, void *, void *) {
    return 0;
}

}  // namespace

TEST_F(FakeFormatTest, LedgerSaysNotesThenCountedKindsOnce) {
    ConverterContext *ctx = newContext(0);
    CnvLedger &ledger = cnvLedger(ctx);
    struct Case {
        const char *what;
        void (*fill)(CnvLedger &);
        const char *message;
    } cases[] = {
        {"nothing", [](CnvLedger &) {}, ""},
        {"notes only, without a path",
         [](CnvLedger &l) {
             l.setSource("DGN", "");
             l.note("the file ends early");
         },
         "DGN: the file ends early"},
        {"counts keep their order and their first place; a note comes first",
         [](CnvLedger &l) {
             l.setSource("DSFL", "in.dsfl");
             l.count(kVertex, "line 4", "line 4: a vertex without its east");
             l.count(kRow, {});
             l.count(kVertex, "line 9", {}, 2);
             l.note("the file ends inside a record");
         },
         "DSFL: in.dsfl: the file ends inside a record; 3 vertices dropped (first at line 4); 1 row cut short "
         "(the log has the details)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rec.errors.clear();
        ledger.start("", "");
        c.fill(ledger);
        EXPECT_EQ(ledger.message(), c.message);
        ledger.say();
        EXPECT_EQ(rec.errors, *c.message ? Events{c.message} : Events{});
        EXPECT_TRUE(ledger.empty());
    }
    pCnvFree(ctx);
}

TEST_F(FakeFormatTest, LedgerEntryOutsideTheRoadsSaysItselfOnce) {
    ConverterContext *ctx = newContext(0);
    {
        CnvLedgerEntry outer(ctx, "KOF", "a.kof");
        {
            CnvLedgerEntry inner(ctx, "KOF", "a.kof");
            inner.ledger().count(kRow, {});
        }
        EXPECT_TRUE(rec.errors.empty());
        outer.ledger().count(kRow, {});
    }
    EXPECT_EQ(rec.errors, (Events{"KOF: a.kof: 2 rows cut short"}));
    pCnvFree(ctx);
}

// Objects handed to a writer come out as written, declined by the host, or counted as
// a loss of their kind; the core says the rest, and a write that takes none of what the
// host wanted puts nothing in place.
TEST_F(FakeFormatTest, WriteCheckSaysWhatTheWriterNeitherWroteNorSaid) {
    struct Case {
        const char *what;
        int dropped;       // the kind the fake writer takes without writing
        bool declineAll;   // the host declines every point
        bool sayLoss;      // the writer counts each dropped point as a loss
        int closeResult;
        Events errors;
    } cases[] = {
        {"all written", -1, false, false, 1, {}},
        {"points dropped in silence: said, nothing put in place", kKindPoint, false, false, 0,
         {"DXF (Autocad): OUT: 3 points not written; the format takes none of the objects, so nothing is written"}},
        {"points dropped and said: no second word", kKindPoint, false, true, 0,
         {"DXF (Autocad): OUT: the format takes none of the objects, so nothing is written; 3 points not written"}},
        {"the host wants none: an empty file as asked", kKindPoint, true, false, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rec = fake::Recorder{};
        rec.silentlyDropped = c.dropped;
        ConverterContext *ctx = newContext(1);
        vCnvSetWritePointAttrCallBack(ctx, c.declineAll ? declineEveryPoint : takeEveryPoint);
        ASSERT_TRUE(boCnvChooseFormatByID(ctx, 18));
        PoPoints *points = makePoints(3);
        const std::string file = path("out.hlv");
        ASSERT_TRUE(boCnvFileOpen(ctx, file.c_str(), "", 0));
        if (c.sayLoss) cnvLedger(ctx).count(kPointOut, {}, {}, 3);
        EXPECT_TRUE(boCnvFileWriteData(ctx, nullptr, points, nullptr, nullptr));
        EXPECT_EQ(boCnvFileClose(ctx), c.closeResult);
        Events expected;
        for (const std::string &e : c.errors) {
            std::string text = e;
            text.replace(text.find("DXF (Autocad)"), 13, "HLV (Halvok)");
            text.replace(text.find("OUT"), 3, file);
            expected.push_back(text);
        }
        EXPECT_EQ(rec.errors, expected);
        EXPECT_EQ(iCnvGetWrittenObjectCount(ctx, kKindPoint), c.dropped == kKindPoint ? 0 : 3);
        EXPECT_EQ(iCnvGetWrittenObjectCount(ctx, 6), -1);
        pCnvFree(ctx);
        vPoPointsDelete(points);
    }
}

// Some points written and some dropped without a word: the write stands, and the core
// counts the dropped ones in the write's one message.
TEST_F(FakeFormatTest, WriteCheckCountsAPartialSilentDrop) {
    rec.silentlyDropped = kKindLine;
    ConverterContext *ctx = newContext(1);
    vCnvSetWritePointAttrCallBack(ctx, takeEveryPoint);
    vCnvSetWriteLineAttrCallBack(ctx, takeEveryPoint);
    ASSERT_TRUE(boCnvChooseFormatByID(ctx, 18));
    PoPoints *points = makePoints(2);
    LiLines *lines = LiLinesCreate(0, 0);
    LiLine *line = LiLinesCreate2dLine(lines, 9, "");
    const Point2d a{0, 0}, b{1, 1};
    LiLineAddP2d(line, nullptr, &a);
    LiLineAddP2d(line, nullptr, &b);
    const std::string file = path("out.hlv");
    ASSERT_TRUE(boCnvFileOpen(ctx, file.c_str(), "", 0));
    EXPECT_TRUE(boCnvFileWriteData(ctx, lines, points, nullptr, nullptr));
    EXPECT_TRUE(boCnvFileClose(ctx));
    EXPECT_EQ(rec.errors, (Events{"HLV (Halvok): " + file + ": 1 line not written"}));
    EXPECT_EQ(iCnvGetWrittenObjectCount(ctx, kKindPoint), 2);
    pCnvFree(ctx);
    vPoPointsDelete(points);
    vLiLinesDelete(lines);
}

// A read's losses reach the host as one message when the read ends, the road's own
// (lines too long to keep) among them.
TEST_F(FakeFormatTest, ReadRoadSaysTheLedgerOnceAtItsEnd) {
    rec.objects = {{kKindPoint, {}, 1, 2}, {kKindPoint, {}, 3, 4}};
    rec.readLoss = "a value was cut";
    ConverterContext *ctx = newContext(0);
    ASSERT_TRUE(boCnvChooseFormatByID(ctx, 18));
    const std::string file = path("in.hlv");
    testfiles::writeFile(file, "x");
    ASSERT_TRUE(boCnvFileOpen(ctx, file.c_str(), "", 0));
    ASSERT_TRUE(boCnvFileReadData(ctx));
    EXPECT_EQ(rec.errors, (Events{"HLV (Halvok): " + file + ": 2 objects changed (the log has the details)"}));
    EXPECT_TRUE(boCnvFileClose(ctx));
    EXPECT_EQ(rec.errors.size(), 1u);
    pCnvFree(ctx);
}
