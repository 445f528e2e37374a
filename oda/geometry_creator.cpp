// The geometry creator: the one place where the import creates and fills host objects.
#include <algorithm>
#include <cmath>

#include "base/codepage.h"
#include "oda/oda.h"
#include "platform/hv2gr/vi.h"

namespace {
// Creates the host lines, points, texts, polygons and nets, fills them, and later filters, labels,
// submits or deletes them. A create method sets the current pointer and kind and records the
// object in groupObjects; the add methods then write to the object that kind selects. When an
// entity is finished, its attributes decide through the filter what stays, and submitObjects hands
// the rest to the callback. endGroup then drops the pointers so that the next entity starts fresh
// objects. With wholeGroup set, filter and attributes reach the group's recorded objects,
// otherwise just the first current one.
constexpr double kSameTol = 0.00001;
}  // namespace

// These numbers are the object kinds used throughout, in kind, in groupObjects and in the filter.
// A null target means that the kind is not wanted, and an unknown number is refused.
bool HlvGeometryCreator::hasTarget(int k) const {
    if (!targets) return false;
    switch (k) {
    case 0: return targets->lines != nullptr;
    case 1: return targets->points != nullptr;
    case 2: return targets->texts != nullptr;
    case 3: return targets->polygons != nullptr;
    case 4: return targets->nets != nullptr;
    }
    return false;
}

bool HlvGeometryCreator::createPoint(const Point3d &p) {
    if (!hasTarget(1)) return false;
    currentPoint = PoPointsCreatePoint(targets->points, 0, 0.0, 0.0, 0.0, "", "");
    if (!currentPoint) return false;
    // In flat mode the height is dropped and the 2D setter is used, so the point carries no Z.
    if (flat) {
        const Point2d xy{p.x, p.y};
        vPoPointSetP2d(currentPoint, &xy);
    } else {
        vPoPointSetP(currentPoint, &p);
    }
    kind = 1;
    groupObjects.emplace_back(1, currentPoint);
    return true;
}

// On failure kind and groupObjects stay as they were, so a caller must test the result before
// adding vertices.
bool HlvGeometryCreator::createLine() {
    if (!hasTarget(0)) return false;
    currentLine = flat ? LiLinesCreate2dLine(targets->lines, 0, "") : LiLinesCreate3dLine(targets->lines, 0, "");
    if (!currentLine) return false;
    kind = 0;
    groupObjects.emplace_back(0, currentLine);
    return true;
}

bool HlvGeometryCreator::createPolygon() {
    if (!hasTarget(3)) return false;
    currentPolygon = flat ? YgPolygonsCreate2dLine(targets->polygons, 0, "") : YgPolygonsCreate3dLine(targets->polygons, 0, "");
    if (!currentPolygon) return false;
    kind = 3;
    groupObjects.emplace_back(3, currentPolygon);
    return true;
}

bool HlvGeometryCreator::createText() {
    if (!hasTarget(2)) return false;
    currentText = TeTextsCreateText(targets->texts, 0, 0.0, 0.0, "", "");
    if (!currentText) return false;
    kind = 2;
    groupObjects.emplace_back(2, currentText);
    return true;
}

void HlvGeometryCreator::setTextPosition(const Point3d &p) {
    if (!currentText) return;
    if (flat) {
        const Point2d xy{p.x, p.y};
        vTeTextSetP2d(currentText, &xy);
    } else {
        vTeTextSetP(currentText, &p);
    }
}

bool HlvGeometryCreator::createTriangleNet(int pointCapacity, int triangleCapacity) {
    if (!hasTarget(4)) return false;
    // addTriangle uses this count as the index of the next triangle, so a new net has to start at
    // 0.
    triangleCount = 0;
    currentNet = TrNetsCreateNet(targets->nets, 0, "");
    if (!currentNet) return false;
    // The capacities are only a start: a later shell on the same net enlarges both arrays from the
    // dumper.
    boTrNetExpandPointArray(currentNet, pointCapacity);
    boTrNetExpandTringleArray(currentNet, triangleCapacity);
    kind = 4;
    groupObjects.emplace_back(4, currentNet);
    return true;
}

// A polygon is returned as a line, so the same vertex, arc and circle calls serve both. For
// points, texts and nets the result is null and the add methods do nothing.
LiLine *HlvGeometryCreator::appendTarget() const {
    if (kind == 0 && hasTarget(0)) return currentLine;
    if (kind == 3 && hasTarget(3)) return currentPolygon;
    return nullptr;
}

bool HlvGeometryCreator::isSameAsLastPoint(LiLine *object, LiElm *element, const Point3d &p) const {
    // Without an element the host gives the origin, so an object's first vertex at
    // the origin counts as "not the same" only through the caller's check below.
    Point3d q{0, 0, 0};
    if (element) vLiElmGetP(object, element, &q);
    // The test goes axis by axis in scaled units: points 0.000009 apart on all three axes count as
    // the same, though their distance is about 0.0000156.
    return std::fabs(q.x - p.x) < kSameTol && std::fabs(q.y - p.y) < kSameTol && std::fabs(q.z - p.z) < kSameTol;
}

void HlvGeometryCreator::addPoint(const Point3d &p, bool newPart) {
    LiLine *obj = appendTarget();
    if (!obj) return;
    LiElm *last = LiElmGetLast(obj);
    // A first vertex is always kept, at the origin too.
    if (last && isSameAsLastPoint(obj, last, p)) return;
    if (newPart && last)
        LiLineAddPInvisible(obj, nullptr, &p);
    else
        LiLineAddP(obj, nullptr, &p);
}

void HlvGeometryCreator::addPoints(int count, const OdGePoint3d *vertices, bool newPart) {
    const double f = unitFactor();
    LiLine *obj = appendTarget();
    // Taken before the loop, because afterwards an object that was empty can no longer be told
    // from one that had vertices.
    LiElm *before = obj ? LiElmGetLast(obj) : nullptr;
    for (int i = 0; i < count; ++i) {
        Point3d p{vertices[i].x * f, vertices[i].y * f, vertices[i].z * f};
        addPoint(p, newPart && i == 0);
    }
    // A line of length 0 that starts a new line keeps both its vertices: one vertex alone
    // would be no line.
    if (kind == 0 && obj && !before && count >= 2 && LiElmGetFirst(obj) == LiElmGetLast(obj)) {
        // Added directly, since addPoint would drop it again as a repeat. For (1,1),(1,1) the loop
        // keeps one vertex and this line adds the second.
        Point3d p{vertices[count - 1].x * f, vertices[count - 1].y * f, vertices[count - 1].z * f};
        LiLineAddP(obj, nullptr, &p);
    }
}

void HlvGeometryCreator::addArc3P(const Point3d &start, const Point3d &middle, const Point3d &end, bool newPart) {
    LiLine *obj = appendTarget();
    if (!obj) return;
    // The last element is fetched before the arc goes in; afterwards the call would return the arc
    // itself, and the part end would be set on the wrong element.
    LiElm *last = LiElmGetLast(obj);
    // An arc that starts at the last vertex is hung onto that element, so no second vertex is
    // stored at the joint and the part goes on.
    if (newPart && last && isSameAsLastPoint(obj, last, start)) {
        LiLineAddArc3PTo(obj, last, &middle, &end);
        return;
    }
    LiLineAddArc3P(obj, nullptr, &start, &middle, &end);
    // Ends the earlier part at its old last element, so that no segment is drawn from there to the
    // start of the arc.
    if (newPart && last) boLiElmSetType(obj, last, kLiElmPartEnd);
}

void HlvGeometryCreator::addCircle(const Point3d &centre, double radius, bool newPart) {
    LiLine *obj = appendTarget();
    if (!obj) return;
    LiElm *last = LiElmGetLast(obj);
    // A full turn from 0 to 2 pi. Unlike an arc, a circle never joins the last vertex; when it
    // follows other elements it becomes a part of its own.
    LiLineAddArcOrCircleByCentrepoint(obj, nullptr, &centre, radius, 0.0, 2 * kOdPi);
    if (kind == 0) vLiLineSetAsPolygon(obj, 1);
    if (newPart && last) boLiElmSetType(obj, last, kLiElmPartEnd);
}

void HlvGeometryCreator::addTriangle(int a, int b, int c) {
    // A triangle with no net to hold it is dropped.
    if (!hasTarget(4) || !currentNet) return;
    // The corner indices must already count from the start of the net, as the dumper has added its
    // base. The count moves on only after a triangle is stored, so it also tells the dumper how
    // much room is taken.
    vTrNetSetTriangle(currentNet, triangleCount, a, b, c);
    ++triangleCount;
}

void HlvGeometryCreator::closeCurrent() {
    // Inside a group the line is left open, because later primitives of the same entity may still
    // add parts to it. A polygon only loses its doubled points.
    if (kind == 3 && currentPolygon)
        vYsPolygRemoveDoublePoints(currentPolygon);
    else if (kind == 0 && groupLevel == 0 && currentLine)
        vLiLineSetAsPolygon(currentLine, 1);
}

bool HlvGeometryCreator::convertLineToPolygon() {
    // The check does more than ask: when it succeeds the line itself is marked closed, which is
    // why it cannot be repeated as a test elsewhere.
    if (!currentLine || !boLiLineCheckAndSetAsPolygon(currentLine, 1) || !hasTarget(3)) return false;
    YgPolygon *polygon = YgPolygonsCreate3dLine(targets->polygons, 0, "");
    if (!polygon) return false;
    currentPolygon = polygon;
    kind = 3;
    // A negative area means the outline runs the other way round, so it is turned before the parts
    // are sorted for islands. Both steps work on the line, because the polygon is then filled as a
    // copy of it.
    if (dLiLineArea(currentLine, 0) < 0) vLiLineReverse(currentLine);
    iYgPolygonSortPartsForIslands(currentLine, 0);
    if (boLiLineCopy(polygon, currentLine)) {
        // The group's entry is switched to the polygon before the line is deleted. Otherwise the
        // filter and the submit step would later work on a freed line.
        for (auto &[k, o] : groupObjects)
            if (o == currentLine) k = 3, o = polygon;
        vLiLinesDeleteLine(targets->lines, currentLine);
        currentLine = nullptr;
        return true;
    }
    vYgPolygonsDeleteLine(targets->polygons, polygon);
    currentPolygon = nullptr;
    return false;
}

// The order of the tests is the rule for one object per entity: line, polygon, point, text, net.
// An entity with a line and a text is represented by its line. With nothing current the kind is
// -1.
void *HlvGeometryCreator::firstObject(int &objKind) const {
    if (currentLine && hasTarget(0)) return objKind = 0, currentLine;
    if (currentPolygon && hasTarget(3)) return objKind = 3, currentPolygon;
    if (currentPoint && hasTarget(1)) return objKind = 1, currentPoint;
    if (currentText && hasTarget(2)) return objKind = 2, currentText;
    if (currentNet && hasTarget(4)) return objKind = 4, currentNet;
    objKind = -1;
    return nullptr;
}

void HlvGeometryCreator::forget(void *object) {
    groupObjects.erase(std::remove_if(groupObjects.begin(), groupObjects.end(),
                                      [object](const std::pair<int, void *> &o) { return o.second == object; }),
                       groupObjects.end());
}

void HlvGeometryCreator::deleteObject(int k, void *object) {
    // The object leaves the group list before the host frees it, so the list does not keep a
    // dangling pointer.
    forget(object);
    switch (k) {
    case 0: vLiLinesDeleteLine(targets->lines, static_cast<LiLine *>(object)); break;
    case 3: vYgPolygonsDeleteLine(targets->polygons, static_cast<YgPolygon *>(object)); break;
    case 1: vPoPointsDeletePoint(targets->points, static_cast<PoPoint *>(object)); break;
    case 2: vTeTextsDeleteText(targets->texts, static_cast<TeText *>(object)); break;
    case 4: vTrNetsDeleteNet(targets->nets, static_cast<TrNet *>(object)); break;
    }
    // A current pointer to the deleted object has to go too; the dumper then creates a new object
    // instead of appending to freed memory.
    if (object == currentLine) currentLine = nullptr;
    if (object == currentPolygon) currentPolygon = nullptr;
    if (object == currentPoint) currentPoint = nullptr;
    if (object == currentText) currentText = nullptr;
    if (object == currentNet) currentNet = nullptr;
}

bool HlvGeometryCreator::finishObject(const OdaAttrPairs &attributes) {
    if (wholeGroup) {
        // Each object meets the filter as the kind it is.
        const std::vector<std::pair<int, void *>> objects = groupObjects;
        // An empty group counts as kept. Otherwise one accepted object is enough: if the filter
        // refuses the line and takes the text, the line is deleted and the result is true. The
        // loop runs over a copy, because deleteObject erases from groupObjects.
        bool kept = objects.empty();
        for (const auto &[k, o] : objects) {
            if (acceptObject(attributes, k)) {
                kept = true;
                continue;
            }
            deleteObject(k, o);
        }
        return kept;
    }
    int k = -1;
    void *obj = firstObject(k);
    // With no object there is nothing to refuse, so the result is true.
    if (!obj || acceptObject(attributes, k)) return true;
    deleteObject(k, obj);
    return false;
}

void HlvGeometryCreator::setAttribute(const std::string &name, const std::string &value) {
    auto set = [&](int k, void *obj) {
        // Each object gets its own copies, since the translation may rewrite name and value for
        // its kind. Working on the originals would pass one object's translation on to the next.
        std::string n = name, v = value;
        translateAttribute(n, v, k, obj);
        ViFields *fields = nullptr;
        switch (k) {
        case 0: fields = pViLFieldsGet(targets->lines); break;
        case 3: fields = pViYFieldsGet(targets->polygons); break;
        case 1: fields = pViPFieldsGet(targets->points); break;
        case 2: fields = pViTFieldsGet(targets->texts); break;
        case 4: fields = pViNFieldsGet(targets->nets); break;
        }
        boViFieldsSetOrAddFieldByName(fields, obj, n.c_str(), v.c_str());
    };
    if (wholeGroup) {
        for (const auto &[k, o] : groupObjects)
            if (hasTarget(k)) set(k, o);
        return;
    }
    int k = -1;
    void *obj = firstObject(k);
    if (obj) set(k, obj);
}

bool HlvGeometryCreator::submitObjects() {
    // Without a callback nothing is submitted or deleted, and the objects stay in their targets.
    if (!hasSubmitCallback()) return false;
    if (wholeGroup) {
        // A refused object is deleted at once, which shortens groupObjects, so the loop needs its
        // own copy.
        const std::vector<std::pair<int, void *>> objects = groupObjects;
        for (const auto &[k, o] : objects)
            if (!submit(k, o)) deleteObject(k, o);
        return true;
    }
    // Here each current object is submitted, not just the first one as with the attributes.
    if (currentLine && !submit(0, currentLine)) deleteObject(0, currentLine);
    if (currentPolygon && !submit(3, currentPolygon)) deleteObject(3, currentPolygon);
    if (currentPoint && !submit(1, currentPoint)) deleteObject(1, currentPoint);
    if (currentText && !submit(2, currentText)) deleteObject(2, currentText);
    if (currentNet && !submit(4, currentNet)) deleteObject(4, currentNet);
    return true;
}

// Only the pointers are forgotten; the host objects stay in their targets.
void HlvGeometryCreator::endGroup() {
    groupLevel = 0;
    currentLine = nullptr;
    currentPolygon = nullptr;
    currentPoint = nullptr;
    currentText = nullptr;
    currentNet = nullptr;
    groupObjects.clear();
}

std::string HlvGeometryCreator::hostText(const OdString &text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.getLength()));
    size_t lost = 0;
    int diameters = 0;
    for (wchar_t c : text.wide()) {
        // The diameter sign U+2300 is replaced by byte D8, the letter Ø in Windows-1252, and
        // counted apart from lost characters.
        if (c == L'\u2300') {
            out.push_back('\xD8');
            ++diameters;
            continue;
        }
        const unsigned char b = cCpFromUnicode(CodePage::Ansi, static_cast<uint32_t>(c));
        // A question mark that was not one in the source stands for a character the code page
        // lacks. A real question mark is not counted.
        if (b == '?' && c != L'?') ++lost;
        out.push_back(static_cast<char>(b));
    }
    // Only what lands on an object is lost (the collector also runs where a pass made
    // nothing).
    int k = -1;
    if ((lost || diameters) && (!groupObjects.empty() || firstObject(k))) countTextLoss(lost, diameters);
    return out;
}

bool HlvGeometryCreatorFields::acceptObject(const OdaAttrPairs &attributes, int k) {
    // Without a filter everything is kept; with one, any result other than 0 keeps the object.
    if (!fields_->objectFilterCallback) return true;
    return fields_->objectFilterCallback(attributes, k, fields_->objectFilterUser) != 0;
}

bool HlvGeometryCreatorFields::translateAttribute(std::string &name, std::string &value, int k, void *object) {
    // Name and value are passed by reference, so the callback can rewrite both in place. Without a
    // callback they stay as they are.
    if (!fields_->attributeTranslateCallback) return false;
    return fields_->attributeTranslateCallback(name, value, k, object, fields_->attributeTranslateUser) != 0;
}
