// "TG_Dgn7IO": a version 7 design file as a drawing database, for the programs that
// read drawings. Levels become layers named by their number, colours true colours,
// style n line type "DGNSTYLEn" (0 "Continuous"), element numbers handles, graphics
// group and weight extended data of application "DGN"; each cell becomes a block with a
// reference at identity.
#include <cmath>
#include <map>
#include <string>

#include "platform/cadkit/oddg.h"

namespace {

// Carries out one conversion. run() prepares the database and hands each top-level element to
// convert(), which picks the entity for it; cell() comes back to convert() for its parts, and the
// entities all pass through add() for their properties and handle. The design database is held by
// reference and the drawing by plain pointer, so both must outlive the object.
class ToDrawing {
public:
    ToDrawing(const OdDgDatabase &dgn, OdDbDatabase *db) : dgn_(dgn), db_(db) {}

    void run() {
        // Looks through all elements before anything is added. Layers, blocks and other new
        // objects then take handles above the highest element number and leave the numbers
        // themselves free: with 120 as the highest, the seed is 121. The sum is made in 64 bits,
        // so the largest 32-bit number does not wrap to 0.
        uint32_t top = 0;
        for (const auto &e : dgn_.activeModel()->elements()) top = std::max(top, highest(e.get()));
        db_->setHandseed(OdDbHandle(OdUInt64{top} + 1));
        db_->setINSUNITS(dgn_.getMasterUnits());
        // The extended data that add() attaches names this application, so it is registered before
        // the first element is converted.
        OdSmartPtr<OdDbRegAppTableRecord> app(new OdRxObjectImpl<OdDbRegAppTableRecord>());
        app->setName(L"DGN");
        db_->addObject(app);
        db_->regAppTable()->add(app.get());
        for (const auto &e : dgn_.activeModel()->elements()) convert(e.get(), db_->modelSpace());
        // What the design file's decoder left out.
        OdDbLoadReport &report = db_->loadReport();
        for (const std::string &why : dgn_.brokenElements) report.skip("DGN element", why);
        if (const int n = dgn_.elementsNotRead; n > 0)
            report.note(std::to_string(n) + (n == 1 ? " element of a kind" : " elements of kinds") +
                        " the kit does not read (cones, B-spline surfaces, 3D surfaces and solids, shared cells, "
                        "multi-lines) " + (n == 1 ? "is" : "are") + " left out");
        // A negative value means that the file was read to its end; 0 and above are byte
        // positions.
        if (dgn_.cutShortAt >= 0)
            report.setCut("the design file ends inside the element at byte " + std::to_string(dgn_.cutShortAt));
    }

private:
    // Components carry numbers too, so the search goes into complex elements at any depth. It
    // expects elements that are not null.
    static uint32_t highest(const OdDgGraphicsElement *e) {
        uint32_t n = e->elementNumber();
        if (auto *c = odCast<const OdDgComplexElement>(e))
            for (const auto &p : c->components) n = std::max(n, highest(p.get()));
        return n;
    }

    // Returns the layer name for the element's level and creates the layer the first time a level
    // is met, so levels without elements get no layer.
    std::wstring layerOf(const OdDgGraphicsElement *e) {
        std::wstring name = std::to_wstring(e->getLevelEntryId());
        if (!db_->layerTable()->getAt(name).openObject()) {
            OdSmartPtr<OdDbLayerTableRecord> rec(new OdRxObjectImpl<OdDbLayerTableRecord>());
            rec->setName(name);
            OdCmColor white;
            // The layer colour is just a fixed start value, since add() sets a colour on each
            // entity itself.
            white.setColorIndex(7);
            rec->setColor(white);
            db_->addObject(rec);
            db_->layerTable()->add(rec.get());
        }
        return name;
    }

    // Adds an entity with the element's properties under the element's number (a later
    // entity of the same element gets a fresh handle).
    void add(const OdDgGraphicsElement *e, const OdDbEntityPtr &entity, OdDbBlockTableRecord *owner) {
        entity->setLayer(layerOf(e));
        OdCmColor colour;
        // An index outside the table leaves the colour as constructed, where
        // OdDgGraphicsElement::getColor would throw, so one odd element does not stop the
        // conversion.
        if (e->getColorIndex() < 256) {
            const uint32_t c = dgn_.colorTable()[e->getColorIndex()];
            // Red is in the low byte of a table entry: 0x007FFF gives red 255, green 127, blue 0.
            colour.setRGB(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        }
        entity->setColor(colour);
        const int32_t style = e->getLineStyleEntryId();
        entity->setLinetype(style == 0 ? OdString(L"Continuous") : OdString(L"DGNSTYLE" + std::to_wstring(style)));
        auto rb = [](int code, const std::wstring &s) {
            OdResBufPtr r = OdResBuf::newRb(code);
            r->setString(OdString(s));
            return r;
        };
        // Extended data is a linked list that opens with the application name under group code
        // 1001; code 1002 holds the braces and 1000 the strings. Graphics group 5 and weight 2
        // read as DGN { GG_5 WEIGHT_2 }.
        OdResBufPtr head = rb(1001, L"DGN");
        OdResBufPtr open = rb(1002, L"{");
        OdResBufPtr gg = rb(1000, L"GG_" + std::to_wstring(e->getGraphicsGroupEntryId()));
        OdResBufPtr weight = rb(1000, L"WEIGHT_" + std::to_wstring(e->getLineWeight()));
        OdResBufPtr close = rb(1002, L"}");
        head->setNext(open), open->setNext(gg), gg->setNext(weight), weight->setNext(close);
        entity->setXData(head);
        const OdUInt64 number = e->elementNumber();
        // Handles must be unique in the drawing, and 0 is no handle at all. A point string
        // numbered 50 with three points gives handle 50 to its first point and fresh handles to
        // the other two.
        const bool fresh = number == 0 || !db_->getOdDbObjectId(OdDbHandle(number)).isNull();
        db_->addObject(OdDbObjectPtr(entity.get()), fresh ? OdDbHandle() : OdDbHandle(number));
        owner->appendEntity(entity.get());
    }

    // Curves are tested before the general multi-vertex case, which they also belong to, because
    // their two steering points at each end must go. Element kinds without points give an empty
    // list.
    static std::vector<OdGePoint3d> points(const OdDgGraphicsElement *e, double deviation) {
        if (auto *curve = odCast<const OdDgCurve>(e))
            return curve->vertices.size() > 4 ? std::vector<OdGePoint3d>(curve->vertices.begin() + 2, curve->vertices.end() - 2)
                                              : std::vector<OdGePoint3d>{};
        if (auto *mv = odCast<const OdDgMultiVertex>(e)) return mv->vertices;
        if (auto *conic = odCast<const OdDgConic>(e)) return conic->tessellate(deviation);
        return {};
    }

    // An empty list adds no entity.
    void polyline(const OdDgGraphicsElement *e, const std::vector<OdGePoint3d> &pts, bool closed, OdDbBlockTableRecord *owner) {
        if (pts.empty()) return;
        OdSmartPtr<OdDb3dPolyline> p(new OdRxObjectImpl<OdDb3dPolyline>());
        p->kind = OdDbPolylineEntity::k3d;
        for (const auto &v : pts) {
            OdDbPolyline::Vertex vx;
            vx.point = v;
            p->vertices.push_back(vx);
        }
        // A closed ring keeps its last vertex once.
        if (closed && p->vertices.size() > 1 && p->vertices.front().point == p->vertices.back().point) p->vertices.pop_back();
        // The flag stands in for the closing vertex dropped above, so the last segment back to the
        // start is still there.
        p->closed = closed;
        add(e, OdDbEntityPtr(p.get()), owner);
    }

    // Writes a circle or an arc where the conic is circular and faces straight up, and an ellipse
    // in all other cases.
    void conic(const OdDgConic *c, OdDbBlockTableRecord *owner) {
        const bool full = std::fabs(std::fabs(c->sweepAngle) - kOd2Pi) < 1e-9;
        // Only the ellipse is given the conic's normal below, so a tilted or downward-facing
        // circle has to become an ellipse with equal axes to keep its plane.
        const bool flat = std::fabs(c->normal.x) < 1e-12 && std::fabs(c->normal.y) < 1e-12 && c->normal.z > 0;
        if (c->isCircular() && flat) {
            if (full) {
                OdSmartPtr<OdDbCircle> circle(new OdRxObjectImpl<OdDbCircle>());
                circle->setCenter(c->center);
                circle->radius = c->primaryAxis;
                add(c, OdDbEntityPtr(circle.get()), owner);
                return;
            }
            OdSmartPtr<OdDbArc> arc(new OdRxObjectImpl<OdDbArc>());
            arc->center = c->center;
            arc->radius = c->primaryAxis;
            // Arc angles are measured from the world x axis, while the conic's start from its own.
            // With xAxis pointing along world y, start 0 and sweep pi/2, the arc runs from pi/2 to
            // pi.
            const double rot = std::atan2(c->xAxis.y, c->xAxis.x);
            double a = rot + c->startAngle, b = rot + c->startAngle + c->sweepAngle;
            // Arcs run counter-clockwise from start to end, so a negative sweep has its ends
            // exchanged; the same points are covered.
            if (c->sweepAngle < 0) std::swap(a, b);
            arc->startAngle = a;
            arc->endAngle = b;
            add(c, OdDbEntityPtr(arc.get()), owner);
            return;
        }
        OdSmartPtr<OdDbEllipse> el(new OdRxObjectImpl<OdDbEllipse>());
        el->center = c->center;
        el->normal = c->normal;
        double start = c->sweepAngle < 0 ? c->startAngle + c->sweepAngle : c->startAngle;
        // The ratio is minor to major and must not exceed 1, so the longer axis has to be the
        // major one.
        if (c->secondaryAxis > c->primaryAxis) {
            // The major axis is the longer one: the parameters turn by a quarter.
            el->majorAxis = c->yAxis * c->secondaryAxis;
            el->ratio = c->secondaryAxis > 0 ? c->primaryAxis / c->secondaryAxis : 1;
            // The old parameter pi/2 lies at the tip of yAxis, which is parameter 0 on the new
            // major axis. The new minor axis points along -xAxis, so the direction of travel stays
            // the same.
            start -= kOdPi / 2;
        } else {
            el->majorAxis = c->xAxis * c->primaryAxis;
            // The test avoids a division by zero when both axes are 0.
            el->ratio = c->primaryAxis > 0 ? c->secondaryAxis / c->primaryAxis : 1;
        }
        // A full ellipse has no start that matters, so it is written as exactly 0 to 2 pi, free of
        // the rounding in the sweep.
        el->startParam = full ? 0 : start;
        el->endParam = full ? kOd2Pi : start + std::fabs(c->sweepAngle);
        add(c, OdDbEntityPtr(el.get()), owner);
    }

    void text(const OdDgText *t, OdDbBlockTableRecord *owner) {
        OdSmartPtr<OdDbText> x(new OdRxObjectImpl<OdDbText>());
        x->position = t->origin;
        x->height = t->height;
        // The angle is taken in the xy plane from the direction vector: (0, 1) gives pi/2.
        x->rotation = std::atan2(t->direction.y, t->direction.x);
        x->text = t->text;
        add(t, OdDbEntityPtr(x.get()), owner);
    }

    // Makes a block with the cell's parts and places one reference to it in owner. Each cell gets
    // its own block, even when several share a name.
    void cell(const OdDgComplexElement *c, const OdString &name, OdDbBlockTableRecord *owner) {
        std::wstring base = name.isEmpty() ? L"CELL" : name.wide();
        int &seen = names_[base];
        // The first cell of a name keeps it and later ones are numbered from 2: BOLT, BOLT_2,
        // BOLT_3. The loop below goes on counting while the block table already has the name, for
        // example from a cell that was itself called BOLT_2.
        std::wstring unique = ++seen == 1 ? base : base + L"_" + std::to_wstring(seen);
        while (!db_->blockTable()->getAt(unique).isNull()) unique = base + L"_" + std::to_wstring(++seen);
        OdSmartPtr<OdDbBlockTableRecord> block(new OdRxObjectImpl<OdDbBlockTableRecord>());
        block->setName(unique);
        // The block goes into the database and the table before its parts are converted, so that
        // cells nested in it see its name as taken, and so that it has the object id the reference
        // needs.
        db_->addObject(OdDbObjectPtr(block.get()));
        db_->blockTable()->add(block.get());
        // Parts go into the block and not into owner; a nested cell leaves its reference there,
        // next to the other parts.
        for (const auto &part : c->components) convert(part.get(), block.get());
        OdSmartPtr<OdDbBlockReference> ref(new OdRxObjectImpl<OdDbBlockReference>());
        ref->setBlockTableRecord(block->objectId());
        add(c, OdDbEntityPtr(ref.get()), owner);
    }

    // The tests run from the special to the general, because cells and text nodes are also complex
    // elements and point strings are also multi-vertex elements. Moving a general test up would
    // turn them into polylines.
    void convert(const OdDgGraphicsElement *e, OdDbBlockTableRecord *owner) {
        if (!e) return;
        const double deviation = 1e-3;
        if (auto *c2 = odCast<const OdDgCellHeader2d>(e)) return cell(c2, c2->name, owner);
        if (auto *c3 = odCast<const OdDgCellHeader3d>(e)) return cell(c3, c3->name, owner);
        if (auto *node = odCast<const OdDgTextNode>(e)) {
            // A text node leaves no entity of its own: its parts go straight to the same owner,
            // each with its own number and properties.
            for (const auto &part : node->components) convert(part.get(), owner);
            return;
        }
        // Each point becomes an entity of its own, and they all carry the properties of the one
        // element.
        if (odCast<const OdDgPointString2d>(e) || odCast<const OdDgPointString3d>(e)) {
            for (const auto &v : static_cast<const OdDgMultiVertex *>(e)->vertices) {
                OdSmartPtr<OdDbPoint> p(new OdRxObjectImpl<OdDbPoint>());
                p->setPosition(v);
                add(e, OdDbEntityPtr(p.get()), owner);
            }
            return;
        }
        if (odCast<const OdDgDimension>(e)) return;
        if (auto *t = odCast<const OdDgText>(e)) return text(t, owner);
        if (auto *c = odCast<const OdDgConic>(e)) return conic(c, owner);
        if (auto *s = odCast<const OdDgBSplineCurve>(e)) {
            OdSmartPtr<OdDbSpline> sp(new OdRxObjectImpl<OdDbSpline>());
            sp->curve = s->curve;
            add(e, OdDbEntityPtr(sp.get()), owner);
            return;
        }
        // Cells and text nodes have been dealt with above. What remains, such as complex strings
        // and shapes, becomes one polyline through the points of its parts, with shared joints
        // kept once; only a complex shape is closed.
        if (auto *cx = odCast<const OdDgComplexElement>(e)) {
            std::vector<OdGePoint3d> pts;
            for (const auto &part : cx->components)
                for (const auto &p : points(part.get(), deviation))
                    if (pts.empty() || !(pts.back() == p)) pts.push_back(p);
            return polyline(e, pts, odCast<const OdDgComplexShape>(e) != nullptr, owner);
        }
        // A line with any other number of vertices falls through to the polyline below.
        if (auto *line = odCast<const OdDgLine>(e); line && line->vertices.size() == 2) {
            OdSmartPtr<OdDbLine> l(new OdRxObjectImpl<OdDbLine>());
            l->start = line->vertices[0], l->end = line->vertices[1];
            add(e, OdDbEntityPtr(l.get()), owner);
            return;
        }
        if (odCast<const OdDgMultiVertex>(e)) polyline(e, points(e, deviation), odCast<const OdDgShape>(e) != nullptr, owner);
    }

    const OdDgDatabase &dgn_;
    OdDbDatabase *db_;
    // Counts how often each cell name has been used, over the whole drawing and at all nesting
    // depths.
    std::map<std::wstring, int> names_;
};

}  // namespace

// The converter is needed only for this one statement; the drawing it filled is what the caller
// gets.
OdDbDatabasePtr oddgDrawingFromDgn(const OdDgDatabase &dgn) {
    OdDbDatabasePtr db(new OdRxObjectImpl<OdDbDatabase>());
    ToDrawing(dgn, db.get()).run();
    return db;
}

// The design database is held only while the drawing is made from it, and an exception from
// reading or converting goes on to the caller.
OdDbDatabasePtr oddgReadAsDrawing(const std::string &path) {
    OdDgDatabasePtr dgn = oddgReadFile(path);
    return oddgDrawingFromDgn(*dgn);
}
