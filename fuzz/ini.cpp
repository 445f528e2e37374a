// Ini files: each input is an ini file, read through every reader of the handle with
// buffers that cut and with large ones, then saved through a writing handle with a
// change and read again.
#include "fuzz/reader_road.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const fuzz::RunDir dir("ini");
    const std::string path = dir.path("in.ini");
    fuzz::spill(path, data, size);
    fuzz::iniReadAll(path, 3);
    const std::vector<std::string> sections = fuzz::iniReadAll(path, 4096);
    const std::string head(reinterpret_cast<const char *>(data), size < 300 ? size : 300);
    fuzz::iniSaveChanged(path, sections, sections.empty() ? 0 : size % sections.size(), head);
    fuzz::iniReadAll(path, 4096);
    return 0;
}
