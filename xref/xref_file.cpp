// Reading and writing X-ref table files: the current form (version 3, one section per
// rule and per split record) and the older single-section form (versions 1 and 2).
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/num.h"
#include "base/str.h"
#include "core/guard.h"
#include "core/roads.h"
#include "platform/hlvlib/hlvlib.h"
#include "xref/xref.h"

namespace {

constexpr int kSectionNameSize = 100;
constexpr int kKeySize = 20;
// Longest entry value of the older form.
constexpr int kOldEntrySize = 512;
// Feature codes of version 1 are attribute-name sized.
constexpr size_t kCodeLength = kXrefNameSize - 1;

// Rule-mask letters in the order the writer puts them, with their bits.
constexpr struct {
    char letter;
    int bit;
} kKindLetters[] = {{'L', 0}, {'P', 2}, {'Y', 1}, {'T', 3}, {'N', 4}, {'C', 5}};

int kindsFromLetters(const char *text) {
    int kinds = 0;
    for (const char *p = text; *p; ++p)
        for (const auto &k : kKindLetters)
            if (*p == k.letter) kinds |= 1 << k.bit;
    return kinds;
}

std::string lettersFromKinds(int kinds) {
    std::string out;
    for (const auto &k : kKindLetters)
        if (kinds & (1 << k.bit)) out += k.letter;
    return out;
}

// "prefix" followed by an integer: blanks and a sign may stand before the digits, and
// whatever follows them is ignored. The number itself is never used.
bool isNumbered(const char *name, const char *prefix) {
    const size_t n = strlen(prefix);
    if (strncmp(name, prefix, n) != 0) return false;
    const char *p = name + n;
    while (*p == ' ') ++p;
    if (*p == '+' || *p == '-') ++p;
    return *p >= '0' && *p <= '9';
}

bool startsWith(const char *text, const char *prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

struct IniCloser {
    void operator()(Inif *ini) const { vHlvInifClose(ini); }
};

int toInt(const char *text) { return iNumParseInt(text, static_cast<const char **>(nullptr)); }

// Walks the key:value tokens of an entry value (a private copy is cut up).
template <class F>
void forEachToken(const char *entry, F &&onToken) {
    std::vector<char> copy(entry, entry + strlen(entry) + 1);
    char *cursor = copy.data();
    char *value = nullptr;
    while (char *key = sStrNextKeyValue(&cursor, &value)) {
        if (value) onToken(key, value);
    }
}

std::string tooLong(const char *key, int limit) {
    return strCnvMessage("the entry %s is longer than %d characters", key, limit);
}

std::string unclosed(const char *key) { return strCnvMessage("the entry %s has a quote that is never closed", key); }

// Whether a quoted value of an entry of key:value tokens is never closed (a backslash
// inside quotes takes the character after it as it is): its tokens would run on to the
// entry's end.
bool unclosedQuote(const char *value) {
    bool quoted = false;
    for (const char *p = value; *p; ++p) {
        if (quoted && *p == '\\' && p[1]) {
            ++p;
            continue;
        }
        if (*p == '"') quoted = !quoted;
    }
    return quoted;
}

// Walks the entries of the current section. An entry longer than limit characters is
// never cut (that could end it inside a quoted value): onRefused(why) gets why instead.
template <class F, class L>
void forEachEntry(Inif *ini, int limit, F &&onEntry, L &&onRefused) {
    char key[kKeySize];
    std::vector<char> value(static_cast<size_t>(limit) + 2);
    const int size = static_cast<int>(value.size());
    for (int ok = boHlvInifGetFirstEntry(ini, key, kKeySize, value.data(), size); ok;
         ok = boHlvInifGetNextEntry(ini, key, kKeySize, value.data(), size)) {
        if (static_cast<int>(strlen(value.data())) > limit)
            onRefused(tooLong(key, limit));
        else
            onEntry(key, value.data());
    }
}

// number: the section's place among the file's rule sections. A rule with an entry too
// long to read is left out whole: without one of its conditions it would match what it
// should not, without one of its operations it would do half its work.
void readRuleSection(XrefTable *table, Inif *ini, int number) {
    XrefRule *rule = pXrefRuleNew(table);
    if (!rule) return;
    rule->number = number;
    std::string refused;
    forEachEntry(ini, kXrefEntrySize - 1, [&](const char *key, const char *value) {
        if (strcmp(key, "descr") == 0) {
            vXrefRuleSetDescription(rule, value);
        } else if (strcmp(key, "otypes") == 0) {
            rule->kinds = kindsFromLetters(value);
        } else if (strcmp(key, "operation") == 0) {
            rule->mode = toInt(value);
        } else if (strcmp(key, "import") == 0) {
            rule->direction = toInt(value);
        } else if ((startsWith(key, "match") || startsWith(key, "operation")) && unclosedQuote(value)) {
            if (refused.empty()) refused = unclosed(key);
        } else if (startsWith(key, "match")) {
            std::string name, val;
            int op = 0;
            forEachToken(value, [&](const char *k, const char *v) {
                if (strcmp(k, "name") == 0) name = v;
                else if (strcmp(k, "val") == 0) val = v;
                else if (strcmp(k, "opr") == 0) op = toInt(v);
            });
            vXrefRuleAddCondition(rule, name.c_str(), val.c_str(), op);
        } else if (startsWith(key, "operation")) {
            std::string name, val;
            forEachToken(value, [&](const char *k, const char *v) {
                if (strcmp(k, "name") == 0) name = v;
                else if (strcmp(k, "val") == 0) val = v;
            });
            if (name == kXrefDistributionName)
                vXrefRuleAddDistribution(rule, val.c_str());
            else
                vXrefRuleAddOperation(rule, name.c_str(), val.c_str());
        }
    }, [&](const std::string &why) {
        if (refused.empty()) refused = why;
    });
    if (refused.empty()) return;
    vXrefTableAddNote(table, strXrefRuleLabel(table, rule, number) + ": " + refused + strCnvMessage("; the rule is left out"),
                      true);
    vXrefRuleDelete(table, rule);
}

void readSplitSection(XrefTable *table, Inif *ini, const char *section) {
    SplitRecord *rec = pXrefSplitRecordNew(table);
    if (!rec) return;
    std::string refused;
    forEachEntry(ini, kXrefEntrySize - 1, [&](const char *key, const char *value) {
        if (strcmp(key, "src_attr") == 0) {
            vXrefSplitRecordSetSource(rec, value);
        } else if (strcmp(key, "otypes") == 0) {
            rec->kinds = toInt(value) & 0x3F;
        } else if (strcmp(key, "delimiter") == 0) {
            vXrefSplitRecordSetDelimiter(rec, value);
        } else if (isNumbered(key, "field") && unclosedQuote(value)) {
            if (refused.empty()) refused = unclosed(key);
        } else if (isNumbered(key, "field")) {
            // Tokens before "name" and a second "name" are ignored.
            SplitField *field = nullptr;
            forEachToken(value, [&](const char *k, const char *v) {
                if (strcmp(k, "name") == 0) {
                    if (!field) field = pXrefSplitFieldNew(rec, v);
                } else if (!field) {
                    return;
                } else if (strcmp(k, "pos") == 0) {
                    field->position = toInt(v);
                } else if (strcmp(k, "len") == 0) {
                    field->length = toInt(v);
                } else if (strcmp(k, "autoset") == 0) {
                    field->autoSet = toInt(v) != 0;
                }
            });
        }
    }, [&](const std::string &why) {
        if (refused.empty()) refused = why;
    });
    if (refused.empty()) return;
    vXrefTableAddNote(table,
                      strCnvMessage("X-ref table '%s', [%s]: %s; the split record is left out", table->path,
                                    section, refused.c_str()),
                      true);
    vXrefSplitRecordDelete(table, rec);
}

// Why the file is no X-ref table ("" when it may be one): binary data (a NUL byte), or
// text without any "[section]" line (comment lines, which begin with ';' or '#', do
// not count). An empty file is an empty table.
std::string notATable(const char *path) {
    FILE *f = std::fopen(path, "rb");
    if (!f) return "";
    bool section = false, text = false, lineStart = true, comment = false;
    char buf[65536];
    size_t n;
    std::string why;
    while (why.empty() && (n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        for (size_t i = 0; i < n; ++i) {
            const char c = buf[i];
            if (c == '\0') {
                why = strCnvMessage("it holds binary data, not an X-ref table");
                break;
            }
            if (c == '\n' || c == '\r') {
                lineStart = true;
                comment = false;
            } else if (lineStart && c != ' ' && c != '\t') {
                lineStart = false;
                comment = c == ';' || c == '#';
                section = section || c == '[';
                text = text || !comment;
            }
        }
    }
    std::fclose(f);
    if (why.empty() && text && !section) why = strCnvMessage("it holds no [section]: it is not an X-ref table");
    return why;
}

// ---- Writing ---------------------------------------------------------------------------

// '"' and '\' get a backslash so that the reader's key:value tokens give the text back
// unchanged; texts without them are written as they are.
void appendQuoted(std::string &out, const char *key, const char *text) {
    out += key;
    out += ":\"";
    for (const char *p = text; *p; ++p) {
        if (*p == '"' || *p == '\\') out += '\\';
        out += *p;
    }
    out += '"';
}

struct Entry {
    std::string section;
    std::string key;
    std::string value;
};

void addRuleEntries(std::vector<Entry> &entries, const XrefRule *rule, int number) {
    const std::string section = "Xref" + std::to_string(number);
    auto add = [&](std::string key, std::string value) {
        entries.push_back({section, std::move(key), std::move(value)});
    };
    add("descr", rule->description);
    add("otypes", lettersFromKinds(rule->kinds));
    add("operation", std::to_string(rule->mode));
    add("import", std::to_string(rule->direction));
    int i = 1;
    for (auto *c = static_cast<XrefCondition *>(rule->conditions.head); c; c = c->next, ++i) {
        std::string v;
        appendQuoted(v, "name", c->name);
        v += ' ';
        appendQuoted(v, "val", c->value);
        v += ' ';
        appendQuoted(v, "opr", std::to_string(c->op).c_str());
        add("match" + std::to_string(i), std::move(v));
    }
    i = 1;
    for (auto *op = static_cast<XrefOperation *>(rule->operations.head); op; op = op->next, ++i) {
        std::string v;
        appendQuoted(v, "name", op->distribution ? kXrefDistributionName : op->target);
        v += ' ';
        appendQuoted(v, "val", op->value);
        add("operation" + std::to_string(i), std::move(v));
    }
}

void addSplitEntries(std::vector<Entry> &entries, const SplitRecord *rec, int number) {
    const std::string section = "Split_Rec" + std::to_string(number);
    auto add = [&](std::string key, std::string value) {
        entries.push_back({section, std::move(key), std::move(value)});
    };
    add("src_attr", rec->source);
    add("otypes", std::to_string(rec->kinds));
    if (rec->delimiter[0]) add("delimiter", rec->delimiter);
    int i = 0;
    for (auto *f = static_cast<SplitField *>(rec->fields.head); f; f = f->next, ++i) {
        std::string v;
        appendQuoted(v, "name", f->name);
        if (!rec->delimiter[0]) {
            v += " pos:" + std::to_string(f->position);
            v += " len:" + std::to_string(f->length);
        }
        v += " autoset:" + std::to_string(f->autoSet);
        add("field" + std::to_string(i), std::move(v));
    }
}

}  // namespace

// ---- Older form -------------------------------------------------------------------------

int iXrefTableReadOld(XrefTable *table, Inif *ini, int version) {
    if (!table || !ini || !boHlvInifSetSection(ini, "Xref")) return 1;
    forEachEntry(ini, kOldEntrySize - 1, [&](const char *key, const char *entry) {
        if (unclosedQuote(entry)) {
            vXrefTableAddNote(table,
                              strCnvMessage("X-ref table '%s', [Xref]: %s; its rules are left out", table->path,
                                            unclosed(key).c_str()),
                              true);
            return;
        }
        // Every entry starts from empty texts: an entry never inherits its predecessor's.
        std::string descr, intern, external, nameFrom, nameTo, valFrom, valTo;
        std::vector<std::pair<std::string, std::string>> extras;
        int kinds = 0;
        bool wantImport = false, wantExport = false;
        forEachToken(entry, [&](const char *k, const char *v) {
            if (strcmp(k, "otypes") == 0) kinds = kindsFromLetters(v);
            else if (strcmp(k, "descr") == 0) descr = v;
            else if (strcmp(k, "intern") == 0) intern = std::string(v).substr(0, kCodeLength);
            else if (strcmp(k, "extern") == 0) external = std::string(v).substr(0, kCodeLength);
            else if (strcmp(k, "name_from") == 0) nameFrom = v;
            else if (strcmp(k, "name_to") == 0) nameTo = v;
            else if (strcmp(k, "val_from") == 0) valFrom = v;
            else if (strcmp(k, "val_to") == 0) valTo = v;
            else if (strcmp(k, "useimp") == 0) wantImport = toInt(v) != 0;
            else if (strcmp(k, "useexp") == 0) wantExport = toInt(v) != 0;
            else if (strcmp(k, "import") == 0) {
                wantImport = toInt(v) != 0;
                wantExport = !wantImport;
            } else if (startsWith(k, "attr")) {
                const char *eq = strchr(v, '=');
                if (eq) extras.emplace_back(std::string(v, eq), std::string(eq + 1));
            }
        });
        if (version == 1) {
            nameFrom = nameTo = "S_FCODE";
            valFrom = external;
            valTo = intern;
        }
        auto makeRule = [&](int direction, const std::string &from, const std::string &to) {
            XrefRule *rule = pXrefRuleNew(table);
            if (!rule) return;
            vXrefRuleSetDescription(rule, descr.c_str());
            rule->direction = direction;
            rule->kinds = kinds;
            vXrefRuleAddCondition(rule, nameFrom.c_str(), from.c_str(), kXrefOpEqual);
            vXrefRuleAddOperation(rule, nameTo.c_str(), to.c_str());
            for (const auto &[name, value] : extras) {
                if (direction == 1)
                    vXrefRuleAddCondition(rule, name.c_str(), value.c_str(), kXrefOpEqual);
                else
                    vXrefRuleAddOperation(rule, name.c_str(), value.c_str());
            }
        };
        // Version 1 maps the file's code to the host's on import and back on export.
        if (wantImport) makeRule(1, valFrom, valTo);
        if (wantExport) makeRule(0, version == 1 ? valTo : valFrom, version == 1 ? valFrom : valTo);
    }, [&](const std::string &why) {
        vXrefTableAddNote(table,
                          strCnvMessage("X-ref table '%s', [Xref]: %s; its rules are left out", table->path, why.c_str()),
                          true);
    });
    return 0;
}

// ---- Current form -----------------------------------------------------------------------

int iXrefTableRead(XrefTable *table, const char *path) {
    if (!table || !path) return -1;
    sStrCopyN(table->path, path, sizeof table->path);
    // Only a regular file opens (a device would never end).
    std::unique_ptr<Inif, IniCloser> ini(pHlvInifOpen(path, 0));
    if (!ini) return -1;
    const std::string notTable = cnvGuard(std::string(), [&] { return notATable(path); });
    if (!notTable.empty()) {
        vXrefTableAddNote(table, notTable, true);
        return -1;
    }
    // Running out of memory part way counts as an unreadable file; what was appended
    // stays (callers free the table).
    return cnvGuard(-1, [&] {
        // Without "Xref_Info" or its "version" the file is version 1; a version that
        // does not read as an integer counts as 0 (the current form).
        int version = 1;
        char text[kXrefEntrySize];
        if (boHlvInifSetSection(ini.get(), "Xref_Info") &&
            boHlvInifGetEntry(ini.get(), "version", "", text, sizeof text))
            version = toInt(text);
        if (version == 1 || version == 2) return iXrefTableReadOld(table, ini.get(), version);
        char name[kSectionNameSize];
        int rules = 0;
        for (int ok = boHlvInifGetFirstSection(ini.get()); ok;
             ok = boHlvInifGetNextSection(ini.get())) {
            vHlvInifGetSectionName(ini.get(), name, sizeof name);
            if (isNumbered(name, "Xref"))
                readRuleSection(table, ini.get(), ++rules);
            else if (isNumbered(name, "Split_Rec"))
                readSplitSection(table, ini.get(), name);
        }
        return 0;
    });
}

int boXrefTableWrite(XrefTable *table, const char *path) {
    if (!table || !path) return 0;
    // Everything is formatted first: an entry beyond the file's 255 characters refuses
    // the whole write, so the file is never left with a rule cut short.
    std::vector<Entry> entries;
    const bool formatted = cnvGuard(false, [&] {
        int number = 1;
        for (auto *rule = static_cast<XrefRule *>(table->rules.head); rule; rule = rule->next)
            if (!rule->automatic) addRuleEntries(entries, rule, number++);
        number = 0;
        for (auto *rec = static_cast<SplitRecord *>(table->splitRecords.head); rec;
             rec = rec->next)
            addSplitEntries(entries, rec, number++);
        return true;
    });
    if (!formatted) return 0;
    for (const Entry &e : entries)
        if (e.value.size() > static_cast<size_t>(kXrefEntrySize - 1)) return 0;

    Inif *ini = pHlvInifOpen(path, 1);
    if (!ini) return 0;
    vHlvInifClearAll(ini);
    boHlvInifSetSection(ini, "Xref_Info");
    vHlvInifPutInt(ini, "version", 3);
    const std::string *current = nullptr;
    for (const Entry &e : entries) {
        if (!current || *current != e.section) {
            current = &e.section;
            boHlvInifSetSection(ini, e.section.c_str());
            vHlvInifClearSection(ini);
        }
        vHlvInifPutEntry(ini, e.key.c_str(), e.value.c_str());
    }
    vHlvInifClose(ini);
    return 1;
}
