// The CAD-kit rows' import option dialogs: the sections they write, what they show of
// stored values the reader reads otherwise, and unit factors that would zero a drawing.
#include "oda/oda_dialogs.h"

#include "core/formats.h"

#include "option_dialogs.h"
#include "platform/win/testing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// These five keys end both dialogs' sections, after the keys that belong to one dialog. This set
// goes with unitoverride=0 in the cases below.
constexpr const char *kTolerances =
    "unitfactor=1\r\ncirclesegmentation=16\r\nmaxcircledeviation=0.001\r\ndistanceBetweenKnots=4\r\n"
    "surfacetolerance=0.05\r\n";
// Every value differs from its counterpart in kTolerances, and the set goes with unitoverride=1,
// under which the unit factor counts.
constexpr const char *kOtherTolerances =
    "unitfactor=0.5\r\ncirclesegmentation=8.25\r\nmaxcircledeviation=0.0001\r\ndistanceBetweenKnots=6\r\n"
    "surfacetolerance=0.125\r\n";

class OdaDialogs : public win::testing::LayerTest {
protected:
    optdlg::TempContext ctx;
    using Entry = int (*)(ConverterContext *, int, const FormatRow *, int);
    // OK after the handler's steps on the file text before; the file afterwards.
    std::string okAfter(Entry entry, const char *tmpl, const std::string &before,
                        const std::function<void(win::Dialog &)> &steps) {
        // Replaces the whole file text, so nothing written by an earlier call in the same test
        // shows up in this one.
        ctx.setIni(before);
        // Registered before entry() is called, because the dialog runs inside that call. Capturing
        // steps by reference holds for the same reason: the handler is done before okAfter
        // returns.
        win::onDialog(tmpl, [&](win::Dialog &d) {
            steps(d);
            EXPECT_TRUE(d.ok());
            EXPECT_FALSE(d.isOpen());
        });
        // 1 is the result of a dialog closed with OK; the last test gets 0 after a cancel.
        EXPECT_EQ(entry(ctx, 0, nullptr, 0), 1);
        return ctx.ini();
    }
};

}  // namespace

TEST_F(OdaDialogs, BothDialogsWriteTheirSectionsInOrder) {
    // The key order differs between the two: DWG writes vectorize first and blockref_method before
    // render_method, while DGN has no vectorize and writes render_method first.
    const optdlg::DialogCase cases[] = {
        {"DWG", [](ConverterContext *c) { return iOdaDwgImportOptionsDialog(c, 23, nullptr, 0); }, "IMPOPT_DWGDIRECT",
         std::string("[Cnv_DWGDIRECT_Import]\r\nvectorize=1\r\nunitoverride=0\r\nblockref_method=2\r\nrender_method=1\r\n") +
             kTolerances,
         std::string("[Cnv_DWGDIRECT_Import]\r\nvectorize=1\r\nunitoverride=1\r\nblockref_method=1\r\nrender_method=3\r\n") +
             kOtherTolerances},
        {"DGN", [](ConverterContext *c) { return iOdaDgnImportOptionsDialog(c, 24, nullptr, 0); }, "IMPOPT_TEIGHADGN",
         std::string("[Cnv_TEIGHADGN_Import]\r\nunitoverride=0\r\nrender_method=1\r\nblockref_method=2\r\n") + kTolerances,
         std::string("[Cnv_TEIGHADGN_Import]\r\nunitoverride=1\r\nrender_method=2\r\nblockref_method=3\r\n") +
             kOtherTolerances},
    };
    for (const auto &c : cases) optdlg::checkDialog(c, ctx);
}

// Each case stores one key, presses OK without touching a control, and checks both the button
// shown and the value written back. With DWG, render_method=7 shows 1126 and is saved as
// render_method=2, while the valid 3 shows 1127 and stays 3.
TEST_F(OdaDialogs, StoredMethodsShowAsTheReaderTakesThem) {
    struct Case {
        bool dgn;
        const char *stored;
        // Id of the control that must be checked when the dialog opens.
        int shown;
        const char *written;
    } cases[] = {
        {false, "render_method=3", 1127, "render_method=3"}, {false, "render_method=7", 1126, "render_method=2"},
        {false, "render_method=0", 1126, "render_method=2"}, {false, "blockref_method=9", 1124, "blockref_method=3"},
        {true, "blockref_method=1", 1124, "blockref_method=3"}, {true, "blockref_method=2", 1123, "blockref_method=2"},
        {true, "unitoverride=5", 1121, "unitoverride=1"},
    };
    for (const Case &c : cases) {
        const char *section = c.dgn ? "[Cnv_TEIGHADGN_Import]\r\n" : "[Cnv_DWGDIRECT_Import]\r\n";
        const std::string ini =
            okAfter(c.dgn ? iOdaDgnImportOptionsDialog : iOdaDwgImportOptionsDialog,
                    c.dgn ? "IMPOPT_TEIGHADGN" : "IMPOPT_DWGDIRECT", std::string(section) + c.stored + "\r\n",
                    [&](win::Dialog &d) {
                        EXPECT_TRUE(d.checked(c.shown)) << c.stored;
                        // Only the DWG dialog has this control. The DGN one also turns a stored
                        // blockref_method=1 into 3.
                        EXPECT_EQ(d.exists(1122), !c.dgn);
                    });
        // The line end is part of the search, so render_method=2 would not be satisfied by
        // render_method=20.
        EXPECT_NE(ini.find(std::string(c.written) + "\r\n"), std::string::npos) << c.stored << "\n" << ini;
    }
}

TEST_F(OdaDialogs, UnitFactorsKeepTheirValueAndAZeroingOneIsRefused) {
    // A factor too small for six decimals is shown so that it reads back unchanged.
    std::string ini = okAfter(iOdaDwgImportOptionsDialog, "IMPOPT_DWGDIRECT",
                              "[Cnv_DWGDIRECT_Import]\r\nunitoverride=1\r\nunitfactor=0.0000001\r\n",
                              [](win::Dialog &d) { EXPECT_EQ(d.text(1060), "1e-07"); });
    // The spelling changes from 0.0000001 to 1e-07, the value does not.
    EXPECT_NE(ini.find("unitfactor=1e-07\r\n"), std::string::npos) << ini;

    // The factor follows the override switch; a decimal comma is read.
    ini = okAfter(iOdaDgnImportOptionsDialog, "IMPOPT_TEIGHADGN", "", [](win::Dialog &d) {
        EXPECT_FALSE(d.enabled(1060));
        EXPECT_FALSE(d.enabled(1133));
        // Has to come before the typing: 1060 is disabled until the override is on.
        EXPECT_TRUE(d.click(1121));
        EXPECT_TRUE(d.enabled(1060));
        EXPECT_TRUE(d.type(1060, "2,5"));
        EXPECT_TRUE(d.type(1061, "12,75"));
    });
    EXPECT_NE(ini.find("unitoverride=1\r\n"), std::string::npos) << ini;
    // Searched as one string, so the two keys must also stand next to each other in this order.
    EXPECT_NE(ini.find("unitfactor=2.5\r\ncirclesegmentation=12.75\r\n"), std::string::npos) << ini;

    for (const char *typed : {"0", "-1", "abc", ""}) {
        ctx.setIni("");
        // Without this the count below would include the messages of the values tried before.
        win::clearMessageBoxes();
        win::onDialog("IMPOPT_DWGDIRECT", [&](win::Dialog &d) {
            EXPECT_TRUE(d.click(1121));
            EXPECT_TRUE(d.type(1060, typed));
            // True although the factor is refused; that the dialog stays open is what shows the
            // refusal.
            EXPECT_TRUE(d.ok());
            EXPECT_TRUE(d.isOpen()) << typed;
            EXPECT_TRUE(d.click(1120));  // automatic units: the factor is not used
            EXPECT_TRUE(d.ok());
        });
        EXPECT_EQ(iOdaDwgImportOptionsDialog(ctx, 23, nullptr, 0), 1);
        // One message from the first OK, none from the second.
        EXPECT_EQ(win::messageBoxes().size(), 1u) << typed;
        EXPECT_NE(ctx.ini().find("unitoverride=0\r\n"), std::string::npos);
    }
}

// The rows' import options reach these dialogs, as the setup dialog's "Format settings..."
// and boCnvSetupFormat ask for them.
TEST_F(OdaDialogs, TheCadKitRowsOpenTheirDialogs) {
    const struct {
        int id;
        const char *tmpl;
    } rows[] = {{23, "IMPOPT_DWGDIRECT"}, {24, "IMPOPT_TEIGHADGN"}};
    for (const auto &r : rows) {
        ctx.setIni("");
        // Guards against a setup call that opens no dialog: it could return 0 and leave the file
        // empty too.
        bool shown = false;
        win::onDialog(r.tmpl, [&](win::Dialog &d) {
            shown = true;
            EXPECT_TRUE(d.cancel());
        });
        EXPECT_EQ(iCnvShowFormatSetup(ctx, r.id), 0) << r.tmpl;
        EXPECT_TRUE(shown) << r.tmpl;
        // Cancel writes nothing, not even a section of defaults.
        EXPECT_EQ(ctx.ini(), "") << r.tmpl;
    }
}
