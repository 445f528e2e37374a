// KF85: comma-separated survey records, read only. The first letter of a row's first
// field names its kind: H head (coordinate offsets), L line start (field 1 the code),
// M vertex of the current line (when field 1 begins with "K"), P point, T text
// placement, U text string for the T row directly before it; any other row ends the
// current line. M rows give (north, east, height), P and T rows (east, north): an M
// row's first coordinate is the host y, a P or T row's the host x. Rotations are in
// gon. At most 127 characters of a line are looked at; a field a row lacks is empty,
// and a missing or empty H field leaves its offset as it was.
//
// A coordinate is never made up: an M, P or T row whose coordinates are missing, empty
// or no number ("abc", "nan", a number cut by the line's end), or whose height or
// rotation is no number, is left out and counted in the read's message (an empty
// height is a missing one, an empty rotation none). Rows of other kinds are counted as
// lines the read does not take.
#pragma once

#include <string_view>
#include <vector>

#include "core/context.h"
#include "formats/survey/common/survey_io.h"

// The fields of a row split at every comma, untrimmed; a field past the last is "".
class Kf85Fields {
public:
    explicit Kf85Fields(std::string_view line);
    size_t count() const { return fields_.size(); }
    // Field index cut to 99 characters (or to maxLength); "" when the row lacks it.
    std::string_view text(size_t index, size_t maxLength = 99) const;
    // The field as one number (eSurveyNumber of the whole field, uncut): kEmpty for a
    // field the row lacks; kBad for one that the line's bound cut (see cutAt).
    SurveyNum number(size_t index, double *value) const;
    // The line was cut by its bound: its last field is not whole.
    void markCut() { cut_ = true; }

private:
    std::vector<std::string_view> fields_;
    bool cut_ = false;
};

// Format entries (the format-entry contract of the core's format table).
int boKf85Open(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boKf85Close(ConverterContext *ctx);
int boKf85Read(ConverterContext *ctx);
int boKf85ScanAttributes(ConverterContext *ctx, const char *path, int rowIndex,
                         const FormatRow *rows);
