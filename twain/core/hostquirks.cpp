// The host-quirk flags: set by the engine from the host executable's name and read across the
// source (the page store among them), so they stand apart from the engine.
#include "twainds.h"

BOOL g_bOfficeHost = FALSE, g_bAlign4Host = FALSE, g_bPhotoshopHost = FALSE, g_bTopMostHost = FALSE,
     g_bPhotoshopCS2Host = FALSE, g_bMspHost = FALSE, g_bTwainClientHost = FALSE, g_bAcrobatHost = FALSE,
     g_bIEditHost = FALSE, g_bIEditStubHost = FALSE;
