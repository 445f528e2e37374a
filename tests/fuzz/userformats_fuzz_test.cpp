// User formats: mutated definitions (cnvusrdef.ini) drive the writer and the reader, and
// mutated files go through the reader of fixed definitions: no crash, no hang, no
// sanitizer report, and a failed read says why.
#include "tests/fuzz/fuzz_util.h"

#include <string>
#include <vector>

#include "core/context.h"
#include "include/hv2cnv.h"
#include "userformats/usrfmt.h"

namespace {

using testfiles::readFile;
using testfiles::writeFile;

std::string golden() {
    return readFile(std::string(HV_TEST_FIXTURES) + "/userformats/cnvusrdef.ini");
}

// A line with an arc and two parts, a closed line, a point, a text and a polygon.
void fillModel(ConverterContext *ctx) {
    LiLines *lines = static_cast<LiLines *>(pCnvGetLines(ctx));
    LiLine *l = LiLinesCreate3dLine(lines, 1, "");
    // The third vertex has no height, so the writer meets objects whose heights are only partly
    // set.
    const Point3d a{597000, 6643000, 10}, b{597010, 6643000, 11}, c{597010, 6643010, kHv2grNoHeight};
    LiLineAddP(l, nullptr, &a);
    // The radius of 8 exceeds half the chord from a to b (10 / 2 = 5), so a true arc exists.
    LiLineAddArc2PTo(l, nullptr, &b, 8, 0);
    LiLineAddPInvisible(l, nullptr, &c);
    // The quotes here and the line break in S_OBJID below are characters that can clash with the
    // delimiters and rows of a text format.
    vAttrSetHostField(pViLFieldsGet(lines), l, "S_FCODE", "12 \"x\"");
    LiLine *closed = LiLinesCreate3dLine(lines, 2, "");
    for (const Point3d &p : {a, b, c}) LiLineAddP(closed, nullptr, &p);
    vLiLineSetAsPolygon(closed, 1);
    PoPoint *pt = PoPointsCreatePoint(static_cast<PoPoints *>(pCnvGetPoints(ctx)), 3, 597001, 6643001, 5, "", "");
    vAttrSetHostField(pViPFieldsGet(static_cast<PoPoints *>(pCnvGetPoints(ctx))), pt, "S_OBJID", "P\r\n1");
    TeTextsCreateText(static_cast<TeTexts *>(pCnvGetTexts(ctx)), 4, 597002, 6643002, nullptr, "text");
    YgPolygon *y = YgPolygonsCreate3dLine(static_cast<YgPolygons *>(pCnvGetPolygons(ctx)), 5, "");
    for (const Point3d &p : {a, b, c}) YgPolygonAddP(y, nullptr, &p);
}

}  // namespace

// Each case writes the model with every format the mutated definitions yield, then reads the
// output back with the same id. A read may fail, but not silently.
TEST(UserFormatFuzz, MutatedDefinitionsWriteAndRead) {
    fuzz::TempDir dir;
    const std::vector<std::string> seeds = {golden()};
    const std::string ini = dir.path("personal/cnvusrdef.ini");
    const std::string file = dir.path("out.txt");
    fuzz::runCases("cnvusrdef", fuzz::seedOf(29), fuzz::caseCount(100), [&](int i, fuzz::Mutator &m) {
        const std::string input = m.mutateText(seeds[0], seeds);
        fuzz::keepInput("cnvusrdef_" + std::to_string(i) + ".ini", input);
        // The definitions must be in place before newContext, since the formats are taken from the
        // new context's list.
        writeFile(ini, input);
        ConverterContext *wr = fuzz::newContext(dir, 1);
        fuzz::setPutAll(wr);
        fillModel(wr);
        // The ids are copied first, so the loop holds no pointer into the format list while
        // formats are chosen and files are written and read.
        std::vector<int> ids;
        for (auto *uf = static_cast<UserFormat *>(wr->userFormats.head); uf; uf = uf->next) ids.push_back(uf->id);
        for (int id : ids) {
            if (!boCnvChooseFormatByID(wr, id)) continue;
            // When the open fails, the import below still runs, on the file an earlier format left
            // or on none at all.
            if (boCnvFileOpen(wr, file.c_str(), "w", 0)) {
                boCnvFileWriteData3(wr, pCnvGetLines(wr), pCnvGetPoints(wr), pCnvGetTexts(wr), pCnvGetPolygons(wr),
                                    nullptr, nullptr);
                boCnvFileClose(wr);
            }
            // Drops the messages of the write; otherwise one of them could satisfy the check that
            // the read gave a reason.
            fuzz::g_errors.clear();
            if (fuzz::importFile(dir, id, file) == 0) {
                EXPECT_FALSE(fuzz::g_errors.empty()) << "a failed read reports nothing";
            }
        }
        boUsrFmtSaveAll(wr);
        pCnvFree(wr);
    });
}

TEST(UserFormatFuzz, MutatedFilesRead) {
    fuzz::TempDir dir;
    // The definitions of the golden file, each line read once: 500 delimited with a
    // header of three lines, 501 in fixed columns with multiline codes.
    std::string defs = golden();
    // Both texts are 18 characters long, and only the first occurrence changes. The golden file
    // must contain it: if find came back with npos, replace would throw.
    defs.replace(defs.find("importlinepoints=1"), 18, "importlinepoints=0");
    writeFile(dir.path("personal/cnvusrdef.ini"), defs);
    // Three header lines, the second empty, then rows of five fields with decimal commas, and a
    // last row that is mostly empty.
    const std::vector<std::string> delimited = {
        "h\r\n\r\nh\r\n596900,5;6643000;Road;58,47;S\r\n596910;6643010;x;58;M\r\n596920;6643020;;58;E\r\n"
        "1;2;;;\r\n",
    };
    const std::vector<std::string> fixed = {
        "100S           597000.00  1.5708 A\r\n100            597010.00  0.0000 A\r\n"
        "100E           597020.00         A\r\n101C     596000.5\r\n",
    };
    const std::string file = dir.path("in.txt");
    for (const auto &[id, seeds] : {std::pair{500, delimited}, std::pair{501, fixed}}) {
        // The unchanged seed is read first and must give objects. Without this check a definition
        // that rejects everything would let all mutated cases pass as reported failures.
        writeFile(file, seeds[0]);
        int objects = 0;
        fuzz::importFile(dir, id, file, &objects);
        ASSERT_GT(objects, 0) << id;
        fuzz::runCases(id == 500 ? "userformat500" : "userformat501", fuzz::seedOf(29), fuzz::caseCount(200),
                       [&](int i, fuzz::Mutator &m) {
                           const std::string input = m.mutateText(seeds[0], seeds);
                           fuzz::keepInput("uf" + std::to_string(id) + "_" + std::to_string(i) + ".txt", input);
                           writeFile(file, input);
                           // Cleared for each case, so that a message from an earlier file cannot
                           // stand in for a missing one.
                           fuzz::g_errors.clear();
                           if (fuzz::importFile(dir, id, file) == 0) {
                               EXPECT_FALSE(fuzz::g_errors.empty()) << "a failed read reports nothing";
                           }
                       });
    }
}
