// The losses of a read, counted for one message.
#include "formats/survey/common/survey_losses.h"

#include "core/roads.h"

// Logs each loss as it happens when a context is given, tallies it by kind or keeps its text, and
// finally joins everything into one error message, events before counted kinds.
void SurveyLosses::count(ConverterContext *ctx, const Kind &kind, const std::string &text) {
    if (ctx) vCnvLog(ctx, (std::string(format_) + ": " + text).c_str());
    for (Counted &c : counts_) {
        if (c.kind == &kind) {
            ++c.n;
            return;
        }
    }
    // Only the address of the kind is kept, so the kind must outlive this object.
    counts_.push_back(Counted{&kind, 1});
}

void SurveyLosses::event(ConverterContext *ctx, const std::string &text) {
    if (ctx) vCnvLog(ctx, (std::string(format_) + ": " + text).c_str());
    events_.push_back(text);
}

void SurveyLosses::report(ConverterContext *ctx, const std::string &path) const {
    if (!ctx || empty()) return;
    std::string message = std::string(format_) + ": " + path + ": ";
    // Empty before the first item, so "; " stands only between items: "a; b; 3 vertices dropped".
    std::string separator;
    for (const std::string &e : events_) {
        message += separator + e;
        separator = "; ";
    }
    for (const Counted &c : counts_) {
        message += separator + std::to_string(c.n) + " " + (c.n == 1 ? c.kind->one : c.kind->many);
        separator = "; ";
    }
    message += " (the log has the details)";
    vCnvReportError(ctx, message.c_str());
}
