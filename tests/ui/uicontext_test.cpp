// UI contexts: what a new context holds, the language and picture libraries it loads with the
// user's language, the process's own reference to the language library, and the cached default
// context that keeps no handles.
#include <windows.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "langres.h"
#include "uicontext.h"
#include "ui_test_util.h"

namespace {

constexpr const char16_t* kPrinter = u"Tavrel RC8800 Series";
const std::u16string kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

std::u16string FileNameOf(HMODULE h) {
  if (!h) return u"(none)";
  WCHAR path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(h, path, MAX_PATH);
  std::u16string p(path, n);
  return p.substr(p.find_last_of(u"\\/") + 1);
}

bool Loaded(const char16_t* file) { return GetModuleHandleW((kDriverFolder + file).c_str()) != nullptr; }

struct Contexts : ::testing::Test {
  winplat::FreshRoot root{true};
  HANDLE printer = nullptr;
  void SetUp() override { ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, nullptr)); }
  void TearDown() override {
    ReleaseProcessUiState();
    ClosePrinter(printer);
  }
  UiContext* Create(const DEVMODEW* in = nullptr) { return CreateUiContextFrom(kDriverFolder, printer, in); }
};

TEST_F(Contexts, NewContextHoldsThePrintersSettingsAndLibraries) {
  std::vector<BYTE> in(XPSDM_SIZE);
  ASSERT_EQ(DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(in.data()), nullptr,
                                DM_OUT_BUFFER),
            IDOK);
  auto* dm = reinterpret_cast<DEVMODEW*>(in.data());
  dm->dmCopies = 3;
  dm->dmFields |= DM_COPIES;
  UiContext* ctx = Create(dm);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(std::u16string(ctx->driverName), kPrinter);
  EXPECT_EQ(ctx->printer, printer);
  EXPECT_EQ(ctx->privateSettings, &ctx->settings.oem);
  EXPECT_EQ(ctx->publicSettings, &ctx->settings.dm);
  EXPECT_EQ(ctx->settings.dm.dmCopies, 3);  // the caller's record over the printer's
  EXPECT_EQ(ctx->settings.dm.dmDriverExtra, XPSDM_PRIVATE_SIZE);
  EXPECT_EQ(std::u16string(ctx->settings.oem.FavoriteName), u"Default Settings");
  EXPECT_EQ(ctx->favoriteNumber, 0);
  EXPECT_NE(ctx->featureItems[0].key[0], 0);  // the feature table is built
  EXPECT_EQ(FileNameOf(ctx->resourceLibrary), u"rc8800gdiuienus.dll");
  EXPECT_EQ(FileNameOf(ctx->bitmapLibrary), u"rc8800gdiuiResBmp.dll");
  EXPECT_EQ(ProcessLanguageLibrary(), ctx->resourceLibrary);
  const std::vector<BYTE> zeros(sizeof ctx->settings.oem.CustomPaperSize, 0);
  EXPECT_EQ(memcmp(ctx->settings.oem.CustomPaperSize, zeros.data(), zeros.size()), 0);
  FreeUiContext(ctx, true);
}

// Only the colour models ("Tavrel R...") keep colour; any other driver prints in monochrome
// whatever the caller's record asks.
TEST_F(Contexts, ModelsOutsideTheColourFamilyPrintMonochrome) {
  DRIVER_INFO_3W di{};
  di.cVersion = 3;
  di.pName = const_cast<LPWSTR>(u"Tavrel KX100 Series");
  di.pEnvironment = const_cast<LPWSTR>(u"Windows x64");
  di.pDriverPath = const_cast<LPWSTR>(u"rc8800drv.dll");
  di.pDataFile = const_cast<LPWSTR>(u"rc8800.dat");
  di.pConfigFile = const_cast<LPWSTR>(u"rc8800UI.dll");
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&di))) << GetLastError();
  PRINTER_INFO_2W pi{};
  pi.pPrinterName = const_cast<LPWSTR>(u"Mono Desk");
  pi.pPortName = const_cast<LPWSTR>(u"NUL:");
  pi.pDriverName = di.pName;
  pi.pPrintProcessor = const_cast<LPWSTR>(u"winprint");
  HANDLE mono = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
  ASSERT_NE(mono, nullptr) << GetLastError();

  std::vector<BYTE> in(XPSDM_SIZE);
  ASSERT_EQ(DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(in.data()), nullptr,
                                DM_OUT_BUFFER),
            IDOK);
  auto* dm = reinterpret_cast<DEVMODEW*>(in.data());
  dm->dmColor = DMCOLOR_COLOR;
  dm->dmFields |= DM_COLOR;
  struct Row {
    HANDLE printer;
    const char16_t* driver;
    short color;
  } rows[] = {{printer, kPrinter, DMCOLOR_COLOR}, {mono, u"Tavrel KX100 Series", DMCOLOR_MONOCHROME}};
  for (const Row& r : rows) {
    UiContext* ctx = CreateUiContextFrom(kDriverFolder, r.printer, dm);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(std::u16string(ctx->driverName), r.driver);
    EXPECT_EQ(ctx->settings.dm.dmColor, r.color);
    FreeUiContext(ctx, true);
  }
  ClosePrinter(mono);
}

TEST_F(Contexts, WithoutThePictureLibraryThereIsNoContext) {
  ASSERT_TRUE(DeleteFileW((kDriverFolder + UI_BITMAP_LIBRARY).c_str()));
  EXPECT_EQ(Create(), nullptr);
  // The context's language reference went with it; the process's own stays until released.
  EXPECT_TRUE(Loaded(u"rc8800gdiuienus.dll"));
  ReleaseProcessUiState();
  EXPECT_FALSE(Loaded(u"rc8800gdiuienus.dll"));
}

// The user's language chooses the library of every new context and of the process; each context
// holds its own reference, so freeing contexts in any order leaves the process's library loaded
// and readable until the process lets it go.
TEST_F(Contexts, LanguageLibraryOutlivesEveryContextInAnyOrder) {
  struct Row {
    const char* uiLanguage;
    const char16_t* library;
    const char16_t* favourite;  // text 202
    bool freeFirstCreatedFirst;
  };
  const Row rows[] = {
      {"0x0409", u"rc8800gdiuienus.dll", u"Default Settings", true},
      {"0x0409", u"rc8800gdiuienus.dll", u"Default Settings", false},
      {"0x040C", u"rc8800gdiuifr.dll", u"Réglages par défaut", true},
      {"0x0C01", u"rc8800gdiuiar.dll", u"الإعدادات الافتراضية", false},
      {"0x0410", u"rc8800gdiuienus.dll", u"Default Settings", true},  // no Italian library: English
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.uiLanguage);
    ASSERT_TRUE(winplat::set_root_setting("UILanguage", r.uiLanguage));
    UiContext* a = Create();
    UiContext* b = Create();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(FileNameOf(a->resourceLibrary), r.library);
    EXPECT_EQ(std::u16string(a->settings.oem.FavoriteName), r.favourite);
    FreeUiContext(r.freeFirstCreatedFirst ? a : b, true);
    FreeUiContext(r.freeFirstCreatedFirst ? b : a, true);
    ASSERT_TRUE(Loaded(r.library));
    WCHAR text[64];
    EXPECT_GT(LoadResString(ProcessLanguageLibrary(), 202, text, ARRAYSIZE(text)), 0);
    EXPECT_EQ(std::u16string(text), r.favourite);
    // A later context finds the library as it was.
    UiContext* c = Create();
    ASSERT_NE(c, nullptr);
    FreeUiContext(c, true);
    ReleaseProcessUiState();
    EXPECT_FALSE(Loaded(r.library));
    EXPECT_EQ(ProcessLanguageLibrary(), nullptr);
  }
}

TEST_F(Contexts, ANewLanguageReplacesTheProcessesLibrary) {
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0409"));
  UiContext* en = Create();
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x040C"));
  UiContext* fr = Create();
  ASSERT_TRUE(en && fr);
  EXPECT_EQ(ProcessLanguageLibrary(), fr->resourceLibrary);
  FreeUiContext(en, true);
  EXPECT_FALSE(Loaded(u"rc8800gdiuienus.dll"));  // the process dropped its reference to it
  FreeUiContext(fr, true);
  EXPECT_TRUE(Loaded(u"rc8800gdiuifr.dll"));
}

// A caller without a context of its own keeps the library it took even when another context
// replaces the process's library meanwhile.
TEST_F(Contexts, ATakenLanguageLibraryStaysUntilGivenBack) {
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x040C"));
  UiContext* fr = Create();
  ASSERT_NE(fr, nullptr);
  FreeUiContext(fr, true);
  HMODULE taken = AcquireProcessLanguageLibrary();
  ASSERT_NE(taken, nullptr);
  ASSERT_TRUE(winplat::set_root_setting("UILanguage", "0x0409"));
  UiContext* en = Create();  // the process now keeps the English library and drops the French one
  ASSERT_NE(en, nullptr);
  FreeUiContext(en, true);
  ASSERT_TRUE(Loaded(u"rc8800gdiuifr.dll"));
  WCHAR text[64];
  EXPECT_GT(LoadResString(taken, 202, text, ARRAYSIZE(text)), 0);
  EXPECT_EQ(std::u16string(text), u"Réglages par défaut");
  FreeLibrary(taken);
  EXPECT_FALSE(Loaded(u"rc8800gdiuifr.dll"));
}

// The cached default context is a copy of the settings: a copy taken after its context is gone
// hands on no sheet, printer or library of that context.
TEST_F(Contexts, CachedCopyHoldsSettingsWithoutHandles) {
  UiContext out{};
  UiContext* ctx = Create();
  ASSERT_NE(ctx, nullptr);
  ctx->hComPropSheet = reinterpret_cast<HANDLE>(0x1234);
  FreeUiContext(ctx, true);
  ASSERT_TRUE(CopyCachedUiContext(&out));
  EXPECT_EQ(out.resourceLibrary, nullptr);
  EXPECT_EQ(out.bitmapLibrary, nullptr);
  EXPECT_EQ(out.printer, nullptr);
  EXPECT_EQ(out.hComPropSheet, nullptr);
  EXPECT_EQ(out.pfnComPropSheet, nullptr);
  EXPECT_EQ(out.privateSettings, &out.settings.oem);
  EXPECT_EQ(out.publicSettings, &out.settings.dm);
  EXPECT_EQ(std::u16string(out.driverName), kPrinter);
  EXPECT_EQ(out.settings.dm.dmSize, XPSDM_PUBLIC_SIZE);
  EXPECT_EQ(out.settings.dm.dmDriverExtra, XPSDM_PRIVATE_SIZE);
  EXPECT_NE(out.featureItems[0].key[0], 0);
}

}  // namespace
