/*
 * Runs whole printing sessions on a printer DC against a fixture driver, interface DLL and
 * spooler, and checks what each of them was told, in which order, and what output came of it. A
 * Machine sets up the printer, the GDI calls under test make the driver and the DLL log lines, and
 * calls() hands over the lines logged since it was last read. A bare calls() therefore throws away
 * the log so far, so that the next comparison covers just the step after it. The helpers build the
 * expected lists piece by piece, and the order of the lines in them is part of what is tested.
 */
#include <windows.h>
#include <winddi.h>
#include <winspool.h>
#include <winplat/gdi.h>
#include <winplat/handles.h>

#include <gtest/gtest.h>

#include "fixture_printer.h"

using fixture::calls;
using fixture::Lines;
using fixture::Machine;

namespace {

const char16_t* kOutput = u"C:\\out.prn";

// The structure keeps the pointers it is given, so both strings must live until StartDocW has been
// called; the tests pass literals.
DOCINFOW doc(const char16_t* name, const char16_t* output = kOutput) {
  DOCINFOW di{};
  di.cbSize = sizeof di;
  di.lpszDocName = name;
  di.lpszOutput = output;
  return di;
}

// A null device mode stands for the printer's default, which the log shows as dm=null.
HDC open_dc(const DEVMODEW* dm = nullptr) { return CreateDCW(u"WINSPOOL", fixture::kPrinter, nullptr, dm); }

// What the driver and the interface DLL hear when a DC is created with the printer's default
// device mode, for a printer without halftone data.
Lines created(int orientation = 1) {
  // Tests replace single entries by position: 0 is CREATEDCPRE, 4 the DrvEnablePDEV line, 6
  // CREATEDCPOST. Adding or moving a line here means changing those indexes too.
  return {"ui CREATEDCPRE NUL: dm=null ic=0 hdc=null",
          "drv attach",
          "drv DrvQueryDriverInfo 1",
          "drv DrvEnableDriver 0x30100 16",
          "drv DrvEnablePDEV Fixture Printer NUL: cPat=6 cjCaps=320 cjDevInfo=312 orient=" +
              std::to_string(orientation) + " ht=none patterns=yes",
          "drv DrvCompletePDEV hdev=same",
          "ui CREATEDCPOST hdc=set dm=null"};
}

// What one StartPage and EndPage pair logs. n is the page number the driver reports when the page
// is sent, so successive pages of a document need 1, 2, 3.
Lines page(int n) {
  return {"ui STARTPAGE", "drv DrvStartPage ok", "ui ENDPAGE", "drv DrvSendPage " + std::to_string(n) + " ok"};
}

// This is the list for the last DC of the driver. While another DC is open, deleting one stops
// after DrvDisablePDEV, because the driver stays enabled and loaded.
Lines deleted() { return {"ui DELETEDC", "drv DrvDisablePDEV", "drv DrvDisableDriver", "drv detach"}; }

// The left operand is taken by value and extended, so the caller's own list is not changed and
// several pieces can be chained.
Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Nothing of a DC outlives it: no DC, no engine object, no driver DLL, no spooler handle.
void expect_nothing_left(size_t handles_before) {
  // The first four checks are absolute, while handles are compared with an earlier count. Take
  // that count after the Machine is built and before the first DC is created, or the set-up's own
  // handles spoil the comparison.
  EXPECT_EQ(winplat::gdi_dc_count(), 0u);
  EXPECT_EQ(winplat::engine_object_count(), 0u);
  EXPECT_EQ(winplat::loaded_printer_driver_count(), 0u);
  EXPECT_EQ(GetModuleHandleW(fixture::kDriverDll), nullptr);
  EXPECT_EQ(winplat::handle_count(), handles_before);
}

}  // namespace

TEST(PrinterDc, ThreePageDocumentCallsTheDriverInWindowsOrder) {
  Machine m;
  // With this record stored for the printer, the driver's enable line reads ht=132 dpi=600 instead
  // of ht=none.
  DEVHTINFO ht{};
  ht.DevPelsDPI = 600;
  m.set_data(u"CurDevHTInfo", REG_BINARY, &ht, sizeof ht);
  // Drops what was logged during set-up, so the final comparison starts with the creation of the
  // DC.
  winplat::clear_debug_output();
  const size_t handles = winplat::handle_count();

  HDC hdc = open_dc();
  ASSERT_NE(hdc, nullptr) << GetLastError();
  DOCINFOW di = doc(u"Doc");
  const int job = StartDocW(hdc, &di);
  ASSERT_GT(job, 0) << GetLastError();
  for (int i = 0; i < 3; ++i) {
    EXPECT_GT(StartPage(hdc), 0);
    EXPECT_GT(EndPage(hdc), 0);
  }
  EXPECT_GT(EndDoc(hdc), 0) << GetLastError();
  EXPECT_TRUE(DeleteDC(hdc));

  Lines expected = created();
  // Only the halftone part differs from the usual creation, so entry 4 alone is replaced.
  expected[4] = "drv DrvEnablePDEV Fixture Printer NUL: cPat=6 cjCaps=320 cjDevInfo=312 orient=1 ht=132 dpi=600 "
                "patterns=yes";
  // The surface exists just for the document: it is enabled before DrvStartDoc and disabled after
  // DrvEndDoc. In all 7 lines of creation, 4 of starting, 3 times 4 for the pages, 4 of ending and
  // 4 of deletion make 31.
  expected = expected + Lines{"ui STARTDOCPRE Doc", "drv DrvEnableSurface", "drv DrvStartDoc Doc 1 ok",
                              "ui STARTDOCPOST 1"} +
             page(1) + page(2) + page(3) +
             Lines{"ui ENDDOCPRE", "drv DrvEndDoc 0 abort=0 ok", "drv DrvDisableSurface", "ui ENDDOCPOST"} +
             deleted();
  EXPECT_EQ(calls(), expected);
  // The same job number that STARTDOCPOST and DrvStartDoc logged above.
  EXPECT_EQ(job, 1);
  // What the driver wrote reached the spooler's job, in order, once the document ended.
  EXPECT_EQ(m.read("out.prn"), "START Doc\nPAGE 1\nPAGE 2\nPAGE 3\nEND\n");
  expect_nothing_left(handles);
}

TEST(PrinterDc, ResetDcBetweenPagesMovesTheDocumentToANewPdev) {
  Machine m;
  std::vector<BYTE> landscape = m.devmode();
  // The orientation value counts only together with its bit in dmFields, which is set on the next
  // line.
  fixture::as_devmode(landscape)->dmOrientation = DMORIENT_LANDSCAPE;
  fixture::as_devmode(landscape)->dmFields |= DM_ORIENTATION;

  HDC hdc = open_dc();
  ASSERT_NE(hdc, nullptr);
  // Portrait baseline: a physical width of 4960 less an offset of 100 on each side. Landscape
  // turns the sheet, so the width becomes 7016 - 200 = 6816.
  EXPECT_EQ(GetDeviceCaps(hdc, HORZRES), 4760);
  DOCINFOW di = doc(u"Reset");
  ASSERT_GT(StartDocW(hdc, &di), 0);
  ASSERT_GT(StartPage(hdc), 0);
  // Not within a page: nothing reaches the driver.
  EXPECT_EQ(ResetDCW(hdc, fixture::as_devmode(landscape)), nullptr);
  ASSERT_GT(EndPage(hdc), 0);
  calls();

  // Success gives back the same handle; the DC lives on with another PDEV behind it.
  EXPECT_EQ(ResetDCW(hdc, fixture::as_devmode(landscape)), hdc);
  // The new PDEV is complete before the old one goes, because DrvResetPDEV needs both to carry
  // state across. The old surface is then dropped before its PDEV, and the new surface is enabled
  // before DrvStartDoc comes again, this time with no name and job 0. There is no DrvEndDoc in
  // between, which is why the output below has a single START.
  EXPECT_EQ(calls(), (Lines{"ui RESETDCPRE orient=2",
                            "drv DrvEnablePDEV Fixture Printer NUL: cPat=6 cjCaps=320 cjDevInfo=312 orient=2 ht=none "
                            "patterns=yes",
                            "drv DrvCompletePDEV hdev=same", "drv DrvResetPDEV 1->2", "drv DrvDisableSurface",
                            "drv DrvDisablePDEV", "drv DrvEnableSurface", "drv DrvStartDoc (null) 0 ok",
                            "ui RESETDCPOST"}));
  // The device's answers are the new PDEV's.
  EXPECT_EQ(GetDeviceCaps(hdc, HORZRES), 6816);
  EXPECT_EQ(GetDeviceCaps(hdc, PHYSICALWIDTH), 7016);

  ASSERT_GT(StartPage(hdc), 0);
  ASSERT_GT(EndPage(hdc), 0);
  ASSERT_GT(EndDoc(hdc), 0);
  // The page count went over to the new PDEV, and the job is one job.
  EXPECT_EQ(m.read("out.prn"), "START Reset\nPAGE 1\nPAGE 2\nEND\n");
  calls();

  // Between documents there is no surface: only the PDEVs change hands.
  std::vector<BYTE> portrait = m.devmode();
  EXPECT_EQ(ResetDCW(hdc, fixture::as_devmode(portrait)), hdc);
  // EndDoc has already disabled the surface, so the surface and DrvStartDoc lines of the first
  // reset are absent here.
  EXPECT_EQ(calls(), (Lines{"ui RESETDCPRE orient=1",
                            "drv DrvEnablePDEV Fixture Printer NUL: cPat=6 cjCaps=320 cjDevInfo=312 orient=1 ht=none "
                            "patterns=yes",
                            "drv DrvCompletePDEV hdev=same", "drv DrvResetPDEV 2->1", "drv DrvDisablePDEV",
                            "ui RESETDCPOST"}));
  EXPECT_EQ(GetDeviceCaps(hdc, HORZRES), 4760);
  // Unlike CreateDCW, a reset does not take null to mean the default device mode.
  EXPECT_EQ(ResetDCW(hdc, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(DeleteDC(hdc));
}

TEST(PrinterDc, AbortDocDropsTheJobAndTellsTheDriver) {
  Machine m;
  HDC hdc = open_dc();
  ASSERT_NE(hdc, nullptr);
  DOCINFOW di = doc(u"Aborted");
  ASSERT_GT(StartDocW(hdc, &di), 0);
  ASSERT_GT(StartPage(hdc), 0);
  calls();
  EXPECT_GT(AbortDoc(hdc), 0);
  // The open page is dropped, not finished: neither ENDPAGE nor DrvSendPage appears, in contrast
  // to EndDoc with a page open.
  EXPECT_EQ(calls(), (Lines{"ui ABORTDOC", "drv DrvEndDoc 1 abort=1 ok", "drv DrvDisableSurface"}));
  EXPECT_EQ(m.read("out.prn"), "(missing)");
  // The document is over: ending it again fails, and the next one starts afresh.
  EXPECT_EQ(EndDoc(hdc), SP_ERROR);
  EXPECT_EQ(AbortDoc(hdc), SP_ERROR);
  DOCINFOW next = doc(u"Next");
  ASSERT_GT(StartDocW(hdc, &next), 0);
  ASSERT_GT(EndDoc(hdc), 0);
  EXPECT_EQ(m.read("out.prn"), "START Next\nEND\n");

  // DeleteDC in the middle of a document aborts it.
  DOCINFOW left = doc(u"Left", u"C:\\left.prn");
  // A file name of its own, since out.prn still holds the Next document and could not show that
  // this one left nothing behind.
  ASSERT_GT(StartDocW(hdc, &left), 0);
  calls();
  EXPECT_TRUE(DeleteDC(hdc));
  // The interface DLL hears DELETEDC but no ABORTDOC; the driver gets the same abort as from
  // AbortDoc before its PDEV goes.
  EXPECT_EQ(calls(), (Lines{"ui DELETEDC", "drv DrvEndDoc 1 abort=1 ok", "drv DrvDisableSurface",
                            "drv DrvDisablePDEV", "drv DrvDisableDriver", "drv detach"}));
  EXPECT_EQ(m.read("left.prn"), "(missing)");
}

TEST(PrinterDc, DeviceCapsComeFromTheDriversGdiInfo) {
  Machine m;
  HDC hdc = open_dc();
  ASSERT_NE(hdc, nullptr);
  // The driver name may be null; the printer name is enough to find the driver.
  HDC ic = CreateICW(nullptr, fixture::kPrinter, nullptr, nullptr);
  ASSERT_NE(ic, nullptr);
  // Some values are worked out from others. HORZSIZE is 201.5 mm rounded up to 202, and ASPECTXY
  // is the diagonal of 600 by 600, about 848.5, rounded to 849. The last row is an index without a
  // meaning, which answers 0.
  struct Case {
    int index;
    int value;
  } cases[] = {
      {DRIVERVERSION, 0x500},
      {TECHNOLOGY, DT_RASPRINTER},
      {HORZSIZE, 202},  // given as -201500 micrometres
      {VERTSIZE, 289},
      {HORZRES, 4760},
      {VERTRES, 6816},
      {BITSPIXEL, 24},
      {PLANES, 1},
      {NUMCOLORS, -1},  // more than 8 bits a pixel
      {RASTERCAPS, RC_BITBLT | RC_BANDING | RC_SCALING | RC_STRETCHBLT},
      {TEXTCAPS, TC_RA_ABLE | TC_SA_DOUBLE},
      {ASPECTX, 600},
      {ASPECTY, 600},
      {ASPECTXY, 849},
      {LOGPIXELSX, 600},
      {LOGPIXELSY, 600},
      {SIZEPALETTE, 0},  // not a palette device, whatever ulNumPalReg says
      {COLORRES, 0},
      {PHYSICALWIDTH, 4960},
      {PHYSICALHEIGHT, 7016},
      {PHYSICALOFFSETX, 100},
      {PHYSICALOFFSETY, 100},
      {SHADEBLENDCAPS, 5},
      {NUMBRUSHES, 0},
      {12345, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetDeviceCaps(hdc, c.index), c.value) << "index " << c.index;
    EXPECT_EQ(GetDeviceCaps(ic, c.index), c.value) << "index " << c.index << " of the IC";
  }
  EXPECT_EQ(GetDeviceCaps(nullptr, HORZRES), 0);

  // An information context answers but does not print.
  calls();
  DOCINFOW di = doc(u"IC");
  EXPECT_EQ(StartDocW(ic, &di), SP_ERROR);
  // The refusal comes before either the interface DLL or the driver is asked.
  EXPECT_EQ(calls(), Lines{});
  EXPECT_TRUE(DeleteDC(ic));
  EXPECT_TRUE(DeleteDC(hdc));
  // The information context has a PDEV of its own, hence two DrvDisablePDEV lines, but the driver
  // itself is disabled once, after the second.
  EXPECT_EQ(calls(), (Lines{"ui DELETEDC", "drv DrvDisablePDEV", "ui DELETEDC", "drv DrvDisablePDEV",
                            "drv DrvDisableDriver", "drv detach"}));
}

TEST(PrinterDc, EscapesReachTheDriverWithTheirSizes) {
  Machine m;
  HDC hdc = open_dc();
  ASSERT_NE(hdc, nullptr);
  calls();

  struct Query {
    DWORD escape;
    int supported;
  } queries[] = {{0x10001, 1}, {PASSTHROUGH, 1}, {0x10002, 0}};
  for (const auto& q : queries) {
    // The input of QUERYESCSUPPORT is the number of the escape asked about, four bytes wide, and
    // the driver's answer comes back unchanged.
    EXPECT_EQ(ExtEscape(hdc, QUERYESCSUPPORT, sizeof q.escape, reinterpret_cast<LPCSTR>(&q.escape), 0, nullptr),
              q.supported)
        << q.escape;
    EXPECT_EQ(Escape(hdc, QUERYESCSUPPORT, sizeof q.escape, reinterpret_cast<LPCSTR>(&q.escape), nullptr),
              q.supported)
        << q.escape;
  }
  Lines expected;
  for (const auto& q : queries) {
    (void)q;
    // Each number is asked once through ExtEscape and once through Escape, and both log the same
    // two lines: escape 8 with 4 bytes in and 0 out. Three queries make 12 lines.
    for (int twice = 0; twice < 2; ++twice)
      expected = expected + Lines{"ui ESCAPE 8 4", "drv DrvEscape 8 4 0 pdev-ok"};
  }
  EXPECT_EQ(calls(), expected);

  // The private escape returns the input reversed, as far as the output buffer goes; outside a
  // document the SURFOBJ names the PDEV only, within one it is the document's surface.
  char out[4] = {};
  // The result is 1000 plus the input length, so 6 bytes give 1006. Reversed, the input is fedcba,
  // of which the 4-byte buffer takes fedc with no terminator; the string below is therefore built
  // with an explicit length.
  EXPECT_EQ(ExtEscape(hdc, 0x10001, 6, "abcdef", sizeof out, out), 1006);
  EXPECT_EQ(std::string(out, 4), "fedc");
  DOCINFOW di = doc(u"Esc");
  ASSERT_GT(StartDocW(hdc, &di), 0);
  calls();
  // Zeroed and longer than the 3 bytes returned, so the text ends in a null and can be read as a C
  // string.
  char big[8] = {};
  EXPECT_EQ(ExtEscape(hdc, 0x10001, 3, "xyz", sizeof big, big), 1003);
  EXPECT_EQ(std::string(big), "zyx");
  EXPECT_EQ(Escape(hdc, 0x10001, 3, "xyz", big), 1003);  // Escape gives no output size
  EXPECT_EQ(calls(), (Lines{"ui ESCAPE 65537 3", "drv DrvEscape 65537 3 8 ok", "ui ESCAPE 65537 3",
                            "drv DrvEscape 65537 3 0 ok"}));

  // Sizes that cannot be right never reach the driver.
  EXPECT_EQ(ExtEscape(hdc, 0x10001, -1, "x", 0, nullptr), SP_ERROR);
  EXPECT_EQ(ExtEscape(hdc, 0x10001, 4, nullptr, 0, nullptr), SP_ERROR);
  EXPECT_EQ(ExtEscape(hdc, 0x10001, 0, nullptr, 4, nullptr), SP_ERROR);
  // Two bytes cannot hold an escape number.
  EXPECT_EQ(ExtEscape(hdc, QUERYESCSUPPORT, 2, "ab", 0, nullptr), SP_ERROR);
  // The three calls before it were turned down before the interface DLL heard of them; the short
  // query gets as far as the DLL but not to the driver.
  EXPECT_EQ(calls(), (Lines{"ui ESCAPE 8 2"}));
  EXPECT_EQ(ExtEscape(nullptr, 0x10001, 0, nullptr, 0, nullptr), SP_ERROR);
  ASSERT_GT(EndDoc(hdc), 0);
  EXPECT_TRUE(DeleteDC(hdc));
}

TEST(PrinterDc, DriverThatRefusesThePdevLeavesNothingLoaded) {
  Machine m;
  const DWORD fail = 1;
  // This printer setting makes the fixture driver fail DrvEnablePDEV.
  m.set_data(u"FixtureFailEnablePDEV", REG_DWORD, &fail, sizeof fail);
  winplat::clear_debug_output();
  const size_t handles = winplat::handle_count();

  // Clears the last error, so the code checked below must come from the failed creation.
  SetLastError(0);
  EXPECT_EQ(open_dc(), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  // Only what had succeeded is undone: the driver is disabled and unloaded, but there is no
  // DrvDisablePDEV as no PDEV was made. The interface DLL still gets its CREATEDCPOST, with a null
  // DC.
  EXPECT_EQ(calls(), (Lines{"ui CREATEDCPRE NUL: dm=null ic=0 hdc=null", "drv attach", "drv DrvQueryDriverInfo 1",
                            "drv DrvEnableDriver 0x30100 16", "drv DrvEnablePDEV fail", "drv DrvDisableDriver",
                            "drv detach", "ui CREATEDCPOST hdc=null dm=null"}));
  expect_nothing_left(handles);
}

TEST(PrinterDc, DcsOfOneDriverShareItsDll) {
  Machine m(/*with_ui=*/false);
  const size_t handles = winplat::handle_count();
  HDC a = open_dc();
  HDC b = open_dc();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(winplat::loaded_printer_driver_count(), 1u);
  EXPECT_TRUE(DeleteDC(a));
  // The second delete of the same handle must fail without reaching the driver; the expected list
  // has a single DrvDisablePDEV.
  EXPECT_FALSE(DeleteDC(a));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // Without an interface DLL there are no document events; the driver is enabled once and
  // disabled with the last DC.
  Lines expected = {"drv attach",
                    "drv DrvQueryDriverInfo 1",
                    "drv DrvEnableDriver 0x30100 16",
                    "drv DrvEnablePDEV Fixture Printer NUL: cPat=6 cjCaps=320 cjDevInfo=312 orient=1 ht=none "
                    "patterns=yes",
                    "drv DrvCompletePDEV hdev=same",
                    "drv DrvEnablePDEV Fixture Printer NUL: cPat=6 cjCaps=320 cjDevInfo=312 orient=1 ht=none "
                    "patterns=yes",
                    "drv DrvCompletePDEV hdev=same",
                    "drv DrvDisablePDEV"};
  EXPECT_EQ(calls(), expected);
  EXPECT_NE(GetModuleHandleW(fixture::kDriverDll), nullptr);
  EXPECT_TRUE(DeleteDC(b));
  EXPECT_EQ(calls(), (Lines{"drv DrvDisablePDEV", "drv DrvDisableDriver", "drv detach"}));
  expect_nothing_left(handles);
}

TEST(PrinterDc, InterfaceDllMayChangeTheRecordOrRefuseTheDocument) {
  Machine m;
  // The fixture's interface DLL answers a 3-copy record with a landscape one of its own.
  std::vector<BYTE> dm = m.devmode();
  // Three copies is what makes the fixture's DLL substitute its own record.
  fixture::as_devmode(dm)->dmCopies = 3;
  HDC hdc = open_dc(fixture::as_devmode(dm));
  ASSERT_NE(hdc, nullptr);
  // The driver is enabled with the DLL's landscape record, not the caller's, so the list is built
  // for orientation 2. The first entry shows the caller's record going in, the last one the DLL's
  // in its place.
  Lines expected = created(2);
  expected[0] = "ui CREATEDCPRE NUL: dm=given ic=0 hdc=null";
  expected[6] = "ui CREATEDCPOST hdc=set dm=mine";
  EXPECT_EQ(calls(), expected);
  EXPECT_EQ(GetDeviceCaps(hdc, HORZRES), 6816);

  // A document the interface DLL refuses never reaches the spooler or the driver.
  DOCINFOW refused = doc(u"refuse");
  EXPECT_EQ(StartDocW(hdc, &refused), SP_ERROR);
  EXPECT_EQ(calls(), Lines{"ui STARTDOCPRE refuse"});
  // The refused StartDocW left no document open, so a page cannot start.
  EXPECT_EQ(StartPage(hdc), SP_ERROR);
  EXPECT_TRUE(DeleteDC(hdc));
}

TEST(PrinterDc, CallsOutOfTurnFail) {
  Machine m;
  std::vector<BYTE> bad = m.devmode();
  // A size too small for a device mode; the last row below expects it to be refused.
  fixture::as_devmode(bad)->dmSize = 10;
  struct Create {
    const char16_t* driver;
    const char16_t* device;
    const DEVMODEW* dm;
    DWORD error;
  } creates[] = {
      {nullptr, u"No Such Printer", nullptr, ERROR_INVALID_PRINTER_NAME},
      {nullptr, nullptr, nullptr, ERROR_INVALID_PARAMETER},
      {nullptr, u"", nullptr, ERROR_INVALID_PARAMETER},
      {u"WINSPOOL", fixture::kPrinter, fixture::as_devmode(bad), ERROR_INVALID_PARAMETER},
  };
  // Resetting the error each time keeps one row's code from passing for the next row's.
  for (const auto& c : creates) {
    SetLastError(0);
    EXPECT_EQ(CreateDCW(c.driver, c.device, nullptr, c.dm), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(winplat::gdi_dc_count(), 0u);

  HDC hdc = open_dc();
  ASSERT_NE(hdc, nullptr);
  DOCINFOW di = doc(u"Turns");
  // Pages and the end of a document need a document first. Once one is open, a second StartDocW,
  // an EndPage without a page and a StartPage within a page fail in turn, without disturbing the
  // open document.
  EXPECT_EQ(StartPage(hdc), SP_ERROR);
  EXPECT_EQ(EndPage(hdc), SP_ERROR);
  EXPECT_EQ(EndDoc(hdc), SP_ERROR);
  EXPECT_EQ(StartDocW(hdc, nullptr), SP_ERROR);
  ASSERT_GT(StartDocW(hdc, &di), 0);
  EXPECT_EQ(StartDocW(hdc, &di), SP_ERROR);
  EXPECT_EQ(EndPage(hdc), SP_ERROR);
  ASSERT_GT(StartPage(hdc), 0);
  EXPECT_EQ(StartPage(hdc), SP_ERROR);
  // EndDoc with a page open ends the page first.
  calls();
  EXPECT_GT(EndDoc(hdc), 0);
  EXPECT_EQ(calls(), (Lines{"ui ENDPAGE", "drv DrvSendPage 1 ok", "ui ENDDOCPRE", "drv DrvEndDoc 0 abort=0 ok",
                            "drv DrvDisableSurface", "ui ENDDOCPOST"}));
  // The failed calls left no trace in the output: one START and one page.
  EXPECT_EQ(m.read("out.prn"), "START Turns\nPAGE 1\nEND\n");
  EXPECT_TRUE(DeleteDC(hdc));

  // Just the handle's value is kept; the DC behind it has been deleted.
  const HDC gone = hdc;
  EXPECT_EQ(StartDocW(gone, &di), SP_ERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(ResetDCW(gone, fixture::as_devmode(bad)), nullptr);
}
