// Quadri polygon assembly: surfaces name their boundary lines (and islands) in code-5
// records; a surface whose lines are all read is built at once, any other is deferred
// and completed when the object sequence ends, with the lines it still lacks loaded
// through the name index.
#include <cstdio>
#include <cstring>

#include "formats/survey/quadri/quadri.h"

namespace {

std::string key(const char *name) {
    return std::string(name, kQuadriNameSize);
}

// A 24-byte name for a log line: without its trailing blanks, bytes that are no
// printable text escaped.
std::string shown(const std::string &name) {
    const size_t end = name.find_last_not_of(' ');
    std::string out;
    for (size_t i = 0; end != std::string::npos && i <= end; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return "'" + out + "'";
}

// Appends the referenced lines in order: direction 0 as stored, 1 reversed, 2 as stored
// after a ring break. A reference without a line, or of any other direction, adds
// nothing; the caller says which.
void appendRefs(QuadriReader *r, int32_t objectNumber, YgPolygon *polygon, const std::vector<QuadriRef> &refs) {
    for (const QuadriRef &ref : refs) {
        LiLine *line = ref.boundary->line;
        if (!line) continue;
        switch (ref.direction) {
        case 0:
            boYgPolygonAddElements(polygon, line);
            break;
        case 1:
            boYgPolygonAddElementsReverse(polygon, line);
            break;
        case 2: {
            YgElm *last = YgElmGetLast(polygon);
            boYgPolygonAddElements(polygon, line);
            if (last) boYgElmSetType(polygon, last, kLiElmPartEnd);
            break;
        }
        default:
            vQuadriDamage(r, objectNumber,
                          "the reference to " + shown(ref.boundary->name) + " has the direction " +
                              std::to_string(ref.direction) + " and is passed over");
            break;
        }
    }
}

// A reference that got no line: the ring is closed without that piece.
void noteMissing(QuadriReader *r, int32_t objectNumber, const QuadriRef &ref) {
    vQuadriDamage(r, objectNumber,
                  "its boundary " + shown(ref.boundary->name) + " is not found; the ring is closed without it");
}

// Loads what a name that no read object supplied stands for: a line of type 2 or 3
// into the internal collection or, where allowed, an island.
void loadByName(QuadriReader *r, QuadriBoundary *boundary, int32_t forObject, bool allowIsland) {
    if (boundary->line || boundary->lookedUp) return;
    boundary->lookedUp = true;
    const int32_t number = iQuadriNameLookup(r, boundary->name.data(), forObject);
    QuadriObject o;
    if (number == 0 || !boQuadriReadObject(r, number, o) || o.deleted()) return;
    if (memcmp(o.name, boundary->name.data(), kQuadriNameSize) != 0) return;
    if (o.type == kQuadriTypeLine || o.type == kQuadriTypeLine3) {
        pQuadriInternalLine(r, o, number);
    } else if (o.type == kQuadriTypeIsland && allowIsland && !r->islandIndex.count(boundary->name)) {
        vQuadriAddIsland(r, o, number);
    }
}

}  // namespace

QuadriBoundary *pQuadriRegisterBoundary(QuadriReader *reader, const char *name, LiLine *line) {
    const std::string k = key(name);
    const auto it = reader->boundaryIndex.find(k);
    if (it != reader->boundaryIndex.end()) {
        if (!it->second->line) it->second->line = line;
        return it->second;
    }
    reader->boundaries.push_back(QuadriBoundary{k, line, false});
    QuadriBoundary *b = &reader->boundaries.back();
    reader->boundaryIndex.emplace(k, b);
    return b;
}

int boQuadriReadBoundaryRefs(QuadriReader *reader, const QuadriObject &record, int32_t objectNumber) {
    reader->refs.clear();
    if (record.attrLink <= 0) return 0;
    const bool sound = boQuadriWalkChain(reader, objectNumber, record.attrLink, [&](int32_t link, int32_t, int32_t code) {
        if (code != 5) return kQuadriContinue;
        unsigned char body[28];
        if (!boQuadriLinkFits(reader->gdd, link, 36) ||
            !boQuadriRead(reader, reader->gdd, int64_t{link} * 4 + 8, 28, body)) {
            vQuadriFault(reader, objectNumber, "a boundary reference does not fit the data file");
            return kQuadriStepFault;
        }
        QuadriBoundary *b = pQuadriRegisterBoundary(reader, reinterpret_cast<const char *>(body + 4), nullptr);
        reader->refs.push_back(QuadriRef{b, iQuadriLe32(body)});
        return kQuadriContinue;
    });
    if (!sound) reader->refs.clear();
    return reader->refs.empty() ? 0 : 1;
}

void vQuadriMarkSurface(QuadriReader *reader, const char *name, int seen) {
    const std::string k = key(name);
    const auto it = reader->surfaceIndex.find(k);
    if (it == reader->surfaceIndex.end()) {
        reader->surfaceRefs.push_back(QuadriSurfaceRef{k, seen ? 2 : 1});
        reader->surfaceIndex.emplace(k, &reader->surfaceRefs.back());
    } else if (seen && it->second->mark == 1) {
        it->second->mark = 2;
    }
}

void vQuadriAddIsland(QuadriReader *reader, const QuadriObject &record, int32_t objectNumber) {
    if (!boQuadriReadBoundaryRefs(reader, record, objectNumber)) return;
    YgPolygon *ring = YgPolygonCreate(0, nullptr, 1);
    if (!ring) return;
    reader->islands.push_back(QuadriIsland{reader->refs, ring, key(record.name), objectNumber});
    // The first island of a name is the one found.
    reader->islandIndex.emplace(reader->islands.back().name, &reader->islands.back());
}

LiLine *pQuadriInternalLine(QuadriReader *reader, const QuadriObject &record, int32_t objectNumber) {
    if (!reader->internalLines) reader->internalLines = LiLinesCreate(0, 0);
    LiLine *line = LiLinesCreate3dLine(reader->internalLines, 0, "");
    if (!line) return nullptr;
    if (!boQuadriBuildLine(reader, line, record, objectNumber, false)) {
        vLiLinesDeleteLine(reader->internalLines, line);
        return nullptr;
    }
    // Closed as a delivered line is, so a surface gets the same ring whether the host
    // wants the lines or not.
    boLiLineCheckAndSetAsPolygon(line, 1);
    pQuadriRegisterBoundary(reader, record.name, line);
    return line;
}

int boQuadriFileFillPolygon(QuadriReader *reader, YgPolygon *polygon, int *deferred) {
    if (deferred) *deferred = 0;
    if (!reader || !reader->polygons || !polygon) return 0;
    const int32_t number = reader->objectNumber;
    if (!boQuadriReadBoundaryRefs(reader, reader->object, number)) {
        if (!reader->objectFault) vQuadriDamage(reader, number, "the surface names no boundary and is left out");
        return 0;
    }
    bool complete = reader->lines != nullptr;
    for (const QuadriRef &ref : reader->refs) complete = complete && ref.boundary->line;
    if (!complete) {
        reader->deferred.push_back(QuadriDeferred{reader->refs, polygon, key(reader->object.name), number});
        if (deferred) *deferred = 1;
        return 1;
    }
    appendRefs(reader, number, polygon, reader->refs);
    if (!YgElmGetFirst(polygon)) {
        vQuadriDamage(reader, number, "no boundary of the surface has vertices; it is left out");
        return 0;
    }
    return 1;
}

void vQuadriCompletePolygons(QuadriReader *reader) {
    if (!reader || !reader->polygons) return;
    // The lines and islands the surfaces name and no read object supplied (lines
    // outside the read extent, islands of cells that were not read), then the lines of
    // the islands.
    for (const QuadriDeferred &d : reader->deferred) {
        for (const QuadriRef &ref : d.refs) {
            if (!reader->islandIndex.count(ref.boundary->name)) loadByName(reader, ref.boundary, d.objectNumber, true);
        }
    }
    for (QuadriIsland &island : reader->islands) {
        for (const QuadriRef &ref : island.refs) loadByName(reader, ref.boundary, island.objectNumber, false);
    }
    for (QuadriIsland &island : reader->islands) {
        appendRefs(reader, island.objectNumber, island.ring, island.refs);
        for (const QuadriRef &ref : island.refs) {
            if (!ref.boundary->line) noteMissing(reader, island.objectNumber, ref);
        }
    }

    for (QuadriDeferred &d : reader->deferred) {
        appendRefs(reader, d.objectNumber, d.polygon, d.refs);
        for (const QuadriRef &ref : d.refs) {
            const auto it = reader->islandIndex.find(ref.boundary->name);
            if (it == reader->islandIndex.end()) {
                if (!ref.boundary->line) noteMissing(reader, d.objectNumber, ref);
                continue;
            }
            if (!YgElmGetFirst(it->second->ring)) {
                vQuadriDamage(reader, d.objectNumber,
                              "its island " + shown(ref.boundary->name) + " has no ring and is left out");
                continue;
            }
            YgElm *last = YgElmGetLast(d.polygon);
            boYgPolygonAddElementsReverse(d.polygon, it->second->ring);
            if (last) boYgElmSetType(d.polygon, last, kLiElmPartEnd);
        }
        if (!YgElmGetFirst(d.polygon)) {
            vQuadriDamage(reader, d.objectNumber, "no boundary of the surface was found; it is left out");
            vYgPolygonsDeleteLine(reader->polygons, d.polygon);
            continue;
        }
        if (reader->polygonCallback) reader->polygonCallback(d.polygon, reader->polygonUser);
    }
    reader->deferred.clear();
}
