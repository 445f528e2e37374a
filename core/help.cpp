// Help topics, the owner help path and the settings summary.
#include "core/help.h"

#include <cstring>
#include <string>

#include "base/path.h"
#include "base/str.h"
#include "core/context.h"
#include "core/formats.h"
#include "core/guard.h"
#include "core/roads.h"

namespace {

// Process-wide, shared by all contexts.
char g_ownerHelpPath[kPathSize];
CnvHelpViewer g_helpViewer = nullptr;

void showInHelpFile(const char *topic) {
    if (g_helpViewer) g_helpViewer(sCnvHelpFilePath(), topic);
}

}  // namespace

const char *sCnvHelpFilePath() {
    char path[kPathSize];
    // The work is done in a local copy, so g_ownerHelpPath stays as it was set.
    sStrCopyN(path, g_ownerHelpPath, sizeof path);
    // An owner path without an extension is taken for a folder.
    if (path[0] && !sPathExtDot(path)) sPathJoinN(g_ownerHelpPath, "hv2cnv.chm", path, sizeof path);
    if (path[0] && boPathExists(path)) return sStrScratchDup(path);
    // Unlike the owner path, this one is not checked for existence, so the result may name a file
    // that is not there.
    sStrCopyN(path, sCnvModulePath(), sizeof path);
    if (path[0]) vPathSetExtN(path, "chm", sizeof path);
    return sStrScratchDup(path);
}

void vCnvShowHelpTopic(const char *topic, ConverterContext *ctx) {
    if (!topic || !*topic) return;
    if (ctx && ctx->openDocumentation) {
        const std::string t = topic;
        // The prefix has 18 characters, so the longest path is 241 + 18 = 259. A longer topic is
        // dropped and does not fall back to the viewer.
        if (t.size() > 241) return;
        ctx->openDocumentation(("/hv2conv/contents/" + t).c_str());
        return;
    }
    showInHelpFile(topic);
}

void vCnvShowHelpHtmlTopic(const char *topic) {
    // The same bound as above: 254 characters and ".html" make 259.
    if (!topic || strlen(topic) > 254) return;
    showInHelpFile((std::string(topic) + ".html").c_str());
}

void vCnvSetHelpViewer(CnvHelpViewer viewer) {
    g_helpViewer = viewer;
}

void vCnvSettingsInfo(ConverterContext *ctx, char *buffer, int size) {
    if (!buffer || size <= 0) return;
    // Terminated first, so the caller gets an empty string when there is no context or when
    // building the text throws.
    buffer[0] = '\0';
    if (!ctx) return;
    const char *name = sCnvFormatName(ctx, ctx->currentFormatId);
    std::string text = strCnvMessage("Current format: %s\n", name ? name : "");
    const Profile &prof = *ctx->currentProfile;
    // The filter and attribute lines appear only while direction is 0.
    if (!ctx->direction) {
        if (prof.useFilter) text += sHlvPoGetText("Filter enabled\n");
        switch (prof.attrMode) {
        case 1: text += sHlvPoGetText("All attributes used\n"); break;
        case 2: text += sHlvPoGetText("No attributes will be read\n"); break;
        case 3: text += sHlvPoGetText("Attributes selected from list\n"); break;
        default: break;
        }
    }
    if (prof.useXref) {
        // Without a resolved path the file name is shown as the profile has it.
        const char *path = sCnvLocationFilePath(ctx, prof.xrefLocation, prof.xrefFile);
        text += strCnvMessage("Using xref-table: %s\n", path ? path : prof.xrefFile);
    }
    sStrCopyN(buffer, text.c_str(), size);
}

extern "C" {

void vCnvSetOwnerHelpFilePath(const char *path) {
    sStrCopyN(g_ownerHelpPath, path ? path : "", sizeof g_ownerHelpPath);
}

int boCnvGetSettingsInfo(ConverterContext *ctx, char *buffer, int bufferSize) {
    // The text is copied into the buffer only once complete, so an exception leaves no partial
    // summary, and the result is still 1.
    cnvGuardVoid([&] { vCnvSettingsInfo(ctx, buffer, bufferSize); });
    return 1;
}

}  // extern "C"
