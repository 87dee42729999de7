// The status monitor's program side that the program and the tests share: its messages, the
// printers it watches, the spooler's verdict on a printer, the hand-over of judged records from
// the worker to the window, the judgement of a record and the pop-up decision, the choice of the
// language library, and the system's version class.
#pragma once

#include <windows.h>
#include <winspool.h>

#include <cstdint>
#include <map>
#include <mutex>

#include "statusblock.h"
#include "statusfile.h"

// ---- messages ---------------------------------------------------------------------------------

inline constexpr UINT WM_SM_DEACTIVATE = WM_USER + 1;
inline constexpr UINT WM_SM_ACTIVATE = WM_USER + 2;
inline constexpr UINT WM_SM_LIST_REFRESH = WM_USER + 3;
inline constexpr UINT WM_SM_QUERY = WM_USER + 4;
inline constexpr UINT WM_SM_JUDGE_STATUS = WM_USER + 5;
inline constexpr UINT WM_SD_CLOSE = WM_USER + 6;
inline constexpr UINT WM_SD_STATUS_CHANGE = WM_USER + 7;
inline constexpr UINT WM_SM_EXIT = WM_USER + 10;
inline constexpr UINT WM_SM_JOB_NOTICE = WM_USER + 20;
// WM_SM_LINK_CLICK (WM_USER + 101) belongs to the printer list control that sends it.

inline constexpr WPARAM PRINTINFO_REFRESH = 1;

inline constexpr const char16_t* kMonitorClass = u"RC8800StatusMonitor";
inline constexpr const char16_t* kPopupClass = u"ShowDlg";
inline constexpr const char16_t* kPopupProgram = u"rc8800gdisd.exe";
inline constexpr const char16_t* kMonitorMutexName = u"Tavrel RC8800DN";
inline constexpr const char16_t* kQuietStart = u"-KZ3907";
inline constexpr UINT_PTR kPollTimerId = 2001;
inline constexpr UINT kPollIntervalMs = 2000;

// ---- watched printers and the spooler's verdict -----------------------------------------------

// Whether a printer with this driver name is watched: by the model list, or by the built-in names.
bool IsWatchedDriver(LPCWSTR driverName, const ModelList& models);

enum SpoolerVerdict : int { kVerdictOffline = 0, kVerdictPaused = 1, kVerdictAskDevice = 2 };
// The verdict from the jobs a job enumeration returned (ok false: the enumeration failed).
SpoolerVerdict VerdictFromJobs(bool ok, const JOB_INFO_1W* jobs, DWORD count);

// ---- the hand-over of judged records ----------------------------------------------------------

// The worker puts a copy of each judged record here and posts its token; the window takes the
// record by the token. A token the queue did not issue, or one already taken, gives nothing, so a
// message posted by anyone else carries nothing the window would read or free.
class JudgeHandoff {
 public:
  WPARAM Put(const _ITEMDATA& item);
  bool Take(WPARAM token, _ITEMDATA* out);
  void Clear();

 private:
  std::mutex lock_;
  std::map<WPARAM, _ITEMDATA> records_;
  uint64_t next_ = 0x5A3C0000;
};
JudgeHandoff& TheJudgeHandoff();

// ---- the judgement on the window thread -------------------------------------------------------

// What the judgement of a record found, after writing the printer's section.
struct JudgeInputs {
  bool statusChange = false;
  bool tonerLow = false;
  bool urgent = false;
  bool ownJob = false;
  bool jobOwnerIsComputer = false;  // JobOwner not empty and equal to the computer name
  bool showDlgAgain = false;
  bool tonerStatusChange = false;
  WORD status = 0;
  WORD value = 0;
};
// Writes the record's state into its printer's section and works out the decision's inputs.
JudgeInputs RecordJudgement(const _ITEMDATA& item, LPCWSTR computerName);

enum class PopupAction { kNothing, kRefreshStatus, kRefreshToner, kClose, kStart };
PopupAction DecidePopup(const JudgeInputs& in, bool popupPresent, LPARAM lParam);

// The pop-up's window title: the printer name followed by the title's tail (string 1014).
void PopupTitle(LPCWSTR printer, LPCWSTR tail, WCHAR (&title)[MAX_PATH]);

// ---- language library and system version ------------------------------------------------------

// The library's file name for a language id (rc8800gdismenus.dll when the table has no code).
LPCWSTR LanguageLibraryName(LANGID id);
// <program folder>\<library of the user's language>.
void SelectLanguageLibrary(WCHAR (&path)[MAX_PATH]);

// Registers the system dialog class "#32770" again under another name (only the name changed), so
// that a dialog template naming that class makes a dialog findable by it.
void RegisterDialogClassAs(LPCWSTR name);

int OsVersionClass(const OSVERSIONINFOEXW& v, bool serverR2);
int GetOsVersionClass();

// A printer name from a job notice's WM_COPYDATA: false when there is no text, or it holds
// control characters.
bool PrinterNameFromCopyData(const COPYDATASTRUCT* cds, WCHAR (&name)[MAX_PATH]);
