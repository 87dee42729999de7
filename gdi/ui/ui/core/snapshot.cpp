// The settings snapshot.
#include "snapshot.h"

#include <cstring>
#include <new>

namespace {

// The 16-bit value of an option in the context's settings: public fields through its public
// part, private ones through its private part.
WORD ReadOption(const UiContext* ctx, const OptionField& f) {
  const BYTE* at;
  if (f.offset < XPSDM_PUBLIC_SIZE)
    at = reinterpret_cast<const BYTE*>(ctx->publicSettings) + f.offset;
  else
    at = reinterpret_cast<const BYTE*>(ctx->privateSettings) + (f.offset - XPSDM_PUBLIC_SIZE);
  WORD v;
  memcpy(&v, at, sizeof v);
  return v;
}

}  // namespace

SettingsSnapshot* SettingsSnapshot_Create() { return new (std::nothrow) SettingsSnapshot(); }
void SettingsSnapshot_Destroy(SettingsSnapshot* snapshot) { delete snapshot; }

void SettingsSnapshot_Init(SettingsSnapshot* snapshot, const UiContext* context) {
  if (!snapshot) return;
  memset(snapshot, 0, sizeof *snapshot);
  snapshot->table = g_OptionTable;
  snapshot->count = OPTION_COUNT;
  SettingsSnapshot_Capture(snapshot, context);
}

void SettingsSnapshot_Capture(SettingsSnapshot* snapshot, const UiContext* context) {
  if (!snapshot || !context) return;
  snapshot->source = context;
  snapshot->table = g_OptionTable;
  snapshot->count = OPTION_COUNT;
  for (int i = 0; i < OPTION_COUNT; ++i) {
    snapshot->fields[i] = g_OptionFields[i];
    snapshot->values[i] = i == OPTION_WATERMARK ? 0 : ReadOption(context, g_OptionFields[i]);
  }
  snapshot->watermark = context->settings.oem.Watermark;
}

BOOL SettingsSnapshot_Differs(const SettingsSnapshot* snapshot, const UiContext* context) {
  if (!snapshot || !context) return FALSE;
  for (int i = 0; i < snapshot->count && i < OPTION_COUNT; ++i) {
    if (i == OPTION_WATERMARK) {
      if (memcmp(&snapshot->watermark, &context->settings.oem.Watermark, sizeof snapshot->watermark) != 0) return TRUE;
    } else if (ReadOption(context, snapshot->fields[i]) != snapshot->values[i]) {
      return TRUE;
    }
  }
  return FALSE;
}

int SettingsSnapshot_Check(FavoriteSnapshotHolder* holder, LONG favoriteNumber, const UiContext* context) {
  if (!holder || !context) return 0;
  if (holder->selected == 0) {
    if (!holder->snapshot) {
      holder->snapshot = SettingsSnapshot_Create();
      if (!holder->snapshot) return 0;
      SettingsSnapshot_Init(holder->snapshot, context);
    } else {
      SettingsSnapshot_Capture(holder->snapshot, context);
    }
    return 0;
  }
  const BOOL differs = SettingsSnapshot_Differs(holder->snapshot, context);
  if (holder->selected == favoriteNumber) return differs ? 4 : 8;
  return differs ? 1 : 2;
}
