// The kit's DWG loader (R13 to 2018) into an OdDbDatabase.
//
// The container readers (dwg_r13.cpp, dwg_r2004.cpp, dwg_r2007.cpp) give the sections;
// this file reads the header variables, the classes and the object map, decodes every
// object the map names (dwg_objects.cpp), and then links them: table records in the
// order of their control objects, each block's entities in the order of its list (R2004
// on) or of the entities' chain (before), polyline vertices and reference attributes
// likewise, dictionary entries, extension dictionaries, extended data and the ACIS data of
// the data storage section (dwg_acis.cpp). Objects are found by handle through one index,
// so loading stays linear.
//
// An object whose own data cannot be decoded is left out and counted by its kind in the
// database's load report, with the first reasons for the log. A broken structure (a
// section, the object map, the header) is a malformed file.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "platform/cadkit/dwg/dwg_loader.h"
#include "platform/cadkit/dwg/dwg_r2004.h"

namespace {

const uint8_t kHeaderStart[16] = {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9,
                                  0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};
// framed() compares all 16 bytes of a start and of an end sentinel, so a frame whose size word is
// wrong is caught at the far end as well.
const uint8_t kHeaderEnd[16] = {0x30, 0x84, 0xE0, 0xDC, 0x02, 0x21, 0xC7, 0x56,
                                0xA0, 0x83, 0x97, 0x47, 0xB1, 0x92, 0xCC, 0xA0};
const uint8_t kClassesStart[16] = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                   0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};
const uint8_t kClassesEnd[16] = {0x72, 0x5E, 0x3B, 0x47, 0x3B, 0x56, 0x07, 0x3A,
                                 0x3F, 0x23, 0x0B, 0xA0, 0x18, 0x30, 0x49, 0x75};

// The release names of the ids a DWG file starts with.
struct Release {
    const char *id;
    const char *name;
    // Rows with read set to false carry kDwgR13 as a filler; odDwgReadBuffer refuses them before
    // it looks at the version.
    DwgVersion version;
    bool read;
};
// Ids are compared whole. A row added here with read set also needs its version to fall to the
// right container reader in odDwgReadBuffer.
const Release kReleases[] = {
    {"MC0.0", "1.0", kDwgR13, false},    {"AC1.2", "1.2", kDwgR13, false},    {"AC1.40", "1.40", kDwgR13, false},
    {"AC1.50", "2.0", kDwgR13, false},   {"AC2.10", "2.10", kDwgR13, false},  {"AC1001", "2.2", kDwgR13, false},
    {"AC1002", "2.5", kDwgR13, false},   {"AC1003", "2.6", kDwgR13, false},   {"AC1004", "R9", kDwgR13, false},
    {"AC1006", "R10", kDwgR13, false},   {"AC1009", "R11/R12", kDwgR13, false}, {"AC1012", "R13", kDwgR13, true},
    {"AC1014", "R14", kDwgR14, true},    {"AC1015", "2000", kDwgR2000, true}, {"AC1018", "2004", kDwgR2004, true},
    {"AC1021", "2007", kDwgR2007, true}, {"AC1024", "2010", kDwgR2010, true}, {"AC1027", "2013", kDwgR2013, true},
    {"AC1032", "2018", kDwgR2018, true},
};

// Upper-cases ASCII and Latin-1 letters by subtracting 32, so 0xE9 becomes 0xC9. 0xF7 is the
// division sign and is left alone, and so is 0xFF, whose capital lies outside Latin-1. Other
// characters pass unchanged.
std::wstring fold(const OdString &s) {
    std::wstring k = s.wide();
    for (wchar_t &c : k)
        if ((c >= L'a' && c <= L'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c = static_cast<wchar_t>(c - 32);
    return k;
}

// The printable form of an id a file starts with, for messages.
std::string idText(std::string_view data) {
    std::string s;
    // At most six characters go into the message, with a question mark for each byte outside
    // printable ASCII, so binary input cannot garble a log.
    for (char c : data.substr(0, 6)) s += (c >= 0x20 && c < 0x7F) ? c : '?';
    return s;
}

class Loader {
public:
    // The sections are moved in and owned here. The database is borrowed, so the caller must keep
    // it alive until run() returns.
    Loader(DwgSections sections, DwgVersion version, OdDbDatabase *db)
        : sec_(std::move(sections)), v_(version), db_(db) {}
    void run();

private:
    void readHeader();
    void readClasses();
    void readObjectMap();
    void decodeObjects();
    void addObjects();
    void buildTables();
    void placeEntities();
    void linkObjects();
    void readDataStore();

    // The pointer leads into objects_, so it stays good only while that vector does not grow.
    // Growth ends with decodeObjects, and the passes after it may hold such pointers. Null means
    // that the map did not name the handle or that its object was dropped.
    DwgObject *find(uint64_t handle) {
        auto it = index_.find(handle);
        return it == index_.end() ? nullptr : &objects_[it->second];
    }
    // Asks the database and not index_, so it gives ids for objects addObjects has taken in.
    // Handle 0 means no reference and gives a null id.
    OdDbObjectId idOf(uint64_t handle) { return handle ? db_->getOdDbObjectId(OdDbHandle(handle)) : OdDbObjectId(); }
    // Gives the name as the file stores it, from the decoded data. A missing, undecoded or
    // nameless object gives the fallback, so a dangling link still ends in a usable name.
    OdString nameOf(uint64_t handle, const wchar_t *fallback) {
        DwgObject *o = find(handle);
        return o && o->decoded && !o->name.isEmpty() ? o->name : OdString(fallback);
    }
    // Handles of the list an object refers to: its list, or its chain from first to
    // last through the members' next links.
    std::vector<uint64_t> members(const DwgObject &o);
    // This and finishInsert expect the caller to have checked the object's class, as they use the
    // cast result without a test.
    void finishPolyline(DwgObject &o);
    void finishInsert(DwgObject &o);
    // The sizes a leader or tolerance is drawn with: its style's, with the overrides
    // of its extended data.
    DwgDimSizes dimSizes(const DwgObject &o);
    void skip(const std::string &kind, uint64_t handle, const std::string &why);

    DwgSections sec_;
    DwgVersion v_;
    OdDbDatabase *db_;
    DwgHeader header_;
    DwgTextDecoder text_;
    std::map<int, DwgClass> classes_;
    std::vector<std::pair<uint64_t, uint64_t>> map_;  // handle, offset
    // Holds objects in the order of the object map, including intact ones whose own data could not
    // be decoded: their links are still followed.
    std::vector<DwgObject> objects_;
    // Maps a handle to its position in objects_; positions stay valid where pointers would not
    // while the vector is being filled.
    std::unordered_map<uint64_t, size_t> index_;
    // Handles already appended to a block. An entity that two lists name goes to the first block
    // that takes it.
    std::unordered_set<uint64_t> placed_;
    std::unordered_set<uint64_t> chained_;  // objects a chain has taken
};

void Loader::skip(const std::string &rawKind, uint64_t handle, const std::string &why) {
    // Class names come from the file: never echoed with control characters.
    std::string kind;
    // A kind is cut to 40 characters, which bounds what a corrupt class name can add to the
    // report.
    for (char c : rawKind.substr(0, 40)) kind += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    // The kind is empty when decoding threw before any class name was known; such objects are
    // counted together as "unknown".
    db_->loadReport().skip(kind.empty() ? std::string("unknown") : kind,
                           "object " + OdDbHandle(handle).ascii() + ": " + why);
}

// The order of the steps matters. Classes need the text decoder and objects need the classes and
// the map; tables, owners and links need the objects under their handles in the database. Entities
// without a style look up "Standard", so the tables are built before entities are placed. A
// malformed structure leaves by exception and ends the load.
void Loader::run() {
    // Opened before readClasses, which is the first step to decode a text.
    text_.open(sec_.codePage);
    for (const DwgSections::LeftOut &side : sec_.leftOut)
        db_->loadReport().note("a side section the drawing does not need is damaged and left out (" + side.reason + ")");
    if (sec_.corrected)
        db_->loadReport().note(std::to_string(sec_.corrected) + (sec_.corrected == 1 ? " damaged byte was" : " damaged bytes were") +
                               " restored by the file's error-correcting code");
    readHeader();
    readClasses();
    readObjectMap();
    decodeObjects();
    addObjects();
    buildTables();
    placeEntities();
    linkObjects();
    readDataStore();
    db_->setVersion(sec_.version);
    db_->setINSUNITS(header_.insunits);
    db_->setEXTMIN(header_.extmin);
    db_->setEXTMAX(header_.extmax);
    // A seed of 0 says nothing, so the database keeps its own.
    if (header_.handseed) db_->setHandseed(OdDbHandle(header_.handseed));
}

// ---- header variables -------------------------------------------------------------------

// A section framed by a start sentinel, its size, its data, a checksum and an end
// sentinel; returns the data's offset and size inside it after checking the frame.
std::pair<size_t, size_t> framed(const std::vector<uint8_t> &s, const char *name, const uint8_t *startSentinel,
                                 const uint8_t *endSentinel, size_t extra) {
    const std::string n(name);
    // The smallest frame tested for is the 16-byte sentinel, the 4-byte size and the optional
    // extra word. This must hold before the size bytes are read and before s.size() - data is
    // computed below.
    if (s.size() < 16 + 4 + extra || std::memcmp(s.data(), startSentinel, 16) != 0)
        dwgMalformed("section " + n + " does not start with its sentinel");
    // Little-endian. The size counts the data alone, without the extra word, the checksum or the
    // sentinels.
    const uint32_t size = static_cast<uint32_t>(s[16] | s[17] << 8 | s[18] << 16 | static_cast<uint32_t>(s[19]) << 24);
    const size_t data = 20 + extra;
    // Written as subtractions so that a huge size cannot overflow a sum. The first test must come
    // first, as it keeps the second subtraction from wrapping below zero.
    if (size > s.size() - data || s.size() - data - size < 2) dwgMalformed("section " + n + " is cut short");
    const uint16_t stored = static_cast<uint16_t>(s[data + size] | s[data + size + 1] << 8);
    // The checksum covers the size word, the extra word and the data, but not the start sentinel.
    // With extra 4 and size 100 the data starts at 24, so 108 bytes from offset 16 are summed, the
    // checksum lies at 124 and the end sentinel at 126.
    if (dwgCrc8(0xC0C1, s.data() + 16, data - 16 + size) != stored) dwgMalformed("section " + n + " checksum does not match");
    if (endSentinel && (s.size() - data - size - 2 < 16 || std::memcmp(s.data() + data + size + 2, endSentinel, 16) != 0))
        dwgMalformed("section " + n + " does not end with its sentinel");
    return {data, size};
}

// The R2010 and R2013 sections carry a second size word when the maintenance release
// is above 3; R2018 always does.
size_t extraSizeWord(DwgVersion v, unsigned maintenance) {
    return (v >= kDwgR2018 || (v >= kDwgR2010 && maintenance > 3)) ? 4 : 0;
}

// Header variables have no tags or offsets and their packed forms vary in length, so each one must
// be consumed in file order to reach the few that are kept. A wrong count or a wrong version test
// shifts every later value without an error at that place. The kept values are the handle seed,
// the model extents, the control and space handles, the line type handles and the insertion units.
void Loader::readHeader() {
    const std::vector<uint8_t> *s = sec_.section("AcDb:Header");
    if (!s) dwgMalformed("section AcDb:Header is missing");
    auto [at, size] = framed(*s, "AcDb:Header", kHeaderStart, kHeaderEnd, extraSizeWord(v_, sec_.maintenance));
    try {
        DwgBits dat(s->data() + at, size, v_);
        // Each copy has its own position. Before R2007 strings and handles lie among the data, so
        // S and Hs point at dat itself and reading through them moves the same cursor as d does.
        DwgBits str = dat, hdl = dat;
        DwgBits *S = &dat, *Hs = &dat;
        if (v_ >= kDwgR2007) {
            // The data ends at a bit size of its own; strings before it, handles after.
            const uint64_t endBit = static_cast<uint32_t>(dat.RL());
            // The size comes from the file and positions two cursors, so it is checked against the
            // frame first. With 100 bytes of data it may be at most 800 bits.
            if (endBit > static_cast<uint64_t>(size) * 8) dwgMalformed("section AcDb:Header gives a data size beyond itself");
            hdl.seek(endBit);
            uint64_t strStart = 0;
            if (dwgStringStreamStart(dat, endBit, strStart)) {
                str.setEnd(endBit);
                str.seek(strStart);
            }
            // From here a string read no longer moves the data cursor, nor does a handle read
            // through Hs. The sequence below can therefore stay the same for both layouts.
            S = &str;
            Hs = &hdl;
        }
        DwgBits &d = dat;
        // The strings are read only to step over them. Even in R2007 and later they have to be
        // read in turn where the calls stand, to keep the string cursor in step.
        auto TV = [&] { return v_ >= kDwgR2007 ? S->TU() : S->T(); };
        auto H = [&] { return Hs->H().value; };
        // This and the helpers below step over n fields of one packed type. The type matters as
        // much as the count, since each has its own bit lengths.
        auto B = [&](int n) {
            for (int i = 0; i < n; ++i) d.B();
        };
        auto BS = [&](int n) {
            for (int i = 0; i < n; ++i) d.BS();
        };
        auto BL = [&](int n) {
            for (int i = 0; i < n; ++i) d.BL();
        };
        auto BD = [&](int n) {
            for (int i = 0; i < n; ++i) d.BD();
        };
        auto RC = [&](int n) {
            for (int i = 0; i < n; ++i) d.RC();
        };
        auto P3 = [&] {
            OdGePoint3d p;
            p.x = d.BD();
            p.y = d.BD();
            p.z = d.BD();
            return p;
        };
        // r14 means R14 or earlier, while the others mean that release or later. Between them,
        // R2000 has r2000 set and both r14 and r2004 clear.
        const bool r14 = v_ <= kDwgR14, r2000 = v_ >= kDwgR2000, r2004 = v_ >= kDwgR2004, r2007 = v_ >= kDwgR2007,
                   r2010 = v_ >= kDwgR2010, r2013 = v_ >= kDwgR2013;
        if (r2013) d.BLL();
        BD(4);
        for (int i = 0; i < 4; ++i) TV();
        BL(2);
        if (r14) BS(1);
        if (!r2004) H();  // current viewport entity header
        B(2);
        if (r14) B(1);
        B(7);
        if (r14) B(1);
        if (r2004) B(1);
        B(4);
        if (r14) B(2);
        B(2);
        if (r14) B(1);
        B(3);
        if (r14) B(1);
        B(2);
        BS(1);  // PROXYGRAPHICS
        if (r14) BS(1);
        BS(5);
        if (r14) BS(1);
        BS(1);  // ATTMODE
        if (r14) BS(1);
        BS(1);  // PDMODE
        if (r14) BS(1);
        if (r2004) BL(3);
        BS(19);
        BD(21);
        if (!r2007) TV();  // MENUNAME
        BL(4);
        if (r2004) BL(3);
        BL(4);
        // The colour reader gets the string cursor as well, because a colour may carry names, and
        // in later releases those lie apart from the data.
        d.CMC(S);  // CECOLOR
        // HANDSEED is in the data, never in the handle stream.
        header_.handseed = d.H().value;
        H();
        H();
        H();  // CLAYER, TEXTSTYLE, CELTYPE
        if (r2007) H();
        H();
        H();  // DIMSTYLE, CMLSTYLE
        if (r2000) BD(1);
        // Paper space, then model space: INSBASE, EXTMIN, EXTMAX, the limits, ELEVATION,
        // the UCS (origin, axes, name, and from R2000 its orthographic settings).
        auto space = [&](OdGePoint3d &extmin, OdGePoint3d &extmax) {
            P3();
            extmin = P3();
            extmax = P3();
            for (int i = 0; i < 4; ++i) d.RD();
            BD(1);
            for (int i = 0; i < 3; ++i) P3();
            H();
            if (r2000) {
                H();
                BS(1);
                H();
                for (int i = 0; i < 6; ++i) P3();
            }
        };
        OdGePoint3d paperMin, paperMax;
        // The paper space block comes first and its extents are dropped. The call is still needed
        // to bring the cursors to the model space values.
        space(paperMin, paperMax);
        space(header_.extmin, header_.extmax);
        if (r2000) {
            TV();
            TV();
        }
        if (r14) {
            B(11);
            RC(2);
            B(2);
            RC(3);
            B(1);
            RC(4);
            BS(6);
            H();
        }
        BD(9);
        if (r2007) {
            BD(2);
            BS(1);
            d.CMC(S);
        }
        if (r2000) {
            B(6);
            BS(3);
        }
        if (r2007) BS(1);
        BD(8);
        if (r14)
            for (int i = 0; i < 5; ++i) TV();
        if (r2000) {
            BD(1);
            B(1);
            BS(1);
            B(4);
        }
        d.CMC(S);
        d.CMC(S);
        d.CMC(S);
        if (r2000) {
            BS(11);
            B(2);
            BS(4);
            B(1);
            BS(1);
        }
        if (r2007) B(1);
        if (r2010) {
            B(1);
            BD(1);
            TV();
            BD(1);
            TV();
        }
        if (r2000)
            for (int i = 0; i < 5; ++i) H();
        if (r2007)
            for (int i = 0; i < 3; ++i) H();
        if (r2000) BS(2);
        // The control handles follow in a fixed order, and buildTables uses five of them. The bare
        // H() calls between them step over the tables and dictionaries the kit does not take from
        // here.
        header_.blockControl = H();
        header_.layerControl = H();
        header_.styleControl = H();
        header_.linetypeControl = H();
        H();
        H();
        H();  // view, UCS, viewport controls
        header_.appidControl = H();
        H();  // dimension style control
        if (v_ <= kDwgR2000) H();
        H();
        H();  // group and multi-line style dictionaries
        // addObjects recognises the file's root dictionary by this handle, not by a name.
        header_.namedObjects = H();
        if (r2000) {
            BS(2);
            TV();
            TV();
            H();
            H();
            H();
        }
        if (r2004) {
            H();
            H();
        }
        if (r2007) H();
        if (r2013) H();
        if (r2000) {
            BL(1);
            header_.insunits = d.BS();
            const int cepsntype = d.BS();
            // This handle is present for the value 3 alone. Reading it in other cases, or leaving
            // it out in this one, would shift the space and line type handles below.
            if (cepsntype == 3) H();
            TV();
            TV();
        }
        if (r2004) {
            RC(6);
            BS(2);
            RC(2);
            TV();
        }
        // These two handles decide which block records are the paper and the model space, and they
        // give an owner to entities that name their space by mode instead of by handle.
        header_.paperSpace = H();
        header_.modelSpace = H();
        header_.ltByLayer = H();
        header_.ltByBlock = H();
        header_.ltContinuous = H();
    } catch (const DwgBitsError &e) {
        // Running out of bits here rejects the whole file, unlike a damaged object, because
        // nothing after the break could be placed.
        dwgMalformed(std::string("section AcDb:Header: ") + e.what());
    }
}

// ---- classes ------------------------------------------------------------------------------

void Loader::readClasses() {
    const std::vector<uint8_t> *s = sec_.section("AcDb:Classes");
    if (!s) dwgMalformed("section AcDb:Classes is missing");
    auto [at, size] = framed(*s, "AcDb:Classes", kClassesStart, kClassesEnd, extraSizeWord(v_, sec_.maintenance));
    try {
        DwgBits d(s->data() + at, size, v_);
        DwgBits str = d;
        // Releases before R2004 give no highest class number; there the loop ends when too few
        // bits are left.
        int maxClass = -1;
        uint64_t endBit = static_cast<uint64_t>(size) * 8;
        if (v_ >= kDwgR2007) {
            endBit = static_cast<uint32_t>(d.RL());
            if (endBit > static_cast<uint64_t>(size) * 8) dwgMalformed("section AcDb:Classes gives a data size beyond itself");
            uint64_t strStart = 0;
            if (dwgStringStreamStart(d, endBit, strStart)) {
                str.setEnd(endBit);
                str.seek(strStart);
                // Records must not be read out of the string area, so the data cursor ends where
                // the strings begin.
                d.setEnd(strStart);
            } else {
                // With no strings, the last bit is the flag that says so and belongs to no record.
                d.setEnd(endBit - 1);
            }
        }
        if (v_ >= kDwgR2007) {
            maxClass = d.BL();
            d.B();
        } else if (v_ >= kDwgR2004) {
            maxClass = d.BS();
            d.RC();
            d.RC();
            d.B();
        }
        DwgBits &S = v_ >= kDwgR2007 ? str : d;
        // Each class takes at least 13 bits: what is left below is padding.
        while (d.remaining() >= 13) {
            const int number = d.BS();
            d.BS();  // proxy flags
            std::string raw[3];
            // All three texts must be read to keep the cursor in place, though the third alone,
            // the DXF name, is kept.
            for (std::string &t : raw) t = v_ >= kDwgR2007 ? S.TU() : S.T();
            d.B();  // was a zombie
            const int item = d.BS();
            if (v_ >= kDwgR2004) {
                // Instances, release, maintenance release and two unknown longs.
                for (int i = 0; i < 5; ++i) d.BL();
            }
            DwgClass c;
            c.dxfName = text_.decode(raw[2], v_).ansi();
            // 0x1F2 marks a class whose instances are entities. Any other value is taken as a
            // plain object.
            c.entity = item == 0x1F2;
            // A number that appears twice keeps the later class, unlike the object map, where the
            // first entry wins.
            classes_[number] = std::move(c);
            if (number == maxClass) break;
        }
    } catch (const DwgBitsError &e) {
        dwgMalformed(std::string("section AcDb:Classes: ") + e.what());
    }
}

// ---- object map ----------------------------------------------------------------------------

void Loader::readObjectMap() {
    const std::vector<uint8_t> *s = sec_.section("AcDb:Handles");
    if (!s) dwgMalformed("section AcDb:Handles is missing");
    const std::vector<uint8_t> &m = *s;
    size_t p = 0;
    // Without an objects section the size is 0, so the first pair of the map already fails the
    // range check.
    const uint64_t objectsSize = sec_.section("AcDb:AcDbObjects") ? sec_.section("AcDb:AcDbObjects")->size() : 0;
    for (;;) {
        // Parts of at most 2032 bytes, each with its big-endian size (counting itself)
        // and checksum; the last part is empty.
        if (m.size() - p < 2) dwgMalformed("object map is cut short");
        const size_t partSize = static_cast<size_t>(m[p] << 8 | m[p + 1]);
        // The size counts its own two bytes, so less than 2 is impossible and would wrap the
        // length below. The middle test comes before the last one so that its subtraction cannot
        // wrap. The last one leaves room for the checksum.
        if (partSize < 2 || partSize > m.size() - p || m.size() - p - partSize < 2) dwgMalformed("object map is cut short");
        // Big-endian like the part's size, whereas framed() reads its checksum little-endian.
        const uint16_t stored = static_cast<uint16_t>(m[p + partSize] << 8 | m[p + partSize + 1]);
        if (dwgCrc8(0xC0C1, m.data() + p, partSize) != stored) dwgMalformed("object map checksum does not match");
        // A part that holds nothing but its size word ends the map. Its checksum has been verified
        // by then, as for every other part.
        if (partSize == 2) break;
        // Each part starts from handle 0 and offset 0: its first pair is absolute.
        uint64_t handle = 0;
        // Offsets are signed because objects need not lie in handle order, while handle steps are
        // unsigned. The pairs (5, 100) and (1, -40) give handle 5 at offset 100 and handle 6 at
        // offset 60.
        int64_t offset = 0;
        try {
            DwgBits d(m.data() + p + 2, partSize - 2, v_);
            while (d.remaining() > 0) {
                const uint64_t dh = d.MC();
                const int64_t doff = d.MCSigned();
                handle += dh;
                offset += doff;
                // Checked after each step, so each entry kept in map_ starts inside the objects
                // section.
                if (offset < 0 || static_cast<uint64_t>(offset) >= objectsSize)
                    dwgMalformed("object map gives object " + OdDbHandle(handle).ascii() + " an offset outside its section");
                map_.emplace_back(handle, static_cast<uint64_t>(offset));
            }
        } catch (const DwgBitsError &) {
            dwgMalformed("object map part is cut short");
        }
        // The part size leaves out the two checksum bytes: a part of size 10 takes 12.
        p += partSize + 2;
    }
}

// ---- objects --------------------------------------------------------------------------------

void Loader::decodeObjects() {
    const std::vector<uint8_t> *objects = sec_.section("AcDb:AcDbObjects");
    if (!objects) dwgMalformed("section AcDb:AcDbObjects is missing");
    // The context points at the sections, classes and text decoder held by this loader, so it must
    // not outlive them.
    DwgObjectContext ctx{v_, objects, &classes_, &text_};
    // The map bounds the number of objects, so one allocation is enough and no decoded object has
    // to be moved again.
    objects_.reserve(map_.size());
    for (const auto &[handle, offset] : map_) {
        std::string error;
        DwgObject o;
        try {
            // An object can fail in three degrees. An exception or a broken frame drops it
            // altogether. An intact frame with undecodable contents is counted as skipped but
            // stays in objects_, so that chains can still pass through it.
            o = dwgDecodeObject(ctx, offset, error);
        } catch (const DwgBitsError &e) {
            skip("", handle, e.what());
            continue;
        } catch (const OdError &e) {
            skip("", handle, e.description().ansi());
            continue;
        }
        if (!o.intact) {
            skip(o.dxfName, handle, error);
            continue;
        }
        // A different handle in the data means that the map's offset leads to another object.
        // Storing it would answer lookups with the wrong one.
        if (o.handle != handle) {
            skip(o.dxfName, handle, "its data names handle " + OdDbHandle(o.handle).ascii());
            continue;
        }
        if (!o.decoded) skip(o.dxfName, handle, error);
        if (index_.count(handle)) continue;  // a handle the map names twice: the first wins
        // Set before the push, when the size is still the position the object is about to take.
        index_[handle] = objects_.size();
        objects_.push_back(std::move(o));
    }
}

// Takes the decoded objects into the database under their handles; the layer "0", the
// two space blocks and the named-objects dictionary the database already has take the
// file's handles and data instead.
void Loader::addObjects() {
    // These are the database's own objects, at first not yet tied to a handle of the file. The
    // block lookups rely on a new database holding model space at 0 and paper space at 1.
    OdDbObject *zero = db_->layerTable()->getAt(L"0").openObject();
    OdDbObject *model = db_->blockTable()->records()[0].openObject();
    OdDbObject *paper = db_->blockTable()->records()[1].openObject();
    OdDbObject *nod = db_->namedObjectsDictionary();
    for (DwgObject &o : objects_) {
        // Objects without a decoded body are passed over, and so are those whose handle the
        // database already uses. The latter never get this database as their owner, which is why
        // later passes test database() before linking.
        if (!o.object || !db_->getOdDbObjectId(OdDbHandle(o.handle)).isNull()) continue;
        OdDbObject **existing = nullptr;
        if (auto *layer = odCast<OdDbLayerTableRecord>(o.object.get()); layer && zero && fold(layer->getName()) == L"0") {
            auto *z = static_cast<OdDbLayerTableRecord *>(zero);
            // The decoded layer is about to be dropped, so its state is copied over. Its line type
            // follows in buildTables, which by then reaches the database's own layer through
            // o.object.
            z->setColor(layer->color());
            z->setIsOff(layer->isOff());
            z->setIsFrozen(layer->isFrozen());
            existing = &zero;
        } else if (auto *block = odCast<OdDbBlockTableRecord>(o.object.get())) {
            // The spaces are told apart by the header's handles, not by block names. Once a space
            // is taken its pointer is null, and a further block of that handle counts as an
            // ordinary one.
            existing = o.handle == header_.modelSpace && model ? &model : o.handle == header_.paperSpace && paper ? &paper : nullptr;
            if (existing) static_cast<OdDbBlockTableRecord *>(*existing)->setOrigin(block->origin());
        } else if (o.handle == header_.namedObjects && nod && odCast<OdDbDictionary>(o.object.get())) {
            // No entries are copied here; linkObjects adds them from the file's keys and list once
            // all objects have their ids.
            existing = &nod;
        }
        if (existing) {
            // Each of them stands for one object of the file only.
            db_->setObjectHandle(*existing, OdDbHandle(o.handle));
            // From here the file's entry leads to the database's own object, so the later passes
            // fill that one in. Clearing the pointer below makes a second layer "0" an object of
            // its own.
            o.object = OdDbObjectPtr(*existing);
            *existing = nullptr;
            continue;
        }
        db_->addObject(o.object, OdDbHandle(o.handle));
    }
}

// A chained walk marks its members in chained_, so asking again for the same object gives an empty
// result. Each owner must be walked once. Stored lists can be read repeatedly.
std::vector<uint64_t> Loader::members(const DwgObject &o) {
    if (!o.chained) return o.list;
    std::vector<uint64_t> out;
    uint64_t h = o.first;
    // An object joins one chain at most: chains that run into each other (or into
    // themselves) stop there, and all walks together stay linear in the objects.
    while (h != 0 && chained_.insert(h).second) {
        DwgObject *m = find(h);
        // A missing member takes its next link with it, so the walk ends. With A, B, C and B lost,
        // only A is returned; for blocks, placeEntities finds C again by its owner.
        if (!m) break;
        out.push_back(h);
        // The last handle ends the walk even if that member has a next link, which could lead into
        // a neighbouring chain.
        if (h == o.last) break;
        h = m->next;
    }
    return out;
}

void Loader::buildTables() {
    struct Table {
        uint64_t control;
        OdDbSymbolTable *table;
    } tables[] = {{header_.layerControl, db_->layerTable()},
                  {header_.styleControl, db_->textStyleTable()},
                  {header_.linetypeControl, db_->linetypeTable()},
                  {header_.appidControl, db_->regAppTable()},
                  {header_.blockControl, db_->blockTable()}};
    for (const Table &t : tables) {
        DwgObject *control = find(t.control);
        // A table whose control object is missing keeps the entries the database already has.
        if (!control) continue;
        std::vector<uint64_t> records = control->list;
        // The line types by layer and by block are no entries of their control object,
        // but the table has them first.
        if (t.table == db_->linetypeTable()) records.insert(records.begin(), {header_.ltByBlock, header_.ltByLayer});
        for (size_t i = 0; i < records.size(); ++i) {
            DwgObject *r = find(records[i]);
            if (!r || !r->object) continue;
            auto *rec = odCast<OdDbSymbolTableRecord>(r->object.get());
            if (!rec || rec->database() != db_) continue;
            // Anonymous blocks ("*D", "*U" ...) and the layouts' further paper spaces are
            // stored without their number: it is their place in the block table.
            if (t.table == db_->blockTable() && r->handle != header_.modelSpace && r->handle != header_.paperSpace) {
                const std::wstring &n = rec->getName().wide();
                // A bare name is an asterisk followed by letters and underscores alone. "*D" at
                // place 7 of the control list becomes "*D7", and a "*Paper_Space" at place 3
                // becomes "*Paper_Space3". "*U12" already has its number and is left as it is.
                bool bare = n.size() >= 2 && n[0] == L'*';
                for (size_t k = 1; k < n.size() && bare; ++k) bare = (n[k] >= L'A' && n[k] <= L'Z') || (n[k] >= L'a' && n[k] <= L'z') || n[k] == L'_';
                if (bare) rec->setName(OdString(n + std::to_wstring(i)));
            }
            // The first record of a name wins. This also keeps the database's own layer "0" and
            // its spaces from being entered twice.
            if (!t.table->getAt(rec->getName()).isNull()) continue;
            t.table->add(rec);
        }
    }
    // Runs over all objects and not over the table, so layers missing from the control list get
    // their line type too.
    for (DwgObject &o : objects_)
        if (auto *layer = odCast<OdDbLayerTableRecord>(o.object.get()))
            layer->setLinetypeName(nameOf(o.linetype, L"Continuous"));
}

// Starts from the defaults of DwgDimSizes, takes the style's sizes if the style is found, and then
// lets the entity's overrides replace single values.
DwgDimSizes Loader::dimSizes(const DwgObject &o) {
    DwgDimSizes z;
    if (const DwgObject *style = find(o.style); style && style->dimStyle) z = style->dim;
    // Overrides: the "ACAD" application's "DSTYLE" list of (variable, value) pairs.
    for (const DwgXData &app : o.xdata) {
        if (nameOf(app.app, L"").wide() != L"ACAD") continue;
        bool dstyle = false;
        // -1 means that a variable number is expected next; otherwise it is the variable whose
        // value is awaited.
        int variable = -1;
        for (const DwgXDataItem &item : app.items) {
            if (item.code == 1000) {
                dstyle = item.text.wide() == L"DSTYLE";
            } else if (dstyle && item.code == 1070 && variable < 0) {
                // Code 1070 serves both for variable numbers and for integer values, so its
                // meaning depends on whether a variable is pending. After "DSTYLE", the items 1070
                // 140, 1040 2.5, 1070 41, 1040 0.18 set the text size to 2.5 and the arrow size to
                // 0.18.
                variable = static_cast<int>(item.integer);
            } else if (dstyle && variable >= 0 && (item.code == 1040 || item.code == 1070)) {
                const double v = item.code == 1040 ? item.values[0] : static_cast<double>(item.integer);
                // The numbers are the DXF group codes of the dimension variables: 140 DIMTXT, 40
                // DIMSCALE, 147 DIMGAP and 41 DIMASZ. Values of other variables are consumed and
                // dropped, which keeps the pairs in step.
                if (variable == 140) z.text = v;
                else if (variable == 40) z.scale = v;
                else if (variable == 147) z.gap = v;
                else if (variable == 41) z.arrow = v;
                variable = -1;
            } else if (item.code != 1002) {
                // An item of another type, such as a handle, is the value of a variable not used
                // here and completes its pair. Code 1002 holds the braces around the list and is
                // no part of a pair.
                variable = -1;
            }
        }
    }
    // The negated test also catches a NaN from the file, which a test for <= 0 would let through.
    if (!(z.scale > 0)) z.scale = 1;  // 0 scales to the viewport, which a drawing has not
    return z;
}

void Loader::finishPolyline(DwgObject &o) {
    auto *p = odCast<OdDbPolylineEntity>(o.object.get());
    OdGeMatrix3d ocs = OdGeMatrix3d::planeToWorld(p->normal);
    for (uint64_t h : members(o)) {
        DwgObject *v = find(h);
        // The members may include objects that are no vertices, such as the end marker, and
        // undecoded ones; neither gives a point.
        if (!v || !v->decoded || v->dxfName != "VERTEX") continue;
        const DwgObject::Vertex &x = v->vertex;
        if (x.isFace) {
            if (p->kind != OdDbPolylineEntity::kPolyFace) continue;
            std::vector<int> face;
            // A face has a fixed number of corner slots and 0 marks an unused one, so 1, 2, 3, 0
            // becomes a triangle. Signs are kept, since a negative index marks an invisible edge.
            for (int i : x.face)
                if (i != 0) face.push_back(i);
            p->faces.push_back(face);
            continue;
        }
        OdDbPolyline::Vertex vx;
        // Vertices of a 2D polyline are in the plane of its normal, and their height is the
        // polyline's elevation rather than their own z. The other kinds store world points, which
        // pass unchanged.
        vx.point = p->kind == OdDbPolylineEntity::k2d ? ocs.transform(OdGePoint3d{x.point.x, x.point.y, o.elevation}) : x.point;
        vx.bulge = x.bulge;
        vx.startWidth = x.startWidth;
        vx.endWidth = x.endWidth;
        p->vertices.push_back(vx);
    }
}

void Loader::finishInsert(DwgObject &o) {
    auto *ref = odCast<OdDbBlockReference>(o.object.get());
    // The id is null when the block did not reach the database; the reference itself is still
    // kept.
    ref->setBlockTableRecord(idOf(o.block));
    for (uint64_t h : members(o)) {
        DwgObject *a = find(h);
        if (!a || !a->object) continue;
        // Attributes belong to their reference. The place step in placeEntities refuses them, so
        // they are not drawn a second time as entities of the block.
        if (auto *attr = odCast<OdDbAttribute>(a->object.get()); attr && attr->database() == db_) ref->appendAttribute(attr);
    }
}

void Loader::placeEntities() {
    const OdString byLayer = nameOf(header_.ltByLayer, L"ByLayer"), byBlock = nameOf(header_.ltByBlock, L"ByBlock"),
                   continuous = nameOf(header_.ltContinuous, L"Continuous");
    // The entities' own links first: layer, line type, style, block.
    for (DwgObject &o : objects_) {
        auto *e = odCast<OdDbEntity>(o.object.get());
        if (!e || e->database() != db_) continue;
        e->setLayer(nameOf(o.layer, L"0"));
        // A colour book entry with an RGB value overrides the colour decoded with the entity.
        // Without one the entity's own colour stands.
        if (const DwgObject *book = o.colorBook ? find(o.colorBook) : nullptr; book && book->hasRgb) {
            OdCmColor c;
            // Red is in the high byte of the three: 0xFF8000 gives 255, 128, 0.
            c.setRGB(static_cast<int>(book->rgb >> 16 & 0xFF), static_cast<int>(book->rgb >> 8 & 0xFF), static_cast<int>(book->rgb & 0xFF));
            e->setColor(c);
        }
        switch (o.linetypeFlags) {
        case 0: e->setLinetype(byLayer); break;
        case 1: e->setLinetype(byBlock); break;
        case 2: e->setLinetype(continuous); break;
        // For other flag values the line type is named by a handle. If that leads nowhere, the
        // entity falls back to its layer's line type.
        default: e->setLinetype(nameOf(o.linetype, L"ByLayer")); break;
        }
        if (auto *t = odCast<OdDbText>(e)) t->setTextStyle(o.style ? idOf(o.style) : db_->textStyleTable()->getAt(L"Standard"));
        if (auto *d = odCast<OdDbDimension>(e)) d->block = idOf(o.block);
        if (auto *m = odCast<OdDbMLeader>(e)) m->block = idOf(o.block);
        if (auto *l = odCast<OdDbLeader>(e); l && o.hook) {
            // Type 45 is the leader. Up to R14 it carries the sizes in its own data; from R2000 on
            // they come from the style and its overrides.
            const DwgDimSizes z = o.type == 45 && v_ <= kDwgR14 ? o.dim : dimSizes(o);
            const double length = z.arrow * z.scale;
            if (length > 0 && o.hookDirection.length() > 0)
                l->vertices.insert(l->vertices.end() - 1, l->vertices.back() + o.hookDirection.normal() * length);
        }
        if (auto *f = odCast<OdDbFcf>(e)) {
            const DwgDimSizes z = dimSizes(o);
            f->textHeight = z.text * z.scale;
            // A negative DIMGAP asks for a box around the text; its size is still the gap.
            f->gap = std::fabs(z.gap) * z.scale;
        }
        // References and polylines walk their chains before any block does, so their members are
        // already claimed in chained_. A block chain that strays into them stops there.
        if (odCast<OdDbBlockReference>(e)) finishInsert(o);
        if (odCast<OdDbPolylineEntity>(e)) finishPolyline(o);
    }
    // Then each block's entities in its order.
    std::vector<std::pair<DwgObject *, OdDbBlockTableRecord *>> blocks;
    // Pointers into objects_ are held from here on, which is sound because the vector no longer
    // changes size.
    for (DwgObject &o : objects_)
        if (auto *b = odCast<OdDbBlockTableRecord>(o.object.get()); b && b->database() == db_) blocks.emplace_back(&o, b);
    auto place = [&](OdDbBlockTableRecord *b, uint64_t h) {
        DwgObject *m = find(h);
        // Lists can name objects that were dropped, are no entities or already have a block. Each
        // case is passed over quietly, as the skipped objects were counted while decoding.
        if (!m || !m->object || !m->entity || placed_.count(h)) return;
        auto *e = odCast<OdDbEntity>(m->object.get());
        if (!e || e->database() != db_ || odCast<OdDbAttribute>(e)) return;
        placed_.insert(h);
        b->appendEntity(e);
    };
    for (auto &[o, b] : blocks) {
        for (uint64_t h : members(*o)) place(b, h);
    }
    // Before R2004 a block's entities form a chain; entities a broken chain lost still
    // name their block (by owner, or as model or paper space entities).
    if (v_ < kDwgR2004) {
        std::unordered_map<uint64_t, OdDbBlockTableRecord *> byHandle;
        for (auto &[o, b] : blocks) byHandle[o->handle] = b;
        for (DwgObject &o : objects_) {
            if (!o.entity || !o.object || placed_.count(o.handle)) continue;
            // Mode 0 names the owner by handle, mode 1 means paper space, and the others are taken
            // as model space. Entities recovered this way follow those of the chain, in the order
            // of the object map.
            const uint64_t owner = o.entmode == 0 ? o.owner : o.entmode == 1 ? header_.paperSpace : header_.modelSpace;
            if (auto it = byHandle.find(owner); it != byHandle.end()) place(it->second, o.handle);
        }
    }
}

void Loader::linkObjects() {
    for (DwgObject &o : objects_) {
        if (!o.object || o.object->database() != db_) continue;
        if (auto *d = odCast<OdDbDictionary>(o.object.get())) {
            // Keys and handles are parallel lists, and the shorter one sets the limit. An entry
            // whose object did not reach the database is left out instead of being stored with a
            // null id.
            for (size_t i = 0; i < o.keys.size() && i < o.list.size(); ++i) {
                OdDbObjectId id = idOf(o.list[i]);
                if (!id.isNull()) d->setAt(o.keys[i], id);
            }
        }
        if (o.xdic) {
            // Looked up like a dictionary entry: if the extension dictionary was not loaded, the
            // object goes without one.
            OdDbObjectId id = idOf(o.xdic);
            if (!id.isNull()) o.object->setExtensionDictionary(id);
        }
        if (o.xdata.empty()) continue;
        // The items of all applications form one linked chain. Keeping the tail makes each append
        // a single step, however long the data is.
        OdResBufPtr head, tail;
        auto add = [&](const OdResBufPtr &rb) {
            if (!head) head = rb;
            else tail->setNext(rb);
            tail = rb;
        };
        for (const DwgXData &app : o.xdata) {
            // Code 1001 opens each application's part with its name, which the file stores as a
            // handle. A name that cannot be found becomes an empty text, so the items after it
            // stay apart from the previous application's.
            OdResBufPtr rb = OdResBuf::newRb(1001);
            rb->setString(nameOf(app.app, L""));
            add(rb);
            for (const DwgXDataItem &item : app.items) {
                rb = OdResBuf::newRb(item.code);
                if (item.code >= 1010 && item.code <= 1013)
                    rb->setPoint3d(OdGePoint3d{item.values[0], item.values[1], item.values[2]});
                else if (item.code >= 1040 && item.code <= 1042)
                    rb->setDouble(item.values[0]);
                else if (item.code == 1070 || item.code == 1071) {
                    // Integers are stored both as a number and as text, so 1070 with 5 can be read
                    // back as 5.0 or as "5".
                    rb->setDouble(static_cast<double>(item.integer));
                    rb->setString(OdString::fromAnsi(std::to_string(item.integer)));
                } else if (item.code == 1003)
                    rb->setString(nameOf(item.handle, L"0"));
                else
                    rb->setString(item.text);
                add(rb);
            }
        }
        o.object->setXData(head);
    }
}

// The ACIS data of regions and solids that 2013 and later files keep in their data
// storage section.
void Loader::readDataStore() {
    const std::vector<uint8_t> *section = sec_.section("AcDb:AcDsPrototype_1b");
    // The section is optional, so its absence is no error, unlike that of the header, classes,
    // object map or objects.
    if (!section) return;
    dwgReadDataStore(
        *section,
        [&](uint64_t handle) {
            DwgObject *o = find(handle);
            // Null tells the reader that the handle is unknown or that its object holds no ACIS
            // geometry.
            return o ? odCast<OdDbModelerGeometry>(o->object.get()) : nullptr;
        },
        [&](uint64_t handle, const std::string &why) { skip("AcDsPrototype_1b", handle, why); });
}

}  // namespace

// ---- texts -----------------------------------------------------------------------------------

void DwgTextDecoder::open(int codePage) {
    // The drawing's code page numbers (DWGCODEPAGE): the name a drawing gives the page
    // and the name the decoder knows it by.
    static const char *const kPages[][2] = {
        {"", ""},                     {"US_ASCII", ""},           {"ISO8859-1", "8859-1"},
        {"ISO8859-2", "8859-2"},      {"ISO8859-3", "8859-3"},    {"ISO8859-4", "8859-4"},
        {"ISO8859-5", "8859-5"},      {"ISO8859-6", "8859-6"},    {"ISO8859-7", "8859-7"},
        {"ISO8859-8", "8859-8"},      {"ISO8859-9", "8859-9"},    {"DOS437", "437"},
        {"DOS850", "850"},            {"DOS852", "852"},          {"DOS855", "855"},
        {"DOS857", "857"},            {"DOS860", "860"},          {"DOS861", "861"},
        {"DOS863", "863"},            {"DOS864", "864"},          {"DOS865", "865"},
        {"DOS869", "869"},            {"DOS932", "932"},          {"MACINTOSH", "MACINTOSH"},
        {"BIG5", "BIG5"},             {"KSC5601", "949"},         {"JOHAB", "JOHAB"},
        {"DOS866", "866"},            {"ANSI_1250", "1250"},      {"ANSI_1251", "1251"},
        {"ANSI_1252", ""},            {"GB2312", "GB2312"},       {"ANSI_1253", "1253"},
        {"ANSI_1254", "1254"},        {"ANSI_1255", "1255"},      {"ANSI_1256", "1256"},
        {"ANSI_1257", "1257"},        {"ANSI_874", "874"},        {"ANSI_932", "932"},
        {"ANSI_936", "936"},          {"ANSI_949", "949"},        {"ANSI_950", "950"},
        {"ANSI_1361", "1361"},        {"ANSI_1200", "UTF-16LE"},  {"ANSI_1258", "1258"}};
    // Opened first so that the early return below leaves a working decoder.
    decoder_.open("1252");
    // Unknown pages, none and plain ASCII are read as the ANSI page.
    if (codePage < 0 || codePage >= static_cast<int>(sizeof kPages / sizeof kPages[0]) || !*kPages[codePage][1]) return;
    // The position in the table is the code page number: 29 opens "1251". Rows must therefore not
    // be reordered or removed.
    decoder_.open(kPages[codePage][1]);
}

OdString DwgTextDecoder::decode(const std::string &raw, DwgVersion version) {
    std::wstring w;
    if (version >= kDwgR2007) {
        // Two bytes make one UTF-16 unit, low byte first. A single byte left at the end is
        // ignored.
        for (size_t i = 0; i + 1 < raw.size(); i += 2) {
            uint32_t u = static_cast<uint8_t>(raw[i]) | static_cast<uint8_t>(raw[i + 1]) << 8;
            if (u >= 0xD800 && u < 0xDC00 && i + 3 < raw.size()) {
                const uint32_t lo = static_cast<uint8_t>(raw[i + 2]) | static_cast<uint8_t>(raw[i + 3]) << 8;
                if (lo >= 0xDC00 && lo < 0xE000) {
                    // A surrogate pair becomes one character: 0xD83D and 0xDE00 give 0x10000 +
                    // 0xF400 + 0x200 = 0x1F600. The extra step of i passes over the second unit. A
                    // surrogate without its partner is kept as it stands.
                    u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                    i += 2;
                }
            }
            w.push_back(static_cast<wchar_t>(u));
        }
    } else {
        if (decoder_.isAnsi()) {
            w = OdString::fromAnsi(raw).wide();
        } else {
            const std::u32string u = decoder_.toUnicode(raw);
            w.assign(u.begin(), u.end());
        }
    }
    // Strings may carry their terminating zero.
    while (!w.empty() && w.back() == L'\0') w.pop_back();
    // Escapes are resolved last, on the converted and trimmed text, so the step is the same for
    // both encodings.
    return odDecodeUnicodeEscapes(OdString(std::move(w)));
}

// Decodes one text with a decoder of its own, so the count of lost characters is for this text
// alone. The pointer may be null when the count is not wanted.
OdString dwgDecodeText(int codePage, const std::string &raw, DwgVersion version, size_t *lost) {
    DwgTextDecoder decoder;
    decoder.open(codePage);
    OdString text = decoder.decode(raw, version);
    if (lost) *lost = decoder.lost();
    return text;
}

// ---- entry points ------------------------------------------------------------------------------

bool odDwgSignature(std::string_view data) {
    // Six bytes are required even for the five-character id, so the substrings below lie within
    // the data.
    if (data.size() < 6) return false;
    if (data.substr(0, 5) == "MC0.0") return true;
    if (data.substr(0, 2) != "AC") return false;
    // Digits and points alone may follow "AC", which admits "AC1015" and "AC1.40". A release the
    // kit does not know still passes here and gets its own message in odDwgReadBuffer.
    for (char c : data.substr(2, 4))
        if (!((c >= '0' && c <= '9') || c == '.')) return false;
    return true;
}

OdDbDatabasePtr odDwgReadBuffer(std::string_view data, const std::string &) {
    if (!odDwgSignature(data)) throw OdError(eNotADrawing, L"Not a DWG file: no release id at its start");
    // The id has to be cut to the length used in kReleases, since the comparison below is exact.
    const std::string id(data.substr(0, data.substr(0, 5) == "MC0.0" ? 5 : 6));
    const Release *release = nullptr;
    for (const Release &r : kReleases)
        if (id == r.id) release = &r;
    if (!release)
        throw OdError(eDwgNotSupported, OdString::fromAnsi("DWG file (" + idText(data) + ") is of a release the kit does not know"));
    if (!release->read)
        throw OdError(eDwgNotSupported, OdString::fromAnsi("DWG file (" + idText(data) + ") of release " + release->name +
                                                           " is not supported; releases R13 to 2018 are read"));
    // The container follows the release: R13 to 2000 share one reader, 2007 has its own, and 2004
    // shares the last one with 2010 to 2018.
    DwgSections sections = release->version <= kDwgR2000   ? dwgReadSectionsR13(data)
                           : release->version == kDwgR2007 ? dwgReadSectionsR2007(data)
                                                           : dwgReadSectionsR2004(data);
    // The smart pointer owns the database while the loader fills it. If run() throws, the partly
    // filled database is released and the caller gets the exception alone.
    OdDbDatabasePtr db(new OdRxObjectImpl<OdDbDatabase>());
    Loader loader(std::move(sections), release->version, db.get());
    loader.run();
    return db;
}

OdDbDatabasePtr odDwgReadFile(const std::string &path) {
    const std::string data = odReadWholeFile(path);
    return odDwgReadBuffer(data, path);
}
