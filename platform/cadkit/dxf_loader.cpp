// The kit's ASCII DXF loader (R12 to 2018) into an OdDbDatabase.
//
// The file is read as group pairs (code line, value line) with their line numbers. Each
// entity's groups are gathered and then built; POLYLINE vertices and INSERT attributes
// are gathered up to their SEQEND. References by handle or name that may point forward
// (block names, extension dictionaries, dictionary entries) are resolved once the whole
// file is read, through maps, so loading stays linear.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cadkit/oddb.h"

namespace {

struct Group {
    int code;
    std::string_view value;
    int line;  // line number of the code line
};

[[noreturn]] void malformed(int line, const std::string &what) {
    throw OdError(eMalformedDxf, OdString::fromAnsi("Malformed DXF file, line " + std::to_string(line) + ": " + what));
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}

    // The next group; false at the end of the data.
    bool next(Group &g) {
        if (peeked_) {
            g = peek_;
            peeked_ = false;
            return true;
        }
        std::string_view codeLine;
        int codeNo = line_ + 1;
        if (!readLine(codeLine)) return false;
        // A blank line at the very end is no group.
        if (trim(codeLine).empty() && pos_ >= data_.size()) return false;
        std::string_view c = trim(codeLine);
        int code = 0;
        auto [p, ec] = std::from_chars(c.data(), c.data() + c.size(), code);
        if (ec != std::errc() || p != c.data() + c.size() || code < 0 || code > 1071)
            malformed(codeNo, "bad group code '" + std::string(c.substr(0, 40)) + "'");
        std::string_view value;
        if (!readLine(value)) malformed(codeNo, "group code " + std::to_string(code) + " without a value");
        g = {code, value, codeNo};
        return true;
    }
    void unread(const Group &g) {
        peek_ = g;
        peeked_ = true;
    }
    int line() const { return line_; }

private:
    bool readLine(std::string_view &out) {
        if (pos_ >= data_.size()) return false;
        size_t end = pos_;
        while (end < data_.size() && data_[end] != '\n' && data_[end] != '\r') ++end;
        out = data_.substr(pos_, end - pos_);
        pos_ = end;
        if (pos_ < data_.size() && data_[pos_] == '\r') ++pos_;
        if (end < data_.size() && data_[end] == '\r' && pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
        else if (end < data_.size() && data_[end] == '\n') ++pos_;
        ++line_;
        return true;
    }
    std::string_view data_;
    size_t pos_ = 0;
    int line_ = 0;
    Group peek_{};
    bool peeked_ = false;
};

double toDouble(const Group &g) {
    std::string_view v = trim(g.value);
    double d = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
    if (ec != std::errc() || p != v.data() + v.size() || !std::isfinite(d))
        malformed(g.line + 1, "value '" + std::string(v.substr(0, 40)) + "' of group " + std::to_string(g.code) + " does not parse");
    return d;
}

long long toInt(const Group &g) {
    std::string_view v = trim(g.value);
    long long i = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), i);
    if (ec != std::errc() || p != v.data() + v.size()) {
        // Some writers put integer groups as "1.0".
        double d = toDouble(g);
        if (d != std::floor(d) || std::fabs(d) > 9e15) malformed(g.line + 1, "value '" + std::string(v) + "' is not an integer");
        return static_cast<long long>(d);
    }
    return i;
}

OdUInt64 toHandle(const Group &g) {
    std::string_view v = trim(g.value);
    OdUInt64 h = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), h, 16);
    if (ec != std::errc() || p != v.data() + v.size()) malformed(g.line + 1, "handle '" + std::string(v.substr(0, 40)) + "' does not parse");
    return h;
}

int clampInt(long long v) { return v > 2147483647LL ? 2147483647 : v < -2147483647LL ? -2147483647 : static_cast<int>(v); }

// One entity or object: its groups and a cursor over them.
struct Record {
    std::string type;
    int line = 0;
    std::vector<Group> groups;
};

class Loader {
public:
    Loader(std::string_view data, OdDbDatabase *db) : in_(data), db_(db) {}
    void run();

private:
    // ---- text ----
    OdString text(std::string_view raw) const {
        return odDecodeUnicodeEscapes(utf8_ ? OdString::fromUtf8(raw) : OdString::fromAnsi(raw));
    }

    Record readRecord(const Group &start) {
        Record r;
        r.type = std::string(trim(start.value));
        r.line = start.line;
        Group g;
        while (in_.next(g)) {
            if (g.code == 0) {
                in_.unread(g);
                return r;
            }
            r.groups.push_back(g);
        }
        malformed(in_.line(), "unexpected end of file inside " + r.type);
    }

    void header();
    void tables();
    void blocks();
    void entitiesSection();
    void objects();
    void skipSection(int startLine);

    // Reads the records of a section up to ENDSEC, passing each to build.
    template <class F>
    void forEachRecord(const char *section, int startLine, F build) {
        Group g;
        for (;;) {
            if (!in_.next(g)) malformed(startLine, std::string("section ") + section + " is not closed");
            if (g.code != 0) malformed(g.line, "expected group 0, found " + std::to_string(g.code));
            if (trim(g.value) == "ENDSEC") return;
            if (trim(g.value) == "EOF") malformed(startLine, std::string("section ") + section + " is not closed");
            build(g);
        }
    }

    OdDbEntityPtr readEntity(const Group &start, bool &paper);
    OdDbEntityPtr build(const Record &r, bool &paper, std::vector<Record> *children);
    void common(OdDbObject *obj, const Record &r, size_t &i, bool &handled);
    void addToDb(const OdDbObjectPtr &obj, OdUInt64 handle, int line);
    OdDbBlockTableRecord *blockNamed(const OdString &name);

    Reader in_;
    OdDbDatabase *db_;
    bool utf8_ = false;
    std::map<OdUInt64, OdDbObject *> pendingXdict_;
    struct PendingRef {
        OdDbObject *object;
        std::wstring name;
    };
    std::vector<PendingRef> pendingBlocks_;
    struct PendingEntry {
        OdDbDictionary *dict;
        std::wstring key;
        OdUInt64 handle;
    };
    std::vector<PendingEntry> pendingEntries_;
    std::vector<std::pair<OdDbObject *, OdUInt64>> pendingXdicts_;
    std::map<std::wstring, OdDbBlockTableRecord *> blocksByName_;
    int sectionLine_ = 0;  // of the SECTION being read, for "not closed" messages
};

std::wstring fold(const OdString &s) {
    std::wstring k = s.wide();
    for (wchar_t &c : k)
        if ((c >= L'a' && c <= L'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c = static_cast<wchar_t>(c - 32);
    return k;
}

void Loader::addToDb(const OdDbObjectPtr &obj, OdUInt64 handle, int line) {
    if (handle != 0 && !db_->getOdDbObjectId(handle).isNull())
        malformed(line, "handle " + OdDbHandle(handle).ascii() + " is used twice");
    db_->addObject(obj, OdDbHandle(handle));
}

OdDbBlockTableRecord *Loader::blockNamed(const OdString &name) {
    std::wstring key = fold(name);
    if (auto it = blocksByName_.find(key); it != blocksByName_.end()) return it->second;
    if (auto *existing = odCast<OdDbBlockTableRecord>(db_->blockTable()->getAt(name).openObject())) {
        blocksByName_[key] = existing;
        return existing;
    }
    OdSmartPtr<OdDbBlockTableRecord> b(new OdRxObjectImpl<OdDbBlockTableRecord>());
    b->setName(name);
    db_->addObject(b);
    db_->blockTable()->add(b.get());
    blocksByName_[key] = b.get();
    return b.get();
}

void Loader::run() {
    Group g;
    bool sawSection = false;
    while (in_.next(g)) {
        if (g.code == 999) continue;
        if (g.code != 0) malformed(g.line, "expected group 0, found " + std::to_string(g.code));
        std::string_view v = trim(g.value);
        if (v == "EOF") break;
        if (v != "SECTION") malformed(g.line, "expected SECTION, found '" + std::string(v.substr(0, 40)) + "'");
        int startLine = g.line;
        sectionLine_ = startLine;
        Group name;
        if (!in_.next(name) || name.code != 2) malformed(startLine, "section without a name");
        sawSection = true;
        std::string_view n = trim(name.value);
        if (n == "HEADER") header();
        else if (n == "TABLES") tables();
        else if (n == "BLOCKS") blocks();
        else if (n == "ENTITIES") entitiesSection();
        else if (n == "OBJECTS") objects();
        else skipSection(startLine);
    }
    if (!sawSection) throw OdError(eNotADrawing, L"Not a drawing file: no DXF section found");

    for (const PendingRef &p : pendingBlocks_) {
        OdDbBlockTableRecord *b = nullptr;
        if (auto it = blocksByName_.find(p.name); it != blocksByName_.end()) b = it->second;
        if (!b) b = odCast<OdDbBlockTableRecord>(db_->blockTable()->getAt(OdString(p.name)).openObject());
        OdDbObjectId id = b ? b->objectId() : OdDbObjectId();
        if (auto *ref = odCast<OdDbBlockReference>(p.object)) ref->setBlockTableRecord(id);
        else if (auto *dim = odCast<OdDbDimension>(p.object)) dim->block = id;
    }
    for (const PendingEntry &e : pendingEntries_) {
        OdDbObjectId id = db_->getOdDbObjectId(e.handle);
        if (!id.isNull()) e.dict->setAt(OdString(e.key), id);
    }
    for (const auto &[obj, h] : pendingXdicts_) {
        OdDbObjectId id = db_->getOdDbObjectId(h);
        if (!id.isNull()) obj->setExtensionDictionary(id);
    }
}

void Loader::skipSection(int startLine) {
    Group g;
    for (;;) {
        if (!in_.next(g)) malformed(startLine, "section is not closed");
        if (g.code == 0 && trim(g.value) == "ENDSEC") return;
    }
}

void Loader::header() {
    Group g;
    std::string var;
    OdGePoint3d *point = nullptr;
    OdGePoint3d extmin = db_->getEXTMIN(), extmax = db_->getEXTMAX();
    int startLine = sectionLine_;
    for (;;) {
        if (!in_.next(g)) malformed(startLine, "section HEADER is not closed");
        if (g.code == 0) {
            if (trim(g.value) == "ENDSEC") break;
            malformed(g.line, "unexpected '" + std::string(trim(g.value)) + "' in HEADER");
        }
        if (g.code == 9) {
            var = std::string(trim(g.value));
            point = var == "$EXTMIN" ? &extmin : var == "$EXTMAX" ? &extmax : nullptr;
            continue;
        }
        if (var == "$ACADVER" && g.code == 1) {
            db_->setVersion(std::string(trim(g.value)));
            utf8_ = db_->version() >= "AC1021";
        } else if (var == "$INSUNITS" && g.code == 70) {
            db_->setINSUNITS(clampInt(toInt(g)));
        } else if (var == "$HANDSEED" && g.code == 5) {
            db_->setHandseed(OdDbHandle(toHandle(g)));
        } else if (point && (g.code == 10 || g.code == 20 || g.code == 30)) {
            double d = toDouble(g);
            (g.code == 10 ? point->x : g.code == 20 ? point->y : point->z) = d;
        }
    }
    db_->setEXTMIN(extmin);
    db_->setEXTMAX(extmax);
}

void Loader::common(OdDbObject *obj, const Record &r, size_t &i, bool &handled) {
    const Group &g = r.groups[i];
    handled = true;
    auto *ent = odCast<OdDbEntity>(obj);
    switch (g.code) {
    case 8:
        if (ent) ent->setLayer(text(g.value));
        return;
    case 6:
        if (ent) ent->setLinetype(text(g.value));
        return;
    case 62:
        if (ent) {
            OdCmColor c = ent->color();
            if (c.colorMethod() != OdCmColor::kByColor) c.setColorIndex(std::abs(clampInt(toInt(g))));
            ent->setColor(c);
        }
        return;
    case 420:
        if (ent) {
            long long v = toInt(g);
            OdCmColor c;
            c.setRGB(static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF));
            ent->setColor(c);
        }
        return;
    case 60:
        if (ent) ent->setVisible(toInt(g) == 0);
        return;
    case 102:
        if (trim(g.value) == "{ACAD_XDICTIONARY") {
            for (++i; i < r.groups.size() && r.groups[i].code != 102; ++i)
                if (r.groups[i].code == 360) pendingXdicts_.emplace_back(obj, toHandle(r.groups[i]));
            return;
        }
        // Other application groups ({ACAD_REACTORS ...}) are skipped to their "}".
        for (++i; i < r.groups.size() && r.groups[i].code != 102; ++i) {
        }
        return;
    default: break;
    }
    if (g.code >= 1000) {
        // Extended data runs to the end of the record.
        OdResBufPtr head, tail;
        for (; i < r.groups.size(); ++i) {
            const Group &x = r.groups[i];
            if (x.code < 1000) malformed(x.line, "group " + std::to_string(x.code) + " inside extended data");
            OdResBufPtr rb;
            if (x.code >= 1020 && x.code <= 1039) continue;  // y and z of a point, read with its x
            rb = OdResBuf::newRb(x.code);
            if (x.code >= 1010 && x.code <= 1019) {
                OdGePoint3d p{toDouble(x), 0, 0};
                if (i + 1 < r.groups.size() && r.groups[i + 1].code == x.code + 10) p.y = toDouble(r.groups[i + 1]);
                if (i + 2 < r.groups.size() && r.groups[i + 2].code == x.code + 20) p.z = toDouble(r.groups[i + 2]);
                rb->setPoint3d(p);
            } else if (x.code >= 1040 && x.code <= 1042) {
                rb->setDouble(toDouble(x));
            } else if (x.code == 1070 || x.code == 1071) {
                rb->setDouble(static_cast<double>(toInt(x)));
                rb->setString(text(trim(x.value)));
            } else {
                rb->setString(text(x.value));
            }
            if (!head) head = rb;
            else tail->setNext(rb);
            tail = rb;
        }
        obj->setXData(head);
        return;
    }
    handled = false;
}

// Reads one entity from its start group; POLYLINE and INSERT also take their children.
OdDbEntityPtr Loader::readEntity(const Group &start, bool &paper) {
    Record r = readRecord(start);
    std::vector<Record> children;
    bool withAttribs = false;
    if (r.type == "INSERT")
        for (const Group &g : r.groups)
            if (g.code == 66 && toInt(g) != 0) withAttribs = true;
    if (r.type == "POLYLINE" || withAttribs) {
        const char *child = r.type == "POLYLINE" ? "VERTEX" : "ATTRIB";
        Group g;
        for (;;) {
            if (!in_.next(g)) malformed(r.line, r.type + " is not closed by SEQEND");
            std::string_view t = trim(g.value);
            if (t == "SEQEND") {
                Record seq = readRecord(g);
                (void)seq;
                break;
            }
            if (t != child) malformed(g.line, r.type + " is not closed by SEQEND (found " + std::string(t.substr(0, 20)) + ")");
            children.push_back(readRecord(g));
        }
    }
    return build(r, paper, &children);
}

OdGeMatrix3d ocsOf(const OdGeVector3d &n) { return OdGeMatrix3d::planeToWorld(n); }

OdDbEntityPtr Loader::build(const Record &r, bool &paper, std::vector<Record> *children) {
    const std::string &t = r.type;
    OdDbEntityPtr ent;
    // Values of the commonly shared groups, gathered in one pass.
    struct Pt {
        double x = 0, y = 0, z = 0;
    };
    std::map<int, double> num;  // last value per numeric code
    std::map<int, std::vector<double>> many;  // every value of repeated codes
    std::map<int, std::string_view> str;
    OdUInt64 handle = 0;
    paper = false;

    auto make = [&](const char *cls) {
        ent = odCast<OdDbEntity>(odrxCreateObject(cls));
    };
    if (t == "LINE") make("AcDbLine");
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
    else if (t == "DIMENSION") make("AcDbDimension");
    else if (t == "LEADER") make("AcDbLeader");
    else if (t == "SOLID") make("AcDbTrace");
    else if (t == "TRACE") make("AcDbTraceEntity");
    else if (t == "3DFACE") make("AcDbFace");
    else if (t == "MESH") make("AcDbSubDMesh");
    else if (t == "HATCH") make("AcDbHatch");
    else if (t == "POLYLINE") {
        int flags = 0;
        for (const Group &g : r.groups)
            if (g.code == 70) flags = clampInt(toInt(g));
        make(flags & 64 ? "AcDbPolyFaceMesh" : flags & 16 ? "AcDbPolygonMesh" : flags & 8 ? "AcDb3dPolyline" : "AcDb2dPolyline");
    } else {
        make("AcDbOpaqueEntity");
        ent->setDxfName(t);
    }

    auto *hatch = odCast<OdDbHatch>(ent.get());
    auto *lw = odCast<OdDbPolyline>(ent.get());
    auto *spline = odCast<OdDbSpline>(ent.get());
    auto *leader = odCast<OdDbLeader>(ent.get());
    auto *mtext = odCast<OdDbMText>(ent.get());
    auto *mesh = odCast<OdDbSubDMesh>(ent.get());
    std::vector<OdDbPolyline::Vertex> lwv;
    std::vector<OdGePoint3d> points10, points11;
    std::vector<double> knots, weights;
    long long lwCount = -1, knotCount = -1, ctrlCount = -1, fitCount = -1;
    std::wstring mtextContents;
    std::vector<int> meshFaces;
    long long meshVertexCount = -1;
    int meshLevel = 0;
    bool meshInVertices = false, meshInFaces = false;
    long long meshFaceSize = -1;

    size_t i = 0;
    // Hatch boundary data is read by its own cursor below.
    for (; i < r.groups.size(); ++i) {
        const Group &g = r.groups[i];
        if (g.code == 5) {
            handle = toHandle(g);
            continue;
        }
        if (g.code == 67) {
            paper = toInt(g) != 0;
            continue;
        }
        if (hatch && g.code == 91) break;  // the boundary follows
        bool handled = false;
        common(ent.get(), r, i, handled);
        if (handled) continue;
        if (g.code == 100 || g.code == 330 || g.code == 370 || g.code == 48 || g.code == 284 || g.code == 440) continue;
        if (mesh) {
            if (g.code == 91 && !meshInVertices && !meshInFaces) { meshLevel = clampInt(toInt(g)); continue; }
            if (g.code == 92) { meshVertexCount = toInt(g); meshInVertices = true; continue; }
            if (g.code == 93) { meshFaceSize = toInt(g); meshInVertices = false; meshInFaces = true; continue; }
            if (g.code == 90 && meshInFaces) {
                if (static_cast<long long>(meshFaces.size()) < meshFaceSize) meshFaces.push_back(clampInt(toInt(g)));
                continue;
            }
            if (g.code == 94 || g.code == 95) { meshInFaces = false; continue; }
        }
        if (g.code == 1 || g.code == 3) {
            if (mtext) {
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
        if (g.code == 10 && (lw || spline || leader || mesh)) {
            OdGePoint3d p{toDouble(g), 0, 0};
            if (i + 1 < r.groups.size() && r.groups[i + 1].code == 20) p.y = toDouble(r.groups[++i]);
            if (i + 1 < r.groups.size() && r.groups[i + 1].code == 30) p.z = toDouble(r.groups[++i]);
            if (lw) lwv.push_back({p, 0, 0, 0});
            else if (mesh) { if (meshInVertices) mesh->vertices.push_back(p); }
            else points10.push_back(p);
            continue;
        }
        if (g.code == 11 && spline) {
            OdGePoint3d p{toDouble(g), 0, 0};
            if (i + 1 < r.groups.size() && r.groups[i + 1].code == 21) p.y = toDouble(r.groups[++i]);
            if (i + 1 < r.groups.size() && r.groups[i + 1].code == 31) p.z = toDouble(r.groups[++i]);
            points11.push_back(p);
            continue;
        }
        if (lw && (g.code == 42 || g.code == 40 || g.code == 41)) {
            if (lwv.empty()) {
                if (g.code == 42) malformed(g.line, "bulge before the first vertex");
                continue;  // 40/41 before vertices: constant width
            }
            double d = toDouble(g);
            (g.code == 42 ? lwv.back().bulge : g.code == 40 ? lwv.back().startWidth : lwv.back().endWidth) = d;
            continue;
        }
        if (lw && g.code == 90) { lwCount = toInt(g); continue; }
        if (spline && g.code == 40) { knots.push_back(toDouble(g)); continue; }
        if (spline && g.code == 41) { weights.push_back(toDouble(g)); continue; }
        if (spline && g.code == 72) { knotCount = toInt(g); continue; }
        if (spline && g.code == 73) { ctrlCount = toInt(g); continue; }
        if (spline && g.code == 74) { fitCount = toInt(g); continue; }
        const bool integer = (g.code >= 60 && g.code <= 79) || (g.code >= 90 && g.code <= 99);
        if ((g.code >= 10 && g.code <= 59) || integer || (g.code >= 140 && g.code <= 149) ||
            (g.code >= 210 && g.code <= 239)) {
            double d = integer ? static_cast<double>(toInt(g)) : toDouble(g);
            num[g.code] = d;
            many[g.code].push_back(d);
        }
    }
    auto get = [&](int code, double dflt) {
        auto it = num.find(code);
        return it == num.end() ? dflt : it->second;
    };
    auto pt = [&](int code) { return OdGePoint3d{get(code, 0), get(code + 10, 0), get(code + 20, 0)}; };
    OdGeVector3d normal{get(210, 0), get(220, 0), get(230, 1)};
    if (normal.length() == 0) normal = OdGeVector3d::kZAxis;
    normal = normal.normal();
    OdGeMatrix3d ocs = ocsOf(normal);
    auto world = [&](const OdGePoint3d &p) { return ocs.transform(p); };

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
        e->startAngle = get(50, 0) * kOdPi / 180;
        e->endAngle = get(51, 0) * kOdPi / 180;
        e->normal = normal;
        e->thickness = get(39, 0);
    } else if (auto *e = odCast<OdDbEllipse>(ent.get())) {
        e->center = pt(10);
        e->majorAxis = pt(11).asVector();
        e->ratio = get(40, 1);
        e->startParam = get(41, 0);
        e->endParam = get(42, kOd2Pi);
        e->normal = normal;
    } else if (spline) {
        spline->normal = normal;
        spline->curve.degree = clampInt(static_cast<long long>(get(71, 3)));
        spline->curve.knots = knots;
        spline->curve.controlPoints = points10;
        if (!weights.empty()) spline->curve.weights = weights;
        spline->fitPoints = points11;
        if ((knotCount >= 0 && knotCount != static_cast<long long>(knots.size())) ||
            (ctrlCount >= 0 && ctrlCount != static_cast<long long>(points10.size())) ||
            (fitCount >= 0 && fitCount != static_cast<long long>(points11.size())))
            malformed(r.line, "SPLINE counts disagree with its data");
        if (!points10.empty() && !spline->curve.isValid()) malformed(r.line, "SPLINE knots do not fit its control points");
    } else if (lw) {
        if (lwCount >= 0 && lwCount != static_cast<long long>(lwv.size()))
            malformed(r.line, "LWPOLYLINE vertex count " + std::to_string(lwCount) + " disagrees with " + std::to_string(lwv.size()) + " vertices");
        lw->normal = normal;
        lw->elevation = get(38, 0);
        lw->closed = (static_cast<int>(get(70, 0)) & 1) != 0;
        lw->thickness = get(39, 0);
        for (auto &v : lwv) {
            v.point = world(OdGePoint3d{v.point.x, v.point.y, lw->elevation});
            lw->vertices.push_back(v);
        }
    } else if (auto *e = odCast<OdDbPolylineEntity>(ent.get())) {
        int flags = static_cast<int>(get(70, 0));
        e->normal = normal;
        e->closed = flags & 1;
        // A polygon mesh reads flag 1 as closed in M and flag 32 as closed in N.
        e->closedM = flags & 1;
        e->closedN = flags & 32;
        e->kind = flags & 64 ? OdDbPolylineEntity::kPolyFace : flags & 16 ? OdDbPolylineEntity::kPolygonMesh
                : flags & 8 ? OdDbPolylineEntity::k3d : OdDbPolylineEntity::k2d;
        e->meshM = static_cast<int>(get(71, 0));
        e->meshN = static_cast<int>(get(72, 0));
        double elevation = get(30, 0);
        for (const Record &c : *children) {
            std::map<int, double> v;
            for (const Group &g : c.groups)
                if ((g.code >= 10 && g.code <= 42) || (g.code >= 70 && g.code <= 74)) v[g.code] = g.code >= 70 ? static_cast<double>(toInt(g)) : toDouble(g);
            auto vg = [&](int code) { return v.count(code) ? v[code] : 0.0; };
            int vflags = static_cast<int>(vg(70));
            if (e->kind == OdDbPolylineEntity::kPolyFace && (vflags & 128) && !(vflags & 64)) {
                std::vector<int> face;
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
        size_t nv = e->vertices.size();
        for (const auto &f : e->faces)
            for (int idx : f)
                if (std::abs(static_cast<long long>(idx)) > static_cast<long long>(nv))
                    malformed(r.line, "POLYLINE face refers to vertex " + std::to_string(idx) + " of " + std::to_string(nv));
        if (e->kind == OdDbPolylineEntity::kPolygonMesh &&
            static_cast<long long>(e->meshM) * e->meshN != static_cast<long long>(nv))
            malformed(r.line, "POLYLINE mesh size " + std::to_string(e->meshM) + " x " + std::to_string(e->meshN) + " disagrees with " + std::to_string(nv) + " vertices");
    } else if (auto *e = odCast<OdDbText>(ent.get())) {
        e->normal = normal;
        e->position = world(pt(10));
        e->alignmentPoint = num.count(11) ? world(pt(11)) : e->position;
        e->height = get(40, 1);
        e->rotation = get(50, 0) * kOdPi / 180;
        e->horizontalMode = static_cast<int>(get(72, 0));
        bool attr = ent->isKindOf(OdDbAttribute::desc()) || ent->isKindOf(OdDbAttributeDefinition::desc());
        e->verticalMode = static_cast<int>(get(attr ? 74 : 73, 0));
        e->text = text(str[1]);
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
        if (num.count(11)) mtext->direction = pt(11).asVector().normal();
        else mtext->direction = ocs.transform(OdGeVector3d{std::cos(get(50, 0) * kOdPi / 180), std::sin(get(50, 0) * kOdPi / 180), 0});
        mtext->contents = OdString(mtextContents);
    } else if (auto *e = odCast<OdDbBlockReference>(ent.get())) {
        if (num.count(70) || num.count(71)) {
            int cols = std::max(1, static_cast<int>(get(70, 1))), rows = std::max(1, static_cast<int>(get(71, 1)));
            if (cols > 1 || rows > 1) {
                // A reference with several cells becomes an MInsert.
                OdSmartPtr<OdDbMInsertBlock> m(static_cast<OdDbMInsertBlock *>(odrxCreateObject("AcDbMInsertBlock").get()));
                m->columns = cols;
                m->rows = rows;
                m->columnSpacing = get(44, 0);
                m->rowSpacing = get(45, 0);
                OdSmartPtr<OdDbEntity> keep = ent;
                m->setLayer(keep->layer());
                m->setLinetype(keep->linetype());
                m->setColor(keep->color());
                m->setVisible(keep->visible());
                m->setXData(keep->xData());
                for (auto &px : pendingXdicts_)
                    if (px.first == keep.get()) px.first = m.get();
                ent = m;
                e = m.get();
            }
        }
        e->normal = normal;
        e->setPosition(world(pt(10)));
        e->scale = {get(41, 1), get(42, 1), get(43, 1)};
        e->rotation = get(50, 0) * kOdPi / 180;
        pendingBlocks_.push_back({e, fold(text(str[2]))});
    } else if (auto *e = odCast<OdDbDimension>(ent.get())) {
        pendingBlocks_.push_back({e, fold(text(str[2]))});
    } else if (leader) {
        leader->vertices = points10;
        leader->normal = normal;
    } else if (auto *e = odCast<OdDbSolid>(ent.get())) {
        for (int k = 0; k < 4; ++k) e->corners[k] = world(pt(10 + k));
        if (!num.count(13)) e->corners[3] = e->corners[2];
        e->normal = normal;
        e->thickness = get(39, 0);
    } else if (auto *e = odCast<OdDbFace>(ent.get())) {
        for (int k = 0; k < 4; ++k) e->corners[k] = pt(10 + k);
        if (!num.count(13)) e->corners[3] = e->corners[2];
    } else if (mesh) {
        (void)meshLevel;
        if (meshVertexCount >= 0 && meshVertexCount != static_cast<long long>(mesh->vertices.size()))
            malformed(r.line, "MESH vertex count disagrees with its vertices");
        if (meshFaceSize >= 0 && meshFaceSize != static_cast<long long>(meshFaces.size()))
            malformed(r.line, "MESH face list size disagrees with its data");
        for (size_t k = 0; k < meshFaces.size();) {
            long long n = meshFaces[k];
            if (n < 0 || n > static_cast<long long>(meshFaces.size() - k - 1)) malformed(r.line, "MESH face list is cut short");
            for (long long q = 1; q <= n; ++q)
                if (meshFaces[k + q] < 0 || meshFaces[k + q] >= static_cast<long long>(mesh->vertices.size()))
                    malformed(r.line, "MESH face refers to a missing vertex");
            k += static_cast<size_t>(n) + 1;
        }
        mesh->faceList = meshFaces;
    }

    if (hatch) {
        hatch->normal = normal;
        hatch->elevation = get(30, 0);
        hatch->solidFill = get(70, 0) != 0;
        // Boundary: a cursor over the remaining groups.
        size_t k = i;
        auto need = [&](int code) -> const Group & {
            if (k >= r.groups.size()) malformed(r.line, "HATCH boundary is cut short (group " + std::to_string(code) + " missing)");
            const Group &g = r.groups[k];
            if (g.code != code) malformed(g.line, "HATCH boundary: expected group " + std::to_string(code) + ", found " + std::to_string(g.code));
            ++k;
            return g;
        };
        auto opt = [&](int code) -> const Group * {
            if (k < r.groups.size() && r.groups[k].code == code) return &r.groups[k++];
            return nullptr;
        };
        auto p2 = [&](int cx) {
            double x = toDouble(need(cx));
            double y = toDouble(need(cx + 10));
            return OdGePoint2d{x, y};
        };
        auto remaining = [&] { return static_cast<long long>(r.groups.size() - k); };
        if (k < r.groups.size()) {
            long long loops = toInt(need(91));
            if (loops < 0 || loops > remaining()) malformed(r.line, "HATCH loop count " + std::to_string(loops) + " exceeds its data");
            for (long long l = 0; l < loops; ++l) {
                OdDbHatch::Loop loop;
                loop.type = clampInt(toInt(need(92)));
                if (loop.type & OdDbHatch::kPolyline) {
                    bool hasBulge = toInt(need(72)) != 0;
                    opt(73);
                    long long n = toInt(need(93));
                    if (n < 0 || n > remaining()) malformed(r.line, "HATCH vertex count " + std::to_string(n) + " exceeds its data");
                    for (long long v = 0; v < n; ++v) {
                        loop.vertices.push_back(p2(10));
                        double b = 0;
                        if (hasBulge) {
                            if (const Group *bg = opt(42)) b = toDouble(*bg);
                        }
                        loop.bulges.push_back(b);
                    }
                    if (!hasBulge) loop.bulges.clear();
                } else {
                    long long n = toInt(need(93));
                    if (n < 0 || n > remaining()) malformed(r.line, "HATCH edge count " + std::to_string(n) + " exceeds its data");
                    for (long long e = 0; e < n; ++e) {
                        OdGeCurve2d c;
                        int kind = clampInt(toInt(need(72)));
                        if (kind == 1) {
                            c.kind = OdGeEdgeKind::kLineSeg2d;
                            c.start = p2(10);
                            c.end = p2(11);
                        } else if (kind == 2) {
                            c.kind = OdGeEdgeKind::kCircArc2d;
                            c.center = p2(10);
                            c.radius = toDouble(need(40));
                            c.startAng = toDouble(need(50)) * kOdPi / 180;
                            c.endAng = toDouble(need(51)) * kOdPi / 180;
                            c.ccw = toInt(need(73)) != 0;
                        } else if (kind == 3) {
                            c.kind = OdGeEdgeKind::kEllipArc2d;
                            c.center = p2(10);
                            OdGePoint2d m = p2(11);
                            c.majorAxis = {m.x, m.y};
                            c.ratio = toDouble(need(40));
                            c.startAng = toDouble(need(50)) * kOdPi / 180;
                            c.endAng = toDouble(need(51)) * kOdPi / 180;
                            c.ccw = toInt(need(73)) != 0;
                        } else if (kind == 4) {
                            c.kind = OdGeEdgeKind::kNurbCurve2d;
                            c.degree = clampInt(toInt(need(94)));
                            bool rational = toInt(need(73)) != 0;
                            opt(74);
                            long long nk = toInt(need(95)), nc = toInt(need(96));
                            if (nk < 0 || nc < 0 || nk + nc > remaining()) malformed(r.line, "HATCH spline counts exceed its data");
                            for (long long q = 0; q < nk; ++q) c.knots.push_back(toDouble(need(40)));
                            for (long long q = 0; q < nc; ++q) {
                                c.controlPoints.push_back(p2(10));
                                if (rational) {
                                    if (const Group *w = opt(42)) c.weights.push_back(toDouble(*w));
                                }
                            }
                            if (!c.weights.empty() && c.weights.size() != c.controlPoints.size()) malformed(r.line, "HATCH spline weights disagree with its control points");
                            if (const Group *fg = opt(97)) {
                                long long nf = toInt(*fg);
                                if (nf < 0 || nf > remaining()) malformed(r.line, "HATCH fit count exceeds its data");
                                for (long long q = 0; q < nf; ++q) p2(11);
                                if (opt(12)) need(22);
                                if (opt(13)) need(23);
                            }
                        } else {
                            malformed(r.groups[k - 1].line, "HATCH edge type " + std::to_string(kind) + " is unknown");
                        }
                        loop.edges.push_back(c);
                    }
                }
                if (const Group *sg = opt(97)) {
                    long long ns = toInt(*sg);
                    if (ns < 0 || ns > remaining()) malformed(r.line, "HATCH source count exceeds its data");
                    for (long long q = 0; q < ns; ++q) need(330);
                }
                hatch->loops.push_back(std::move(loop));
            }
            // The rest (pattern, seeds, extended data) after the boundary.
            for (; k < r.groups.size(); ++k) {
                if (r.groups[k].code >= 1000) {
                    bool handled = false;
                    common(ent.get(), r, k, handled);
                    break;
                }
                if (r.groups[k].code == 70) hatch->solidFill = toInt(r.groups[k]) != 0;
            }
        }
    }

    addToDb(ent, handle, r.line);
    if (auto *ref = odCast<OdDbBlockReference>(ent.get())) {
        for (const Record &c : *children) {
            bool p = false;
            OdDbEntityPtr a = build(c, p, nullptr);
            if (auto *attr = odCast<OdDbAttribute>(a.get())) ref->appendAttribute(attr);
        }
    }
    return ent;
}

void Loader::tables() {
    int startLine = sectionLine_;
    Group g;
    for (;;) {
        if (!in_.next(g)) malformed(startLine, "section TABLES is not closed");
        if (g.code != 0) malformed(g.line, "expected group 0, found " + std::to_string(g.code));
        std::string_view v = trim(g.value);
        if (v == "ENDSEC") return;
        if (v == "TABLE" || v == "ENDTAB") {
            readRecord(g);  // the table's own header groups
            continue;
        }
        Record r = readRecord(g);
        // VPORT, VIEW, UCS and DIMSTYLE are not kept (and in R12 a DIMSTYLE's group 5
        // is no handle).
        if (r.type != "LAYER" && r.type != "LTYPE" && r.type != "STYLE" && r.type != "APPID" && r.type != "BLOCK_RECORD")
            continue;
        OdSmartPtr<OdDbSymbolTableRecord> rec;
        OdDbSymbolTable *table = nullptr;
        OdString name;
        OdUInt64 handle = 0;
        for (const Group &x : r.groups) {
            if (x.code == 2) name = text(x.value);
            if (x.code == 5) handle = toHandle(x);
        }
        if (r.type == "LAYER") {
            table = db_->layerTable();
            auto existing = odCast<OdDbLayerTableRecord>(table->getAt(name).openObject());
            OdSmartPtr<OdDbLayerTableRecord> layer(existing ? existing : new OdRxObjectImpl<OdDbLayerTableRecord>());
            OdCmColor c;
            c.setColorIndex(7);
            for (const Group &x : r.groups) {
                if (x.code == 62) {
                    long long ci = toInt(x);
                    layer->setIsOff(ci < 0);
                    if (c.colorMethod() != OdCmColor::kByColor) c.setColorIndex(clampInt(ci < 0 ? -ci : ci));
                } else if (x.code == 420) {
                    long long rgb = toInt(x);
                    c.setRGB(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF));
                } else if (x.code == 70) {
                    layer->setIsFrozen((toInt(x) & 1) != 0);
                } else if (x.code == 6) {
                    layer->setLinetypeName(text(x.value));
                }
            }
            layer->setColor(c);
            if (existing) {
                if (handle) db_->setObjectHandle(existing, OdDbHandle(handle));
                continue;
            }
            rec = layer;
        } else if (r.type == "LTYPE") {
            table = db_->linetypeTable();
            rec = OdSmartPtr<OdDbSymbolTableRecord>(new OdRxObjectImpl<OdDbLinetypeTableRecord>());
        } else if (r.type == "STYLE") {
            table = db_->textStyleTable();
            rec = OdSmartPtr<OdDbSymbolTableRecord>(new OdRxObjectImpl<OdDbTextStyleTableRecord>());
        } else if (r.type == "APPID") {
            table = db_->regAppTable();
            rec = OdSmartPtr<OdDbSymbolTableRecord>(new OdRxObjectImpl<OdDbRegAppTableRecord>());
        } else if (r.type == "BLOCK_RECORD") {
            OdDbBlockTableRecord *b = blockNamed(name);
            if (handle && b->getDbHandle().value() != handle) db_->setObjectHandle(b, OdDbHandle(handle));
            continue;
        } else {
            continue;  // VPORT, VIEW, UCS, DIMSTYLE: not kept
        }
        if (!table->getAt(name).isNull()) continue;
        rec->setName(name);
        addToDb(rec, handle, r.line);
        table->add(rec.get());
    }
}

void Loader::blocks() {
    int startLine = sectionLine_;
    Group g;
    for (;;) {
        if (!in_.next(g)) malformed(startLine, "section BLOCKS is not closed");
        if (g.code != 0) malformed(g.line, "expected group 0, found " + std::to_string(g.code));
        std::string_view v = trim(g.value);
        if (v == "ENDSEC") return;
        if (v != "BLOCK") malformed(g.line, "expected BLOCK, found '" + std::string(v.substr(0, 40)) + "'");
        Record head = readRecord(g);
        OdString name;
        OdGePoint3d base;
        for (const Group &x : head.groups) {
            if (x.code == 2) name = text(x.value);
            else if (x.code == 10) base.x = toDouble(x);
            else if (x.code == 20) base.y = toDouble(x);
            else if (x.code == 30) base.z = toDouble(x);
        }
        OdDbBlockTableRecord *block = blockNamed(name);
        block->setOrigin(base);
        bool model = fold(name) == L"*MODEL_SPACE";
        for (;;) {
            if (!in_.next(g)) malformed(head.line, "BLOCK " + name.ansi() + " is not closed by ENDBLK");
            std::string_view t = trim(g.value);
            if (g.code != 0) malformed(g.line, "expected group 0, found " + std::to_string(g.code));
            if (t == "ENDBLK") {
                readRecord(g);
                break;
            }
            if (t == "ENDSEC" || t == "BLOCK" || t == "EOF") malformed(head.line, "BLOCK " + name.ansi() + " is not closed by ENDBLK");
            bool paper = false;
            OdDbEntityPtr e = readEntity(g, paper);
            (model ? db_->modelSpace() : block)->appendEntity(e.get());
        }
    }
}

void Loader::entitiesSection() {
    int startLine = sectionLine_;
    forEachRecord("ENTITIES", startLine, [&](const Group &g) {
        bool paper = false;
        OdDbEntityPtr e = readEntity(g, paper);
        OdDbBlockTableRecord *space = paper ? static_cast<OdDbBlockTableRecord *>(db_->blockTable()->records()[1].openObject())
                                            : db_->modelSpace();
        space->appendEntity(e.get());
    });
}

void Loader::objects() {
    int startLine = sectionLine_;
    bool first = true;
    forEachRecord("OBJECTS", startLine, [&](const Group &g) {
        Record r = readRecord(g);
        OdUInt64 handle = 0;
        for (const Group &x : r.groups)
            if (x.code == 5) {
                handle = toHandle(x);
                break;
            }
        OdDbObjectPtr obj;
        if (r.type == "DICTIONARY") {
            OdDbDictionary *dict = first ? db_->namedObjectsDictionary() : nullptr;
            OdSmartPtr<OdDbDictionary> d(dict ? dict : static_cast<OdDbDictionary *>(odrxCreateObject("AcDbDictionary").get()));
            std::wstring key;
            for (const Group &x : r.groups) {
                if (x.code == 3) key = text(x.value).wide();
                else if (x.code == 350 || x.code == 360) pendingEntries_.push_back({d.get(), key, toHandle(x)});
            }
            if (dict) {
                if (handle) db_->setObjectHandle(dict, OdDbHandle(handle));
                first = false;
                return;
            }
            obj = d;
        } else if (r.type == "XRECORD") {
            OdSmartPtr<OdDbXrecord> x(static_cast<OdDbXrecord *>(odrxCreateObject("AcDbXrecord").get()));
            OdResBufPtr head, tail;
            bool data = false;
            for (const Group &y : r.groups) {
                if (y.code == 100 && trim(y.value) == "AcDbXrecord") {
                    data = true;
                    continue;
                }
                if (!data || y.code == 280) continue;
                OdResBufPtr rb = OdResBuf::newRb(y.code);
                rb->setString(text(y.value));
                if (!head) head = rb;
                else tail->setNext(rb);
                tail = rb;
            }
            x->setFromRbChain(head);
            obj = x;
        } else {
            obj = OdDbObjectPtr(new OdRxObjectImpl<OdDbObject>());
            obj->setDxfName(r.type);
        }
        first = false;
        for (size_t i = 0; i < r.groups.size(); ++i) {
            if (r.groups[i].code == 102 && trim(r.groups[i].value) == "{ACAD_XDICTIONARY") {
                bool handled;
                common(obj.get(), r, i, handled);
            }
        }
        addToDb(obj, handle, r.line);
    });
}

// What a file is when it is no ASCII DXF.
void refuseForeign(std::string_view data) {
    auto starts = [&](std::string_view p) { return data.substr(0, p.size()) == p; };
    if (starts("AutoCAD Binary DXF")) throw OdError(eBinaryDxfNotSupported, L"Binary DXF file is not supported; only ASCII DXF is read");
    if (starts(std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        throw OdError(eDgnNotSupported, L"OLE compound file (DGN version 8) is not supported");
    if (data.size() >= 2 && (static_cast<unsigned char>(data[0]) & 0x3F) == 0x08 && data[1] == 0x09)
        throw OdError(eDgnNotSupported, L"DGN version 7 file is not supported by this reader");
    // Otherwise the first non-blank line must be a group code.
    size_t p = 0;
    while (p < data.size() && (data[p] == ' ' || data[p] == '\t' || data[p] == '\r' || data[p] == '\n')) ++p;
    size_t e = p;
    while (e < data.size() && data[e] >= '0' && data[e] <= '9') ++e;
    size_t after = e;
    while (after < data.size() && (data[after] == ' ' || data[after] == '\t')) ++after;
    if (e == p || (after < data.size() && data[after] != '\r' && data[after] != '\n'))
        throw OdError(eNotADrawing, L"Not a drawing file: neither DXF nor DWG nor DGN");
}

}  // namespace

OdDbDatabasePtr odDxfReadBuffer(std::string_view data, const std::string &name) {
    // A DWG file given as DXF is read as what it is.
    if (odDwgSignature(data)) return odDwgReadBuffer(data, name);
    refuseForeign(data);
    OdDbDatabasePtr db(new OdRxObjectImpl<OdDbDatabase>());
    Loader loader(data, db.get());
    loader.run();
    return db;
}

OdDbDatabasePtr odDxfReadFile(const std::string &path) {
    const std::string data = odReadWholeFile(path);
    return odDxfReadBuffer(data, path);
}
