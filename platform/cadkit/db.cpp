// The kit's database: class descriptors, objects, tables, entities and how each draws.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string_view>

#include "platform/cadkit/odgs.h"

// Class descriptors: the name of the DXF reference, the parent, and a maker for
// concrete classes.
#define ODRX_DEFINE_CLASS(Class, Name, Parent)                                               \
    const OdRxClass *Class::desc() {                                                          \
        static const OdRxClass cls(Name, Parent::desc(), []() -> OdRxObject * { return new OdRxObjectImpl<Class>(); }); \
        return &cls;                                                                          \
    }
// The same lazily built descriptor with a null maker: the class takes part in isDerivedFrom checks
// as a parent but offers nothing to construct. Calling Parent::desc() inside the static's
// initializer builds the parent first, whatever order the lines below stand in.
#define ODRX_DEFINE_ABSTRACT(Class, Name, Parent)                                             \
    const OdRxClass *Class::desc() {                                                          \
        static const OdRxClass cls(Name, Parent::desc(), nullptr);                             \
        return &cls;                                                                          \
    }

// The name string is separate from the C++ name and need not match it: OdDbSolid carries
// "AcDbTrace", so OdDbTrace has to carry "AcDbTraceEntity" to stay distinct. Code that compares
// names must use the strings given here.
ODRX_DEFINE_CLASS(OdResBuf, "AcDbResBuf", OdRxObject)
ODRX_DEFINE_CLASS(OdDbObject, "AcDbObject", OdGiDrawable)
ODRX_DEFINE_CLASS(OdDbDictionary, "AcDbDictionary", OdDbObject)
ODRX_DEFINE_CLASS(OdDbXrecord, "AcDbXrecord", OdDbObject)
ODRX_DEFINE_CLASS(OdDbSymbolTableRecord, "AcDbSymbolTableRecord", OdDbObject)
ODRX_DEFINE_CLASS(OdDbLayerTableRecord, "AcDbLayerTableRecord", OdDbSymbolTableRecord)
ODRX_DEFINE_CLASS(OdDbLinetypeTableRecord, "AcDbLinetypeTableRecord", OdDbSymbolTableRecord)
ODRX_DEFINE_CLASS(OdDbTextStyleTableRecord, "AcDbTextStyleTableRecord", OdDbSymbolTableRecord)
ODRX_DEFINE_CLASS(OdDbRegAppTableRecord, "AcDbRegAppTableRecord", OdDbSymbolTableRecord)
ODRX_DEFINE_CLASS(OdDbDimStyleTableRecord, "AcDbDimStyleTableRecord", OdDbSymbolTableRecord)
ODRX_DEFINE_CLASS(OdDbBlockTableRecord, "AcDbBlockTableRecord", OdDbSymbolTableRecord)
ODRX_DEFINE_CLASS(OdDbSymbolTable, "AcDbSymbolTable", OdDbObject)
ODRX_DEFINE_CLASS(OdDbEntity, "AcDbEntity", OdDbObject)
ODRX_DEFINE_CLASS(OdDbOpaqueEntity, "AcDbOpaqueEntity", OdDbEntity)
ODRX_DEFINE_CLASS(OdDbLine, "AcDbLine", OdDbEntity)
ODRX_DEFINE_CLASS(OdDbPoint, "AcDbPoint", OdDbEntity)
ODRX_DEFINE_ABSTRACT(OdDbCurve, "AcDbCurve", OdDbEntity)
ODRX_DEFINE_CLASS(OdDbCircle, "AcDbCircle", OdDbCurve)
ODRX_DEFINE_CLASS(OdDbArc, "AcDbArc", OdDbCurve)
ODRX_DEFINE_CLASS(OdDbEllipse, "AcDbEllipse", OdDbCurve)
ODRX_DEFINE_CLASS(OdDbSpline, "AcDbSpline", OdDbCurve)
ODRX_DEFINE_CLASS(OdDbPolyline, "AcDbPolyline", OdDbCurve)
ODRX_DEFINE_ABSTRACT(OdDbPolylineEntity, "AcDbPolylineEntity", OdDbCurve)
ODRX_DEFINE_CLASS(OdDb2dPolyline, "AcDb2dPolyline", OdDbPolylineEntity)
ODRX_DEFINE_CLASS(OdDb3dPolyline, "AcDb3dPolyline", OdDbPolylineEntity)
ODRX_DEFINE_CLASS(OdDbPolyFaceMesh, "AcDbPolyFaceMesh", OdDbPolylineEntity)
ODRX_DEFINE_CLASS(OdDbPolygonMesh, "AcDbPolygonMesh", OdDbPolylineEntity)
ODRX_DEFINE_CLASS(OdDbText, "AcDbText", OdDbEntity)
ODRX_DEFINE_CLASS(OdDbAttributeDefinition, "AcDbAttributeDefinition", OdDbText)
ODRX_DEFINE_CLASS(OdDbAttribute, "AcDbAttribute", OdDbText)
ODRX_DEFINE_CLASS(OdDbMText, "AcDbMText", OdDbEntity)
ODRX_DEFINE_CLASS(OdDbBlockReference, "AcDbBlockReference", OdDbEntity)
ODRX_DEFINE_CLASS(OdDbMInsertBlock, "AcDbMInsertBlock", OdDbBlockReference)
ODRX_DEFINE_CLASS(OdDbDimension, "AcDbDimension", OdDbEntity)
ODRX_DEFINE_CLASS(OdDbLeader, "AcDbLeader", OdDbCurve)
ODRX_DEFINE_CLASS(OdDbSolid, "AcDbTrace", OdDbCurve)
ODRX_DEFINE_CLASS(OdDbTrace, "AcDbTraceEntity", OdDbSolid)
ODRX_DEFINE_CLASS(OdDbFace, "AcDbFace", OdDbEntity)
ODRX_DEFINE_CLASS(OdDbSubDMesh, "AcDbSubDMesh", OdDbEntity)
ODRX_DEFINE_CLASS(OdDbHatch, "AcDbHatch", OdDbEntity)
ODRX_DEFINE_CLASS(OdDbXline, "AcDbXline", OdDbEntity)
ODRX_DEFINE_CLASS(OdDbRay, "AcDbRay", OdDbEntity)
ODRX_DEFINE_CLASS(OdDbShape, "AcDbShape", OdDbEntity)
ODRX_DEFINE_CLASS(OdDbRasterImage, "AcDbRasterImage", OdDbEntity)
ODRX_DEFINE_CLASS(OdDbWipeout, "AcDbWipeout", OdDbRasterImage)
ODRX_DEFINE_CLASS(OdDbUnderlayReference, "AcDbUnderlayReference", OdDbEntity)
ODRX_DEFINE_CLASS(OdDbPdfReference, "AcDbPdfReference", OdDbUnderlayReference)
ODRX_DEFINE_CLASS(OdDbDwfReference, "AcDbDwfReference", OdDbUnderlayReference)
ODRX_DEFINE_CLASS(OdDbDgnReference, "AcDbDgnReference", OdDbUnderlayReference)
ODRX_DEFINE_CLASS(OdDbMline, "AcDbMline", OdDbEntity)
ODRX_DEFINE_CLASS(OdDbTable, "AcDbTable", OdDbBlockReference)
ODRX_DEFINE_CLASS(OdDbFcf, "AcDbFcf", OdDbEntity)
ODRX_DEFINE_CLASS(OdDbMLeader, "AcDbMLeader", OdDbEntity)
ODRX_DEFINE_CLASS(OdDbModelerGeometry, "AcDbModelerGeometry", OdDbEntity)
ODRX_DEFINE_CLASS(OdDbRegion, "AcDbRegion", OdDbModelerGeometry)
ODRX_DEFINE_CLASS(OdDb3dSolid, "AcDb3dSolid", OdDbModelerGeometry)
ODRX_DEFINE_CLASS(OdDbBody, "AcDbBody", OdDbModelerGeometry)
ODRX_DEFINE_CLASS(AecDbPropertySetDef, "AecDbPropertySetDef", OdDbObject)
ODRX_DEFINE_CLASS(AecDbPropertySet, "AecDbPropertySet", OdDbObject)
ODRX_DEFINE_CLASS(AECPropertyExtensionBase, "AECPropertyExtensionBase", OdRxObject)
ODRX_DEFINE_CLASS(OdDbDatabase, "AcDbDatabase", OdRxObject)

namespace {
// Every concrete class is registered before the first lookup by name.
void registerClasses() {
    // The function-local static runs the lambda once, on the first call, and later calls cost a
    // check. C++ also makes a second thread wait until that first run has finished.
    static const bool done = [] {
        // A descriptor does not exist until its desc() has run, so a class that must be found by
        // name before anything else touches it belongs in this list. Parents such as OdDbEntity
        // and OdDbCurve are built along the way by their children.
        const OdRxClass *all[] = {OdDbDictionary::desc(), OdDbXrecord::desc(), OdDbLine::desc(), OdDbPoint::desc(),
                                  OdDbCircle::desc(), OdDbArc::desc(), OdDbEllipse::desc(), OdDbSpline::desc(),
                                  OdDbPolyline::desc(), OdDb2dPolyline::desc(), OdDb3dPolyline::desc(),
                                  OdDbPolyFaceMesh::desc(), OdDbPolygonMesh::desc(), OdDbText::desc(),
                                  OdDbAttributeDefinition::desc(), OdDbAttribute::desc(), OdDbMText::desc(),
                                  OdDbBlockReference::desc(), OdDbMInsertBlock::desc(), OdDbDimension::desc(),
                                  OdDbLeader::desc(), OdDbSolid::desc(), OdDbTrace::desc(), OdDbFace::desc(),
                                  OdDbSubDMesh::desc(), OdDbHatch::desc(), AecDbPropertySetDef::desc(),
                                  AecDbPropertySet::desc(), OdDbOpaqueEntity::desc(), OdDbLayerTableRecord::desc(),
                                  OdDbBlockTableRecord::desc(), OdDbDimStyleTableRecord::desc(), OdDbXline::desc(),
                                  OdDbRay::desc(), OdDbShape::desc(), OdDbRasterImage::desc(), OdDbWipeout::desc(),
                                  OdDbUnderlayReference::desc(), OdDbPdfReference::desc(), OdDbDwfReference::desc(),
                                  OdDbDgnReference::desc(), OdDbMline::desc(), OdDbTable::desc(), OdDbFcf::desc(),
                                  OdDbMLeader::desc(), OdDbModelerGeometry::desc(), OdDbRegion::desc(),
                                  OdDb3dSolid::desc(), OdDbBody::desc()};
        return sizeof all > 0;
    }();
    (void)done;
}
// Registered by name when the library loads.
[[maybe_unused]] const bool kRegistered = (registerClasses(), true);
}  // namespace

// Makes an object from its class name. The result is a null pointer when the name is unknown or
// when the class does not descend from OdDbObject, so callers have to test it. The registration
// call is repeated here because a static initializer in another source file may get here before
// kRegistered has been set.
OdDbObjectPtr odrxCreateObject(std::string_view className) {
    registerClasses();
    const OdRxClass *cls = odrxClassByName(className);
    if (!cls || !cls->isDerivedFrom(OdDbObject::desc())) return OdDbObjectPtr();
    return OdDbObjectPtr(static_cast<OdDbObject *>(cls->create()));
}

// ---- Handles, ids, colours, resbufs ------------------------------------------------------
OdString odDecodeUnicodeEscapes(const OdString &s) {
    // Turns each \U+XXXX into the one character it names. Text without the marker is returned as
    // it came, which spares the copy for the common case.
    const std::wstring &w = s.wide();
    if (w.find(L"\\U+") == std::wstring::npos) return s;
    std::wstring out;
    for (size_t i = 0; i < w.size(); ++i) {
        // The escape takes seven characters, i to i + 6, so i + 6 must still be a valid index; a
        // sequence cut off by the end of the text is copied as plain text.
        if (w[i] == L'\\' && i + 6 < w.size() + 0 && w[i + 1] == L'U' && w[i + 2] == L'+') {
            unsigned v = 0;
            bool ok = true;
            // Four hex digits in either case build the value: "00B0" gives 0, 0, 11, 176, the
            // degree sign. One bad digit clears ok, and the escape is then left as text.
            for (size_t k = 3; k < 7; ++k) {
                wchar_t c = w[i + k];
                int d = (c >= L'0' && c <= L'9') ? c - L'0' : (c >= L'A' && c <= L'F') ? c - L'A' + 10 : (c >= L'a' && c <= L'f') ? c - L'a' + 10 : -1;
                if (d < 0) ok = false;
                v = v * 16 + static_cast<unsigned>(d < 0 ? 0 : d);
            }
            if (ok) {
                out.push_back(static_cast<wchar_t>(v));
                // Six here and one from the loop step over all seven characters.
                i += 6;
                continue;
            }
        }
        // For a malformed escape just the backslash is copied in this turn; the characters after
        // it go through the loop as ordinary text.
        out.push_back(w[i]);
    }
    return OdString(std::move(out));
}


// Upper-case hex without leading zeros, so 255 gives "FF" and 0 gives "0". A 64-bit value needs at
// most 16 digits and the terminator, which fits the buffer.
std::string OdDbHandle::ascii() const {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(value_));
    return buf;
}

// A null id answers false here, so "not erased" does not prove that there is an object behind the
// id.
bool OdDbObjectId::isErased() const { return object_ && object_->isErased(); }

// Throws for a null id instead of returning null. An erased object is still returned; callers that
// care must ask isErased themselves.
OdDbObject *OdDbObjectId::safeOpenObject() const {
    if (!object_) throw OdError(eNotInDatabase);
    return object_;
}

OdResBufPtr OdResBuf::newRb(int code) {
    OdResBufPtr rb(new OdRxObjectImpl<OdResBuf>());
    rb->setRestype(code);
    return rb;
}

// ---- Dictionaries and tables --------------------------------------------------------------

OdDbObjectId OdDbDictionary::getAt(const OdString &name) const {
    // The name is looked up as given, without the case folding that symbol tables apply. A missing
    // name gives a null id.
    auto it = entries_.find(name.wide());
    return it == entries_.end() ? OdDbObjectId() : it->second;
}

// An entry already under this name is replaced. Unlike OdDbSymbolTable::add, this leaves the owner
// of the object alone, so the caller sets it where it matters.
void OdDbDictionary::setAt(const OdString &name, OdDbObjectId id) { entries_[name.wide()] = id; }

// A linear search through the entries, since they are keyed by name. When several names hold the
// same id, the first in the container's order is returned; an empty string means none does.
OdString OdDbDictionary::nameAt(OdDbObjectId id) const {
    for (const auto &[k, v] : entries_)
        if (v == id) return OdString(k);
    return OdString();
}

namespace {
// Upper-cases ASCII letters and the Latin-1 letters 0xE0 to 0xFE, whose capitals lie 32 below:
// 0xE9 becomes 0xC9. The division sign 0xF7 sits in that range without being a letter, and 0xFF is
// left out because its capital is not 32 below. The result does not depend on the locale; other
// characters stay as they are.
std::wstring foldKey(const std::wstring &s) {
    std::wstring k = s;
    for (wchar_t &c : k)
        if ((c >= L'a' && c <= L'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c = static_cast<wchar_t>(c - 32);
    return k;
}
}  // namespace

// Folds the name just as add does, so "walls" finds "WALLS". Both sides must keep using the same
// function or lookups will miss.
OdDbObjectId OdDbSymbolTable::getAt(const OdString &name) const {
    auto it = byName_.find(foldKey(name.wide()));
    return it == byName_.end() ? OdDbObjectId() : it->second;
}

// The key is taken from the record's name during this call, so the name has to be set first, and
// the database constructor also calls addObject before it. emplace does not replace an entry
// already there, while records_ receives the record in either case.
void OdDbSymbolTable::add(OdDbSymbolTableRecord *record) {
    records_.push_back(record->objectId());
    byName_.emplace(foldKey(record->getName().wide()), record->objectId());
    record->setOwnerId(objectId());
}

// The block keeps ids, not the entities themselves; the database's object list holds those. The
// order of the calls is the order in which worldDraw visits the entities.
void OdDbBlockTableRecord::appendEntity(OdDbEntity *entity) {
    entities_.push_back(entity->objectId());
    entity->setOwnerId(objectId());
}

// Draws the entities where they stand, without a transform and without leaving out attribute
// definitions. A block drawn through a reference goes through odDbDrawBlockContents instead, which
// does both.
bool OdDbBlockTableRecord::worldDraw(OdGiWorldDraw *wd) const {
    for (const OdDbObjectId &id : entities_)
        if (!id.isErased()) wd->geometry().drawNested(id.openObject());
    return true;
}

// ---- Database ---------------------------------------------------------------------------

namespace {
// The objects every database starts with take handles far above any a file uses, so
// a file's own handles never collide with them; the loader moves the ones a file names
// (layer 0, the two spaces, the root dictionary) to the file's handles.
constexpr OdUInt64 kBuiltinHandles = 0x7FFF000000000000ULL;
}  // namespace

// Gives an object already in this database another handle and keeps byHandle_ in step. Ids refer
// to the object and not to the handle number, so ids handed out earlier stay good.
void OdDbDatabase::setObjectHandle(OdDbObject *object, OdDbHandle handle) {
    if (!object || object->database_ != this || handle.isNull()) throw OdError(eInvalidInput);
    // This has to come before the duplicate test, which would otherwise find the object's own
    // entry and throw.
    if (object->handle_.value() == handle.value()) return;
    // Tested before anything is changed, so a refused handle leaves the object and the map as they
    // were.
    if (byHandle_.count(handle.value()))
        throw OdError(eInvalidInput, OdString::fromAnsi("Duplicate handle " + handle.ascii()));
    byHandle_.erase(object->handle_.value());
    object->handle_ = handle;
    byHandle_[handle.value()] = object;
    // The seed stays above the ordinary handles in use: with a seed of 0x50, handle 0x80 moves it
    // to 0x81. Handles in the built-in range are left out, as they would push the seed up among
    // them.
    if (handle.value() >= handseed_.value() && handle.value() < kBuiltinHandles) handseed_ = OdDbHandle(handle.value() + 1);
}

// Builds the objects that a new database starts with, on consecutive handles: the block table
// takes kBuiltinHandles itself, and DIMSTYLE, the last, takes kBuiltinHandles + 9. The order
// matters in two places: a table must exist before records are added to it, and model space must
// be the first block.
OdDbDatabase::OdDbDatabase() {
    OdUInt64 builtin = kBuiltinHandles;
    auto table = [this, &builtin](const char *name) {
        OdSmartPtr<OdDbSymbolTable> t(new OdRxObjectImpl<OdDbSymbolTable>());
        t->setDxfName(name);
        addObject(t, OdDbHandle(builtin++));
        // The raw pointer stays good after t goes out of scope because addObject has put a counted
        // reference into objects_.
        return t.get();
    };
    blocks_ = table("BLOCK_RECORD");
    layers_ = table("LAYER");
    styles_ = table("STYLE");
    linetypes_ = table("LTYPE");
    regapps_ = table("APPID");
    OdSmartPtr<OdDbDictionary> nod(new OdRxObjectImpl<OdDbDictionary>());
    addObject(nod, OdDbHandle(builtin++));
    nod_ = nod.get();
    OdSmartPtr<OdDbLayerTableRecord> layer0(new OdRxObjectImpl<OdDbLayerTableRecord>());
    layer0->setName(L"0");
    OdCmColor white;
    white.setColorIndex(7);
    layer0->setColor(white);
    addObject(layer0, OdDbHandle(builtin++));
    // Comes after setName and addObject, since the table reads both the name and the object id at
    // this moment.
    layers_->add(layer0.get());
    // Model space goes first because getModelSpaceId takes the front record of the block table.
    // Changing this order would make modelSpace() return paper space.
    for (const wchar_t *name : {L"*Model_Space", L"*Paper_Space"}) {
        OdSmartPtr<OdDbBlockTableRecord> b(new OdRxObjectImpl<OdDbBlockTableRecord>());
        b->setName(name);
        addObject(b, OdDbHandle(builtin++));
        blocks_->add(b.get());
    }
    dimstyles_ = table("DIMSTYLE");
}

// The count per kind goes on without limit, while the texts stop at kMaxReasons; a damaged file
// with thousands of bad records therefore keeps exact totals and a short list.
void OdDbLoadReport::skip(const std::string &kind, const std::string &reason) {
    ++skipped_[kind];
    if (reasons_.size() < kMaxReasons) reasons_.push_back(kind + ": " + reason);
}

int OdDbLoadReport::skippedCount() const {
    int n = 0;
    for (const auto &[kind, count] : skipped_) n += count;
    return n;
}

OdDbDatabase::~OdDbDatabase() = default;

// Takes shared ownership of the object and files it under its handle. A zero handle asks for the
// next free one, taken from the seed; a null object or a handle already in use throws before
// anything is stored.
OdDbObjectId OdDbDatabase::addObject(const OdDbObjectPtr &object, OdDbHandle handle) {
    if (!object) throw OdError(eInvalidInput);
    OdUInt64 h = handle.value();
    if (h == 0) h = handseed_.value();
    if (byHandle_.count(h))
        throw OdError(eInvalidInput, OdString::fromAnsi("Duplicate handle " + OdDbHandle(h).ascii()));
    object->database_ = this;
    object->handle_ = OdDbHandle(h);
    // byHandle_ holds a plain pointer for lookups; the reference that keeps the object alive is
    // the one pushed into objects_ next.
    byHandle_[h] = object.get();
    objects_.push_back(object);
    // Covers both cases: an assigned handle equals the seed and moves it on by one, and a handle
    // from a file moves it past itself when it is at or above the seed.
    if (h >= handseed_.value() && h < kBuiltinHandles) handseed_ = OdDbHandle(h + 1);
    return object->objectId();
}

// An unknown handle gives a null id and no exception, so a reference to an object that was not
// loaded can be stored and tested later.
OdDbObjectId OdDbDatabase::getOdDbObjectId(OdDbHandle handle) const {
    auto it = byHandle_.find(handle.value());
    return it == byHandle_.end() ? OdDbObjectId() : OdDbObjectId(it->second);
}

// Relies on the constructor having added model space before other blocks, and on the block table
// never being empty.
OdDbObjectId OdDbDatabase::getModelSpaceId() const { return blocks_->records().front(); }

OdDbBlockTableRecord *OdDbDatabase::modelSpace() const {
    return static_cast<OdDbBlockTableRecord *>(getModelSpaceId().openObject());
}

// Recomputes the drawing's box by drawing each live entity of model space into an extents
// collector. Entities that report no valid extents are passed over; if none has any, the corners
// of a fresh OdGeExtents3d are stored.
void OdDbDatabase::updateExt(bool) {
    OdGeExtents3d ext;
    for (const OdDbObjectId &id : modelSpace()->entities()) {
        if (id.isErased()) continue;
        OdGeExtents3d e;
        if (static_cast<OdDbEntity *>(id.openObject())->getGeomExtents(e) == eOk) ext.addExt(e);
    }
    extmin_ = ext.minPoint();
    extmax_ = ext.maxPoint();
}

// Keyed by the entity's address. Null means no extension was set, or that a null one was set; the
// two look the same to callers.
AECPropertyExtensionBase *OdDbDatabase::propertyExtension(const OdDbEntity *entity) const {
    auto it = extensions_.find(entity);
    return it == extensions_.end() ? nullptr : it->second.get();
}

void OdDbDatabase::setPropertyExtension(const OdDbEntity *entity, const OdSmartPtr<AECPropertyExtensionBase> &ext) {
    extensions_[entity] = ext;
}

// Two dictionaries deep: the object's extension dictionary has an entry "AEC_PROPERTY_SETS" that
// is itself a dictionary. An object without property sets is the ordinary case and gives null.
OdDbDictionary *aecPropertySets(const OdDbObject *object) {
    if (!object) return nullptr;
    auto *ext = odCast<OdDbDictionary>(object->extensionDictionary().openObject());
    if (!ext) return nullptr;
    return odCast<OdDbDictionary>(ext->getAt(L"AEC_PROPERTY_SETS").openObject());
}

// A missing definition or an index outside 0 to propertyCount() - 1 gives a default AECVariant, so
// callers may probe indexes without checking them first.
AECVariant AecDbPropertySet::valueAt(int index) const {
    auto *def = odCast<AecDbPropertySetDef>(definition.openObject());
    if (!def || index < 0 || index >= def->propertyCount()) return AECVariant();
    return def->properties[static_cast<size_t>(index)].value;
}

AECVariant AECPropertyExtensionBase::value(const OdString &name) const {
    auto it = values.find(name.wide());
    return it == values.end() ? AECVariant() : it->second;
}

// ---- Extents -----------------------------------------------------------------------------

namespace {
// Collects the points of what is drawn; circles by their exact box.
class ExtentsSink : public OdGiGeometrySimplifier {
public:
    // Grows with each primitive received and is read by getGeomExtents after the draw.
    OdGeExtents3d ext;
    void addPolyline(int n, const OdGePoint3d *p) override { add(n, p); }
    void addPolygon(int n, const OdGePoint3d *p) override { add(n, p); }
    // Text counts by its insertion point alone; the width and height of the letters do not enter
    // the extents.
    void addText(const OdGePoint3d &pos, const OdGeVector3d &, const OdGeVector3d &, const wchar_t *, int, bool,
                 const OdGiTextStyle *, const OdGeVector3d *) override {
        ext.addPoint(pos);
    }
    void addShell(int n, const OdGePoint3d *p, int, const int *) override { add(n, p); }
    void addMesh(int rows, int cols, const OdGePoint3d *p) override {
        if (rows > 0 && cols > 0) add(rows * cols, p);
    }
    // The half width of a circle along an axis is r * sqrt(1 - n²), n being the unit normal's
    // component on that axis. Radius 5 with normal (0, 0, 1) gives 5, 5, 0; with normal (0.6, 0,
    // 0.8) it gives 4, 5, 3. The max with 0 keeps a component rounded to just above 1 from making
    // the root a NaN.
    void addCircle(const OdGePoint3d &c, double r, const OdGeVector3d &normal, const OdGeVector3d *) override {
        OdGeVector3d n = normal.normal();
        OdGeVector3d d{r * std::sqrt(std::max(0.0, 1 - n.x * n.x)), r * std::sqrt(std::max(0.0, 1 - n.y * n.y)),
                       r * std::sqrt(std::max(0.0, 1 - n.z * n.z))};
        // Two opposite corners are enough to cover the whole box.
        ext.addPoint(c - d);
        ext.addPoint(c + d);
    }

private:
    void add(int n, const OdGePoint3d *p) {
        for (int i = 0; i < n; ++i) ext.addPoint(p[i]);
    }
};

class ExtentsView : public OdGsBaseVectorizeViewDef {
public:
    // There is no screen scale to derive a tolerance from here, so curves are approximated to a
    // fixed deviation in drawing units, the same at each point.
    double getMaxDeviation(int, const OdGePoint3d &) const override { return 1e-4; }
    // The view lives on the stack of getGeomExtents, so reference counting must not delete it;
    // both calls do nothing.
    void addRef() override {}
    void release() override {}
};
}  // namespace

namespace {
// The DXF names of the kinds the kit reads, shared by every object of each.
const std::string *knownDxfName(std::string_view name) {
    // Objects keep pointers to these strings, which works because the elements of a std::set never
    // move and the set is not changed after it is built. The empty name must stay in the list:
    // dxfName() dereferences its entry without a test. std::less<> lets a string_view be looked up
    // without building a string.
    static const std::set<std::string, std::less<>> kKnown = {
        "",           "3DFACE",      "3DSOLID",   "ACAD_TABLE",  "ARC",         "ATTDEF",      "ATTRIB",
        "BODY",       "CIRCLE",      "DGNUNDERLAY", "DIMENSION", "DWFUNDERLAY", "ELLIPSE",     "HATCH",
        "IMAGE",      "INSERT",      "LEADER",    "LINE",        "LWPOLYLINE",  "MESH",        "MLEADER",
        "MLINE",      "MTEXT",       "MULTILEADER", "PDFUNDERLAY", "POINT",     "POLYLINE",    "RAY",
        "REGION",     "SEQEND",      "SHAPE",     "SOLID",       "SPLINE",      "TEXT",        "TOLERANCE",
        "TRACE",      "VERTEX",      "VIEWPORT",  "WIPEOUT",     "XLINE"};
    auto it = kKnown.find(name);
    return it == kKnown.end() ? nullptr : &*it;
}
}  // namespace

// A name from the shared set must not be deleted; ownName_ tells the two kinds of pointer apart.
OdDbObject::~OdDbObject() {
    if (ownName_) delete dxfName_;
}

const std::string &OdDbObject::dxfName() const { return dxfName_ ? *dxfName_ : *knownDxfName(""); }

// A known name is shared, another gets its own copy. The copy is made before the old name is
// freed, so a failed allocation leaves the object as it was, and taking the argument by value
// makes it fine to pass the object's own dxfName().
void OdDbObject::setDxfName(std::string name) {
    const std::string *known = knownDxfName(name);
    const std::string *next = known ? known : new std::string(std::move(name));
    if (ownName_) delete dxfName_;
    ownName_ = known == nullptr;
    dxfName_ = next;
}

const OdString &OdDbEntity::byLayer() {
    static const OdString kByLayer(L"ByLayer");
    return kByLayer;
}

// Measures the entity by drawing it into a sink that only collects points, so the box follows
// worldDraw and needs no code per class. An entity that draws nothing gives eInvalidExtents, and
// the caller's box is then left unchanged.
OdResult OdDbEntity::getGeomExtents(OdGeExtents3d &extents) const {
    ExtentsView view;
    ExtentsSink sink;
    // View and sink are wired to each other before the draw: the sink asks the view for its
    // deviation, and the view sends its geometry to the sink. Both live just for this call.
    sink.setDeviation(&view);
    sink.setDrawContext(&view);
    view.setDestGeometry(&sink);
    view.draw(this);
    if (!sink.ext.isValidExtents()) return eInvalidExtents;
    extents = sink.ext;
    return eOk;
}

// ---- Drawing of entities -------------------------------------------------------------------

bool OdDbLine::worldDraw(OdGiWorldDraw *wd) const {
    const OdGePoint3d pts[2] = {start, end};
    wd->geometry().polyline(2, pts);
    return true;
}

bool OdDbPoint::worldDraw(OdGiWorldDraw *wd) const {
    // A polyline of one vertex stands for a point; drawBulged uses the same form for a polyline
    // with a single vertex.
    wd->geometry().polyline(1, &position_);
    return true;
}

bool OdDbCircle::worldDraw(OdGiWorldDraw *wd) const {
    // The extrusion is state of the geometry object and outlasts this call, so it is set back to 0
    // after the circle; otherwise the thickness would carry over to what is drawn next.
    wd->geometry().setExtrusion(thickness, normal);
    wd->geometry().circle(center_, radius, normal);
    wd->geometry().setExtrusion(0, normal);
    return true;
}

namespace {
// The world direction at an angle measured in the entity's own plane, from that plane's x axis,
// which planeToWorld derives from the normal.
OdGeVector3d planeDirection(const OdGeVector3d &normal, double angle) {
    OdGeMatrix3d m = OdGeMatrix3d::planeToWorld(normal);
    return m.transform(OdGeVector3d{std::cos(angle), std::sin(angle), 0});
}

// Brings the counter-clockwise sweep into the range above 0 up to a full turn. From 350° to 10°,
// fmod gives -340° and the result is 20°. Equal angles give a full turn and not an empty arc.
double positiveSweep(double start, double end) {
    double s = std::fmod(end - start, kOd2Pi);
    if (s <= 0) s += kOd2Pi;
    return s;
}
}  // namespace

bool OdDbArc::worldDraw(OdGiWorldDraw *wd) const {
    wd->geometry().setExtrusion(thickness, normal);
    wd->geometry().circularArc(center, radius, normal, planeDirection(normal, startAngle),
                               positiveSweep(startAngle, endAngle));
    wd->geometry().setExtrusion(0, normal);
    return true;
}

bool OdDbEllipse::worldDraw(OdGiWorldDraw *wd) const {
    OdGeEllipArc3d arc;
    arc.center = center;
    arc.majorAxis = majorAxis;
    // The unit normal is perpendicular to the major axis, so their cross product has the major
    // axis's length; times ratio it becomes the minor axis, a quarter turn counter-clockwise from
    // the major one.
    arc.minorAxis = normal.normal().crossProduct(majorAxis) * ratio;
    arc.startAng = startParam;
    // Adding the sweep to the start puts the end above the start even when the stored end
    // parameter is the smaller number.
    arc.endAng = startParam + positiveSweep(startParam, endParam);
    wd->geometry().ellipArc(arc);
    return true;
}

bool OdDbSpline::worldDraw(OdGiWorldDraw *wd) const {
    // The curve itself is preferred. A spline known by its fit points alone is drawn as straight
    // lines through them, and one with neither draws nothing.
    if (curve.isValid())
        wd->geometry().nurbs(curve);
    else if (!fitPoints.empty())
        wd->geometry().polyline(static_cast<int>(fitPoints.size()), fitPoints.data());
    return true;
}

namespace {
// Straight runs as one polyline each, bulged segments as arcs about the normal; n
// vertices, point(i) the world point of vertex i and bulge(i) its bulge.
template <class Point, class Bulge>
void drawBulged(OdGiWorldDraw *wd, size_t n, Point point, Bulge bulgeOf, bool closed, const OdGeVector3d &normal) {
    if (n == 0) return;
    if (n == 1) {
        const OdGePoint3d p = point(0);
        wd->geometry().polyline(1, &p);
        return;
    }
    OdGeVector3d nn = normal.normal();
    std::vector<OdGePoint3d> run;
    run.reserve(n + 1);
    // A closed polyline has one segment more, from the last vertex back to the first; the modulo
    // below brings the index back to 0.
    size_t segments = closed ? n : n - 1;
    OdGePoint3d b = point(0);
    for (size_t i = 0; i < segments; ++i) {
        // The end of one segment is the start of the next, so its point is not computed again.
        const OdGePoint3d a = b;
        b = point((i + 1) % n);
        double bulge = bulgeOf(i);
        if (run.empty()) run.push_back(a);
        // These segments are drawn straight because the arc formulas fail for them: the centre
        // offset divides by the bulge, and a chord of length zero has no direction.
        if (bulge == 0 || !std::isfinite(bulge) || a.distanceTo(b) == 0) {
            run.push_back(b);
            continue;
        }
        // The straight run before the arc goes out first, which keeps the pieces in order along
        // the polyline. After an arc the run holds just the arc's end point, so two arcs in a row
        // send no polyline between them.
        if (run.size() > 1) wd->geometry().polyline(static_cast<int>(run.size()), run.data());
        run.clear();
        // The bulge is the tangent of a quarter of the arc's angle, so 1 gives a half circle and
        // 0.5 gives about 106°.
        double theta = 4.0 * std::atan(bulge);  // signed, counter-clockwise about the normal
        OdGeVector3d chord = b - a;
        double d = chord.length();
        OdGeVector3d left = nn.crossProduct(chord).normal();
        double r = d / (2.0 * std::sin(std::fabs(theta) / 2.0));
        // Signed distance from the chord's midpoint to the centre, to the left of the chord. For a
        // chord from (0,0) to (2,0) with bulge 0.5, r = 2 / (2 * 0.8) = 1.25 and h = 1 * 0.75 / 1
        // = 0.75, so the centre is (1, 0.75). A negative bulge, or one above 1, puts the centre on
        // the right; with both, it returns to the left.
        double h = (d / 2.0) * (1.0 - bulge * bulge) / (2.0 * bulge);
        OdGePoint3d mid{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
        OdGePoint3d c = mid + left * h;
        OdGeVector3d start = (a - c).normal();
        // The sweep is handed over as a positive angle, so a clockwise arc is expressed by turning
        // the normal round.
        if (theta > 0)
            wd->geometry().circularArc(c, r, nn, start, theta);
        else
            wd->geometry().circularArc(c, r, -nn, start, -theta);
        run.push_back(b);
    }
    if (run.size() > 1) wd->geometry().polyline(static_cast<int>(run.size()), run.data());
}

// For vertices whose points are used as they stand; the normal serves the arcs alone. OdDbPolyline
// has plane coordinates and transforms them itself before it calls the template.
void drawBulged(OdGiWorldDraw *wd, const std::vector<OdDbPolyline::Vertex> &v, bool closed, const OdGeVector3d &normal) {
    drawBulged(wd, v.size(), [&](size_t i) { return v[i].point; }, [&](size_t i) { return v[i].bulge; }, closed, normal);
}
}  // namespace

// The index is not checked and must be below points.size(). The elevation is the height along the
// normal, so it is applied before the plane is turned into world space.
OdGePoint3d OdDbPolyline::pointAt(size_t i) const {
    return OdGeMatrix3d::planeToWorld(normal).transform(OdGePoint3d{points[i].x, points[i].y, elevation});
}

void OdDbPolyline::appendVertex(const OdGePoint2d &p, double bulge, double startWidth, double endWidth) {
    addVertexAt(static_cast<int>(std::min<size_t>(points.size(), 2147483647)), p, bulge, startWidth, endWidth);
}

void OdDbPolyline::addVertexAt(int index, const OdGePoint2d &p, double bulge, double startWidth, double endWidth) {
    // A negative index inserts at the front and one past the end appends, so an index out of range
    // is not an error.
    const size_t at = index < 0 ? 0 : std::min(static_cast<size_t>(index), points.size());
    const auto offset = static_cast<std::ptrdiff_t>(at);
    // The lists of bulges and widths start with the first vertex that needs them.
    const bool bulged = bulge != 0, wide = startWidth != 0 || endWidth != 0;
    if ((bulged || wide) && !extra_) extra_ = std::make_unique<Extra>();
    const size_t before = points.size();
    points.insert(points.begin() + offset, p);
    if (!extra_) return;
    if (bulged || !extra_->bulges.empty()) {
        // Keeps the list either empty or as long as points. On first use the resize supplies zeros
        // for the vertices already there: a bulge of 0.5 appended after three straight vertices
        // gives 0, 0, 0, 0.5. Later the length already matches and the resize changes nothing.
        extra_->bulges.resize(before, 0.0);
        extra_->bulges.insert(extra_->bulges.begin() + offset, bulge);
    }
    // Widths follow the same rule on their own, so a polyline with bulges and no widths keeps an
    // empty width list.
    if (wide || !extra_->widths.empty()) {
        extra_->widths.resize(before, Widths{});
        extra_->widths.insert(extra_->widths.begin() + offset, Widths{startWidth, endWidth});
    }
}

bool OdDbPolyline::worldDraw(OdGiWorldDraw *wd) const {
    // Built once for the whole polyline; calling pointAt for each vertex would build the matrix
    // again each time.
    const OdGeMatrix3d ocs = OdGeMatrix3d::planeToWorld(normal);
    drawBulged(
        wd, points.size(), [&](size_t i) { return ocs.transform(OdGePoint3d{points[i].x, points[i].y, elevation}); },
        [&](size_t i) { return bulgeAt(i); }, closed, normal);
    return true;
}

bool OdDbPolylineEntity::worldDraw(OdGiWorldDraw *wd) const {
    switch (kind) {
    case k2d: drawBulged(wd, vertices, closed, normal); break;
    case k3d: {
        std::vector<OdGePoint3d> pts;
        for (const auto &v : vertices) pts.push_back(v.point);
        // The first point is repeated so that the polyline itself comes back to its start.
        if (closed && !pts.empty()) pts.push_back(pts.front());
        if (!pts.empty()) wd->geometry().polyline(static_cast<int>(pts.size()), pts.data());
        break;
    }
    case kPolyFace: {
        std::vector<OdGePoint3d> pts;
        for (const auto &v : vertices) pts.push_back(v.point);
        std::vector<int> list;
        for (const auto &f : faces) {
            // Face entries count vertices from 1, and a negative sign marks an edge and not
            // another vertex; 0 is an unused place. The shell list wants a count followed by
            // indexes from 0, so {1, -2, 3, 0} becomes 3, 0, 1, 2.
            std::vector<int> idx;
            for (int i : f)
                if (i != 0) idx.push_back(std::abs(i) - 1);
            list.push_back(static_cast<int>(idx.size()));
            list.insert(list.end(), idx.begin(), idx.end());
        }
        if (!pts.empty() && !list.empty())
            wd->geometry().shell(static_cast<int>(pts.size()), pts.data(), static_cast<int>(list.size()), list.data());
        break;
    }
    case kPolygonMesh: {
        // The vertex list must hold exactly m x n points, as the code below indexes it without
        // further checks. The product is taken in size_t so that large counts do not overflow an
        // int.
        if (meshM <= 0 || meshN <= 0 || static_cast<size_t>(meshM) * meshN != vertices.size()) break;
        // Closing a direction needs at least three rows or columns; with two, the closing cells
        // would lie on top of those already there.
        const bool wrapM = closedM && meshM > 2, wrapN = closedN && meshN > 2;
        std::vector<OdGePoint3d> pts;
        if (!wrapM && !wrapN) {
            for (const auto &v : vertices) pts.push_back(v.point);
            wd->geometry().mesh(meshM, meshN, pts.data());
            break;
        }
        if (wd->regenType() == kOdGiHideOrShadeCommand) {
            // Shaded: the m x n points once, as a shell of the cells with the
            // wrap-around ones, each cell split as a mesh splits it.
            for (const auto &v : vertices) pts.push_back(v.point);
            std::vector<int> faces;
            // The flags add 1 for a closed direction: a 3 x 4 mesh closed in m has 3 rows of 3
            // cells, and the last row joins row 2 to row 0.
            const int cellRows = meshM - 1 + wrapM, cellCols = meshN - 1 + wrapN;
            for (int r = 0; r < cellRows; ++r)
                for (int c = 0; c < cellCols; ++c) {
                    const int r2 = (r + 1) % meshM, c2 = (c + 1) % meshN;
                    faces.insert(faces.end(), {4, r * meshN + c, r * meshN + c2, r2 * meshN + c2, r2 * meshN + c});
                }
            wd->geometry().shell(static_cast<int>(pts.size()), pts.data(), static_cast<int>(faces.size()), faces.data());
            break;
        }
        // Lines: a closed direction repeats its first row or column at the end, so its
        // rows or columns come back closed.
        const int rows = meshM + wrapM, cols = meshN + wrapN;
        pts.reserve(static_cast<size_t>(rows) * cols);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                pts.push_back(vertices[static_cast<size_t>(r % meshM) * meshN + c % meshN].point);
        wd->geometry().mesh(rows, cols, pts.data());
        break;
    }
    }
    return true;
}

namespace {
// Horizontal modes of a TEXT that run from point 10 to point 11.
bool alignedOrFitted(int horizontalMode) { return horizontalMode == 3 || horizontalMode == 5; }
}  // namespace

// Text that is left-aligned on its baseline, or stretched between two points, starts at position.
// Other alignments hang on alignmentPoint. drawAlignment has to agree with this choice, since the
// modes it returns are applied to this point.
OdGePoint3d OdDbText::drawPoint() const {
    return (horizontalMode == 0 && verticalMode == 0) || alignedOrFitted(horizontalMode) ? position : alignmentPoint;
}

void OdDbText::drawAlignment(int &horizontal, int &vertical) const {
    if (alignedOrFitted(horizontalMode)) {
        // Aligned and fitted text is drawn as plain left, baseline text from position.
        horizontal = vertical = 0;
        return;
    }
    horizontal = horizontalMode >= 0 && horizontalMode <= 4 ? horizontalMode : 0;
    // Horizontal mode 4 centres the text in both directions, so it overrides the stored vertical
    // mode with 2, middle. Values outside the known range fall back to 0, left or baseline.
    vertical = horizontal == 4 ? 2 : verticalMode >= 0 && verticalMode <= 3 ? verticalMode : 0;
}

namespace {
// The label is passed apart from the entity because an attribute definition shows its tag and not
// its text; placing and style are the same for both.
void drawText(const OdDbText &t, const OdString &label, OdGiWorldDraw *wd) {
    OdGiTextStyle style;
    style.textSize = t.height;
    t.drawAlignment(style.horizontalMode, style.verticalMode);
    // Held in a variable because the call below receives a pointer into it.
    const OdString shown = odDbApplyControlCodes(label);
    wd->geometry().text(t.drawPoint(), t.normal, planeDirection(t.normal, t.rotation), shown.c_str(),
                        shown.getLength(), false, &style);
}
}  // namespace

bool OdDbText::worldDraw(OdGiWorldDraw *wd) const {
    drawText(*this, text, wd);
    return true;
}

bool OdDbAttributeDefinition::worldDraw(OdGiWorldDraw *wd) const {
    drawText(*this, tag, wd);
    return true;
}

OdString odDbApplyControlCodes(const OdString &text) {
    const std::wstring &in = text.wide();
    if (in.find(L"%%") == std::wstring::npos) return text;
    std::wstring out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        // Both the second percent sign and the code letter must exist, so a "%%" at the very end
        // is copied unchanged.
        if (in[i] == L'%' && i + 2 < in.size() && in[i + 1] == L'%') {
            switch (in[i + 2]) {
            // "45%%d" becomes "45°". The continue belongs to the for loop, so the character is not
            // copied a second time below.
            case L'd': case L'D': out.push_back(L'\u00B0'); i += 2; continue;
            case L'p': case L'P': out.push_back(L'\u00B1'); i += 2; continue;
            case L'c': case L'C': out.push_back(L'\u2300'); i += 2; continue;
            // Codes that switch underline, overline and strike-through on or off have no character
            // of their own, so they disappear from the text.
            case L'u': case L'U': case L'o': case L'O': case L'k': case L'K': i += 2; continue;
            // For an unknown code one percent sign is copied and the scan resumes at the next
            // character.
            default: break;
            }
        }
        out.push_back(in[i]);
    }
    return OdString(std::move(out));
}

bool OdDbAttribute::worldDraw(OdGiWorldDraw *wd) const {
    if (invisible) return true;
    return OdDbText::worldDraw(wd);
}

std::vector<std::wstring> OdDbMText::plainLines() const { return odDbMTextLines(contents); }

// Reduces formatted contents to bare lines. The result holds at least one line, which is empty for
// empty contents, so a caller may read the first without a test.
std::vector<std::wstring> odDbMTextLines(const OdString &contents) {
    // Formatting codes: \P new line; \~ space; \\ \{ \} literal; {} grouping; codes with
    // an argument up to ';' (\A \C \F \H \Q \T \W \p \f \c \H); \S a/b; others dropped.
    std::vector<std::wstring> lines(1);
    const OdString shown = odDbApplyControlCodes(contents);
    const std::wstring &s = shown.wide();
    for (size_t i = 0; i < s.size(); ++i) {
        wchar_t c = s[i];
        if (c == L'{' || c == L'}') continue;
        if (c == L'\r' || c == L'\n') {
            // A line end in the contents (a DXF value's "^J"; DWG files of 2004 on keep
            // paragraphs so) breaks the line as \P does; CR LF is one break.
            if (c == L'\r' && i + 1 < s.size() && s[i + 1] == L'\n') ++i;
            lines.emplace_back();
            continue;
        }
        // A backslash as the very last character has no code after it and is kept as text.
        if (c != L'\\' || i + 1 >= s.size()) {
            lines.back().push_back(c);
            continue;
        }
        wchar_t k = s[++i];
        switch (k) {
        case L'P': lines.emplace_back(); break;
        case L'~': lines.back().push_back(L' '); break;
        case L'\\': case L'{': case L'}': lines.back().push_back(k); break;
        // Skips the argument and the ';' that ends it: "\H2.5;Text" leaves "Text". Without a ';'
        // the rest of the contents is taken as the argument. Lower-case \p is a paragraph setting
        // and must not be confused with \P above.
        case L'A': case L'C': case L'c': case L'F': case L'f': case L'H': case L'Q': case L'T': case L'W': case L'p':
            while (i + 1 < s.size() && s[i + 1] != L';') ++i;
            if (i + 1 < s.size()) ++i;
            break;
        case L'S': {
            // A stacked fraction is written on one line: "\S1#2;" and "\S1^2;" both give "1/2".
            while (i + 1 < s.size() && s[i + 1] != L';') {
                wchar_t t = s[++i];
                lines.back().push_back(t == L'^' || t == L'#' ? L'/' : t);
            }
            if (i + 1 < s.size()) ++i;
            break;
        }
        default: break;  // \L \l \O \o \K \k \X and the like carry no text
        }
    }
    return lines;
}

bool OdDbMText::worldDraw(OdGiWorldDraw *wd) const {
    // The normal crossed with the text direction points up the page; normalizing it again keeps
    // the line step exact when the direction is not quite perpendicular to the normal.
    OdGeVector3d dir = direction.normal(), up = normal.normal().crossProduct(dir).normal();
    OdGiTextStyle style;
    style.textSize = height;
    std::vector<std::wstring> lines = plainLines();
    for (size_t i = 0; i < lines.size(); ++i) {
        OdGePoint3d p = location - up * (height * lineSpacing * 5.0 / 3.0 * static_cast<double>(i));
        wd->geometry().text(p, normal, dir, lines[i].c_str(), static_cast<int>(lines[i].size()), false, &style);
    }
    return true;
}

// ---- References ------------------------------------------------------------------------------

namespace {
// Nesting guard for draws outside a view (a view stops and counts them first): a block
// that refers to itself, directly or not, stops here.
constexpr int kMaxNesting = kOdDbMaxNesting;
// One depth for block references and dimensions together, because they can contain each other. It
// is kept per thread, so draws running in parallel do not use up each other's depth.
thread_local int g_nesting = 0;
}  // namespace

OdGeMatrix3d OdDbBlockReference::blockTransform() const {
    OdGePoint3d base;
    if (auto *b = odCast<OdDbBlockTableRecord>(block_.openObject())) base = b->origin();
    // Read from right to left: the block's base point goes to the origin, then come the scale, the
    // rotation, the plane and the position. With base (1,0,0), scale 2, a rotation of 90° and
    // position (10,0,0), the block point (2,0,0) goes through (1,0,0), (2,0,0) and (0,2,0) to
    // (10,2,0).
    return OdGeMatrix3d::translation(position_.asVector()) * OdGeMatrix3d::planeToWorld(normal) *
           OdGeMatrix3d::rotation(rotation, OdGeVector3d::kZAxis) * OdGeMatrix3d::scaling(scale.x, scale.y, scale.z) *
           OdGeMatrix3d::translation(-base.asVector());
}

void OdDbBlockReference::appendAttribute(OdDbAttribute *attribute) {
    attributes_.push_back(attribute->objectId());
    attribute->setOwnerId(objectId());
}

// Draws a block's entities under the given transform. It has no depth guard of its own, so a
// caller that may be reached from inside the same block has to count the nesting, as drawBlock
// does.
void odDbDrawBlockContents(OdGiWorldDraw *wd, OdDbObjectId blockId, const OdGeMatrix3d &m) {
    auto *block = odCast<OdDbBlockTableRecord>(blockId.openObject());
    if (!block) return;
    wd->geometry().pushModelTransform(m);
    try {
        for (const OdDbObjectId &id : block->entities()) {
            OdDbObject *e = id.openObject();
            // Attribute definitions are templates; a reference shows its own attributes in their
            // place, drawn by drawAttributes.
            if (!e || e->isErased() || e->isKindOf(OdDbAttributeDefinition::desc())) continue;
            wd->geometry().drawNested(e);
        }
    } catch (...) {
        // The transform must come off even when an entity throws, or what is drawn afterwards
        // would still be moved by it.
        wd->geometry().popModelTransform();
        throw;
    }
    wd->geometry().popModelTransform();
}

void OdDbBlockReference::drawBlock(OdGiWorldDraw *wd, const OdGeMatrix3d &m) const {
    // At the limit the block is left out silently and the rest of the drawing goes on.
    if (g_nesting >= kMaxNesting) return;
    ++g_nesting;
    try {
        odDbDrawBlockContents(wd, block_, m);
    } catch (...) {
        // Without this, an exception would leave the depth raised, and later draws on this thread
        // would stop too early.
        --g_nesting;
        throw;
    }
    --g_nesting;
}

// Attributes are drawn outside the block's transform, so their positions are taken as they stand
// and do not move with the block's scale or rotation.
void OdDbBlockReference::drawAttributes(OdGiWorldDraw *wd) const {
    for (const OdDbObjectId &id : attributes_)
        if (!id.isErased()) wd->geometry().drawNested(id.openObject());
}

bool OdDbBlockReference::worldDraw(OdGiWorldDraw *wd) const {
    drawBlock(wd, blockTransform());
    drawAttributes(wd);
    return true;
}

bool OdDbMInsertBlock::worldDraw(OdGiWorldDraw *wd) const {
    OdGeMatrix3d m = blockTransform();
    // Cells step along the reference's rotated axes, before the scale.
    OdGeMatrix3d place = OdGeMatrix3d::translation(position().asVector()) * OdGeMatrix3d::planeToWorld(normal) *
                         OdGeMatrix3d::rotation(rotation, OdGeVector3d::kZAxis);
    OdGeMatrix3d unplace = OdGeMatrix3d::rotation(-rotation, OdGeVector3d::kZAxis);
    OdGeMatrix3d inverse = OdGeMatrix3d::planeToWorld(normal);
    // inverse of the plane rotation is its transpose
    OdGeMatrix3d t;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t.entry[i][j] = inverse.entry[j][i];
    // Takes the position, plane and rotation back out of the full transform, leaving the scale and
    // the base point. For the first cell, place * local is m again, so it falls where a plain
    // reference would.
    OdGeMatrix3d local = unplace * t * OdGeMatrix3d::translation(-position().asVector()) * m;
    // The step stands between place and local, so it is turned with the reference but not scaled:
    // with a column spacing of 10, the third column lies 20 units along the rotated x axis
    // whatever the scale.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            drawBlock(wd, place * OdGeMatrix3d::translation(OdGeVector3d{c * columnSpacing, r * rowSpacing, 0}) * local);
    // Once for the whole array, not for each cell.
    drawAttributes(wd);
    return true;
}

// An empty string means the dimension can be drawn. A name is returned just for the kinds that
// cannot be built from their points and have no block to show.
std::string OdDbDimension::notDrawnKind() const {
    if (!drawnByBlockOnly() || odCast<OdDbBlockTableRecord>(block.openObject())) return std::string();
    return type == kArcLength ? "ARC_DIMENSION" : "LARGE_RADIAL_DIMENSION";
}

// The dimension's own block, when there is one, wins over drawing from the points. Its entities
// are drawn without a transform, so their coordinates are used as they stand.
bool OdDbDimension::worldDraw(OdGiWorldDraw *wd) const {
    auto *b = odCast<OdDbBlockTableRecord>(block.openObject());
    if (!b) {
        if (!drawnByBlockOnly()) drawFromPoints(wd);
        return true;
    }
    // A dimension's block may itself hold dimensions or references, so this shares the counter
    // that drawBlock uses.
    if (g_nesting >= kMaxNesting) return true;
    ++g_nesting;
    try {
        for (const OdDbObjectId &id : b->entities())
            if (!id.isErased()) wd->geometry().drawNested(id.openObject());
    } catch (...) {
        --g_nesting;
        throw;
    }
    --g_nesting;
    return true;
}

bool OdDbLeader::worldDraw(OdGiWorldDraw *wd) const {
    if (!vertices.empty()) wd->geometry().polyline(static_cast<int>(vertices.size()), vertices.data());
    return true;
}

bool OdDbSolid::worldDraw(OdGiWorldDraw *wd) const {
    // DXF corner order: 1, 2, 4, 3 around the outline; a triangle repeats corner 3.
    OdGePoint3d pts[4] = {corners[0], corners[1], corners[3], corners[2]};
    // The stored corners run in a zigzag: (0,0), (1,0), (0,1), (1,1) is a square whose outline is
    // (0,0), (1,0), (1,1), (0,1). Without the swap above it would be drawn as a bow tie.
    int n = corners[2] == corners[3] ? 3 : 4;
    if (n == 3) pts[2] = corners[2];
    wd->geometry().polygon(n, pts);
    return true;
}

bool OdDbFace::worldDraw(OdGiWorldDraw *wd) const {
    int n = corners[2] == corners[3] ? 3 : 4;
    // Corners here already run around the outline, unlike those of OdDbSolid. For a triangle the
    // call passes n + 1 = 4 entries, so the list ends after index 2 and the last one is not read.
    const int faces[5] = {n, 0, 1, 2, 3};
    wd->geometry().shell(n, corners, n + 1, faces);
    return true;
}

bool OdDbSubDMesh::worldDraw(OdGiWorldDraw *wd) const {
    // The face list is stored in the form a shell takes, so it is passed on without conversion.
    if (!vertices.empty() && !faceList.empty())
        wd->geometry().shell(static_cast<int>(vertices.size()), vertices.data(), static_cast<int>(faceList.size()),
                             faceList.data());
    return true;
}

OdGeMatrix3d OdDbHatch::planeToWorld() const {
    // The elevation is applied in the hatch's own plane, along its normal, before the turn into
    // world space.
    return OdGeMatrix3d::planeToWorld(normal) * OdGeMatrix3d::translation(OdGeVector3d{0, 0, elevation});
}

bool OdDbHatch::worldDraw(OdGiWorldDraw *wd) const {
    // The fill: each loop as one polygon (curves sampled at 32 points).
    OdGeMatrix3d m = planeToWorld();
    for (const Loop &loop : loops) {
        std::vector<OdGePoint3d> pts;
        // The type is a set of flags, so the bit is tested and not the whole value. It decides
        // whether the boundary is in vertices or in edges.
        if (loop.type & kPolyline) {
            for (const auto &p : loop.vertices) pts.push_back(m.transform(OdGePoint3d{p.x, p.y, 0}));
        } else {
            for (const OdGeCurve2d &e : loop.edges) {
                if (e.drawnThroughFitPoints()) {
                    for (const OdGePoint2d &p : e.fitPoints) pts.push_back(m.transform(OdGePoint3d{p.x, p.y, 0}));
                    continue;
                }
                // A line needs its two ends alone; a curve gives 33 points, as both ends are
                // included. Neighbouring edges therefore both supply the point where they meet.
                int steps = e.kind == OdGeEdgeKind::kLineSeg2d ? 1 : 32;
                for (int i = 0; i <= steps; ++i) {
                    double t = e.startParam() + (e.endParam() - e.startParam()) * i / steps;
                    OdGePoint2d p = e.evalPoint(t);
                    pts.push_back(m.transform(OdGePoint3d{p.x, p.y, 0}));
                }
            }
        }
        // Fewer than three points enclose no area, so such a loop is passed over.
        if (pts.size() >= 3) wd->geometry().polygon(static_cast<int>(pts.size()), pts.data());
    }
    return true;
}
