// Device settings from the caller's print settings record: the driver's defaults, the merge of
// the caller's record into them, the paper metrics and the page geometry they lead to.
#pragma once

#include <windows.h>

#include "pdev.h"

// The driver's default settings for a device name (at most 31 characters kept). Always TRUE.
BOOL FillDefaultEnviro(DrvEnviro* pEnviro, LPCWSTR pszDeviceName);

// Merges the caller's record into the settings: its private part into PsDevData
// (MergeOemDevData), then its public fields. TRUE at once when either pointer is NULL (the
// defaults stay); FALSE when the settings do not carry the driver's own versions. The caller's
// record is read (at most dmSize + dmDriverExtra bytes) and never written. For a printer without
// a duplex unit (bOneSided) the record's two-sided printing and booklet are not taken.
BOOL FillPsDevData(DrvEnviro* pEnviro, const DEVMODEW* pdmCaller, BOOL bOneSided = FALSE);

// The private-part conversion. pWork holds the caller's record: its public part (zero beyond the
// caller's dmSize) and, when bPrivatePart, the caller's whole private part. The sanitising steps
// change pWork, so that the public merge sees the sanitised values. FALSE when the record's
// version and size are not accepted (nothing is taken from it).
BOOL MergeOemDevData(XPSDEVMODE* pWork, BOOL bPrivatePart, PsDevData* pPs);

// TRUE for the papers that are fed by their short edge: Letter, Statement, Executive, A4, A5,
// B5 (JIS) and the paper id 69 (dmPaperSize of the settings).
BOOL IsShortEdgeFeedPaper(const PDEV* pdev);

// The metrics of a paper id. Table papers come from the paper table (an id the table does not
// hold takes the job's paper, then A4); user and custom sizes are computed. A computed size that
// is empty or too large to band takes A4. pOut's paper width and height are read for id 255.
// Always TRUE.
BOOL GetPaperMetrics(const PDEV* pdev, LONG lPaperId, PaperMetrics* pOut);

// Transforms of a metrics record.
void ScalePaperMetrics(PaperMetrics* pm, LONG lPercent);
void NupPaperMetrics(PaperMetrics* pm, LONG n, LONG lScale, LONG lOrientation);
void BookletPaperMetrics(PaperMetrics* pm, const PaperMetrics* pSheet, BOOL bRotated);
void FitPaperMetrics(PaperMetrics* pm, const PaperMetrics* pSheet, BOOL bFlag);

// The page geometry of a block, once from DrvEnablePDEV: orientation, mapping mode, the logical
// page and the sheet in device pixels, and the band height.
void SetupPageGeometry(PDEV* pdev);

// The band height for a sheet of lSheetHeight lines: the configured value when it lies in
// 1..256 and gives at most 200 bands, otherwise 256.
WORD ChooseBandHeight(UINT uConfigured, LONG lSheetHeight);
