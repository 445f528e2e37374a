/*
 * Parses attribute values as number text, merges value classes into a column's class, and hands
 * out column names that differ by more than case. The name set stores and looks up names only in
 * folded form, while callers get the original spelling back.
 */
#include "formats/cadgis/common/columns.h"

#include "base/codepage.h"

namespace {

std::string folded(const std::string &name) {
    std::string out = name;
    for (char &c : out) c = static_cast<char>(cCpAnsiToLower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

CadgisNumberText cadgisNumberText(const char *value) {
    CadgisNumberText n;
    const char *p = value ? value : "";
    while (*p == ' ') ++p;
    if (!*p) return n;
    const char *start = p;
    n.blank = false;
    if (*p == '+' || *p == '-') n.sign = *p++;
    int points = 0;
    for (; (*p >= '0' && *p <= '9') || *p == '.'; ++p) {
        if (*p == '.')
            ++points;
        else
            ++(points ? n.decimals : n.integerDigits);
    }
    const char *end = p;
    while (*p == ' ') ++p;
    n.point = points > 0;
    // For "12 34" the scan stops at the inner blank and p ends on '3', so this is no number; the
    // digit count rejects "-" and ".".
    n.number = !*p && points <= 1 && n.integerDigits + n.decimals > 0;
    n.length = static_cast<size_t>(end - start);
    return n;
}

int iCadgisMergeClass(int column, int value) {
    if (column == kCadgisClassNone) return value;
    // Text has to be tested first: its enum value 1 is below integer and decimal, so taking the
    // larger value would lose it.
    if (column == kCadgisClassText || value == kCadgisClassText) return kCadgisClassText;
    if (value == kCadgisClassDecimal) return kCadgisClassDecimal;
    return column;
}

std::string CadgisNameSet::claim(const std::string &name, size_t maxLength) {
    const std::string base = name.substr(0, maxLength);
    const std::string key = folded(base);
    std::string result = base;
    if (given_.count(key)) {
        // Every number below the one tried last for this base is taken already.
        int &n = lastTried_[key];
        // With maxLength 10 and "POPULATION" taken, n goes from 0 to 1, nine characters are kept
        // and "POPULATIO1" is tried.
        do {
            const std::string number = std::to_string(++n);
            const size_t keep = maxLength > number.size() ? maxLength - number.size() : 0;
            result = base.substr(0, keep) + number;
        } while (given_.count(folded(result)));
    }
    given_.insert(folded(result));
    return result;
}

void CadgisNameSet::reserve(const std::string &name) {
    given_.insert(folded(name));
}

bool CadgisNameSet::taken(const std::string &name) const {
    return given_.count(folded(name)) > 0;
}
