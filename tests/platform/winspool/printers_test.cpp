/*
 * Exercises the winspool printer calls end to end: adding, opening, reading, listing, changing and
 * deleting printers, plus printer data, device modes, connections and the default printer. Tests
 * built on PrinterFixture start with one driver and an open "Office Laser"; the plain Printers
 * tests create their own root and drivers. A driver has to be added before a printer can name it.
 * Variable-size results mostly come through fetch, and the typed pointers taken from them point
 * into the returned vector, so it has to outlive them. Results are checked against the registry, a
 * second handle, or the bytes sample_devmode rebuilds for the same size.
 */
#include "spooltest.h"

#include <winplat/handles.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

using namespace spooltest;
using winplat::FreshRoot;

namespace {

// A device mode with a driver part, as a driver's UI would store it.
std::vector<BYTE> sample_devmode(WORD extra) {
  // The vector zero-fills header and driver part, so fields not set below are 0 and two calls with
  // the same size compare equal byte for byte.
  std::vector<BYTE> buf(sizeof(DEVMODEW) + extra);
  auto* dm = reinterpret_cast<DEVMODEW*>(buf.data());
  dm->dmSpecVersion = DM_SPECVERSION;
  dm->dmDriverVersion = 0x0102;
  dm->dmSize = sizeof(DEVMODEW);
  dm->dmDriverExtra = extra;
  dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
  dm->dmOrientation = DMORIENT_PORTRAIT;
  dm->dmPaperSize = DMPAPER_LETTER;
  dm->dmCopies = 1;
  // The driver part starts right behind the public header. With extra = 16 it holds 0xA0 to 0xAF,
  // so a truncated or shifted copy shows up in a comparison.
  for (WORD i = 0; i < extra; ++i) buf[sizeof(DEVMODEW) + i] = static_cast<BYTE>(0xA0 + i);
  return buf;
}

// Reads a string value under HKEY_LOCAL_MACHINE. Any failure, be it a missing key, a missing value
// or text too long for the 512-character buffer, comes back as "(none)", so a comparison fails
// visibly instead of aborting the test. The size passed in is in bytes, not characters.
std::u16string reg_sz(const std::u16string& key, const char16_t* value) {
  WCHAR buf[512];
  DWORD cb = sizeof buf;
  DWORD type = 0;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), value, 0xFFFF, &type, buf, &cb) != ERROR_SUCCESS) return u"(none)";
  return buf;
}

const std::u16string kPrinters = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";

// A machine with one driver and one printer on the built-in "NUL:" port.
struct PrinterFixture : ::testing::Test {
  // As a member, the root is built before SetUp and destroyed after TearDown, so the printer
  // handle is closed while the root still exists.
  FreshRoot root;
  HANDLE printer = nullptr;
  void SetUp() override {
    ASSERT_TRUE(add_driver(u"Test Driver")) << GetLastError();
    // The record below points into this vector, so it has to stay alive until AddPrinterW returns.
    std::vector<BYTE> dm = sample_devmode(16);
    // Zeroed, so what is not named below, such as the data type and the attributes, reaches the
    // spooler as null or 0.
    PRINTER_INFO_2W pi{};
    pi.pPrinterName = W(u"Office Laser");
    pi.pPortName = W(u"NUL:");
    pi.pDriverName = W(u"Test Driver");
    pi.pPrintProcessor = W(u"winprint");
    pi.pComment = W(u"second floor");
    pi.pLocation = W(u"Room 12");
    pi.pDevMode = reinterpret_cast<LPDEVMODEW>(dm.data());
    pi.Priority = 5;
    printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    ASSERT_NE(printer, nullptr) << GetLastError();
  }
  void TearDown() override {
    // googletest runs TearDown even when an ASSERT in SetUp failed, and the handle is null then. A
    // test that deletes the printer leaves the handle open, so the close here still has to
    // succeed.
    if (printer) {
      EXPECT_TRUE(ClosePrinter(printer));
    }
  }
};

}  // namespace

TEST_F(PrinterFixture, RecordRoundTripsThroughTheSpoolerKeys) {
  // What AddPrinter stored is where the spooler keeps it.
  EXPECT_EQ(reg_sz(kPrinters + u"Office Laser", u"Port"), u"NUL:");
  EXPECT_EQ(reg_sz(kPrinters + u"Office Laser", u"Printer Driver"), u"Test Driver");
  EXPECT_EQ(reg_sz(kPrinters + u"Office Laser", u"Location"), u"Room 12");
  // The registry keeps the bare file name; the driver record read further down returns the same
  // file with its full directory.
  EXPECT_EQ(reg_sz(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3\\Test Driver",
                   u"Configuration File"),
            u"testui.dll");

  // A second handle, opened by a name spelt differently, reads it back at every level.
  HANDLE h = open_printer(u"OFFICE laser");
  // Later calls all use this handle, so the test stops here if the lookup by a differently cased
  // name fails.
  ASSERT_NE(h, nullptr);
  auto b2 = fetch([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(h, 2, b, cb, n); });
  auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(b2.data());
  EXPECT_EQ(str(p2->pPrinterName), u"Office Laser");
  // A local printer has a null server name, which str renders as "(null)"; the level 4 check below
  // looks at the pointer itself.
  EXPECT_EQ(str(p2->pServerName), u"(null)");
  EXPECT_EQ(str(p2->pPortName), u"NUL:");
  EXPECT_EQ(str(p2->pDriverName), u"Test Driver");
  EXPECT_EQ(str(p2->pComment), u"second floor");
  EXPECT_EQ(str(p2->pLocation), u"Room 12");
  EXPECT_EQ(str(p2->pPrintProcessor), u"winprint");
  EXPECT_EQ(p2->Priority, 5u);
  EXPECT_TRUE(p2->Attributes & PRINTER_ATTRIBUTE_LOCAL);
  EXPECT_TRUE(p2->Attributes & PRINTER_ATTRIBUTE_DEFAULT);  // the first printer becomes the default
  ASSERT_NE(p2->pDevMode, nullptr);
  // Rebuilds the bytes the fixture passed in. Comparing dm.size() bytes covers the header and the
  // 16 driver bytes behind it.
  const std::vector<BYTE> dm = sample_devmode(16);
  EXPECT_EQ(0, std::memcmp(p2->pDevMode, dm.data(), dm.size()));
  // The device mode shares the buffer with strings of two-byte characters, so its offset has to be
  // rounded up to a multiple of 8 rather than follow straight on.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p2->pDevMode) % 8, 0u);

  auto b1 = fetch([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(h, 1, b, cb, n); });
  auto* p1 = reinterpret_cast<PRINTER_INFO_1W*>(b1.data());
  EXPECT_EQ(str(p1->pName), u"Office Laser");
  // The level 1 description is put together from name, driver and location, joined by commas
  // without spaces.
  EXPECT_EQ(str(p1->pDescription), u"Office Laser,Test Driver,Room 12");
  EXPECT_EQ(str(p1->pComment), u"second floor");

  auto b4 = fetch([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(h, 4, b, cb, n); });
  auto* p4 = reinterpret_cast<PRINTER_INFO_4W*>(b4.data());
  EXPECT_EQ(str(p4->pPrinterName), u"Office Laser");
  EXPECT_EQ(p4->pServerName, nullptr);

  auto d3 = fetch([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterDriverW(h, nullptr, 3, b, cb, n); });
  auto* di = reinterpret_cast<DRIVER_INFO_3W*>(d3.data());
  EXPECT_EQ(di->cVersion, 3u);
  EXPECT_EQ(str(di->pEnvironment), u"Windows x64");
  EXPECT_EQ(str(di->pDriverPath), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\testdrv.dll");
  EXPECT_EQ(str(di->pConfigFile), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\testui.dll");
  EXPECT_EQ(str(di->pDataFile), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\test.dat");
  SetLastError(0);
  DWORD needed = 0;
  // The driver was added for x64, so asking for it under another environment fails with an error
  // about the environment, not about the buffer, although the buffer is null and empty.
  EXPECT_FALSE(GetPrinterDriverW(h, W(u"Windows NT x86"), 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ENVIRONMENT));
  EXPECT_TRUE(ClosePrinter(h));
}

// Runs the same sequence of buffer sizes through every call in the table, so a call that sizes its
// result differently from how it writes it is caught, whichever record it returns.
TEST_F(PrinterFixture, BuffersFollowTheDocumentedRules) {
  struct Case {
    const char* what;
    Call call;
  } cases[] = {
      {"GetPrinter 1", [&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(printer, 1, b, cb, n); }},
      {"GetPrinter 2", [&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(printer, 2, b, cb, n); }},
      {"GetPrinter 4", [&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(printer, 4, b, cb, n); }},
      {"GetPrinterDriver 2", [&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterDriverW(printer, nullptr, 2, b, cb, n); }},
      {"GetPrinterDriver 3", [&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterDriverW(printer, nullptr, 3, b, cb, n); }},
      {"GetPrinterDriverDirectory",
       [&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterDriverDirectoryW(nullptr, nullptr, 1, b, cb, n); }},
      {"EnumPrinters 2",
       [&](LPBYTE b, DWORD cb, LPDWORD n) {
         // The enumerating calls take one more output than Call allows for. The count is dropped
         // here since this test is about sizes.
         DWORD count = 0;
         return EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, b, cb, n, &count);
       }},
      {"EnumPorts 2",
       [&](LPBYTE b, DWORD cb, LPDWORD n) {
         DWORD count = 0;
         return EnumPortsW(nullptr, 2, b, cb, n, &count);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DWORD needed = 0;
    // Cleared so that the code read below must come from this call and not from the previous case.
    SetLastError(0);
    EXPECT_FALSE(c.call(nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // Stops here on 0, because needed - 1 below would wrap to a huge unsigned size.
    ASSERT_GT(needed, 0u);
    // One byte short: refused, the size repeated, and nothing written.
    std::vector<BYTE> small(needed - 1, 0xCD);
    DWORD again = 0;
    EXPECT_FALSE(c.call(small.data(), needed - 1, &again));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(again, needed);
    // Each byte was filled with 0xCD. If all needed - 1 are still 0xCD, the refused call left no
    // partial record behind.
    EXPECT_EQ(std::count(small.begin(), small.end(), 0xCD), static_cast<long>(needed - 1));
    // A NULL buffer that claims a size.
    EXPECT_FALSE(c.call(nullptr, needed, &again));
    // A null pointer with a nonzero size is reported as a bad buffer, unlike the null and 0 pair
    // above, which is the regular way to ask for the size.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    // Exactly the size: every pointer the records hold points into the caller's buffer.
    std::vector<BYTE> buf(needed + 64, 0xCD);
    // Only needed bytes are announced although the vector is 64 longer; the tail serves as a guard
    // zone.
    ASSERT_TRUE(c.call(buf.data(), needed, &again));
    // The guard bytes keep their fill, so the call wrote nothing in the 64 bytes past the size it
    // was given.
    EXPECT_EQ(std::count(buf.begin() + needed, buf.end(), 0xCD), 64);
  }
  // The strings a record points at lie inside the buffer, after the records.
  auto all = fetch([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(printer, 2, b, cb, n); });
  auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(all.data());
  // The fixture left the data type null, so this also requires the spooler to supply one: a null
  // pointer would fail the lower bound.
  for (const void* s : {static_cast<const void*>(p2->pPrinterName), static_cast<const void*>(p2->pPortName),
                        static_cast<const void*>(p2->pDevMode), static_cast<const void*>(p2->pDatatype)}) {
    // The lower bound keeps the data clear of the fixed record at the front. Both bounds test
    // where an item starts, not where it ends.
    EXPECT_GE(static_cast<const BYTE*>(s), all.data() + sizeof(PRINTER_INFO_2W));
    EXPECT_LT(static_cast<const BYTE*>(s), all.data() + all.size());
  }
  auto dir = fetch([](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterDriverDirectoryW(nullptr, nullptr, 1, b, cb, n); });
  EXPECT_EQ(std::u16string(reinterpret_cast<LPCWSTR>(dir.data())), u"C:\\Windows\\System32\\spool\\drivers\\x64");
  DWORD needed = 0;
  // An unsupported level is reported as such even without a buffer, so the level is judged ahead
  // of the size.
  EXPECT_FALSE(GetPrinterW(printer, 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
}

TEST_F(PrinterFixture, EnumeratesEveryPrinterAtEachLevel) {
  ASSERT_TRUE(add_driver(u"Other Driver"));
  // The second printer uses its own driver and shares the NUL: port with the first, so a port may
  // serve more than one printer.
  HANDLE second = add_printer(u"Label Printer", u"NUL:", u"Other Driver");
  ASSERT_NE(second, nullptr);
  for (DWORD level : {1u, 2u, 4u}) {
    SCOPED_TRACE(level);
    DWORD count = 0;
    // The count is captured by reference, so after fetch returns it holds what the last call
    // wrote.
    auto buf = fetch([&](LPBYTE b, DWORD cb, LPDWORD n) {
      return EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, level, b, cb, n, &count);
    });
    ASSERT_EQ(count, 2u);
    std::vector<std::u16string> names;
    // The buffer begins with an array of records whose size depends on the level, so the cast must
    // match the level or the index would step to the wrong place.
    for (DWORD i = 0; i < count; ++i) {
      if (level == 1) names.push_back(reinterpret_cast<PRINTER_INFO_1W*>(buf.data())[i].pName);
      if (level == 2) names.push_back(reinterpret_cast<PRINTER_INFO_2W*>(buf.data())[i].pPrinterName);
      if (level == 4) names.push_back(reinterpret_cast<PRINTER_INFO_4W*>(buf.data())[i].pPrinterName);
    }
    // Sorted so that the test does not depend on the order in which the spooler lists printers.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Label Printer", u"Office Laser"}));
  }
  // Starts at 7 so that the 0 checked below must have been written by the call. An empty list
  // needs no space, so a null buffer succeeds here instead of giving ERROR_INSUFFICIENT_BUFFER.
  DWORD needed = 0, count = 7;
  EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(count, 0u);  // every printer here is a local one
  // Deleting removes the printer but not the handle, which still has to be closed afterwards.
  EXPECT_TRUE(DeletePrinter(second));
  EXPECT_TRUE(ClosePrinter(second));
  auto left = fetch([&](LPBYTE b, DWORD cb, LPDWORD n) { return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, b, cb, n, &count); });
  EXPECT_EQ(count, 1u);
}

// A printer of another machine reached through the user's connection: named "\\server\printer"
// with its server in level 2 and 4, listed with PRINTER_ENUM_CONNECTIONS and never as a local one.
TEST_F(PrinterFixture, ConnectionsReachPrintersOfAnotherMachine) {
  // A writable array, since these calls take a non-const string. The part after the server is also
  // the name of the fixture's local printer, so the checks below depend on the server part to tell
  // the two apart.
  WCHAR remote[] = u"\\\\PRINTSRV\\Office Laser";
  HANDLE h = nullptr;
  EXPECT_FALSE(OpenPrinterW(remote, &h, nullptr));  // not connected yet
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  // In turn: a printer the server does not have, a server without a printer, an empty server name,
  // a local name, and nothing at all.
  for (const char16_t* bad : {u"\\\\PRINTSRV\\No Such Printer", u"\\\\PRINTSRV", u"\\\\\\Office Laser",
                              u"Office Laser", u""}) {
    SCOPED_TRACE(winplat::to_utf8(bad));
    // A literal cannot be passed as a non-const string, so each name is copied first.
    std::u16string name(bad);
    SetLastError(0);
    EXPECT_FALSE(AddPrinterConnectionW(name.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  }
  ASSERT_TRUE(AddPrinterConnectionW(remote)) << GetLastError();
  // Adding it twice succeeds but keeps no count: the list below shows it once, and a single delete
  // further down is enough to remove it.
  ASSERT_TRUE(AddPrinterConnectionW(remote));  // again: still one connection

  ASSERT_TRUE(OpenPrinterW(remote, &h, nullptr)) << GetLastError();
  auto info2 = fetch([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(h, 2, b, cb, n); });
  auto* pi2 = reinterpret_cast<PRINTER_INFO_2W*>(info2.data());
  // Must stop on null, because building a string from a null pointer is undefined.
  ASSERT_NE(pi2->pServerName, nullptr);
  EXPECT_EQ(std::u16string(pi2->pServerName), u"\\\\PRINTSRV");
  EXPECT_EQ(std::u16string(pi2->pPrinterName), u"\\\\PRINTSRV\\Office Laser");
  EXPECT_EQ(std::u16string(pi2->pDriverName), u"Test Driver");
  // Masks out the two bits of interest: the network bit must be set and the local bit clear,
  // whatever other attributes are present.
  EXPECT_EQ(pi2->Attributes & (PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_NETWORK), static_cast<DWORD>(PRINTER_ATTRIBUTE_NETWORK));
  auto info4 = fetch([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(h, 4, b, cb, n); });
  auto* pi4 = reinterpret_cast<PRINTER_INFO_4W*>(info4.data());
  EXPECT_EQ(std::u16string(pi4->pServerName), u"\\\\PRINTSRV");
  EXPECT_EQ(std::u16string(pi4->pPrinterName), u"\\\\PRINTSRV\\Office Laser");
  EXPECT_TRUE(ClosePrinter(h));

  // The local printer stays local; the connection shows only among the connections.
  auto mine = fetch([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(printer, 2, b, cb, n); });
  EXPECT_EQ(reinterpret_cast<PRINTER_INFO_2W*>(mine.data())->pServerName, nullptr);
  // Lists the level 4 names for the given flags. The strings are copied out because buf is gone
  // when the lambda returns.
  auto names = [](DWORD flags) {
    DWORD count = 0;
    auto buf = fetch([&](LPBYTE b, DWORD cb, LPDWORD n) { return EnumPrintersW(flags, nullptr, 4, b, cb, n, &count); });
    std::vector<std::u16string> out;
    for (DWORD i = 0; i < count; ++i) out.push_back(reinterpret_cast<PRINTER_INFO_4W*>(buf.data())[i].pPrinterName);
    // Sorting goes by code unit: "O" is 0x4F and the backslash 0x5C, so the local name comes
    // before the connection in the combined list.
    std::sort(out.begin(), out.end());
    return out;
  };
  using Names = std::vector<std::u16string>;
  EXPECT_EQ(names(PRINTER_ENUM_LOCAL), Names{u"Office Laser"});
  EXPECT_EQ(names(PRINTER_ENUM_CONNECTIONS), Names{u"\\\\PRINTSRV\\Office Laser"});
  EXPECT_EQ(names(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS), (Names{u"Office Laser", u"\\\\PRINTSRV\\Office Laser"}));

  ASSERT_TRUE(DeletePrinterConnectionW(remote)) << GetLastError();
  // The second delete fails, which shows that the first removed the connection completely although
  // it had been added twice.
  EXPECT_FALSE(DeletePrinterConnectionW(remote));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  DWORD needed = 0, count = 7;
  EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(OpenPrinterW(remote, &h, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

TEST_F(PrinterFixture, RefusesWhatCannotBeAPrinter) {
  // Gives the rows below a driver that exists, so each of them fails for the one thing it gets
  // wrong.
  ASSERT_TRUE(add_driver(u"Spare Driver"));
  // Each row has a single fault: the port, the driver, the print processor, a comma, a backslash,
  // an empty name, or a name already taken in another case.
  struct Case {
    const char16_t* name;
    const char16_t* port;
    const char16_t* driver;
    const char16_t* processor;
    DWORD error;
  } cases[] = {
      {u"New One", u"LPT9:", u"Spare Driver", u"winprint", ERROR_UNKNOWN_PORT},
      {u"New One", u"NUL:", u"No Such Driver", u"winprint", ERROR_UNKNOWN_PRINTER_DRIVER},
      {u"New One", u"NUL:", u"Spare Driver", u"lpdprint", ERROR_UNKNOWN_PRINTPROCESSOR},
      {u"a,b", u"NUL:", u"Spare Driver", u"winprint", ERROR_INVALID_PRINTER_NAME},
      {u"a\\b", u"NUL:", u"Spare Driver", u"winprint", ERROR_INVALID_PRINTER_NAME},
      {u"", u"NUL:", u"Spare Driver", u"winprint", ERROR_INVALID_PRINTER_NAME},
      {u"OFFICE LASER", u"NUL:", u"Spare Driver", u"winprint", ERROR_PRINTER_ALREADY_EXISTS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(winplat::to_utf8(c.name));
    SetLastError(0);
    // Success would return a handle; a refusal returns null, so there is nothing to close.
    EXPECT_EQ(add_printer(c.name, c.port, c.driver, c.processor), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(AddPrinterW(nullptr, 1, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  // The rows that failed on port, driver or processor used this name, so finding nothing shows
  // that they left no half-made printer behind.
  EXPECT_EQ(open_printer(u"New One"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  // A name with a job suffix does not open, although the printer in front of the comma exists.
  EXPECT_EQ(open_printer(u"Office Laser,Job 3"), nullptr);

  // A printer deleted through one handle is gone for the others.
  HANDLE other = open_printer(u"Office Laser");
  ASSERT_NE(other, nullptr);
  // Deletes through the fixture's own handle, which TearDown still closes later.
  EXPECT_TRUE(DeletePrinter(printer));
  DWORD needed = 0;
  // The other handle stays a valid handle but reports the deletion. Opening by name below fails as
  // well, and closing it works exactly once.
  EXPECT_FALSE(GetPrinterW(other, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_DELETED));
  EXPECT_EQ(open_printer(u"Office Laser"), nullptr);
  EXPECT_TRUE(ClosePrinter(other));
  EXPECT_FALSE(ClosePrinter(other));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(PrinterFixture, SetPrinterChangesTheRecordAndItsState) {
  auto buf = fetch([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(printer, 2, b, cb, n); });
  auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  // Edits the record in place and writes it back whole. The untouched pointers still lead into
  // buf, so the other fields are sent again with their old values.
  p2->pComment = W(u"moved");
  // Null clears the stored text rather than meaning "leave as it is"; it reads back as null.
  p2->pLocation = nullptr;
  ASSERT_TRUE(SetPrinterW(printer, 2, buf.data(), 0)) << GetLastError();
  auto after = fetch([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(printer, 2, b, cb, n); });
  auto* q = reinterpret_cast<PRINTER_INFO_2W*>(after.data());
  EXPECT_EQ(str(q->pComment), u"moved");
  EXPECT_EQ(q->pLocation, nullptr);
  EXPECT_EQ(str(q->pPortName), u"NUL:");

  // Reads the record anew on each call and returns the status by value, before the buffer behind
  // it is freed.
  auto status = [&] {
    auto b = fetch([&](LPBYTE x, DWORD cb, LPDWORD n) { return GetPrinterW(printer, 2, x, cb, n); });
    return reinterpret_cast<PRINTER_INFO_2W*>(b.data())->Status;
  };
  // Level 0 carries a command instead of a record, so the data pointer is null here.
  EXPECT_TRUE(SetPrinterW(printer, 0, nullptr, PRINTER_CONTROL_PAUSE));
  EXPECT_EQ(status(), static_cast<DWORD>(PRINTER_STATUS_PAUSED));
  // For this command the pointer argument is not an address: the status bits themselves are passed
  // in it.
  EXPECT_TRUE(SetPrinterW(printer, 0, reinterpret_cast<LPBYTE>(static_cast<ULONG_PTR>(PRINTER_STATUS_PAPER_OUT)),
                          PRINTER_CONTROL_SET_STATUS));
  // Setting the status leaves the paused bit alone, and resuming below clears that bit and no
  // other.
  EXPECT_EQ(status(), static_cast<DWORD>(PRINTER_STATUS_PAUSED | PRINTER_STATUS_PAPER_OUT));
  EXPECT_TRUE(SetPrinterW(printer, 0, nullptr, PRINTER_CONTROL_RESUME));
  EXPECT_EQ(status(), static_cast<DWORD>(PRINTER_STATUS_PAPER_OUT));

  // A command goes with level 0; combined with a level 2 record it is refused.
  EXPECT_FALSE(SetPrinterW(printer, 2, buf.data(), PRINTER_CONTROL_PAUSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(SetPrinterW(printer, 0, nullptr, 77));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_COMMAND));
  // The rest of buf was accepted by the first write, so the unknown port is the one reason for
  // this refusal.
  p2->pPortName = W(u"USB404");
  EXPECT_FALSE(SetPrinterW(printer, 2, buf.data(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PORT));
}

// The printer data calls return their error code directly, so the checks compare return values and
// do not use GetLastError.
TEST_F(PrinterFixture, PrinterDataFollowsTheRegistryRules) {
  DWORD depth = 0x12345678;
  ASSERT_EQ(SetPrinterDataW(printer, W(u"Depth"), REG_DWORD, reinterpret_cast<LPBYTE>(&depth), 4), 0u);
  BYTE blob[300];
  // The product wraps at a byte: index 36 holds 252 and index 37 holds 3. Neighbouring bytes
  // differ, so a shifted copy would not compare equal.
  for (int i = 0; i < 300; ++i) blob[i] = static_cast<BYTE>(i * 7);
  ASSERT_EQ(SetPrinterDataExW(printer, u"PrinterDriverData", u"CurDevHTInfo", REG_BINARY, blob, sizeof blob), 0u);

  // The value lives under the printer's PrinterDriverData key.
  DWORD raw = 0, cb = 4;
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, (kPrinters + u"Office Laser\\PrinterDriverData").c_str(), u"Depth",
                         0xFFFF, nullptr, &raw, &cb),
            ERROR_SUCCESS);
  EXPECT_EQ(raw, depth);

  DWORD type = 0, needed = 0;
  BYTE out[300] = {};
  // Unlike GetPrinterW, a null buffer of size 0 gives ERROR_MORE_DATA, and both the type and the
  // full size are still filled in.
  EXPECT_EQ(GetPrinterDataW(printer, W(u"CurDevHTInfo"), &type, nullptr, 0, &needed), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(needed, 300u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  // One byte short of 300 is refused too; the call below succeeds with the exact size.
  EXPECT_EQ(GetPrinterDataW(printer, W(u"CurDevHTInfo"), &type, out, 299, &needed), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(GetPrinterDataW(printer, W(u"CurDevHTInfo"), &type, out, 300, &needed), 0u);
  EXPECT_EQ(0, std::memcmp(out, blob, 300));
  // Depth was written without a key name, so finding it here shows that the plain calls and the Ex
  // calls share the PrinterDriverData key.
  EXPECT_EQ(GetPrinterDataExW(printer, u"PrinterDriverData", u"Depth", &type, out, 300, &needed), 0u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(GetPrinterDataW(printer, W(u"Missing"), &type, out, 300, &needed), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A missing key gives the same error as a missing value, so callers cannot tell the two apart by
  // the code.
  EXPECT_EQ(GetPrinterDataExW(printer, u"NoSuchKey", u"Depth", &type, out, 300, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Other keys below the printer, for the Ex forms.
  EXPECT_EQ(SetPrinterDataExW(printer, u"DsSpooler\\Extra", u"Name", REG_SZ, reinterpret_cast<LPBYTE>(W(u"x")), 4), 0u);
  EXPECT_EQ(GetPrinterDataExW(printer, u"DsSpooler\\Extra", u"Name", &type, out, 300, &needed), 0u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(GetPrinterDataW(nullptr, W(u"Depth"), &type, out, 300, &needed), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(PrinterFixture, DocumentPropertiesMergesWhatTheCallerNames) {
  // With mode 0 the call returns the size a caller must provide: the public header plus the 16
  // driver bytes stored with the printer.
  const LONG size = DocumentPropertiesW(nullptr, printer, W(u"Office Laser"), nullptr, nullptr, 0);
  ASSERT_EQ(size, static_cast<LONG>(sizeof(DEVMODEW) + 16));
  std::vector<BYTE> out(size);
  auto* dm = reinterpret_cast<DEVMODEW*>(out.data());
  // The device name may be null, as the handle already identifies the printer. The result 1 is
  // IDOK.
  ASSERT_EQ(DocumentPropertiesW(nullptr, printer, nullptr, dm, nullptr, DM_OUT_BUFFER), 1);
  // Compares whole vectors, so the driver bytes must come back as well as the public fields.
  EXPECT_EQ(out, sample_devmode(16));

  // The caller's record names orientation and copies; its paper size is not named, so it stays.
  std::vector<BYTE> in = sample_devmode(16);
  auto* req = reinterpret_cast<DEVMODEW*>(in.data());
  req->dmFields = DM_ORIENTATION | DM_COPIES;
  req->dmOrientation = DMORIENT_LANDSCAPE;
  req->dmCopies = 3;
  // Differs from the stored Letter on purpose. Its bit is missing from dmFields, so the merge has
  // to ignore it.
  req->dmPaperSize = DMPAPER_A3;
  in[sizeof(DEVMODEW)] = 0x55;  // the driver part of the same driver version comes along
  ASSERT_EQ(DocumentPropertiesW(nullptr, printer, nullptr, dm, req, DM_IN_BUFFER | DM_OUT_BUFFER), 1);
  EXPECT_EQ(dm->dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(dm->dmCopies, 3);
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_LETTER);
  EXPECT_EQ(out[sizeof(DEVMODEW)], 0x55);

  // The printer's own default is not changed by it.
  std::vector<BYTE> again(size);
  ASSERT_EQ(DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(again.data()), nullptr,
                                DM_OUT_BUFFER),
            1);
  // The merged settings went to the caller's buffer alone; a fresh read still gives portrait, one
  // copy and the first driver byte 0xA0.
  EXPECT_EQ(again, sample_devmode(16));

  // A record whose sizes cannot be right is refused.
  req->dmSize = 10;
  EXPECT_LT(DocumentPropertiesW(nullptr, printer, nullptr, dm, req, DM_IN_BUFFER | DM_OUT_BUFFER), 0);
  // Asking for output without giving a buffer is a negative result, not a size query; that needs
  // mode 0.
  EXPECT_LT(DocumentPropertiesW(nullptr, printer, nullptr, nullptr, nullptr, DM_OUT_BUFFER), 0);
}

TEST(Printers, WithoutAStoredDeviceModeTheSpoolerGivesAPublicOne) {
  FreshRoot root;
  ASSERT_TRUE(add_driver(u"Test Driver"));
  HANDLE h = add_printer(u"Plain");
  ASSERT_NE(h, nullptr);
  // Must be an ASSERT: the plain DEVMODEW below has no room for driver bytes, so a larger size
  // would make the next call write past it.
  ASSERT_EQ(DocumentPropertiesW(nullptr, h, nullptr, nullptr, nullptr, 0), static_cast<LONG>(sizeof(DEVMODEW)));
  DEVMODEW dm{};
  ASSERT_EQ(DocumentPropertiesW(nullptr, h, nullptr, &dm, nullptr, DM_OUT_BUFFER), 1);
  EXPECT_EQ(std::u16string(dm.dmDeviceName), u"Plain");
  EXPECT_EQ(dm.dmSize, sizeof(DEVMODEW));
  EXPECT_EQ(dm.dmSpecVersion, DM_SPECVERSION);
  EXPECT_TRUE(dm.dmFields & DM_PAPERSIZE);
  EXPECT_EQ(dm.dmCopies, 1);

  // Writing back the record as read keeps the printer without one of its own; a changed one is kept.
  auto stored = [] {
    DWORD cb = 0;
    return RegGetValueW(HKEY_LOCAL_MACHINE, (kPrinters + u"Plain").c_str(), u"Default DevMode", RRF_RT_ANY, nullptr,
                        nullptr, &cb) == ERROR_SUCCESS;
  };
  auto buf = fetch([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterW(h, 2, b, cb, n); });
  auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  ASSERT_NE(pi->pDevMode, nullptr);
  // Changes a field outside the device mode, so the write is a real one while the device mode goes
  // back exactly as it was read.
  pi->pComment = W(u"as read");
  ASSERT_TRUE(SetPrinterW(h, 2, buf.data(), 0)) << GetLastError();
  EXPECT_FALSE(stored());
  // Writes through the pointer into buf. Going from 1 copy to 3 is the one difference, and it is
  // enough to have the record stored.
  pi->pDevMode->dmCopies = 3;
  ASSERT_TRUE(SetPrinterW(h, 2, buf.data(), 0)) << GetLastError();
  EXPECT_TRUE(stored());
  ASSERT_EQ(DocumentPropertiesW(nullptr, h, nullptr, &dm, nullptr, DM_OUT_BUFFER), 1);
  EXPECT_EQ(dm.dmCopies, 3);
  EXPECT_TRUE(ClosePrinter(h));
}

// A driver whose default record grows with every record it writes: one GetPrinterW call asks for
// it once, so the record it places is the one it measured (asked twice, the second was written
// past the size the first had measured).
TEST(Printers, ALevelTwoCallPlacesTheDeviceModeItMeasured) {
  FreshRoot root;
  ASSERT_TRUE(add_driver(u"Growing Driver", u"testdrv.dll", u"growui.dll"));
  HANDLE h = add_printer(u"Growing", u"NUL:", u"Growing Driver");
  ASSERT_NE(h, nullptr);
  const std::vector<BYTE> info = fetch([&](LPBYTE b, DWORD cb, LPDWORD n) { return GetPrinterDriverW(h, nullptr, 2, b, cb, n); });
  // Copies the path into a string of its own. The test needs the real location because the driver
  // file there is replaced next.
  const std::u16string config = reinterpret_cast<const DRIVER_INFO_2W*>(info.data())->pConfigFile;
  ASSERT_EQ(config.substr(0, 3), u"C:\\");
  std::string relative = winplat::to_utf8(config.substr(3));
  // Turns the path into one below the root: C:\Windows\a.dll loses its first three characters and
  // becomes Windows/a.dll, which root.host then maps to a host file.
  for (char& c : relative) c = c == '\\' ? '/' : c;
  // Has to happen before LoadLibraryW, which loads the file at this path. The quotes keep a path
  // with spaces in one piece for the shell.
  ASSERT_EQ(std::system(("cp '" + std::string(FIXTURE_GROWUI) + "' '" + root.host(relative) + "'").c_str()), 0);
  // Held here, so that its count lives across the spooler's loads.
  HMODULE ui = LoadLibraryW(config.c_str());
  ASSERT_NE(ui, nullptr);
  // Casting by way of a plain void function pointer avoids the compiler warning about mismatched
  // function types. The pointer is called only as the final type.
  auto records = reinterpret_cast<LONG(WINAPI*)()>(reinterpret_cast<void (*)()>(GetProcAddress(ui, "GrowUiRecords")));
  ASSERT_NE(records, nullptr);

  DWORD first = 0;
  // The size query needs a record to measure, so it already accounts for the first one counted
  // below.
  EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &first));
  EXPECT_EQ(records(), 1);
  // The next record is 8 bytes longer: a buffer of exactly that size.
  std::vector<BYTE> buf(first + 8);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), static_cast<DWORD>(buf.size()), &needed)) << GetLastError();
  // One more than before, so this call asked for a single record both to measure and to place.
  EXPECT_EQ(records(), 2);
  EXPECT_EQ(needed, first + 8);
  const auto* p2 = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
  ASSERT_NE(p2->pDevMode, nullptr);
  // Each record adds 8 driver bytes, so the second one carries 16.
  EXPECT_EQ(p2->pDevMode->dmDriverExtra, 16);
  // The record ends after its public part and its driver part together; that end must lie within
  // the size the call reported.
  const BYTE* end = reinterpret_cast<const BYTE*>(p2->pDevMode) + p2->pDevMode->dmSize + p2->pDevMode->dmDriverExtra;
  EXPECT_LE(end, buf.data() + needed);
  EXPECT_EQ(str(p2->pPrinterName), u"Growing");
  // Comes after the last use of records, which points into this library.
  FreeLibrary(ui);
  EXPECT_TRUE(ClosePrinter(h));
}

TEST(Printers, TheDefaultPrinterFollowsTheDocumentedRules) {
  FreshRoot root;
  WCHAR buf[64];
  DWORD cch = 64;
  EXPECT_FALSE(GetDefaultPrinterW(buf, &cch));
  // Without any printer there is no default, and that is reported as not found rather than as an
  // empty name.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ASSERT_TRUE(add_driver(u"Test Driver"));
  HANDLE a = add_printer(u"First");
  HANDLE b = add_printer(u"Second");
  ASSERT_TRUE(a && b);
  cch = 3;
  EXPECT_FALSE(GetDefaultPrinterW(buf, &cch));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The count is in characters and includes the terminator: "First" is 5, plus 1. It is passed on
  // unchanged below and is exactly enough.
  EXPECT_EQ(cch, 6u);
  ASSERT_TRUE(GetDefaultPrinterW(buf, &cch));
  EXPECT_EQ(std::u16string(buf), u"First");
  // The name is matched without regard to case, but the stored spelling "Second" is what reads
  // back.
  EXPECT_TRUE(SetDefaultPrinterW(u"second"));
  cch = 64;
  ASSERT_TRUE(GetDefaultPrinterW(buf, &cch));
  EXPECT_EQ(std::u16string(buf), u"Second");
  // An unknown name is refused with an error.
  EXPECT_FALSE(SetDefaultPrinterW(u"Third"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  // Deleting the default printer hands the part to another.
  EXPECT_TRUE(DeletePrinter(b));
  cch = 64;
  ASSERT_TRUE(GetDefaultPrinterW(buf, &cch));
  EXPECT_EQ(std::u16string(buf), u"First");
  EXPECT_TRUE(ClosePrinter(a));
  EXPECT_TRUE(ClosePrinter(b));
}

TEST(Printers, ASecondProcessSeesWhatTheFirstAdded) {
  FreshRoot root;
  ASSERT_TRUE(add_driver(u"Test Driver"));
  HANDLE first = add_printer(u"Before");
  ASSERT_NE(first, nullptr);
  DWORD needed = 0, count = 0;
  // Lists the printers once before the fork. The list read after the child has run must show the
  // new printer rather than repeat this result.
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The exit code tells the parent which step failed: 1 for adding the printer, 2 for writing
    // its data. Ending with _exit skips destructors, so the child does not tear down the root the
    // parent is still using.
    int rc = 0;
    HANDLE h = add_printer(u"From Child");
    if (!h) rc = 1;
    DWORD v = 42;
    if (h && SetPrinterDataW(h, W(u"Answer"), REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4) != 0) rc = 2;
    if (h) ClosePrinter(h);
    ::_exit(rc);
  }
  int status = 0;
  // Waiting for the child to end puts its writes before the parent's reads; without this the
  // checks below would race with it.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  HANDLE h = open_printer(u"From Child");
  ASSERT_NE(h, nullptr) << GetLastError();
  DWORD v = 0, type = 0;
  EXPECT_EQ(GetPrinterDataW(h, W(u"Answer"), &type, reinterpret_cast<LPBYTE>(&v), 4, &needed), 0u);
  EXPECT_EQ(v, 42u);
  std::vector<BYTE> buf(4096);
  // Uses a fixed buffer, as needed was overwritten by the data call above and no longer holds the
  // size of the list.
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buf.data(), 4096, &needed, &count));
  EXPECT_EQ(count, 2u);
  EXPECT_TRUE(ClosePrinter(h));
  EXPECT_TRUE(ClosePrinter(first));
}
