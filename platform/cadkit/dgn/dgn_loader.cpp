// The kit's decoder of DGN version 7 design files (the published ISFF layout).
//
// An element starts with two words: level (bits 0-5), complex (bit 7), type (bits 8-14),
// deleted (bit 15); then the words to follow. Graphic elements carry the range, the
// graphics group (byte 28), the attribute index (30), the properties (32) and the
// symbology (34: style bits 0-2, weight 3-7, colour 8-15); their data starts at 36.
// 32-bit integers are stored high word first, doubles as VAX D_floating.
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/cadkit/oddg.h"

namespace {

constexpr size_t kHeaderSize = 1536;

[[noreturn]] void refuse(const std::string &name, const std::string &what) {
    throw OdError(eDgnNotSupported, OdString::fromUtf8(name + ": " + what));
}

[[noreturn]] void malformed(const std::string &name, size_t offset, const std::string &what) {
    throw OdError(eInvalidInput, OdString::fromUtf8(name + ": malformed design file: the element at offset " +
                                                    std::to_string(offset) + " " + what));
}

// An element whose own data is broken while its size, and so the elements after it, can
// be trusted: it is left out with its components, the file goes on.
struct BrokenElement {
    std::string what;  // "the element at offset 42388 counts 4095 vertices but holds 15"
};

[[noreturn]] void broken(size_t offset, const std::string &what) {
    throw BrokenElement{"the element at offset " + std::to_string(offset) + " " + what};
}

class Decoder {
public:
    Decoder(std::string_view data, std::string name) : d_(data), name_(std::move(name)) {}

    OdDgDatabasePtr run();

private:
    struct Raw {
        size_t offset = 0, size = 0;
        int type = 0, level = 0;
        bool complex = false, deleted = false;
    };

    uint16_t w(size_t at) const { return static_cast<uint16_t>(u8(at) | u8(at + 1) << 8); }
    uint8_t u8(size_t at) const { return static_cast<uint8_t>(d_[at]); }
    int32_t i32(size_t at) const { return static_cast<int32_t>(static_cast<uint32_t>(w(at)) << 16 | w(at + 2)); }
    double vax(size_t at) const;

    // The element at offset; false at the end mark or the end of the data.
    bool head(size_t offset, Raw &e) const;
    // Checks that the element holds n bytes from its start.
    void need(const Raw &e, size_t n, const char *what) const {
        if (e.size < n) broken(e.offset, "is shorter than its " + std::string(what) + " (" + std::to_string(n) + " bytes)");
    }
    OdGePoint3d point(size_t at) const;
    size_t pointSize() const { return is3d_ ? 12 : 8; }
    double scale(double uor) const { return uor / db_->uorPerMaster; }

    // Reads the element at offset (and its components); the element or null when it is
    // passed over. next is the offset after it.
    OdDgGraphicsElementPtr element(size_t offset, size_t &next);
    void common(const Raw &e, OdDgGraphicsElement &g) const;
    void vertices(const Raw &e, std::vector<OdGePoint3d> &out) const;
    OdDgGraphicsElementPtr conic(const Raw &e, bool arc) const;
    OdDgGraphicsElementPtr text(const Raw &e) const;
    void components(const Raw &e, size_t count, OdDgComplexElement &c, size_t &next);
    // Where the element and its components end, as far as their headers tell; for an
    // element that is left out whole.
    size_t extent(const Raw &e) const;
    void header();

    std::string_view d_;
    std::string name_;
    OdDgDatabasePtr db_;
    bool is3d_ = false;
    uint32_t number_ = 0;
    int depth_ = 0;
};

double Decoder::vax(size_t at) const {
    uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = bits << 16 | w(at + 2 * static_cast<size_t>(i));
    const uint64_t sign = bits & (uint64_t{1} << 63);
    const uint64_t exponent = (bits >> 55) & 0xFF;
    if (exponent == 0) return 0;
    const uint64_t ieee = sign | (exponent + 894) << 52 | ((bits & ((uint64_t{1} << 55) - 1)) >> 3);
    double v;
    std::memcpy(&v, &ieee, sizeof v);
    return v;
}

bool Decoder::head(size_t offset, Raw &e) const {
    if (offset >= d_.size()) return false;
    if (offset + 2 <= d_.size() && w(offset) == 0xFFFF) return false;
    if (offset + 4 > d_.size()) malformed(name_, offset, "runs past the end of the file");
    const uint16_t w0 = w(offset);
    e.offset = offset;
    e.level = w0 & 0x3F;
    e.complex = (w0 & 0x80) != 0;
    e.type = (w0 >> 8) & 0x7F;
    e.deleted = (w0 & 0x8000) != 0;
    e.size = 4 + 2 * static_cast<size_t>(w(offset + 2));
    if (offset + e.size > d_.size())
        malformed(name_, offset, "(type " + std::to_string(e.type) + ", " + std::to_string(e.size) +
                                     " bytes) runs past the end of the file");
    return true;
}

OdGePoint3d Decoder::point(size_t at) const {
    OdGePoint3d p{scale(i32(at) - db_->globalOrigin.x), scale(i32(at + 4) - db_->globalOrigin.y), 0};
    if (is3d_) p.z = scale(i32(at + 8) - db_->globalOrigin.z);
    return p;
}

void Decoder::common(const Raw &e, OdDgGraphicsElement &g) const {
    g.setLevelEntryId(static_cast<uint32_t>(e.level));
    g.setGraphicsGroupEntryId(w(e.offset + 28));
    const uint16_t sym = w(e.offset + 34);
    g.setLineStyleEntryId(sym & 0x7);
    g.setLineWeight((sym >> 3) & 0x1F);
    g.setColorIndex(sym >> 8);
    g.setHole((w(e.offset + 32) & 0x8000) != 0);
    g.setElementNumber(number_);
    g.setFileOffset(static_cast<int64_t>(e.offset));
    g.set3d(is3d_);
    g.setDatabase(db_.get());
}

void Decoder::vertices(const Raw &e, std::vector<OdGePoint3d> &out) const {
    need(e, 38, "vertex count");
    const size_t n = w(e.offset + 36);
    if (38 + n * pointSize() > e.size)
        broken(e.offset, "counts " + std::to_string(n) + " vertices but holds " + std::to_string((e.size - 38) / pointSize()));
    for (size_t i = 0; i < n; ++i) out.push_back(point(e.offset + 38 + i * pointSize()));
}

namespace {
double degrees(int32_t v) { return v / 360000.0 * kOdPi / 180.0; }

// The plane of a quaternion (w, x, y, z as stored): its x and y axes and normal. They
// are the first two rows of the quaternion's rotation matrix, as writers store a turn (a
// text turned by a counter-clockwise has w = cos(-a/2), z = sin(-a/2)).
void quaternionAxes(const int32_t q[4], OdGeVector3d &x, OdGeVector3d &y, OdGeVector3d &n) {
    double a = q[0], b = q[1], c = q[2], d = q[3];
    double len = std::sqrt(a * a + b * b + c * c + d * d);
    if (!(len > 0)) {
        x = {1, 0, 0}, y = {0, 1, 0}, n = {0, 0, 1};
        return;
    }
    a /= len, b /= len, c /= len, d /= len;
    x = {1 - 2 * (c * c + d * d), 2 * (b * c - a * d), 2 * (b * d + a * c)};
    y = {2 * (b * c + a * d), 1 - 2 * (b * b + d * d), 2 * (c * d - a * b)};
    n = x.crossProduct(y).normal();
}
}  // namespace

OdDgGraphicsElementPtr Decoder::conic(const Raw &e, bool arc) const {
    OdSmartPtr<OdDgConic> c(arc ? static_cast<OdDgConic *>(new OdRxObjectImpl<OdDgArc>())
                                : static_cast<OdDgConic *>(new OdRxObjectImpl<OdDgEllipse>()));
    size_t at = e.offset + 36;
    if (arc) {
        need(e, is3d_ ? 100 : 80, "arc fields");
        c->startAngle = degrees(i32(at));
        const uint32_t sweep = static_cast<uint32_t>(i32(at + 4));
        double s = degrees(static_cast<int32_t>(sweep & 0x7FFFFFFF));
        if (s == 0) s = kOd2Pi;
        c->sweepAngle = (sweep & 0x80000000u) ? -s : s;
        at += 8;
    } else {
        need(e, is3d_ ? 92 : 72, "ellipse fields");
    }
    c->primaryAxis = scale(vax(at));
    c->secondaryAxis = scale(vax(at + 8));
    at += 16;
    if (is3d_) {
        int32_t q[4];
        for (int i = 0; i < 4; ++i) q[i] = i32(at + 4 * static_cast<size_t>(i));
        quaternionAxes(q, c->xAxis, c->yAxis, c->normal);
        at += 16;
    } else {
        double r = degrees(i32(at));
        c->xAxis = {std::cos(r), std::sin(r), 0};
        c->yAxis = {-std::sin(r), std::cos(r), 0};
        at += 4;
    }
    c->center = {scale(vax(at) - db_->globalOrigin.x), scale(vax(at + 8) - db_->globalOrigin.y), 0};
    if (is3d_) c->center.z = scale(vax(at + 16) - db_->globalOrigin.z);
    common(e, *c);
    return OdDgGraphicsElementPtr(c.get());
}

OdDgGraphicsElementPtr Decoder::text(const Raw &e) const {
    const size_t fields = is3d_ ? 76 : 60;
    need(e, fields, "text fields");
    OdSmartPtr<OdDgText> t(new OdRxObjectImpl<OdDgText>());
    const size_t b = e.offset;
    t->font = u8(b + 36);
    t->justification = u8(b + 37);
    t->length = scale(i32(b + 38)) * 6 / 1000;
    t->height = scale(i32(b + 42)) * 6 / 1000;
    size_t at = b + 46;
    if (is3d_) {
        int32_t q[4];
        for (int i = 0; i < 4; ++i) q[i] = i32(at + 4 * static_cast<size_t>(i));
        OdGeVector3d y;
        quaternionAxes(q, t->direction, y, t->normal);
        at += 16;
    } else {
        double r = degrees(i32(at));
        t->direction = {std::cos(r), std::sin(r), 0};
        at += 4;
    }
    t->origin = point(at);
    const size_t count = u8(fields - 2 + b);
    if (fields + count > e.size)
        broken(e.offset, "counts " + std::to_string(count) + " text bytes but holds " + std::to_string(e.size - fields));
    const size_t start = b + fields;
    std::wstring s;
    if (count >= 2 && u8(start) == 0xFF && u8(start + 1) == 0xFD) {
        // 16-bit text: little-endian character words after the mark.
        for (size_t i = 2; i + 1 < count; i += 2) s.push_back(static_cast<wchar_t>(w(start + i)));
        t->text = OdString(s);
    } else {
        t->text = OdString::fromAnsi(std::string(d_.substr(start, count)));
    }
    common(e, *t);
    return OdDgGraphicsElementPtr(t.get());
}

void Decoder::components(const Raw &e, size_t count, OdDgComplexElement &c, size_t &next) {
    size_t at = e.offset + e.size;
    for (size_t i = 0; i < count; ++i) {
        Raw r;
        if (!head(at, r))
            malformed(name_, e.offset, "counts " + std::to_string(count) + " components but " + std::to_string(i) + " follow");
        if (auto part = element(at, at)) c.add(part);
    }
    next = at;
}

size_t Decoder::extent(const Raw &e) const {
    size_t at = e.offset + e.size;
    Raw c;
    auto take = [&](auto belongs) {
        while (at < d_.size() && head(at, c) && c.complex && belongs(c)) at += c.size;
    };
    if ((e.type == 7 || e.type == 12 || e.type == 14) && e.size >= 40) {
        // Its components, as many as it counts.
        size_t count = w(e.offset + 38);
        take([&](const Raw &) { return count-- > 0; });
    } else if (e.type == 2 && e.size >= 38) {
        // The complex elements that start within the cell's length.
        const size_t end = e.offset + 38 + 2 * static_cast<size_t>(w(e.offset + 36));
        take([&](const Raw &r) { return r.offset < end; });
    } else if (e.type == 27) {
        take([](const Raw &r) { return r.type == 21 || r.type == 26 || r.type == 28; });
    }
    return at;
}

OdDgGraphicsElementPtr Decoder::element(size_t offset, size_t &next) {
    Raw e;
    head(offset, e);
    next = offset + e.size;
    ++number_;
    if (++depth_ > 64) broken(offset, "nests deeper than 64 levels");
    struct Leave {
        int &d;
        ~Leave() { --d; }
    } leave{depth_};

    const bool graphic = e.type == 2 || e.type == 3 || e.type == 4 || e.type == 6 || e.type == 7 || e.type == 11 ||
                         e.type == 12 || e.type == 14 || e.type == 15 || e.type == 16 || e.type == 17 || e.type == 21 ||
                         e.type == 22 || e.type == 27 || e.type == 33;
    if (e.type == 5 && e.level == 1 && !e.deleted) {
        // The colour table: the screen flag, then the background and entries 0-254.
        need(e, 38 + 768, "colour table");
        uint32_t colors[256];
        const size_t b = offset + 38;
        auto rgb = [&](size_t at) { return uint32_t{u8(at)} | uint32_t{u8(at + 1)} << 8 | uint32_t{u8(at + 2)} << 16; };
        colors[255] = rgb(b);
        for (size_t i = 0; i < 255; ++i) colors[i] = rgb(b + 3 + 3 * i);
        db_->setColorTable(colors);
        db_->activeModel()->setBackground(colors[255]);
        return {};
    }
    if (!graphic) {
        // Graphic kinds this decoder does not read; their components are complex.
        const bool notRead = e.type == 18 || e.type == 19 || e.type == 23 || e.type == 24 || e.type == 25 ||
                             e.type == 35 || e.type == 36;
        if (notRead && !e.deleted && !e.complex) ++db_->elementsNotRead;
        return {};
    }
    const bool header = e.type == 2 || e.type == 7 || e.type == 12 || e.type == 14 || e.type == 27;
    if (e.deleted && !header) return {};
    need(e, 36, "display header");
    const uint32_t number = number_;
    OdDgGraphicsElementPtr result;
    switch (e.type) {
    case 3: {
        need(e, 36 + 2 * pointSize(), "end points");
        OdSmartPtr<OdDgLine> l(new OdRxObjectImpl<OdDgLine>());
        l->vertices = {point(offset + 36), point(offset + 36 + pointSize())};
        result = OdDgGraphicsElementPtr(l.get());
        break;
    }
    case 4:
    case 6:
    case 11:
    case 22: {
        OdSmartPtr<OdDgMultiVertex> m;
        if (e.type == 4) m = OdSmartPtr<OdDgMultiVertex>(new OdRxObjectImpl<OdDgLineString>());
        if (e.type == 6) m = OdSmartPtr<OdDgMultiVertex>(new OdRxObjectImpl<OdDgShape>());
        if (e.type == 11) m = OdSmartPtr<OdDgMultiVertex>(new OdRxObjectImpl<OdDgCurve>());
        if (e.type == 22)
            m = is3d_ ? OdSmartPtr<OdDgMultiVertex>(new OdRxObjectImpl<OdDgPointString3d>())
                      : OdSmartPtr<OdDgMultiVertex>(new OdRxObjectImpl<OdDgPointString2d>());
        vertices(e, m->vertices);
        result = OdDgGraphicsElementPtr(m.get());
        break;
    }
    case 15:
    case 16: result = conic(e, e.type == 16); break;
    case 17: result = text(e); break;
    case 7:
    case 12:
    case 14: {
        need(e, 40, "component count");
        OdSmartPtr<OdDgComplexElement> c;
        if (e.type == 7) {
            OdSmartPtr<OdDgTextNode> node(new OdRxObjectImpl<OdDgTextNode>());
            c = OdSmartPtr<OdDgComplexElement>(node.get());
        } else if (e.type == 12) {
            c = OdSmartPtr<OdDgComplexElement>(new OdRxObjectImpl<OdDgComplexString>());
        } else {
            c = OdSmartPtr<OdDgComplexElement>(new OdRxObjectImpl<OdDgComplexShape>());
        }
        components(e, w(offset + 38), *c, next);
        result = OdDgGraphicsElementPtr(c.get());
        break;
    }
    case 2: {
        // The cell's total length counts the words after offset 38.
        need(e, is3d_ ? 124 : 92, "cell fields");
        const size_t end = offset + 38 + 2 * static_cast<size_t>(w(offset + 36));
        if (end < offset + e.size) broken(offset, "is a cell whose length ends inside its header");
        if (end > d_.size()) malformed(name_, offset, "is a cell that counts more than follows");
        OdSmartPtr<OdDgComplexElement> c;
        OdString name;
        static const char kRadix50[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ$.?0123456789";
        std::string n;
        for (size_t i = 0; i < 2; ++i) {
            unsigned v = w(offset + 38 + 2 * i);
            char three[3];
            for (int k = 2; k >= 0; --k) three[k] = kRadix50[v % 40], v /= 40;
            n.append(three, 3);
        }
        while (!n.empty() && n.back() == ' ') n.pop_back();
        OdGePoint3d origin = is3d_ ? point(offset + 112) : point(offset + 84);
        if (is3d_) {
            OdSmartPtr<OdDgCellHeader3d> cell(new OdRxObjectImpl<OdDgCellHeader3d>());
            cell->name = OdString::fromAnsi(n), cell->origin = origin;
            c = OdSmartPtr<OdDgComplexElement>(cell.get());
        } else {
            OdSmartPtr<OdDgCellHeader2d> cell(new OdRxObjectImpl<OdDgCellHeader2d>());
            cell->name = OdString::fromAnsi(n), cell->origin = origin;
            c = OdSmartPtr<OdDgComplexElement>(cell.get());
        }
        // Its components are the complex elements that start within that length; the
        // last may run past it (some writers count a 2D header of 3D size short).
        size_t at = next;
        while (at < end) {
            Raw r;
            if (!head(at, r)) malformed(name_, offset, "is a cell that counts more than follows");
            if (!r.complex) break;
            if (auto part = element(at, at)) c->add(part);
        }
        next = at;
        result = OdDgGraphicsElementPtr(c.get());
        break;
    }
    case 27: {
        // B-spline curve header: order and flags (40), pole and knot counts (42, 44); its
        // pole, knot and weight elements follow.
        need(e, 46, "B-spline fields");
        OdSmartPtr<OdDgBSplineCurve> s(new OdRxObjectImpl<OdDgBSplineCurve>());
        const int order = (u8(offset + 40) & 0x0F) + 2;
        const bool rational = (u8(offset + 40) & 0x20) != 0;
        const size_t poles = w(offset + 42), knots = w(offset + 44);
        std::vector<OdGePoint3d> pts;
        std::vector<double> inner, weights;
        size_t at = next;
        Raw r;
        while (head(at, r) && r.complex && (r.type == 21 || r.type == 26 || r.type == 28)) {
            need(r, 36, "display header");
            ++number_;
            if (r.type == 21) {
                vertices(r, pts);
            } else {
                const size_t n = r.type == 26 ? knots : poles;
                if (36 + 4 * n > r.size) broken(r.offset, "counts " + std::to_string(n) + " values but holds fewer");
                std::vector<double> &v = r.type == 26 ? inner : weights;
                for (size_t i = 0; i < n; ++i)
                    v.push_back(static_cast<uint32_t>(i32(r.offset + 36 + 4 * i)) / 2147483647.0);
            }
            at += r.size;
        }
        next = at;
        if (pts.size() != poles)
            broken(offset, "counts " + std::to_string(poles) + " poles but " + std::to_string(pts.size()) + " follow");
        s->curve.degree = order - 1;
        s->curve.controlPoints = pts;
        // Open knots: the ends repeated order times, the stored interior ones (or uniform
        // ones) between.
        if (inner.empty() && poles > static_cast<size_t>(order))
            for (size_t i = 1; i < poles - static_cast<size_t>(order) + 1; ++i)
                inner.push_back(static_cast<double>(i) / static_cast<double>(poles - static_cast<size_t>(order) + 1));
        s->curve.knots.assign(static_cast<size_t>(order), 0.0);
        s->curve.knots.insert(s->curve.knots.end(), inner.begin(), inner.end());
        s->curve.knots.insert(s->curve.knots.end(), static_cast<size_t>(order), 1.0);
        if (rational) s->curve.weights = weights;
        result = OdDgGraphicsElementPtr(s.get());
        break;
    }
    case 33: result = OdDgGraphicsElementPtr(new OdRxObjectImpl<OdDgDimension>()); break;
    default: return {};  // a pole outside a B-spline curve
    }
    if (e.deleted) return {};
    const uint32_t after = number_;
    number_ = number;
    common(e, *result);
    number_ = after;
    return result;
}

void Decoder::header() {
    // Signatures of what is not a version 7 design file.
    auto starts = [&](std::string_view s) { return d_.substr(0, s.size()) == s; };
    if (starts(std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        refuse(name_, "a DGN version 8 file (an OLE compound file) is not read");
    if (d_.size() >= 6 && starts("AC") && std::isdigit(static_cast<unsigned char>(d_[2])) &&
        std::isdigit(static_cast<unsigned char>(d_[3])))
        refuse(name_, "a DWG drawing, not a design file");
    {
        size_t p = d_.find_first_not_of(" \t\r\n");
        if (p != std::string_view::npos && d_.substr(p, 1) == "0") {
            std::string_view rest = d_.substr(p + 1, 40);
            if (rest.find("SECTION") != std::string_view::npos) refuse(name_, "a DXF file, not a design file");
        }
        if (starts("AutoCAD Binary DXF")) refuse(name_, "a DXF file, not a design file");
    }
    if (d_.size() >= 4 && ((w(0) >> 8) & 0x7F) == 1) refuse(name_, "a cell library, not a design file");
    if (d_.size() < 4 || ((w(0) >> 8) & 0x7F) != 9 || (w(0) & 0x3F) != 8)
        refuse(name_, "not a DGN version 7 design file");
    Raw h;
    head(0, h);
    if (h.size < kHeaderSize) malformed(name_, 0, "is a design-file header of " + std::to_string(h.size) + " bytes, not 1536");

    is3d_ = (u8(1214) & 0x40) != 0;
    db_->set3d(is3d_);
    const double sub = i32(1112), uor = i32(1116);
    db_->uorPerMaster = sub > 0 && uor > 0 ? sub * uor : 1;
    std::string unit;
    for (size_t i = 1120; i < 1122; ++i)
        if (d_[i] != '\0' && d_[i] != ' ') unit.push_back(d_[i]);
    db_->setMasterUnitName(unit);
    db_->globalOrigin = {vax(1240), vax(1248), vax(1256)};

    // The eight views: bit 7 of a view's flag word is its view-on flag.
    OdDgViewGroupPtr group(new OdRxObjectImpl<OdDgViewGroup>());
    bool any = false;
    for (int i = 0; i < 8; ++i) {
        OdDgViewPtr v(new OdRxObjectImpl<OdDgView>());
        v->setIndex(i + 1);
        v->setVisibleFlag((w(46 + 118 * static_cast<size_t>(i)) & 0x80) != 0);
        any = any || v->getVisibleFlag();
        group->elements.emplace_back(v.get());
    }
    if (!any) static_cast<OdDgView *>(group->elements[0].get())->setVisibleFlag(true);
    db_->setActiveViewGroup(group);

    for (uint32_t level = 1; level <= 63; ++level) {
        OdDgLevelTableRecordPtr rec(new OdRxObjectImpl<OdDgLevelTableRecord>());
        rec->setEntryId(level);
        rec->setName(OdString::fromAnsi(std::to_string(level)));
        db_->levelTable()->add(rec);
    }
}

OdDgDatabasePtr Decoder::run() {
    db_ = OdDgDatabase::create();
    header();
    Raw h;
    head(0, h);
    // A file cut inside an element keeps the elements before it: the data ends at the
    // first element that it does not hold whole, and an element whose components reach
    // that end is the one cut.
    size_t cut = h.size;
    while (cut + 2 <= d_.size() && w(cut) != 0xFFFF && cut + 4 <= d_.size() &&
           cut + 4 + 2 * static_cast<size_t>(w(cut + 2)) <= d_.size())
        cut += 4 + 2 * static_cast<size_t>(w(cut + 2));
    const bool cutShort = cut < d_.size() && !(cut + 2 <= d_.size() && w(cut) == 0xFFFF);
    if (cutShort) d_ = d_.substr(0, cut);
    size_t at = h.size;
    Raw e;
    while (head(at, e)) {
        const size_t start = at;
        try {
            if (auto el = element(at, at)) db_->addElement(el);
        } catch (const BrokenElement &b) {
            db_->brokenElements.push_back(b.what);
            at = extent(e);
        } catch (const OdError &) {
            if (!cutShort) throw;
            cut = start;
            break;
        }
    }
    if (cutShort) db_->cutShortAt = static_cast<int64_t>(cut);
    return db_;
}

}  // namespace

OdDgDatabasePtr oddgReadBuffer(std::string_view data, const std::string &name) {
    return Decoder(data, name).run();
}

OdDgDatabasePtr oddgReadFile(const std::string &path) {
    const std::string data = odReadWholeFile(path);
    return oddgReadBuffer(data, path);
}
