#include "formats/cadgis/common/rings.h"

#include <algorithm>
#include <cmath>

namespace {

enum class Where { Outside, Inside, Boundary };

struct RingInfo {
    Rect2d box{};
    double area2 = 0;
};

int sign(double v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

RingInfo infoOf(const CadgisRing &r) {
    RingInfo info;
    info.area2 = dCadgisRingArea2(r);
    if (r.count == 0) return info;
    info.box = Rect2d{r.points[0].x, r.points[0].y, r.points[0].x, r.points[0].y};
    for (size_t i = 1; i < r.count; ++i) {
        info.box.xmin = std::min(info.box.xmin, r.points[i].x);
        info.box.ymin = std::min(info.box.ymin, r.points[i].y);
        info.box.xmax = std::max(info.box.xmax, r.points[i].x);
        info.box.ymax = std::max(info.box.ymax, r.points[i].y);
    }
    return info;
}

bool boxInside(const Rect2d &inner, const Rect2d &outer) {
    return inner.xmin >= outer.xmin && inner.xmax <= outer.xmax && inner.ymin >= outer.ymin &&
           inner.ymax <= outer.ymax;
}

// Where p lies against the ring: even-odd crossings, with the ring's edges (the closing
// one included) as its boundary.
Where locate(const Point2d &p, const CadgisRing &r) {
    bool inside = false;
    for (size_t i = 0, j = r.count - 1; i < r.count; j = i++) {
        const Point2d &a = r.points[j];
        const Point2d &b = r.points[i];
        const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        if (cross == 0 && p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
            p.y <= std::max(a.y, b.y))
            return Where::Boundary;
        if ((a.y > p.y) != (b.y > p.y)) {
            const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (p.x < x) inside = !inside;
        }
    }
    return inside ? Where::Inside : Where::Outside;
}

// Whether inner lies inside outer: decided by its first vertex that is not on outer's
// boundary (a hole may touch its outer ring); a ring all on the other's boundary is
// not inside it.
bool contains(const CadgisRing &outer, const CadgisRing &inner) {
    for (size_t k = 0; k < inner.count; ++k) {
        const Where w = locate(inner.points[k], outer);
        if (w != Where::Boundary) return w == Where::Inside;
    }
    return false;
}

// The rings whose box holds a point, through a grid of about one cell per ring over the
// boxes of the rings that can hold others.
class BoxGrid {
public:
    BoxGrid(const std::vector<RingInfo> &infos, const std::vector<bool> &container) {
        bool any = false;
        for (size_t i = 0; i < infos.size(); ++i) {
            if (!container[i]) continue;
            const Rect2d &b = infos[i].box;
            if (!any) {
                all_ = b;
                any = true;
            }
            all_.xmin = std::min(all_.xmin, b.xmin);
            all_.ymin = std::min(all_.ymin, b.ymin);
            all_.xmax = std::max(all_.xmax, b.xmax);
            all_.ymax = std::max(all_.ymax, b.ymax);
        }
        if (!any) return;
        side_ = std::max<size_t>(1, static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(infos.size())))));
        cells_.resize(side_ * side_);
        for (size_t i = 0; i < infos.size(); ++i) {
            if (!container[i]) continue;
            const Rect2d &b = infos[i].box;
            const size_t x0 = column(b.xmin), x1 = column(b.xmax), y0 = row(b.ymin), y1 = row(b.ymax);
            for (size_t y = y0; y <= y1; ++y)
                for (size_t x = x0; x <= x1; ++x) cells_[y * side_ + x].push_back(i);
        }
    }

    // The rings registered where p lies (none outside every box).
    const std::vector<size_t> &at(const Point2d &p) const {
        static const std::vector<size_t> none;
        if (cells_.empty() || !(p.x >= all_.xmin && p.x <= all_.xmax && p.y >= all_.ymin && p.y <= all_.ymax))
            return none;
        return cells_[row(p.y) * side_ + column(p.x)];
    }

private:
    size_t cell(double v, double lo, double hi) const {
        if (!(hi > lo)) return 0;
        const double f = (v - lo) / (hi - lo) * static_cast<double>(side_);
        if (!(f > 0)) return 0;
        return std::min(side_ - 1, static_cast<size_t>(f));
    }
    size_t column(double x) const { return cell(x, all_.xmin, all_.xmax); }
    size_t row(double y) const { return cell(y, all_.ymin, all_.ymax); }

    Rect2d all_{};
    size_t side_ = 0;
    std::vector<std::vector<size_t>> cells_;
};

// The places in output order: each outer ring in the given order followed by the rings
// whose parent it is.
std::vector<CadgisRingPlace> placesOf(const std::vector<long> &parent, const std::vector<bool> &hole) {
    const size_t n = parent.size();
    std::vector<std::vector<size_t>> holesOf(n);
    for (size_t i = 0; i < n; ++i)
        if (hole[i]) holesOf[static_cast<size_t>(parent[i])].push_back(i);
    std::vector<CadgisRingPlace> places;
    places.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (hole[i]) continue;
        places.push_back({i, false, false});
        for (size_t h : holesOf[i]) places.push_back({h, false, true});
    }
    return places;
}

// Outer rings turned as the first outer ring that has an area, holes the other way.
void turnAlike(const std::vector<RingInfo> &infos, std::vector<CadgisRingPlace> &places) {
    int outerSign = 0;
    for (const CadgisRingPlace &p : places) {
        if (!p.hole && (outerSign = sign(infos[p.ring].area2)) != 0) break;
    }
    if (outerSign == 0) return;
    for (CadgisRingPlace &p : places) {
        const int s = sign(infos[p.ring].area2);
        p.reverse = s != 0 && (p.hole ? s == outerSign : s != outerSign);
    }
}

}  // namespace

double dCadgisRingArea2(const CadgisRing &ring) {
    double sum = 0;
    if (ring.count < 3) return 0;
    // About the first vertex, so that large coordinates lose no precision.
    const Point2d o = ring.points[0];
    for (size_t i = 1; i + 1 < ring.count; ++i) {
        const Point2d &a = ring.points[i];
        const Point2d &b = ring.points[i + 1];
        sum += (a.x - o.x) * (b.y - o.y) - (b.x - o.x) * (a.y - o.y);
    }
    return std::isfinite(sum) ? sum : 0;
}

namespace {

// The parent of every ring (-1 for none): the smallest ring of those that can hold
// others whose box and area allow it and that holds it. Clockwise: only clockwise
// rings hold, and only counter-clockwise rings are held.
std::vector<long> parentsOf(const std::vector<CadgisRing> &rings, const std::vector<RingInfo> &infos, bool clockwise) {
    const size_t n = rings.size();
    std::vector<long> parent(n, -1);
    std::vector<bool> container(n);
    for (size_t i = 0; i < n; ++i) container[i] = clockwise ? infos[i].area2 < 0 : infos[i].area2 != 0;
    const BoxGrid grid(infos, container);
    for (size_t i = 0; i < n; ++i) {
        if (rings[i].count == 0 || infos[i].area2 == 0 || (clockwise && infos[i].area2 < 0)) continue;
        const double size = std::fabs(infos[i].area2);
        long best = -1;
        for (size_t j : grid.at(rings[i].points[0])) {
            // A ring holds only rings smaller than itself.
            if (j == i || !(std::fabs(infos[j].area2) > size) || !boxInside(infos[i].box, infos[j].box)) continue;
            if (best >= 0 && std::fabs(infos[j].area2) >= std::fabs(infos[static_cast<size_t>(best)].area2)) continue;
            if (contains(rings[j], rings[i])) best = static_cast<long>(j);
        }
        parent[i] = best;
    }
    return parent;
}

}  // namespace

std::vector<CadgisRingPlace> cadgisSortRings(const std::vector<CadgisRing> &rings, CadgisRingRule rule) {
    const size_t n = rings.size();
    std::vector<RingInfo> infos(n);
    for (size_t i = 0; i < n; ++i) infos[i] = infoOf(rings[i]);
    std::vector<long> parent(n, -1);
    std::vector<bool> hole(n, false);
    bool byTurn = rule == CadgisRingRule::Clockwise && n > 1;
    if (byTurn) {
        parent = parentsOf(rings, infos, true);
        for (size_t i = 0; i < n; ++i) {
            hole[i] = parent[i] >= 0;
            // A counter-clockwise ring in no outer ring: the turns say nothing.
            if (infos[i].area2 > 0 && !hole[i]) byTurn = false;
        }
    }
    if (n > 1 && !byTurn) {
        parent = parentsOf(rings, infos, false);
        // A ring is a hole when its depth is odd; parents are larger, so going from the
        // largest ring down finds every parent's depth first.
        std::vector<size_t> order(n);
        for (size_t i = 0; i < n; ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return std::fabs(infos[a].area2) > std::fabs(infos[b].area2);
        });
        std::vector<int> depth(n, 0);
        for (size_t i : order) {
            if (parent[i] >= 0) depth[i] = depth[static_cast<size_t>(parent[i])] + 1;
            hole[i] = depth[i] % 2 == 1;
        }
    }
    std::vector<CadgisRingPlace> places = placesOf(parent, hole);
    if (byTurn) {
        for (CadgisRingPlace &p : places) p.reverse = !p.hole && infos[p.ring].area2 > 0;
    } else {
        turnAlike(infos, places);
    }
    return places;
}

bool boCadgisRingsByHoleCounts(const std::vector<CadgisRing> &rings, const std::vector<int> &holes,
                               std::vector<CadgisRingPlace> *places) {
    const size_t n = rings.size();
    if (holes.size() != n) return false;
    std::vector<CadgisRingPlace> out;
    out.reserve(n);
    for (size_t k = 0; k < n;) {
        const int h = holes[k];
        if (h < 0 || static_cast<size_t>(h) > n - k - 1) return false;
        out.push_back({k, false, false});
        for (size_t i = 1; i <= static_cast<size_t>(h); ++i) out.push_back({k + i, false, true});
        k += 1 + static_cast<size_t>(h);
    }
    std::vector<RingInfo> infos(n);
    for (size_t i = 0; i < n; ++i) infos[i].area2 = dCadgisRingArea2(rings[i]);
    turnAlike(infos, out);
    *places = std::move(out);
    return true;
}
