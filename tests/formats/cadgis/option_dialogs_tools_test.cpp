// Options set in the format dialogs change what the example host writes and reads, as
// open tools see it (ezdxf, GDAL's ogrinfo and ogr2ogr, shapelib's dbfdump). A test whose
// tool is missing is skipped.
#include "core/formats.h"
#include "open_tools.h"
#include "option_dialogs.h"
#include "platform/win/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

using opentools::run;
using opentools::ToolRun;

// Availability check and scripts share this one interpreter, so an ezdxf installed only for
// another Python counts as missing.
constexpr const char *kPython = "/usr/bin/python3";

// The import's exit status is the answer: a missing interpreter and a missing module both give a
// status other than 0, and the caller skips.
bool haveEzdxf() { return run(std::string(kPython) + " -c 'import ezdxf'").status == 0; }

// Each test works a dialog in this process, which stores its settings in a context's folder, then
// starts the host as a separate process pointed at the import context's folders. The settings
// files are the only link between the two, so a test fails if a dialog control is stored wrongly
// or the converter ignores it.
class DialogConversions : public win::testing::LayerTest {
protected:
    optdlg::TempContext reading{false};
    optdlg::TempContext writing{true};
    // The ".." parts are folded as text, without looking at the disk.
    std::string sample = (fs::path(HV_TEST_FIXTURES) / ".." / ".." / "examples" / "sample.hlv").lexically_normal();

    // The dialog of row id in the direction, worked by steps and confirmed.
    void setOptions(bool exportDir, int id, const char *tmpl, const std::function<void(win::Dialog &)> &steps) {
        // The handler has to be registered before iCnvShowFormatSetup below, which is the call
        // that brings up the dialog it works on.
        win::onDialog(tmpl, [&](win::Dialog &d) {
            steps(d);
            EXPECT_TRUE(d.ok());
            EXPECT_FALSE(d.isOpen());
        });
        // An answer of 1 goes with the dialog having been confirmed by ok() in the handler.
        EXPECT_EQ(iCnvShowFormatSetup(exportDir ? writing : reading, id), 1);
    }
    // The example host on the settings the dialogs stored.
    ToolRun hv2conv(const std::string &args) {
        // args goes to the shell as it stands, so callers quote their own paths. Both folders come
        // from the import context, also when exporting.
        return run(std::string(HV2CONV_PATH) + " " + args + " --personal " + opentools::quoted(reading.path("personal")) +
                   " --system " + opentools::quoted(reading.path("system")));
    }
    // The export dialogs store into the export context's folder: the host reads the
    // import context's, so the file is copied over.
    void shareExportSettings() {
        // The whole file is replaced, not merged: import options stored earlier in the same test
        // would be lost.
        fs::copy_file(writing->settingsIniPath, reading->settingsIniPath, fs::copy_options::overwrite_existing);
    }
};

}  // namespace

TEST_F(DialogConversions, DxfExportOptionsShowInEzdxfAndOgr) {
    setOptions(true, 2, "EXPOPT_DXF", [](win::Dialog &d) {
        EXPECT_TRUE(d.click(1020));  // flip X/Y
        EXPECT_TRUE(d.click(1120));  // layer names from an attribute
        EXPECT_TRUE(d.type(1063, "S_OBJID"));
        EXPECT_TRUE(d.click(1023));  // 3D lines to 2D ...
        EXPECT_TRUE(d.click(1123));  // ... all of them
    });
    // Needed between the dialog and the conversion; otherwise the host would run without the
    // options just chosen.
    shareExportSettings();
    const std::string out = reading.path("out.dxf");
    const ToolRun conv = hv2conv("--to 2 " + opentools::quoted(sample) + " " + opentools::quoted(out));
    ASSERT_EQ(conv.status, 0) << conv.out;

    // This half runs on its own: the skip for a missing ezdxf comes after it, so these checks
    // still count where only GDAL is installed.
    if (opentools::haveTool("ogrinfo")) {
        const ToolRun info = run("ogrinfo -q -al " + opentools::quoted(out));
        ASSERT_EQ(info.status, 0) << info.out;
        EXPECT_NE(info.out.find("Layer (String) = Sti"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("Layer (String) = Storgata"), std::string::npos) << info.out;
        // Swapped: northings first.
        EXPECT_NE(info.out.find("6643005 597005"), std::string::npos) << info.out;
    }
    if (!haveEzdxf()) GTEST_SKIP() << "ezdxf is not installed";
    const ToolRun view =
        run(std::string(kPython) + " " + HV_TEST_FIXTURES + "/dxf/writer/ezdxf_view.py " + opentools::quoted(out));
    ASSERT_EQ(view.status, 0) << view.out;
    // The 3D line "Sti" (heights 101.25 to 104) becomes a flat polyline with an elevation.
    EXPECT_NE(view.out.find("LWPOLYLINE|Sti|"), std::string::npos) << view.out;
    // "POLYLINE|Sti|" is also the tail of "LWPOLYLINE|Sti|", so a plain search would always hit.
    // The first hit must lie exactly 2 characters in (40 gives 42); a POLYLINE record listed
    // earlier would give a smaller position.
    EXPECT_EQ(view.out.find("POLYLINE|Sti|"), view.out.find("LWPOLYLINE|Sti|") + 2) << view.out;
    EXPECT_NE(view.out.find("6643005.000000,597005.000000"), std::string::npos) << view.out;
    EXPECT_NE(view.out.find("LWPOLYLINE|Storgata|256|CONTINUOUS|elev=12.500000"), std::string::npos) << view.out;
}

TEST_F(DialogConversions, DxfImportOptionsReadWhatEzdxfWrote) {
    if (!haveEzdxf()) GTEST_SKIP() << "ezdxf is not installed";
    const std::string in = reading.path("mm.dxf");
    const std::string script =
        "import ezdxf,sys\n"
        "d=ezdxf.new('R2000')\n"
        "m=d.modelspace()\n"
        "m.add_lwpolyline([(1000,2000),(5000,2000),(5000,6000)],close=True,dxfattribs={'layer':'AREA'})\n"
        "m.add_text('Name',dxfattribs={'layer':'NAMES','insert':(3000,4000)})\n"
        "d.saveas(sys.argv[1])\n";
    // The script is full of single quotes, which would end the shell's quoting if it were passed
    // with -c, so it runs from a file.
    testfiles::writeFile(reading.path("make.py"), script);
    ASSERT_EQ(run(std::string(kPython) + " " + opentools::quoted(reading.path("make.py")) + " " + opentools::quoted(in)).status, 0);
    setOptions(false, 2, "IMPOPT_DXF", [](win::Dialog &d) {
        // Only checked, not clicked: the test relies on this option being on from the start, and
        // the polygon count below depends on it.
        EXPECT_TRUE(d.checked(1020));  // closed polylines as polygons
        EXPECT_TRUE(d.click(1121));    // millimetres
        EXPECT_TRUE(d.click(1123));    // TEXT as points
    });
    const std::string out = reading.path("out.hlv");
    const ToolRun conv = hv2conv("--from 2 " + opentools::quoted(in) + " " + opentools::quoted(out));
    ASSERT_EQ(conv.status, 0) << conv.out;
    // The closed polyline is counted as the polygon and the TEXT as the point, hence no lines and
    // no texts.
    EXPECT_NE(conv.out.find("0 lines, 1 point, 0 texts, 1 polygon"), std::string::npos) << conv.out;
    const std::string hlv = testfiles::readFile(out);
    // The corner (5000, 6000) divided by 1000; the text's place (3000, 4000) likewise becomes "3
    // 4".
    EXPECT_NE(hlv.find("\r\n5 6\r\n"), std::string::npos) << hlv;  // metres
    EXPECT_NE(hlv.find("\r\n3 4"), std::string::npos) << hlv;
}

TEST_F(DialogConversions, ShapeExportSuffixesAndFieldNamesShowInOgrinfoAndDbfdump) {
    if (!opentools::haveTool("ogrinfo")) GTEST_SKIP() << "GDAL is not installed";
    // The polygon suffix is left untouched, which is why kart_poly.shp is expected further down
    // beside the two typed suffixes.
    setOptions(true, 3, "EXPOPT_SHAPE", [](win::Dialog &d) {
        EXPECT_TRUE(d.type(1060, "-streker"));
        EXPECT_TRUE(d.type(1061, "-punkter"));
        EXPECT_TRUE(d.type(1073, "KODE_L"));
        EXPECT_TRUE(d.type(1067, "KODE_P"));
        EXPECT_TRUE(d.click(1022));  // 3D Shape
    });
    shareExportSettings();
    // kart.shp serves as a base name: each suffix goes between "kart" and the extension.
    const ToolRun conv = hv2conv("--to 3 " + opentools::quoted(sample) + " " + opentools::quoted(reading.path("kart.shp")));
    ASSERT_EQ(conv.status, 0) << conv.out;
    const ToolRun lines = run("ogrinfo -q -al " + opentools::quoted(reading.path("kart-streker.shp")));
    ASSERT_EQ(lines.status, 0) << lines.out;
    EXPECT_NE(lines.out.find("KODE_L"), std::string::npos) << lines.out;
    EXPECT_NE(lines.out.find("LINESTRING Z"), std::string::npos) << lines.out;
    const ToolRun points = run("ogrinfo -q -al " + opentools::quoted(reading.path("kart-punkter.shp")));
    ASSERT_EQ(points.status, 0) << points.out;
    EXPECT_NE(points.out.find("POINT Z"), std::string::npos) << points.out;
    EXPECT_TRUE(fs::exists(reading.path("kart_poly.shp")));
    if (opentools::haveTool("dbfdump")) {
        // With -h dbfdump lists the field definitions, where the typed column name shows.
        const ToolRun head = run("dbfdump -h " + opentools::quoted(reading.path("kart-punkter.dbf")));
        EXPECT_NE(head.out.find("KODE_P"), std::string::npos) << head.out;
    }
}

TEST_F(DialogConversions, HeightColumnsChosenInTheDialogsGiveHeights) {
    if (!opentools::haveTool("ogr2ogr")) GTEST_SKIP() << "GDAL is not installed";
    // The point has only two coordinates, so a height in the result can come only from the HOYDE
    // column.
    testfiles::writeFile(reading.path("pts.geojson"),
                         "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":"
                         "{\"HOYDE\":12.5,\"NAVN\":\"A\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":[100,200]}}]}");
    // ogr2ogr takes the destination before the source.
    ASSERT_EQ(run("ogr2ogr -f 'ESRI Shapefile' " + opentools::quoted(reading.path("pts.shp")) + " " +
                  opentools::quoted(reading.path("pts.geojson")))
                  .status,
              0);
    // The .mif extension makes GDAL write the MIF/MID text pair instead of a TAB table.
    ASSERT_EQ(run("ogr2ogr -f 'MapInfo File' " + opentools::quoted(reading.path("pts.mif")) + " " +
                  opentools::quoted(reading.path("pts.geojson")))
                  .status,
              0);
    setOptions(false, 3, "IMPOPT_SHAPE", [](win::Dialog &d) {
        EXPECT_TRUE(d.click(1020));
        EXPECT_TRUE(d.type(1060, "HOYDE"));
    });
    // Both dialogs are confirmed before either conversion runs, so the Shape settings must survive
    // the storing of these. Import settings already lie where the host reads them and need no
    // copying.
    setOptions(false, 14, "IMPOPT_MIFTAB", [](win::Dialog &d) {
        EXPECT_TRUE(d.click(1020));
        EXPECT_TRUE(d.type(1060, "HOYDE"));
    });
    struct Case {
        const char *in;
        const char *from;
    } cases[] = {{"pts.shp", "3"}, {"pts.mif", "14"}};
    for (const Case &c : cases) {
        // The input's extension stays in the name (pts.shp.hlv, pts.mif.hlv), so the second case
        // cannot pass on the first one's output.
        const std::string out = reading.path(std::string(c.in) + ".hlv");
        const ToolRun conv = hv2conv(std::string("--from ") + c.from + " " + opentools::quoted(reading.path(c.in)) + " " + opentools::quoted(out));
        ASSERT_EQ(conv.status, 0) << conv.out;
        EXPECT_NE(testfiles::readFile(out).find("100 200 12.5"), std::string::npos) << c.in << "\n"
                                                                                    << testfiles::readFile(out);
    }
}
