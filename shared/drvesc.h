// The private printer escapes between the print settings DLL and the graphics driver
// (ExtEscape on the job's device context), with their exact buffer sizes. A code whose buffers do not have the listed sizes is
// refused (result 0) and changes nothing.
#pragma once

#include <windef.h>


#define DRVESC_GETWATERMARKDATA 0x5001   // output: the 832-byte watermark record
#define DRVESC_WATERMARKON 0x5002        // watermark drawing begins
#define DRVESC_WATERMARKAREA 0x5003      // not supported
#define DRVESC_WATERMARKOFF 0x5004       // watermark drawing ends
#define DRVESC_QUERYSKIPWATERMARK 0x5005 // not supported
#define DRVESC_STARTPAGENOTIFY 0x5006    // listed as supported, answers 0
#define DRVESC_GETWORD 0x5009            // output 4: the logical page counter
#define DRVESC_SETWORD 0x500A            // input 4: the logical page counter (low 16 bits)
#define DRVESC_GETQWORD 0x500B           // output 8: the document's display-list job reference
#define DRVESC_GETORIENTATION 0x500C     // output 4: the settings' orientation
#define DRVESC_SETQWORD 0x500D           // input 8: only the reference the driver holds is taken
#define DRVESC_GETFLAG 0x5010            // output 4: the landscape-job flag
#define DRVESC_SETFLAG 0x5011            // input 4: sets or clears the landscape-job flag
#define DRVESC_GETTEXTTRACEDATA 0x5012   // not supported
#define DRVESC_TRACEQRBEGIN 0x5013       // not supported
#define DRVESC_TRACEEND 0x5014           // not supported
#define DRVESC_QUERYPHYSICALPAGE 0x5015  // not supported
#define DRVESC_GETTRACEDATA 0x5017       // output 80: TraceMarkData
#define DRVESC_SETCALIBRATION 0x5018     // input 1,036: the printer's calibration block
#define DRVESC_SETDEVBLOCK2 0x5019       // input 1,036
#define DRVESC_SETDEVBLOCK3 0x5020       // input 1,036
#define DRVESC_SETDOCTEXT 0x5103         // input: 8-bit text (at most 255 characters are kept)
#define DRVESC_SETDOCDATE 0x5106         // input 16: SYSTEMTIME
#define DRVESC_SETOUTPUTFORMAT 0x5201    // input 4: non-zero renders the pages, 0 sends the display list
#define DRVESC_QUERYOUTPUTFORMAT 0x5202  // output 4: 1 while pages are rendered

// Legacy watermark codes (answered 0).
#define DRVESC_IGNORESTARTPAGE 0x7FFFFFFFUL
#define DRVESC_ENDWATERMARK 0xA7A7A7A7UL
#define DRVESC_DOWATERMARK 0xA8A8A8A8UL

// Buffer sizes.
#define DRVESC_WATERMARK_BYTES 832
#define DRVESC_DEVBLOCK_BYTES 1036
#define DRVESC_TRACEDATA_BYTES 80
#define DRVESC_DOCTEXT_BYTES 256

// The answer of QUERYESCSUPPORT for SETCOPYCOUNT: the largest copy count.
#define DRVESC_MAX_COPIES 999

// DRVESC_GETTRACEDATA returns the print settings record's TraceMarkData (xpsdevmode.h) whole.
