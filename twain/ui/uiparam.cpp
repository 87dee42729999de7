// The settings record's defaults and the bounds of a record read from a file.
#include "uiparam.h"

#include <cstring>

#include "modelini.h"

void GetDefaultUIParameter(NewUIParameter* param) {
  if (!param) return;
  memset(param, 0, sizeof *param);
  BasicSetting& basic = param->basicsetting;
  AdvancedSetting& advanced = param->advancedsetting;
  basic.iSource = 0;
  basic.iColorMode = 2;
  basic.iResolution = 2;
  basic.iScanSize = GetDefaultScanSize();
  advanced.iGamma = GetDefaultGamma();
  advanced.iThreshold = GetDefaultThreshold();
  advanced.iHalftone = g_bQV5150 || g_bHasHalftone ? 1 : 0;
  advanced.leftLen = advanced.rightLen = advanced.topLen = advanced.bottomLen = 15;
  param->iUnit = 2;
  if (g_bIsPlatformK) {
    basic.iScanSize = 0;
    basic.iSource = 1;
  }
  if (g_bIsVeskA3) {
    basic.iScanSize = 0;
    basic.iResolution = 2;
  }
  if (g_bIsPlatformN) {
    basic.iSource = 4;
    basic.iScanSize = 0;
  }
}

namespace {

void Bound(int* field, int highest, int fallback) {
  if (*field < 0 || *field > highest) *field = fallback;
}

}  // namespace

void BoundLoadedUIParameter(NewUIParameter* param) {
  if (!param) return;
  NewUIParameter def;
  GetDefaultUIParameter(&def);
  Bound(&param->iPortType, kMaxPortType, def.iPortType);
  Bound(&param->basicsetting.iSource, kMaxSource, def.basicsetting.iSource);
  // A setting saved for a model with a feeder, or written by hand: without one only the glass.
  if (!g_bHasADF) param->basicsetting.iSource = 0;
  Bound(&param->basicsetting.iColorMode, kMaxColorMode, def.basicsetting.iColorMode);
  Bound(&param->basicsetting.iResolution, kMaxResolutionIndex, def.basicsetting.iResolution);
  Bound(&param->basicsetting.iScanSize, kMaxScanSizeIndex, def.basicsetting.iScanSize);
  Bound(&param->advancedsetting.iRotate, kMaxRotate, def.advancedsetting.iRotate);
  Bound(&param->iUnit, kMaxUnit, def.iUnit);
  param->szSearchAddress[sizeof param->szSearchAddress - 1] = 0;
  param->szManualAddress[sizeof param->szManualAddress - 1] = 0;
}
