// Default print settings: the record's bytes, the country rule, the user name and the
// source-trace text taken from the network adapters.
#include <windows.h>
#include <iphlpapi.h>
#include <winplat/debug.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/wtext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "devmode.h"
#include "ui_test_util.h"

namespace {

const std::vector<BYTE> kMac1 = {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
const std::vector<BYTE> kMac2 = {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5};

XPSDEVMODE DefaultRecord(const char16_t* driver = u"Tavrel RC8800 Series") {
  XPSDEVMODE dm;
  memset(&dm, 0xCC, sizeof dm);  // every byte the defaults leave alone would show
  EXPECT_EQ(FillDefaultDevmode(&dm.dm, driver), S_OK);
  EXPECT_EQ(FillDefaultOemDev(&dm.oem, driver), S_OK);
  return dm;
}

std::u16string TraceText(const XPSDEVMODE& dm) {
  return std::u16string(dm.oem.Trace.TraceText, FieldTextLen(dm.oem.Trace.TraceText));
}

bool HasDebugLine(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

}  // namespace

TEST(Defaults, RecordBytesAtTheOffsetsTheSystemReads) {
  winplat::FreshRoot root;
  winplat::set_root_setting("Country", "49");
  AdapterList adapters({Adapter("Ethernet Adapter (eth0)", MIB_IF_TYPE_ETHERNET, kMac1)});
  const XPSDEVMODE dm = DefaultRecord();
  const BYTE* rec = reinterpret_cast<const BYTE*>(&dm);

  // Public part.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(rec)), u"Tavrel RC8800 Series");
  EXPECT_EQ(ReadAt<WORD>(rec, 64), 0x401);
  EXPECT_EQ(ReadAt<WORD>(rec, 66), 0x600);
  EXPECT_EQ(ReadAt<WORD>(rec, 68), 220);
  EXPECT_EQ(ReadAt<WORD>(rec, 70), 5388);
  EXPECT_EQ(ReadAt<DWORD>(rec, 72), 0x0200BF0Fu);
  const struct {
    size_t offset;
    short value;
  } pub[] = {{76, 1}, {78, 9}, {80, 2970}, {82, 2100}, {84, 100}, {86, 1}, {88, 7},
             {90, 600}, {92, 2}, {94, 1}, {96, 600}, {98, 1}, {100, 0}};
  for (const auto& f : pub) EXPECT_EQ(ReadAt<short>(rec, f.offset), f.value) << "public offset " << f.offset;
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(rec + 102)), u"A4");
  EXPECT_EQ(ReadAt<DWORD>(rec, 196), 1u);
  for (size_t i = 166; i < 196; ++i) EXPECT_EQ(rec[i], 0) << "public byte " << i;
  for (size_t i = 200; i < 220; ++i) EXPECT_EQ(rec[i], 0) << "public byte " << i;

  // Private part, offsets from its start.
  const BYTE* oem = rec + 220;
  EXPECT_EQ(memcmp(oem, "CIDG", 4), 0);
  const struct {
    size_t offset;
    WORD value;
  } words[] = {{4, 2},      {6, 1},      {8, 0},      {10, 0},     {284, 1},    {302, 1},    {314, 5},
               {318, 1},    {332, 1},    {334, 0},    {338, 1},    {864, 26},   {866, 0},    {930, 1},
               {932, 3},    {1970, 2},   {2160, 1},   {2162, 3},   {2164, 3},   {2166, 3},   {2182, 1},
               {2184, 3},   {2186, 3},   {2188, 3},   {2190, 3},   {2194, 2},   {2196, 0},   {5016, 0},
               {5018, 0},   {5036, 0},   {5110, 0},   {5116, 0},   {5190, 0},   {5192, 0},   {5194, 0},
               {5196, 1},   {5198, 0},   {5384, 0}};
  for (const auto& f : words) EXPECT_EQ(ReadAt<WORD>(oem, f.offset), f.value) << "private offset " << f.offset;
  const struct {
    size_t offset;
    LONG value;
  } longs[] = {{272, 0}, {276, 0}, {280, 100}, {5000, 1}, {5004, 0}, {5020, 255}, {5024, 255}, {5028, 255}, {5032, 60}};
  for (const auto& f : longs) EXPECT_EQ(ReadAt<LONG>(oem, f.offset), f.value) << "private offset " << f.offset;

  // The watermark record at 2200.
  const BYTE* wm = oem + 2200;
  EXPECT_EQ(ReadAt<WORD>(wm, 0), 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wm + 200)), u"Arial");
  const struct {
    size_t offset;
    WORD value;
  } wmWords[] = {{784, 54}, {796, 100}, {798, 5}, {810, 50}, {812, 50}, {814, 1}, {816, 0}};
  for (const auto& f : wmWords) EXPECT_EQ(ReadAt<WORD>(wm, f.offset), f.value) << "watermark offset " << f.offset;
  EXPECT_EQ(ReadAt<DWORD>(wm, 804), 0u);

  // The 20 custom paper slots.
  for (int i = 0; i < 20; ++i) {
    const BYTE* slot = oem + 3560 + 72 * i;
    EXPECT_EQ(ReadAt<WORD>(slot, 0), 4960);
    EXPECT_EQ(ReadAt<WORD>(slot, 2), 7015);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(slot + 4)),
              u"Custom " + winplat::to_utf16(std::to_string(i + 1)));
  }

  // The trace text at 5118.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(oem + 5118)), u"001B2C3D4E5F");

  // Reserved bytes are zero.
  const std::pair<size_t, size_t> reserved[] = {{12, 268},    {270, 272},   {1974, 2160}, {2168, 2182},
                                                {2192, 2194}, {2198, 2200}, {3032, 3036}, {3558, 3560},
                                                {5008, 5016}, {5112, 5116}, {5272, 5384}, {5386, 5388}};
  for (const auto& r : reserved)
    for (size_t i = r.first; i < r.second; ++i) EXPECT_EQ(oem[i], 0) << "reserved private byte " << i;
}

TEST(Defaults, PaperFollowsTheCountry) {
  const struct {
    const char* country;  // nullptr: no setting
    bool a4;
  } cases[] = {{nullptr, false}, {"1", false},   {"2", false},   {"49", true},  {"44", true},
               {"50", false},    {"52", false},  {"59", false},  {"60", true},  {"500", false},
               {"599", false},   {"600", true},  {"86", true},   {"x7", false}};
  for (const auto& c : cases) {
    winplat::FreshRoot root;
    if (c.country) winplat::set_root_setting("Country", c.country);
    const char* label = c.country ? c.country : "(none)";
    EXPECT_EQ(IsA4Country() != FALSE, c.a4) << label;
    DEVMODEW dm;
    ASSERT_EQ(FillDefaultDevmode(&dm, u"Tavrel RC8800"), S_OK);
    EXPECT_EQ(dm.dmPaperSize, c.a4 ? DMPAPER_A4 : DMPAPER_LETTER) << label;
    EXPECT_EQ(dm.dmPaperWidth, c.a4 ? 2100 : 2159) << label;
    EXPECT_EQ(dm.dmPaperLength, c.a4 ? 2970 : 2794) << label;
    EXPECT_EQ(std::u16string(dm.dmFormName), c.a4 ? u"A4" : u"Letter") << label;
  }
}

TEST(Defaults, LocaleCountryFollowsTheBufferRules) {
  winplat::FreshRoot root;
  winplat::set_root_setting("Country", "049");
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0), 3);
  WCHAR buf[8];
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 8), 3);
  EXPECT_EQ(std::u16string(buf), u"49");
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  DWORD number = 0;
  EXPECT_EQ(GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER,
                           reinterpret_cast<LPWSTR>(&number), 2),
            2);
  EXPECT_EQ(number, 49u);
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x1234, buf, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoW(0x0407, LOCALE_ICOUNTRY, buf, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Defaults, UserNameIsCutTo31Characters) {
  winplat::FreshRoot root;
  WCHAR name[64];
  winplat::set_root_setting("UserName", "alice");
  GetCurrentUserName(name, ARRAYSIZE(name));
  EXPECT_EQ(std::u16string(name), u"alice");

  winplat::set_root_setting("UserName", "Bartholomew-Alexander-Featherstonehaugh");
  GetCurrentUserName(name, ARRAYSIZE(name));
  EXPECT_EQ(std::u16string(name), u"Bartholomew-Alexander-Featherst");
  EXPECT_EQ(std::u16string(name).size(), 31u);
  // A smaller buffer bounds it as well.
  WCHAR small[6];
  GetCurrentUserName(small, ARRAYSIZE(small));
  EXPECT_EQ(std::u16string(small), u"Barth");
}

TEST(Defaults, TraceTextIsTheFirstRealAdapter) {
  using winplat::NetAdapter;
  const struct {
    const char* what;
    std::vector<NetAdapter> list;
    const char16_t* text;
  } cases[] = {
      {"plain Ethernet", {Adapter("Intel(R) Ethernet", MIB_IF_TYPE_ETHERNET, kMac1)}, u"001B2C3D4E5F"},
      {"wireless after skipped ones",
       {Adapter("VMware Virtual Ethernet Adapter for VMnet8", MIB_IF_TYPE_ETHERNET, kMac1),
        Adapter("Bluetooth Device (Personal Area Network)", MIB_IF_TYPE_ETHERNET, kMac1),
        Adapter("Dial-up", MIB_IF_TYPE_PPP, kMac1), Adapter("Token ring", MIB_IF_TYPE_TOKENRING, kMac1),
        Adapter("Wi-Fi", IF_TYPE_IEEE80211, kMac2), Adapter("Second Ethernet", MIB_IF_TYPE_ETHERNET, kMac1)},
       u"A0B1C2D3E4F5"},
      {"the words count anywhere in the description",
       {Adapter("My vmnet via VMware bridge", IF_TYPE_IEEE80211, kMac1),
        Adapter("Realtek PCIe", MIB_IF_TYPE_ETHERNET, kMac2)},
       u"A0B1C2D3E4F5"},
      {"none eligible", {Adapter("Loopback", MIB_IF_TYPE_LOOPBACK, kMac1), Adapter("PPP", MIB_IF_TYPE_PPP, kMac2)},
       u""},
  };
  for (const auto& c : cases) {
    winplat::FreshRoot root;
    AdapterList adapters(c.list);
    EXPECT_EQ(TraceText(DefaultRecord()), c.text) << c.what;
  }
}

TEST(Defaults, AdapterBufferIsEnlargedOnceOnly) {
  winplat::FreshRoot root;
  // Five adapters, the eligible one last: the 704-byte first buffer holds one entry, so the
  // address can only come from the second, enlarged call.
  int calls = 0;
  {
    std::vector<winplat::NetAdapter> list(4, Adapter("VMware Network Adapter", MIB_IF_TYPE_ETHERNET, kMac1));
    list.push_back(Adapter("Ethernet", MIB_IF_TYPE_ETHERNET, kMac2));
    AdapterList adapters([&calls, list] {
      ++calls;
      return list;
    });
    EXPECT_EQ(TraceText(DefaultRecord()), u"A0B1C2D3E4F5");
    EXPECT_EQ(calls, 2);
  }
  // A list that grows between the calls is not chased: the text stays empty and the failure is
  // traced.
  calls = 0;
  {
    AdapterList adapters([&calls] {
      ++calls;
      return std::vector<winplat::NetAdapter>(calls + 1, Adapter("Ethernet", MIB_IF_TYPE_ETHERNET, kMac1));
    });
    winplat::clear_debug_output();
    EXPECT_EQ(TraceText(DefaultRecord()), u"");
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(HasDebugLine(winplat::take_debug_output(), "Callto GetAdaptersInfo failed.\n"));
  }
  // No adapters at all is a failed enumeration as well.
  {
    AdapterList adapters(std::vector<winplat::NetAdapter>{});
    winplat::clear_debug_output();
    EXPECT_EQ(TraceText(DefaultRecord()), u"");
    EXPECT_TRUE(HasDebugLine(winplat::take_debug_output(), "Callto GetAdaptersInfo failed.\n"));
  }
}

TEST(Defaults, MissingLanguageLibraryLeavesOnlyTheMissingTexts) {
  winplat::FreshRoot root;
  AdapterList adapters(std::vector<winplat::NetAdapter>{});
  const XPSDEVMODE dm = DefaultRecord();
  // Without a language library the favourite name stays empty and the built-in watermark keeps its
  // English name: no placeholder text is stored in the settings.
  EXPECT_EQ(dm.oem.FavoriteName[0], 0);
  EXPECT_EQ(std::u16string(dm.oem.Watermark.PageWMName), u"[No Watermark]");
  EXPECT_EQ(std::u16string(DefaultRecord().oem.Watermark.PageWMName), u"[No Watermark]");
  // The record is stored and handed on: nothing but zeros follows the name.
  const auto& name = dm.oem.Watermark.PageWMName;
  for (size_t i = std::char_traits<char16_t>::length(name); i < ARRAYSIZE(name); ++i) EXPECT_EQ(name[i], 0) << i;
}

TEST(Defaults, NullRecordsAreRefused) {
  EXPECT_EQ(FillDefaultDevmode(nullptr, u"x"), E_FAIL);
  EXPECT_EQ(FillDefaultOemDev(nullptr, u"x"), static_cast<HRESULT>(0x8000000A));
  EXPECT_EQ(SanitizeOemDev(nullptr), static_cast<HRESULT>(0x8000000A));
}

TEST(Defaults, DeviceNameIsCutTo31Characters) {
  winplat::FreshRoot root;
  DEVMODEW dm;
  ASSERT_EQ(FillDefaultDevmode(&dm, u"Tavrel RC8800 Series PCL6 Class Driver Extra"), S_OK);
  EXPECT_EQ(std::u16string(dm.dmDeviceName), u"Tavrel RC8800 Series PCL6 Class");
}
