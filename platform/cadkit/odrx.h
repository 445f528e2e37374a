// CAD kit runtime: counted objects, run-time classes, errors, wide strings, the
// static module table and the process-wide hooks.
//
// The kit is our own small stand-in for a CAD vectorization framework. It keeps the
// class names its callers expect, with signatures of its own; databases come from its
// own DXF loader (oddb.h). Choices of this layer:
// - Objects are counted intrusively. OdRxObjectImpl<T> counts and deletes itself at the
//   last release; OdStaticRxObject<T> ignores addRef/release (its owner deletes it).
//   OdSmartPtr<T> adds a reference when it takes a pointer.
// - Run-time classes carry the DXF reference's class names ("AcDbLine" ...); kind tests
//   walk the parent chain; odrxCreateObject makes an object by name.
// - OdString is wide. From and to narrow text it uses code page 46 (Windows-1252)
//   through the base tables; a character outside 1252 becomes '?'.
// - Initialisation is counted: odInitialize/odUninitialize and odgsInitialize/
//   odgsUninitialize nest, and only the last uninitialise takes the kit down, so a
//   second session never pulls the kit away from an open database.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#if !defined(CADKIT_API)
#define CADKIT_API __attribute__((visibility("default")))
#endif

// ---- Wide strings ----------------------------------------------------------------------

// The code-page id of Windows-1252.
inline constexpr int kOdCodePage1252 = 46;

class CADKIT_API OdString {
public:
    OdString() = default;
    OdString(const wchar_t *text) : text_(text ? text : L"") {}
    OdString(std::wstring text) : text_(std::move(text)) {}
    // Narrow text in code page codePage (only 46 is known; others are read as 46).
    OdString(const char *text, int codePage);
    const wchar_t *c_str() const { return text_.c_str(); }
    const std::wstring &wide() const { return text_; }
    int getLength() const { return static_cast<int>(text_.size()); }
    bool isEmpty() const { return text_.empty(); }
    // Windows-1252 bytes; a character outside the page becomes '?'.
    std::string ansi() const;
    // UTF-8 bytes (for the loader's own messages and tests).
    std::string utf8() const;
    static OdString fromUtf8(std::string_view text);
    static OdString fromAnsi(std::string_view text) { return OdString(std::string(text).c_str(), kOdCodePage1252); }
    bool operator==(const OdString &o) const { return text_ == o.text_; }
    // Case-insensitive in the ASCII and Latin-1 letters.
    bool iCompare(const OdString &o) const;

private:
    std::wstring text_;
};

// ---- Errors ------------------------------------------------------------------------------

enum OdResult {
    eOk = 0,
    eInvalidInput = 1,
    eNotImplemented = 2,
    eCantOpenFile = 3,
    eDwgNotSupported = 4,
    eDgnNotSupported = 5,
    eBinaryDxfNotSupported = 6,
    eNotADrawing = 7,
    eMalformedDxf = 8,
    eNotInDatabase = 9,
    eNotThatKindOfClass = 10,
    eInvalidExtents = 11,
    eKeyNotFound = 12,
    eNotInitialized = 13,
    eMalformedDwg = 14,
};

class CADKIT_API OdError : public std::exception {
public:
    OdError(OdResult code, OdString description) : code_(code), description_(std::move(description)) {}
    explicit OdError(OdResult code);
    OdResult code() const { return code_; }
    const OdString &description() const { return description_; }
    const char *what() const noexcept override { return "OdError"; }

private:
    OdResult code_;
    OdString description_;
};

// The whole file at path. A file that cannot be opened throws eCantOpenFile; a read that
// fails throws it too, naming the system's reason, and is noted with the base library's
// read failures. With lineMax (a text file), a line longer than that stops the read as
// soon as it is seen (eMalformedDxf, naming the line), so a file without line ends is
// never taken in whole.
CADKIT_API std::string odReadWholeFile(const std::string &path, size_t lineMax = 0);
// The errno value of this thread's last failed file read in the kit, cleared by the call;
// 0 when none failed. The kit is a library of its own: a caller hands the failure on to
// its own bookkeeping with it.
CADKIT_API int odTakeReadFailure();

// ---- Classes and counted objects ---------------------------------------------------------

class OdRxObject;

class CADKIT_API OdRxClass {
public:
    OdRxClass(const char *name, const OdRxClass *parent, OdRxObject *(*make)());
    const char *name() const { return name_; }
    const OdRxClass *myParent() const { return parent_; }
    bool isDerivedFrom(const OdRxClass *other) const;
    // A new counted object of this class (added reference 0); null for abstract classes.
    OdRxObject *create() const { return make_ ? make_() : nullptr; }

private:
    const char *name_;
    const OdRxClass *parent_;
    OdRxObject *(*make_)();
};

// The class registered under name, or null.
CADKIT_API const OdRxClass *odrxClassByName(std::string_view name);

class CADKIT_API OdRxObject {
public:
    virtual ~OdRxObject() = default;
    virtual void addRef() = 0;
    virtual void release() = 0;
    virtual const OdRxClass *isA() const { return desc(); }
    bool isKindOf(const OdRxClass *cls) const { return isA()->isDerivedFrom(cls); }
    static const OdRxClass *desc();
};

// Declares the class descriptor and the kind test of a kit class.
#define ODRX_DECLARE_MEMBERS(Class)                                                        \
    static const OdRxClass *desc();                                                       \
    const OdRxClass *isA() const override { return desc(); }

template <class T>
class OdSmartPtr {
public:
    OdSmartPtr() = default;
    OdSmartPtr(T *p) : p_(p) { if (p_) p_->addRef(); }
    OdSmartPtr(const OdSmartPtr &o) : p_(o.p_) { if (p_) p_->addRef(); }
    OdSmartPtr(OdSmartPtr &&o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    template <class U>
    OdSmartPtr(const OdSmartPtr<U> &o) : p_(o.get()) { if (p_) p_->addRef(); }
    ~OdSmartPtr() { release(); }
    OdSmartPtr &operator=(OdSmartPtr o) noexcept { std::swap(p_, o.p_); return *this; }
    void release() { if (p_) { T *p = p_; p_ = nullptr; p->release(); } }
    T *get() const { return p_; }
    T *operator->() const { return p_; }
    T &operator*() const { return *p_; }
    bool isNull() const { return p_ == nullptr; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T *p_ = nullptr;
};

// A kit object that counts its references and deletes itself at the last release.
template <class T>
class OdRxObjectImpl : public T {
public:
    using T::T;
    void addRef() override { ++refs_; }
    void release() override {
        if (--refs_ == 0) delete this;
    }
    int numRefs() const { return refs_; }
    static OdSmartPtr<T> createObject() { return OdSmartPtr<T>(new OdRxObjectImpl<T>()); }

private:
    std::atomic<int> refs_{0};
};

// A kit object whose lifetime its owner controls: references change nothing.
template <class T>
class OdStaticRxObject : public T {
public:
    using T::T;
    void addRef() override {}
    void release() override {}
};

// Safe downcast: null when p is not of class T.
template <class T, class U>
T *odCast(U *p) {
    return p && p->isKindOf(T::desc()) ? static_cast<T *>(p) : nullptr;
}
template <class T, class U>
OdSmartPtr<T> odCast(const OdSmartPtr<U> &p) {
    return OdSmartPtr<T>(odCast<T>(p.get()));
}

// ---- Hooks -------------------------------------------------------------------------------

using OdAssertFunc = void (*)(const char *expression, const char *file, int line);
// Installs the assertion handler; returns the previous one.
CADKIT_API OdAssertFunc odSetAssertFunc(OdAssertFunc func);
// Reports a failed kit assertion through the handler (standard error when none).
CADKIT_API void odAssert(const char *expression, const char *file, int line);

using OdPrintConsoleFunc = void (*)(const wchar_t *text);
// Console print goes to standard error unless a hook is installed.
CADKIT_API OdPrintConsoleFunc odSetPrintConsoleFunc(OdPrintConsoleFunc func);
CADKIT_API void odPrintConsoleString(const wchar_t *format, ...);

// ---- Modules -----------------------------------------------------------------------------

class CADKIT_API OdRxModule : public OdRxObject {
public:
    explicit OdRxModule(const char *name) : name_(name) {}
    const char *moduleName() const { return name_.c_str(); }

private:
    std::string name_;
};
using OdRxModulePtr = OdSmartPtr<OdRxModule>;
using OdEntryPointFunc = OdRxModule *(*)(const char *name);

struct OdStaticModuleEntry {
    const char *name;
    OdEntryPointFunc entryPoint;
};

// Registers the table of modules linked into the program (replacing an earlier one);
// the table ends with an entry whose name is null.
CADKIT_API void odrxInitStaticModuleMap(const OdStaticModuleEntry *table);
// The module of that name from the static table (made once, kept until the kit goes
// down). Missing: null when silent, else OdError.
CADKIT_API OdRxModulePtr odrxLoadModule(const char *name, bool silent);
// The entry point the kit offers for every module name a program may link.
CADKIT_API OdRxModule *odrxStaticModuleEntry(const char *name);

// The triangulation parameters of the "ModelerGeometry" module. Without a surface
// modeller they are only kept, and read back as set.
struct wrTriangulationParams {
    double normalTolerance = 15.0;
    double surfaceTolerance = 0.0;
    uint16_t maxNumGridLines = 4;
    bool bUseTesselation = false;
    bool bFastMode = false;
    bool bRecalculateSurfaceTolerance = false;
};

class CADKIT_API OdModelerGeometryModule : public OdRxModule {
public:
    using OdRxModule::OdRxModule;
    static const OdRxClass *desc();
    const OdRxClass *isA() const override { return desc(); }
    // Process-wide, like the modeller's own record.
    void getTriangulationParams(wrTriangulationParams &params) const;
    void setTriangulationParams(const wrTriangulationParams &params);
};
