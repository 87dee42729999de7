// Page-ordering modes: booklet imposition, software collation, rotated collation and manual
// duplex. They keep page records and ring slots in per-job files and send them again in another
// order at the end of the job.
//
// They are not part of this library yet. Until they are, the page driver prints every job in page
// order: a booklet job as plain pages, a collated job as one copy (each page header carries the
// copy count 1), a manual-duplex job one-sided, and no page is held back for a second pass.
#include "sorterdc.h"

BOOL PageOrderingAvailable() { return FALSE; }
