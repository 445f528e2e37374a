// ACIS data of DXF files (see dxf_loader.h): the coded SAT text of regions and solids,
// and the ACDSDATA section of 2013 and later files.
#include <string>

#include "platform/cadkit/dxf/dxf_loader.h"

namespace cadkit_dxf {

// The ACIS text of a DXF file: every printable character c is stored as 159 - c.
std::string decodeSat(std::string_view stored) {
    std::string out(stored);
    for (char &c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 33 && u <= 126) c = static_cast<char>(159 - u);
    }
    return out;
}

std::string unhex(std::string_view hex) {
    std::string out;
    out.reserve(hex.size() / 2);
    auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int a = digit(hex[i]), b = digit(hex[i + 1]);
        if (a < 0 || b < 0) break;
        out.push_back(static_cast<char>(a * 16 + b));
    }
    return out;
}

// SAT lines in groups 1, continued by groups 3, with the file's "^" escapes (the coded
// "A" is "^"); from R2013 the data stands in the ACDSDATA section, found by the
// entity's handle.
std::string Loader::satText(const std::vector<Group> &gs, size_t end) const {
    std::string sat, plain;
    for (size_t i = 0; i < end; ++i) {
        if (gs[i].code == 1) {
            if (!sat.empty()) sat.push_back('\n');
            sat += decodeSat(uncaret(gs[i].value, plain));
        } else if (gs[i].code == 3) {
            sat += decodeSat(uncaret(gs[i].value, plain));
        }
    }
    return sat;
}

void Loader::acdsData() {
    // ACDSRECORD records: group 320 names the entity, the 310 chunks after the group 2
    // "ASM_Data" are its ACIS data (SAB bytes).
    Group g;
    while (nextInSection(g)) {
        Record r = readRecord(g);
        if (r.type != "ACDSRECORD") continue;
        try {
            OdUInt64 owner = 0;
            bool asm_ = false;
            std::string data;
            for (const Group &x : r.groups) {
                if (x.code == 320) owner = handle(x);
                else if (x.code == 2) asm_ = trim(x.value) == "ASM_Data";
                else if (x.code == 310 && asm_) data += unhex(trim(x.value));
            }
            if (owner && !data.empty()) acds_[owner] = std::move(data);
        } catch (const Bad &b) {
            report_.skip("ACDSRECORD", in_.where(r.at) + ": " + b.what);
        }
    }
}

}  // namespace cadkit_dxf
