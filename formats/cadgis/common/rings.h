// The rings of one polygon object sorted into outer rings and their holes, as the
// writers of polygons take them: the first ring is an outer ring, every outer ring is
// followed by its holes, outer rings turn one way and holes the other.
//
// Files say which ring is a hole in different ways. MapInfo gives a ring's direction no
// meaning: a ring inside an odd number of others is a hole (an island in a hole is an
// outer ring again). A Shape file makes clockwise rings outer rings and a
// counter-clockwise ring a hole of the smallest clockwise ring around it; where a
// counter-clockwise ring lies in none, the object was written turning the other way
// (or ignoring the turn) and containment decides as for MapInfo. A MapInfo native table
// says with each outer ring how many holes follow it.
//
// Containment is decided by a vertex of the inner ring (the first one that does not lie
// on the other ring's boundary) and, for the candidates, by the rings' bounding boxes
// and areas: a grid over the object finds the rings whose box holds that vertex, so an
// object of many rings is not sorted by comparing every ring with every other.
#pragma once

#include <cstddef>
#include <vector>

#include "base/geom/types.h"

// One ring: its vertices (a closing vertex equal to the first may be there or not).
struct CadgisRing {
    const Point2d *points = nullptr;
    size_t count = 0;
};

// Where a ring goes: the ring (index into the rings given), whether its vertices are
// to be taken in reverse, and whether it is a hole of the outer ring before it.
struct CadgisRingPlace {
    size_t ring = 0;
    bool reverse = false;
    bool hole = false;
};

enum class CadgisRingRule {
    Nesting,    // MapInfo: a ring inside an odd number of rings is a hole
    Clockwise,  // Shape: clockwise rings are outer rings, the others their holes (see above)
};

// Every ring once: each outer ring (in the order the rings are given) followed by its
// holes (in the order given). Under Nesting, outer rings keep the turn of the first
// outer ring that has an area and holes take the other; under Clockwise, outer rings
// turn clockwise and holes counter-clockwise. Rings without an area are outer rings
// and are not turned.
std::vector<CadgisRingPlace> cadgisSortRings(const std::vector<CadgisRing> &rings, CadgisRingRule rule);

// The same from a hole count per ring: ring k with holes[k] = h is an outer ring
// followed by its h holes, then the next outer ring. False (places untouched) when the
// counts do not cover the rings exactly, one outer ring after another.
bool boCadgisRingsByHoleCounts(const std::vector<CadgisRing> &rings, const std::vector<int> &holes,
                               std::vector<CadgisRingPlace> *places);

// Twice the signed area of a ring (positive counter-clockwise), whether or not its
// closing vertex is there.
double dCadgisRingArea2(const CadgisRing &ring);
