// What a reader of the CAD and GIS formats met that the user should know (objects left
// out, texts changed, a file cut short, a file without objects), gathered during the
// read and said once at its end through the error callback.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"

class CadgisReadNotes {
public:
    // One note, translated and filled in already.
    void add(std::string note) { notes_.push_back(std::move(note)); }
    bool empty() const { return notes_.empty(); }
    // The notes of a code page the file names: one we cannot convert (unknown, as the
    // file spells it; "" for none), and letters the ANSI page cannot hold.
    void codePage(const std::string &unknown, size_t lost);
    // "<prefix>: <path>: note; note; ..." to the error callback; nothing without notes.
    void report(ConverterContext *ctx, const char *prefix, const std::string &path) const;

private:
    std::vector<std::string> notes_;
};

// A file's bytes for a message: control characters and DEL shown as \xNN.
std::string strCadgisShown(std::string_view text);
