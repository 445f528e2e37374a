// Builds DGN version 7 files byte by byte for the tests: the design-file header,
// elements with their display header and linkages, and the payloads of the element
// types the reader takes. Numbers are written as the format keeps them: little-endian
// words, 32-bit integers high word first, doubles as VAX D_floating.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace dgnbuild {

inline std::string w16(uint32_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

inline std::string i32(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    return w16(u >> 16) + w16(u & 0xFFFF);
}

inline std::string le32(uint32_t v) {
    return w16(v & 0xFFFF) + w16(v >> 16);
}

// The VAX D_floating form of an IEEE double (which must lie in the VAX range): the
// exponent re-biased, the 52-bit fraction widened to 55 bits, four words most
// significant first.
inline std::string vax(double value) {
    if (value == 0) return std::string(8, '\0');
    uint64_t ieee = 0;
    std::memcpy(&ieee, &value, sizeof ieee);
    const uint64_t sign = ieee & (uint64_t{1} << 63);
    const uint64_t exponent = ((ieee >> 52) & 0x7FF) - 894;
    const uint64_t bits = sign | exponent << 55 | (ieee & ((uint64_t{1} << 52) - 1)) << 3;
    std::string out;
    for (int i = 3; i >= 0; --i) out += w16(static_cast<uint32_t>((bits >> (16 * i)) & 0xFFFF));
    return out;
}

// Degrees as stored: 1/360000 degree.
inline int32_t angle(double degrees) {
    return static_cast<int32_t>(std::lround(degrees * 360000));
}

using Points = std::vector<std::vector<int32_t>>;  // x, y (and z in 3D files) each

inline std::string points(const Points &pts) {
    std::string out;
    for (const auto &p : pts)
        for (int32_t c : p) out += i32(c);
    return out;
}

inline std::string vertexList(const Points &pts) {
    return w16(static_cast<uint32_t>(pts.size())) + points(pts);
}

// An arc (type 16) payload; sweep in degrees, negative clockwise (sign bit and size).
inline std::string arcBody(double start, double sweep, double primary, double secondary, double rotation,
                           double x, double y) {
    uint32_t s = static_cast<uint32_t>(angle(std::fabs(sweep)));
    if (sweep < 0) s |= 0x80000000u;
    return i32(angle(start)) + i32(static_cast<int32_t>(s)) + vax(primary) + vax(secondary) + i32(angle(rotation)) +
           vax(x) + vax(y);
}

// An ellipse (type 15) payload.
inline std::string ellipseBody(double primary, double secondary, double rotation, double x, double y) {
    return vax(primary) + vax(secondary) + i32(angle(rotation)) + vax(x) + vax(y);
}

// A 2D text (type 17) payload.
inline std::string textBody(int32_t x, int32_t y, double rotation, const std::string &chars) {
    return std::string{1, 2} + i32(1000) + i32(1000) + i32(angle(rotation)) + i32(x) + i32(y) +
           std::string(1, static_cast<char>(chars.size())) + '\0' + chars;
}

// The quaternion of a turn about z as writers store it (w = cos(-a/2), z = sin(-a/2),
// scaled to 32 bits); the turn of a plane stood up about x when tilt is set.
inline std::string quaternion(double degrees, bool tilt = false) {
    const double half = -degrees * 3.14159265358979323846 / 360;
    if (tilt) return i32(1518500250) + i32(-1518500250) + i32(0) + i32(0);  // 90 degrees about x
    return i32(static_cast<int32_t>(std::lround(std::cos(half) * 2147483647))) + i32(0) + i32(0) +
           i32(static_cast<int32_t>(std::lround(std::sin(half) * 2147483647)));
}

// 3D payloads: the quaternion in place of the rotation, z behind the origin.
inline std::string arc3dBody(double start, double sweep, double primary, double secondary, const std::string &quat,
                             double x, double y, double z) {
    uint32_t s = static_cast<uint32_t>(angle(std::fabs(sweep)));
    if (sweep < 0) s |= 0x80000000u;
    return i32(angle(start)) + i32(static_cast<int32_t>(s)) + vax(primary) + vax(secondary) + quat + vax(x) + vax(y) +
           vax(z);
}
inline std::string ellipse3dBody(double primary, double secondary, const std::string &quat, double x, double y,
                                 double z) {
    return vax(primary) + vax(secondary) + quat + vax(x) + vax(y) + vax(z);
}
inline std::string text3dBody(int32_t x, int32_t y, int32_t z, const std::string &quat, const std::string &chars) {
    return std::string{1, 2} + i32(1000) + i32(1000) + quat + i32(x) + i32(y) + i32(z) +
           std::string(1, static_cast<char>(chars.size())) + '\0' + chars;
}

// The characters of a 16-bit text: the mark 0xFF 0xFD, then little-endian words.
inline std::string text16(const std::vector<uint16_t> &chars) {
    std::string out = "\xFF\xFD";
    for (uint16_t c : chars) out += w16(c);
    return out;
}

// A complex chain or shape header's payload: total length and component count.
inline std::string complexBody(int count) {
    return w16(0) + w16(static_cast<uint32_t>(count)) + std::string(8, '\0');
}

// A 2D cell header's payload whose length covers members of memberBytes bytes: the
// words behind word 18 of its 92 bytes and of the members.
inline std::string cellBody(size_t memberBytes) {
    return w16(static_cast<uint32_t>((92 - 38 + memberBytes) / 2)) + std::string(54, '\0');
}

// Linkages.
inline std::string userLinkage(uint16_t id, const std::string &data) {
    std::string out = w16(0x1007) + w16(id) + data;
    out.resize(16, '\0');
    return out;
}
inline std::string databaseLinkage(uint16_t id, int16_t catalog, int32_t mslink) {
    return userLinkage(id, w16(0) + w16(static_cast<uint16_t>(catalog)) + le32(static_cast<uint32_t>(mslink)));
}
inline std::string dmrs(uint16_t entity, uint32_t mslink) {
    return w16(0) + w16(entity) + w16(mslink & 0xFFFF) + std::string{static_cast<char>((mslink >> 16) & 0xFF), 0};
}

struct Element {
    int type = 0;
    std::string body;       // bytes from 36 on (from 28 when display is false)
    std::string linkages;   // behind the body; sets the attribute index and flag
    int level = 0;
    bool complex = false;
    bool deleted = false;
    uint16_t symbology = 0;  // bits 0-2 style, 3-7 weight, 8-15 colour
    bool display = true;     // graphic elements carry the display header
    bool hole = false;       // the hole flag of a closed element

    Element &lvl(int l) {
        level = l;
        return *this;
    }
    Element &cx(bool c = true) {
        complex = c;
        return *this;
    }
    Element &del(bool d = true) {
        deleted = d;
        return *this;
    }
    Element &sym(int colour, int weight, int style) {
        symbology = static_cast<uint16_t>(colour << 8 | weight << 3 | style);
        return *this;
    }
    Element &holeFlag(bool h = true) {
        hole = h;
        return *this;
    }
    Element &link(const std::string &l) {
        linkages += l;
        return *this;
    }

    std::string bytes() const {
        std::string b = std::string(24, '\0');
        if (display) {
            std::string data = body;
            if (data.size() % 2) data += '\0';
            const bool attrs = !linkages.empty();
            b += w16(0) + w16(attrs ? static_cast<uint32_t>((4 + data.size()) / 2) : 0) +
                 w16((attrs ? 0x800u : 0u) | (hole ? 0x8000u : 0u)) + w16(symbology) + data + linkages;
        } else {
            b += body;
        }
        if (b.size() % 2) b += '\0';
        const uint32_t word0 = static_cast<uint32_t>(level & 0x3F) | (complex ? 0x80u : 0u) |
                               static_cast<uint32_t>(type & 0x7F) << 8 | (deleted ? 0x8000u : 0u);
        return w16(word0) + w16(static_cast<uint32_t>(b.size() / 2)) + b;
    }
};

// The design-file header (type 9, 1536 bytes).
inline std::string designHeader(int32_t subunits, int32_t units, bool is3d = false, double ox = 0, double oy = 0,
                                 double oz = 0) {
    std::string b(1536, '\0');
    const std::string head = w16(0x0908) + w16((1536 - 4) / 2);
    b.replace(0, head.size(), head);
    b.replace(1112, 4, i32(subunits));
    b.replace(1116, 4, i32(units));
    b[1214] = is3d ? 0x40 : 0;
    b.replace(1240, 8, vax(ox));
    b.replace(1248, 8, vax(oy));
    b.replace(1256, 8, vax(oz));
    return b;
}

inline const std::string kEndOfDesign = "\xFF\xFF";

// A design file: the header, the elements and the end mark.
inline std::string file(const std::vector<Element> &elements, const std::string &header = designHeader(0, 0)) {
    std::string out = header;
    for (const Element &e : elements) out += e.bytes();
    return out + kEndOfDesign;
}

}  // namespace dgnbuild
