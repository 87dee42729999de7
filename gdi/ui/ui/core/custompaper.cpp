// Custom paper lookup by id.
#include "custompaper.h"

BOOL FindCustomPaperById(int paperId, CustomPaperRecord* pOut) {
  // The per-user custom paper store (the settings file) is not part of the driver yet; until it
  // is, the store holds no papers and every custom id takes the default size.
  (void)paperId;
  (void)pOut;
  return FALSE;
}
