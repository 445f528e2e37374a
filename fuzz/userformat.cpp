// The user formats: byte 0 of an input chooses one of the definitions of
// userformat_defs.h (byte 0 % their number), the rest is a file of that format. It goes
// the host's import road; a model that came back is written through the same
// definition and read back (reader_road.h's writeAndReadBack). A failed read must say
// why.
#include "fuzz/reader_road.h"
#include "fuzz/userformat_defs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const fuzz::RunDir dir("userformat", true);
    static const bool laid = (fuzz::layUserFormats(dir), true);
    (void)laid;
    if (size == 0) return 0;
    const int id = fuzz::kUserFormatFirstId + data[0] % fuzz::kUserFormatCount;
    const std::string path = dir.path("in.txt");
    fuzz::spill(path, data + 1, size - 1);
    fuzz::g_errors.clear();
    int result;
    ConverterContext *rd = fuzz::readModel(dir, id, path, &result);
    if (result == 0 && fuzz::g_errors.empty()) fuzz::fail("a failed read of user format %d reports nothing", id);
    if (result == 1) {
        const std::string name = "user format " + std::to_string(id);
        fuzz::writeAndReadBack(dir, id, name.c_str(), "txt", true, fuzz::collectionsOf(rd), fuzz::objectCount(rd) == 0);
    }
    pCnvFree(rd);
    return 0;
}
