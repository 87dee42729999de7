// Operations of the scan window that are not built yet: each does nothing and answers what an
// idle window would.
#include "mainuidlg.h"


