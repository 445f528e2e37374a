// The module's dynamic symbol table holds the exported interface and nothing else.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// Runs nm on the built module and compares the names it lists with a fixed set. The comparison is
// for equality, so it fails both when an interface function is missing and when a helper leaks
// out. A function added to or removed from the interface therefore needs the same change in this
// set.
const std::set<std::string> kExports = {
    "pCnvInit", "pCnvInit2", "pCnvFree", "vCnvSetEnv", "sCnvGetEnv", "vCnvSetUdata",
    "pCnvGetUdata", "vCnvSetOwnerHelpFilePath",
    "vCnvSetErrorMsgCallback", "vCnvSetTickCallBack", "vCnvSetOpenDocumentationCallback",
    "vCnvSetWriteLineAttrCallBack", "vCnvSetWritePointAttrCallBack",
    "vCnvSetWritePolygonAttrCallBack", "vCnvSetWriteTextAttrCallBack",
    "vCnvSetWriteTrNetAttrCallBack", "vCnvSetWritePtCloudAttrCallBack", "vCnvPutAttr",
    "boCnvChooseFormatByID", "boCnvChooseFormatByExtension", "iCnvGetCurrentFormatID",
    "boCnvGetFormatInfoById", "boCnvHasFormatSetup", "boCnvSetupFormat", "boCnvSetup",
    "boCnvSetProfile", "sCnvGetCurrentProfile", "iCnvGetProfileCount",
    "boCnvGetProfileNameByIndex", "boCnvGetSettingsInfo", "boCnvFormatHandlesMultiLayersExport",
    "vCnvMultiLayersExportSetWrittenLayersCount",
    "boCnvFileOpen", "boCnvFileReadData", "boCnvFileWriteData", "boCnvFileWriteData2",
    "boCnvFileWriteData3", "boCnvFileClose", "sCnvGetWrittenFile", "iCnvGetWrittenObjectCount",
    "boCnvKeepFile", "sCnvGetRefusedFile",
    "vCnvRemovePendingOutputs",
    "boCnvFileClearData", "boCnvGetFileExtent",
    "boCnvSetReadExtent", "vCnvFileExpandWriteExtent", "vCnvFileExpandWriteExtent3",
    "pCnvGetLines", "pCnvGetPoints", "pCnvGetTexts", "pCnvGetPolygons", "pCnvGetTrNets",
    "pCnvGetPtClouds",
    "pCnvXrefInit", "vCnvXrefFree", "iCnvXrefObject", "iCnvXrefDistributeObject",
    "boCnvXrefHasDistributionRules", "vCnvXrefSetAttributeFlags",
    "iCnvXrefGetExpressionErrorCount", "sCnvXrefGetExpressionErrorMessage",
    "iCnvXrefGetTargetAtributeCount", "sCnvXrefGetTargetAtributeName",
    "boCnvXrefOpenTableEditor", "boCnvXrefOpenTableEditorExt",
};

}  // namespace

TEST(Exports, DynamicSymbolTableIsExactlyTheInterface) {
    // With -D nm reads the dynamic symbol table, and --defined-only leaves out the symbols the
    // module merely imports.
    const std::string cmd = std::string("nm -D --defined-only ") + HV2CNV_MODULE_PATH;
    FILE *pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> found;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        char address[64], type[8], name[400];
        // A line such as "0000000000001a40 T pCnvInit" yields the name pCnvInit; a line with fewer
        // than three fields is skipped. The widths are one below the buffer sizes to leave room
        // for the terminator.
        if (sscanf(line, "%63s %7s %399s", address, type, name) == 3) found.insert(name);
    }
    // A nonzero status means nm failed, so the test stops before comparing a partial list.
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(found, kExports);
}
