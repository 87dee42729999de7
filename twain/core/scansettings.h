// The scan settings store: the user's named scan settings and the setting in use when the window
// last closed, each a whole NewUIParameter, in one per-user file in the settings container format
// ("settings.dat", or "APPsettings.dat" in APP mode, in the application-data folder under the
// model's "Setting Path").
//
// Tree of the file:
//   cfgobj
//     version            [TWAIN] "Version" of the model file
//     ScanParam
//       savesetting      one 652-byte record per named setting, named by it, in the order saved
//       cursetting       the current setting, named by it
//       cuspapersetting  empty
//
// Every operation opens the file, works on the tree, saves it when it changed it and closes it.
#pragma once

#include <windows.h>

#include "cfgrepair.h"
#include "uiparam.h"

// Names: at most 40 characters, whose UTF-8 form fits in 127 bytes, without a comma (the file
// ends a name at its first comma).
inline constexpr int kSettingNameMax = 40;
inline constexpr int kSettingNameBuffer = 128;

// The path (260 characters) of a per-user file of the data source: the application-data folder,
// the model's "Setting Path", then fileName, creating the folders; false, with path empty, when
// the application-data folder cannot be had.
bool GetUserSettingsFilePath(LPCWSTR fileName, LPWSTR path);
// The settings file's path, as above.
bool GetSettingsFilePath(LPWSTR path);
// At start-up: makes the file current. A file of another version, or one so damaged that nothing
// of it can be told, is kept beside the new default file under a free backup name
// (KeepUserFileAside); false, with the file as it was, when it cannot be kept. Of a damaged file of
// this version (its version record alone may be lost) every setting whose own header and payload
// are intact is read, each in its own container (cfgsalvage.h); the file is kept whole under a free
// backup name and what was read written in its place. A damaged file that cannot be repaired so is
// left as it is, read and never written: false, with *readOnly set. What the user is to be told of
// it waits for TakeSettingsNotice. A file of no bytes is no file: the default file takes its place.
// The current setting is the last record of a setting's size in its container.
//
// Every operation holds the file's lock between programs (UserFileLock) from its reading to its
// writing, so that two programs saving at once both keep their change.
bool OpenSettingsFile(bool* readOnly = nullptr);
// The layout of the settings file, with what the store loads from each container (cfgsalvage.h).
const CfgLayout& ScanSettingsLayout();
// What the user is to be told of a damaged settings file: once after start-up repaired it or
// began afresh, and for as long as a damaged file is left as it is. False when there is nothing.
bool TakeSettingsNotice(CfgRepairNotice* notice);
int SaveNamedSetting(LPCWSTR name, NewUIParameter param);
// Copies the named setting into param (bounded as any record read from a file); 0, with param
// untouched, when there is none of 652 bytes.
int LoadNamedSetting(LPCWSTR name, NewUIParameter* param);
// Writes at most capacity names into names, in file order, and returns how many; without names,
// the number of saved settings. 0 on any failure.
int GetSavedSettingNames(WCHAR (*names)[kSettingNameBuffer], int capacity);
int DeleteNamedSetting(LPCWSTR name);
int SaveCurSetting(LPCWSTR name, NewUIParameter param);
// The current setting and its name (kSettingNameBuffer characters).
int LoadCurSetting(NewUIParameter* param, LPWSTR name);
