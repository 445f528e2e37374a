// Entity attributes: the fixed texts (layer, colour, line type, text style, handle),
// property sets, extended data and, inside a block reference, its name and attributes.
#include <cstdio>
#include <string>

#include "base/str.h"
#include "oda/oda.h"

namespace {

// The colour number of a colour; by layer, the colour of the first layer record whose
// name is byte for byte the layer's.
std::string colourNumber(const OdCmColor &colour, const OdString &layerName, OdDbDatabase *db) {
    int number = colour.colorIndex();
    if (colour.isByLayer() && db) {
        for (const OdDbObjectId &id : db->layerTable()->records()) {
            auto *rec = odCast<OdDbLayerTableRecord>(id.openObject());
            if (!rec || rec->isErased()) continue;
            if (rec->getName() == layerName) {
                number = rec->color().colorIndex();
                break;
            }
        }
    }
    char buf[20];
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(static_cast<uint16_t>(number)));
    return buf;
}

// The layer, colour and line type an entity is drawn with inside the references
// around it (outermost first): layer 0 takes the innermost reference's layer, colour
// and line type by block take the reference's, each again through the next reference
// out while it stays 0 or by block.
struct Drawn {
    const OdString *layer;
    OdCmColor colour;
    const OdString *linetype;
};

Drawn drawnWith(const OdDbEntity *e, const std::vector<const OdDbEntity *> &refs) {
    Drawn d{&e->layer(), e->color(), &e->linetype()};
    if (refs.empty()) return d;
    const OdString zero(L"0"), byBlock(L"ByBlock");
    for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
        if (*d.layer == zero) d.layer = &(*it)->layer();
        if (d.colour.isByBlock()) d.colour = (*it)->color();
        if (d.linetype->iCompare(byBlock)) d.linetype = &(*it)->linetype();
    }
    return d;
}

// One fixed attribute as kit text (see sOdaDwgEntityAttribute).
OdString entityAttribute(const OdDbEntity *entity, int &code) {
    switch (code) {
    case 1: return entity->layer();
    case 2: return entity->linetype();
    case 3: return OdString::fromAnsi(colourNumber(entity->color(), entity->layer(), entity->database()));
    case 4: {
        if (iStrCmpNoCase(entity->isA()->name(), "AcDbBlockReference") != 0) return OdString();
        auto *ref = static_cast<const OdDbBlockReference *>(entity);
        // A block record that cannot be opened gives an empty name.
        auto *block = odCast<OdDbBlockTableRecord>(ref->blockTableRecord().openObject());
        return block ? block->getName() : OdString();
    }
    case 5: {
        if (iStrCmpNoCase(entity->isA()->name(), "AcDbText") != 0) return OdString();
        auto *text = static_cast<const OdDbText *>(entity);
        OdDbObject *style = text->textStyle().openObject();
        if (!style || style->isErased()) return OdString();
        auto *record = odCast<OdDbSymbolTableRecord>(style);
        return record ? record->getName() : OdString();
    }
    case 6: return OdString::fromAnsi(entity->getDbHandle().ascii());
    default: code = 0; return OdString();
    }
}

}  // namespace

std::string sOdaDwgEntityAttribute(const OdDbEntity *entity, int &code) {
    if (!entity) return std::string();
    return entityAttribute(entity, code).ansi();
}

std::string sOdaDwgVariantText(const AECVariant &value, const AecDbPropertySet *set, int index) {
    char buf[64];
    switch (value.type()) {
    case AECVariant::kText: return value.text().ansi();
    case AECVariant::kBool: return std::to_string(value.boolByte());
    case AECVariant::kInt32: return std::to_string(value.int32());
    case AECVariant::kDouble: std::snprintf(buf, sizeof buf, "%f", value.dbl()); return buf;
    case AECVariant::kArray: return "Array element - Not implemented yet";
    case AECVariant::kEmpty: {
        // Read again through the definition; a formula result RESULT="..." gives what
        // lies between its quotes.
        AECVariant again = set ? set->valueAt(index) : AECVariant();
        if (again.type() != AECVariant::kText) return std::string();
        std::string t = again.text().ansi();
        const std::string prefix = "RESULT=\"";
        if (t.compare(0, prefix.size(), prefix) == 0) {
            // Exactly RESULT=" has nothing between the quotes.
            if (t.size() <= prefix.size()) return std::string();
            return t.substr(prefix.size(), t.size() - prefix.size() - 1);
        }
        return t;
    }
    }
    return std::string();
}

bool boOdaDwgCollectEntityAttributes(OdSmartPtr<OdDbEntity> entity, HlvGeometryCreatorDwg *creator) {
    if (!entity) return false;
    OdaAttrPairs pairs;
    pairs.reserve(8);  // the fixed attributes and a few more without regrowing
    auto write = [&](const std::string &name, const std::string &value) {
        creator->setAttribute(name, value);
        pairs.emplace_back(name, value);
    };
    const OdDbEntity *e = entity.get();
    if (!e->database()) throw OdError(eNotInDatabase);

    // 1. Fixed attributes: layer, colour and line type as the entity is drawn.
    const Drawn drawn = drawnWith(e, creator->enclosingRefs);
    write("Layer", creator->hostText(*drawn.layer));
    if (drawn.colour.isByLayer()) {
        // By layer: the same layer name gives the same number throughout a read.
        auto [at, added] = creator->layerColours.try_emplace(drawn.layer->wide());
        if (added) at->second = colourNumber(drawn.colour, *drawn.layer, e->database());
        write("Color", at->second);
    } else {
        write("Color", colourNumber(drawn.colour, *drawn.layer, e->database()));
    }
    write("Linetype", creator->hostText(*drawn.linetype));
    for (int code : {5, 6}) {
        const char *name = code == 5 ? "TextStyle" : "Acad_ID";
        write(name, creator->hostText(entityAttribute(e, code)));
    }

    // 2. Property sets, in sorted key order.
    if (OdDbDictionary *sets = aecPropertySets(e)) {
        for (const auto &[key, id] : sets->entries()) {
            auto *set = odCast<AecDbPropertySet>(id.openObject());
            if (!set) continue;
            auto *def = odCast<AecDbPropertySetDef>(set->definition.openObject());
            if (!def) continue;
            std::string defName;
            if (auto *owner = odCast<OdDbDictionary>(def->ownerId().openObject())) defName = creator->hostText(owner->nameAt(def->objectId()));
            for (int i = 0; i < def->propertyCount(); ++i) {
                const AecDbPropertySetDef::Property &p = def->properties[static_cast<size_t>(i)];
                AECVariant value;
                if (p.automatic) {
                    // An entity without a property extension gives an empty value.
                    if (AECPropertyExtensionBase *ext = e->database()->propertyExtension(e)) value = ext->value(p.name);
                } else {
                    value = set->valueAt(i);
                }
                write(defName + "." + creator->hostText(p.name), sOdaDwgVariantText(value, set, i));
            }
        }
    }

    // 3. Extended data of the first application.
    bool inGroup = false;
    std::string app;
    bool haveApp = false;
    for (OdResBufPtr rb = e->xData(); rb; rb = rb->next()) {
        int code = rb->restype();
        if (code == 1001) {
            if (haveApp) break;
            app = creator->hostText(rb->getString());
            haveApp = true;
        } else if (code == 1002) {
            inGroup = true;
        } else if (code == 1000) {
            if (!inGroup) break;
            std::string s = creator->hostText(rb->getString());
            size_t us = s.find('_');
            if (s.empty() || us == std::string::npos || us == 0) continue;
            std::string value = s.substr(us + 1);
            if (value.empty()) continue;
            write(app + "." + s.substr(0, us), value);
        } else {
            break;
        }
    }

    // 4 and 5. The block reference being expanded: its name and attributes.
    if (const OdDbEntity *refEntity = creator->currentBlockRef) {
        OdSmartPtr<OdDbEntity> held(const_cast<OdDbEntity *>(refEntity));
        int code = 4;
        write("BlockRef", creator->hostText(entityAttribute(refEntity, code)));
        if (auto *ref = odCast<const OdDbBlockReference>(refEntity)) {
            for (const OdDbObjectId &id : ref->attributes()) {
                auto *a = odCast<OdDbAttribute>(id.openObject());
                if (a && !a->isErased())
                    write(creator->hostText(a->getTag()), creator->hostText(odDbApplyControlCodes(a->textString())));
            }
        }
    }

    // 6.
    return creator->finishObject(pairs);
}
