// The extended application class: the application class itself here, keeping nothing in the
// registry unless asked.
#pragma once

#include <afxwin.h>

class CWinAppEx : public CWinApp {
 public:
  explicit CWinAppEx(BOOL bResourceSmartUpdate = FALSE) { (void)bResourceSmartUpdate; }
};
