// Escapes: DrvEscape and DrvDrawEscape. DrvEscape answers the standard queries, the private
// codes through which the print settings DLL reads and changes per-job values of the block, and
// the three legacy watermark codes.
//
// Every buffer comes from the caller: a buffer is read or written only when it is there and has
// exactly the size the code needs (a code that takes text reads no further than the size given),
// and a buffer given as NULL with a size is refused. A refused call returns 0 and changes nothing.
#include <windows.h>
#include <winddi.h>

#include <cstring>

#include "drvesc.h"
#include "xpsdevmode.h"
#include "hooks.h"
#include "pageorder.h"
#include "pdev.h"
#include "trace.h"

namespace {

// The codes DrvEscape lets through to its table (and QUERYESCSUPPORT answers 1 for, as far as a
// 16-bit code can name them).
const ULONG kSupported[] = {
    QUERYESCSUPPORT,        SETCOPYCOUNT,          PASSTHROUGH,           GETTECHNOLOGY,
    GETDEVICEUNITS,         DRVESC_GETWATERMARKDATA, DRVESC_WATERMARKON,  DRVESC_WATERMARKOFF,
    DRVESC_STARTPAGENOTIFY, 0x5007,                0x5008,                DRVESC_GETWORD,
    DRVESC_SETWORD,         DRVESC_GETQWORD,       DRVESC_GETORIENTATION, DRVESC_SETQWORD,
    DRVESC_GETFLAG,         DRVESC_SETFLAG,        DRVESC_GETTRACEDATA,   DRVESC_SETCALIBRATION,
    DRVESC_SETDEVBLOCK2,    DRVESC_SETDEVBLOCK3,   DRVESC_SETDOCTEXT,     DRVESC_SETDOCDATE,
    DRVESC_SETOUTPUTFORMAT, DRVESC_QUERYOUTPUTFORMAT, DRVESC_IGNORESTARTPAGE, DRVESC_ENDWATERMARK,
    DRVESC_DOWATERMARK};

bool Supported(ULONG code) {
  for (ULONG c : kSupported)
    if (c == code) return true;
  return false;
}

const char kGetTechnology[] = "GDI Driver";

// A caller's buffer: its address and the size the caller gave.
struct Buffer {
  PVOID p;
  ULONG cb;
  bool present() const { return p != nullptr && cb != 0; }
  bool is(ULONG size) const { return p != nullptr && cb == size; }
};

void PutDword(const Buffer& out, DWORD value) { memcpy(out.p, &value, sizeof value); }
DWORD GetDword(const Buffer& in) {
  DWORD value;
  memcpy(&value, in.p, sizeof value);
  return value;
}

// Pages per sheet of the N-up code.
LONG PagesOfNupCode(WORD code) {
  static const LONG kPages[] = {1, 2, 4, 6, 8, 9, 16};
  return code < sizeof kPages / sizeof kPages[0] ? kPages[code] : 1;
}

// DRVESC_GETWATERMARKDATA: the watermark record, or, when the watermark goes on the first sheet
// only and this page is not on it, a record whose first word 0 says "no watermark".
void GetWatermarkData(const PDEV* pdev, const Buffer& out) {
  const PsDevData& ps = pdev->enviro.ps;
  const LONG page = pdev->job.wLogicalPage;
  bool whole = true;
  if (ps.wWatermarkFirstPageOnly != 0) {
    if (ps.watermark.PageWMRepeat == 0) whole = page == 1;
    else whole = (page - 1) / PagesOfNupCode(ps.wNupCode) < 1;
  }
  if (whole) {
    memcpy(out.p, &ps.watermark, DRVESC_WATERMARK_BYTES);
  } else {
    const WORD none = 0;
    memcpy(out.p, &none, sizeof none);
  }
}

// DRVESC_SETDOCDATE: day, month and years since 1980 in the high half, seconds (even), minute and
// hour in the low half.
DWORD PackDocDate(const SYSTEMTIME& st) {
  return static_cast<DWORD>(st.wDay) << 27 | static_cast<DWORD>(st.wMonth) << 23 |
         static_cast<DWORD>(static_cast<WORD>(st.wYear - 1980)) << 16 | static_cast<DWORD>(st.wSecond & ~1u) << 10 |
         static_cast<DWORD>(st.wMinute) << 5 | st.wHour;
}

// DRVESC_SETDOCTEXT: the text up to its terminator or the end of the input, whichever comes
// first, cut to the field less its terminator.
void SetDocText(PDEV* pdev, const Buffer& in) {
  PsDevData& ps = pdev->enviro.ps;
  const CHAR* text = static_cast<const CHAR*>(in.p);
  size_t n = 0;
  while (n < in.cb && n < DRVESC_DOCTEXT_BYTES - 1 && text[n]) ++n;
  memcpy(ps.szDocText, text, n);
  memset(ps.szDocText + n, 0, sizeof ps.szDocText - n);
  ps.wDocTextLength = static_cast<WORD>(n + 1);
}

// The table: the result of one supported code, with both buffers already known to be sound
// (present with their sizes, or absent).
ULONG Handle(PDEV* pdev, ULONG code, const Buffer& in, const Buffer& out, bool* leave) {
  DrvJobState& job = pdev->job;
  PsDevData& ps = pdev->enviro.ps;
  switch (code) {
    case QUERYESCSUPPORT: {
      HookTrace(u"   ====Core==== QUERYESCSUPPORT\r\n");
      if (!in.p || in.cb < sizeof(WORD)) return 0;
      WORD asked;
      memcpy(&asked, in.p, sizeof asked);
      if (asked == SETCOPYCOUNT) return DRVESC_MAX_COPIES;
      return Supported(asked) ? 1 : 0;
    }
    case SETCOPYCOUNT: {
      HookTrace(u"   ====Core==== SETCOPYCOUNT\r\n");
      if (!in.present()) return 0xFFFFFFFFUL;
      if (in.cb < sizeof(DWORD) || (out.present() && out.cb < sizeof(DWORD))) return 0;
      DWORD copies = GetDword(in);
      if (copies < 1) copies = 1;
      if (copies > DRVESC_MAX_COPIES) copies = DRVESC_MAX_COPIES;
      if (out.present()) PutDword(out, copies);
      return 1;
    }
    case PASSTHROUGH:
      HookTrace(u"   ====Core==== PASSTHROUGH\r\n");
      ForcePage(pdev);
      return 1;
    case GETTECHNOLOGY:
      HookTrace(u"   ====Core==== GETTECHNOLOGY\r\n");
      if (!out.p || out.cb <= 10) {
        SetLastError(ERROR_INVALID_PARAMETER);
        *leave = false;
        return 0;
      }
      memcpy(out.p, kGetTechnology, sizeof kGetTechnology);
      return 1;
    case DRVESC_GETWATERMARKDATA:
      if (!out.is(DRVESC_WATERMARK_BYTES)) return 0;
      GetWatermarkData(pdev, out);
      return 1;
    case DRVESC_WATERMARKON:
      job.dwDrvFlags |= DRVF_WATERMARK;
      return 1;
    case DRVESC_WATERMARKOFF:
      job.dwDrvFlags &= ~DRVF_WATERMARK;
      return 1;
    case DRVESC_GETWORD:
      if (!out.is(sizeof(DWORD))) return 0;
      PutDword(out, static_cast<DWORD>(job.wLogicalPage));
      return 1;
    case DRVESC_SETWORD:
      if (!in.is(sizeof(DWORD))) return 0;
      job.wLogicalPage = static_cast<SHORT>(LOWORD(GetDword(in)));
      return 1;
    case DRVESC_GETQWORD: {
      if (!out.is(sizeof(ULONG64))) return 0;
      const ULONG64 ref = static_cast<ULONG64>(reinterpret_cast<UINT_PTR>(job.pDLJob));
      memcpy(out.p, &ref, sizeof ref);
      return 1;
    }
    case DRVESC_SETQWORD: {
      // The reference is used on every later drawing call and at the end of the document: a
      // value from outside is never taken in its place. Handing back the reference the block
      // holds is accepted and changes nothing.
      if (!in.is(sizeof(ULONG64))) return 0;
      ULONG64 ref;
      memcpy(&ref, in.p, sizeof ref);
      if (ref != static_cast<ULONG64>(reinterpret_cast<UINT_PTR>(job.pDLJob))) {
        DrvDbgPrint("Drv: DrvEscape: a display-list job reference that is not the document's is refused\n");
        return 0;
      }
      return 1;
    }
    case DRVESC_GETORIENTATION:
      if (!out.is(sizeof(DWORD))) return 0;
      PutDword(out, static_cast<DWORD>(static_cast<LONG>(pdev->enviro.dmPublic.dmOrientation)));
      return 1;
    case DRVESC_GETFLAG:
      if (!out.is(sizeof(DWORD))) return 0;
      PutDword(out, (job.dwDrvFlags & DRVF_LANDSCAPE_JOB) ? 1 : 0);
      return 1;
    case DRVESC_SETFLAG:
      if (!in.is(sizeof(DWORD))) return 0;
      if (GetDword(in)) job.dwDrvFlags |= DRVF_LANDSCAPE_JOB;
      else job.dwDrvFlags &= ~DRVF_LANDSCAPE_JOB;
      return 1;
    case DRVESC_GETTRACEDATA: {
      if (!out.is(DRVESC_TRACEDATA_BYTES)) return 0;
      TraceMarkData t;
      static_assert(sizeof t == DRVESC_TRACEDATA_BYTES && sizeof t.TraceText == sizeof ps.abTraceText);
      memcpy(t.TraceText, ps.abTraceText, sizeof t.TraceText);
      t.QROpen = ps.awTraceWords[0];
      t.QRLocation = ps.awTraceWords[1];
      t.QRTrackContent = ps.awTraceWords[2];
      t.TraceNotice = ps.awTraceWords[3];
      memcpy(out.p, &t, sizeof t);
      return 1;
    }
    case DRVESC_SETCALIBRATION:
    case DRVESC_SETDEVBLOCK2:
    case DRVESC_SETDEVBLOCK3:
      if (!in.is(DRVESC_DEVBLOCK_BYTES)) return 0;
      memcpy(code == DRVESC_SETCALIBRATION ? job.TrcBlock : code == DRVESC_SETDEVBLOCK2 ? job.DevBlock2 : job.DevBlock3,
             in.p, DRVESC_DEVBLOCK_BYTES);
      return 1;
    case DRVESC_SETDOCTEXT:
      if (in.present()) SetDocText(pdev, in);
      return 1;
    case DRVESC_SETDOCDATE: {
      if (!in.present()) return 1;
      if (!in.is(sizeof(SYSTEMTIME))) return 0;
      SYSTEMTIME st;
      memcpy(&st, in.p, sizeof st);
      ps.dwDocDate = PackDocDate(st);
      return 1;
    }
    case DRVESC_SETOUTPUTFORMAT:
      if (!in.is(sizeof(DWORD))) return 0;
      ps.wPrnFileFormat = GetDword(in) ? 2 : 1;
      return 1;
    case DRVESC_QUERYOUTPUTFORMAT:
      if (!out.is(sizeof(DWORD))) return 0;
      PutDword(out, ps.wPrnFileFormat == 2 ? 1 : 0);
      return 1;
    case DRVESC_IGNORESTARTPAGE:
      HookTrace(u"   ====Core==== IGNORESTARTPAGE\r\n");
      return 0;
    case DRVESC_ENDWATERMARK:
      HookTrace(u"   ====Core==== ENDWATERMARK\r\n");
      job.dwDrvFlags &= ~DRVF_WATERMARK;
      return 0;
    case DRVESC_DOWATERMARK:
      HookTrace(u"   ====Core==== DOWATERMARK\r\n");
      job.dwDrvFlags |= DRVF_WATERMARK;
      return 0;
    default:
      // GETDEVICEUNITS, DRVESC_STARTPAGENOTIFY, 0x5007 and 0x5008 are listed, and answer 0.
      return 0;
  }
}

}  // namespace

ULONG APIENTRY DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  HookTrace(u"====Core==== Entering DrvEscape\r\n");
  PDEV* pdev = PdevFromSurface(pso);
  if (!IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    HookTrace(u"====Core==== Leaving DrvEscape because of invalid PDEV\r\n");
    return 0;
  }
  if (!Supported(iEsc)) {
    WCHAR line[96];
    swprintf_s(line, u"====Core==== Leaving DrvEscape due to Unsupported escape 0x%X\r\n", iEsc);
    HookTrace(line);
    return 0;
  }
  ULONG result = 0;
  bool leave = true;
  // A size without its buffer is refused for every code: nothing could be read or written.
  if ((!pvIn && cjIn != 0) || (!pvOut && cjOut != 0)) {
    if (iEsc == GETTECHNOLOGY) {
      SetLastError(ERROR_INVALID_PARAMETER);
      leave = false;
    }
  } else {
    result = Handle(pdev, iEsc, Buffer{pvIn, cjIn}, Buffer{pvOut, cjOut}, &leave);
  }
  if (leave) HookTrace(u"====Core==== Leaving DrvEscape\r\n");
  return result;
}

ULONG APIENTRY DrvDrawEscape(SURFOBJ* pso, ULONG iEsc, CLIPOBJ* pco, RECTL* prcl, ULONG cjIn, PVOID pvIn) {
  (void)pso;
  (void)pco;
  (void)prcl;
  HookTrace(u"====Core==== Entering DrvDrawEscape\r\n");
  // Only the support query is answered, and only for itself.
  ULONG result = 0;
  if (iEsc == QUERYESCSUPPORT && pvIn && cjIn >= sizeof(WORD)) {
    WORD code;
    memcpy(&code, pvIn, sizeof code);
    if (code == QUERYESCSUPPORT) result = 1;
  }
  HookTrace(u"====Core==== Leaving DrvDrawEscape\r\n");
  return result;
}
