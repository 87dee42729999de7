// The saved-image settings of APP mode: where, under which name and type the scanning application
// saves the images, what it does after the scan, and the series and crop of the current job. The
// record is kept raw in imgSaveSettings.dat (no header, no version), which the scanning
// application reads; the data source itself encodes no image.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

inline constexpr int kSaveSettingsText = 260;  // characters of each string field, terminator included

#pragma pack(push, 1)
struct ImgSaveSettings {
  WCHAR szSavePath[kSaveSettingsText];      // folder of the images
  WCHAR szFileName[kSaveSettingsText];      // name without extension (2024-03-05_001)
  WCHAR szFileType[kSaveSettingsText];      // "jpg", "pdf", ... lower case in the file
  int32_t bOpenImage;                       // open the images after the scan
  int32_t bOpenFolder;                      // open the folder after the scan
  int32_t nSaveTo;                          // 0 the folder, 1 e-mail
  WCHAR szMailProgram[kSaveSettingsText];   // the e-mail program's path, may be empty
  int32_t bManualDuplex;                    // manual two-sided scanning
  int32_t nReserved;                        // always 0
  int32_t bMergeScan;                       // merge scan selected
  BYTE nDocSource;                          // document source of the last commit (low byte)
  BYTE docSourceRest[3];                    // kept as loaded
  int32_t bIDCardScan;                      // ID-card scan selected
  int32_t nIDCardLayout;                    // 0..3
  int32_t bSkipBlankPage;                   // skip blank pages
  BYTE bAutoCrop;                           // the image was cut to the detected document
  BYTE autoCropRest[3];                     // kept as loaded
  int32_t clipwidth;                        // pixels of the cut image, a multiple of 8
  int32_t clipheight;                       // lines of the cut image
};
#pragma pack(pop)

static_assert(sizeof(ImgSaveSettings) == 2132);
static_assert(offsetof(ImgSaveSettings, szSavePath) == 0);
static_assert(offsetof(ImgSaveSettings, szFileName) == 520);
static_assert(offsetof(ImgSaveSettings, szFileType) == 1040);
static_assert(offsetof(ImgSaveSettings, bOpenImage) == 1560);
static_assert(offsetof(ImgSaveSettings, bOpenFolder) == 1564);
static_assert(offsetof(ImgSaveSettings, nSaveTo) == 1568);
static_assert(offsetof(ImgSaveSettings, szMailProgram) == 1572);
static_assert(offsetof(ImgSaveSettings, bManualDuplex) == 2092);
static_assert(offsetof(ImgSaveSettings, nReserved) == 2096);
static_assert(offsetof(ImgSaveSettings, bMergeScan) == 2100);
static_assert(offsetof(ImgSaveSettings, nDocSource) == 2104);
static_assert(offsetof(ImgSaveSettings, bIDCardScan) == 2108);
static_assert(offsetof(ImgSaveSettings, nIDCardLayout) == 2112);
static_assert(offsetof(ImgSaveSettings, bSkipBlankPage) == 2116);
static_assert(offsetof(ImgSaveSettings, bAutoCrop) == 2120);
static_assert(offsetof(ImgSaveSettings, clipwidth) == 2124);
static_assert(offsetof(ImgSaveSettings, clipheight) == 2128);

// The path of imgSaveSettings.dat (260 characters) in the user's settings folder, creating the
// folders; false, with path empty, when there is no application-data folder (nothing is then
// read or written).
bool GetImgSaveSettingsPath(LPWSTR path);

// The folder images go to when the user has chosen none: the user's Pictures folder, created when
// missing.
void GetDefaultSaveFolder(LPWSTR folder);

// Reads the record from the file: zeroed first; a file shorter than the record leaves the rest
// zero, a longer one gives its first bytes and is kept beside the new one as
// "imgSaveSettings.dat.bak" (or the next free backup name, KeepUserFileAside); every string is
// cut at its last character. A missing type reads as
// "jpg", a missing folder as the default folder; without a file: the default folder, "jpg", open
// the folder after the scan. The stored name is left to the caller, which never reuses it. True
// when the record came from the file.
bool LoadImgSaveSettings(ImgSaveSettings* settings);

// The writing part of a commit: the type lower-cased in the record, the document source taken,
// and a copy with the process-wide manual-duplex choice and reserved value replacing the
// record's written whole in place of the file (a new file renamed over the old one). Then, for a
// feeder scan to BMP, JPG or PNG, the record's name moves on to the next numbered name no file of
// the folder has, for the next commit. False when the file could not be written (debug line
// only; the record stays valid and the next commit tries again), also while a longer file that
// cannot be kept aside lies there. Reading and writing hold the file's lock between programs.
bool WriteImgSaveSettings(ImgSaveSettings* settings, int iSource);

