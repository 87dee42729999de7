// The Colour page's two dialogs: the colour balance of the four toners, and the colour sample,
// whose screen colour is typed, stepped or picked from any point of the screen and whose printed
// colour is a patch of the sample page the dialog prints.
#include <commctrl.h>
#include <strsafe.h>

#include <array>
#include <cstdlib>

#include "colourpage.h"
#include "pagehelpers.h"
#include "uicontext.h"
#include "watermark.h"

namespace {

// Runs two dialogs over the private settings and prints a page of numbered colour patches. Each
// dialog procedure keeps the caller's parameters in DWLP_USER and attaches a controller of the
// calling thread. Unsaved values live only in the controls: opening fills them from the settings,
// OK reads them back, and Cancel leaves the settings alone. PatchColour serves both the printed
// page and the saving of the sample, so the number read off the paper and the stored colour agree.
// Printing works on a copy of the settings and does not depend on what the boxes hold.
enum : int {
  IDC_HELP_BUTTON = 9,
  IDC_DEFAULTS_BUTTON = 10,
  IDC_BALANCE_MODE = 1505,
  IDC_BALANCE_MODE_LABEL = 1507,
  IDC_CYAN = 1496,
  IDC_MAGENTA = 1359,
  IDC_YELLOW = 1360,
  IDC_BLACK = 1497,
  IDC_RED = 1534,
  IDC_RED_SPIN = 1535,
  IDC_GREEN = 1537,
  IDC_GREEN_SPIN = 1538,
  IDC_BLUE = 1540,
  IDC_BLUE_SPIN = 1541,
  IDC_PATCH = 1572,
  IDC_SWATCH = 1567,
  IDC_PICKER = 1569,
  IDC_PRINT_SAMPLE = 1571,
  IDS_SAMPLE_FAILED = 6766,
  kDefaultPatch = 60,
};

// Null until WM_INITDIALOG has stored the parameters, which is after the first messages a dialog
// receives.
UiContext* DialogContext(HWND hDlg) {
  const auto* params = reinterpret_cast<const ColourDialogParams*>(GetWindowLongPtrW(hDlg, DWLP_USER));
  return params ? params->ctx : nullptr;
}

// Only IDOK raises the caller's changed flag, so values have to be saved before this is called
// with it. The parameters pointer may be null.
void Close(HWND hDlg, INT_PTR result) {
  if (result == IDOK)
    if (auto* params = reinterpret_cast<ColourDialogParams*>(GetWindowLongPtrW(hDlg, DWLP_USER))) params->changed = 1;
  EndDialog(hDlg, result);
}

// ---- colour balance -------------------------------------------------------------------------

const TextEntry kBalanceTexts[] = {{1, 1115},    {2, 1116},    {9, 1041},    {10, 6524},   {1507, 6528},
                                   {1475, 6508}, {1492, 6541}, {1493, 6542}, {1494, 6543}, {1495, 6544},
                                   {1508, 6520}, {1509, 6521}, {1510, 6522}, {1511, 6523}};
// The values equal the list positions, and SaveColourBalance depends on that: it stores the
// selected position as the mode.
const ListEntry kBalanceModes[] = {{6028, 0}, {6031, 1}};
const int kBalanceShown[] = {1496, 1359, 1360, 1497, 1492, 1493, 1494, 1495, 1508, 1509, 1510, 1511,
                             1498, 1499, 1500, 1501, 1502, 1503, 1504, 1506};

// The order cyan, magenta, yellow, black is shared with the values array in InitColourBalance and
// the fields array in SaveColourBalance. Changing it in one place alone would mix up the toners.
std::array<SliderControl*, 4> BalanceSliders(ColourBalanceController* c) {
  return {&c->cyan, &c->magenta, &c->yellow, &c->black};
}

void InitColourBalance(HWND hDlg, UiContext* ctx) {
  ColourBalanceController* c = GetColourBalanceController();
  // Returning here leaves c->dialog unset for this window, and ColourBalanceProc then answers
  // nothing but Cancel.
  if (!c || !ctx || !ctx->privateSettings) return;
  const OEMDEV* oem = ctx->privateSettings;
  c->dialog = hDlg;
  c->modeList.Attach(hDlg, IDC_BALANCE_MODE);
  c->cyan.Attach(hDlg, IDC_CYAN);
  c->magenta.Attach(hDlg, IDC_MAGENTA);
  c->yellow.Attach(hDlg, IDC_YELLOW);
  c->black.Attach(hDlg, IDC_BLACK);
  ComboFillFromIdTable(hDlg, IDC_BALANCE_MODE, ARRAYSIZE(kBalanceModes), kBalanceModes, static_cast<SHORT>(oem->sBlance));
  const WORD values[] = {oem->sBlCyan, oem->sBlMagenta, oem->sBlYellow, oem->sBlBlack};
  int i = 0;
  for (SliderControl* s : BalanceSliders(c)) {
    // The range goes in before the position, because the position is judged against it.
    s->SetRange(1, 5);
    s->SetPos(static_cast<SHORT>(values[i++]));  // a value outside 1..5 leaves the slider
  }
  // The mode list is hidden but still filled and selected above, since SaveColourBalance reads the
  // mode from it.
  ShowWindow(GetDlgItem(hDlg, IDC_BALANCE_MODE), SW_HIDE);
  ShowWindow(GetDlgItem(hDlg, IDC_BALANCE_MODE_LABEL), SW_HIDE);
  for (int id : kBalanceShown) EnableWindow(GetDlgItem(hDlg, id), TRUE);
}

void SaveColourBalance(ColourBalanceController* c, UiContext* ctx) {
  OEMDEV* oem = ctx->privateSettings;
  // A stored mode the hidden list has no entry for stays as it is.
  const LRESULT mode = SendMessageW(c->modeList.control, CB_GETCURSEL, 0, 0);
  if (mode >= 0) oem->sBlance = static_cast<WORD>(mode);
  // Pointers in slider order: positions 2, 3, 3 and 5 go to cyan 2, magenta 3, yellow 3 and black
  // 5.
  WORD* fields[] = {&oem->sBlCyan, &oem->sBlMagenta, &oem->sBlYellow, &oem->sBlBlack};
  int i = 0;
  for (SliderControl* s : BalanceSliders(c)) *fields[i++] = static_cast<WORD>(SendMessageW(s->control, TBM_GETPOS, 0, 0));
}

// ---- colour sample ---------------------------------------------------------------------------

const TextEntry kSampleTexts[] = {{1, 1115},    {2, 1116},    {9, 1041},    {10, 6524},   {1532, 6703}, {1560, 6704},
                                  {1533, 6705}, {1536, 6706}, {1539, 6707}, {1542, 6708}, {1545, 6709}, {1548, 6710},
                                  {1561, 6711}, {1551, 6712}, {1554, 6713}, {1557, 6714}, {1571, 6765}};

// The patch colours, worked out at compile time. Red stays at 255, green grows by 8 with each
// column and blue by 8 with each row of an 11-wide grid.
struct PatchTable {
  std::array<COLORREF, kPatchCount> colour{};
  constexpr PatchTable() {
    // Patch 60 is column 5 of row 5 (60 % 11 and 60 / 11), so its colour is RGB(255, 40, 40).
    // Patch 10 ends the first row with RGB(255, 80, 0).
    for (int k = 0; k < kPatchCount; ++k) colour[k] = RGB(255, 8 * (k % 11), 8 * (k / 11));
  }
};
constexpr PatchTable kPatches;

// The order red, green, blue follows the byte order of a COLORREF, which SaveColourSample relies
// on when it shifts by 8 for each box.
std::array<IntegerEdit*, 3> ColourBoxes(ColourSampleController* c) { return {&c->red, &c->green, &c->blue}; }

void SetBoxText(HWND box, unsigned value) {
  WCHAR text[16];
  StringCchPrintfW(text, ARRAYSIZE(text), u"%u", value);
  SetWindowTextW(box, text);
}

// A box's whole number by the kit's parse; false when it holds none (an empty box included).
bool BoxNumber(const IntegerEdit& box, int* value) {
  WCHAR text[261] = {};
  GetWindowTextW(box.control, text, ARRAYSIZE(text));
  return text[0] && box.GetValue(value, text) == 1;
}

// The colour the three boxes show: each read as an unsigned number and cut to its low 8 bits.
COLORREF BoxColour(ColourSampleController* c) {
  BYTE v[3];
  int i = 0;
  for (IntegerEdit* box : ColourBoxes(c)) {
    WCHAR text[261] = {};
    GetWindowTextW(box->control, text, ARRAYSIZE(text));
    // An empty box reads as 0. A typed 300 shows as 44 (300 - 256) until the focus leaves the box
    // and OnBoxLeft turns it into 255.
    v[i++] = static_cast<BYTE>(wcstoul(text, nullptr, 10));
  }
  return RGB(v[0], v[1], v[2]);
}

// The swatch stores no colour of its own: DrawSampleItem paints it from the boxes. So the boxes
// are written first and the swatch is invalidated afterwards.
void ShowColour(ColourSampleController* c, COLORREF colour) {
  SetBoxText(c->red.control, GetRValue(colour));
  SetBoxText(c->green.control, GetGValue(colour));
  SetBoxText(c->blue.control, GetBValue(colour));
  InvalidateRect(GetDlgItem(c->dialog, IDC_SWATCH), nullptr, TRUE);
}

void InitColourSample(HWND hDlg, UiContext* ctx) {
  ColourSampleController* c = GetColourSampleController();
  if (!c || !ctx || !ctx->privateSettings) return;
  const OEMDEV* oem = ctx->privateSettings;
  c->dialog = hDlg;
  c->picking = 0;
  // If the cursor cannot be loaded, picking still works. The code that changes the pointer tests
  // c->picker first.
  c->picker = LoadCursorW(ctx->bitmapLibrary, MAKEINTRESOURCEW(2004));
  const int spins[] = {IDC_RED_SPIN, IDC_GREEN_SPIN, IDC_BLUE_SPIN};
  const int boxes[] = {IDC_RED, IDC_GREEN, IDC_BLUE};
  IntegerSpin* spinObjects[] = {&c->redSpin, &c->greenSpin, &c->blueSpin};
  const DWORD colour = oem->ColourMatchScreenColour;
  // Red is the low byte: 0x000080FF gives red 255, green 128 and blue 0.
  const unsigned values[] = {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF};
  int i = 0;
  for (IntegerEdit* box : ColourBoxes(c)) {
    spinObjects[i]->Attach(hDlg, spins[i]);
    box->Attach(hDlg, boxes[i]);
    // The small margin keeps 0 and 255 themselves inside the range, however the limits are
    // compared.
    box->SetRange(-0.001f, 255.001f);
    box->decimals = 0;
    box->maxLength = 3;
    spinObjects[i]->Bind(box);
    SendMessageW(box->control, EM_LIMITTEXT, 3, 0);
    SetBoxText(box->control, values[i]);
    // The low word is the upper limit, 0, and the high word the lower limit, 255, so the range
    // runs backwards. The up arrow therefore reports a negative iDelta, which OnColourSpin counts
    // as plus one.
    SendMessageW(spinObjects[i]->control, UDM_SETRANGE, 0, 0x00FF0000);
    SendMessageW(spinObjects[i]->control, UDM_SETPOS, 0, static_cast<LPARAM>(values[i]));
    ++i;
  }
  c->patch.Attach(hDlg, IDC_PATCH);
  c->patch.maxLength = 3;
  SendMessageW(c->patch.control, EM_LIMITTEXT, 3, 0);
  SetBoxText(c->patch.control, static_cast<unsigned>(oem->ColourMatchPatch));
}

// Builds the colour from the low byte up: boxes with 255, 40 and 0 give 0x000028FF. A box without
// a number counts as 0, and a number outside 0 to 255 is cut to the nearer end.
void SaveColourSample(ColourSampleController* c, UiContext* ctx) {
  OEMDEV* oem = ctx->privateSettings;
  DWORD colour = 0;
  int shift = 0;
  for (IntegerEdit* box : ColourBoxes(c)) {
    int v = 0;
    if (!BoxNumber(*box, &v)) v = 0;
    v = v < 0 ? 0 : v > 255 ? 255 : v;
    colour |= static_cast<DWORD>(v) << shift;
    shift += 8;
  }
  oem->ColourMatchScreenColour = colour;
  int patch = kDefaultPatch;
  // patch is set again here because BoxNumber may have written an unusable number into it. What is
  // stored is thus always an index of the patch table.
  if (!BoxNumber(c->patch, &patch) || patch < 0 || patch >= kPatchCount) patch = kDefaultPatch;
  oem->ColourMatchPatch = patch;
  // The colour is saved together with the number, so the two have to be changed together.
  oem->ColourMatchPatchColour = PatchColour(patch);
}

// Leaving one box checks all three. An empty box becomes 0 and anything above 255 becomes 255, and
// each new text sends EN_CHANGE, which repaints the swatch.
void OnBoxLeft(ColourSampleController* c) {
  for (IntegerEdit* box : ColourBoxes(c)) {
    WCHAR text[261] = {};
    GetWindowTextW(box->control, text, ARRAYSIZE(text));
    if (!text[0]) SetWindowTextW(box->control, u"0");
    else if (wcstoul(text, nullptr, 10) > 255) SetWindowTextW(box->control, u"255");
  }
}

// Finds the box by the id of its spin control and ignores other spins. A box without a number
// starts from 0.
void OnColourSpin(ColourSampleController* c, const NMUPDOWN* nm) {
  IntegerEdit* box = nm->hdr.idFrom == IDC_RED_SPIN     ? &c->red
                     : nm->hdr.idFrom == IDC_GREEN_SPIN ? &c->green
                     : nm->hdr.idFrom == IDC_BLUE_SPIN  ? &c->blue
                                                        : nullptr;
  if (!box || !nm->iDelta) return;
  int v = 0;
  if (!BoxNumber(*box, &v)) v = 0;
  // Only the sign of iDelta counts, so a faster, accelerated spin still moves the colour by one
  // per notification.
  v += nm->iDelta < 0 ? 1 : -1;
  // A step beyond either end is dropped, not wrapped: 255 stays 255.
  if (v < 0 || v > 255) return;
  SetBoxText(box->control, static_cast<unsigned>(v));
  const int end = GetWindowTextLengthW(box->control);
  // Puts the caret behind the last digit, as replacing the text moves it to the front.
  SendMessageW(box->control, EM_SETSEL, static_cast<WPARAM>(end), end);
}

void DrawSampleItem(UiContext* ctx, ColourSampleController* c, const DRAWITEMSTRUCT* di) {
  if (di->CtlID == IDC_SWATCH) {
    const COLORREF colour = BoxColour(c);
    HBRUSH brush = CreateSolidBrush(colour);
    // The pen has the brush's colour, so Rectangle leaves no visible border around the swatch.
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ oldBrush = SelectObject(di->hDC, brush), oldPen = SelectObject(di->hDC, pen);
    Rectangle(di->hDC, di->rcItem.left, di->rcItem.top, di->rcItem.right, di->rcItem.bottom);
    // The old objects go back first, because a brush or pen must not be deleted while it is
    // selected into a device context.
    SelectObject(di->hDC, oldBrush);
    SelectObject(di->hDC, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
  } else if (di->CtlID == IDC_PICKER) {
    HBITMAP bitmap = LoadBitmapW(ctx->bitmapLibrary, MAKEINTRESOURCEW(1095));
    if (!bitmap) return;
    BITMAP bm{};
    GetObjectW(bitmap, sizeof bm, &bm);
    // The picture is drawn at its own size from the item's top left corner and is not stretched to
    // the item.
    const RECT at{di->rcItem.left, di->rcItem.top, di->rcItem.left + bm.bmWidth, di->rcItem.top + bm.bmHeight};
    DrawBitmapTransparent(di->hDC, bitmap, &at);
    DeleteObject(bitmap);
  }
}

// The screen picker: a press on the picker starts it, moves with the button held take the colour
// under the pointer anywhere on the screen, the release ends it.
INT_PTR OnPickerMouse(ColourSampleController* c, HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The casts keep the sign. While the mouse is captured, a point left of or above the dialog has
  // negative coordinates: a low word of 0xFFF6 means -10, not 65526.
  POINT at{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
  ClientToScreen(hDlg, &at);
  switch (msg) {
    case WM_LBUTTONDOWN: {
      RECT picker;
      // The press arrives at the dialog itself, so the picker's rectangle decides whether it
      // counts. A press elsewhere starts nothing.
      if (!GetWindowRect(GetDlgItem(hDlg, IDC_PICKER), &picker) || !PtInRect(&picker, at)) return 0;
      // The old cursor is noted only when picking begins. A repeated press would otherwise store
      // the picker as the cursor to return to.
      if (!c->picking && c->picker) c->previous = SetCursor(c->picker);
      c->picking = 1;
      // With the capture, moves and the release reach this dialog even when the pointer is over
      // other windows.
      SetCapture(hDlg);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (c->picking && (wParam & MK_LBUTTON)) {
        HDC screen = GetDC(nullptr);
        // The screen's device context takes screen coordinates, hence the conversion at the top. A
        // point that cannot be read counts as white.
        COLORREF colour = screen ? GetPixel(screen, at.x, at.y) : CLR_INVALID;
        if (screen) ReleaseDC(nullptr, screen);
        if (colour == CLR_INVALID) colour = RGB(255, 255, 255);
        ShowColour(c, colour);
      }
      return 0;
    case WM_LBUTTONUP:
      if (c->picking && c->picker) SetCursor(c->previous);
      // Clearing the flag also stops WM_SETCURSOR from putting the picker cursor back.
      c->picking = 0;
      ReleaseCapture();
      return 0;
    default: return 0;
  }
}

void OnSampleCommand(ColourSampleController* c, UiContext* ctx, HWND hDlg, int id, int code) {
  switch (id) {
    case IDC_RED:
    case IDC_GREEN:
    case IDC_BLUE:
      // Typing only repaints the swatch. The limits are applied when the focus leaves, so a number
      // is not altered while it is still being typed.
      if (code == EN_CHANGE) InvalidateRect(GetDlgItem(hDlg, IDC_SWATCH), nullptr, TRUE);
      else if (code == EN_KILLFOCUS) OnBoxLeft(c);
      break;
    case IDC_DEFAULTS_BUTTON:
      // Defaults only fill the controls, and the settings change with OK. Patch 60 is the middle
      // of the 11 by 11 page.
      ShowColour(c, RGB(255, 0, 0));
      SetBoxText(c->patch.control, kDefaultPatch);
      break;
    case IDC_HELP_BUTTON: ShowContextHelp(hDlg, 9107, ctx->driverName); break;
    case IDCANCEL: Close(hDlg, 0); break;
    case IDOK:
      SaveColourSample(c, ctx);
      Close(hDlg, IDOK);
      break;
    case IDC_PRINT_SAMPLE:
      if (!PrintColourSamplePage(ctx)) {
        const MessageRequest failed{hDlg, IDS_SAMPLE_FAILED};
        ShowErrorBox(&failed);
      }
      break;
    default: break;
  }
}

// ---- the sample page -------------------------------------------------------------------------

// The settings the sample page prints with: one plain colour page, one copy, as the paper and
// quality of the working settings ask.
void PlainSampleSettings(XPSDEVMODE* s) {
  // Overwrites its argument in place, so it must be given the copy made by PrintColourSamplePage
  // and not the working settings.
  DEVMODEW& dm = s->dm;
  dm.dmColor = DMCOLOR_COLOR;
  dm.dmCopies = 1;
  dm.dmCollate = 0;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmDuplex = DMDUP_SIMPLEX;
  dm.dmScale = 100;
  OEMDEV& o = s->oem;
  o.ReversePrint = 0;
  o.MultipleUp = 1;
  o.PosterPrint = 0;
  o.BookletPrint = 0;
  o.ColourMatchOn = 0;
  o.ColourLockFlag = 0;
  o.ExtraText1On = 0;
  o.ExtraText3On = 0;
  o.Trace.QROpen = 0;
  o.Watermark.PageWMIndex = 0;
  o.Watermark.PageWMFlag = 0;
}

// Draws 11 by 11 patches with their numbers inside a margin of 10 percent. Columns run along the
// short side, which fits the portrait orientation set by PlainSampleSettings.
void DrawSamplePage(HDC dc, int printQuality) {
  const int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
  const double shortSide = w < h ? w : h, longSide = w < h ? h : w;
  // A patch is 5 percent of the short side. With 4800 dots f is 240 and the column pitch 360, so
  // the columns start at 480 and the last ends at 480 + 3600 + 240 = 4320, leaving 480 free. The
  // row pitch spreads the rows over the long side in the same way.
  const double f = shortSide * 0.8 * 0.0625;
  const double columnPitch = 1.5 * f, rowPitch = (longSide * 0.8 - f) / 10;
  const double x0 = shortSide * 0.1, y0 = longSide * 0.1;
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  SetBkMode(dc, TRANSPARENT);
  SetMapMode(dc, MM_TEXT);
  SetROP2(dc, R2_COPYPEN);
  HPEN black = CreatePen(PS_SOLID, 4, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, black);
  // 15 points on the short side of an A4 sheet at the print resolution. A print quality that is
  // no resolution counts as 600 dots per inch.
  const double dpi = printQuality > 0 ? printQuality : 600;
  // At 600 dots per inch an A4 short side is about 4961 dots, so a printable 4800 gives 4800 /
  // 4961 * 150, cut to 145.
  const int size = static_cast<int>(shortSide / (dpi / 2.54 * 21.0) * 150);
  HFONT font = CreateWatermarkFont(dc, u"宋体", size, 0, 0);
  // Without the font the numbers are still printed, in the font the device context already has.
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  const RECT clip{0, 0, w, h};
  for (int r = 0; r < 11; ++r)
    for (int col = 0; col < 11; ++col) {
      // Each position is worked out from the start and only then cut to whole dots, so rounding
      // does not add up across the page.
      const int y = static_cast<int>(r * rowPitch + y0), x = static_cast<int>(col * columnPitch + x0);
      const int s = static_cast<int>(f);
      // The same numbering as in PatchTable, with green growing along the row and blue down the
      // column. Row 5, column 5 is patch 60.
      const int k = r * 11 + col;
      HPEN pen = CreatePen(PS_SOLID, 1, PatchColour(k));
      HBRUSH brush = CreateSolidBrush(PatchColour(k));
      SelectObject(dc, pen);
      HGDIOBJ oldBrush = SelectObject(dc, brush);
      Rectangle(dc, x, y, x + s, y + s);
      // Selecting the black pen and the old brush frees this patch's own pair, which can then be
      // deleted before the next patch.
      SelectObject(dc, black);
      SelectObject(dc, oldBrush);
      DeleteObject(pen);
      DeleteObject(brush);
      WCHAR number[8];
      StringCchPrintfW(number, ARRAYSIZE(number), u"%d", k);
      ExtTextOutW(dc, x, y + s, ETO_CLIPPED, &clip, number, static_cast<UINT>(lstrlenW(number)), nullptr);
    }
  SelectObject(dc, oldPen);
  if (oldFont) SelectObject(dc, oldFont);
  DeleteObject(black);
  if (font) DeleteObject(font);
}

}  // namespace

// A number outside the table gives 0, which is black, instead of reading past the array.
COLORREF PatchColour(int patch) { return patch >= 0 && patch < kPatchCount ? kPatches.colour[patch] : 0; }

// Prints one page from a heap copy, so the plain sample settings never reach the user's own. True
// means that the page and the document both ended without an error.
bool PrintColourSamplePage(UiContext* ctx) {
  if (!ctx || !ctx->publicSettings || !ctx->privateSettings) return false;
  auto* copy = static_cast<XPSDEVMODE*>(std::malloc(sizeof(XPSDEVMODE)));
  if (!copy) return false;
  std::memcpy(copy, &ctx->settings, sizeof(XPSDEVMODE));
  PlainSampleSettings(copy);
  PRINTER_INFO_2W* info = Registry_GetHL(ctx->printer);
  // The name in the copied settings stands in when the printer gives no information or no name.
  LPCWSTR device = info && info->pPrinterName ? info->pPrinterName : copy->dm.dmDeviceName;
  HDC dc = CreateDCW(u"WINSPOOL", device, nullptr, &copy->dm);
  bool printed = false;
  if (dc) {
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = u" ";
    doc.lpszOutput = info ? info->pPortName : nullptr;
    doc.lpszDatatype = u"RAW";
    const bool started = StartDocW(dc, &doc) > 0;
    const bool paged = started && StartPage(dc) > 0;
    if (paged) DrawSamplePage(dc, ctx->publicSettings->dmPrintQuality);
    printed = paged && EndPage(dc) > 0;
    // EndDoc stands first in the condition so that a started document is closed even if its page
    // failed. With the operands swapped, a failed page would skip it.
    if (started) printed = EndDoc(dc) > 0 && printed;
    DeleteDC(dc);
  }
  // The printer information is released here on success and failure alike, and free accepts null.
  std::free(info);
  std::free(copy);
  return printed;
}

// Each dialog has its own slot, so the balance and the sample never share a controller on one
// thread.
ColourBalanceController* GetColourBalanceController() {
  return GetThreadController<ColourBalanceController>(PAGE_SLOT_COLOUR_BALANCE);
}
ColourSampleController* GetColourSampleController() {
  return GetThreadController<ColourSampleController>(PAGE_SLOT_COLOUR_SAMPLE);
}

INT_PTR CALLBACK ColourBalanceProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    const auto* params = reinterpret_cast<const ColourDialogParams*>(lParam);
    // The texts are set before DWLP_USER is filled, so the context is taken from lParam here and
    // not through DialogContext.
    SetDialogTexts(hDlg, ContextLanguageLibrary(params ? params->ctx : nullptr), 6025, kBalanceTexts, ARRAYSIZE(kBalanceTexts));
    SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
    InitColourBalance(hDlg, DialogContext(hDlg));
    return TRUE;
  }
  if (msg != WM_COMMAND) return 0;
  UiContext* ctx = DialogContext(hDlg);
  ColourBalanceController* c = ctx ? GetColourBalanceController() : nullptr;
  // A dialog that was never attached can still be left with Cancel.
  if (!c || c->dialog != hDlg) {
    if (LOWORD(wParam) == IDCANCEL) EndDialog(hDlg, 0);
    return 0;
  }
  switch (LOWORD(wParam)) {
    case IDOK:
      SaveColourBalance(c, ctx);
      Close(hDlg, IDOK);
      break;
    case IDCANCEL: Close(hDlg, 0); break;
    case IDC_HELP_BUTTON: ShowContextHelp(hDlg, 9101, ctx->driverName); break;
    case IDC_DEFAULTS_BUTTON:
      // 3 is the middle of the range 1 to 5. The settings themselves change only with OK.
      for (SliderControl* s : BalanceSliders(c)) s->SetPos(3);
      break;
    default: break;
  }
  return 0;
}

INT_PTR CALLBACK ColourSampleProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    const auto* params = reinterpret_cast<const ColourDialogParams*>(lParam);
    SetDialogTexts(hDlg, ContextLanguageLibrary(params ? params->ctx : nullptr), 6702, kSampleTexts, ARRAYSIZE(kSampleTexts));
    SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
    InitColourSample(hDlg, DialogContext(hDlg));
    return TRUE;
  }
  UiContext* ctx = DialogContext(hDlg);
  ColourSampleController* c = ctx ? GetColourSampleController() : nullptr;
  if (!c || c->dialog != hDlg || !ctx->privateSettings) {
    if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) EndDialog(hDlg, 0);
    return 0;
  }
  switch (msg) {
    case WM_COMMAND: OnSampleCommand(c, ctx, hDlg, LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_DRAWITEM: DrawSampleItem(ctx, c, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); return 0;
    case WM_NOTIFY: {
      const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
      // The notification code is unsigned while UDN_DELTAPOS is a negative constant, so the cast
      // makes the two comparable.
      if (nm && nm->code == static_cast<UINT>(UDN_DELTAPOS)) OnColourSpin(c, reinterpret_cast<const NMUPDOWN*>(lParam));
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: return OnPickerMouse(c, hDlg, msg, wParam, lParam);
    case WM_SETCURSOR:
      if (c->picking && c->picker) {
        SetCursor(c->picker);
        // A dialog procedure passes this message's result through DWLP_MSGRESULT, and returning 1
        // marks it as handled. Otherwise the default handling would put the usual cursor back
        // during picking.
        SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, TRUE);
        return 1;
      }
      return 0;
    default: return 0;
  }
}
