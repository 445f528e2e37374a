// The format rows' option dialogs, reached as the setup dialog and boCnvSetupFormat reach
// them: what OK writes on an empty file and on a section of other values, Cancel, and
// the cases where what is shown or stored could go wrong.
#include "core/formats.h"
#include "option_dialogs.h"
#include "platform/hlvlib/hlvlib.h"
#include "platform/win/testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the option dialogs of the format rows through iCnvShowFormatSetup and checks the settings
// file they leave behind. A test stores a section in the ini file of an import or an export
// context, registers a handler for the dialog's template, and then shows the dialog. The handler
// reads and works the controls by id and ends with OK or Cancel. After that the test looks at the
// return value, the file and, for refused input, the recorded message boxes. Handlers must be
// registered before the dialog is shown, and translations set by a test are taken out again at its
// end.
class FormatDialogs : public win::testing::LayerTest {
protected:
    // Two contexts, since a row can have separate import and export dialogs: row 2 opens
    // IMPOPT_DXF with this one and EXPOPT_DXF with the other.
    optdlg::TempContext reading{false};
    optdlg::TempContext writing{true};
    ConverterContext *context(bool exportDir) { return exportDir ? writing : reading; }
    // OK in the dialog of row id after the handler's steps; the file afterwards.
    std::string okAfter(bool exportDir, int id, const char *tmpl, const std::string &before,
                        const std::function<void(win::Dialog &)> &steps) {
        // The whole settings file is replaced by before, so calls in a loop don't see what an
        // earlier one wrote.
        ConverterContext *ctx = context(exportDir);
        testfiles::writeFile(ctx->settingsIniPath, before);
        // The handler holds steps by reference, which is enough because the dialog is shown and
        // answered before this function returns.
        win::onDialog(tmpl, [&](win::Dialog &d) {
            steps(d);
            EXPECT_TRUE(d.ok());
            // An accepted OK closes the dialog; a refused one leaves it open, as the Shape and SDO
            // tests show.
            EXPECT_FALSE(d.isOpen());
        });
        // The result is 1 after OK and 0 after Cancel.
        EXPECT_EQ(iCnvShowFormatSetup(ctx, id), 1);
        return testfiles::readFile(ctx->settingsIniPath);
    }
};

// The id and direction are kept beside the case because the capability check needs them, while the
// case itself holds them only inside its show function.
struct Row {
    int id;
    bool exportDir;
    optdlg::DialogCase c;
};

// The id is captured by value, since the show function is called after this helper has returned.
// The flag keeps is set for the Shape export row alone.
optdlg::DialogCase dialog(const char *name, int id, const char *tmpl, std::string empty, std::string other,
                          bool keeps = false) {
    return {name, [id](ConverterContext *ctx) { return iCnvShowFormatSetup(ctx, id); }, tmpl, std::move(empty),
            std::move(other), keeps};
}

}  // namespace

TEST_F(FormatDialogs, EveryRowsDialogWritesItsSectionInOrderAndCancelWritesNothing) {
    // In each row the first text is what OK leaves from an empty file, so it spells out the
    // defaults, and the second changes every key from its default. A control that ignored its
    // stored value would thus show up. Rows 14 and 15 share one template and one section.
    const Row rows[] = {
        {2, true,
         dialog("DXF export", 2, "EXPOPT_DXF",
                "[Cnv_DXF_Export]\r\nflipxy=0\r\nattraslayername=0\r\nlayer_attr=S_FCODE\r\nwrite_layerinfo=0\r\n"
                "useattr_annot=0\r\nattr_annot1=\r\nattr_annot2=\r\nattr_annot3=\r\nconvto2D=0\r\nconvallto2D=0\r\n",
                "[Cnv_DXF_Export]\r\nflipxy=1\r\nattraslayername=1\r\nlayer_attr=LAG\r\nwrite_layerinfo=1\r\n"
                "useattr_annot=1\r\nattr_annot1=HOYDE\r\nattr_annot2=NAVN\r\nattr_annot3=KODE\r\nconvto2D=1\r\n"
                "convallto2D=1\r\n")},
        {2, false,
         dialog("DXF import", 2, "IMPOPT_DXF",
                "[Cnv_DXF_Import]\r\nunit=2\r\ntextaspoint=0\r\nusepoly=1\r\nusefcode=0\r\nflipxy=0\r\n",
                "[Cnv_DXF_Import]\r\nunit=1\r\ntextaspoint=1\r\nusepoly=0\r\nusefcode=1\r\nflipxy=1\r\n")},
        {3, true,
         dialog("Shape export", 3, "EXPOPT_SHAPE",
                "[Cnv_Shape]\r\nlines_fcode=S_FCODE\r\npolys_fcode=S_FCODE\r\npoints_fcode=S_FCODE\r\n"
                "texts_fcode=S_FCODE\r\nlines_pfx=_line\r\npolys_pfx=_poly\r\npoints_pfx=_point\r\ntexts_pfx=_text\r\n"
                "use3d=0\r\nuseZ_attrib=0\r\nuseradius=1\r\nfcode_numeric=1\r\nautonumeric=0\r\n",
                "[Cnv_Shape]\r\nlines_fcode=FK_L\r\npolys_fcode=FK_Y\r\npoints_fcode=FK_P\r\ntexts_fcode=FK_T\r\n"
                "lines_pfx=-l\r\npolys_pfx=-y\r\npoints_pfx=-p\r\ntexts_pfx=-t\r\nuse3d=1\r\nuseZ_attrib=1\r\n"
                "useradius=0\r\nfcode_numeric=0\r\nautonumeric=1\r\n",
                true)},
        {3, false,
         dialog("Shape import", 3, "IMPOPT_SHAPE", "[Cnv_Shape_Import]\r\nusezfield=0\r\nignorecodepage=0\r\nzfield=\r\n",
                "[Cnv_Shape_Import]\r\nusezfield=1\r\nignorecodepage=1\r\nzfield=HOYDE\r\n")},
        {11, true,
         dialog("SDO export", 11, "EXPOPT_SDO", "[Cnv_SDO_Export]\r\nuseX=0\r\nadd_exit=0\r\nSRID=\r\n",
                "[Cnv_SDO_Export]\r\nuseX=1\r\nadd_exit=1\r\nSRID=25832\r\n")},
        {18, true,
         dialog("HLV export", 18, "EXPOPT_HLV", "[Cnv_HLV_Export]\r\nProducer=\r\n",
                "[Cnv_HLV_Export]\r\nProducer=Kommunen \xC5s\r\n")},
        {14, false,
         dialog("MIF import", 14, "IMPOPT_MIFTAB", "[Cnv_MIFTAB_Import]\r\nuse_attrZ=0\r\nattrZ_name=\r\n",
                "[Cnv_MIFTAB_Import]\r\nuse_attrZ=1\r\nattrZ_name=HOYDE\r\n")},
        {15, false,
         dialog("TAB import", 15, "IMPOPT_MIFTAB", "[Cnv_MIFTAB_Import]\r\nuse_attrZ=0\r\nattrZ_name=\r\n",
                "[Cnv_MIFTAB_Import]\r\nuse_attrZ=1\r\nattrZ_name=HOYDE\r\n")},
        {10, false,
         dialog("Quadri import", 10, "IMPOPT_QUADRI",
                "[Cnv_QUADRI_Import]\r\nuse_split_attr=0\r\nline_vertices_as_points=0\r\n",
                "[Cnv_QUADRI_Import]\r\nuse_split_attr=1\r\nline_vertices_as_points=1\r\n")},
    };
    for (const Row &r : rows) {
        // A row with a dialog must also report it: capability 4 is asked for export and 3 for
        // import.
        EXPECT_EQ(boCnvFormatHasCapability(context(r.exportDir), r.id, r.exportDir ? 4 : 3), 1) << r.c.name;
        optdlg::checkDialog(r.c, context(r.exportDir));
    }
}

TEST_F(FormatDialogs, TextsAreLookedUpWhereTheDialogsSaySo) {
    const HlvPoEntry texts[] = {{"Options for writing DXF", "Valg for DXF"}, {"Flip X/Y plane", "Bytt X/Y"},
                                {"MIF/TAB Options", "MIF/TAB-valg"},          {"Attribute as Z (height):", "Z"},
                                {"Quadri impport options", "Quadri-valg"},    {"OK", "Greit"}};
    // The count must follow the table: six entries here.
    vHlvPoSetTranslations(texts, 6);
    struct Case {
        int id;
        bool exportDir;
        const char *tmpl;
        const char *caption;
        int control;
        const char *text;
    } cases[] = {
        {2, true, "EXPOPT_DXF", "Valg for DXF", 1020, "Bytt X/Y"},
        {14, false, "IMPOPT_MIFTAB", "MIF/TAB Options", 1020, "Attribute as Z (height):"},
        {10, false, "IMPOPT_QUADRI", "Quadri-valg", 1020, "Split attributes"},
    };
    // The MIF dialog keeps its English caption and label although the table translates both, so
    // those two are not looked up. "Split attributes" has no entry and stays as it is. OK is
    // translated in all three dialogs.
    for (const Case &c : cases) {
        win::onDialog(c.tmpl, [&](win::Dialog &d) {
            EXPECT_EQ(d.caption(), c.caption);
            EXPECT_EQ(d.text(c.control), c.text);
            EXPECT_EQ(d.text(IDOK), "Greit");
            EXPECT_TRUE(d.cancel());
        });
        EXPECT_EQ(iCnvShowFormatSetup(context(c.exportDir), c.id), 0) << c.tmpl;
    }
    // The table is local to this test, so it is taken out before it goes out of scope and before
    // other tests show dialogs.
    vHlvPoSetTranslations(nullptr, 0);
}

TEST_F(FormatDialogs, DxfExportWritesAnnotationNamesWhileTheirEditsAreDisabled) {
    // The stored section starts with annotation attributes on and conversion to 2D off, which
    // decides what is enabled when the handler begins.
    const std::string ini = okAfter(true, 2, "EXPOPT_DXF",
                                    "[Cnv_DXF_Export]\r\nuseattr_annot=1\r\nattr_annot1=HOYDE\r\nconvto2D=0\r\n",
                                    [](win::Dialog &d) {
                                        EXPECT_TRUE(d.enabled(1060));
                                        // The choice between 1122 and 1123 is open only once 1023
                                        // has switched conversion to 2D on.
                                        EXPECT_FALSE(d.enabled(1122));
                                        EXPECT_FALSE(d.click(1123));  // disabled with 3D kept
                                        // Switching the annotation attributes off disables their
                                        // edits but leaves the text in them.
                                        EXPECT_TRUE(d.click(1021));
                                        EXPECT_FALSE(d.enabled(1060));
                                        EXPECT_FALSE(d.enabled(1062));
                                        // The order matters: 1123 refused the click above and
                                        // accepts it only after this one.
                                        EXPECT_TRUE(d.click(1023));
                                        EXPECT_TRUE(d.click(1123));
                                    });
    // HOYDE is written from a disabled edit, so a user who switches the option off and later on
    // again finds the name still there.
    EXPECT_NE(ini.find("useattr_annot=0\r\nattr_annot1=HOYDE\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("convto2D=1\r\nconvallto2D=1\r\n"), std::string::npos) << ini;
}

TEST_F(FormatDialogs, RadiosShowWhatTheReadersMakeOfAStoredValue) {
    // The DXF reader divides by 1000 only for unit 1: any other unit is metres.
    struct Case {
        // The stored line, the radio expected to be checked, and the line OK then writes. For
        // unit=5 radio 1120 is checked and OK stores unit=2.
        const char *stored;
        int shown;
        const char *written;
    } units[] = {{"unit=1", 1121, "unit=1"}, {"unit=2", 1120, "unit=2"}, {"unit=5", 1120, "unit=2"},
                 {"unit=0", 1120, "unit=2"}, {"unit=x", 1120, "unit=2"}};
    for (const Case &c : units) {
        // The handler only looks and clicks nothing, so the change in the file comes from OK
        // alone.
        const std::string ini = okAfter(false, 2, "IMPOPT_DXF", std::string("[Cnv_DXF_Import]\r\n") + c.stored + "\r\n",
                                        [&](win::Dialog &d) { EXPECT_TRUE(d.checked(c.shown)) << c.stored; });
        // The line end is part of the search, so unit=2 can't match a longer number such as
        // unit=25.
        EXPECT_NE(ini.find(std::string(c.written) + "\r\n"), std::string::npos) << c.stored << "\n" << ini;
    }
    // The writer takes any nonzero layer-name switch as on.
    const std::string ini = okAfter(true, 2, "EXPOPT_DXF", "[Cnv_DXF_Export]\r\nattraslayername=7\r\n",
                                    [](win::Dialog &d) { EXPECT_TRUE(d.checked(1120)); });
    // The stored 7 checks the same radio as 1 would, and OK writes it back as 1.
    EXPECT_NE(ini.find("attraslayername=1\r\n"), std::string::npos) << ini;
}

TEST_F(FormatDialogs, ShapeExportRefusesFieldNamesAndSuffixesThatWouldLoseFiles) {
    // The empty-field message has a translation here, yet the cases expect the English text: this
    // box must not be looked up.
    const HlvPoEntry texts[] = {{"ERROR: One or more fcode-fields is empty.", "FEIL"}};
    vHlvPoSetTranslations(texts, 1);
    // One edit is changed per case. The suffix _line typed for points equals the stored one for
    // lines, and _LINE is refused too, so the comparison ignores case. Separators, as in
    // sub/_poly, and a drive colon are refused as well.
    struct Case {
        int control;
        const char *typed;
        const char *box;
    } cases[] = {
        {1075, "", "ERROR: One or more fcode-fields is empty."},
        {1061, "_line", "must differ"},
        {1062, "_LINE", "must differ"},
        {1063, "sub/_poly", "must not hold"},
        {1060, "..\\_l", "must not hold"},
        {1060, "c:_l", "must not hold"},
    };
    const std::string before = "[Cnv_Shape]\r\nlines_pfx=_line\r\n";
    for (const Case &c : cases) {
        writing.setIni(before);
        // Boxes add up across dialogs, so they are cleared to let the count below speak for this
        // case alone.
        win::clearMessageBoxes();
        win::onDialog("EXPOPT_SHAPE", [&](win::Dialog &d) {
            EXPECT_TRUE(d.type(c.control, c.typed));
            EXPECT_TRUE(d.ok());
            // The refused OK leaves the dialog open, so the handler has to cancel it, and the
            // result below is 0.
            EXPECT_TRUE(d.isOpen()) << c.typed;
            EXPECT_TRUE(d.cancel());
        });
        EXPECT_EQ(iCnvShowFormatSetup(writing, 3), 0);
        // This stops the test when there is no box, because the next line reads the first one.
        ASSERT_EQ(win::messageBoxes().size(), 1u) << c.typed;
        EXPECT_NE(win::messageBoxes()[0].text.find(c.box), std::string::npos) << win::messageBoxes()[0].text;
        // The file must be unchanged to the byte, without even the defaults for the keys it lacks.
        EXPECT_EQ(writing.ini(), before);
    }
    vHlvPoSetTranslations(nullptr, 0);
}

TEST_F(FormatDialogs, SdoSridIsDigitsOnlyAndAtMost19) {
    writing.setIni("");
    win::clearMessageBoxes();
    win::onDialog("EXPOPT_SDO", [&](win::Dialog &d) {
        // Text with anything but digits is refused on OK, which leaves the dialog open for a
        // second try.
        EXPECT_TRUE(d.setText(1060, "8307; DROP TABLE x"));
        EXPECT_TRUE(d.ok());
        EXPECT_TRUE(d.isOpen());
        // Of the 24 digits typed the edit keeps the first 19, and the second OK accepts them.
        EXPECT_TRUE(d.type(1060, "123456789012345678901234"));
        EXPECT_EQ(d.text(1060), "1234567890123456789");
        EXPECT_TRUE(d.ok());
    });
    EXPECT_EQ(iCnvShowFormatSetup(writing, 11), 1);
    // One box in all: the first OK raised it and the second raised none.
    EXPECT_EQ(win::messageBoxes().size(), 1u);
    EXPECT_EQ(writing.ini(), "[Cnv_SDO_Export]\r\nuseX=0\r\nadd_exit=0\r\nSRID=1234567890123456789\r\n");
}

TEST_F(FormatDialogs, OverLongStoredTextsAreShownAndWrittenWithTheReadersBounds) {
    // Longer than the largest bound below, 511, so the text is cut in every case.
    const std::string longText(600, 'A');
    struct Case {
        int id;
        bool exportDir;
        const char *tmpl;
        const char *section;
        const char *key;
        int control;
        // The number of characters that remain, both when the stored text is shown and when the
        // long text is typed.
        size_t kept;
        // Extra lines for the section. The annotation edit is disabled unless useattr_annot is 1,
        // so its case needs that line before it can be typed into.
        const char *before = "";
    } cases[] = {
        {2, true, "EXPOPT_DXF", "Cnv_DXF_Export", "layer_attr", 1063, 59},
        {2, true, "EXPOPT_DXF", "Cnv_DXF_Export", "attr_annot2", 1061, 29, "useattr_annot=1\r\n"},
        {3, true, "EXPOPT_SHAPE", "Cnv_Shape", "points_pfx", 1061, 49},
        {3, true, "EXPOPT_SHAPE", "Cnv_Shape", "texts_fcode", 1068, 14},
        {3, false, "IMPOPT_SHAPE", "Cnv_Shape_Import", "zfield", 1060, 29},
        {14, false, "IMPOPT_MIFTAB", "Cnv_MIFTAB_Import", "attrZ_name", 1060, 29},
        {18, true, "EXPOPT_HLV", "Cnv_HLV_Export", "Producer", 1060, 511},
    };
    for (const Case &c : cases) {
        const std::string ini =
            okAfter(c.exportDir, c.id, c.tmpl, std::string("[") + c.section + "]\r\n" + c.before + c.key + "=" + longText + "\r\n",
                    [&](win::Dialog &d) {
                        EXPECT_EQ(d.text(c.control).size(), c.kept) << c.key;
                        EXPECT_TRUE(d.type(c.control, longText));
                        EXPECT_EQ(d.text(c.control).size(), c.kept) << c.key;
                    });
        // With the key in front and the line end behind, the match proves exactly kept characters,
        // neither more nor fewer.
        EXPECT_NE(ini.find(std::string(c.key) + "=" + std::string(c.kept, 'A') + "\r\n"), std::string::npos) << ini;
    }
}

TEST_F(FormatDialogs, AClickedRadioIsTheOneOkWrites) {
    struct Case {
        bool exportDir;
        const char *tmpl;
        const char *before;
        // Clicked in this order. In {1023, 1123} the first click enables the second radio, which
        // would refuse a click before it.
        std::vector<int> clicks;
        const char *written;
    } cases[] = {
        {true, "EXPOPT_DXF", "", {1120}, "attraslayername=1\r\n"},
        {true, "EXPOPT_DXF", "[Cnv_DXF_Export]\r\nattraslayername=1\r\n", {1121}, "attraslayername=0\r\n"},
        {true, "EXPOPT_DXF", "", {1023, 1123}, "convto2D=1\r\nconvallto2D=1\r\n"},
        {true, "EXPOPT_DXF", "[Cnv_DXF_Export]\r\nconvto2D=1\r\nconvallto2D=1\r\n", {1122}, "convallto2D=0\r\n"},
        {false, "IMPOPT_DXF", "", {1121, 1123}, "unit=1\r\ntextaspoint=1\r\n"},
        {false, "IMPOPT_DXF", "[Cnv_DXF_Import]\r\nunit=1\r\ntextaspoint=1\r\n", {1120, 1122}, "unit=2\r\ntextaspoint=0\r\n"},
    };
    for (const Case &c : cases) {
        // Row 2 serves all cases, and the direction picks its import or export dialog. An empty
        // before starts from the defaults, so the cases switch radios both away from the default
        // and back to it.
        const std::string ini = okAfter(c.exportDir, 2, c.tmpl, c.before, [&](win::Dialog &d) {
            for (int id : c.clicks) EXPECT_TRUE(d.click(id)) << id;
        });
        // Keys written next to each other are matched as one text, which checks their order along
        // with their values.
        EXPECT_NE(ini.find(c.written), std::string::npos) << c.written << "\n" << ini;
    }
}
