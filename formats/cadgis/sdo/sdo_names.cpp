// Table and column names of the Oracle export (rules in sdo.h).
#include <algorithm>
#include <array>
#include <string_view>

#include "formats/cadgis/sdo/sdo.h"

namespace {

// Turns host field names and file titles into identifiers that Oracle takes unquoted. Both public
// functions run the input through the letter replacements and then the clean-up to letters, digits
// and "_", and cut the result to a length limit. A column name is then checked against the
// reserved words and keeps its case, while a table name gets its suffix and is upper-cased.
// Nothing here makes names unique, so the caller must settle clashes.
constexpr size_t kTableMax = 99;

// Oracle's reserved words, in ASCII order: a column of one of these names gets "_".
constexpr std::array<std::string_view, 109> kReserved = {
    "ACCESS",    "ADD",        "ALL",        "ALTER",      "AND",       "ANY",      "AS",        "ASC",
    "AUDIT",     "BETWEEN",    "BY",         "CHAR",       "CHECK",     "CLUSTER",  "COLUMN",    "COMMENT",
    "COMPRESS",  "CONNECT",    "CREATE",     "CURRENT",    "DATE",      "DECIMAL",  "DEFAULT",   "DELETE",
    "DESC",      "DISTINCT",   "DROP",       "ELSE",       "EXCLUSIVE", "EXISTS",   "FILE",      "FLOAT",
    "FOR",       "FROM",       "GRANT",      "GROUP",      "HAVING",    "IDENTIFIED", "IMMEDIATE", "IN",
    "INCREMENT", "INDEX",      "INITIAL",    "INSERT",     "INTEGER",   "INTERSECT", "INTO",     "IS",
    "LEVEL",     "LIKE",       "LOCK",       "LONG",       "MAXEXTENTS", "MINUS",   "MISLABEL",  "MODE",
    "MODIFY",    "NOAUDIT",    "NOCOMPRESS", "NOT",        "NOWAIT",    "NULL",     "NUMBER",    "OF",
    "OFFLINE",   "ON",         "ONLINE",     "OPTION",     "OR",        "ORDER",    "PCTFREE",   "PRIOR",
    "PRIVILEGES", "PUBLIC",    "RAW",        "RENAME",     "RESOURCE",  "REVOKE",   "ROW",       "ROWID",
    "ROWNUM",    "ROWS",       "SELECT",     "SESSION",    "SET",       "SHARE",    "SIZE",      "SMALLINT",
    "START",     "SUCCESSFUL", "SYNONYM",    "SYSDATE",    "TABLE",     "THEN",     "TO",        "TRIGGER",
    "UID",       "UNION",      "UNIQUE",     "UPDATE",     "USER",      "VALIDATE", "VALUES",    "VARCHAR",
    "VARCHAR2",  "VIEW",       "WHENEVER",   "WHERE",      "WITH",
};
// The binary search in isReserved needs this order. An array size larger than the list also fails
// here, because the empty views left at the end sort before "WITH".
static_assert(std::is_sorted(kReserved.begin(), kReserved.end()));

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isReserved(const std::string &name) {
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(), upper);
    return std::binary_search(kReserved.begin(), kReserved.end(), std::string_view(key));
}

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isPlain(char c) {
    return isLetter(c) || (c >= '0' && c <= '9') || c == '_';
}

// The replacements of the names' letters: "-" and "." become "_"; the Nordic letters
// their plain Latin ones.
char replaced(char c) {
    // The cast matters where char is signed: a byte such as 0xC5 would be negative and match none
    // of the labels.
    switch (static_cast<unsigned char>(c)) {
    case '-':
    case '.':
        return '_';
    case 0xC5:  // A with ring
    case 0xC6:  // AE
        return 'A';
    case 0xD8:  // O with stroke
        return 'O';
    case 0xE5:
    case 0xE6:
        return 'a';
    case 0xF8:
        return 'o';
    default:
        return c;
    }
}

// Every character outside A-Z, a-z, 0-9 and "_" made "_"; "S" in front of a name that
// does not begin with a letter.
std::string plain(std::string name) {
    for (char &c : name)
        if (!isPlain(c)) c = '_';
    if (name.empty() || !isLetter(name.front())) name.insert(name.begin(), 'S');
    return name;
}

}  // namespace

std::string strSdoColumnName(const std::string &field, std::string *reason) {
    std::string name = field;
    std::transform(name.begin(), name.end(), name.begin(), replaced);
    // The comparison comes after the replacements, so "S-FCODE" also becomes "FCODE".
    name = name == "S_FCODE" ? "FCODE" : plain(name);
    if (name.size() > kSdoColumnMax) name.resize(kSdoColumnMax);
    std::string why;
    // Tested after the cut, since cutting can itself leave a reserved word. The test ignores case:
    // "date" becomes "date_".
    if (isReserved(name)) {
        name += '_';
        why = " (Reserved word)";
    } else if (name != field) {
        why = " (Invalid character(s))";
    }
    if (reason) *reason = why;
    return name;
}

std::string strSdoTableName(const std::string &title, const std::string &suffix, bool *changed) {
    std::string given = title;
    std::transform(given.begin(), given.end(), given.begin(), replaced);
    std::string name = plain(given);
    // Compared before the cut and the upper-casing, so neither of these counts as a change:
    // "roads" does not, "my-roads" does.
    if (changed) *changed = name != title;
    // The title gives way and the suffix stays whole: "_point" leaves 93 of the 99 characters.
    const size_t room = suffix.size() < kTableMax ? kTableMax - suffix.size() : 0;
    if (name.size() > room) name.resize(room);
    name += suffix;
    std::transform(name.begin(), name.end(), name.begin(), upper);
    return name;
}
