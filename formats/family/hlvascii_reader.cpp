// Reading ASCII object files: the new dialect's head, index and objects, the
// coordinate lines that both dialects share, and the read operations that dispatch to
// the dialect of the open file.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/num.h"
#include "base/str.h"
#include "formats/family/hlvascii_impl.h"

namespace {

// Turns the text of an object file into layers, objects and geometry, one line at a time through
// the shared buffer file->line. The head and index come first and create the layers; a layer is
// tied to its section line when its first object or raw line is wanted. An object then takes two
// steps: the next-object call collects its key lines and notes the kind in pendingKind, and the
// read call for that kind takes it and consumes the coordinate block. A block ends with the
// following header still in file->line, and the next step starts from there.
constexpr double kDegToRad = 0.017453292519943295;

bool isKeyStart(char c) {
    return c == '_' || (c >= 'A' && c <= 'Z');
}

// The keys that every object kind reads alike. 1 when the key was one of them.
int boCommonObjectKey(HlvAsciiFile *file, const char *key, const char *value) {
    if (strcmp(key, "_FIELDVALUES") == 0 || strcmp(key, "_FIELDVALUES2") == 0) {
        // Both keys append to one text: the new part is copied over the old terminator together
        // with its own, so "a;b" followed by ";c" gives "a;b;c". No separator is added between the
        // parts.
        int64_t have = file->valueText ? static_cast<int64_t>(strlen(file->valueText)) : 0;
        int64_t add = static_cast<int64_t>(strlen(value));
        if (boHlvValueTextReserve(file, have + add + 1)) memcpy(file->valueText + have, value, add + 1);
        return 1;
    }
    if (strcmp(key, "GUID") == 0) {
        sStrCopyN(file->guid, value, sizeof file->guid);
        return 1;
    }
    if (strcmp(key, "_ESCAPED") == 0) {
        file->escaped = 1;
        return 1;
    }
    return 0;
}

// One line of a head or index into text; 0 at the end of input. A line longer than
// kTextRdLineMax is read past and left out (text empty), and counted for the road.
int boReadLongLine(HlvAsciiFile *file, std::string &text) {
    return boTextRdGetLongLine(file->input, text) ? 1 : 0;
}

// The rest of a "%lf" scan of four numbers into an extent; an empty extent when fewer.
void vScanExtent(const char *value, Rect2d *rect) {
    double v[4];
    if (iHlvScanDoubles(value, v, 4) == 4) {
        *rect = Rect2d{v[0], v[1], v[2], v[3]};
    } else {
        *rect = Rect2d{kGeoEmptyMin, kGeoEmptyMin, kGeoEmptyMax, kGeoEmptyMax};
    }
}

// The layer's section: its line taken (iHlvClaimSection), the input behind it and the
// next line read. 0 without a section.
int boFindSection(HlvAsciiFile *file, HlvAsciiLayer *layer) {
    const int line = iHlvClaimSection(file, layer);
    if (!line) return 0;
    // startLine doubles as the mark that the section was found; while it is 0, iNewNextObject
    // comes back here.
    layer->startLine = line;
    return boHlvGotoStart(file, layer);
}

// The object's joined field values split into the layer's fields, in place.
void vAssignValues(HlvAsciiFile *file, HlvAsciiLayer *layer) {
    // Cleared before the early return, so that an object without field values does not show those
    // of the object before it. The values set below point into file->valueText and hold only until
    // that buffer is refilled for the next object.
    vHlvLayerClearValues(layer);
    if (!file->valueText || !file->valueText[0]) return;
    HlvAsciiField *field = layer->fields;
    int assigned = 0;  // fields given a value (counted before the field moves on)
    char *p = file->valueText;
    char *out = p;
    char *start = out;
    // out never passes p, since each step writes at most as many characters as it reads. That is
    // what allows the split inside the same buffer.
    while (*p) {
        // With escaped set, a backslash before n, r, ";" or another backslash gives the one
        // character meant; without it, only the pair for ";" is resolved. In other cases the
        // backslash is copied alone and the character after it is looked at afresh.
        if (*p == '\\' && p[1]) {
            char c = p[1];
            if (file->escaped && (c == 'n' || c == 'r' || c == ';' || c == '\\')) {
                *out++ = c == 'n' ? '\n' : c == 'r' ? '\r' : c;
                p += 2;
                continue;
            }
            if (!file->escaped && c == ';') {
                *out++ = ';';
                p += 2;
                continue;
            }
            *out++ = *p++;
            continue;
        }
        if (*p == ';') {
            *out++ = '\0';
            ++p;
            // An empty piece counts as a value too: "a;;b" fills three fields with "a", "" and
            // "b". Once the field list is used up, further pieces are dropped.
            if (field) {
                field->value = start;
                field = field->next;
                ++assigned;
            }
            start = out;
            continue;
        }
        *out++ = *p++;
    }
    *out = '\0';
    // The last piece may lack its closing ";": "a;b" and "a;b;" both give two values.
    if (out > start && field) {
        field->value = start;
        ++assigned;
    }
    layer->valuedFields = assigned;
}

// Key lines of the object whose header is in line, up to its geometry: 1 the object is
// ready (its block line or coordinate line read), 0 a header follows (in line), -1 the
// layer ends.
int iReadObjectKeys(HlvAsciiFile *file, int kind) {
    char key[64];
    const char *value;
    int sawPointCount = 0;
    // A point or text whose coordinate line is no position, or whose block line has
    // none after it: said when the object ends without one.
    int badLine = 0;
    std::string badText;
    auto noPosition = [&] {
        // Reported with the remembered line number, because the reader has moved on by the time
        // the object ends. As long as badLine is 0 nothing is reported.
        if (badLine && file->lossCallback) file->lossCallback(file->lossUserData, kHlvLossPosition, badLine, badText.c_str());
    };
    for (;;) {
        if (!boHlvNextLine(file)) {
            noPosition();
            return -1;
        }
        char *line = file->line;
        char c = line[0];
        if (c == '[' || c == ':') {
            noPosition();
            // A net or cloud written without points has no block: it is complete.
            if ((kind == kHv2grKindNet || kind == kHv2grKindCloud) && sawPointCount &&
                file->pointCount == 0) {
                file->noGeometry = 1;
                return 1;
            }
            // The "[" of a section ends the layer, while ":" is the next object's header. Either
            // way the line stays in file->line for the caller.
            return c == '[' ? -1 : 0;
        }
        if (c == '/') {
            if (kind == kHv2grKindLine || kind == kHv2grKindPolygon) {
                size_t len = strlen(line);
                // The fourth character picks the form: after "/XYZ" the vertices carry their own
                // heights, while "/XYH 12.5" gives one height for the whole object, read from line
                // + 5, just past the blank.
                file->is3d = len > 3 && line[3] == 'Z';
                if (len > 3 && line[3] == 'H') {
                    double h = 0;
                    file->hasHeight = boHlvKeyNumber(file, "/XYH", len > 5 ? line + 5 : "", &h) ? 1 : 0;
                    file->height = h;
                }
                return 1;
            }
            if (kind == kHv2grKindPoint || kind == kHv2grKindText) {
                if (strncmp(line, "/XY", 3) != 0) continue;
                const bool wantZ = strncmp(line, "/XYZ", 4) == 0;  // line is overwritten next
                // Empty lines are passed over. The loop leaves the coordinate line, the header
                // that came in its place, or lineValid 0 at the end of input.
                while (boHlvNextLine(file) && file->line[0] == '\0') {
                }
                if (!file->lineValid || file->line[0] == '[' || file->line[0] == ':') {
                    // An unreadable position found earlier keeps its own line and text; without
                    // one, the object's header line is named.
                    if (!badLine) {
                        badLine = file->objectLine;
                        badText = "the object has no coordinate line";
                    }
                    noPosition();
                    return !file->lineValid || file->line[0] == '[' ? -1 : 0;
                }
                if (!boHlvReadPosition(file, &file->pendingXyz, wantZ)) {
                    badLine = iTextRdLineNo(file->input);
                    badText = "\"" + strHlvShown(file->line) + "\" is no position";
                    // Reading goes on, so a later /XY block of the same object can still supply
                    // the position. In that case the object is ready and no loss is reported.
                    continue;
                }
                return 1;
            }
            if (kind == kHv2grKindNet || kind == kHv2grKindCloud) {
                vHlvSplitKey(line, key, sizeof key, &value);
                if (strcmp(key, "/POINTS2") == 0 || strcmp(key, "/POINTS") == 0) {
                    // key[7] is the character behind "/POINTS": with '2' the lines hold bare
                    // coordinates to which the offset is added, otherwise each point line starts
                    // with its index.
                    file->offsetForm = key[7] == '2';
                    return 1;
                }
            }
            continue;
        }
        if (!isKeyStart(c) && !(c >= 'a' && c <= 'z')) continue;
        vHlvSplitKey(line, key, sizeof key, &value);
        if (boCommonObjectKey(file, key, value)) continue;
        switch (kind) {
        case kHv2grKindLine:
        case kHv2grKindPolygon:
            if (strcmp(key, "_ASPOLY") == 0) file->asPolygon = 1;
            break;
        case kHv2grKindPoint:
        case kHv2grKindText:
            if (strcmp(key, "_rot") == 0) {
                double degrees = 0;
                if (boHlvKeyNumber(file, key, value, &degrees)) file->rotation = degrees * kDegToRad;
            } else if (strcmp(key, "_align") == 0) {
                vHlvTakeAlign(file, key, value);
            } else if (strcmp(key, "_label") == 0) {
                vHlvTakeLabel(file, value);
            }
            break;
        default:
            if (strcmp(key, "_#POINTS") == 0) {
                file->pointCount = iHlvToInt(value);
                // Kept apart from the count itself: a written count of 0 makes an object without a
                // block complete, a missing count does not.
                sawPointCount = 1;
            } else if (strcmp(key, "_#TRIANGLES") == 0) {
                file->triangleCount = iHlvToInt(value);
            } else if (strcmp(key, "_OFFSET_NE") == 0) {
                const char *p = value;
                const char *e1;
                const char *e2;
                double ox = dNumParseDbl(p, &e1);
                // The second parse has to move beyond the end of the first to count as a number.
                // "100 200" gives x 100 and y 200; "100" alone sets offsetBad, and boReadNetBody
                // then refuses the object.
                double oy = dNumParseDbl(e1, &e2);
                // Without the pair every point of the net would lie elsewhere.
                file->offsetBad = !(e1 != p && e2 != e1 && std::isfinite(ox) && std::isfinite(oy));
                file->offset[0] = file->offsetBad ? 0 : ox;
                file->offset[1] = file->offsetBad ? 0 : oy;
            }
            break;
        }
    }
}

int iNewNextObject(HlvAsciiFile *file, HlvAsciiLayer *layer, int32_t *id) {
    // The layer's extent line is not consulted: objects are read whatever it holds.
    if (!layer->startLine) {
        if (layer->kind == kHlvKindOther) return -1;
        if (!boFindSection(file, layer)) return -1;
    }
    for (;;) {
        // Passes over what is left of an object whose geometry was not read. A header already in
        // file->line is used without reading on, otherwise the object behind a fully read block
        // would be lost.
        while (!(file->lineValid && file->line[0] == ':')) {
            if (!file->lineValid || file->line[0] == '[') return -1;
            boHlvNextLine(file);
        }
        int kind = iHlvKindFromLetter(file->line[1]);
        if (kind != layer->kind) {
            boHlvNextLine(file);
            continue;
        }
        *id = iHlvToInt(file->line + 2);
        file->objectLine = iTextRdLineNo(file->input);
        // These fields belong to the file, and the keys that set them are optional. Without the
        // reset a rotation, height or guid would carry over from the object before.
        vHlvLayerClearValues(layer);
        file->guid[0] = '\0';
        file->escaped = 0;
        file->noGeometry = 0;
        file->errorText[0] = '\0';
        if (boHlvValueTextReserve(file, 2048)) file->valueText[0] = '\0';
        file->hasHeight = 0;
        file->is3d = 0;
        file->rotation = 0;
        file->align = 0;
        file->label[0] = '\0';
        file->pointCount = 0;
        file->triangleCount = 0;
        file->offset[0] = file->offset[1] = 0;
        file->offsetBad = 0;
        file->offsetForm = 0;
        int r = iReadObjectKeys(file, kind);
        if (r < 0) return -1;
        // The object ended without geometry and the next header is already in file->line, so the
        // loop starts over on it without reading a line.
        if (r == 0) continue;
        // Done after the last key line, because _ESCAPED may follow the label or guid it applies
        // to. The field values are left to vAssignValues, which must still tell an escaped ";"
        // from a separator.
        if (file->escaped) {
            vHlvUnescapeInPlace(file->label);
            vHlvUnescapeInPlace(file->guid);
        }
        vAssignValues(file, layer);
        file->pendingKind = kind;
        return kind;
    }
}

// Words of a coordinate line end at a blank, a control character or a byte of 128 or
// more.
bool isWordChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return u > 32 && u < 128;
}

// Returns the place just behind the word found; an empty word means the end of the line. As p is
// passed by value, a caller can look ahead and keep its old place when the word is not the one it
// wants.
const char *pNextWord(const char *p, std::string &word) {
    while (*p && !isWordChar(*p)) ++p;
    const char *s = p;
    while (isWordChar(*p)) ++p;
    word.assign(s, p - s);
    return p;
}

bool isNumberWord(const std::string &w) {
    double v;
    return boHlvValueNumber(w.c_str(), &v);
}

// Bound on the number of lines a stream can still hold: what a count from the file may
// reserve, so that a hostile count never allocates more than the file could fill.
int iLineBound(HlvAsciiFile *file) {
    int64_t size = lTextRdSize(file->input);
    // A line with content takes at least two bytes, a character and its line end, so a stream of
    // 100 bytes gives a bound of 51.
    int64_t bound = size > 0 ? size / 2 + 1 : 1;
    return static_cast<int>(std::min<int64_t>(bound, kHv2grMaxNetTriangles));
}

// "/" opens the next block, ":" the next object and "[" the next section. The line is only looked
// at, so it is still there for the loop that handles it.
int boBlockEnd(const HlvAsciiFile *file) {
    char c = file->line[0];
    return c == '/' || c == ':' || c == '[';
}

// Points, triangles and point-attribute blocks of the current net or cloud.
int boReadNetBody(HlvAsciiFile *file, TrNet *net) {
    if (file->guid[0]) vTrNetSetGuid(net, file->guid);
    // The guid is set before this return, so a net without points still gets its own.
    if (file->noGeometry) return 1;
    if (file->offsetBad) {
        vHlvSetError(file, "_OFFSET_NE is no pair of numbers");
        return 0;
    }
    if (file->pointCount < 0) {
        vHlvSetError(file, "_#POINTS %d is no point count", file->pointCount);
        return 0;
    }
    if (file->triangleCount < 0) {
        vHlvSetError(file, "_#TRIANGLES %d is no triangle count", file->triangleCount);
        return 0;
    }
    const int bound = iLineBound(file);
    if (file->offsetForm) {
        // The count from the file is only a hint for the reserve: 1000000 points announced in 100
        // bytes reserve 51. It is compared with what was really read after the loop.
        if (file->pointCount > 0) vTrNetExpandPointArray(net, std::min(file->pointCount, bound));
        // An offset below 1e-5 on both axes is not handed to the net, but it is still added to the
        // points below.
        if (std::fabs(file->offset[0]) >= 1e-5 || std::fabs(file->offset[1]) >= 1e-5)
            vTrNetSetCompressedSizeAndOffset(net, file->offset);
    }
    for (;;) {
        if (!boHlvNextLine(file)) {
            vHlvSetError(file, "the file ends inside the points");
            return 0;
        }
        if (boBlockEnd(file)) break;
        if (file->line[0] == '\0') continue;
        const char *p = file->line;
        int count = iTrNetGetPointCount(net);
        // Points without an index are appended at the current count; the other form replaces this
        // with the number at the start of the line.
        int index = count;
        if (!file->offsetForm) {
            const char *e;
            index = iNumParseInt(p, &e);
            if (e == p) {
                vHlvSetError(file, "point line without index");
                return 0;
            }
            p = e;
            if (*p == ':') ++p;
            if (index == 0 && file->pointCount > 0)
                vTrNetExpandPointArray(net, std::min(file->pointCount, bound));
            // An index equal to the count appends and a smaller one addresses a point already
            // held, but a larger one would leave a gap. With 5 points held, 5 is accepted and 6 is
            // refused.
            if (index < 0 || index > count) {
                vHlvSetError(file, "point index %d, but the net holds %d points", index, count);
                return 0;
            }
        }
        Point3d xyz;
        // A line with a NUL byte is refused even when the part before it reads as three numbers,
        // since what follows the NUL is invisible to string functions.
        if (file->lineHasNul || !boHlvTakeNumber(p, xyz.x) || !boHlvTakeNumber(p, xyz.y) ||
            !boHlvTakeNumber(p, xyz.z)) {
            vHlvSetError(file, "point %d \"%s\" is no three numbers", index, strHlvShown(file->line).c_str());
            return 0;
        }
        if (file->offsetForm) {
            xyz.x += file->offset[0];
            xyz.y += file->offset[1];
        }
        vTrNetSetP(net, index, &xyz);
        // The net's own count shows whether the point arrived. Going on without it would shift the
        // later points of the form without an index, and triangles would name the wrong ones.
        if (iTrNetGetPointCount(net) < index + 1) {
            vHlvSetError(file, "point %d could not be stored", index);
            return 0;
        }
    }
    int points = iTrNetGetPointCount(net);
    // A count of 0 is not compared: the points are then taken as they came.
    if (file->pointCount > 0 && points != file->pointCount) {
        vHlvSetError(file, "_#POINTS says %d, the net holds %d points", file->pointCount, points);
        return 0;
    }
    // Each pass handles one block, and its inner loop stops at the line that opens the next, so no
    // line is read here. A ":" or "[" ends the net. Triangles are checked against the points
    // already read, which is why the point block has to come first.
    while (file->lineValid && file->line[0] == '/') {
        char key[64];
        const char *value;
        vHlvSplitKey(file->line, key, sizeof key, &value);
        if (strcmp(key, "/PATTRIBS") == 0) {
            // A name the net does not know gives a negative type. Its lines are still read, to
            // reach the next block, but nothing is stored.
            int type = iTrNetGetPointAttribTypeFromName(value);
            if (type >= 0) vTrNetSetUsePointAttrib(net, type);
            // The index runs on across lines: "7 8" followed by "9" sets the values of points 0, 1
            // and 2. A line is left at the first text that is no integer.
            int index = 0;
            for (;;) {
                if (!boHlvNextLine(file)) {
                    vHlvSetError(file, "the file ends inside the point attributes");
                    return 0;
                }
                if (boBlockEnd(file)) break;
                if (type < 0) continue;
                const char *p = file->line;
                for (;;) {
                    const char *e;
                    int v = iNumParseInt(p, &e);
                    if (e == p) break;
                    p = e;
                    if (!boTrNetSetPointAttribInt(net, index, v, type)) {
                        vHlvSetError(file, "%s value for point %d, but the net holds %d points",
                                     value, index, points);
                        return 0;
                    }
                    ++index;
                }
            }
        } else if (strcmp(key, "/TRIANGLES2") == 0 || strcmp(key, "/TRIANGLES") == 0) {
            // key[10] is the character behind "/TRIANGLES". The plain key has lines with a
            // triangle index and optional neighbours, the one with "2" has lines of three corners.
            const bool indexed = key[10] == '\0';
            if (file->triangleCount > 0)
                vTrNetExpandTringleArray(net, std::min(file->triangleCount, bound));
            int read = 0;
            // A neighbour may be a triangle that comes later in the block, so the highest one is
            // kept and compared with the count at the end. The value -1 is accepted and names no
            // triangle.
            int maxNeighbour = -1;
            for (;;) {
                if (!boHlvNextLine(file)) {
                    vHlvSetError(file, "the file ends inside the triangles");
                    return 0;
                }
                if (boBlockEnd(file)) break;
                if (file->line[0] == '\0') continue;
                const char *p = file->line;
                const char *e;
                int count = iTrNetGetTriangleCount(net);
                int t = count;
                if (indexed) {
                    t = iNumParseInt(p, &e);
                    if (e == p || t < 0 || t > count) {
                        vHlvSetError(file, "triangle index out of order (the net holds %d triangles)",
                                     count);
                        return 0;
                    }
                    p = e;
                    if (*p == ':') ++p;
                }
                int corner[3];
                for (int &k : corner) {
                    k = iNumParseInt(p, &e);
                    if (e == p) {
                        vHlvSetError(file, "triangle %d needs three corners", t);
                        return 0;
                    }
                    p = e;
                }
                // Checked before the triangle is stored, so that the net never receives a corner
                // without a point. With 4 points the valid corners are 0 to 3.
                for (int k : corner) {
                    if (k < 0 || k >= points) {
                        vHlvSetError(file, "triangle %d names point %d, but the net holds %d points",
                                     t, k, points);
                        return 0;
                    }
                }
                vTrNetSetTriangle(net, t, corner[0], corner[1], corner[2]);
                ++read;
                // Neighbours are optional and stand in parentheses, as in "0: 0 1 2 (1 -1 -1)".
                // Without the "(" none are set for this triangle.
                if (indexed) {
                    while (*p == ' ') ++p;
                    if (*p == '(') {
                        ++p;
                        int n[3];
                        for (int &k : n) {
                            k = iNumParseInt(p, &e);
                            p = e;
                            if (k < -1 || k >= kHv2grMaxNetTriangles) {
                                vHlvSetError(file, "triangle %d has the neighbour %d", t, k);
                                return 0;
                            }
                            maxNeighbour = std::max(maxNeighbour, k);
                        }
                        boTrNetSetTriangleNeighbours(net, t, n[0], n[1], n[2]);
                    }
                }
            }
            int triangles = iTrNetGetTriangleCount(net);
            if (file->triangleCount > 0 && triangles != file->triangleCount) {
                vHlvSetError(file, "_#TRIANGLES says %d, the net holds %d triangles",
                             file->triangleCount, triangles);
                return 0;
            }
            if (maxNeighbour >= triangles) {
                vHlvSetError(file, "neighbour %d, but the net holds %d triangles", maxNeighbour,
                             triangles);
                return 0;
            }
            // Lines of bare corners bring no neighbours, so these are computed once the triangles
            // are complete and their count has been confirmed.
            if (!indexed && read > 0 && file->offsetForm) vTrNetCalcNeighbours(net);
        } else {
            // A block with another key is passed over up to the next "/", ":" or "[".
            for (;;) {
                if (!boHlvNextLine(file)) {
                    vHlvSetError(file, "the file ends inside a block of the net");
                    return 0;
                }
                if (boBlockEnd(file)) break;
            }
        }
    }
    if (!file->lineValid) {
        vHlvSetError(file, "the file ends inside the net");
        return 0;
    }
    return 1;
}

int boTakePending(HlvAsciiFile *file, int kind) {
    // The kind is cleared as it is taken, so an object can be read once and a second call gets 0.
    // A call for the wrong kind changes nothing and leaves the object pending for the right one.
    if (!file || file->pendingKind != kind) return 0;
    file->pendingKind = -1;
    return 1;
}

}  // namespace

// ---- Shared with the old dialect ----------------------------------------------------

int iHlvReadCoordLines(HlvAsciiFile *file, LiLine *line, HlvReadElmCallback callback) {
    // What the words behind a vertex ask of the element that starts there. The element needs its
    // end point, so the action waits until the next vertex has been added; on the last vertex it
    // has no effect.
    enum { kNone, kArc2p, kClot, kInvis };
    int vertices = 0;
    LiElm *prev = nullptr;
    int prevAction = kNone;
    double radius = 0;
    int large = 0;
    double clot[3] = {0, 0, 0};
    LiElm *arc3Start = nullptr;
    int arc3Countdown = 0;
    std::string word;
    while (boHlvNextLine(file)) {
        char c = file->line[0];
        if (c == ':' || c == '[') break;
        const char *p = file->line;
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p && !file->lineHasNul) continue;  // an empty line holds nothing
        // Every other line of the block is a vertex: x and y (and z for a 3D object)
        // as numbers, or the line is left out and said.
        Point3d xyz{0, 0, 0};
        if (file->lineHasNul || !boHlvTakeNumber(p, xyz.x) || !boHlvTakeNumber(p, xyz.y)) {
            vHlvLoss(file, kHlvLossVertex, "\"%s\" is no vertex", strHlvShown(file->line).c_str());
            continue;
        }
        if (file->is3d && !boHlvTakeNumber(p, xyz.z)) {
            // x and y were good, so the vertex stays and is marked as having no height. Dropping
            // it would change the shape of the line.
            xyz.z = kHv2grNoHeight;
            vHlvLoss(file, kHlvLossHeight, "the height of \"%s\" is no number", strHlvShown(file->line).c_str());
        }
        LiElm *elm = LiLineAddP(line, nullptr, &xyz);
        if (!elm) continue;
        ++vertices;
        if (prev) {
            if (prevAction == kArc2p) boLiElmSet2pArc(line, prev, radius, large);
            if (prevAction == kClot) boLiElmSetClotoide(line, prev, clot[0], clot[1], clot[2]);
            if (prevAction == kInvis) boLiElmSetType(line, prev, kLiElmPartEnd);
        }
        // Counts the vertices really added: a3p on vertex 0 sets 2, vertex 1 brings it to 1 and
        // vertex 2 to 0, when the three points of the arc exist. Lines left out as no vertex do
        // not count.
        if (arc3Start && --arc3Countdown == 0) {
            boLiElmSet3pArc(line, arc3Start);
            arc3Start = nullptr;
        }
        prev = elm;
        prevAction = kNone;
        for (;;) {
            // In an object that is not 3D a third number on the line arrives here as a word,
            // matches nothing and is passed over.
            p = pNextWord(p, word);
            if (word.empty()) break;
            if (word == "a2p") {
                prevAction = kArc2p;
                radius = 0;
                large = 0;
                std::string next;
                // q looks ahead, and p follows only when the word was used. "a2p 25 1" gives
                // radius 25 with large set; in "a2p 25 invis" the last word is left for the outer
                // loop, where it replaces the arc, as one action is kept per vertex.
                const char *q = pNextWord(p, next);
                if (isNumberWord(next)) {
                    boHlvValueNumber(next.c_str(), &radius);
                    p = q;
                    q = pNextWord(p, next);
                    if (next == "1") {
                        large = 1;
                        p = q;
                    }
                }
            } else if (word == "a3p") {
                arc3Start = elm;
                arc3Countdown = 2;
            } else if (word == "clot") {
                prevAction = kClot;
                // Up to three numbers, with 0 for those missing: "clot 100 200" gives 100, 200 and
                // 0. A word that is no number stays unread for the outer loop.
                for (double &v : clot) {
                    v = 0;
                    std::string next;
                    const char *q = pNextWord(p, next);
                    if (!isNumberWord(next)) continue;
                    boHlvValueNumber(next.c_str(), &v);
                    p = q;
                }
            } else if (word == "invis") {
                prevAction = kInvis;
            } else if (word.compare(0, 7, "elmdata") == 0) {
                // The "(" can be part of the word itself, so the search starts at the word's first
                // character. The callback gets the text behind it, and the rest of the line is not
                // searched for further words.
                const char *open = strchr(p - word.size(), '(');
                if (callback && open) {
                    char *out = nullptr;
                    callback(line, elm, open + 1, &out);
                }
                break;
            }
        }
    }
    // The header that ended the block is still in file->line, where iNewNextObject picks it up.
    // Callers take a count below 1 as failure.
    return vertices;
}

int boHlvNewReadHeadAndIndex(HlvAsciiFile *file) {
    std::string text;
    HlvAsciiLayer *layer = nullptr;
    char key[kHlvKeyNameSize];
    const char *value;
    while (boReadLongLine(file, text)) {
        const char *line = text.c_str();
        if (line[0] == '[') {
            // An index entry has a kind letter and "_" behind the bracket, as in "[P_name]". The
            // first bracket line of another form, such as "[+P_name]", ends the head and is kept
            // in file->line so that it is not lost.
            int kind = (text.size() >= 3 && line[2] == '_') ? iHlvKindFromLetter(line[1]) : -1;
            if (kind < 0) {
                sStrCopyN(file->line, line, kHlvLineSize);
                file->lineValid = 1;
                return 1;
            }
            // The name runs from the fourth character to the first "]", or to the end of the line
            // when there is none.
            std::string name = text.substr(3, text.find(']', 3) == std::string::npos
                                                  ? std::string::npos
                                                  : text.find(']', 3) - 3);
            layer = pHlvAsciiFileAddLayer(file, name.c_str(), kind);
            if (!layer) return 0;
            continue;
        }
        if (!isKeyStart(line[0])) continue;
        vHlvSplitKey(line, key, sizeof key, &value);
        // Keys before the first index entry describe the file, those after it the layer added
        // last.
        if (!layer) {
            if (strcmp(key, "_EXTENT") == 0)
                vScanExtent(value, &file->extent);
            else if (strcmp(key, "_INDEX") == 0)
                continue;
            else if (strcmp(key, "_VERSION") == 0)
                file->version = iHlvToInt(value);
            else if (strcmp(key, "_FILETYPE") == 0)
                sStrCopyN(file->fileType, value, sizeof file->fileType);
            else
                vHlvAsciiFileSetHeadValue(file, nullptr, key, value);
        } else if (strcmp(key, "_EXTENT") == 0) {
            vScanExtent(value, &layer->extent);
        } else if (strcmp(key, "_FIELDNAMES") == 0) {
            // Split at every ";": an empty name between two counts, the last ";" only
            // closes the last name.
            const char *p = value;
            while (*p) {
                const char *semi = strchr(p, ';');
                std::string name = semi ? std::string(p, semi - p) : std::string(p);
                // Names and values are matched by position, so the list ends at the first name
                // that cannot be added; leaving out just that one would shift the values of those
                // behind it.
                if (!pHlvReadAppendField(file, layer, name.c_str(), kHlvMaxLayerFields)) break;
                if (!semi) break;
                p = semi + 1;
            }
        } else {
            vHlvAsciiFileSetHeadValue(file, layer, key, value);
        }
    }
    // The input ended within the head or index. The layers read so far stand, and lineValid 0 says
    // that no line is waiting.
    file->lineValid = 0;
    file->line[0] = '\0';
    return 1;
}

int boHlvGotoStart(HlvAsciiFile *file, HlvAsciiLayer *layer) {
    if (!boHlvGotoLayerLine(file, layer, layer->startLine)) return 0;
    // The result is not passed on: a section with nothing behind it still counts as reached, and
    // callers notice the missing line by lineValid.
    boHlvNextLine(file);
    return 1;
}

// The section lines of the file by their text up to the first "]" ("[+P_name]"): the
// line numbers of each, in file order, and how many of them layers took.
struct HlvSectionIndex {
    struct Lines {
        std::vector<int> numbers;
        size_t taken = 0;
    };
    std::unordered_map<std::string, Lines> byKey;
};

void vHlvFreeSections(HlvAsciiFile *file) {
    delete file->sections;
    // With the pointer cleared, the next iHlvClaimSection scans the file again and starts with no
    // section taken.
    file->sections = nullptr;
}

int iHlvClaimSection(HlvAsciiFile *file, HlvAsciiLayer *layer) {
    if (!file->sections) {
        // One pass over the file from its start with the head's reader, which the
        // layers do not use; what follows the end line is not read.
        file->sections = new (std::nothrow) HlvSectionIndex;
        TextReader *r = file->headInput;
        if (!file->sections || !r) return 0;
        vTextRdRewind(r);
        char buffer[kHlvLayerNameSize + 8];
        std::string_view line;
        while (boTextRdViewLine(r, buffer, sizeof buffer, &line)) {
            if (line.size() < 2 || line[0] != '[') continue;
            if (line.size() >= 5 && iStrNCmpNoCase(line.data(), "[END]", 5) == 0) break;
            // The "+" sets a section line apart from the index entries of the head, which name the
            // same layers and must not be claimed.
            if (line[1] != '+') continue;
            const size_t close = line.find(']');
            if (close == std::string_view::npos) continue;
            // The key keeps both brackets, in the form built below for the lookup; text behind the
            // "]" does not matter. The line number comes from headInput but later positions the
            // layer's input, so both must count lines alike.
            file->sections->byKey[std::string(line.substr(0, close + 1))].numbers.push_back(iTextRdLineNo(r));
        }
    }
    char key[kHlvLayerNameSize + 8];
    sStrPrintfN(key, sizeof key, "[+%c_%s]", cHlvLetterFromKind(layer->kind), layer->name);
    const auto it = file->sections->byKey.find(key);
    if (it == file->sections->byKey.end() || it->second.taken >= it->second.numbers.size()) return 0;
    return it->second.numbers[it->second.taken++];
}

// ---- Reading objects ----------------------------------------------------------------

int iHlvAsciiFileNextObject(HlvAsciiFile *file, HlvAsciiLayer *layer, int32_t *id) {
    int32_t dummy;
    if (!id) id = &dummy;
    *id = 0;
    if (!file || !layer || !file->input) return -1;
    // The attribute walk and the pending kind belong to the object before. They are dropped first,
    // so a call that finds no object leaves nothing to read.
    file->attrCursor = nullptr;
    file->attrIndex = 0;
    file->asPolygon = 0;
    file->pendingKind = -1;
    if (file->oldDialect) return iHlvOldNextObject(file, layer, id);
    return iNewNextObject(file, layer, id);
}

int boHlvAsciiFileNextAttr(HlvAsciiFile *file, HlvAsciiLayer *layer, char *name,
                           int nameSize, char *value, int valueSize) {
    if (!file || !layer) return 0;
    // New dialect: only the leading fields that got values can hold one.
    const int limit = file->oldDialect ? layer->fieldCount : layer->valuedFields;
    // Goes on behind the field returned last and skips empty values: with "a;;c" the calls give
    // the first field, the third, and then 0. The cursor does not move at the end, so further
    // calls also give 0 until the next object resets it.
    HlvAsciiField *f = file->attrCursor ? file->attrCursor->next : layer->fields;
    int index = file->attrCursor ? file->attrIndex + 1 : 0;
    while (f && index < limit && (!f->value || !f->value[0])) {
        f = f->next;
        ++index;
    }
    if (!f || index >= limit) return 0;
    sStrCopyN(name, f->name, nameSize);
    sStrCopyN(value, f->value, valueSize);
    file->attrCursor = f;
    file->attrIndex = index;
    return 1;
}

int boHlvAsciiFileIs3d(const HlvAsciiFile *file) {
    return file ? file->is3d : 0;
}

int boHlvAsciiFileReadLine(HlvAsciiFile *file, HlvAsciiLayer *layer, LiLine *line) {
    if (file) file->readElmCallback = nullptr;
    return boHlvAsciiFileReadLineElmData(file, layer, line, nullptr);
}

int boHlvAsciiFileReadLineElmData(HlvAsciiFile *file, HlvAsciiLayer *layer, LiLine *line,
                                  HlvReadElmCallback callback) {
    if (!file || !layer || !line) return 0;
    file->readElmCallback = callback;
    if (file->oldDialect) return boHlvOldReadLine(file, layer, line, callback);
    // Taken before the block is read, so an object whose vertices fail is used up. The polygon
    // flag and height are set before the vertices and may remain on a line for which 0 is
    // returned.
    if (!boTakePending(file, kHv2grKindLine)) return 0;
    if (file->asPolygon) vLiLineSetAsPolygon(line, 1);
    if (file->hasHeight) vLiLineSetHeight(line, file->height);
    if (iHlvReadCoordLines(file, line, callback) < 1) return 0;
    if (file->guid[0]) vLiLineSetGuid(line, file->guid);
    return 1;
}

int boHlvAsciiFileReadPolygon(HlvAsciiFile *file, HlvAsciiLayer *layer, YgPolygon *polygon) {
    if (!file || !layer || !polygon) return 0;
    if (file->oldDialect) return boHlvOldReadLine(file, layer, polygon, file->readElmCallback);
    if (!boTakePending(file, kHv2grKindPolygon)) return 0;
    if (file->hasHeight) vYgPolygonSetHeight(polygon, file->height);
    // The polygon goes through the same vertex reader as a line. There is no callback parameter
    // here: the one used is held in the file, where the line calls store theirs.
    if (iHlvReadCoordLines(file, polygon, file->readElmCallback) < 1) return 0;
    if (file->guid[0]) vYgPolygonSetGuid(polygon, file->guid);
    return 1;
}

int boHlvAsciiFileReadPoint(HlvAsciiFile *file, HlvAsciiLayer *layer, PoPoint *point) {
    if (!file || !layer || !point) return 0;
    if (file->oldDialect) return boHlvOldReadPoint(file, layer, point);
    if (!boTakePending(file, kHv2grKindPoint)) return 0;
    // No line is read here; iReadObjectKeys already took the position, because a point is ready
    // only once its coordinate line has been understood.
    vPoPointSetP(point, &file->pendingXyz);
    vPoPointSetRotation(point, file->rotation);
    if (file->guid[0]) vPoPointSetGuid(point, file->guid);
    return 1;
}

int boHlvAsciiFileReadText(HlvAsciiFile *file, HlvAsciiLayer *layer, TeText *text) {
    if (!file || !layer || !text) return 0;
    if (file->oldDialect) return boHlvOldReadText(file, layer, text);
    // The label is tested before the object is taken, so a text with an empty label returns 0 and
    // stays pending.
    if (file->pendingKind != kHv2grKindText || !file->label[0]) return 0;
    file->pendingKind = -1;
    vTeTextSetLabel(text, file->label);
    vTeTextSetAlign(text, file->align);
    vTeTextSetP(text, &file->pendingXyz);
    vTeTextSetRotation(text, file->rotation);
    if (file->guid[0]) vTeTextSetGuid(text, file->guid);
    return 1;
}

int boHlvAsciiFileReadTrNet(HlvAsciiFile *file, HlvAsciiLayer *layer, TrNet *net) {
    if (!file || !layer || !net || file->oldDialect) return 0;
    if (!boTakePending(file, kHv2grKindNet)) return 0;
    return boReadNetBody(file, net);
}

int boHlvAsciiFileReadPtCloud(HlvAsciiFile *file, HlvAsciiLayer *layer, PtCloud *cloud) {
    if (!file || !layer || !cloud || file->oldDialect) return 0;
    if (!boTakePending(file, kHv2grKindCloud)) return 0;
    // A cloud has the same body as a net, so it is read into a temporary net and converted. The
    // net is deleted on success and failure alike, and the cloud is not touched when the body is
    // refused.
    TrNet *net = TrNetCreate(0);
    if (!net) return 0;
    int ok = boReadNetBody(file, net);
    if (ok) vTrNetConvertToPointCloud(cloud, net);
    vTrNetDelete(net);
    return ok;
}

int boHlvAsciiFileNextRawLine(HlvAsciiFile *file, HlvAsciiLayer *layer, const char **text,
                              int *length) {
    if (length) *length = 0;
    if (text) *text = "";
    if (!file || !layer || !file->input || layer->kind != kHlvKindOther) return 0;
    const char *t = "";
    int ok;
    if (file->oldDialect) {
        ok = boHlvOldNextRawLine(file, layer, &t);
    } else {
        // The first call moves to the section, claiming one if the layer has none yet; later calls
        // just read the next line. A "[" or the end of input ends the raw lines.
        if (!layer->rawStarted) {
            layer->rawStarted = 1;
            if (layer->startLine) {
                ok = boHlvGotoStart(file, layer);
            } else {
                ok = boFindSection(file, layer);
            }
        } else {
            ok = boHlvNextLine(file);
        }
        ok = ok && file->lineValid && file->line[0] != '[';
        t = file->line;
    }
    if (!ok) return 0;
    // In the new dialect this points at file->line, so the text holds only until the next line is
    // read; a caller that needs it longer must copy it.
    if (text) *text = t;
    return 1;
}

int boHlvAsciiFileReadObjectAttrs(HlvAsciiFile *file, HlvAsciiLayer *layer, int32_t id) {
    if (!file || !layer || !file->input || id == 0) return 0;
    // The search starts from the top of the layer, so it gives up the position of a running pass
    // over its objects. A new-dialect layer without a startLine needs no move, since the first
    // next-object call finds its section.
    if (file->oldDialect)
        layer->currentLine = 0;
    else if (layer->startLine && !boHlvGotoStart(file, layer))
        return 0;
    int32_t got;
    // Tries the objects in file order, so the first of several with the same id is found. It is
    // left as the current object: its attributes can be walked and its geometry read, and the
    // next-object call continues behind it.
    while (iHlvAsciiFileNextObject(file, layer, &got) >= 0)
        if (got == id) return 1;
    return 0;
}
