// Lookup of a custom paper by its id in the user's custom paper store.
#pragma once

#include <windows.h>

#include "xpsdevmode.h"

// The first record, in store order, whose paper id (low 16 bits) equals paperId. FALSE when the
// store holds none.
BOOL FindCustomPaperById(int paperId, CustomPaperRecord* pOut);
