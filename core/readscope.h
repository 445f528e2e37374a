// The road's part of every read: the object-kind switches and the attribute mode,
// applied around a format's read entry (or a plug-in read) so that no reader has to
// honour them itself. roads.h says what a reader author can rely on.
#pragma once

#include "core/context.h"

// Made just before the read entry runs and destroyed just after it:
// - every kind that boCnvIsKindUsed refuses gets a scratch collection in the context
//   for the read; what the reader puts there is dropped with it, and the host's own
//   collection of that kind is put back untouched;
// - when the current profile's attribute mode is not "all attributes", every
//   attribute field of the objects the read made whose name is not wanted
//   (boCnvIsAttrWanted, or set by the loaded X-ref table) is emptied, and field names
//   that only this read added and that no object keeps are removed again.
// Finding the objects the read made walks the collection from its start, so that
// costs a walk over what earlier reads into the same collections left there; with
// all attributes wanted (the default) nothing is walked.
class CnvReadScope {
public:
    explicit CnvReadScope(ConverterContext *ctx);
    ~CnvReadScope();
    CnvReadScope(const CnvReadScope &) = delete;
    CnvReadScope &operator=(const CnvReadScope &) = delete;

private:
    static constexpr int kKinds = 6;
    ConverterContext *ctx_;
    void *kept_[kKinds] = {};     // the host's collection of a refused kind, put back after
    bool swapped_[kKinds] = {};
    bool stripAttributes_ = false;
    int objectsBefore_[kKinds] = {};
    int fieldsBefore_[kKinds] = {};
};
