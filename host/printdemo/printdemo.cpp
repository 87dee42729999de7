// printdemo: the printing application of the demo. It prints the project's sample documents on a
// printer of the machine root named by WINPLAT_ROOT, through GDI and the printer's driver, as any
// Windows application would:
//
//   printdemo [--printer <name>] [--status-shots <folder>]
//   printdemo preferences [--printer <name>] [--language <id>] [--shots <folder>]
//   printdemo devicesheet [--printer <name>] [--language <id>] --shots <folder>
//   printdemo custompaper [--printer <name>] [--language <id>] --shots <folder>
//   printdemo colour [--printer <name>] [--language <id>] [--shots <folder>]
//   printdemo watermarks [--printer <name>] [--language <id>] --shots <folder>
//   printdemo layout [--printer <name>] [--language <id>] --shots <folder>
//   printdemo status [--printer <name>] [--language <id>] --shots <folder>
//
// Thirteen documents are printed: the sample vector page in colour, the same page in monochrome,
// four numbered copies of it four to a sheet, the sample text page in portrait and in landscape,
// and documents of numbered vector pages whose page order the settings change: an 8-page booklet
// with a cover, 3 pages in 2 collated copies, 5 pages two-sided, and the same 5 pages two-sided in
// reverse order; then the sample image page in portrait and in landscape; then three text pages
// under a framed 45-degree text watermark stamped with the date, with the QR source-trace mark,
// and a vector page under a tiled bitmap watermark (a picture the demo writes to
// C:\Windows\Temp\printdemo-watermark.bmp). Each document becomes
// one job of the printer; the simulated printer behind its port keeps the job streams. The first
// document starts the status monitor; at the end the demo prints the printer's section of the
// monitor's status file and ends the monitor (WM_SM_EXIT). With --status-shots the paper runs out
// as the last document's page comes out (the simulated printer's switch): the monitor raises its
// status pop-up, and the demo saves its picture as <folder>/popup.png, or says that it did not
// come within its time. Exit
// status 0 when every document printed, 1 when one failed, 2 for a usage error.
//
// "preferences" opens the printer's printing preferences (DocumentPropertiesW with DM_IN_PROMPT,
// which shows the driver's pages) and prints the main fields of the record they give back. With
// --shots the test user drives the sheet instead of a person: it shows each page, saves a picture
// of each as <folder>/page-<n>.png and closes the sheet with OK. Exit status 0 for OK, 1 when the
// sheet could not be shown or was cancelled, 2 for a usage error.
//
// "devicesheet" has the test user open the printer's device sheet (PrinterProperties), save a
// picture of each of its pages as <folder>/page-<n>.png and close it with OK; exit status 0 when
// every page was saved. "custompaper" has the test user open the printing preferences' custom
// paper dialog from the Paper page, save a picture of it in millimetres and in inches as
// <folder>/custom-paper-mm.png and <folder>/custom-paper-inches.png and cancel; exit status 0 when
// both were saved. "colour" has the test user print the colour sample page from the Colour page's
// colour sample dialog, as a person would, and with --shots save pictures of the Colour page (as it
// opens, locked by grayscale, locked by the administrator's colour lock) and of its colour balance
// and colour sample dialogs in the folder, then end the status monitor the page started; exit
// status 0 when the page printed and every picture was saved. "layout" has the test user save
// pictures of the Layout page in normal, 4-up, poster and booklet layout as
// <folder>/layout-<mode>.png and of the booklet options dialog as <folder>/booklet-options.png,
// and cancel; exit status 0 when all were saved.
// "status" prints nothing: the printer runs out of paper where it stands, the status monitor is
// started as the printer's driver starts it, and the pictures of the status pop-up it raises (or
// opens for the printer of its list) and of its About and device information boxes are saved as
// <folder>/popup.png, about.png and device-information.png; then the monitor is ended and the
// printer's state is put back as it was. Exit status 0 when every picture was saved.
// --language sets the user's interface language first (a language identifier such
// as 0x040C), as the user would in the machine's settings.
#include <windows.h>
#include <winspool.h>
#include <winplat/root.h>

#include <bitmappng.h>
#include <xpsdevmode.h>

#include <privateprofile.h>
#include <shellapi.h>
#include <shlobj.h>
#include <simprinter.h>
#include <statuskeys.h>
#include <winplat/gdi.h>
#include <winplat/paint.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imagepage.h"
#include "preferences.h"
#include "samplepage.h"
#include "textpage.h"

namespace {

struct Document {
  const char16_t* name;
  short color;       // DMCOLOR_*
  WORD pagesPerSheet;
  int pages;
  bool text = false;             // the text page instead of the vector page
  short orientation = DMORIENT_PORTRAIT;
  short copies = 1;
  bool collate = false;
  short duplex = DMDUP_SIMPLEX;
  bool booklet = false;          // a booklet with a cover printed on all four sides
  bool reverse = false;          // pages in reverse order
  bool image = false;            // the image page instead of the vector page
  int marks = 0;                 // 1 a framed text watermark and the QR mark, 2 a tiled bitmap watermark
};

constexpr const char16_t* kWatermarkBitmap = u"C:\\Windows\\Temp\\printdemo-watermark.bmp";

// A small picture for the bitmap watermark: a light diagonal grid on white, 96 x 64 pixels at 96 dpi.
bool WriteWatermarkBitmap() {
  bitmappng::Pixels grid{96, 64, std::vector<uint32_t>(96 * 64, 0xFFFFFF)};
  for (int y = 0; y < grid.height; ++y)
    for (int x = 0; x < grid.width; ++x)
      if ((x + y) % 16 < 2 || (x - y + 64) % 16 < 2) grid.px[static_cast<size_t>(y) * grid.width + x] = 0xA0A0A0;
  const std::vector<uint8_t> b = bitmappng::EncodeBmp(grid);
  HANDLE f = CreateFileW(kWatermarkBitmap, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  const bool ok = WriteFile(f, b.data(), static_cast<DWORD>(b.size()), &done, nullptr) && done == b.size();
  CloseHandle(f);
  return ok;
}

void CopyText(WCHAR* field, const char16_t* text) {
  for (size_t i = 0; text[i]; ++i) field[i] = text[i];
}

// The watermark and source-trace settings of a document.
void SetMarks(XPSDEVMODE* x, int marks) {
  WatermarkData& wm = x->oem.Watermark;
  wm = WatermarkData{};
  if (marks == 0) return;
  wm.PageWMIndex = 1;
  wm.PageWMSize = 72;
  wm.PageWMPosition = 5;
  wm.PageWMOffsetX = wm.PageWMOffsetY = 50;
  wm.PageWMDarkness = 1;
  if (marks == 1) {
    wm.PageWMFlag = 1;
    CopyText(wm.PageWMText, u"DRAFT");
    CopyText(wm.PageWMTypeface, u"Arial");
    wm.PageWMAngle = 45;
    wm.PageWMBorder = 2;
    wm.PageWMColor = 0x7C7C7C;
    wm.PageWMStamp = 1;
    wm.PageWMStampDate = 1;
    x->oem.Trace.QROpen = 1;
    x->oem.Trace.QRLocation = 0;
    x->oem.Trace.QRTrackContent = 0;
    x->oem.Trace.TraceNotice = 0;  // no notice asking a person at the start of the document
  } else {
    wm.PageWMFlag = 2;
    CopyText(wm.PageWMFileName, kWatermarkBitmap);
    wm.PageWMScale = 100;
    wm.PageWMRepeat = 1;
    wm.PageWMTransparent = 1;
  }
}

std::u16string Widen(const char* s) {
  std::u16string w;
  for (; *s; ++s) w.push_back(static_cast<unsigned char>(*s));
  return w;
}

std::string Narrow(const std::u16string& s) {
  std::string n;
  for (char16_t c : s) n.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return n;
}

// The printer's default settings from its driver, changed for the document.
bool Settings(const std::u16string& printer, const Document& doc, std::vector<BYTE>* out) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printer.c_str()), &h, nullptr)) return false;
  const LONG size = DocumentPropertiesW(nullptr, h, const_cast<LPWSTR>(printer.c_str()), nullptr, nullptr, 0);
  bool ok = size >= static_cast<LONG>(sizeof(XPSDEVMODE));
  if (ok) {
    out->assign(static_cast<size_t>(size), 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(out->data());
    ok = DocumentPropertiesW(nullptr, h, const_cast<LPWSTR>(printer.c_str()), dm, nullptr, DM_OUT_BUFFER) > 0;
    if (ok) {
      auto* x = reinterpret_cast<XPSDEVMODE*>(out->data());
      dm->dmFields |= DM_COLOR;
      dm->dmColor = doc.color;
      dm->dmFields |= DM_ORIENTATION;
      dm->dmOrientation = doc.orientation;
      x->oem.MultipleUp = doc.pagesPerSheet;
      dm->dmFields |= DM_COPIES | DM_COLLATE | DM_DUPLEX;
      dm->dmCopies = doc.copies;
      dm->dmCollate = doc.collate ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
      dm->dmDuplex = doc.booklet ? DMDUP_HORIZONTAL : doc.duplex;
      x->oem.ReversePrint = doc.reverse ? 1 : 0;
      SetMarks(x, doc.marks);
      if (doc.booklet) {
        x->oem.BookletPrint = 1;
        x->oem.BookletPrintCover = 1;
        x->oem.BookletPrintOnCoverOutside = 1;
        x->oem.BoookletPrintOnBackCoverOutside = 1;
        x->oem.BookletPrintOnCoverInside = 1;
        x->oem.BoookletPrintOnBackCoverInside = 1;
      }
    }
  }
  ClosePrinter(h);
  return ok;
}

bool Print(const std::u16string& printer, const Document& doc) {
  std::vector<BYTE> settings;
  if (!Settings(printer, doc, &settings)) {
    std::fprintf(stderr, "printdemo: the settings of \"%s\" cannot be read (error %u)\n", Narrow(printer).c_str(),
                 static_cast<unsigned>(GetLastError()));
    return false;
  }
  HDC dc = CreateDCW(u"WINSPOOL", printer.c_str(), nullptr, reinterpret_cast<const DEVMODEW*>(settings.data()));
  if (!dc) {
    std::fprintf(stderr, "printdemo: no device context for \"%s\" (error %u)\n", Narrow(printer).c_str(),
                 static_cast<unsigned>(GetLastError()));
    return false;
  }
  DOCINFOW di{};
  di.cbSize = sizeof di;
  di.lpszDocName = doc.name;
  bool ok = StartDocW(dc, &di) > 0;
  for (int page = 1; ok && page <= doc.pages; ++page) {
    ok = StartPage(dc) > 0;
    if (ok)
      ok = doc.image ? samples::DrawImagePage(dc)
           : doc.text ? samples::DrawTextPage(dc)
                      : samples::Draw(dc, samples::VectorPage(page));
    if (ok) ok = EndPage(dc) > 0;
  }
  if (ok) {
    ok = EndDoc(dc) > 0;
  } else {
    AbortDoc(dc);
  }
  DeleteDC(dc);
  std::printf("%s: %s\n", Narrow(doc.name).c_str(), ok ? "printed" : "FAILED");
  return ok;
}

int Preferences(const std::u16string& printer, const std::string& shots) {
  const printdemo::PreferencesResult r = printdemo::OpenPreferences(printer, shots);
  for (const std::string& shot : r.shots) std::printf("page picture: %s\n", shot.c_str());
  if (r.answer < 0) {
    std::fprintf(stderr, "printdemo: the printing preferences of \"%s\" cannot be shown (error %u)\n",
                 Narrow(printer).c_str(), static_cast<unsigned>(r.error));
    return 1;
  }
  if (r.answer != IDOK) {
    std::printf("preferences: cancelled\n");
    return 1;
  }
  const auto* dm = reinterpret_cast<const DEVMODEW*>(r.record.data());
  std::printf("preferences: OK\npaper %d, orientation %d, copies %d, colour %d, duplex %d\n", dm->dmPaperSize,
              dm->dmOrientation, dm->dmCopies, dm->dmColor, dm->dmDuplex);
  return 0;
}

// Runs a command that has the test user picture a window of the printer ("the device sheet", "the
// custom paper dialog"), lists the pictures it saved and says when it failed; the exit status.
using Shooter = bool (*)(const std::u16string&, const std::string&, std::vector<std::string>*, DWORD*);
int Pictures(Shooter shoot, const char* window, const char* kind, const std::u16string& printer,
             const std::string& shots) {
  std::vector<std::string> pictures;
  DWORD error = 0;
  const bool ok = shoot(printer, shots, &pictures, &error);
  for (const std::string& shot : pictures) std::printf("%s picture: %s\n", kind, shot.c_str());
  if (!ok)
    std::fprintf(stderr, "printdemo: %s of \"%s\" cannot be shown (error %u)\n", window, Narrow(printer).c_str(),
                 static_cast<unsigned>(error));
  return ok ? 0 : 1;
}

}  // namespace

// The status monitor's window class and its exit message; the class and title of its pop-up.
constexpr const char16_t* kMonitorClass = u"RC8800StatusMonitor";
constexpr UINT kMonitorExit = WM_USER + 10;
constexpr const char16_t* kPopupClass = u"ShowDlg";
constexpr const char16_t* kPopupTitleTail = u" - Printer Status";

// Waits up to about 20 s for what() to hold.
template <typename F>
bool WaitFor(F what) {
  for (int i = 0; i < 200; ++i) {
    if (what()) return true;
    Sleep(100);
  }
  return false;
}

// The status monitor's file; empty when the user's application data folder is not known.
std::u16string StatusFile() {
  WCHAR file[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, file))) return {};
  return std::u16string(file) + statuskeys::kVendorFolder + statuskeys::kModelFolder + statuskeys::kFileName;
}

// Has a window of another process picture itself into the folder (the platform writes a BMP there
// for every process started with WINPLAT_WINDOW_IMAGES naming it) and saves the picture as
// <folder>/<name>.png.
// A window without a size of its own is pictured at `size` (MAKEWPARAM(width, height)).
bool SaveWindowPicture(HWND window, const std::string& folder, const char* name, WPARAM size = 0) {
  DWORD_PTR written = 0;
  if (!SendMessageTimeoutW(window, winplat::kWindowImageRequest, size, 0, SMTO_NORMAL, 10000, &written) ||
      written != 1)
    return false;
  const std::string bmp = winplat::window_image_file(folder, window);
  std::vector<char> data;
  {
    std::ifstream in(bmp, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::error_code gone;
  std::filesystem::remove(bmp, gone);
  HBITMAP picture = winplat::bitmap_from_bmp(data.data(), data.size(), true);
  if (!picture) return false;
  const std::string png = folder + "/" + name + ".png";
  const bool ok = bitmappng::SaveBitmap(picture, png);
  DeleteObject(picture);
  if (ok) std::printf("status picture: %s\n", png.c_str());
  return ok;
}

// The size of the monitor's window as its template makes it: 280 by 150 dialog units in 8 point
// "MS Shell Dlg", with its caption and frame, as the dialog manager sizes a hidden dialog of this
// process made with the same style and font. MAKEWPARAM(width, height), or 0 when none could be
// made. The monitor keeps its window at 0 x 0 (it runs hidden), so its picture is taken at this.
WPARAM MonitorTemplateSize() {
  std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD));
  DLGTEMPLATE head{};
  head.style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  head.dwExtendedStyle = WS_EX_TOOLWINDOW;
  head.cx = 280;
  head.cy = 150;
  std::memcpy(words.data(), &head, sizeof head);
  words.insert(words.end(), {0, 0, 0, 8});  // no menu, the dialog class, no title; 8 points
  for (const char16_t* c = u"MS Shell Dlg"; *c; ++c) words.push_back(*c);
  words.push_back(0);
  HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(words.data()),
                                           nullptr, nullptr, 0);
  if (!dialog) return 0;
  RECT r{};
  GetWindowRect(dialog, &r);
  DestroyWindow(dialog);
  return MAKEWPARAM(r.right - r.left, r.bottom - r.top);
}

// The last document is held in the printer until the monitor saw it printing; then its page comes
// out, the paper runs out, and the monitor raises the pop-up, whose picture is saved in the folder.
// Each wait is bounded: what does not come is reported.
void PictureStatusPopup(const std::u16string& printer, const std::string& folder) {
  const std::u16string path = StatusFile();
  auto key = [&](LPCWSTR name) {
    WCHAR value[64] = {};
    GetPrivateProfileStringW(printer.c_str(), name, u"", value, ARRAYSIZE(value), path.c_str());
    return std::u16string(value);
  };
  if (!WaitFor([&] { return key(statuskeys::kStatus) == u"240" && key(statuskeys::kValueCode) == u"130"; }))
    std::printf("status monitor: the last document was not seen printing\n");
  simprinter::hold_printing(false);
  HWND popup = nullptr;
  const std::u16string title = printer + kPopupTitleTail;
  if (!WaitFor([&] { return (popup = FindWindowW(kPopupClass, title.c_str())) != nullptr; })) {
    std::printf("status pop-up: did not open for paper out within 20 s\n");
  } else {
    Sleep(500);  // its first status shown and painted
    if (!SaveWindowPicture(popup, folder, "popup")) std::printf("status pop-up: no picture\n");
  }
}

// The status monitor's program, as the printer's driver starts it (in its own folder under the
// Windows system folder, the printer's name as its command line), and its commands.
constexpr const char16_t* kMonitorFolder = u"\\Tavrel\\rc8800";
constexpr const char16_t* kMonitorProgram = u"rc8800gdism.exe";
constexpr WORD kMonitorAbout = 32773, kMonitorDeviceInfo = 32775, kMonitorOpenPopup = 32776;
constexpr int kAboutClose = 1004, kDeviceInfoClose = 1130;

bool StartMonitor(const std::u16string& printer) {
  WCHAR system[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(system, ARRAYSIZE(system));
  if (n == 0 || n >= ARRAYSIZE(system)) return false;
  const std::u16string folder = std::u16string(system) + kMonitorFolder;
  const std::u16string program = folder + u"\\" + kMonitorProgram;
  return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, program.c_str(), printer.c_str(), folder.c_str(),
                                                 SW_HIDE)) > 32;
}

// A dialog box of the process that owns window, or NULL.
HWND BoxOf(HWND window) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  for (HWND h = FindWindowExW(nullptr, nullptr, u"#32770", nullptr); h; h = FindWindowExW(nullptr, h, u"#32770", nullptr)) {
    DWORD process = 0;
    GetWindowThreadProcessId(h, &process);
    if (process == owner && h != window) return h;
  }
  return nullptr;
}

// Has the monitor open one of its boxes, pictures it as <folder>/<name>.png and closes it with its
// own close button.
bool PictureMonitorBox(HWND monitor, WORD command, int close, const std::string& folder, const char* name) {
  PostMessageW(monitor, WM_COMMAND, MAKEWPARAM(command, 0), 0);
  HWND box = nullptr;
  if (!WaitFor([&] { return (box = BoxOf(monitor)) != nullptr; })) {
    std::printf("status monitor: the %s box did not open\n", name);
    return false;
  }
  Sleep(500);  // painted
  const bool ok = SaveWindowPicture(box, folder, name);
  if (!ok) std::printf("status monitor: no picture of the %s box\n", name);
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(close, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, close)));
  WaitFor([&] { return BoxOf(monitor) != box; });
  return ok;
}

// Ends the status monitor (WM_SM_EXIT), which takes its pop-ups with it, and waits until it has
// gone: a document's monitor is never left running after the demo.
void EndMonitor(HWND monitor) {
  PostMessageW(monitor, kMonitorExit, 0, 0);
  WaitFor([] { return FindWindowW(kMonitorClass, nullptr) == nullptr; });
}

// Prints the printer's section of the status monitor's file once the monitor judged the printer,
// then ends the monitor.
void ShowMonitorStatus(const std::u16string& printer) {
  HWND monitor = nullptr;
  if (!WaitFor([&] { return (monitor = FindWindowW(kMonitorClass, nullptr)) != nullptr; })) {
    std::printf("status monitor: not running\n");
    return;
  }
  const std::u16string path = StatusFile();
  if (path.empty()) return;
  auto judged = [&] {
    return GetPrivateProfileIntW(printer.c_str(), statuskeys::kDisplay, -1, path.c_str()) != static_cast<UINT>(-1);
  };
  if (WaitFor(judged)) {
    std::vector<WCHAR> section(8192);
    const DWORD n = GetPrivateProfileSectionW(printer.c_str(), section.data(), static_cast<DWORD>(section.size()),
                                              path.c_str());
    std::printf("status monitor: [%s]\n", Narrow(printer).c_str());
    for (DWORD at = 0; at < n && section[at];) {
      const std::u16string line(section.data() + at);
      std::printf("  %s\n", Narrow(line).c_str());
      at += static_cast<DWORD>(line.size()) + 1;
    }
  } else {
    std::printf("status monitor: no status for %s yet\n", Narrow(printer).c_str());
  }
  EndMonitor(monitor);
}

// The "status" command: the pictures of the monitor's windows in the user's language, from a
// printer out of paper, without a job.
int PictureMonitorWindows(const std::u16string& printer, std::string folder) {
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  folder = std::filesystem::absolute(folder, made).string();
  setenv(winplat::kWindowImagesEnvVar, folder.c_str(), 1);
  if (FindWindowW(kMonitorClass, nullptr)) {
    std::fprintf(stderr, "printdemo: a status monitor is running already\n");
    return 1;
  }
  const simprinter::PrinterStatus before = simprinter::read_printer_status();
  bool ok = simprinter::run_out_of_paper() && StartMonitor(printer);
  HWND monitor = nullptr;
  if (!ok || !WaitFor([&] { return (monitor = FindWindowW(kMonitorClass, nullptr)) != nullptr; })) {
    std::fprintf(stderr, "printdemo: the status monitor did not start\n");
    simprinter::write_printer_status(before);
    return 1;
  }
  HWND popup = nullptr;
  const auto popupOpen = [&] { return (popup = FindWindowW(kPopupClass, nullptr)) != nullptr; };
  // Raised for the paper out, or else opened for the printer of the monitor's list.
  if (!WaitFor(popupOpen) && (!PostMessageW(monitor, WM_COMMAND, MAKEWPARAM(kMonitorOpenPopup, 0), 0) || !WaitFor(popupOpen))) {
    std::printf("status pop-up: did not open for paper out\n");
    ok = false;
  } else {
    Sleep(500);  // its first status shown and painted
    ok = SaveWindowPicture(popup, folder, "popup") && ok;
  }
  // The monitor's own window, its list filled by the pass that raised the pop-up.
  const WPARAM size = MonitorTemplateSize();
  if (!size || !SaveWindowPicture(monitor, folder, "monitor", size)) {
    std::printf("status monitor: no picture of its window\n");
    ok = false;
  }
  ok = PictureMonitorBox(monitor, kMonitorAbout, kAboutClose, folder, "about") && ok;
  ok = PictureMonitorBox(monitor, kMonitorDeviceInfo, kDeviceInfoClose, folder, "device-information") && ok;
  EndMonitor(monitor);
  simprinter::write_printer_status(before);
  return ok ? 0 : 1;
}

int main(int argc, char** argv) {
  std::u16string printer = u"Tavrel RC8800 Series";
  bool preferences = false, device_sheet = false, custom_paper = false, colour = false, watermarks = false,
       layout = false, status = false, usage = false;
  std::string shots, language, status_shots;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--printer") == 0 && i + 1 < argc) {
      printer = Widen(argv[++i]);
    } else if (!(preferences || device_sheet || custom_paper || colour || watermarks || layout || status) &&
               std::strcmp(argv[i], "--status-shots") == 0 && i + 1 < argc) {
      status_shots = argv[++i];
    } else if (i == 1 && std::strcmp(argv[i], "preferences") == 0) {
      preferences = true;
    } else if (i == 1 && std::strcmp(argv[i], "devicesheet") == 0) {
      device_sheet = true;
    } else if (i == 1 && std::strcmp(argv[i], "custompaper") == 0) {
      custom_paper = true;
    } else if (i == 1 && std::strcmp(argv[i], "colour") == 0) {
      colour = true;
    } else if (i == 1 && std::strcmp(argv[i], "watermarks") == 0) {
      watermarks = true;
    } else if (i == 1 && std::strcmp(argv[i], "layout") == 0) {
      layout = true;
    } else if (i == 1 && std::strcmp(argv[i], "status") == 0) {
      status = true;
    } else if ((preferences || device_sheet || custom_paper || colour || watermarks || layout || status) &&
               std::strcmp(argv[i], "--shots") == 0 && i + 1 < argc) {
      shots = argv[++i];
    } else if ((preferences || device_sheet || custom_paper || colour || watermarks || layout || status) &&
               std::strcmp(argv[i], "--language") == 0 &&
               i + 1 < argc) {
      language = argv[++i];
    } else {
      usage = true;
    }
  }
  if (usage || ((device_sheet || custom_paper || watermarks || layout || status) && shots.empty())) {
    std::fprintf(stderr,
                 "usage: printdemo [--printer <name>] [--status-shots <folder>]\n"
                 "       printdemo preferences [--printer <name>] [--language <id>] [--shots <folder>]\n"
                 "       printdemo devicesheet [--printer <name>] [--language <id>] --shots <folder>\n"
                 "       printdemo custompaper [--printer <name>] [--language <id>] --shots <folder>\n"
                 "       printdemo colour [--printer <name>] [--language <id>] [--shots <folder>]\n"
                 "       printdemo watermarks [--printer <name>] [--language <id>] --shots <folder>\n"
                 "       printdemo layout [--printer <name>] [--language <id>] --shots <folder>\n"
                 "       printdemo status [--printer <name>] [--language <id>] --shots <folder>\n");
    return 2;
  }
  if (!language.empty() && !winplat::set_root_setting("UILanguage", language)) {
    std::fprintf(stderr, "printdemo: the language %s cannot be set\n", language.c_str());
    return 1;
  }
  if (device_sheet) return Pictures(printdemo::OpenDeviceSheet, "the device sheet", "page", printer, shots);
  if (custom_paper)
    return Pictures(printdemo::ShootCustomPaperDialog, "the custom paper dialog", "dialog", printer, shots);
  if (watermarks)
    return Pictures(printdemo::ShootWatermarkEditors, "the watermark editors", "dialog", printer, shots);
  if (colour) {
    const int status = Pictures(printdemo::PrintColourSamplePage, "the Colour page", "colour", printer, shots);
    if (status == 0) {
      std::printf("colour sample page: printed\n");
      // The sample page's document started the status monitor.
      HWND monitor = nullptr;
      if (WaitFor([&] { return (monitor = FindWindowW(kMonitorClass, nullptr)) != nullptr; })) EndMonitor(monitor);
    }
    return status;
  }
  if (status) return PictureMonitorWindows(printer, shots);
  if (layout) return Pictures(printdemo::ShootLayoutPage, "the Layout page", "layout", printer, shots);
  if (preferences) return Preferences(printer, shots);
  const Document documents[] = {
      {u"Sample vector page (colour)", DMCOLOR_COLOR, 1, 1},
      {u"Sample vector page (monochrome)", DMCOLOR_MONOCHROME, 1, 1},
      {u"Sample vector page (4 up)", DMCOLOR_COLOR, 4, 4},
      {u"Sample text page", DMCOLOR_COLOR, 1, 1, true},
      {u"Sample text page (landscape)", DMCOLOR_COLOR, 1, 1, true, DMORIENT_LANDSCAPE},
      {u"Booklet of 8 pages with a cover", DMCOLOR_COLOR, 1, 8, false, DMORIENT_PORTRAIT, 1, false, DMDUP_SIMPLEX,
       true},
      {u"3 pages in 2 collated copies", DMCOLOR_COLOR, 1, 3, false, DMORIENT_PORTRAIT, 2, true},
      {u"5 pages two-sided", DMCOLOR_COLOR, 1, 5, false, DMORIENT_PORTRAIT, 1, false, DMDUP_VERTICAL},
      {u"5 pages two-sided in reverse order", DMCOLOR_COLOR, 1, 5, false, DMORIENT_PORTRAIT, 1, false, DMDUP_VERTICAL,
       false, true},
      {u"Sample image page", DMCOLOR_COLOR, 1, 1, false, DMORIENT_PORTRAIT, 1, false, DMDUP_SIMPLEX, false, false,
       true},
      {u"Sample image page (landscape)", DMCOLOR_COLOR, 1, 1, false, DMORIENT_LANDSCAPE, 1, false, DMDUP_SIMPLEX,
       false, false, true},
      {u"Text pages under a framed watermark, with the QR mark", DMCOLOR_COLOR, 1, 3, true, DMORIENT_PORTRAIT, 1,
       false, DMDUP_SIMPLEX, false, false, false, 1},
      {u"Vector page under a tiled bitmap watermark", DMCOLOR_COLOR, 1, 1, false, DMORIENT_PORTRAIT, 1, false,
       DMDUP_SIMPLEX, false, false, false, 2},
  };
  bool ok = WriteWatermarkBitmap();
  if (!ok) std::fprintf(stderr, "printdemo: the watermark picture cannot be written\n");
  if (!status_shots.empty()) {
    // The monitor and the pop-up, which the first document starts, picture their windows there.
    // They start in other host folders: the folder is named from the root of the host's files.
    std::error_code made;
    std::filesystem::create_directories(status_shots, made);
    status_shots = std::filesystem::absolute(status_shots, made).string();
    setenv(winplat::kWindowImagesEnvVar, status_shots.c_str(), 1);
  }
  for (const Document& doc : documents) {
    if (!status_shots.empty() && &doc == &documents[std::size(documents) - 1])
      ok = simprinter::hold_printing(true) && simprinter::run_out_of_paper_at_job_end() && ok;
    ok = Print(printer, doc) && ok;
  }
  if (!status_shots.empty()) PictureStatusPopup(printer, status_shots);
  ShowMonitorStatus(printer);
  return ok ? 0 : 1;
}
