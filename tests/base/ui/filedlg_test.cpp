// File dialogs: filter text, types, options, default extension, type change, must-exist,
// multiple selection and the refusal of results that do not fit.
#include "baseui_fixture.h"

#include "base/ui/filedlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class FileDlgTest : public BaseUiTest {
protected:
    void SetUp() override
    {
        BaseUiTest::SetUp();
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        dir = fs::temp_directory_path() / ("hv_filedlg_" + std::to_string(getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "x.sos") << "x";
        std::ofstream(dir / "y.sos") << "y";
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        BaseUiTest::TearDown();
    }
    std::string in(const std::string& name) const { return (dir / name).string(); }
    std::vector<std::string> errorTexts() const
    {
        std::vector<std::string> out;
        for (const auto& box : win::messageBoxes())
            out.push_back(box.text);
        return out;
    }
    fs::path dir;
};

TEST_F(FileDlgTest, FilterText)
{
    EXPECT_STREQ(sFileDlgFilterText("sos;kof", ';', "SOSI"), "SOSI (*.sos;*.kof)|*.sos;*.kof|");
    EXPECT_STREQ(sFileDlgFilterText("*.dxf,dwg", ',', ""), "(*.dxf;*.dwg)|*.dxf;*.dwg|");
}

TEST_F(FileDlgTest, OpenWithOneExtensionLetsOnlyExistingFilesBeChosen)
{
    bool refused = false;
    win::onFileDialog([&](win::FileDialog& d) {
        EXPECT_FALSE(d.isSave());
        EXPECT_EQ(d.title(), "Select file to scan:");
        ASSERT_EQ(d.types().size(), 1u);
        EXPECT_EQ(d.types()[0].name, "*.sos");
        EXPECT_EQ(d.types()[0].spec, "*.sos");
        EXPECT_EQ(d.options(), static_cast<FILEOPENDIALOGOPTIONS>(FOS_NOCHANGEDIR | FOS_FILEMUSTEXIST));
        EXPECT_EQ(d.folder(), "");
        d.typeFileName(in("missing.sos"));
        refused = !d.ok();
        d.typeFileName(in("x.sos"));
        EXPECT_TRUE(d.ok());
    });
    const char* path = sFileDlgOpen("Select file to scan:", 18, "", "sos", nullptr);
    EXPECT_TRUE(refused);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), in("x.sos"));
    ASSERT_EQ(win::messageBoxes().size(), 1u) << "the dialog's own file-not-found box";
    EXPECT_NE(win::messageBoxes()[0].text.find("File not found"), std::string::npos);

    win::onFileDialog(nullptr);
    EXPECT_EQ(sFileDlgOpen("t", 18, "", "sos", nullptr), nullptr) << "the default answer is Cancel";
}

TEST_F(FileDlgTest, SaveGivesTheChosenTypesExtensionAndOpensInTheInitialFolder)
{
    win::onFileDialog([&](win::FileDialog& d) {
        EXPECT_TRUE(d.isSave());
        EXPECT_EQ(d.folder(), dir.string());
        EXPECT_EQ(d.fileName(), "old.dxf");
        d.typeFileName("plan");
        EXPECT_TRUE(d.ok());
    });
    char out[300];
    const char* path = pFileDlgSaveN(out, sizeof out, "Save", 16, in("old.dxf").c_str(),
                                     "DXF|*.dxf|DWG|*.dwg|", nullptr);
    ASSERT_EQ(path, out);
    EXPECT_EQ(std::string(out), in("plan.dxf"));
}

TEST_F(FileDlgTest, AllFilesTypeRequiresATypedExtension)
{
    int attempts = 0;
    win::onFileDialog([&](win::FileDialog& d) {
        d.typeFileName("plan");
        EXPECT_FALSE(d.ok());
        EXPECT_TRUE(d.isOpen());
        d.typeFileName("plan.txt");
        EXPECT_TRUE(d.ok());
        ++attempts;
    });
    const char* path = sFileDlgSave("Save", 16, in("").c_str(), "All|*.*|", nullptr);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), in("plan.txt"));
    EXPECT_EQ(errorTexts(), std::vector<std::string>{"Extension required"});
}

TEST_F(FileDlgTest, TypeChangeKeepsTheNameInStep)
{
    std::vector<std::string> names;
    win::onFileDialog([&](win::FileDialog& d) {
        d.typeFileName("plan.dxf");
        d.chooseType(2);
        names.push_back(d.fileName());
        d.typeFileName("plan.old");
        d.chooseType(2);
        names.push_back(d.fileName());
        d.typeFileName("plan.dwg");
        d.chooseType(1);
        names.push_back(d.fileName());
        d.cancel();
    });
    EXPECT_EQ(sFileDlgSave("Save", 16, "", "dxf", "dwg", nullptr), nullptr);
    EXPECT_EQ(names, (std::vector<std::string>{"plan.dwg", "plan.old.dwg", "plan.dxf"}));
}

TEST_F(FileDlgTest, MultipleSelectionBlock)
{
    win::onFileDialog([&](win::FileDialog& d) {
        EXPECT_TRUE(d.options() & FOS_ALLOWMULTISELECT);
        EXPECT_TRUE(d.okPaths(std::vector<std::string>{in("x.sos"), in("y.sos")}));
    });
    char* block = pFileDlgOpenMulti("Open", 2, "", "sos", nullptr);
    ASSERT_NE(block, nullptr);
    std::string expected = dir.string() + '\0' + "x.sos" + '\0' + "y.sos" + '\0' + '\0';
    EXPECT_EQ(std::string(block, expected.size()), expected);
    free(block);

    win::onFileDialog([&](win::FileDialog& d) { d.okPaths(std::vector<std::string>{in("x.sos")}); });
    block = pFileDlgOpenMulti("Open", 2, "", "sos", nullptr);
    ASSERT_NE(block, nullptr);
    expected = in("x.sos") + '\0' + '\0';
    EXPECT_EQ(std::string(block, expected.size()), expected);
    free(block);
}

TEST_F(FileDlgTest, APathThatDoesNotFitIsRefusedNotCut)
{
    std::string longPath = "/data/" + std::string(294, 'p') + ".sos";  // 304 characters
    win::onFileDialog([&](win::FileDialog& d) { d.okPaths(std::vector<std::string>{longPath}); });
    EXPECT_EQ(sFileDlgOpen("Open", 0, "", "sos", nullptr), nullptr);
    ASSERT_EQ(win::messageBoxes().size(), 1u);
    EXPECT_EQ(win::messageBoxes()[0].text, "Selected file name is too long: " + longPath);

    // A path that fits 256 characters but not the caller's buffer is refused too.
    win::onFileDialog([&](win::FileDialog& d) { d.okPaths(std::vector<std::string>{"/d/abcdefgh.sos"}); });
    char small[10];
    EXPECT_EQ(pFileDlgOpenN(small, sizeof small, "Open", 0, "", "sos", nullptr), nullptr);
    char fits[16];
    EXPECT_STREQ(pFileDlgOpenN(fits, sizeof fits, "Open", 0, "", "sos", nullptr), "/d/abcdefgh.sos");

    win::onFileDialog([&](win::FileDialog& d) {
        d.okPaths(std::vector<std::string>{"/d/" + std::string(256, 'n'), "/d/y.sos"});
    });
    EXPECT_EQ(pFileDlgOpenMulti("Open", 0, "", "sos", nullptr), nullptr);
}

TEST_F(FileDlgTest, NamesTheAnsiCodePageCannotHoldAreRefused)
{
    win::onFileDialog([](win::FileDialog& d) { d.okPaths(std::vector<std::wstring>{L"/d/\x4E2D.sos"}); });
    EXPECT_EQ(sFileDlgOpen("Open", 0, "", "sos", nullptr), nullptr);
    EXPECT_EQ(errorTexts(), std::vector<std::string>{"Selected file name contain unsupported Unicode characters: /d/?.sos"});
}

TEST_F(FileDlgTest, WithoutADialogObjectTheUserIsTold)
{
    CoUninitialize();
    EXPECT_EQ(sFileDlgOpen("Open", 0, "", "sos", nullptr), nullptr);
    EXPECT_EQ(errorTexts(), std::vector<std::string>{"Error displaying file dialogue"});
}

TEST_F(FileDlgTest, SinkAnswersItsInterfacesAndCountsReferences)
{
    FileDialog owner;
    auto* sink = new ViSaveDialogEvents(&owner);
    void* out = nullptr;
    EXPECT_EQ(sink->QueryInterface(IID_IFileDialogEvents, &out), S_OK);
    EXPECT_EQ(out, static_cast<IFileDialogEvents*>(sink));
    EXPECT_EQ(sink->QueryInterface(IID_IShellItem, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(sink->AddRef(), 2u);
    EXPECT_EQ(sink->Release(), 1u);
    EXPECT_EQ(sink->Release(), 0u);
}

}  // namespace
