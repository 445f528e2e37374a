// KF85: comma-separated survey records, read only. The first letter of a row's first
// field names its kind: H head (coordinate offsets), L line start (field 1 the code),
// M vertex of the current line (when field 1 begins with "K"), P point, T text
// placement, U text string for the T row directly before it; any other row ends the
// current line. M rows give (north, east, height), P and T rows (east, north): an M
// row's first coordinate is the host y, a P or T row's the host x. Rotations are in
// gon. At most 127 characters of a line are looked at; a field a row lacks is empty
// (a number 0), except that a missing H field leaves its offset as it was.
#pragma once

#include <string_view>
#include <vector>

#include "core/context.h"

// The fields of a row split at every comma, untrimmed; a field past the last is "".
class Kf85Fields {
public:
    explicit Kf85Fields(std::string_view line);
    size_t count() const { return fields_.size(); }
    // Field index cut to 99 characters (or to maxLength); "" when the row lacks it.
    std::string_view text(size_t index, size_t maxLength = 99) const;
    // The field read as by atof: 0 when it is missing or holds no number.
    double number(size_t index) const;

private:
    std::vector<std::string_view> fields_;
};

// Format entries (the format-entry contract of the core's format table).
int boKf85Open(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boKf85Close(ConverterContext *ctx);
int boKf85Read(ConverterContext *ctx);
int boKf85ScanAttributes(ConverterContext *ctx, const char *path, int rowIndex,
                         const FormatRow *rows);
