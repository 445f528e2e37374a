// Headless stand-in for the shell's common item dialogs (IFileOpenDialog, IFileSaveDialog)
// and the bits of COM they need. The interfaces keep the Windows names, slot order and
// HRESULT conventions so that the file-dialog code reads as it would on Windows; a shown
// dialog is handed to the file-dialog driver of platform/win/driver.h, whose default
// answer is Cancel.
#ifndef HV_PLATFORM_WIN_SHOBJ_H
#define HV_PLATFORM_WIN_SHOBJ_H

#include "platform/win/win32.h"

// Sixteen bytes laid out as 4 + 2 + 2 + 8, a layout that leaves no padding between the fields.
typedef struct _GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
// These aliases are C++ references, so callers pass the identifier itself, not its address, and
// the header can be included from C++ only.
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

// Works by value, field by field, so two separate copies of the same identifier compare equal
// whatever their addresses.
inline bool IsEqualGUID(REFGUID a, REFGUID b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}
// IID and CLSID are plain aliases of GUID, so this one operator serves interface and class
// identifiers alike.
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }

#define S_OK ((HRESULT)0)
// Success too: SUCCEEDED(S_FALSE) is true because 1 is not negative, while a comparison with S_OK
// fails. Pick the test that fits the call.
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_FAIL ((HRESULT)0x80004005L)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFL)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define ERROR_CANCELLED 1223L
// Zero and negative values pass through, so an HRESULT is not wrapped twice. A positive code gets
// facility 7 and the failure bit: 1223 is 0x4C7 and becomes 0x800704C7. The argument is evaluated
// twice, so it must have no side effects.
#define HRESULT_FROM_WIN32(x) ((HRESULT)(x) <= 0 ? ((HRESULT)(x)) : ((HRESULT)(((x)&0x0000FFFF) | (7 << 16) | 0x80000000)))
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define COINIT_APARTMENTTHREADED 0x2

extern "C" HVWIN_API const IID IID_IUnknown;
extern "C" HVWIN_API const IID IID_IFileDialog;
extern "C" HVWIN_API const IID IID_IFileOpenDialog;
extern "C" HVWIN_API const IID IID_IFileSaveDialog;
extern "C" HVWIN_API const IID IID_IFileDialogEvents;
extern "C" HVWIN_API const IID IID_IShellItem;
extern "C" HVWIN_API const IID IID_IShellItemArray;
extern "C" HVWIN_API const CLSID CLSID_FileOpenDialog;
extern "C" HVWIN_API const CLSID CLSID_FileSaveDialog;

typedef struct _COMDLG_FILTERSPEC {
    LPCWSTR pszName;
    LPCWSTR pszSpec;
} COMDLG_FILTERSPEC;

// The options travel as a DWORD rather than as the enum, so combined flags need no cast:
// FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM is 0x60.
typedef DWORD FILEOPENDIALOGOPTIONS;
enum _FILEOPENDIALOGOPTIONS {
    FOS_OVERWRITEPROMPT = 0x2,
    FOS_STRICTFILETYPES = 0x4,
    FOS_NOCHANGEDIR = 0x8,
    FOS_PICKFOLDERS = 0x20,
    FOS_FORCEFILESYSTEM = 0x40,
    FOS_ALLNONSTORAGEITEMS = 0x80,
    FOS_NOVALIDATE = 0x100,
    FOS_ALLOWMULTISELECT = 0x200,
    FOS_PATHMUSTEXIST = 0x800,
    FOS_FILEMUSTEXIST = 0x1000,
    FOS_CREATEPROMPT = 0x2000,
    FOS_SHAREAWARE = 0x4000,
    FOS_NOREADONLYRETURN = 0x8000,
    FOS_NOTESTFILECREATE = 0x10000,
    FOS_DONTADDTORECENT = 0x2000000,
    FOS_FORCESHOWHIDDEN = 0x10000000,
};

typedef enum _SIGDN {
    SIGDN_NORMALDISPLAY = 0,
    // The literal does not fit a signed int, hence the cast; the four parsing and editing forms
    // are therefore negative numbers.
    SIGDN_PARENTRELATIVEPARSING = (int)0x80018001,
    SIGDN_DESKTOPABSOLUTEPARSING = (int)0x80028000,
    SIGDN_PARENTRELATIVEEDITING = (int)0x80031001,
    SIGDN_FILESYSPATH = (int)0x80058000,
} SIGDN;

typedef enum FDE_SHAREVIOLATION_RESPONSE {
    FDESVR_DEFAULT = 0,
    FDESVR_ACCEPT = 1,
    FDESVR_REFUSE = 2
} FDE_SHAREVIOLATION_RESPONSE;

typedef enum FDE_OVERWRITE_RESPONSE {
    FDEOR_DEFAULT = 0,
    FDEOR_ACCEPT = 1,
    FDEOR_REFUSE = 2
} FDE_OVERWRITE_RESPONSE;

struct IBindCtx;

// The destructor is protected, so outside code cannot delete through an interface pointer; a
// holder gives up its reference with Release instead.
struct HVWIN_API IUnknown {
    // By COM convention the pointer stored in out carries its own reference, which the caller must
    // Release.
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

struct HVWIN_API IShellItem : IUnknown {
    // The name is a CoTaskMemAlloc'ed wide string; the caller frees it with CoTaskMemFree.
    virtual HRESULT GetDisplayName(SIGDN form, LPWSTR* name) = 0;
};

struct HVWIN_API IShellItemArray : IUnknown {
    virtual HRESULT GetCount(DWORD* count) = 0;
    // Indexes run from 0 to GetCount minus 1; by COM convention the returned item is a reference
    // the caller releases.
    virtual HRESULT GetItemAt(DWORD index, IShellItem** item) = 0;
};

// Needed because the events interface and the dialog interface name each other in their
// parameters.
struct IFileDialog;

// Every method is pure virtual, so a handler must define all seven events plus the three IUnknown
// methods, even for events it ignores.
struct HVWIN_API IFileDialogEvents : IUnknown {
    virtual HRESULT OnFileOk(IFileDialog* dialog) = 0;
    virtual HRESULT OnFolderChanging(IFileDialog* dialog, IShellItem* folder) = 0;
    virtual HRESULT OnFolderChange(IFileDialog* dialog) = 0;
    virtual HRESULT OnSelectionChange(IFileDialog* dialog) = 0;
    virtual HRESULT OnShareViolation(IFileDialog* dialog, IShellItem* item, FDE_SHAREVIOLATION_RESPONSE* response) = 0;
    virtual HRESULT OnTypeChange(IFileDialog* dialog) = 0;
    virtual HRESULT OnOverwrite(IFileDialog* dialog, IShellItem* item, FDE_OVERWRITE_RESPONSE* response) = 0;
};

struct HVWIN_API IModalWindow : IUnknown {
    // S_OK when the user chose, HRESULT_FROM_WIN32(ERROR_CANCELLED) when cancelled.
    virtual HRESULT Show(HWND owner) = 0;
};

struct HVWIN_API IFileDialog : IModalWindow {
    virtual HRESULT SetFileTypes(UINT count, const COMDLG_FILTERSPEC* types) = 0;
    // In the Windows interface this index counts from 1: with three filters the valid values are 1
    // to 3, unlike the zero-based array given to SetFileTypes.
    virtual HRESULT SetFileTypeIndex(UINT index) = 0;
    virtual HRESULT GetFileTypeIndex(UINT* index) = 0;
    // The cookie stored here is what Unadvise needs later, so the caller keeps it as long as the
    // handler is attached.
    virtual HRESULT Advise(IFileDialogEvents* events, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;
    virtual HRESULT SetOptions(FILEOPENDIALOGOPTIONS options) = 0;
    virtual HRESULT GetOptions(FILEOPENDIALOGOPTIONS* options) = 0;
    virtual HRESULT SetFolder(IShellItem* folder) = 0;
    virtual HRESULT GetFolder(IShellItem** folder) = 0;
    virtual HRESULT SetFileName(LPCWSTR name) = 0;
    virtual HRESULT GetFileName(LPWSTR* name) = 0;
    virtual HRESULT SetTitle(LPCWSTR title) = 0;
    virtual HRESULT GetResult(IShellItem** item) = 0;
    virtual HRESULT SetDefaultExtension(LPCWSTR extension) = 0;
    virtual HRESULT Close(HRESULT result) = 0;
};

struct HVWIN_API IFileOpenDialog : IFileDialog {
    virtual HRESULT GetResults(IShellItemArray** items) = 0;
};

// Adds no methods, yet stays a separate type with its own IID, so save and open dialogs cannot be
// mixed up by pointer type.
struct HVWIN_API IFileSaveDialog : IFileDialog {
};

extern "C" HVWIN_API HRESULT CoInitializeEx(LPVOID reserved, DWORD flags);
extern "C" HVWIN_API void CoUninitialize(void);
// The out pointer is untyped, so iid must name the very interface that the receiving variable
// points to.
extern "C" HVWIN_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* out);
extern "C" HVWIN_API LPVOID CoTaskMemAlloc(size_t size);
extern "C" HVWIN_API void CoTaskMemFree(LPVOID block);
// A path parses into an item when the file or folder exists; an empty or missing one fails.
extern "C" HVWIN_API HRESULT SHCreateItemFromParsingName(PCWSTR path, IBindCtx* bindContext, REFIID iid, void** out);

#endif
