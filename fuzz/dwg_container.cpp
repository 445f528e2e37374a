// DWG containers: each input is a whole file for the R2007 reader when it starts with
// AC1021, else for the R2004 reader; and, since the page checksums keep changed packed
// data away from the decoders behind them, the input itself is a packed block for both
// LZ77 decoders too. A broken file or block must end in the kit's error, never in a
// crash or another exception; what is read must keep the promises of dwg_sections.h.
#include "fuzz/reader_road.h"

#include <string_view>
#include <vector>

#include "platform/cadkit/dwg/dwg_lz.h"
#include "platform/cadkit/dwg/dwg_sections.h"

namespace {

template <class Call>
void expectKitError(const char *what, Call call) {
    try {
        call();
    } catch (const OdError &e) {
        if (e.code() != eMalformedDwg && e.code() != eDwgNotSupported)
            fuzz::fail("%s throws error %d: %s", what, static_cast<int>(e.code()), e.description().utf8().c_str());
    } catch (const std::exception &e) {
        fuzz::fail("%s throws %s", what, e.what());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view file(reinterpret_cast<const char *>(data), size);
    const bool r2007 = file.substr(0, 6) == "AC1021";
    expectKitError("the container reader", [&] {
        const DwgSections s = r2007 ? dwgReadSectionsR2007(file) : dwgReadSectionsR2004(file);
        if (s.version != file.substr(0, 6)) fuzz::fail("the version is not the file's first six bytes");
        for (const auto &[name, bytes] : s.sections)
            if (name.empty()) fuzz::fail("a section without a name is kept");
    });
    // The capacity a page of the files has.
    constexpr size_t kCapacity = 0x10000;
    std::vector<uint8_t> out;
    expectKitError("the R2004 decoder", [&] { dwgDecompressR2004(file, kCapacity, out, "block"); });
    if (out.size() > kCapacity) fuzz::fail("the R2004 decoder writes %zu bytes", out.size());
    expectKitError("the R2007 decoder", [&] { dwgDecompressR2007(file, kCapacity, out, "block"); });
    if (out.size() > kCapacity) fuzz::fail("the R2007 decoder writes %zu bytes", out.size());
    return 0;
}
