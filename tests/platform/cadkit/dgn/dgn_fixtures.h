// Design files for the kit's DGN tests, written byte by byte with the shared element
// builder: the header with unit names and view flags, the colour table, cells, text
// nodes and 3D elements. GDAL's DGN driver reads them as an independent check when
// ogrinfo is installed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/formats/cadgis/dgn7_builder.h"

namespace dgnfx {

using dgnbuild::Element;
using dgnbuild::i32;
using dgnbuild::Points;
using dgnbuild::w16;

// A header with units (subunits per master, positional units per subunit), master and
// subunit names, the 3D flag, the origin in positional units and the view-on flags
// (bit i for view i + 1).
inline std::string header(int32_t sub, int32_t uor, const std::string &master = "m", bool is3d = false, double ox = 0,
                          double oy = 0, double oz = 0, unsigned views = 1) {
    std::string h = dgnbuild::designHeader(sub, uor, is3d, ox, oy, oz);
    std::string name = master;
    name.resize(2, '\0');
    h.replace(1120, 2, name);
    h.replace(1122, 2, std::string("cm", 2));
    for (int i = 0; i < 8; ++i) h.replace(46 + 118 * static_cast<size_t>(i), 2, w16((views >> i) & 1 ? 0x9C : 0x1C));
    return h;
}

inline Element element(int type, const std::string &body) {
    Element e;
    e.type = type;
    e.body = body;
    return e;
}

inline Element line(const Points &two) { return element(3, dgnbuild::points(two)); }
inline Element multi(int type, const Points &pts) { return element(type, dgnbuild::vertexList(pts)); }

// The colour table: the background, then entries 0-254 as (r, g, b).
inline Element colourTable(const std::vector<std::vector<int>> &rgb, std::vector<int> background) {
    std::string body = w16(0);
    auto put = [&](const std::vector<int> &c) {
        for (int v : c) body += static_cast<char>(v);
    };
    put(background);
    for (int i = 0; i < 255; ++i) put(i < static_cast<int>(rgb.size()) ? rgb[static_cast<size_t>(i)] : std::vector<int>{0, 0, 0});
    Element e = element(5, body);
    e.level = 1;
    return e;
}

// The words an element occupies in a file.
inline size_t words(const Element &e) { return e.bytes().size() / 2; }

// A 2D cell header named name (up to six characters of the radix-50 set) at origin,
// whose components are the given elements.
inline Element cell2d(const std::string &name, int32_t ox, int32_t oy, const std::vector<Element> &components) {
    static const std::string kRadix50 = " ABCDEFGHIJKLMNOPQRSTUVWXYZ$.?0123456789";
    std::string n = name;
    n.resize(6, ' ');
    std::string body = w16(0);  // total length, set below
    for (int i = 0; i < 2; ++i) {
        unsigned v = 0;
        for (int k = 0; k < 3; ++k) v = v * 40 + static_cast<unsigned>(kRadix50.find(n[static_cast<size_t>(3 * i + k)]));
        body += w16(v);
    }
    body += w16(0) + std::string(8, '\xFF') + std::string(16, '\0');
    body += i32(1 << 16) + i32(0) + i32(0) + i32(1 << 16);  // identity (2 x 2)
    body += i32(ox) + i32(oy);
    size_t total = (36 + body.size() - 38) / 2;
    for (const Element &c : components) total += words(c);
    body.replace(0, 2, w16(static_cast<uint32_t>(total)));
    return element(2, body);
}

// A complex chain (12) or shape (14), or a text node (7) header of count components.
inline Element complexHeader(int type, int count, size_t componentWords) {
    if (type == 7) {
        std::string body = w16(0) + w16(static_cast<uint32_t>(count)) + w16(1) + std::string(2, '\0') + w16(0) +
                           i32(0) + i32(1000) + i32(1000) + i32(0) + i32(0) + i32(0);
        body.replace(0, 2, w16(static_cast<uint32_t>((36 + body.size() - 38) / 2 + componentWords)));
        return element(7, body);
    }
    std::string body = w16(static_cast<uint32_t>(3 + componentWords)) + w16(static_cast<uint32_t>(count)) + std::string(4, '\0');
    return element(type, body);
}

// ---- GDAL ----------------------------------------------------------------------------------------

inline bool haveOgrinfo() { return std::system("ogrinfo --version > /dev/null 2>&1") == 0; }

// One feature as ogrinfo lists it: its fields and its geometry text.
struct Feature {
    std::map<std::string, std::string> fields;
    std::string geometry;
    std::string style;
};

// ogrinfo's features of a file, in file order (empty when ogrinfo fails).
inline std::vector<Feature> ogrFeatures(const std::string &path) {
    std::string cmd = "ogrinfo -ro -al -q '" + path + "' 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return {};
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    std::vector<Feature> features;
    std::istringstream in(out);
    std::string l;
    while (std::getline(in, l)) {
        if (l.rfind("OGRFeature(", 0) == 0) {
            features.emplace_back();
            continue;
        }
        if (features.empty() || l.size() < 3) continue;
        std::string t = l.substr(2);
        if (t.rfind("Style = ", 0) == 0) {
            features.back().style = t.substr(8);
        } else if (auto eq = t.find(") = "); eq != std::string::npos && t.find(" (") != std::string::npos) {
            features.back().fields[t.substr(0, t.find(" ("))] = t.substr(eq + 4);
        } else if (t.find('(') != std::string::npos) {
            features.back().geometry = t;
        }
    }
    return features;
}

}  // namespace dgnfx
