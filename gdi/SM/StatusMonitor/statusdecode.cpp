// Decoding of a printer's status block, and the status texts.
#include <privateprofile.h>
#include <strsafe.h>

#include "printtrace.h"
#include "querystatus.h"
#include "statusfile.h"
#include "statuskeys.h"

namespace {

constexpr BYTE kNotReported = 0xFF;

// The toner-low mask of a block: bits by colour warnings, waste warning and the further flag.
WORD TonerLowMask(const DynamicStatusBlock& b) {
  WORD mask = 0;
  auto bit = [&](BYTE warning, BYTE test, WORD flag) {
    if (warning != kNotReported && (warning & test)) mask |= flag;
  };
  const BYTE c = b.byTonerWarning[0], m = b.byTonerWarning[1], y = b.byTonerWarning[2], k = b.byTonerWarning[3];
  bit(k, 1, 0x001);
  bit(c, 1, 0x002);
  bit(m, 1, 0x004);
  bit(y, 1, 0x008);
  if (b.byWasteWarning == 1) mask |= 0x010;
  bit(c, 2, 0x020);
  bit(m, 2, 0x040);
  bit(y, 2, 0x080);
  bit(k, 2, 0x100);
  if (b.byFurtherToner == 1) mask |= 0x200;
  return mask;
}

bool TonerReported(const DynamicStatusBlock& b) {
  const BYTE* bytes = reinterpret_cast<const BYTE*>(&b);
  for (size_t i = offsetof(DynamicStatusBlock, byRemain); i <= offsetof(DynamicStatusBlock, byFurtherToner); ++i)
    if (bytes[i] != kNotReported) return true;
  return false;
}

// The error state: the first error bit that holds decides the class.
void DecodeError(const DynamicStatusBlock& b, _ITEMDATA* item) {
  const WORD flags = b.wErrorFlags;
  if (flags == 0xFFFF) {
    item->wStatus = SC_STATE;
    item->wValueCode = 134;
    return;
  }
  if (flags & 0x8000) item->byErrorFlag = 1;
  auto detail = [&](WORD cls, int index) {
    if (b.byDetail[index] == kNotReported) return;
    item->wStatus = cls;
    item->wValueCode = b.byDetail[index];
  };
  if (flags & 0x0001) {
    if (b.wFatalCode != 0xFFFF) {
      item->wStatus = SC_FATAL;
      item->wFatalCode = b.wFatalCode;
    }
  } else if (flags & 0x0002) {
    if (b.wCoverCode != 0xFFFF) {
      item->wStatus = SC_COVER;
      item->wValueCode = b.wCoverCode;
    }
  } else if (flags & 0x0004) {
    item->wStatus = SC_TONER;
    item->wValueCode = 4;
    static const int kTonerOf[5] = {-1, kTonerC, kTonerM, kTonerY, kTonerK};
    for (int i = 0; i <= 25; ++i) {
      const BYTE v = b.byDetail[i];
      if (v == kNotReported) continue;
      if (i >= 1 && i <= 4) {
        item->byTonerState[kTonerOf[i]] = v;
      } else {
        item->byCartridgeIndex = static_cast<BYTE>(i);
        item->byCartridgeState = v;
      }
    }
  } else if (flags & 0x0010) {
    detail(SC_GROUP16, kDetailGroup16);
  } else if (flags & 0x0008) {
    detail(SC_PAPER_EMPTY, kDetailPaperEmpty);
  } else if (flags & 0x0020) {
    detail(SC_TRAY, kDetailTray);
  } else if (flags & 0x0040) {
    detail(SC_PAPER_OUT, kDetailPaperOut);
  } else if (flags & 0x0100) {
    detail(SC_COLOUR, kDetailColour);
  } else if (flags & 0x0080) {
    detail(SC_MISMATCH, kDetailMismatch);
  }
}

}  // namespace

int CThreadQueryStatus::ParseDynamicStatus(const DynamicStatusBlock& b, _ITEMDATA* item) {
  const LPCWSTR section = item->szPrinterName;
  const WORD mask = TonerLowMask(b);
  // 1. Whether the toner data changed since the last block.
  if (TonerReported(b)) {
    bool same = true;
    for (int i = 0; i < 4; ++i) {
      WCHAR stored[20], now[20];
      GetPrivateProfileStringW(section, statuskeys::kRemainKeys[i], u"-1", stored, ARRAYSIZE(stored), g_szStatusIniFile);
      StringCchPrintfW(now, ARRAYSIZE(now), u"%d", b.byRemain[i]);
      if (wcscmp(stored, now) != 0) same = false;
    }
    if (GetPrivateProfileIntW(section, statuskeys::kTonerLow, 0, g_szStatusIniFile) != mask) same = false;
    WriteStatusKey(section, statuskeys::kTonerStatusChange, same ? u"0" : u"1");
    PrintTrace(kTraceCourse, "%s", same ? "-------SM:TonerStatusChange is 0---\n" : "-------SM:TonerStatusChange is 1---\n");
  }
  // 2. The colour-data checksum: a new one asks for the calibration again.
  if (b.dwCrc != 0xFFFFFFFF) {
    // Read as text: the stored number is the signed form of 32 bits and may be negative.
    WCHAR text[16];
    GetPrivateProfileStringW(section, statuskeys::kCrC, u"0", text, ARRAYSIZE(text), g_szStatusIniFile);
    const int stored = static_cast<int>(wcstol(text, nullptr, 10));
    if (stored == static_cast<int>(b.dwCrc)) {
      m_bCrc = 0;
    } else {
      m_bCrc = 1;
      WriteStatusInt(section, statuskeys::kCrC, static_cast<int>(b.dwCrc));
    }
  }
  // 3. Sleep time; above 16 bits its low word and a second, coarser key.
  if (b.dwSleepTime != 0) {
    WriteStatusInt(section, statuskeys::kSleepTime, static_cast<int>(b.dwSleepTime & 0xFFFF));
    if (b.dwSleepTime > 0xFFFF) WriteStatusInt(section, statuskeys::kSleepTime2, static_cast<int>(b.dwSleepTime >> 4));
  }
  // 4. and 5. Remains and the toner-low mask.
  for (int i = 0; i < 4; ++i)
    if (b.byRemain[i] != kNotReported) item->byRemain[i] = b.byRemain[i];
  WriteStatusInt(section, statuskeys::kTonerLow, mask);
  // 6. The job owner: at most 16 UTF-16 or 32 8-bit characters, ended there when no NUL comes,
  // and at its first control character (a line break would write into the file's other sections).
  bool owner = false;
  for (BYTE c : b.byJobOwner) owner |= c != kNotReported;
  if (owner) {
    WCHAR text[33] = {};
    if (m_nJobOwnerKind == 2) {
      int bytes = 0;
      while (bytes < 32 && b.byJobOwner[bytes]) ++bytes;
      const int n = bytes ? MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCSTR>(b.byJobOwner), bytes, text, 32) : 0;
      text[n > 0 ? n : 0] = 0;
    } else {
      for (int i = 0; i < 16; ++i) {
        const WCHAR c = static_cast<WCHAR>(b.byJobOwner[2 * i] | b.byJobOwner[2 * i + 1] << 8);
        if (!c) break;
        text[i] = c;
      }
    }
    text[PrinterTextLength(text, 32)] = 0;
    WriteStatusKey(section, statuskeys::kJobOwner, text);
  }
  // 7. The printer state.
  static const WORD kStateValue[10] = {128, 133, 130, 131, 132, 0, 134, 136, 144, 147};
  const BYTE state = b.byState;
  if (state == 0xFF) {
    PrintTrace(kTraceFailure, "Common dll data is invalid Function : %s,  %d, \n ", __func__, __LINE__);
    return 0;
  }
  if (state > 9) return 0;
  if (state == 5) {
    DecodeError(b, item);
  } else {
    item->wStatus = SC_STATE;
    item->wValueCode = kStateValue[state];
  }
  return 1;
}

// ---- texts ------------------------------------------------------------------------------------

namespace {

StatusText Id(UINT id) {
  StatusText t;
  t.parts[0] = {StatusTextPart::kString, id, nullptr};
  return t;
}

// The text of a toner row: state 1, 2, or 5 to 7 of one colour.
UINT TonerRow(BYTE state, UINT first) {
  if (state == 1) return first;
  if (state == 2) return first + 1;
  if (state >= 5 && state <= 7) return first + 2;
  return 0;
}

UINT TonerText(const _ITEMDATA& item) {
  const BYTE index = item.byCartridgeIndex;
  if (index == 0) {
    if (item.byCartridgeState == 1) return 3017;
    if (item.byCartridgeState == 3) return 3018;
  }
  // Rows by colour: cartridge index, position of its toner state, first string id.
  struct Row {
    BYTE index;
    int toner;
    UINT first;
  };
  static const Row kRows[4] = {{1, kTonerC, 3005}, {2, kTonerM, 3014}, {3, kTonerY, 3008}, {4, kTonerK, 3011}};
  for (const Row& r : kRows)
    if (index == r.index)
      if (UINT id = TonerRow(item.byTonerState[r.toner], r.first)) return id;
  // The decoder sends a colour's detail to its toner state, not to the cartridge fields: the
  // first colour whose state has a text gives it.
  for (const Row& r : kRows)
    if (UINT id = TonerRow(item.byTonerState[r.toner], r.first)) return id;
  return 0;
}

UINT PickId(WORD value, std::initializer_list<std::pair<WORD, UINT>> rows) {
  for (const auto& [v, id] : rows)
    if (v == value) return id;
  return 0;
}

}  // namespace

StatusText StatusTextTable(const _ITEMDATA& item) {
  const WORD v = item.wValueCode;
  UINT id = 0;
  switch (item.wStatus) {
    case SC_FATAL: {
      StatusText t = Id(1027);
      t.parts[1].kind = StatusTextPart::kValueCode;
      return t;
    }
    case SC_COVER:
      id = PickId(v, {{0x2000, 1096}, {0x4000, 1053}, {0x8000, 1051}});
      break;
    case SC_TONER:
      id = TonerText(item);
      break;
    case SC_PAPER_EMPTY:
      id = PickId(v, {{2, 2104}, {5, 1305}, {6, 1306}, {7, 1307}, {16, 1301}, {32, 1302}, {64, 1303}, {128, 1304}});
      break;
    case SC_GROUP16:
      id = (v >= 1 && v <= 13) ? v + 1314u : PickId(v, {{14, 1369}, {15, 1370}, {16, 1371}, {17, 1067}, {65, 1370}});
      break;
    case SC_TRAY:
      id = PickId(v, {{1, 1328}, {2, 1334}, {6, 1333}, {16, 1328}, {32, 1329}, {64, 1330}, {128, 1331}});
      break;
    case SC_PAPER_OUT: {
      StatusText t;
      if (v == 1) {
        t.parts[0] = {StatusTextPart::kString, 1335, nullptr};
        t.parts[1] = {StatusTextPart::kLiteral, 0, u"--"};
        t.parts[2] = {StatusTextPart::kString, 1348, nullptr};
      } else {
        t.parts[0] = {StatusTextPart::kLiteral, 0, u"--"};
      }
      return t;
    }
    case SC_OFFLINE:
      id = 1025;
      break;
    case SC_MISMATCH:
      id = (v & 1) ? 2106 : 0;
      break;
    case SC_COLOUR:
      id = (v >= 1 && v <= 20) ? v + 19999u : 0;
      break;
    default:
      break;
  }
  return id ? Id(id) : StatusText{};
}

void CThreadQueryStatus::GetStatusDesc(_ITEMDATA* item) {
  WCHAR text[256] = {};
  for (const StatusTextPart& part : StatusTextTable(*item).parts) {
    WCHAR piece[256] = {};
    switch (part.kind) {
      case StatusTextPart::kString:
        if (m_hResLib) LoadStringW(m_hResLib, part.id, piece, ARRAYSIZE(piece));
        break;
      case StatusTextPart::kLiteral:
        StringCchCopyW(piece, ARRAYSIZE(piece), part.literal);
        break;
      case StatusTextPart::kValueCode:
        StringCchPrintfW(piece, ARRAYSIZE(piece), u"(%.3d)", item->wValueCode);
        break;
      case StatusTextPart::kNone:
        break;
    }
    StringCchCatW(text, ARRAYSIZE(text), piece);
  }
  StringCchCopyW(item->szStatusText, ARRAYSIZE(item->szStatusText), text);
}
