// What a read or a write of a user format could not keep as it was: every case goes to
// the log as it happens, and the kinds of cases go to the host in one message at the end
// ("<format>: <what>; <what>"), so that a file of many cases gives one message, not many.
#pragma once

#include <string>
#include <vector>

#include "core/ledger.h"
#include "core/roads.h"

// A text from a file or a definition as messages show it: control characters as \xNN.
inline std::string strUsrFmtShown(const char *text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char *p = text ? text : ""; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += *p;
        }
    }
    return out;
}

// The user formats' words for the context's ledger of losses (core/ledger.h): notes of
// whole kinds of cases ("<n> values ... were cut") and details for the log. The message
// is said under the format's name, without the file's path, when the read or the write
// ends (by the road, or by this object outside it).
class UsrFmtNotes {
public:
    UsrFmtNotes(ConverterContext *ctx, const char *formatName) : entry_(ctx, formatName ? formatName : "", "") {}

    // One kind of case, said in the summary.
    void note(const std::string &text) { entry_.ledger().note(text); }
    template <class... Args>
    void noteF(const char *english, const Args &...args) {
        note(strCnvMessage(english, args...));
    }
    // A note on n cases, when there are any; n is the message's first value.
    template <class... Args>
    void count(int n, const char *english, const Args &...args) {
        if (n > 0) noteF(english, n, args...);
    }
    // One case, for the log (bounded: a file of millions of cases does not flood it).
    void detail(const std::string &text) { entry_.ledger().detail(text); }
    bool empty() const { return entry_.ledger().empty(); }
    // The message is said under formatName.
    void report(const char *formatName) { entry_.ledger().setSource(formatName ? formatName : "", ""); }

private:
    CnvLedgerEntry entry_;
};

struct UserFormat;

// Notes on the fields of format that can read and write nothing (a field of fixed
// columns without a width, a type outside 1..21) and on operations that are none. False
// when no field of the format can read or write anything: the caller then refuses the
// file, after saying so.
bool boUsrFmtCheckFields(const UserFormat *format, UsrFmtNotes &notes);
