// OFI object-record files: each input is an OFI file, opened with its header check,
// read record by record through a large and a one-record window, then opened for
// reading and writing, appended to, suspended and read again.
#include "fuzz/reader_road.h"

#include "formats/family/kfi_records.h"

namespace {

void readAll(const std::string &path, int32_t window) {
    OfiFile *ofi = pOfiRecFileOpen(path.c_str(), kKfiModeRead, window, 1);
    if (!ofi) return;
    unsigned char record[kOfiRecordSize];
    const int32_t count = iOfiGetCount(ofi);
    for (int32_t i = 0; i < count; ++i)
        if (!boOfiReadRecord(ofi, i, record)) fuzz::fail("record %d of %d does not read", i, count);
    if (boOfiReadRecord(ofi, count, record)) fuzz::fail("a record past the count of %d reads", count);
    vOfiRecFileClose(ofi);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const fuzz::RunDir dir("ofi");
    const std::string path = dir.path("in.ofi");
    fuzz::spill(path, data, size);
    readAll(path, -1);
    readAll(path, 1);
    OfiFile *ofi = pOfiRecFileOpen(path.c_str(), kRecFileReadWrite, -1, 1);
    if (!ofi) return 0;
    unsigned char record[kOfiRecordSize] = {};
    for (size_t i = 0; i < sizeof record; ++i) record[i] = static_cast<unsigned char>(i);
    const int32_t count = iOfiGetCount(ofi);
    const bool appended = boOfiWriteRecord(ofi, count, record);
    vOfiRecFileSuspend(ofi);
    unsigned char back[kOfiRecordSize];
    if (appended && !boOfiReadRecord(ofi, count, back)) fuzz::fail("the appended record does not read");
    vOfiRecFileClose(ofi);
    readAll(path, -1);
    return 0;
}
