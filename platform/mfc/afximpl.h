// What the class library's sources share: the module's state (one per program or DLL that links
// the library) and the state of each thread within it.
#pragma once

#include <afxwin.h>

#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

// The library's own access to what CWnd keeps protected.
struct AfxWndAccess {
  static WNDPROC& super(CWnd* w) { return w->m_pfnSuper; }
  static void pre_subclass(CWnd* w) { w->PreSubclassWindow(); }
  static void post_nc_destroy(CWnd* w) { w->PostNcDestroy(); }
};

namespace afx {

// Wrappers made by FromHandle for one thread, freed when it is next idle.
struct TempMaps {
  std::unordered_map<HWND, CWnd*> wnds;
  std::unordered_map<HGDIOBJ, CGdiObject*> gdi;
  std::unordered_map<HDC, CDC*> dcs;
};

// Deletes the wrappers (never their handles).
void free_temps(TempMaps& temps);

struct ModuleState {
  ~ModuleState();  // a program that ends without going idle leaves no temporary wrappers behind
  CWinApp* app = nullptr;
  HINSTANCE instance = nullptr;
  HINSTANCE resource = nullptr;
  bool dll = false;
  std::recursive_mutex lock;
  std::unordered_map<HWND, CWnd*> permanent;  // windows with a wrapper of this module
  std::unordered_map<HWND, WNDPROC> supers;   // windows whose procedure this module took
  std::map<DWORD, TempMaps> temps;            // by thread
  std::map<DWORD, HHOOK> message_hooks;       // a DLL's WH_GETMESSAGE hook on each thread with its windows
};
ModuleState& module();

// Plain data only: a thread_local with a destructor would pin a DLL in memory.
struct ThreadState {
  CWinThread* thread;     // the CWinThread running on this thread, if any
  CWnd* creating;         // the wrapper the next window created on this thread belongs to
  HHOOK cbt_hook;         // catches that creation
  HHOOK filter_hook;      // PreTranslateMessage in modal loops
  int modal_depth;
  bool in_filter;         // PreTranslateMessage running for a modal loop's message
  int dispatch_depth;     // window procedures of this module running on the thread
  MSG current;            // the message being handled (for Default)
};
ThreadState& thread_state();

// Takes the window's procedure for this module and records its wrapper.
void subclass(CWnd* wnd, HWND h);
// Starts catching the next window created on this thread for the wrapper; the hook is removed
// by unhook_create (or as soon as the window is caught when it is a plain window).
void hook_create(CWnd* wnd);
void unhook_create();
// A DLL frees its temporary wrappers in a host's loop through a WH_GETMESSAGE hook on the thread.
void ensure_message_hook();
// Walks PreTranslateMessage from the message's window up through its parents, then the main window.
BOOL walk_pretranslate(HWND stop, MSG* msg);
// What the module does when it is unloaded: its windows on this thread destroyed, hooks removed,
// temporary wrappers freed.
void module_shutdown();
// A DLL that links the library is being loaded.
void dll_attach(HINSTANCE instance);
// Trace line on the debug output.
void trace(const char16_t* text);

}  // namespace afx
