// The TABLES and OBJECTS sections of DXF files (see dxf_loader.h): layers, line types,
// text styles, applications, dimension styles, block records; dictionaries and extended
// records.
#include <cmath>

#include "platform/cadkit/dxf/dxf_loader.h"

namespace cadkit_dxf {

// Reads TABLES record by record. A first pass picks out name and handle, a branch per type finds
// or builds the object, and the shared tail names it, gives it to the database and lists it in its
// table. Layers already present and block records finish inside their own branch. A Bad thrown
// within a record drops that record alone and counts it in the report.
void Loader::tables() {
    Group g;
    while (nextInSection(g)) {
        const std::string_view v = trim(g.value);
        if (v == "TABLE" || v == "ENDTAB") {
            readRecord(g);  // the table's own header groups
            continue;
        }
        // The whole record is taken before its type is judged, so a kind that is passed over
        // leaves the reader at the next group 0 just as a kept one does.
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
            for (const Group &x : r.groups) {
                if (x.code == 2) name = text(x.value);
                if (x.code == 5 && r.type != "DIMSTYLE") h = handle(x);
            }
            if (r.type == "LAYER") {
                table = db_->layerTable();
                // A layer the table already holds is updated in place, so a repeated LAYER
                // overrides the earlier one. For the kinds that reach the tail below, the first
                // record of a name stays.
                auto existing = odCast<OdDbLayerTableRecord>(table->getAt(name).openObject());
                OdSmartPtr<OdDbLayerTableRecord> layer(existing ? existing : new OdRxObjectImpl<OdDbLayerTableRecord>());
                OdCmColor c;
                c.setColorIndex(7);
                bool off = false, frozen = false;
                OdString linetype;
                for (const Group &x : r.groups) {
                    if (x.code == 62) {
                        // The sign carries the on/off state and the size the colour: -3 gives a
                        // layer that is off, with index 3. A true colour from group 420 wins over
                        // the index in whichever order the two come.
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
                // The numbers are parsed and the handle is checked before the first setter runs,
                // so a refused record leaves an existing layer as it was.
                if (existing && h && !db_->getOdDbObjectId(h).isNull() && db_->getOdDbObjectId(h).openObject() != existing)
                    bad(r.at, "its handle " + OdDbHandle(h).ascii() + " is used twice");
                layer->setIsOff(off);
                layer->setIsFrozen(frozen);
                layer->setLinetypeName(linetype);
                layer->setColor(c);
                if (existing) {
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
                // The header's dimension variables stand in for whatever the style does not state,
                // so HEADER has to be read before TABLES for them to count.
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
                // blockNamed() has already created and listed the record, so only the file's
                // handle is left to set. A BLOCK of the same name finds this same object.
                OdDbBlockTableRecord *b = blockNamed(name);
                if (h && b->getDbHandle().value() != h) {
                    if (!db_->getOdDbObjectId(h).isNull()) bad(r.at, "its handle " + OdDbHandle(h).ascii() + " is used twice");
                    db_->setObjectHandle(b, OdDbHandle(h));
                }
                continue;
            }
            // A name already in the table ends here, before anything is added, so neither a second
            // object nor its handle enters the database.
            if (!table->getAt(name).isNull()) continue;
            rec->setName(name);
            addToDb(rec, h, r.at);
            table->add(rec.get());
        } catch (const Bad &b) {
            report_.skip(r.type.substr(0, 40), in_.where(r.at) + ": " + b.what);
        }
    }
}

// Turns each record into a dictionary, an extended record or a plain object. Dictionary entries
// may name objects that come later in the section, so they are queued in pendingEntries_ and
// connected by run() after the last section.
void Loader::objects() {
    bool first = true;
    Group g;
    while (nextInSection(g)) {
        Record r = readRecord(g);
        try {
            OdUInt64 h = 0;
            // The first group 5 is the handle; the search stops there because the data of an
            // extended record may hold that code again.
            for (const Group &x : r.groups)
                if (x.code == 5) {
                    h = handle(x);
                    break;
                }
            OdDbObjectPtr obj;
            if (r.type == "DICTIONARY") {
                OdDbDictionary *dict = first ? db_->namedObjectsDictionary() : nullptr;
                OdSmartPtr<OdDbDictionary> d(dict ? dict : static_cast<OdDbDictionary *>(odrxCreateObject("AcDbDictionary").get()));
                std::wstring key;
                // Entries gather here and join pendingEntries_ only after the handle check, so a
                // dictionary refused for its handle leaves nothing queued.
                std::vector<PendingEntry> entries;
                for (const Group &x : r.groups) {
                    if (x.code == 3) key = text(x.value).wide();
                    else if (x.code == 350 || x.code == 360) entries.push_back({d, key, handle(x)});
                }
                if (dict) {
                    if (h && dict->getDbHandle().value() != h) {
                        if (!db_->getOdDbObjectId(h).isNull()) bad(r.at, "its handle " + OdDbHandle(h).ascii() + " is used twice");
                        db_->setObjectHandle(dict, OdDbHandle(h));
                    }
                    first = false;
                    pendingEntries_.insert(pendingEntries_.end(), entries.begin(), entries.end());
                    continue;
                }
                if (h != 0 && !db_->getOdDbObjectId(h).isNull()) bad(r.at, "its handle " + OdDbHandle(h).ascii() + " is used twice");
                pendingEntries_.insert(pendingEntries_.end(), entries.begin(), entries.end());
                obj = d;
            } else if (r.type == "XRECORD") {
                OdSmartPtr<OdDbXrecord> x(static_cast<OdDbXrecord *>(odrxCreateObject("AcDbXrecord").get()));
                OdResBufPtr head, tail;
                bool data = false;
                for (const Group &y : r.groups) {
                    // Groups before this marker describe the object itself, such as its handle and
                    // owner, so the chain of data starts behind it.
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
            addToDb(obj, h, r.at);
        } catch (const Bad &b) {
            // A first record that fails still uses up the chance to be the root dictionary, so a
            // later DICTIONARY is not mistaken for it.
            first = false;
            report_.skip(r.type.substr(0, 40), in_.where(r.at) + ": " + b.what);
        }
    }
}

}  // namespace cadkit_dxf
