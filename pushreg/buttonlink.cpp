/*
 * Finds an attached scanner by probing USB scan ports against a model's ini file, then hands its
 * name to a manager program or writes shortcuts for it. Run picks the text language first, because
 * LoadText reads the shared g_ui_language, and then chooses the job by the number of arguments.
 * GetScannerName stops the still-image service, probes, and starts it again, all within one
 * ServiceTurn. The ini files in the Windows folder supply the ids, names and folder prefixes.
 * Failures are traced and mostly end in an empty string or false, which callers take as a step to
 * skip.
 */
#include "buttonlink.h"

#include <objbase.h>
#include <objidl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>
#include <winsvc.h>

#include <cstdint>
#include <string>
#include <vector>

namespace buttonlink {
namespace {

constexpr DWORD kIoctlGetDeviceDescriptor = 0x80002018;
// One budget for a whole StopAService call: the waits for the dependents and for the service
// itself are all measured from the same start tick.
constexpr DWORD kServiceBudgetMs = 3000;
// How long a run waits for another run's turn at the still-image service before it takes its own.
constexpr DWORD kProbeTurnWaitMs = 300000;
// Starts refused because the service was on its way down again (another program stopped it).
constexpr int kStartTries = 3;
// Port numbers run from 0 to 126, so the last device tried is Usbscan126.
constexpr int kPorts = 127;
// Upper limit of rounds over the ports; a further round is made only while no port could be opened
// at all.
constexpr int kPasses = 30;
constexpr size_t kMaxPushNames = 128;

// Stays English (1033) until SetUILanguage runs, so texts loaded before that call come out in
// English if present.
LANGID g_ui_language = 1033;

// Writes the digits from the lowest up, each inserted at the front, then pads with zeros to width.
// The do loop gives 0 one digit: num(0) is "0" and num(0x1a, 16, 4) is "001a". The base may be at
// most 16, the length of the digit table.
std::u16string num(uint64_t v, int base = 10, int width = 0) {
  const char16_t* digits = u"0123456789abcdef";
  std::u16string s;
  do {
    s.insert(s.begin(), digits[v % base]);
    v /= base;
  } while (v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), u'0');
  return s;
}

// One debugger line per call: a text without its own line end gets one, so lines never run together.
void trace(std::u16string s) {
  if (s.empty() || s.back() != u'\n') s += u'\n';
  OutputDebugStringW(s.c_str());
}
// Reads the thread's last error when called, so it belongs directly after the failed call, before
// another API call can change the value.
void trace_error(const char16_t* what) { trace(std::u16string(what) + num(GetLastError())); }

std::u16string windows_folder() {
  WCHAR buf[MAX_PATH] = {};
  UINT n = GetWindowsDirectoryW(buf, MAX_PATH);
  // On a short buffer the API returns the size it needs instead of failing, so a count of MAX_PATH
  // or more also means there is no usable path. WCHAR must be char16_t in this build, since the
  // buffer becomes a std::u16string unconverted.
  if (n == 0 || n >= MAX_PATH) return {};
  return buf;
}

std::u16string profile_string(const std::u16string& file, LPCWSTR section, const std::u16string& key,
                              DWORD size) {
  // A missing file, section or key gives an empty string. A value longer than size - 1 characters
  // is cut, not refused.
  std::vector<WCHAR> buf(size + 1, 0);
  GetPrivateProfileStringW(section, key.c_str(), u"", buf.data(), size, file.c_str());
  return buf.data();
}

struct Lang {
  const char16_t* name;  // value of "Language", or null
  // System locale ids that select this row; the first row containing the id wins.
  std::vector<LCID> lcids;
  // The two can differ: Italian has reference 1033 but ui 1040. LoadText works from ui, while Run
  // passes reference to SetUILanguage, which only traces it.
  LANGID reference, ui;
};

const std::vector<Lang>& languages() {
  // A row's position is its language index. kRegistryOrder and the fallback to index 1 (English)
  // rely on these positions, so inserting or moving a row would shift what they mean.
  static const std::vector<Lang> t = {
      {u"Simplified_Chinese", {4100, 2052}, 2052, 2052},
      {u"English", {1033, 3081, 10249, 4105, 9225, 6153, 8201, 5129, 13321, 7177, 11273, 2057, 12297}, 1033, 1033},
      {u"Japanese", {1041}, 1041, 1041},
      {u"Russian", {1049}, 1049, 1049},
      {u"Portuguese", {1046, 2070}, 1046, 2070},
      {u"Spanish", {11274, 16394, 13322, 9226, 5130, 7178, 12298, 17418, 4106, 18442, 2058, 19466, 6154, 15370,
                    10250, 20490, 3082, 1034, 21514, 14346, 8202}, 11274, 1034},
      {u"French", {2060, 3084, 1036, 5132, 6156, 4108}, 2060, 1036},
      {u"Polish", {1045}, 1045, 1045},
      {u"German", {3079, 1031, 5127, 4103, 2055}, 3079, 1031},
      {u"Italian", {1040, 2064}, 1033, 1040},
      {u"Arabic", {5121, 15361, 3073, 2049, 11265, 13313, 12289, 4097, 6145, 8193, 16385, 1025, 10241, 7169, 14337,
                   9217}, 5121, 1025},
      {u"Turkish", {1055}, 1055, 1055},
      {nullptr, {1030}, 1030, 1030},
      {nullptr, {1035}, 1035, 1035},
      {nullptr, {2067, 1043}, 2067, 2067},
      {u"Czech", {1029}, 1029, 1029},
      {u"Norwegian", {1044, 2068}, 1044, 2068},
      {u"Swedish", {2077, 1053}, 2077, 1053},
      {nullptr, {1051}, 1051, 1051},
      {u"Hungarian", {1038}, 1038, 1038},
      {u"Traditional_Chinese", {1028, 3076, 5124}, 1028, 1028},
      {u"Hebrew", {1037}, 1037, 1037},
      {u"Korean", {1042}, 1042, 1042},
      {u"Romanian", {1048}, 1048, 1048},
      {u"Bulgarian", {1026}, 1026, 1026},
      {u"Thai", {1054}, 1054, 1054},
      {u"Greek", {1032}, 1033, 1032},
      {u"Vietnamese", {1066, 42}, 1066, 1066},
      {u"Ukrainian", {34, 1058}, 34, 1058},
      {u"Kazakh", {63, 1087}, 63, 1087},
      {u"Azerbaijan", {2092, 1068}, 1068, 1068},
  };
  return t;
}

// The registry names in the order they are compared.
constexpr int kRegistryOrder[] = {0, 20, 1, 3, 9, 6, 10, 5, 16, 17, 2, 8, 11, 7, 21, 4,
                                  22, 23, 24, 15, 26, 25, 19, 27, 28, 29, 30};

// The file of the language key: the Windows folder and the program's name without its last 9
// characters (the "_xxxx.exe" ending), with ".ini". A name of 9 characters or fewer has nothing
// left to name a file by.
std::u16string language_ini_path() {
  WCHAR module[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  std::u16string name = module;
  size_t slash = name.find_last_of(u"\\/");
  if (slash != std::u16string::npos) name = name.substr(slash + 1);
  if (name.size() <= 9) {
    trace(u"program name too short for the language file");
    return {};
  }
  // For example "ScanTool_1234.exe" loses "_1234.exe" and leads to ScanTool.ini.
  name.resize(name.size() - 9);
  std::u16string path = windows_folder() + u"\\" + name + u".ini";
  return path.size() <= kMaxPath ? path : std::u16string();
}

// 259 characters plus the terminating null exactly fill a MAX_PATH buffer.
bool path_fits(const std::u16string& p) { return !p.empty() && p.size() <= kMaxPath; }

// Needs COM initialized on the calling thread. A null args or workdir leaves that property unset,
// and an existing link of the same name is overwritten.
HRESULT save_link(const std::u16string& file, const std::u16string& target, const std::u16string* args,
                  const std::u16string* workdir, bool show) {
  if (!path_fits(file) || !path_fits(target)) return E_INVALIDARG;
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return E_FAIL;
  link->SetPath(target.c_str());
  if (args) link->SetArguments(args->c_str());
  if (workdir) link->SetWorkingDirectory(workdir->c_str());
  if (show) link->SetShowCmd(SW_SHOW);
  IPersistFile* pf = nullptr;
  // The shell link object also implements IPersistFile, which does the writing. Both interfaces
  // hold a reference and each is released here.
  HRESULT hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf));
  if (SUCCEEDED(hr)) {
    hr = pf->Save(file.c_str(), TRUE);
    pf->Release();
  } else {
    trace(u"save start menu fail\n");
  }
  link->Release();
  return hr;
}

// The start-menu folder of the scanner, created when missing; empty when it cannot be had.
std::u16string start_menu_folder(const std::u16string& display_name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                    KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    trace(u"Open registry fail!");
    return {};
  }
  WCHAR value[130] = {};
  // The size is in bytes: 260 bytes are the 130 characters of value. A longer registry value makes
  // the query fail and the folder come back empty.
  DWORD size = 260, type = 0;
  LSTATUS st = RegQueryValueExW(key, u"Common Programs", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (st != ERROR_SUCCESS || type != REG_SZ) {
    trace(u"Query key value fail!\n");
    return {};
  }
  // The registry may hold a string without its terminating null, so the last element is forced to
  // zero before value is read as text.
  value[129] = 0;
  std::u16string folder = std::u16string(value) + u"\\VELORN\\";
  if (!path_fits(folder)) return {};
  // CreateDirectoryW makes one level at a time, so the parent comes before the scanner's folder.
  // The results are not looked at, because an existing folder also reports failure.
  CreateDirectoryW(folder.c_str(), nullptr);
  folder += display_name;
  if (!path_fits(folder + u"\\")) return {};
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder + u"\\";
}

// The first two characters of the Windows folder are its drive: C:\Windows gives a path starting
// with "C:\Program files".
std::u16string application_folder(const std::u16string& prefix) {
  return windows_folder().substr(0, 2) + u"\\Program files\\VELORN\\" + prefix + u"\\PushScan\\";
}

std::u16string file_prefix(const std::u16string& model) {
  return profile_string(windows_folder() + u"\\" + model + u".ini", u"TWAIN", u"File Prefix", 260);
}

// Sets folder even when it returns false; the result tells whether the program named by the prefix
// exists there.
bool GetScanAPPath(const std::u16string& model, std::u16string* folder) {
  const std::u16string prefix = file_prefix(model);
  *folder = application_folder(prefix);
  const std::u16string checked = *folder + prefix + u"App.exe";
  return path_fits(checked) && PathFileExistsW(checked.c_str());
}

// Unlike GetScanAPPath, leaves path untouched unless the file exists.
bool GetUnsetupPath(const std::u16string& model, std::u16string* path) {
  std::u16string p = windows_folder() + u"\\system32\\VELORN\\" + file_prefix(model) + u"\\UnSetupData\\Uninstall.exe";
  if (!path_fits(p) || !PathFileExistsW(p.c_str())) return false;
  *path = p;
  return true;
}

bool service_status(SC_HANDLE svc, SERVICE_STATUS_PROCESS* st) {
  DWORD needed = 0;
  return QueryServiceStatusEx(svc, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(st), sizeof(*st), &needed);
}

// Sleeps the service's wait hint, but never past the end of the budget.
void sleep_within(DWORD hint, DWORD start, DWORD budget) {
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 gives
  // 0x200, or 512 ms.
  DWORD used = GetTickCount() - start;
  DWORD left = used >= budget ? 0 : budget - used;
  // With a budget of 3000, 2500 used and a hint of 2000, this sleeps 500. A hint of 0 only gives
  // up the time slice before the next poll.
  Sleep(hint < left ? hint : left);
}

// Sends the stop and waits, within the budget, until the service reports stopped.
bool stop_and_wait(SC_HANDLE svc, DWORD start) {
  SERVICE_STATUS_PROCESS st{};
  // ControlService fills a SERVICE_STATUS, whose members are the leading members of
  // SERVICE_STATUS_PROCESS, so the cast gives the loop its first state and wait hint.
  if (!ControlService(svc, SERVICE_CONTROL_STOP, reinterpret_cast<SERVICE_STATUS*>(&st))) {
    trace_error(u"ControlService error =");
    return false;
  }
  while (st.dwCurrentState != SERVICE_STOPPED) {
    // Checked after the stop was sent, so with the budget already spent the service is still asked
    // to stop but is not waited for.
    if (GetTickCount() - start >= kServiceBudgetMs) return false;
    sleep_within(st.dwWaitHint, start, kServiceBudgetMs);
    if (!service_status(svc, &st)) return false;
  }
  return true;
}

// Waits while the service is in the pending state, as Windows documents it: a tenth of its wait
// hint at a time (1 to 10 seconds), for as long as its checkpoint advances; a service whose
// checkpoint stands still for longer than its hint is taken as hung and the wait ends with it
// still pending. False when the state cannot be read.
bool wait_while_pending(SC_HANDLE svc, DWORD pending, SERVICE_STATUS_PROCESS* st) {
  if (!service_status(svc, st)) return false;
  DWORD since = GetTickCount(), checkpoint = st->dwCheckPoint;
  while (st->dwCurrentState == pending) {
    // A hint of 25000 polls every 2500 ms. A hint of 0 polls after 1000 ms, and if the checkpoint
    // has not moved by then the wait ends, with st holding the state just read.
    DWORD wait = st->dwWaitHint / 10;
    if (wait < 1000) wait = 1000;
    if (wait > 10000) wait = 10000;
    Sleep(wait);
    if (!service_status(svc, st)) return false;
    if (st->dwCheckPoint > checkpoint) {
      since = GetTickCount();
      checkpoint = st->dwCheckPoint;
    } else if (GetTickCount() - since > st->dwWaitHint) {
      break;
    }
  }
  return true;
}

// The runs of the tool take turns at the still-image service: a run that probed while another had
// stopped and was starting it again would find the devices held and no scanner. The turn is a
// named mutex of the machine, taken from the stop to the end of the start; a run whose turn does
// not come within a long wait (a run that hangs) goes on without it.
class ServiceTurn {
 public:
  // FALSE creates the mutex unowned; ownership comes from the wait below. If another run has
  // already created it, this opens the same object.
  ServiceTurn() : mutex_(CreateMutexW(nullptr, FALSE, kServiceTurnMutex)) {
    if (!mutex_) {
      trace_error(u"CreateMutex error =");
      return;
    }
    const DWORD got = WaitForSingleObject(mutex_, kProbeTurnWaitMs);
    held_ = got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;  // an ended run's turn passes on
    if (!held_) trace(u"the other run's turn did not end, going on");
  }
  ~ServiceTurn() {
    // Only the thread that owns a mutex can release it, so the object must be destroyed on the
    // thread that built it. After a timed-out wait there is nothing to release, only the handle to
    // close.
    if (held_) ReleaseMutex(mutex_);
    if (mutex_) CloseHandle(mutex_);
  }
  ServiceTurn(const ServiceTurn&) = delete;
  ServiceTurn& operator=(const ServiceTurn&) = delete;

 private:
  HANDLE mutex_;
  bool held_ = false;
};

}  // namespace

int GetInstallLanguage() {
  const std::u16string ini = language_ini_path();
  if (ini.empty()) return -1;
  // The ini file does not hold the language itself but the path of a key under HKEY_LOCAL_MACHINE
  // whose "Language" value does.
  const std::u16string reg = profile_string(ini, u"TWAIN", u"Registry", 260);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, reg.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  WCHAR value[128] = {};
  // Keeps back one character of the zeroed buffer, so the text ends even if it was stored without
  // its null.
  DWORD size = sizeof(value) - sizeof(WCHAR), type = 0;
  LSTATUS st = RegQueryValueExW(key, u"Language", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (st != ERROR_SUCCESS || type != REG_SZ) return -1;
  const std::u16string v = value;
  // The order leaves out rows 12, 13, 14 and 18, whose name is null; comparing a string with a
  // null pointer would be undefined.
  for (int i : kRegistryOrder)
    if (v == languages()[i].name) return i;
  return -1;
}

// An id found in no row gives 1, the English row. For example 2055 gives 8, the German row.
int LanguageFromSystemLcid(LCID lcid) {
  const auto& t = languages();
  for (size_t i = 0; i < t.size(); ++i)
    for (LCID l : t[i].lcids)
      if (l == lcid) return static_cast<int>(i);
  return 1;
}

LANGID LanguageIdFromIndex(int index) {
  return index >= 0 && index < static_cast<int>(languages().size()) ? languages()[index].reference : 1033;
}

LANGID UiLanguageFromIndex(int index) {
  return index >= 0 && index < static_cast<int>(languages().size()) ? languages()[index].ui : 1033;
}

void SetUILanguage(int index, LANGID reference_id) {
  // num takes an unsigned value, so a negative index is traced as 0; the language itself then
  // falls back to 1033.
  trace(u"language index " + num(index < 0 ? 0 : index) + u", id " + num(reference_id));
  g_ui_language = UiLanguageFromIndex(index);
}

std::u16string LoadText(UINT id) {
  // String resources are stored in blocks of 16, numbered from 1: id 129 is entry 1 of block 9,
  // and 131 is entry 3 of the same block.
  const WORD block = static_cast<WORD>(id / 16 + 1);
  // Goes from exact to general. For 2070 the tries are 2070, 22 (the neutral form), 1046 (the
  // default sublanguage), 0 and last 1033.
  const WORD order[] = {g_ui_language, static_cast<WORD>(MAKELANGID(PRIMARYLANGID(g_ui_language), SUBLANG_NEUTRAL)),
                        static_cast<WORD>(MAKELANGID(PRIMARYLANGID(g_ui_language), SUBLANG_DEFAULT)),
                        static_cast<WORD>(MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)), 1033};
  for (WORD lang : order) {
    HRSRC res = FindResourceExW(nullptr, RT_STRING, MAKEINTRESOURCEW(block), lang);
    if (!res) continue;
    HGLOBAL h = LoadResource(nullptr, res);
    const DWORD size = SizeofResource(nullptr, res);
    const WCHAR* p = static_cast<const WCHAR*>(LockResource(h));
    if (!p) continue;
    const WCHAR* end = p + size / sizeof(WCHAR);
    for (UINT i = 0; i < 16 && p < end; ++i) {
      // Each entry is a length followed by that many characters with no null, so reaching an entry
      // means stepping over those before it. A length running past the resource ends this block,
      // and the next language is tried.
      const size_t len = *p++;
      if (len > static_cast<size_t>(end - p)) break;
      if (i == id % 16) return std::u16string(p, len);
      p += len;
    }
  }
  return {};
}

bool IsSafeDisplayName(const std::u16string& name) {
  // The name becomes a folder, part of file names and a quoted argument. A quote would end the
  // argument early, and a separator or ".." could lead out of the start-menu folder.
  if (name.empty() || name.find(u"..") != std::u16string::npos) return false;
  for (char16_t c : name)
    if (c < 0x20 || std::u16string_view(u"\"\\/:*?<>|").find(c) != std::u16string_view::npos) return false;
  // Windows drops trailing dots and spaces from file names, so the name on disk would differ from
  // the one passed on.
  return name.back() != u'.' && name.back() != u' ';
}

bool IsSafeModelName(const std::u16string& model) {
  // The model is joined into paths such as the Windows folder plus model plus ".ini". With
  // separators and colons refused below, dots inside a longer name are harmless to the path and
  // are let through.
  if (model.empty() || model == u"." || model == u"..") return false;
  for (char16_t c : model)
    if (c < 0x20 || std::u16string_view(u"\\/:").find(c) != std::u16string_view::npos) return false;
  return true;
}

// Reports only through trace lines; the caller goes on whether or not the service stopped.
void StopAService(LPCWSTR name) {
  const DWORD start = GetTickCount();
  SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!scm) {
    trace_error(u"OpenSCManager error =");
    return;
  }
  SC_HANDLE svc = OpenServiceW(scm, name, SERVICE_STOP | SERVICE_ENUMERATE_DEPENDENTS | SERVICE_QUERY_STATUS);
  if (!svc) {
    trace_error(u"OpenService error =");
    CloseServiceHandle(scm);
    return;
  }
  SERVICE_STATUS_PROCESS st{};
  if (!service_status(svc, &st)) {
    trace_error(u"QueryServiceStatusEx error =");
  } else if (st.dwCurrentState == SERVICE_STOPPED) {
    trace(u"Service has been stoped!");
  } else {
    bool done = false;
    // A stop is already under way, so wait for it instead of sending another. Running out of
    // budget also sets done, which skips the stop request below; a failed status read leaves done
    // false and the request is still made.
    while (st.dwCurrentState == SERVICE_STOP_PENDING) {
      if (GetTickCount() - start >= kServiceBudgetMs) {
        trace_error(u"QueryServiceStatusEx timeout error =");
        done = true;
        break;
      }
      sleep_within(st.dwWaitHint, start, kServiceBudgetMs);
      if (!service_status(svc, &st)) break;
      if (st.dwCurrentState == SERVICE_STOPPED) done = true;
    }
    if (!done) {
      // The active dependents first.
      DWORD needed = 0, count = 0;
      // With no buffer this succeeds only when there are no active dependents. Otherwise
      // ERROR_MORE_DATA comes with the size needed for the second call.
      if (!EnumDependentServicesW(svc, SERVICE_ACTIVE, nullptr, 0, &needed, &count)) {
        if (GetLastError() != ERROR_MORE_DATA) {
          trace(u"no more data!");
        } else {
          std::vector<BYTE> buf(needed);
          auto* deps = reinterpret_cast<ENUM_SERVICE_STATUSW*>(buf.data());
          if (EnumDependentServicesW(svc, SERVICE_ACTIVE, deps, needed, &needed, &count)) {
            // The service names point into buf, which must therefore live through this loop. A
            // dependent that cannot be opened is passed over.
            for (DWORD i = 0; i < count; ++i) {
              SC_HANDLE dep = OpenServiceW(scm, deps[i].lpServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS);
              if (!dep) continue;
              if (!stop_and_wait(dep, start)) trace_error(u"QueryServiceStatusEx time out error =");
              CloseServiceHandle(dep);
            }
          } else {
            trace_error(u"EnumDependentServices error =");
          }
        }
      }
      // Comes last because Windows refuses to stop a service while services that depend on it are
      // running.
      if (!stop_and_wait(svc, start)) trace_error(u"QueryServiceStatusEx timeout error =");
    }
  }
  CloseServiceHandle(svc);
  CloseServiceHandle(scm);
}

void StartAService(LPCWSTR name) {
  SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!scm) {
    trace_error(u"OpenSCManager error =");
    return;
  }
  SC_HANDLE svc = OpenServiceW(scm, name, SERVICE_ALL_ACCESS);
  if (!svc) {
    trace_error(u"OpenService error =");
    CloseServiceHandle(scm);
    return;
  }
  SERVICE_STATUS_PROCESS st{};
  // Becomes true once a start was accepted or the service was found running or starting; only then
  // is the outcome waited for below.
  bool asked = false;
  for (int attempt = 1; !asked; ++attempt) {
    // A stop still under way (one that outlasted the lookup's budget, or another program's) ends
    // first: Windows refuses to start a service on its way down as "already running", and once
    // the stop is done it would stay stopped for good.
    if (!wait_while_pending(svc, SERVICE_STOP_PENDING, &st)) {
      trace_error(u"QueryServiceStatusEx error =");
      break;
    }
    if (st.dwCurrentState == SERVICE_STOP_PENDING) {
      trace_error(u"QueryServiceStatusEx TIMEOUT error =");
      break;
    }
    if (StartServiceW(svc, 0, nullptr)) {
      asked = true;
      break;
    }
    // Saved at once, since the calls that follow may overwrite the thread's last error.
    const DWORD error = GetLastError();
    if (error != ERROR_SERVICE_ALREADY_RUNNING) {
      trace(u"StartService error =" + num(error));
      break;
    }
    // "Already running" holds only for a service that runs or is starting; one that was stopped
    // again meanwhile is waited for and started once more.
    if (!service_status(svc, &st)) {
      trace_error(u"QueryServiceStatusEx error =");
      break;
    }
    asked = st.dwCurrentState == SERVICE_RUNNING || st.dwCurrentState == SERVICE_START_PENDING;
    // The attempt count starts at 1, so with kStartTries at 3 the third refusal in this state ends
    // the loop.
    if (!asked && attempt >= kStartTries) {
      trace(u"StartService error =" + num(error));
      break;
    }
  }
  if (asked) {
    if (!wait_while_pending(svc, SERVICE_START_PENDING, &st))
      trace_error(u"QueryServiceStatusEx error =");
    else if (st.dwCurrentState == SERVICE_START_PENDING)
      trace_error(u"QueryServiceStatusEx TIMEOUT error =");
    trace(st.dwCurrentState == SERVICE_RUNNING ? u"Service started successfully.\n" : u"Service not started. \n");
  }
  CloseServiceHandle(svc);
  CloseServiceHandle(scm);
}

bool GetScannerName(const std::u16string& model, std::u16string* display_name) {
  const std::u16string ini = windows_folder() + u"\\" + model + u".ini";
  bool found = false;
  // Declared before the stop and destroyed on return, after StartAService, so the turn covers the
  // whole stop, probe and start.
  ServiceTurn turn;
  StopAService(u"stisvc");
  std::vector<std::u16string> push;
  while (push.size() < kMaxPushNames) {
    // Keys count up from push1 and the first missing or empty one ends the list: with push1, push2
    // and push4 present, push4 is not read.
    std::u16string name = profile_string(ini, u"PushScan", u"push" + num(push.size() + 1), 50);
    if (name.empty()) break;
    push.push_back(name);
  }
  const UINT vid = GetPrivateProfileIntW(u"LLD", u"vid", 0, ini.c_str());
  for (int pass = 0; pass < kPasses && !found && path_fits(ini); ++pass) {
    bool opened = false;
    for (int port = 0; port < kPorts && !found; ++port) {
      const std::u16string dev = u"\\\\.\\Usbscan" + num(port);
      HANDLE h = CreateFileW(dev.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        trace(u"port(" + num(port) + u") - OpenScanDev() failed, the times =" + num(pass) + u"\r\n");
        continue;
      }
      opened = true;
      // The first word is compared as the vendor id and the second is taken as the product id,
      // hence the check below that at least 4 bytes came back.
      uint16_t desc[4] = {};
      DWORD got = 0;
      const bool ok = DeviceIoControl(h, kIoctlGetDeviceDescriptor, nullptr, 0, desc, sizeof(desc), &got, nullptr) &&
                      got >= 4;
      CloseHandle(h);
      // A vid of 0 means the ini file gives none, and it must not match a zero in the descriptor.
      // The range check keeps a value wider than 16 bits from ever being accepted.
      if (!ok || vid > 0xFFFF || desc[0] != vid || vid == 0) {
        trace(u"current device vid(" + num(vid, 16) + u", " + num(ok ? desc[0] : 0, 16) + u") not support\r\n");
        continue;
      }
      const uint16_t pid = desc[1];
      for (const std::u16string& p : push) {
        bool listed = false;
        // Tries pid1(name), pid2(name) and so on until a key is missing or zero, so a gap in the
        // numbers ends the list.
        for (int i = 1;; ++i) {
          const UINT v = GetPrivateProfileIntW(u"LLD", (u"pid" + num(i) + u"(" + p + u")").c_str(), 0, ini.c_str());
          if (v == 0) break;
          if (v == pid) {
            listed = true;
            break;
          }
        }
        if (!listed) continue;
        // The key is the product id as four hex digits: 0x1a looks up "0x001a". Profile keys
        // ignore case, so capital digits in the file match too.
        std::u16string name = profile_string(ini, u"Supported Devices", u"0x" + num(pid, 16, 4), 100);
        if (!name.empty()) {
          *display_name = name;
          found = true;
          break;
        }
      }
    }
    // Some port opened and none matched, so the devices are reachable and another round is not
    // made. Only rounds in which no port opened are repeated.
    if (!found && opened) break;
  }
  // No path leaves the function between the stop and this line, so the start is also attempted
  // when no scanner was found.
  StartAService(u"stisvc");
  return found;
}

// Always returns true; an empty folder is what tells the caller that the desktop was not found.
bool GetDesktopFolder(std::u16string* folder) {
  folder->clear();
  PIDLIST_ABSOLUTE pidl = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_COMMON_DESKTOPDIRECTORY, &pidl))) {
    trace(u"SHGetSpecialFolderLocation fail!\n");
  } else {
    WCHAR path[MAX_PATH] = {};
    if (SHGetPathFromIDListW(pidl, path)) *folder = std::u16string(path) + u"\\";
    CoTaskMemFree(pidl);
  }
  // Balances the extra CoInitialize that Run makes just before calling this. A caller without its
  // own matching call would lose its COM initialization here.
  CoUninitialize();
  return true;
}

bool CreateShortCut(const std::u16string& display_name, const std::u16string& model,
                    const std::u16string& desktop_folder, const std::u16string& manager) {
  if (!IsSafeDisplayName(display_name)) {
    trace(u"display name refused");
    return false;
  }
  std::u16string app_folder, uninstaller;
  const bool app = GetScanAPPath(model, &app_folder);
  if (!app || !GetUnsetupPath(model, &uninstaller)) {
    trace(u"Get App Path Fail!");
    return false;
  }
  // On a thread already initialized this returns S_FALSE, which counts as success and still needs
  // the CoUninitialize at the end.
  if (FAILED(CoInitialize(nullptr))) return false;
  const std::u16string app_name = LoadText(kIdsScanApplication);
  const std::u16string target = app_folder + model + u"App.exe";
  // The quotes keep a name with spaces together as one argument.
  const std::u16string args = u"\"" + display_name + u"\"";
  // Without a desktop folder only this link is left out; the start-menu links are still made.
  if (!desktop_folder.empty())
    save_link(desktop_folder + app_name + u" " + display_name + u".lnk", target, &args, &app_folder, false);
  std::u16string menu = start_menu_folder(display_name);
  if (!menu.empty()) save_link(menu + app_name + u".lnk", target, &args, nullptr, true);
  menu = start_menu_folder(display_name);
  if (!menu.empty()) save_link(menu + LoadText(kIdsPushScanManager) + u".lnk", manager, nullptr, nullptr, true);
  menu = start_menu_folder(display_name);
  if (!menu.empty()) {
    const std::u16string file = menu + LoadText(kIdsUninstall) + u".lnk";
    // An uninstall link already present is kept as it is, whereas the other links are written
    // anew.
    if (path_fits(file) && PathFileExistsW(file.c_str()))
      trace(u"start menu is exist!");
    else
      save_link(file, uninstaller, nullptr, nullptr, true);
  }
  CoUninitialize();
  return true;
}

bool StartRegistration(const std::u16string& manager, const std::u16string& display_name) {
  if (!IsSafeDisplayName(display_name)) {
    trace(u"display name refused");
    return false;
  }
  trace(u"found the device name, goto create3!");
  const std::u16string params = u"-uninstall  -CreateShortcut  -Scanner  \"" + display_name + u"\"";
  trace(params);
  // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
  // The program path is also passed separately, so spaces in it cannot change which file is
  // started.
  std::u16string cmd = u"\"" + manager + u"\" " + params;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(manager.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  // Closing the handles does not end the new process; it runs on by itself.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

int Run(LPCWSTR command_line) {
  CoInitialize(nullptr);
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(command_line, &argc);
  int index = GetInstallLanguage();
  // The install language wins; the system locale is asked only when no install language could be
  // read.
  if (index == -1) index = LanguageFromSystemLcid(GetSystemDefaultLCID());
  SetUILanguage(index, LanguageIdFromIndex(index));
  trace(LoadText(kIdsScanApplication));
  std::vector<std::u16string> args;
  for (int i = 0; argv && i < argc; ++i) args.emplace_back(argv[i]);
  if (argv) LocalFree(argv);
  // The first element is the program's own name, so args[1] is the model. Lengths are checked
  // before anything touches the service or the disk.
  const bool too_long = (args.size() > 1 && args[1].size() > kMaxModelName) ||
                        (args.size() > 2 && args[2].size() > kMaxPath) ||
                        (args.size() > 3 && args[3].size() > kMaxPath);
  if (too_long) {
    trace(u"argument too long, nothing done");
  } else if (args.size() >= 3 && !IsSafeModelName(args[1])) {
    trace(u"model name refused, nothing done");
  } else if (args.size() >= 4) {
    std::u16string name;
    if (GetScannerName(args[1], &name)) StartRegistration(args[2], name);
  } else if (args.size() == 3) {
    std::u16string desktop, name;
    // A second initialization for GetDesktopFolder to undo, leaving the one from the top of Run in
    // force.
    CoInitialize(nullptr);
    GetDesktopFolder(&desktop);
    if (GetScannerName(args[1], &name)) CreateShortCut(name, args[1], desktop, args[2]);
  } else {
    WCHAR user[260] = {};
    DWORD n = 260;
    GetUserNameW(user, &n);
    trace(user);
    trace(std::u16string(user).compare(0, 6, u"SYSTEM") == 0 ? u"the user is system!" : u"other user!");
  }
  CoUninitialize();
  return 0;
}

}  // namespace buttonlink
