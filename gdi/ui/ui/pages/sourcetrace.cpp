// The source-trace marks at the end of each printed page: the QR code of the printing computer's
// adapter address and the time (or a stored trace text), and the plain-text stamp.
#include <qrencode.h>
#include <strsafe.h>

#include <cstring>

#include "devmode.h"
#include "drvesc.h"
#include "pagemarks.h"
#include "sourcetrace.h"
#include "watermark.h"

namespace {

constexpr int kQrWidth = 240;        // the symbol's largest width in device units
constexpr int kQrMarginX = 180, kQrMarginY = 300;
constexpr size_t kTraceUtf8Bytes = TRACE_QR_MAX_BYTES;

void Trace(LPCWSTR line) { OutputDebugStringW(line); }
void TraceEnter() { Trace(u"============PrintoutPlainSource enter=========\n"); }
void TraceLeave() { Trace(u"============PrintoutPlainSource leave \n========="); }

// A stored trace text: its terminator or the end of its field, whichever comes first.
void StoredTraceText(const WCHAR (&field)[36], WCHAR* out, size_t cch) {
  StringCchCopyNW(out, cch, field, ARRAYSIZE(field));
}

// The text as UTF-8 in at most kTraceUtf8Bytes bytes, cut before the first character that does
// not fit whole.
void ToTraceUtf8(LPCWSTR text, char (&out)[kTraceUtf8Bytes + 1]) {
  // Zeroing the whole buffer supplies the terminator: at most 72 of its 73 bytes are filled below.
  memset(out, 0, sizeof out);
  size_t used = 0;
  for (size_t i = 0; text[i];) {
    // A surrogate pair is converted as one character, since its halves have no UTF-8 form of their
    // own. Looking at text[i + 1] stays in bounds because text[i] is not the terminator.
    const bool pair = text[i] >= 0xD800 && text[i] < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
    const int units = pair ? 2 : 1;
    char bytes[8];
    const int n = WideCharToMultiByte(CP_UTF8, 0, text + i, units, bytes, sizeof bytes, nullptr, nullptr);
    // With 71 bytes used, a three-byte character would make 74 and ends the text there; 24 such
    // characters fill the 72 bytes exactly.
    if (n <= 0 || used + static_cast<size_t>(n) > kTraceUtf8Bytes) break;
    memcpy(out + used, bytes, static_cast<size_t>(n));
    used += static_cast<size_t>(n);
    i += static_cast<size_t>(units);
  }
}

}  // namespace

int DrawTraceQRCode(HDC hdc, LPCWSTR pszText, int position, int horz, int vert) {
  char utf8[kTraceUtf8Bytes + 1];
  ToTraceUtf8(pszText, utf8);
  // Version 0 lets the library pick the smallest symbol that holds the text. A null result is
  // handled below: nothing is drawn and the width returned is 0.
  QRcode* symbol = QRcode_encodeString(utf8, 0, QR_ECLEVEL_L, QR_MODE_8, 1);
  HPEN whitePen = CreatePen(PS_SOLID, 1, 0xFFFFFF), blackPen = CreatePen(PS_SOLID, 1, 0);
  HBRUSH whiteBrush = CreateSolidBrush(0xFFFFFF), blackBrush = CreateSolidBrush(0);
  // Remembered so that the new pens and brushes can be taken out of the DC before they are
  // deleted.
  HGDIOBJ oldPen = GetCurrentObject(hdc, OBJ_PEN), oldBrush = GetCurrentObject(hdc, OBJ_BRUSH);
  int width = 0;
  if (symbol && symbol->width > 0 && symbol->width <= kQrWidth) {
    // A module is a whole number of device units, so the symbol may come out smaller than 240: 33
    // modules give m = 7 and a side of 231. The width test above keeps m at 1 or more.
    const int w = symbol->width, m = kQrWidth / w, side = m * w;
    if (position < 0 || position > 3) position = 0;  // an unknown corner is the first one
    // Right-hand and lower corners count back from the page edge. With a side of 231, x is horz -
    // 411 and the lower y is vert - 531.
    const int x = position == 2 || position == 3 ? kQrMarginX : horz - (side + kQrMarginX);
    const int y = position == 1 || position == 3 ? vert - (side + kQrMarginY) : kQrMarginY;
    SelectObject(hdc, whitePen);
    SelectObject(hdc, whiteBrush);
    // The white ground covers the symbol's area as well, so it has to be drawn before the modules.
    Rectangle(hdc, x - 2 * m, y - 2 * m, x + m * (w + 2), y + m * (w + 2));
    SelectObject(hdc, blackPen);
    SelectObject(hdc, blackBrush);
    // The lowest bit of each byte says whether the module is dark; the other bits hold the
    // library's own marks and are masked off.
    for (int r = 0; r < w; ++r)
      for (int c = 0; c < w; ++c)
        if (symbol->data[r * w + c] & 1) Rectangle(hdc, x + c * m, y + r * m, x + (c + 1) * m, y + (r + 1) * m);
    width = w;
  }
  SelectObject(hdc, oldPen);
  SelectObject(hdc, oldBrush);
  DeleteObject(whitePen);
  DeleteObject(blackPen);
  DeleteObject(whiteBrush);
  DeleteObject(blackBrush);
  if (symbol) QRcode_free(symbol);
  return width;
}

// Returns 0 only when the driver leaves the trace question unanswered. Missing arguments and a
// switched-off trace give 1, as a finished drawing does.
int PrintoutQRSource(HDC hdc, LPCWSTR pszPrinterName) {
  if (!hdc || !pszPrinterName) return 1;
  TraceEnter();
  TraceMarkData data{};
  static_assert(sizeof data == DRVESC_TRACEDATA_BYTES && offsetof(TraceMarkData, QROpen) == 72 &&
                    offsetof(TraceMarkData, QRLocation) == 74 && offsetof(TraceMarkData, QRTrackContent) == 76,
                "the driver's trace record");
  DWORD orientation = 0;
  ExtEscape(hdc, DRVESC_GETORIENTATION, 0, nullptr, sizeof orientation, reinterpret_cast<LPSTR>(&orientation));
  if (ExtEscape(hdc, DRVESC_GETTRACEDATA, 0, nullptr, sizeof data, reinterpret_cast<LPSTR>(&data)) <= 0) return 0;
  // Read as a signed value, so 0xFFFF counts as switched off, just like 0.
  if (static_cast<SHORT>(data.QROpen) <= 0) {
    Trace(u"============PrintoutPlainSource !!!!!!!ERROR!!!!!!! trace source is not enabled\n");
    TraceLeave();
    return 1;
  }
  // The stored text holds at most 36 characters, with or without a terminator.
  WCHAR stored[37] = {};
  StoredTraceText(data.TraceText, stored, ARRAYSIZE(stored));
  Trace(stored);
  ExtEscape(hdc, DRVESC_TRACEQRBEGIN, 0, nullptr, 0, nullptr);
  const int horz = GetDeviceCaps(hdc, HORZRES), vert = GetDeviceCaps(hdc, VERTRES);

  WCHAR text[128] = {};
  // 0 asks for the adapter text and the time; any other value prints the stored text.
  if (static_cast<SHORT>(data.QRTrackContent) == 0) {
    FillTraceTextFromAdapters(text, ARRAYSIZE(text));
    if (text[0]) StringCchCatW(text, ARRAYSIZE(text), u" ");
    WCHAR time[32] = {};
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, u"HH:mm:ss", time, ARRAYSIZE(time));
    // The limit of 73 leaves room for 72 characters and the terminator, in step with the 72 bytes
    // that the QR code takes.
    StringCchCatW(text, 73, time);
  } else {
    StringCchCopyW(text, ARRAYSIZE(text), stored);
  }
  Trace(text);

  {
    // The inner block ends the DeviceUnits before the closing notice, so the DC has its own
    // mapping back by then.
    DeviceUnits units(hdc);
    DrawTraceQRCode(hdc, text, static_cast<SHORT>(data.QRLocation), horz, vert);
  }
  ExtEscape(hdc, DRVESC_TRACEEND, 0, nullptr, 0, nullptr);
  TraceLeave();
  return 1;
}

// The driver's text-trace record.
struct TextTraceData {
  SHORT Enabled;
  WCHAR Text[36];
  WORD AppendUser;
  DWORD Color;
};
static_assert(sizeof(TextTraceData) == 80 && offsetof(TextTraceData, Text) == 2 &&
                  offsetof(TextTraceData, AppendUser) == 74 && offsetof(TextTraceData, Color) == 76,
              "the driver's text-trace record");

// Besides the trace switch this stamp needs a physical page. An unanswered page or trace question
// returns 0; a page without a stamp returns 1.
int PrintoutPlainSource(HDC hdc, LPCWSTR pszPrinterName) {
  if (!hdc || !pszPrinterName) return 1;
  TraceEnter();
  TextTraceData data{};
  DWORD orientation = 0, physical = 1;
  ExtEscape(hdc, DRVESC_GETORIENTATION, 0, nullptr, sizeof orientation, reinterpret_cast<LPSTR>(&orientation));
  if (ExtEscape(hdc, DRVESC_QUERYPHYSICALPAGE, 0, nullptr, sizeof physical, reinterpret_cast<LPSTR>(&physical)) <= 0)
    return 0;
  if (ExtEscape(hdc, DRVESC_GETTEXTTRACEDATA, 0, nullptr, sizeof data, reinterpret_cast<LPSTR>(&data)) <= 0) return 0;
  if (physical == 0 || data.Enabled <= 0) {
    Trace(physical == 0 ? u"============PrintoutPlainSource !!!!!!!ERROR!!!!!!! there is no physical page\n"
                        : u"============PrintoutPlainSource !!!!!!!ERROR!!!!!!! trace source is not enabled\n");
    TraceLeave();
    return 1;
  }
  WCHAR stored[37] = {};
  StoredTraceText(data.Text, stored, ARRAYSIZE(stored));
  Trace(stored);
  WCHAR text[128] = {};
  StringCchCopyW(text, ARRAYSIZE(text), stored);
  if (data.AppendUser) {
    WCHAR user[32] = {}, date[80] = {}, time[32] = {};
    GetCurrentUserName(user, ARRAYSIZE(user));
    // Cuts the user name to 21 characters, which leaves more of the text buffer for the date and
    // time.
    user[21] = 0;
    GetDateFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, date, ARRAYSIZE(date));
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, u"HH:mm:ss", time, ARRAYSIZE(time));
    // The blank goes in front of a part only when something precedes it, so an empty stored text
    // does not make the stamp start with a blank.
    for (LPCWSTR part : {static_cast<LPCWSTR>(user), static_cast<LPCWSTR>(date), static_cast<LPCWSTR>(time)}) {
      if (text[0]) StringCchCatW(text, ARRAYSIZE(text), u" ");
      StringCchCatW(text, ARRAYSIZE(text), part);
    }
  }
  Trace(text);
  // The height is in tenths of a point: 72 is 7.2 points, or 60 units at 600 dpi when one unit is
  // one pixel.
  HFONT font = CreateWatermarkFont(hdc, u"\u5B8B\u4F53", 72, 0, 0);
  {
    DeviceUnits units(hdc);
    const int horz = GetDeviceCaps(hdc, HORZRES), vert = GetDeviceCaps(hdc, VERTRES);
    SetBkMode(hdc, TRANSPARENT);
    SetROP2(hdc, 240);
    SetTextAlign(hdc, TA_LEFT | TA_TOP);
    SelectObject(hdc, font);
    SetBkColor(hdc, 0xFFFFFF);
    SetTextColor(hdc, data.Color);
    const RECT clip{0, 0, horz, vert};
    size_t length = 0;
    while (length < ARRAYSIZE(text) && text[length]) ++length;
    ExtTextOutW(hdc, 200, 150, ETO_CLIPPED, &clip, text, static_cast<UINT>(length), nullptr);
  }
  // Leaving the block has restored the DC and with it the former font, so this one is no longer
  // selected and can be deleted.
  DeleteObject(font);
  ExtEscape(hdc, DRVESC_TRACEEND, 0, nullptr, 0, nullptr);
  TraceLeave();
  return 1;
}
