// TWAIN_32.DLL, the source manager that comes with Windows: a stand-in that speaks the 1.x
// protocol. Applications open it with their window, list the data sources (each *.ds file one
// folder below C:\Windows\twain_32), open one and talk to it through DSM_Entry; a source sends its
// notifications (DAT_NULL) here, and the application receives each one as the answer of its next
// MSG_PROCESSEVENT after a message posted to its window woke its loop; the notices of a batch go
// when the source is disabled. As the published manager does, a source's library is freed as soon
// as the source answers MSG_CLOSEDS with success, even when the close came from inside a call
// into the source that has not returned yet: a source that takes such a close must keep its own
// code loaded. Every call and its return code go to the debug output.
//
// An application may call from several threads at once: the manager's own records (the sources
// listed, the source loaded and whether it is open) are kept under a lock, which is never held
// across a call into a source, so that a source that carries a call out on another of the
// application's threads never waits for the manager. A call into the source that one thread
// has begun is not held back by another thread's close, which frees the library as soon as the
// close succeeds.
#include <windows.h>
#include <twain.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>
#include <string>
#include <vector>

namespace {

struct Source {
  std::u16string path;
  TW_IDENTITY id;
};

struct Manager {
  bool open = false;
  HWND parent = nullptr;
  TW_UINT32 nextAppId = 1;
  std::atomic<TW_UINT16> cc{TWCC_SUCCESS};  // an application thread may call while another does
  std::vector<Source> sources;
  size_t nextSource = 0;
  // The loaded source and whether it is open; it is freed when it closes.
  HMODULE module = nullptr;
  DSENTRYPROC entry = nullptr;
  std::u16string modulePath;
  TW_IDENTITY ds = {};
  bool dsOpen = false;
  bool opening = false;  // an open is under way on some thread
  std::recursive_mutex records;  // everything above but cc; never held across a call into a source
  std::mutex lock;  // the queue: a source may notify from its scan thread
  std::deque<TW_UINT16> queue;
};
Manager g_m;

constexpr TW_UINT32 kFirstSourceId = 100;

void Trace(const char* what, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_UINT16 rc, TW_UINT16 cc) {
  char line[160];
  std::snprintf(line, sizeof line, "TWAIN_32 %s: DG 0x%x DAT 0x%04x MSG 0x%04x -> TWRC %u TWCC %u\n", what,
                static_cast<unsigned>(dg), dat, msg, rc, cc);
  OutputDebugStringA(line);
}

TW_UINT16 Fail(TW_UINT16 cc) {
  g_m.cc = cc;
  return TWRC_FAILURE;
}

// The identity a source gives of itself, loading it for the question.
bool AskIdentity(const std::u16string& path, pTW_IDENTITY app, TW_IDENTITY* id) {
  HMODULE m = LoadLibraryW(path.c_str());
  if (!m) return false;
  bool ok = false;
  if (auto entry = reinterpret_cast<DSENTRYPROC>(GetProcAddress(m, "DS_Entry"))) {
    TW_IDENTITY answer = {};
    ok = entry(app, DG_CONTROL, DAT_IDENTITY, MSG_GET, &answer) == TWRC_SUCCESS;
    if (ok) *id = answer;
  }
  FreeLibrary(m);
  return ok;
}

// Lists the sources afresh: each is loaded for its identity, with no lock held.
void FindSources(pTW_IDENTITY app) {
  std::vector<Source> found;
  const std::u16string root = u"C:\\Windows\\twain_32\\";
  WIN32_FIND_DATAW dir;
  HANDLE dirs = FindFirstFileW((root + u"*").c_str(), &dir);
  if (dirs == INVALID_HANDLE_VALUE) return;
  do {
    if (!(dir.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    const std::u16string name = dir.cFileName;
    if (name == u"." || name == u"..") continue;
    const std::u16string folder = root + name + u"\\";
    WIN32_FIND_DATAW file;
    HANDLE files = FindFirstFileW((folder + u"*.ds").c_str(), &file);
    if (files == INVALID_HANDLE_VALUE) continue;
    do {
      Source s{folder + file.cFileName, {}};
      if (AskIdentity(s.path, app, &s.id)) {
        s.id.Id = kFirstSourceId + static_cast<TW_UINT32>(found.size());
        found.push_back(s);
      }
    } while (FindNextFileW(files, &file));
    FindClose(files);
  } while (FindNextFileW(dirs, &dir));
  FindClose(dirs);
  std::lock_guard<std::recursive_mutex> hold(g_m.records);
  g_m.sources = std::move(found);
}


// The source's library is freed at once, whatever call into it may still be running (records
// held).
void Unload() {
  if (g_m.module) FreeLibrary(g_m.module);
  g_m.module = nullptr;
  g_m.entry = nullptr;
  g_m.modulePath.clear();
  g_m.dsOpen = false;
}

const Source* Choose(const TW_IDENTITY& wanted) {
  for (const Source& s : g_m.sources)
    if (wanted.Id ? s.id.Id == wanted.Id : std::strncmp(s.id.ProductName, wanted.ProductName, sizeof(TW_STR32)) == 0)
      return &s;
  if (!wanted.Id && !wanted.ProductName[0] && !g_m.sources.empty()) return &g_m.sources.front();
  return nullptr;
}

TW_UINT16 OpenSource(pTW_IDENTITY app, pTW_IDENTITY wanted) {
  bool listed = false;
  {
    std::lock_guard<std::recursive_mutex> hold(g_m.records);
    if (g_m.dsOpen || g_m.opening) return Fail(TWCC_MAXCONNECTIONS);
    g_m.opening = true;
    listed = !g_m.sources.empty();
  }
  if (!listed) FindSources(app);
  TW_IDENTITY request;
  std::memcpy(&request, wanted, sizeof request);
  DSENTRYPROC entry = nullptr;
  TW_IDENTITY ds = {};
  {
    std::lock_guard<std::recursive_mutex> hold(g_m.records);
    const Source* s = Choose(request);
    if (!s) {
      g_m.opening = false;
      return Fail(TWCC_NODS);
    }
    if (g_m.module && g_m.modulePath != s->path) Unload();
    if (!g_m.module) {
      g_m.module = LoadLibraryW(s->path.c_str());
      g_m.entry = g_m.module ? reinterpret_cast<DSENTRYPROC>(GetProcAddress(g_m.module, "DS_Entry")) : nullptr;
      if (!g_m.entry) {
        Unload();
        g_m.opening = false;
        return Fail(TWCC_NODS);
      }
      g_m.modulePath = s->path;
    }
    entry = g_m.entry;
    ds = s->id;
  }
  const TW_UINT16 rc = entry(app, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &ds);
  if (rc != TWRC_SUCCESS) {
    // The source's reason; one that gives none is held by another application.
    TW_STATUS status = {};
    entry(app, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    std::lock_guard<std::recursive_mutex> hold(g_m.records);
    g_m.opening = false;
    return Fail(status.ConditionCode ? status.ConditionCode : TWCC_MAXCONNECTIONS);
  }
  {
    std::lock_guard<std::recursive_mutex> hold(g_m.records);
    g_m.ds = ds;
    g_m.dsOpen = true;
    g_m.opening = false;
  }
  {
    std::lock_guard<std::mutex> hold(g_m.lock);
    g_m.queue.clear();
  }
  std::memcpy(wanted, &ds, sizeof ds);
  return TWRC_SUCCESS;
}

TW_UINT16 ToManager(pTW_IDENTITY app, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  if (dat == DAT_PARENT) {
    std::lock_guard<std::recursive_mutex> hold(g_m.records);
    if (msg == MSG_OPENDSM) {
      if (g_m.open) return Fail(TWCC_SEQERROR);
      if (!data || !app) return Fail(TWCC_BADVALUE);
      g_m.parent = TwLoad<HWND>(data);
      if (TwLoad<TW_UINT32>(app) == 0) TwStore<TW_UINT32>(app, g_m.nextAppId++);
      g_m.open = true;
      g_m.sources.clear();
      return TWRC_SUCCESS;
    }
    if (msg == MSG_CLOSEDSM) {
      if (!g_m.open || g_m.dsOpen) return Fail(TWCC_SEQERROR);
      Unload();
      g_m.open = false;
      return TWRC_SUCCESS;
    }
    return Fail(TWCC_BADPROTOCOL);
  }
  if (dat == DAT_STATUS && msg == MSG_GET && data) {
    const TW_STATUS status = {g_m.cc.exchange(TWCC_SUCCESS), 0};
    std::memcpy(data, &status, sizeof status);
    return TWRC_SUCCESS;
  }
  {
    std::lock_guard<std::recursive_mutex> hold(g_m.records);
    if (!g_m.open) return Fail(TWCC_SEQERROR);
  }
  if (dat != DAT_IDENTITY || !data) return Fail(TWCC_BADPROTOCOL);
  auto* id = static_cast<pTW_IDENTITY>(data);
  switch (msg) {
    case MSG_GETFIRST: {
      FindSources(app);
      std::lock_guard<std::recursive_mutex> hold(g_m.records);
      g_m.nextSource = 0;
    }
      [[fallthrough]];
    case MSG_GETNEXT: {
      std::lock_guard<std::recursive_mutex> hold(g_m.records);
      if (g_m.nextSource >= g_m.sources.size()) return TWRC_ENDOFLIST;
      std::memcpy(id, &g_m.sources[g_m.nextSource++].id, sizeof(TW_IDENTITY));
      return TWRC_SUCCESS;
    }
    case MSG_GETDEFAULT:
    case MSG_USERSELECT: {
      bool listed = false;
      {
        std::lock_guard<std::recursive_mutex> hold(g_m.records);
        listed = !g_m.sources.empty();
      }
      if (!listed) FindSources(app);
      std::lock_guard<std::recursive_mutex> hold(g_m.records);
      if (g_m.sources.empty()) return Fail(TWCC_NODS);
      std::memcpy(id, &g_m.sources.front().id, sizeof(TW_IDENTITY));
      return TWRC_SUCCESS;
    }
    case MSG_OPENDS: return OpenSource(app, id);
    case MSG_CLOSEDS: {
      DSENTRYPROC entry = nullptr;
      HMODULE module = nullptr;
      TW_IDENTITY ds = {};
      {
        std::lock_guard<std::recursive_mutex> hold(g_m.records);
        if (!g_m.dsOpen) return Fail(TWCC_SEQERROR);
        entry = g_m.entry;
        module = g_m.module;
        ds = g_m.ds;
      }
      const TW_UINT16 rc = entry(app, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &ds);
      if (rc == TWRC_SUCCESS) {
        std::lock_guard<std::recursive_mutex> hold(g_m.records);
        if (g_m.module == module && g_m.dsOpen) Unload();
      }
      return rc;
    }
    default: return Fail(TWCC_BADPROTOCOL);
  }
}

// A source's notification for its application.
TW_UINT16 FromSource(TW_UINT16 msg) {
  if (msg != MSG_XFERREADY && msg != MSG_CLOSEDSREQ && msg != MSG_CLOSEDSOK) return Fail(TWCC_BADPROTOCOL);
  {
    std::lock_guard<std::mutex> hold(g_m.lock);
    g_m.queue.push_back(msg);
  }
  HWND parent = nullptr;
  {
    std::lock_guard<std::recursive_mutex> hold(g_m.records);
    parent = g_m.parent;
  }
  if (parent) PostMessageW(parent, WM_NULL, 0, 0);
  return TWRC_SUCCESS;
}

TW_UINT16 ToSource(pTW_IDENTITY app, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  DSENTRYPROC entry = nullptr;
  TW_IDENTITY ds = {};
  {
    std::lock_guard<std::recursive_mutex> hold(g_m.records);
    if (!g_m.dsOpen || TwLoad<TW_UINT32>(dest) != g_m.ds.Id) return Fail(TWCC_BADDEST);
    entry = g_m.entry;
    ds = g_m.ds;
  }
  if (dat == DAT_EVENT && msg == MSG_PROCESSEVENT && data) {
    std::lock_guard<std::mutex> hold(g_m.lock);
    if (!g_m.queue.empty()) {
      TwStore<TW_UINT16>(static_cast<BYTE*>(data) + offsetof(TW_EVENT, TWMessage), g_m.queue.front());
      g_m.queue.pop_front();
      return TWRC_DSEVENT;
    }
  }
  if (dat == DAT_IDENTITY && msg == MSG_CLOSEDS) return ToManager(app, dat, msg, data ? data : &ds);
  const TW_UINT16 rc = entry(app, dg, dat, msg, data);
  if (dat == DAT_USERINTERFACE && msg == MSG_DISABLEDS && rc == TWRC_SUCCESS) {
    // The notices of the batch the application ended are its no longer: a close request left
    // from it must not close the next.
    std::lock_guard<std::mutex> hold(g_m.lock);
    g_m.queue.clear();
  }
  return rc;
}

}  // namespace

EXTERN_C __declspec(dllexport) TW_UINT16 WINAPI DSM_Entry(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT32 DG,
                                                          TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData) {
  TW_UINT16 rc;
  const char* what;
  bool fromSource = false;
  if (DAT == DAT_NULL && pOrigin) {
    std::lock_guard<std::recursive_mutex> hold(g_m.records);
    fromSource = g_m.dsOpen && TwLoad<TW_UINT32>(pOrigin) == g_m.ds.Id;
  }
  if (fromSource) {
    what = "from source";
    rc = FromSource(MSG);
  } else if (!pDest) {
    what = "to manager";
    rc = ToManager(pOrigin, DAT, MSG, pData);
  } else {
    what = "to source";
    rc = ToSource(pOrigin, pDest, DG, DAT, MSG, pData);
  }
  Trace(what, DG, DAT, MSG, rc, g_m.cc.load());
  return rc;
}
