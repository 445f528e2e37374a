// The kinds of DXF entities the kit keeps beside the classic ones (infinite lines,
// shapes, images, underlays, multilines, tables, tolerances, multileaders, regions and
// solids), and the sizes of dimension styles (see dxf_loader.h).
#include <cmath>

#include "platform/cadkit/dxf/dxf_loader.h"

namespace cadkit_dxf {

// Works in three layers, each overriding the one before: the drawing's own dimension variables,
// the named style, then the overrides in the entity's extended data. That data must already be
// attached to the entity when this runs. Height and gap come back multiplied by the scale; the
// decimal count does not.
void Loader::dimensionSizes(const OdDbEntity *e, const std::string &styleName, double &height, double &gap,
                            int &decimals) const {
    double dimtxt = db_->getDIMTXT(), dimscale = db_->getDIMSCALE(), dimgap = db_->getDIMGAP();
    int dimdec = db_->getDIMDEC();
    // An empty name means the "Standard" style. If the lookup gives no dimension style record, the
    // drawing's values read above stay in force.
    if (auto *style = odCast<OdDbDimStyleTableRecord>(
            db_->dimStyleTable()->getAt(OdString::fromAnsi(styleName.empty() ? "Standard" : styleName)).openObject())) {
        dimtxt = style->dimtxt;
        dimscale = style->dimscale;
        dimgap = style->dimgap;
        dimdec = style->dimdec;
    }
    // Overrides: the "ACAD" application's "DSTYLE" list of (variable code, value).
    bool acad = false, dstyle = false;
    // -1 means that a variable code is expected next; otherwise it holds the code whose value is
    // awaited. Codes and integer values both arrive as 1070, so only this state tells them apart:
    // 1070/271 followed by 1070/3 sets dimdec to 3, and 1070/140 followed by 1040/2.5 sets dimtxt
    // to 2.5.
    int variable = -1;
    for (OdResBufPtr rb = e->xData(); rb; rb = rb->next()) {
        const int code = rb->restype();
        if (code == 1001) {
            // Each 1001 starts another application's data, so the list flag is dropped with it; a
            // 1070 of some other application must not pass for a variable code.
            acad = rb->getString().wide() == L"ACAD";
            dstyle = false;
        } else if (acad && code == 1000) {
            dstyle = rb->getString().wide() == L"DSTYLE";
        } else if (acad && dstyle && code == 1070 && variable < 0) {
            variable = static_cast<int>(rb->getDouble());
        } else if (acad && dstyle && variable >= 0 && (code == 1040 || code == 1070)) {
            const double v = rb->getDouble();
            if (variable == 140) dimtxt = v;
            else if (variable == 40) dimscale = v;
            else if (variable == 147) dimgap = v;
            else if (variable == 271) dimdec = static_cast<int>(v);
            // Cleared for variables not handled here too; otherwise the next code would be taken
            // for a value and every later pair would be read out of step.
            variable = -1;
        } else if (code != 1002) {
            // The braces around the list (1002) pass without disturbing the pairing; other groups
            // that fit no branch above drop a half-read pair.
            variable = -1;
        }
    }
    if (!(dimscale > 0)) dimscale = 1;  // 0 scales to the viewport, which a drawing has not
    height = dimtxt * dimscale;
    // The sign of DIMGAP only asks for a frame around the text, so the distance is its magnitude:
    // -0.625 at scale 2 gives 1.25.
    gap = std::fabs(dimgap) * dimscale;
    decimals = dimdec;
}

// Creates the object from the record's type, then fills it by one pass over the groups. For a type
// not listed it returns false and leaves ent untouched. True does not mean finished: block
// references of tables and multileaders are only queued here, and the extended data is left to
// common().
bool Loader::buildAnnotation(const Record &r, OdDbEntityPtr &ent) {
    const std::string &t = r.type;
    auto make = [&](const char *cls) {
        ent = odCast<OdDbEntity>(odrxCreateObject(cls));
        // Keeps the record's own type name, since one class can stand for two of them, as with
        // MULTILEADER and MLEADER.
        ent->setDxfName(t);
    };
    if (t == "XLINE") make("AcDbXline");
    else if (t == "RAY") make("AcDbRay");
    else if (t == "SHAPE") make("AcDbShape");
    else if (t == "IMAGE") make("AcDbRasterImage");
    else if (t == "WIPEOUT") make("AcDbWipeout");
    else if (t == "PDFUNDERLAY") make("AcDbPdfReference");
    else if (t == "DWFUNDERLAY") make("AcDbDwfReference");
    else if (t == "DGNUNDERLAY") make("AcDbDgnReference");
    else if (t == "MLINE") make("AcDbMline");
    else if (t == "ACAD_TABLE") make("AcDbTable");
    else if (t == "TOLERANCE") make("AcDbFcf");
    else if (t == "MULTILEADER" || t == "MLEADER") make("AcDbMLeader");
    else if (t == "REGION") make("AcDbRegion");
    else if (t == "3DSOLID") make("AcDb3dSolid");
    else if (t == "BODY") make("AcDbBody");
    else return false;

    const std::vector<Group> &gs = r.groups;
    // The point of groups code, code + 10, code + 20 starting at index i.
    auto point = [&](size_t &i) {
        // Leaves i on the last group it consumed, so the caller's ++i goes on to the first unread
        // one. After y is taken gs[i] is the y group, hence the same "+ 10" test finds z: 10, then
        // 20, then 30. A missing y or z stays 0.
        OdGePoint3d p{num(gs[i]), 0, 0};
        if (i + 1 < gs.size() && gs[i + 1].code == gs[i].code + 10) p.y = num(gs[++i]);
        if (i + 1 < gs.size() && gs[i + 1].code == gs[i].code + 10) p.z = num(gs[++i]);
        return p;
    };
    // The groups before the extended data (which common() reads).
    size_t end = gs.size();
    // Without extended data, end stays at the record's size and every group is read.
    for (size_t i = 0; i < gs.size(); ++i)
        if (gs[i].code >= 1000) {
            end = i;
            break;
        }
    OdGeVector3d normal{0, 0, 1};
    auto normalFrom = [&](size_t &i) {
        const OdGePoint3d n = point(i);
        // A zero vector has no direction to normalize, so the Z axis stands in for it.
        normal = n.asVector().length() > 0 ? n.asVector().normal() : OdGeVector3d::kZAxis;
    };

    // The branches go by the object's class, not the record's type, so kinds with a common base
    // share one reader.
    if (auto *e = odCast<OdDbXline>(ent.get())) {
        for (size_t i = 0; i < end; ++i) {
            if (gs[i].code == 10) e->basePoint = point(i);
            else if (gs[i].code == 11) e->direction = point(i).asVector().normal();
        }
    } else if (auto *e = odCast<OdDbRay>(ent.get())) {
        for (size_t i = 0; i < end; ++i) {
            if (gs[i].code == 10) e->basePoint = point(i);
            else if (gs[i].code == 11) e->direction = point(i).asVector().normal();
        }
    } else if (auto *e = odCast<OdDbShape>(ent.get())) {
        for (size_t i = 0; i < end; ++i) {
            switch (gs[i].code) {
            case 10: e->position = point(i); break;
            case 40: e->size = num(gs[i]); break;
            case 2: e->name = text(gs[i].value); break;
            // The file gives degrees and the object holds radians: 90 becomes pi / 2.
            case 50: e->rotation = num(gs[i]) * kOdPi / 180; break;
            case 41: e->widthFactor = num(gs[i]); break;
            case 51: e->oblique = num(gs[i]) * kOdPi / 180; break;
            case 39: e->thickness = num(gs[i]); break;
            case 210: normalFrom(i); break;
            default: break;
            }
        }
        e->normal = normal;
        // The position is in the entity's own coordinate system, which depends on the normal.
        // Group 210 may follow group 10, so the conversion waits for the end of the loop. With
        // normal (0, 0, -1), the point (5, 2, 0) becomes (-5, 2, 0).
        e->position = ocsOf(normal).transform(e->position);
    } else if (auto *e = odCast<OdDbRasterImage>(ent.get())) {
        // -1 marks a record without group 91, for which the check after the loop is skipped.
        long long count = -1;
        for (size_t i = 0; i < end; ++i) {
            switch (gs[i].code) {
            case 10: e->origin = point(i); break;
            case 11: e->u = point(i).asVector(); break;
            case 12: e->v = point(i).asVector(); break;
            case 13: {
                // The size is stored like a point, the width in 13 and the height in 23, so
                // point() reads both.
                const OdGePoint3d s = point(i);
                e->width = s.x;
                e->height = s.y;
                break;
            }
            case 280: e->clipped = integer(gs[i]) != 0; break;
            case 71: e->clipType = clampInt(integer(gs[i])); break;
            case 91: count = integer(gs[i]); break;
            case 14: {
                const OdGePoint3d c = point(i);
                e->clip.push_back({c.x, c.y});
                break;
            }
            default: break;
            }
        }
        if (count >= 0 && count != static_cast<long long>(e->clip.size()))
            bad(r.at, "its clip vertex count " + std::to_string(count) + " disagrees with " +
                          std::to_string(e->clip.size()) + " vertices");
    } else if (auto *e = odCast<OdDbUnderlayReference>(ent.get())) {
        for (size_t i = 0; i < end; ++i) {
            switch (gs[i].code) {
            case 10: e->position = point(i); break;
            case 41: e->scale.x = num(gs[i]); break;
            case 42: e->scale.y = num(gs[i]); break;
            case 43: e->scale.z = num(gs[i]); break;
            case 50: e->rotation = num(gs[i]) * kOdPi / 180; break;
            case 210: normalFrom(i); break;
            case 11: {
                const OdGePoint3d c = point(i);
                e->clip.push_back({c.x, c.y});
                break;
            }
            default: break;
            }
        }
        e->normal = normal;
    } else if (auto *e = odCast<OdDbMline>(ent.get())) {
        long long vertexCount = -1;
        // The groups fall into a header and a run of vertices, parted by the first group 11. From
        // there on the header codes are no longer looked at.
        bool inVertices = false;
        for (size_t i = 0; i < end; ++i) {
            const Group &g = gs[i];
            if (!inVertices) {
                switch (g.code) {
                case 40: e->scale = num(g); break;
                case 70: e->justification = clampInt(integer(g)); break;
                // Only the bit of value 2 means closed: a flag of 3 is closed, a flag of 1 is not.
                case 71: e->closed = (integer(g) & 2) != 0; break;
                case 72: vertexCount = integer(g); break;
                case 73: e->elements = clampInt(integer(g)); break;
                case 210: normalFrom(i); break;
                case 11: inVertices = true; break;
                default: break;
                }
                // The first group 11 must not be skipped: it falls through to the second switch,
                // where it opens the first vertex.
                if (!inVertices) continue;
            }
            switch (g.code) {
            case 11: {
                OdDbMline::Vertex v;
                v.point = point(i);
                e->vertices.push_back(v);
                break;
            }
            case 12:
                // Groups 12 and 13 belong to the vertex opened by the latest group 11.
                if (!e->vertices.empty()) e->vertices.back().direction = point(i).asVector();
                break;
            case 13:
                if (!e->vertices.empty()) e->vertices.back().miter = point(i).asVector();
                break;
            case 74: {
                if (e->vertices.empty()) bad(g.at, "element parameters stand before the first vertex");
                const long long n = integer(g);
                // Rejects a negative count, or one larger than the groups left, before the loop
                // trusts it. A count that is only slightly too large is caught below, when the
                // next group is not a 41.
                if (n < 0 || n > static_cast<long long>(end - i)) bad(g.at, "its parameter count exceeds its data");
                std::vector<double> params;
                for (long long q = 0; q < n; ++q) {
                    if (i + 1 >= end || gs[i + 1].code != 41) bad(g.at, "an element parameter is missing");
                    params.push_back(num(gs[++i]));
                }
                // One list is added for each group 74, even an empty one, so a list's index stays
                // the element's index. The groups 74/2, 41/0, 41/1.5 give the list {0, 1.5} and
                // leave i on the last 41.
                e->vertices.back().elementParams.push_back(std::move(params));
                break;
            }
            default: break;  // 75 and 42: area fill parameters
            }
        }
        e->normal = normal;
        if (vertexCount >= 0 && vertexCount != static_cast<long long>(e->vertices.size()))
            bad(r.at, "its vertex count " + std::to_string(vertexCount) + " disagrees with " +
                          std::to_string(e->vertices.size()) + " vertices");
    } else if (auto *e = odCast<OdDbTable>(ent.get())) {
        // The block reference part comes first; the table's own data (cells, styles)
        // is drawn through the block and not read.
        bool seen10 = false, seen11 = false, seen2 = false;
        // Stays the X axis, and so gives rotation 0, when the record has no group 11.
        OdGeVector3d direction{1, 0, 0};
        for (size_t i = 0; i < end; ++i) {
            const Group &g = gs[i];
            // Only the first 2, 10 and 11 count; the same codes further on would overwrite the
            // name, position and direction of the block reference.
            if (g.code == 2 && !seen2) {
                seen2 = true;
                // The name is queued together with the entity instead of being looked up here, so
                // the table has no block yet when this method returns.
                pendingBlocks_.push_back({ent, fold(text(trim(g.value)))});
            } else if (g.code == 10 && !seen10) {
                seen10 = true;
                e->setPosition(point(i));
            } else if (g.code == 11 && !seen11) {
                seen11 = true;
                direction = point(i).asVector();
            } else if (g.code == 210) {
                normalFrom(i);
            }
        }
        e->normal = normal;
        // The direction (0, 1, 0) gives pi / 2. A zero vector has no angle and leaves the rotation
        // alone.
        if (direction.length() > 0) e->rotation = std::atan2(direction.y, direction.x);
    } else if (auto *e = odCast<OdDbFcf>(ent.get())) {
        std::string style;
        for (size_t i = 0; i < end; ++i) {
            switch (gs[i].code) {
            case 10: e->location = point(i); break;
            case 11: e->direction = point(i).asVector().normal(); break;
            case 1: e->text = text(gs[i].value); break;
            case 3: style = std::string(trim(gs[i].value)); break;
            case 210: normalFrom(i); break;
            default: break;
            }
        }
        e->normal = normal;
        if (e->direction.length() == 0) e->direction = OdGeVector3d::kXAxis;
        // Its sizes come from its style with the overrides of its extended data, which
        // the common groups bring: build() sets them when the entity is read.
        (void)style;
    } else if (auto *e = odCast<OdDbMLeader>(ent.get())) {
        // The nested blocks of the record are followed by state: CONTEXT_DATA{ holds LEADER{,
        // which holds LEADER_LINE{, closed by 301, 303 and 305. The level decides what a code
        // means: 10 is the connection point in a leader but a vertex in a line, and 304 is the
        // text in the context but opens a line in a leader.
        enum { kTop, kContext, kLeader, kLine } state = kTop;
        // The context's text part follows its group 290 ("has text"), its block part
        // its group 296 ("has block").
        enum { kNone, kTextPart, kBlockPart } part = kNone;
        // Groups of the block part are read only if its flag in group 296 is set, as those of the
        // text part depend on hasText.
        bool hasBlock = false;
        long long leaderType = 1;
        for (size_t i = 0; i < end; ++i) {
            const Group &g = gs[i];
            const std::string_view v = trim(g.value);
            switch (state) {
            case kTop:
                if (g.code == 300 && v == "CONTEXT_DATA{") state = kContext;
                else if (g.code == 170) leaderType = integer(g);
                else if (g.code == 291) e->hasDogleg = integer(g) != 0;
                break;
            case kContext:
                if (g.code == 301) {
                    state = kTop;
                } else if (g.code == 302 && v == "LEADER{") {
                    // The entry is added on entering the block, so back() is valid in the leader
                    // and line states.
                    e->leaders.emplace_back();
                    state = kLeader;
                } else if (g.code == 290 && part == kNone) {
                    e->hasText = integer(g) != 0;
                    part = kTextPart;
                } else if (g.code == 296) {
                    hasBlock = integer(g) != 0;
                    part = kBlockPart;
                } else if (g.code == 41 && part == kNone) {
                    e->textHeight = num(g);
                } else if (part == kTextPart && e->hasText) {
                    switch (g.code) {
                    case 304: e->text = text(g.value); break;
                    case 12: e->textLocation = point(i); break;
                    case 13: e->textDirection = point(i).asVector(); break;
                    case 11: normalFrom(i); break;
                    case 45: e->lineSpacing = num(g); break;
                    case 171: e->textAttachment = clampInt(integer(g)); break;
                    default: break;
                    }
                } else if (part == kBlockPart && hasBlock) {
                    switch (g.code) {
                    // The block is named by handle here, not by name as for tables, so it goes to
                    // a queue of its own.
                    case 341: pendingBlockHandles_.push_back({ent, handle(g)}); break;
                    // Text and block part set the same normal; if both give one, the later wins.
                    case 14: normalFrom(i); break;
                    case 15: e->blockPosition = point(i); break;
                    case 16: e->blockScale = point(i).asVector(); break;
                    case 46: e->blockRotation = num(g); break;
                    default: break;
                    }
                }
                break;
            case kLeader:
                // The part is kept while leaders are read, so context groups after a leader are
                // still taken in the part that was open before it.
                if (g.code == 303) state = kContext;
                else if (g.code == 304 && v == "LEADER_LINE{") {
                    e->leaders.back().lines.emplace_back();
                    state = kLine;
                } else if (g.code == 10) e->leaders.back().connection = point(i);
                else if (g.code == 11) e->leaders.back().doglegDirection = point(i).asVector();
                else if (g.code == 40) e->leaders.back().doglegLength = num(g);
                break;
            case kLine:
                if (g.code == 305) state = kLeader;
                else if (g.code == 10) e->leaders.back().lines.back().push_back(point(i));
                break;
            }
        }
        e->normal = normal;
        // Type 0 draws no leader lines. The leaders themselves stay, with their connection and
        // dogleg, and only their lines go. This waits for the end of the loop because group 170
        // may follow the context.
        if (leaderType == 0)
            for (auto &l : e->leaders) l.lines.clear();
        if (e->textDirection.length() == 0) e->textDirection = OdGeVector3d::kXAxis;
    } else if (auto *e = odCast<OdDbModelerGeometry>(ent.get())) {
        // Stops before the extended data. The text is empty if the record has no groups 1 or 3;
        // data from the ACDSDATA section is gathered apart, by acdsData(), under the entity's
        // handle.
        e->acis = satText(gs, end);
    }
    return true;
}

}  // namespace cadkit_dxf
