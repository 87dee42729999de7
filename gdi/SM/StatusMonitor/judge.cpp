// The window thread's side of a judged record: its state written to the printer's section, the
// decision about the printer's pop-up; and the start-up's choices of language library and the
// system's version class.
#include <privateprofile.h>
#include <strsafe.h>

#include <algorithm>
#include <cstring>

#include "monitor.h"
#include "statuskeys.h"

namespace keys = statuskeys;

namespace {

// The fallback stands for a missing key only; a stored text that does not start with a number
// reads as 0.
int ReadInt(LPCWSTR section, LPCWSTR key, int fallback) {
  return static_cast<int>(GetPrivateProfileIntW(section, key, fallback, g_szStatusIniFile));
}

// Writes a text key when it differs from the stored text (or the fallback); true when it did.
bool WriteIfChanged(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fallback) {
  WCHAR stored[64] = {};
  // A missing key reads as the fallback, so a value equal to the fallback is not written and the
  // key stays missing.
  GetPrivateProfileStringW(section, key, fallback, stored, ARRAYSIZE(stored), g_szStatusIniFile);
  if (wcscmp(stored, value) == 0) return false;
  WriteStatusKey(section, key, value);
  return true;
}

// Used for the wake-up bookkeeping only; SC_STATE and SC_OFFLINE do not count as errors here.
bool IsErrorClass(WORD status) {
  switch (status) {
    case SC_FATAL: case SC_COVER: case SC_TONER: case SC_PAPER_EMPTY: case SC_GROUP16: case SC_TRAY:
    case SC_PAPER_OUT: case SC_COLOUR: return true;
    default: return false;
  }
}

}  // namespace

JudgeInputs RecordJudgement(const _ITEMDATA& item, LPCWSTR computerName) {
  LPCWSTR section = item.szPrinterName;
  OutputDebugStringW(u"OnJudgePrintStatus get status change !!!!!\n");
  // Both must be read before the new values are written further down, or the comparison would find
  // no change.
  const int storedStatus = ReadInt(section, keys::kStatus, 0);
  const int storedValue = ReadInt(section, keys::kValueCode, 0);

  // Wake-up bookkeeping: a printer that keeps sleeping is polled less (CheckTimes) until a job
  // notice or an error wakes it.
  if (IsErrorClass(item.wStatus)) {
    // An error counts as a wake-up whatever its value code.
    WriteStatusKey(section, keys::kWakeup, u"1");
  } else if (item.wStatus == SC_STATE) {
    // A missing Wakeup reads as 1, so value 133 raises CheckTimes, say from 2 to 3, unless a
    // stored 0 prevents it. Values 132 and 136 set Wakeup and leave CheckTimes as it is.
    if (item.wValueCode == 133 && ReadInt(section, keys::kWakeup, 1) > 0)
      WriteStatusInt(section, keys::kCheckTimes, ReadInt(section, keys::kCheckTimes, 0) + 1);
    else if (item.wValueCode == 132 || item.wValueCode == 136)
      WriteStatusKey(section, keys::kWakeup, u"1");
  }

  // Gathers the changes other than status and value code, which are compared separately below.
  bool changed = false;
  WCHAR text[64];
  // Index 2 and state 1 give "2-1", the form that ParseCartridge splits at the first "-".
  StringCchPrintfW(text, ARRAYSIZE(text), u"%d-%d", item.byCartridgeIndex, item.byCartridgeState);
  // The |= runs the write even when changed is already true; a short-circuiting || would skip it
  // and leave an old text in the file.
  changed |= WriteIfChanged(section, keys::kCartridge, text, u"0-0");
  // Yellow comes first here, as ParseTonerStatus expects, whereas the remains below start with
  // cyan.
  StringCchPrintfW(text, ARRAYSIZE(text), u"%d-%d-%d-%d", item.byTonerState[kTonerY], item.byTonerState[kTonerM],
                   item.byTonerState[kTonerC], item.byTonerState[kTonerK]);
  changed |= WriteIfChanged(section, keys::kTonerStatus, text, u"0-0-0-0");
  // The fallback -1 makes a missing key differ from a remain of 0, so that 0 is written as well. A
  // colour remain going from 41 to 40 is stored but does not by itself set statusChange.
  for (int i = 0; i < 4; ++i) {
    StringCchPrintfW(text, ARRAYSIZE(text), u"%d", item.byRemain[i]);
    // Only the black remain counts as a change of state.
    const bool wrote = WriteIfChanged(section, keys::kRemainKeys[i], text, u"-1");
    if (i == 3) changed |= wrote;
  }
  if (item.wFatalCode != ReadInt(section, keys::kFatalError, 0)) {
    WriteStatusInt(section, keys::kFatalError, item.wFatalCode);
    changed = true;
  }

  // Written at every judgement, changed or not. All keys must be in the file before this function
  // returns, because the pop-up that the decision starts or refreshes reads them from there.
  WriteStatusInt(section, keys::kStatus, item.wStatus);
  WriteStatusInt(section, keys::kValueCode, item.wValueCode);
  WriteStatusKey(section, keys::kPortName, item.szPort);
  WriteStatusKey(section, keys::kModel, item.szDriverName);
  WriteStatusInt(section, keys::kDisplay, GetDisplayKind(item.szDriverName, g_ModelList));

  JudgeInputs in;
  in.status = item.wStatus;
  in.value = item.wValueCode;
  in.statusChange = item.wStatus != storedStatus || item.wValueCode != storedValue || changed;
  if (in.statusChange) {
    OutputDebugStringW(u"-----SM: this is statusMonitorDlg.cpp   bStatusChange is TRUE----\n");
    // A new state cancels the user's earlier closing. This must come before ShowDlgAgain is read
    // below, so that the same judgement can already start the pop-up again.
    WriteStatusKey(section, keys::kShowDlgAgain, u"0");
  }
  in.tonerLow = ReadInt(section, keys::kTonerLow, 0) != 0;
  const int portType = ReadInt(section, keys::kPortType, 0);
  WCHAR owner[64] = {};
  GetPrivateProfileStringW(section, keys::kJobOwner, u"", owner, ARRAYSIZE(owner), g_szStatusIniFile);
  // Port type 1 is required in every case: there, SC_STATE with value 145 is urgent, while with
  // 147 it is urgent only if the error flag is set. On another port type even the error flag does
  // not count.
  in.urgent = portType == 1 && ((item.wStatus == SC_STATE && item.wValueCode >= 144 && item.wValueCode <= 146) ||
                                item.wStatus == SC_COLOUR || item.byErrorFlag);
  // The comparison is case-sensitive. This flag leaves out urgency and demands an owner, while
  // ownJob below is also true for each urgent record.
  in.jobOwnerIsComputer = owner[0] && computerName && wcscmp(owner, computerName) == 0;
  in.ownJob = (computerName && wcscmp(owner, computerName) == 0) || in.urgent;
  in.showDlgAgain = ReadInt(section, keys::kShowDlgAgain, 0) == 1;
  in.tonerStatusChange = ReadInt(section, keys::kTonerStatusChange, 0) == 1;
  return in;
}

// Works on its arguments alone and touches no file, so RecordJudgement must have run first to
// supply them.
PopupAction DecidePopup(const JudgeInputs& in, bool popupPresent, LPARAM lParam) {
  const bool paused = in.status == SC_STATE && in.value == 129;
  if (popupPresent) {
    // Urgency keeps the pop-up whatever lParam is; the other reasons need lParam 1. An own job
    // that is not urgent, judged with lParam 0, therefore closes it.
    const bool keep = in.urgent || (lParam == 1 && (in.jobOwnerIsComputer ||
                                                    (in.status == SC_OFFLINE && in.value == 0) || paused));
    if (!keep) return PopupAction::kClose;
    // Tested before the toner change, so when both hold the status refresh is the one asked for.
    if (in.statusChange) return PopupAction::kRefreshStatus;
    if (in.tonerStatusChange && in.status != SC_OFFLINE) return PopupAction::kRefreshToner;
    return PopupAction::kNothing;
  }
  // Blocks every start, urgent ones included, until a change of state resets the key.
  if (in.showDlgAgain) return PopupAction::kNothing;
  // Low toner starts the pop-up with any lParam, but only for an own job in state 132; with lParam
  // 1 an own job is enough in any state.
  if (in.urgent || (in.tonerLow && in.ownJob && in.status == SC_STATE && in.value == 132) ||
      (lParam == 1 && (in.ownJob || in.status == SC_OFFLINE || paused)))
    return PopupAction::kStart;
  return PopupAction::kNothing;
}

void PopupTitle(LPCWSTR printer, LPCWSTR tail, WCHAR (&title)[MAX_PATH]) {
  // A null part counts as empty, and a title that is too long is cut but still terminated.
  StringCchPrintfW(title, ARRAYSIZE(title), u"%s%s", printer ? printer : u"", tail ? tail : u"");
}

// ---- language library -------------------------------------------------------------------------

LPCWSTR LanguageLibraryName(LANGID id) {
  // The low 10 bits hold the primary language and the rest the sublanguage: 0x0416 splits into
  // 0x16 and 1, which the table maps to rc8800gdismpt.dll.
  const int primary = id & 0x3FF;
  const int sub = id >> 10;
  struct Range {
    int primary, firstSub, lastSub;
    LPCWSTR file;
  };
  // Languages by primary language and the sublanguages the table gives a code.
  static constexpr Range kTable[] = {
      {0x04, 2, 2, u"rc8800gdismzhcn.dll"}, {0x04, 1, 1, u"rc8800gdismzhtw.dll"},
      {0x09, 1, 1, u"rc8800gdismenus.dll"}, {0x19, 1, 1, u"rc8800gdismru.dll"},
      {0x01, 1, 16, u"rc8800gdismar.dll"},  {0x0C, 1, 6, u"rc8800gdismfr.dll"},
      {0x10, 1, 2, u"rc8800gdismit.dll"},   {0x0A, 1, 21, u"rc8800gdismesmx.dll"},
      {0x1D, 1, 2, u"rc8800gdismsv.dll"},   {0x14, 1, 2, u"rc8800gdismno.dll"},
      {0x07, 1, 5, u"rc8800gdismde.dll"},   {0x1F, 1, 1, u"rc8800gdismtr.dll"},
      {0x15, 1, 1, u"rc8800gdismpl.dll"},   {0x0D, 1, 1, u"rc8800gdismhe.dll"},
      {0x16, 1, 2, u"rc8800gdismpt.dll"},   {0x12, 1, 2, u"rc8800gdismko.dll"},
      {0x18, 1, 1, u"rc8800gdismro.dll"},   {0x02, 1, 1, u"rc8800gdismbg.dll"},
      {0x08, 1, 1, u"rc8800gdismel.dll"},   {0x0E, 1, 1, u"rc8800gdismhu.dll"},
      {0x05, 1, 1, u"rc8800gdismcs.dll"},   {0x1B, 1, 1, u"rc8800gdismsk.dll"},
      {0x06, 1, 1, u"rc8800gdismda.dll"},   {0x3F, 1, 1, u"rc8800gdismkz.dll"},
      {0x1E, 1, 1, u"rc8800gdismth.dll"},   {0x22, 1, 1, u"rc8800gdismuk.dll"},
      {0x2A, 1, 1, u"rc8800gdismvi.dll"},
  };
  // No two ranges overlap, so the order of the rows does not matter; a new row must keep it so.
  for (const Range& r : kTable)
    if (r.primary == primary && sub >= r.firstSub && sub <= r.lastSub) return r.file;
  // Also reached by a listed language with an unlisted sublanguage: 0x0809 is 0x09 with 2, outside
  // its row's range of 1 to 1.
  return u"rc8800gdismenus.dll";
}

void SelectLanguageLibrary(WCHAR (&path)[MAX_PATH]) {
  // The path stays empty when the program's own path cannot be had, and the caller tests for that.
  path[0] = 0;
  WCHAR program[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, program, ARRAYSIZE(program));
  // A result equal to the buffer size means the path was cut.
  if (n == 0 || n >= ARRAYSIZE(program)) return;
  WCHAR* slash = wcsrchr(program, u'\\');
  if (slash) slash[1] = 0;
  else program[0] = 0;
  StringCchPrintfW(path, ARRAYSIZE(path), u"%s%s", program, LanguageLibraryName(GetUserDefaultLangID()));
}

// Must run before a dialog whose template names the new class is created. The window procedure and
// the extra window bytes are carried over, and the dialog manager relies on both.
void RegisterDialogClassAs(LPCWSTR name) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (!GetClassInfoExW(nullptr, u"#32770", &wc)) return;
  wc.cbSize = sizeof wc;
  wc.lpszClassName = name;
  // The copied record describes the system's class; the new one has to belong to this program.
  wc.hInstance = GetModuleHandleW(nullptr);
  RegisterClassExW(&wc);
}

// ---- system version ---------------------------------------------------------------------------

int OsVersionClass(const OSVERSIONINFOEXW& v, bool serverR2) {
  // Tells apart client and server systems with the same version number: 6.1 gives 11 for a
  // workstation and 13 otherwise.
  const bool workstation = v.wProductType == VER_NT_WORKSTATION;
  switch (v.dwPlatformId) {
    case VER_PLATFORM_WIN32s: return 1;
    case VER_PLATFORM_WIN32_WINDOWS:
      if (v.dwMajorVersion != 4) return 0;
      return v.dwMinorVersion == 0 ? 2 : v.dwMinorVersion == 10 ? 3 : v.dwMinorVersion == 90 ? 4 : 0;
    case VER_PLATFORM_WIN32_NT: break;
    default: return 0;
  }
  if (v.dwMajorVersion <= 4) return 5;
  if (v.dwMajorVersion == 5) {
    if (v.dwMinorVersion == 0) return 6;
    if (v.dwMinorVersion == 1) return 7;
    // The only place where serverR2 counts, and only when the system is not a workstation.
    if (v.dwMinorVersion == 2) return workstation ? 14 : serverR2 ? 12 : 8;
    return 0;
  }
  if (v.dwMajorVersion == 6) {
    if (v.dwMinorVersion == 0) return workstation ? 9 : 10;
    if (v.dwMinorVersion == 1) return workstation ? 11 : 13;
    if (v.dwMinorVersion == 2) return workstation ? 15 : 16;
  }
  // Versions without an entry, such as 6.3 or 10.0, end here with 0.
  return 0;
}

int GetOsVersionClass() {
  OSVERSIONINFOEXW v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&v))) {
    // Clears whatever the first call left. The smaller structure has no product type, so that
    // field stays 0 and the system is not taken for a workstation.
    memset(&v, 0, sizeof v);
    v.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&v))) return 0;
  }
  return OsVersionClass(v, GetSystemMetrics(SM_SERVERR2) != 0);
}

// ---- the job notice ---------------------------------------------------------------------------

bool PrinterNameFromCopyData(const COPYDATASTRUCT* cds, WCHAR (&name)[MAX_PATH]) {
  // Emptied first and filled only after every check, so a refused notice leaves an empty name.
  name[0] = 0;
  if (!cds || !cds->lpData || cds->cbData < sizeof(WCHAR)) return false;
  // An odd last byte is dropped, so 7 bytes count as 3 characters, and a longer name is cut to
  // 259. The text need not be terminated, as the loop stops at this count.
  const size_t chars = std::min<size_t>(cds->cbData / sizeof(WCHAR), MAX_PATH - 1);
  const auto* text = static_cast<const WCHAR*>(cds->lpData);
  size_t len = 0;
  while (len < chars && text[len]) {
    if (text[len] < 0x20 || text[len] == 0x7F) return false;
    ++len;
  }
  if (len == 0) return false;
  memcpy(name, text, len * sizeof(WCHAR));
  name[len] = 0;
  return true;
}
