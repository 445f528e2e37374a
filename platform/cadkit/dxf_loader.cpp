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
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/cpnamed.h"
#include "platform/cadkit/dxf_groups.h"
#include "platform/cadkit/oddb.h"

namespace {

using namespace cadkit_dxf;

// One entity or object: its groups.
struct Record {
    // The trimmed text of the opening group 0, such as LINE or LAYER.
    std::string type;
    // Position of that opening group, which in_.where() turns into the place named in a report.
    int at = 0;
    // The groups after the opening one, in file order, up to the next group 0. The order must be
    // kept: points, hatch boundaries and extended data are understood by which group stands next
    // to which.
    std::vector<Group> groups;
};

// Upper-cases ASCII and Latin-1 letters so that block names compare without regard to case: "door"
// becomes "DOOR" and 0xE9 becomes 0xC9. 0xF7 is the division sign and has no upper case;
// characters beyond Latin-1 stay as they are. Both sides of a comparison must be folded, as the
// keys of blocksByName_ and the names in pendingBlocks_ are.
std::wstring fold(const OdString &s) {
    std::wstring k = s.wide();
    for (wchar_t &c : k)
        if ((c >= L'a' && c <= L'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c = static_cast<wchar_t>(c - 32);
    return k;
}

// Kinds that follow an entity as its parts up to a SEQEND.
bool isChildKind(std::string_view t) { return t == "VERTEX" || t == "ATTRIB" || t == "SEQEND"; }

// The ACIS text of a DXF file: every printable character c is stored as 159 - c.
std::string decodeSat(std::string_view stored) {
    // The mapping is its own inverse over 33 to 126: "A" (65) becomes "^" (94) and "^" becomes
    // "A". Spaces and control characters lie outside the range and pass unchanged.
    std::string out(stored);
    for (char &c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 33 && u <= 126) c = static_cast<char>(159 - u);
    }
    return out;
}

// Turns pairs of hexadecimal digits into bytes, in either letter case. A pair with a character
// that is no digit ends the conversion, and what was read before it is returned.
std::string unhex(std::string_view hex) {
    std::string out;
    out.reserve(hex.size() / 2);
    auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    // Writing i + 1 < size rather than i < size - 1 keeps an empty text from wrapping the unsigned
    // size. An odd last digit is dropped: "414" gives the single byte 0x41.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int a = digit(hex[i]), b = digit(hex[i + 1]);
        if (a < 0 || b < 0) break;
        out.push_back(static_cast<char>(a * 16 + b));
    }
    return out;
}

// Holds the state of one load. run() walks the sections and hands each to its reader; the readers
// share the one cursor in_, and each must leave it where the next group 0 can be read. Objects
// enter the database as they are built, while links that may point forward wait in the pending
// lists until run() has reached the end. Two exceptions steer the flow: Bad gives up one record or
// value, Cut ends the reading but keeps what is there.
class Loader {
public:
    // Keeps a raw pointer to the database and a reference to its report, so the database has to
    // outlive the loader.
    Loader(std::string_view data, OdDbDatabase *db) : in_(data), db_(db), report_(db->loadReport()) {}
    void run();

private:
    // ---- values and texts ----
    double num(const Group &g) const { return toDouble(in_, g); }
    long long integer(const Group &g) const { return toInt(in_, g); }
    OdUInt64 handle(const Group &g) const { return toHandle(in_, g); }
    // Gives up the record in hand. The reader that catches the Bad reports it and goes on with the
    // next record, so a check that calls this should run before the record has changed the
    // database.
    [[noreturn]] void bad(int at, const std::string &what) const { throw Bad{at, what}; }
    // A stored value with the ASCII form's "^" escapes undone (decoded holds it when needed).
    std::string_view uncaret(std::string_view stored, std::string &decoded) const;
    OdString text(std::string_view stored) const;

    Record readRecord(const Group &start);
    void header();
    void tables();
    void blocks();
    void entitiesSection();
    void objects();
    void acdsData();
    void skipSection();
    // The next group of a section, which must be group 0: other groups are passed over.
    // False at ENDSEC.
    bool nextInSection(Group &g);
    // Where the data ended, in words.
    std::string cutText(const Cut &c) const;

    // Reads one entity (with its children) and builds it; null, with the record counted
    // in the report, when it cannot be built.
    OdDbEntityPtr readEntity(const Group &start, bool &paper);
    // Builds an entity and takes it into the database; a child (handleOut given) is not
    // taken in, its handle is stored there.
    OdDbEntityPtr build(const Record &r, bool &paper, const std::vector<Record> &children,
                        OdUInt64 *handleOut = nullptr);
    void common(OdDbObject *obj, const Record &r, size_t &i, bool &handled);
    void addToDb(const OdDbObjectPtr &obj, OdUInt64 handle, int at);
    OdDbBlockTableRecord *blockNamed(const OdString &name);
    void buildHatchBoundary(OdDbHatch *hatch, const Record &r, size_t k);
    // Entities of the kinds the kit keeps beside the classic ones; false when the type
    // is none of them.
    bool buildAnnotation(const Record &r, OdDbEntityPtr &ent);
    // The sizes of a dimension style, with the overrides of the entity's extended data.
    void dimensionSizes(const OdDbEntity *e, const std::string &styleName, double &height, double &gap,
                        int &decimals) const;

    // The one cursor through the file. A group read too far is put back with unread(), which is
    // how a record ends without losing the start of the next.
    GroupReader in_;
    std::vector<Group> scratch_;  // the groups of the record being read
    OdDbDatabase *db_;
    OdDbLoadReport &report_;
    // Set by header() for AC1021 and later; text() then takes no notice of codePage_.
    bool utf8_ = false;
    std::unique_ptr<CpNamedDecoder> codePage_;  // a page other than 1252, before R2007
    // An entity whose block is known by name only: a block reference, a table or a dimension. The
    // name is already folded.
    struct PendingRef {
        OdDbObjectPtr object;
        std::wstring name;
    };
    std::vector<PendingRef> pendingBlocks_;
    struct PendingHandle {
        OdDbObjectPtr object;
        OdUInt64 handle;
    };
    std::vector<PendingHandle> pendingBlockHandles_;  // multileader block content
    struct PendingEntry {
        OdSmartPtr<OdDbDictionary> dict;
        std::wstring key;
        OdUInt64 handle;
    };
    // Dictionary entries by handle, in file order, so that of two entries with one key in the same
    // dictionary the later is set last.
    std::vector<PendingEntry> pendingEntries_;
    // An object and the handle of its extension dictionary. build() rewrites the object here when
    // a reference turns into an MInsert.
    std::vector<std::pair<OdDbObjectPtr, OdUInt64>> pendingXdicts_;
    // Blocks by folded name, filled by blockNamed(). The pointers own nothing; the database holds
    // the records.
    std::map<std::wstring, OdDbBlockTableRecord *> blocksByName_;
    std::map<OdUInt64, std::string> acds_;  // ACIS data of an entity, by its handle
    int fitSplines_ = 0;                    // hatch spline edges drawn through their fit points
    int sectionAt_ = 0;
    // Empty between sections, which tells cutText() to name no section.
    std::string section_;
    // Entity records read in the current section, those that could not be built included. A
    // POLYLINE counts once together with its vertices.
    int sectionEntities_ = 0;
};

// Returns either the stored view itself or a view of decoded, so decoded must live as long as the
// result is used and must not be refilled before that. The copy is made only when a "^" is present
// in an ASCII file.
std::string_view Loader::uncaret(std::string_view stored, std::string &decoded) const {
    // An ASCII file writes a control character as "^" and the character 64 above it
    // ("^J" a line feed), and "^" itself as "^ "; a binary file stores them as they are.
    if (in_.binary() || stored.find('^') == std::string_view::npos) return stored;
    decoded.clear();
    decoded.reserve(stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        // A zero stands for "no next character". It matches neither escape, so a "^" at the very
        // end of a value is kept as it is.
        const char n = i + 1 < stored.size() ? stored[i + 1] : '\0';
        if (stored[i] == '^' && n == ' ') {
            decoded.push_back('^');
            ++i;
        } else if (stored[i] == '^' && n >= '@' && n <= '_') {
            decoded.push_back(static_cast<char>(n - '@'));
            ++i;
        } else {
            // A "^" before any other character, as in "^a", is no escape and stays in the text.
            decoded.push_back(stored[i]);
        }
    }
    return decoded;
}

// Decodes a stored value in three steps: the "^" escapes, then the file's encoding, then the
// Unicode escapes. UTF-8 goes before a code page, and with neither set the text is read as ANSI.
// The settings come from header(), so a text read before HEADER is decoded with the ANSI default.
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

// Gathers the groups of one record, start being its group 0. The group 0 that ends it is put back,
// so the caller's next read sees the following record or ENDSEC. The position and type come from
// start, not from the gathered groups.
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
    // The data ended before the next group 0, so the record may lack groups. It is dropped rather
    // than built from half its values.
    throw Cut{in_.end(), "inside " + r.type.substr(0, 40)};
}

// Takes an object into the database under the file's handle and refuses a handle that is already
// in use. Handle 0 means the record gave none, so it skips the check. The check stands before
// addObject(), which keeps the first holder of a handle in its place.
void Loader::addToDb(const OdDbObjectPtr &obj, OdUInt64 h, int at) {
    if (h != 0 && !db_->getOdDbObjectId(h).isNull()) bad(at, "its handle " + OdDbHandle(h).ascii() + " is used twice");
    db_->addObject(obj, OdDbHandle(h));
}

// Finds a block by name or creates it, so BLOCK_RECORD and BLOCK may come in either order and
// still share one record. The search goes through the map first, then the database's own table.
OdDbBlockTableRecord *Loader::blockNamed(const OdString &name) {
    std::wstring key = fold(name);
    if (auto it = blocksByName_.find(key); it != blocksByName_.end()) return it->second;
    // A record that is in the table but not yet in the map, such as one the new database starts
    // with, is remembered for the next search.
    if (auto *existing = odCast<OdDbBlockTableRecord>(db_->blockTable()->getAt(name).openObject())) {
        blocksByName_[key] = existing;
        return existing;
    }
    OdSmartPtr<OdDbBlockTableRecord> b(new OdRxObjectImpl<OdDbBlockTableRecord>());
    b->setName(name);
    // Added without a handle from the file; tables() sets the file's handle when a BLOCK_RECORD
    // gives one.
    db_->addObject(b);
    db_->blockTable()->add(b.get());
    blocksByName_[key] = b.get();
    return b.get();
}

// Puts the place of the cut in words, for example "the drawing ends inside the ENTITIES section
// after 1 entity (...: inside LINE)". The entity count is given only for the two sections that
// count entities.
std::string Loader::cutText(const Cut &c) const {
    std::string where = "the drawing ends";
    if (!section_.empty()) {
        where += " inside the " + section_ + " section";
        if (section_ == "ENTITIES" || section_ == "BLOCKS")
            where += " after " + std::to_string(sectionEntities_) + (sectionEntities_ == 1 ? " entity" : " entities");
    }
    return where + " (" + in_.where(c.at) + ": " + c.what + ")";
}

// Reads the file in two phases. The first loop finds each section and lets its reader run up to
// the section's end. The second connects what the readers queued: block names, block handles,
// dictionary entries, extension dictionaries and ACIS data. The second phase runs after a cut as
// well, so a shortened drawing is still linked as far as it goes.
void Loader::run() {
    Group g;
    bool sawSection = false;
    bool afterSection = false;  // the last group ended a section
    try {
        while (in_.next(g)) {
            // Group 999 is a comment and may stand before the first section, where another stray
            // group would refuse the file.
            if (g.code == 999) continue;
            std::string_view v = trim(g.value);
            std::string_view name;
            int startAt = g.at;
            if (g.code == 2 && afterSection) {
                // A section named without its "0 SECTION" (some writers leave it out).
                name = v;
            } else if (g.code == 0 && v == "EOF") {
                // Reading stops at the marker; what may follow it is not looked at.
                break;
            } else if (g.code == 0 && v == "SECTION") {
                Group n;
                if (!in_.next(n) || n.code != 2) {
                    // Before the first section a missing name refuses the file; after one has been
                    // read, the nameless SECTION is passed over.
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
            // Set before the section is read, so a file that ends inside its first section is kept
            // and reported as cut instead of being refused.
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
        // The data ran out before a section was found, so there is nothing to keep and the file is
        // refused.
        if (!sawSection) throw OdError(eNotADrawing, L"Not a drawing file: no DXF section found");
        report_.setCut(cutText(c));
    }
    // Reached without a Cut by a file that ends in good order but holds no section, such as one
    // with just an EOF marker.
    if (!sawSection) throw OdError(eNotADrawing, L"Not a drawing file: no DXF section found");

    // Block names are looked up now because an entity may use a block whose BLOCK comes later in
    // the file.
    for (const PendingRef &p : pendingBlocks_) {
        OdDbBlockTableRecord *b = nullptr;
        if (auto it = blocksByName_.find(p.name); it != blocksByName_.end()) b = it->second;
        if (!b) b = odCast<OdDbBlockTableRecord>(db_->blockTable()->getAt(OdString(p.name)).openObject());
        // A name that no block carries gives a null id, which is set all the same: the reference
        // stays in the drawing without a block.
        OdDbObjectId id = b ? b->objectId() : OdDbObjectId();
        if (auto *ref = odCast<OdDbBlockReference>(p.object.get())) ref->setBlockTableRecord(id);
        else if (auto *dim = odCast<OdDbDimension>(p.object.get())) dim->block = id;
    }
    for (const PendingHandle &p : pendingBlockHandles_) {
        auto *b = odCast<OdDbBlockTableRecord>(db_->getOdDbObjectId(p.handle).openObject());
        if (auto *m = odCast<OdDbMLeader>(p.object.get()); m && b) m->block = b->objectId();
    }
    // An entry whose handle belongs to no object, perhaps because its record was left out, is
    // dropped, so it puts no null id into the dictionary.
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
        // ACIS text read from the entity's own groups wins; the section's data fills only an
        // entity that has none. The binary mark tells the two forms apart.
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
        // An EOF marker before ENDSEC is treated like data that breaks off: the section may lack
        // records, so the report should say so.
        if (v == "EOF") throw Cut{g.at, "the section is not closed"};
        return true;
    }
}

// Passes over a section the loader has no reader for. nextInSection() does the whole work, so the
// loop needs no body.
void Loader::skipSection() {
    Group g;
    while (nextInSection(g)) {
    }
}

// Reads the header variables. Group 9 names one and the groups after it carry its values, so var
// and point hold the state between groups. It has its own loop instead of nextInSection() because
// the values are no group 0 records. A pair of name and code that is not expected is ignored.
void Loader::header() {
    Group g;
    std::string var;
    OdGePoint3d *point = nullptr;
    // Working copies, since a point arrives one coordinate per group. They are stored back once
    // after the loop, and a coordinate the file leaves out keeps the database's value.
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
            // Null for the other variables, which makes the branch for groups 10, 20 and 30 ignore
            // their points.
            point = var == "$EXTMIN" ? &extmin : var == "$EXTMAX" ? &extmax : nullptr;
            continue;
        }
        try {
            if (var == "$ACADVER" && g.code == 1) {
                db_->setVersion(std::string(trim(g.value)));
                // The version names have equal length, so comparing them as text orders them:
                // "AC1015" is below "AC1021" and "AC1032" above it.
                utf8_ = db_->version() >= "AC1021";
            } else if (var == "$DWGCODEPAGE" && g.code == 3 && !utf8_) {
                const std::string page(trim(g.value));
                // The decoder is kept only for a known page that is not the ANSI one. Otherwise it
                // is dropped and text() goes on using fromAnsi().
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
            // A bad value costs that one group; the remaining variables are still read.
            report_.skip("HEADER " + var.substr(0, 40), b.what);
        }
    }
    db_->setEXTMIN(extmin);
    db_->setEXTMAX(extmax);
}

// Handles the groups that entities and objects share, starting at r.groups[i]. It sets handled to
// false when the group is left to the caller. It may move i, but only to the last group it used,
// so the caller's own ++i goes on correctly; after extended data i stands at the end and the
// caller's loop stops. Groups that need an entity are taken but have no effect on a plain object.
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
            // An index does not replace a true colour set earlier by group 420, while group 420
            // below replaces whatever is set, so the result does not depend on their order. A
            // negative index counts by its size.
            if (c.colorMethod() != OdCmColor::kByColor) c.setColorIndex(std::abs(clampInt(integer(g))));
            ent->setColor(c);
        }
        return;
    case 420:
        if (ent) {
            // The colour is packed as 0xRRGGBB: 16711680 is 0xFF0000 and gives 255, 0, 0.
            long long v = integer(g);
            OdCmColor c;
            c.setRGB(static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF));
            ent->setColor(c);
        }
        return;
    case 60:
        // Group 60 is an invisibility flag, so 0 means visible.
        if (ent) ent->setVisible(integer(g) == 0);
        return;
    case 102:
        if (trim(g.value) == "{ACAD_XDICTIONARY") {
            // Stops on the closing group 102 and leaves i there. Only group 360 carries the
            // dictionary's handle, and the object may not have been read yet, so the pair waits in
            // pendingXdicts_.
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
            // A lower code after extended data has begun means the groups are out of order, and
            // the whole record is refused.
            if (x.code < 1000) bad(x.at, "group " + std::to_string(x.code) + " inside extended data");
            if (x.code >= 1020 && x.code <= 1039) continue;  // y and z of a point, read with its x
            OdResBufPtr rb = OdResBuf::newRb(x.code);
            if (x.code >= 1010 && x.code <= 1019) {
                OdGePoint3d p{num(x), 0, 0};
                // A point is three groups with codes ten apart: for x at 1010 the next must be
                // 1020 and the one after it 1030. A coordinate that is not in its place stays 0.
                // The loop index is not moved here; the check above passes over y and z
                // afterwards.
                if (i + 1 < r.groups.size() && r.groups[i + 1].code == x.code + 10) p.y = num(r.groups[i + 1]);
                if (i + 2 < r.groups.size() && r.groups[i + 2].code == x.code + 20) p.z = num(r.groups[i + 2]);
                rb->setPoint3d(p);
            } else if (x.code >= 1040 && x.code <= 1042) {
                rb->setDouble(num(x));
            } else if (x.code == 1070 || x.code == 1071) {
                // Integers are stored both as a number and as text. dimensionSizes() depends on
                // the number when it reads variable codes from this chain.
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
        // Whether a SEQEND is due even without a child: for a POLYLINE yes, for an INSERT when its
        // group 66 is neither empty nor 0.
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
            // An INSERT that announced nothing and has no ATTRIB leaves a SEQEND unread, since it
            // does not belong to it.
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
        // The children have been read by now, so the reader stands at the next record and an
        // entity that fails here does not leave its vertices behind as strays. A Cut is not caught
        // and ends the reading.
        report_.skip(r.type.substr(0, 40), in_.where(r.at) + ": " + b.what);
        return OdDbEntityPtr();
    }
}

// The matrix from the plane of a normal to world coordinates. Flat entities store their points in
// that plane.
OdGeMatrix3d ocsOf(const OdGeVector3d &n) { return OdGeMatrix3d::planeToWorld(n); }

// Builds an entity in four steps. It creates the class for the type, sorts the groups into maps
// and lists, fills the fields from those, and adds the entity to the database. Checks call bad()
// before the adding step, so a refused entity does not enter the database. Children are the VERTEX
// or ATTRIB records that readEntity() gathered; an ATTRIB is built by a nested call.
OdDbEntityPtr Loader::build(const Record &r, bool &paper, const std::vector<Record> &children, OdUInt64 *handleOut) {
    const std::string &t = r.type;
    OdDbEntityPtr ent;
    // This map hides the member function num(), which is why the code below writes this->num() to
    // convert a group.
    std::map<int, double> num;  // last value per numeric code
    std::map<int, std::string_view> str;
    OdUInt64 entityHandle = 0;
    paper = false;

    auto make = [&](const char *cls) { ent = odCast<OdDbEntity>(odrxCreateObject(cls)); };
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
    else if (t == "DIMENSION") make("AcDbDimension");
    else if (t == "LEADER") make("AcDbLeader");
    else if (t == "SOLID") make("AcDbTrace");
    else if (t == "TRACE") make("AcDbTraceEntity");
    else if (t == "3DFACE") make("AcDbFace");
    else if (t == "MESH") make("AcDbSubDMesh");
    else if (t == "HATCH") make("AcDbHatch");
    else if (t == "POLYLINE") {
        // The flags decide the class before any other group is read. The bits are tested from 64
        // down, so 9 (8 and 1) makes a 3D polyline whose closed bit is handled later, and 0 makes
        // a 2D one.
        int flags = 0;
        for (const Group &g : r.groups)
            if (g.code == 70) flags = clampInt(integer(g));
        make(flags & 64 ? "AcDbPolyFaceMesh" : flags & 16 ? "AcDbPolygonMesh" : flags & 8 ? "AcDb3dPolyline" : "AcDb2dPolyline");
    } else {
        // An unknown type is kept as an opaque entity under its own name, so its handle, layer,
        // colour and extended data are still read.
        make("AcDbOpaqueEntity");
        ent->setDxfName(t);
    }
    if (ent->dxfName().empty()) ent->setDxfName(t);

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
    // -1 means the file gave no count, and the check against the data is left out.
    long long lwCount = -1, knotCount = -1, ctrlCount = -1, fitCount = -1;
    std::wstring mtextContents;
    std::string embeddedText;  // the text of a 2018 entity's embedded object
    // The raw face list: for each face its number of corners, followed by that many vertex
    // indexes.
    std::vector<int> meshFaces;
    // Which list of a MESH is being read. Its codes change their meaning with the list, so the
    // state must move on with groups 92, 93, 94 and 95.
    bool meshInVertices = false, meshInFaces = false;
    long long meshVertexCount = -1, meshFaceSize = -1;

    size_t i = 0;
    // Hatch boundary data is read by its own cursor below.
    for (; i < r.groups.size(); ++i) {
        const Group &g = r.groups[i];
        if (g.code == 5) {
            // Only remembered here. The handle is checked and used at the end, when the entity is
            // known to be complete.
            entityHandle = handle(g);
            continue;
        }
        if (g.code == 67) {
            paper = integer(g) != 0;
            continue;
        }
        // The index stays on this group and is handed to buildHatchBoundary(). The boundary
        // repeats codes such as 10 and 40, which the maps below would overwrite.
        if (hatch && g.code == 91) break;  // the boundary follows
        if (g.code == 101) {
            // A 2018 file repeats an MTEXT's (or a multi-line attribute's) position, height
            // and size after "101 Embedded Object" for its columns; the entity's own values
            // stand before it. Only extended data, if any, is read from what follows.
            // A multi-line attribute of such a file may keep its text there only.
            while (i + 1 < r.groups.size() && r.groups[i + 1].code < 1000) {
                const Group &e = r.groups[++i];
                if (e.code == 3 || e.code == 1) embeddedText += e.value;
            }
            continue;
        }
        bool handled = false;
        common(ent.get(), r, i, handled);
        // Kinds that buildAnnotation() has filled stop here, after their shared groups, so their
        // values do not reach the maps.
        if (handled || own) continue;
        // Subclass markers, owner, line weight and similar shared settings are passed over here;
        // group 48 would otherwise end up among the numbers.
        if (g.code == 100 || g.code == 330 || g.code == 370 || g.code == 48 || g.code == 284 || g.code == 440) continue;
        if (mesh) {
            if (g.code == 91 && !meshInVertices && !meshInFaces) continue;  // subdivision level
            if (g.code == 92) { meshVertexCount = integer(g); meshInVertices = true; continue; }
            if (g.code == 93) { meshFaceSize = integer(g); meshInVertices = false; meshInFaces = true; continue; }
            if (g.code == 90 && meshInFaces) {
                // The size from group 93 limits the list, so further values of group 90 are not
                // taken for faces.
                if (static_cast<long long>(meshFaces.size()) < meshFaceSize) meshFaces.push_back(clampInt(integer(g)));
                continue;
            }
            // The edge and crease lists start here. Edges use group 90 as well, so the face list
            // has to be closed.
            if (g.code == 94 || g.code == 95) { meshInFaces = false; continue; }
        }
        if (g.code == 1 || g.code == 3) {
            if (mtext) {
                // Long text is split over several groups, which are joined in file order; the
                // other kinds keep the last value of each code.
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
            // y and z are taken only when they follow directly, and i moves over them so that they
            // are not read again as single values. A missing one stays 0.
            OdGePoint3d p{this->num(g), 0, 0};
            if (i + 1 < r.groups.size() && r.groups[i + 1].code == 20) p.y = this->num(r.groups[++i]);
            if (i + 1 < r.groups.size() && r.groups[i + 1].code == 30) p.z = this->num(r.groups[++i]);
            if (lw) lwv.push_back({p, 0, 0, 0});
            else if (mesh) { if (meshInVertices) mesh->vertices.push_back(p); }
            else points10.push_back(p);
            continue;
        }
        if (g.code == 11 && spline) {
            OdGePoint3d p{this->num(g), 0, 0};
            if (i + 1 < r.groups.size() && r.groups[i + 1].code == 21) p.y = this->num(r.groups[++i]);
            if (i + 1 < r.groups.size() && r.groups[i + 1].code == 31) p.z = this->num(r.groups[++i]);
            points11.push_back(p);
            continue;
        }
        if (lw && (g.code == 42 || g.code == 40 || g.code == 41)) {
            if (lwv.empty()) {
                if (g.code == 42) bad(g.at, "a bulge stands before the first vertex");
                continue;  // 40/41 before vertices: constant width
            }
            // A bulge or width belongs to the vertex read last, so it has to stand behind its
            // vertex and before the next.
            const double d = this->num(g);
            (g.code == 42 ? lwv.back().bulge : g.code == 40 ? lwv.back().startWidth : lwv.back().endWidth) = d;
            continue;
        }
        if (lw && g.code == 90) {
            // A vertex needs at least two groups, x and y, so the reserve is held to half of what
            // is left: a count of 1000000 with 41 groups left reserves 20. The count itself is
            // checked against the vertices later.
            lwCount = integer(g);
            // Room for the vertices the count gives, as far as the groups left can hold them.
            if (lwCount > 0) lwv.reserve(static_cast<size_t>(std::min<long long>(lwCount, static_cast<long long>(r.groups.size() - i) / 2)));
            continue;
        }
        if (spline && g.code == 40) { knots.push_back(this->num(g)); continue; }
        if (spline && g.code == 41) { weights.push_back(this->num(g)); continue; }
        if (spline && g.code == 72) { knotCount = integer(g); continue; }
        if (spline && g.code == 73) { ctrlCount = integer(g); continue; }
        if (spline && g.code == 74) { fitCount = integer(g); continue; }
        const bool isInteger = (g.code >= 60 && g.code <= 79) || (g.code >= 90 && g.code <= 99);
        if ((g.code >= 10 && g.code <= 59) || isInteger || (g.code >= 140 && g.code <= 149) ||
            (g.code >= 210 && g.code <= 239)) {
            // Whole-number codes are parsed as integers, so a value that does not parse as one is
            // not taken silently as a fraction. A repeated code keeps its last value.
            num[g.code] = isInteger ? static_cast<double>(integer(g)) : this->num(g);
        }
    }
    // The value of a code, or dflt when the record does not give it. Where zero would be wrong, as
    // for a scale or a height, the caller passes another default.
    auto get = [&](int code, double dflt) {
        auto it = num.find(code);
        return it == num.end() ? dflt : it->second;
    };
    // Collects a point from three codes ten apart: pt(11) reads 11, 21 and 31.
    auto pt = [&](int code) { return OdGePoint3d{get(code, 0), get(code + 10, 0), get(code + 20, 0)}; };
    OdGeVector3d normal{get(210, 0), get(220, 0), get(230, 1)};
    // A zero vector cannot be scaled to length 1, so the Z axis takes its place. After this step
    // the normal has unit length for the kinds below.
    if (normal.length() == 0) normal = OdGeVector3d::kZAxis;
    normal = normal.normal();
    OdGeMatrix3d ocs = ocsOf(normal);
    auto world = [&](const OdGePoint3d &p) { return ocs.transform(p); };

    if (auto *e = odCast<OdDbLine>(ent.get())) {
        // LINE, POINT, ELLIPSE and 3DFACE store world coordinates and are taken as they stand.
        // CIRCLE, ARC, TEXT, INSERT and SOLID store theirs in the plane of the normal and go
        // through world().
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
        // Angles in the file are degrees and the kit's are radians: 90 becomes about 1.5708.
        e->startAngle = get(50, 0) * kOdPi / 180;
        e->endAngle = get(51, 0) * kOdPi / 180;
        e->normal = normal;
        e->thickness = get(39, 0);
    } else if (auto *e = odCast<OdDbEllipse>(ent.get())) {
        e->center = pt(10);
        e->majorAxis = pt(11).asVector();
        e->ratio = get(40, 1);
        // These parameters are already radians, so they are not converted. Without them the
        // ellipse is closed, from 0 to two pi.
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
        // Each stated count must match the groups found; a difference means values are missing or
        // misplaced, and the curve would not be the one that was drawn.
        if ((knotCount >= 0 && knotCount != static_cast<long long>(knots.size())) ||
            (ctrlCount >= 0 && ctrlCount != static_cast<long long>(points10.size())) ||
            (fitCount >= 0 && fitCount != static_cast<long long>(points11.size())))
            bad(r.at, "its counts (" + std::to_string(knotCount) + " knots, " + std::to_string(ctrlCount) +
                          " control points, " + std::to_string(fitCount) + " fit points) disagree with its data (" +
                          std::to_string(knots.size()) + ", " + std::to_string(points10.size()) + ", " +
                          std::to_string(points11.size()) + ")");
        // The curve is checked only when it has control points, so a spline given by fit points
        // alone passes.
        if (!points10.empty() && !spline->curve.isValid()) bad(r.at, "its knots do not fit its control points");
    } else if (lw) {
        if (lwCount >= 0 && lwCount != static_cast<long long>(lwv.size()))
            bad(r.at, "its vertex count " + std::to_string(lwCount) + " disagrees with " + std::to_string(lwv.size()) + " vertices");
        lw->normal = normal;
        lw->elevation = get(38, 0);
        lw->closed = (static_cast<int>(get(70, 0)) & 1) != 0;
        lw->thickness = get(39, 0);
        lw->points.reserve(lwv.size());
        // Only x and y are used; the height of the whole polyline is its elevation from group 38.
        for (const auto &v : lwv) lw->appendVertex(OdGePoint2d{v.point.x, v.point.y}, v.bulge, v.startWidth, v.endWidth);
    } else if (auto *e = odCast<OdDbPolylineEntity>(ent.get())) {
        int flags = static_cast<int>(get(70, 0));
        e->normal = normal;
        e->setFromFlags(flags);
        e->meshM = static_cast<int>(get(71, 0));
        e->meshN = static_cast<int>(get(72, 0));
        // The POLYLINE's own point carries only the height of a 2D polyline in its z, so group 30
        // is read by itself.
        double elevation = get(30, 0);
        for (const Record &c : children) {
            std::map<int, double> v;
            for (const Group &g : c.groups)
                if ((g.code >= 10 && g.code <= 42) || (g.code >= 70 && g.code <= 74)) v[g.code] = g.code >= 70 ? static_cast<double>(integer(g)) : this->num(g);
            auto vg = [&](int code) { return v.count(code) ? v[code] : 0.0; };
            int vflags = static_cast<int>(vg(70));
            // Bit 128 alone marks a face, while 192 (128 and 64) marks a vertex of the mesh. Only
            // other kinds or 192 go on to the vertex code below.
            if (e->kind == OdDbPolylineEntity::kPolyFace && (vflags & 128) && !(vflags & 64)) {
                std::vector<int> face;
                // Groups 71 to 74 are up to four vertex numbers, and 0 means unused, so a triangle
                // gives three entries. Signs are kept.
                for (int code = 71; code <= 74; ++code)
                    if (v.count(code) && v[code] != 0) face.push_back(static_cast<int>(v[code]));
                e->faces.push_back(face);
                continue;
            }
            OdDbPolyline::Vertex vx;
            OdGePoint3d p{vg(10), vg(20), vg(30)};
            // A 2D vertex takes the polyline's height instead of its own z and is moved from the
            // plane into the world. Vertices of the other kinds are world points already.
            if (e->kind == OdDbPolylineEntity::k2d) p = world(OdGePoint3d{p.x, p.y, elevation});
            vx.point = p;
            vx.bulge = vg(42);
            vx.startWidth = vg(40);
            vx.endWidth = vg(41);
            e->vertices.push_back(vx);
        }
        size_t nv = e->vertices.size();
        // Checked after the loop because the number of vertices is known only then. The numbers
        // count from 1 and may be negative, so the size is compared: with 8 vertices, -8 passes
        // and 9 is refused.
        for (const auto &f : e->faces)
            for (int idx : f)
                if (std::abs(static_cast<long long>(idx)) > static_cast<long long>(nv))
                    bad(r.at, "a face refers to vertex " + std::to_string(idx) + " of " + std::to_string(nv));
        // A polygon mesh is a full grid, so 4 by 3 needs exactly 12 vertices. The product is
        // formed in 64 bits to keep large sizes from overflowing.
        if (e->kind == OdDbPolylineEntity::kPolygonMesh &&
            static_cast<long long>(e->meshM) * e->meshN != static_cast<long long>(nv))
            bad(r.at, "its mesh size " + std::to_string(e->meshM) + " x " + std::to_string(e->meshN) + " disagrees with " + std::to_string(nv) + " vertices");
    } else if (auto *e = odCast<OdDbText>(ent.get())) {
        e->normal = normal;
        e->position = world(pt(10));
        // Without a second point the text is aligned at its position, so the field is filled
        // either way.
        e->alignmentPoint = num.count(11) ? world(pt(11)) : e->position;
        e->height = get(40, 1);
        e->rotation = get(50, 0) * kOdPi / 180;
        e->horizontalMode = static_cast<int>(get(72, 0));
        bool attr = ent->isKindOf(OdDbAttribute::desc()) || ent->isKindOf(OdDbAttributeDefinition::desc());
        // Attributes keep their vertical mode in group 74, because their group 73 holds a field
        // length; plain text uses 73.
        e->verticalMode = static_cast<int>(get(attr ? 74 : 73, 0));
        // The attribute's own text comes first. The text gathered from the embedded object is used
        // only when that one is blank.
        e->text = text(attr && trim(str[1]).empty() ? std::string_view(embeddedText) : str[1]);
        // Looked up at once and not queued, so the text styles must have been read from TABLES
        // before the entity.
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
        // A direction vector from group 11 goes before the angle. The angle is measured in the
        // entity's plane, so its vector is turned into the world: with the normal along Z, 90
        // degrees gives (0, 1, 0).
        if (num.count(11)) mtext->direction = pt(11).asVector().normal();
        else mtext->direction = ocs.transform(OdGeVector3d{std::cos(get(50, 0) * kOdPi / 180), std::sin(get(50, 0) * kOdPi / 180), 0});
        mtext->contents = OdString(mtextContents);
    } else if (auto *e = odCast<OdDbBlockReference>(ent.get()); e && !own) {
        if (num.count(70) || num.count(71)) {
            // Counts below 1 are raised to 1, so a reference that states 0 columns is treated as a
            // single one.
            int cols = std::max(1, static_cast<int>(get(70, 1))), rows = std::max(1, static_cast<int>(get(71, 1)));
            if (cols > 1 || rows > 1) {
                // A reference with several cells becomes an MInsert.
                OdSmartPtr<OdDbMInsertBlock> m(static_cast<OdDbMInsertBlock *>(odrxCreateObject("AcDbMInsertBlock").get()));
                m->columns = cols;
                m->rows = rows;
                m->columnSpacing = get(44, 0);
                m->rowSpacing = get(45, 0);
                // Holds the old entity while its shared properties are copied, since ent is about
                // to be replaced. A property that common() learns to read has to be copied here
                // too, or an MInsert loses it.
                OdSmartPtr<OdDbEntity> keep = ent;
                m->setLayer(keep->layer());
                m->setLinetype(keep->linetype());
                m->setColor(keep->color());
                m->setVisible(keep->visible());
                m->setXData(keep->xData());
                m->setDxfName(keep->dxfName());
                // common() has already queued the extension dictionary for the old object, so the
                // queued entry must be pointed at the new one.
                for (auto &px : pendingXdicts_)
                    if (px.first.get() == keep.get()) px.first = m;
                ent = m;
                // From here e is the new object, so the placement below and the queued block name
                // go to the entity that is kept.
                e = m.get();
            }
        }
        e->normal = normal;
        e->setPosition(world(pt(10)));
        e->scale = {get(41, 1), get(42, 1), get(43, 1)};
        e->rotation = get(50, 0) * kOdPi / 180;
        // The block may be defined further on in the file; run() sets it once the whole file is
        // read.
        pendingBlocks_.push_back({ent, fold(text(str[2]))});
    } else if (auto *e = odCast<OdDbDimension>(ent.get())) {
        // The low three bits give the kind and the higher ones are flags: 161 is 128 + 32 + 1 and
        // gives kind 1.
        e->type = static_cast<int>(get(70, 0)) & 7;
        e->normal = normal;
        e->defPoint = pt(10);
        e->textPoint = pt(11);
        e->defPoint2 = pt(13);
        e->defPoint3 = pt(14);
        e->defPoint4 = pt(15);
        e->arcPoint = pt(16);
        e->rotation = get(50, 0) * kOdPi / 180;
        e->textRotation = get(53, 0) * kOdPi / 180;
        // -1 marks a dimension whose measurement the file does not state, as against one that
        // measures 0.
        e->measurement = num.count(42) ? get(42, -1) : -1;
        e->textOverride = text(str[1]);
        double gap = 0;
        // The extended data has been attached by the group loop, so the overrides in it can be
        // seen here.
        dimensionSizes(e, std::string(trim(str[3])), e->textHeight, gap, e->decimals);
        const std::string blockName(trim(str[2]));
        // The block that holds the drawn picture of the dimension. A dimension without one queues
        // nothing.
        if (!blockName.empty()) pendingBlocks_.push_back({ent, fold(text(blockName))});
    } else if (leader) {
        leader->vertices = points10;
        leader->normal = normal;
    } else if (auto *e = odCast<OdDbSolid>(ent.get())) {
        for (int k = 0; k < 4; ++k) e->corners[k] = world(pt(10 + k));
        // Three corners describe a triangle. Repeating the third keeps a missing fourth from
        // landing at the origin.
        if (!num.count(13)) e->corners[3] = e->corners[2];
        e->normal = normal;
        e->thickness = get(39, 0);
    } else if (auto *e = odCast<OdDbFace>(ent.get())) {
        for (int k = 0; k < 4; ++k) e->corners[k] = pt(10 + k);
        if (!num.count(13)) e->corners[3] = e->corners[2];
    } else if (mesh) {
        if (meshVertexCount >= 0 && meshVertexCount != static_cast<long long>(mesh->vertices.size()))
            bad(r.at, "its vertex count disagrees with its vertices");
        if (meshFaceSize >= 0 && meshFaceSize != static_cast<long long>(meshFaces.size()))
            bad(r.at, "its face list size disagrees with its data");
        // Walks the list face by face: in 3, 0, 1, 2, 4, ... the first face starts at 0 with 3
        // corners, and k moves by 4 to the next count.
        for (size_t k = 0; k < meshFaces.size();) {
            long long n = meshFaces[k];
            // Tested before the indexes are read, so the inner loop cannot run past the end of the
            // list. A count of 0 is let through and moves k by 1.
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
        // i is where the group loop stopped, at group 91. Without such a group it equals the
        // number of groups, and the call returns at once.
        buildHatchBoundary(hatch, r, i);
    }

    // The children are built first: one that cannot be built leaves the whole entity
    // out before anything of it is in the database.
    std::vector<std::pair<OdDbEntityPtr, OdUInt64>> attributes;
    if (odCast<OdDbBlockReference>(ent.get())) {
        for (const Record &c : children) {
            bool p = false;
            OdUInt64 h = 0;
            // The address of h marks the nested call as one for a child: it returns the attribute
            // without adding it. A Bad from it passes through and refuses the whole reference.
            OdDbEntityPtr a = build(c, p, {}, &h);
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
    if (handleOut) {
        *handleOut = entityHandle;
        return ent;
    }
    // Two attributes of one reference may share a handle that the database does not know yet, so
    // they are compared with each other as well. Handle 0 means none and may repeat.
    for (size_t a = 0; a < attributes.size(); ++a)
        for (size_t b = 0; b < a; ++b)
            if (attributes[a].second != 0 && attributes[a].second == attributes[b].second)
                bad(r.at, "the handle " + OdDbHandle(attributes[a].second).ascii() + " of an ATTRIB is used twice");
    // Tests the attributes against the entity's own handle and the database before the first
    // addToDb(), so a clash cannot leave a reference with only part of its attributes.
    for (const auto &[a, h] : attributes)
        if (h != 0 && (h == entityHandle || !db_->getOdDbObjectId(h).isNull()))
            bad(r.at, "the handle " + OdDbHandle(h).ascii() + " of an ATTRIB is used twice");
    // The reference goes in first and its attributes follow.
    addToDb(ent, entityHandle, r.at);
    if (auto *ref = odCast<OdDbBlockReference>(ent.get())) {
        for (const auto &[a, h] : attributes) {
            addToDb(a, h, r.at);
            ref->appendAttribute(static_cast<OdDbAttribute *>(a.get()));
        }
    }
    return ent;
}

// Reads the boundary of a HATCH from index k, which stands on group 91. The data is positional:
// counts say how many loops, edges and points follow, and the same codes return with other
// meanings. A single cursor therefore moves through it, and a missing group refuses the hatch.
// After the loops it goes on through the rest of the record for the fill flag and the extended
// data.
void Loader::buildHatchBoundary(OdDbHatch *hatch, const Record &r, size_t k) {
    // Returns the next group and moves on, or refuses the hatch when another code stands there. It
    // captures k by reference, so helpers and loops share one position.
    auto need = [&](int code) -> const Group & {
        if (k >= r.groups.size()) bad(r.at, "its boundary is cut short (group " + std::to_string(code) + " missing)");
        const Group &g = r.groups[k];
        if (g.code != code) bad(g.at, "boundary: expected group " + std::to_string(code) + ", found " + std::to_string(g.code));
        ++k;
        return g;
    };
    // Takes the next group only if it has this code; otherwise it returns null and the position
    // does not move.
    auto opt = [&](int code) -> const Group * {
        if (k < r.groups.size() && r.groups[k].code == code) return &r.groups[k++];
        return nullptr;
    };
    // Looks ahead without moving; -1 past the end matches no code.
    auto codeAt = [&](size_t at) { return at < r.groups.size() ? r.groups[at].code : -1; };
    auto p2 = [&](int cx) {
        const double x = num(need(cx));
        const double y = num(need(cx + 10));
        return OdGePoint2d{x, y};
    };
    // Groups not yet read. An item takes at least one group, so a larger count cannot be right and
    // is refused before a loop starts on it.
    auto remaining = [&] { return static_cast<long long>(r.groups.size() - k); };
    if (k >= r.groups.size()) return;
    const long long loops = integer(need(91));
    if (loops < 0 || loops > remaining()) bad(r.at, "its loop count " + std::to_string(loops) + " exceeds its data");
    for (long long l = 0; l < loops; ++l) {
        OdDbHatch::Loop loop;
        loop.type = clampInt(integer(need(92)));
        if (loop.type & OdDbHatch::kPolyline) {
            const bool hasBulge = integer(need(72)) != 0;
            opt(73);
            const long long n = integer(need(93));
            if (n < 0 || n > remaining()) bad(r.at, "its vertex count " + std::to_string(n) + " exceeds its data");
            for (long long v = 0; v < n; ++v) {
                loop.vertices.push_back(p2(10));
                double b = 0;
                if (hasBulge) {
                    // A vertex without its bulge counts as straight, which keeps bulges in step
                    // with vertices. When the path has no bulges at all, the list is emptied
                    // below.
                    if (const Group *bg = opt(42)) b = num(*bg);
                }
                loop.bulges.push_back(b);
            }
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
                    const OdGePoint2d m = p2(11);
                    // The end of the major axis is given relative to the centre, so it is kept as
                    // a vector.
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
                    // The two counts are read in this order because each declarator is finished
                    // before the next begins.
                    const long long nk = integer(need(95)), nc = integer(need(96));
                    if (nk < 0 || nc < 0 || nk + nc > remaining()) bad(r.at, "its spline edge's counts exceed its data");
                    for (long long q = 0; q < nk; ++q) c.knots.push_back(num(need(40)));
                    for (long long q = 0; q < nc; ++q) {
                        c.controlPoints.push_back(p2(10));
                        if (rational) {
                            if (const Group *w = opt(42)) c.weights.push_back(num(*w));
                        }
                    }
                    // Weights are given for all control points or for none; a partial list could
                    // not be matched to its points.
                    if (!c.weights.empty() && c.weights.size() != c.controlPoints.size())
                        bad(r.at, "its spline edge's weights disagree with its control points");
                    // A group 97 here counts fit points when more edges, fit data or
                    // another 97 follow it; otherwise it is the path's count of source
                    // objects.
                    const int after = codeAt(k + 1);
                    // For a last edge, 97 followed by 330 is left for the path below. 97 followed
                    // by 97 means a fit count, usually 0, and then the path's own count. With
                    // another edge to come, the 97 can only belong to this edge.
                    if (codeAt(k) == 97 && (e + 1 < n || after == 11 || after == 12 || after == 13 || after == 97)) {
                        const long long nf = integer(need(97));
                        if (nf < 0 || nf > remaining()) bad(r.at, "its spline edge's fit count exceeds its data");
                        for (long long q = 0; q < nf; ++q) c.fitPoints.push_back(p2(11));
                    }
                    // Only counted here; run() makes one note for the whole drawing.
                    if (c.drawnThroughFitPoints()) ++fitSplines_;
                    // The start and end tangents are read and dropped, so that the cursor reaches
                    // the next edge or the path's group 97.
                    if (opt(12)) need(22);
                    if (opt(13)) need(23);
                } else {
                    // need() has already moved on, so the group with the edge type is the one
                    // before k.
                    bad(r.groups[k - 1].at, "its edge type " + std::to_string(kind) + " is unknown");
                }
                loop.edges.push_back(c);
            }
        }
        // The source objects' handles are not kept but have to be passed over one by one to reach
        // the next loop.
        if (const Group *sg = opt(97)) {
            const long long ns = integer(*sg);
            if (ns < 0 || ns > remaining()) bad(r.at, "its source count exceeds its data");
            for (long long q = 0; q < ns; ++q) need(330);
        }
        hatch->loops.push_back(std::move(loop));
    }
    // The rest (pattern, seeds, extended data) after the boundary.
    for (; k < r.groups.size(); ++k) {
        if (r.groups[k].code >= 1000) {
            bool handled = false;
            // common() reads the extended data to the end of the record, so nothing is left for
            // this loop.
            common(hatch, r, k, handled);
            break;
        }
        if (r.groups[k].code == 70) hatch->solidFill = integer(r.groups[k]) != 0;
    }
}

// Works out text height, gap and decimals in three layers, each over the one before: the header's
// variables, the named style, the overrides in the entity's extended data. The style is looked up
// at once, so TABLES must have been read, and the extended data must already be attached. An
// unnamed style means Standard; if it is not in the table, the header's values stay.
void Loader::dimensionSizes(const OdDbEntity *e, const std::string &styleName, double &height, double &gap,
                            int &decimals) const {
    double dimtxt = db_->getDIMTXT(), dimscale = db_->getDIMSCALE(), dimgap = db_->getDIMGAP();
    int dimdec = db_->getDIMDEC();
    if (auto *style = odCast<OdDbDimStyleTableRecord>(
            db_->dimStyleTable()->getAt(OdString::fromAnsi(styleName.empty() ? "Standard" : styleName)).openObject())) {
        dimtxt = style->dimtxt;
        dimscale = style->dimscale;
        dimgap = style->dimgap;
        dimdec = style->dimdec;
    }
    // Overrides: the "ACAD" application's "DSTYLE" list of (variable code, value).
    bool acad = false, dstyle = false;
    // The variable code that waits for its value, or -1. Codes and values may both be group 1070,
    // so this decides which of the two a group is.
    int variable = -1;
    for (OdResBufPtr rb = e->xData(); rb; rb = rb->next()) {
        const int code = rb->restype();
        if (code == 1001) {
            acad = rb->getString().wide() == L"ACAD";
            dstyle = false;
        } else if (acad && code == 1000) {
            dstyle = rb->getString().wide() == L"DSTYLE";
        } else if (acad && dstyle && code == 1070 && variable < 0) {
            variable = static_cast<int>(rb->getDouble());
        } else if (acad && dstyle && variable >= 0 && (code == 1040 || code == 1070)) {
            // For the pairs (40, 2.0) and (271, 3) the scale becomes 2 and the decimals 3. A
            // variable of another code is read and ignored, which keeps the pairs in step.
            const double v = rb->getDouble();
            if (variable == 140) dimtxt = v;
            else if (variable == 40) dimscale = v;
            else if (variable == 147) dimgap = v;
            else if (variable == 271) dimdec = static_cast<int>(v);
            variable = -1;
        } else if (code != 1002) {
            variable = -1;
        }
    }
    if (!(dimscale > 0)) dimscale = 1;  // 0 scales to the viewport, which a drawing has not
    // A text size of 2.5 at scale 10 gives a height of 25. The gap may be negative, a sign that
    // asks for a box round the text, so its size is used: -0.625 gives 6.25.
    height = dimtxt * dimscale;
    gap = std::fabs(dimgap) * dimscale;
    decimals = dimdec;
}

// Creates an entity of the further kinds and reads the groups that are its own. The layer, colour,
// handle and extended data follow in build(), which calls this first. False means ent was not
// touched. Each kind walks the groups itself, because order matters for many of them: a code can
// mean one thing before a marker and another after it.
bool Loader::buildAnnotation(const Record &r, OdDbEntityPtr &ent) {
    const std::string &t = r.type;
    auto make = [&](const char *cls) {
        ent = odCast<OdDbEntity>(odrxCreateObject(cls));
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
        // Moves i to the last coordinate it used. The second test compares with the group just
        // taken: from 10 it moves to 20, then looks for 30. Without y directly behind x, z is not
        // read either.
        OdGePoint3d p{num(gs[i]), 0, 0};
        if (i + 1 < gs.size() && gs[i + 1].code == gs[i].code + 10) p.y = num(gs[++i]);
        if (i + 1 < gs.size() && gs[i + 1].code == gs[i].code + 10) p.z = num(gs[++i]);
        return p;
    };
    // The groups before the extended data (which common() reads).
    size_t end = gs.size();
    // Extended data codes start at 1000 and run to the end of the record, so the first one sets
    // the limit for the loops below.
    for (size_t i = 0; i < gs.size(); ++i)
        if (gs[i].code >= 1000) {
            end = i;
            break;
        }
    OdGeVector3d normal{0, 0, 1};
    auto normalFrom = [&](size_t &i) {
        const OdGePoint3d n = point(i);
        // A zero vector falls back to the Z axis, since it has no direction to scale.
        normal = n.asVector().length() > 0 ? n.asVector().normal() : OdGeVector3d::kZAxis;
    };

    if (auto *e = odCast<OdDbXline>(ent.get())) {
        for (size_t i = 0; i < end; ++i) {
            // point() moves i over y and z, so the loop's ++i continues with the next value.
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
            case 50: e->rotation = num(gs[i]) * kOdPi / 180; break;
            case 41: e->widthFactor = num(gs[i]); break;
            case 51: e->oblique = num(gs[i]) * kOdPi / 180; break;
            case 39: e->thickness = num(gs[i]); break;
            case 210: normalFrom(i); break;
            default: break;
            }
        }
        e->normal = normal;
        // Done after the loop because the normal may stand behind the position in the record, and
        // both are needed.
        e->position = ocsOf(normal).transform(e->position);
    } else if (auto *e = odCast<OdDbRasterImage>(ent.get())) {
        long long count = -1;
        for (size_t i = 0; i < end; ++i) {
            switch (gs[i].code) {
            case 10: e->origin = point(i); break;
            case 11: e->u = point(i).asVector(); break;
            case 12: e->v = point(i).asVector(); break;
            case 13: {
                // The size of the image comes as a point, its x being the width and its y the
                // height.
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
        bool inVertices = false;
        for (size_t i = 0; i < end; ++i) {
            const Group &g = gs[i];
            // Before the first vertex codes 40 and 70 to 73 describe the whole line. Once
            // inVertices is set they are no longer read as such.
            if (!inVertices) {
                switch (g.code) {
                case 40: e->scale = num(g); break;
                case 70: e->justification = clampInt(integer(g)); break;
                case 71: e->closed = (integer(g) & 2) != 0; break;
                case 72: vertexCount = integer(g); break;
                case 73: e->elements = clampInt(integer(g)); break;
                case 210: normalFrom(i); break;
                // Only changes the state. Control goes on to the second switch with the same
                // group, which stores the first vertex.
                case 11: inVertices = true; break;
                default: break;
                }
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
                // A direction or miter belongs to the vertex read last; one without a vertex is
                // ignored.
                if (!e->vertices.empty()) e->vertices.back().direction = point(i).asVector();
                break;
            case 13:
                if (!e->vertices.empty()) e->vertices.back().miter = point(i).asVector();
                break;
            case 74: {
                if (e->vertices.empty()) bad(g.at, "element parameters stand before the first vertex");
                const long long n = integer(g);
                // Each parameter needs a group of its own, so the count cannot exceed the groups
                // left before the extended data.
                if (n < 0 || n > static_cast<long long>(end - i)) bad(g.at, "its parameter count exceeds its data");
                std::vector<double> params;
                for (long long q = 0; q < n; ++q) {
                    // The values must follow their count without a gap: 74 with 2 takes exactly
                    // the next two groups 41, and i ends on the second.
                    if (i + 1 >= end || gs[i + 1].code != 41) bad(g.at, "an element parameter is missing");
                    params.push_back(num(gs[++i]));
                }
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
        OdGeVector3d direction{1, 0, 0};
        for (size_t i = 0; i < end; ++i) {
            const Group &g = gs[i];
            // The first group of each code belongs to the block reference part. Codes 2, 10 and 11
            // may return in the table's own data, so the seen flags hold on to the first value.
            if (g.code == 2 && !seen2) {
                seen2 = true;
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
        // The direction becomes an angle in radians: (0, 1) gives half of pi. A zero direction
        // leaves the rotation as it was.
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
        // The record is nested by markers, and this is the level the loop is on: the entity, its
        // context, a leader, a line of it. Group 10 or 11 means something else on each level, so a
        // group is read only in the light of the state.
        enum { kTop, kContext, kLeader, kLine } state = kTop;
        // The context's text part follows its group 290 ("has text"), its block part
        // its group 296 ("has block").
        enum { kNone, kTextPart, kBlockPart } part = kNone;
        bool hasBlock = false;
        // Kept until the end of the record because the type may be stated after the context that
        // holds the lines.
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
                    e->leaders.emplace_back();
                    // Opens a new leader; the groups up to 303 go to the last one in the list.
                    state = kLeader;
                } else if (g.code == 290 && part == kNone) {
                    // Only the first group 290 opens the text part. Once a part has begun, a later
                    // one is not read as this flag.
                    e->hasText = integer(g) != 0;
                    part = kTextPart;
                } else if (g.code == 296) {
                    hasBlock = integer(g) != 0;
                    part = kBlockPart;
                } else if (g.code == 41 && part == kNone) {
                    // Group 41 is the text height only before the text part begins.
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
                    // The block may be read later than the leader, so its handle waits for run().
                    case 341: pendingBlockHandles_.push_back({ent, handle(g)}); break;
                    case 14: normalFrom(i); break;
                    case 15: e->blockPosition = point(i); break;
                    case 16: e->blockScale = point(i).asVector(); break;
                    case 46: e->blockRotation = num(g); break;
                    default: break;
                    }
                }
                break;
            case kLeader:
                // Groups 301, 303 and 305 each close one level, and the state goes back to the
                // level that holds it.
                if (g.code == 303) state = kContext;
                else if (g.code == 304 && v == "LEADER_LINE{") {
                    e->leaders.back().lines.emplace_back();
                    state = kLine;
                } else if (g.code == 10) e->leaders.back().connection = point(i);
                else if (g.code == 11) e->leaders.back().doglegDirection = point(i).asVector();
                else if (g.code == 40) e->leaders.back().doglegLength = num(g);
                break;
            case kLine:
                // Each group 10 adds a point to the last line of the last leader. Both exist,
                // since this state is entered only after they were added.
                if (g.code == 305) state = kLeader;
                else if (g.code == 10) e->leaders.back().lines.back().push_back(point(i));
                break;
            }
        }
        e->normal = normal;
        // Type 0 shows no leader, so the lines go while each leader keeps its connection point.
        if (leaderType == 0)
            for (auto &l : e->leaders) l.lines.clear();
        if (e->textDirection.length() == 0) e->textDirection = OdGeVector3d::kXAxis;
    } else if (auto *e = odCast<OdDbModelerGeometry>(ent.get())) {
        // SAT lines in groups 1, continued by groups 3, with the file's "^" escapes (the
        // coded "A" is "^"); from R2013 the data stands in the ACDSDATA section, found
        // by the entity's handle.
        std::string sat, plain;
        for (size_t i = 0; i < end; ++i) {
            if (gs[i].code == 1) {
                // Group 1 starts a new line of text and group 3 continues it, so the line feed is
                // put only before a group 1 that is not the first.
                if (!sat.empty()) sat.push_back('\n');
                // The "^" escapes are undone first, because the coding was applied before the file
                // was written: a stored "^ " is one "^", which decodes to "A". plain serves as the
                // buffer for both branches.
                sat += decodeSat(uncaret(gs[i].value, plain));
            } else if (gs[i].code == 3) {
                sat += decodeSat(uncaret(gs[i].value, plain));
            }
        }
        e->acis = std::move(sat);
    }
    return true;
}

// Reads the symbol tables into the database. Later steps rely on what it leaves: text styles and
// dimension styles are looked up while entities are built, and block records are found again by
// blocks(). Records of one kind go to the table of that kind, whichever TABLE heading they stand
// under.
void Loader::tables() {
    Group g;
    while (nextInSection(g)) {
        const std::string_view v = trim(g.value);
        if (v == "TABLE" || v == "ENDTAB") {
            readRecord(g);  // the table's own header groups
            continue;
        }
        Record r = readRecord(g);
        // VPORT, VIEW and UCS are not kept (and in R12 a DIMSTYLE's group 5 is no
        // handle: a dimension style is kept under its name only).
        if (r.type != "LAYER" && r.type != "LTYPE" && r.type != "STYLE" && r.type != "APPID" &&
            r.type != "BLOCK_RECORD" && r.type != "DIMSTYLE")
            continue;
        try {
            OdSmartPtr<OdDbSymbolTableRecord> rec;
            OdDbSymbolTable *table = nullptr;
            OdString name;
            OdUInt64 h = 0;
            // Name and handle are taken ahead of the branches, since a layer needs its name to
            // find an existing record and the tail needs both.
            for (const Group &x : r.groups) {
                if (x.code == 2) name = text(x.value);
                if (x.code == 5 && r.type != "DIMSTYLE") h = handle(x);
            }
            if (r.type == "LAYER") {
                table = db_->layerTable();
                auto existing = odCast<OdDbLayerTableRecord>(table->getAt(name).openObject());
                OdSmartPtr<OdDbLayerTableRecord> layer(existing ? existing : new OdRxObjectImpl<OdDbLayerTableRecord>());
                // A layer without a colour of its own gets index 7. Starting from a fresh colour
                // also means that a repeated record does not inherit the earlier one's.
                OdCmColor c;
                c.setColorIndex(7);
                bool off = false, frozen = false;
                OdString linetype;
                for (const Group &x : r.groups) {
                    if (x.code == 62) {
                        long long ci = integer(x);
                        off = ci < 0;
                        if (c.colorMethod() != OdCmColor::kByColor) c.setColorIndex(clampInt(ci < 0 ? -ci : ci));
                    } else if (x.code == 420) {
                        long long rgb = integer(x);
                        c.setRGB(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF));
                    } else if (x.code == 70) {
                        frozen = (integer(x) & 1) != 0;
                    } else if (x.code == 6) {
                        linetype = text(x.value);
                    }
                }
                // The same layer may state its own handle again; only a handle held by another
                // object is refused.
                if (existing && h && !db_->getOdDbObjectId(h).isNull() && db_->getOdDbObjectId(h).openObject() != existing)
                    bad(r.at, "its handle " + OdDbHandle(h).ascii() + " is used twice");
                layer->setIsOff(off);
                layer->setIsFrozen(frozen);
                layer->setLinetypeName(linetype);
                layer->setColor(c);
                if (existing) {
                    // The layer is already in the table and the database, so it needs just the
                    // handle and must not go through the adding steps below.
                    if (h) db_->setObjectHandle(existing, OdDbHandle(h));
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
            } else if (r.type == "DIMSTYLE") {
                table = db_->dimStyleTable();
                OdSmartPtr<OdDbDimStyleTableRecord> style(new OdRxObjectImpl<OdDbDimStyleTableRecord>());
                // The style starts from the header's values, and its own groups replace them one
                // by one. Its handle stands in group 105.
                style->dimtxt = db_->getDIMTXT();
                style->dimscale = db_->getDIMSCALE();
                style->dimgap = db_->getDIMGAP();
                style->dimdec = db_->getDIMDEC();
                for (const Group &x : r.groups) {
                    if (x.code == 140) style->dimtxt = num(x);
                    else if (x.code == 40) style->dimscale = num(x);
                    else if (x.code == 147) style->dimgap = num(x);
                    else if (x.code == 271) style->dimdec = clampInt(integer(x));
                    else if (x.code == 105) h = handle(x);
                }
                rec = style;
            } else if (r.type == "BLOCK_RECORD") {
                OdDbBlockTableRecord *b = blockNamed(name);
                // Setting the handle is skipped when the block already has it; without this test a
                // repeated BLOCK_RECORD would find its own handle in use and be refused.
                if (h && b->getDbHandle().value() != h) {
                    if (!db_->getOdDbObjectId(h).isNull()) bad(r.at, "its handle " + OdDbHandle(h).ascii() + " is used twice");
                    db_->setObjectHandle(b, OdDbHandle(h));
                }
                continue;
            }
            if (!table->getAt(name).isNull()) continue;
            rec->setName(name);
            // addToDb() may refuse the handle, and it comes before add(), so the table does not
            // list a record that the database lacks.
            addToDb(rec, h, r.at);
            table->add(rec.get());
        } catch (const Bad &b) {
            report_.skip(r.type.substr(0, 40), in_.where(r.at) + ": " + b.what);
        }
    }
}

// Reads each BLOCK with its entities up to the ENDBLK. The block record comes from blockNamed(),
// so one already made for a BLOCK_RECORD is filled here and keeps its handle. An entity that
// cannot be built is left out and the block goes on.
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
            // The block is still opened with what was read before the bad value. Its entities have
            // to be read anyway, or they would count as standing outside a block.
            report_.skip("BLOCK", in_.where(head.at) + ": " + b.what);
        }
        OdDbBlockTableRecord *block = blockNamed(name);
        block->setOrigin(base);
        // Entities of the model space block go to the database's own model space. The name is
        // compared folded, since files spell it in different cases.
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

// Reads the drawing's entities and puts each into the model space or, when its group 67 is not 0,
// into the paper space. readEntity() has already added the entity to the database; appending it
// gives it its place in a block.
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
        // Counted before the test for null, so the number in a cut report tells how far the file
        // was read, not how much was built.
        ++sectionEntities_;
        if (!e) continue;
        // The paper space is found by position, as the second record of the block table, so that
        // order has to be kept.
        OdDbBlockTableRecord *space =
            paper ? static_cast<OdDbBlockTableRecord *>(db_->blockTable()->records()[1].openObject()) : db_->modelSpace();
        space->appendEntity(e.get());
    }
}

// Reads dictionaries and extended records with their content and keeps the other objects by type
// name and handle only. Keeping those lets a dictionary entry that names one find an object when
// run() connects the entries.
void Loader::objects() {
    bool first = true;
    Group g;
    while (nextInSection(g)) {
        Record r = readRecord(g);
        try {
            OdUInt64 h = 0;
            for (const Group &x : r.groups)
                if (x.code == 5) {
                    h = handle(x);
                    break;
                }
            OdDbObjectPtr obj;
            if (r.type == "DICTIONARY") {
                // Only the very first record of the section can be the root dictionary. It fills
                // the one the new database already has, so no second root arises.
                OdDbDictionary *dict = first ? db_->namedObjectsDictionary() : nullptr;
                OdSmartPtr<OdDbDictionary> d(dict ? dict : static_cast<OdDbDictionary *>(odrxCreateObject("AcDbDictionary").get()));
                std::wstring key;
                std::vector<PendingEntry> entries;
                for (const Group &x : r.groups) {
                    // A key in group 3 comes before its handle in group 350 or 360, so the key
                    // read last is paired with each handle.
                    if (x.code == 3) key = text(x.value).wide();
                    else if (x.code == 350 || x.code == 360) entries.push_back({d, key, handle(x)});
                }
                if (dict) {
                    if (h && dict->getDbHandle().value() != h) {
                        if (!db_->getOdDbObjectId(h).isNull()) bad(r.at, "its handle " + OdDbHandle(h).ascii() + " is used twice");
                        db_->setObjectHandle(dict, OdDbHandle(h));
                    }
                    // The root is in the database already, so the shared steps below are passed
                    // over.
                    first = false;
                    pendingEntries_.insert(pendingEntries_.end(), entries.begin(), entries.end());
                    continue;
                }
                if (h != 0 && !db_->getOdDbObjectId(h).isNull()) bad(r.at, "its handle " + OdDbHandle(h).ascii() + " is used twice");
                // Queued only now, after the handle check. The later addToDb() tests the same
                // handle again and finds it free.
                pendingEntries_.insert(pendingEntries_.end(), entries.begin(), entries.end());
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
                    // Values are kept as text whatever their code, so a reader of the chain has to
                    // convert numbers itself.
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
                    // Moves i to the closing group 102, which is not an opening marker, so the
                    // loop simply passes it.
                    common(obj.get(), r, i, handled);
                }
            }
            addToDb(obj, h, r.at);
        } catch (const Bad &b) {
            first = false;
            report_.skip(r.type.substr(0, 40), in_.where(r.at) + ": " + b.what);
        }
    }
}

// Collects the ACIS bytes of this section by the handle of their entity. The data cannot be
// attached here with certainty, so it waits in acds_ until run() has read the whole file.
void Loader::acdsData() {
    // ACDSRECORD records: group 320 names the entity, the 310 chunks after the group 2
    // "ASM_Data" are its ACIS data (SAB bytes).
    Group g;
    while (nextInSection(g)) {
        Record r = readRecord(g);
        if (r.type != "ACDSRECORD") continue;
        try {
            OdUInt64 owner = 0;
            bool asm_ = false;
            std::string data;
            for (const Group &x : r.groups) {
                if (x.code == 320) owner = handle(x);
                else if (x.code == 2) asm_ = trim(x.value) == "ASM_Data";
                else if (x.code == 310 && asm_) data += unhex(trim(x.value));
            }
            // Stored after the loop because the owner may stand before or behind the data. A
            // record without an owner or without bytes leaves no entry, and a second one for the
            // same owner replaces the first.
            if (owner && !data.empty()) acds_[owner] = std::move(data);
        } catch (const Bad &b) {
            report_.skip("ACDSRECORD", in_.where(r.at) + ": " + b.what);
        }
    }
}

// What a file is when it is no DXF.
void refuseForeign(std::string_view data) {
    // substr() shortens itself to the data there is, so a file shorter than the prefix simply does
    // not match.
    auto starts = [&](std::string_view p) { return data.substr(0, p.size()) == p; };
    if (starts(kBinarySentinel)) return;
    // Reached only when the full sentinel did not match, so a file that begins with these words
    // has a damaged one.
    if (starts("AutoCAD Binary DXF")) throw OdError(eMalformedDxf, L"Malformed DXF file: the binary DXF sentinel is broken");
    if (starts(std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        throw OdError(eDgnNotSupported, L"OLE compound file (DGN version 8) is not supported");
    // The two top bits of the first byte are masked out, so 0x08 and 0xC8 both count as a match.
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
    // The digits must fill the line but for blanks: "  0" followed by a line end passes, "0 abc"
    // does not. An empty file has no digits and is refused here.
    if (e == p || (after < data.size() && data[after] != '\r' && data[after] != '\n'))
        throw OdError(eNotADrawing, L"Not a drawing file: neither DXF nor DWG nor DGN");
}

}  // namespace

// Reads a drawing from memory. The order of the steps matters: the byte-order mark goes first so
// that the tests see the real start, a DWG is handed to its own reader, and other foreign files
// are refused before a database is made. Errors of structure leave as OdError, while a file that
// ends early returns a database whose report tells of the cut.
OdDbDatabasePtr odDxfReadBuffer(std::string_view data, const std::string &name) {
    // A UTF-8 byte-order mark is no part of the drawing.
    if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
    // A DWG file given as DXF is read as what it is.
    if (odDwgSignature(data)) return odDwgReadBuffer(data, name);
    refuseForeign(data);
    OdDbDatabasePtr db(new OdRxObjectImpl<OdDbDatabase>());
    // The loader gets the plain pointer; db holds the database until the load is done and returns
    // it.
    Loader loader(data, db.get());
    loader.run();
    return db;
}

OdDbDatabasePtr odDxfReadFile(const std::string &path) {
    // No line of a drawing comes near 1 MiB (text values hold at most a few thousand).
    const std::string data = odReadWholeFile(path, 1 << 20);
    return odDxfReadBuffer(data, path);
}
