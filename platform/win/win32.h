/* Headless stand-in for the parts of the Win32 user interface that the module uses.
 *
 * Names, types, messages, notifications and style bits carry the real Win32 spelling and
 * values, so that dialog code reads as it would on Windows. Windows, dialogs and controls
 * live in one registry per process (this library is shared for that reason); nothing is
 * drawn and nothing ever blocks: a modal dialog is handed to the driver of
 * platform/win/driver.h and message boxes are answered by it (or by the non-destructive
 * default answers).
 *
 * Rules that differ from a desktop and that callers may rely on:
 * - changes made by code (SetWindowTextA, CB_SETCURSEL, LVM_SETITEMSTATE, ...) send no
 *   notifications; only the driver's user actions do, in the order Windows sends them;
 * - dialog units map to pixels as x * 2 and y * 2 (base units 8 x 16);
 * - the screen is 1920 x 1080 at (0, 0); a dialog with a caption has a 3-pixel frame and a
 *   20-pixel caption;
 * - the string table of every module is empty.
 */
#ifndef HV_PLATFORM_WIN_WIN32_H
#define HV_PLATFORM_WIN_WIN32_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#if defined(__GNUC__)
/* Keeps the symbol exported even when the library is compiled with hidden visibility; on a C++
   class it covers the vtable and type information as well. */
#define HVWIN_API __attribute__((visibility("default")))
#else
#define HVWIN_API
#endif

#ifdef __cplusplus
/* Expands to nothing in C, so the prototypes below serve both languages and C++ callers link
   against the same unmangled names. */
#define HVWIN_EXTERN_C extern "C"
#else
#define HVWIN_EXTERN_C
#endif

#define WINAPI
#define CALLBACK
#define APIENTRY

/* ---- basic types (LONG is 32 bits as on Windows) ---- */
typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
/* Fixed at 32 bits because unsigned long, which Windows uses here, is 64 bits wide on common
   64-bit Unix systems. */
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int INT;
typedef UINT* PUINT;
/* The _PTR types and WPARAM, LPARAM and LRESULT are as wide as a pointer, since messages carry
   addresses in them. Passing such a value through an int, LONG or DWORD would cut off the upper
   half in a 64-bit build. */
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
/* Signed, because the sign bit is the failure bit: success codes are zero or positive, failures
   negative. */
typedef int32_t HRESULT;
typedef char CHAR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
/* This is the compiler's own wchar_t, commonly 4 bytes outside Windows and 2 on it. Compute buffer
   sizes with sizeof(WCHAR), never with a fixed 2. */
typedef wchar_t WCHAR;
typedef WCHAR* LPWSTR;
typedef WCHAR* PWSTR;
typedef const WCHAR* LPCWSTR;
typedef const WCHAR* PCWSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* HANDLE;
typedef WORD ATOM;

/* Tag types that exist only to be pointed at. Each handle becomes a distinct pointer type, so
   passing an HFONT where an HWND is expected fails to compile. */
struct HWND__;
struct HINSTANCE__;
struct HICON__;
struct HFONT__;
struct HDC__;
struct HMENU__;
typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HICON__* HICON;
/* The same type as HICON, so the compiler does not tell cursors and icons apart. */
typedef HICON HCURSOR;
typedef struct HFONT__* HFONT;
typedef struct HDC__* HDC;
typedef struct HMENU__* HMENU;
/* Plain void*, so an HFONT converts to it silently, but C++ code needs a cast to turn the result
   of SelectObject back into a font. */
typedef void* HGDIOBJ;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* INT_PTR and LRESULT are both intptr_t, which makes DLGPROC and WNDPROC the same type here; a
   mix-up compiles. By Win32 convention a dialog procedure returns TRUE or FALSE for handled or
   not, a window procedure the message's result. */
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *LPPOINT;

/* By Win32 convention right and bottom lie just outside the area, so the width is right - left:
   left 10 and right 110 make 100 pixels. */
typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *LPRECT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *LPSIZE;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

/* ---- word packing and resource names ---- */
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
/* For a WM_COMMAND wParam of 0x03000065, HIWORD gives 0x0300 (EN_CHANGE) and LOWORD gives 0x65,
   control 101. Both results are unsigned: a coordinate of -5 comes out as 65531 and needs a cast
   to short. */
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
/* Both halves are cut to 16 bits first, so a negative low half cannot spill into the high one. The
   high half is widened to DWORD before the shift, which would otherwise overflow a signed int for
   values from 0x8000 up. */
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
/* The step through DWORD stops sign extension. With a high word of 0x8000 the LONG is negative,
   and widening it directly to 64 bits would fill the upper half with ones. */
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
/* A resource name is either a string pointer or a number below 65536 dressed up as one.
   MAKEINTRESOURCEA(101) is the address 101, so test with this macro before reading it as text. A
   null pointer also counts as a number. */
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA

/* ---- window messages ---- */
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_SHOWWINDOW 0x0018
#define WM_SETCURSOR 0x0020
#define WM_NEXTDLGCTL 0x0028
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
/* In Win32 lParam points to an NMHDR that opens a larger record; look at its code first, then cast
   to the type belonging to that code. */
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_CONTEXTMENU 0x007B
/* Lower end of the keyboard range, sharing its value with WM_KEYDOWN; together with WM_KEYLAST it
   can serve as a PeekMessageA filter. */
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_KEYLAST 0x0109
/* In Win32 lParam holds the initParam given to the dialog-creating call, which is how a dialog
   procedure receives its caller's data. */
#define WM_INITDIALOG 0x0110
/* In Win32 the low word of wParam is the control id, the high word the notification code, and
   lParam the control's handle. */
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
/* Numbers from here up have a meaning private to the window class: 0x0400 is DM_GETDEFID to a
   dialog and may be something else to another window. */
#define WM_USER 0x0400
#define WM_APP 0x8000

#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
/* Found in the high word of the DM_GETDEFID result when a default button exists, with the id in
   the low word: IDOK gives 0x534B0001. Check it before using the id. */
#define DC_HASDEFID 0x534B

/* ---- window styles ---- */
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
/* Two bits, WS_BORDER | WS_DLGFRAME. Compare (style & WS_CAPTION) with WS_CAPTION, since a nonzero
   test also accepts a window with just a border. */
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
/* WS_GROUP and WS_TABSTOP share their bits with WS_MINIMIZEBOX and WS_MAXIMIZEBOX below. The
   meaning depends on the window: the first pair is for controls in a dialog, the second for
   windows with a caption. */
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTEXTHELP 0x00000400L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_STATICEDGE 0x00020000L

#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_3DLOOK 0x04L
#define DS_FIXEDSYS 0x08L
#define DS_NOFAILCREATE 0x10L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
/* Two flags, 0x48 together; DS_SETFONT alone does not make it, so test for both bits. */
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

/* ---- dialog box command ids ---- */
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDTRYAGAIN 10
#define IDCONTINUE 11
#ifndef IDC_STATIC
/* Shared by labels that code never addresses, so GetDlgItem cannot single one out; give a label
   its own id if its text must change. As a WORD it reads 65535. The guard lets an earlier
   definition stand. */
#define IDC_STATIC (-1)
#endif

/* ---- message boxes ---- */
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
/* The low digit is a number, not a set of flags. Mask and compare: MB_RETRYCANCEL (5) contains the
   bit of MB_YESNO (4), so a plain bit test would confuse them. The icon and default-button digits
   work likewise. */
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0L
#define MB_DEFBUTTON1 0x00000000L
/* Makes the second button the default: MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x124, with
   No preselected. */
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_DEFMASK 0x00000F00L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_MODEMASK 0x00003000L
#define MB_HELP 0x00004000L
#define MB_NOFOCUS 0x00008000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_DEFAULT_DESKTOP_ONLY 0x00020000L
#define MB_TOPMOST 0x00040000L
#define MB_RIGHT 0x00080000L

/* ---- buttons ---- */
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_3STATE 0x00000005L
#define BS_AUTO3STATE 0x00000006L
#define BS_GROUPBOX 0x00000007L
#define BS_USERBUTTON 0x00000008L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_OWNERDRAW 0x0000000BL
/* Extracts the button kind, which is a number: BS_AUTORADIOBUTTON (9) includes the bit of
   BS_DEFPUSHBUTTON (1), so compare the masked value for equality. */
#define BS_TYPEMASK 0x0000000FL
#define BS_LEFTTEXT 0x00000020L
#define BS_TEXT 0x00000000L
#define BS_LEFT 0x00000100L
#define BS_RIGHT 0x00000200L
/* Equal to BS_LEFT | BS_RIGHT, as BS_VCENTER is BS_TOP | BS_BOTTOM; testing for BS_LEFT alone also
   matches centered text. */
#define BS_CENTER 0x00000300L
#define BS_TOP 0x00000400L
#define BS_BOTTOM 0x00000800L
#define BS_VCENTER 0x00000C00L
#define BS_PUSHLIKE 0x00001000L
#define BS_MULTILINE 0x00002000L
#define BS_NOTIFY 0x00004000L
#define BS_FLAT 0x00008000L

#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5

#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
/* Makes sense for the 3-state button kinds only. Code that treats any nonzero check state as
   checked would count it as checked. */
#define BST_INDETERMINATE 0x0002

/* Being zero, it is also what the high word holds when a WM_COMMAND wParam is built from a bare
   control id. */
#define BN_CLICKED 0
#define BN_PAINT 1
#define BN_HILITE 2
#define BN_UNHILITE 3
#define BN_DISABLE 4
#define BN_DOUBLECLICKED 5
#define BN_DBLCLK BN_DOUBLECLICKED
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

/* ---- edit controls ---- */
#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_OEMCONVERT 0x0400L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L
#define ES_NUMBER 0x2000L

#define EM_GETSEL 0x00B0
/* In Win32 wParam is the start and lParam the end of the selection; 0 and -1 select the whole
   text. */
#define EM_SETSEL 0x00B1
#define EM_GETLINECOUNT 0x00BA
#define EM_REPLACESEL 0x00C2
/* In Win32 this limits what the user can enter, not what code puts in with SetWindowTextA, so a
   longer text can still be read back. */
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_SETREADONLY 0x00CF
#define EM_GETLIMITTEXT 0x00D5

#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501
#define EN_HSCROLL 0x0601
#define EN_VSCROLL 0x0602

/* ---- static controls ---- */
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
/* The low values are kinds, not flags: SS_ICON (3) equals SS_CENTER | SS_RIGHT. Flags such as
   SS_NOPREFIX start at 0x80. */
#define SS_ICON 0x00000003L
#define SS_BLACKRECT 0x00000004L
#define SS_GRAYRECT 0x00000005L
#define SS_WHITERECT 0x00000006L
#define SS_BLACKFRAME 0x00000007L
#define SS_GRAYFRAME 0x00000008L
#define SS_WHITEFRAME 0x00000009L
#define SS_SIMPLE 0x0000000BL
#define SS_LEFTNOWORDWRAP 0x0000000CL
#define SS_ETCHEDHORZ 0x00000010L
#define SS_ETCHEDFRAME 0x00000012L
/* Without it a Win32 static control takes an ampersand as a shortcut mark; set it for labels that
   show file names or other free text. */
#define SS_NOPREFIX 0x00000080L
/* A static control reports STN_CLICKED and STN_DBLCLK only with this style. */
#define SS_NOTIFY 0x00000100L
#define SS_CENTERIMAGE 0x00000200L
#define SS_SUNKEN 0x00001000L
#define STN_CLICKED 0
#define STN_DBLCLK 1

/* ---- combo boxes ---- */
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
/* Equals CBS_SIMPLE | CBS_DROPDOWN, so mask with 3 and compare. This kind has no edit field: the
   user can only pick from the list. */
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_OWNERDRAWFIXED 0x0010L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_OEMCONVERT 0x0080L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L
#define CBS_NOINTEGRALHEIGHT 0x0400L
#define CBS_DISABLENOSCROLL 0x0800L
#define CBS_UPPERCASE 0x2000L
#define CBS_LOWERCASE 0x4000L

#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
/* Returns the new item's index. With CBS_SORT that need not be the end of the list, so use the
   returned index for CB_SETITEMDATA, not a running counter. */
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_DIR 0x0145
#define CB_GETCOUNT 0x0146
/* Gives CB_ERR when nothing is selected; check for that before using the result as an index. */
#define CB_GETCURSEL 0x0147
/* The message carries no buffer size, so ask CB_GETLBTEXTLEN first and allow one more character
   for the terminator. */
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
/* Matches the beginning of an item, whereas CB_FINDSTRINGEXACT wants the whole text. In both,
   wParam is the index before the first item searched; -1 searches from the top. */
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
/* An index of -1 clears the selection and returns CB_ERR although it worked, so the result is no
   error test in that case. */
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDCONTROLRECT 0x0152
#define CB_SETITEMHEIGHT 0x0153
#define CB_GETITEMHEIGHT 0x0154
#define CB_SETEXTENDEDUI 0x0155
#define CB_GETEXTENDEDUI 0x0156
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158
#define CB_GETTOPINDEX 0x015B
#define CB_SETTOPINDEX 0x015C
#define CB_GETDROPPEDWIDTH 0x015F
#define CB_SETDROPPEDWIDTH 0x0160

#define CB_OKAY 0
/* LRESULT is signed, so a test for a negative result catches both error codes; kept in a UINT the
   value could never be negative. */
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)

/* Taken from a WM_COMMAND with HIWORD this arrives as 65535; cast the word to short before
   comparing. */
#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

/* ---- list boxes ---- */
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_NOREDRAW 0x0004L
/* For lists with this style or LBS_EXTENDEDSEL use LB_SETSEL, LB_GETSELCOUNT and LB_GETSELITEMS;
   LB_SETCURSEL is meant for single selection. */
#define LBS_MULTIPLESEL 0x0008L
#define LBS_OWNERDRAWFIXED 0x0010L
#define LBS_HASSTRINGS 0x0040L
#define LBS_USETABSTOPS 0x0080L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_MULTICOLUMN 0x0200L
#define LBS_WANTKEYBOARDINPUT 0x0400L
#define LBS_EXTENDEDSEL 0x0800L
#define LBS_DISABLENOSCROLL 0x1000L
#define LBS_NODATA 0x2000L
#define LBS_NOSEL 0x4000L
/* Mixes list box bits with the general window bits WS_VSCROLL and WS_BORDER, so it is 0xA00003. */
#define LBS_STANDARD (LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)

#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
/* In Win32 the argument order is unusual: wParam is the on/off flag and lParam the item index,
   with -1 meaning all items. */
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_GETTOPINDEX 0x018E
#define LB_FINDSTRING 0x018F
#define LB_GETSELCOUNT 0x0190
/* Fills an int array; wParam is its capacity, which LB_GETSELCOUNT supplies beforehand. */
#define LB_GETSELITEMS 0x0191
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_SETCARETINDEX 0x019E
#define LB_GETCARETINDEX 0x019F
#define LB_FINDSTRINGEXACT 0x01A2

#define LB_OKAY 0
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)

#define LBN_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

/* ---- common controls: notification header, list view, tree view ---- */
#define WC_LISTVIEWA "SysListView32"
#define WC_LISTVIEW WC_LISTVIEWA
#define WC_TREEVIEWA "SysTreeView32"
#define WC_TREEVIEW WC_TREEVIEWA
#define WC_HEADERA "SysHeader32"

/* Stands first in each notification record below, so one pointer can be read as NMHDR to find the
   sender and the code, then as the full record. */
typedef struct tagNMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
} NMHDR, *LPNMHDR;

/* Codes count down from zero in unsigned arithmetic and wrap: NM_DBLCLK is 0xFFFFFFFD. That
   matches the UINT field code without sign warnings. */
#define NM_FIRST (0U - 0U)
#define NM_OUTOFMEMORY (NM_FIRST - 1)
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_RDBLCLK (NM_FIRST - 6)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)

/* Starts 100 below zero, clear of the NM_ codes: LVN_ITEMCHANGED is 0xFFFFFF9B. */
#define LVN_FIRST (0U - 100U)
/* In Win32 a TRUE result forbids the change; a dialog procedure has to deliver that result through
   DWLP_MSGRESULT. */
#define LVN_ITEMCHANGING (LVN_FIRST - 0)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define LVN_ODCACHEHINT (LVN_FIRST - 13)
#define LVN_ITEMACTIVATE (LVN_FIRST - 14)
#define LVN_ODSTATECHANGED (LVN_FIRST - 15)
#define LVN_GETDISPINFOA (LVN_FIRST - 50)
#define LVN_SETDISPINFOA (LVN_FIRST - 51)
#define LVN_ODFINDITEMA (LVN_FIRST - 52)
#define LVN_KEYDOWN (LVN_FIRST - 55)
#define LVN_GETDISPINFO LVN_GETDISPINFOA
#define LVN_SETDISPINFO LVN_SETDISPINFOA

#define LVS_ICON 0x0000
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
/* The view is a two-bit number: LVS_LIST (3) contains the bit of LVS_REPORT (1), so mask and
   compare. */
#define LVS_TYPEMASK 0x0003
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_SORTASCENDING 0x0010
#define LVS_SORTDESCENDING 0x0020
#define LVS_SHAREIMAGELISTS 0x0040
#define LVS_NOLABELWRAP 0x0080
#define LVS_AUTOARRANGE 0x0100
#define LVS_EDITLABELS 0x0200
#define LVS_OWNERDRAWFIXED 0x0400
#define LVS_ALIGNLEFT 0x0800
/* A Win32 list with this style stores no items. The owner sets the number of rows with
   LVM_SETITEMCOUNT and supplies the text when LVN_GETDISPINFO asks for it. */
#define LVS_OWNERDATA 0x1000
#define LVS_NOSCROLL 0x2000
#define LVS_NOCOLUMNHEADER 0x4000
#define LVS_NOSORTHEADER 0x8000

#define LVS_EX_GRIDLINES 0x00000001
#define LVS_EX_CHECKBOXES 0x00000004
#define LVS_EX_FULLROWSELECT 0x00000020

#define LVM_FIRST 0x1000
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_GETITEMA (LVM_FIRST + 5)
#define LVM_SETITEMA (LVM_FIRST + 6)
/* Returns the index the item really received, which can differ from iItem in a sorted list. It
   inserts column 0 only; the other columns are filled by LVM_SETITEMTEXT. */
#define LVM_INSERTITEMA (LVM_FIRST + 7)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
/* To walk the selection, start with wParam -1 and LVNI_SELECTED, then pass each result back in
   until -1 returns. */
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_FINDITEMA (LVM_FIRST + 13)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_REDRAWITEMS (LVM_FIRST + 21)
#define LVM_GETCOLUMNA (LVM_FIRST + 25)
#define LVM_SETCOLUMNA (LVM_FIRST + 26)
#define LVM_INSERTCOLUMNA (LVM_FIRST + 27)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_UPDATE (LVM_FIRST + 42)
/* Only the bits set in stateMask change: state 0 with stateMask LVIS_SELECTED deselects. An item
   index of -1 addresses all items. */
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETITEMTEXTA (LVM_FIRST + 45)
#define LVM_SETITEMTEXTA (LVM_FIRST + 46)
#define LVM_SETITEMCOUNT (LVM_FIRST + 47)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
/* The LVS_EX_ styles are set with this message, not through the window's exStyle, where the same
   bits mean other things. wParam selects the bits to change; 0 changes them all. */
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_GETITEM LVM_GETITEMA
#define LVM_SETITEM LVM_SETITEMA
#define LVM_INSERTITEM LVM_INSERTITEMA
#define LVM_FINDITEM LVM_FINDITEMA
#define LVM_GETCOLUMN LVM_GETCOLUMNA
#define LVM_SETCOLUMN LVM_SETCOLUMNA
#define LVM_INSERTCOLUMN LVM_INSERTCOLUMNA
#define LVM_GETITEMTEXT LVM_GETITEMTEXTA
#define LVM_SETITEMTEXT LVM_SETITEMTEXTA

/* These bits in mask say which fields of LVITEMA count; a field whose bit is missing is neither
   read nor filled in. */
#define LVIF_TEXT 0x0001
#define LVIF_IMAGE 0x0002
#define LVIF_PARAM 0x0004
#define LVIF_STATE 0x0008
#define LVIF_INDENT 0x0010
#define LVIF_NORECOMPUTE 0x0800

#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVIS_CUT 0x0004
#define LVIS_DROPHILITED 0x0008
/* Holds a state image number starting at 1, shifted left by 12. With LVS_EX_CHECKBOXES, 0x1000 is
   unchecked and 0x2000 checked. */
#define LVIS_STATEIMAGEMASK 0xF000

#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002

#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002

#define LVSICF_NOINVALIDATEALL 0x00000001
#define LVSICF_NOSCROLL 0x00000002

#define LVFI_PARAM 0x0001
#define LVFI_STRING 0x0002

/* A marker, not a string: address -1 tells the list to ask for the text by LVN_GETDISPINFO.
   Compare pszText with it before reading the text. */
#define LPSTR_TEXTCALLBACKA ((LPSTR)(LONG_PTR)-1)
#define LPSTR_TEXTCALLBACK LPSTR_TEXTCALLBACKA

typedef struct tagLVITEMA {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPSTR pszText;
    /* Capacity of pszText when text is fetched; it plays no part when text is set. */
    int cchTextMax;
    int iImage;
    LPARAM lParam;
    int iIndent;
} LVITEMA, LVITEM, *LPLVITEMA, *LPLVITEM, LV_ITEM;

typedef struct tagLVCOLUMNA {
    UINT mask;
    int fmt;
    int cx;
    LPSTR pszText;
    int cchTextMax;
    int iSubItem;
    int iImage;
    int iOrder;
} LVCOLUMNA, LVCOLUMN, *LPLVCOLUMNA, *LPLVCOLUMN, LV_COLUMN;

/* An item has just become selected when uNewState has LVIS_SELECTED and uOldState lacks it,
   provided uChanged has LVIF_STATE. Without that comparison a handler also reacts to focus changes
   and deselection. */
typedef struct tagNMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
} NMLISTVIEW, *LPNMLISTVIEW, NM_LISTVIEW;

/* Same fields in the same order as NMLISTVIEW, followed by the key flags. */
typedef struct tagNMITEMACTIVATE {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
    UINT uKeyFlags;
} NMITEMACTIVATE, *LPNMITEMACTIVATE;

typedef struct tagLVDISPINFO {
    NMHDR hdr;
    /* The request and the answer share this record: item.mask says what is wanted, and the handler
       fills in those fields. */
    LVITEMA item;
} NMLVDISPINFOA, NMLVDISPINFO, LV_DISPINFO, *LPNMLVDISPINFO;

typedef struct tagLVFINDINFOA {
    UINT flags;
    LPCSTR psz;
    LPARAM lParam;
    POINT pt;
    UINT vkDirection;
} LVFINDINFOA, LVFINDINFO;

#define TVS_HASBUTTONS 0x0001
#define TVS_HASLINES 0x0002
#define TVS_LINESATROOT 0x0004
#define TVS_SHOWSELALWAYS 0x0020

/* ---- window longs, showing, placing ---- */
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
/* Where a dialog procedure leaves a message's real result before it returns TRUE, since its own
   return value only says whether the message was handled. */
#define DWLP_MSGRESULT 0
/* The offsets follow the pointer size: 0, 8 and 16 in a 64-bit build, 0, 4 and 8 in a 32-bit one.
   Use the names, not the numbers. */
#define DWLP_DLGPROC ((int)sizeof(LRESULT))
#define DWLP_USER ((int)(sizeof(LRESULT) + sizeof(DLGPROC)))

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

/* Most flags switch something off, so zero means move, resize and restack. To move only, pass
   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE, which is 0x15. */
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOOWNERZORDER 0x0200
/* These are special values for the insertAfter argument, not windows. HWND_TOP is the null handle,
   so omitting the argument and asking for the top are the same. */
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79

/* ---- messages queue and keys ---- */
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

/* Key codes as found in the wParam of WM_KEYDOWN, not characters: VK_DELETE is 0x2E, which in a
   WM_CHAR would be a full stop. */
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_DELETE 0x2E
#define VK_F1 0x70

/* ---- cursors, fonts, code pages ---- */
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_UPARROW MAKEINTRESOURCEA(32516)
#define IDC_NO MAKEINTRESOURCEA(32648)
#define IDC_HAND MAKEINTRESOURCEA(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEA(32650)

#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define OEM_CHARSET 255
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001

/* ---- dialog templates as data ----
 * A module describes its dialog resources with these records and registers them with
 * boWinModuleAddDialog. Class names are those of the standard controls ("BUTTON", "EDIT",
 * "STATIC", "LISTBOX", "COMBOBOX", "SysListView32", "SysTreeView32"), compared without
 * regard to case. Positions and sizes are in dialog units. Styles are taken as written,
 * as the resource compiler leaves them: a shown control carries WS_VISIBLE, a hidden one
 * does not. A font name adds DS_SETFONT to the dialog's style. */
typedef struct tagWINDLGITEM {
    int id;
    const char* className;
    const char* text;
    DWORD style;
    DWORD exStyle;
    /* With the factor of 2, a button of 50 x 14 units covers 100 x 28 pixels. */
    short x, y, cx, cy;
} WINDLGITEM;

typedef struct tagWINDLGTEMPLATE {
    /* The key that templateName must give when the dialog is opened. */
    const char* name;
    const char* caption;
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    const char* fontName;
    WORD pointSize;
    const WINDLGITEM* items;
    /* Must equal the number of records behind items, as no end marker is defined; deriving it with
       sizeof keeps the two in step. */
    int itemCount;
} WINDLGTEMPLATE;

/* ---- module resources (our own layer; a module registers what its resource file holds) ---- */
HVWIN_EXTERN_C HVWIN_API HINSTANCE pWinModuleRegister(const char* name);
HVWIN_EXTERN_C HVWIN_API BOOL boWinModuleAddDialog(HINSTANCE module, const WINDLGTEMPLATE* tmpl);
HVWIN_EXTERN_C HVWIN_API BOOL boWinModuleAddCursor(HINSTANCE module, const char* name);
/* Name of a cursor handle as it was loaded ("" for an unknown handle): lets a test see which frame shows. */
HVWIN_EXTERN_C HVWIN_API const char* sWinCursorName(HCURSOR cursor);

/* ---- dialogs and windows ---- */
HVWIN_EXTERN_C HVWIN_API INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam);
HVWIN_EXTERN_C HVWIN_API INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCVOID dlgTemplate, HWND owner, DLGPROC proc, LPARAM initParam);
/* Modeless: the caller gets the window at once and ends it with DestroyWindow, whereas EndDialog
   belongs to the DialogBox calls. */
HVWIN_EXTERN_C HVWIN_API HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam);
HVWIN_EXTERN_C HVWIN_API HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCVOID dlgTemplate, HWND owner, DLGPROC proc, LPARAM initParam);
/* In Win32 the call returns to the dialog procedure, whose remaining statements still run, so
   return straight after it. */
HVWIN_EXTERN_C HVWIN_API BOOL EndDialog(HWND dlg, INT_PTR result);
/* For a child window the menu argument carries the control id, cast to HMENU; GetDlgItem finds the
   control by it. */
HVWIN_EXTERN_C HVWIN_API HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
HVWIN_EXTERN_C HVWIN_API BOOL DestroyWindow(HWND hwnd);
HVWIN_EXTERN_C HVWIN_API BOOL IsWindow(HWND hwnd);
HVWIN_EXTERN_C HVWIN_API HWND GetDlgItem(HWND dlg, int id);
HVWIN_EXTERN_C HVWIN_API int GetDlgCtrlID(HWND hwnd);
HVWIN_EXTERN_C HVWIN_API HWND GetParent(HWND hwnd);
HVWIN_EXTERN_C HVWIN_API BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
HVWIN_EXTERN_C HVWIN_API LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
HVWIN_EXTERN_C HVWIN_API LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam);
/* Queued rather than delivered at once, so any pointer in the parameters must still be valid
   later; SendMessageA hands back the result directly. */
HVWIN_EXTERN_C HVWIN_API BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
HVWIN_EXTERN_C HVWIN_API BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
/* The size includes the terminator, so allocate GetWindowTextLengthA plus 1. Longer text is cut to
   size - 1 characters. */
HVWIN_EXTERN_C HVWIN_API int GetWindowTextA(HWND hwnd, LPSTR buffer, int size);
HVWIN_EXTERN_C HVWIN_API int GetWindowTextLengthA(HWND hwnd);
HVWIN_EXTERN_C HVWIN_API BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR text);
HVWIN_EXTERN_C HVWIN_API UINT GetDlgItemTextA(HWND dlg, int id, LPSTR buffer, int size);
HVWIN_EXTERN_C HVWIN_API BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned);
/* Returns 0 both for a field holding 0 and for text that is no number; only translated tells them
   apart. Signed values come back as UINT, so -5 reads 0xFFFFFFFB until cast to int. */
HVWIN_EXTERN_C HVWIN_API UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL isSigned);
HVWIN_EXTERN_C HVWIN_API BOOL CheckDlgButton(HWND dlg, int id, UINT check);
HVWIN_EXTERN_C HVWIN_API UINT IsDlgButtonChecked(HWND dlg, int id);
/* Clears the buttons from firstId to lastId apart from checkId, so one group's ids must be
   consecutive with no foreign button among them. */
HVWIN_EXTERN_C HVWIN_API BOOL CheckRadioButton(HWND dlg, int firstId, int lastId, int checkId);
/* The result tells whether the window was disabled before, not whether the call worked; ShowWindow
   likewise reports the earlier visibility. */
HVWIN_EXTERN_C HVWIN_API BOOL EnableWindow(HWND hwnd, BOOL enable);
HVWIN_EXTERN_C HVWIN_API BOOL IsWindowEnabled(HWND hwnd);
HVWIN_EXTERN_C HVWIN_API BOOL ShowWindow(HWND hwnd, int cmd);
HVWIN_EXTERN_C HVWIN_API BOOL IsWindowVisible(HWND hwnd);
/* Returns the previous value, so a 0 may simply mean that the slot was empty. */
HVWIN_EXTERN_C HVWIN_API LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
HVWIN_EXTERN_C HVWIN_API LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
HVWIN_EXTERN_C HVWIN_API int GetClassNameA(HWND hwnd, LPSTR buffer, int size);
HVWIN_EXTERN_C HVWIN_API HWND GetActiveWindow(void);
HVWIN_EXTERN_C HVWIN_API HWND SetActiveWindow(HWND hwnd);
HVWIN_EXTERN_C HVWIN_API BOOL SetForegroundWindow(HWND hwnd);
HVWIN_EXTERN_C HVWIN_API HWND GetDesktopWindow(void);
HVWIN_EXTERN_C HVWIN_API HWND GetFocus(void);
HVWIN_EXTERN_C HVWIN_API HWND SetFocus(HWND hwnd);
/* Screen coordinates, while GetClientRect starts at (0, 0). To place a control inside its dialog,
   convert both corners with ScreenToClient first. */
HVWIN_EXTERN_C HVWIN_API BOOL GetWindowRect(HWND hwnd, LPRECT rect);
HVWIN_EXTERN_C HVWIN_API BOOL GetClientRect(HWND hwnd, LPRECT rect);
/* Converts in place from dialog units to pixels: right 50 and bottom 14 become 100 and 28. */
HVWIN_EXTERN_C HVWIN_API BOOL MapDialogRect(HWND dlg, LPRECT rect);
HVWIN_EXTERN_C HVWIN_API BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
HVWIN_EXTERN_C HVWIN_API BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
HVWIN_EXTERN_C HVWIN_API BOOL ScreenToClient(HWND hwnd, LPPOINT point);
HVWIN_EXTERN_C HVWIN_API BOOL ClientToScreen(HWND hwnd, LPPOINT point);
HVWIN_EXTERN_C HVWIN_API BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
HVWIN_EXTERN_C HVWIN_API BOOL UpdateWindow(HWND hwnd);
HVWIN_EXTERN_C HVWIN_API BOOL GetCursorPos(LPPOINT point);
HVWIN_EXTERN_C HVWIN_API BOOL SetCursorPos(int x, int y);
HVWIN_EXTERN_C HVWIN_API int GetSystemMetrics(int index);

/* ---- drawing context: only what text measuring needs (6 x 13 pixels per character) ---- */
HVWIN_EXTERN_C HVWIN_API HDC GetDC(HWND hwnd);
HVWIN_EXTERN_C HVWIN_API int ReleaseDC(HWND hwnd, HDC dc);
/* Returns the object selected before; keep it and select it again before deleting your own or
   releasing the context. */
HVWIN_EXTERN_C HVWIN_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HVWIN_EXTERN_C HVWIN_API HGDIOBJ GetStockObject(int which);
HVWIN_EXTERN_C HVWIN_API BOOL DeleteObject(HGDIOBJ object);
/* At 6 x 13 pixels per character the five letters of "Hello" measure 30 x 13. The length is passed
   in, so the text needs no terminator. */
HVWIN_EXTERN_C HVWIN_API BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size);

/* ---- message boxes, cursors, message queue, strings ---- */
HVWIN_EXTERN_C HVWIN_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
HVWIN_EXTERN_C HVWIN_API HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
/* Returns the former cursor, which lets code show IDC_WAIT and restore the old shape afterwards. */
HVWIN_EXTERN_C HVWIN_API HCURSOR SetCursor(HCURSOR cursor);
HVWIN_EXTERN_C HVWIN_API HCURSOR GetCursor(void);
HVWIN_EXTERN_C HVWIN_API BOOL DestroyCursor(HCURSOR cursor);
/* Returns FALSE when nothing matches instead of waiting. Both filter limits at 0 accept every
   message. */
HVWIN_EXTERN_C HVWIN_API BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
HVWIN_EXTERN_C HVWIN_API BOOL TranslateMessage(const MSG* msg);
HVWIN_EXTERN_C HVWIN_API LRESULT DispatchMessageA(const MSG* msg);
/* As the string tables are empty, callers should expect 0 characters and keep a fallback text. */
HVWIN_EXTERN_C HVWIN_API int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);

/* ---- text conversions (ANSI is Windows-1252, OEM is code page 865) ---- */
HVWIN_EXTERN_C HVWIN_API BOOL OemToCharA(LPCSTR src, LPSTR dst);
HVWIN_EXTERN_C HVWIN_API BOOL CharToOemA(LPCSTR src, LPSTR dst);
/* Converts exactly length bytes and adds no terminator, unlike OemToCharA, which runs up to the
   terminating zero. */
HVWIN_EXTERN_C HVWIN_API BOOL OemToCharBuffA(LPCSTR src, LPSTR dst, DWORD length);
HVWIN_EXTERN_C HVWIN_API BOOL CharToOemBuffA(LPCSTR src, LPSTR dst, DWORD length);
/* A dstSize of 0 asks for the needed size in wide characters, not bytes. With srcLength -1 the
   terminator is counted: "abc" needs 4, but with srcLength 3 it needs 3 and ends unterminated. */
HVWIN_EXTERN_C HVWIN_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLength, LPWSTR dst, int dstSize);
/* A character the code page lacks is replaced by defaultChar, and usedDefault reports it. In Win32
   both must be null for CP_UTF8. */
HVWIN_EXTERN_C HVWIN_API int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLength, LPSTR dst, int dstSize, LPCSTR defaultChar, BOOL* usedDefault);
/* The file comes first and the pattern second; both are LPCSTR, so swapped arguments still
   compile. */
HVWIN_EXTERN_C HVWIN_API BOOL PathMatchSpecA(LPCSTR file, LPCSTR spec);

#endif
