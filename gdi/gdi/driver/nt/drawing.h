// What the page and document logic needs of the drawing code: the per-page state it resets and
// flushes, the rectangle emitter that draws the N-up frame, and the current brush.
#pragma once

#include <windows.h>

#include "brushes.h"
#include "emit.h"
#include "pathdraw.h"

struct PDEV;

// Text: the per-page glyph cache, its state and statistics. A block's slots are probed from the
// glyph handle's own slot at the offsets 0, 79, 37, 17 and 7; a glyph that finds all five taken
// goes on to the next block, chained on when needed.
struct GlyphCacheEntry {
  BYTE bInUse;
  ULONG iUniq;     // the font's iUniq, whole
  HGLYPH hg;       // the glyph handle
  DWORD dwOffset;  // of the glyph's GlyphHead in "Font Data"
  WORD wHeight;
  WORD wWidth;
};

#define GLYPH_CACHE_SLOTS 256

struct GlyphCacheBlock {
  GlyphCacheEntry aEntries[GLYPH_CACHE_SLOTS];
  GlyphCacheBlock* pNext;
};

// The offset of a cached glyph's head (0: not cached) and its size.
DWORD GlyphCacheLookup(PDEV* pdev, ULONG iUniq, HGLYPH hg, WORD* height, WORD* width);
// FALSE when no block could be allocated for it.
BOOL GlyphCacheInsert(PDEV* pdev, ULONG iUniq, HGLYPH hg, DWORD offset, WORD height, WORD width);
void ClearTextPageState(PDEV* pdev);
void FreeTextCacheList(PDEV* pdev);
void ShowTextStats(PDEV* pdev);
