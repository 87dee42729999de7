// The host-quirk flags: set by the engine from the host executable's name and read across the
// source (the page store among them), so they stand apart from the engine.
#include "twainds.h"

BOOL g_bOfficeHost = FALSE, g_bAlign4Host = FALSE, g_bPhotoshopHost = FALSE, g_bTopMostHost = FALSE,
     g_bPhotoshopCS2Host = FALSE, g_bMspHost = FALSE, g_bTwainClientHost = FALSE, g_bAcrobatHost = FALSE,
     g_bIEditHost = FALSE, g_bIEditStubHost = FALSE;

void ResetHostQuirks() {
  g_bOfficeHost = g_bAlign4Host = g_bPhotoshopHost = g_bTopMostHost = g_bPhotoshopCS2Host = g_bMspHost =
      g_bTwainClientHost = g_bAcrobatHost = g_bIEditHost = g_bIEditStubHost = FALSE;
}
