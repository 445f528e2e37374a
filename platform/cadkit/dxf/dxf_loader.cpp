// The kit's DXF loader (R12 to 2018, ASCII and binary) into an OdDbDatabase.
//
// The file is read as groups (dxf_groups.h). Each entity's groups are gathered and then
// built; POLYLINE vertices and INSERT attributes are gathered up to their SEQEND.
// References by handle or name that may point forward (block names, extension
// dictionaries, dictionary entries, ACIS data) are resolved once the whole file is
// read, through maps, so loading stays linear.
//
// A record that cannot be built (a value that is no number, counts that disagree with
// the data, a handle used twice) is left out and counted in the database's load report;
// a file that ends early keeps what was read before; only a file whose structure
// cannot be followed is refused.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/cadkit/dxf/dxf_loader.h"

namespace cadkit_dxf {

std::string_view Loader::uncaret(std::string_view stored, std::string &decoded) const {
    // An ASCII file writes a control character as "^" and the character 64 above it
    // ("^J" a line feed), and "^" itself as "^ "; a binary file stores them as they are.
    if (in_.binary() || stored.find('^') == std::string_view::npos) return stored;
    decoded.clear();
    decoded.reserve(stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        const char n = i + 1 < stored.size() ? stored[i + 1] : '\0';
        if (stored[i] == '^' && n == ' ') {
            decoded.push_back('^');
            ++i;
        } else if (stored[i] == '^' && n >= '@' && n <= '_') {
            decoded.push_back(static_cast<char>(n - '@'));
            ++i;
        } else {
            decoded.push_back(stored[i]);
        }
    }
    return decoded;
}

OdString Loader::text(std::string_view stored) const {
    std::string decoded;
    const std::string_view raw = uncaret(stored, decoded);
    OdString s;
    if (utf8_) {
        s = OdString::fromUtf8(raw);
    } else if (codePage_) {
        const std::u32string u = codePage_->toUnicode(raw);
        s = OdString(std::wstring(u.begin(), u.end()));
    } else {
        s = OdString::fromAnsi(raw);
    }
    return odDecodeUnicodeEscapes(s);
}

Record Loader::readRecord(const Group &start) {
    Record r;
    r.type = std::string(trim(start.value));
    r.at = start.at;
    // Gathered in a list kept from record to record, then taken in one allocation.
    scratch_.clear();
    Group g;
    while (in_.next(g)) {
        if (g.code == 0) {
            in_.unread(g);
            r.groups.assign(scratch_.begin(), scratch_.end());
            return r;
        }
        scratch_.push_back(g);
    }
    throw Cut{in_.end(), "inside " + r.type.substr(0, 40)};
}

void Loader::addToDb(const OdDbObjectPtr &obj, OdUInt64 h, int at) {
    if (h != 0 && !db_->getOdDbObjectId(h).isNull()) bad(at, "its handle " + OdDbHandle(h).ascii() + " is used twice");
    db_->addObject(obj, OdDbHandle(h));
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

std::string Loader::cutText(const Cut &c) const {
    std::string where = "the drawing ends";
    if (!section_.empty()) {
        where += " inside the " + section_ + " section";
        if (section_ == "ENTITIES" || section_ == "BLOCKS")
            where += " after " + std::to_string(sectionEntities_) + (sectionEntities_ == 1 ? " entity" : " entities");
    }
    return where + " (" + in_.where(c.at) + ": " + c.what + ")";
}

void Loader::run() {
    Group g;
    bool sawSection = false;
    bool afterSection = false;  // the last group ended a section
    try {
        while (in_.next(g)) {
            if (g.code == 999) continue;
            std::string_view v = trim(g.value);
            std::string_view name;
            int startAt = g.at;
            if (g.code == 2 && afterSection) {
                // A section named without its "0 SECTION" (some writers leave it out).
                name = v;
            } else if (g.code == 0 && v == "EOF") {
                break;
            } else if (g.code == 0 && v == "SECTION") {
                Group n;
                if (!in_.next(n) || n.code != 2) {
                    if (!sawSection) throw OdError(eMalformedDxf, OdString::fromAnsi("Malformed DXF file, " + in_.where(startAt) + ": section without a name"));
                    continue;
                }
                name = trim(n.value);
            } else if (!sawSection) {
                if (g.code != 0) throw OdError(eMalformedDxf, OdString::fromAnsi("Malformed DXF file, " + in_.where(g.at) + ": expected group 0, found " + std::to_string(g.code)));
                throw OdError(eMalformedDxf, OdString::fromAnsi("Malformed DXF file, " + in_.where(g.at) + ": expected SECTION, found '" + std::string(v.substr(0, 40)) + "'"));
            } else {
                continue;  // stray groups between sections
            }
            sawSection = true;
            sectionAt_ = startAt;
            section_ = std::string(name.substr(0, 40));
            sectionEntities_ = 0;
            if (name == "HEADER") header();
            else if (name == "TABLES") tables();
            else if (name == "BLOCKS") blocks();
            else if (name == "ENTITIES") entitiesSection();
            else if (name == "OBJECTS") objects();
            else if (name == "ACDSDATA") acdsData();
            else skipSection();
            section_.clear();
            afterSection = true;
        }
    } catch (const Cut &c) {
        if (!sawSection) throw OdError(eNotADrawing, L"Not a drawing file: no DXF section found");
        report_.setCut(cutText(c));
    }
    if (!sawSection) throw OdError(eNotADrawing, L"Not a drawing file: no DXF section found");

    for (const PendingRef &p : pendingBlocks_) {
        OdDbBlockTableRecord *b = nullptr;
        if (auto it = blocksByName_.find(p.name); it != blocksByName_.end()) b = it->second;
        if (!b) b = odCast<OdDbBlockTableRecord>(db_->blockTable()->getAt(OdString(p.name)).openObject());
        OdDbObjectId id = b ? b->objectId() : OdDbObjectId();
        if (auto *ref = odCast<OdDbBlockReference>(p.object.get())) ref->setBlockTableRecord(id);
        else if (auto *dim = odCast<OdDbDimension>(p.object.get())) dim->block = id;
    }
    for (const PendingHandle &p : pendingBlockHandles_) {
        auto *b = odCast<OdDbBlockTableRecord>(db_->getOdDbObjectId(p.handle).openObject());
        if (auto *m = odCast<OdDbMLeader>(p.object.get()); m && b) m->block = b->objectId();
    }
    for (const PendingEntry &e : pendingEntries_) {
        OdDbObjectId id = db_->getOdDbObjectId(e.handle);
        if (!id.isNull()) e.dict->setAt(OdString(e.key), id);
    }
    for (const auto &[obj, h] : pendingXdicts_) {
        OdDbObjectId id = db_->getOdDbObjectId(h);
        if (!id.isNull()) obj->setExtensionDictionary(id);
    }
    if (fitSplines_)
        report_.note(std::to_string(fitSplines_) +
                     (fitSplines_ == 1 ? " HATCH spline edge without control points is drawn straight through its fit points"
                                       : " HATCH spline edges without control points are drawn straight through their fit points"));
    for (const auto &[h, data] : acds_) {
        if (auto *m = odCast<OdDbModelerGeometry>(db_->getOdDbObjectId(h).openObject()); m && m->acis.empty()) {
            m->acis = data;
            m->binary = true;
        }
    }
}

bool Loader::nextInSection(Group &g) {
    for (;;) {
        if (!in_.next(g)) throw Cut{in_.end(), "the section is not closed"};
        if (g.code != 0) continue;
        const std::string_view v = trim(g.value);
        if (v == "ENDSEC") return false;
        if (v == "EOF") throw Cut{g.at, "the section is not closed"};
        return true;
    }
}

void Loader::skipSection() {
    Group g;
    while (nextInSection(g)) {
    }
}

void Loader::header() {
    Group g;
    std::string var;
    OdGePoint3d *point = nullptr;
    OdGePoint3d extmin = db_->getEXTMIN(), extmax = db_->getEXTMAX();
    for (;;) {
        if (!in_.next(g)) throw Cut{in_.end(), "the section is not closed"};
        if (g.code == 0) {
            const std::string_view v = trim(g.value);
            if (v == "ENDSEC") break;
            if (v == "SECTION" || v == "EOF") {
                // A header left without its ENDSEC ends where the next section begins.
                in_.unread(g);
                break;
            }
            continue;
        }
        if (g.code == 9) {
            var = std::string(trim(g.value));
            point = var == "$EXTMIN" ? &extmin : var == "$EXTMAX" ? &extmax : nullptr;
            continue;
        }
        try {
            if (var == "$ACADVER" && g.code == 1) {
                db_->setVersion(std::string(trim(g.value)));
                utf8_ = db_->version() >= "AC1021";
            } else if (var == "$DWGCODEPAGE" && g.code == 3 && !utf8_) {
                const std::string page(trim(g.value));
                auto decoder = std::make_unique<CpNamedDecoder>();
                if (!decoder->open(page))
                    report_.note("the code page " + page.substr(0, 40) + " is not known; its texts are read as Windows-1252");
                else if (!decoder->isAnsi())
                    codePage_ = std::move(decoder);
            } else if (var == "$INSUNITS" && g.code == 70) {
                db_->setINSUNITS(clampInt(integer(g)));
            } else if (var == "$HANDSEED" && g.code == 5) {
                db_->setHandseed(OdDbHandle(handle(g)));
            } else if (var == "$DIMTXT" && g.code == 40) {
                db_->setDIMTXT(num(g));
            } else if (var == "$DIMSCALE" && g.code == 40) {
                db_->setDIMSCALE(num(g));
            } else if (var == "$DIMGAP" && g.code == 40) {
                db_->setDIMGAP(num(g));
            } else if (var == "$DIMDEC" && g.code == 70) {
                db_->setDIMDEC(clampInt(integer(g)));
            } else if (point && (g.code == 10 || g.code == 20 || g.code == 30)) {
                const double d = num(g);
                (g.code == 10 ? point->x : g.code == 20 ? point->y : point->z) = d;
            }
        } catch (const Bad &b) {
            report_.skip("HEADER " + var.substr(0, 40), b.what);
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
            if (c.colorMethod() != OdCmColor::kByColor) c.setColorIndex(std::abs(clampInt(integer(g))));
            ent->setColor(c);
        }
        return;
    case 420:
        if (ent) {
            long long v = integer(g);
            OdCmColor c;
            c.setRGB(static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF));
            ent->setColor(c);
        }
        return;
    case 60:
        if (ent) ent->setVisible(integer(g) == 0);
        return;
    case 102:
        if (trim(g.value) == "{ACAD_XDICTIONARY") {
            for (++i; i < r.groups.size() && r.groups[i].code != 102; ++i)
                if (r.groups[i].code == 360) pendingXdicts_.emplace_back(OdDbObjectPtr(obj), handle(r.groups[i]));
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
            if (x.code < 1000) bad(x.at, "group " + std::to_string(x.code) + " inside extended data");
            if (x.code >= 1020 && x.code <= 1039) continue;  // y and z of a point, read with its x
            OdResBufPtr rb = OdResBuf::newRb(x.code);
            if (x.code >= 1010 && x.code <= 1019) {
                OdGePoint3d p{num(x), 0, 0};
                if (i + 1 < r.groups.size() && r.groups[i + 1].code == x.code + 10) p.y = num(r.groups[i + 1]);
                if (i + 2 < r.groups.size() && r.groups[i + 2].code == x.code + 20) p.z = num(r.groups[i + 2]);
                rb->setPoint3d(p);
            } else if (x.code >= 1040 && x.code <= 1042) {
                rb->setDouble(num(x));
            } else if (x.code == 1070 || x.code == 1071) {
                rb->setDouble(static_cast<double>(integer(x)));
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
    if (r.type == "POLYLINE" || r.type == "INSERT") {
        // The parts up to the SEQEND: VERTEX records of a POLYLINE, ATTRIB records of an
        // INSERT (whether or not its flag 66 says they follow). A missing SEQEND ends
        // them at the next other record.
        const char *child = r.type == "POLYLINE" ? "VERTEX" : "ATTRIB";
        bool follow = r.type == "POLYLINE";
        for (const Group &x : r.groups)
            if (x.code == 66) {
                const std::string_view f = trim(x.value);
                follow = follow || (!f.empty() && f != "0");
            }
        Group g;
        for (;;) {
            if (!in_.next(g)) throw Cut{in_.end(), "inside " + r.type};
            const std::string_view t = trim(g.value);
            if (t == "SEQEND" && (follow || !children.empty())) {
                readRecord(g);
                break;
            }
            if (g.code != 0 || t != child) {
                in_.unread(g);
                break;
            }
            children.push_back(readRecord(g));
        }
    }
    try {
        return build(r, paper, children);
    } catch (const Bad &b) {
        report_.skip(r.type.substr(0, 40), in_.where(r.at) + ": " + b.what);
        return OdDbEntityPtr();
    }
}

void Loader::blocks() {
    Group g;
    while (nextInSection(g)) {
        const std::string_view v = trim(g.value);
        if (v != "BLOCK") {
            // An entity outside any block: read and left out.
            bool paper = false;
            if (readEntity(g, paper)) report_.skip(std::string(v.substr(0, 40)), in_.where(g.at) + ": it stands outside any BLOCK");
            continue;
        }
        Record head = readRecord(g);
        OdString name;
        OdGePoint3d base;
        try {
            for (const Group &x : head.groups) {
                if (x.code == 2) name = text(x.value);
                else if (x.code == 10) base.x = num(x);
                else if (x.code == 20) base.y = num(x);
                else if (x.code == 30) base.z = num(x);
            }
        } catch (const Bad &b) {
            report_.skip("BLOCK", in_.where(head.at) + ": " + b.what);
        }
        OdDbBlockTableRecord *block = blockNamed(name);
        block->setOrigin(base);
        const bool model = fold(name) == L"*MODEL_SPACE";
        for (;;) {
            if (!in_.next(g)) throw Cut{in_.end(), "BLOCK " + name.ansi().substr(0, 40) + " is not closed"};
            const std::string_view t = trim(g.value);
            if (g.code != 0) continue;
            if (t == "ENDBLK") {
                readRecord(g);
                break;
            }
            if (t == "ENDSEC" || t == "BLOCK" || t == "EOF") {
                // A block without its ENDBLK ends where the next one (or the section)
                // begins.
                in_.unread(g);
                break;
            }
            bool paper = false;
            OdDbEntityPtr e = readEntity(g, paper);
            ++sectionEntities_;
            if (e) (model ? db_->modelSpace() : block)->appendEntity(e.get());
        }
    }
}

void Loader::entitiesSection() {
    Group g;
    while (nextInSection(g)) {
        const std::string_view t = trim(g.value);
        if (isChildKind(t)) {
            // A part without its entity.
            readRecord(g);
            report_.skip(std::string(t), in_.where(g.at) + ": it follows no POLYLINE or INSERT");
            continue;
        }
        bool paper = false;
        OdDbEntityPtr e = readEntity(g, paper);
        ++sectionEntities_;
        if (!e) continue;
        OdDbBlockTableRecord *space =
            paper ? static_cast<OdDbBlockTableRecord *>(db_->blockTable()->records()[1].openObject()) : db_->modelSpace();
        space->appendEntity(e.get());
    }
}

}  // namespace cadkit_dxf

namespace {

using namespace cadkit_dxf;

// What a file is when it is no DXF.
void refuseForeign(std::string_view data) {
    auto starts = [&](std::string_view p) { return data.substr(0, p.size()) == p; };
    if (starts(kBinarySentinel)) return;
    if (starts("AutoCAD Binary DXF")) throw OdError(eMalformedDxf, L"Malformed DXF file: the binary DXF sentinel is broken");
    if (starts(std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        throw OdError(eDgnNotSupported, L"OLE compound file (DGN version 8) is not supported");
    if (data.size() >= 2 && (static_cast<unsigned char>(data[0]) & 0x3F) == 0x08 && data[1] == 0x09)
        throw OdError(eDgnNotSupported, L"DGN version 7 file is not supported by this reader");
    if (starts("\xFF\xFE") || starts("\xFE\xFF"))
        throw OdError(eNotADrawing, L"Text in UTF-16 is not read: save the drawing as UTF-8 or ANSI text");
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
    // A UTF-8 byte-order mark is no part of the drawing.
    if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
    // A DWG file given as DXF is read as what it is.
    if (odDwgSignature(data)) return odDwgReadBuffer(data, name);
    refuseForeign(data);
    OdDbDatabasePtr db(new OdRxObjectImpl<OdDbDatabase>());
    Loader loader(data, db.get());
    loader.run();
    return db;
}

OdDbDatabasePtr odDxfReadFile(const std::string &path) {
    // No line of a drawing comes near 1 MiB (text values hold at most a few thousand).
    const std::string data = odReadWholeFile(path, 1 << 20);
    return odDxfReadBuffer(data, path);
}

