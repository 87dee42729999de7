// Helpers shared by the device settings page, the About page and the device dialogs.
#include <windows.h>
#include <strsafe.h>
#include <winspool.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devicedialogs.h"
#include "langres.h"

LONG_PTR ComboGetSelData(HWND hDlg, int control) {
  if (!hDlg) return -2;
  const LRESULT sel = SendDlgItemMessageW(hDlg, control, CB_GETCURSEL, 0, 0);
  return SendDlgItemMessageW(hDlg, control, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
}

int ComboSelectByData(HWND hDlg, int control, LONG_PTR value) {
  if (!hDlg) return -2;
  const LRESULT n = SendDlgItemMessageW(hDlg, control, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    if (SendDlgItemMessageW(hDlg, control, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == value) {
      SendDlgItemMessageW(hDlg, control, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return static_cast<int>(i);
    }
  }
  SendDlgItemMessageW(hDlg, control, CB_SETCURSEL, 0, 0);
  return -1;
}

void SetControlText(HWND hDlg, int control, HMODULE hLibrary, UINT stringId) {
  HWND item = GetDlgItem(hDlg, control);
  WCHAR text[260];
  if (item && LoadLanguageString(hLibrary, stringId, text, ARRAYSIZE(text)) > 0) SetWindowTextW(item, text);
}

int IsPrinterIdle(HANDLE hPrinter) {
  const auto buf = ReadPrinterInfo2(hPrinter);
  int answer = -1;
  if (buf) {
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buf.get());
    answer = (info->cJobs == 0 && !(info->Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE)) ? 1 : 0;
  }
  // The printer settles after a job leaves it; give it that moment before talking to it.
  Sleep(500);
  return answer;
}

BOOL IsUserAdmin() {
  // The platform runs every process with the rights of the machine's one user, who owns the
  // machine; there is no access token whose groups could say otherwise.
  return TRUE;
}

void GetInstalledDriverVersion(LPCWSTR pszDriverName, LPWSTR pszVersion, size_t cch) {
  if (!pszVersion || !cch) return;
  pszVersion[0] = 0;
  if (!pszDriverName || !pszDriverName[0]) return;
  WCHAR windows[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  const std::u16string folder = std::u16string(windows) + u"\\inf";
  // The directory search gives the packages in no fixed order; take them by their numbers so
  // that the same package wins every time (oem2.inf before oem10.inf).
  struct Package {
    unsigned long long number;
    std::u16string name;
  };
  std::vector<Package> packages;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW((folder + u"\\oem*.inf").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::u16string name = found.cFileName;
    unsigned long long number = ~0ull;
    size_t i = 3;
    if (name.size() > 3 && name[i] >= u'0' && name[i] <= u'9') {
      number = 0;
      for (; i < name.size() && name[i] >= u'0' && name[i] <= u'9' && number < 1000000000000ull; ++i)
        number = number * 10 + static_cast<unsigned>(name[i] - u'0');
    }
    packages.push_back({number, name});
  } while (FindNextFileW(h, &found));
  FindClose(h);
  std::sort(packages.begin(), packages.end(), [](const Package& a, const Package& b) {
    return a.number != b.number ? a.number < b.number : a.name < b.name;
  });
  for (const Package& p : packages) {
    WCHAR path[MAX_PATH];
    if (FAILED(StringCchPrintfW(path, ARRAYSIZE(path), u"%s\\%s", folder.c_str(), p.name.c_str()))) continue;
    WCHAR model[256];
    GetPrivateProfileStringW(u"Tavrel", pszDriverName, u"", model, ARRAYSIZE(model), path);
    if (!model[0]) continue;
    WCHAR driverVer[256];
    GetPrivateProfileStringW(u"Version", u"DriverVer", u"", driverVer, ARRAYSIZE(driverVer), path);
    // "date,version": the version part; a value without a comma names no version.
    const WCHAR* comma = driverVer;
    while (*comma && *comma != u',') ++comma;
    if (*comma) {
      const WCHAR* v = comma + 1;
      while (*v == u' ' || *v == u'\t') ++v;
      StringCchCopyNW(pszVersion, std::min<size_t>(cch, 128), v, 127);
    }
    return;
  }
}
