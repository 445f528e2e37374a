// Line-neighbour search: along the boundary of a polygon (or any line), find the
// stretches that coincide with lines already present, the direction each runs in, and
// the stretches that no line covers.
//
// A neighbour set holds a private copy of the start line (closed, with its closing
// double point, when it is a polygon) and the candidate lines near it: lines of the
// collection that lie wholly inside the start line's extent grown by 1.0 and are at
// least 0.03 long. Points coincide when the host calls them one common point
// (boViIsCommonPoint); its hit radius is the host's setting.
//
// Use:
//   LineNeighbours* set = pLineNeighboursCreate(polygon, lines, 0);
//   LiLine* b = pLineNeighboursStartLine(set);
//   for (LiElm* e = LiElmGetFirst(b); e != nullptr;) {
//       LiElm* end; LiLine* next; int dir;
//       if (!iLineNeighboursNext(set, b, e, &end, &next, &dir)) break;
//       ... next == null: e .. end is uncovered; else next covers it in direction dir
//       e = end (stepping over a type-97 element to the next part)
//   }
//   vLineNeighboursFree(set);
#pragma once

#include "platform/hv2gr/hv2gr.h"

struct LineNeighbours {
    LiLines* lines;        // private collection owning every copy below
    LiLine* startCopy;     // copy of the start line (closed + double point for polygons)
    void* reserved;        // 0
    int userValue;         // the caller's value, kept
    int count;             // number of candidates
    int capacity;          // allocated entries of both arrays (grows by 10)
    LiLine** candidates;   // the candidate lines (not owned)
    LiLine** closedCopies; // per candidate: private closed copy with its double point
                           // for a polygon, null otherwise
};

// A new set for line with candidates taken from lines (in collection order; line itself
// is never a candidate). Null when line is null or memory runs out.
LineNeighbours* pLineNeighboursCreate(const LiLine* line, const LiLines* lines,
                                      int userValue);
// The same over the caller's candidate lines (in their order) instead of a whole
// collection, with the same choice among them: a caller that keeps its lines indexed
// by place hands over those near line, so that a set costs no walk over every line.
LineNeighbours* pLineNeighboursCreateFrom(const LiLine* line, LiLine* const* candidates,
                                          int count, int userValue);

// The start copy, whose elements iLineNeighboursNext takes; null for a null set.
LiLine* pLineNeighboursStartLine(const LineNeighbours* set);

// The next stretch of line from elem on: 1 with endElem, and nextLine the candidate
// that covers elem .. endElem (direction 1 along line, -1 against it) or null with
// direction 1 for an uncovered stretch. 0 when nothing is left (or elem is not an
// element of line): endElem and nextLine null, direction 1.
int iLineNeighboursNext(const LineNeighbours* set, const LiLine* line, const LiElm* elem,
                        LiElm** endElem, LiLine** nextLine, int* direction);

// 1 when the connection that starts at elemA of lineA continues the one of elemB of
// lineB in the sense dir (1 same way, -1 opposite).
int boLineElemsContinue(const LiLine* lineA, const LiElm* elemA, const LiLine* lineB,
                        const LiElm* elemB, int dir);

// 1 when |a - b| is below the host's common-point hit radius.
int boLineNearEqual(double a, double b);

// Deletes the private collection with all copies, both arrays and the set (null
// allowed).
void vLineNeighboursFree(LineNeighbours* set);
