// Decoding of the status block into the printer's record and section, and the status texts.
#include <functional>
#include <vector>

#include "sm_test_util.h"
#include "statuskeys.h"

namespace {

using namespace smtest;
namespace keys = statuskeys;

class Decode : public StatusTest {};

struct DecodeCase {
  const char* name;
  std::function<void(DynamicStatusBlock&)> fill;
  int result;
  WORD status, value;
};

DynamicStatusBlock Error(WORD flags) {
  DynamicStatusBlock b = Unreported();
  b.byState = 5;
  b.wErrorFlags = flags;
  return b;
}

TEST_F(Decode, StatesAndErrorPrecedence) {
  const DecodeCase cases[] = {
      {"ready", [](auto& b) { b.byState = 0; }, 1, 240, 128},
      {"deep sleep", [](auto& b) { b.byState = 1; }, 1, 240, 133},
      {"printing", [](auto& b) { b.byState = 2; }, 1, 240, 130},
      {"state 9", [](auto& b) { b.byState = 9; }, 1, 240, 147},
      {"state 10 unknown", [](auto& b) { b.byState = 10; }, 0, 0, 0},
      {"state 0xFF invalid", [](auto& b) { b.byState = 0xFF; }, 0, 0, 0},
      {"error without details", [](auto& b) { b = Error(0xFFFF); }, 1, 240, 134},
      {"cover wins over toner", [](auto& b) { b = Error(0x0006), b.wCoverCode = 0x4000, b.byDetail[1] = 1; }, 1, 2,
       0x4000},
      {"group 16 before paper empty", [](auto& b) { b = Error(0x0018), b.byDetail[26] = 2, b.byDetail[27] = 3; }, 1, 16,
       3},
      {"fatal code not reported", [](auto& b) { b = Error(0x0001); }, 1, 0, 0},
      {"cover code not reported", [](auto& b) { b = Error(0x0002); }, 1, 0, 0},
      {"paper detail not reported", [](auto& b) { b = Error(0x0008); }, 1, 0, 0},
      {"colour before mismatch", [](auto& b) { b = Error(0x0180), b.byDetail[31] = 4, b.byDetail[30] = 1; }, 1, 256,
       4},
      {"tray", [](auto& b) { b = Error(0x0020), b.byDetail[28] = 32; }, 1, 32, 32},
      {"bit 15 only", [](auto& b) { b = Error(0x8000); }, 1, 0, 0},
      {"bits above 11 ignored", [](auto& b) { b = Error(0x7000); }, 1, 0, 0},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    DynamicStatusBlock b = Unreported();
    c.fill(b);
    _ITEMDATA item = Item();
    CThreadQueryStatus worker;
    EXPECT_EQ(worker.ParseDynamicStatus(b, &item), c.result);
    EXPECT_EQ(item.wStatus, c.status);
    EXPECT_EQ(item.wValueCode, c.value);
  }
}

TEST_F(Decode, ErrorDetailsGoToTheirFields) {
  DynamicStatusBlock b = Error(0x8004);
  b.byDetail[0] = 3;   // waste toner
  b.byDetail[1] = 1;   // cyan
  b.byDetail[4] = 2;   // black
  b.byDetail[7] = 9;   // a further cartridge detail overwrites index 0
  CThreadQueryStatus worker;
  _ITEMDATA item = Item();
  ASSERT_EQ(worker.ParseDynamicStatus(b, &item), 1);
  EXPECT_EQ(item.wStatus, 4);
  EXPECT_EQ(item.wValueCode, 4);
  EXPECT_EQ(item.byErrorFlag, 1);
  EXPECT_EQ(item.byCartridgeIndex, 7);
  EXPECT_EQ(item.byCartridgeState, 9);
  EXPECT_EQ(item.byTonerState[kTonerC], 1);
  EXPECT_EQ(item.byTonerState[kTonerK], 2);
  EXPECT_EQ(item.byTonerState[kTonerY], 0);

  DynamicStatusBlock fatal = Error(0x0001);
  fatal.wFatalCode = 0x1234;
  _ITEMDATA f = Item();
  ASSERT_EQ(worker.ParseDynamicStatus(fatal, &f), 1);
  EXPECT_EQ(f.wStatus, 1);
  EXPECT_EQ(f.wFatalCode, 0x1234);
  EXPECT_EQ(f.wValueCode, 0);
}

TEST_F(Decode, KeysOfTheSection) {
  CThreadQueryStatus worker;
  // Only the state: TonerLow "0", no TonerStatusChange, no owner, no checksum.
  DynamicStatusBlock b = Unreported();
  b.byState = 0;
  _ITEMDATA item = Item();
  worker.m_bCrc = 1;
  worker.ParseDynamicStatus(b, &item);
  EXPECT_EQ(Key(keys::kTonerLow), u"0");
  EXPECT_EQ(Key(keys::kTonerStatusChange), u"<none>");
  EXPECT_EQ(Key(keys::kJobOwner), u"<none>");
  EXPECT_EQ(Key(keys::kCrC), u"<none>");
  EXPECT_EQ(worker.m_bCrc, 1) << "an unreported checksum keeps the flag";

  // Toner data, checksum and a long sleep time.
  b.byRemain[0] = 80;
  b.byRemain[3] = 10;
  b.byTonerWarning[0] = 0x03;  // cyan: 0x002 and 0x020
  b.byTonerWarning[3] = 0x02;  // black: 0x100
  b.byWasteWarning = 1;        // 0x010
  b.byFurtherToner = 1;        // 0x200
  b.dwCrc = 0xFFFFFFFE;
  b.dwSleepTime = 0x12345;
  worker.ParseDynamicStatus(b, &item);
  EXPECT_EQ(Key(keys::kTonerLow), u"818");
  EXPECT_EQ(Key(keys::kTonerStatusChange), u"1");
  EXPECT_EQ(Key(keys::kCrC), u"-2");
  EXPECT_EQ(worker.m_bCrc, 1);
  EXPECT_EQ(Key(keys::kSleepTime), u"9029");
  EXPECT_EQ(Key(keys::kSleepTime2), u"4660");
  EXPECT_EQ(item.byRemain[0], 80);
  EXPECT_EQ(item.byRemain[3], 10);

  // The same again once the remains are stored: no change, and the checksum is known.
  for (int i = 0; i < 4; ++i) WriteStatusInt(kPrinter, keys::kRemainKeys[i], b.byRemain[i]);
  worker.ParseDynamicStatus(b, &item);
  EXPECT_EQ(Key(keys::kTonerStatusChange), u"0");
  EXPECT_EQ(worker.m_bCrc, 0);
}

TEST_F(Decode, JobOwnerIsBoundedInBothForms) {
  struct Case {
    const char* name;
    int kind;
    std::string bytes;  // the 32 owner bytes (padded with 0xFF)
    std::u16string expected;
  };
  std::string utf16;
  for (char c : std::string("alice")) utf16 += std::string{c, '\0'};
  utf16 += std::string(2, '\0');
  std::string utf16Full;
  for (int i = 0; i < 16; ++i) utf16Full += std::string{static_cast<char>('a' + i), '\0'};
  const Case cases[] = {
      {"UTF-16, ended", 0, utf16, u"alice"},
      {"UTF-16, 16 characters without NUL", 1, utf16Full, u"abcdefghijklmnop"},
      {"8-bit, ended", 2, std::string("bob") + '\0', u"bob"},
      {"8-bit, 32 characters without NUL", 2, std::string(32, 'x'), std::u16string(32, u'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DynamicStatusBlock b = Unreported();
    b.byState = 2;
    std::memcpy(b.byJobOwner, c.bytes.data(), std::min<size_t>(32, c.bytes.size()));
    CThreadQueryStatus worker;
    worker.m_nJobOwnerKind = c.kind;
    _ITEMDATA item = Item();
    worker.ParseDynamicStatus(b, &item);
    EXPECT_EQ(Key(statuskeys::kJobOwner), c.expected);
  }
}

// A job owner with line breaks writes no section of its own, and passes rewrite the keys in place.
TEST_F(Decode, JobOwnerEndsAtItsFirstControlCharacter) {
  const std::string owner = "PC\r\n[Other Printer]\r\nX=1";
  for (int kind : {0, 2}) {
    SCOPED_TRACE(kind);
    DynamicStatusBlock b = Unreported();
    b.byState = 2;
    for (size_t i = 0; i < owner.size(); ++i) {
      if (kind == 2) {
        b.byJobOwner[i] = static_cast<BYTE>(owner[i]);
      } else if (i < 16) {
        b.byJobOwner[2 * i] = static_cast<BYTE>(owner[i]);
        b.byJobOwner[2 * i + 1] = 0;
      }
    }
    CThreadQueryStatus worker;
    worker.m_nJobOwnerKind = kind;
    uintmax_t size = 0;
    for (int pass = 0; pass < 3; ++pass) {
      _ITEMDATA item = Item();
      worker.ParseDynamicStatus(b, &item);
      const uintmax_t now = std::filesystem::file_size(winplat::map_path(g_szStatusIniFile).host);
      if (pass > 0) {
        EXPECT_EQ(now, size) << "the file grew at pass " << pass;
      }
      size = now;
    }
    EXPECT_EQ(Key(keys::kJobOwner), u"PC");
    WCHAR other[16];
    EXPECT_EQ(GetPrivateProfileStringW(u"Other Printer", u"X", u"<none>", other, ARRAYSIZE(other), g_szStatusIniFile),
              6u);
    EXPECT_EQ(std::u16string(other), u"<none>") << "the owner text wrote a section of another printer";
  }
}

// Every write of the file ends its value at the first control character.
TEST_F(Decode, StatusKeysEndAtTheirFirstControlCharacter) {
  WriteStatusKey(kPrinter, keys::kPortName, u"USB001\n[Other Printer]\nFilename=..\\x.bin");
  EXPECT_EQ(Key(keys::kPortName), u"USB001");
  WCHAR other[16];
  GetPrivateProfileStringW(u"Other Printer", keys::kFilename, u"<none>", other, ARRAYSIZE(other), g_szStatusIniFile);
  EXPECT_EQ(std::u16string(other), u"<none>");
}

// ---- texts ------------------------------------------------------------------------------------

// The string ids and literals of a record's text, as "1335|--|1348" or "1027|(v)".
std::string Describe(const _ITEMDATA& item) {
  std::string out;
  for (const StatusTextPart& p : StatusTextTable(item).parts) {
    if (p.kind == StatusTextPart::kNone) continue;
    if (!out.empty()) out += "|";
    if (p.kind == StatusTextPart::kString) out += std::to_string(p.id);
    if (p.kind == StatusTextPart::kLiteral) out += "--";
    if (p.kind == StatusTextPart::kValueCode) out += "(v)";
  }
  return out;
}

TEST(StatusTexts, Table) {
  struct Case {
    WORD status, value;
    BYTE cartIndex, cartState;
    BYTE toner[4];  // Y, M, C, K
    const char* expected;
  };
  const Case cases[] = {
      {1, 0, 0, 0, {}, "1027|(v)"},
      {2, 0x2000, 0, 0, {}, "1096"},
      {2, 0x1000, 0, 0, {}, ""},
      {4, 4, 0, 1, {}, "3017"},
      {4, 4, 0, 3, {}, "3018"},
      // The decoder puts colour details into the toner states: the first colour with a row, in
      // the order cyan, magenta, yellow, black, gives the text.
      {4, 4, 0, 0, {0, 0, 1, 0}, "3005"},
      {4, 4, 0, 0, {2, 6, 0, 0}, "3016"},
      {4, 4, 0, 0, {0, 0, 0, 7}, "3013"},
      {4, 4, 0, 0, {3, 4, 0, 0}, ""},
      {4, 4, 9, 1, {0, 0, 0, 2}, "3012"},
      {8, 128, 0, 0, {}, "1304"},
      {16, 13, 0, 0, {}, "1327"},
      {16, 65, 0, 0, {}, "1370"},
      {32, 6, 0, 0, {}, "1333"},
      {64, 1, 0, 0, {}, "1335|--|1348"},
      {64, 7, 0, 0, {}, "--"},
      {126, 0, 0, 0, {}, "1025"},
      {128, 3, 0, 0, {}, "2106"},
      {128, 2, 0, 0, {}, ""},
      {256, 20, 0, 0, {}, "20019"},
      {256, 21, 0, 0, {}, ""},
      {240, 128, 0, 0, {}, ""},
  };
  for (const Case& c : cases) {
    _ITEMDATA item{};
    item.wStatus = c.status;
    item.wValueCode = c.value;
    item.byCartridgeIndex = c.cartIndex;
    item.byCartridgeState = c.cartState;
    std::memcpy(item.byTonerState, c.toner, 4);
    EXPECT_EQ(Describe(item), c.expected) << "class " << c.status << " value " << c.value;
  }
}

}  // namespace

namespace {

// The texts from the staged language libraries: every file name of the language table carries
// every string the table names.
TEST(StatusTexts, FromTheLanguageLibraries) {
  winplat::FreshRoot root(true);
  const char16_t* names[] = {u"ar", u"bg", u"cs",  u"da", u"de", u"el", u"enus", u"esmx", u"fr",
                             u"he", u"hu", u"it",  u"ko", u"kz", u"no", u"pl",   u"pt",   u"ro",
                             u"ru", u"sk", u"sv",  u"th", u"tr", u"uk", u"vi",   u"zhcn", u"zhtw"};
  std::vector<UINT> ids = {1025, 1027, 1051, 1053, 1067, 1096, 1335, 1348, 1369, 1370, 1371, 2104, 2106};
  for (UINT id = 1301; id <= 1307; ++id) ids.push_back(id);
  for (UINT id = 1315; id <= 1331; ++id) ids.push_back(id);
  for (UINT id = 1333; id <= 1334; ++id) ids.push_back(id);
  for (UINT id = 3005; id <= 3018; ++id) ids.push_back(id);
  for (UINT id = 20000; id <= 20019; ++id) ids.push_back(id);
  for (const char16_t* name : names) {
    const std::u16string path = std::u16string(u"C:\\Windows\\System32\\Tavrel\\rc8800\\rc8800gdism") + name + u".dll";
    HMODULE lib = LoadLibraryW(path.c_str());
    ASSERT_NE(lib, nullptr) << std::string(name, name + std::char_traits<char16_t>::length(name));
    WCHAR text[256];
    for (UINT id : ids) EXPECT_GT(LoadStringW(lib, id, text, ARRAYSIZE(text)), 0) << "string " << id;
    if (std::u16string(name) == u"enus") {
      CThreadQueryStatus worker;
      worker.m_hResLib = lib;
      _ITEMDATA item{};
      item.wStatus = 1;
      item.wFatalCode = 0x42;
      worker.GetStatusDesc(&item);
      LoadStringW(lib, 1027, text, ARRAYSIZE(text));
      EXPECT_EQ(std::u16string(item.szStatusText), std::u16string(text) + u"(000)");
      item.wStatus = 64;
      item.wValueCode = 1;
      worker.GetStatusDesc(&item);
      WCHAR second[256];
      LoadStringW(lib, 1335, text, ARRAYSIZE(text));
      LoadStringW(lib, 1348, second, ARRAYSIZE(second));
      EXPECT_EQ(std::u16string(item.szStatusText), std::u16string(text) + u"--" + second);
      item.wStatus = 240;
      worker.GetStatusDesc(&item);
      EXPECT_EQ(item.szStatusText[0], 0);
    }
    FreeLibrary(lib);
  }
}

}  // namespace
