// The module's scan window: the data source's own window, which also runs the scans without a
// window.
#include "mainuidlg.h"

IScanWindow* CreateScanWindow() { return new CMainUIDialog; }
