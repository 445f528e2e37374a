// Helpers that the writers of attribute tables (the Shape .dbf, the Oracle bulk-loader
// files) share: the number form of an attribute value, the class of a column that
// follows from its values, and column names kept apart ignoring case.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>

// ---- Values ---------------------------------------------------------------------------

// What an attribute value holds as number text. The form of a number is: blanks, an
// optional sign, digits with at most one point among them, blanks; at least one digit.
// Blanks are ' ' only.
struct CadgisNumberText {
    bool blank = true;   // nothing but blanks (or nothing at all)
    bool number = false;  // the value has the form above
    char sign = 0;       // '+', '-' or 0
    bool point = false;
    int integerDigits = 0;  // digits before the point
    int decimals = 0;       // digits after the point
    size_t length = 0;      // the sign, the digits and the point, without the blanks
};

CadgisNumberText cadgisNumberText(const char *value);

// Value classes of a column, in the order a column's class can only climb: a column
// of integers takes a decimal, anything takes text.
enum CadgisValueClass { kCadgisClassNone = 0, kCadgisClassText = 1, kCadgisClassInteger = 2, kCadgisClassDecimal = 3 };

// The class of a column that had class column and now meets a value of class value:
// the first value sets it; text makes it text; a decimal makes an integer column
// decimal; an integer changes nothing.
int iCadgisMergeClass(int column, int value);

// ---- Names ----------------------------------------------------------------------------

// The names given out for one table, compared ignoring case (Windows-1252 letters
// included). Claiming is linear in the names claimed: each base name remembers the
// number it tried last.
class CadgisNameSet {
public:
    // name (cut to maxLength characters) when no name given out equals it ignoring
    // case; otherwise the cut name with a number appended, 1, 2, ... the first that is
    // free, the name cut further so that name and number fit maxLength. The result is
    // given out.
    std::string claim(const std::string &name, size_t maxLength);
    // Gives a name out as it is (a name the table holds by itself).
    void reserve(const std::string &name);
    bool taken(const std::string &name) const;

private:
    std::unordered_set<std::string> given_;           // folded
    std::unordered_map<std::string, int> lastTried_;  // folded base name -> number
};
