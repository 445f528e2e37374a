// The classic entity kinds of DXF files and hatch boundaries (see dxf_loader.h).
#include <algorithm>
#include <cmath>
#include <map>

#include "platform/cadkit/dxf/dxf_loader.h"

namespace cadkit_dxf {

// Reads a record in one pass over its groups: a value goes either to the maps num and str or,
// where a code repeats per vertex, to a list. The branches after the loop then fill the entity
// from these. With handleOut null, the finished entity and its attributes go into the database.
// With handleOut set, the entity is only returned, with its handle, and adding it is left to the
// caller. The checks rely on bad not returning.
OdDbEntityPtr Loader::build(const Record &r, bool &paper, const std::vector<Record> &children, OdUInt64 *handleOut) {
    const std::string &t = r.type;
    OdDbEntityPtr ent;
    // This map hides the method num inside the function, so parsing a group is written this->num.
    // A repeated code overwrites the earlier value, which is why repeating codes are caught before
    // they get here.
    std::map<int, double> num;  // last value per numeric code
    // The views point into the record's groups and are used only while this call runs.
    std::map<int, std::string_view> str;
    // Zero stands for no handle given; the duplicate checks further down leave it out.
    OdUInt64 entityHandle = 0;
    paper = false;

    auto make = [&](const char *cls) { ent = odCast<OdDbEntity>(odrxCreateObject(cls)); };
    // buildAnnotation gets the first pick of every record. Its branch is empty because it has
    // already set ent, so the type names below count only for what it declines.
    if (buildAnnotation(r, ent)) {
    } else if (t == "LINE") make("AcDbLine");
    else if (t == "POINT") make("AcDbPoint");
    else if (t == "CIRCLE") make("AcDbCircle");
    else if (t == "ARC") make("AcDbArc");
    else if (t == "ELLIPSE") make("AcDbEllipse");
    else if (t == "SPLINE") make("AcDbSpline");
    else if (t == "LWPOLYLINE") make("AcDbPolyline");
    else if (t == "TEXT") make("AcDbText");
    else if (t == "ATTDEF") make("AcDbAttributeDefinition");
    else if (t == "ATTRIB") make("AcDbAttribute");
    else if (t == "MTEXT") make("AcDbMText");
    else if (t == "INSERT") make("AcDbBlockReference");
    else if (t == "DIMENSION" || t == "ARC_DIMENSION" || t == "LARGE_RADIAL_DIMENSION") make("AcDbDimension");
    else if (t == "LEADER") make("AcDbLeader");
    else if (t == "SOLID") make("AcDbTrace");
    else if (t == "TRACE") make("AcDbTraceEntity");
    else if (t == "3DFACE") make("AcDbFace");
    else if (t == "MESH") make("AcDbSubDMesh");
    else if (t == "HATCH") make("AcDbHatch");
    else if (t == "POLYLINE") {
        // One type name covers four classes, so group 70 has to be read ahead of the main loop to
        // know which object to create.
        int flags = 0;
        for (const Group &g : r.groups)
            if (g.code == 70) flags = clampInt(integer(g));
        // The bits are tested from 64 downwards and the first hit wins: 65 gives a polyface mesh,
        // 17 a polygon mesh, 9 a 3D polyline, and 1 or no flags at all a 2D polyline.
        make(flags & 64 ? "AcDbPolyFaceMesh" : flags & 16 ? "AcDbPolygonMesh" : flags & 8 ? "AcDb3dPolyline" : "AcDb2dPolyline");
    } else {
        // An unknown type is kept as an opaque entity that carries its type name, so the record
        // still yields an object.
        make("AcDbOpaqueEntity");
        ent->setDxfName(t);
    }
    // Fills in the type name only where none is set yet, so a name given earlier stays.
    if (ent->dxfName().empty()) ent->setDxfName(t);

    // These pointers are null for all kinds but their own, so they serve both as tests in the loop
    // and as targets. They stay usable because ent is replaced only in the block reference branch,
    // where they play no part.
    auto *hatch = odCast<OdDbHatch>(ent.get());
    auto *lw = odCast<OdDbPolyline>(ent.get());
    auto *spline = odCast<OdDbSpline>(ent.get());
    auto *leader = odCast<OdDbLeader>(ent.get());
    auto *mtext = odCast<OdDbMText>(ent.get());
    auto *mesh = odCast<OdDbSubDMesh>(ent.get());
    // The new kinds read their own groups (buildAnnotation); here only what all share.
    const bool own = ent->isKindOf(OdDbXline::desc()) || ent->isKindOf(OdDbRay::desc()) ||
                     ent->isKindOf(OdDbShape::desc()) || ent->isKindOf(OdDbRasterImage::desc()) ||
                     ent->isKindOf(OdDbUnderlayReference::desc()) || ent->isKindOf(OdDbMline::desc()) ||
                     ent->isKindOf(OdDbTable::desc()) || ent->isKindOf(OdDbFcf::desc()) ||
                     ent->isKindOf(OdDbMLeader::desc()) || ent->isKindOf(OdDbModelerGeometry::desc());
    std::vector<OdDbPolyline::Vertex> lwv;
    std::vector<OdGePoint3d> points10, points11;
    std::vector<double> knots, weights;
    // A count of -1 means the record did not give one, and its check is then skipped; a given 0 is
    // checked like any other.
    long long lwCount = -1, knotCount = -1, ctrlCount = -1, fitCount = -1;
    std::wstring mtextContents;
    std::string embeddedText;  // the text of a 2018 entity's embedded object
    std::vector<int> meshFaces;
    // At most one of these is set. Group 92 starts the vertices, 93 switches to the faces, and 94
    // or 95 ends the faces, so that codes used in several sections are read by where they stand.
    bool meshInVertices = false, meshInFaces = false;
    long long meshVertexCount = -1, meshFaceSize = -1;

    // Declared outside the loop because the hatch branch hands the stopping place on to
    // buildHatchBoundary.
    size_t i = 0;
    // Hatch boundary data is read by its own cursor below.
    for (; i < r.groups.size(); ++i) {
        const Group &g = r.groups[i];
        if (g.code == 5) {
            entityHandle = handle(g);
            continue;
        }
        if (g.code == 67) {
            paper = integer(g) != 0;
            continue;
        }
        // Boundary groups reuse codes such as 10, 40 and 70. Stopping here keeps them from
        // overwriting the hatch's own values in num.
        if (hatch && g.code == 91) break;  // the boundary follows
        if (g.code == 101) {
            // A 2018 file repeats an MTEXT's (or a multi-line attribute's) position, height
            // and size after "101 Embedded Object" for its columns; the entity's own values
            // stand before it. Only extended data, if any, is read from what follows.
            // A multi-line attribute of such a file may keep its text there only.
            while (i + 1 < r.groups.size() && r.groups[i + 1].code < 1000) {
                // Moving i here also hides these groups from the main loop. It stops just before
                // the first code of 1000 or more, so the loop's own step lands on the extended
                // data.
                const Group &e = r.groups[++i];
                if (e.code == 3 || e.code == 1) embeddedText += e.value;
            }
            continue;
        }
        bool handled = false;
        common(ent.get(), r, i, handled);
        // A group that common has used must not be stored a second time, and kinds with their own
        // reader need nothing beyond this point.
        if (handled || own) continue;
        // Dropped on purpose before the maps. Group 48, for one, lies in the range of real numbers
        // below and would otherwise land in num.
        if (g.code == 100 || g.code == 330 || g.code == 370 || g.code == 48 || g.code == 284 || g.code == 440) continue;
        if (mesh) {
            if (g.code == 91 && !meshInVertices && !meshInFaces) continue;  // subdivision level
            if (g.code == 92) { meshVertexCount = integer(g); meshInVertices = true; continue; }
            if (g.code == 93) { meshFaceSize = integer(g); meshInVertices = false; meshInFaces = true; continue; }
            if (g.code == 90 && meshInFaces) {
                // Entries beyond the size given by group 93 are dropped, so the later size check
                // can only find a list that is too short.
                if (static_cast<long long>(meshFaces.size()) < meshFaceSize) meshFaces.push_back(clampInt(integer(g)));
                continue;
            }
            // Closing the face list matters because a later group 90 would otherwise be taken for
            // another face entry.
            if (g.code == 94 || g.code == 95) { meshInFaces = false; continue; }
        }
        if (g.code == 1 || g.code == 3) {
            if (mtext) {
                // Long contents come in several groups; the pieces are joined in file order,
                // whether their code is 3 or 1.
                mtextContents += text(g.value).wide();
                continue;
            }
            str[g.code] = g.value;
            continue;
        }
        if (g.code == 2 || g.code == 7) {
            str[g.code] = g.value;
            continue;
        }
        // These kinds repeat group 10 for each point, and num would keep only the last. The 20 and
        // 30 are taken only when they follow directly; a coordinate that doesn't stays 0.
        // Advancing i keeps the ones taken out of num.
        if (g.code == 10 && (lw || spline || leader || mesh)) {
            OdGePoint3d p{this->num(g), 0, 0};
            if (i + 1 < r.groups.size() && r.groups[i + 1].code == 20) p.y = this->num(r.groups[++i]);
            if (i + 1 < r.groups.size() && r.groups[i + 1].code == 30) p.z = this->num(r.groups[++i]);
            if (lw) lwv.push_back({p, 0, 0, 0});
            else if (mesh) { if (meshInVertices) mesh->vertices.push_back(p); }
            else points10.push_back(p);
            continue;
        }
        // Fit points are collected like the control points above. Groups 12 and 13 are not caught
        // here, so the end tangents reach num and can be read with pt.
        if (g.code == 11 && spline) {
            OdGePoint3d p{this->num(g), 0, 0};
            if (i + 1 < r.groups.size() && r.groups[i + 1].code == 21) p.y = this->num(r.groups[++i]);
            if (i + 1 < r.groups.size() && r.groups[i + 1].code == 31) p.z = this->num(r.groups[++i]);
            points11.push_back(p);
            continue;
        }
        // Bulge and widths belong to the vertex read last, so they count only after its group 10.
        if (lw && (g.code == 42 || g.code == 40 || g.code == 41)) {
            if (lwv.empty()) {
                if (g.code == 42) bad(g.at, "a bulge stands before the first vertex");
                continue;  // 40/41 before vertices: constant width
            }
            // The conditional below selects the field itself, not a copy of its value, so the
            // assignment writes into the last vertex.
            const double d = this->num(g);
            (g.code == 42 ? lwv.back().bulge : g.code == 40 ? lwv.back().startWidth : lwv.back().endWidth) = d;
            continue;
        }
        if (lw && g.code == 90) {
            lwCount = integer(g);
            // Room for the vertices the count gives, as far as the groups left can hold them.
            if (lwCount > 0) lwv.reserve(static_cast<size_t>(std::min<long long>(lwCount, static_cast<long long>(r.groups.size() - i) / 2)));
            continue;
        }
        // Knots and weights repeat, so they go to lists. The degree in group 71 stands once and
        // goes to num.
        if (spline && g.code == 40) { knots.push_back(this->num(g)); continue; }
        if (spline && g.code == 41) { weights.push_back(this->num(g)); continue; }
        if (spline && g.code == 72) { knotCount = integer(g); continue; }
        if (spline && g.code == 73) { ctrlCount = integer(g); continue; }
        if (spline && g.code == 74) { fitCount = integer(g); continue; }
        // The code alone decides how a value is parsed: 60 to 79 and 90 to 99 as integers, the
        // other ranges accepted below as real numbers. Codes outside them are ignored.
        const bool isInteger = (g.code >= 60 && g.code <= 79) || (g.code >= 90 && g.code <= 99);
        if ((g.code >= 10 && g.code <= 59) || isInteger || (g.code >= 140 && g.code <= 149) ||
            (g.code >= 210 && g.code <= 239)) {
            num[g.code] = isInteger ? static_cast<double>(integer(g)) : this->num(g);
        }
    }
    // The default applies only to a code that is absent; a value of 0 in the file is returned as
    // 0.
    auto get = [&](int code, double dflt) {
        auto it = num.find(code);
        return it == num.end() ? dflt : it->second;
    };
    // A point's coordinates are ten codes apart: pt(11) reads 11, 21 and 31. Absent ones become 0.
    auto pt = [&](int code) { return OdGePoint3d{get(code, 0), get(code + 10, 0), get(code + 20, 0)}; };
    // Without groups 210 to 230 this is (0, 0, 1). A zero vector has no direction and cannot be
    // normalized, so it is replaced by the Z axis first.
    OdGeVector3d normal{get(210, 0), get(220, 0), get(230, 1)};
    if (normal.length() == 0) normal = OdGeVector3d::kZAxis;
    normal = normal.normal();
    OdGeMatrix3d ocs = ocsOf(normal);
    // Only kinds whose points are stored in the plane of their normal go through this, such as
    // circles, arcs, text and inserts. Lines, ellipses and splines use their points as read.
    auto world = [&](const OdGePoint3d &p) { return ocs.transform(p); };

    // The first cast that succeeds takes the entity, so a derived class is filled by its base's
    // branch: attributes by the text branch, for instance.
    if (auto *e = odCast<OdDbLine>(ent.get())) {
        e->start = pt(10);
        e->end = pt(11);
    } else if (auto *e = odCast<OdDbPoint>(ent.get())) {
        e->setPosition(pt(10));
    } else if (auto *e = odCast<OdDbCircle>(ent.get())) {
        e->setCenter(world(pt(10)));
        e->radius = get(40, 0);
        e->normal = normal;
        e->thickness = get(39, 0);
    } else if (auto *e = odCast<OdDbArc>(ent.get())) {
        e->center = world(pt(10));
        e->radius = get(40, 0);
        // The file gives degrees and the entity holds radians: 90 becomes half of pi.
        e->startAngle = get(50, 0) * kOdPi / 180;
        e->endAngle = get(51, 0) * kOdPi / 180;
        e->normal = normal;
        e->thickness = get(39, 0);
    } else if (auto *e = odCast<OdDbEllipse>(ent.get())) {
        e->center = pt(10);
        e->majorAxis = pt(11).asVector();
        e->ratio = get(40, 1);
        // Ellipse parameters are already in radians and are not converted. Without them the range
        // is 0 to two pi, the whole ellipse.
        e->startParam = get(41, 0);
        e->endParam = get(42, kOd2Pi);
        e->normal = normal;
    } else if (spline) {
        spline->normal = normal;
        spline->curve.degree = clampInt(static_cast<long long>(get(71, 3)));
        spline->curve.knots = knots;
        spline->curve.controlPoints = points10;
        // The curve's weights are touched only if the file gives some.
        if (!weights.empty()) spline->curve.weights = weights;
        spline->fitPoints = points11;
        // Each given count must match its list exactly: 8 knots announced and 7 read rejects the
        // spline. An absent count shows as -1 in the message.
        if ((knotCount >= 0 && knotCount != static_cast<long long>(knots.size())) ||
            (ctrlCount >= 0 && ctrlCount != static_cast<long long>(points10.size())) ||
            (fitCount >= 0 && fitCount != static_cast<long long>(points11.size())))
            bad(r.at, "its counts (" + std::to_string(knotCount) + " knots, " + std::to_string(ctrlCount) +
                          " control points, " + std::to_string(fitCount) + " fit points) disagree with its data (" +
                          std::to_string(knots.size()) + ", " + std::to_string(points10.size()) + ", " +
                          std::to_string(points11.size()) + ")");
        if (!points10.empty() && !spline->curve.isValid()) bad(r.at, "its knots do not fit its control points");
        // A spline kept as fit data alone: the cubic the drawing program makes through its
        // points (knots by chord length), its end tangents from groups 12 and 13.
        if (points10.empty() && points11.size() >= 2)
            odgeSplineFromFitData(spline->curve, points11, pt(12).asVector(), pt(13).asVector(), 0);
    } else if (lw) {
        if (lwCount >= 0 && lwCount != static_cast<long long>(lwv.size()))
            bad(r.at, "its vertex count " + std::to_string(lwCount) + " disagrees with " + std::to_string(lwv.size()) + " vertices");
        lw->normal = normal;
        lw->elevation = get(38, 0);
        lw->closed = (static_cast<int>(get(70, 0)) & 1) != 0;
        lw->thickness = get(39, 0);
        lw->points.reserve(lwv.size());
        // A lightweight vertex keeps only x and y; its height is the one elevation of the whole
        // polyline.
        for (const auto &v : lwv) lw->appendVertex(OdGePoint2d{v.point.x, v.point.y}, v.bulge, v.startWidth, v.endWidth);
    } else if (auto *e = odCast<OdDbPolylineEntity>(ent.get())) {
        int flags = static_cast<int>(get(70, 0));
        e->normal = normal;
        // Comes before the children are read, since the loop below branches on the entity's kind.
        e->setFromFlags(flags);
        e->meshM = static_cast<int>(get(71, 0));
        e->meshN = static_cast<int>(get(72, 0));
        // A 2D polyline has one height for all its vertices, and it replaces whatever z a vertex
        // record gives.
        double elevation = get(30, 0);
        for (const Record &c : children) {
            // Created anew for each child, so a value absent from one vertex is not taken over
            // from the one before.
            std::map<int, double> v;
            for (const Group &g : c.groups)
                if ((g.code >= 10 && g.code <= 42) || (g.code >= 70 && g.code <= 74)) v[g.code] = g.code >= 70 ? static_cast<double>(integer(g)) : this->num(g);
            auto vg = [&](int code) { return v.count(code) ? v[code] : 0.0; };
            int vflags = static_cast<int>(vg(70));
            // In a polyface mesh both vertices and faces come as child records. Bit 128 without 64
            // marks a face; 192, which has both, marks a vertex.
            if (e->kind == OdDbPolylineEntity::kPolyFace && (vflags & 128) && !(vflags & 64)) {
                std::vector<int> face;
                // A zero or absent entry means no corner, so a triangle yields three indices.
                // Negative indices keep their sign.
                for (int code = 71; code <= 74; ++code)
                    if (v.count(code) && v[code] != 0) face.push_back(static_cast<int>(v[code]));
                e->faces.push_back(face);
                continue;
            }
            OdDbPolyline::Vertex vx;
            OdGePoint3d p{vg(10), vg(20), vg(30)};
            if (e->kind == OdDbPolylineEntity::k2d) p = world(OdGePoint3d{p.x, p.y, elevation});
            vx.point = p;
            vx.bulge = vg(42);
            vx.startWidth = vg(40);
            vx.endWidth = vg(41);
            e->vertices.push_back(vx);
        }
        // Checked only after all children are read, since the vertex total is not known before.
        // Indices count from 1 and the sign is ignored: with 4 vertices, -4 passes and 5 does not.
        // Widening before abs keeps the smallest int from overflowing.
        size_t nv = e->vertices.size();
        for (const auto &f : e->faces)
            for (int idx : f)
                if (std::abs(static_cast<long long>(idx)) > static_cast<long long>(nv))
                    bad(r.at, "a face refers to vertex " + std::to_string(idx) + " of " + std::to_string(nv));
        // A 3 x 4 mesh needs exactly 12 vertices. The product is taken as long long so that large
        // sizes do not overflow an int.
        if (e->kind == OdDbPolylineEntity::kPolygonMesh &&
            static_cast<long long>(e->meshM) * e->meshN != static_cast<long long>(nv))
            bad(r.at, "its mesh size " + std::to_string(e->meshM) + " x " + std::to_string(e->meshN) + " disagrees with " + std::to_string(nv) + " vertices");
    } else if (auto *e = odCast<OdDbText>(ent.get())) {
        e->normal = normal;
        e->position = world(pt(10));
        // Without group 11 the text has no second point, and its position stands in rather than
        // the origin.
        e->alignmentPoint = num.count(11) ? world(pt(11)) : e->position;
        e->height = get(40, 1);
        e->rotation = get(50, 0) * kOdPi / 180;
        e->horizontalMode = static_cast<int>(get(72, 0));
        bool attr = ent->isKindOf(OdDbAttribute::desc()) || ent->isKindOf(OdDbAttributeDefinition::desc());
        // Attributes and their definitions keep the vertical mode in group 74, plain text in 73.
        e->verticalMode = static_cast<int>(get(attr ? 74 : 73, 0));
        // The embedded text is used only for attributes, and only when group 1 is absent or blank.
        e->text = text(attr && trim(str[1]).empty() ? std::string_view(embeddedText) : str[1]);
        if (str.count(7)) e->setTextStyle(db_->textStyleTable()->getAt(text(str[7])));
        else e->setTextStyle(db_->textStyleTable()->getAt(L"Standard"));
        if (auto *a = odCast<OdDbAttribute>(ent.get())) {
            a->tag = text(str[2]);
            a->invisible = static_cast<int>(get(70, 0)) & 1;
        } else if (auto *d = odCast<OdDbAttributeDefinition>(ent.get())) {
            d->tag = text(str[2]);
            d->prompt = text(str[3]);
            d->invisible = static_cast<int>(get(70, 0)) & 1;
        }
    } else if (mtext) {
        mtext->normal = normal;
        mtext->location = pt(10);
        mtext->height = get(40, 1);
        mtext->lineSpacing = get(44, 1);
        // An explicit direction in group 11 wins over the angle in group 50, whichever comes first
        // in the file. The angle is measured in the entity's plane, so its vector is turned by
        // ocs.
        if (num.count(11)) mtext->direction = pt(11).asVector().normal();
        else mtext->direction = ocs.transform(OdGeVector3d{std::cos(get(50, 0) * kOdPi / 180), std::sin(get(50, 0) * kOdPi / 180), 0});
        mtext->contents = OdString(mtextContents);
    } else if (auto *e = odCast<OdDbBlockReference>(ent.get()); e && !own) {
        if (num.count(70) || num.count(71)) {
            // Zero or negative counts become 1, which leaves a plain reference.
            int cols = std::max(1, static_cast<int>(get(70, 1))), rows = std::max(1, static_cast<int>(get(71, 1)));
            if (cols > 1 || rows > 1) {
                // A reference with several cells becomes an MInsert.
                OdSmartPtr<OdDbMInsertBlock> m(static_cast<OdDbMInsertBlock *>(odrxCreateObject("AcDbMInsertBlock").get()));
                m->columns = cols;
                m->rows = rows;
                m->columnSpacing = get(44, 0);
                m->rowSpacing = get(45, 0);
                // Holds the old object while its common properties are copied, because they were
                // read into it before the cell counts were known.
                OdSmartPtr<OdDbEntity> keep = ent;
                m->setLayer(keep->layer());
                m->setLinetype(keep->linetype());
                m->setColor(keep->color());
                m->setVisible(keep->visible());
                m->setXData(keep->xData());
                m->setDxfName(keep->dxfName());
                // Pending extension dictionaries still name the old object and must move to the
                // new one, or they would be attached to an entity that is thrown away.
                for (auto &px : pendingXdicts_)
                    if (px.first.get() == keep.get()) px.first = m;
                // Both ent and e must change here: the lines below fill the new object through e,
                // and ent is what gets queued and added to the database.
                ent = m;
                e = m.get();
            }
        }
        e->normal = normal;
        e->setPosition(world(pt(10)));
        e->scale = {get(41, 1), get(42, 1), get(43, 1)};
        e->rotation = get(50, 0) * kOdPi / 180;
        // The block is queued by its folded name instead of being looked up here. This has to
        // follow the swap above so that the queue holds the final object.
        pendingBlocks_.push_back({ent, fold(text(str[2]))});
    } else if (auto *e = odCast<OdDbDimension>(ent.get())) {
        // Arc length and jogged radius dimensions have kinds of their own (their group 70
        // of their own data, after the dimension's, is another flag).
        e->type = t == "ARC_DIMENSION"            ? OdDbDimension::kArcLength
                  : t == "LARGE_RADIAL_DIMENSION" ? OdDbDimension::kLargeRadial
                                                  : static_cast<int>(get(70, 0)) & 7;
        e->normal = normal;
        e->defPoint = pt(10);
        e->textPoint = pt(11);
        e->defPoint2 = pt(13);
        e->defPoint3 = pt(14);
        e->defPoint4 = pt(15);
        e->arcPoint = pt(16);
        e->rotation = get(50, 0) * kOdPi / 180;
        e->textRotation = get(53, 0) * kOdPi / 180;
        // A measurement of -1 means that the file gave none.
        e->measurement = num.count(42) ? get(42, -1) : -1;
        e->textOverride = text(str[1]);
        // dimensionSizes also delivers a gap, which a dimension does not keep; the text height and
        // decimals go straight into the entity.
        double gap = 0;
        dimensionSizes(e, std::string(trim(str[3])), e->textHeight, gap, e->decimals);
        const std::string blockName(trim(str[2]));
        if (!blockName.empty()) pendingBlocks_.push_back({ent, fold(text(blockName))});
    } else if (leader) {
        leader->vertices = points10;
        leader->normal = normal;
    } else if (auto *e = odCast<OdDbSolid>(ent.get())) {
        for (int k = 0; k < 4; ++k) e->corners[k] = world(pt(10 + k));
        // With only three corners given, the last is repeated; otherwise the fourth would fall on
        // the origin.
        if (!num.count(13)) e->corners[3] = e->corners[2];
        e->normal = normal;
        e->thickness = get(39, 0);
    } else if (auto *e = odCast<OdDbFace>(ent.get())) {
        // Unlike the corners of a solid, those of a 3DFACE are world points and are not
        // transformed.
        for (int k = 0; k < 4; ++k) e->corners[k] = pt(10 + k);
        if (!num.count(13)) e->corners[3] = e->corners[2];
    } else if (mesh) {
        if (meshVertexCount >= 0 && meshVertexCount != static_cast<long long>(mesh->vertices.size()))
            bad(r.at, "its vertex count disagrees with its vertices");
        if (meshFaceSize >= 0 && meshFaceSize != static_cast<long long>(meshFaces.size()))
            bad(r.at, "its face list size disagrees with its data");
        // The list holds runs of a corner count followed by that many indices: 4 0 1 2 3 3 0 1 4
        // is a quad and a triangle, with k going 0, 5, 9. Here indices count from 0, unlike those
        // of a polyface mesh.
        for (size_t k = 0; k < meshFaces.size();) {
            long long n = meshFaces[k];
            // This must come before the corner loop, which would otherwise read past the end: in 4
            // 0 1 2 the count asks for four entries and three are left.
            if (n < 0 || n > static_cast<long long>(meshFaces.size() - k - 1)) bad(r.at, "its face list is cut short");
            for (long long q = 1; q <= n; ++q)
                if (meshFaces[k + q] < 0 || meshFaces[k + q] >= static_cast<long long>(mesh->vertices.size()))
                    bad(r.at, "a face refers to a missing vertex");
            k += static_cast<size_t>(n) + 1;
        }
        mesh->faceList = meshFaces;
    }

    if (hatch) {
        hatch->normal = normal;
        hatch->elevation = get(30, 0);
        hatch->solidFill = get(70, 0) != 0;
        // i stands at group 91, or past the last group if there was none; in that case the call
        // returns at once.
        buildHatchBoundary(hatch, r, i);
    }

    // The children are built first: one that cannot be built leaves the whole entity
    // out before anything of it is in the database.
    std::vector<std::pair<OdDbEntityPtr, OdUInt64>> attributes;
    if (odCast<OdDbBlockReference>(ent.get())) {
        for (const Record &c : children) {
            bool p = false;
            OdUInt64 h = 0;
            // Passing &h makes the nested call return the attribute without adding it to the
            // database. The paper flag of a child is not used.
            OdDbEntityPtr a = build(c, p, {}, &h);
            // Children of other kinds, such as an end marker, are built too but dropped here.
            if (odCast<OdDbAttribute>(a.get())) attributes.emplace_back(a, h);
        }
    }
    if (auto *f = odCast<OdDbFcf>(ent.get())) {
        double height = 0, gap = 0;
        int decimals = 0;
        dimensionSizes(f, std::string(trim(str[3])), height, gap, decimals);
        f->textHeight = height;
        f->gap = gap;
    }
    // The nested call for an attribute ends here; its parent checks the handle and adds it.
    if (handleOut) {
        *handleOut = entityHandle;
        return ent;
    }
    // Both handle checks run before the first addToDb, so a clash leaves nothing of this entity in
    // the database. Here the attributes are compared with each other, then with the entity itself
    // and with what the database already holds.
    for (size_t a = 0; a < attributes.size(); ++a)
        for (size_t b = 0; b < a; ++b)
            if (attributes[a].second != 0 && attributes[a].second == attributes[b].second)
                bad(r.at, "the handle " + OdDbHandle(attributes[a].second).ascii() + " of an ATTRIB is used twice");
    for (const auto &[a, h] : attributes)
        if (h != 0 && (h == entityHandle || !db_->getOdDbObjectId(h).isNull()))
            bad(r.at, "the handle " + OdDbHandle(h).ascii() + " of an ATTRIB is used twice");
    // The reference goes in before its attributes, and each attribute is added before it is
    // appended to the reference.
    addToDb(ent, entityHandle, r.at);
    if (auto *ref = odCast<OdDbBlockReference>(ent.get())) {
        for (const auto &[a, h] : attributes) {
            addToDb(a, h, r.at);
            ref->appendAttribute(static_cast<OdDbAttribute *>(a.get()));
        }
    }
    return ent;
}

// Reads the boundary in strict order with one cursor k: need demands a code, opt takes it if it is
// there, and both move on. Each count is held against the groups left before its loop starts.
// Loops are appended to the hatch as they are completed.
void Loader::buildHatchBoundary(OdDbHatch *hatch, const Record &r, size_t k) {
    // The result refers into the record, and k then stands on the group after it. A wrong code is
    // reported at its own place, a missing one at the record's.
    auto need = [&](int code) -> const Group & {
        if (k >= r.groups.size()) bad(r.at, "its boundary is cut short (group " + std::to_string(code) + " missing)");
        const Group &g = r.groups[k];
        if (g.code != code) bad(g.at, "boundary: expected group " + std::to_string(code) + ", found " + std::to_string(g.code));
        ++k;
        return g;
    };
    auto opt = [&](int code) -> const Group * {
        if (k < r.groups.size() && r.groups[k].code == code) return &r.groups[k++];
        return nullptr;
    };
    // Looks ahead without moving the cursor; -1 past the end matches no code that is tested for.
    auto codeAt = [&](size_t at) { return at < r.groups.size() ? r.groups[at].code : -1; };
    // The two reads are separate statements because each one moves the cursor and x must come
    // first.
    auto p2 = [&](int cx) {
        const double x = num(need(cx));
        const double y = num(need(cx + 10));
        return OdGePoint2d{x, y};
    };
    // Every counted item takes at least one group, so a count above this cannot be true and is
    // rejected before anything is stored for it.
    auto remaining = [&] { return static_cast<long long>(r.groups.size() - k); };
    if (k >= r.groups.size()) return;
    const long long loops = integer(need(91));
    if (loops < 0 || loops > remaining()) bad(r.at, "its loop count " + std::to_string(loops) + " exceeds its data");
    for (long long l = 0; l < loops; ++l) {
        OdDbHatch::Loop loop;
        loop.type = clampInt(integer(need(92)));
        if (loop.type & OdDbHatch::kPolyline) {
            const bool hasBulge = integer(need(72)) != 0;
            // Read only to move past it; the value is not kept.
            opt(73);
            const long long n = integer(need(93));
            if (n < 0 || n > remaining()) bad(r.at, "its vertex count " + std::to_string(n) + " exceeds its data");
            for (long long v = 0; v < n; ++v) {
                loop.vertices.push_back(p2(10));
                // A vertex without its own group 42 gets 0, which keeps bulges in step with
                // vertices: three vertices with a single bulge of 1 on the second give 0, 1, 0.
                double b = 0;
                if (hasBulge) {
                    if (const Group *bg = opt(42)) b = num(*bg);
                }
                loop.bulges.push_back(b);
            }
            // An empty list tells that the loop has no bulges, instead of a row of zeros.
            if (!hasBulge) loop.bulges.clear();
        } else {
            const long long n = integer(need(93));
            if (n < 0 || n > remaining()) bad(r.at, "its edge count " + std::to_string(n) + " exceeds its data");
            for (long long e = 0; e < n; ++e) {
                OdGeCurve2d c;
                const int kind = clampInt(integer(need(72)));
                if (kind == 1) {
                    c.kind = OdGeEdgeKind::kLineSeg2d;
                    c.start = p2(10);
                    c.end = p2(11);
                } else if (kind == 2) {
                    c.kind = OdGeEdgeKind::kCircArc2d;
                    c.center = p2(10);
                    c.radius = num(need(40));
                    c.startAng = num(need(50)) * kOdPi / 180;
                    c.endAng = num(need(51)) * kOdPi / 180;
                    c.ccw = integer(need(73)) != 0;
                } else if (kind == 3) {
                    c.kind = OdGeEdgeKind::kEllipArc2d;
                    c.center = p2(10);
                    // Group 11 is used as a vector here, the major axis, not as a second point.
                    const OdGePoint2d m = p2(11);
                    c.majorAxis = {m.x, m.y};
                    c.ratio = num(need(40));
                    c.startAng = num(need(50)) * kOdPi / 180;
                    c.endAng = num(need(51)) * kOdPi / 180;
                    c.ccw = integer(need(73)) != 0;
                } else if (kind == 4) {
                    c.kind = OdGeEdgeKind::kNurbCurve2d;
                    c.degree = clampInt(integer(need(94)));
                    const bool rational = integer(need(73)) != 0;
                    opt(74);
                    // The declarations run from left to right, so group 95 is read before 96, as
                    // the cursor requires.
                    const long long nk = integer(need(95)), nc = integer(need(96));
                    if (nk < 0 || nc < 0 || nk + nc > remaining()) bad(r.at, "its spline edge's counts exceed its data");
                    for (long long q = 0; q < nk; ++q) c.knots.push_back(num(need(40)));
                    for (long long q = 0; q < nc; ++q) {
                        c.controlPoints.push_back(p2(10));
                        if (rational) {
                            if (const Group *w = opt(42)) c.weights.push_back(num(*w));
                        }
                    }
                    // Each weight is optional while reading, but in the end there must be none or
                    // one for each control point.
                    if (!c.weights.empty() && c.weights.size() != c.controlPoints.size())
                        bad(r.at, "its spline edge's weights disagree with its control points");
                    // A group 97 here counts fit points when more edges, fit data or
                    // another 97 follow it; otherwise it is the path's count of source
                    // objects.
                    const int after = codeAt(k + 1);
                    // For the last edge, 97 followed by 330 is left for the path's source count
                    // below. In 97, 97 the first belongs to the edge, even when it counts 0
                    // points. Taking the wrong one would put the cursor out of step for the rest
                    // of the boundary.
                    if (codeAt(k) == 97 && (e + 1 < n || after == 11 || after == 12 || after == 13 || after == 97)) {
                        const long long nf = integer(need(97));
                        if (nf < 0 || nf > remaining()) bad(r.at, "its spline edge's fit count exceeds its data");
                        for (long long q = 0; q < nf; ++q) c.fitPoints.push_back(p2(11));
                    }
                    OdGeVector3d tangents[2];
                    // The start tangent is in 12 and 22, the end tangent in 13 and 23. Either may
                    // be absent, but an x without its y is an error.
                    for (int t = 0; t < 2; ++t)
                        if (const Group *x = opt(12 + t)) tangents[t] = {num(*x), num(need(22 + t)), 0};
                    // Fit data alone: the cubic through the fit points, as for a SPLINE.
                    if (c.controlPoints.empty() && c.fitPoints.size() >= 2) {
                        // The curve routine works in 3D, so the points go in with z 0 and only x
                        // and y are taken back.
                        std::vector<OdGePoint3d> q;
                        for (const OdGePoint2d &f : c.fitPoints) q.push_back({f.x, f.y, 0});
                        OdGeNurbCurve3d curve;
                        odgeSplineFromFitData(curve, q, tangents[0], tangents[1], 0);
                        // If no valid curve results, the edge keeps its fit points alone.
                        if (curve.isValid()) {
                            c.degree = curve.degree;
                            c.knots = curve.knots;
                            c.weights.clear();
                            for (const OdGePoint3d &cp : curve.controlPoints) c.controlPoints.push_back({cp.x, cp.y});
                        }
                    }
                    if (c.drawnThroughFitPoints()) ++fitSplines_;
                } else {
                    // need has already moved past the edge type, so k - 1 is the group to report.
                    bad(r.groups[k - 1].at, "its edge type " + std::to_string(kind) + " is unknown");
                }
                loop.edges.push_back(c);
            }
        }
        if (const Group *sg = opt(97)) {
            const long long ns = integer(*sg);
            if (ns < 0 || ns > remaining()) bad(r.at, "its source count exceeds its data");
            // The source objects are read to move past them; the hatch keeps no link to them.
            for (long long q = 0; q < ns; ++q) need(330);
        }
        hatch->loops.push_back(std::move(loop));
    }
    // The rest (pattern, seeds, extended data) after the boundary.
    for (; k < r.groups.size(); ++k) {
        // Extended data ends the scan, so a group 70 after it is not looked at.
        if (r.groups[k].code >= 1000) {
            bool handled = false;
            common(hatch, r, k, handled);
            break;
        }
        // A group 70 standing after the boundary overrides the fill flag that was set from the
        // groups before it.
        if (r.groups[k].code == 70) hatch->solidFill = integer(r.groups[k]) != 0;
    }
}

}  // namespace cadkit_dxf
