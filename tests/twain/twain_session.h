// Test support of the data source: a staged machine with the headless variant of the source in
// the model's folder, and an application's side of TWAIN through TWAIN_32.DLL.
#pragma once

#include <windows.h>
#include <privateprofile.h>
#include <twain.h>
#include <winplat/modules.h>
#include <winplat/root.h>
#include <winplat/testing.h>
#include <winplat/testuser.h>

#include <gtest/gtest.h>

#include "simscanner.h"
#include "stisvc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace twaintest {

inline constexpr const char16_t* kSourcePath = u"C:\\Windows\\twain_32\\VL7700\\VL7700TW.ds";
inline constexpr const char16_t* kModelIni = u"C:\\Windows\\VL7700.ini";
inline constexpr const char16_t* kMutexName = u"Global\\VL7700_sign";
inline constexpr const char* kProductName = "VELORN VL7700 TWAIN";

// Which data source a staged machine holds: the test variant with the headless window, or the
// source as the build installs it, with its own scan window.
enum class Source { kHeadless, kInstalled };

// A staged machine with its source and a network scanner to open.
class StagedSource {
 public:
  explicit StagedSource(Source source = Source::kHeadless) : root_(true), installed_(source == Source::kInstalled) {
    if (!installed_) {
      const std::string to = root_.host("Windows/twain_32/VL7700/VL7700TW.ds");
      std::filesystem::copy_file(FIXTURE_HEADLESS_DS, to, std::filesystem::copy_options::overwrite_existing);
    }
    // The scanner a windowless batch of the test variant opens.
    simscanner::StageNetworkScanners({u"10.0.0.5"});
  }
  const winplat::FreshRoot& root() const { return root_; }
  bool installed() const { return installed_; }
  // A key of the model file's [TWAIN] section.
  static void SetModelKey(const char16_t* key, const char16_t* value) {
    ASSERT_TRUE(WritePrivateProfileStringW(u"TWAIN", key, value, kModelIni));
  }

 private:
  winplat::FreshRoot root_;
  bool installed_;
};

// The host executable, by its path, for one scope.
class HostProgram {
 public:
  explicit HostProgram(const char16_t* path) { winplat::set_program_path(path); }
  ~HostProgram() { winplat::set_program_path(u""); }
  HostProgram(const HostProgram&) = delete;
  HostProgram& operator=(const HostProgram&) = delete;
};

struct Codes {
  TW_UINT16 rc;
  TW_UINT16 cc;
  bool operator==(const Codes&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Codes& c) {
  return os << "{TWRC " << c.rc << ", TWCC " << c.cc << "}";
}

// An application: its window, its identity and the source manager.
class App {
 public:
  explicit App(TW_UINT16 protocolMinor = 9) {
    static ATOM cls = [] {
      WNDCLASSEXW wc = {};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = u"TwainTestApp";
      return RegisterClassExW(&wc);
    }();
    (void)cls;
    hwnd_ = CreateWindowExW(0, u"TwainTestApp", u"app", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                            nullptr, nullptr);
    dsm_ = LoadLibraryW(u"C:\\Windows\\TWAIN_32.DLL");
    entry_ = dsm_ ? reinterpret_cast<DSMENTRYPROC>(GetProcAddress(dsm_, "DSM_Entry")) : nullptr;
    id_.Version.MajorNum = 1;
    id_.ProtocolMajor = 1;
    id_.ProtocolMinor = protocolMinor;
    id_.SupportedGroups = DG_CONTROL | DG_IMAGE;
    std::strcpy(id_.ProductName, "Test application");
  }
  ~App() {
    if (source_open_) Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &src_);
    if (dsm_open_) Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &hwnd_);
    if (dsm_) FreeLibrary(dsm_);
    DestroyWindow(hwnd_);
  }
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  bool ready() const { return entry_ != nullptr; }
  TW_IDENTITY& identity() { return id_; }
  TW_IDENTITY& source() { return src_; }
  HWND window() const { return hwnd_; }

  TW_UINT16 Call(pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
    return entry_(&id_, dest, dg, dat, msg, data);
  }
  TW_UINT16 Ds(TW_UINT16 dat, TW_UINT16 msg, void* data, TW_UINT32 dg = DG_CONTROL) {
    return Call(&src_, dg, dat, msg, data);
  }
  // The source's condition code (DAT_STATUS, which then forgets it).
  TW_UINT16 Status() {
    TW_STATUS s = {0xFFFF, 0};
    EXPECT_EQ(Ds(DAT_STATUS, MSG_GET, &s), TWRC_SUCCESS);
    return s.ConditionCode;
  }
  TW_UINT16 ManagerStatus() {
    TW_STATUS s = {0xFFFF, 0};
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &s), TWRC_SUCCESS);
    return s.ConditionCode;
  }
  // A call to the source with the codes it gives: on failure the condition read with DAT_STATUS.
  Codes Try(TW_UINT16 dat, TW_UINT16 msg, void* data, TW_UINT32 dg = DG_CONTROL) {
    const TW_UINT16 rc = Ds(dat, msg, data, dg);
    return {rc, rc == TWRC_FAILURE ? Status() : TW_UINT16(TWCC_SUCCESS)};
  }

  TW_UINT16 OpenManager() {
    const TW_UINT16 rc = Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &hwnd_);
    dsm_open_ = rc == TWRC_SUCCESS;
    return rc;
  }
  TW_UINT16 OpenSource(const char* product = kProductName) {
    std::memset(&src_, 0, sizeof src_);
    std::strcpy(src_.ProductName, product);
    const TW_UINT16 rc = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &src_);
    source_open_ = rc == TWRC_SUCCESS;
    return rc;
  }
  TW_UINT16 CloseSource() {
    const TW_UINT16 rc = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &src_);
    if (rc == TWRC_SUCCESS) source_open_ = false;
    return rc;
  }
  TW_UINT16 Enable(bool showUI) {
    TW_USERINTERFACE ui = {};
    ui.ShowUI = showUI;
    TwStore(reinterpret_cast<BYTE*>(&ui) + offsetof(TW_USERINTERFACE, hParent), static_cast<TW_HANDLE>(hwnd_));
    return Ds(DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
  }
  TW_UINT16 Disable() {
    TW_USERINTERFACE ui = {};
    return Ds(DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
  }
  // The notifications the source sent, in order: each MSG_PROCESSEVENT of the loop that answers
  // TWRC_DSEVENT. The loop runs what waits; a timer due again before it ran dry (the preview's
  // repaint slower than its period on a loaded machine) ends it, or it would never end.
  std::vector<TW_UINT16> Events() {
    std::vector<TW_UINT16> got;
    MSG msg;
    winplat::testuser::MessageTurns turns;
    while (turns.next(&msg)) {
      TW_EVENT ev = {&msg, 0xFFFF};
      if (Ds(DAT_EVENT, MSG_PROCESSEVENT, &ev) == TWRC_DSEVENT) {
        got.push_back(ev.TWMessage);
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    return got;
  }
  // The source's own entry, for calls the manager would not pass.
  DSENTRYPROC SourceEntry() {
    HMODULE m = GetModuleHandleW(kSourcePath);
    return m ? reinterpret_cast<DSENTRYPROC>(GetProcAddress(m, "DS_Entry")) : nullptr;
  }
  template <typename F>
  F SourceExport(const char* name) {
    HMODULE m = GetModuleHandleW(kSourcePath);
    return m ? reinterpret_cast<F>(GetProcAddress(m, name)) : nullptr;
  }

 private:
  HWND hwnd_ = nullptr;
  HMODULE dsm_ = nullptr;
  DSMENTRYPROC entry_ = nullptr;
  TW_IDENTITY id_ = {};
  TW_IDENTITY src_ = {};
  bool dsm_open_ = false;
  bool source_open_ = false;
};

// A value of the source's key of the machine (HKEY_LOCAL_MACHINE, the model file's "Registry"):
// "Language" (the interface language's name), "IP", "IP TIME".
inline void SetMachineText(const char16_t* name, const std::u16string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\VELORN\\VL7700", 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
  RegCloseKey(key);
}

inline bool MutexExists() {
  HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, kMutexName);
  if (h) CloseHandle(h);
  return h != nullptr;
}

// Capability values as an application sets them.
inline TW_FIX32 Fix(float v) {
  const TW_INT32 raw = static_cast<TW_INT32>(std::lround(v * 65536.0));
  TW_FIX32 f;
  f.Whole = static_cast<TW_INT16>(raw >> 16);
  f.Frac = static_cast<TW_UINT16>(raw & 0xFFFF);
  return f;
}

// A SET with a container of the given bytes; the codes.
inline std::pair<TW_UINT16, TW_UINT16> SetRaw(App& app, TW_UINT16 id, TW_UINT16 conType, const std::vector<BYTE>& bytes) {
  HGLOBAL h = GlobalAlloc(GHND, bytes.size());
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  TW_CAPABILITY cap = {id, conType, nullptr};
  TwStore(reinterpret_cast<BYTE*>(&cap) + offsetof(TW_CAPABILITY, hContainer), static_cast<TW_HANDLE>(h));
  const TW_UINT16 rc = app.Ds(DAT_CAPABILITY, MSG_SET, &cap);
  GlobalFree(h);
  return {rc, app.Status()};
}

template <typename T>
inline std::vector<BYTE> OneValue(TW_UINT16 type, const T& item) {
  std::vector<BYTE> b(std::max<size_t>(2 + sizeof(T), sizeof(TW_ONEVALUE)));
  TwStore<TW_UINT16>(b.data(), type);
  TwStore(b.data() + 2, item);
  return b;
}

inline std::pair<TW_UINT16, TW_UINT16> SetOne16(App& app, TW_UINT16 id, TW_UINT16 type, TW_UINT16 value) {
  return SetRaw(app, id, TWON_ONEVALUE, OneValue<TW_UINT32>(type, value));
}
inline std::pair<TW_UINT16, TW_UINT16> SetFix(App& app, TW_UINT16 id, float value) {
  return SetRaw(app, id, TWON_ONEVALUE, OneValue(TWTY_FIX32, Fix(value)));
}
inline std::pair<TW_UINT16, TW_UINT16> SetFrame(App& app, float l, float t, float r, float b) {
  const TW_FRAME f = {Fix(l), Fix(t), Fix(r), Fix(b)};
  return SetRaw(app, ICAP_FRAMES, TWON_ONEVALUE, OneValue(TWTY_FRAME, f));
}

// The scanning application run in a process of its own with its output in Windows\Temp\<folder>.
inline std::string ReadLog(const StagedSource& s, const std::string& folder) {
  std::ifstream f(s.root().host("Windows/Temp/" + folder + "/scanapp.log"));
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline HANDLE StartScanApp(const StagedSource& s, const std::string& folder, const std::u16string& options) {
  std::filesystem::create_directories(s.root().host("Windows/Temp/" + folder));
  std::u16string line = u"\"C:\\Program Files\\ScanApp\\scanapp.exe\" --source \"VELORN VL7700 TWAIN\" --out "
                        u"C:\\Windows\\Temp\\" +
                        std::u16string(folder.begin(), folder.end()) + u" " + options;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      << GetLastError();
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

// Its exit code once it ended. A run worked through the scan window may take minutes on a loaded
// machine; one that has not ended after five is a failure, and is ended so that nothing is left
// running.
inline DWORD RunScanApp(const StagedSource& s, const std::string& folder, const std::u16string& options) {
  HANDLE p = StartScanApp(s, folder, options);
  if (!p) return 0xFFFF;
  DWORD code = 0xFFFF;
  if (WaitForSingleObject(p, 300000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(p, &code);
  } else {
    ADD_FAILURE() << "scanapp did not end";
    TerminateProcess(p, 0xFFFF);
    WaitForSingleObject(p, 60000);
  }
  CloseHandle(p);
  return code;
}

// The parameter block the simulated scanner was last sent, as it recorded it: dpi, dpi, mode,
// left, top, right, bottom (1/1200 inch), threshold, source.
inline std::string RecordedParameters() {
  char16_t text[256] = {};
  GetPrivateProfileStringW(u"Record", u"Parameters", u"", text, 256, simscanner::kStateFile);
  std::string s;
  for (const char16_t* c = text; *c; ++c) s += static_cast<char>(*c);
  return s;
}

// The same block's nine numbers into p; whether it held all nine.
inline bool ReadRecordedParameters(int (&p)[9]) {
  const std::string text = RecordedParameters();
  return std::sscanf(text.c_str(), "%d,%d,%d,%d,%d,%d,%d,%d,%d", &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7],
                     &p[8]) == 9;
}

// The same block as its nine numbers (a test failure when it holds fewer).
inline std::vector<int> RecordedParameterValues() {
  int p[9] = {};
  EXPECT_TRUE(ReadRecordedParameters(p)) << RecordedParameters();
  return std::vector<int>(p, p + 9);
}

}  // namespace twaintest
