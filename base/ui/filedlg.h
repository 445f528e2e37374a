// File dialogs: the common item dialogs (open, save, folder, open with multiple
// selection) owned by the active window, with a filter list built from extensions or
// given ready-made; results are ANSI paths.
//
// The trailing arguments of the entry points are the filter: either one ready filter
// text ("name|pattern|name|pattern|...", recognised by its "|") or extensions, each
// giving the type "*.ext" named "*.ext"; the list ends with a null pointer.
//
// Single results hold at most 256 characters. A chosen path that does not fit (with the
// default extension added, and in the caller's buffer) is refused with an error box and
// gives null, as does a name that the ANSI code page cannot hold: a path is never
// returned cut. The multiple-selection result is a malloc'ed block (free it with free):
// one path followed by two NULs, or the folder followed by every file name, each
// NUL-terminated, and one more NUL.
//
// COM must be initialised on the calling thread (CoInitializeEx).
#pragma once

#include "platform/win/shobj.h"

#include <cstdarg>
#include <string>
#include <vector>

// Flags (bits of the library's own).
inline constexpr int kFileDlgMustExist = 2;
inline constexpr int kFileDlgCreatePrompt = 4;
inline constexpr int kFileDlgOverwritePrompt = 8;
inline constexpr int kFileDlgExtension = 16;  // keep / supply the chosen type's extension

// Dialog types.
inline constexpr int kFileDlgOpen = 1;
inline constexpr int kFileDlgSave = 2;
inline constexpr int kFileDlgFolder = 3;
inline constexpr int kFileDlgOpenMulti = 10;

const char* sFileDlgOpen(const char* title, int flags, const char* initialPath, ...);
char* pFileDlgOpenN(char* out, int outSize, const char* title, int flags, const char* initialPath, ...);
char* pFileDlgOpenMulti(const char* title, int flags, const char* initialPath, ...);
const char* sFileDlgSave(const char* title, int flags, const char* initialPath, ...);
char* pFileDlgSaveN(char* out, int outSize, const char* title, int flags, const char* initialPath, ...);
char* pFileDlgRunStatic(HWND owner, int type, const char* title, int flags, const char* initialPath, va_list args);
// The owner argument is not used: the dialog takes the active window.
char* pFileDlgRun(HWND owner, int type, char* out, int outSize, const char* title, int flags, const char* initialPath,
                  va_list args);

// One filter pair in the scratch ring: "description (p1;p2)|p1;p2|"; an extension without
// a dot gets "*." in front; an empty description leaves "(p1;p2)|p1;p2|".
const char* sFileDlgFilterText(const char* extensions, char separator, const char* description);

class FileDialog {
public:
    IFileDialog* dialog = nullptr;
    int flags = 0;
    std::vector<COMDLG_FILTERSPEC> filters;  // point into the owned strings below
    int type = 0;
    DWORD adviseCookie = 0;
    HWND owner = nullptr;

    void init(int type, const char* title, int flags, const char* initialPath, const char* filterText);
    void show();
    void showModal();
    char* getPath(char* out, int outSize);
    char* getPaths();
    std::string getFileName();
    void setFileName(const char* name);
    std::string currentFilterSpec();
    std::string filterExtension();
    int matchesAnyFilter(const char* name);
    int lacksExtension();
    void applyFilterExtension();
    void release();

private:
    std::vector<std::wstring> names_;
    std::vector<std::wstring> specs_;
};

FileDialog* pFileDlgCreate(int type, const char* title, int flags, const char* initialPath, const char* filterText);
void vFileDlgDelete(FileDialog* dlg);
void vFileDlgBadUnicode(const char* name);
std::string toAnsiString(const wchar_t* wide);
std::wstring toWideString(const char* ansi);

// COM event sink base: the virtual table of I and a plain reference count.
template <class I, const IID* Iid>
class ViIUnknownImpl : public I {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == *Iid) {
            *out = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refCount_); }
    ULONG Release() override
    {
        if (--refCount_ == 0) {
            delete this;
            return 0;
        }
        return static_cast<ULONG>(refCount_);
    }
    virtual ~ViIUnknownImpl() = default;

private:
    int refCount_ = 0;
};

// Keeps a save dialog's file-name extension in step with the chosen file type.
class ViSaveDialogEvents : public ViIUnknownImpl<IFileDialogEvents, &IID_IFileDialogEvents> {
public:
    explicit ViSaveDialogEvents(FileDialog* owner) : owner_(owner) {}
    HRESULT OnFileOk(IFileDialog* dialog) override;
    HRESULT OnFolderChanging(IFileDialog* dialog, IShellItem* folder) override;
    HRESULT OnFolderChange(IFileDialog* dialog) override;
    HRESULT OnSelectionChange(IFileDialog* dialog) override;
    HRESULT OnShareViolation(IFileDialog* dialog, IShellItem* item, FDE_SHAREVIOLATION_RESPONSE* response) override;
    HRESULT OnTypeChange(IFileDialog* dialog) override;
    HRESULT OnOverwrite(IFileDialog* dialog, IShellItem* item, FDE_OVERWRITE_RESPONSE* response) override;

private:
    FileDialog* owner_;
};
