// The user interface: resources that user32 loads, windows, messages and dialogs. Windows here
// have no screen: they keep their places and state, and their messages run as on Windows.
//
// The constants come first and are all the resource compiler reads (RC_INVOKED); the types and
// functions follow.
#pragma once

// ---- window styles -------------------------------------------------------------------------
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_TILED WS_OVERLAPPED
#define WS_ICONIC WS_MINIMIZE
#define WS_SIZEBOX WS_THICKFRAME
#define WS_OVERLAPPEDWINDOW \
  (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_CHILDWINDOW WS_CHILD

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_ACCEPTFILES 0x00000010L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_MDICHILD 0x00000040L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTEXTHELP 0x00000400L
#define WS_EX_RIGHT 0x00001000L
#define WS_EX_LEFT 0x00000000L
#define WS_EX_RTLREADING 0x00002000L
#define WS_EX_LTRREADING 0x00000000L
#define WS_EX_LEFTSCROLLBAR 0x00004000L
#define WS_EX_RIGHTSCROLLBAR 0x00000000L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_LAYERED 0x00080000
#define WS_EX_NOINHERITLAYOUT 0x00100000L
#define WS_EX_LAYOUTRTL 0x00400000L
#define WS_EX_COMPOSITED 0x02000000L
#define WS_EX_NOACTIVATE 0x08000000L
#define WS_EX_OVERLAPPEDWINDOW (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)
#define WS_EX_PALETTEWINDOW (WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST)

// ---- dialog styles and control styles ------------------------------------------------------
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_NOFAILCREATE 0x0010L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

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
#define BS_PUSHBOX 0x0000000AL
#define BS_OWNERDRAW 0x0000000BL
#define BS_TYPEMASK 0x0000000FL
#define BS_LEFTTEXT 0x00000020L
#define BS_TEXT 0x00000000L
#define BS_ICON 0x00000040L
#define BS_BITMAP 0x00000080L
#define BS_LEFT 0x00000100L
#define BS_RIGHT 0x00000200L
#define BS_CENTER 0x00000300L
#define BS_TOP 0x00000400L
#define BS_BOTTOM 0x00000800L
#define BS_VCENTER 0x00000C00L
#define BS_PUSHLIKE 0x00001000L
#define BS_MULTILINE 0x00002000L
#define BS_NOTIFY 0x00004000L
#define BS_FLAT 0x00008000L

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

#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_ICON 0x00000003L
#define SS_BLACKRECT 0x00000004L
#define SS_GRAYRECT 0x00000005L
#define SS_WHITERECT 0x00000006L
#define SS_BLACKFRAME 0x00000007L
#define SS_GRAYFRAME 0x00000008L
#define SS_WHITEFRAME 0x00000009L
#define SS_SIMPLE 0x0000000BL
#define SS_LEFTNOWORDWRAP 0x0000000CL
#define SS_OWNERDRAW 0x0000000DL
#define SS_BITMAP 0x0000000EL
#define SS_ETCHEDHORZ 0x00000010L
#define SS_ETCHEDVERT 0x00000011L
#define SS_ETCHEDFRAME 0x00000012L
#define SS_NOPREFIX 0x00000080L
#define SS_NOTIFY 0x00000100L
#define SS_CENTERIMAGE 0x00000200L
#define SS_SUNKEN 0x00001000L

#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_STANDARD (LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L

// More styles of the standard controls: list boxes, combo boxes, scroll bars and statics.
#define LBS_MULTIPLESEL 0x0008L
#define LBS_OWNERDRAWFIXED 0x0010L
#define LBS_OWNERDRAWVARIABLE 0x0020L
#define LBS_HASSTRINGS 0x0040L
#define LBS_USETABSTOPS 0x0080L
#define LBS_WANTKEYBOARDINPUT 0x0400L
#define LBS_EXTENDEDSEL 0x0800L
#define LBS_DISABLENOSCROLL 0x1000L
#define LBS_NOSEL 0x4000L
#define CBS_OWNERDRAWFIXED 0x0010L
#define CBS_OWNERDRAWVARIABLE 0x0020L
#define CBS_OEMCONVERT 0x0080L
#define CBS_NOINTEGRALHEIGHT 0x0400L
#define CBS_DISABLENOSCROLL 0x0800L
#define CBS_UPPERCASE 0x2000L
#define CBS_LOWERCASE 0x4000L
#define SBS_HORZ 0x0000L
#define SBS_VERT 0x0001L
#define SBS_TOPALIGN 0x0002L
#define SBS_LEFTALIGN 0x0002L
#define SBS_BOTTOMALIGN 0x0004L
#define SBS_RIGHTALIGN 0x0004L
#define SBS_SIZEBOX 0x0008L
#define SS_TYPEMASK 0x0000001FL
#define SS_REALSIZECONTROL 0x00000040L
#define SS_REALSIZEIMAGE 0x00000800L
#define VK_F4 0x73

// Standard dialog command identifiers.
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
#define IDC_STATIC (-1)

// Virtual keys.
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F10 0x79
#define VK_APPS 0x5D

// More virtual keys: the ones TranslateMessage turns into characters (a US keyboard layout) and
// the lock keys.
#define VK_CAPITAL 0x14
#define VK_NUMPAD0 0x60
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE

#ifndef RC_INVOKED

#include <windef.h>
#include <wingdi.h>
#include <winnt.h>

typedef DWORD_PTR* PDWORD_PTR;

// ---- resources -----------------------------------------------------------------------------
// Resource types (the identifiers of the standard types in a module's resources).
#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_FONTDIR MAKEINTRESOURCEW(7)
#define RT_FONT MAKEINTRESOURCEW(8)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEW(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)
#define RT_DLGINCLUDE MAKEINTRESOURCEW(17)
#define RT_PLUGPLAY MAKEINTRESOURCEW(19)
#define RT_VXD MAKEINTRESOURCEW(20)
#define RT_ANICURSOR MAKEINTRESOURCEW(21)
#define RT_ANIICON MAKEINTRESOURCEW(22)
#define RT_HTML MAKEINTRESOURCEW(23)
#define RT_MANIFEST MAKEINTRESOURCEW(24)

// Loads string uID of the module's string tables (in the thread's language, with the resource
// loader's fallbacks) into lpBuffer, truncated to cchBufferMax - 1 characters and terminated;
// returns the characters copied. With cchBufferMax 0, lpBuffer receives a read-only pointer to
// the string inside the resource (not terminated) and the result is its length. 0 when the
// string does not exist (ERROR_RESOURCE_NAME_NOT_FOUND and the other resource errors) or its
// string table is damaged (ERROR_INVALID_DATA).
EXTERN_C int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
#define LoadString LoadStringW

// ---- windows and messages ------------------------------------------------------------------
// A window belongs to the thread that created it; its messages run on that thread. Every
// function that takes a window checks the handle first: a destroyed window or a value that was
// never a window fails with ERROR_INVALID_WINDOW_HANDLE.
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);

typedef struct tagWNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
} WNDCLASSEXW, *LPWNDCLASSEXW;
static_assert(sizeof(WNDCLASSEXW) == 80 && offsetof(WNDCLASSEXW, lpfnWndProc) == 8 &&
              offsetof(WNDCLASSEXW, hInstance) == 24 && offsetof(WNDCLASSEXW, lpszClassName) == 64);
// The class record without its size and small icon, as GetClassInfoW fills it.
typedef struct tagWNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
} WNDCLASSW, *LPWNDCLASSW;
static_assert(sizeof(WNDCLASSW) == 72 && offsetof(WNDCLASSW, lpfnWndProc) == 8 &&
              offsetof(WNDCLASSW, cbClsExtra) == 16 && offsetof(WNDCLASSW, hInstance) == 24 &&
              offsetof(WNDCLASSW, lpszClassName) == 64);

typedef struct tagCREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;
static_assert(sizeof(CREATESTRUCTW) == 80 && offsetof(CREATESTRUCTW, cy) == 32 &&
              offsetof(CREATESTRUCTW, style) == 48 && offsetof(CREATESTRUCTW, dwExStyle) == 72);

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
  DWORD lPrivate;
} MSG, *PMSG, *LPMSG;
static_assert(sizeof(MSG) == 48 && offsetof(MSG, wParam) == 16 && offsetof(MSG, time) == 32);

typedef struct tagWINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
} WINDOWPOS, *LPWINDOWPOS, *PWINDOWPOS;
static_assert(sizeof(WINDOWPOS) == 40);

typedef struct tagMINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
} MINMAXINFO, *PMINMAXINFO, *LPMINMAXINFO;

typedef struct tagNCCALCSIZE_PARAMS {
  RECT rgrc[3];
  PWINDOWPOS lppos;
} NCCALCSIZE_PARAMS, *LPNCCALCSIZE_PARAMS;

#define CW_USEDEFAULT ((int)0x80000000)
#define HWND_DESKTOP ((HWND)0)
#define HWND_MESSAGE ((HWND)-3)
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)
#define HWND_BROADCAST ((HWND)0xffff)

// Class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000

// Window fields (GetWindowLongPtr), and the fields of a dialog's extra bytes.
#define GWL_WNDPROC (-4)
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWLP_USERDATA (-21)
#define GWL_ID (-12)
#define GWLP_ID (-12)
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC (DWLP_MSGRESULT + sizeof(LRESULT))
#define DWLP_USER (DWLP_DLGPROC + sizeof(void*))
#define DLGWINDOWEXTRA 30

// GetWindow relations.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GW_ENABLEDPOPUP 6

// ShowWindow commands.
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
#define SW_FORCEMINIMIZE 11

// SetWindowPos flags.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400

// PeekMessage options.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// Messages.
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
#define WM_ERASEBKGND 0x0014
#define WM_SETCURSOR 0x0020
#define WM_QUERYDRAGICON 0x0037
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_GETMINMAXINFO 0x0024
#define WM_NEXTDLGCTL 0x0028
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_COPYDATA 0x004A
#define WM_HELP 0x0053
#define WM_CONTEXTMENU 0x007B

// What WM_HELP carries: the control (or menu item) help was asked for, and the pointer's place.
#define HELPINFO_WINDOW 0x0001
#define HELPINFO_MENUITEM 0x0002
typedef struct tagHELPINFO {
  UINT cbSize;
  int iContextType;
  int iCtrlId;
  HANDLE hItemHandle;
  DWORD_PTR dwContextId;
  POINT MousePos;
} HELPINFO, *LPHELPINFO;
#define WM_NOTIFY 0x004E
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_GETDLGCODE 0x0087
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0109
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112

// The system menu, as far as its Close item: greyed, it refuses the caption's close button and
// Alt+F4. The menu's handle stands for its window.
#define SC_CLOSE 0xF060
#define SC_MOVE 0xF010
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
EXTERN_C HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL bRevert);
// The item's previous state (MF_ENABLED, MF_GRAYED, MF_DISABLED), or -1 when there is no such item.
EXTERN_C BOOL WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
EXTERN_C UINT WINAPI GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_ENTERIDLE 0x0121
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_MOUSELAST 0x020E
#define WM_PARENTNOTIFY 0x0210
#define WM_USER 0x0400
#define WM_APP 0x8000

// WM_SIZE kinds and WM_ACTIVATE states.
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

EXTERN_C ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* lpwcx);
EXTERN_C BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
EXTERN_C BOOL WINAPI GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx);
EXTERN_C BOOL WINAPI GetClassInfoW(HINSTANCE hInstance, LPCWSTR lpClassName, LPWNDCLASSW lpWndClass);
EXTERN_C int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount);

// The message filter of a process at a higher integrity level. Every process of the machine runs
// at one level here, so a message is never held back and the call only checks its arguments.
#define MSGFLT_ADD 1
#define MSGFLT_REMOVE 2
EXTERN_C BOOL WINAPI ChangeWindowMessageFilter(UINT message, DWORD dwFlag);

// Creation sends, in this order: WM_GETMINMAXINFO (overlapped and thick-frame windows),
// WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, then WM_SIZE and WM_MOVE, then WM_PARENTNOTIFY to the
// parent of a child window (unless WS_EX_NOPARENTNOTIFY), then the messages of ShowWindow when
// WS_VISIBLE is given. A window procedure that answers WM_NCCREATE with FALSE or WM_CREATE with
// -1 fails the creation (the window is destroyed; NULL is returned).
EXTERN_C HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle,
                                     int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                                     HINSTANCE hInstance, LPVOID lpParam);
#define CreateWindowW(cls, name, style, x, y, w, h, parent, menu, inst, param) \
  CreateWindowExW(0, cls, name, style, x, y, w, h, parent, menu, inst, param)
// Destroys the owned windows first, hides the window, sends WM_PARENTNOTIFY to a child's
// parent, then WM_DESTROY to the window and then to its children (parents before children) and
// WM_NCDESTROY to the children before the window itself. Only the window's own thread may
// destroy it (ERROR_ACCESS_DENIED).
EXTERN_C BOOL WINAPI DestroyWindow(HWND hWnd);

EXTERN_C BOOL WINAPI IsWindow(HWND hWnd);
EXTERN_C BOOL WINAPI IsWindowVisible(HWND hWnd);
EXTERN_C BOOL WINAPI IsIconic(HWND hWnd);
EXTERN_C BOOL WINAPI IsWindowEnabled(HWND hWnd);
EXTERN_C BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd);
EXTERN_C HWND WINAPI GetParent(HWND hWnd);
EXTERN_C HWND WINAPI GetWindow(HWND hWnd, UINT uCmd);
EXTERN_C HWND WINAPI GetDesktopWindow(void);
EXTERN_C BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam);
EXTERN_C HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem);
EXTERN_C int WINAPI GetDlgCtrlID(HWND hWnd);
EXTERN_C DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);

EXTERN_C LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex);
EXTERN_C LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
EXTERN_C LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex);
EXTERN_C LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong);
EXTERN_C LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
EXTERN_C LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

EXTERN_C BOOL WINAPI SetPropW(HWND hWnd, LPCWSTR lpString, HANDLE hData);
EXTERN_C HANDLE WINAPI GetPropW(HWND hWnd, LPCWSTR lpString);
EXTERN_C HANDLE WINAPI RemovePropW(HWND hWnd, LPCWSTR lpString);

EXTERN_C BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString);
// A window of this process is sent WM_GETTEXT (WM_GETTEXTLENGTH). A window of another process
// is sent nothing: the text of its title bar is read from the machine's window list (at most
// 255 characters), and a window without a title bar (WS_CAPTION) reads as empty.
EXTERN_C int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
EXTERN_C int WINAPI GetWindowTextLengthW(HWND hWnd);

EXTERN_C BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
// Shows or hides a window with an animation. Without a screen the animation takes no time: the
// window ends shown (or hidden with AW_HIDE) where it stands, as after the animation. Fails when
// the window is already in the state asked for, when a roll or slide names no direction, when
// AW_BLEND is asked for a child window, and when the calling thread does not own the window
// (the last error then ERROR_SUCCESS).
#define AW_HOR_POSITIVE 0x00000001
#define AW_HOR_NEGATIVE 0x00000002
#define AW_VER_POSITIVE 0x00000004
#define AW_VER_NEGATIVE 0x00000008
#define AW_CENTER 0x00000010
#define AW_HIDE 0x00010000
#define AW_ACTIVATE 0x00020000
#define AW_SLIDE 0x00040000
#define AW_BLEND 0x00080000
EXTERN_C BOOL WINAPI AnimateWindow(HWND hWnd, DWORD dwTime, DWORD dwFlags);
EXTERN_C BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable);
EXTERN_C BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
EXTERN_C BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
EXTERN_C BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
EXTERN_C BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
EXTERN_C int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints);
#define CWP_ALL 0x0000
#define CWP_SKIPINVISIBLE 0x0001
#define CWP_SKIPDISABLED 0x0002
#define CWP_SKIPTRANSPARENT 0x0004
EXTERN_C HWND WINAPI ChildWindowFromPoint(HWND hWndParent, POINT Point);
EXTERN_C HWND WINAPI ChildWindowFromPointEx(HWND hwnd, POINT pt, UINT flags);
// The layout of windows made with neither parent nor owner (LAYOUT_RTL, wingdi.h).
EXTERN_C BOOL WINAPI SetProcessDefaultLayout(DWORD dwDefaultLayout);
EXTERN_C BOOL WINAPI GetProcessDefaultLayout(DWORD* pdwDefaultLayout);
EXTERN_C BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint);
EXTERN_C BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint);
EXTERN_C BOOL WINAPI AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle);

// Focus is per thread: SetFocus sends WM_KILLFOCUS to the window losing it, then WM_SETFOCUS to
// the one gaining it, and returns the previous focus.
EXTERN_C HWND WINAPI SetFocus(HWND hWnd);
EXTERN_C HWND WINAPI GetFocus(void);
// The active window is per thread too: SetActiveWindow makes a top-level window of this thread
// the active one (WM_NCACTIVATE and WM_ACTIVATE to the window losing it, then to it) and returns
// the one active before, or null with ERROR_INVALID_WINDOW_HANDLE for no window.
EXTERN_C HWND WINAPI SetActiveWindow(HWND hWnd);
EXTERN_C HWND WINAPI GetActiveWindow(void);

// Sending to a window of another thread queues the message for that thread, which runs it when
// it next waits for messages (GetMessage, PeekMessage, WaitMessage, or a send of its own), while
// the sender waits; the sender meanwhile runs the messages sent to its own thread.
EXTERN_C LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
EXTERN_C BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// The data of WM_COPYDATA (lParam); the receiver gets a copy that is valid while it handles
// the message.
typedef struct tagCOPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  PVOID lpData;
} COPYDATASTRUCT, *PCOPYDATASTRUCT;
#ifdef __cplusplus
static_assert(sizeof(COPYDATASTRUCT) == 24, "COPYDATASTRUCT layout");
#endif

// Windows of other processes of the machine root. FindWindowW and FindWindowExW (with no parent)
// find the top-level windows of every process of the root, by class name and title, both
// compared without regard to case; FindWindowExW with HWND_MESSAGE finds the message-only
// windows instead, which no other search finds. A message to another process's window carries integers
// only: PostMessageW, SendMessageW and SendMessageTimeoutW refuse, with ERROR_ACCESS_DENIED,
// every system message (below WM_USER) whose parameters carry a pointer, except WM_COPYDATA,
// whose data SendMessageW and SendMessageTimeoutW copy across (posting it is refused too).
// Messages from WM_USER up travel as the integers they are. A send across processes never
// waits for ever: SendMessageW gives up after 60 seconds (ERROR_TIMEOUT), a send to a process
// that has ended fails with ERROR_INVALID_WINDOW_HANDLE as soon as its end is seen.
EXTERN_C HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName);
EXTERN_C HWND WINAPI FindWindowExW(HWND hWndParent, HWND hWndChildAfter, LPCWSTR lpszClass, LPCWSTR lpszWindow);
EXTERN_C BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
EXTERN_C BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
EXTERN_C BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
// Posts, ahead of the thread's other posted messages, the character a WM_KEYDOWN (WM_CHAR) or
// WM_SYSKEYDOWN (WM_SYSCHAR) makes under the thread's key state (Shift, Caps Lock, Ctrl; a US
// layout), with the key message's lParam. Nonzero for every key message, whether or not it made
// a character; zero for the others.
EXTERN_C BOOL WINAPI TranslateMessage(const MSG* lpMsg);
EXTERN_C LRESULT WINAPI DispatchMessageW(const MSG* lpMsg);
EXTERN_C BOOL WINAPI WaitMessage(void);
EXTERN_C void WINAPI PostQuitMessage(int nExitCode);
EXTERN_C BOOL WINAPI InSendMessage(void);
// Message numbers 0xC000-0xFFFF, one per name (compared without regard to case) per process.
EXTERN_C UINT WINAPI RegisterWindowMessageW(LPCWSTR lpString);

// Timers run on the platform clock (winplat/clock.h): on the virtual clock a thread waiting for
// messages moves the clock to the next timer instead of waiting for it. WM_TIMER is posted when
// the queue is otherwise empty, at most one pending per timer; a TIMERPROC is called by
// DispatchMessageW. Intervals below USER_TIMER_MINIMUM are raised to it.
#define USER_TIMER_MINIMUM 0x0000000A
#define USER_TIMER_MAXIMUM 0x7FFFFFFF
EXTERN_C UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
EXTERN_C BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// ---- keyboard state ------------------------------------------------------------------------
// The state of a key as of the input message the thread last took from its queue: bit 15 set
// while down, bit 0 toggled by each press. GetAsyncKeyState answers the same headless.
EXTERN_C SHORT WINAPI GetKeyState(int nVirtKey);
// The one mouse pointer of the screen, in screen coordinates; the test user's mouse actions move it.
EXTERN_C BOOL WINAPI GetCursorPos(LPPOINT lpPoint);
// The pointer. The mouse is captured per thread: its messages then go to the capturing window
// wherever the pointer is, and a window that loses the capture gets WM_CAPTURECHANGED (lParam the
// new capturing window, or NULL). The cursor shown is one for the whole screen.
EXTERN_C HWND WINAPI SetCapture(HWND hWnd);
EXTERN_C BOOL WINAPI ReleaseCapture(void);
EXTERN_C HWND WINAPI GetCapture(void);
// Mouse tracking (one tracked window per thread, as Windows keeps it per input queue).
// TME_LEAVE posts WM_MOUSELEAVE once the pointer leaves the window's client area (at once when
// it is not over it); TME_HOVER posts WM_MOUSEHOVER (wParam 0, lParam the client point) once the
// pointer has rested within the hover rectangle for the hover time (HOVER_DEFAULT: the system's,
// SPI_GETMOUSEHOVERTIME). Each notification is given once and then ends that tracking; the leave
// ends the hover as well. TME_CANCEL ends the named tracking, TME_QUERY fills in the current one.
// A wrong cbSize fails with ERROR_INVALID_PARAMETER, a dead window with ERROR_INVALID_WINDOW_HANDLE.
#define WM_MOUSEHOVER 0x02A1
#define WM_MOUSELEAVE 0x02A3
#define TME_HOVER 0x00000001
#define TME_LEAVE 0x00000002
#define TME_NONCLIENT 0x00000010
#define TME_QUERY 0x40000000
#define TME_CANCEL 0x80000000
#define HOVER_DEFAULT 0xFFFFFFFF
typedef struct tagTRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
} TRACKMOUSEEVENT, *LPTRACKMOUSEEVENT;
static_assert(offsetof(TRACKMOUSEEVENT, hwndTrack) == 8 && sizeof(TRACKMOUSEEVENT) == 24);
EXTERN_C BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack);
// A window's shape (window region): in its window coordinates (origin at its top-left corner, or
// for a mirrored window at its top-right corner); it is hit, painted and clipped only inside. After
// a successful SetWindowRgn the system owns the region (never delete or use it again); it is deleted
// when replaced or with the window. NULL takes the shape away. bRedraw repaints the window and what
// it uncovered. GetWindowRgn copies the shape into hRgn and answers its type, ERROR without one.
EXTERN_C int WINAPI SetWindowRgn(HWND hWnd, HRGN hRgn, BOOL bRedraw);
EXTERN_C int WINAPI GetWindowRgn(HWND hWnd, HRGN hRgn);
// The visible, enabled window deepest under a screen point (a child that answers WM_NCHITTEST
// with HTTRANSPARENT, such as a static control, lets the window beneath it have the point).
EXTERN_C HWND WINAPI WindowFromPoint(POINT Point);
EXTERN_C HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
EXTERN_C HCURSOR WINAPI SetCursor(HCURSOR hCursor);
EXTERN_C HCURSOR WINAPI GetCursor(void);
EXTERN_C BOOL WINAPI DestroyCursor(HCURSOR hCursor);
#define WM_CAPTURECHANGED 0x0215
// The system's cursors (hInstance NULL).
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_UPARROW MAKEINTRESOURCEW(32516)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEW(32650)
EXTERN_C BOOL WINAPI SetCursorPos(int X, int Y);
EXTERN_C SHORT WINAPI GetAsyncKeyState(int vKey);

// ---- dialogs -------------------------------------------------------------------------------
// Templates in memory: DLGTEMPLATE (or the extended form, which begins with the WORDs 1 and
// 0xFFFF), then the menu, class and title (each 0x0000 for none, 0xFFFF and an ordinal, or a
// terminated string), the font when DS_SETFONT is set, then the items, each on a DWORD boundary:
// DLGITEMTEMPLATE (or DLGITEMTEMPLATEEX), class, title, and a WORD counting the bytes of
// creation data that follow. Positions and sizes are dialog units.
#pragma pack(push, 2)
typedef struct {
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  short x;
  short y;
  short cx;
  short cy;
} DLGTEMPLATE, *LPDLGTEMPLATEW;
typedef struct {
  DWORD style;
  DWORD dwExtendedStyle;
  short x;
  short y;
  short cx;
  short cy;
  WORD id;
} DLGITEMTEMPLATE, *PDLGITEMTEMPLATEW;
#pragma pack(pop)
static_assert(sizeof(DLGTEMPLATE) == 18 && offsetof(DLGTEMPLATE, cdit) == 8 && offsetof(DLGTEMPLATE, cy) == 16);
static_assert(sizeof(DLGITEMTEMPLATE) == 18 && offsetof(DLGITEMTEMPLATE, x) == 8 &&
              offsetof(DLGITEMTEMPLATE, id) == 16);
typedef const DLGTEMPLATE* LPCDLGTEMPLATEW;
typedef LPCDLGTEMPLATEW LPCDLGTEMPLATE;

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// Dialog messages and the codes controls answer to WM_GETDLGCODE.
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DM_REPOSITION (WM_USER + 2)
#define DC_HASDEFID 0x534B
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// Buttons, edits and their notifications.
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008
#define BN_CLICKED 0
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_LIMITTEXT 0x00C5
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400

// Creates a modeless dialog from a template resource (RT_DIALOG, in the thread's language with
// the resource loader's fallbacks) or from a template in memory. The dialog window (class
// "#32770" unless the template names one) gets WM_SETFONT when the template has DS_SETFONT,
// then each control is created in template order and given the dialog's font, then the dialog
// procedure gets WM_INITDIALOG with the first WS_TABSTOP control in wParam; answering TRUE gives
// that control the focus. A template with WS_VISIBLE is then shown. A template whose sizes,
// counts or strings run past the resource fails with ERROR_INVALID_DATA (ERROR_RESOURCE_* when
// there is no such resource); a template in memory is checked up to the end of the module
// image it lies in (a template taken from LockResource), else its memory is trusted. A control
// that cannot be created fails the dialog unless DS_NOFAILCREATE.
EXTERN_C HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                        DLGPROC lpDialogFunc, LPARAM dwInitParam);
EXTERN_C HWND WINAPI CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                                DLGPROC lpDialogFunc, LPARAM dwInitParam);
// Modal dialogs: the owner is disabled, the dialog shown (whether or not its template has
// WS_VISIBLE), and the dialog's own message loop runs (nesting inside any other) until
// EndDialog; the result is EndDialog's. WH_MSGFILTER hooks see the loop's messages
// (MSGF_DIALOGBOX) before IsDialogMessageW. WM_QUIT ends the loop: the dialog is destroyed,
// WM_QUIT is posted again for the loop outside, and the result is 0. -1 when the dialog cannot
// be created; 0 for an invalid owner.
EXTERN_C INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                        DLGPROC lpDialogFunc, LPARAM dwInitParam);
EXTERN_C INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate,
                                                HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam);
#define CreateDialogW(inst, name, parent, proc) CreateDialogParamW(inst, name, parent, proc, 0)
#define CreateDialogIndirectW(inst, tmpl, parent, proc) CreateDialogIndirectParamW(inst, tmpl, parent, proc, 0)
#define DialogBoxW(inst, name, parent, proc) DialogBoxParamW(inst, name, parent, proc, 0)
#define DialogBoxIndirectW(inst, tmpl, parent, proc) DialogBoxIndirectParamW(inst, tmpl, parent, proc, 0)
// Ends a modal dialog with nResult: the owner is enabled again, the dialog hidden, and its loop
// destroys it when control returns there. A modeless dialog is only hidden.
EXTERN_C BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult);
// The dialog class's window procedure: the dialog procedure (DWLP_DLGPROC) sees each message
// first; when it answers TRUE the result is DWLP_MSGRESULT (or its own answer for
// WM_INITDIALOG, WM_CTLCOLOR*, WM_COMPAREITEM, WM_VKEYTOITEM, WM_CHARTOITEM and
// WM_QUERYDRAGICON). Otherwise WM_CLOSE becomes a click on IDCANCEL, DM_GETDEFID/DM_SETDEFID
// keep the default push button, WM_NEXTDLGCTL moves the focus, activation restores the focus to
// the control that had it, and the rest goes to DefWindowProcW.
EXTERN_C LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
// The keyboard of a dialog: Tab and Shift+Tab move over WS_TABSTOP controls, the arrows within a
// WS_GROUP group (an auto radio button reached so is clicked), Enter clicks the focused push
// button or else the default one (DM_GETDEFID; IDOK when there is none), Esc clicks IDCANCEL,
// unless the control with the focus asks for these keys (WM_GETDLGCODE). Every other message
// for the dialog or its controls is translated and dispatched. FALSE for messages of other
// windows.
EXTERN_C BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg);
// The next (or previous) visible, enabled WS_TABSTOP control after hCtl, wrapping; controls
// with WS_EX_CONTROLPARENT are searched inside. hCtl NULL starts at the beginning (end).
EXTERN_C HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
// The next (or previous) visible, enabled control in hCtl's group (from a WS_GROUP control to
// the next one), wrapping within the group.
EXTERN_C HWND WINAPI GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
// Dialog units to pixels with the dialog's font: x * base x / 4, y * base y / 8, where base x
// is the average width of the letters A-Z and a-z and base y the font's height. Only for
// windows the dialog manager created (ERROR_WINDOW_NOT_DIALOG).
EXTERN_C BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect);
// The base units of the system font (8 by 16 at 96 DPI): LOWORD horizontal, HIWORD vertical.
EXTERN_C LONG WINAPI GetDialogBaseUnits(void);
EXTERN_C BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
EXTERN_C UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
EXTERN_C BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
// Leading blanks are skipped, a minus sign is taken when bSigned, and decimal digits are read
// up to the end or the first other character; *lpTranslated is FALSE (and the result 0) when
// there is no digit or the value does not fit.
EXTERN_C UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
EXTERN_C BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
EXTERN_C UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton);
EXTERN_C BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
EXTERN_C LRESULT WINAPI SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);

// ---- message boxes -------------------------------------------------------------------------
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_USERICON 0x00000080L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_HELP 0x00004000L
#define MB_NOFOCUS 0x00008000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_DEFAULT_DESKTOP_ONLY 0x00020000L
#define MB_TOPMOST 0x00040000L
#define MB_RIGHT 0x00080000L
#define MB_RTLREADING 0x00100000L
#define MB_SERVICE_NOTIFICATION 0x00200000L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L
#define MB_DEFMASK 0x00000F00L
#define MB_MODEMASK 0x00003000L
#define MB_MISCMASK 0x0000C000L

// A message box never waits for a screen: each call is recorded for the test user
// (winplat/testuser.h) and answered by its script when the script's next step answers a message
// box, else by the default button (MB_DEFBUTTON1-4; the first button when the number is larger
// than the buttons). Returns the button's IDOK...IDCONTINUE, or 0 with
// ERROR_INVALID_MSGBOX_STYLE for an unknown MB_TYPEMASK value.
EXTERN_C int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
EXTERN_C int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

// ---- waiting for messages and objects ------------------------------------------------------
#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_HOTKEY 0x0080
#define QS_ALLPOSTMESSAGE 0x0100
#define QS_RAWINPUT 0x0400
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY | QS_RAWINPUT)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)
#define MWMO_WAITALL 0x0001
#define MWMO_ALERTABLE 0x0002
#define MWMO_INPUTAVAILABLE 0x0004

// Waits, on the platform clock, for the objects (any one, or all with MWMO_WAITALL) or for
// input of the kinds in dwWakeMask: WAIT_OBJECT_0 + i (WAIT_ABANDONED_0 + i) for an object,
// WAIT_OBJECT_0 + nCount for input, WAIT_TIMEOUT, or WAIT_FAILED (ERROR_INVALID_PARAMETER for
// more than MAXIMUM_WAIT_OBJECTS - 1 handles, ERROR_INVALID_HANDLE for a handle that cannot be
// waited on). Input counts only when it arrived after the thread last looked at its queue
// (GetMessage, PeekMessage), unless MWMO_INPUTAVAILABLE.
// The kinds of input in the calling thread's queue: the high word what is there now, the low word
// what came since the thread last looked (GetQueueStatus, GetMessage or PeekMessage). Sent
// messages are not run.
EXTERN_C DWORD WINAPI GetQueueStatus(UINT flags);
EXTERN_C DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles, DWORD dwMilliseconds,
                                                  DWORD dwWakeMask, DWORD dwFlags);
EXTERN_C DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll,
                                                DWORD dwMilliseconds, DWORD dwWakeMask);

#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002
#define SMTO_NOTIMEOUTIFNOTHUNG 0x0008
#define SMTO_ERRORONEXIT 0x0020
// SendMessageW with a time-out on the platform clock: nonzero with the answer in *lpdwResult,
// or 0 with ERROR_TIMEOUT when the receiver did not answer in uTimeout milliseconds (the message
// is then withdrawn if it has not started). SMTO_BLOCK: the sender runs no messages sent to it
// meanwhile. SMTO_ABORTIFHUNG: fails at once when the receiving thread has not looked at its
// queue for five seconds. SMTO_NOTIMEOUTIFNOTHUNG: waits on past the time-out while the receiver
// is not hung. A receiver whose window is destroyed or whose thread ends before answering fails
// the call (ERROR_INVALID_WINDOW_HANDLE).
EXTERN_C LRESULT WINAPI SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags,
                                            UINT uTimeout, PDWORD_PTR lpdwResult);

// ---- hooks ---------------------------------------------------------------------------------
typedef LRESULT(CALLBACK* HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);
#define WH_MSGFILTER (-1)
#define WH_GETMESSAGE 3
#define WH_CALLWNDPROC 4
#define WH_CBT 5
#define HC_ACTION 0
#define HCBT_MOVESIZE 0
#define HCBT_MINMAX 1
#define HCBT_QS 2
#define HCBT_CREATEWND 3
#define HCBT_DESTROYWND 4
#define HCBT_ACTIVATE 5
#define HCBT_CLICKSKIPPED 6
#define HCBT_KEYSKIPPED 7
#define HCBT_SYSCOMMAND 8
#define HCBT_SETFOCUS 9
#define MSGF_DIALOGBOX 0
#define MSGF_MESSAGEBOX 1
#define MSGF_MENU 2
#define MSGF_USER 4096

typedef struct tagCBT_CREATEWNDW {
  LPCREATESTRUCTW lpcs;
  HWND hwndInsertAfter;
} CBT_CREATEWNDW, *LPCBT_CREATEWNDW;
typedef struct tagCBTACTIVATESTRUCT {
  BOOL fMouse;
  HWND hWndActive;
} CBTACTIVATESTRUCT, *LPCBTACTIVATESTRUCT;
typedef struct tagCWPSTRUCT {
  LPARAM lParam;
  WPARAM wParam;
  UINT message;
  HWND hwnd;
} CWPSTRUCT, *PCWPSTRUCT, *LPCWPSTRUCT;
static_assert(sizeof(CWPSTRUCT) == 32 && offsetof(CWPSTRUCT, message) == 16 && offsetof(CWPSTRUCT, hwnd) == 24);
static_assert(sizeof(CBTACTIVATESTRUCT) == 16 && offsetof(CBTACTIVATESTRUCT, hWndActive) == 8);

// Hooks of this process: dwThreadId 0 hooks every thread, another value one thread (which must
// have called a user32 function; ERROR_INVALID_PARAMETER otherwise). The newest hook of a kind
// is called first; CallNextHookEx passes on to the next. WH_GETMESSAGE: each message
// GetMessageW/PeekMessageW return (wParam PM_REMOVE or PM_NOREMOVE, lParam the MSG, which the
// hook may change). WH_CALLWNDPROC: each sent message before its window procedure, on the
// receiving thread (wParam nonzero when sent by that thread, lParam a CWPSTRUCT). WH_CBT:
// HCBT_CREATEWND before WM_NCCREATE (a nonzero answer fails the creation), HCBT_DESTROYWND at
// the start of DestroyWindow and HCBT_ACTIVATE and HCBT_SETFOCUS before the change (a nonzero
// answer prevents it). WH_MSGFILTER: the messages of dialog and message-box loops
// (CallMsgFilterW), code MSGF_DIALOGBOX or MSGF_MESSAGEBOX; a nonzero answer means the message
// was handled.
EXTERN_C HHOOK WINAPI SetWindowsHookExW(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId);
EXTERN_C BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk);
EXTERN_C LRESULT WINAPI CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam);
EXTERN_C BOOL WINAPI CallMsgFilterW(LPMSG lpMsg, int nCode);

// ---- system metrics, colours and parameters (96 DPI) ---------------------------------------
// The platform's one screen is 1920 by 1080 pixels at 96 DPI, with a 40-pixel task bar at the
// bottom, unless the machine's settings give another size or work area (winplat/screen.h);
// window frames match AdjustWindowRectEx.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_MOUSEPRESENT 19
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_SWAPBUTTON 23
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXICONSPACING 38
#define SM_CYICONSPACING 39
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME
#define SM_CMOUSEBUTTONS 43
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CYSMCAPTION 51
#define SM_CXMAXTRACK 59
#define SM_CYMAXTRACK 60
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_NETWORK 63
#define SM_CLEANBOOT 67
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80
#define SM_SAMEDISPLAYFORMAT 81
#define SM_CXFOCUSBORDER 83
#define SM_CYFOCUSBORDER 84
#define SM_CXPADDEDBORDER 92
#define SM_SERVERR2 89
#define SM_REMOTESESSION 0x1000
// 0 for an index it does not know.
EXTERN_C int WINAPI GetSystemMetrics(int nIndex);

#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define COLOR_MENUHILIGHT 29
#define COLOR_MENUBAR 30
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT
// The colours of the default Windows scheme; 0 for an unknown index.
EXTERN_C DWORD WINAPI GetSysColor(int nIndex);
// One brush per colour, owned by the system (DeleteObject leaves it); NULL for an unknown index.
EXTERN_C HBRUSH WINAPI GetSysColorBrush(int nIndex);

typedef struct tagNONCLIENTMETRICSW {
  UINT cbSize;
  int iBorderWidth;
  int iScrollWidth;
  int iScrollHeight;
  int iCaptionWidth;
  int iCaptionHeight;
  LOGFONTW lfCaptionFont;
  int iSmCaptionWidth;
  int iSmCaptionHeight;
  LOGFONTW lfSmCaptionFont;
  int iMenuWidth;
  int iMenuHeight;
  LOGFONTW lfMenuFont;
  LOGFONTW lfStatusFont;
  LOGFONTW lfMessageFont;
  int iPaddedBorderWidth;
} NONCLIENTMETRICSW, *PNONCLIENTMETRICSW, *LPNONCLIENTMETRICSW;
static_assert(sizeof(LOGFONTW) == 92 && sizeof(NONCLIENTMETRICSW) == 504 &&
              offsetof(NONCLIENTMETRICSW, lfCaptionFont) == 24 && offsetof(NONCLIENTMETRICSW, lfMessageFont) == 408);

#define SPI_GETNONCLIENTMETRICS 0x0029
#define SPI_GETICONTITLELOGFONT 0x001F
#define SPI_GETWORKAREA 0x0030
#define SPI_GETMOUSEHOVERWIDTH 0x0062
#define SPI_GETMOUSEHOVERHEIGHT 0x0064
#define SPI_GETMOUSEHOVERTIME 0x0066
// SPI_GETNONCLIENTMETRICS (cbSize and uiParam the size of NONCLIENTMETRICSW, with or without
// iPaddedBorderWidth), SPI_GETWORKAREA (a RECT in screen coordinates) and
// SPI_GETICONTITLELOGFONT (uiParam sizeof(LOGFONTW)), SPI_GETMOUSEHOVERWIDTH / HEIGHT / TIME
// (a UINT: 4 pixels, 4 pixels, 400 ms); other actions fail with
// ERROR_INVALID_PARAMETER. Nothing is set.
EXTERN_C BOOL WINAPI SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni);
#define USER_DEFAULT_SCREEN_DPI 96
EXTERN_C UINT WINAPI GetDpiForSystem(void);
EXTERN_C UINT WINAPI GetDpiForWindow(HWND hwnd);

// Error codes of the window manager.
#ifndef ERROR_INVALID_HOOK_HANDLE
#define ERROR_INVALID_HOOK_HANDLE 1404
#endif
#ifndef ERROR_WINDOW_NOT_DIALOG
#define ERROR_WINDOW_NOT_DIALOG 1420
#endif
#ifndef ERROR_INVALID_HOOK_FILTER
#define ERROR_INVALID_HOOK_FILTER 1426
#endif
#ifndef ERROR_INVALID_FILTER_PROC
#define ERROR_INVALID_FILTER_PROC 1427
#endif
#ifndef ERROR_INVALID_MSGBOX_STYLE
#define ERROR_INVALID_MSGBOX_STYLE 1438
#endif

#define RegisterClassEx RegisterClassExW
#define UnregisterClass UnregisterClassW
#define GetClassInfoEx GetClassInfoExW
#define GetClassInfo GetClassInfoW
#define WNDCLASS WNDCLASSW
#define CreateWindowEx CreateWindowExW
#define CreateWindow CreateWindowW
#define GetWindowLongPtr GetWindowLongPtrW
#define SetWindowLongPtr SetWindowLongPtrW
#define GetWindowLong GetWindowLongW
#define SetWindowLong SetWindowLongW
#define CallWindowProc CallWindowProcW
#define DefWindowProc DefWindowProcW
#define SetProp SetPropW
#define GetProp GetPropW
#define RemoveProp RemovePropW
#define SetWindowText SetWindowTextW
#define GetWindowText GetWindowTextW
#define GetWindowTextLength GetWindowTextLengthW
#define SendMessage SendMessageW
#define PostMessage PostMessageW
#define SendMessageTimeout SendMessageTimeoutW
#define FindWindow FindWindowW
#define FindWindowEx FindWindowExW
#define PostThreadMessage PostThreadMessageW
#define GetMessage GetMessageW
#define PeekMessage PeekMessageW
#define DispatchMessage DispatchMessageW
#define RegisterWindowMessage RegisterWindowMessageW
#define CreateDialogParam CreateDialogParamW
#define CreateDialogIndirectParam CreateDialogIndirectParamW
#define DialogBoxParam DialogBoxParamW
#define DialogBoxIndirectParam DialogBoxIndirectParamW
#define CreateDialog CreateDialogW
#define DialogBox DialogBoxW
#define DefDlgProc DefDlgProcW
#define IsDialogMessage IsDialogMessageW
#define SetDlgItemText SetDlgItemTextW
#define GetDlgItemText GetDlgItemTextW
#define SendDlgItemMessage SendDlgItemMessageW
#define MessageBox MessageBoxW
#define SetWindowsHookEx SetWindowsHookExW
#define CallMsgFilter CallMsgFilterW
#define SystemParametersInfo SystemParametersInfoW
#define NONCLIENTMETRICS NONCLIENTMETRICSW
#define CBT_CREATEWND CBT_CREATEWNDW
#define WNDCLASSEX WNDCLASSEXW
#define CREATESTRUCT CREATESTRUCTW

// ---- formatted text -------------------------------------------------------------------------
// DrawText: text in a rectangle, drawn with the DC's font and text calls.
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000
#define DT_NOFULLWIDTHCHARBREAK 0x00080000
#define DT_HIDEPREFIX 0x00100000
#define DT_PREFIXONLY 0x00200000
EXTERN_C int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);
EXTERN_C int WINAPI DrawTextA(HDC hdc, LPCSTR lpchText, int cchText, LPRECT lprc, UINT format);
#define DrawText DrawTextW
typedef struct tagDRAWTEXTPARAMS {
  UINT cbSize;
  int iTabLength;
  int iLeftMargin;
  int iRightMargin;
  UINT uiLengthDrawn;
} DRAWTEXTPARAMS, *LPDRAWTEXTPARAMS;
// DrawTextW with margins (in average character widths of the selected font); NULL params is
// DrawTextW itself.
EXTERN_C int WINAPI DrawTextExW(HDC hdc, LPWSTR lpchText, int cchText, LPRECT lprc, UINT format,
                                LPDRAWTEXTPARAMS lpdtp);

// ---- painting ------------------------------------------------------------------------------
// Each top-level window paints into a 32-bit surface of its own; a window's DC draws on it at
// the window's place, clipped to the window and its ancestors' client areas, less its visible
// children with WS_CLIPCHILDREN and, for each window of the chain with WS_CLIPSIBLINGS, less
// the visible siblings above it. The update area of a window is a region in client coordinates;
// BeginPaint clips to it and validates it. Invalidating or validating a window reaches its
// visible children where the area covers them, unless the window has WS_CLIPCHILDREN
// (RDW_ALLCHILDREN and RDW_NOCHILDREN decide for RedrawWindow). Moving, sizing or hiding a
// visible child invalidates what it uncovers in its parent and its siblings, and the moved
// child wholly (its pixels are not carried along on the surface), unless SWP_NOREDRAW. A
// thread waiting for messages wakes when one of its windows becomes invalid.
typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *LPPAINTSTRUCT;

EXTERN_C BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
EXTERN_C BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect);
EXTERN_C BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase);

// Regions as update areas (client coordinates; a null region is the whole client area).
// GetUpdateRgn copies the update region into hRgn and answers its kind (NULLREGION,
// SIMPLEREGION, COMPLEXREGION; ERROR for a bad window or region).
EXTERN_C BOOL WINAPI InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL bErase);
EXTERN_C BOOL WINAPI ValidateRgn(HWND hWnd, HRGN hRgn);
EXTERN_C int WINAPI GetUpdateRgn(HWND hWnd, HRGN hRgn, BOOL bErase);

#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800
// lprcUpdate or else hrgnUpdate (client coordinates) names the area, neither the whole client
// area. RDW_FRAME marks the frame for WM_NCPAINT (sent by the next BeginPaint or by
// RDW_UPDATENOW/RDW_ERASENOW); RDW_INTERNALPAINT asks for WM_PAINT even with nothing invalid.
// RDW_UPDATENOW sends the affected windows WM_PAINT (parents first), RDW_ERASENOW only their
// WM_NCPAINT and WM_ERASEBKGND.
EXTERN_C BOOL WINAPI RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate, UINT flags);
EXTERN_C BOOL WINAPI UpdateWindow(HWND hWnd);
EXTERN_C HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
EXTERN_C BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
EXTERN_C HDC WINAPI GetDC(HWND hWnd);
EXTERN_C HDC WINAPI GetWindowDC(HWND hWnd);
EXTERN_C int WINAPI ReleaseDC(HWND hWnd, HDC hDC);

#define GCLP_HBRBACKGROUND (-10)
#define GCLP_HCURSOR (-12)
#define GCLP_HICON (-14)
#define GCLP_HMODULE (-16)
#define GCLP_WNDPROC (-24)
#define GCL_CBWNDEXTRA (-18)
#define GCL_CBCLSEXTRA (-20)
#define GCL_STYLE (-26)
EXTERN_C ULONG_PTR WINAPI GetClassLongPtrW(HWND hWnd, int nIndex);
EXTERN_C ULONG_PTR WINAPI SetClassLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);

// Rectangles.
EXTERN_C BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom);
EXTERN_C BOOL WINAPI SetRectEmpty(LPRECT lprc);
EXTERN_C BOOL WINAPI IsRectEmpty(const RECT* lprc);
EXTERN_C BOOL WINAPI OffsetRect(LPRECT lprc, int dx, int dy);
EXTERN_C BOOL WINAPI InflateRect(LPRECT lprc, int dx, int dy);
EXTERN_C BOOL WINAPI IntersectRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
EXTERN_C BOOL WINAPI UnionRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
EXTERN_C BOOL WINAPI SubtractRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
EXTERN_C BOOL WINAPI EqualRect(const RECT* lprc1, const RECT* lprc2);
EXTERN_C BOOL WINAPI PtInRect(const RECT* lprc, POINT pt);

// ---- the standard controls: messages, notifications and records -----------------------------
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_COMPAREITEM 0x0039
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_MBUTTON 0x0010
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008

// Owner-drawn controls.
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODT_STATIC 5
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004
#define ODS_SELECTED 0x0001
#define ODS_GRAYED 0x0002
#define ODS_DISABLED 0x0004
#define ODS_CHECKED 0x0008
#define ODS_FOCUS 0x0010
#define ODS_DEFAULT 0x0020
#define ODS_COMBOBOXEDIT 0x1000
typedef struct tagDRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
} DRAWITEMSTRUCT, *PDRAWITEMSTRUCT, *LPDRAWITEMSTRUCT;
typedef struct tagMEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
} MEASUREITEMSTRUCT, *PMEASUREITEMSTRUCT, *LPMEASUREITEMSTRUCT;
typedef struct tagDELETEITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  HWND hwndItem;
  ULONG_PTR itemData;
} DELETEITEMSTRUCT, *PDELETEITEMSTRUCT, *LPDELETEITEMSTRUCT;
// A dotted rectangle drawn by inverting (a second call removes it).
EXTERN_C BOOL WINAPI DrawFocusRect(HDC hDC, const RECT* lprc);

// 3-D edges of the classic look. An edge is an outer and an inner line of one pixel each:
// raised outer is the light colour at the top and left and the dark shadow at the bottom and
// right, raised inner the highlight and the shadow; sunken outer the shadow and the highlight,
// sunken inner the dark shadow and the light colour.
#define BDR_RAISEDOUTER 0x0001
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
#define BDR_OUTER (BDR_RAISEDOUTER | BDR_SUNKENOUTER)
#define BDR_INNER (BDR_RAISEDINNER | BDR_SUNKENINNER)
#define BDR_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define BDR_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_TOPLEFT (BF_TOP | BF_LEFT)
#define BF_TOPRIGHT (BF_TOP | BF_RIGHT)
#define BF_BOTTOMLEFT (BF_BOTTOM | BF_LEFT)
#define BF_BOTTOMRIGHT (BF_BOTTOM | BF_RIGHT)
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_DIAGONAL 0x0010
#define BF_MIDDLE 0x0800
#define BF_SOFT 0x1000
#define BF_ADJUST 0x2000
#define BF_FLAT 0x4000
#define BF_MONO 0x8000
EXTERN_C BOOL WINAPI DrawEdge(HDC hdc, RECT* qrc, UINT edge, UINT grfFlags);

// Frame controls: the caption's buttons.
#define DFC_CAPTION 1
#define DFC_MENU 2
#define DFC_SCROLL 3
#define DFC_BUTTON 4
#define DFCS_CAPTIONCLOSE 0x0000
#define DFCS_CAPTIONMIN 0x0001
#define DFCS_CAPTIONMAX 0x0002
#define DFCS_CAPTIONRESTORE 0x0003
#define DFCS_CAPTIONHELP 0x0004
#define DFCS_SCROLLUP 0x0000
#define DFCS_SCROLLDOWN 0x0001
#define DFCS_SCROLLLEFT 0x0002
#define DFCS_SCROLLRIGHT 0x0003
#define DFCS_SCROLLCOMBOBOX 0x0005
#define DFCS_INACTIVE 0x0100
#define DFCS_PUSHED 0x0200
#define DFCS_CHECKED 0x0400
#define DFCS_FLAT 0x4000
#define DFCS_MONO 0x8000
EXTERN_C BOOL WINAPI DrawFrameControl(HDC hdc, RECT* lprc, UINT uType, UINT uState);

// The caption's buttons and the system commands they give (WM_SYSCOMMAND; the low four bits of
// wParam are the system's own).
#define HTSYSMENU 3
#define HTCLOSE 20
#define HTHELP 21
#define SC_CONTEXTHELP 0xF180
// WM_HELP's parameter (HELPINFO, above): for a click in context-help mode, the control clicked.
static_assert(sizeof(HELPINFO) == 40 && offsetof(HELPINFO, hItemHandle) == 16 && offsetof(HELPINFO, MousePos) == 32);

// Buttons.
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7
#define BN_PAINT 1
#define BN_HILITE 2
#define BN_UNHILITE 3
#define BN_DISABLE 4
#define BN_DOUBLECLICKED 5
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

// Statics.
#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
#define STN_CLICKED 0
#define STN_DBLCLK 1
#define STN_ENABLE 2
#define STN_DISABLE 3

// Edits.
#define EM_GETRECT 0x00B2
#define EM_LINESCROLL 0x00B6
#define EM_SCROLLCARET 0x00B7
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_LINEINDEX 0x00BB
#define EM_LINELENGTH 0x00C1
#define EM_REPLACESEL 0x00C2
#define EM_GETLINE 0x00C4
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_CANUNDO 0x00C6
#define EM_UNDO 0x00C7
#define EM_LINEFROMCHAR 0x00C9
#define EM_SETPASSWORDCHAR 0x00CC
#define EM_EMPTYUNDOBUFFER 0x00CD
#define EM_GETFIRSTVISIBLELINE 0x00CE
#define EM_SETREADONLY 0x00CF
#define EM_GETPASSWORDCHAR 0x00D2
#define EM_GETLIMITTEXT 0x00D5
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501
#define EN_HSCROLL 0x0601
#define EN_VSCROLL 0x0602

// List boxes.
#define LB_OKAY 0
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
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
#define LB_GETSELITEMS 0x0191
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMRECT 0x0198
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_SETCARETINDEX 0x019E
#define LB_GETCARETINDEX 0x019F
#define LB_SETITEMHEIGHT 0x01A0
#define LB_GETITEMHEIGHT 0x01A1
#define LB_FINDSTRINGEXACT 0x01A2
#define LBN_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

// Combo boxes.
#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)
#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_SETITEMHEIGHT 0x0153
#define CB_GETITEMHEIGHT 0x0154
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158
#define CB_GETDROPPEDCONTROLRECT 0x0152
#define CB_GETCOMBOBOXINFO 0x0164
// A combo box's parts: its selection field, its button, and the windows of its edit and list
// (the list of a drop-down combo box is a pop-up window of its own, over the desktop).
#define STATE_SYSTEM_INVISIBLE 0x00008000
#define STATE_SYSTEM_PRESSED 0x00000008
typedef struct tagCOMBOBOXINFO {
  DWORD cbSize;
  RECT rcItem;
  RECT rcButton;
  DWORD stateButton;
  HWND hwndCombo;
  HWND hwndItem;
  HWND hwndList;
} COMBOBOXINFO, *PCOMBOBOXINFO, *LPCOMBOBOXINFO;
static_assert(sizeof(COMBOBOXINFO) == 64 && offsetof(COMBOBOXINFO, hwndCombo) == 40 &&
              offsetof(COMBOBOXINFO, hwndList) == 56);
EXTERN_C BOOL WINAPI GetComboBoxInfo(HWND hwndCombo, PCOMBOBOXINFO pcbi);
#define CB_GETDROPPEDWIDTH 0x015F
#define CB_SETDROPPEDWIDTH 0x0160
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

// Scroll bars: the scroll bar control (SB_CTL) and the bars of a window (SB_HORZ, SB_VERT).
// A window with WS_HSCROLL or WS_VSCROLL has its bars in its frame (beneath and right of the
// client area); DefWindowProcW draws them, answers WM_NCHITTEST with HTHSCROLL / HTVSCROLL and
// turns a click on one (WM_NCLBUTTONDOWN, then the WM_MOUSEMOVE / WM_LBUTTONUP that follow
// in the queue for a thumb's drag) into WM_HSCROLL / WM_VSCROLL with a NULL lParam.
#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTBORDER 18
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_GETRANGE 0x00E3
#define SBM_ENABLE_ARROWS 0x00E4
#define SBM_SETRANGEREDRAW 0x00E6
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)
typedef struct tagSCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;
// The position is kept within nMin .. nMax - max(nPage - 1, 0); the page within 0 .. the
// range's size. SetScrollInfo returns the new position; GetScrollInfo fails for a cbSize
// other than sizeof(SCROLLINFO) or a mask that asks for nothing.
EXTERN_C int WINAPI SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw);
EXTERN_C BOOL WINAPI GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi);
EXTERN_C int WINAPI SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw);
EXTERN_C int WINAPI GetScrollPos(HWND hWnd, int nBar);
EXTERN_C BOOL WINAPI SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw);
EXTERN_C BOOL WINAPI GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos);

// Bitmaps from BMP files and bitmap resources.
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000
#define LR_MONOCHROME 0x00000001
#define LR_LOADFROMFILE 0x00000010
#define LR_LOADTRANSPARENT 0x00000020
#define LR_DEFAULTSIZE 0x00000040
#define LR_CREATEDIBSECTION 0x00002000
EXTERN_C HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
EXTERN_C HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);

// Icons: a colour image (or none, for a monochrome icon) and an AND mask. Drawing ANDs the mask
// into the destination, then XORs the image in: mask 1 and image black leave the destination as
// it was. A monochrome icon's mask is twice its height: the AND half above the XOR half.
#define LR_SHARED 0x00008000
#define LR_VGACOLOR 0x00000080
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_COMPAT 0x0004
#define DI_DEFAULTSIZE 0x0008
#define DI_NOMIRROR 0x0010
// The system's own icons (hInstance NULL), drawn by the system as small pictures.
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_HAND MAKEINTRESOURCEW(32513)
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEW(32515)
#define IDI_ASTERISK MAKEINTRESOURCEW(32516)
#define IDI_WINLOGO MAKEINTRESOURCEW(32517)
#define IDI_SHIELD MAKEINTRESOURCEW(32518)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK
typedef struct _ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
} ICONINFO, *PICONINFO;
#ifndef ERROR_INVALID_CURSOR_HANDLE
#define ERROR_INVALID_CURSOR_HANDLE 1402  // a handle that is no icon (or cursor)
#endif
EXTERN_C HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
EXTERN_C HICON WINAPI CreateIconIndirect(PICONINFO piconinfo);
// The bits of one RT_ICON resource (a BITMAPINFOHEADER with the height of both masks, the
// colour table, the XOR bits and the AND bits), checked against dwResSize.
EXTERN_C HICON WINAPI CreateIconFromResourceEx(PBYTE presbits, DWORD dwResSize, BOOL fIcon, DWORD dwVer, int cxDesired,
                                               int cyDesired, UINT Flags);
EXTERN_C BOOL WINAPI DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT istepIfAniCur,
                                HBRUSH hbrFlickerFreeDraw, UINT diFlags);
EXTERN_C BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon);
// Copies of the icon's bitmaps, which the caller deletes.
EXTERN_C BOOL WINAPI GetIconInfo(HICON hIcon, PICONINFO piconinfo);
// Shared icons (LR_SHARED, the system's, LoadIconW's) are not destroyed.
EXTERN_C BOOL WINAPI DestroyIcon(HICON hIcon);

// The clipboard: one for the whole system. A window opens it (OpenClipboard fails while another
// window has it open), EmptyClipboard makes the opener its owner and frees what it held, and
// SetClipboardData hands a global memory object over to it (the caller no longer frees it; it
// fails unless the clipboard is open and owned, that is after EmptyClipboard with a window).
// GetClipboardData needs the clipboard open and answers the object itself, which the caller
// must not free. Texts are CF_UNICODETEXT: UTF-16 ending in a null character.
#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_UNICODETEXT 13
EXTERN_C BOOL WINAPI OpenClipboard(HWND hWndNewOwner);
EXTERN_C BOOL WINAPI CloseClipboard(void);
EXTERN_C BOOL WINAPI EmptyClipboard(void);
EXTERN_C HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem);
EXTERN_C HANDLE WINAPI GetClipboardData(UINT uFormat);
EXTERN_C BOOL WINAPI IsClipboardFormatAvailable(UINT format);
EXTERN_C HWND WINAPI GetOpenClipboardWindow(void);
EXTERN_C HWND WINAPI GetClipboardOwner(void);
// An edit control's clipboard commands: copy the selection, copy and delete it, replace it with
// the clipboard's text, delete it.
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303

#endif  // RC_INVOKED
