// The printing preferences and the device sheet of a printer, and their pictures when the test
// user drives them.
#include "preferences.h"

#include <commctrl.h>
#include <prsht.h>
#include <winspool.h>
#include <winplat/paint.h>
#include <winplat/testuser.h>

#include <bitmappng.h>

#include <cstdio>

namespace printdemo {
namespace {

namespace tu = winplat::testuser;

constexpr int kSheetTab = 0x3020;  // the property sheet's tab control

// Shows each page of the sheet and saves its picture; false when a page cannot be shown or saved.
bool shoot_pages(HWND sheet, const std::string& folder, std::vector<std::string>* shots, std::string* error) {
  HWND tab = GetDlgItem(sheet, kSheetTab);
  const int pages = tab ? TabCtrl_GetItemCount(tab) : 0;
  for (int i = 0; i < pages; ++i) {
    if (!tu::pick(tab, i)) {
      *error = "page " + std::to_string(i + 1) + " cannot be shown";
      return false;
    }
    tu::pump();
    HBITMAP image = winplat::window_image(sheet);
    if (!image) {
      *error = "the sheet cannot be painted";
      return false;
    }
    const std::string path = folder + "/page-" + std::to_string(i + 1) + ".png";
    const bool saved = bitmappng::SaveBitmap(image, path, error);
    DeleteObject(image);
    if (!saved) return false;
    shots->push_back(path);
  }
  return pages > 0;
}

// Runs `open` (which shows a property sheet and returns once it is closed) with the test user
// taking a picture of each page into the folder and closing the sheet with OK; the script's
// first failure goes to standard error. False when the script failed.
template <class Open>
bool with_shots(const std::string& folder, std::vector<std::string>* shots, Open open) {
  std::string error;
  tu::Script script;
  // The sheet's tab control, wherever it is: a dialog that comes first (the device page's
  // progress while it reads the printer) is left to end by itself.
  script.wait_for(tu::Query(WC_TABCONTROLW, {}, kSheetTab), 30000);
  script.then("a picture of each page", [&](HWND tab) { return shoot_pages(GetParent(tab), folder, shots, &error); });
  script.wait_for(tu::Query(u"Button", {}, IDOK));
  script.then("OK", [](HWND ok) { return tu::click(ok); });
  tu::ScriptRun run(script);
  open();
  if (run.errors().empty()) return true;
  std::fprintf(stderr, "printdemo: %s%s%s\n", run.errors().front().c_str(), error.empty() ? "" : ": ", error.c_str());
  return false;
}

}  // namespace

PreferencesResult OpenPreferences(const std::u16string& printer, const std::string& shot_folder) {
  PreferencesResult out;
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printer.c_str()), &h, nullptr)) {
    out.error = GetLastError();
    return out;
  }
  const LONG size = DocumentPropertiesW(nullptr, h, nullptr, nullptr, nullptr, 0);
  if (size <= 0) {
    out.error = GetLastError();
    ClosePrinter(h);
    return out;
  }
  std::vector<BYTE> current(static_cast<size_t>(size)), edited(static_cast<size_t>(size));
  auto* in = reinterpret_cast<DEVMODEW*>(current.data());
  auto* dm = reinterpret_cast<DEVMODEW*>(edited.data());
  if (DocumentPropertiesW(nullptr, h, nullptr, in, nullptr, DM_OUT_BUFFER) != IDOK) {
    out.error = GetLastError();
    ClosePrinter(h);
    return out;
  }
  const DWORD mode = DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER;
  if (shot_folder.empty()) {
    out.answer = DocumentPropertiesW(nullptr, h, nullptr, dm, in, mode);
  } else {
    const bool shot = with_shots(shot_folder, &out.shots,
                                 [&] { out.answer = DocumentPropertiesW(nullptr, h, nullptr, dm, in, mode); });
    if (out.answer >= 0 && !shot) {
      out.answer = -1;
      out.error = ERROR_CANCELLED;
    }
  }
  if (out.answer < 0 && !out.error) out.error = GetLastError();
  if (out.answer == IDOK) out.record = edited;
  ClosePrinter(h);
  return out;
}

bool OpenDeviceSheet(const std::u16string& printer, const std::string& shot_folder, std::vector<std::string>* shots,
                     DWORD* error) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printer.c_str()), &h, nullptr)) {
    *error = GetLastError();
    return false;
  }
  BOOL shown = FALSE;
  const bool shot = with_shots(shot_folder, shots, [&] { shown = PrinterProperties(nullptr, h); });
  *error = shown ? (shot ? 0 : ERROR_CANCELLED) : GetLastError();
  ClosePrinter(h);
  return shown && shot;
}

}  // namespace printdemo
