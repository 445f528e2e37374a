// Runtime of the CAD kit: strings, errors, the class registry, hooks, modules and the
// counted initialisation.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>

#include "base/codepage.h"
#include "base/path.h"
#include "platform/cadkit/odgs.h"

// ---- Strings ------------------------------------------------------------------------------

OdString::OdString(const char *text, int) {
    // Every code page is read as Windows-1252: the only one the kit knows, and the one
    // in which a path's bytes survive the round trip.
    if (!text) return;
    // The cast to unsigned char keeps bytes from 0x80 up in the range 128 to 255; where char is
    // signed they would otherwise reach the table as negative values. The text ends at the first
    // zero byte.
    for (const char *p = text; *p; ++p) text_.push_back(static_cast<wchar_t>(uCpToUnicode(CodePage::Ansi, static_cast<unsigned char>(*p))));
}

// Each wide character gives exactly one byte, so the result is as long as the wide text and the
// reserve is exact.
std::string OdString::ansi() const {
    std::string out;
    out.reserve(text_.size());
    for (wchar_t c : text_) out.push_back(static_cast<char>(cCpFromUnicode(CodePage::Ansi, static_cast<uint32_t>(c))));
    return out;
}

std::string OdString::utf8() const {
    std::string out;
    for (wchar_t c : text_) {
        // Four bytes hold the longest UTF-8 sequence. The buffer is not zero-terminated, so the
        // append below must go by the returned length.
        char buf[4];
        int n = iCpUtf8Encode(static_cast<uint32_t>(c), buf);
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

OdString OdString::fromUtf8(std::string_view text) {
    std::wstring w;
    // The decoder moves pos forward itself; nothing else in the loop does, so the loop's end
    // depends on it.
    size_t pos = 0;
    while (pos < text.size()) w.push_back(static_cast<wchar_t>(uCpUtf8Decode(text, pos)));
    return OdString(std::move(w));
}

namespace {
// Folds to upper case by subtracting 32, so 0xE9 becomes 0xC9. 0xF7 is the division sign, whose
// counterpart 0xD7 is the multiplication sign, and 0xFF has its capital outside Latin-1, so both
// stay as they are.
wchar_t foldCase(wchar_t c) {
    if ((c >= L'a' && c <= L'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<wchar_t>(c - 32);
    return c;
}
}  // namespace

bool OdString::iCompare(const OdString &o) const {
    // Folding maps one character to one, so texts of different length cannot match. The test also
    // keeps the index into o.text_ in range below.
    if (text_.size() != o.text_.size()) return false;
    for (size_t i = 0; i < text_.size(); ++i)
        if (foldCase(text_[i]) != foldCase(o.text_[i])) return false;
    return true;
}

// ---- Errors -------------------------------------------------------------------------------

namespace {
// The switch has no default label, which lets a compiler warn when a new OdResult value lacks a
// text; values outside the enum fall through to the last return.
const wchar_t *resultText(OdResult code) {
    switch (code) {
    case eOk: return L"No error";
    case eInvalidInput: return L"Invalid input";
    case eNotImplemented: return L"Not implemented yet";
    case eCantOpenFile: return L"Can't open file";
    case eDwgNotSupported: return L"DWG files are not supported";
    case eDgnNotSupported: return L"DGN files are not supported";
    case eBinaryDxfNotSupported: return L"Binary DXF files are not supported";
    case eNotADrawing: return L"Not a drawing file";
    case eMalformedDxf: return L"Malformed DXF file";
    case eNotInDatabase: return L"Object is not in a database";
    case eNotThatKindOfClass: return L"Object of wrong class";
    case eInvalidExtents: return L"Invalid extents";
    case eKeyNotFound: return L"Key not found";
    case eNotInitialized: return L"Kit is not initialized";
    case eMalformedDwg: return L"Malformed DWG file";
    }
    return L"Unknown error";
}
}  // namespace

OdError::OdError(OdResult code) : code_(code), description_(resultText(code)) {}

// ---- Classes -------------------------------------------------------------------------------

// The process-wide tables below (classes, modules, initialisation counts, overrules)
// are shared by every thread that opens a drawing: each is guarded by a lock.
namespace {
std::mutex g_classLock;
// A function-local static is built at its first use, so a class constructed during another file's
// static initialisation already finds a working map. Callers must hold g_classLock while they use
// the returned reference.
std::map<std::string, const OdRxClass *> &classRegistry() {
    static std::map<std::string, const OdRxClass *> registry;
    return registry;
}
}  // namespace

// Stores the name pointer as given, so the text must live as long as the class; only the registry
// key is a copy. A second class of the same name replaces the first in the registry. Nothing takes
// an entry out again, which suits the function-local statics in the desc() methods.
OdRxClass::OdRxClass(const char *name, const OdRxClass *parent, OdRxObject *(*make)())
    : name_(name), parent_(parent), make_(make) {
    std::lock_guard<std::mutex> lock(g_classLock);
    classRegistry()[name] = this;
}

// Classes are compared by address, not by name. A class counts as derived from itself, and a null
// other gives false because the walk stops before comparing null.
bool OdRxClass::isDerivedFrom(const OdRxClass *other) const {
    for (const OdRxClass *c = this; c; c = c->parent_)
        if (c == other) return true;
    return false;
}

const OdRxClass *odrxClassByName(std::string_view name) {
    std::lock_guard<std::mutex> lock(g_classLock);
    auto it = classRegistry().find(std::string(name));
    return it == classRegistry().end() ? nullptr : it->second;
}

const OdRxClass *OdRxObject::desc() {
    // The class is registered when desc() first runs, so a lookup by name finds it only after
    // that. The null parent ends every walk up the chain that reaches it.
    static const OdRxClass cls("AcRxObject", nullptr, nullptr);
    return &cls;
}

// ---- Hooks --------------------------------------------------------------------------------

namespace {
// Atomic, so a handler can be exchanged while other threads are reporting.
std::atomic<OdAssertFunc> g_assert{nullptr};
std::atomic<OdPrintConsoleFunc> g_print{nullptr};
}  // namespace

OdAssertFunc odSetAssertFunc(OdAssertFunc func) {
    return g_assert.exchange(func);
}

void odAssert(const char *expression, const char *file, int line) {
    // The handler is loaded once, so the null test and the call see the same pointer even if
    // another thread replaces it in between.
    if (const OdAssertFunc f = g_assert.load())
        f(expression, file, line);
    else
        std::fprintf(stderr, "Assertion failed: %s\nfile: %s\nline %d\n", expression, file, line);
}

OdPrintConsoleFunc odSetPrintConsoleFunc(OdPrintConsoleFunc func) {
    return g_print.exchange(func);
}

void odPrintConsoleString(const wchar_t *format, ...) {
    wchar_t buf[2048];
    va_list args;
    va_start(args, format);
    std::vswprintf(buf, sizeof buf / sizeof buf[0], format, args);
    va_end(args);
    // Without a hook the text goes out as UTF-8 bytes, which keeps stderr a byte stream that the
    // fprintf in odAssert can share.
    if (const OdPrintConsoleFunc f = g_print.load())
        f(buf);
    else
        std::fputs(OdString(buf).utf8().c_str(), stderr);
}

// ---- Modules ------------------------------------------------------------------------------

namespace {
std::atomic<const OdStaticModuleEntry *> g_staticModules{nullptr};
// Guards the loaded modules and the initialisation counts (the last uninitialise
// empties the modules).
std::mutex g_moduleLock;
// Each entry holds a reference, so a module stays alive after its callers drop theirs, until the
// last odUninitialize empties the map.
std::map<std::string, OdRxModulePtr> g_loadedModules;
std::mutex g_triangulationLock;
// One record serves all module objects, so the values set survive the unloading and reloading of
// the module.
wrTriangulationParams g_triangulation;
}  // namespace

const OdRxClass *OdModelerGeometryModule::desc() {
    // The parent's desc() is evaluated before this constructor runs, so the parent has registered
    // and let go of g_classLock by the time this class takes it. With no make function, create()
    // returns null; the module object comes from odrxStaticModuleEntry instead.
    static const OdRxClass cls("ModelerGeometry", OdRxObject::desc(), nullptr);
    return &cls;
}

void OdModelerGeometryModule::getTriangulationParams(wrTriangulationParams &params) const {
    std::lock_guard<std::mutex> lock(g_triangulationLock);
    params = g_triangulation;
}
void OdModelerGeometryModule::setTriangulationParams(const wrTriangulationParams &params) {
    std::lock_guard<std::mutex> lock(g_triangulationLock);
    g_triangulation = params;
}

// Only the pointer is kept, so the table must outlive its use. Modules already loaded stay in
// g_loadedModules and are still returned after the table is replaced.
void odrxInitStaticModuleMap(const OdStaticModuleEntry *table) { g_staticModules = table; }

// The new object has a reference count of 0: the caller must put it in a smart pointer, as
// odrxLoadModule does, for it to be deleted at the last release.
OdRxModule *odrxStaticModuleEntry(const char *name) {
    std::string_view n(name ? name : "");
    if (n == "ModelerGeometry") return new OdRxObjectImpl<OdModelerGeometryModule>(name);
    return new OdRxObjectImpl<OdRxModule>(name);
}

OdRxModulePtr odrxLoadModule(const char *name, bool silent) {
    std::string key(name ? name : "");
    // Held from the lookup through the entry point to the insertion, so two threads asking for one
    // name get the same module. The mutex is not recursive: an entry point must not call
    // odrxLoadModule, odInitialize or odUninitialize.
    std::unique_lock<std::mutex> lock(g_moduleLock);
    if (auto it = g_loadedModules.find(key); it != g_loadedModules.end()) return it->second;
    for (const OdStaticModuleEntry *e = g_staticModules.load(); e && e->name; ++e) {
        if (key == e->name) {
            // The smart pointer takes the count from 0 to 1, and the copy in the map makes it 2,
            // so one reference remains when the caller lets go.
            OdRxModulePtr module(e->entryPoint(e->name));
            g_loadedModules[key] = module;
            return module;
        }
    }
    lock.unlock();
    if (silent) return OdRxModulePtr();
    throw OdError(eKeyNotFound, OdString((L"Module " + OdString::fromAnsi(key).wide() + L" not found").c_str()));
}

// ---- Initialisation -------------------------------------------------------------------------

namespace {
int g_dbInit = 0;  // under g_moduleLock
std::atomic<int> g_gsInit{0};
std::atomic<bool> g_overruling{false};
std::mutex g_overruleLock;
// Never destroyed: an overrule registered for the whole process (or destroyed by a static
// destructor) still finds it at exit.
std::multimap<const OdRxClass *, OdGiDrawableOverrule *> &overrules() {
    static auto *table = new std::multimap<const OdRxClass *, OdGiDrawableOverrule *>;
    return *table;
}
}  // namespace

void odInitialize(ExSystemServices *) {
    std::lock_guard<std::mutex> lock(g_moduleLock);
    ++g_dbInit;
}
void odUninitialize() {
    // The modules leave the map under the lock and are released after it (a module's
    // end may ask the kit again).
    std::map<std::string, OdRxModulePtr> released;
    // Locals are destroyed in reverse order: the lock, declared after released, is let go first,
    // and only then does the map drop its modules. Declared the other way round, module
    // destructors would run under g_moduleLock and could deadlock.
    std::lock_guard<std::mutex> lock(g_moduleLock);
    // Surplus calls leave the count at 0. After two odInitialize calls the first uninitialise
    // gives 1 and keeps the modules; the second gives 0 and takes them out.
    if (g_dbInit > 0 && --g_dbInit == 0) released.swap(g_loadedModules);
}
void odgsInitialize() { ++g_gsInit; }
void odgsUninitialize() {
    // A failed exchange reloads n, so the test against 0 is repeated on the current value. A
    // separate test and decrement would let two threads take a count of 1 down to -1.
    int n = g_gsInit.load();
    while (n > 0 && !g_gsInit.compare_exchange_weak(n, n - 1)) {
    }
}
int odInitializeCount() {
    std::lock_guard<std::mutex> lock(g_moduleLock);
    return g_dbInit;
}

// ---- Overrules ------------------------------------------------------------------------------

OdGiDrawableOverrule::~OdGiDrawableOverrule() {
    std::lock_guard<std::mutex> lock(g_overruleLock);
    auto &t = overrules();
    // The overrule may be registered under several classes, so the whole table is searched; erase
    // returns the next valid iterator.
    for (auto it = t.begin(); it != t.end();) it = it->second == this ? t.erase(it) : std::next(it);
}

namespace {
// The caller must already hold g_overruleLock. Only entries under cls itself go; the same overrule
// stays registered for other classes.
void removeLocked(const OdRxClass *cls, OdGiDrawableOverrule *overrule) {
    auto range = overrules().equal_range(cls);
    for (auto it = range.first; it != range.second;) it = it->second == overrule ? overrules().erase(it) : std::next(it);
}
}  // namespace

void OdRxOverrule::addOverrule(const OdRxClass *cls, OdGiDrawableOverrule *overrule) {
    std::lock_guard<std::mutex> lock(g_overruleLock);
    // A multimap would keep duplicates, so the old pair is removed first. Adding an overrule again
    // therefore moves it behind the others of that class.
    removeLocked(cls, overrule);
    overrules().emplace(cls, overrule);
}

void OdRxOverrule::removeOverrule(const OdRxClass *cls, OdGiDrawableOverrule *overrule) {
    std::lock_guard<std::mutex> lock(g_overruleLock);
    removeLocked(cls, overrule);
}

void OdRxOverrule::setIsOverruling(bool on) { g_overruling = on; }
bool OdRxOverrule::isOverruling() { return g_overruling; }

// The overrule found is used after the lock is let go: overrules that other threads'
// drawings meet must outlive them (registered once for the process).
OdGiDrawableOverrule *OdRxOverrule::findDrawableOverrule(const OdRxObject *object) {
    // The flag is read before the lock is taken, so drawing with overruling off never waits on the
    // mutex.
    if (!g_overruling || !object) return nullptr;
    std::lock_guard<std::mutex> lock(g_overruleLock);
    // The walk runs from the object's own class to its ancestors, so an overrule on the nearer
    // class wins; within one class, the earlier registered is asked first. isApplicable runs under
    // g_overruleLock and must not add, remove or look up overrules.
    for (const OdRxClass *c = object->isA(); c; c = c->myParent()) {
        auto range = overrules().equal_range(c);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second->isApplicable(object)) return it->second;
    }
    return nullptr;
}

namespace {
thread_local int g_readFailure = 0;
}  // namespace

int odTakeReadFailure() {
    const int e = g_readFailure;
    g_readFailure = 0;
    return e;
}

std::string odReadWholeFile(const std::string &path, size_t lineMax) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) throw OdError(eCantOpenFile, OdString::fromAnsi("Can't open file " + path));
    std::string data;
    char buf[1 << 16];
    // Compared again after the loop: a block cut short by a read error looks just like the end of
    // the file, and only a changed count tells them apart.
    const unsigned failuresBefore = uPathReadFailureCount();
    // Kept across blocks, so a line that spans two reads is measured as one.
    size_t run = 0;  // characters since the last line end
    long long lines = 1;
    // Character by character from p to e: the run and the line count, and a run over
    // lineMax stops the read.
    auto scan = [&](const char *p, const char *e) {
        for (; p < e; ++p) {
            if (*p == '\n' || *p == '\r') {
                // In a CR LF pair both characters reset the run but only the LF counts, so the
                // pair is one line.
                lines += *p == '\n';
                run = 0;
            } else if (++run > lineMax) {
                // The throw skips the fclose after the loop, so the file must be closed here.
                std::fclose(f);
                throw OdError(eMalformedDxf, OdString::fromAnsi("Malformed DXF file, line " + std::to_string(lines) +
                                                                ": longer than " + std::to_string(lineMax) +
                                                                " characters"));
            }
        }
    };
    for (;;) {
        const size_t n = uPathReadNoted(f, buf, sizeof buf);
        data.append(buf, n);
        const char *p = buf, *const end = buf + n;
        while (lineMax && p < end) {
            // A line that ends in this block and cannot be too long (its run and all its
            // characters within lineMax) is passed whole; others are scanned.
            const auto *nl = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!nl) {
                scan(p, end);
                break;
            }
            // With lineMax 100 and a run of 30 carried over, a line end 60 characters on gives 90
            // and needs no scan. At 80 it gives 110 and is scanned, which need not throw: a CR
            // inside may have reset the run.
            if (run + static_cast<size_t>(nl - p) > lineMax) scan(p, nl);
            ++lines;
            run = 0;
            p = nl + 1;
        }
        // A file whose size is an exact multiple of the buffer takes one more read, which returns
        // 0 and ends the loop.
        if (n < sizeof buf) break;
    }
    std::fclose(f);
    if (uPathReadFailureCount() != failuresBefore) {
        g_readFailure = iPathLastReadFailure();
        throw OdError(eCantOpenFile, OdString::fromAnsi("Can't read file " + path + " (" +
                                                         std::strerror(iPathLastReadFailure()) + ")"));
    }
    return data;
}
