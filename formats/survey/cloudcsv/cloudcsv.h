// Point-cloud CSV of a machine-control system ("CSV UnicontrolCloud"), read only.
//
// A UTF-8 text of comma-separated rows ended by LF or CR LF (a lone CR ends a row as
// well). The first row is a header and is skipped whatever it says: the 46 columns are
// known by position. Every further row, an empty one too, is a point:
//   0      S_OBJID
//   1 2 3  north (host y), east (host x), height (host z); no finite number gives 0
//   4-45   the named fields of kCsvCloudColumnNames, set even when empty
// Rows whose Type (column 36) is "Polyline" in any case are also vertices of the
// polyline named by their ParentId (column 45), ordered by their Number (column 35).
//
// Fields follow the usual CSV quoting: a field that begins with a double quote runs to
// the closing quote, may hold commas and line breaks, and "" inside it is one quote. A
// quote that is never closed would swallow the rest of the file: its field ends at the
// line end instead, and the rows after it are read as rows. Blanks and tabs around a
// field are trimmed (inside quotes they stay). A row with fewer than 46 fields has
// empty further columns. Texts are converted to Windows-1252 ('?' for a character it
// lacks).
//
// What a read cannot take as it stands (an unclosed quote, a Number outside the integer
// range, a coordinate that is not a number) is logged by line and summed in one message
// through the error callback.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/stream.h"

inline constexpr int kCsvCloudColumns = 46;
inline constexpr int kCsvCloudNumberColumn = 35;
inline constexpr int kCsvCloudTypeColumn = 36;
inline constexpr int kCsvCloudParentColumn = 45;

// The field name of each column; "" for the three coordinate columns.
extern const char *const kCsvCloudColumnNames[kCsvCloudColumns];

// Rows of a stream, split into fields as they are read.
class CsvRowReader {
public:
    explicit CsvRowReader(Stream *stream) : stream_(stream) {}
    // The next row's fields (raw bytes, untrimmed inside quotes); false at the end of
    // the input. lineNo is the line on which the row begins (from 1); unclosed tells
    // that a quoted field ran to the end of the input: it then ends at the end of the
    // line it began on, and the next call reads the line after that.
    bool next(std::vector<std::string> &fields, int &lineNo, bool &unclosed);

private:
    int get();   // the next byte, -1 at the end
    int peek();  // the same without taking it
    // The input goes on from the byte at offset, which is on line. False when the
    // stream cannot go back there.
    bool restart(int64_t offset, int line);

    Stream *stream_;
    std::vector<unsigned char> block_ = std::vector<unsigned char>(65536);
    int64_t base_ = 0;  // stream offset of block_[0]
    size_t pos_ = 0;
    size_t len_ = 0;
    bool end_ = false;
    int line_ = 1;
    bool restarted_ = false;
};

// The Number of a polyline vertex: leading white space and a sign, then the digits up
// to the first other character; no digits give 0. False for a number outside the
// 32-bit range.
bool boCsvCloudParseNumber(const std::string &text, int32_t *value);

// The per-file state in formatState of a reading context: the input and its path.
struct CsvCloudState {
    Stream *stream = nullptr;
    std::string path;
};

// Format entries (the format-entry contract of the core's format table).
int boCsvCloudOpen(ConverterContext *ctx, const char *path, const char *mode, int flags);
int boCsvCloudClose(ConverterContext *ctx);
int boCsvCloudRead(ConverterContext *ctx);
