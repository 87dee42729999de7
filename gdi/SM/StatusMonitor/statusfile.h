// The status monitor's files: the per-user status file and its write rule, the calibration file
// beside it, and the model list beside the program.
#pragma once

#include <windows.h>

#include <vector>

#include "statuskeys.h"

// The status file and its folder (without a trailing backslash), built by BuildStatusPaths.
extern WCHAR g_szStatusIniFile[MAX_PATH];
extern WCHAR g_szStatusFolder[MAX_PATH];

// Builds both paths under the user's application-data folder, creating the two folders when they
// are missing. False when no path could be built.
BOOL BuildStatusPaths();

// The length of a text from a printer as it is kept: up to its first control character, at most
// limit characters.
size_t PrinterTextLength(LPCWSTR text, size_t limit);

// Writes one key of the status file (the value up to its first control character): up to five tries; when all fail, the file is deleted and the
// key written once more (that last write unchecked), since a damaged file is rebuilt by the
// following passes.
void WriteStatusKey(LPCWSTR section, LPCWSTR key, LPCWSTR value);
// Deletes the status file as the monitor ends: a write under way finishes first, and every later
// write of the process is dropped until BuildStatusPaths runs again, so that a poll pass still
// running cannot bring the file back.
void DeleteStatusFileAtExit();
// The same with "%d" of a number.
void WriteStatusInt(LPCWSTR section, LPCWSTR key, int value);

// ---- the calibration file ---------------------------------------------------------------------

inline constexpr DWORD kTrcDataSize = 1036;
// The longest device name a static block carries, in bytes.
inline constexpr int kTrcNameBytes = 32;

using statuskeys::IsUsableTrcName;

// The calibration file name a device's name field gives: the bytes up to the first NUL or other
// control character (at most 32) from the ANSI code page, then ".bin". False, with out empty, when the field is empty or the
// name is not usable.
bool TrcNameFromDevice(const BYTE (&field)[kTrcNameBytes], WCHAR (&out)[MAX_PATH]);

// Stores a calibration block as <folder>\<name>: written to a temporary file in the folder and
// renamed over the old file only when every byte was written, so a failed write leaves the old
// file whole. False when the name is not usable or anything failed.
bool WriteTrcFile(LPCWSTR folder, LPCWSTR name, const BYTE* data, DWORD size);

// ---- the model list ---------------------------------------------------------------------------

struct ModelListEntry {
  WCHAR szName[260];
  WCHAR szOptions[260];
};
using ModelList = std::vector<ModelListEntry>;

// The model list held for the life of the process.
extern ModelList g_ModelList;

// <program folder>\rc8800gdism.ini.
BOOL GetMonitorIniPath(WCHAR (&path)[MAX_PATH]);
// Fills g_ModelList from the "Tavrel" section of the model list. False when the path or the
// section could not be read.
BOOL LoadModelList();
// Splits a section's lines ("name&_options"; lines without "&_" are left out) into entries.
ModelList ParseModelSection(const WCHAR* section, DWORD chars);

// Matching against a printer's driver name (case-sensitive substring of the entry's name).
BOOL IsWatchedModel(LPCWSTR driverName, ModelList list);
// 1 LED, 2 LCD, 3 PAD, 4 ADF, 0 none.
int GetDisplayKind(LPCWSTR driverName, ModelList list);
// 2 "&_J" (8-bit owner), 1 "&_B", 0 none.
int GetJobOwnerKind(LPCWSTR driverName, ModelList list);
