// The property-sheet entry points of the installed interface DLL: the common property sheet's
// reasons as a host records them, the record query without a sheet, the language library held
// across sheets and released when the DLL is unloaded, and the sheets through the spooler's
// compstui host.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>
#include <winddiui.h>
#include <winplat/actctx.h>
#include <winplat/debug.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>
#include <winreg.h>
#include <winspool.h>

#include <gtest/gtest.h>
#include <sheet_tabs.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "actctx.h"
#include "uicontext.h"
#include "ui_test_util.h"

namespace tu = winplat::testuser;

namespace {

constexpr const char16_t* kPrinter = u"Tavrel RC8800 Series";
const std::u16string kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

bool Loaded(const char16_t* file) { return GetModuleHandleW((kDriverFolder + file).c_str()) != nullptr; }

// What a common property sheet host sees of one sheet.
struct RecordedSheet {
  std::vector<PROPSHEETPAGEW> pages;
  std::vector<std::u16string> titles;
  std::vector<LPARAM> results;  // CPSFUNC_SET_RESULT results announced
};

LONG_PTR CALLBACK RecordingHost(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
  auto* sheet = static_cast<RecordedSheet*>(hComPropSheet);
  switch (function) {
    case CPSFUNC_ADD_PROPSHEETPAGEW: {
      const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam1);
      sheet->pages.push_back(*page);
      sheet->titles.push_back((page->dwFlags & PSP_USETITLE) ? std::u16string(page->pszTitle) : u"");
      return static_cast<LONG_PTR>(sheet->pages.size());
    }
    case CPSFUNC_SET_RESULT:
      EXPECT_EQ(reinterpret_cast<HANDLE>(lParam1), hComPropSheet);
      sheet->results.push_back(lParam2);
      return 1;
    default: return 0;
  }
}

struct InterfaceDll : ::testing::Test {
  winplat::FreshRoot root{true};
  HANDLE printer = nullptr;
  HMODULE dll = nullptr;
  PFNPROPSHEETUI document = nullptr, device = nullptr;

  void SetUp() override {
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, nullptr));
    dll = LoadLibraryW((kDriverFolder + u"rc8800UI.dll").c_str());
    ASSERT_NE(dll, nullptr);
    document = reinterpret_cast<PFNPROPSHEETUI>(GetProcAddress(dll, "DrvDocumentPropertySheets"));
    device = reinterpret_cast<PFNPROPSHEETUI>(GetProcAddress(dll, "DrvDevicePropertySheets"));
    ASSERT_TRUE(document && device);
  }
  void TearDown() override {
    if (dll) FreeLibrary(dll);
    ClosePrinter(printer);
  }

  std::vector<BYTE> PrinterRecord() {
    std::vector<BYTE> dm(XPSDM_SIZE);
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), nullptr,
                                  DM_OUT_BUFFER),
              IDOK);
    return dm;
  }

  PROPSHEETUI_INFO Info(RecordedSheet* sheet, void* header) {
    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof info;
    info.Version = PROPSHEETUI_INFO_VERSION;
    info.Flags = PSUIINFO_UNICODE;
    info.hComPropSheet = sheet;
    info.pfnComPropSheet = RecordingHost;
    info.lParamInit = reinterpret_cast<LPARAM>(header);
    return info;
  }
  LONG Call(PFNPROPSHEETUI f, PROPSHEETUI_INFO* info, WORD reason, LPARAM lParam = 0) {
    info->Reason = reason;
    return f(info, lParam);
  }
};

TEST_F(InterfaceDll, DocumentSheetAnswersEachReason) {
  std::vector<BYTE> in = PrinterRecord(), out(XPSDM_SIZE, 0xCD);
  reinterpret_cast<DEVMODEW*>(in.data())->dmCopies = 4;
  std::u16string name = kPrinter;
  DOCUMENTPROPERTYHEADER header{sizeof header, 0, printer, name.data(), reinterpret_cast<DEVMODEW*>(in.data()),
                                reinterpret_cast<DEVMODEW*>(out.data()), XPSDM_SIZE,
                                DM_IN_BUFFER | DM_OUT_BUFFER | DM_NOPERMISSION};
  RecordedSheet sheet;
  PROPSHEETUI_INFO info = Info(&sheet, &header);
  info.Result = 77;
  ASSERT_EQ(Call(document, &info, PROPSHEETUI_REASON_INIT, reinterpret_cast<LPARAM>(&header)), 1);
  EXPECT_EQ(info.Result, 0u);
  HMODULE english = GetModuleHandleW((kDriverFolder + u"rc8800gdiuienus.dll").c_str());
  ASSERT_NE(english, nullptr);

  // The five pages in table order, each with its template and title from the language library,
  // made under the DLL's activation context; the first one carries the page callback.
  const WORD templates[] = {111, 693, 626, 1069, 645};
  const std::u16string titles[] = {u"Basic", u"Paper", u"Layout", u"Color/Quality", u"Watermark"};
  ASSERT_EQ(sheet.pages.size(), 5u);
  auto* ctx = reinterpret_cast<UiContext*>(sheet.pages[0].lParam);
  EXPECT_EQ(info.UserData, reinterpret_cast<ULONG_PTR>(ctx));
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const PROPSHEETPAGEW& p = sheet.pages[i];
    EXPECT_EQ(p.dwSize, 104u);
    EXPECT_EQ(p.pszTemplate, MAKEINTRESOURCEW(templates[i]));
    EXPECT_EQ(sheet.titles[i], titles[i]);
    EXPECT_EQ(p.hInstance, english);
    EXPECT_EQ(p.lParam, reinterpret_cast<LPARAM>(ctx));
    EXPECT_EQ(p.dwFlags, i == 0 ? 0x40ACu : 0x402Cu);
    EXPECT_EQ(p.hActCtx, sheet.pages[0].hActCtx);
    EXPECT_NE(p.pfnDlgProc, nullptr);
  }
  EXPECT_EQ(ctx->readOnly, 1);
  EXPECT_EQ(ctx->isDeviceSheet, 0);
  EXPECT_EQ(ctx->settings.dm.dmCopies, 4);
  // The context comes from the DLL's manifest, which asks for version 6 of the common controls.
  const std::string manifest = winplat::actctx_manifest(sheet.pages[0].hActCtx);
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos)
      << manifest;

  PROPSHEETUI_INFO_HEADER h{};
  h.cbSize = sizeof h;
  ASSERT_EQ(Call(document, &info, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&h)), 1);
  EXPECT_EQ(h.Flags, PSUIHDRF_PROPTITLE);
  EXPECT_EQ(std::u16string(h.pTitle), kPrinter);
  EXPECT_EQ(h.hInst, english);
  EXPECT_EQ(h.IconID, 64082u);

  // SET_RESULT applies (the working record goes to the caller's output) and keeps the result,
  // without announcing a result again: that would call SET_RESULT back without end.
  SETRESULT_INFO result{sizeof result, 0, &sheet, CPSUI_OK};
  ASSERT_EQ(Call(document, &info, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&result)), 1);
  EXPECT_EQ(info.Result, static_cast<ULONG_PTR>(CPSUI_OK));
  EXPECT_TRUE(sheet.results.empty());
  const auto* written = reinterpret_cast<const DEVMODEW*>(out.data());
  EXPECT_EQ(written->dmSize, XPSDM_PUBLIC_SIZE);
  EXPECT_EQ(written->dmDriverExtra, XPSDM_PRIVATE_SIZE);
  EXPECT_EQ(written->dmCopies, 4);
  EXPECT_EQ(ctx->applyOnRelease, 1);

  // The page callback: creation answers 1; a released page applies again once applied.
  PROPSHEETPAGEW first = sheet.pages[0];
  EXPECT_EQ(first.pfnCallback(nullptr, PSPCB_CREATE, &first), 1u);
  EXPECT_EQ(first.pfnCallback(nullptr, PSPCB_ADDREF, &first), 0u);
  EXPECT_EQ(first.pfnCallback(nullptr, PSPCB_RELEASE, &first), 1u);
  EXPECT_EQ(sheet.results, std::vector<LPARAM>{CPSUI_OK});

  EXPECT_EQ(Call(document, &info, PROPSHEETUI_REASON_DESTROY, TRUE), 1);
  EXPECT_TRUE(Loaded(u"rc8800gdiuienus.dll"));
}

TEST_F(InterfaceDll, RecordQueryWithoutASheet) {
  std::vector<BYTE> in = PrinterRecord();
  reinterpret_cast<DEVMODEW*>(in.data())->dmCopies = 6;
  std::vector<BYTE> out(XPSDM_SIZE + 16, 0xCD);
  std::u16string name = kPrinter;
  DOCUMENTPROPERTYHEADER header{sizeof header, 0, printer, name.data(), reinterpret_cast<DEVMODEW*>(in.data()),
                                reinterpret_cast<DEVMODEW*>(out.data()), 100, 0};
  // fMode 0: the size, and nothing written.
  winplat::clear_debug_output();
  EXPECT_EQ(document(nullptr, reinterpret_cast<LPARAM>(&header)), XPSDM_SIZE);
  EXPECT_EQ(winplat::take_debug_output(),
            std::vector<std::string>{"DrvDocumentPropertySheets test struct alignment\nsizeof(XPSDEVMODE) is 5608\n"
                                     "sizeof(DEVMODE) is 220\nsizeof(OEMDEV) is 5388\n"});
  EXPECT_EQ(header.cbOut, static_cast<DWORD>(XPSDM_SIZE));
  EXPECT_EQ(out, std::vector<BYTE>(XPSDM_SIZE + 16, 0xCD));
  // A copy into a buffer the caller says holds 100 bytes is refused, not written past them.
  header.cbOut = 100;
  header.fMode = DM_COPY;
  EXPECT_EQ(document(nullptr, reinterpret_cast<LPARAM>(&header)), 1);
  EXPECT_EQ(std::vector<BYTE>(out.begin() + 100, out.end()), std::vector<BYTE>(XPSDM_SIZE + 16 - 100, 0xCD));
  // Room for the record: the caller's record merged over the printer's.
  header.cbOut = XPSDM_SIZE;
  EXPECT_EQ(document(nullptr, reinterpret_cast<LPARAM>(&header)), 1);
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(out.data())->dmCopies, 6);
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(out.data())->dmDriverExtra, XPSDM_PRIVATE_SIZE);
  EXPECT_EQ(out[XPSDM_SIZE], 0xCD);
}

// The device sheet adds the device pages whose templates the language library holds, at most
// two; without any it answers -1.
TEST_F(InterfaceDll, DeviceSheetAddsThePagesThatExist) {
  std::u16string name = kPrinter;
  DEVICEPROPERTYHEADER header{sizeof header, 0, printer, name.data()};
  RecordedSheet sheet;
  PROPSHEETUI_INFO info = Info(&sheet, &header);
  const LONG init = Call(device, &info, PROPSHEETUI_REASON_INIT, reinterpret_cast<LPARAM>(&header));
  HMODULE english = GetModuleHandleW((kDriverFolder + u"rc8800gdiuienus.dll").c_str());
  std::vector<WORD> present;
  for (WORD id : {651, 1077})
    if (english && FindResourceW(english, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5))) present.push_back(id);
  ASSERT_EQ(sheet.pages.size(), present.size());
  if (present.empty()) {
    EXPECT_EQ(init, -1);
    return;
  }
  ASSERT_EQ(init, 1);
  for (size_t i = 0; i < present.size(); ++i) EXPECT_EQ(sheet.pages[i].pszTemplate, MAKEINTRESOURCEW(present[i]));
  EXPECT_EQ(reinterpret_cast<UiContext*>(sheet.pages[0].lParam)->isDeviceSheet, 1);
  EXPECT_EQ(Call(device, &info, PROPSHEETUI_REASON_DESTROY, TRUE), 1);
  EXPECT_TRUE(Loaded(u"rc8800gdiuienus.dll"));
}

// The device sheet's header names the printer with the library's icon; its result is the one the
// host sets, and applying (at SET_RESULT or when a page is released) announces no result: a device
// sheet has no record to hand back.
TEST_F(InterfaceDll, DeviceSheetAnswersHeaderAndResult) {
  std::u16string name = kPrinter;
  DEVICEPROPERTYHEADER header{sizeof header, 0, printer, name.data()};
  RecordedSheet sheet;
  PROPSHEETUI_INFO info = Info(&sheet, &header);
  ASSERT_EQ(Call(device, &info, PROPSHEETUI_REASON_INIT, reinterpret_cast<LPARAM>(&header)), 1);
  ASSERT_FALSE(sheet.pages.empty());
  auto* ctx = reinterpret_cast<UiContext*>(info.UserData);
  ASSERT_NE(ctx, nullptr);
  HMODULE english = GetModuleHandleW((kDriverFolder + u"rc8800gdiuienus.dll").c_str());
  ASSERT_NE(english, nullptr);

  PROPSHEETUI_INFO_HEADER h{};
  h.cbSize = sizeof h;
  ASSERT_EQ(Call(device, &info, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&h)), 1);
  EXPECT_EQ(h.Flags, PSUIHDRF_PROPTITLE);
  EXPECT_EQ(std::u16string(h.pTitle), kPrinter);
  EXPECT_EQ(h.hInst, english);
  EXPECT_EQ(h.IconID, 64082u);

  for (LRESULT given : {LRESULT{CPSUI_OK}, LRESULT{CPSUI_CANCEL}}) {
    SETRESULT_INFO result{sizeof result, 0, &sheet, given};
    ASSERT_EQ(Call(device, &info, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&result)), 1);
    EXPECT_EQ(info.Result, static_cast<ULONG_PTR>(given));
  }
  EXPECT_EQ(ctx->applyOnRelease, 1);
  PROPSHEETPAGEW first = sheet.pages[0];
  EXPECT_EQ(first.pfnCallback(nullptr, PSPCB_RELEASE, &first), 1u);
  EXPECT_TRUE(sheet.results.empty());

  EXPECT_EQ(Call(device, &info, PROPSHEETUI_REASON_DESTROY, TRUE), 1);
  EXPECT_EQ(info.UserData, 0u);
}

// Sheets opened and destroyed in any order leave the language library loaded for the process;
// unloading the DLL lets it go, once.
TEST_F(InterfaceDll, LanguageLibraryStaysUntilTheDllIsUnloaded) {
  std::u16string name = kPrinter;
  DOCUMENTPROPERTYHEADER header{sizeof header, 0, printer, name.data(), nullptr, nullptr, 0, 0};
  RecordedSheet a, b;
  PROPSHEETUI_INFO ia = Info(&a, &header), ib = Info(&b, &header);
  ASSERT_EQ(Call(document, &ia, PROPSHEETUI_REASON_INIT), 1);
  ASSERT_EQ(Call(document, &ib, PROPSHEETUI_REASON_INIT), 1);
  EXPECT_EQ(Call(document, &ia, PROPSHEETUI_REASON_DESTROY, TRUE), 1);
  EXPECT_EQ(Call(document, &ib, PROPSHEETUI_REASON_DESTROY, TRUE), 1);
  EXPECT_TRUE(Loaded(u"rc8800gdiuienus.dll"));
  EXPECT_TRUE(Loaded(u"rc8800gdiuiResBmp.dll") == false);  // the picture library is each sheet's own

  // Two threads opening and destroying sheets at once.
  auto run = [&] {
    for (int i = 0; i < 20; ++i) {
      RecordedSheet s;
      PROPSHEETUI_INFO info = Info(&s, &header);
      EXPECT_EQ(Call(document, &info, PROPSHEETUI_REASON_INIT), 1);
      EXPECT_EQ(s.titles.size(), 5u);
      if (!s.titles.empty()) {
        EXPECT_EQ(s.titles[0], u"Basic");
      }
      EXPECT_EQ(Call(document, &info, PROPSHEETUI_REASON_DESTROY, FALSE), 1);
    }
  };
  std::thread t1(run), t2(run);
  t1.join();
  t2.join();
  EXPECT_TRUE(Loaded(u"rc8800gdiuienus.dll"));

  ASSERT_TRUE(FreeLibrary(dll));
  dll = nullptr;
  EXPECT_FALSE(Loaded(u"rc8800gdiuienus.dll"));
}

// The module's activation context comes from its manifest resource 2; a module without a
// manifest (the language library has resources, none of type RT_MANIFEST) gives none, and a
// manifest id the DLL does not have fails as the resource lookup does.
TEST_F(InterfaceDll, ModuleContextComesFromTheManifestResource) {
  const HANDLE own = CreateModuleActCtx(dll);
  ASSERT_NE(own, INVALID_HANDLE_VALUE);
  EXPECT_NE(winplat::actctx_manifest(own).find("Microsoft.Windows.Common-Controls"), std::string::npos);
  ReleaseActCtx(own);

  HMODULE english = LoadLibraryW((kDriverFolder + u"rc8800gdiuienus.dll").c_str());
  ASSERT_NE(english, nullptr);
  SetLastError(0);
  EXPECT_EQ(CreateModuleActCtx(english), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  FreeLibrary(english);

  ACTCTXW ac{};
  ac.cbSize = sizeof ac;
  ac.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
  ac.hModule = dll;
  ac.lpResourceName = MAKEINTRESOURCEW(1);
  SetLastError(0);
  EXPECT_EQ(CreateActCtxW(&ac), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

// The other entry points, as the spooler and the XPS converter reach them by name.
TEST_F(InterfaceDll, QueryAndEventExportsAnswer) {
  auto query = reinterpret_cast<BOOL(WINAPI*)(PDEVQUERYPRINT_INFO)>(GetProcAddress(dll, "DevQueryPrintEx"));
  auto event = reinterpret_cast<BOOL(WINAPI*)(DWORD, DWORD, LPBYTE, LPARAM)>(GetProcAddress(dll, "DrvDriverEvent"));
  auto mxdc = reinterpret_cast<HRESULT(WINAPI*)(HANDLE, ULONG, const DEVMODEW*, ULONG, const VOID*, ULONG,
                                                PrintPropertiesCollection*)>(GetProcAddress(dll, "MxdcGetPDEVAdjustment"));
  auto unload = reinterpret_cast<HRESULT(WINAPI*)()>(GetProcAddress(dll, "DllCanUnloadNow"));
  ASSERT_TRUE(query && event && mxdc && unload);
  EXPECT_EQ(unload(), S_OK);

  // A job record with a public part of 216 bytes cannot print: the reason comes from the library
  // of the job's printer even in a process that has opened no sheet.
  std::vector<BYTE> job = PrinterRecord();
  reinterpret_cast<DEVMODEW*>(job.data())->dmSize = 216;
  WCHAR error[300] = {};
  DEVQUERYPRINT_INFO info{sizeof info, 1, printer, reinterpret_cast<DEVMODEW*>(job.data()), error, 300, 0};
  EXPECT_FALSE(query(&info));
  EXPECT_EQ(std::u16string(error).substr(0, 48), u"The print settings of this document cannot be us");
  EXPECT_EQ(info.cchNeeded, std::char_traits<char16_t>::length(error) + 1);
  reinterpret_cast<DEVMODEW*>(job.data())->dmSize = XPSDM_PUBLIC_SIZE;
  EXPECT_TRUE(query(&info));

  for (DWORD e : {DRIVER_EVENT_INITIALIZE, DRIVER_EVENT_DELETE}) EXPECT_FALSE(event(e, 1, nullptr, 0));

  ImageableAreaQuery q;
  reinterpret_cast<DEVMODEW*>(job.data())->dmPaperSize = DMPAPER_A4;
  EXPECT_EQ(mxdc(printer, XPSDM_SIZE, reinterpret_cast<DEVMODEW*>(job.data()), 0, nullptr, sizeof q.collection,
                 &q.collection),
            S_OK);
  EXPECT_EQ(q.Area(), (std::vector<LONG>{4000, 4000, 206000, 293000}));
}

// ---- Through the spooler: compstui shows the sheet ---------------------------------------------

struct Preferences : InterfaceDll {
  std::vector<std::u16string> Tabs(HWND sheet) { return SheetTabTexts(sheet); }
  // Installs a fixture language library under a suffix and names that suffix in the override key.
  void UseLibrary(const char* fixture, const std::u16string& suffix) {
    std::filesystem::copy_file(fixture,
                               root.host("Windows/System32/spool/drivers/x64/3/rc8800gdiui" +
                                         std::string(suffix.begin(), suffix.end()) + ".dll"),
                               std::filesystem::copy_options::overwrite_existing);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tavrel RC8800 Series", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, u"Suffix", 0, REG_SZ, reinterpret_cast<const BYTE*>(suffix.c_str()),
                             static_cast<DWORD>((suffix.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // Opens the printing preferences through the spooler, checks the tabs, takes the further steps
  // given and presses the button.
  LONG Show(std::vector<BYTE>& in, std::vector<BYTE>& out, std::vector<std::u16string> tabs, int button,
            const std::function<void(tu::Script&)>& steps = nullptr,
            const char16_t* title = u"Tavrel RC8800 Series Properties") {
    tu::Script script;
    script.wait_for(tu::Query(u"#32770", title));
    script.then("the document pages are shown", [this, tabs](HWND sheet) { return Tabs(sheet) == tabs; });
    if (steps) steps(script);
    script.click(button);
    tu::ScriptRun run(script);
    const LONG answer = DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                                            reinterpret_cast<DEVMODEW*>(in.data()),
                                            DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
    EXPECT_GE(answer, 0) << GetLastError();
    EXPECT_TRUE(run.errors().empty()) << (run.errors().empty() ? "" : run.errors().front());
    return answer;
  }
};

TEST_F(Preferences, SheetOpensWithTheDocumentPagesAndAnswersOk) {
  std::vector<BYTE> in = PrinterRecord(), out(XPSDM_SIZE, 0xCD);
  reinterpret_cast<DEVMODEW*>(in.data())->dmCopies = 5;
  reinterpret_cast<DEVMODEW*>(in.data())->dmFields |= DM_COPIES;
  EXPECT_EQ(Show(in, out, {u"Basic", u"Paper", u"Layout", u"Color/Quality", u"Watermark"}, IDOK), IDOK);
  const auto* dm = reinterpret_cast<const DEVMODEW*>(out.data());
  EXPECT_EQ(dm->dmSize, XPSDM_PUBLIC_SIZE);
  EXPECT_EQ(dm->dmDriverExtra, XPSDM_PRIVATE_SIZE);
  EXPECT_EQ(dm->dmCopies, 5);
  EXPECT_EQ(std::u16string(dm->dmDeviceName, wcsnlen(dm->dmDeviceName, CCHDEVICENAME)), kPrinter);

  std::vector<BYTE> untouched(XPSDM_SIZE, 0xCD);
  EXPECT_EQ(Show(in, untouched, {u"Basic", u"Paper", u"Layout", u"Color/Quality", u"Watermark"}, IDCANCEL), IDCANCEL);
  EXPECT_EQ(untouched, std::vector<BYTE>(XPSDM_SIZE, 0xCD));
}

// Stands between compstui and the DLL's document sheet: each page the DLL adds gets a dialog
// procedure that notes the current activation context at WM_INITDIALOG and hands every message on
// to the DLL's own procedure.
struct InitDialogProbe {
  static inline PFNPROPSHEETUI sheets = nullptr;
  static inline PFNCOMPROPSHEET host = nullptr;
  static inline DLGPROC original = nullptr;
  static inline std::vector<std::pair<HANDLE, HANDLE>> seen;  // (current context, the page's hActCtx)

  static INT_PTR CALLBACK Proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
      HANDLE current = nullptr;
      EXPECT_TRUE(GetCurrentActCtx(&current));
      seen.emplace_back(current, reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->hActCtx);
      if (current) ReleaseActCtx(current);
    }
    return original(dlg, msg, wParam, lParam);
  }
  static LONG_PTR CALLBACK Host(HANDLE sheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
    if (function == CPSFUNC_ADD_PROPSHEETPAGEW) {
      PROPSHEETPAGEW page = *reinterpret_cast<const PROPSHEETPAGEW*>(lParam1);
      original = page.pfnDlgProc;
      page.pfnDlgProc = Proc;
      return host(sheet, function, reinterpret_cast<LPARAM>(&page), lParam2);
    }
    return host(sheet, function, lParam1, lParam2);
  }
  static LONG CALLBACK Sheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
    host = info->pfnComPropSheet;
    info->pfnComPropSheet = Host;
    const LONG result = sheets(info, lParam);
    info->pfnComPropSheet = host;
    return result;
  }
};

TEST_F(Preferences, PagesAreMadeUnderTheDllsActivationContext) {
  std::vector<BYTE> in = PrinterRecord(), out(XPSDM_SIZE);
  std::u16string name = kPrinter;
  DOCUMENTPROPERTYHEADER header{sizeof header, 0, printer, name.data(), reinterpret_cast<DEVMODEW*>(in.data()),
                                reinterpret_cast<DEVMODEW*>(out.data()), XPSDM_SIZE, DM_IN_BUFFER | DM_OUT_BUFFER};
  InitDialogProbe::sheets = document;
  InitDialogProbe::seen.clear();
  tu::Script script;
  script.wait_for(tu::Query(u"#32770", u"Tavrel RC8800 Series Properties"));
  script.then("the Paper page is shown", [](HWND sheet) {
    PropSheet_SetCurSel(sheet, nullptr, 1);
    return true;
  });
  script.click(IDOK);
  tu::ScriptRun run(script);
  DWORD result = 0;
  EXPECT_GE(CommonPropertySheetUIW(nullptr, InitDialogProbe::Sheets, reinterpret_cast<LPARAM>(&header), &result), 0);
  EXPECT_TRUE(run.errors().empty()) << (run.errors().empty() ? "" : run.errors().front());
  EXPECT_EQ(result, static_cast<DWORD>(CPSUI_OK));

  // Basic and Paper were made, each with the DLL's context current; afterwards none is.
  ASSERT_EQ(InitDialogProbe::seen.size(), 2u);
  for (const auto& [current, page] : InitDialogProbe::seen) {
    EXPECT_NE(current, nullptr);
    EXPECT_EQ(current, page);
  }
  EXPECT_NE(winplat::actctx_manifest(InitDialogProbe::seen[0].first).find("Microsoft.Windows.Common-Controls"),
            std::string::npos);
  HANDLE after = INVALID_HANDLE_VALUE;
  EXPECT_TRUE(GetCurrentActCtx(&after));
  EXPECT_EQ(after, nullptr);
}

// The pages and the sheet's own buttons follow the user's language.
TEST_F(Preferences, PagesFollowTheUsersLanguage) {
  const struct {
    const char* uiLanguage;
    const char16_t* title;
    std::vector<std::u16string> tabs;
    const char16_t* cancel;
    const char16_t* apply;
  } cases[] = {
      {"0x040C", u"Propriétés de Tavrel RC8800 Series", {u"Général", u"Papier", u"Mise en page", u"Couleur/Qualité", u"Filigrane"}, u"Annuler", u"&Appliquer"},
      {"0x0401", u"خصائص Tavrel RC8800 Series", {u"أساسي", u"الورق", u"التخطيط", u"اللون/الجودة", u"العلامة المائية"}, u"إلغاء", u"ت&طبيق"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uiLanguage);
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", c.uiLanguage));
    std::vector<BYTE> in = PrinterRecord(), out(XPSDM_SIZE);
    EXPECT_EQ(Show(in, out, c.tabs, IDOK,
                   [&c](tu::Script& s) {
                     s.expect_text(IDCANCEL, c.cancel);
                     s.expect_text(0x3021, c.apply);  // the Apply button
                   },
                   c.title),
              IDOK);
  }
}

// A library that lacks translations still shows their pages and texts, in English: a French user
// whose library translates only the About page and its title gets the whole device sheet.
TEST_F(Preferences, PagesALibraryLacksComeInEnglish) {
  UseLibrary(FIXTURE_LANGPART, u"part");
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x040C"));

  tu::Script script;
  script.wait_for(tu::Query(u"#32770", u"Propriétés de Tavrel RC8800 Series"));
  script.then("the English device page and the French About page", [this](HWND sheet) {
    return Tabs(sheet) == std::vector<std::u16string>{u"Device Settings", u"À propos"};
  });
  script.wait_for(tu::Query(u"Static", {}, 1249));
  script.expect_text(1249, u"Driver name:");
  script.expect_text(1462, u"Silent printing");  // a string the library's own block lacks
  script.click(IDCANCEL);
  tu::ScriptRun run(script);
  EXPECT_TRUE(PrinterProperties(nullptr, printer));
  EXPECT_TRUE(run.errors().empty()) << (run.errors().empty() ? "" : run.errors().front());
}

// A language library without some templates: their pages are left out of both sheets, and the
// device sheet goes through compstui with the page it has.
TEST_F(Preferences, PagesWithoutTemplatesAreLeftOut) {
  UseLibrary(FIXTURE_LANGZZ, u"zz");

  std::vector<BYTE> in = PrinterRecord(), out(XPSDM_SIZE);
  EXPECT_EQ(Show(in, out, {u"Basic"}, IDOK), IDOK);

  tu::Script script;
  script.wait_for(tu::Query(u"#32770", u"Tavrel RC8800 Series Properties"));
  script.then("the About page alone", [this](HWND sheet) { return Tabs(sheet) == std::vector<std::u16string>{u"About"}; });
  script.click(IDOK);
  tu::ScriptRun run(script);
  EXPECT_TRUE(PrinterProperties(nullptr, printer));
  EXPECT_TRUE(run.errors().empty()) << (run.errors().empty() ? "" : run.errors().front());
}

}  // namespace
