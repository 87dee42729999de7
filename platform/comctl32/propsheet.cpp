// Property sheets: a dialog holding a tab control, one child dialog per page and the OK, Cancel,
// Apply and Help buttons, with the notifications pages rely on.
//
// Order of notifications, as pages see them:
// - opening: the start page is created (WM_INITDIALOG), then PSN_SETACTIVE, then it is shown;
//   the other pages are created when first shown (PSP_PREMATURE: with the sheet).
// - changing page: PSN_KILLACTIVE to the page being left (a nonzero DWLP_MSGRESULT keeps it),
//   then PSN_SETACTIVE to the new page (created first if needed); -1 from PSN_SETACTIVE goes
//   back to the page that was left.
// - OK and Apply: PSN_KILLACTIVE to the current page (a refusal ends there), then PSN_APPLY to
//   every page created so far, in order (lParam TRUE for OK). PSNRET_INVALID shows the refusing
//   page, PSNRET_INVALID_NOCHANGEPAGE keeps the current one; either way the sheet stays open.
//   After Apply the current page gets PSN_SETACTIVE again, since it was told it was left.
// - Cancel and the close box: PSN_QUERYCANCEL to the current page (nonzero keeps the sheet),
//   then PSN_RESET to every page created (lParam TRUE for the close box).
// - Help: PSN_HELP to the current page.
// Then the pages' windows are destroyed and each page's callback gets PSPCB_RELEASE.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include "../user32/dialog.h"
#include "comctl_res.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct _PSP {
  std::vector<unsigned char> record;  // the caller's record, dwSize bytes, at least a whole PROPSHEETPAGEW
  std::u16string title;               // the tab's text
  std::u16string template_name;       // a named template (an ordinal stays in the record)
  HWND hwnd = nullptr;                // the page's dialog once created
  bool failed = false;                // its dialog could not be created
  bool in_sheet = false;

  PROPSHEETPAGEW* psp() { return reinterpret_cast<PROPSHEETPAGEW*>(record.data()); }
};

namespace {

constexpr int kTabId = 0x3020;
constexpr int kApplyId = 0x3021;
const char16_t kSheetProp[] = u"RcPropertySheet";

std::mutex& pages_lock() {
  static auto* m = new std::mutex;
  return *m;
}
std::set<_PSP*>& live_pages() {
  static auto* s = new std::set<_PSP*>;
  return *s;
}
bool is_page(HPROPSHEETPAGE p) {
  std::lock_guard<std::mutex> g(pages_lock());
  return p && live_pages().count(p);
}

bool is_ordinal(LPCWSTR s) { return (reinterpret_cast<uintptr_t>(s) >> 16) == 0; }

// A text of comctl32's own resources, in the user's language as the resource loader picks it.
std::u16string own_text(UINT id) {
  const WCHAR* p = nullptr;
  const int n = LoadStringW(GetModuleHandleW(u"comctl32.dll"), id, reinterpret_cast<LPWSTR>(&p), 0);
  return n > 0 && p ? std::u16string(p, static_cast<size_t>(n)) : std::u16string();
}

// The sheet's title for PSH_PROPTITLE: the caption put into the language's "Properties for %s".
std::u16string properties_title(const std::u16string& caption) {
  std::u16string t = own_text(IDS_PS_PROPERTIES_FOR);
  const size_t at = t.find(u"%s");
  return at == std::u16string::npos ? caption : t.replace(at, 2, caption);
}

std::u16string load_text(HINSTANCE inst, LPCWSTR s) {
  if (!s) return {};
  if (!is_ordinal(s)) return s;
  const WCHAR* p = nullptr;
  const int n = LoadStringW(inst, static_cast<UINT>(reinterpret_cast<uintptr_t>(s)), reinterpret_cast<LPWSTR>(&p), 0);
  return n > 0 && p ? std::u16string(p, static_cast<size_t>(n)) : std::u16string();
}

// The template of a page: from the record, or the resource it names, read and checked.
bool page_template(_PSP* page, std::vector<unsigned char>* copy, user32::DialogTemplate* t) {
  PROPSHEETPAGEW* psp = page->psp();
  if (psp->dwFlags & PSP_DLGINDIRECT) {
    if (!psp->pResource) return false;
    return user32::parse_dialog_template(psp->pResource, SIZE_MAX, t);
  }
  LPCWSTR name = page->template_name.empty() ? psp->pszTemplate : page->template_name.c_str();
  HRSRC res = FindResourceW(psp->hInstance, name, RT_DIALOG);
  HGLOBAL mem = res ? LoadResource(psp->hInstance, res) : nullptr;
  const void* p = mem ? LockResource(mem) : nullptr;
  const DWORD size = res ? SizeofResource(psp->hInstance, res) : 0;
  if (!p || !user32::parse_dialog_template(p, size, t)) return false;
  if (copy) copy->assign(static_cast<const unsigned char*>(p), static_cast<const unsigned char*>(p) + size);
  return true;
}

// A page is a child dialog of the sheet, without caption or frame of its own, hidden until shown.
void make_child_style(std::vector<unsigned char>* tmpl) {
  if (tmpl->size() < 18) return;
  WORD ver, sig;
  std::memcpy(&ver, tmpl->data(), 2);
  std::memcpy(&sig, tmpl->data() + 2, 2);
  const size_t at = (ver == 1 && sig == 0xFFFF) ? 12 : 0;
  if (at + 4 > tmpl->size()) return;
  DWORD style;
  std::memcpy(&style, tmpl->data() + at, 4);
  style &= ~static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE |
                               WS_DISABLED | DS_CENTER | DS_ABSALIGN);
  style |= WS_CHILD | DS_CONTROL | DS_3DLOOK;
  std::memcpy(tmpl->data() + at, &style, 4);
}

void release_page(_PSP* page) {
  {
    std::lock_guard<std::mutex> g(pages_lock());
    if (!live_pages().erase(page)) return;
  }
  PROPSHEETPAGEW* psp = page->psp();
  if ((psp->dwFlags & PSP_USECALLBACK) && psp->pfnCallback) psp->pfnCallback(nullptr, PSPCB_RELEASE, psp);
  if ((psp->dwFlags & PSP_USEREFPARENT) && psp->pcRefParent && *psp->pcRefParent) --*psp->pcRefParent;
  delete page;
}

struct Sheet {
  std::vector<unsigned char> header;  // the caller's header, dwSize bytes, at least a whole PROPSHEETHEADERW
  std::vector<_PSP*> pages;
  std::u16string caption;
  HWND hwnd = nullptr, tab = nullptr;
  int cur = -1;
  std::set<HWND> changed;
  bool modeless = false;
  bool closed = false;     // OK or Cancel ended it
  bool saved = false;      // some PSN_APPLY went through
  int restart = 0;         // ID_PSRESTARTWINDOWS or ID_PSREBOOTSYSTEM asked for
  INT_PTR result = 0;
  RECT area{};             // where pages go, in the sheet's client coordinates
  HIMAGELIST icons = nullptr;  // the pages' small icons on their tabs (PSP_USEHICON, PSP_USEICONID)

  PROPSHEETHEADERW* hdr() { return reinterpret_cast<PROPSHEETHEADERW*>(header.data()); }
};

Sheet* sheet_of(HWND h) { return static_cast<Sheet*>(GetPropW(h, kSheetProp)); }

// Modeless sheets belong to their windows: each is freed when its window goes.
std::set<Sheet*>& modeless_sheets() {
  static auto* s = new std::set<Sheet*>;
  return *s;
}

LRESULT notify_page(Sheet* s, _PSP* page, UINT code, LPARAM param = 0) {
  if (!page || !page->hwnd) return 0;
  PSHNOTIFY n{};
  n.hdr.hwndFrom = s->hwnd;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lParam = param;
  SetWindowLongPtrW(page->hwnd, DWLP_MSGRESULT, 0);
  return SendMessageW(page->hwnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

_PSP* current(Sheet* s) {
  return s->cur >= 0 && s->cur < static_cast<int>(s->pages.size()) ? s->pages[static_cast<size_t>(s->cur)] : nullptr;
}

bool create_page(Sheet* s, _PSP* page) {
  if (page->hwnd) return true;
  if (page->failed) return false;
  PROPSHEETPAGEW* psp = page->psp();
  if ((psp->dwFlags & PSP_USECALLBACK) && psp->pfnCallback && !psp->pfnCallback(nullptr, PSPCB_CREATE, psp)) {
    page->failed = true;
    return false;
  }
  // A page with its own activation context has it active while its dialog is made (and its
  // WM_INITDIALOG runs). A record shorter than the version with hActCtx reads it as null.
  ULONG_PTR cookie = 0;
  const bool activated =
      (psp->dwFlags & PSP_USEFUSIONCONTEXT) && psp->hActCtx && ActivateActCtx(psp->hActCtx, &cookie);
  HWND dlg = nullptr;
  if (psp->dwFlags & PSP_DLGINDIRECT) {
    dlg = CreateDialogIndirectParamW(psp->hInstance, psp->pResource, s->hwnd, psp->pfnDlgProc,
                                     reinterpret_cast<LPARAM>(psp));
  } else {
    std::vector<unsigned char> copy;
    user32::DialogTemplate t;
    if (page_template(page, &copy, &t)) {
      make_child_style(&copy);
      dlg = CreateDialogIndirectParamW(psp->hInstance, reinterpret_cast<LPCDLGTEMPLATEW>(copy.data()), s->hwnd,
                                       psp->pfnDlgProc, reinterpret_cast<LPARAM>(psp));
    }
  }
  if (activated) DeactivateActCtx(0, cookie);
  if (!dlg) {
    page->failed = true;
    return false;
  }
  page->hwnd = dlg;
  SetWindowPos(dlg, HWND_TOP, s->area.left, s->area.top, s->area.right - s->area.left, s->area.bottom - s->area.top,
               SWP_NOACTIVATE);
  return true;
}

void update_help(Sheet* s) {
  HWND help = GetDlgItem(s->hwnd, IDHELP);
  _PSP* page = current(s);
  if (help) EnableWindow(help, page && (page->psp()->dwFlags & PSP_HASHELP));
}

void show_page(Sheet* s, int index) {
  _PSP* old = current(s);
  s->cur = index;
  _PSP* page = current(s);
  if (old && old != page && old->hwnd) ShowWindow(old->hwnd, SW_HIDE);
  if (s->tab) SendMessageW(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  if (page && page->hwnd) {
    ShowWindow(page->hwnd, SW_SHOWNA);
    HWND first = GetNextDlgTabItem(page->hwnd, nullptr, FALSE);
    if (first && GetFocus() != s->tab) SetFocus(first);
  }
  update_help(s);
}

// Makes page `index` the current one, the page being left having agreed already. False when it
// could not be created or refused to be shown (PSN_SETACTIVE -1).
bool activate(Sheet* s, int index) {
  if (index < 0 || index >= static_cast<int>(s->pages.size())) return false;
  _PSP* page = s->pages[static_cast<size_t>(index)];
  if (!create_page(s, page)) return false;
  if (notify_page(s, page, PSN_SETACTIVE) == -1) return false;
  show_page(s, index);
  return true;
}

// Moves to another page as a person does: the current page may refuse to be left.
bool change_page(Sheet* s, int index) {
  if (index == s->cur) return true;
  if (index < 0 || index >= static_cast<int>(s->pages.size())) return false;
  if (notify_page(s, current(s), PSN_KILLACTIVE)) {
    if (s->tab) SendMessageW(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(s->cur), 0);
    return false;
  }
  const int was = s->cur;
  if (activate(s, index)) return true;
  // The new page could not be shown: the page that was left comes back.
  if (was >= 0) {
    notify_page(s, current(s), PSN_SETACTIVE);
    show_page(s, was);
  }
  return false;
}

void finish(Sheet* s, INT_PTR result) {
  s->closed = true;
  s->result = result;
  if (!s->modeless) EndDialog(s->hwnd, result);
}

INT_PTR outcome(Sheet* s) {
  if (s->restart) return s->restart;
  return s->saved ? 1 : 0;
}

// OK (ok true) or Apply. True when every page took the changes.
bool apply(Sheet* s, bool ok) {
  if (notify_page(s, current(s), PSN_KILLACTIVE)) return false;
  for (size_t i = 0; i < s->pages.size(); ++i) {
    _PSP* page = s->pages[i];
    if (!page->hwnd) continue;
    const LRESULT r = notify_page(s, page, PSN_APPLY, ok ? TRUE : FALSE);
    if (r == PSNRET_INVALID) {
      if (static_cast<int>(i) != s->cur) {
        if (!activate(s, static_cast<int>(i))) notify_page(s, current(s), PSN_SETACTIVE);
      } else {
        notify_page(s, page, PSN_SETACTIVE);
      }
      return false;
    }
    if (r == PSNRET_INVALID_NOCHANGEPAGE) {
      notify_page(s, current(s), PSN_SETACTIVE);
      return false;
    }
  }
  s->saved = true;
  s->changed.clear();
  if (HWND a = GetDlgItem(s->hwnd, kApplyId)) EnableWindow(a, FALSE);
  if (ok) finish(s, outcome(s));
  else notify_page(s, current(s), PSN_SETACTIVE);
  return true;
}

void cancel(Sheet* s, bool close_box) {
  if (notify_page(s, current(s), PSN_QUERYCANCEL)) return;
  for (_PSP* page : s->pages)
    if (page->hwnd) notify_page(s, page, PSN_RESET, close_box ? TRUE : FALSE);
  finish(s, outcome(s));
}

void press(Sheet* s, int button) {
  if (s->closed) return;
  switch (button) {
    case PSBTN_OK: apply(s, true); break;
    case PSBTN_APPLYNOW: apply(s, false); break;
    case PSBTN_CANCEL: cancel(s, false); break;
    case PSBTN_HELP: notify_page(s, current(s), PSN_HELP); break;
    default: break;
  }
}

std::u16string page_title(_PSP* page) {
  if (!page->title.empty()) return page->title;
  user32::DialogTemplate t;
  if (page_template(page, nullptr, &t) && t.title.present && !t.title.ordinal) return t.title.text;
  return u"";
}

// A page's icon (PSP_USEHICON: the handle; PSP_USEICONID: a resource of the page's module) at the
// small icon size, or NULL.
HICON page_icon(const PROPSHEETPAGEW* psp) {
  if (psp->dwFlags & PSP_USEHICON) return psp->hIcon;
  if ((psp->dwFlags & PSP_USEICONID) && psp->pszIcon)
    return static_cast<HICON>(LoadImageW(psp->hInstance, psp->pszIcon, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                         GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  return nullptr;
}

void add_tab(Sheet* s, size_t index) {
  TCITEMW item{};
  std::u16string title = page_title(s->pages[index]);
  item.mask = TCIF_TEXT | TCIF_PARAM;
  if (HICON icon = page_icon(s->pages[index]->psp())) {
    if (!s->icons) {
      s->icons = ImageList_Create(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), ILC_MASK | ILC_COLOR32, 4, 4);
      SendMessageW(s->tab, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(s->icons));
    }
    item.iImage = ImageList_AddIcon(s->icons, icon);
    if (item.iImage >= 0) item.mask |= TCIF_IMAGE;
  }
  item.pszText = title.data();
  item.lParam = reinterpret_cast<LPARAM>(s->pages[index]);
  SendMessageW(s->tab, TCM_INSERTITEMW, index, reinterpret_cast<LPARAM>(&item));
}

// The size of the largest page in pixels of the sheet's dialog units.
SIZE page_size(Sheet* s) {
  RECT r{0, 0, 212, 188};  // the documented medium page size when no page says otherwise
  RECT biggest{0, 0, 0, 0};
  for (_PSP* page : s->pages) {
    user32::DialogTemplate t;
    if (!page_template(page, nullptr, &t)) continue;
    biggest.right = std::max<LONG>(biggest.right, t.cx);
    biggest.bottom = std::max<LONG>(biggest.bottom, t.cy);
  }
  if (biggest.right > 0 && biggest.bottom > 0) r = biggest;
  MapDialogRect(s->hwnd, &r);
  return SIZE{r.right, r.bottom};
}

void layout(Sheet* s) {
  RECT du{7, 7, 50, 14};  // margin, margin, button width, button height
  MapDialogRect(s->hwnd, &du);
  RECT gap{4, 0, 0, 0};
  MapDialogRect(s->hwnd, &gap);
  const int margin = du.left, bw = du.right, bh = du.bottom;
  const SIZE ps = page_size(s);
  RECT tab{0, 0, ps.cx, ps.cy};
  SendMessageW(s->tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&tab));
  OffsetRect(&tab, margin - tab.left, margin - tab.top);
  MoveWindow(s->tab, tab.left, tab.top, tab.right - tab.left, tab.bottom - tab.top, FALSE);
  s->area = tab;
  SendMessageW(s->tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&s->area));
  // Buttons along the bottom, right-aligned: OK, Cancel, Apply, Help.
  const int y = tab.bottom + margin;
  int x = tab.right;
  for (int id : {IDHELP, kApplyId, IDCANCEL, IDOK}) {
    HWND b = GetDlgItem(s->hwnd, id);
    if (!b) continue;
    x -= bw;
    MoveWindow(b, x, y, bw, bh, FALSE);
    x -= gap.left;
  }
  RECT client{0, 0, tab.right + margin, y + bh + margin};
  AdjustWindowRectEx(&client, static_cast<DWORD>(GetWindowLongW(s->hwnd, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(s->hwnd, GWL_EXSTYLE)));
  const int w = client.right - client.left, h = client.bottom - client.top;
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  HWND owner = s->hdr()->hwndParent;
  RECT base = work;
  if (owner && IsWindow(owner)) GetWindowRect(owner, &base);
  int left = base.left + (base.right - base.left - w) / 2, top = base.top + (base.bottom - base.top - h) / 2;
  left = std::max<int>(work.left, std::min<int>(left, work.right - w));
  top = std::max<int>(work.top, std::min<int>(top, work.bottom - h));
  SetWindowPos(s->hwnd, nullptr, left, top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND add_button(Sheet* s, int id, const char16_t* text, DWORD style) {
  HWND b = CreateWindowExW(0, u"Button", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, 0, 10, 10, s->hwnd,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  SendMessageW(b, WM_SETFONT, SendMessageW(s->hwnd, WM_GETFONT, 0, 0), FALSE);
  return b;
}

int start_page(Sheet* s) {
  PROPSHEETHEADERW* h = s->hdr();
  const int n = static_cast<int>(s->pages.size());
  if (h->dwFlags & PSH_USEPSTARTPAGE) {
    const std::u16string want = load_text(h->hInstance, h->pStartPage);
    for (int i = 0; i < n; ++i)
      if (page_title(s->pages[static_cast<size_t>(i)]) == want) return i;
    return 0;
  }
  return h->nStartPage < static_cast<UINT>(n) ? static_cast<int>(h->nStartPage) : 0;
}

void init_sheet(Sheet* s) {
  PROPSHEETHEADERW* h = s->hdr();
  // Tabs that do not fit the sheet's width take more rows.
  s->tab = CreateWindowExW(0, WC_TABCONTROLW, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | TCS_MULTILINE,
                           0, 0, 10, 10,
                           s->hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTabId)), nullptr, nullptr);
  SendMessageW(s->tab, WM_SETFONT, SendMessageW(s->hwnd, WM_GETFONT, 0, 0), FALSE);
  // The buttons' texts are comctl32's own, in the user's language.
  add_button(s, IDOK, own_text(IDS_PS_OK).c_str(), BS_DEFPUSHBUTTON);
  add_button(s, IDCANCEL, own_text(IDS_PS_CANCEL).c_str(), BS_PUSHBUTTON);
  if (!(h->dwFlags & PSH_NOAPPLYNOW))
    EnableWindow(add_button(s, kApplyId, own_text(IDS_PS_APPLY).c_str(), BS_PUSHBUTTON), FALSE);
  if (h->dwFlags & PSH_HASHELP) add_button(s, IDHELP, own_text(IDS_PS_HELP).c_str(), BS_PUSHBUTTON);
  for (size_t i = 0; i < s->pages.size(); ++i) add_tab(s, i);
  layout(s);
  if ((h->dwFlags & PSH_USECALLBACK) && h->pfnCallback) h->pfnCallback(s->hwnd, PSCB_INITIALIZED, 0);
  for (_PSP* page : s->pages)
    if (page->psp()->dwFlags & PSP_PREMATURE) create_page(s, page);
  const int first = start_page(s);
  const int n = static_cast<int>(s->pages.size());
  for (int k = 0; k < n; ++k)
    if (activate(s, (first + k) % n)) break;
}

void remove_page(Sheet* s, int index) {
  if (index < 0 || index >= static_cast<int>(s->pages.size())) return;
  _PSP* page = s->pages[static_cast<size_t>(index)];
  const bool was_current = index == s->cur;
  if (page->hwnd) {
    s->changed.erase(page->hwnd);
    DestroyWindow(page->hwnd);
    page->hwnd = nullptr;
  }
  s->pages.erase(s->pages.begin() + index);
  SendMessageW(s->tab, TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
  release_page(page);
  if (was_current) {
    s->cur = -1;
    const int n = static_cast<int>(s->pages.size());
    for (int k = 0; k < n; ++k)
      if (activate(s, (std::min(index, n - 1) + k) % n)) break;
  } else if (index < s->cur) {
    --s->cur;
    SendMessageW(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(s->cur), 0);
  }
}

int index_of(Sheet* s, HPROPSHEETPAGE page) {
  for (size_t i = 0; i < s->pages.size(); ++i)
    if (s->pages[i] == page) return static_cast<int>(i);
  return -1;
}
int index_of(Sheet* s, HWND hwnd) {
  for (size_t i = 0; i < s->pages.size(); ++i)
    if (hwnd && s->pages[i]->hwnd == hwnd) return static_cast<int>(i);
  return -1;
}

void set_changed(Sheet* s, HWND page, bool changed) {
  if (changed) s->changed.insert(page);
  else s->changed.erase(page);
  if (HWND a = GetDlgItem(s->hwnd, kApplyId)) EnableWindow(a, !s->changed.empty());
}

BOOL answer(HWND h, LRESULT r) {
  SetWindowLongPtrW(h, DWLP_MSGRESULT, r);
  return TRUE;
}

INT_PTR CALLBACK sheet_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Sheet* s = m == WM_INITDIALOG ? reinterpret_cast<Sheet*>(lp) : sheet_of(h);
  if (!s) return FALSE;
  switch (m) {
    case WM_INITDIALOG:
      s->hwnd = h;
      SetPropW(h, kSheetProp, s);
      init_sheet(s);
      return FALSE;  // the page's first control has the focus already
    case WM_COMMAND:
      if (s->closed) return TRUE;
      switch (LOWORD(wp)) {
        case IDOK: apply(s, true); return TRUE;
        case IDCANCEL: cancel(s, false); return TRUE;
        case kApplyId: apply(s, false); return TRUE;
        case IDHELP: notify_page(s, current(s), PSN_HELP); return TRUE;
        default: return FALSE;
      }
    case WM_CLOSE:
      if (!s->closed) cancel(s, true);
      return TRUE;
    case WM_NOTIFY: {
      const auto* nm = reinterpret_cast<const NMHDR*>(lp);
      if (!nm || nm->hwndFrom != s->tab) return FALSE;
      if (nm->code == TCN_SELCHANGING) return answer(h, notify_page(s, current(s), PSN_KILLACTIVE) ? TRUE : FALSE);
      if (nm->code == TCN_SELCHANGE) {
        const int want = static_cast<int>(SendMessageW(s->tab, TCM_GETCURSEL, 0, 0));
        const int was = s->cur;
        if (!activate(s, want) && was >= 0) {
          notify_page(s, current(s), PSN_SETACTIVE);
          show_page(s, was);
        }
        return TRUE;
      }
      return FALSE;
    }
    case PSM_SETCURSEL: {
      int index = static_cast<int>(wp);
      if (lp) index = index_of(s, reinterpret_cast<HPROPSHEETPAGE>(lp));
      return answer(h, change_page(s, index));
    }
    case PSM_CHANGED: set_changed(s, reinterpret_cast<HWND>(wp), true); return answer(h, 0);
    case PSM_UNCHANGED: set_changed(s, reinterpret_cast<HWND>(wp), false); return answer(h, 0);
    case PSM_RESTARTWINDOWS:
      if (s->restart != ID_PSREBOOTSYSTEM) s->restart = ID_PSRESTARTWINDOWS;
      return answer(h, 0);
    case PSM_REBOOTSYSTEM: s->restart = ID_PSREBOOTSYSTEM; return answer(h, 0);
    case PSM_CANCELTOCLOSE:
      if (HWND c = GetDlgItem(h, IDCANCEL)) EnableWindow(c, FALSE);
      SetDlgItemTextW(h, IDOK, own_text(IDS_PS_CLOSE).c_str());
      return answer(h, 0);
    case PSM_QUERYSIBLINGS:
      for (_PSP* page : s->pages) {
        if (!page->hwnd) continue;
        SetWindowLongPtrW(page->hwnd, DWLP_MSGRESULT, 0);
        if (const LRESULT r = SendMessageW(page->hwnd, PSM_QUERYSIBLINGS, wp, lp)) return answer(h, r);
      }
      return answer(h, 0);
    case PSM_APPLY: return answer(h, apply(s, false));
    case PSM_PRESSBUTTON: press(s, static_cast<int>(wp)); return answer(h, 0);
    case PSM_GETTABCONTROL: return answer(h, reinterpret_cast<LRESULT>(s->tab));
    case PSM_ISDIALOGMESSAGE: {
      auto* msg = reinterpret_cast<MSG*>(lp);
      return answer(h, msg ? IsDialogMessageW(h, msg) : FALSE);
    }
    case PSM_GETCURRENTPAGEHWND: {
      _PSP* page = current(s);
      return answer(h, s->closed || !page ? 0 : reinterpret_cast<LRESULT>(page->hwnd));
    }
    case PSM_GETRESULT: return answer(h, s->closed ? s->result : -1);
    case PSM_ADDPAGE: {
      auto page = reinterpret_cast<HPROPSHEETPAGE>(lp);
      if (!is_page(page) || page->in_sheet || s->pages.size() >= MAXPROPPAGES) return answer(h, FALSE);
      page->in_sheet = true;
      s->pages.push_back(page);
      add_tab(s, s->pages.size() - 1);
      if (s->cur < 0) activate(s, static_cast<int>(s->pages.size()) - 1);
      return answer(h, TRUE);
    }
    case PSM_REMOVEPAGE: {
      int index = static_cast<int>(wp);
      if (lp) index = index_of(s, reinterpret_cast<HPROPSHEETPAGE>(lp));
      remove_page(s, index);
      return answer(h, 0);
    }
    case PSM_HWNDTOINDEX: return answer(h, index_of(s, reinterpret_cast<HWND>(wp)));
    case PSM_INDEXTOHWND: {
      const size_t i = wp;
      return answer(h, i < s->pages.size() ? reinterpret_cast<LRESULT>(s->pages[i]->hwnd) : 0);
    }
    case PSM_PAGETOINDEX: return answer(h, index_of(s, reinterpret_cast<HPROPSHEETPAGE>(lp)));
    case PSM_INDEXTOPAGE: {
      const size_t i = wp;
      return answer(h, i < s->pages.size() ? reinterpret_cast<LRESULT>(s->pages[i]) : 0);
    }
    case PSM_SETTITLEW: {
      std::u16string t = load_text(s->hdr()->hInstance, reinterpret_cast<LPCWSTR>(lp));
      if (wp & PSH_PROPTITLE) t = properties_title(t);
      SetWindowTextW(h, t.c_str());
      return answer(h, 0);
    }
    case WM_DESTROY: {
      // The pages go first, then each page's callback hears of it.
      for (_PSP* page : s->pages) {
        if (page->hwnd && IsWindow(page->hwnd)) DestroyWindow(page->hwnd);
        page->hwnd = nullptr;
      }
      for (_PSP* page : s->pages) release_page(page);
      s->pages.clear();
      if (s->icons) {
        if (s->tab && IsWindow(s->tab)) SendMessageW(s->tab, TCM_SETIMAGELIST, 0, 0);
        ImageList_Destroy(s->icons);
        s->icons = nullptr;
      }
      RemovePropW(h, kSheetProp);
      if (s->modeless) {
        std::lock_guard<std::mutex> g(pages_lock());
        modeless_sheets().erase(s);
        delete s;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

// The sheet's own template: a captioned popup in the shell's dialog font, whose size layout()
// sets once the pages are known; with the help button on its caption unless PSH_NOCONTEXTHELP.
std::vector<WORD> sheet_template(const std::u16string& caption, bool modeless, bool context_help, bool mirrored) {
  std::vector<WORD> t(9, 0);
  DLGTEMPLATE d{};
  d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK | WS_CLIPCHILDREN |
            (modeless ? WS_VISIBLE : 0) | (context_help ? DS_CONTEXTHELP : 0);
  d.dwExtendedStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT | (mirrored ? WS_EX_LAYOUTRTL : 0);
  d.cdit = 0;
  d.cx = 200;
  d.cy = 150;
  std::memcpy(t.data(), &d, sizeof d);
  t.push_back(0);  // no menu
  t.push_back(0);  // the dialog class
  for (char16_t c : caption) t.push_back(c);
  t.push_back(0);
  t.push_back(8);
  for (char16_t c : std::u16string(u"MS Shell Dlg")) t.push_back(c);
  t.push_back(0);
  return t;
}

}  // namespace

extern "C" {

HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW psp) {
  if (!psp || psp->dwSize < PROPSHEETPAGEW_V1_SIZE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto page = std::make_unique<_PSP>();
  page->record.assign(std::max<size_t>(psp->dwSize, sizeof(PROPSHEETPAGEW)), 0);
  std::memcpy(page->record.data(), psp, psp->dwSize);
  PROPSHEETPAGEW* copy = page->psp();
  if (!(copy->dwFlags & PSP_DLGINDIRECT) && copy->pszTemplate && !is_ordinal(copy->pszTemplate))
    page->template_name = copy->pszTemplate;
  if (copy->dwFlags & PSP_USETITLE) page->title = load_text(copy->hInstance, copy->pszTitle);
  if ((copy->dwFlags & PSP_USEREFPARENT) && copy->pcRefParent) ++*copy->pcRefParent;
  _PSP* p = page.release();
  {
    std::lock_guard<std::mutex> g(pages_lock());
    live_pages().insert(p);
  }
  if ((copy->dwFlags & PSP_USECALLBACK) && copy->pfnCallback) copy->pfnCallback(nullptr, PSPCB_ADDREF, copy);
  return p;
}

BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  if (!is_page(page) || page->in_sheet) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (page->hwnd && IsWindow(page->hwnd)) DestroyWindow(page->hwnd);
  release_page(page);
  return TRUE;
}

INT_PTR WINAPI PropertySheetW(LPCPROPSHEETHEADERW h) {
  if (!h || h->dwSize < PROPSHEETHEADERW_V1_SIZE || h->nPages == 0 || h->nPages > MAXPROPPAGES ||
      (h->dwFlags & PSH_WIZARD) || !h->ppsp) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto s = std::make_unique<Sheet>();
  s->header.assign(std::max<size_t>(h->dwSize, sizeof(PROPSHEETHEADERW)), 0);
  std::memcpy(s->header.data(), h, h->dwSize);
  s->modeless = (h->dwFlags & PSH_MODELESS) != 0;
  // The pages: built from the records (each dwSize long) or handed over as handles.
  bool ok = true;
  if (h->dwFlags & PSH_PROPSHEETPAGE) {
    const auto* at = reinterpret_cast<const unsigned char*>(h->ppsp);
    for (UINT i = 0; i < h->nPages && ok; ++i) {
      const auto* rec = reinterpret_cast<LPCPROPSHEETPAGEW>(at);
      HPROPSHEETPAGE p = CreatePropertySheetPageW(rec);
      if (!p) ok = false;
      else s->pages.push_back(p);
      at += rec->dwSize;
    }
  } else {
    for (UINT i = 0; i < h->nPages && ok; ++i) {
      HPROPSHEETPAGE p = h->phpage[i];
      if (!is_page(p) || p->in_sheet) ok = false;
      else s->pages.push_back(p);
    }
  }
  for (_PSP* p : s->pages) p->in_sheet = true;
  if (!ok) {
    for (_PSP* p : s->pages) release_page(p);
    SetLastError(ERROR_INVALID_PARAMETER);
    return s->modeless ? 0 : -1;
  }
  std::u16string caption = load_text(h->hInstance, h->pszCaption);
  if (h->dwFlags & PSH_PROPTITLE) caption = properties_title(caption);
  // A sheet is mirrored, tabs and buttons with it, when the process's layout is right to left or
  // its first page's template is mirrored (as a right-to-left language's pages are).
  DWORD layout = 0;
  GetProcessDefaultLayout(&layout);
  user32::DialogTemplate first;
  const bool mirrored = (layout & LAYOUT_RTL) || (!s->pages.empty() && page_template(s->pages[0], nullptr, &first) &&
                                                  (first.exstyle & WS_EX_LAYOUTRTL));
  std::vector<WORD> tmpl =
      sheet_template(caption, s->modeless, !(s->hdr()->dwFlags & PSH_NOCONTEXTHELP), mirrored);
  if ((h->dwFlags & PSH_USECALLBACK) && h->pfnCallback)
    h->pfnCallback(nullptr, PSCB_PRECREATE, reinterpret_cast<LPARAM>(tmpl.data()));
  const auto* dt = reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data());
  if (s->modeless) {
    Sheet* raw = s.release();
    {
      std::lock_guard<std::mutex> g(pages_lock());
      modeless_sheets().insert(raw);
    }
    HWND w = CreateDialogIndirectParamW(h->hInstance, dt, h->hwndParent, sheet_proc, reinterpret_cast<LPARAM>(raw));
    if (!w) {  // the sheet never came up (or went during its creation): its pages go with it
      bool mine;
      {
        std::lock_guard<std::mutex> g(pages_lock());
        mine = modeless_sheets().erase(raw) != 0;
      }
      if (mine) {
        for (_PSP* p : raw->pages) release_page(p);
        delete raw;
      }
      return 0;
    }
    return reinterpret_cast<INT_PTR>(w);
  }
  const INT_PTR r = DialogBoxIndirectParamW(h->hInstance, dt, h->hwndParent, sheet_proc, reinterpret_cast<LPARAM>(s.get()));
  if (r == -1) {
    for (_PSP* p : s->pages) release_page(p);
    return -1;
  }
  return r;
}

}  // extern "C"
