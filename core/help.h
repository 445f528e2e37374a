// Help topics and the settings summary.
#pragma once

struct ConverterContext;

// The help file: the owner help path (a folder gets "hv2cnv.chm" joined) when that file
// exists, else the module file's path with the extension "chm". In the scratch ring.
const char *sCnvHelpFilePath();
// Shows a help topic: through the context's documentation callback when one is
// registered (as "/hv2conv/contents/" + topic; topics over 241 characters are
// ignored), else in the help file through the help viewer.
void vCnvShowHelpTopic(const char *topic, ConverterContext *ctx);
// Shows the page topic + ".html" of the help file through the help viewer; null and
// topics over 254 characters are ignored.
void vCnvShowHelpHtmlTopic(const char *topic);

// The help viewer: shows a topic (a page name) of a compiled help file. This platform
// has no viewer of compiled help, so none is installed and help stays silent, as it
// does where the viewer cannot be loaded; tests install one to see what is asked.
using CnvHelpViewer = void (*)(const char *helpFile, const char *topic);
void vCnvSetHelpViewer(CnvHelpViewer viewer);
// The summary of the current format, filter, attribute mode and X-ref table, every
// text translated, bounded by size.
void vCnvSettingsInfo(ConverterContext *ctx, char *buffer, int size);
