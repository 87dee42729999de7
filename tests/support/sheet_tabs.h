// The tab texts of a property sheet, as a person reads them on its tab control.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <string>
#include <vector>

// The text of tab `index` of the sheet's tab control; empty when there is no such tab.
inline std::u16string SheetTabText(HWND sheet, int index) {
  WCHAR text[128] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = 128;
  HWND tab = PropSheet_GetTabControl(sheet);
  return tab && TabCtrl_GetItem(tab, index, &item) ? std::u16string(text) : std::u16string();
}

// Every tab's text, in order.
inline std::vector<std::u16string> SheetTabTexts(HWND sheet) {
  std::vector<std::u16string> tabs;
  HWND tab = PropSheet_GetTabControl(sheet);
  for (int i = 0; tab && i < TabCtrl_GetItemCount(tab); ++i) tabs.push_back(SheetTabText(sheet, i));
  return tabs;
}
