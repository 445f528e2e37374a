// The target of one reader: fuzz/CMakeLists.txt builds this file once and links it into
// a target per row of its reader table, beside a generated source that defines the row's
// name, format id, file set and valid sets (fuzz::kReader). Each input goes the host's
// whole import road (create, choose by id, open, read, scan the attributes, ask the
// extent, close, free); a failed read must say why. An input that ends with road
// options (reader_road.h) is read with them: environment keys, reader settings, the
// profile's attribute mode and a read extent, which reads the file a second time.
#include "fuzz/reader_road.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const fuzz::RunDir dir(fuzz::kReader.name, true);
    static const fuzz::ReaderInput input(fuzz::kReader);
    const fuzz::ReadOptions options = fuzz::takeReadOptions(data, size);
    const std::string path = input.lay(dir, data, size);
    if (path.empty()) return 0;
    fuzz::g_errors.clear();
    fuzz::checkRead(fuzz::kReader, fuzz::importRoad(dir, fuzz::kReader.format, path, nullptr, options));
    return 0;
}
