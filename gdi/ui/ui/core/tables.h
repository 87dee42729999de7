// The fixed tables that describe the print settings record: the feature item table (text key ->
// private field), the option table of the settings snapshot, and the standard papers and bins.
#pragma once

#include <windows.h>

#include "xpsdevmode.h"

// One private setting addressed by a text key: key (8-bit, cut to 19 characters), size in bytes,
// offset in OEMDEV.
struct FeatureItem {
  char key[20];
  LONG size;
  LONG offset;
};
static_assert(sizeof(FeatureItem) == 28);

#define FEATURE_ITEM_COUNT 79

// Zeroes the table and fills its entries; returns 0.
int BuildFeatureItemTable(FeatureItem* pTable);

// The first entry whose key equals pszKey, or NULL (also for an empty key).
const FeatureItem* FindFeatureItem(const FeatureItem* pTable, LPCSTR pszKey);

// Read and write a setting by key: exactly the entry's size in bytes. S_OK;
// STRSAFE_E_INSUFFICIENT_BUFFER when cb differs from the entry's size; E_INVALIDARG for an unknown
// key; E_PENDING without a table or record. Nothing is copied on failure.
HRESULT GetFeatureValue(const FeatureItem* pTable, const OEMDEV* pOem, LPCSTR pszKey, void* pOut, DWORD cb);
HRESULT SetFeatureValue(const FeatureItem* pTable, OEMDEV* pOem, LPCSTR pszKey, const void* pIn, DWORD cb);

// The options the settings snapshot compares, ids 0..50 in order.
struct OptionTable {
  LONG id;
  char name[32];
};
static_assert(sizeof(OptionTable) == 36);

#define OPTION_COUNT 51
#define OPTION_WATERMARK 12

extern const OptionTable g_OptionTable[OPTION_COUNT];

// Where an option's value lies in the whole XPSDEVMODE: its byte offset and its size (2 bytes,
// the low 16 bits of a wider field; 832 for the watermark record).
struct OptionField {
  WORD offset;
  WORD size;
};
extern const OptionField g_OptionFields[OPTION_COUNT];

// A standard paper: id, portrait width and height in 600-dpi dots, four margins, then the
// landscape pair and its margins (13 16-bit values).
struct StandardPaper {
  WORD id;
  WORD width;
  WORD height;
  WORD margins[4];
  WORD landscapeWidth;
  WORD landscapeHeight;
  WORD landscapeMargins[4];
};
static_assert(sizeof(StandardPaper) == 26);

// A paper or bin and the language-library text that names it.
struct PaperName {
  LONG id;
  LONG stringId;
};

#define STANDARD_PAPER_COUNT 28
#define PAPER_BIN_COUNT 3

extern const StandardPaper g_StandardPapers[STANDARD_PAPER_COUNT];
extern const PaperName g_PaperNames[STANDARD_PAPER_COUNT];
extern const PaperName g_PaperBins[PAPER_BIN_COUNT];

// The entry of a standard paper id, or NULL.
const StandardPaper* FindStandardPaper(int paperId);

// TRUE when the driver or device name begins with the name of a model that has no duplex unit
// (compared over the model name's length, case-sensitive).
BOOL IsModelWithoutDuplex(LPCWSTR pszName);
