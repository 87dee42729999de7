// buttonlink: the push-scan registration tool. The model's setup runs it once; it finds the
// attached scanner among the still-image USB devices and then either starts the push-scan
// manager with the scanner's name or creates the push-scan application's shortcuts. It shows
// nothing and always ends with exit code 0; its diagnostics are debugger trace lines.
#pragma once

#include <windows.h>

#include <string>

namespace buttonlink {

// String table ids of the shortcut names.
inline constexpr UINT kIdsScanApplication = 129;
inline constexpr UINT kIdsUninstall = 130;
inline constexpr UINT kIdsPushScanManager = 131;

// Longest arguments the tool accepts (longer ones are refused, not cut).
inline constexpr size_t kMaxModelName = 49;
inline constexpr size_t kMaxPath = 259;

// The whole run on a command line as CommandLineToArgvW splits it; returns the exit code (0).
int Run(LPCWSTR command_line);

// Language index 0..30 of the install language value, or -1.
int GetInstallLanguage();
int LanguageFromSystemLcid(LCID lcid);
LANGID LanguageIdFromIndex(int index);
// The UI language of the index (1033 for an index outside the table).
LANGID UiLanguageFromIndex(int index);
void SetUILanguage(int index, LANGID reference_id);
// A string of the program's table in the language set by SetUILanguage, falling back to the
// language's neutral form and then to English.
std::u16string LoadText(UINT id);

// The named mutex by which runs of the tool take turns at stopping the still-image service,
// probing its devices and starting it again.
inline constexpr const char16_t* kServiceTurnMutex = u"Global\\VELORN buttonlink still-image service";

// The attached scanner's display name from the model file named by model (argument 1).
bool GetScannerName(const std::u16string& model, std::u16string* display_name);
void StopAService(LPCWSTR name);
void StartAService(LPCWSTR name);

// True for a display name that may stand in quotes, a folder name and file names.
bool IsSafeDisplayName(const std::u16string& name);
// True for a model name (argument 1) that names a file in the Windows folder and a program file
// beside the application: a bare name, no folder and no drive.
bool IsSafeModelName(const std::u16string& model);

bool GetDesktopFolder(std::u16string* folder);
bool CreateShortCut(const std::u16string& display_name, const std::u16string& model,
                    const std::u16string& desktop_folder, const std::u16string& manager);
// Starts the push-scan manager with the scanner's name (no shell, not waited for).
bool StartRegistration(const std::u16string& manager, const std::u16string& display_name);

}  // namespace buttonlink
