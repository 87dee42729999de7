// The module's scan window. None is built yet: enabling the source reports that no window can
// be made.
#include "scanwindow.h"

IScanWindow* CreateScanWindow() { return nullptr; }
