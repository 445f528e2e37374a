// What a read or a write of a user format could not keep as it was: every case goes to
// the log as it happens, and the kinds of cases go to the host in one message at the end
// ("<format>: <what>; <what>"), so that a file of many cases gives one message, not many.
#pragma once

#include <string>
#include <vector>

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

class UsrFmtNotes {
public:
    explicit UsrFmtNotes(ConverterContext *ctx) : ctx_(ctx) {}

    // One kind of case, said in the summary.
    void note(const std::string &text) { notes_.push_back(text); }
    template <class... Args>
    void noteF(const char *english, const Args &...args) {
        note(strCnvMessage(english, args...));
    }
    // A note on n cases, when there are any; n is the message's first value.
    template <class... Args>
    void count(int n, const char *english, const Args &...args) {
        if (n > 0) noteF(english, n, args...);
    }
    // One case, for the log. A file of millions of cases must not flood the log: after
    // kMaxDetails lines only their number is logged.
    void detail(const std::string &text) {
        if (++details_ <= kMaxDetails) vCnvLog(ctx_, text.c_str());
    }
    bool empty() const { return notes_.empty(); }
    // The one message, when there is anything to say.
    void report(const char *formatName) const {
        if (details_ > kMaxDetails) {
            vCnvLog(ctx_, strCnvMessage("Hlv2conv/Userdef: %d more cases not logged.", details_ - kMaxDetails).c_str());
        }
        if (notes_.empty()) return;
        std::string message = formatName;
        message += ": ";
        for (size_t i = 0; i < notes_.size(); ++i) {
            if (i) message += "; ";
            message += notes_[i];
        }
        vCnvReportError(ctx_, message.c_str());
    }

private:
    static constexpr int kMaxDetails = 200;
    ConverterContext *ctx_;
    std::vector<std::string> notes_;
    int details_ = 0;
};

struct UserFormat;

// Notes on the fields of format that can read and write nothing (a field of fixed
// columns without a width, a type outside 1..21) and on operations that are none. False
// when no field of the format can read or write anything: the caller then refuses the
// file, after saying so.
bool boUsrFmtCheckFields(const UserFormat *format, UsrFmtNotes &notes);
