// The class library's dialogs (CDialog is declared with the windows).
#pragma once

#include <afxwin.h>
