// File dialogs over the common item dialogs.
#include "base/ui/filedlg.h"

#include "base/msg.h"
#include "base/path.h"
#include "base/str.h"
#include "platform/hlvlib/hlvlib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Buffers that hold such a result add one byte for the terminator.
constexpr int kMaxPath = 256;           // characters of a single result
constexpr int kFilterSize = 10248;      // bytes of the built filter text
// Longest name or pattern taken from the filter text; the rest of a longer field is dropped.
constexpr size_t kFilterFieldMax = 1999;

// Shared by the functions that return a path without taking a buffer. The next successful call
// overwrites it, whether it opens or saves, so copy the path if it must last.
char g_result[kMaxPath + 1];

// The looked-up text with its first "%s" replaced by arg; other '%' stay as they are,
// so a translated text can never act as a format.
std::string fillIn(const char* english, const char* arg)
{
    std::string t = sHlvPoGetText(english);
    size_t p = t.find("%s");
    // A translation without "%s" is shown as it is, without the argument.
    if (p != std::string::npos)
        t.replace(p, 2, arg ? arg : "");
    return t;
}

void reportTooLong(const std::string& path)
{
    iMsgError(fillIn("Selected file name is too long: %s", path.c_str()).c_str());
}

// Callers put the dot in front themselves when they build a name from the result.
std::string extensionOf(const std::string& path)
{
    char ext[kMaxPath + 1];
    sPathExtN(path.c_str(), ext, sizeof ext);
    return ext;
}

// The wide name as ANSI when it survives the trip there and back; otherwise the user is
// told and nothing is returned.
bool roundTrip(const wchar_t* wide, std::string& ansi)
{
    ansi = toAnsiString(wide);
    // Characters missing from the ANSI code page are replaced during conversion, so converting
    // back gives a different string. Without this check the caller would receive a name that
    // belongs to no selected file, or to another one.
    if (toWideString(ansi.c_str()) != wide) {
        vFileDlgBadUnicode(ansi.c_str());
        return false;
    }
    return true;
}

// Collects the filter strings up to the null that must end the argument list. The pointers are
// borrowed, so the strings have to stay alive until the filter text is built.
std::vector<const char*> filterArgs(va_list args)
{
    std::vector<const char*> list;
    for (const char* a = va_arg(args, const char*); a; a = va_arg(args, const char*))
        list.push_back(a);
    // The terminator is stored as well, because the list is handed on as a bare pointer without a
    // count.
    list.push_back(nullptr);
    return list;
}

}  // namespace

std::string toAnsiString(const wchar_t* wide)
{
    if (!wide)
        return "";
    int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return "";
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, -1, out.data(), n, nullptr, nullptr);
    // With a length of -1 the count includes the terminator: "abc" gives n = 4 and is cut back to
    // 3. Left in, the extra zero would make string comparisons such as the one in roundTrip fail.
    out.resize(static_cast<size_t>(n) - 1);
    return out;
}

std::wstring toWideString(const char* ansi)
{
    if (!ansi)
        return L"";
    int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
    if (n <= 0)
        return L"";
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi, -1, out.data(), n);
    out.resize(static_cast<size_t>(n) - 1);
    return out;
}

void vFileDlgBadUnicode(const char* name)
{
    iMsgError(fillIn("Selected file name contain unsupported Unicode characters: %s", name).c_str());
}

// ---- FileDialog ----

void FileDialog::init(int dialogType, const char* title, int dialogFlags, const char* initialPath, const char* filterText)
{
    flags = dialogFlags;
    type = dialogType;
    adviseCookie = 0;
    owner = GetActiveWindow();

    // Even fields are names, odd fields patterns; a name without a pattern is dropped.
    std::vector<std::string> fields;
    std::string text = filterText ? filterText : "";
    for (size_t start = 0; start < text.size();) {
        size_t bar = text.find('|', start);
        if (bar == std::string::npos)
            bar = text.size();
        // An empty field is kept, since dropping it would shift names and patterns against each
        // other. "Text|*.txt|All|*.*|" gives four fields and so two filters; the final bar adds
        // nothing.
        fields.push_back(text.substr(start, std::min(bar - start, kFilterFieldMax)));
        start = bar + 1;
    }
    for (size_t i = 0; i + 1 < fields.size(); i += 2) {
        names_.push_back(toWideString(fields[i].c_str()));
        specs_.push_back(toWideString(fields[i + 1].c_str()));
    }
    // A separate pass, because the filters hold pointers into names_ and specs_. Taking them while
    // those containers still grow could leave them pointing at moved strings. For the same reason
    // neither may change while the filters are in use.
    for (size_t i = 0; i < names_.size(); ++i)
        filters.push_back({names_[i].c_str(), specs_[i].c_str()});

    bool save = type == kFileDlgSave;
    if (FAILED(CoCreateInstance(save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr, CLSCTX_ALL,
                                save ? IID_IFileSaveDialog : IID_IFileOpenDialog, reinterpret_cast<void**>(&dialog)))) {
        dialog = nullptr;
        return;
    }
    const char* path = initialPath ? initialPath : "";
    char dir[kMaxPath + 1];
    char name[kMaxPath + 1];
    sPathDirN(path, dir, sizeof dir);
    sPathFileNameN(path, name, sizeof name);
    IShellItem* folder = nullptr;
    // If the folder cannot be resolved, this step is skipped and the dialog picks its own starting
    // folder.
    if (SUCCEEDED(SHCreateItemFromParsingName(toWideString(dir).c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(&folder)))) {
        dialog->SetFolder(folder);
        folder->Release();
    }
    dialog->SetTitle(toWideString(title ? title : "").c_str());
    dialog->SetFileName(toWideString(name).c_str());
    dialog->SetFileTypes(static_cast<UINT>(filters.size()), filters.empty() ? nullptr : filters.data());

    // SetOptions replaces the whole set, defaults included, so each wanted option has to be
    // collected here. This one keeps the process's current directory unchanged when the user
    // browses.
    FILEOPENDIALOGOPTIONS options = FOS_NOCHANGEDIR;
    if (flags & kFileDlgMustExist)
        options |= FOS_FILEMUSTEXIST;
    if (flags & kFileDlgCreatePrompt)
        options |= FOS_CREATEPROMPT;
    if (flags & kFileDlgOverwritePrompt)
        options |= FOS_OVERWRITEPROMPT;
    if (type == kFileDlgFolder)
        options |= FOS_PICKFOLDERS;
    // The event sink rewrites names when the file type changes and insists on an extension under
    // "*.*", which matters only when saving.
    if ((flags & kFileDlgExtension) && type == kFileDlgSave) {
        auto* sink = new (std::nothrow) ViSaveDialogEvents(this);
        // Once connected, the sink stays until release() calls Unadvise. It calls back into this
        // object, which must therefore outlive the connection. A sink that could not be connected
        // is deleted here.
        if (sink && FAILED(dialog->Advise(sink, &adviseCookie))) {
            adviseCookie = 0;
            delete sink;
        }
    }
    if (type == kFileDlgOpenMulti)
        options |= FOS_ALLOWMULTISELECT;
    dialog->SetOptions(options);
}

void FileDialog::show()
{
    if (!dialog) {
        iMsgError(sHlvPoGetText("Error displaying file dialogue"));
        return;
    }
    // Blocks until the dialog closes. The result is not kept: after a cancel, GetResult fails and
    // the path functions return null.
    dialog->Show(owner);
}

void FileDialog::showModal()
{
    show();
}

// Call after show(). Copies the chosen path into out and returns it, or returns null on cancel, an
// unconvertible name or a path that does not fit.
char* FileDialog::getPath(char* out, int outSize)
{
    if (!dialog || !out || outSize <= 0)
        return nullptr;
    IShellItem* item = nullptr;
    if (FAILED(dialog->GetResult(&item)))
        return nullptr;
    LPWSTR name = nullptr;
    char* result = nullptr;
    std::string path;
    if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) && roundTrip(name, path)) {
        if (flags & kFileDlgExtension) {
            std::string ext = filterExtension();
            // With "*.txt" as the only filter, "report" becomes "report.txt" and "report.csv"
            // becomes "report.csv.txt". Under "*.*" nothing is added.
            if (!ext.empty() && ext != "*" && !matchesAnyFilter(path.c_str()))
                path += "." + ext;
        }
        // A path that does not fit is refused whole rather than returned cut.
        if (static_cast<int>(path.size()) > std::min(kMaxPath, outSize - 1)) {
            reportTooLong(path);
        } else {
            result = sStrCopyN(out, path.c_str(), outSize);
        }
    }
    CoTaskMemFree(name);
    item->Release();
    return result;
}

// Returns the selection as one malloc block that the caller must free: zero-terminated strings
// followed by an empty one. A single file is given as its full path; several are given as the
// folder and then the bare names. Null means cancel, failure or an entry that is too long.
char* FileDialog::getPaths()
{
    if (!dialog || type != kFileDlgOpenMulti)
        return nullptr;
    IFileOpenDialog* open = nullptr;
    if (FAILED(dialog->QueryInterface(IID_IFileOpenDialog, reinterpret_cast<void**>(&open))))
        return nullptr;
    IShellItemArray* items = nullptr;
    HRESULT hr = open->GetResults(&items);
    // The item array holds its own reference, so the queried interface can go before the array is
    // read.
    open->Release();
    if (FAILED(hr))
        return nullptr;
    std::vector<std::string> paths;
    DWORD count = 0;
    items->GetCount(&count);
    for (DWORD i = 0; i < count; ++i) {
        IShellItem* item = nullptr;
        if (FAILED(items->GetItemAt(i, &item)))
            continue;
        LPWSTR name = nullptr;
        std::string path;
        // A name that cannot be converted is reported and left out, while the others are still
        // returned.
        if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) && roundTrip(name, path))
            paths.push_back(path);
        CoTaskMemFree(name);
        item->Release();
    }
    items->Release();
    if (paths.empty())
        return nullptr;

    // Every entry must arrive whole: a cut folder or name would name another file.
    std::vector<std::string> entries;
    if (paths.size() == 1) {
        entries.push_back(paths[0]);
    } else {
        // Each buffer is as long as the path it is cut from, so neither folder nor name can be
        // shortened here.
        std::vector<char> part(paths[0].size() + 1);
        entries.push_back(sPathDirN(paths[0].c_str(), part.data(), static_cast<int>(part.size())));
        for (const auto& path : paths) {
            std::vector<char> name(path.size() + 1);
            entries.push_back(sPathFileNameN(path.c_str(), name.data(), static_cast<int>(name.size())));
        }
    }
    size_t limit = paths.size() == 1 ? kMaxPath : kMaxPath - 1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].size() > limit) {
            // Entry 0 of a multiple selection is the folder, so entry i belongs to paths[i - 1].
            // One oversized entry refuses the whole selection.
            reportTooLong(paths.size() == 1 || i == 0 ? paths[0] : paths[i - 1]);
            return nullptr;
        }
    // Starts at 1 for the closing empty string: a single path of 8 characters needs 1 + 9 = 10
    // bytes.
    size_t total = 1;
    for (const auto& e : entries)
        total += e.size() + 1;
    char* block = static_cast<char*>(std::malloc(total));
    if (!block)
        return nullptr;
    char* p = block;
    for (const auto& e : entries) {
        std::memcpy(p, e.c_str(), e.size() + 1);
        p += e.size() + 1;
    }
    *p = '\0';
    return block;
}

// Text of the dialog's file name field, which the event sink also reads while the dialog is open.
// Empty when it cannot be read.
std::string FileDialog::getFileName()
{
    if (!dialog)
        return "";
    LPWSTR name = nullptr;
    if (FAILED(dialog->GetFileName(&name)))
        return "";
    std::string ansi = toAnsiString(name);
    CoTaskMemFree(name);
    return ansi;
}

void FileDialog::setFileName(const char* name)
{
    if (dialog)
        dialog->SetFileName(toWideString(name).c_str());
}

std::string FileDialog::currentFilterSpec()
{
    // The dialog counts file types from 1, so index 2 means filters[1]. The range check also
    // covers a dialog without filters.
    UINT index = 0;
    if (!dialog || FAILED(dialog->GetFileTypeIndex(&index)) || index < 1 || index > filters.size())
        return "";
    return toAnsiString(filters[index - 1].pszSpec);
}

// Accepts "*.txt" and also "*.*", but not "*." or a fixed name such as "data.txt".
static bool isExtensionPattern(const std::string& spec)
{
    return spec.size() >= 3 && spec.compare(0, 2, "*.") == 0;
}

// An empty result means the selected filter prescribes no extension; "*" means it accepts any.
std::string FileDialog::filterExtension()
{
    std::string spec = currentFilterSpec();
    return isExtensionPattern(spec) ? extensionOf(spec) : "";
}

int FileDialog::matchesAnyFilter(const char* name)
{
    for (const auto& f : filters) {
        std::string spec = toAnsiString(f.pszSpec);
        if (isExtensionPattern(spec) && PathMatchSpecA(name, spec.c_str()))
            return 1;
    }
    return 0;
}

// True only under a "*.*" style filter, where there is no particular extension that could be added
// to the name.
int FileDialog::lacksExtension()
{
    return filterExtension() == "*" && extensionOf(getFileName()).empty() ? 1 : 0;
}

// Adapts the typed name to the newly selected file type. A name that already matches the type is
// kept, as is an empty one, which would otherwise turn into a bare extension.
void FileDialog::applyFilterExtension()
{
    std::string spec = currentFilterSpec();
    if (!isExtensionPattern(spec))
        return;
    std::string ext = extensionOf(spec);
    if (ext == "*")
        return;
    char name[kMaxPath + 1];
    sStrCopyN(name, getFileName().c_str(), sizeof name);
    if (!name[0] || PathMatchSpecA(name, spec.c_str()))
        return;
    // A name that matches another filter has its extension replaced; one that matches none is
    // extended. With "*.csv" and "*.txt" as filters, switching to "*.txt" turns "a.csv" into
    // "a.txt" and "a.v2" into "a.v2.txt".
    if (matchesAnyFilter(name)) {
        vPathSetExtN(name, ext.c_str(), sizeof name);
    } else {
        sStrCatN(name, ".", sizeof name);
        sStrCatN(name, ext.c_str(), sizeof name);
    }
    setFileName(name);
}

void FileDialog::release()
{
    if (dialog) {
        // Disconnect before letting go of the dialog, so that the sink cannot be called for an
        // object on its way out.
        if (adviseCookie)
            dialog->Unadvise(adviseCookie);
        dialog->Release();
    }
    adviseCookie = 0;
    dialog = nullptr;
    // The filters go first because they point into the two containers cleared after them. A second
    // call finds nothing left to release.
    filters.clear();
    names_.clear();
    specs_.clear();
}

// Null means only that the object could not be allocated. A failed system dialog still yields an
// object, whose show() reports the error. Free it with vFileDlgDelete.
FileDialog* pFileDlgCreate(int type, const char* title, int flags, const char* initialPath, const char* filterText)
{
    auto* dlg = new (std::nothrow) FileDialog;
    if (dlg)
        dlg->init(type, title, flags, initialPath, filterText);
    return dlg;
}

void vFileDlgDelete(FileDialog* dlg)
{
    if (!dlg)
        return;
    dlg->release();
    delete dlg;
}

// ---- event sink ----

HRESULT ViSaveDialogEvents::OnFileOk(IFileDialog*)
{
    if (owner_->lacksExtension()) {
        iMsgError(sHlvPoGetText("Extension required"));
        // S_FALSE keeps the dialog open so the user can correct the name; S_OK lets it close.
        return S_FALSE;
    }
    return S_OK;
}

HRESULT ViSaveDialogEvents::OnFolderChanging(IFileDialog*, IShellItem*)
{
    // S_OK lets the dialog move to the new folder.
    return S_OK;
}

HRESULT ViSaveDialogEvents::OnFolderChange(IFileDialog*)
{
    return S_OK;
}

HRESULT ViSaveDialogEvents::OnSelectionChange(IFileDialog*)
{
    return S_OK;
}

HRESULT ViSaveDialogEvents::OnShareViolation(IFileDialog*, IShellItem*, FDE_SHAREVIOLATION_RESPONSE*)
{
    return S_OK;
}

HRESULT ViSaveDialogEvents::OnTypeChange(IFileDialog*)
{
    // The dialog already reports the new type index here, so the extension comes from the filter
    // just selected.
    owner_->applyFilterExtension();
    return S_OK;
}

HRESULT ViSaveDialogEvents::OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*)
{
    return S_OK;
}

// ---- entry points ----

char* pFileDlgRun(HWND, int type, char* out, int outSize, const char* title, int flags, const char* initialPath,
                  va_list args)
{
    std::vector<const char*> list = filterArgs(args);
    std::vector<char> filter(kFilterSize, '\0');
    // If the filter text cannot be built, the dialog runs without file types instead of not
    // running at all.
    if (!sPathFilterBuild(list.data(), filter.data(), kFilterSize))
        filter[0] = '\0';
    FileDialog* dlg = pFileDlgCreate(type, title, flags, initialPath, filter.data());
    if (!dlg)
        return nullptr;
    dlg->show();
    // The result does not depend on dlg, which can be deleted next: getPaths returns its own
    // malloc block, getPath returns out. For a multiple selection out and outSize are not used.
    char* result = type == kFileDlgOpenMulti ? dlg->getPaths() : dlg->getPath(out, outSize);
    vFileDlgDelete(dlg);
    return result;
}

// The result points to g_result, so it must not be freed.
char* pFileDlgRunStatic(HWND owner, int type, const char* title, int flags, const char* initialPath, va_list args)
{
    return pFileDlgRun(owner, type, g_result, sizeof g_result, title, flags, initialPath, args);
}

// The arguments after initialPath are filter strings and must end with a null pointer, as in the
// other variadic functions here.
const char* sFileDlgOpen(const char* title, int flags, const char* initialPath, ...)
{
    va_list args;
    va_start(args, initialPath);
    char* r = pFileDlgRunStatic(GetActiveWindow(), kFileDlgOpen, title, flags, initialPath, args);
    va_end(args);
    return r;
}

char* pFileDlgOpenN(char* out, int outSize, const char* title, int flags, const char* initialPath, ...)
{
    va_list args;
    va_start(args, initialPath);
    char* r = pFileDlgRun(GetActiveWindow(), kFileDlgOpen, out, outSize, title, flags, initialPath, args);
    va_end(args);
    return r;
}

// Unlike the single-file functions, this hands the caller a block to free, laid out as getPaths
// describes.
char* pFileDlgOpenMulti(const char* title, int flags, const char* initialPath, ...)
{
    va_list args;
    va_start(args, initialPath);
    char* r = pFileDlgRun(GetActiveWindow(), kFileDlgOpenMulti, nullptr, 0, title, flags, initialPath, args);
    va_end(args);
    return r;
}

const char* sFileDlgSave(const char* title, int flags, const char* initialPath, ...)
{
    va_list args;
    va_start(args, initialPath);
    char* r = pFileDlgRunStatic(GetActiveWindow(), kFileDlgSave, title, flags, initialPath, args);
    va_end(args);
    return r;
}

char* pFileDlgSaveN(char* out, int outSize, const char* title, int flags, const char* initialPath, ...)
{
    va_list args;
    va_start(args, initialPath);
    char* r = pFileDlgRun(GetActiveWindow(), kFileDlgSave, out, outSize, title, flags, initialPath, args);
    va_end(args);
    return r;
}

// Builds one "name|pattern|" pair, the form FileDialog::init splits. With ';' as separator,
// "txt;csv" and the description "Text" give "Text (*.txt;*.csv)|*.txt;*.csv|"; without a
// description the name is just the bracketed patterns.
const char* sFileDlgFilterText(const char* extensions, char separator, const char* description)
{
    std::string patterns;
    std::string list = extensions ? extensions : "";
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(separator, start);
        if (end == std::string::npos)
            end = list.size();
        std::string ext = list.substr(start, end - start);
        // Doubled or trailing separators produce empty pieces, which are skipped.
        if (!ext.empty()) {
            if (!patterns.empty())
                patterns += ';';
            // An entry that contains a dot is taken as a finished pattern, so "data.txt" stays as
            // it is while "txt" becomes "*.txt".
            patterns += ext.find('.') == std::string::npos ? "*." + ext : ext;
        }
        start = end + 1;
    }
    // Has to hold the description and the pattern list twice, once for display and once for
    // matching.
    char buf[1000] = "";
    if (description && *description) {
        sStrCatN(buf, description, sizeof buf);
        sStrCatN(buf, " ", sizeof buf);
    }
    sStrCatN(buf, "(", sizeof buf);
    sStrCatN(buf, patterns.c_str(), sizeof buf);
    sStrCatN(buf, ")|", sizeof buf);
    sStrCatN(buf, patterns.c_str(), sizeof buf);
    sStrCatN(buf, "|", sizeof buf);
    return sStrScratchDup(buf);
}
