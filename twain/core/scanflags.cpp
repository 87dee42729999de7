// The choices of a scan that the window sets and the scan reads (declared in scanxfer.h), kept
// apart from the batch's code so that the window's pages link without it.
#include "scanxfer.h"

BOOL g_bAutoCrop = FALSE, g_bAutoRotate = FALSE;
BOOL g_bFillHole = FALSE;
RECT g_SharpLen = kSharpLenAtLoad;
