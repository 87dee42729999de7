// Page orders that need more than the page at hand: booklets (style 3: every page at the end, in
// booklet order, optionally with a cover sheet; style 4: each group of four as soon as it is
// complete) and reverse order (wPrinterType: the last sheet first; for a one-sided document the
// last page first, for a two-sided one or a booklet the last sheet with its front and back side in
// their order, an odd page count's blank back side on the first sheet out). Each finished page is kept in
// a temporary page file in the document's temporary folder ("<folder><n>.D68", n counting the
// stored pages from 1 in drawing order) and sent from there: to the render library in output
// format 2, to the spooler as it is in output format 1.
//
// A page file holds exactly one page record: the 272-byte header, then each stream whole in record
// order. Reading it back, every size the header states is checked against the file before any
// byte is used. A page that cannot be stored or sent fails the job: the render library, its ring
// and its job are released at once, every file is closed, and the document end removes the files
// and the folder whatever the outcome.
#pragma once

#include <windows.h>

#include "transport.h"

struct PDEV;

// TRUE when the block's pages go through page files (booklet styles 3 and 4, reverse order).
BOOL PO_KeepsPages(const PDEV* pdev);

// Stores a finished page in the next page file; style 4 sends the group of four it completes.
// 1, or 0 with the job failed.
int PO_StorePage(PDEV* pdev, HANDLE hPrinter, const GDIMETAPAGEHEAD& head, const MetaPageView& page);

// At the end of the job: pads a style 3 booklet (or the last sheet of a reversed two-sided
// document), then sends every stored page in its order and deletes its file. 1, or 0 with the job
// failed.
int PO_SendStoredPages(PDEV* pdev, HANDLE hPrinter);

// Style 4: pads the last group of pages to four with blank pages (they are sent with it).
void PO_PadBookletGroup(PDEV* pdev);

// The page file of stored page n: "<folder><n>.D68". FALSE when the name does not fit.
BOOL PO_PageFileName(const PDEV* pdev, DWORD n, LPWSTR pszName, DWORD cchName);

// Records a driver-inserted blank page (marked as such in its page record). 1, or 0 when the job
// is aborted or the page cannot begin.
int InsertBlankPage(PDEV* pdev);

// Begins and ends a logical page without drawing on it, between the application's pages of a
// running document; nothing happens elsewhere.
void ForcePage(PDEV* pdev);
