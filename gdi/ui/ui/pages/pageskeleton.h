// The dialog procedure every printing preferences page shares. A page describes itself with a
// PageSkeleton (its controller, help, and the handlers of what it does its own way); the skeleton
// keeps the sheet's context in DWLP_USER, answers the sheet's notifications and routes the
// messages to the handlers while the page's controller is attached to it.
//
// A page whose settings could not be prepared has no attached controller and stays inert: it still
// applies the settings when the sheet asks, shows help, and hears WM_SHOWWINDOW and WM_MEASUREITEM.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include "documentpages.h"
#include "pagehelpers.h"
#include "uicontext.h"

template <class C>
struct PageSkeleton {
  C* (*controller)() = nullptr;  // the calling thread's controller of the page
  int helpTopic = 0;             // the topic PSN_HELP opens
  const HelpEntry* help = nullptr;
  size_t helpCount = 0;
  // Owner-drawn lists whose item height is measured (WM_MEASUREITEM); 0 for none.
  int measured[2] = {0, 0};

  // WM_INITDIALOG, the context already kept (it may be NULL or without settings).
  void (*init)(HWND page, UiContext* ctx) = nullptr;
  // WM_SHOWWINDOW with a context; c is NULL while no controller is attached.
  void (*show)(C* c, HWND page, UiContext* ctx) = nullptr;
  // PSN_SETACTIVE.
  void (*setActive)(C* c, HWND page, UiContext* ctx) = nullptr;
  // PSN_KILLACTIVE: true keeps the user on the page.
  bool (*refuseLeave)(C* c, UiContext* ctx) = nullptr;
  void (*tooltip)(C* c, UiContext* ctx, NMTTDISPINFOW* info) = nullptr;
  // Notifications the skeleton does not answer itself.
  INT_PTR (*notify)(C* c, HWND page, UiContext* ctx, NMHDR* nm) = nullptr;
  void (*command)(C* c, UiContext* ctx, int id, int code) = nullptr;
  void (*drawItem)(C* c, UiContext* ctx, const DRAWITEMSTRUCT* di) = nullptr;
  void (*scroll)(C* c, UiContext* ctx, HWND bar, int code, int position) = nullptr;
  // WM_MOUSEMOVE: the page's tool tips asked again for their texts.
  void (*refreshTips)(C* c, HWND page) = nullptr;
};

template <class C>
INT_PTR PageSkeletonNotify(const PageSkeleton<C>& p, C* c, HWND hDlg, UiContext* ctx, NMHDR* nm) {
  switch (nm->code) {
    case PSN_SETACTIVE:
      if (p.setActive) p.setActive(c, hDlg, ctx);
      return 0;
    case PSN_KILLACTIVE: {
      if (!p.refuseLeave) return 0;
      const bool refuse = p.refuseLeave(c, ctx);
      SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, refuse ? TRUE : FALSE);
      return refuse ? TRUE : FALSE;
    }
    case PSN_APPLY: return ApplyDocumentSettings(hDlg, ctx);
    case PSN_RESET: ctx->applyOnRelease = 0; return 0;
    case PSN_HELP: return ShowContextHelp(hDlg, static_cast<DWORD>(p.helpTopic), ctx->driverName);
    case TTN_GETDISPINFOW:
      if (p.tooltip) p.tooltip(c, ctx, reinterpret_cast<NMTTDISPINFOW*>(nm));
      return 0;
    default: return p.notify ? p.notify(c, hDlg, ctx, nm) : 0;
  }
}

template <class C>
INT_PTR RunPageSkeleton(const PageSkeleton<C>& p, HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    SetWindowLongPtrW(hDlg, DWLP_USER, page ? page->lParam : 0);
    p.init(hDlg, PageContext(hDlg));
    return TRUE;
  }
  UiContext* ctx = PageContext(hDlg);
  C* c = ctx ? p.controller() : nullptr;
  const bool attached = c && c->page == hDlg && ctx->publicSettings && ctx->privateSettings;
  switch (msg) {
    case WM_SHOWWINDOW:
      if (ctx && p.show) p.show(attached ? c : nullptr, hDlg, ctx);
      return 0;
    case WM_DRAWITEM: {
      const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (attached && di && p.drawItem) p.drawItem(c, ctx, di);
      return 0;
    }
    case WM_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (!mi) return 0;
      for (int id : p.measured)
        if (id && mi->CtlID == static_cast<UINT>(id)) MeasureItemHeight(hDlg, mi);
      return 0;
    }
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lParam);
      if (!nm || !ctx) return 0;
      if (!attached) return nm->code == static_cast<UINT>(PSN_APPLY) ? ApplyDocumentSettings(hDlg, ctx) : 0;
      return PageSkeletonNotify(p, c, hDlg, ctx, nm);
    }
    case WM_HELP:
      ShowControlHelp(hDlg, reinterpret_cast<const HELPINFO*>(lParam), p.help, p.helpCount, ctx);
      return 0;
    case WM_COMMAND:
      if (attached && p.command) p.command(c, ctx, LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_HSCROLL:
      if (attached && p.scroll)
        p.scroll(c, ctx, reinterpret_cast<HWND>(lParam), LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)));
      return 0;
    case WM_MOUSEMOVE:
      if (attached && p.refreshTips) p.refreshTips(c, hDlg);
      return 0;
    default: return 0;
  }
}
