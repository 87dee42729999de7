// The printing preferences and the device sheet of a printer, and their pictures when the test
// user drives them.
#include "preferences.h"

#include <commctrl.h>
#include <prsht.h>
#include <winspool.h>
#include <winplat/paint.h>
#include <winplat/testuser.h>

#include <bitmappng.h>
#include <xpsdevmode.h>

#include <cstdio>
#include <functional>

namespace printdemo {
namespace {

namespace tu = winplat::testuser;

constexpr int kSheetTab = 0x3020;  // the property sheet's tab control

// Saves a picture of a window as it is painted now; false when it cannot be painted or saved.
bool save_picture(HWND window, const std::string& path, std::vector<std::string>* shots, std::string* error) {
  tu::pump();
  HBITMAP image = winplat::window_image(window);
  if (!image) {
    *error = "the window cannot be painted";
    return false;
  }
  const bool saved = bitmappng::SaveBitmap(image, path, error);
  DeleteObject(image);
  if (saved) shots->push_back(path);
  return saved;
}

// Shows each page of the sheet and saves its picture; false when a page cannot be shown or saved.
bool shoot_pages(HWND sheet, const std::string& folder, std::vector<std::string>* shots, std::string* error) {
  HWND tab = GetDlgItem(sheet, kSheetTab);
  const int pages = tab ? TabCtrl_GetItemCount(tab) : 0;
  for (int i = 0; i < pages; ++i) {
    if (!tu::pick(tab, i)) {
      *error = "page " + std::to_string(i + 1) + " cannot be shown";
      return false;
    }
    if (!save_picture(sheet, folder + "/page-" + std::to_string(i + 1) + ".png", shots, error)) return false;
  }
  return pages > 0;
}

// The driver's Paper page (the sheet's second) opens the custom paper dialog with its button; the
// dialog chooses its unit with two radio buttons.
constexpr int kPaperPage = 1, kCustomSizeButton = 1407, kMillimetres = 1110, kInches = 1111;
// The Layout page is the sheet's third: its pages-per-sheet list, layout mode radios and booklet
// options button; the booklet options dialog's binding list.
constexpr int kLayoutPage = 2, kPagesPerSheet = 1044, kPoster = 1478, kBooklet = 1479, kBookletOptions = 1389,
              kBinding = 1479;

// The shown top-level window that holds a control, or null.
HWND window_with(int control) {
  struct Search {
    int control;
    HWND hit;
  } search{control, nullptr};
  // Without a parent window the enumeration takes the top-level windows, as EnumWindows does.
  EnumChildWindows(
      nullptr,
      [](HWND h, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        if (!IsWindowVisible(h) || !GetDlgItem(h, s->control)) return TRUE;
        s->hit = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.hit;
}

// In the custom paper dialog: a picture in millimetres and one in inches, then Cancel.
bool shoot_custom_paper(const std::string& folder, std::vector<std::string>* shots, std::string* error) {
  HWND dialog = window_with(kMillimetres);
  if (!dialog) {
    *error = "the custom paper dialog is not shown";
    return false;
  }
  const struct {
    int button;
    const char* name;
  } units[] = {{kMillimetres, "custom-paper-mm.png"}, {kInches, "custom-paper-inches.png"}};
  for (const auto& u : units) {
    if (!tu::click(GetDlgItem(dialog, u.button))) {
      *error = "the unit cannot be chosen";
      return false;
    }
    if (!save_picture(dialog, folder + "/" + u.name, shots, error)) return false;
  }
  return tu::click(GetDlgItem(dialog, IDCANCEL));
}

// Runs the script's steps while `show` shows a sheet; its first failure goes to standard error
// (with the failure's detail when there is one). False when the script failed.
template <class Show>
bool run_script(tu::Script& script, const std::string& failure, Show show) {
  tu::ScriptRun run(script);
  show();
  if (run.errors().empty()) return true;
  std::fprintf(stderr, "printdemo: %s%s%s\n", run.errors().front().c_str(), failure.empty() ? "" : ": ",
               failure.c_str());
  return false;
}

// The Watermark page (the sheet's fifth) opens the text editor with its new-text button and, for
// the chosen watermark, its edit button, and the bitmap editor with its new-bitmap button.
constexpr int kWatermarkPage = 4, kWatermarkList = 1145, kNewText = 1185, kNewBitmap = 1186, kEditWatermark = 1182,
              kTextField = 1218, kBrowseButton = 1208;

// In the editor that holds the control: its picture, then Cancel.
bool shoot_editor(int control, const std::string& path, std::vector<std::string>* shots, std::string* error) {
  HWND dialog = window_with(control);
  if (!dialog) {
    *error = "the editor is not shown";
    return false;
  }
  if (!save_picture(dialog, path, shots, error)) return false;
  return tu::click(GetDlgItem(dialog, IDCANCEL));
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
  return run_script(script, error, open);
}

// Opens the printer's printing preferences with the record the printer holds (changed by `prepare`
// when given) and runs `around` with the call that shows them; the record, the answer and the
// error as OpenPreferences gives them.
template <class Around>
PreferencesResult with_preferences(const std::u16string& printer, Around around,
                                   const std::function<void(XPSDEVMODE*)>& prepare = {}) {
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
  if (prepare && current.size() >= sizeof(XPSDEVMODE)) prepare(reinterpret_cast<XPSDEVMODE*>(current.data()));
  const DWORD mode = DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER;
  const bool done = around([&] { out.answer = DocumentPropertiesW(nullptr, h, nullptr, dm, in, mode); }, &out.shots);
  if (out.answer >= 0 && !done) {
    out.answer = -1;
    out.error = ERROR_CANCELLED;
  }
  if (out.answer < 0 && !out.error) out.error = GetLastError();
  if (out.answer == IDOK) out.record = edited;
  ClosePrinter(h);
  return out;
}

// The driver's Colour page (the sheet's fourth): its density slider, grayscale box and the buttons
// that open the colour balance and colour sample dialogs; the balance dialog's cyan slider and the
// sample dialog's button that prints the sample page.
constexpr int kColourPage = 3, kDensitySlider = 1358, kGrayscale = 1463, kBalanceButton = 1388,
              kSampleButton = 1389, kCyanSlider = 1496, kPrintSampleButton = 1571;

// The top-level window of a control.
HWND top_of(HWND h) {
  while (h && (GetWindowLongW(h, GWL_STYLE) & WS_CHILD) && GetParent(h)) h = GetParent(h);
  return h;
}

// Steps that pick a page of the sheet by its tab, once the sheet is there.
void to_page(tu::Script& script, const char* name, int page) {
  script.wait_for(tu::Query(WC_TABCONTROLW, {}, kSheetTab), 30000);
  script.then(name, [page](HWND tab) { return tu::pick(tab, page); });
}

// The last step: the sheet's Cancel.
void cancel_sheet(tu::Script& script) {
  script.wait_for(tu::Query(u"Button", {}, IDCANCEL));
  script.then("Cancel", [](HWND cancel) { return tu::click(cancel); });
}

// What a shooting run gives its caller: the pictures, the error when the sheet failed, and
// whether the sheet ended with Cancel as the script closes it.
bool cancelled(const PreferencesResult& r, std::vector<std::string>* shots, DWORD* error) {
  shots->insert(shots->end(), r.shots.begin(), r.shots.end());
  *error = r.answer < 0 ? r.error : 0;
  return r.answer == IDCANCEL;
}

// Steps that show the Colour page; the page is the density slider's parent.
void to_colour_page(tu::Script& script) {
  to_page(script, "the Colour page", kColourPage);
  script.wait_for(tu::Query(TRACKBAR_CLASSW, {}, kDensitySlider));
}

// A step that saves a picture of the current window's top-level window when there is a folder.
void picture(tu::Script& script, const std::string& folder, const char* name, std::vector<std::string>* shots,
             std::string* failure) {
  if (folder.empty()) return;
  script.then(std::string("a picture of ") + name,
              [=](HWND current) { return save_picture(top_of(current), folder + "/" + name, shots, failure); });
}

// A step in a dialog that the page opened: the shown window holding `control`, pictured when there
// is a folder, `inside` done in it, then closed with Cancel.
void in_dialog(tu::Script& script, int control, const std::string& folder, const char* name,
               std::vector<std::string>* shots, std::string* failure, std::function<bool(HWND)> inside = {}) {
  script.then(name, [=](HWND) {
    HWND dialog = window_with(control);
    if (!dialog) return *failure = std::string(name) + " is not shown", false;
    if (!folder.empty() && !save_picture(dialog, folder + "/" + name, shots, failure)) return false;
    if (inside && !inside(dialog)) return false;
    return tu::click(GetDlgItem(dialog, IDCANCEL));
  });
}

}  // namespace

bool PrintColourSamplePage(const std::u16string& printer, const std::string& shot_folder,
                           std::vector<std::string>* shots, DWORD* error) {
  std::string failure;
  const size_t boxes = tu::message_boxes().size();
  bool pressed = false;
  const PreferencesResult r = with_preferences(printer, [&](auto show, std::vector<std::string>* taken) {
    tu::Script script;
    to_colour_page(script);
    picture(script, shot_folder, "colour-page.png", taken, &failure);
    script.then("the colour balance dialog",
                [](HWND slider) { return tu::click(GetDlgItem(GetParent(slider), kBalanceButton)); });
    in_dialog(script, kCyanSlider, shot_folder, "colour-balance.png", taken, &failure);
    script.wait_for(tu::Query(TRACKBAR_CLASSW, {}, kDensitySlider));
    script.then("the colour sample dialog",
                [](HWND slider) { return tu::click(GetDlgItem(GetParent(slider), kSampleButton)); });
    in_dialog(script, kPrintSampleButton, shot_folder, "colour-sample.png", taken, &failure, [&pressed](HWND dialog) {
      // The sample page prints while the button is handled; a box says when it could not.
      return pressed = tu::click(GetDlgItem(dialog, kPrintSampleButton));
    });
    script.wait_for(tu::Query(TRACKBAR_CLASSW, {}, kDensitySlider));
    script.then("grayscale", [](HWND slider) { return tu::click(GetDlgItem(GetParent(slider), kGrayscale)); });
    picture(script, shot_folder, "colour-page-grayscale.png", taken, &failure);
    script.wait_for(tu::Query(u"Button", {}, IDCANCEL));
    script.then("Cancel", [](HWND cancel) { return tu::click(cancel); });
    return run_script(script, failure, show);
  });
  bool ok = r.answer == IDCANCEL && pressed;
  *shots = r.shots;
  *error = r.answer < 0 ? r.error : 0;
  if (ok && tu::message_boxes().size() != boxes) {
    std::fprintf(stderr, "printdemo: the sample page could not be printed (the dialog said so in a box)\n");
    ok = false;
  }
  if (!ok || shot_folder.empty()) return ok;
  const PreferencesResult locked = with_preferences(
      printer,
      [&](auto show, std::vector<std::string>* taken) {
        tu::Script script;
        to_colour_page(script);
        picture(script, shot_folder, "colour-page-locked.png", taken, &failure);
        cancel_sheet(script);
        return run_script(script, failure, show);
      },
      [](XPSDEVMODE* record) { record->oem.ColourLockFlag = 1; });
  return cancelled(locked, shots, error);
}

bool ShootCustomPaperDialog(const std::u16string& printer, const std::string& shot_folder,
                            std::vector<std::string>* shots, DWORD* error) {
  const PreferencesResult r = with_preferences(printer, [&](auto show, std::vector<std::string>* taken) {
    std::string failure;
    tu::Script script;
    to_page(script, "the Paper page", kPaperPage);
    script.wait_for(tu::Query(u"Button", {}, kCustomSizeButton));
    script.then("the custom paper dialog", [](HWND button) { return tu::click(button); });
    script.then("a picture in each unit", [&](HWND) { return shoot_custom_paper(shot_folder, taken, &failure); });
    cancel_sheet(script);
    return run_script(script, failure, show);
  });
  return cancelled(r, shots, error);
}

bool ShootWatermarkEditors(const std::u16string& printer, const std::string& shot_folder,
                           std::vector<std::string>* shots, DWORD* error) {
  const PreferencesResult r = with_preferences(printer, [&](auto show, std::vector<std::string>* taken) {
    std::string failure;
    tu::Script script;
    to_page(script, "the Watermark page", kWatermarkPage);
    script.wait_for(tu::Query(u"ListBox", {}, kWatermarkList));
    const struct {
      int button, control;
      const char* name;
    } editors[] = {{kNewText, kTextField, "watermark-text-new.png"},
                   {kEditWatermark, kTextField, "watermark-text-view.png"},
                   {kNewBitmap, kBrowseButton, "watermark-bitmap-new.png"}};
    for (const auto& e : editors) {
      script.wait_for(tu::Query(u"ListBox", {}, kWatermarkList));
      // The edit button views the first built-in watermark.
      if (e.button == kEditWatermark) script.then("Confidential", [](HWND list) { return tu::pick(list, 1); });
      script.then(std::string("open ") + e.name, [&e](HWND list) { return tu::click(GetDlgItem(GetParent(list), e.button)); });
      script.then(std::string("picture ") + e.name, [&, name = std::string(e.name), control = e.control](HWND) {
        return shoot_editor(control, shot_folder + "/" + name, taken, &failure);
      });
    }
    cancel_sheet(script);
    return run_script(script, failure, show);
  });
  return cancelled(r, shots, error);
}

bool ShootLayoutPage(const std::u16string& printer, const std::string& shot_folder, std::vector<std::string>* shots,
                     DWORD* error) {
  const PreferencesResult r = with_preferences(printer, [&](auto show, std::vector<std::string>* taken) {
    std::string failure;
    HWND sheet = nullptr;
    tu::Script script;
    script.wait_for(tu::Query(WC_TABCONTROLW, {}, kSheetTab), 30000);
    script.then("the Layout page", [&sheet](HWND tab) {
      sheet = GetParent(tab);
      return tu::pick(tab, kLayoutPage);
    });
    script.wait_for(tu::Query(u"ComboBox", {}, kPagesPerSheet));
    auto shoot = [&](const char* name) {
      script.then(name, [&, name](HWND) { return save_picture(sheet, shot_folder + "/" + name, taken, &failure); });
    };
    shoot("layout-normal.png");
    script.pick(kPagesPerSheet, 2);
    shoot("layout-4up.png");
    script.pick(kPagesPerSheet, 0);
    script.click(kPoster);
    shoot("layout-poster.png");
    script.click(kBooklet);
    shoot("layout-booklet.png");
    script.click(kBookletOptions);
    script.then("the booklet options", [&](HWND) {
      HWND dialog = nullptr;
      for (int i = 0; i < 100 && !dialog; ++i) {
        tu::pump();
        HWND found = window_with(kBinding);
        if (found && found != sheet) dialog = found;
      }
      if (!dialog) {
        failure = "the booklet options dialog is not shown";
        return false;
      }
      return save_picture(dialog, shot_folder + "/booklet-options.png", taken, &failure) &&
             tu::click(GetDlgItem(dialog, IDCANCEL));
    });
    script.then("Cancel", [&sheet](HWND) { return tu::click(GetDlgItem(sheet, IDCANCEL)); });
    return run_script(script, failure, show);
  });
  return cancelled(r, shots, error);
}

PreferencesResult OpenPreferences(const std::u16string& printer, const std::string& shot_folder) {
  return with_preferences(printer, [&](auto show, std::vector<std::string>* shots) {
    if (shot_folder.empty()) return show(), true;
    return with_shots(shot_folder, shots, show);
  });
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
