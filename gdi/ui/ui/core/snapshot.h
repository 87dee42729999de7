// The settings snapshot: the 51 settings of the option table as they were when the user chose a
// favourite, so that the pages can tell whether the current settings still equal it.
#pragma once

#include <windows.h>

#include "tables.h"
#include "uicontext.h"
#include "xpsdevmode.h"

// The snapshot keeps values and where each lies in a settings record (offsets), never addresses
// into a context: a comparison reads the context it is handed, so a snapshot outlives the
// context it was taken from safely.
struct SettingsSnapshot {
  const UiContext* source;        // the context last captured (for identification only)
  WORD values[OPTION_COUNT];      // captured 16-bit values (option 12: 0)
  OptionField fields[OPTION_COUNT];  // where each option lies in XPSDEVMODE
  WatermarkData watermark;        // the watermark record at capture time
  const OptionTable* table;
  int count;
};

// The caller's record of the selected favourite and its snapshot.
struct FavoriteSnapshotHolder {
  LONG selected;               // 0 = none selected
  SettingsSnapshot* snapshot;  // NULL until made
};

SettingsSnapshot* SettingsSnapshot_Create();
void SettingsSnapshot_Destroy(SettingsSnapshot* snapshot);
void SettingsSnapshot_Init(SettingsSnapshot* snapshot, const UiContext* context);
void SettingsSnapshot_Capture(SettingsSnapshot* snapshot, const UiContext* context);
// TRUE when any of the 51 settings of context differs from the captured one (option 12: any byte
// of the watermark record).
BOOL SettingsSnapshot_Differs(const SettingsSnapshot* snapshot, const UiContext* context);
// 0 (captured, nothing selected), 4/8 (the selected favourite changed/unchanged), 1/2 (another
// favourite's number, changed/unchanged).
int SettingsSnapshot_Check(FavoriteSnapshotHolder* holder, LONG favoriteNumber, const UiContext* context);
