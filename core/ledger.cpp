/*
 * Keeps account of what became of the objects of a source: tallies per object kind of those handed
 * over, written and declined, plus counted losses and free notes. Losses and notes are joined into
 * one message, which say reports before clearing them; the tallies last until start. Single cases
 * go to the log up to a limit. Each context has one ledger, made on first use, and the outermost
 * CnvLedgerEntry calls say when it ends.
 */
#include "core/ledger.h"

#include <algorithm>

#include "core/context.h"
#include "core/roads.h"

namespace {

const char *const kObjectNames[CnvLedger::kObjectKinds][2] = {
    {"line", "lines"},           {"point", "points"},
    {"text", "texts"},           {"polygon", "polygons"},
    {"triangle net", "triangle nets"}, {"point cloud", "point clouds"},
};

bool validKind(int objectKind) {
    return objectKind >= 0 && objectKind < CnvLedger::kObjectKinds;
}

}  // namespace

std::string strCnvObjectCount(int objectKind, long n) {
    if (!validKind(objectKind)) return std::to_string(n);
    // Only exactly 1 takes the singular, so 0 gives "0 lines".
    return std::to_string(n) + " " + sHlvPoGetText(kObjectNames[objectKind][n == 1 ? 0 : 1]);
}

void CnvLedger::start(std::string source, std::string path) {
    source_ = std::move(source);
    path_ = std::move(path);
    notes_.clear();
    counts_.clear();
    logged_ = false;
    details_ = 0;
    std::fill(std::begin(handed_), std::end(handed_), 0);
    std::fill(std::begin(written_), std::end(written_), 0);
    std::fill(std::begin(declined_), std::end(declined_), 0);
    std::fill(std::begin(lastDeclined_), std::end(lastDeclined_), nullptr);
}

void CnvLedger::setSource(std::string source, std::string path) {
    // Losses and notes already collected stay, and the message will name them under the new
    // source.
    source_ = std::move(source);
    path_ = std::move(path);
}

void CnvLedger::detail(std::string_view text) {
    // Counting goes on past the limit and with the log off, so that say can tell how many cases
    // were left out.
    if (++details_ > kMaxDetails || !ctx_ || !ctx_->logOn) return;
    std::string line = source_;
    line += ": ";
    line += text;
    vCnvLog(ctx_, line.c_str());
}

void CnvLedger::count(const CnvLossKind &kind, std::string_view where, std::string_view detailText, int n) {
    if (n <= 0) return;
    if (!detailText.empty()) {
        detail(detailText);
        logged_ = true;
    }
    for (Counted &c : counts_) {
        // Kinds are told apart by address, not by content. A kind must therefore be one lasting
        // object, as the ledger keeps the pointer until the counts are cleared.
        if (c.kind == &kind) {
            // The room left is compared before adding, so the sum cannot overflow. At 0x7FFFFFFE,
            // adding 5 gives 0x7FFFFFFF.
            c.n = c.n > 0x7FFFFFFF - n ? 0x7FFFFFFF : c.n + n;
            return;
        }
    }
    // The place is stored only with the first case; message prints it as "first at".
    counts_.push_back(Counted{&kind, n, std::string(where)});
}

void CnvLedger::note(std::string text, bool logged) {
    if (logged) {
        detail(text);
        logged_ = true;
    }
    notes_.push_back(std::move(text));
}

int CnvLedger::counted(const CnvLossKind &kind) const {
    for (const Counted &c : counts_) {
        if (c.kind == &kind) return c.n;
    }
    return 0;
}

void CnvLedger::handed(int objectKind, long n) {
    if (validKind(objectKind) && n > 0) handed_[objectKind] += n;
}

void CnvLedger::declined(int objectKind, const void *object) {
    if (!validKind(objectKind)) return;
    // A writer that asks twice for the same object in a row is declined once.
    if (object && lastDeclined_[objectKind] == object) return;
    lastDeclined_[objectKind] = object;
    ++declined_[objectKind];
}

void CnvLedger::undecline(int objectKind, long n) {
    if (!validKind(objectKind) || n <= 0) return;
    declined_[objectKind] = declined_[objectKind] > n ? declined_[objectKind] - n : 0;
    // Forgetting the last object lets the same one be declined again and counted.
    lastDeclined_[objectKind] = nullptr;
}

void CnvLedger::written(int objectKind, long n) {
    if (validKind(objectKind) && n > 0) written_[objectKind] += n;
}

long CnvLedger::writtenCount(int objectKind) const {
    return validKind(objectKind) ? written_[objectKind] : 0;
}

long CnvLedger::handedCount(int objectKind) const {
    return validKind(objectKind) ? handed_[objectKind] : 0;
}

long CnvLedger::declinedCount(int objectKind) const {
    return validKind(objectKind) ? declined_[objectKind] : 0;
}

long CnvLedger::unexplained(int objectKind) const {
    if (!validKind(objectKind)) return 0;
    long said = 0;
    for (const Counted &c : counts_) {
        if (c.kind->objectKind == objectKind) said += c.n;
    }
    // With 10 handed over, 6 written, 1 declined and 2 counted as losses, 1 is left unexplained.
    // More written than handed over gives 0, not a negative number. Call this before say, which
    // clears the losses.
    const long left = handed_[objectKind] - written_[objectKind] - declined_[objectKind] - said;
    return left > 0 ? left : 0;
}

std::string CnvLedger::message() const {
    if (empty()) return "";
    std::string text = source_;
    if (!path_.empty()) text += ": " + path_;
    text += ": ";
    std::string separator;
    for (const std::string &n : notes_) {
        text += separator + n;
        separator = "; ";
    }
    for (const Counted &c : counts_) {
        text += separator + std::to_string(c.n) + " " + sHlvPoGetText(c.n == 1 ? c.kind->one : c.kind->many);
        if (!c.where.empty()) text += strCnvMessage(" (first at %s)", c.where.c_str());
        separator = "; ";
    }
    if (logged_) text += sHlvPoGetText(" (the log has the details)");
    return text;
}

void CnvLedger::say() {
    // This goes first because details_ is set back below. With three cases over the limit the line
    // says 3.
    if (details_ > kMaxDetails && ctx_ && ctx_->logOn) {
        const std::string line =
            source_ + ": " + strCnvMessage("%d more cases not logged", details_ - kMaxDetails);
        vCnvLog(ctx_, line.c_str());
    }
    if (!empty()) vCnvReportError(ctx_, message().c_str());
    notes_.clear();
    counts_.clear();
    logged_ = false;
    details_ = 0;
}

CnvLedger &cnvLedger(ConverterContext *ctx) {
    // The context must not be null; it holds the ledger for later calls.
    if (!ctx->ledger) ctx->ledger = new CnvLedger(ctx);
    return *ctx->ledger;
}

CnvLedgerEntry::CnvLedgerEntry(ConverterContext *ctx, std::string source, std::string path)
    : ledger_(cnvLedger(ctx)) {
    ledger_.setSource(std::move(source), std::move(path));
    ++ledger_.entryDepth;
}

CnvLedgerEntry::~CnvLedgerEntry() {
    // Of two nested entries the inner one lowers the depth from 2 to 1 and stays silent. While
    // roadDepth is not 0, the outermost entry does not report either.
    if (--ledger_.entryDepth == 0 && ledger_.roadDepth == 0) ledger_.say();
}
