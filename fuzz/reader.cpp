// The target of one reader: fuzz/CMakeLists.txt builds this file once per row of its
// reader table, with the row's name, format id, file set and valid sets. Each input goes
// the host's whole import road (create, choose by id, open, read, scan the attributes,
// ask the extent, close, free); a failed read must say why.
#include "fuzz/reader_road.h"

namespace {

const fuzz::ReaderSpec kSpec{HV_FUZZ_NAME, HV_FUZZ_FORMAT, HV_FUZZ_FILES, HV_FUZZ_SETS};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const fuzz::RunDir dir(kSpec.name, true);
    static const fuzz::ReaderInput input(kSpec);
    const std::string path = input.lay(dir, data, size);
    if (path.empty()) return 0;
    fuzz::g_errors.clear();
    fuzz::checkRead(kSpec, fuzz::importRoad(dir, kSpec.format, path));
    return 0;
}
