// The test program holds the scan window's code itself (the core's UI host comes with it): the
// module's window factory, as the data source module has it.
#include "mainuidlg.h"

IScanWindow* CreateScanWindow() { return new CMainUIDialog; }
