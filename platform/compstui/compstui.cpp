// The common property sheet UI: a tree of groups (each a PFNPROPSHEETUI function with its own
// PROPSHEETUI_INFO) and pages, shown as one property sheet. Handles given to callers are the
// tree's nodes, checked against the live ones before use.
#include <windows.h>
#include <compstui.h>
#include <prsht.h>

#include "compstui_res.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// A title of compstui's own texts in the user's language, the caller's title put in for its
// %s.
std::u16string own_title(UINT id, const std::u16string& title) {
  const WCHAR* p = nullptr;
  const int n = LoadStringW(GetModuleHandleW(u"compstui.dll"), id, reinterpret_cast<LPWSTR>(&p), 0);
  std::u16string t = n > 0 && p ? std::u16string(p, static_cast<size_t>(n)) : std::u16string();
  const size_t at = t.find(u"%s");
  return at == std::u16string::npos ? title : t.replace(at, 2, title);
}

struct Host;

struct Node {
  Host* host = nullptr;
  Node* parent = nullptr;
  std::vector<Node*> children;  // in the order they were added
  bool group = false;
  // A group:
  PFNPROPSHEETUI pfn = nullptr;
  LPARAM lparam = 0;
  PROPSHEETUI_INFO info{};
  bool initialised = false;
  // A page:
  HPROPSHEETPAGE page = nullptr;
  bool in_sheet = false;  // the sheet holds the page and destroys it
};

struct Host {
  std::unique_ptr<Node> root;
  std::vector<std::unique_ptr<Node>> nodes;  // every node but the root
  HWND sheet = nullptr;                      // while the sheet is up
  Node* start = nullptr;
};

std::mutex& lock() {
  static auto* m = new std::mutex;
  return *m;
}
std::set<Node*>& live() {
  static auto* s = new std::set<Node*>;
  return *s;
}
Node* node_of(HANDLE h) {
  std::lock_guard<std::mutex> g(lock());
  auto* n = static_cast<Node*>(h);
  return live().count(n) ? n : nullptr;
}
HANDLE handle_of(Node* n) { return static_cast<HANDLE>(n); }

thread_local Host* t_showing = nullptr;  // the host whose sheet PropertySheetW is creating

LONG_PTR CALLBACK com_prop_sheet(HANDLE hComPropSheet, UINT Function, LPARAM lParam1, LPARAM lParam2);

LONG call(Node* g, WORD reason, LPARAM lparam) {
  g->info.Reason = reason;
  return g->pfn(&g->info, lparam);
}

Node* add_node(Node* parent, bool group) {
  auto n = std::make_unique<Node>();
  n->host = parent->host;
  n->parent = parent;
  n->group = group;
  Node* raw = n.get();
  parent->host->nodes.push_back(std::move(n));
  parent->children.push_back(raw);
  std::lock_guard<std::mutex> g(lock());
  live().insert(raw);
  return raw;
}

void collect_pages(Node* n, std::vector<Node*>* out) {
  for (Node* c : n->children) {
    if (c->group) collect_pages(c, out);
    else out->push_back(c);
  }
}

// Forgets a node and everything under it: groups hear DESTROY (children first), pages leave
// the sheet or are destroyed. The number of pages removed.
LONG_PTR remove_node(Node* n, bool ok) {
  LONG_PTR pages = 0;
  while (!n->children.empty()) pages += remove_node(n->children.back(), ok);
  if (n->group) {
    if (n->initialised) call(n, PROPSHEETUI_REASON_DESTROY, ok ? TRUE : FALSE);
  } else if (n->page) {
    if (!n->in_sheet) DestroyPropertySheetPage(n->page);
    else if (n->host->sheet) SendMessageW(n->host->sheet, PSM_REMOVEPAGE, 0, reinterpret_cast<LPARAM>(n->page));
    n->page = nullptr;
    ++pages;
  }
  {
    std::lock_guard<std::mutex> g(lock());
    live().erase(n);
  }
  if (Node* p = n->parent) p->children.erase(std::remove(p->children.begin(), p->children.end(), n), p->children.end());
  if (n->host->start == n) n->host->start = nullptr;
  n->parent = nullptr;
  return pages;
}

Node* add_page(Node* parent, HPROPSHEETPAGE page) {
  if (!page) return nullptr;
  Node* n = add_node(parent, false);
  n->page = page;
  if (parent->host->sheet) {
    if (!SendMessageW(parent->host->sheet, PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(page))) {
      remove_node(n, false);
      return nullptr;
    }
    n->in_sheet = true;
  }
  return n;
}

// A group's function and the record it is called with, before its INIT.
void set_group_function(Node* n, PFNPROPSHEETUI pfn, LPARAM lparam) {
  n->pfn = pfn;
  n->lparam = lparam;
  n->info.cbSize = sizeof(PROPSHEETUI_INFO);
  n->info.Version = PROPSHEETUI_INFO_VERSION;
  n->info.Flags = PSUIINFO_UNICODE;
  n->info.hComPropSheet = handle_of(n);
  n->info.pfnComPropSheet = com_prop_sheet;
  n->info.lParamInit = lparam;
  n->info.Result = CPSUI_CANCEL;
}

Node* add_group(Node* parent, PFNPROPSHEETUI pfn, LPARAM lparam) {
  if (!pfn) return nullptr;
  Node* n = add_node(parent, true);
  set_group_function(n, pfn, lparam);
  if (call(n, PROPSHEETUI_REASON_INIT, lparam) <= 0) {
    remove_node(n, false);  // what it added goes with it; it hears no DESTROY for a failed INIT
    return nullptr;
  }
  n->initialised = true;
  return n;
}

bool is_under(Node* n, Node* ancestor) {
  for (Node* p = n; p; p = p->parent)
    if (p == ancestor) return true;
  return false;
}

LONG_PTR CALLBACK com_prop_sheet(HANDLE hComPropSheet, UINT Function, LPARAM lParam1, LPARAM lParam2) {
  Node* g = node_of(hComPropSheet);
  if (!g || !g->group) return Function == CPSFUNC_SET_RESULT ? -1 : 0;
  switch (Function) {
    case CPSFUNC_ADD_HPROPSHEETPAGE:
      return reinterpret_cast<LONG_PTR>(handle_of(add_page(g, reinterpret_cast<HPROPSHEETPAGE>(lParam1))));
    case CPSFUNC_ADD_PROPSHEETPAGEW: {
      HPROPSHEETPAGE page = CreatePropertySheetPageW(reinterpret_cast<LPCPROPSHEETPAGEW>(lParam1));
      return reinterpret_cast<LONG_PTR>(handle_of(add_page(g, page)));
    }
    case CPSFUNC_ADD_PFNPROPSHEETUIW:
      return reinterpret_cast<LONG_PTR>(handle_of(add_group(g, reinterpret_cast<PFNPROPSHEETUI>(lParam1), lParam2)));
    case CPSFUNC_DELETE_HCOMPROPSHEET: {
      Node* n = node_of(reinterpret_cast<HANDLE>(lParam1));
      if (!n || n == g || !is_under(n, g)) return 0;
      return remove_node(n, false);
    }
    case CPSFUNC_SET_HSTARTPAGE: {
      Node* n = node_of(reinterpret_cast<HANDLE>(lParam1));
      if (!n || !is_under(n, g)) return 0;
      if (n->group) {  // a group names its page by index
        std::vector<Node*> pages;
        collect_pages(n, &pages);
        if (lParam2 < 0 || static_cast<size_t>(lParam2) >= pages.size()) return 0;
        n = pages[static_cast<size_t>(lParam2)];
      }
      g->host->start = n;
      if (g->host->sheet) SendMessageW(g->host->sheet, PSM_SETCURSEL, 0, reinterpret_cast<LPARAM>(n->page));
      return 1;
    }
    case CPSFUNC_GET_PAGECOUNT: {
      std::vector<Node*> pages;
      collect_pages(g, &pages);
      return static_cast<LONG_PTR>(pages.size());
    }
    case CPSFUNC_GET_HPSUIPAGES: {
      std::vector<Node*> pages;
      collect_pages(g, &pages);
      auto* out = reinterpret_cast<HANDLE*>(lParam1);
      if (!out || lParam2 <= 0) return 0;
      const size_t n = std::min(pages.size(), static_cast<size_t>(lParam2));
      for (size_t i = 0; i < n; ++i) out[i] = handle_of(pages[i]);
      return static_cast<LONG_PTR>(n);
    }
    case CPSFUNC_SET_RESULT: {
      Node* from = lParam1 ? node_of(reinterpret_cast<HANDLE>(lParam1)) : g;
      if (!from || from->host != g->host) return -1;
      // Every group from the page's own up to the top hears the result.
      SETRESULT_INFO sri{};
      sri.cbSize = sizeof sri;
      sri.hSetResult = handle_of(from);
      sri.Result = lParam2;
      LONG_PTR called = 0;
      for (Node* p = from->group ? from : from->parent; p; p = p->parent) {
        if (!p->group || !p->initialised) continue;
        call(p, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&sri));
        ++called;
      }
      return called;
    }
    default: return 0;  // requests of compstui's own option pages, which this host does not build
  }
}

int CALLBACK sheet_callback(HWND hwnd, UINT msg, LPARAM) {
  if (msg == PSCB_INITIALIZED && t_showing) t_showing->sheet = hwnd;
  return 0;
}

void destroy_host(Host* host, bool ok) {
  remove_node(host->root.get(), ok);
}

}  // namespace

extern "C" LONG WINAPI CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam,
                                              LPDWORD pResult) {
  if (!pfnPropSheetUI) return ERR_CPSUI_INVALID_PDATA;
  Host host;
  host.root = std::make_unique<Node>();
  Node* root = host.root.get();
  root->host = &host;
  root->group = true;
  set_group_function(root, pfnPropSheetUI, lParam);
  {
    std::lock_guard<std::mutex> g(lock());
    live().insert(root);
  }
  if (call(root, PROPSHEETUI_REASON_INIT, lParam) <= 0) {
    remove_node(root, false);
    if (pResult) *pResult = static_cast<DWORD>(root->info.Result);
    return ERR_CPSUI_GETLASTERROR;
  }
  root->initialised = true;

  PROPSHEETUI_INFO_HEADER hdr{};
  hdr.cbSize = sizeof hdr;
  hdr.Flags = PSUIHDRF_PROPTITLE;
  hdr.hWndParent = hWndOwner;
  if (call(root, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&hdr)) <= 0) {
    destroy_host(&host, false);
    if (pResult) *pResult = static_cast<DWORD>(root->info.Result);
    return ERR_CPSUI_GETLASTERROR;
  }
  std::vector<Node*> pages;
  collect_pages(root, &pages);
  if (pages.empty() || pages.size() > MAXPROPPAGES) {
    destroy_host(&host, false);
    if (pResult) *pResult = static_cast<DWORD>(root->info.Result);
    return pages.empty() ? ERR_CPSUI_NO_PROPSHEETPAGE : ERR_CPSUI_TOO_MANY_PROPSHEETPAGES;
  }

  // The title: the caller's, with " Default" and " Properties" as its flags ask.
  std::u16string title;
  if (hdr.pTitle) {
    if ((reinterpret_cast<uintptr_t>(hdr.pTitle) >> 16) == 0) {
      const WCHAR* p = nullptr;
      const int n = LoadStringW(hdr.hInst, static_cast<UINT>(reinterpret_cast<uintptr_t>(hdr.pTitle)),
                                reinterpret_cast<LPWSTR>(&p), 0);
      if (n > 0 && p) title.assign(p, static_cast<size_t>(n));
    } else {
      title = hdr.pTitle;
    }
  }
  if (!(hdr.Flags & PSUIHDRF_EXACT_PTITLE)) {
    if (hdr.Flags & PSUIHDRF_DEFTITLE) title = own_title(IDS_CPSUI_DEFAULT_TITLE, title);
    if (hdr.Flags & PSUIHDRF_PROPTITLE) title = own_title(IDS_CPSUI_PROPERTIES_TITLE, title);
  }

  std::vector<HPROPSHEETPAGE> handles;
  UINT start = 0;
  for (Node* n : pages) {
    if (n == host.start) start = static_cast<UINT>(handles.size());
    handles.push_back(n->page);
  }
  PROPSHEETHEADERW psh{};
  psh.dwSize = sizeof psh;
  psh.dwFlags = PSH_USECALLBACK | ((hdr.Flags & PSUIHDRF_NOAPPLYNOW) ? PSH_NOAPPLYNOW : 0);
  psh.hwndParent = hdr.hWndParent ? hdr.hWndParent : hWndOwner;
  psh.hInstance = hdr.hInst;
  psh.pszCaption = title.c_str();
  psh.nPages = static_cast<UINT>(handles.size());
  psh.nStartPage = start;
  psh.phpage = handles.data();
  psh.pfnCallback = sheet_callback;
  // The sheet owns the pages from here.
  for (Node* n : pages) n->in_sheet = true;
  Host* outer = t_showing;
  t_showing = &host;
  const INT_PTR r = PropertySheetW(&psh);
  t_showing = outer;
  host.sheet = nullptr;
  if (r < 0)  // a sheet that never came up released its pages already
    for (Node* n : pages) n->page = nullptr;

  const bool applied = r >= 1;
  destroy_host(&host, applied);
  if (pResult) *pResult = static_cast<DWORD>(root->info.Result);
  if (r < 0) return ERR_CPSUI_GETLASTERROR;
  if (r == ID_PSREBOOTSYSTEM) return CPSUI_REBOOTSYSTEM;
  if (r == ID_PSRESTARTWINDOWS) return CPSUI_RESTARTWINDOWS;
  return CPSUI_OK;
}
