// Quadri file set: opening and heads, checked random reads, vertex chains, the name and
// spatial indexes, the object sequence and the fill operations.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/geom/geom.h"
#include "base/log.h"
#include "base/num.h"
#include "base/path.h"
#include "base/str.h"
#include "core/roads.h"
#include "formats/survey/quadri/quadri.h"

namespace {

// Reads a set of four files with one base name: gdh holds object records, gdd vertices, texts and
// attribute chains, gdn the name and spatial indexes, gdi chains from cells to objects. Links and
// object numbers count 4-byte words, so they are multiplied by 4 to get a byte position.
// iQuadriFileNextObject steps through stages and leaves the current record in the reader for the
// fill calls; filling a line can queue vertex points for later calls. A fault costs one object or
// index record, an I/O error ends the sequence. Extent, targets and switches belong before the
// first step.
constexpr int kShortVertex = 20;
constexpr int kLongVertex = 32;
// Bounds the node buffer: the largest name node takes 8 + 20 * 36 + 4 = 732 bytes.
constexpr int kNodeMaxEntries = 20;
// A B-tree of 64 levels would hold more names than any file: deeper means a loop.
constexpr int kNameDepthMax = 64;
// Child link at 0, the 24-byte name at 4 and the object number at 32. The number is big-endian,
// unlike the other integers read here.
constexpr int kNameEntrySize = 36;
// Four ints: child link, north cell, east cell, and the gdn link of the word that starts the
// cell's index chain.
constexpr int kCellEntrySize = 16;
// Only two words of the record are used: the object number at 8 and the next link at 12.
constexpr int kIndexChainSize = 16;
constexpr int kGdiHead = 8;
constexpr int kGddHead = 4;
constexpr int kGdhHead = 40;
constexpr int kGdnHead = 276;
constexpr const char *kCutRecord = "the object file's word count ends inside this record; it is left out";

uint32_t be32(const unsigned char *p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// Computed in 64 bits: the largest word count, 2147483647, gives 8589934588 bytes, which an int
// cannot hold.
int64_t limitOf(const QuadriFile &f) {
    return int64_t{f.words} * 4;
}

// The open's texts for the system's reasons.
const char *openErrorText(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return "File or path not found.";
    case EACCES:
    case EISDIR:
    case EPERM:
    case EROFS:
        return "Given path is a directory, or file is read-only, but an open-for-writing "
               "operation was attempted.\n";
    case EEXIST:
        return "_O_CREAT and _O_EXCL flags were specified, but filename already exists.";
    case EINVAL:
        return "Invalid oflag, shflag, or pmode argument, or pfh or filename was a null "
               "pointer.";
    case EMFILE:
    case ENFILE:
        return "No more file descriptors available.";
    default:
        return nullptr;
    }
}

// Tries the fixed texts first, then the system's own message, then the bare number, so the reason
// is not empty for an unknown code.
std::string systemText(int err) {
    char buf[256];
    if (const char *t = openErrorText(err)) return t;
    if (S_GetSystemErrMessage(err, buf, sizeof buf)) return buf;
    return "error " + std::to_string(err);
}

// The path with its extension replaced, never cut.
std::string withExtension(const std::string &path, const char *ext) {
    // The path may name whichever member of the set: "map.gdh" with "gdd" gives "map.gdd". Without
    // an extension the new one is appended, so "map" gives "map.gdd" too.
    const char *dot = sPathExtDot(path.c_str());
    std::string out = dot ? path.substr(0, static_cast<size_t>(dot - path.c_str())) : path;
    return out + "." + ext;
}

// Opens one file read-only; the reason in why when it cannot be used. Opened without
// blocking, so that a FIFO in place of a file cannot hang the open; only regular files
// are taken.
bool openFile(QuadriFile &f, const std::string &name, std::string &why) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = name + ": " + systemText(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A directory gets its own text. If fstat itself failed, st is still zeroed, S_ISDIR is
        // false and the general EINVAL text is used.
        why = name + ": " + systemText(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        ::close(fd);
        return false;
    }
    // Set only on success, after the descriptor has passed the check, so closeFiles does not meet
    // one that was closed above.
    f.fd = fd;
    f.length = st.st_size;
    return true;
}

// Reads exactly n bytes at pos, riding over interrupted calls; false otherwise.
bool preadAll(int fd, int64_t pos, void *out, int n, int *got = nullptr) {
    // Repeats pread until n bytes are in, because a single call may return fewer. It does not move
    // the file offset. On a short result got still tells how many bytes arrived, which the block
    // cache needs for the last block of a file.
    int done = 0;
    auto *dst = static_cast<unsigned char *>(out);
    while (done < n) {
        const ssize_t r = ::pread(fd, dst + done, static_cast<size_t>(n - done), pos + done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) vPathNoteReadFailure(errno);  // the road tells it from the end
        // Zero is the end of the file and negative a failure; both end the loop with what has been
        // read so far.
        if (r <= 0) break;
        done += static_cast<int>(r);
    }
    if (got) *got = done;
    return done == n;
}

void reportCorrupt(QuadriReader *r, const char *tag) {
    if (r->errorCallback) {
        r->errorCallback(strCnvMessage("Fatal error: The Quadri %s file is corrupt.", tag).c_str());
    }
}

// A file of the set that is missing or holds no head: the user is told which.
void reportUnusable(QuadriReader *r, const std::string &why) {
    if (r->errorCallback) r->errorCallback(strCnvMessage("Quadri: %s", why.c_str()).c_str());
}

void closeFiles(QuadriReader *r) {
    for (QuadriFile *f : {&r->gdd, &r->gdi, &r->gdh, &r->gdn}) {
        // The descriptor is set to -1 afterwards, so a second call finds nothing to close.
        if (f->fd >= 0) ::close(f->fd);
        f->fd = -1;
    }
}

Point3d hostPoint(const QuadriReader *r, const QuadriVertex &v) {
    // A height at or below the limit counts as no height and is replaced by the reader's noHeight.
    // East becomes x and north y, with the origins of the gdh head added, since vertices are
    // stored relative to them.
    const double z = v.height > kQuadriHeightLimit ? v.height : r->noHeight;
    return Point3d{v.east + r->eastOrigin, v.north + r->northOrigin, z};
}

// ---- Vertices -----------------------------------------------------------------------

bool readVertex(QuadriReader *r, int32_t link, bool longForm, QuadriVertex &v) {
    // The short form is three floats and two ints, 20 bytes; the long form is three doubles and
    // two ints, 32 bytes. Nothing in the record says which it is, so the caller names the form and
    // vertexValid judges the result.
    const int size = longForm ? kLongVertex : kShortVertex;
    unsigned char b[kLongVertex];
    if (!boQuadriLinkFits(r->gdd, link, size) ||
        !boQuadriRead(r, r->gdd, int64_t{link} * 4, size, b)) {
        return false;
    }
    // Kept with the vertex because vertexValid compares it with the next link and with the last
    // link of the chain.
    v.link = link;
    if (longForm) {
        v.north = dQuadriLeF64(b);
        v.east = dQuadriLeF64(b + 8);
        v.height = dQuadriLeF64(b + 16);
        v.next = iQuadriLe32(b + 24);
        v.extra = iQuadriLe32(b + 28);
    } else {
        v.north = fQuadriLeF32(b);
        v.east = fQuadriLeF32(b + 4);
        v.height = fQuadriLeF32(b + 8);
        v.next = iQuadriLe32(b + 12);
        v.extra = iQuadriLe32(b + 16);
    }
    return true;
}

// The validity rule that tells the two forms apart; a vertex that is not a finite
// number is no vertex of that form either.
bool vertexValid(const QuadriReader *r, const QuadriVertex &v, int32_t lastLink) {
    // Works because a vertex read in the wrong form gives absurd links. In a long vertex bytes 12
    // to 15 are the high half of east: for 500000.0 they are 0x411E8480, so the short form sees a
    // next link of 1092519040, far beyond the word count of an ordinary file.
    const int32_t words = r->gdd.words;
    if (v.next == v.link) return false;
    // A zero next link is accepted only at the vertex the record names as its last, so a chain
    // that stops early is rejected.
    if (!(v.next > 0 || (v.next == 0 && v.link == lastLink))) return false;
    if (v.next >= words) return false;
    if (v.extra < 0 || v.extra >= words) return false;
    return std::isfinite(v.north) && std::isfinite(v.east) && std::isfinite(v.height);
}

bool readChainForm(QuadriReader *r, int32_t first, int32_t last, bool longForm,
                   std::vector<QuadriVertex> &out) {
    // Clears what a failed attempt in the other form left behind.
    out.clear();
    r->vertexWalk.begin();
    int32_t link = first;
    for (;;) {
        // Links that lead back to a vertex of this walk would loop forever; such a chain is
        // rejected in this form.
        if (r->vertexWalk.visit(link) == QuadriWalk::kThisWalk) return false;
        QuadriVertex v;
        // One bad vertex rejects the whole chain, because a chain is taken to be in one form
        // throughout.
        if (!readVertex(r, link, longForm, v) || !vertexValid(r, v, last)) return false;
        out.push_back(v);
        if (v.next == 0) return true;
        link = v.next;
    }
}

// The whole chain in the short form, else in the long form; false when neither reads.
bool readVertexChain(QuadriReader *r, int32_t first, int32_t last, std::vector<QuadriVertex> &out) {
    out.clear();
    // A record without a first vertex has an empty chain, which is a success and not a fault.
    if (first == 0) return true;
    // After a false result out may still hold the first vertices of the long attempt, so callers
    // must not use it then.
    return readChainForm(r, first, last, false, out) || readChainForm(r, first, last, true, out);
}

// ---- Indexes ------------------------------------------------------------------------

// The int at a gdn link (the word that holds a root or a chain link); false when the
// link does not fit.
bool readGdnWord(QuadriReader *r, int32_t link, int32_t &out) {
    unsigned char b[4];
    if (!boQuadriLinkFits(r->gdn, link, 4) || !boQuadriRead(r, r->gdn, int64_t{link} * 4, 4, b)) {
        return false;
    }
    out = iQuadriLe32(b);
    return true;
}

// Reads a tree node's head and entries; false (noted) when it is not sound.
bool readNode(QuadriReader *r, int32_t link, int entrySize, std::vector<unsigned char> &node,
              int &n, int32_t forObject, const char *what) {
    // The node is read twice: first its 8-byte head for the entry count, then the whole node at
    // the size that count gives. The callers reuse one buffer from node to node.
    unsigned char head[8];
    if (!boQuadriLinkFits(r->gdn, link, 8) || !boQuadriRead(r, r->gdn, int64_t{link} * 4, 8, head)) {
        vQuadriFault(r, forObject, std::string(what) + " node at link " + std::to_string(link) +
                                       " lies outside the name file");
        return false;
    }
    n = iQuadriLe32(head + 4);
    // Checked before the size is computed, so a damaged count can neither go negative nor ask for
    // a huge buffer.
    if (n < 0 || n > kNodeMaxEntries) {
        vQuadriFault(r, forObject, std::string(what) + " node at link " + std::to_string(link) +
                                       " claims " + std::to_string(n) + " entries");
        return false;
    }
    // Head, entries and one trailing link. A name node with 3 entries takes 8 + 3 * 36 + 4 = 120
    // bytes; with none it is 12 bytes and the trailer follows the head.
    const int size = 8 + n * entrySize + 4;
    node.resize(static_cast<size_t>(size));
    if (!boQuadriLinkFits(r->gdn, link, size) ||
        !boQuadriRead(r, r->gdn, int64_t{link} * 4, size, node.data())) {
        vQuadriFault(r, forObject, std::string(what) + " node at link " + std::to_string(link) +
                                       " does not fit the name file");
        return false;
    }
    return true;
}

// Byte order of the name index: unsigned, at most 24 bytes, a NUL ends both.
int compareName(const char *name, const unsigned char *key) {
    // Comparing as unsigned keeps bytes above 127 after the ASCII letters, as the tree has them.
    // "AB" sorts before "ABC": at index 2 the NUL is less than 'C'. The name needs a NUL only if
    // it is shorter than 24 bytes.
    for (int i = 0; i < kQuadriNameSize; ++i) {
        const unsigned char a = static_cast<unsigned char>(name[i]);
        if (a != key[i]) return a < key[i] ? -1 : 1;
        if (a == 0) return 0;
    }
    return 0;
}

// floor((c - origin) / cellSize) brought into the int range.
int32_t cellOf(double c, double origin, double cellSize) {
    // floor and not truncation, so cells below the origin get their own numbers: with origin 1000
    // and size 100, 1250 falls in cell 2 and 950 in cell -1, not 0.
    const double v = std::floor((c - origin) / cellSize);
    if (std::isnan(v)) return 0;
    // The limits are tested before the cast, because converting a double outside the int range is
    // undefined in C++.
    if (v <= INT32_MIN) return INT32_MIN;
    if (v >= INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// The head stores the limits relative to the origin, like the vertices. With the origins added
// they can be compared with the read extent, which is in host coordinates.
Rect2d modelExtent(const QuadriReader *r) {
    return Rect2d{r->minEast + r->eastOrigin, r->minNorth + r->northOrigin,
                  r->maxEast + r->eastOrigin, r->maxNorth + r->northOrigin};
}

// Indexed mode without a spatial index: every record whose vertex chain has a vertex
// in the read extent, and, when polygons are wanted, every surface that names a line
// found so: a surface's only vertex is its reference point, which it need not have.
void findByVertices(QuadriReader *r) {
    std::vector<QuadriVertex> chain;
    std::unordered_set<std::string> linesInside;  // names of the lines found
    std::vector<int32_t> surfaces;                // surfaces not found by a vertex
    const int64_t end = limitOf(r->gdh);
    int64_t pos = int64_t{kQuadriFirstObject} * 4;
    // The condition demands a whole record, so the loop may stop with a few bytes left before end;
    // these are reported below.
    for (; pos + kQuadriObjectSize <= end; pos += kQuadriObjectSize) {
        QuadriObject o;
        const auto number = static_cast<int32_t>(pos / 4);
        // The position is a valid object number by construction, so a failure here means an I/O
        // error and going on would be pointless.
        if (!boQuadriReadObject(r, number, o)) return;
        // An unreadable chain is passed over without a fault at this point. A record with no
        // vertices at all goes on with an empty chain, which matters for surfaces that have no
        // reference point.
        if (o.deleted() || !readVertexChain(r, o.firstVertex, o.lastVertex, chain)) continue;
        bool inside = false;
        for (const QuadriVertex &v : chain) {
            const Point3d p = hostPoint(r, v);
            inside = boGeoRectHasPoint(p.x, p.y, r->readExtent);
            if (inside) break;
        }
        if (inside) {
            // The name goes into the set at its full 24 bytes, padding included, so the lookup
            // below has to use a key of that form.
            r->objectNumbers.push_back(number);
            if ((o.type == kQuadriTypeLine || o.type == kQuadriTypeLine3) && o.named())
                linesInside.emplace(o.name, kQuadriNameSize);
        } else if (o.type == kQuadriTypeSurface && r->polygons) {
            // Decided in a second pass, since a surface may stand in the file before the lines
            // that bound it.
            surfaces.push_back(number);
        }
    }
    if (pos < end) vQuadriDamage(r, static_cast<int32_t>(pos / 4), kCutRecord);
    for (int32_t number : surfaces) {
        QuadriObject o;
        // On success r->refs holds the boundary references of this surface, replacing those of the
        // one before.
        if (!boQuadriReadObject(r, number, o) || !boQuadriReadBoundaryRefs(r, o, number)) continue;
        for (const QuadriRef &ref : r->refs) {
            if (linesInside.count(ref.boundary->name)) {
                r->objectNumbers.push_back(number);
                // One boundary line inside is enough, and stopping here keeps the surface from
                // being listed twice.
                break;
            }
        }
    }
}

// Indexed mode with a spatial index: the cells of the read extent lead through the
// tree to index chains of object numbers.
void findByIndex(QuadriReader *r, int32_t root) {
    // Three steps: walk the tree for the cells in range, read the gdn word of each cell to get the
    // start of its chain, then follow the chains through gdi and collect object numbers.
    const double size = r->cellSize;
    const int32_t eMin = cellOf(r->readExtent.xmin, r->eastOrigin, size);
    const int32_t eMax = cellOf(r->readExtent.xmax, r->eastOrigin, size);
    const int32_t nMin = cellOf(r->readExtent.ymin, r->northOrigin, size);
    const int32_t nMax = cellOf(r->readExtent.ymax, r->northOrigin, size);

    // An explicit stack: a deep tree cannot overflow the call stack, and a node met
    // twice (a tree whose links lead back) is walked once.
    std::vector<int32_t> found;
    std::vector<int32_t> stack{root};
    std::vector<unsigned char> node;
    r->nodeWalk.begin();
    while (!stack.empty()) {
        const int32_t link = stack.back();
        stack.pop_back();
        if (r->nodeWalk.visit(link) != QuadriWalk::kNew) {
            vQuadriFault(r, -1, "the spatial index reaches its node at link " + std::to_string(link) + " twice");
            continue;
        }
        int n = 0;
        if (!readNode(r, link, kCellEntrySize, node, n, -1, "a spatial index")) continue;
        // Low enough that the break test below does not cut off the first entry for ordinary cell
        // numbers.
        int32_t previous = -9999999;
        for (int i = 0; i < n; ++i) {
            const unsigned char *e = node.data() + 8 + i * kCellEntrySize;
            const int32_t child = iQuadriLe32(e);
            const int32_t north = iQuadriLe32(e + 4);
            const int32_t east = iQuadriLe32(e + 8);
            const int32_t value = iQuadriLe32(e + 12);
            // The entries ascend by north, and an entry's child holds the keys before it. So the
            // previous north decides: with nMax 8 and norths 3, 7, 12, 15, entry 12 is out of
            // range but its child may hold 8 and is still visited; at 15 the previous is 12 and
            // the loop ends.
            if (previous > nMax) break;
            if (north >= nMin && north <= nMax && east >= eMin && east <= eMax) found.push_back(value);
            // With north below nMin everything under this child lies below the range too, so the
            // subtree is skipped.
            if (child != 0 && north >= nMin) stack.push_back(child);
            previous = north;
        }
        const int32_t trailer = iQuadriLe32(node.data() + 8 + n * kCellEntrySize);
        // The subtree after the last entry is followed without a range test; if it lies outside,
        // its own entries are filtered when it is walked.
        if (trailer != 0) stack.push_back(trailer);
    }

    // Sorting makes the reads that follow run forward through the name file, and so through its
    // cached blocks.
    std::sort(found.begin(), found.end());
    std::vector<int32_t> chains;
    for (int32_t value : found) {
        int32_t chain = 0;
        if (!readGdnWord(r, value, chain)) {
            vQuadriFault(r, -1, "a spatial index entry names link " + std::to_string(value) +
                                    ", which lies outside the name file");
            continue;
        }
        chains.push_back(chain);
    }
    // Equal starts end up next to each other, so the comparison with the previous one below is
    // enough to skip repeats.
    std::sort(chains.begin(), chains.end());
    std::unordered_set<int32_t> taken;
    for (size_t i = 0; i < chains.size(); ++i) {
        if (chains[i] == 0 || (i > 0 && chains[i] == chains[i - 1])) continue;
        r->indexChainWalk.begin();
        for (int32_t link = chains[i]; link != 0;) {
            // The walk distinguishes a link met in this chain, which is a loop and a fault, from
            // one met in an earlier chain, which is legitimate sharing. That is why begin is
            // called per chain while older visits are remembered.
            const QuadriWalk::Seen seen = r->indexChainWalk.visit(link);
            if (seen == QuadriWalk::kThisWalk) {
                vQuadriFault(r, -1, "an index chain comes back to its record at link " + std::to_string(link));
                break;
            }
            // Chains that join an earlier one: what follows was taken already.
            if (seen == QuadriWalk::kEarlierWalk) break;
            unsigned char b[kIndexChainSize];
            if (!boQuadriLinkFits(r->gdi, link, kIndexChainSize) ||
                !boQuadriRead(r, r->gdi, int64_t{link} * 4, kIndexChainSize, b)) {
                vQuadriFault(r, -1, "an index chain link " + std::to_string(link) + " lies outside the index file");
                break;
            }
            const int32_t number = iQuadriLe32(b + 8);
            const int32_t next = iQuadriLe32(b + 12);
            // A zero number is an empty record: nothing is taken from it, but the chain goes on.
            if (number != 0) {
                if (!boQuadriIsObjectNumber(r, number)) {
                    vQuadriFault(r, -1, "the index names object " + std::to_string(number) +
                                            ", which is no object record");
                } else if (taken.insert(number).second) {
                    // An object can be listed under several cells; the set lets it in once.
                    r->objectNumbers.push_back(number);
                }
            }
            // A record that names itself as its successor ends the chain here, without the fault a
            // longer loop would get.
            if (next == link) break;
            link = next;
        }
    }
}

// The spatial index's root link; 0 when the model has none (or it cannot be read,
// noted).
int32_t spatialRoot(QuadriReader *r) {
    // The head gives the link of a word, and that word holds the root, so there are two places
    // where a zero can mean that there is no index.
    if (r->spatialRootHolder == 0) return 0;
    int32_t root = 0;
    if (!readGdnWord(r, r->spatialRootHolder, root)) {
        vQuadriFault(r, -1, "the spatial index root lies outside the name file");
        return 0;
    }
    return root;
}

// Stage 0: sequential when no extent is set or the model lies inside it; otherwise the
// sorted list of the object numbers in range. false when that list is empty.
bool chooseMode(QuadriReader *r) {
    // Runs once, on the first request for an object, so an extent set later has no effect on the
    // choice.
    r->nextPosition = int64_t{kQuadriFirstObject} * 4;
    // If the model lies wholly inside the extent, filtering could remove nothing and the plain
    // pass through the file is enough.
    if (!r->readExtentSet || boGeoRectInside(modelExtent(r), r->readExtent)) {
        r->indexed = false;
        return true;
    }
    r->indexed = true;
    const int32_t root = spatialRoot(r);
    // cellOf divides by the cell size, so zero, a negative value or NaN would make the cell range
    // meaningless.
    if (root != 0 && !(std::isfinite(r->cellSize) && r->cellSize > 0)) {
        vQuadriLog(r, "Quadri: the cell size of the spatial index is not usable; objects are found "
                      "by their vertices");
        findByVertices(r);
    } else if (root != 0) {
        findByIndex(r, root);
    } else {
        findByVertices(r);
    }
    // Brings the objects back into file order, the order of the sequential pass, whichever way
    // they were found.
    std::sort(r->objectNumbers.begin(), r->objectNumbers.end());
    r->objectCursor = 0;
    return !r->objectNumbers.empty();
}

// ---- Object sequence ----------------------------------------------------------------

void setCurrent(QuadriReader *r, const QuadriObject &o, int32_t number) {
    // The reader keeps its own copy because later steps change it: the type turns to text or point
    // for derived objects, and the attribute link can be replaced.
    r->object = o;
    r->objectNumber = number;
    r->objectFault = false;
}

// Type 1 or 7: every code-4 record of the chain makes its text the pending one.
void takePendingText(QuadriReader *r) {
    // Later records overwrite earlier ones, so of several texts in the chain the last is
    // delivered. The text is not filled now but parked in the pending fields until the point
    // itself has been delivered.
    boQuadriWalkChain(r, r->objectNumber, r->object.attrLink, [&](int32_t link, int32_t, int32_t code) {
        if (code != 4) return kQuadriContinue;
        QuadriText t;
        if (!boQuadriReadText(r, r->objectNumber, link, t)) return kQuadriStepFault;
        if (!std::isfinite(t.anchorEast) || !std::isfinite(t.anchorNorth)) {
            vQuadriFault(r, r->objectNumber, "a text anchor is not a finite number");
            return kQuadriStepFault;
        }
        r->pendingX = t.anchorEast + r->eastOrigin;
        r->pendingY = t.anchorNorth + r->northOrigin;
        r->pendingText = t.text;
        // The rotation is the direction from the anchor to the second point of the record; a
        // result that is not finite becomes 0.
        const double rotation = dGeoDirection(t.anchorEast, t.anchorNorth, t.dirEast, t.dirNorth);
        r->pendingRotation = std::isfinite(rotation) ? rotation : 0;
        // Tells the next call of the sequence to deliver this text before it takes another record.
        r->subState = 1;
        return kQuadriContinue;
    });
}

// The delivery of the current record by its type; 0 when it is not delivered.
int deliver(QuadriReader *r) {
    // A reference, so the attribute link set below lands in the reader's current object, where the
    // attribute calls will find it.
    QuadriObject &o = r->object;
    switch (o.type) {
    case kQuadriTypePoint:
    case kQuadriTypePointExtra:
        if (o.type == kQuadriTypePointExtra && o.attrLink == 0) {
            // The attributes hang on the extra link of the point's vertex.
            QuadriVertex v;
            if (boQuadriReadSingleVertex(r, o.firstVertex, o.lastVertex, v)) o.attrLink = v.extra;
        }
        // The slots are prepared only if the kind has a target; a reader without targets still
        // delivers the kind.
        if (r->points) vQuadriPrepareSelection(r, kQuadriPoint, false);
        return kQuadriPoint;
    case kQuadriTypeLine:
    case kQuadriTypeLine3:
        if (r->lines) vQuadriPrepareSelection(r, kQuadriLine, true);
        return kQuadriLine;
    case kQuadriTypeLineFree:
        if (r->lines) vQuadriPrepareSelection(r, kQuadriLine, false);
        return kQuadriLine;
    case kQuadriTypeText:
        if (r->texts) vQuadriPrepareSelection(r, kQuadriText, false);
        return kQuadriText;
    case kQuadriTypeSurface:
        if (r->polygons) vQuadriPrepareSelection(r, kQuadriPolygon, false);
        // A surface with a vertex is followed by a point object at that place, its reference
        // point.
        if (o.firstVertex != 0) r->subState = 3;
        return kQuadriPolygon;
    default:
        return 0;
    }
}

// Takes the next record of the main pass; 0 at its end.
bool nextRecord(QuadriReader *r, QuadriObject &o, int32_t &number) {
    if (r->indexed) {
        if (r->objectCursor >= r->objectNumbers.size()) return false;
        // The numbers in the list were checked when it was built, so a failed read here is an I/O
        // error and ends the pass.
        number = r->objectNumbers[r->objectCursor++];
        return boQuadriReadObject(r, number, o);
    }
    // A record cut short by the end of the object area ends the sequence; it is counted
    // as an object that could not be read.
    if (r->nextPosition + kQuadriObjectSize > limitOf(r->gdh)) {
        // Moving the position to the end reports the cut record once, even if the pass is asked
        // for another record.
        if (r->nextPosition < limitOf(r->gdh)) {
            vQuadriDamage(r, static_cast<int32_t>(r->nextPosition / 4), kCutRecord);
            r->nextPosition = limitOf(r->gdh);
        }
        return false;
    }
    number = static_cast<int32_t>(r->nextPosition / 4);
    // Advanced before the read, so the position already points at the next record whatever becomes
    // of this one.
    r->nextPosition += kQuadriObjectSize;
    return boQuadriReadObject(r, number, o);
}

int mainPass(QuadriReader *r) {
    QuadriObject o;
    int32_t number = 0;
    while (nextRecord(r, o, number)) {
        // Deleted records are passed over before they become the current object, so they cannot
        // leave a fault or a pending text behind.
        if (o.deleted()) continue;
        setCurrent(r, o, number);
        // Drops whatever the previous object left unfinished, before takePendingText or deliver
        // can set a new state.
        r->subState = 0;
        switch (o.type) {
        case kQuadriTypePoint:
        case kQuadriTypePointExtra:
            // Taken before the delivery, since a fault in the text drops the point as well.
            if (o.attrLink != 0) takePendingText(r);
            break;
        case kQuadriTypeLine:
        case kQuadriTypeLine3:
            if (!r->lines && r->polygons) {
                // Polygons only: a named line is kept for the surfaces it bounds.
                if (o.named() && pQuadriInternalLine(r, o, number) && r->readExtentSet) {
                    boQuadriDecodeChain(r, o.attrLink, r->selections[kQuadriLine - 1], true, true);
                }
                continue;
            }
            break;
        case kQuadriTypeText:
        case kQuadriTypeLineFree:
            break;
        case kQuadriTypeSurface:
            if (r->polygons && r->indexed) vQuadriMarkSurface(r, o.name, 1);
            break;
        case kQuadriTypeIsland:
            // Islands are handed over for the surfaces and not returned to the caller as objects.
            if (r->polygons) vQuadriAddIsland(r, o, number);
            continue;
        default:
            continue;
        }
        if (r->objectFault) {
            // The text or reference point that the damaged object had announced must not be
            // delivered either.
            r->subState = 0;
            continue;
        }
        const int kind = deliver(r);
        // Tested a second time because preparing the selection decodes attributes and can raise a
        // fault of its own.
        if (r->objectFault) {
            r->subState = 0;
            continue;
        }
        if (kind != 0) return kind;
    }
    return 0;
}

// Stage 2: surfaces that boundary lines named and the main pass never met.
int referencedSurfaces(QuadriReader *r) {
    while (r->polygons && !r->surfaceRefs.empty()) {
        const QuadriSurfaceRef ref = r->surfaceRefs.front();
        // The entry is removed from the index and the queue before the surface is worked on, so
        // each reference is handled once.
        r->surfaceIndex.erase(ref.name);
        r->surfaceRefs.pop_front();
        if (ref.mark != 1) continue;
        // With -1 a damaged name index counts as an index fault and is not charged to an object.
        const int32_t number = iQuadriNameLookup(r, ref.name.data(), -1);
        QuadriObject o;
        if (number == 0 || !boQuadriReadObject(r, number, o)) continue;
        if (o.type != kQuadriTypeSurface || o.deleted()) continue;
        setCurrent(r, o, number);
        r->subState = 0;
        vQuadriPrepareSelection(r, kQuadriPolygon, false);
        // A surface whose attributes are damaged is passed over and the next reference is tried.
        if (!r->objectFault) return kQuadriPolygon;
    }
    return 0;
}

}  // namespace

// ---- Helpers shared by the engine's files -------------------------------------------

int32_t iQuadriLe32(const unsigned char *p) {
    // Put together byte by byte, so the result does not depend on the byte order or alignment
    // rules of the machine. The shifts are done unsigned because shifting into the sign bit of an
    // int is a trap.
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                uint32_t{p[3]} << 24);
}

float fQuadriLeF32(const unsigned char *p) {
    const auto u = static_cast<uint32_t>(iQuadriLe32(p));
    float f;
    // Copying the bits is the defined way to view an integer as a float; a pointer cast would
    // break the aliasing rules.
    memcpy(&f, &u, sizeof f);
    return f;
}

double dQuadriLeF64(const unsigned char *p) {
    const uint64_t u = uint64_t{static_cast<uint32_t>(iQuadriLe32(p))} |
                       uint64_t{static_cast<uint32_t>(iQuadriLe32(p + 4))} << 32;
    double d;
    memcpy(&d, &u, sizeof d);
    return d;
}

bool boQuadriLinkFits(const QuadriFile &file, int32_t link, int size) {
    // Link 0 means none and is refused, so callers must treat it beforehand if it is allowed. With
    // 100 words, link 96 and size 16 end exactly at byte 400 and fit; size 20 would end at 404 and
    // does not.
    return link >= 1 && link < file.words && int64_t{link} * 4 + size <= limitOf(file);
}

// Reads through a cache in which a block has one possible slot, its index modulo the slot count.
// False has two meanings: a range outside the file leaves ioError empty and the caller notes a
// fault, while a failed read sets it.
bool boQuadriRead(QuadriReader *reader, QuadriFile &file, int64_t pos, int len, void *out) {
    // An I/O error is final: once set, reads fail at once, even those the cache could serve.
    if (!reader->ioError.empty()) return false;
    if (pos < 0 || len < 0 || pos + len > limitOf(file)) return false;
    auto *dst = static_cast<unsigned char *>(out);
    while (len > 0) {
        const int64_t index = pos / QuadriFile::kBlockSize;
        const int offset = static_cast<int>(pos % QuadriFile::kBlockSize);
        const auto slot = static_cast<size_t>(index % static_cast<int64_t>(file.cache.size()));
        QuadriFile::Block &block = file.cache[slot];
        unsigned char *bytes = file.bytes.get() + slot * QuadriFile::kBlockSize;
        // A miss overwrites the block in that slot. The size is what really arrived, which is less
        // than a full block at the end of the file.
        if (block.index != index) {
            int got = 0;
            preadAll(file.fd, index * QuadriFile::kBlockSize, bytes, QuadriFile::kBlockSize, &got);
            block.index = index;
            block.size = got;
        }
        // A range that crosses a block border is copied in pieces, one block per turn.
        const int take = std::min(len, QuadriFile::kBlockSize - offset);
        if (offset + take > block.size) {
            // The head promised these bytes and the open saw them: the file changed or
            // the system cannot read it.
            reader->ioError = strCnvMessage("Quadri: the %s file of %s cannot be read at byte %lld",
                                            file.tag, reader->path.c_str(),
                                            static_cast<long long>(pos));
            return false;
        }
        memcpy(dst, bytes + offset, static_cast<size_t>(take));
        dst += take;
        pos += take;
        len -= take;
    }
    return true;
}

void vQuadriLog(QuadriReader *reader, const std::string &text) {
    if (reader->logCallback) reader->logCallback(reader->logUser, text.c_str());
}

// Records a fault and logs it, but leaves the current object deliverable; vQuadriFault is the
// variant that also drops it. A negative number stands for an index record.
void vQuadriDamage(QuadriReader *reader, int32_t objectNumber, const std::string &what) {
    if (objectNumber < 0) {
        ++reader->indexFaults;
        vQuadriLog(reader, "Quadri: " + what);
        return;
    }
    // A set, so an object with several faults counts once although each fault is logged.
    reader->faultedObjects.insert(objectNumber);
    vQuadriLog(reader, "Quadri: object " + std::to_string(objectNumber) + ": " + what);
}

void vQuadriFault(QuadriReader *reader, int32_t objectNumber, const std::string &what) {
    vQuadriDamage(reader, objectNumber, what);
    // Only a fault of the object being delivered sets the flag. One found in another record while
    // this object is worked on is noted but does not drop it.
    if (objectNumber >= 0 && objectNumber == reader->objectNumber) reader->objectFault = true;
}

int iQuadriFaultCount(const QuadriReader *reader) {
    // One object with three faults and two damaged index records give 1 + 2 = 3.
    return static_cast<int>(reader->faultedObjects.size()) + reader->indexFaults;
}

// A number is the word offset of the record, so it must lie a whole count of records after the
// first and the record must end inside the file. The parameter has 64 bits so that an unsigned
// number from the name index cannot turn negative before the test.
bool boQuadriIsObjectNumber(const QuadriReader *reader, int64_t objectNumber) {
    return objectNumber >= kQuadriFirstObject &&
           (objectNumber - kQuadriFirstObject) % kQuadriObjectWords == 0 &&
           objectNumber * 4 + kQuadriObjectSize <= limitOf(reader->gdh);
}

bool boQuadriReadObject(QuadriReader *reader, int32_t objectNumber, QuadriObject &out) {
    unsigned char b[kQuadriObjectSize];
    if (!boQuadriIsObjectNumber(reader, objectNumber) ||
        !boQuadriRead(reader, reader->gdh, int64_t{objectNumber} * 4, kQuadriObjectSize, b)) {
        return false;
    }
    out.layer = iQuadriLe32(b);
    out.theme = iQuadriLe32(b + 4);
    // Copied as 24 raw bytes; a name that fills them has no NUL at its end.
    memcpy(out.name, b + 8, kQuadriNameSize);
    out.firstVertex = iQuadriLe32(b + 32);
    out.lastVertex = iQuadriLe32(b + 36);
    out.attrLink = iQuadriLe32(b + 40);
    out.type = b[44];
    // Two bytes, low byte first. Byte 45, between the type and the flags, is not read.
    out.flags = b[46] | b[47] << 8;
    return true;
}

bool boQuadriReadSingleVertex(QuadriReader *reader, int32_t link, int32_t lastLink, QuadriVertex &out) {
    // The same trial as for a chain, short form first, but for one vertex. If both fail, out holds
    // the values of the last attempt and must not be used.
    return (readVertex(reader, link, false, out) && vertexValid(reader, out, lastLink)) ||
           (readVertex(reader, link, true, out) && vertexValid(reader, out, lastLink));
}

void vQuadriOemToLatin1(char *text, int n) {
    if (!text) return;
    // A negative n means a NUL-terminated text, otherwise exactly n bytes are treated. Bytes
    // outside the six cases stay as they are, so the length does not change.
    for (int i = 0; n < 0 ? text[i] != '\0' : i < n; ++i) {
        switch (static_cast<unsigned char>(text[i])) {
        case 0x91: text[i] = '\xE6'; break;
        case 0x9B: text[i] = '\xF8'; break;
        case 0x86: text[i] = '\xE5'; break;
        case 0x92: text[i] = '\xC6'; break;
        case 0x9D: text[i] = '\xD8'; break;
        case 0x8F: text[i] = '\xC5'; break;
        default: break;
        }
    }
}

bool boQuadriReadText(QuadriReader *reader, int32_t objectNumber, int32_t link, QuadriText &out) {
    // Head 8 bytes; body: length at 4, anchor at 12 and 16, direction point at 20 and
    // 24 (north, east), the text from 28.
    unsigned char b[36];
    if (!boQuadriLinkFits(reader->gdd, link, 36) ||
        !boQuadriRead(reader, reader->gdd, int64_t{link} * 4, 36, b)) {
        vQuadriFault(reader, objectNumber, "a text record lies outside the data file");
        return false;
    }
    // The offsets into b are those of the body plus the 8 bytes of the head: the length at 4 is
    // found at 12 and the text begins at 36.
    const int32_t length = iQuadriLe32(b + 12);
    if (length < 0) {
        vQuadriFault(reader, objectNumber, "a text record has the length " + std::to_string(length));
        return false;
    }
    // The stored text is padded to whole words: length 5 takes 8 bytes. Computed in 64 bits
    // because adding 3 to a length near the int limit would overflow.
    const int64_t rounded = (int64_t{length} + 3) / 4 * 4;
    // Longer texts are cut to the buffer, which has one byte more for the NUL.
    const int n = static_cast<int>(std::min<int64_t>(rounded, kQuadriTextMax));
    char text[kQuadriTextMax + 1];
    if (!boQuadriRead(reader, reader->gdd, int64_t{link} * 4 + 36, n, text)) {
        vQuadriFault(reader, objectNumber, "a text of " + std::to_string(length) + " bytes does not fit the data file");
        return false;
    }
    text[n] = '\0';
    for (int i = 0; i < n; ++i) {
        // Done before the trim, so that filler bytes at the end are removed together with the
        // blanks.
        if (static_cast<unsigned char>(text[i]) == 0xFF) text[i] = ' ';
    }
    sStrTrimRightN(text, n);
    vQuadriOemToLatin1(text);
    out.text = text;
    out.anchorNorth = fQuadriLeF32(b + 20);
    out.anchorEast = fQuadriLeF32(b + 24);
    out.dirNorth = fQuadriLeF32(b + 28);
    out.dirEast = fQuadriLeF32(b + 32);
    return true;
}

// Rebuilds the geometry of a line from its vertex chain, and collects in vertexList the vertices
// that carry attributes if vertexPoints is set. False means that a chain hanging on a vertex is
// damaged; an unreadable vertex chain gives true and an empty line.
bool boQuadriBuildLine(QuadriReader *reader, LiLine *line, const QuadriObject &record,
                       int32_t objectNumber, bool vertexPoints) {
    GeometryBuilder *b = reader->builder;
    // The builder is shared by the lines of this reader, so the previous line has to be cleared
    // out first.
    vGeoBldReset(b);
    std::vector<QuadriVertex> chain;
    if (!readVertexChain(reader, record.firstVertex, record.lastVertex, chain)) {
        // The line is kept without vertices.
        vQuadriDamage(reader, objectNumber, "its vertex chain reads in neither form; the line has no vertices");
        return true;
    }
    bool someHeight = false, someWithout = false;
    for (const QuadriVertex &v : chain) {
        const Point3d p = hostPoint(reader, v);
        const bool hasHeight = v.height > kQuadriHeightLimit;
        (hasHeight ? someHeight : someWithout) = true;
        bool arcDecided = false;
        bool arcAdded = false;
        bool carriesAttrs = false;
        // The extra link of a vertex leads to a chain of its own, which mixes arc records with
        // attribute records; one walk serves both purposes.
        const bool sound = boQuadriWalkChain(reader, objectNumber, v.extra, [&](int32_t link, int32_t, int32_t code) {
            if (code == 2 || code == 3 || code == 9) {
                // The first arc record decides the segment, so the geometry is the same
                // whether vertex points are wanted or not.
                if (!arcDecided) {
                    arcDecided = true;
                    // Code 2 has a float radius and an int flag, 8 bytes; codes 3 and 9 have 24
                    // bytes with the radius as a double at 12, and no flag is taken from them.
                    const int size = code == 2 ? 8 : 24;
                    unsigned char body[24];
                    if (!boQuadriLinkFits(reader->gdd, link, 8 + size) ||
                        !boQuadriRead(reader, reader->gdd, int64_t{link} * 4 + 8, size, body)) {
                        vQuadriFault(reader, objectNumber, "an arc record does not fit the data file");
                        return kQuadriStepFault;
                    }
                    const double radius = code == 2 ? double{fQuadriLeF32(body)} : dQuadriLeF64(body + 12);
                    const int flag = code == 2 ? iQuadriLe32(body + 4) : 0;
                    // A zero radius is passed on for code 2, but for codes 3 and 9 it means no
                    // arc, and the vertex is added as a plain point below.
                    if (std::isfinite(radius) && (code == 2 || !boNumEqual(radius, 0))) {
                        if (hasHeight)
                            vGeoBldAddArc2P3d(b, p.x, p.y, p.z, radius, flag);
                        else
                            vGeoBldAddArc2P(b, p.x, p.y, radius, flag);
                        arcAdded = true;
                    }
                }
                // Once the arc is known, the rest of the chain matters only for finding out
                // whether the vertex carries attributes.
                return vertexPoints ? kQuadriContinue : kQuadriStop;
            }
            // Codes 17 and the arc codes do not count as attributes, so a vertex with nothing else
            // gets no vertex point.
            if (code != 17 && vertexPoints) carriesAttrs = true;
            return kQuadriContinue;
        });
        if (!sound) return false;
        // Also reached when an arc record was found but its radius was not usable, so the vertex
        // itself is not lost.
        if (!arcAdded) {
            if (hasHeight)
                vGeoBldAddPoint3d(b, p.x, p.y, p.z);
            else
                vGeoBldAddPoint2d(b, p.x, p.y);
        }
        if (carriesAttrs) reader->vertexList.push_back(v);
    }
    // A line of 2D vertices only, or of heights only, is emitted as the builder sees it.
    // When both meet, the builder would give the 2D vertices its common height (the
    // first vertex's): a 3D line instead keeps them without one, as their vertex points
    // say.
    if (someHeight && someWithout) {
        boGeoBldToLine3d(b, line, reader->noHeight);
    } else {
        boGeoBldToLine(b, line);
    }
    return true;
}

// Searches the name tree from the root and returns the object number. Zero means not found or a
// damaged index; damage is noted for forObject, or as an index fault if that is -1.
int32_t iQuadriNameLookup(QuadriReader *reader, const char *name, int32_t forObject) {
    if (reader->nameRootHolder == 0) return 0;
    int32_t link = 0;
    if (!readGdnWord(reader, reader->nameRootHolder, link)) {
        vQuadriFault(reader, forObject, "the name index root lies outside the name file");
        return 0;
    }
    std::vector<unsigned char> node;
    // The depth limit also ends a search in a tree whose links lead back to an upper node.
    for (int depth = 0; depth < kNameDepthMax; ++depth) {
        if (link == 0) return 0;
        int n = 0;
        if (!readNode(reader, link, kNameEntrySize, node, n, forObject, "a name index")) return 0;
        if (n == 0) return 0;
        bool left = false;
        int32_t next = 0;
        for (int i = 0; i < n && !left; ++i) {
            const unsigned char *e = node.data() + 8 + i * kNameEntrySize;
            // Entries whose name begins with a blank are not compared and do not steer the search.
            if (e[4] == ' ') continue;
            const int c = compareName(name, e + 4);
            if (c == 0) {
                const uint32_t number = be32(e + 32);
                if (!boQuadriIsObjectNumber(reader, number)) {
                    vQuadriFault(reader, forObject, "the name index gives object " + std::to_string(number) +
                                                        ", which is no object record");
                    return 0;
                }
                return static_cast<int32_t>(number);
            }
            if (c < 0) {
                // The first key greater than the name decides. With the keys B and F, D passes B,
                // stops at F and follows F's child link; K passes both and takes the link after
                // the last entry.
                left = true;
                next = iQuadriLe32(e);
            }
        }
        link = left ? next : iQuadriLe32(node.data() + 8 + n * kNameEntrySize);
    }
    vQuadriFault(reader, forObject, "the name index is deeper than " + std::to_string(kNameDepthMax) + " levels");
    return 0;
}

// ---- Open and free ------------------------------------------------------------------

QuadriReader *pQuadriFileOpen(const char *path, QuadriErrorCallback errorCallback, std::string *why) {
    if (!path) return nullptr;
    // The pointer releases the reader on an early return but not its descriptors, so the failure
    // paths after this call closeFiles themselves.
    std::unique_ptr<QuadriReader> r(new (std::nothrow) QuadriReader);
    if (!r) return nullptr;
    r->errorCallback = errorCallback;
    r->path = path;
    struct Member {
        QuadriFile *file;
        const char *ext;
        const char *tag;
    };
    const Member members[] = {{&r->gdd, "gdd", "GDD"}, {&r->gdi, "gdi", "GDI"},
                              {&r->gdh, "gdh", "GDH"}, {&r->gdn, "gdn", "GDN"}};
    std::string first;  // the reason of the first file that cannot be opened
    // The loop goes on after a failure so that the debug log names each file that cannot be
    // opened; the user gets the first reason.
    for (const Member &m : members) {
        m.file->tag = m.tag;
        std::string reason;
        if (!openFile(*m.file, withExtension(r->path, m.ext), reason)) {
            vLogDbgPrintf("%s\n", reason.c_str());
            if (first.empty()) first = reason;
        }
    }
    if (!first.empty()) {
        reportUnusable(r.get(), first);
        if (why) *why = first;
        closeFiles(r.get());
        return nullptr;
    }

    // Heads in the order gdi, gdd, gdh, gdn; each file must hold the words its head
    // says.
    unsigned char gdiHead[kGdiHead], gddHead[kGddHead], gdhHead[kGdhHead], gdnHead[kGdnHead];
    struct Head {
        QuadriFile *file;
        unsigned char *bytes;
        int size;
        int wordsAt;
    };
    // The word count stands at the start of the head in three of the files, but at byte 240 in
    // gdn.
    const Head heads[] = {{&r->gdi, gdiHead, kGdiHead, 0},
                          {&r->gdd, gddHead, kGddHead, 0},
                          {&r->gdh, gdhHead, kGdhHead, 0},
                          {&r->gdn, gdnHead, kGdnHead, 240}};
    for (const Head &h : heads) {
        if (!preadAll(h.file->fd, 0, h.bytes, h.size)) {
            const std::string reason = std::string("the ") + h.file->tag + " file of " + r->path +
                                       (h.file->length == 0 ? " is empty" : " is shorter than its head");
            reportUnusable(r.get(), reason);
            if (why) *why = reason;
            closeFiles(r.get());
            return nullptr;
        }
        int32_t words = iQuadriLe32(h.bytes + h.wordsAt);
        // A file cut short holds fewer words than its head says: what it holds is read,
        // and whatever lies beyond its end is a fault of the object or index record that
        // points there. The cut is said.
        if (words > 0 && h.file->length < int64_t{words} * 4 && h.file->length >= h.size) {
            // A trailing part of a word is dropped: a file of 1002 bytes whose head gives 300
            // words holds 250, and is read up to byte 1000.
            const auto held = static_cast<int32_t>(h.file->length / 4);
            r->cuts.push_back(strCnvMessage("the %s file is cut short: it holds %lld bytes of the %lld its head "
                                            "gives; what lies beyond byte %lld is missing",
                                            h.file->tag, static_cast<long long>(h.file->length),
                                            static_cast<long long>(int64_t{words} * 4),
                                            static_cast<long long>(int64_t{held} * 4)));
            words = held;
        }
        // After the adjustment above this fails for a word count of zero or less.
        const bool sound = words > 0 && h.file->length > 0 && h.file->length >= int64_t{words} * 4;
        if (!sound) {
            reportCorrupt(r.get(), h.file->tag);
            if (why) *why = std::string("the ") + h.file->tag + " file of " + r->path + " is corrupt";
            closeFiles(r.get());
            return nullptr;
        }
        h.file->words = words;
        // Rounded up to whole blocks and capped, so a small file gets a small cache. As words is
        // positive there is at least one slot, and the modulo in boQuadriRead cannot divide by
        // zero.
        const int64_t blocks = (int64_t{words} * 4 + QuadriFile::kBlockSize - 1) / QuadriFile::kBlockSize;
        const auto n = static_cast<size_t>(std::min<int64_t>(blocks, QuadriFile::kBlocks));
        h.file->cache.resize(n);
        h.file->bytes.reset(new (std::nothrow) unsigned char[n * QuadriFile::kBlockSize]);
        if (!h.file->bytes) {
            closeFiles(r.get());
            return nullptr;
        }
    }
    // Taken as it stands; chooseMode checks it before it is used as a divisor.
    r->cellSize = fQuadriLeF32(gdiHead + 4);
    r->northOrigin = dQuadriLeF64(gdhHead + 4);
    r->eastOrigin = dQuadriLeF64(gdhHead + 12);
    r->minNorth = fQuadriLeF32(gdhHead + 24);
    r->minEast = fQuadriLeF32(gdhHead + 28);
    r->maxNorth = fQuadriLeF32(gdhHead + 32);
    r->maxEast = fQuadriLeF32(gdhHead + 36);
    r->nameRootHolder = iQuadriLe32(gdnHead + 8);
    r->spatialRootHolder = iQuadriLe32(gdnHead + 12);
    // The origin is added to every coordinate, so a bad one would spoil the whole model and the
    // open fails. The extent limits in the same head are not tested here.
    if (!std::isfinite(r->northOrigin) || !std::isfinite(r->eastOrigin)) {
        reportCorrupt(r.get(), "GDH");
        if (why) *why = "the GDH file of " + r->path + " has an origin that is not a finite number";
        closeFiles(r.get());
        return nullptr;
    }

    r->own.capacity = kQuadriOwnSlots;
    r->own.slots.resize(kQuadriOwnSlots);
    r->builder = pGeoBldNew();
    if (!r->builder) {
        closeFiles(r.get());
        return nullptr;
    }
    // From here the caller owns the reader and must give it to vQuadriFileFree, which also closes
    // the files and frees the builder.
    return r.release();
}

void vQuadriFileFree(QuadriReader *reader) {
    if (!reader) return;
    closeFiles(reader);
    // The rings of the islands and the internal lines belong to the reader. The target containers
    // belong to the caller and are left alone.
    for (QuadriIsland &island : reader->islands) vYgPolygonDelete(island.ring);
    vLiLinesDelete(reader->internalLines);
    vGeoBldFree(reader->builder);
    delete reader;
}

// ---- Settings -----------------------------------------------------------------------

int boQuadriFileGetExtent(QuadriReader *reader, double extent[4]) {
    if (!reader || !extent) return 0;
    // Returned as the head gives it, so the values may be non-finite and the caller has to check
    // them.
    const Rect2d e = modelExtent(reader);
    extent[0] = e.xmin;
    extent[1] = e.ymin;
    extent[2] = e.xmax;
    extent[3] = e.ymax;
    return 1;
}

void vQuadriFileSetTargets(QuadriReader *reader, LiLines *lines, PoPoints *points, TeTexts *texts,
                           YgPolygons *polygons) {
    if (!reader) return;
    // The pointers are kept, not copied, so the containers must outlive the reading. A null
    // pointer means the kind has no target, and its fill call then returns 0.
    reader->lines = lines;
    reader->points = points;
    reader->texts = texts;
    reader->polygons = polygons;
    if (lines && polygons) vLiLinesHashId(lines);
}

void vQuadriFileSetReadExtent(QuadriReader *reader, const double extent[4]) {
    if (!reader || !extent) return;
    reader->readExtent = Rect2d{extent[0], extent[1], extent[2], extent[3]};
    // Takes effect only before the first object is asked for, because that call fixes the way the
    // objects are found.
    reader->readExtentSet = true;
}

void vQuadriFileSetNoHeight(QuadriReader *reader, double value) {
    if (reader) reader->noHeight = value;
}

void vQuadriFileSetVertexPoints(QuadriReader *reader, int flag) {
    if (reader) reader->vertexPoints = flag != 0;
}

void vQuadriFileSetSplitQuality(QuadriReader *reader, int flag) {
    if (reader) reader->splitQuality = flag != 0;
}

void vQuadriFileSetErrorCallback(QuadriReader *reader, QuadriErrorCallback callback) {
    if (reader) reader->errorCallback = callback;
}

void vQuadriFileSetLogCallback(QuadriReader *reader, QuadriLogCallback callback, void *userData) {
    if (!reader) return;
    reader->logCallback = callback;
    reader->logUser = userData;
}

void vQuadriFileSetPolygonCallback(QuadriReader *reader, QuadriPolygonCallback callback, void *userData) {
    if (!reader) return;
    reader->polygonCallback = callback;
    reader->polygonUser = userData;
}

// ---- Sequence and fills -------------------------------------------------------------

int iQuadriFileNextObject(QuadriReader *reader, int32_t *objectNumber) {
    if (!reader) return 0;
    QuadriReader *r = reader;
    vQuadriResetAttrs(r);
    r->objectFault = false;
    if (r->stage == 0) {
        // An empty list of objects in range skips both passes and goes straight to the completion.
        r->stage = chooseMode(r) ? 1 : 3;
    }
    if (!r->ioError.empty()) r->stage = 3;
    int kind = 0;
    if (r->stage == 1) {
        if (r->subState == 1) {
            // Moved on before the delivery: state 2 makes the text fill use the pending values,
            // and the call after that falls through to the main pass.
            r->subState = 2;
            r->object.type = kQuadriTypeText;
            if (r->texts) vQuadriPrepareSelection(r, kQuadriText, false);
            kind = kQuadriText;
        } else if (r->subState == 3) {
            r->subState = 4;
            // The type changes but the record's links stay, so the point fill reads the surface's
            // own vertex and the attributes are those of the surface.
            r->object.type = kQuadriTypePoint;
            if (r->points) vQuadriPrepareSelection(r, kQuadriPoint, false);
            kind = kQuadriPoint;
        } else if (r->subState == 5 && ++r->vertexCursor < static_cast<int>(r->vertexList.size())) {
            // A vertex point takes its selected attributes from the vertex's own chain.
            if (r->points) {
                QuadriSlotList &sel = r->selections[kQuadriPoint - 1];
                // The slots still hold the values of the line's previous vertex point; without
                // clearing, a vertex that lacks an attribute would inherit them.
                vQuadriClearSelection(sel);
                const int32_t extra = r->vertexList[static_cast<size_t>(r->vertexCursor)].extra;
                if (sel.used < sel.capacity) boQuadriDecodeChain(r, extra, sel, true, false);
            }
            kind = kQuadriPoint;
        } else {
            r->subState = 0;
            kind = mainPass(r);
            // The end of the main pass leads into stage 2 within the same call, so the caller sees
            // no gap between them.
            if (kind == 0) r->stage = 2;
        }
    }
    if (r->stage == 2 && r->ioError.empty()) {
        kind = referencedSurfaces(r);
        if (kind == 0) r->stage = 3;
    }
    // Polygons are completed last, when the lines of both passes are known. Stage 4 keeps later
    // calls from doing it again; they return 0.
    if (r->stage == 3) {
        if (r->ioError.empty() && r->polygons && !r->deferred.empty()) vQuadriCompletePolygons(r);
        r->stage = 4;  // finished and completed
    }
    if (r->stage >= 3 || !r->ioError.empty()) return 0;
    if (objectNumber) *objectNumber = r->objectNumber;
    return kind;
}

int boQuadriFileFillPoint(QuadriReader *reader, PoPoint *point) {
    if (!reader || !reader->points || !point) return 0;
    QuadriVertex v;
    // A vertex point is filled from the list that the line fill left; other points read their
    // vertex from the data file.
    if (reader->subState == 5) {
        const int t = reader->lineType;
        const int i = reader->vertexCursor;
        // The list is valid only for the two line types and for a cursor inside it; otherwise the
        // point is refused without a fault.
        if ((t != kQuadriTypeLine && t != kQuadriTypeLine3) || i < 0 ||
            i >= static_cast<int>(reader->vertexList.size())) {
            return 0;
        }
        v = reader->vertexList[static_cast<size_t>(i)];
    } else if (!boQuadriReadSingleVertex(reader, reader->object.firstVertex, reader->object.lastVertex, v)) {
        vQuadriFault(reader, reader->objectNumber, "its point vertex reads in neither form; the point is left out");
        return 0;
    }
    const Point3d p = hostPoint(reader, v);
    vPoPointSetP(point, &p);
    return 1;
}

int boQuadriFileFillLine(QuadriReader *reader, LiLine *line) {
    if (!reader || !reader->lines || !line) return 0;
    // The cursor starts at -1 because the sequence call raises it before use, so the first vertex
    // point is number 0.
    reader->vertexList.clear();
    reader->vertexCursor = -1;
    const QuadriObject &o = reader->object;
    if (!boQuadriBuildLine(reader, line, o, reader->objectNumber, reader->vertexPoints)) {
        // Vertices collected before the damage was met must not turn into points of a line that is
        // dropped.
        reader->vertexList.clear();
        return 0;
    }
    // Lines of the free type neither serve as boundaries of surfaces nor are checked for being
    // polygons themselves.
    if (o.type != kQuadriTypeLineFree) {
        if (reader->polygons && o.named()) pQuadriRegisterBoundary(reader, o.name, line);
        boLiLineCheckAndSetAsPolygon(line, 1);
    }
    if (!reader->vertexList.empty()) {
        // The queue is opened by the fill and not by the delivery, so a caller that does not fill
        // the line gets no vertex points.
        reader->subState = 5;
        reader->lineType = o.type;
    }
    return 1;
}

int boQuadriFileFillText(QuadriReader *reader, TeText *text) {
    if (!reader || !reader->texts || !text || reader->object.attrLink == 0) return 0;
    // The text was decoded along with its point, so the chain is not read again.
    if (reader->subState == 2) {
        reader->subState = 0;
        vTeTextSetX(text, reader->pendingX);
        vTeTextSetY(text, reader->pendingY);
        vTeTextSetLabel(text, reader->pendingText.c_str());
        vTeTextSetRotation(text, reader->pendingRotation);
        return 1;
    }
    QuadriText t;
    bool found = false;
    const bool sound = boQuadriWalkChain(reader, reader->objectNumber, reader->object.attrLink,
                                         [&](int32_t link, int32_t, int32_t code) {
                                             if (code != 4) return kQuadriContinue;
                                             if (!boQuadriReadText(reader, reader->objectNumber, link, t))
                                                 return kQuadriStepFault;
                                             found = true;
                                             // Takes the first text record of the chain and stops,
                                             // whereas for a point's pending text the last one
                                             // counts.
                                             return kQuadriStop;
                                         });
    // A text object without a text record is refused without a fault; a damaged chain has noted
    // its own.
    if (!sound || !found) return 0;
    if (!std::isfinite(t.anchorEast) || !std::isfinite(t.anchorNorth)) {
        vQuadriFault(reader, reader->objectNumber, "a text anchor is not a finite number");
        return 0;
    }
    const double rotation = dGeoDirection(t.anchorEast, t.anchorNorth, t.dirEast, t.dirNorth);
    vTeTextSetLabel(text, t.text.c_str());
    vTeTextSetX(text, t.anchorEast + reader->eastOrigin);
    vTeTextSetY(text, t.anchorNorth + reader->northOrigin);
    vTeTextSetZ(text, 0);
    vTeTextSetRotation(text, std::isfinite(rotation) ? rotation : 0);
    return 1;
}

// Makes a record current out of sequence, so that the attribute and fill calls work on it. Returns
// 0, and leaves the current object as it was, if the number, the kind or a deleted record does not
// fit.
int boQuadriFileReadObjectAt(QuadriReader *reader, int kind, int32_t objectNumber) {
    if (!reader) return 0;
    QuadriObject o;
    if (!boQuadriReadObject(reader, objectNumber, o) || o.deleted()) return 0;
    bool fits = false;
    switch (kind) {
    // A surface is accepted as a point because of its reference point, and a point as a text
    // because a text can hang on its attribute chain.
    case kQuadriPoint: fits = o.type == kQuadriTypePoint || o.type == kQuadriTypeSurface; break;
    case kQuadriLine: fits = o.type == kQuadriTypeLine || o.type == kQuadriTypeLine3; break;
    case kQuadriText: fits = o.type == kQuadriTypePoint || o.type == kQuadriTypeText; break;
    case kQuadriPolygon: fits = o.type == kQuadriTypeSurface; break;
    default: break;
    }
    if (!fits) return 0;
    setCurrent(reader, o, objectNumber);
    // Text, reference point or vertex points still queued from the sequence are dropped. The
    // position of the main pass is not touched, so the next sequence call goes on with the record
    // it would have taken.
    reader->subState = 0;
    vQuadriResetAttrs(reader);
    return 1;
}
