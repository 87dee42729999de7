// DrvDeviceCapabilities: answers from the fixed paper and bin tables, the default record and the
// user's custom papers.
#include "capabilities.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "devmode.h"
#include "langres.h"
#include "settingsstore.h"
#include "tables.h"
#include "uicontext.h"

namespace {

constexpr size_t kPaperNameCch = 64;  // DC_PAPERNAMES / DC_MEDIAREADY fields
constexpr size_t kBinNameCch = 24;    // DC_BINNAMES fields
constexpr DWORD kNotAnswered = static_cast<DWORD>(-1);

// Writes a text into a fixed field of cch characters: cut to cch - 1, the rest zeroed.
void PutField(WCHAR* field, size_t cch, LPCWSTR text) {
  memset(field, 0, cch * sizeof(WCHAR));
  size_t n = 0;
  while (n + 1 < cch && text[n]) ++n;
  memcpy(field, text, n * sizeof(WCHAR));
}

// Every name of the standard papers, each in a 64-character field.
void PutStandardPaperNames(HMODULE lib, WCHAR* out) {
  for (int i = 0; i < STANDARD_PAPER_COUNT; ++i) {
    WCHAR text[256];
    LoadResString(lib, static_cast<UINT>(g_PaperNames[i].stringId), text, ARRAYSIZE(text));
    PutField(out + static_cast<size_t>(i) * kPaperNameCch, kPaperNameCch, text);
  }
}

// The custom papers a count was answered from. A caller sizes its buffers by the count of
// DC_PAPERS, DC_PAPERSIZE or DC_PAPERNAMES and then asks for the lists; a paper saved in between
// (by another sheet, thread or process) must not reach lists that have no room for it, so the
// lists are filled from the papers that were counted.
struct CountedPapers {
  bool valid;
  WCHAR user[MAX_PATH];  // the settings file they were read from: a spooler thread serves many users
  int count;
  CustomPaperRecord papers[CAPS_MAX_CUSTOM_PAPERS];
};
thread_local CountedPapers t_counted;  // this thread's last count
// The process's last count, for a caller that asks for the lists on another thread than the count.
std::mutex g_countedLock;
CountedPapers g_counted;

void ReadCountedPapers(CountedPapers* out) {
  out->valid = true;
  if (!OwnSettingsFilePath(out->user, ARRAYSIZE(out->user))) out->user[0] = 0;
  out->count = ReadReportedCustomPapers(out->papers, CAPS_MAX_CUSTOM_PAPERS);
}

// At a count: reads the papers afresh and keeps them for the fill that follows. A caller (the
// spooler among them) may unload this DLL between its count and its fill, which would lose them:
// once a paper count has been given, the DLL stays loaded for the life of the process.
void CountPapers(CountedPapers* out) {
  static std::once_flag pinned;
  std::call_once(pinned, [] {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&ReadCountedPapers), &self);
  });
  ReadCountedPapers(out);
  t_counted = *out;
  std::lock_guard<std::mutex> g(g_countedLock);
  g_counted = *out;
}

// At a fill: the papers this thread counted last for the same user, else the process's last
// count for that user; read afresh only when nothing was counted for that user.
void PapersToFill(CountedPapers* out) {
  WCHAR user[MAX_PATH];
  if (!OwnSettingsFilePath(user, ARRAYSIZE(user))) user[0] = 0;
  const auto sameUser = [&](const CountedPapers& c) {
    return c.valid && CompareStringOrdinal(c.user, -1, user, -1, TRUE) == CSTR_EQUAL;
  };
  if (sameUser(t_counted)) {
    *out = t_counted;
    return;
  }
  {
    std::lock_guard<std::mutex> g(g_countedLock);
    if (sameUser(g_counted)) {
      *out = g_counted;
      return;
    }
  }
  ReadCountedPapers(out);
}

}  // namespace

int ReadReportedCustomPapers(CustomPaperRecord* pOut, int max) {
  CustomPaperStore store;
  if (!store.Prepare()) return 0;
  const int count = store.Count();
  if (count <= 0) return 0;
  NameList* list = NameList_Make();
  if (!list) return 0;
  const int n = store.List(list, count < NAME_LIST_COUNT ? count : NAME_LIST_COUNT);
  int got = 0;
  for (int i = 0; i < n && got < max; ++i) {
    CustomPaperRecord rec;
    if (store.Get(list->names[i], &rec, sizeof rec)) pOut[got++] = rec;
  }
  NameList_Free(list);
  return got;
}

int FormatCustomPaperName(const CustomPaperRecord& rec, int position, LPWSTR pszOut, size_t cch) {
  if (!pszOut || cch == 0) return 0;
  // The stored name need not end in a zero: never read past its field.
  WCHAR name[ARRAYSIZE(rec.Name) + 1] = {};
  for (size_t i = 0; i < ARRAYSIZE(rec.Name) && rec.Name[i]; ++i) name[i] = rec.Name[i];
  const int mmW = DotsToTenthMm(rec.Width) / 10;
  const int mmH = DotsToTenthMm(rec.Height) / 10;
  WCHAR text[160];
  int len = swprintf_s(text, ARRAYSIZE(text), u"%s (%d x %dmm)", name, mmW, mmH);
  if (len < 0 || static_cast<size_t>(len) >= kPaperNameCch)
    len = swprintf_s(text, ARRAYSIZE(text), u"Custom %d (%d x %dmm)", position, mmW, mmH);
  if (len < 0) len = 0;
  PutField(pszOut, cch, text);
  return static_cast<size_t>(len) < cch ? len : static_cast<int>(cch - 1);
}

DWORD DeviceCapabilitiesForName(LPCWSTR pszDeviceName, WORD iDevCap, void* pvOutput) {
  const LPCWSTR name = pszDeviceName ? pszDeviceName : u"";
  switch (iDevCap) {
    case DC_FIELDS:
    case DC_SIZE:
    case DC_EXTRA:
    case DC_VERSION:
    case DC_DRIVER:
    case DC_TRUETYPE: {
      DEVMODEW dm{};
      if (FillDefaultDevmode(&dm, name) != S_OK) return kNotAnswered;
      switch (iDevCap) {
        case DC_FIELDS: return dm.dmFields;
        case DC_SIZE: return dm.dmSize;
        case DC_EXTRA: return dm.dmDriverExtra;
        case DC_VERSION: return dm.dmSpecVersion;
        case DC_DRIVER: return dm.dmDriverVersion;
        default: return (dm.dmFields & DM_TTOPTION) ? DCTT_DOWNLOAD | DCTT_SUBDEV : 0;
      }
    }
    case DC_PAPERS:
    case DC_PAPERSIZE:
    case DC_PAPERNAMES: {
      CountedPapers counted;
      if (!pvOutput) {
        CountPapers(&counted);
        return STANDARD_PAPER_COUNT + static_cast<DWORD>(counted.count);
      }
      PapersToFill(&counted);
      const CustomPaperRecord* custom = counted.papers;
      const int nCustom = counted.count;
      const DWORD total = STANDARD_PAPER_COUNT + static_cast<DWORD>(nCustom);
      if (iDevCap == DC_PAPERS) {
        auto* ids = static_cast<WORD*>(pvOutput);
        for (int i = 0; i < STANDARD_PAPER_COUNT; ++i) ids[i] = g_StandardPapers[i].id;
        for (int i = 0; i < nCustom; ++i) ids[STANDARD_PAPER_COUNT + i] = LOWORD(custom[i].PaperId);
      } else if (iDevCap == DC_PAPERSIZE) {
        auto* sizes = static_cast<POINT*>(pvOutput);
        for (int i = 0; i < STANDARD_PAPER_COUNT; ++i)
          sizes[i] = {DotsToTenthMm(g_StandardPapers[i].width), DotsToTenthMm(g_StandardPapers[i].height)};
        for (int i = 0; i < nCustom; ++i)
          sizes[STANDARD_PAPER_COUNT + i] = {DotsToTenthMm(custom[i].Width), DotsToTenthMm(custom[i].Height)};
      } else {
        HMODULE lib = nullptr;
        LoadLanguageResourceDll(name, &lib);
        // Without the language library there are no names to give: only the count is answered.
        if (!lib) return total;
        auto* names = static_cast<WCHAR*>(pvOutput);
        PutStandardPaperNames(lib, names);
        for (int i = 0; i < nCustom; ++i)
          FormatCustomPaperName(custom[i], i, names + static_cast<size_t>(STANDARD_PAPER_COUNT + i) * kPaperNameCch,
                                kPaperNameCch);
        FreeLanguageResourceDll(lib);
      }
      return total;
    }
    case DC_MINEXTENT: return MAKELONG(762, 1270);
    case DC_MAXEXTENT: return MAKELONG(2159, 3556);
    case DC_BINS:
      if (pvOutput) {
        auto* bins = static_cast<WORD*>(pvOutput);
        for (int i = 0; i < PAPER_BIN_COUNT; ++i) bins[i] = static_cast<WORD>(g_PaperBins[i].id);
      }
      return PAPER_BIN_COUNT;
    case DC_DUPLEX: return IsModelWithoutDuplex(name) ? 0 : 1;
    case DC_BINNAMES:
      if (pvOutput) {
        HMODULE lib = nullptr;
        LoadLanguageResourceDll(name, &lib);
        if (lib) {
          auto* names = static_cast<WCHAR*>(pvOutput);
          for (int i = 0; i < PAPER_BIN_COUNT; ++i) {
            WCHAR text[256];
            LoadResString(lib, static_cast<UINT>(g_PaperBins[i].stringId), text, ARRAYSIZE(text));
            PutField(names + static_cast<size_t>(i) * kBinNameCch, kBinNameCch, text);
          }
          FreeLanguageResourceDll(lib);
        }
      }
      return PAPER_BIN_COUNT;
    case DC_ENUMRESOLUTIONS:
      if (pvOutput) {
        auto* res = static_cast<LONG*>(pvOutput);
        res[0] = 600, res[1] = 600, res[2] = 1200, res[3] = 1200;
      }
      return 2;
    case DC_FILEDEPENDENCIES:
      if (pvOutput) static_cast<WCHAR*>(pvOutput)[0] = 0;
      return 0;
    case DC_ORIENTATION: return 90;
    case DC_COPIES: return 999;
    case DC_BINADJUST: return 0;
    case DC_COLLATE: return 1;
    case DC_MEDIAREADY:
      if (pvOutput) {
        HMODULE lib = nullptr;
        LoadLanguageResourceDll(name, &lib);
        if (lib) {
          PutStandardPaperNames(lib, static_cast<WCHAR*>(pvOutput));
          FreeLanguageResourceDll(lib);
        }
      }
      return STANDARD_PAPER_COUNT;
    case DC_STAPLE:
    case DC_PRINTRATEPPM: return 0;
    case DC_COLORDEVICE: return 1;
    default: return kNotAnswered;
  }
}

DWORD DeviceCapabilitiesForPrinter(HANDLE hPrinter, LPCWSTR pszDeviceName, WORD iDevCap, void* pvOutput) {
  if (iDevCap != DC_DUPLEX || !hPrinter) return DeviceCapabilitiesForName(pszDeviceName, iDevCap, pvOutput);
  PRINTER_INFO_2W* info = Registry_GetHL(hPrinter);
  const DWORD answer =
      DeviceCapabilitiesForName(info && info->pDriverName ? info->pDriverName : pszDeviceName, iDevCap, pvOutput);
  std::free(info);
  return answer;
}
