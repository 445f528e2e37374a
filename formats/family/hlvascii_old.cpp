// Reading the old "[HEAD]" dialect of the ASCII object file: a head of keys, then one
// section per layer name whose objects (lines, points, texts, polygons) come in any
// order. The index pass builds one layer record per kind found in a section, so the
// engine and the format entries treat both dialects alike.
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/str.h"
#include "formats/family/hlvascii_impl.h"

namespace {

// Head and index lines, and the coordinate lines of points and texts, are read with
// 255 characters at most; other object lines with 9999.
constexpr int kShortLine = 256;
// Attribute values keep 29 characters and a terminator.
constexpr int kValueSlot = 30;

bool isKeyStart(char c) {
    return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isCoordStart(char c) {
    return c == '-' || (c >= '0' && c <= '9');
}

// Words that are the object's own properties, not attributes, per kind.
bool isKeyword(int kind, const char *key) {
    switch (kind) {
    case kHv2grKindLine:
    case kHv2grKindPolygon:
        return strcmp(key, "poly") == 0;
    case kHv2grKindPoint:
        return strcmp(key, "ANG") == 0;
    case kHv2grKindText:
        return strcmp(key, "rot") == 0 || strcmp(key, "align") == 0 || strcmp(key, "lbl") == 0;
    default:
        return false;
    }
}

int iOldKindFromWord(const char *line) {
    // The kind word is the first blank-separated field after the ":".
    std::string word;
    for (const char *p = line + 1; *p && *p != ' '; ++p) word += *p;
    if (word == "L") return kHv2grKindLine;
    if (word == "P") return kHv2grKindPoint;
    if (word == "T") return kHv2grKindText;
    if (word == "Y") return kHv2grKindPolygon;
    return -1;
}

HlvAsciiField *pFindField(HlvAsciiLayer *layer, const char *name) {
    for (HlvAsciiField *f = layer->fields; f; f = f->next)
        if (strcmp(f->name, name) == 0) return f;
    return nullptr;
}

// Unlinks and frees layer, whose predecessor in the chain is before (null: the first).
// Taking the predecessor keeps a file of many sections from walking the chain per
// section.
void vRemoveLayer(HlvAsciiFile *file, HlvAsciiLayer *layer, HlvAsciiLayer *before) {
    (before ? before->next : file->layers) = layer->next;
    if (file->lastLayer == layer) file->lastLayer = before;
    file->fieldTotal -= layer->fieldCount;
    HlvAsciiField *f = layer->fields;
    while (f) {
        HlvAsciiField *n = f->next;
        free(f);
        f = n;
    }
    free(layer);
}

// Closes a section's records: without line objects the line record (whose predecessor
// is before) is dropped when the section held other objects, and becomes a layer of raw
// lines when it held none.
void vCloseSection(HlvAsciiFile *file, HlvAsciiLayer *lineRecord, HlvAsciiLayer *before,
                   bool hadLines, bool hadOther) {
    if (hadLines) return;
    if (hadOther)
        vRemoveLayer(file, lineRecord, before);
    else
        lineRecord->kind = kHlvKindOther;
}

// The index pass over one section whose "[" line is current. Leaves the next section
// line (or the end of input) current.
void vIndexSection(HlvAsciiFile *file) {
    const char *close = strchr(file->line + 1, ']');
    std::string name = close ? std::string(static_cast<const char *>(file->line + 1), close)
                             : std::string(file->line + 1);
    if (name.size() > kHlvLayerNameSize - 1) name.resize(kHlvLayerNameSize - 1);
    int start = iTextRdLineNo(file->input);
    HlvAsciiLayer *records[4] = {nullptr, nullptr, nullptr, nullptr};
    HlvAsciiLayer *before = file->lastLayer;
    records[kHv2grKindLine] = pHlvAsciiFileAddLayer(file, name.c_str(), kHv2grKindLine);
    if (!records[kHv2grKindLine]) {
        file->lineValid = 0;
        return;
    }
    records[kHv2grKindLine]->startLine = start;
    bool anyLine = false;
    bool anyOther = false;
    HlvAsciiLayer *current = nullptr;
    bool inAttributes = false;
    while (boHlvNextLineMax(file, kShortLine)) {
        const char *line = file->line;
        char c = line[0];
        if (c == '[') break;
        if (c == ':') {
            int kind = iOldKindFromWord(line);
            current = nullptr;
            inAttributes = false;
            if (kind < 0) continue;
            if (!records[kind]) {
                records[kind] = pHlvAsciiFileAddLayer(file, name.c_str(), kind);
                if (!records[kind]) continue;
                records[kind]->startLine = start;
            }
            current = records[kind];
            inAttributes = true;
            (kind == kHv2grKindLine ? anyLine : anyOther) = true;
        } else if (c == '/') {
            inAttributes = false;
        } else if (isCoordStart(c)) {
            double v[2];
            if (current && iHlvScanDoubles(line, v, 2) == 2) {
                Rect2d &e = current->extent;
                if (v[0] < e.xmin) e.xmin = v[0];
                if (v[0] > e.xmax) e.xmax = v[0];
                if (v[1] < e.ymin) e.ymin = v[1];
                if (v[1] > e.ymax) e.ymax = v[1];
            }
        } else if (isKeyStart(c) && current && inAttributes) {
            char key[kHlvKeyNameSize];
            const char *value;
            vHlvSplitKey(line, key, sizeof key, &value);
            if (!isKeyword(current->kind, key) && current->fieldCount < kHlvMaxOldSectionFields &&
                !pFindField(current, key))
                pHlvReadAppendField(file, current, key, kHlvMaxOldSectionFields);
        }
    }
    vCloseSection(file, records[kHv2grKindLine], before, anyLine, anyOther);
}

}  // namespace

int boHlvOldReadHeadAndIndex(HlvAsciiFile *file) {
    char key[kHlvKeyNameSize];
    const char *value;
    for (;;) {
        // A head without sections is a file without objects.
        if (!boHlvNextLineMax(file, kShortLine)) return 1;
        const char *line = file->line;
        if (line[0] == '[') {
            if (strncmp(line, "[LAYER_ATTRIBUTES]", 18) == 0) continue;
            break;
        }
        if (!(line[0] == '_' || (line[0] >= 'A' && line[0] <= 'Z'))) continue;
        vHlvSplitKey(line, key, sizeof key, &value);
        std::string v = value;
        if (!v.empty() && v[0] == '"') {
            size_t q = v.find('"', 1);
            v = v.substr(1, q == std::string::npos ? std::string::npos : q - 1);
        }
        if (strcmp(key, "EXTENT") == 0) {
            double e[4];
            if (iHlvScanDoubles(v.c_str(), e, 4) == 4)
                file->extent = Rect2d{e[0], e[1], e[2], e[3]};
            else
                file->extent = Rect2d{kGeoEmptyMin, kGeoEmptyMin, kGeoEmptyMax, kGeoEmptyMax};
        } else if (strcmp(key, "VERSION") == 0) {
            file->version = 1;
        } else if (strcmp(key, "FILETYPE") == 0) {
            sStrCopyN(file->fileType, v.c_str(), sizeof file->fileType);
        } else {
            vHlvAsciiFileSetHeadValue(file, nullptr, key, v.c_str());
        }
    }
    while (file->lineValid && file->line[0] == '[') vIndexSection(file);
    return 1;
}

namespace {

// Gives every field of the layer an empty 30-byte value slot.
int boPrepareValues(HlvAsciiLayer *layer) {
    if (!layer->oldValues && layer->fieldCount > 0) {
        layer->oldValues = static_cast<char *>(calloc(layer->fieldCount, kValueSlot));
        if (!layer->oldValues) return 0;
    }
    int i = 0;
    for (HlvAsciiField *f = layer->fields; f; f = f->next, ++i) {
        char *slot = layer->oldValues + static_cast<size_t>(i) * kValueSlot;
        slot[0] = '\0';
        f->value = slot;
    }
    return 1;
}

// Attribute and keyword lines of the object whose header is current, up to the "/",
// ":" or "[" line (which stays current) or the end of input.
void vReadAttributeLines(HlvAsciiFile *file, HlvAsciiLayer *layer) {
    char key[kHlvKeyNameSize];
    const char *value;
    while (boHlvNextLine(file)) {
        const char *line = file->line;
        char c = line[0];
        if (c == '/' || c == ':' || c == '[') return;
        if (!isKeyStart(c)) continue;
        vHlvSplitKey(line, key, sizeof key, &value);
        int kind = layer->kind;
        if (kind == kHv2grKindLine && strcmp(key, "poly") == 0) {
            file->polyMark = 1;
        } else if ((kind == kHv2grKindPoint || kind == kHv2grKindText) && strcmp(key, "rot") == 0) {
            double r = 0;
            if (boHlvKeyNumber(file, key, value, &r)) file->rotation = r;
        } else if (kind == kHv2grKindText && strcmp(key, "align") == 0) {
            vHlvTakeAlign(file, key, value);
        } else if (strcmp(key, "lbl") == 0) {
            vHlvTakeLabel(file, value);
        } else if (kind == kHv2grKindPoint && strcmp(key, "ANG") == 0) {
            // Carries nothing into the object.
        } else if (*value) {
            HlvAsciiField *f = pFindField(layer, key);
            if (!f || !layer->oldValues) continue;
            const char *v = value[0] == '"' ? value + 1 : value;
            if (strlen(v) >= static_cast<size_t>(kValueSlot))
                vHlvLoss(file, kHlvLossCut, "the value of %s is cut to %d characters", key, kValueSlot - 1);
            sStrCopyN(const_cast<char *>(f->value), v, kValueSlot);
        }
    }
}

// The position of a point or text: the first line after the "/" line that is not
// empty. One that is no position fails the read (the error says it).
int boReadPosition(HlvAsciiFile *file, Point3d *xyz) {
    if (!file->lineValid || file->line[0] != '/') {
        vHlvSetError(file, "the object has no \"/\" line before its coordinates");
        return 0;
    }
    while (boHlvNextLineMax(file, kShortLine)) {
        char c = file->line[0];
        if (c == ':' || c == '[') break;
        const char *p = file->line;
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p && !file->lineHasNul) continue;
        if (boHlvReadPosition(file, xyz, false)) return 1;
        vHlvSetError(file, "\"%s\" is no position", strHlvShown(file->line).c_str());
        return 0;
    }
    vHlvSetError(file, "the object has no coordinate line");
    return 0;
}

int boTakeOldPending(HlvAsciiFile *file, HlvAsciiLayer *layer, int kind) {
    if (file->pendingKind != kind || layer->kind != kind) return 0;
    file->pendingKind = -1;
    return 1;
}

void vMarkPosition(HlvAsciiFile *file, HlvAsciiLayer *layer) {
    int n = iTextRdLineNo(file->input);
    layer->currentLine = n > 0 ? n : 1;
}

}  // namespace

int iHlvOldNextObject(HlvAsciiFile *file, HlvAsciiLayer *layer, int32_t *id) {
    if (layer->kind == kHlvKindOther) return -1;
    if (!layer->currentLine) {
        if (!boHlvGotoLayerLine(file, layer, layer->startLine)) return -1;
        layer->currentLine = layer->startLine > 0 ? layer->startLine : 1;
        file->line[0] = '\0';
        file->lineValid = 1;
    }
    const char letter = cHlvLetterFromKind(layer->kind);
    for (;;) {
        while (!(file->lineValid && file->line[0] == ':' && file->line[1] == letter)) {
            if (!file->lineValid || file->line[0] == '[') {
                layer->currentLine = 0;
                return -1;
            }
            boHlvNextLine(file);
        }
        *id = iHlvToInt(file->line + 2);
        file->objectLine = iTextRdLineNo(file->input);
        file->rotation = 0;
        file->align = 0;
        file->polyMark = 0;
        file->label[0] = '\0';
        file->is3d = 0;
        file->hasHeight = 0;
        file->guid[0] = '\0';
        file->errorText[0] = '\0';
        if (!boPrepareValues(layer)) return -1;
        vReadAttributeLines(file, layer);
        if (layer->kind == kHv2grKindLine || layer->kind == kHv2grKindPolygon) {
            // The "/" line is required; without it the object is passed over.
            if (!file->lineValid || file->line[0] != '/') continue;
            file->is3d = strlen(file->line) > 3 && file->line[3] == 'Z';
        }
        vMarkPosition(file, layer);
        file->pendingKind = layer->kind;
        return layer->kind;
    }
}

int boHlvOldReadLine(HlvAsciiFile *file, HlvAsciiLayer *layer, LiLine *line,
                     HlvReadElmCallback callback) {
    int kind = layer->kind;
    if (kind != kHv2grKindLine && kind != kHv2grKindPolygon) return 0;
    if (!boTakeOldPending(file, layer, kind)) return 0;
    int n = iHlvReadCoordLines(file, line, callback);
    vMarkPosition(file, layer);
    if (n < 1) return 0;
    if (kind == kHv2grKindLine) {
        if (file->polyMark) vLiLineSetAsPolygon(line, 1);
        if (file->label[0]) vLiLineSetLabel(line, file->label);
    } else if (file->label[0]) {
        vYgPolygonSetLabel(line, file->label);
    }
    return 1;
}

int boHlvOldReadPoint(HlvAsciiFile *file, HlvAsciiLayer *layer, PoPoint *point) {
    if (!boTakeOldPending(file, layer, kHv2grKindPoint)) return 0;
    Point3d xyz;
    int ok = boReadPosition(file, &xyz);
    vMarkPosition(file, layer);
    if (!ok) return 0;
    vPoPointSetP(point, &xyz);
    vPoPointSetRotation(point, file->rotation);
    if (file->label[0]) vPoPointSetLabel(point, file->label);
    return 1;
}

int boHlvOldReadText(HlvAsciiFile *file, HlvAsciiLayer *layer, TeText *text) {
    if (!file->label[0] || !boTakeOldPending(file, layer, kHv2grKindText)) return 0;
    Point3d xyz;
    int ok = boReadPosition(file, &xyz);
    vMarkPosition(file, layer);
    if (!ok) return 0;
    vTeTextSetLabel(text, file->label);
    vTeTextSetAlign(text, file->align);
    vTeTextSetP(text, &xyz);
    vTeTextSetRotation(text, file->rotation);
    return 1;
}

int boHlvOldNextRawLine(HlvAsciiFile *file, HlvAsciiLayer *layer, const char **text) {
    if (!layer->rawStarted) {
        layer->rawStarted = 1;
        if (!boHlvGotoLayerLine(file, layer, layer->startLine)) return 0;
    }
    while (boHlvNextLine(file)) {
        if (file->line[0] == '[') return 0;
        if (!file->line[0]) continue;
        *text = file->line;
        return 1;
    }
    return 0;
}
