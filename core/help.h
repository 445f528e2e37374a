// Help topics and the settings summary.
#pragma once

struct ConverterContext;

// The help file: the owner help path (a folder gets "hv2cnv.chm" joined) when that file
// exists, else the module file's path with the extension "chm". In the scratch ring.
const char *sCnvHelpFilePath();
// Shows a help topic: through the context's documentation callback when one is
// registered (as "/hv2conv/contents/" + topic; topics over 241 characters are
// ignored). This platform has no help viewer of its own, so without a callback help
// stays silent.
void vCnvShowHelpTopic(const char *topic, ConverterContext *ctx);
// The summary of the current format, filter, attribute mode and X-ref table, every
// text translated, bounded by size.
void vCnvSettingsInfo(ConverterContext *ctx, char *buffer, int size);
