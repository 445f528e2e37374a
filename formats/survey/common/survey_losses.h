// What a read could not take as its file gives it: a vertex dropped, a row cut, a
// value read as 0, the file ending early. Each loss is logged where it happens, with
// its line or record, and noted here; when the read ends, one message through the
// error callback sums them, so the user sees every loss and the log keeps the details.
#pragma once

#include <string>
#include <vector>

#include "core/context.h"

class SurveyLosses {
public:
    // A kind of loss, as the message counts it: the phrase for one and for several
    // ("vertex dropped", "vertices dropped").
    struct Kind {
        const char *one;
        const char *many;
    };

    // format starts every log line and the message ("DSFL").
    explicit SurveyLosses(const char *format) : format_(format) {}

    // Logs "<format>: <text>" (when ctx is given) and counts one loss of the kind;
    // kinds are told apart by address.
    void count(ConverterContext *ctx, const Kind &kind, const std::string &text);
    // Logs "<format>: <text>" and keeps text for the message whole: a loss that
    // happens once in a read, such as the file ending inside a section.
    void event(ConverterContext *ctx, const std::string &text);
    bool empty() const { return events_.empty() && counts_.empty(); }
    // "<format>: <path>: <event>; <n kind>; <n kind> (the log has the details)"
    // through the error callback; nothing when no loss was noted.
    void report(ConverterContext *ctx, const std::string &path) const;

private:
    struct Counted {
        const Kind *kind;
        int n;
    };
    const char *format_;
    std::vector<std::string> events_;
    std::vector<Counted> counts_;  // in the order their kinds first occurred
};
