// Writing ASCII object files (always the new dialect): head and index, the objects of
// each kind, and the finish that fills the padded extent lines in place.
#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/geom/geom.h"
#include "base/num.h"
#include "base/str.h"
#include "base/thread.h"
#include "formats/family/hlvascii_impl.h"

namespace {

// Longest line the reader takes whole (its buffer holds 9999 characters).
constexpr int kMaxLine = kHlvLineSize - 1;
// Element data is cut so that its element line holds at most this many characters; the
// coordinates and curve words before it are never cut (a cut number reads back as
// another one).
constexpr int kMaxElementLine = 127;
// The text line of a text object is cut to this length.
constexpr int kMaxLabelLine = 99;
// Extent integers are kept within 13 digits so that four of them always fit the
// 70-character padded extent line that is rewritten in place.
constexpr double kExtentIntLimit = 9999999999999.0;

bool isEmptyExtent(const Rect2d &r) {
    return !(r.xmin <= r.xmax && r.ymin <= r.ymax);
}

// acc grows to hold r. An empty rectangle takes r as it is: its sentinel minimum of
// 99999999.9 would otherwise stay the minimum of coordinates beyond it.
void vExtentInclude(Rect2d *acc, const Rect2d &r) {
    if (isEmptyExtent(r)) return;
    if (isEmptyExtent(*acc))
        *acc = r;
    else
        vGeoRectUnion(acc, r);
}

void vExtentInclude(Rect2d *acc, double x, double y) {
    vExtentInclude(acc, Rect2d{x, y, x, y});
}

}  // namespace

// The output of a file, once its index is written, goes out on a thread of its own: the
// writer fills one block while the thread writes the other, so the time the system takes
// to take the bytes is spent beside the formatting. Positions are asked only before it
// starts and after it stops.
struct HlvWriteBehind {
    static constexpr size_t kBlock = size_t{1} << 20;

    explicit HlvWriteBehind(Stream *stream) : output(stream) {
        filling.reserve(kBlock);
        writing.reserve(kBlock);
        thread = tThreadStart([this] { run(); });
    }

    // Appends the bytes; a full block is handed over. False once a write failed.
    bool put(const char *data, size_t length) {
        filling.insert(filling.end(), data, data + length);
        return filling.size() < kBlock || handOver();
    }

    // Hands the block over and waits until everything is written. False once a write
    // failed.
    bool drain() {
        bool ok = filling.empty() || handOver();
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return !busy; });
        return ok && !failed;
    }

    // Drains and ends the thread. False once a write failed.
    bool stop() {
        const bool ok = drain();
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        thread.join();
        return ok;
    }

private:
    bool handOver() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return !busy; });
        filling.swap(writing);
        filling.clear();
        busy = true;
        // Read under the lock: the thread sets it under the lock.
        const bool ok = !failed;
        lock.unlock();
        changed.notify_all();
        return ok;
    }

    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return busy || stopping; });
            if (!busy) return;
            lock.unlock();
            const auto n = static_cast<int64_t>(writing.size());
            const bool ok = lStrmWrite(output, writing.data(), n) == n;
            lock.lock();
            failed = failed || !ok;
            busy = false;
            changed.notify_all();
        }
    }

    Stream *output;
    std::vector<char> filling;  // the writer's
    std::vector<char> writing;  // the thread's while busy
    std::mutex mutex;
    std::condition_variable changed;
    bool busy = false;
    bool stopping = false;
    bool failed = false;
    std::thread thread;
};

namespace {

void vPutBytes(HlvAsciiFile *file, const char *data, int64_t length) {
    if (length <= 0) return;
    if (file->writeBehind) {
        if (!file->writeBehind->put(data, static_cast<size_t>(length))) file->writeFailed = 1;
        return;
    }
    if (lStrmWrite(file->output, data, length) != length) file->writeFailed = 1;
}

// Starts the thread of a file's output; without one (none could be started) the writer
// writes itself.
void vStartWriteBehind(HlvAsciiFile *file) {
    if (file->writeBehind || !file->output->file) return;
    try {
        file->writeBehind = new HlvWriteBehind(file->output);
    } catch (const std::exception &) {
        file->writeBehind = nullptr;
    }
}

// Everything handed over is written and the thread ends.
void vStopWriteBehind(HlvAsciiFile *file) {
    if (!file->writeBehind) return;
    if (!file->writeBehind->stop()) file->writeFailed = 1;
    delete file->writeBehind;
    file->writeBehind = nullptr;
}

// One line: the text and CR LF, in one write when it is short.
void vPutLine(HlvAsciiFile *file, const char *text, size_t length) {
    char buf[512];
    if (length + 2 <= sizeof buf) {
        memcpy(buf, text, length);
        buf[length] = '\r';
        buf[length + 1] = '\n';
        vPutBytes(file, buf, static_cast<int64_t>(length + 2));
        return;
    }
    vPutBytes(file, text, static_cast<int64_t>(length));
    vPutBytes(file, "\r\n", 2);
}

void vPutLine(HlvAsciiFile *file, const char *text) {
    vPutLine(file, text, strlen(text));
}

void vPutLine(HlvAsciiFile *file, const std::string &text) {
    vPutLine(file, text.data(), text.size());
}

int64_t lOutputPos(HlvAsciiFile *file) {
    return lStrmSeek(file->output, 0, 1);
}

long long llExtentInt(double value, bool up) {
    if (std::isnan(value)) return 0;
    double r = up ? std::ceil(value) : std::floor(value);
    if (r > kExtentIntLimit) r = kExtentIntLimit;
    if (r < -kExtentIntLimit) r = -kExtentIntLimit;
    return static_cast<long long>(r);
}

// The decimal text of v and a blank at out, which moves behind them (24 bytes hold any).
void vPutIntWord(char *&out, long long v) {
    out = std::to_chars(out, out + 24, v).ptr;
    *out++ = ' ';
}

// "_EXTENT minx miny maxx maxy " (floors of the minima, ceilings of the maxima).
std::string strPlainExtent(const Rect2d &r) {
    char buf[128] = "_EXTENT ";
    char *out = buf + 8;
    vPutIntWord(out, llExtentInt(r.xmin, false));
    vPutIntWord(out, llExtentInt(r.ymin, false));
    vPutIntWord(out, llExtentInt(r.xmax, true));
    vPutIntWord(out, llExtentInt(r.ymax, true));
    return std::string(buf, out);
}

std::string strPaddedExtent(const Rect2d &r) {
    std::string s = strPlainExtent(r);
    s.resize(kHlvPaddedExtentWidth, '!');
    return s;
}

// A head or layer key line of at most maxLength characters: the name (at most 254), a
// blank and what fits of the value, a line feed as "\n", a carriage return left out.
void vPutKeyLine(HlvAsciiFile *file, const HlvAsciiKey *key, size_t maxLength) {
    std::string s(key->name, strnlen(key->name, 254));
    s += ' ';
    for (const char *p = key->value ? key->value : ""; *p; ++p) {
        if (*p == '\r') continue;
        if (*p == '\n') {
            if (s.size() + 2 > maxLength) break;
            s += "\\n";
            continue;
        }
        if (s.size() + 1 > maxLength) break;
        s += *p;
    }
    vPutLine(file, s);
}

void vWriteSections(HlvAsciiFile *file, HlvAsciiLayer *layer) {
    for (HlvAsciiLayer *l = file->layers; l; l = l->next) {
        if (!l->sectionWritten) {
            char buf[64];
            sStrPrintfN(buf, sizeof buf, "[+%c_%s]", cHlvLetterFromKind(l->kind), l->name);
            vPutLine(file, buf);
            l->sectionWritten = 1;
        }
        if (l == layer) break;
    }
}

// The values of every field of the layer for the object, from the write callback.
std::vector<const char *> vecFieldValues(HlvAsciiFile *file, HlvAsciiLayer *layer,
                                         void *object) {
    std::vector<const char *> values(layer->fieldCount, "");
    if (!file->writeAttrCallback) return values;
    for (int i = 0; i < layer->fieldCount; ++i) {
        const char *v = nullptr;
        if (file->writeAttrCallback(file->writeAttrUserData, object, i, &v) && v) values[i] = v;
    }
    return values;
}

bool hasLineBreak(const char *text) {
    return strpbrk(text, "\r\n") != nullptr;
}

// An object needs full escapes when a value holds a line break or ends in a backslash
// (which would escape the ";" after it), or its label or GUID holds a line break.
bool needsEscapes(const std::vector<const char *> &values, const char *label, const char *guid) {
    for (const char *v : values) {
        size_t n = strlen(v);
        if (hasLineBreak(v) || (n && v[n - 1] == '\\')) return true;
    }
    return (label && hasLineBreak(label)) || (guid && hasLineBreak(guid));
}

// The escape of one character: full escapes, or only the ";" as the format always did.
int iEscapeChar(char c, bool escaped, char out[2]) {
    if (c == ';' || (escaped && (c == '\\' || c == '\n' || c == '\r'))) {
        out[0] = '\\';
        out[1] = c == '\n' ? 'n' : c == '\r' ? 'r' : c;
        return 2;
    }
    out[0] = c;
    return 1;
}

// A label or GUID: as it is, or with full escapes in an object marked "_ESCAPED". At
// most limit characters; an escape pair that does not fit whole is left out with the
// rest, never cut to a lone backslash.
std::string strEscaped(const char *text, bool escaped, size_t limit = std::string::npos) {
    std::string s;
    char pair[2];
    for (const char *p = text; *p; ++p) {
        int n = 1;
        if (escaped)
            n = iEscapeChar(*p, escaped, pair);
        else
            pair[0] = *p;
        if (s.size() + static_cast<size_t>(n) > limit) break;
        s.append(pair, static_cast<size_t>(n));
    }
    return s;
}

// "_FIELDVALUES " and every value followed by ";"; a value that does not fit goes on
// in "_FIELDVALUES2 " lines, so no line exceeds 9999 characters.
void vWriteFieldValues(HlvAsciiFile *file, const std::vector<const char *> &values, bool escaped) {
    if (values.empty()) return;
    std::string s = "_FIELDVALUES ";
    auto newLine = [&] {
        vPutLine(file, s);
        s = "_FIELDVALUES2 ";
    };
    char pair[2];
    for (const char *v : values) {
        for (const char *p = v; *p; ++p) {
            if (kMaxLine - static_cast<int>(s.size()) < 3) newLine();
            s.append(pair, iEscapeChar(*p, escaped, pair));
        }
        if (kMaxLine - static_cast<int>(s.size()) < 1) newLine();
        s += ';';
    }
    vPutLine(file, s);
}

void vWriteGuid(HlvAsciiFile *file, const char *guid, bool escaped) {
    vPutLine(file, "GUID " + strEscaped(guid, escaped));
}

// Keys, field values and GUID of an object, after its header and extent lines.
void vWriteObjectHead(HlvAsciiFile *file, const std::vector<const char *> &values,
                      const char *guid, bool escaped) {
    if (escaped) vPutLine(file, "_ESCAPED");
    vWriteFieldValues(file, values, escaped);
    vWriteGuid(file, guid, escaped);
}

void vWriteHeader(HlvAsciiFile *file, int kind, int32_t id) {
    char buf[32] = {':', cHlvLetterFromKind(kind), ' '};
    vPutLine(file, buf, static_cast<size_t>(std::to_chars(buf + 3, buf + sizeof buf, id).ptr - buf));
}

// Room for the text of x, y and z, each as long as the fast writer's longest.
constexpr size_t kCoordsTextSize = 3 * kNumFixedTextSize + 2;

// x y (and z) with the fast writer into out (kCoordsTextSize bytes), without a
// terminator; returns the length.
size_t uWriteCoords(char *out, const Point3d &p, bool withZ, int decimals) {
    int n = iNumDblFastWrite(out, p.x, decimals);
    out[n++] = ' ';
    n += iNumDblFastWrite(out + n, p.y, decimals);
    if (withZ) {
        out[n++] = ' ';
        // "nan" and "inf" read back as no number: such a height is written as missing.
        n += iNumDblFastWrite(out + n, std::isfinite(p.z) ? p.z : kHv2grNoHeight, decimals);
    }
    return static_cast<size_t>(n);
}

// Text gathered for large writes. Room for the longest text of a number or position is
// made before it is written, so numbers go straight into it.
class TextBuf {
public:
    size_t size() const { return n_; }
    const char *data() const { return buf_.data(); }
    void clear() { n_ = 0; }
    // Keeps the first n characters.
    void cut(size_t n) {
        if (n < n_) n_ = n;
    }
    TextBuf &append(const char *s, size_t n) {
        room(n);
        std::memcpy(buf_.data() + n_, s, n);
        n_ += n;
        return *this;
    }
    TextBuf &operator+=(const char *s) { return append(s, std::strlen(s)); }
    TextBuf &operator+=(char ch) {
        room(1);
        buf_[n_++] = ch;
        return *this;
    }
    // The fast writer's text of a position and of an integer.
    void coords(const Point3d &p, bool withZ, int decimals) {
        room(kCoordsTextSize);
        n_ += uWriteCoords(buf_.data() + n_, p, withZ, decimals);
    }
    void integer(int32_t v) {
        room(kNumIntTextSize);
        n_ += static_cast<size_t>(iNumIntFastWrite(buf_.data() + n_, v));
    }

private:
    void room(size_t n) {
        if (buf_.size() - n_ < n) buf_.resize(std::max({buf_.size() * 2, n_ + n, size_t{1} << 17}));
    }
    std::vector<char> buf_;
    size_t n_ = 0;
};

// A position as one short text, formatted on the stack.
std::string strCoords(const Point3d &p, bool withZ, int decimals) {
    char text[kCoordsTextSize];
    return std::string(text, uWriteCoords(text, p, withZ, decimals));
}

// The element lines of an object, gathered and written at once.
struct ElementLines {
    HlvAsciiFile *file;
    TextBuf text;
    size_t lineStart = 0;

    // The line being built.
    TextBuf &begin() {
        lineStart = text.size();
        return text;
    }
    // Ends the line being built; what lies beyond plainEnd (element data) is cut to the
    // longest element line.
    void end(size_t plainEnd = std::string::npos) {
        if (plainEnd != std::string::npos) text.cut(std::max(lineStart + kMaxElementLine, plainEnd));
        text.append("\r\n", 2);
        if (text.size() >= 65536) flush();
    }
    void line(const char *whole) {
        begin() += whole;
        end();
    }
    void flush() {
        vPutBytes(file, text.data(), static_cast<int64_t>(text.size()));
        text.clear();
    }
};

// The thread's element lines, behind a call of their own: every access to a
// thread-local of a shared library is a call, which the compiler repeats at each use.
__attribute__((noinline)) ElementLines &threadElementLines() {
    static thread_local ElementLines lines{nullptr, {}};
    return lines;
}

std::string strFixed(double v, const char *format) {
    char buf[400];
    sStrPrintfN(buf, sizeof buf, format, v);
    return buf;
}

void vWriteCoordBlock(HlvAsciiFile *file, LiLine *line, bool is3d) {
    double height = 0;
    if (is3d)
        vPutLine(file, "/XYZ");
    else if (boLiLineGetHeight(line, &height))
        vPutLine(file, "/XYH " + strFixed(height, "%.3lf"));
    else
        vPutLine(file, "/XY");
    // A word on an object's last vertex has no effect on reading, and a closed object
    // stores no closing double point: when its closing segment is curved, the part's
    // first point is written once more as the end of that curve.
    ElementLines &out = threadElementLines();
    out.file = file;
    out.text.clear();
    Point3d partStart{};
    bool startsPart = true;
    bool curved = false;  // the last line written starts a curve
    for (LiElm *elm = LiElmGetFirst(line); elm; elm = LiElmGetNext(line, elm)) {
        int type = LiElmGetType(elm);
        if (type == kLiElmArc3pMiddle) continue;
        Point3d p;
        vLiElmGetP(line, elm, &p);
        if (startsPart) partStart = p;
        startsPart = type == kLiElmPartEnd;
        curved = false;
        if (type != kLiElmStraight && type != kLiElmBreak && type != kLiElmPartEnd && type != kLiElmArc2p &&
            type != kLiElmArc3pStart && type != kLiElmClothoid) {
            out.line("!?");
            continue;
        }
        TextBuf &s = out.begin();
        s.coords(p, is3d, 6);
        switch (type) {
        case kLiElmPartEnd:
            s += " invis";
            break;
        case kLiElmArc2p: {
            double radius = 0;
            int large = 0;
            if (boLiElmGet2pArc(line, elm, &radius, &large)) {
                char buf[400];
                sStrPrintfN(buf, sizeof buf, "%.6lf", radius);
                s += " a2p ";
                s += sNumStripZeros(buf);
                if (large) s += " 1";
                curved = true;
            }
            break;
        }
        case kLiElmArc3pStart: {
            Point3d middle;
            if (boLiElmGet3pArcP2(line, elm, &middle)) {
                s += " a3p";
                out.end();
                out.begin().coords(middle, is3d, 6);
                curved = true;
            }
            break;
        }
        case kLiElmClothoid: {
            double a = 0, b = 0, c = 0;
            if (boLiElmGetClotoide(line, elm, &a, &b, &c)) {
                s += " clot ";
                s += (strFixed(a, "%.6lf") + " " + strFixed(b, "%.6lf") + " " + strFixed(c, "%.6lf")).c_str();
                curved = true;
            }
            break;
        }
        default:
            break;
        }
        const char *data = nullptr;
        const size_t plainEnd = out.text.size();
        if (file->writeElmCallback &&
            file->writeElmCallback(file->writeElmUserData, line, elm, &data)) {
            out.text += " elmdata (";
            out.text += data ? data : "";
            out.text += ")";
        }
        out.end(plainEnd);
    }
    if (curved && boLiLineIsPolygon(line)) {
        out.begin().coords(partStart, is3d, 6);
        out.end();
    }
    out.flush();
}

// Begins an object write: the layer's kind must be the object's; the failure flag is
// set aside so that the writer can tell whether this object's lines were all written.
struct ObjectWrite {
    HlvAsciiFile *file;
    int failedBefore;
    ObjectWrite(HlvAsciiFile *f) : file(f), failedBefore(f->writeFailed) {
        file->writeFailed = 0;
    }
    int done() {
        int ok = !file->writeFailed;
        file->writeFailed |= failedBefore;
        return ok;
    }
};

// The checks of every object writer: an output, and a layer of the object's kind. The
// write-attribute callback is kept for the object.
int boStartObject(HlvAsciiFile *file, HlvAsciiLayer *layer, const void *object, int kind,
                  HlvWriteAttrCallback callback, void *userData) {
    if (!file || !file->output || !layer || !object || layer->kind != kind) return 0;
    file->writeAttrCallback = callback;
    file->writeAttrUserData = userData;
    return 1;
}

// The lines every object begins with: missing section lines, the header, the plain
// extent line (when extent is given; the layer's extent grows by it), the "_ESCAPED"
// marker when needed, the field values and the GUID. Returns whether the object's texts
// are written with full escapes.
bool boBeginObject(HlvAsciiFile *file, HlvAsciiLayer *layer, int kind, int32_t id, void *object,
                   const char *guid, const Rect2d *extent, const char *label) {
    if (extent) vExtentInclude(&layer->extent, *extent);
    vWriteSections(file, layer);
    std::vector<const char *> values = vecFieldValues(file, layer, object);
    bool escaped = needsEscapes(values, label, guid);
    vWriteHeader(file, kind, id);
    if (extent) vPutLine(file, strPlainExtent(*extent));
    vWriteObjectHead(file, values, guid, escaped);
    return escaped;
}

int boWriteLineOrPolygon(HlvAsciiFile *file, HlvAsciiLayer *layer, LiLine *line, int kind) {
    ObjectWrite w(file);
    Rect2d extent;
    vLiLineGetExtent(line, &extent);
    char guid[48];
    vLiLineGetGuid(line, guid, sizeof guid);
    boBeginObject(file, layer, kind, kind == kHv2grKindLine ? lLiLineGetID(line) : lYgPolygonGetID(line),
                  line, guid, &extent, nullptr);
    if (kind == kHv2grKindLine && boLiLineIsPolygon(line)) vPutLine(file, "_ASPOLY");
    vWriteCoordBlock(file, line, kind == kHv2grKindLine ? boLiLineIs3d(line) : boYgPolygonIs3d(line));
    return w.done();
}

void vWriteRotation(HlvAsciiFile *file, double radians) {
    if (std::isfinite(radians) && std::fabs(radians) > 1e-5)
        vPutLine(file, "_rot " + strFixed(radians * 180.0 / M_PI, "%.2lf"));
}

// Net and cloud accessors, so that one writer serves both.
struct NetAccess {
    int points;
    int triangles;  // -1: a cloud, no triangle block
    std::function<int(int, Point3d *)> getP;
    std::function<int(int, int *, int *, int *)> getTriangle;
    std::function<int(int)> usesAttrib;
    std::function<int(int, int)> attrib;
};

// Writes the text of items 0 to count-1 in large raw writes. fetch(i, &item) takes item i
// from the model and returns false to end the items there; format(i, item, out) appends
// its text. Items are fetched on the calling thread only (the model's accessors are
// never called from another thread); a large body is then formatted in blocks on a few
// threads, and the blocks are written in order, so the bytes are those of formatting one
// item after the other.
template <class Item, class Fetch, class Format>
void vWriteItems(HlvAsciiFile *file, int count, const Fetch &fetch, const Format &format) {
    constexpr int kBlock = 1 << 15;
    constexpr unsigned kMaxThreads = 4;
    unsigned threads = std::min(kMaxThreads, std::thread::hardware_concurrency());
    if (count < 2 * kBlock || threads == 0) threads = 1;
    if (threads == 1) {
        TextBuf text;
        Item item{};
        for (int i = 0; i < count && fetch(i, &item); ++i) {
            format(i, item, text);
            if (text.size() >= 65536) {
                vPutBytes(file, text.data(), static_cast<int64_t>(text.size()));
                text.clear();
            }
        }
        vPutBytes(file, text.data(), static_cast<int64_t>(text.size()));
        return;
    }
    struct Block {
        TextBuf text;
        std::exception_ptr error;  // thrown inside the block (memory ran out)
    };
    std::vector<Block> blocks(threads);
    std::vector<Item> items(static_cast<size_t>(kBlock) * threads);
    for (int base = 0; base < count; base += kBlock * static_cast<int>(threads)) {
        const int roundEnd = std::min(count, base + kBlock * static_cast<int>(threads));
        int fetched = base;
        while (fetched < roundEnd && fetch(fetched, &items[static_cast<size_t>(fetched - base)])) ++fetched;
        auto run = [&](unsigned t) {
            Block &b = blocks[t];
            b.text.clear();
            const int from = base + static_cast<int>(t) * kBlock;
            const int to = std::min(fetched, from + kBlock);
            try {
                for (int i = from; i < to; ++i) format(i, items[static_cast<size_t>(i - base)], b.text);
            } catch (...) {
                b.error = std::current_exception();
            }
        };
        std::vector<std::thread> helpers;
        unsigned started = 1;
        for (; started < threads; ++started) {
            try {
                helpers.push_back(tThreadStart([&run, started] { run(started); }));
            } catch (const std::system_error &) {
                break;  // the blocks without a thread are formatted here
            }
        }
        run(0);
        for (unsigned t = started; t < threads; ++t) run(t);
        for (std::thread &h : helpers) h.join();
        for (const Block &b : blocks) {
            if (b.error) std::rethrow_exception(b.error);
            vPutBytes(file, b.text.data(), static_cast<int64_t>(b.text.size()));
        }
        if (fetched < roundEnd) return;  // the model gave no more items
    }
}

void vWriteNetBody(HlvAsciiFile *file, const NetAccess &net, const double offset[2]) {
    char buf[128];
    sStrPrintfN(buf, sizeof buf, "_#POINTS %d", net.points);
    vPutLine(file, buf);
    if (net.triangles >= 0) {
        sStrPrintfN(buf, sizeof buf, "_#TRIANGLES %d", net.triangles);
        vPutLine(file, buf);
    }
    std::string s = "_OFFSET_NE " + strFixed(offset[0], "%lf") + " " + strFixed(offset[1], "%lf");
    vPutLine(file, s);
    if (net.points > 0) {
        vPutLine(file, "/POINTS2");
        vWriteItems<Point3d>(
            file, net.points, [&](int i, Point3d *p) { return net.getP(i, p) != 0; },
            [&](int, const Point3d &item, TextBuf &out) {
                Point3d p = item;
                p.x -= offset[0];
                p.y -= offset[1];
                out.coords(p, true, 4);
                out.append("\r\n", 2);
            });
    }
    if (net.triangles > 0) {
        vPutLine(file, "/TRIANGLES2");
        struct Corners {
            int c[3];
        };
        vWriteItems<Corners>(
            file, net.triangles,
            [&](int i, Corners *t) { return net.getTriangle(i, &t->c[0], &t->c[1], &t->c[2]) != 0; },
            [](int, const Corners &t, TextBuf &out) {
                out.integer(t.c[0]);
                out += ' ';
                out.integer(t.c[1]);
                out += ' ';
                out.integer(t.c[2]);
                out.append("\r\n", 2);
            });
    }
    for (int type = 0; type < kTrNetAttribCount; ++type) {
        if (!net.usesAttrib(type)) continue;
        vPutLine(file, std::string("/PATTRIBS ") + sTrNetGetPointAttribNameFromType(type));
        vWriteItems<int>(
            file, net.points,
            [&](int i, int *v) {
                *v = net.attrib(i, type);
                return true;
            },
            [&](int i, int v, TextBuf &out) {
                out.integer(v);
                if (i % 16 == 15 || i == net.points - 1)
                    out.append("\r\n", 2);
                else
                    out += ' ';
            });
    }
}

// What a net or cloud record takes from its object besides the accessors.
struct NetRecord {
    Rect2d extent;
    char guid[48];
    double offset[2] = {0, 0};
};

// Points are written less the offset. Over a net that spans nearly the whole range of
// a double (one point near +1.8e308, another near -1.8e308) the difference overflows to
// infinity, which no reader takes: such a net is written without an offset.
void vKeepOffsetFinite(NetRecord &r) {
    const double d[4] = {r.extent.xmin - r.offset[0], r.extent.xmax - r.offset[0], r.extent.ymin - r.offset[1],
                         r.extent.ymax - r.offset[1]};
    for (double v : d)
        if (!std::isfinite(v)) r.offset[0] = r.offset[1] = 0;
}

int boWriteNetRecord(HlvAsciiFile *file, HlvAsciiLayer *layer, int kind, int32_t id, void *object,
                     NetRecord &r, const NetAccess &access) {
    if (!isEmptyExtent(r.extent)) vKeepOffsetFinite(r);
    ObjectWrite w(file);
    boBeginObject(file, layer, kind, id, object, r.guid, &r.extent, nullptr);
    vWriteNetBody(file, access, r.offset);
    return w.done();
}

}  // namespace

// ---- Writing ------------------------------------------------------------------------

int boHlvAsciiFileWriteIndex(HlvAsciiFile *file) {
    if (!file || !file->output) return 0;
    vStopWriteBehind(file);  // the index asks for positions
    ObjectWrite w(file);
    vPutLine(file, "[HLVFILE_ASCII]");
    vPutLine(file, "_VERSION 2");
    vPutLine(file, std::string("_FILETYPE ") + file->fileType);
    vPutLine(file, "_INDEX !!!!!!!!!!!!!!!!!!!!");
    file->extentLinePos = lOutputPos(file);
    vPutLine(file, strPaddedExtent(file->extent));
    for (HlvAsciiKey *k = file->keys; k; k = k->next)
        if (k->name[0]) vPutKeyLine(file, k, 255);
    for (HlvAsciiLayer *l = file->layers; l; l = l->next) {
        char buf[64];
        sStrPrintfN(buf, sizeof buf, "[%c_%s]", cHlvLetterFromKind(l->kind), l->name);
        vPutLine(file, buf);
        if (l->kind == kHlvKindOther) {
            if (l->extent.xmax > l->extent.xmin) vPutLine(file, strPlainExtent(l->extent));
        } else {
            l->extentLinePos = lOutputPos(file);
            vPutLine(file, strPaddedExtent(l->extent));
        }
        for (HlvAsciiKey *k = l->keys; k; k = k->next)
            if (k->name[0]) vPutKeyLine(file, k, kMaxLine);
        if (l->fieldCount > 0) {
            // One line of any length, written in pieces of at most 9999 characters.
            std::string s = "_FIELDNAMES ";
            for (HlvAsciiField *f = l->fields; f; f = f->next) {
                size_t n = strlen(f->name);
                if (s.size() + n + 1 > static_cast<size_t>(kMaxLine)) {
                    vPutBytes(file, s.data(), static_cast<int64_t>(s.size()));
                    s.clear();
                }
                s.append(f->name, n);
                s += ';';
            }
            vPutLine(file, s);
        }
    }
    file->indexWritten = 1;
    vStartWriteBehind(file);
    return w.done();
}

int boHlvAsciiFileWriteLine(HlvAsciiFile *file, HlvAsciiLayer *layer, LiLine *line,
                            HlvWriteAttrCallback callback, void *userData) {
    return boHlvAsciiFileWriteLineElmData(file, layer, line, callback, userData, nullptr,
                                          nullptr);
}

int boHlvAsciiFileWriteLineElmData(HlvAsciiFile *file, HlvAsciiLayer *layer, LiLine *line,
                                   HlvWriteAttrCallback callback, void *userData,
                                   HlvWriteElmCallback elmCallback, void *elmUserData) {
    if (!boStartObject(file, layer, line, kHv2grKindLine, callback, userData)) return 0;
    file->writeElmCallback = elmCallback;
    file->writeElmUserData = elmUserData;
    return boWriteLineOrPolygon(file, layer, line, kHv2grKindLine);
}

int boHlvAsciiFileWritePolygon(HlvAsciiFile *file, HlvAsciiLayer *layer, YgPolygon *polygon,
                               HlvWriteAttrCallback callback, void *userData) {
    if (!boStartObject(file, layer, polygon, kHv2grKindPolygon, callback, userData)) return 0;
    return boWriteLineOrPolygon(file, layer, polygon, kHv2grKindPolygon);
}

int boHlvAsciiFileWritePoint(HlvAsciiFile *file, HlvAsciiLayer *layer, PoPoint *point,
                             HlvWriteAttrCallback callback, void *userData) {
    if (!boStartObject(file, layer, point, kHv2grKindPoint, callback, userData)) return 0;
    ObjectWrite w(file);
    const Point3d *p = pPoPointGetP(point);
    if (p) vExtentInclude(&layer->extent, p->x, p->y);
    char guid[48];
    vPoPointGetGuid(point, guid, sizeof guid);
    boBeginObject(file, layer, kHv2grKindPoint, lPoPointGetID(point), point, guid, nullptr, nullptr);
    vWriteRotation(file, dPoPointGetRotation(point));
    vPutLine(file, "/XYZ");
    vPutLine(file, strCoords(p ? *p : Point3d{0, 0, 0}, true, 6));
    return w.done();
}

int boHlvAsciiFileWriteText(HlvAsciiFile *file, HlvAsciiLayer *layer, TeText *text,
                            HlvWriteAttrCallback callback, void *userData) {
    if (!boStartObject(file, layer, text, kHv2grKindText, callback, userData)) return 0;
    ObjectWrite w(file);
    const Point3d *p = pTeTextGetP(text);
    if (p) vExtentInclude(&layer->extent, p->x, p->y);
    vWriteSections(file, layer);
    const char *label = sTeTextGetLabel(text);
    if (!label || !label[0]) {
        w.done();
        return 0;
    }
    char guid[48];
    vTeTextGetGuid(text, guid, sizeof guid);
    bool escaped = boBeginObject(file, layer, kHv2grKindText, lTeTextGetID(text), text, guid, nullptr, label);
    vWriteRotation(file, dTeTextGetRotation(text));
    int align = iTeTextGetAlign(text);
    if (align > 0) {
        char buf[32];
        sStrPrintfN(buf, sizeof buf, "_align %d", align);
        vPutLine(file, buf);
    }
    const std::string head = "_label ";
    const std::string shown = strEscaped(label, escaped, kMaxLabelLine - head.size());
    if (shown.size() < strEscaped(label, escaped).size()) ++file->labelsCut;
    vPutLine(file, head + shown);
    vPutLine(file, "/XYZ");
    vPutLine(file, strCoords(p ? *p : Point3d{0, 0, 0}, true, 6));
    return w.done();
}

int boHlvAsciiFileWriteTrNet(HlvAsciiFile *file, HlvAsciiLayer *layer, TrNet *net,
                             HlvWriteAttrCallback callback, void *userData) {
    if (!boStartObject(file, layer, net, kHv2grKindNet, callback, userData)) return 0;
    NetRecord r;
    vTrNetGetExtent(net, &r.extent);
    vTrNetGetGuid(net, r.guid, sizeof r.guid);
    if (!boTrNetGetBestCompressedSizeOffsetByExtent(net, r.offset)) r.offset[0] = r.offset[1] = 0;
    NetAccess access{iTrNetGetPointCount(net),
                     iTrNetGetTriangleCount(net),
                     [net](int i, Point3d *p) { return boTrNetGetP(net, i, p); },
                     [net](int i, int *a, int *b, int *c) { return boTrNetGetTriangle(net, i, a, b, c); },
                     [net](int type) { return boTrNetGetUsePointAttrib(net, type); },
                     [net](int i, int type) { return iTrNetGetPointAttribInt(net, i, type); }};
    return boWriteNetRecord(file, layer, kHv2grKindNet, lTrNetGetID(net), net, r, access);
}

int boHlvAsciiFileWritePtCloud(HlvAsciiFile *file, HlvAsciiLayer *layer, PtCloud *cloud,
                               HlvWriteAttrCallback callback, void *userData) {
    if (!boStartObject(file, layer, cloud, kHv2grKindCloud, callback, userData)) return 0;
    NetRecord r;
    vPtCloudGetExtent(cloud, &r.extent);
    vPtCloudGetGuid(cloud, r.guid, sizeof r.guid);
    if (!boPtCloudGetBestCompressedSizeOffsetByExtent(cloud, r.offset)) r.offset[0] = r.offset[1] = 0;
    NetAccess access{iPtCloudGetPointCount(cloud),
                     -1,
                     [cloud](int i, Point3d *p) { return boPtCloudGetP(cloud, i, p); },
                     [](int, int *, int *, int *) { return 0; },
                     [cloud](int type) { return boPtCloudGetUsePointAttrib(cloud, type); },
                     [cloud](int i, int type) { return iPtCloudGetPointAttribInt(cloud, i, type); }};
    return boWriteNetRecord(file, layer, kHv2grKindCloud, lPtCloudGetID(cloud), cloud, r, access);
}

int boHlvAsciiFileWriteRawLine(HlvAsciiFile *file, HlvAsciiLayer *layer, const char *text,
                               int length) {
    if (!boStartObject(file, layer, text, kHlvKindOther, nullptr, nullptr) || length != 0) return 0;
    ObjectWrite w(file);
    vWriteSections(file, layer);
    vPutLine(file, text);
    return w.done();
}

int boHlvAsciiFileFinish(HlvAsciiFile *file) {
    if (!file || !file->output) return 0;
    if (!file->finished) {
        file->finished = 1;
        vStopWriteBehind(file);
        Rect2d all;
        vGeoRectSetEmpty(&all);
        for (HlvAsciiLayer *l = file->layers; l; l = l->next) vExtentInclude(&all, l->extent);
        file->extent = all;
        vPutLine(file, "[END]");
        if (file->extentLinePos) {
            auto rewrite = [file](int64_t pos, const Rect2d &r) {
                std::string s = strPaddedExtent(r);
                if (lStrmSeek(file->output, pos, 0) != pos)
                    file->writeFailed = 1;
                else
                    vPutBytes(file, s.data(), static_cast<int64_t>(s.size()));
            };
            rewrite(file->extentLinePos, file->extent);
            for (HlvAsciiLayer *l = file->layers; l; l = l->next)
                if (l->extentLinePos && l->extent.xmax >= l->extent.xmin)
                    rewrite(l->extentLinePos, l->extent);
            if (lStrmSeek(file->output, 0, 2) < 0) file->writeFailed = 1;
        }
        // Buffered bytes may fail only now (a full disk): the flush tells.
        if (file->output->file && fflush(file->output->file) != 0) file->writeFailed = 1;
    }
    return !file->writeFailed;
}

int boHlvAsciiFileFlush(HlvAsciiFile *file) {
    if (!file || !file->output) return 0;
    if (file->writeBehind && !file->writeBehind->drain()) file->writeFailed = 1;
    if (file->output->file && fflush(file->output->file) != 0) file->writeFailed = 1;
    return !file->writeFailed;
}
