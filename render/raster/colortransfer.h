// The built-in colour transfer: band pixels (0xTTRRGGBB) to ink values, used at the band end when
// the job has no colour-management library. It owns the page's colour adjustments: a tone table
// from contrast and brightness, three channel tables from the colour-balance gains, and the
// saturation boost, computed in a hue/saturation/value space and remembered in a hashed cache.
//
// Everything lives in one flat ColorTransferState that belongs in the job context, so the band
// worker's byte copy of the context carries it. The tables are only read while bands are rendered;
// the cache is written by every miss, so a worker's copy must get a cache of its own
// (ColorCacheDetach) before it converts a band.
//
// Ink pixel: four bytes, yellow, magenta, cyan, black; 0 no ink, 255 full ink. Colours print by grey
// component replacement, so greys, and black text above all, print with black ink alone.
#pragma once

#include <windows.h>

#include <metapage.h>

#define COLOR_CACHE_BUCKETS 4096
#define COLOR_CACHE_ENTRIES 2048
#define COLOR_CACHE_MAX_USED 2047   // the entry count stops one short of the block
#define COLOR_CACHE_NONE (-1)       // empty bucket, end of a chain

#define COLOR_SETTING_NEUTRAL 50    // brightness, contrast, saturation and gains: 0..100

// Values of PageInfo::wColorTransferMode.
#define COLOR_TRANSFER_ADJUSTED 1   // the adjusted transfer when some adjustment is active
#define COLOR_TRANSFER_KEEP 2       // keep the transfer chosen at the page set-up

struct ColorCacheEntry {
  BYTE abKey[3];      // the three channel bytes as passed to ColorCacheLookup
  BYTE abResult[3];   // their boosted values
  LONG lNext;         // next entry of the bucket's chain, COLOR_CACHE_NONE at its end
};
static_assert(sizeof(ColorCacheEntry) == 12);

struct ColorTransferState;

// A band transfer: width x height band pixels to as many ink pixels (rows packed). Returns 1.
typedef int (*PFN_COLORTRANSFER)(ColorTransferState* cs, const DWORD* pixels, BYTE* ink, WORD width,
                                 WORD height);

struct ColorTransferState {
  DWORD bTablesValid;        // the tables were built from the five values below
  WORD awGain[3];            // gains of pixel bytes 0, 1, 2 (blue, green, red)
  LONG lBrightness;
  LONG lContrast;
  DWORD bCacheEnabled;       // the page's saturation is not neutral: the boost applies
  WORD wSaturation;          // the saturation the boost is taken from
  BYTE bMonoJob;             // grey job: every transfer writes one grey ink value four times
  BYTE abTone[256];          // contrast and brightness
  BYTE abChannel[3][256];    // the tone table through each gain: blue, green, red

  // The cache: bucket heads and entries, both zero-initialised global memory locked for the job.
  // Null when not allocated (or when the allocation failed: the boost is then computed each time).
  HGLOBAL hBuckets;
  LONG* plBuckets;           // COLOR_CACHE_BUCKETS entry indexes
  HGLOBAL hEntries;
  ColorCacheEntry* pEntries; // COLOR_CACHE_ENTRIES records
  LONG lEntriesUsed;         // at most COLOR_CACHE_MAX_USED
  LONG lEvictBucket;         // bucket the last eviction took its entry from

  PFN_COLORTRANSFER pfnColorTransfer;
};

// Grey weights of the three channels (0.30 red, 0.59 green, 0.11 blue, scaled by 256):
// red[v] + green[v] + blue[v] = 256 v for every v.
extern const WORD g_awGreyWeightRed[256];
extern const WORD g_awGreyWeightGreen[256];
extern const WORD g_awGreyWeightBlue[256];

// ---- Adjustments --------------------------------------------------------------------------------

// Clears the tables-valid and cache-enabled flags. Returns 1.
int ColorAdjustInit(ColorTransferState* cs);
// Builds the tone table and the three channel tables unless they were built from the same values.
// gain0, gain1, gain2 belong to pixel bytes 0, 1 and 2 (PageInfo +126, +128, +130). Values
// outside 0..100 are taken as the nearest end. Returns 1.
int ColorAdjustSetup(ColorTransferState* cs, WORD gain0, WORD gain1, WORD gain2, int brightness, int contrast);
// The tone table from the contrast alone (ColorAdjustSetup then applies the brightness).
void BuildToneTable(ColorTransferState* cs, int contrast);
// destination[i] = tone[i] scaled by the gain's factor (a copy at 50).
void BuildChannelTable(WORD gain, BYTE* destination, const BYTE* tone);

// ---- Saturation cache ---------------------------------------------------------------------------

// code 1: records the saturation (the boost is taken from it, the cache is enabled when it is not
// 50) and returns ColorCacheAlloc's result; code 2: empties the cache when it is enabled; any other
// code frees both blocks, forgets them and clears the cache-enabled flag. Codes other than 1
// return 1.
int ColorCacheCtrl(ColorTransferState* cs, int code, WORD saturation);
// With a saturation other than 50: allocates the blocks if they are not allocated yet and empties
// the cache. Returns 1, or 0 when an allocation fails (both blocks are then absent).
int ColorCacheAlloc(ColorTransferState* cs, WORD saturation);
// For a byte copy of a context (a band worker's): forgets the original's blocks without freeing
// them and, when the cache is enabled, allocates blocks of its own. 0 when that allocation fails
// (the copy then computes every boost). Free the copy's blocks with ColorCacheCtrl(cs, 3, 0).
int ColorCacheDetach(ColorTransferState* cs);
// Replaces the three channel bytes by their boosted values, through the cache when it has blocks.
void ColorCacheLookup(ColorTransferState* cs, BYTE& p, BYTE& q, BYTE& r);
// The boost of saturation 0..100 in value steps: 255 at 100, else saturation x 256 / 100.
int SaturationBoost(WORD saturation);

// count pixels (stride 4, bytes 0..2 used) to (hue, saturation, value) triples (stride 3), the
// value raised by boost; and back. hue is the position on the colour circle in 256ths of a turn.
void RgbToHsv(const BYTE* pixels, BYTE* triples, int count, int boost);
void HsvToRgb(const BYTE* triples, BYTE* pixels, int count);

// ---- Transfers ----------------------------------------------------------------------------------

// The page's gains and the saturation boost, then ink by grey component replacement (or, in a
// grey job, the tone-mapped grey).
int ColorTransferAdjusted(ColorTransferState* cs, const DWORD* pixels, BYTE* ink, WORD width, WORD height);
// Ink by grey component replacement alone (a grey job still goes through the tone table).
int ColorTransferPlain(ColorTransferState* cs, const DWORD* pixels, BYTE* ink, WORD width, WORD height);
// Chooses pfnColorTransfer from the page's transfer mode (PageInfo +112) and records whether the
// job is grey (CMSSettings MonoMode); run at the first band end of every page.
void SelectColorTransfer(ColorTransferState* cs, WORD transferMode, BYTE monoMode);
// The page colour set-up in one call: ColorAdjustInit, ColorAdjustSetup from the page's gains,
// brightness and contrast, ColorCacheCtrl(1, saturation) and the adjusted transfer selected.
// Returns ColorCacheCtrl's result (0: the boost is computed without a cache).
int ColorPageSetup(ColorTransferState* cs, const PageInfo& page, BYTE monoMode);
// Converts one band through the selected transfer (the plain one when none is selected yet).
int ColorTransferBand(ColorTransferState* cs, const DWORD* pixels, BYTE* ink, WORD width, WORD height);
