// The two property-sheet entry points of the driver's user interface: printing preferences (the
// document sheet) and the printer's device sheet, as the common property sheet calls them.
#pragma once

#include <windows.h>
#include <compstui.h>

// Size of the record the document sheet hands back.
#define DOCUMENT_RECORD_SIZE 5608
// The sheet's icon in the language library.
#define SHEET_ICON_ID 64082

LONG DocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);
LONG DevicePropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam);

// The callback of the first page of either sheet.
UINT CALLBACK SheetPageCallback(HWND hwnd, UINT uMsg, struct _PROPSHEETPAGEW* ppsp);
