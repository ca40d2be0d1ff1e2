/*
 * win16.h: the C interface of the windowing platform.
 *
 * These are the calls a module (a control library such as VANTIK) and the
 * programs built on the platform make, with the platform's widths: handles,
 * UINT, WPARAM and BOOL are 16 bits, LONG, LPARAM and DWORD 32 bits. A module
 * is built as a shared library with these symbols left undefined; they are
 * resolved when the platform loads it, so any program that provides them
 * (the real platform, or a test's fakes) can host the module.
 *
 * Two kinds of error:
 * - A run-time failure (a bad handle, a missing resource, a module that will
 *   not load) is the documented result of the call: 0, FALSE, NULL handle, or
 *   for LoadLibrary a value below 32. Handles are looked up in typed tables:
 *   a null, stale or wrong-type handle fails and is never dereferenced.
 * - A programmer's mistake inside the platform's own driving code asserts.
 *
 * Procedure addresses: a far procedure address (FARPROC) is a 32-bit value
 * that the platform resolves to the native function; module exports get one
 * from GetProcAddress, and MakeProcInstance makes a callable instance of one
 * (released with FreeProcInstance). Callbacks that take such an address
 * (SetTimer, DialogBoxParam) accept exports and instances alike.
 */
#ifndef VANTIK_WIN16_H
#define VANTIK_WIN16_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Types ------------------------------------------------------------- */

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint16_t UINT;
typedef int16_t BOOL;
typedef int32_t LONG;
typedef uint16_t WPARAM;
typedef int32_t LPARAM;
typedef int32_t LRESULT;
typedef uint16_t ATOM;
typedef uint32_t COLORREF; /* 0x00BBGGRR */

typedef uint16_t HANDLE;
typedef HANDLE HWND;
typedef HANDLE HDC;
typedef HANDLE HGDIOBJ;
typedef HANDLE HBITMAP;
typedef HANDLE HBRUSH;
typedef HANDLE HFONT;
typedef HANDLE HICON;
typedef HANDLE HCURSOR;
typedef HANDLE HMENU;
typedef HANDLE HINSTANCE;
typedef HANDLE HMODULE;
typedef HANDLE HGLOBAL;
typedef HANDLE HRSRC;

typedef char *LPSTR;
typedef const char *LPCSTR;
typedef void *LPVOID;

/* A far procedure address: resolved by the platform, never called directly. */
typedef DWORD FARPROC;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif
#ifndef NULL
#define NULL 0
#endif

#define LOWORD(l) ((WORD)((DWORD)(l) & 0xFFFF))
#define HIWORD(l) ((WORD)(((DWORD)(l) >> 16) & 0xFFFF))
#define MAKELONG(lo, hi) ((LONG)(((DWORD)(WORD)(lo)) | (((DWORD)(WORD)(hi)) << 16)))
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))

/* A resource or procedure named by number instead of text: the pointer value
 * is the number itself (below 0x10000). */
#define MAKEINTRESOURCE(i) ((LPCSTR)(uintptr_t)(WORD)(i))
#define IS_INTRESOURCE(p) (((uintptr_t)(p)) < 0x10000u)

/* Native signatures behind the far addresses. */
typedef LRESULT (*WNDPROC)(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
typedef void (*TIMERPROC_NATIVE)(HWND hwnd, UINT msg, UINT idTimer, DWORD dwTime);
typedef BOOL (*DLGPROC_NATIVE)(HWND hDlg, UINT msg, WPARAM wp, LPARAM lp);

typedef struct tagPOINT { int16_t x, y; } POINT;
typedef struct tagRECT { int16_t left, top, right, bottom; } RECT;

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG;

typedef struct tagWNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  int16_t cbClsExtra;
  int16_t cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASS;

/* The bitmap description that GetObject fills for a bitmap. bmBits is
 * always NULL: pixels are reached through device contexts only. */
typedef struct tagBITMAP {
  int16_t bmType;
  int16_t bmWidth;
  int16_t bmHeight;
  int16_t bmWidthBytes;
  BYTE bmPlanes;
  BYTE bmBitsPixel;
  void *bmBits;
} BITMAP;

/* ---- Messages ---------------------------------------------------------- */

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_NCDESTROY 0x0082
#define WM_GETDLGCODE 0x0087
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_USER 0x0400

#define SC_MINIMIZE 0xF020
#define SC_CLOSE 0xF060
#define SC_RESTORE 0xF120

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

/* Virtual keys. */
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_DELETE 0x2E
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F9 0x78
#define VK_F10 0x79

/* ---- Window and class styles ------------------------------------------- */

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_CAPTION 0x00C00000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_OVERLAPPEDWINDOW 0x00CF0000L
/* For top-level windows these share the bits of WS_GROUP and WS_TABSTOP. */
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L

#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L

#define BS_PUSHBUTTON 0x00L
#define BS_DEFPUSHBUTTON 0x01L
#define SS_LEFT 0x00L
#define SS_CENTER 0x01L
#define SS_RIGHT 0x02L
#define SS_ICON 0x03L

#define IDOK 1
#define IDCANCEL 2

/* ---- Message boxes ----------------------------------------------------- */

#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_ICONHAND 0x0010
#define MB_ICONQUESTION 0x0020
#define MB_ICONEXCLAMATION 0x0030
#define MB_ICONASTERISK 0x0040

/* ---- GDI --------------------------------------------------------------- */

#define SRCCOPY 0x00CC0020L
#define OBJ_BITMAP 7
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define CLR_INVALID 0xFFFFFFFFu
#define TRANSPARENT 1
#define OPAQUE 2
#define MK_LBUTTON 0x0001

/* System colour indices (GetSysColor). */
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

/* Resource types. */
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)

/* ---- KERNEL: modules, procedures, resources ---------------------------- */

/* Loads a module by name (e.g. "VANTIK") from the module search path, runs
 * its start-up (which prepares its local heap and calls its LibMain) and
 * returns its handle. A second load of a loaded module counts a reference.
 * A result below 32 is an error: 2 the file was not found, 11 it is no valid
 * module, 14 out of memory, 20 its start-up (LibMain) failed. */
HINSTANCE LoadLibrary(LPCSTR lpszLibFileName);
void FreeLibrary(HINSTANCE hLibModule);
HMODULE GetModuleHandle(LPCSTR lpszModuleName);
/* lpszProcName is an export name, or MAKEINTRESOURCE(ordinal). 0 if absent. */
FARPROC GetProcAddress(HINSTANCE hModule, LPCSTR lpszProcName);
/* Makes a callable instance of lpProc; the caller owns it and releases it
 * with FreeProcInstance. 0 if lpProc is no valid procedure address. */
FARPROC MakeProcInstance(FARPROC lpProc, HINSTANCE hInstance);
void FreeProcInstance(FARPROC lpProc);
/* Prepares the local heap of a module's data segment; called by a module's
 * start-up. Returns nonzero on success. */
BOOL LocalInit(UINT uSegment, UINT uStartAddr, UINT uEndAddr);

HRSRC FindResource(HINSTANCE hInstance, LPCSTR lpszName, LPCSTR lpszType);
DWORD SizeofResource(HINSTANCE hInstance, HRSRC hResInfo);
HGLOBAL LoadResource(HINSTANCE hInstance, HRSRC hResInfo);
/* The resource's bytes, valid while the module stays loaded. */
const void *LockResource(HGLOBAL hResData);
/* As the platform always answered: FALSE when the resource was freed,
 * nonzero when the handle was no loaded resource. */
BOOL FreeResource(HGLOBAL hResData);

/* ---- USER: classes, windows, messages ---------------------------------- */

ATOM RegisterClass(const WNDCLASS *lpWndClass);
BOOL UnregisterClass(LPCSTR lpszClassName, HINSTANCE hInstance);
/* Sends WM_CREATE with lParam 0 (a 32-bit LPARAM cannot carry a pointer
 * here; the platform keeps lpParam with the window); a WM_CREATE answer of
 * -1 destroys the window and CreateWindow returns 0. For a child, hMenu is
 * its id. The client surface starts filled with the class background.
 * 0 as well when the pixels of all windows together, this one's included,
 * would be more than 64 M. */
HWND CreateWindow(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int16_t x, int16_t y,
                  int16_t nWidth, int16_t nHeight, HWND hwndParent, HMENU hMenu, HINSTANCE hInstance,
                  void *lpParam);
/* Sends the window WM_DESTROY (its children still exist then), destroys its
 * children and the pop-ups it owns, sends WM_NCDESTROY, and ends its timers,
 * its DCs and its queued messages. FALSE for a bad handle or a window
 * already being destroyed. */
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
HWND GetParent(HWND hwnd);
/* FALSE, and nothing changes, for a size CreateWindow would refuse. */
BOOL MoveWindow(HWND hwnd, int16_t x, int16_t y, int16_t nWidth, int16_t nHeight, BOOL fRepaint);
/* Where SetWindowPos puts a window among its siblings: above them all,
 * below them all, or just below the sibling given as hwndInsertAfter. */
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
/* Moves, sizes and restacks a window among its siblings (the children of
 * its parent, or the top-level windows): painting and hit-testing follow
 * the new order. FALSE, and nothing changes, for a bad handle, an
 * hwndInsertAfter that is no sibling of the window, or a size MoveWindow
 * would refuse. */
BOOL SetWindowPos(HWND hwnd, HWND hwndInsertAfter, int16_t x, int16_t y, int16_t cx, int16_t cy, UINT fuFlags);
/* Above its siblings: SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0,
 * SWP_NOMOVE | SWP_NOSIZE). */
BOOL BringWindowToTop(HWND hwnd);
/* Makes the child a child of hwndNewParent, above the children it has
 * there; its rectangle stays in the same numbers, now in the new parent's
 * client coordinates. Returns the old parent; 0, and nothing changes, for
 * a window that is no child, a bad parent, or a parent that is the window
 * itself or lies inside it. */
HWND SetParent(HWND hwndChild, HWND hwndNewParent);
/* A point of the window's client area in screen coordinates, and back.
 * Nothing changes for a bad handle. */
void ClientToScreen(HWND hwnd, POINT *lppt);
void ScreenToClient(HWND hwnd, POINT *lppt);
BOOL ShowWindow(HWND hwnd, int16_t nCmdShow);
BOOL EnableWindow(HWND hwnd, BOOL fEnable);
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
/* Stores the text, then sends WM_SETTEXT with lParam 0 so the window can
 * show it (GetWindowText reads it back). */
void SetWindowText(HWND hwnd, LPCSTR lpsz);
int16_t GetWindowText(HWND hwnd, LPSTR lpsz, int16_t cbMax);
void GetClientRect(HWND hwnd, RECT *lprc);
void GetWindowRect(HWND hwnd, RECT *lprc);
LONG GetWindowLong(HWND hwnd, int16_t nOffset);
LONG SetWindowLong(HWND hwnd, int16_t nOffset, LONG nVal);
WORD GetWindowWord(HWND hwnd, int16_t nOffset);
WORD SetWindowWord(HWND hwnd, int16_t nOffset, WORD wVal);
HWND SetFocus(HWND hwnd);
HWND GetFocus(void);
HWND GetDlgItem(HWND hDlg, int16_t nIDDlgItem);
/* Marks the window for WM_PAINT, which the loop sends once nothing is
 * queued (parents before children); only marked windows are painted. */
void InvalidateRect(HWND hwnd, const RECT *lprc, BOOL fErase);
void UpdateWindow(HWND hwnd);
/* The mouse capture: while a window holds it, every mouse message goes to
 * it, wherever the pointer is (coordinates in its client area). Destroying
 * or hiding the window, or a disabled chain, ends the capture. */
HWND SetCapture(HWND hwnd);
void ReleaseCapture(void);

/* The screen's size in pixels. */
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
int16_t GetSystemMetrics(int16_t nIndex);

/* ---- Menus ----------------------------------------------------------------
 * A menu is a list of items: a text (its & mnemonic; after a tab, a shortcut
 * shown at the right), a command id or, with MF_POPUP, the handle of a pop-up
 * menu of its own. SetMenu gives a top-level window a menu bar in its frame
 * below the caption (the client area shrinks by its height); a chosen item
 * posts WM_COMMAND with its id to that window. DestroyMenu destroys a menu
 * and the pop-up menus of its items. */
#define MF_STRING 0x0000
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
#define MF_CHECKED 0x0008
#define MF_POPUP 0x0010
#define MF_SEPARATOR 0x0800
HMENU CreateMenu(void);
HMENU CreatePopupMenu(void);
BOOL AppendMenu(HMENU hMenu, UINT uFlags, UINT uIDNewItem, LPCSTR lpNewItem);
BOOL DestroyMenu(HMENU hMenu);
BOOL SetMenu(HWND hwnd, HMENU hMenu);
HMENU GetMenu(HWND hwnd);
void DrawMenuBar(HWND hwnd);
HWND GetCapture(void);
/* Bit 15 set while the key (VK_SHIFT, VK_CONTROL, VK_MENU) was held for the
 * key message being handled; 0 outside one. */
int16_t GetKeyState(int16_t nVirtKey);
/* The colour of a system colour role (COLOR_*); 0 for an unknown index. */
COLORREF GetSysColor(int16_t nIndex);

/* Offsets for GetWindowLong/GetWindowWord besides the extra bytes (0 and up). */
#define GWL_STYLE (-16)
#define GWW_ID (-12)
#define GWW_HWNDPARENT (-8)
#define GWW_HINSTANCE (-6)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_RESTORE 9

/* A minimized (iconic) top-level window keeps its place and size for when
 * it is restored (GetWindowPlacement), its client area, children and
 * timers going on unseen; it is shown as a small caption bar at the bottom
 * left of the screen, which is what GetWindowRect gives. The keys go to
 * the window itself; a double click on the bar, Enter or Alt+F5 restores
 * it (SW_SHOWNORMAL and SW_RESTORE too). A child window is never iconic. */
BOOL IsIconic(HWND hwnd);
typedef struct tagWINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd; /* SW_SHOWMINIMIZED or SW_SHOWNORMAL */
  POINT ptMinPosition; /* the corner of the bar of a minimized window */
  POINT ptMaxPosition;
  RECT rcNormalPosition; /* the place it is restored to */
} WINDOWPLACEMENT;
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT *lpwndpl);

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CallWindowProc(WNDPROC lpPrevWndFunc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
/* GetMessage waits as the loop does (the virtual clock moves to the next due
 * tick or event). It answers FALSE, as for WM_QUIT, at the end of a running
 * RunUntil, or on the virtual clock when nothing could ever arrive. Timer
 * ticks come after posted messages and paint requests. */
BOOL GetMessage(MSG *lpmsg, HWND hwnd, UINT uMsgFilterMin, UINT uMsgFilterMax);
BOOL PeekMessage(MSG *lpmsg, HWND hwnd, UINT uMsgFilterMin, UINT uMsgFilterMax, UINT fuRemove);
/* Injected keys already come with their WM_CHAR: nothing to do, FALSE. */
BOOL TranslateMessage(const MSG *lpmsg);
LONG DispatchMessage(const MSG *lpmsg);
void PostQuitMessage(int16_t nExitCode);

/* Timers: lpTimerFunc is a far procedure address (an export or an instance)
 * of a TIMERPROC_NATIVE, or 0 to receive WM_TIMER. Starting a running timer
 * (same window and id) replaces it and its period begins anew. Returns the
 * id, or 0 on failure (bad window, period 0, id 0 with a window, a
 * procedure address that resolves to nothing). Without a window a timer
 * gets an id of its own (the one returned) and needs lpTimerFunc. */
UINT SetTimer(HWND hwnd, UINT idTimer, UINT uTimeout, FARPROC lpTimerFunc);
BOOL KillTimer(HWND hwnd, UINT idTimer);
DWORD GetTickCount(void);

/* ---- Dialogs and message boxes ----------------------------------------- */

/* Builds the dialog named lpszDlgTemp from the module's resources, runs it
 * modally in a nested message loop and returns the result given to
 * EndDialog, or -1 if the dialog could not be made. */
int16_t DialogBoxParam(HINSTANCE hInstance, LPCSTR lpszDlgTemp, HWND hwndOwner, FARPROC dlgprc, LPARAM lParamInit);
void EndDialog(HWND hDlg, int16_t nResult);
int16_t MessageBox(HWND hwndParent, LPCSTR lpszText, LPCSTR lpszTitle, UINT fuStyle);

/* ---- GDI: contexts, bitmaps, drawing ----------------------------------- */

/* A DC drawing into the window's client area, clipped to it; GetDC(0) gives
 * a screen DC that draws nothing (for CreateCompatibleDC). The caller gives
 * it back with ReleaseDC (DestroyWindow frees any the window still has). */
HDC GetDC(HWND hwnd);
int16_t ReleaseDC(HWND hwnd, HDC hdc);
/* A memory DC, which the caller frees with DeleteDC (ReleaseDC refuses it,
 * as DeleteDC refuses a window's DC). */
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
/* A 32-bit bitmap, black at first, which the caller owns (DeleteObject);
 * 0 x 0 is allowed (an empty bitmap), negative sizes, sides over 16384 and
 * more than 64 M pixels are refused. */
HBITMAP CreateCompatibleBitmap(HDC hdc, int16_t nWidth, int16_t nHeight);
/* Decodes the module's RT_BITMAP resource (1, 4, 8, 24 or 32 bits per pixel,
 * uncompressed) into a bitmap the caller owns (DeleteObject). 0 if it is
 * missing, truncated, or of a size or format that is not accepted. */
HBITMAP LoadBitmap(HINSTANCE hInstance, LPCSTR lpszBitmap);
/* A new icon from the first image of the RT_GROUP_ICON resource that
 * decodes, which the caller owns (DestroyIcon); 0 if none does. */
HICON LoadIcon(HINSTANCE hInstance, LPCSTR lpszIcon);
BOOL DestroyIcon(HICON hicon);
/* A bitmap goes only into a memory DC, and into one at a time (0 if it is
 * in another); a memory DC starts with a 1 x 1 stock bitmap. Returns the
 * object it replaces, 0 on failure. DeleteObject refuses stock objects and
 * objects still selected into a DC. */
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hgdiobj);
BOOL DeleteObject(HGDIOBJ hgdiobj);
HGDIOBJ GetStockObject(int16_t fnObject);
/* For a bitmap: fills a BITMAP (bmBitsPixel 32, bmPlanes 1) and returns the
 * bytes written; 0 if cbBuffer is too small or the handle no bitmap. With
 * a null lpvObject it answers the size of a BITMAP. */
int16_t GetObject(HGDIOBJ hgdiobj, int16_t cbBuffer, void *lpvObject);
/* SRCCOPY only (FALSE for other operations); clipped to the source and the
 * destination surfaces at every edge. */
BOOL BitBlt(HDC hdcDest, int16_t nXDest, int16_t nYDest, int16_t nWidth, int16_t nHeight, HDC hdcSrc,
            int16_t nXSrc, int16_t nYSrc, DWORD dwRop);
/* A brush the caller owns (DeleteObject, once no DC has it selected). */
HBRUSH CreateSolidBrush(COLORREF clrref);
int16_t FillRect(HDC hdc, const RECT *lprc, HBRUSH hbr);
COLORREF SetPixel(HDC hdc, int16_t nXPos, int16_t nYPos, COLORREF clrref);
COLORREF GetPixel(HDC hdc, int16_t nXPos, int16_t nYPos);
COLORREF SetTextColor(HDC hdc, COLORREF clrref);
COLORREF SetBkColor(HDC hdc, COLORREF clrref);
/* TRANSPARENT or OPAQUE; returns the previous mode, 0 on a bad DC. */
int16_t SetBkMode(HDC hdc, int16_t fnBkMode);
/* Draws an icon with its mask at (x, y) of the DC. */
BOOL DrawIcon(HDC hdc, int16_t x, int16_t y, HICON hicon);
BOOL TextOut(HDC hdc, int16_t nXStart, int16_t nYStart, LPCSTR lpszString, int16_t cbString);
DWORD GetTextExtent(HDC hdc, LPCSTR lpszString, int16_t cbString);

#ifdef __cplusplus
}
#endif

#endif /* VANTIK_WIN16_H */
