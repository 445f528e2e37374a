// One reader as the fuzz targets know it: a row of the reader table in
// fuzz/CMakeLists.txt. Kept apart from reader_road.h so that each reader target's own
// source (generated: that row and nothing else) compiles at once.
#pragma once

namespace fuzz {

struct ReaderRow {
    const char *name;
    int format;         // the format table's id
    const char *files;  // the extensions of its file set, '|'-separated; the first is opened
    const char *sets;   // '|'-separated base paths of valid file sets (base + "." + extension)
};

// The reader of a reader target (fuzz/reader.cpp), defined by the target's generated source.
extern const ReaderRow kReader;

}  // namespace fuzz
