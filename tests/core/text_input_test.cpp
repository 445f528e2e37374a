// Every text reader through the import road: a UTF-8 byte-order mark is skipped (the
// file reads as it does without), text in UTF-16 is refused with its reason, and a line
// without end is never held whole in memory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of the memory its allocator has mapped.
extern "C" size_t __sanitizer_get_heap_size();
#endif

#include "base/msg.h"
#include "include/hv2cnv.h"
#include "platform/hv2gr/hv2gr.h"
#include "testfiles.h"

namespace {

namespace fs = std::filesystem;
using testfiles::readFile;
using testfiles::writeFile;

std::vector<std::string> g_messages;
void onMessage(const char *message) { g_messages.emplace_back(message ? message : ""); }
int writeAll(ConverterContext *, void *, void *) { return 1; }

struct Read {
    int ok = 0;
    int objects = 0;
    Rect2d extent{0, 0, 0, 0};  // of the points and lines
};

class TextInput : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / "hv_core_text_input";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        g_messages.clear();
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string &name) const { return (dir_ / name).string(); }

    ConverterContext *context(int exportFlag) const {
        const std::string d = dir_.string();
        ConverterContext *ctx = pCnvInit2(d.c_str(), d.c_str(), "", "", exportFlag);
        vCnvSetErrorMsgCallback(ctx, onMessage);
        return ctx;
    }

    // Reads file as format id through the road.
    Read read(int id, const std::string &file) const {
        ConverterContext *ctx = context(0);
        Read r;
        boCnvChooseFormatByID(ctx, id);
        r.ok = boCnvFileOpen(ctx, file.c_str(), "", 0) && boCnvFileReadData(ctx);
        boCnvFileClose(ctx);
        auto *lines = static_cast<LiLines *>(pCnvGetLines(ctx));
        auto *points = static_cast<PoPoints *>(pCnvGetPoints(ctx));
        r.objects = iLiLinesGetCount(lines) + iPoPointsGetCount(points) +
                    iTeTextsGetCount(static_cast<TeTexts *>(pCnvGetTexts(ctx))) +
                    iYgPolygonsGetCount(static_cast<YgPolygons *>(pCnvGetPolygons(ctx))) +
                    iPtCloudsGetCount(static_cast<PtClouds *>(pCnvGetPtClouds(ctx)));
        Rect2d p{}, l{};
        vPoPointsGetExtent(points, &p);
        vLiLinesGetExtent(lines, &l);
        r.extent = Rect2d{std::min(p.xmin, l.xmin), std::min(p.ymin, l.ymin), std::max(p.xmax, l.xmax),
                          std::max(p.ymax, l.ymax)};
        pCnvFree(ctx);
        return r;
    }

    // The bundled sample written as format id into name.
    std::string sampleAs(int id, const std::string &name) const {
        ConverterContext *in = context(0);
        vCnvSetEnv(in, "APPDATA_DIRECT", "1");
        const std::string sample = std::string(HV_TEST_FIXTURES) + "/../../examples/sample.hlv";
        boCnvChooseFormatByID(in, 18);
        EXPECT_TRUE(boCnvFileOpen(in, sample.c_str(), "", 0) && boCnvFileReadData(in));
        boCnvFileClose(in);
        void *model[6] = {pCnvGetLines(in), pCnvGetPoints(in), pCnvGetTexts(in),
                          pCnvGetPolygons(in), pCnvGetTrNets(in), pCnvGetPtClouds(in)};
        pCnvFree(in);
        ConverterContext *out = context(1);
        for (auto set : {vCnvSetWriteLineAttrCallBack, vCnvSetWritePointAttrCallBack, vCnvSetWriteTextAttrCallBack,
                         vCnvSetWritePolygonAttrCallBack, vCnvSetWriteTrNetAttrCallBack,
                         vCnvSetWritePtCloudAttrCallBack})
            set(out, writeAll);
        boCnvChooseFormatByID(out, id);
        const std::string file = path(name);
        EXPECT_TRUE(boCnvFileOpen(out, file.c_str(), "", 0));
        boCnvFileWriteData3(out, model[0], model[1], model[2], model[3], model[4], model[5]);
        EXPECT_TRUE(boCnvFileClose(out)) << name;
        pCnvFree(out);
        vLiLinesDelete(static_cast<LiLines *>(model[0]));
        vPoPointsDelete(static_cast<PoPoints *>(model[1]));
        vTeTextsDelete(static_cast<TeTexts *>(model[2]));
        vYgPolygonsDelete(static_cast<YgPolygons *>(model[3]));
        vTrNetsDelete(static_cast<TrNets *>(model[4]));
        vPtCloudsDelete(static_cast<PtClouds *>(model[5]));
        return file;
    }

private:
    fs::path dir_;
};

// Whether a message to the error callback or a message box said what.
bool said(const std::string &what) {
    for (const std::string &m : g_messages)
        if (m.find(what) != std::string::npos) return true;
    for (int back = 0; back < iMsgShownCount() && back < kMsgKeep; ++back)
        if (strMsgShown(back).find(what) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST_F(TextInput, EveryTextReaderSkipsAMarkRefusesUtf16AndBoundsALine) {
    const std::string fixtures = HV_TEST_FIXTURES;
    const struct {
        int id;
        std::string file;  // the sample written as the format when it writes, else a fixture
        bool mark;         // the byte-order mark is this reader's to skip
    } readers[] = {
        {19, sampleAs(19, "s.kof"), true},  {4, sampleAs(4, "s.03"), true},   {6, sampleAs(6, "s.tmo"), true},
        {13, sampleAs(13, "s.kor"), true},  {27, sampleAs(27, "s.pxy"), true}, {25, sampleAs(25, "s.geo"), true},
        {18, sampleAs(18, "s.hlv"), true},  {2, sampleAs(2, "s.dxf"), true},   {23, path("s.dxf"), true},
        {1, sampleAs(1, "s.sos"), false},   {20, fixtures + "/dsfl/survey.dsfl", true},
        {28, fixtures + "/cloudcsv/cloud.csv", true}, {9, fixtures + "/kf85/missing_fields.k85", true},
    };
    for (const auto &r : readers) {
        SCOPED_TRACE(r.file + " as format " + std::to_string(r.id));
        const std::string text = readFile(r.file);
        const std::string ext = fs::path(r.file).extension().string();
        const Read plain = read(r.id, r.file);
        ASSERT_TRUE(plain.ok);
        ASSERT_GT(plain.objects, 0);

        if (r.mark) {
            writeFile(path("bom" + ext), "\xEF\xBB\xBF" + text);
            const Read bom = read(r.id, path("bom" + ext));
            EXPECT_TRUE(bom.ok);
            EXPECT_EQ(bom.objects, plain.objects);
            EXPECT_EQ(bom.extent.xmin, plain.extent.xmin);
            EXPECT_EQ(bom.extent.ymax, plain.extent.ymax);
        }

        std::string wide = "\xFF\xFE";
        for (char c : text) wide += std::string{c, '\0'};
        writeFile(path("wide" + ext), wide);
        g_messages.clear();
        vMsgClearShown();
        const Read utf16 = read(r.id, path("wide" + ext));
        EXPECT_FALSE(utf16.ok);
        EXPECT_EQ(utf16.objects, 0);
        EXPECT_TRUE(said("UTF-16")) << ::testing::PrintToString(g_messages);

#if defined(__SANITIZE_ADDRESS__)
        // The first line, then 32 MiB without a line end (a hole: no disk is used).
        constexpr off_t kLine = 32 << 20;
        const std::string head = text.substr(0, text.find('\n') + 1);
        const std::string longFile = path("long" + ext);
        writeFile(longFile, head);
        ASSERT_EQ(truncate(longFile.c_str(), static_cast<off_t>(head.size()) + kLine), 0);
        // Signed: the heap may also shrink meanwhile (memory an earlier test left to be
        // freed), which must not read as a huge growth.
        const auto before = static_cast<long long>(__sanitizer_get_heap_size());
        read(r.id, longFile);
        EXPECT_LT(static_cast<long long>(__sanitizer_get_heap_size()) - before, 16LL << 20);
        fs::remove(longFile);
#endif
    }
}
