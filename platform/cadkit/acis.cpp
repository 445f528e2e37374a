// The edges of ACIS geometry (REGION, 3DSOLID, BODY), from SAT text or SAB bytes.
//
// Both forms hold numbered records: a type name ("edge", "ellipse-curve"), a pointer to
// the record's attributes, from version 700 on an integer id, then the data: pointers
// to other records ("$12" in SAT, tag 0x0C in SAB), numbers, strings and flags. The kit
// reads only what the edges need: an edge points to its two vertices and its curve and
// carries a sense ("forward" or "reversed", 0 or 1 in version 1.x); a vertex points
// to its point; a point, a straight curve and an elliptical curve hold their numbers
// after their last pointer; a body may point to a transform of its geometry. The
// records are read by the kinds of the records their pointers reach, not by fixed
// places, so that the version-dependent fields in between (a shell's wire pointer after
// 1.x, a curve's pattern pointer in newer versions) do not matter.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cadkit/oddb.h"

namespace {

struct Token {
    enum Kind { kPtr, kNum, kStr, kFlag } kind = kStr;
    double num = 0;
    long long ptr = -1;
    bool flag = false;
    std::string str;
};

struct Rec {
    std::string type;
    std::vector<Token> data;  // after the attribute pointer and the id
};

// Steps over the attribute pointer and (from version 700) the id that follow a
// record's type: true when the token was one of them.
bool headerField(int &field, bool ids) {
    if (field == 1) {
        field = ids ? 2 : 3;
        return true;
    }
    if (field == 2) {
        field = 3;
        return true;
    }
    return false;
}

bool isEnd(std::string_view type) {
    return type.rfind("End-of-", 0) == 0 || type.rfind("Begin-of-ACIS-History", 0) == 0;
}

bool parseNumber(std::string_view s, double &out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

// ---- SAT ----------------------------------------------------------------------------------

bool readSat(std::string_view text, std::vector<Rec> &out) {
    // The header: a line of counts (the version first), then, after version 1.x, a line
    // of product texts and a line of units and tolerances. Version 1.x (106 in R14
    // drawings) starts its records on the second line. A product line starts with the
    // length of its first text, a record with its type or "-" and its number, so the
    // line itself tells which it is.
    size_t pos = 0;
    int version = 0;
    for (int line = 0; line < 3; ++line) {
        const size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) return false;
        std::string_view head = text.substr(pos, end - pos);
        while (!head.empty() && head.front() == ' ') head.remove_prefix(1);
        if (line == 0) std::from_chars(head.data(), head.data() + head.size(), version);
        else if (line == 1 && (head.empty() || head.front() < '0' || head.front() > '9')) break;
        pos = end + 1;
    }
    const bool ids = version >= 700;
    std::vector<Token> tokens;
    std::string type;
    int field = 0;  // 0 type, 1 attribute pointer, 2 id, 3 data
    auto endRecord = [&] {
        if (!type.empty()) out.push_back({type, std::move(tokens)});
        tokens.clear();
        type.clear();
        field = 0;
    };
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            ++pos;
            continue;
        }
        std::string word;
        if (c == '@' && pos + 1 < text.size() && text[pos + 1] >= '0' && text[pos + 1] <= '9') {
            // A counted string: "@7 unknown".
            size_t k = pos + 1;
            size_t n = 0;
            while (k < text.size() && text[k] >= '0' && text[k] <= '9' && n < 100000) n = n * 10 + static_cast<size_t>(text[k++] - '0');
            if (k < text.size()) ++k;  // the blank after the count
            word = std::string(text.substr(k, n));
            pos = k + word.size();
            if (field == 0) return false;
            tokens.push_back({Token::kStr, 0, -1, false, word});
            continue;
        }
        size_t k = pos;
        while (k < text.size() && text[k] != ' ' && text[k] != '\n' && text[k] != '\r' && text[k] != '\t') ++k;
        std::string_view w = text.substr(pos, k - pos);
        pos = k;
        if (w == "#") {
            endRecord();
            continue;
        }
        if (field == 0) {
            // Some writers number their records: "-12 edge ...".
            if (w.size() > 1 && w[0] == '-' && w.find_first_not_of("0123456789", 1) == std::string_view::npos) continue;
            if (isEnd(w)) break;
            type = std::string(w);
            field = 1;
            continue;
        }
        if (headerField(field, ids)) continue;
        Token t;
        double d = 0;
        if (w.size() > 1 && w[0] == '$') {
            t.kind = Token::kPtr;
            if (!parseNumber(w.substr(1), d)) return false;
            t.ptr = static_cast<long long>(d);
        } else if (w == "forward" || w == "reversed") {
            t.kind = Token::kFlag;
            t.flag = w == "reversed";
        } else if (parseNumber(w, d)) {
            t.kind = Token::kNum;
            t.num = d;
        } else {
            t.str = std::string(w);
        }
        tokens.push_back(std::move(t));
    }
    return !out.empty();
}

// ---- SAB ----------------------------------------------------------------------------------

class SabReader {
public:
    explicit SabReader(std::string_view d) : d_(d) {}
    bool more() const { return p_ < d_.size(); }
    bool byte(unsigned &b) {
        if (p_ >= d_.size()) return false;
        b = static_cast<unsigned char>(d_[p_++]);
        return true;
    }
    bool bytes(size_t n, std::string_view &out) {
        if (n > d_.size() - p_) return false;
        out = d_.substr(p_, n);
        p_ += n;
        return true;
    }
    bool int32(long long &v) {
        std::string_view b;
        if (!bytes(4, b)) return false;
        uint32_t u = 0;
        for (int i = 3; i >= 0; --i) u = u << 8 | static_cast<unsigned char>(b[static_cast<size_t>(i)]);
        v = static_cast<int32_t>(u);
        return true;
    }
    bool float64(double &v) {
        std::string_view b;
        if (!bytes(8, b)) return false;
        uint64_t u = 0;
        for (int i = 7; i >= 0; --i) u = u << 8 | static_cast<unsigned char>(b[static_cast<size_t>(i)]);
        std::memcpy(&v, &u, sizeof v);
        return true;
    }
    // A string behind a one-byte length.
    bool shortString(std::string_view &s) {
        unsigned n = 0;
        return byte(n) && bytes(n, s);
    }

private:
    std::string_view d_;
    size_t p_ = 0;
};

bool readSab(std::string_view data, std::vector<Rec> &out) {
    constexpr std::string_view kAcis = "ACIS BinaryFile", kAsm = "ASM BinaryFile4";
    if (data.substr(0, kAcis.size()) != kAcis && data.substr(0, kAsm.size()) != kAsm) return false;
    SabReader r(data.substr(kAcis.size()));
    long long version = 0, ignored = 0;
    if (!r.int32(version) || !r.int32(ignored) || !r.int32(ignored) || !r.int32(ignored)) return false;
    // Product, version and date texts, then units and two tolerances, each tagged.
    for (int i = 0; i < 6; ++i) {
        unsigned tag = 0;
        if (!r.byte(tag)) return false;
        std::string_view s;
        double d = 0;
        if (tag == 0x07 ? !r.shortString(s) : tag == 0x06 ? !r.float64(d) : true) return false;
    }
    const bool ids = version >= 700;
    while (r.more()) {
        Rec rec;
        std::string prefix;
        int field = 0;
        for (;;) {
            unsigned tag = 0;
            if (!r.byte(tag)) return !out.empty();
            if (tag == 0x11) break;  // end of the record
            Token t;
            std::string_view s;
            long long i = 0;
            double d = 0;
            switch (tag) {
            case 0x04: if (!r.int32(i)) return false; t.kind = Token::kNum; t.num = static_cast<double>(i); break;
            case 0x06: case 0x17: if (!r.float64(d)) return false; t.kind = Token::kNum; t.num = d; break;
            case 0x07: if (!r.shortString(s)) return false; t.str = std::string(s); break;
            case 0x0A: case 0x0B: t.kind = Token::kFlag; t.flag = tag == 0x0A; break;
            case 0x0C: if (!r.int32(i)) return false; t.kind = Token::kPtr; t.ptr = i; break;
            case 0x0E:
                if (!r.shortString(s)) return false;
                prefix += std::string(s) + "-";
                continue;
            case 0x0D:
                if (!r.shortString(s)) return false;
                if (field == 0) {
                    rec.type = prefix + std::string(s);
                    field = 1;
                    if (isEnd(rec.type)) return !out.empty();
                }
                prefix.clear();
                continue;
            case 0x12: {
                if (!r.int32(i) || i < 0 || !r.bytes(static_cast<size_t>(i), s)) return false;
                t.str = std::string(s);
                break;
            }
            case 0x13: case 0x14: {
                for (int k = 0; k < 3; ++k) {
                    if (!r.float64(d)) return false;
                    if (field >= 3) rec.data.push_back({Token::kNum, d, -1, false, {}});
                }
                continue;
            }
            case 0x15: if (!r.int32(i)) return false; t.str = "enum"; break;
            case 0x0F: case 0x10: continue;
            default: return false;
            }
            if (headerField(field, ids)) continue;
            if (field == 3) rec.data.push_back(std::move(t));
        }
        if (rec.type.empty()) return false;
        out.push_back(std::move(rec));
    }
    return !out.empty();
}

// ---- Edges --------------------------------------------------------------------------------

struct Edge {
    bool arc = false;
    bool exact = true;
    OdGePoint3d a, b;
    OdGeEllipArc3d ellipse;
};

bool kindIs(const std::vector<Rec> &recs, long long ptr, std::string_view kind, bool suffix = false) {
    if (ptr < 0 || ptr >= static_cast<long long>(recs.size())) return false;
    const std::string &t = recs[static_cast<size_t>(ptr)].type;
    if (!suffix) return t == kind;
    return t.size() >= kind.size() && t.compare(t.size() - kind.size(), kind.size(), kind) == 0;
}

// The numbers of a record after its last pointer (a pattern pointer stands before them
// in newer versions); from a literal string when it holds no numbers.
std::vector<double> numbers(const Rec &rec) {
    size_t from = 0;
    for (size_t i = 0; i < rec.data.size(); ++i)
        if (rec.data[i].kind == Token::kPtr) from = i + 1;
    std::vector<double> out;
    for (size_t i = from; i < rec.data.size(); ++i)
        if (rec.data[i].kind == Token::kNum) out.push_back(rec.data[i].num);
    if (out.empty())
        for (const Token &t : rec.data) {
            std::string_view s = t.str;
            while (!s.empty()) {
                const size_t blank = s.find(' ');
                double d = 0;
                if (parseNumber(s.substr(0, blank), d)) out.push_back(d);
                if (blank == std::string_view::npos) break;
                s.remove_prefix(blank + 1);
            }
        }
    return out;
}

struct Affine {
    double m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // rows of the linear part, then the move
    OdGePoint3d point(const OdGePoint3d &p) const {
        return {p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9], p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
                p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]};
    }
    OdGeVector3d vector(const OdGeVector3d &v) const {
        return {v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
                v.x * m[2] + v.y * m[5] + v.z * m[8]};
    }
};

bool edgesOf(const OdDbModelerGeometry &g, std::vector<Edge> &edges, int &approximated) {
    std::vector<Rec> recs;
    if (g.acis.empty() || !(g.binary ? readSab(g.acis, recs) : readSat(g.acis, recs))) return false;
    // A transform of the first body that has one.
    Affine transform;
    for (const Rec &rec : recs) {
        if (rec.type != "body") continue;
        bool found = false;
        for (const Token &t : rec.data)
            if (t.kind == Token::kPtr && kindIs(recs, t.ptr, "transform")) {
                const std::vector<double> v = numbers(recs[static_cast<size_t>(t.ptr)]);
                if (v.size() >= 12) std::copy(v.begin(), v.begin() + 12, transform.m);
                found = true;
                break;
            }
        if (found) break;
    }
    auto pointOf = [&](long long vertex, OdGePoint3d &p) {
        for (const Token &t : recs[static_cast<size_t>(vertex)].data)
            if (t.kind == Token::kPtr && kindIs(recs, t.ptr, "point")) {
                const std::vector<double> v = numbers(recs[static_cast<size_t>(t.ptr)]);
                if (v.size() < 3) return false;
                p = transform.point({v[0], v[1], v[2]});
                return true;
            }
        return false;
    };
    approximated = 0;
    for (const Rec &rec : recs) {
        if (rec.type != "edge" && rec.type != "tedge") continue;
        long long vertices[2] = {-1, -1}, curve = -1;
        bool reversed = false, senseSeen = false;
        for (const Token &t : rec.data) {
            if (t.kind == Token::kPtr) {
                if ((kindIs(recs, t.ptr, "vertex") || kindIs(recs, t.ptr, "tvertex")) && vertices[1] < 0)
                    vertices[vertices[0] < 0 ? 0 : 1] = t.ptr;
                else if (curve < 0 && kindIs(recs, t.ptr, "curve", true))
                    curve = t.ptr;
            } else if (curve >= 0 && !senseSeen) {
                // The sense follows the curve: "forward" or "reversed", in version 1.x
                // a number (0 forward, 1 reversed).
                if (t.kind == Token::kFlag) reversed = t.flag;
                else if (t.kind == Token::kNum) reversed = t.num == 1;
                senseSeen = true;
            }
        }
        if (vertices[0] < 0) continue;
        if (vertices[1] < 0) vertices[1] = vertices[0];
        Edge e;
        if (!pointOf(vertices[0], e.a) || !pointOf(vertices[1], e.b)) continue;
        const std::string type = curve >= 0 ? recs[static_cast<size_t>(curve)].type : std::string();
        if (type == "ellipse-curve") {
            const std::vector<double> v = numbers(recs[static_cast<size_t>(curve)]);
            if (v.size() < 10) continue;
            const OdGePoint3d c = transform.point({v[0], v[1], v[2]});
            const OdGeVector3d n = transform.vector({v[3], v[4], v[5]}).normal();
            const OdGeVector3d major = transform.vector({v[6], v[7], v[8]});
            const OdGeVector3d minor = n.crossProduct(major) * v[9];
            if (major.length() == 0 || minor.length() == 0) continue;
            // The parameter of a point: major cos t + minor sin t.
            auto param = [&](const OdGePoint3d &p) {
                const OdGeVector3d d = p - c;
                return std::atan2(d.dotProduct(minor) / (minor.length() * minor.length()),
                                  d.dotProduct(major) / (major.length() * major.length()));
            };
            double from = param(reversed ? e.b : e.a), to = param(reversed ? e.a : e.b);
            if (vertices[0] == vertices[1] || e.a.distanceTo(e.b) <= 1e-12 * (1 + major.length())) {
                to = from + kOd2Pi;
            } else {
                while (to <= from) to += kOd2Pi;
            }
            e.arc = true;
            e.ellipse.center = c;
            e.ellipse.majorAxis = major;
            e.ellipse.minorAxis = minor;
            e.ellipse.startAng = from;
            e.ellipse.endAng = to;
        } else if (type != "straight-curve") {
            e.exact = false;
            ++approximated;
        }
        edges.push_back(e);
    }
    return true;
}

}  // namespace

std::string OdDbModelerGeometry::notDrawnKind() const {
    std::vector<Edge> edges;
    int approximated = 0;
    if (edgesOf(*this, edges, approximated) && !edges.empty()) return std::string();
    return dxfName().empty() ? std::string(isA()->name()) : dxfName();
}

int OdDbModelerGeometry::approximatedEdges() const {
    std::vector<Edge> edges;
    int approximated = 0;
    return edgesOf(*this, edges, approximated) ? approximated : 0;
}

bool OdDbModelerGeometry::worldDraw(OdGiWorldDraw *wd) const {
    std::vector<Edge> edges;
    int approximated = 0;
    if (!edgesOf(*this, edges, approximated)) return true;
    for (const Edge &e : edges) {
        if (e.arc) {
            wd->geometry().ellipArc(e.ellipse);
        } else {
            const OdGePoint3d pts[2] = {e.a, e.b};
            wd->geometry().polyline(2, pts);
        }
    }
    return true;
}
