// The spooler's and the XPS converter's questions about a job's record: whether it can print and
// the adjustments of the converter's device.
#pragma once

#include <windows.h>
#include <winddiui.h>

// DevQueryPrintEx: TRUE when the job's record can print (also without a record); FALSE with the
// reason (text 207 of the language library) in the caller's buffer when it cannot, or when the
// query itself is missing or of level 0.
BOOL QueryJobRecordPrints(PDEVQUERYPRINT_INFO pInfo);

// MxdcGetPDEVAdjustment: answers "MxdcImageableArea", "MxdcImageCompressionType" and
// "MxdcDotsPerInch" in the collection; S_OK when at least one was answered, else E_NOTIMPL. A
// property of those names whose type, size or buffer is wrong ends the walk.
HRESULT AnswerPdevAdjustment(ULONG cbDevMode, const DEVMODEW* pDevMode, ULONG cbCollection,
                             PrintPropertiesCollection* pCollection);
