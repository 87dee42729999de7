// Windows: the module's window map, its window procedure, creation caught by a WH_CBT hook,
// message maps and reflection.
#include <afxcmn.h>

#include "afximpl.h"

using afx::module;
using afx::thread_state;

// ---- command targets --------------------------------------------------------------------------

AFX_IMPLEMENT_RUNTIMECLASS(CCmdTarget, CObject, nullptr)

const AFX_MSGMAP* PASCAL CCmdTarget::GetThisMessageMap() {
  // The entry with a null function ends the list for FindEntry, and the map's null base function
  // ends the walk from derived to base maps.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Maps are searched from the most derived class upwards and the first match wins, so a derived
// entry hides a base entry for the same message.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(UINT nMessage, UINT nCode, UINT nID) const {
  const bool coded = nMessage == WM_COMMAND || nMessage == WM_NOTIFY || nMessage == WM_REFLECT_BASE + WM_COMMAND ||
                     nMessage == WM_REFLECT_BASE + WM_NOTIFY;
  // Reflected commands and notifications compare the code but not the ID, because the control
  // handling them is itself the sender. For the unreflected ones, an entry from 1000 to 1010
  // accepts ID 1005, ends included.
  const bool ranged = nMessage == WM_COMMAND || nMessage == WM_NOTIFY;
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
      if (e->nMessage != nMessage) continue;
      if (coded && e->nCode != nCode) continue;
      if (ranged && (nID < e->nID || nID > e->nLastID)) continue;
      return e;
    }
  }
  return nullptr;
}

// TRUE means that an entry was found and called. What the handler answered is in call.result.
BOOL CCmdTarget::CallEntry(UINT nMessage, UINT nCode, UINT nID, AFX_MSG_CALL& call) {
  const AFX_MSGMAP_ENTRY* e = FindEntry(nMessage, nCode, nID);
  if (!e) return FALSE;
  e->pfn(this, call);
  return TRUE;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode) {
  // The call is rebuilt in the form of a WM_COMMAND, with a zero lParam because no control window
  // is known here.
  AFX_MSG_CALL call{WM_COMMAND, MAKEWPARAM(nID, nCode), 0, 0};
  return CallEntry(WM_COMMAND, static_cast<UINT>(nCode), nID, call);
}

// ---- the window map ---------------------------------------------------------------------------

namespace {

// A temporary wrapper of the class that fits the window, so that a handler may use it as the
// control it is.
CWnd* make_temporary(HWND h) {
  // A name longer than 31 characters is cut short, so it matches none of the names below and gets
  // a plain CWnd.
  WCHAR cls[32] = {};
  GetClassNameW(h, cls, 32);
  CWnd* w;
  if (!lstrcmpiW(cls, u"Button")) w = new CButton;
  else if (!lstrcmpiW(cls, u"Static")) w = new CStatic;
  else if (!lstrcmpiW(cls, u"Edit")) w = new CEdit;
  else if (!lstrcmpiW(cls, u"ComboBox")) w = new CComboBox;
  else if (!lstrcmpiW(cls, u"ScrollBar")) w = new CScrollBar;
  else if (!lstrcmpiW(cls, WC_LISTVIEWW)) w = new CListCtrl;
  else if (!lstrcmpiW(cls, u"SysHeader32")) w = new CHeaderCtrl;
  else if (!lstrcmpiW(cls, TRACKBAR_CLASSW)) w = new CSliderCtrl;
  else if (!lstrcmpiW(cls, UPDOWN_CLASSW)) w = new CSpinButtonCtrl;
  else if (!lstrcmpiW(cls, PROGRESS_CLASSW)) w = new CProgressCtrl;
  else if (!lstrcmpiW(cls, TOOLTIPS_CLASSW)) w = new CToolTipCtrl;
  else w = new CWnd;
  // Set directly instead of through Attach, which keeps the wrapper out of the permanent map and
  // so out of message dispatch.
  w->m_hWnd = h;
  return w;
}

// Erases the entry only if it still belongs to this wrapper, so a late call cannot remove another
// wrapper attached to the same handle.
void remove_permanent(HWND h, CWnd* w) {
  auto& m = module();
  std::lock_guard<std::recursive_mutex> g(m.lock);
  auto it = m.permanent.find(h);
  if (it != m.permanent.end() && it->second == w) m.permanent.erase(it);
}

}  // namespace

CWnd* PASCAL CWnd::FromHandlePermanent(HWND hWnd) {
  if (!hWnd) return nullptr;
  auto& m = module();
  std::lock_guard<std::recursive_mutex> g(m.lock);
  auto it = m.permanent.find(hWnd);
  return it == m.permanent.end() ? nullptr : it->second;
}

// The permanent wrapper takes precedence, so a handler gets the program's own object when there is
// one. Otherwise the result is a temporary that lasts until this thread's DeleteTempMap.
CWnd* PASCAL CWnd::FromHandle(HWND hWnd) {
  if (!hWnd) return nullptr;
  if (CWnd* w = FromHandlePermanent(hWnd)) return w;
  auto& m = module();
  std::lock_guard<std::recursive_mutex> g(m.lock);
  CWnd*& slot = m.temps[GetCurrentThreadId()].wnds[hWnd];
  if (!slot) slot = make_temporary(hWnd);
  return slot;
}

// Frees only the calling thread's wrappers, so pointers that other threads got from FromHandle
// stay valid.
void PASCAL CWnd::DeleteTempMap() {
  afx::TempMaps temps;
  {
    auto& m = module();
    std::lock_guard<std::recursive_mutex> g(m.lock);
    auto it = m.temps.find(GetCurrentThreadId());
    if (it == m.temps.end()) return;
    // The maps are moved out under the lock and the wrappers deleted after it is released, so no
    // destructor runs while the shared map is being changed.
    temps = std::move(it->second);
    m.temps.erase(it);
  }
  afx::free_temps(temps);
}

afx::ModuleState::~ModuleState() {
  for (auto& [id, t] : temps) free_temps(t);
}

void afx::free_temps(TempMaps& temps) {
  // The wrappers own none of their handles.
  for (auto& [h, w] : temps.wnds) {
    // With the handle cleared, the destructor does not treat the window as its own. The loops
    // below do the same, or the destructors would delete GDI objects and contexts that belong to
    // others.
    w->m_hWnd = nullptr;
    delete w;
  }
  for (auto& [h, o] : temps.gdi) {
    o->m_hObject = nullptr;
    delete o;
  }
  for (auto& [h, dc] : temps.dcs) {
    dc->m_hDC = dc->m_hAttribDC = nullptr;
    delete dc;
  }
  // Leaves the maps empty, so no deleted wrapper can be found in them.
  temps = TempMaps();
}

// Keeps the map one to one: a wrapper holds at most one window, and a window has at most one
// permanent wrapper. The check and the insertion share one lock, so two threads cannot both claim
// a handle.
BOOL CWnd::Attach(HWND hWndNew) {
  if (!hWndNew || m_hWnd) return FALSE;
  auto& m = module();
  std::lock_guard<std::recursive_mutex> g(m.lock);
  if (m.permanent.count(hWndNew)) return FALSE;
  m.permanent[hWndNew] = this;
  m_hWnd = hWndNew;
  return TRUE;
}

// The window keeps AfxWndProc as its procedure if it had been subclassed. AfxWndProc then finds no
// wrapper and forwards to the procedure recorded in supers.
HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) remove_permanent(h, this);
  m_hWnd = nullptr;
  return h;
}

void afx::subclass(CWnd* wnd, HWND h) {
  auto& m = module();
  std::lock_guard<std::recursive_mutex> g(m.lock);
  WNDPROC old = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(h, GWLP_WNDPROC));
  // If the window already runs AfxWndProc, the procedure recorded earlier is used. Recording
  // AfxWndProc as its own predecessor would make the default handling call itself without end.
  if (old != AfxWndProc) {
    SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc));
    m.supers[h] = old;
  }
  AfxWndAccess::super(wnd) = m.supers[h];
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
  if (!Attach(hWnd)) return FALSE;
  // Runs after the handle is attached but before the procedure changes, so an override can use
  // m_hWnd while messages still go to the old procedure.
  PreSubclassWindow();
  afx::subclass(this, hWnd);
  // In a DLL the host runs the message loop, so a hook is needed there to free the temporary
  // wrappers.
  if (module().dll) afx::ensure_message_hook();
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
  HWND h = ::GetDlgItem(AfxSafeHwnd(pParent), static_cast<int>(nID));
  return h && SubclassWindow(h);
}

HWND CWnd::UnsubclassWindow() {
  HWND h = m_hWnd;
  if (!h) return nullptr;
  auto& m = module();
  {
    std::lock_guard<std::recursive_mutex> g(m.lock);
    auto it = m.supers.find(h);
    if (it != m.supers.end()) {
      // The old procedure goes back only while AfxWndProc is the current one. If other code has
      // subclassed the window since, writing here would cut that code out.
      if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(h, GWLP_WNDPROC)) == AfxWndProc)
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second));
      m.supers.erase(it);
    }
  }
  m_pfnSuper = nullptr;
  return Detach();
}

void CWnd::PreSubclassWindow() {}
void CWnd::PostNcDestroy() {}

CWnd::~CWnd() {
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
    // The window goes with its wrapper; the derived parts are gone already, so its last
    // messages reach only what CWnd does.
    HWND h = m_hWnd;
    if (IsWindow(h) && GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId()) ::DestroyWindow(h);
    // If DestroyWindow did its work, WM_NCDESTROY has already cleared m_hWnd. A handle that is
    // still set means the window lives on, for example on another thread, so it gets its own
    // procedure back.
    if (m_hWnd) UnsubclassWindow();
  }
}

// ---- creation ---------------------------------------------------------------------------------

namespace {

// HCBT_CREATEWND arrives before the window's first message, so attaching here lets the wrapper see
// WM_NCCREATE and WM_CREATE as well.
LRESULT CALLBACK cbt_hook(int code, WPARAM wParam, LPARAM lParam) {
  auto& ts = thread_state();
  if (code == HCBT_CREATEWND && ts.creating) {
    CWnd* w = ts.creating;
    // Cleared at once, so that a child window created while this one handles its creation is not
    // attached to the same wrapper.
    ts.creating = nullptr;
    HWND h = reinterpret_cast<HWND>(wParam);
    if (w->Attach(h)) {
      AfxWndAccess::pre_subclass(w);
      afx::subclass(w, h);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

// Has to be paired with unhook_create on the same thread, since both the hook and the wrapper
// waiting for its window are per-thread state.
void afx::hook_create(CWnd* wnd) {
  auto& ts = thread_state();
  if (!ts.cbt_hook) ts.cbt_hook = SetWindowsHookExW(WH_CBT, cbt_hook, nullptr, GetCurrentThreadId());
  ts.creating = wnd;
  if (module().dll) ensure_message_hook();
}

// Also drops a wrapper still waiting. If creation failed before the hook ran, the next window
// created on the thread would otherwise be taken for it.
void afx::unhook_create() {
  auto& ts = thread_state();
  ts.creating = nullptr;
  if (ts.cbt_hook) {
    UnhookWindowsHookEx(ts.cbt_hook);
    ts.cbt_hook = nullptr;
  }
}

BOOL CWnd::PreCreateWindow(CREATESTRUCTW&) { return TRUE; }

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam) {
  CREATESTRUCTW cs{};
  cs.dwExStyle = static_cast<LONG>(dwExStyle);
  cs.lpszClass = lpszClassName;
  cs.lpszName = lpszWindowName;
  cs.style = static_cast<LONG>(dwStyle);
  cs.x = x;
  cs.y = y;
  cs.cx = nWidth;
  cs.cy = nHeight;
  cs.hwndParent = hWndParent;
  cs.hMenu = nIDorHMenu;
  cs.hInstance = AfxGetInstanceHandle();
  cs.lpCreateParams = lpParam;
  // PreCreateWindow may change any field before it is used, or refuse. A refusal still calls
  // PostNcDestroy, so a wrapper that deletes itself there is freed, and the caller must not assume
  // it still exists after FALSE.
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  afx::hook_create(this);
  HWND h = ::CreateWindowExW(static_cast<DWORD>(cs.dwExStyle), cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style),
                             cs.x, cs.y, cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  afx::unhook_create();
  // Judged by the returned handle alone: a handler may have destroyed the window and deleted the
  // wrapper during creation, so no member is read here.
  return h != nullptr;
}

BOOL CWnd::Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, LPVOID lpParam) {
  // CreateEx wants a size, not edges: left 10 and right 110 become a width of 100. For a child
  // window the menu argument carries the control ID.
  return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, AfxSafeHwnd(pParentWnd), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)),
                  lpParam);
}

// WM_NCDESTROY is handled inside this call, so the wrapper is detached, and perhaps deleted, by
// the time it returns.
BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

// ---- the window procedure ---------------------------------------------------------------------

namespace {

// The procedure a window had before this module took it; NULL when this module never did.
WNDPROC super_of(HWND h) {
  auto& m = module();
  std::lock_guard<std::recursive_mutex> g(m.lock);
  auto it = m.supers.find(h);
  return it == m.supers.end() ? nullptr : it->second;
}

// After WM_NCDESTROY: the window's procedure given back, the wrapper detached, then told.
void end_of_window(HWND h, CWnd* w) {
  auto& m = module();
  bool still_attached;
  {
    std::lock_guard<std::recursive_mutex> g(m.lock);
    auto it = m.permanent.find(h);
    // The wrapper is compared only by address here, because its own handler may already have
    // deleted it. A null wrapper, passed for a window without one, gives false, and only the
    // procedure is cleaned up.
    still_attached = it != m.permanent.end() && it->second == w;
    auto s = m.supers.find(h);
    if (s != m.supers.end()) {
      if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(h, GWLP_WNDPROC)) == AfxWndProc)
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s->second));
      m.supers.erase(s);
    }
  }
  if (!still_attached) return;  // detached (and perhaps deleted) by its own handler
  AfxWndAccess::super(w) = nullptr;
  // Detached before PostNcDestroy runs, so an override that deletes the wrapper reaches the
  // destructor with no window left to destroy.
  w->Detach();
  CWinThread* t = AfxGetThread();
  if (t && t->m_pMainWnd == w) {
    t->m_pMainWnd = nullptr;
    // A program ends with its main window; a DLL's main window lives in its host's loop, which
    // the DLL must not end.
    if (!module().dll) PostQuitMessage(0);
  }
  AfxWndAccess::post_nc_destroy(w);  // may delete the wrapper: nothing touches it afterwards
}

}  // namespace

const MSG* AFXAPI AfxGetCurrentMessage() { return &thread_state().current; }

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  // Only permanent wrappers receive messages; a temporary one has no part in dispatch.
  CWnd* w = CWnd::FromHandlePermanent(hWnd);
  if (!w) {
    // A window this module took whose wrapper went away: its own procedure carries on.
    WNDPROC super = super_of(hWnd);
    LRESULT r = super ? CallWindowProcW(super, hWnd, nMsg, wParam, lParam) : DefWindowProcW(hWnd, nMsg, wParam, lParam);
    if (nMsg == WM_NCDESTROY) end_of_window(hWnd, nullptr);
    return r;
  }
  auto& ts = thread_state();
  // A handler that sends another message comes back through here before it finishes. Restoring the
  // outer message afterwards keeps Default and ReflectLastMsg working on the right one.
  const MSG saved = ts.current;
  ts.current = MSG{};
  ts.current.hwnd = hWnd;
  ts.current.message = nMsg;
  ts.current.wParam = wParam;
  ts.current.lParam = lParam;
  // While the depth is above zero the message hook leaves temporary wrappers alone, so the
  // pointers a handler holds survive a message loop it runs itself.
  ++ts.dispatch_depth;
  LRESULT r = w->WindowProc(nMsg, wParam, lParam);
  --ts.dispatch_depth;
  ts.current = saved;
  // The handler of WM_NCDESTROY may have deleted the wrapper; only the window's handle is used.
  if (nMsg == WM_NCDESTROY) end_of_window(hWnd, w);
  return r;
}

// The message map has the first say, and the window's former procedure is asked only when no
// handler took the message.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

// A subclassed control falls back to its own class's procedure, which is where its behaviour
// lives. DefWindowProcW serves windows for which no earlier procedure is recorded.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper) return CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// Repeats the message exactly as it arrived, so changes a handler made to its own parameters have
// no effect. It has meaning only while a message is being handled.
LRESULT CWnd::Default() {
  const MSG& m = thread_state().current;
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    *pResult = 1;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    LRESULT r = 0;
    if (!OnNotify(wParam, lParam, &r)) return FALSE;
    *pResult = r;
    return TRUE;
  }
  // The whole range of colour messages shares one map key. The call keeps the real message number,
  // so the kind of control is not lost.
  const UINT key = message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC ? AFX_WM_CTLCOLOR : message;
  AFX_MSG_CALL call{message, wParam, lParam, 0};
  if (!CallEntry(key, 0, 0, call)) return FALSE;
  *pResult = call.result;
  return TRUE;
}

// The low word holds the ID and the high word the code: a wParam of 0x000103E9 is ID 1001 with
// code 1. Menus and accelerators send a zero lParam, so nothing is reflected for them.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT nID = LOWORD(wParam);
  const int nCode = HIWORD(wParam);
  HWND ctrl = reinterpret_cast<HWND>(lParam);
  // The control's own reflected handler comes first.
  if (ctrl && ReflectLastMsg(ctrl)) return TRUE;
  return OnCmdMsg(nID, nCode);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
  const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
  if (!nm) return FALSE;
  // The control gets the notification first, and the parent's map is searched only if the control
  // did not take it.
  if (nm->hwndFrom && ReflectLastMsg(nm->hwndFrom, pResult)) return TRUE;
  AFX_MSG_CALL call{WM_NOTIFY, static_cast<WPARAM>(nm->idFrom), lParam, 0};
  if (!CallEntry(WM_NOTIFY, nm->code, static_cast<UINT>(nm->idFrom), call)) return FALSE;
  *pResult = call.result;
  return TRUE;
}

// Only a permanent wrapper can hold handlers of its own, so other children are declined. The
// message comes from the thread's current one, so this is to be called while the parent is still
// handling it.
BOOL PASCAL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult) {
  CWnd* child = FromHandlePermanent(hWndChild);
  if (!child) return FALSE;
  const MSG& m = thread_state().current;
  LRESULT ignored = 0;
  return child->OnChildNotify(m.message, m.wParam, m.lParam, pResult ? pResult : &ignored);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  AFX_MSG_CALL call{message, wParam, lParam, 0};
  if (message == WM_COMMAND) {
    // The handler's result is not passed back, since OnWndMsg answers a handled command with a
    // fixed value.
    return CallEntry(WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0, call);
  }
  if (message == WM_NOTIFY) {
    const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
    if (!CallEntry(WM_REFLECT_BASE + WM_NOTIFY, nm->code, 0, call)) return FALSE;
    *pResult = call.result;
    return TRUE;
  }
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
    // A NULL brush leaves the colours to the parent's default.
    if (!CallEntry(WM_REFLECT_BASE + AFX_WM_CTLCOLOR, 0, 0, call) || !call.result) return FALSE;
    *pResult = call.result;
    return TRUE;
  }
  // Covers the rest, such as owner drawing and scrolling: the key is the message number shifted by
  // WM_REFLECT_BASE, which keeps reflected entries apart from direct ones.
  if (!CallEntry(WM_REFLECT_BASE + message, 0, 0, call)) return FALSE;
  *pResult = call.result;
  return TRUE;
}

// ---- CWnd's own map: the defaults reflect to the control, then pass the message on ----------

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
  ON_WM_CTLCOLOR()
  ON_WM_DRAWITEM()
  ON_WM_MEASUREITEM()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
  ON_WM_NCDESTROY()
END_MESSAGE_MAP()

namespace {
// Asks the control first and otherwise runs the parent's default. The C-style cast serves both
// uses of T, a brush handle and a plain LRESULT.
template <class T>
T reflected_or_default(CWnd* parent, HWND child) {
  LRESULT r = 0;
  if (child && CWnd::ReflectLastMsg(child, &r)) return (T)r;
  return (T)parent->Default();
}
}  // namespace

HBRUSH CWnd::OnCtlColor(CDC*, CWnd* pWnd, UINT) { return reflected_or_default<HBRUSH>(this, AfxSafeHwnd(pWnd)); }
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT dis) {
  // For a menu item hwndItem holds a menu handle, not a window, so there is no control to reflect
  // to.
  reflected_or_default<LRESULT>(this, dis && dis->CtlType != ODT_MENU ? dis->hwndItem : nullptr);
}
void CWnd::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT mis) {
  // The measuring structure carries no window handle, so the control is looked up by its ID.
  HWND child = mis && mis->CtlType != ODT_MENU ? ::GetDlgItem(m_hWnd, nIDCtl) : nullptr;
  reflected_or_default<LRESULT>(this, child);
}
void CWnd::OnHScroll(UINT, UINT, CScrollBar* pScrollBar) {
  // The window's own scroll bar comes with no control, so the null handle leads straight to the
  // default.
  reflected_or_default<LRESULT>(this, AfxSafeHwnd(reinterpret_cast<CWnd*>(pScrollBar)));
}
void CWnd::OnVScroll(UINT, UINT, CScrollBar* pScrollBar) {
  reflected_or_default<LRESULT>(this, AfxSafeHwnd(reinterpret_cast<CWnd*>(pScrollBar)));
}
// Gives the former procedure its last message, so that it can release what it keeps for the
// window. AfxWndProc detaches the wrapper only after this returns.
void CWnd::OnNcDestroy() { Default(); }

// This and the handlers below are what an override reaches when it calls its base class: the
// message goes on to the former procedure, and its answer is returned where the type allows.
BOOL CWnd::OnNcCreate(LPCREATESTRUCTW) { return static_cast<BOOL>(Default()); }
int CWnd::OnCreate(LPCREATESTRUCTW) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
BOOL CWnd::OnHelpInfo(HELPINFO*) { return static_cast<BOOL>(Default()); }
BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*) { return static_cast<BOOL>(Default()); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMouseHover(UINT, CPoint) { Default(); }
void CWnd::OnMouseLeave() { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }

// ---- pre-translation ----------------------------------------------------------------------------

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Offers the message to the permanent wrappers from the target window up through its parents to
// stop, the first TRUE ending the walk. Windows without such a wrapper are passed over.
BOOL afx::walk_pretranslate(HWND stop, MSG* msg) {
  bool stop_seen = false;
  for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
    if (CWnd* w = CWnd::FromHandlePermanent(h)) {
      if (w->PreTranslateMessage(msg)) return TRUE;
    }
    if (h == stop) {
      stop_seen = true;
      break;
    }
  }
  // The target did not lie below stop, so stop has not been asked yet and gets its turn here.
  if (!stop_seen && stop) {
    if (CWnd* w = CWnd::FromHandlePermanent(stop)) return w->PreTranslateMessage(msg);
  }
  return FALSE;
}

// ---- wrappers of the window calls ---------------------------------------------------------------

void CWnd::GetWindowText(CString& s) const {
  int n = ::GetWindowTextLengthW(m_hWnd);
  // One extra character leaves room for the terminator. The reported length can exceed the real
  // one, so ReleaseBuffer then cuts the string to the count actually copied.
  LPWSTR p = s.GetBufferSetLength(n + 1);
  int got = ::GetWindowTextW(m_hWnd, p, n + 1);
  s.ReleaseBuffer(got);
}

int CWnd::GetDlgItemText(int nID, CString& s) const {
  // Emptied first, so a missing control gives an empty string and a length of 0.
  s.Empty();
  if (CWnd* item = GetDlgItem(nID)) item->GetWindowText(s);
  return s.GetLength();
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
  return ::SetWindowPos(m_hWnd, AfxSafeHwnd(pWndInsertAfter), x, y, cx, cy, nFlags);
}

// A RECT is mapped as its two corner points, hence the count of 2, and the null window stands for
// the screen.
void CWnd::ClientToScreen(LPRECT r) const { ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(r), 2); }
void CWnd::ScreenToClient(LPRECT r) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(r), 2); }

CWnd* CWnd::GetTopLevelParent() const {
  HWND h = m_hWnd;
  while (h && (::GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) h = ::GetParent(h);
  return FromHandle(h);
}

void CWnd::CenterWindow(CWnd* pAlternateOwner) {
  const bool child = (GetStyle() & WS_CHILD) != 0;
  HWND center_on = pAlternateOwner ? pAlternateOwner->m_hWnd : child ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
  RECT area{}, self{};
  ::GetWindowRect(m_hWnd, &self);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  RECT on = area;
  // A hidden parent or owner is not used; the window is then centred on the work area.
  if (center_on && ::IsWindowVisible(center_on)) ::GetWindowRect(center_on, &on);
  const int w = self.right - self.left, h = self.bottom - self.top;
  // Takes the middle of the target less half the window: a target from 0 to 1000 and a width of
  // 300 give x = 500 - 150 = 350.
  int x = (on.left + on.right) / 2 - w / 2, y = (on.top + on.bottom) / 2 - h / 2;
  if (!child) {
    // A top-level window stays on the work area.
    if (x + w > area.right) x = area.right - w;
    // The left edge is checked after the right, and the top after the bottom, so a window larger
    // than the work area keeps its top-left corner visible.
    if (x < area.left) x = area.left;
    if (y + h > area.bottom) y = area.bottom - h;
    if (y < area.top) y = area.top;
  } else {
    // SetWindowPos places a child relative to its parent's client area, so the screen position is
    // converted.
    POINT p{x, y};
    ::ScreenToClient(::GetParent(m_hWnd), &p);
    x = p.x;
    y = p.y;
  }
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {
// Removal comes before addition, so a bit named in both ends up set: 0x5 with 0x4 removed and 0x2
// added gives 0x3. FALSE means that nothing changed, and no repositioning is done then.
BOOL modify(HWND h, int index, DWORD remove, DWORD add, UINT flags) {
  DWORD old = static_cast<DWORD>(::GetWindowLongW(h, index));
  DWORD now = (old & ~remove) | add;
  if (now == old) return FALSE;
  ::SetWindowLongW(h, index, static_cast<LONG>(now));
  if (flags) ::SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}
}  // namespace

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) { return modify(m_hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags); }
BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
  return modify(m_hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

CFont* CWnd::GetFont() const {
  HGDIOBJ f = reinterpret_cast<HGDIOBJ>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
  // A null answer means that the control draws with the system font, so there is no object to
  // wrap.
  return f ? static_cast<CFont*>(CGdiObject::FromHandle(f)) : nullptr;
}

// The wrapper is temporary and does not release the context when freed, so each GetDC or
// GetWindowDC needs its own ReleaseDC.
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
int CWnd::ReleaseDC(CDC* pDC) { return pDC ? ::ReleaseDC(m_hWnd, pDC->m_hDC) : 0; }

void CWnd::DoDataExchange(CDataExchange*) {}

// One routine serves both directions, with the flag telling DoDataExchange whether to read the
// controls or fill them. An exchange that marks the object as failed makes the result FALSE.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange dx(this, bSaveAndValidate);
  DoDataExchange(&dx);
  return !dx.m_bFailed;
}
