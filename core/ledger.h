// The ledger of losses: what one read or one write could not take or give as it was.
//
// Every reader and writer counts into the ledger of its context: a kind of loss, how
// many cases and, for the first case, where it was (a line, a record, an object); and
// notes said whole (the file ends inside a section). Each case's details go to the log
// as it happens (bounded, so a file of millions of cases does not flood it); the user
// gets one message through the error callback when the read or the write ends:
//
//   "<source>: <path>: <note>; <note>; <n cases of a kind> (first at <where>); ...
//    (the log has the details)"
//
// Notes come first in the order they were made, then the counted kinds in the order
// their first case came; " (the log has the details)" ends the message when a case was
// logged. A message without a path leaves out "<path>: ".
//
// The roads own the ledger's life: a read's ledger starts at the read and is said when
// the read entry returns; a write's ledger starts at the open and is said at the close,
// after the core's own check of what it handed the writer against what the writer
// reported written: objects handed and neither written, declined by the host nor
// counted as a loss of their kind are said by the core ("3 polygons not written"), and
// a write that took none of the objects it was handed (the host declined none) puts
// nothing in place. A format's entry called outside the roads (by its own tests) says
// its ledger itself when its CnvLedgerEntry ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ConverterContext;

// A kind of loss, as the message counts it: the phrase for one case and for several
// ("vertex dropped", "vertices dropped"). Kinds are told apart by address: define each
// once (constexpr at namespace scope). objectKind: the object kind (ObjectKind) of
// which each case leaves one object out of a write, so that the core's check counts it
// as said; -1 for a case that leaves no object out (a value changed, a vertex dropped,
// a row of a read).
struct CnvLossKind {
    const char *one;
    const char *many;
    int objectKind = -1;
};

class CnvLedger {
public:
    static constexpr int kObjectKinds = 6;
    // Details logged per ledger before only their number is.
    static constexpr int kMaxDetails = 1000;

    explicit CnvLedger(ConverterContext *ctx) : ctx_(ctx) {}

    // Forgets everything and starts the ledger of a read or a write of path, said
    // under source (the format's name).
    void start(std::string source, std::string path);
    // The message's source and path ("" for a message without a path), for a format
    // that names itself otherwise than its row does.
    void setSource(std::string source, std::string path);
    const std::string &source() const { return source_; }
    const std::string &path() const { return path_; }

    // n cases of kind; where ("line 12", "record 5", "" for none) is kept for the
    // message when it is the kind's first; detail, when given, is logged as
    // "<source>: <detail>".
    void count(const CnvLossKind &kind, std::string_view where, std::string_view detail, int n = 1);
    // One case without a place of its own to name.
    void count(const CnvLossKind &kind, std::string_view detail) { count(kind, {}, detail, 1); }
    // A note said whole in the message (translated and filled in already); logged too
    // when logged is set.
    void note(std::string text, bool logged = false);
    // A line for the log only (bounded like the cases' details).
    void detail(std::string_view text);
    // The number of cases of kind so far.
    int counted(const CnvLossKind &kind) const;

    // ---- What a write handed and wrote (kinds as ObjectKind) ----
    void handed(int objectKind, long n);
    // The host's write-attribute callback declined object: it is not to be written.
    void declined(int objectKind, const void *object);
    // Takes back n declines of a round that asked the host and wrote nothing (a writer
    // that asks for every object twice counts the declines of one round only).
    void undecline(int objectKind, long n);
    // The writer wrote n objects of the kind (each object of the host once, whatever
    // the number of records it takes in the file).
    void written(int objectKind, long n = 1);
    long writtenCount(int objectKind) const;
    long handedCount(int objectKind) const;
    long declinedCount(int objectKind) const;
    // Objects of the kind handed that were neither written, declined nor counted as a
    // loss of their kind.
    long unexplained(int objectKind) const;

    bool empty() const { return notes_.empty() && counts_.empty(); }
    // The one message; "" when there is nothing to say.
    std::string message() const;
    // Says the message through the error callback (and the number of details the log
    // did not get, to the log), then forgets the cases and notes (the written counts
    // stay until the next start).
    void say();

    // Depth of the roads around the entry now running: an entry's own CnvLedgerEntry
    // says nothing while a road will.
    int roadDepth = 0;
    // Depth of CnvLedgerEntry objects alive: only the outermost starts and says.
    int entryDepth = 0;

private:
    struct Counted {
        const CnvLossKind *kind;
        int n;
        std::string where;
    };
    ConverterContext *ctx_;
    std::string source_, path_;
    std::vector<std::string> notes_;
    std::vector<Counted> counts_;
    bool logged_ = false;
    int details_ = 0;
    long handed_[kObjectKinds] = {};
    long written_[kObjectKinds] = {};
    long declined_[kObjectKinds] = {};
    const void *lastDeclined_[kObjectKinds] = {};
};

// The context's ledger (made with the context).
CnvLedger &cnvLedger(ConverterContext *ctx);

// A format's open, read, write or close entry names its source for the message while it
// runs; called outside the roads, the entry says what its ledger holds when it ends (what
// an open noted is said by the read entry after it, as the road would).
class CnvLedgerEntry {
public:
    CnvLedgerEntry(ConverterContext *ctx, std::string source, std::string path);
    ~CnvLedgerEntry();
    CnvLedgerEntry(const CnvLedgerEntry &) = delete;
    CnvLedgerEntry &operator=(const CnvLedgerEntry &) = delete;
    CnvLedger &ledger() { return ledger_; }
    const CnvLedger &ledger() const { return ledger_; }

private:
    CnvLedger &ledger_;
};

// While one lives, the ledger belongs to a road, which says it.
class CnvLedgerRoad {
public:
    explicit CnvLedgerRoad(ConverterContext *ctx) : ledger_(cnvLedger(ctx)) { ++ledger_.roadDepth; }
    ~CnvLedgerRoad() { --ledger_.roadDepth; }
    CnvLedgerRoad(const CnvLedgerRoad &) = delete;
    CnvLedgerRoad &operator=(const CnvLedgerRoad &) = delete;

private:
    CnvLedger &ledger_;
};

// "1 polygon", "3 triangle nets": n objects of an object kind.
std::string strCnvObjectCount(int objectKind, long n);
