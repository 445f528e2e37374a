// The common item dialogs of the headless layer and their driver.
#include "platform/win/internal.h"
#include "platform/win/shobj.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <map>

using namespace winimpl;

extern "C" {
// Ids are matched by value: QueryInterface compares IIDs through accepts, and CoCreateInstance
// picks the open or the save object by CLSID.
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IFileDialog = {0x42f85136, 0xdb7e, 0x439c, {0x85, 0xf1, 0xe4, 0x07, 0x5d, 0x13, 0x5f, 0xc8}};
const IID IID_IFileOpenDialog = {0xd57c7288, 0xd4ad, 0x4768, {0xbe, 0x02, 0x9d, 0x96, 0x95, 0x32, 0xd9, 0x60}};
const IID IID_IFileSaveDialog = {0x84bccd23, 0x5fde, 0x4cdb, {0xae, 0xa4, 0xaf, 0x64, 0xb8, 0x3d, 0x78, 0xab}};
const IID IID_IFileDialogEvents = {0x973510db, 0x7d7f, 0x452b, {0x89, 0x75, 0x74, 0xa8, 0x58, 0x28, 0xd3, 0x54}};
const IID IID_IShellItem = {0x43826d1e, 0xe718, 0x42ee, {0xbc, 0x55, 0xa1, 0xe2, 0x61, 0xc3, 0x7b, 0xfe}};
const IID IID_IShellItemArray = {0xb63ea76d, 0x1f85, 0x456f, {0xa1, 0x9c, 0x48, 0x15, 0x9e, 0xfa, 0x85, 0x8b}};
const CLSID CLSID_FileOpenDialog = {0xdc1c5a9c, 0xe88a, 0x4dde, {0xa5, 0xa1, 0x60, 0xf8, 0x2a, 0x20, 0xae, 0xf7}};
const CLSID CLSID_FileSaveDialog = {0xc0b4e2f3, 0xba21, 0x4773, {0x8d, 0xba, 0x33, 0x5e, 0xc9, 0x46, 0xeb, 0x8b}};
}

// Returned by CoCreateInstance while the count kept by CoInitializeEx is zero.
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)

namespace {

// The extra unit is the terminating zero, so L"ab" copies three units. Null means the allocation
// failed, which putCopy reports as E_OUTOFMEMORY.
LPWSTR taskCopy(const std::wstring& s)
{
    auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(WCHAR)));
    if (p)
        std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
    return p;
}

// A text handed out as COM does: a task-memory copy the caller frees.
HRESULT putCopy(LPWSTR* out, const std::wstring& s)
{
    if (!out)
        return E_POINTER;
    *out = taskCopy(s);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Any successful stat counts, so a directory exists as well as a regular file;
// SHCreateItemFromParsingName relies on this to make items for folders.
bool fileExists(const std::wstring& path)
{
    struct stat st;
    return stat(toAnsi(path).c_str(), &st) == 0;
}

// The getter shape of COM: E_POINTER for a null out, else the value and S_OK.
template <class T>
HRESULT put(T* out, T value)
{
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

// Reference counting shared by the COM objects here. An object is born with one reference that
// belongs to its creator, and it deletes itself when the last one is released, so it must be made
// with new. Subclasses say through accepts which interfaces they answer to besides IUnknown.
template <class I>
struct RefCounted : I {
    ULONG refs = 1;
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || accepts(iid)) {
            *out = static_cast<I*>(this);
            this->AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        // The count is kept in a local because the member is gone once the object has deleted
        // itself.
        ULONG n = --refs;
        if (n == 0)
            delete this;
        return n;
    }
    virtual bool accepts(REFIID iid) const = 0;
};

struct ShellItem final : RefCounted<IShellItem> {
    std::wstring path;
    explicit ShellItem(std::wstring p) : path(std::move(p)) {}
    bool accepts(REFIID iid) const override { return iid == IID_IShellItem; }
    // The requested name form is ignored: each form yields the stored path, in task memory that
    // the caller frees.
    HRESULT GetDisplayName(SIGDN, LPWSTR* name) override
    {
        return putCopy(name, path);
    }
};

// Holds plain paths and builds a new ShellItem for each GetItemAt call, so asking twice for one
// index gives two objects, each with a reference the caller must release.
struct ShellItemArray final : RefCounted<IShellItemArray> {
    std::vector<std::wstring> paths;
    bool accepts(REFIID iid) const override { return iid == IID_IShellItemArray; }
    HRESULT GetCount(DWORD* count) override { return put(count, static_cast<DWORD>(paths.size())); }
    HRESULT GetItemAt(DWORD index, IShellItem** item) override
    {
        if (!item)
            return E_POINTER;
        if (index >= paths.size()) {
            *item = nullptr;
            return E_INVALIDARG;
        }
        *item = new ShellItem(paths[index]);
        return S_OK;
    }
};

}  // namespace

// What a shown file dialog is: shared by the open and save objects and read by the driver.
struct FileDialogState {
    // Passed to the sinks as the event source. It is not a counted reference, since the state
    // lives inside that very object.
    IFileDialog* self = nullptr;
    bool save = false;
    FILEOPENDIALOGOPTIONS options = 0;
    std::wstring title;
    std::wstring folder;
    std::wstring fileName;
    std::wstring defaultExtension;
    std::vector<std::pair<std::wstring, std::wstring>> types;
    // Counted from 1, as in the COM interface: with three types the last is 3.
    UINT typeIndex = 1;
    // Owns one reference per entry, taken in Advise and given back in Unadvise or the destructor.
    std::map<DWORD, IFileDialogEvents*> sinks;
    DWORD nextCookie = 1;
    // Full paths of the accepted choice. They are filled before the OnFileOk calls and emptied
    // again if a sink refuses.
    std::vector<std::wstring> results;
    HWND owner = nullptr;
    // True from the start of Show until a choice is accepted, the dialog is cancelled or closed,
    // or the handler returns.
    bool open = false;
    // Decides what Show returns; being closed alone does not mean that something was chosen.
    bool chosen = false;
};

namespace {

// One implementation for both dialogs, told apart by st.save. The program configures it, advises
// its sinks and calls Show, which runs the registered handler synchronously on a win::FileDialog
// pointing at st. The handler's ok or okPaths goes through accept, which consults the sinks and
// stores the results; Show then returns and the program fetches them with GetResult or GetResults.
template <class I>
struct FileDialogImpl final : RefCounted<I> {
    FileDialogState st;
    explicit FileDialogImpl(bool save)
    {
        st.save = save;
        st.self = this;
    }
    ~FileDialogImpl() override
    {
        for (auto& [cookie, sink] : st.sinks)
            sink->Release();
    }
    bool accepts(REFIID iid) const override
    {
        // The open object refuses the save interface and the other way round; both answer to the
        // common IFileDialog.
        return iid == IID_IFileDialog || (st.save ? iid == IID_IFileSaveDialog : iid == IID_IFileOpenDialog);
    }
    HRESULT Show(HWND owner) override
    {
        // A nested Show from the handler or a sink is refused, since it would wipe the state of
        // the dialog already running.
        if (st.open)
            return E_UNEXPECTED;
        st.owner = owner;
        st.open = true;
        st.chosen = false;
        // Results of an earlier Show must not survive into a run that ends in a cancel.
        st.results.clear();
        this->AddRef();  // the dialog keeps itself alive while shown
        State& s = state();
        if (s.fileDialogHandler) {
            win::FileDialog d(&st);
            s.fileDialogHandler(d);
            if (st.open) {
                fail("file dialog '" + toAnsi(st.title) + "' was still open when its handler returned; cancelled");
                st.open = false;
            }
        } else {
            st.open = false;  // nobody to choose: the default answer is Cancel
        }
        // Read before Release, which may drop the last reference and destroy st with the object.
        bool chosen = st.chosen;
        this->Release();
        return chosen ? S_OK : HRESULT_FROM_WIN32(ERROR_CANCELLED);
    }
    HRESULT SetFileTypes(UINT count, const COMDLG_FILTERSPEC* types) override
    {
        if (count > 0 && !types)
            return E_INVALIDARG;
        // The new list replaces the old one. Null names and patterns become empty strings, because
        // a std::wstring cannot be built from a null pointer.
        st.types.clear();
        for (UINT i = 0; i < count; ++i)
            st.types.emplace_back(types[i].pszName ? types[i].pszName : L"", types[i].pszSpec ? types[i].pszSpec : L"");
        return S_OK;
    }
    HRESULT SetFileTypeIndex(UINT index) override
    {
        st.typeIndex = index;
        return S_OK;
    }
    HRESULT GetFileTypeIndex(UINT* index) override { return put(index, st.typeIndex); }
    HRESULT Advise(IFileDialogEvents* events, DWORD* cookie) override
    {
        if (!events || !cookie)
            return E_INVALIDARG;
        // This reference keeps the sink alive while it is registered. Cookies count up from 1 and
        // a removed one is not handed to the next sink, so a stale cookie fails in Unadvise
        // instead of removing another sink.
        events->AddRef();
        *cookie = st.nextCookie++;
        st.sinks[*cookie] = events;
        return S_OK;
    }
    HRESULT Unadvise(DWORD cookie) override
    {
        auto it = st.sinks.find(cookie);
        if (it == st.sinks.end())
            return E_INVALIDARG;
        // The entry leaves the map before Release, which may run the sink's own code; that code
        // then finds the registration already gone.
        IFileDialogEvents* sink = it->second;
        st.sinks.erase(it);
        sink->Release();
        return S_OK;
    }
    HRESULT SetOptions(FILEOPENDIALOGOPTIONS options) override
    {
        st.options = options;
        return S_OK;
    }
    HRESULT GetOptions(FILEOPENDIALOGOPTIONS* options) override { return put(options, st.options); }
    HRESULT SetFolder(IShellItem* folder) override
    {
        if (!folder)
            return E_INVALIDARG;
        LPWSTR name = nullptr;
        if (FAILED(folder->GetDisplayName(SIGDN_FILESYSPATH, &name)))
            return E_FAIL;
        // The display name is task memory, so it is copied into the state first and then freed.
        st.folder = name;
        CoTaskMemFree(name);
        return S_OK;
    }
    HRESULT GetFolder(IShellItem** folder) override
    {
        if (!folder)
            return E_POINTER;
        *folder = st.folder.empty() ? nullptr : new ShellItem(st.folder);
        return *folder ? S_OK : E_FAIL;
    }
    HRESULT SetFileName(LPCWSTR name) override
    {
        st.fileName = name ? name : L"";
        return S_OK;
    }
    HRESULT GetFileName(LPWSTR* name) override
    {
        return putCopy(name, st.fileName);
    }
    HRESULT SetTitle(LPCWSTR title) override
    {
        st.title = title ? title : L"";
        return S_OK;
    }
    HRESULT GetResult(IShellItem** item) override
    {
        if (!item)
            return E_POINTER;
        *item = nullptr;
        // Only a single choice can be returned here; after a multiple selection the caller has to
        // use GetResults. It also works inside OnFileOk, because accept stores the paths before it
        // notifies the sinks.
        if (st.results.size() != 1)
            return E_UNEXPECTED;
        *item = new ShellItem(st.results[0]);
        return S_OK;
    }
    HRESULT SetDefaultExtension(LPCWSTR extension) override
    {
        st.defaultExtension = extension ? extension : L"";
        return S_OK;
    }
    // Lets a sink end the shown dialog. Whatever code is passed, Show reports a cancel; on a
    // dialog that is not shown the results stay as they are.
    HRESULT Close(HRESULT) override
    {
        if (st.open) {
            st.open = false;
            st.chosen = false;
            st.results.clear();
        }
        return S_OK;
    }
    // The open dialog's own (the save dialog's interface has none, so no "override",
    // which would not compile for it).
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif
    HRESULT GetResults(IShellItemArray** items)
    {
        if (!items)
            return E_POINTER;
        *items = nullptr;
        if (st.results.empty())
            return E_UNEXPECTED;
        auto* a = new ShellItemArray;
        // The array gets its own copy, so it stays valid after the dialog is shown again or
        // released.
        a->paths = st.results;
        *items = a;
        return S_OK;
    }
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
};

using FileOpenImpl = FileDialogImpl<IFileOpenDialog>;
using FileSaveImpl = FileDialogImpl<IFileSaveDialog>;

// A name that starts with a slash or backslash, or has a colon as its second character, is
// absolute and ignores the folder. Otherwise L"/tmp" and L"a.txt" give L"/tmp/a.txt", and L"/tmp/"
// gives the same without a doubled separator.
std::wstring joinPath(const std::wstring& folder, const std::wstring& name)
{
    bool absolute = !name.empty() && (name[0] == L'/' || name[0] == L'\\' || (name.size() > 1 && name[1] == L':'));
    if (absolute || folder.empty())
        return name;
    wchar_t last = folder.back();
    return (last == L'/' || last == L'\\') ? folder + name : folder + L"/" + name;
}

// Both separators count, so L"a/b\\c.txt" gives L"c.txt"; a path ending in a separator gives an
// empty name.
std::wstring baseName(const std::wstring& path)
{
    size_t p = path.find_last_of(L"/\\");
    return p == std::wstring::npos ? path : path.substr(p + 1);
}

// Looks at the last path part only, so a dot in a folder name does not count. A trailing dot is no
// extension: for L"a." the dot is at 1 and 1 + 1 < 2 fails. L".cfg" does count as having one.
bool hasExtension(const std::wstring& name)
{
    std::wstring b = baseName(name);
    size_t dot = b.rfind(L'.');
    return dot != std::wstring::npos && dot + 1 < b.size();
}

// The advised sinks as they are now: a handler may advise or unadvise while it runs.
std::vector<IFileDialogEvents*> sinksOf(const FileDialogState& st)
{
    std::vector<IFileDialogEvents*> sinks;
    for (const auto& entry : st.sinks)
        sinks.push_back(entry.second);
    return sinks;
}

// What the dialog itself checks before it takes a choice: existence for must-exist,
// the overwrite and create prompts, then the OnFileOk handlers, which may refuse.
bool accept(FileDialogState& st, std::vector<std::wstring> paths)
{
    if (!st.open || paths.empty())
        return false;
    // Without the multi-select option several paths are refused before any prompt appears, and the
    // dialog stays open.
    if (paths.size() > 1 && !(st.options & FOS_ALLOWMULTISELECT))
        return false;
    std::string caption = toAnsi(st.title);
    if (!(st.options & FOS_PICKFOLDERS)) {
        // Taken by reference, so that an appended extension also reaches the stored results.
        for (auto& p : paths) {
            // Done before the existence check, so the prompts concern the final name: with default
            // extension L"txt", L"/tmp/a" is checked and returned as L"/tmp/a.txt".
            if (st.save && !st.defaultExtension.empty() && !hasExtension(p))
                p += L"." + st.defaultExtension;
            bool exists = fileExists(p);
            std::string name = toAnsi(baseName(p));
            // The boxes below go through MessageBoxA, so they are recorded and use up queued
            // answers like any other box.
            if ((st.options & FOS_FILEMUSTEXIST) && !exists) {
                MessageBoxA(st.owner, (toAnsi(p) + "\nFile not found.\nCheck the file name and try again.").c_str(),
                            caption.c_str(), MB_OK | MB_ICONWARNING);
                return false;
            }
            // The box comes last in the condition, so it is shown, and an answer consumed, only
            // when the target really exists.
            if (st.save && (st.options & FOS_OVERWRITEPROMPT) && exists &&
                MessageBoxA(st.owner, (name + " already exists.\nDo you want to replace it?").c_str(), "Confirm Save As",
                            MB_YESNO | MB_ICONWARNING) != IDYES)
                return false;
            if ((st.options & FOS_CREATEPROMPT) && !exists &&
                MessageBoxA(st.owner, (name + " doesn't exist.\nDo you want to create it?").c_str(), caption.c_str(),
                            MB_YESNO | MB_ICONWARNING) != IDYES)
                return false;
        }
    }
    // Set before the sinks run, so that OnFileOk can already read the choice from the dialog.
    st.results = paths;
    st.chosen = true;
    std::vector<IFileDialogEvents*> sinks = sinksOf(st);
    for (IFileDialogEvents* sink : sinks) {
        // Anything but S_OK refuses, error codes included. The first refusal ends the round, later
        // sinks are not asked, and the choice is undone while the dialog remains open for another
        // try.
        if (sink->OnFileOk(st.self) != S_OK) {
            st.results.clear();
            st.chosen = false;
            return false;
        }
    }
    st.open = false;
    return true;
}

}  // namespace

// ---- COM entry points ----

HRESULT CoInitializeEx(LPVOID, DWORD)
{
    // The first call gives S_OK and nested ones S_FALSE; both raise the count and need their own
    // CoUninitialize.
    return state().comInit++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize(void)
{
    // Surplus calls are ignored, so the count cannot fall below zero and upset a later
    // CoInitializeEx.
    if (state().comInit > 0)
        --state().comInit;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, LPVOID* out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (state().comInit == 0)
        return CO_E_NOTINITIALIZED;
    // Aggregation into an outer object is not supported.
    if (outer)
        return E_NOINTERFACE;
    IUnknown* object = nullptr;
    if (clsid == CLSID_FileOpenDialog)
        object = new FileOpenImpl(false);
    else if (clsid == CLSID_FileSaveDialog)
        object = new FileSaveImpl(true);
    else
        return REGDB_E_CLASSNOTREG;
    // A successful query raises the count to 2 and Release brings it to 1, the caller's reference.
    // If the interface is refused, Release drops the count to 0 and frees the object, with *out
    // already null.
    HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
}

LPVOID CoTaskMemAlloc(size_t size)
{
    // Must stay paired with the free in CoTaskMemFree; names from taskCopy are released that way.
    return std::malloc(size);
}

void CoTaskMemFree(LPVOID block)
{
    std::free(block);
}

HRESULT SHCreateItemFromParsingName(PCWSTR path, IBindCtx*, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!path || !*path)
        return E_INVALIDARG;
    if (!fileExists(path))
        return HRESULT_FROM_WIN32(2L);  // ERROR_FILE_NOT_FOUND
    // As in CoCreateInstance, the creator's reference is dropped after the query, so a refused
    // interface leaves no object behind.
    auto* item = new ShellItem(path);
    HRESULT hr = item->QueryInterface(iid, out);
    item->Release();
    return hr;
}

// ---- the driver's view of a shown file dialog ----

namespace win {

// The opaque pointer is the FileDialogState that Show passes in. It lives in the dialog object, so
// a handler must not keep its FileDialog beyond the object's lifetime.
static FileDialogState& fds(void* impl)
{
    return *static_cast<FileDialogState*>(impl);
}

bool FileDialog::isSave() const
{
    return fds(impl_).save;
}

FILEOPENDIALOGOPTIONS FileDialog::options() const
{
    return fds(impl_).options;
}

std::string FileDialog::title() const
{
    return toAnsi(fds(impl_).title);
}

std::string FileDialog::folder() const
{
    return toAnsi(fds(impl_).folder);
}

std::string FileDialog::fileName() const
{
    return toAnsi(fds(impl_).fileName);
}

std::vector<FileDialog::Type> FileDialog::types() const
{
    std::vector<Type> out;
    for (const auto& [name, spec] : fds(impl_).types)
        out.push_back({toAnsi(name), toAnsi(spec)});
    return out;
}

int FileDialog::typeIndex() const
{
    return static_cast<int>(fds(impl_).typeIndex);
}

bool FileDialog::chooseType(int index)
{
    FileDialogState& st = fds(impl_);
    // Valid indexes run from 1 to the number of types: with three types, 0 and 4 are refused.
    if (!st.open || index < 1 || index > static_cast<int>(st.types.size()))
        return false;
    // Stored before the sinks are told, so GetFileTypeIndex inside OnTypeChange gives the new
    // type. Choosing the current type again notifies too.
    st.typeIndex = static_cast<UINT>(index);
    std::vector<IFileDialogEvents*> sinks = sinksOf(st);
    for (IFileDialogEvents* sink : sinks)
        sink->OnTypeChange(st.self);
    return true;
}

void FileDialog::typeFileName(const std::string& name)
{
    typeFileName(toWide(name));
}

void FileDialog::typeFileName(const std::wstring& name)
{
    // Typing into a closed dialog has no effect, so the name the program reads afterwards stays as
    // it was.
    if (fds(impl_).open)
        fds(impl_).fileName = name;
}

bool FileDialog::ok()
{
    FileDialogState& st = fds(impl_);
    // The name may also be one the program proposed with SetFileName, so a handler can accept it
    // without typing anything.
    if (st.fileName.empty())
        return false;
    return accept(st, {joinPath(st.folder, st.fileName)});
}

bool FileDialog::okPaths(const std::vector<std::wstring>& paths)
{
    // The paths are used as given; unlike in ok, the current folder is not put in front.
    return accept(fds(impl_), paths);
}

bool FileDialog::okPaths(const std::vector<std::string>& paths)
{
    std::vector<std::wstring> wide;
    for (const auto& p : paths)
        wide.push_back(toWide(p));
    return okPaths(wide);
}

void FileDialog::cancel()
{
    FileDialogState& st = fds(impl_);
    // No sink is notified and none can object; Show then returns the cancelled code.
    st.open = false;
    st.chosen = false;
    st.results.clear();
}

bool FileDialog::isOpen() const
{
    return fds(impl_).open;
}

}  // namespace win
