// The data source's DS_Entry on the set-up machine: calls of any data group, DAT and message from
// the recorded application, a stranger or nobody, with data blocks and capability containers of
// any content and size, in whatever state the calls before have left the source. The source is
// loaded once for the run and stays loaded, and so does every module it loads and frees again
// while it works: libFuzzer keeps the coverage counters of every module it has seen and reads and
// clears them around each input, so a module unloaded during the run would leave it touching
// unmapped memory. Each input ends as an application ends its session (disable, close), which
// brings the source back to state 3; its containers are freed as an application frees them.
//
// Input: calls, each [0] the DAT (an index into the handled DATs, or any value), [1] the MSG
// (likewise), [2] the caller and the data kind, [3..4] the data's length (little-endian), then
// that many bytes: the data block, or for a capability its id, container type, item type and the
// container's bytes.
#include <windows.h>
#include <twain.h>
#include <winplat/debug.h>
#include <winplat/root.h>
#include <winplat/wtext.h>
#include <winplat/testuser.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "../support/fuzz_support.h"

namespace {

const TW_UINT16 kDats[] = {DAT_CAPABILITY,    DAT_EVENT,         DAT_IDENTITY,       DAT_PENDINGXFERS,
                           DAT_SETUPMEMXFER,  DAT_SETUPFILEXFER, DAT_STATUS,         DAT_USERINTERFACE,
                           DAT_XFERGROUP,     DAT_IMAGEINFO,     DAT_IMAGELAYOUT,    DAT_IMAGEMEMXFER,
                           DAT_IMAGENATIVEXFER, DAT_IMAGEFILEXFER, DAT_PALETTE8,     DAT_EXTIMAGEINFO};
const TW_UINT16 kMsgs[] = {MSG_GET,     MSG_GETCURRENT, MSG_GETDEFAULT, MSG_GETFIRST,   MSG_SET,
                           MSG_RESET,   MSG_QUERYSUPPORT, MSG_OPENDS,   MSG_CLOSEDS,    MSG_ENABLEDS,
                           MSG_DISABLEDS, MSG_PROCESSEVENT, MSG_ENDXFER, MSG_NULL};

// The modules the source loads and frees as it works, held for the whole run: the libraries beside
// it (scanner driver, image effects, its language libraries), the source manager it notifies
// through and the machine's device providers.
void HoldModules() {
  const std::u16string folder = u"C:\\Windows\\twain_32\\VL7700\\";
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((folder + u"*.dll").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      LoadLibraryW((folder + found.cFileName).c_str());
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  LoadLibraryW(u"C:\\Windows\\TWAIN_32.DLL");
  const std::string providers = winplat::root_setting("DeviceProviders");
  for (size_t at = 0; at < providers.size();) {
    const size_t end = std::min(providers.find(';', at), providers.size());
    if (end > at) LoadLibraryW(winplat::to_utf16(providers.substr(at, end - at)).c_str());
    at = end + 1;
  }
}

// The source, loaded on the first input and never freed.
DSENTRYPROC Source() {
  static DSENTRYPROC entry = [] {
    HoldModules();
    HMODULE ds = LoadLibraryW(u"C:\\Windows\\twain_32\\VL7700\\VL7700TW.ds");
    return ds ? reinterpret_cast<DSENTRYPROC>(GetProcAddress(ds, "DS_Entry")) : nullptr;
  }();
  return entry;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::Root(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Root(true);
  winplat::clear_debug_output();
  // Nobody sits at the fuzzing machine: a box the source shows (an error of a windowless scan,
  // say) is closed as soon as it waits, as a person would dismiss it, so no input can hang.
  winplat::testuser::ScriptRun nobody(winplat::testuser::Script{}, 0);
  winplat::testuser::clear_message_boxes();
  const DSENTRYPROC entry = Source();
  if (!entry) return 0;
  TW_IDENTITY app = {};
  app.Id = 1;
  app.ProtocolMajor = 1;
  app.ProtocolMinor = 9;
  TW_IDENTITY stranger = app;
  stranger.Id = 2;
  TW_IDENTITY source = {};
  fuzzsupport::Input in(data, size);
  while (in.left() > 0) {
    const uint8_t d = in.U8(), m = in.U8(), kind = in.U8();
    const TW_UINT16 dat = d < sizeof kDats / sizeof kDats[0] ? kDats[d] : d;
    const TW_UINT16 msg = m < sizeof kMsgs / sizeof kMsgs[0] ? kMsgs[m] : static_cast<TW_UINT16>(m << 4);
    pTW_IDENTITY origin = (kind & 3) == 0 ? &app : (kind & 3) == 1 ? &stranger : nullptr;
    const TW_UINT32 dg = kind & 4 ? DG_IMAGE : DG_CONTROL;
    const uint8_t* bytes;
    const size_t n = in.Take(in.U16(), &bytes);
    // A block larger than any record the source writes.
    alignas(8) BYTE block[2048] = {};
    std::memcpy(block, bytes, std::min(n, sizeof block));
    void* pData = kind & 8 ? nullptr : block;
    HGLOBAL container = nullptr;
    if (dat == DAT_CAPABILITY && pData && n >= 4) {
      // Id and container type from the input; the container holds the rest.
      container = GlobalAlloc(GHND, n - 4);
      if (container && n > 4) {
        std::memcpy(GlobalLock(container), bytes + 4, n - 4);
        GlobalUnlock(container);
      }
      TwStore(block + offsetof(TW_CAPABILITY, hContainer), static_cast<TW_HANDLE>(container));
    }
    if (msg == MSG_OPENDS || msg == MSG_CLOSEDS) {
      source.Id = 100;
      std::memcpy(block, &source, sizeof source);
    }
    if (dat == DAT_USERINTERFACE) TwStore<TW_HANDLE>(block + offsetof(TW_USERINTERFACE, hParent), nullptr);
    if (dat == DAT_EVENT) TwStore<TW_MEMREF>(block, nullptr);
    entry(origin, dg, dat, msg, pData);
    if (dat == DAT_CAPABILITY && pData) {
      HGLOBAL answer = TwLoad<HGLOBAL>(block + offsetof(TW_CAPABILITY, hContainer));
      if (answer && answer != container) GlobalFree(answer);
    }
    if (container) GlobalFree(container);
  }
  // Whichever application opened the source ends its session, so the next input starts in state 3.
  for (TW_IDENTITY* opener : {&app, &stranger}) {
    source.Id = 100;
    TW_USERINTERFACE ui = {};
    entry(opener, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    entry(opener, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source);
  }
  return 0;
}
