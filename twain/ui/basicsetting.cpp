#include "basicsetting.h"

#include <algorithm>

#include "modelini.h"

namespace {

// The table before the page first builds its list.
constexpr int kInitialResolutions[] = {75, 150, 300, 600, 1200, 300};

struct ResolutionTable {
  int dpi[kResolutionTableSize] = {};
  int count = 0;
  ResolutionTable() { Reset(); }
  void Reset() {
    std::fill(std::begin(dpi), std::end(dpi), 0);
    std::copy(std::begin(kInitialResolutions), std::end(kInitialResolutions), dpi);
    count = static_cast<int>(std::size(kInitialResolutions));
  }
};
ResolutionTable g_resolutionTable;

}  // namespace

int g_nFileTypeIndex = 0;
int g_nIDCardScanSize = 1;
int g_bMergeScanAvailable = 0;

int GetResolutionTableDpi(int index) {
  const ResolutionTable& t = g_resolutionTable;
  return t.dpi[std::clamp(index, 0, t.count - 1)];
}

int GetResolutionTableCount() { return g_resolutionTable.count; }

void ResetResolutionTable() { g_resolutionTable.Reset(); }

int BuildResolutionList(int source, int colorMode, int sizeIndex, bool idCardScan, int* dpis) {
  int n = 0;
  auto add = [&](int dpi, bool offered = true) {
    if (offered && n < kResolutionTableSize) dpis[n++] = dpi;
  };
  const bool zul = g_bZUL != 0;
  if (g_bIsPlatformL) {
    add(75), add(150), add(200, zul), add(300);
    if (g_bIsPlatformL_RGB) {
      add(400, zul);
      add(600, !(g_bIsPlatformL_RGB_RC8850ADN && source != 0 && sizeIndex == 5));
    } else {
      add(400);
    }
  } else if (g_bIsVeldt) {
    if (source == 0)
      add(75), add(200), add(300), add(600), add(1200);
    else
      add(200), add(300), add(600);
  } else if (g_bIsVeskA3) {
    add(150), add(200), add(300), add(600);
  } else if (g_bIsPlatformK) {
    add(75), add(100, zul), add(150), add(200, zul), add(300), add(400, zul);
    if (source == 0 || source == 1) {
      add(600), add(1200, colorMode != 2);
    } else if (source == 2) {
      add(600, colorMode != 2);
    }
  } else {
    add(75), add(100, zul), add(150), add(200, zul), add(300);
    switch (source) {
      case 0:
        add(400, zul), add(600), add(1200, !(g_bAppMode && idCardScan));
        break;
      case 1:
        add(400, zul), add(600);
        break;
      case 4:
        add(600);
        break;
      default:
        break;
    }
  }
  return n;
}

int GetSourceEntryCount() {
  if (g_bIsAutoduplex) return 3;
  return g_bHasADF ? 2 : 1;
}

int SourceFromComboIndex(int index) {
  if (!g_bIsPlatformN) return index;
  if (GetSourceEntryCount() == 1) return 0;
  return index == 0 ? 4 : index - 1;
}

int ComboIndexFromSource(int source) {
  if (!g_bIsPlatformN) return source;
  if (GetSourceEntryCount() == 1) return 0;
  return source == 4 ? 0 : source + 1;
}

int GetImageFileTypeCount() { return 5 + (g_bHasOFD ? 1 : 0) + (g_bHasPDFDOC ? 1 : 0); }
