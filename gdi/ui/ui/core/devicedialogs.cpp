// The three device dialogs of the device settings page: printer adjustments (the AD block: two
// margin adjustments, two option lists and three one-shot actions), paper settings (the 9C
// block: paper size and media type of two sources) and the device level. Each shows the values
// the page read from the printer, sends the confirmed ones at once and reads its block back.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <strsafe.h>

#include <cmath>
#include <memory>

#include "acl.h"
#include "devicedialogs.h"
#include "docevents.h"
#include "kit.h"
#include "langres.h"
#include "pagehelpers.h"

struct DeviceDialogState {
  HWND dialog = nullptr;
  UiContext* ctx = nullptr;
  // The two margin adjustments (1491, 1493), their up-downs (1495, 1494) and the last value each
  // box showed that was a number.
  NumberEdit margins[2];
  FloatSpin spins[2];
  double lastGood[2] = {};
  // What each box showed when the dialog opened, and whether the user has changed it since: a
  // box the user left alone sends back its four words as the printer stored them.
  WCHAR shown[2][16] = {};
  bool changed[2] = {};
};

DeviceDialogState* DeviceDialogState_Get() {
  // One per thread, kept for the thread's next run of the dialog.
  thread_local std::unique_ptr<DeviceDialogState> state;
  if (!state) state.reset(new (std::nothrow) DeviceDialogState);
  return state.get();
}

namespace {

struct ControlText {
  int control;
  UINT stringId;
};

void SetTexts(HWND hDlg, HMODULE lib, UINT title, const ControlText* texts, size_t count) {
  WCHAR text[260];
  if (LoadLanguageString(lib, title, text, ARRAYSIZE(text)) > 0) SetWindowTextW(hDlg, text);
  for (size_t i = 0; i < count; ++i) SetControlText(hDlg, texts[i].control, lib, texts[i].stringId);
}

UiContext* DialogContext(HWND hDlg) { return reinterpret_cast<UiContext*>(GetWindowLongPtrW(hDlg, DWLP_USER)); }

// Takes the context from the dialog's parameter record; null when there is none.
UiContext* AdoptContext(HWND hDlg, LPARAM lParam) {
  const auto* param = reinterpret_cast<const DeviceDialogParam*>(lParam);
  UiContext* ctx = param ? param->ctx : nullptr;
  SetWindowLongPtrW(hDlg, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx));
  return ctx;
}

void BusyMessage(HWND hDlg, const UiContext* ctx) {
  ShowMessageBoxIds(hDlg, ctx->resourceLibrary, IDS_BUSY_CAPTION, IDS_BUSY_TEXT, MB_OK | MB_ICONINFORMATION);
}
void DoneMessage(HWND hDlg, const UiContext* ctx) {
  ShowMessageBoxIds(hDlg, ctx->resourceLibrary, IDS_DONE_CAPTION, IDS_DONE_TEXT, MB_OK | MB_ICONINFORMATION);
}
// A block the page could not read is not sent: its image would carry values that are not the
// printer's.
void NotReadMessage(HWND hDlg, const UiContext* ctx) {
  ShowMessageBoxIds(hDlg, ctx->resourceLibrary, IDS_READ_FAILED_CAPTION, IDS_READ_FAILED_TEXT,
                   MB_OK | MB_ICONWARNING);
}

// ---- Printer adjustments -----------------------------------------------------------------------

constexpr int IDC_CLEANING = 1013;
constexpr int IDC_PAPER_CHECK = 1014;
constexpr int IDC_TRANSFER = 1016;
constexpr int IDC_CALIBRATION = 1022;
constexpr int IDC_TOP_MARGIN = 1491;
constexpr int IDC_LEFT_MARGIN = 1493;
constexpr int IDC_TOP_SPIN = 1495;
constexpr int IDC_LEFT_SPIN = 1494;
constexpr int IDC_RUN_CLEANING = 1387;
constexpr int IDC_SEND_CALIBRATION = 1112;
constexpr int IDC_FACTORY_RESET = 1418;
constexpr int IDC_HELP_BUTTON = 9;

constexpr double kMarginLimit = 5.0;
constexpr double kSpinLimit = 5.0001;

const ListEntry kCleaning[] = {{6402, 1}, {6404, 3}};
const ListEntry kPaperCheck[] = {{6405, 1}, {6406, 2}};
const ListEntry kTransfer[] = {{6530, 1}, {6531, 2}, {6532, 3}};
const ListEntry kCalibration[] = {{6407, 0}, {6408, 1}, {6409, 3}};

const ControlText kAdjustTexts[] = {
    {IDOK, 1115},  {IDCANCEL, 1116}, {9, 1041},    {1511, 6505}, {1492, 6529}, {1523, 6507},
    {1417, 6508},  {1388, 6509},     {1512, 6510}, {1147, 6511}, {1155, 6512}, {1513, 6513},
    {1522, 6514},  {1387, 6515},     {1514, 6516}, {1497, 6517}, {1112, 6518}, {1418, 6519},
};

// The longest text a margin box takes ("-5.0" and room for typing over it).
constexpr int kMarginTextLength = 8;

int MarginIndex(int control) { return control == IDC_TOP_MARGIN ? 0 : 1; }

double Clamp(double v, double limit) { return v < -limit ? -limit : v > limit ? limit : v; }

// Binds the margin boxes and their up-downs: one decimal, stepped by a tenth within the limits.
void AttachMargins(HWND hDlg, DeviceDialogState* state) {
  const int edits[2] = {IDC_TOP_MARGIN, IDC_LEFT_MARGIN}, spins[2] = {IDC_TOP_SPIN, IDC_LEFT_SPIN};
  for (int i = 0; i < 2; ++i) {
    NumberEdit& edit = state->margins[i];
    edit.Attach(hDlg, edits[i]);
    edit.decimals = 1;
    edit.maxLength = kMarginTextLength;
    edit.lastGood[0] = 0;
    edit.SetRange(static_cast<float>(-kSpinLimit), static_cast<float>(kSpinLimit));
    state->spins[i].Attach(hDlg, spins[i]);
    state->spins[i].Bind(&edit);
  }
}

// The box's value within its limits; a box that holds no number (empty, or a lone sign) keeps
// its last good value.
double MarginValue(DeviceDialogState* state, int index) {
  NumberEdit& edit = state->margins[index];
  if (!state->changed[index]) return state->lastGood[index];
  WCHAR text[64] = {};
  GetWindowTextW(edit.control, text, ARRAYSIZE(text));
  bool digits = false;
  for (const WCHAR* p = text; *p; ++p) digits = digits || (*p >= u'0' && *p <= u'9');
  float v;
  if (!digits || edit.GetValue(&v) <= 0) return state->lastGood[index];
  return Clamp(v, kMarginLimit);
}

// Tenths, rounded away from zero.
WORD MarginWord(double v) {
  const double tenths = v * 10 + (v > 0 ? 0.1 : -0.1);
  return static_cast<WORD>(static_cast<SHORT>(tenths));
}

void StoreMarginWords(UiContext* ctx, int index, double v) {
  for (int i = 0; i < 4; ++i) ctx->device.acWords[index * 4 + i] = MarginWord(v);
}

// Whether the box holds something other than what it showed at the opening.
bool MarginTextChanged(DeviceDialogState* state, int index) {
  WCHAR text[64] = {};
  GetWindowTextW(state->margins[index].control, text, ARRAYSIZE(text));
  return wcscmp(text, state->shown[index]) != 0;
}

void MarginLostFocus(DeviceDialogState* state, int index) {
  state->changed[index] = state->changed[index] || MarginTextChanged(state, index);
  if (!state->changed[index]) return;
  const double v = MarginValue(state, index);
  state->lastGood[index] = v;
  state->margins[index].SetValue(static_cast<float>(v));
}

// An arrow of a margin's up-down: one tenth up or down within the box's limits.
void MarginStep(DeviceDialogState* state, int index, int delta) {
  if (!state->spins[index].Step(delta > 0)) {
    // A stored value beyond the limits steps to the nearer limit, in the direction of the limits.
    float v;
    NumberEdit& edit = state->margins[index];
    if (edit.GetValue(&v) <= 0 || (delta > 0 ? v >= -kMarginLimit : v <= kMarginLimit)) return;
    edit.SetValue(static_cast<float>(Clamp(v, kMarginLimit)));
  }
  state->changed[index] = true;
  const double v = MarginValue(state, index);
  state->lastGood[index] = v;
  StoreMarginWords(state->ctx, index, v);
}

// Word i of the block's eight margin words (bytes 1-16, little-endian).
WORD StoredWord(const BYTE* block, int i) { return static_cast<WORD>(block[1 + 2 * i] | (block[2 + 2 * i] << 8)); }

// The first word of a box's four, as the printer stored it: the limits apply to what the user
// enters, not to a value the printer holds.
double StoredMargin(const BYTE* block, int index) { return static_cast<SHORT>(StoredWord(block, index * 4)) / 10.0; }

void AdjustDialog_Init(HWND hDlg, DeviceDialogState* state, UiContext* ctx) {
  SetTexts(hDlg, ctx->resourceLibrary, 6037, kAdjustTexts, ARRAYSIZE(kAdjustTexts));
  state->dialog = hDlg;
  state->ctx = ctx;
  IsPrinterIdle(ctx->printer);
  HMODULE lib = ctx->resourceLibrary;
  const BYTE* ad = ctx->device.deviceBlockAD;
  ComboFillFromIdTable(hDlg, IDC_CLEANING, ARRAYSIZE(kCleaning), kCleaning, -1, lib);
  ComboFillFromIdTable(hDlg, IDC_PAPER_CHECK, ARRAYSIZE(kPaperCheck), kPaperCheck, -1, lib);
  ComboFillFromIdTable(hDlg, IDC_TRANSFER, ARRAYSIZE(kTransfer), kTransfer, -1, lib);
  ComboFillFromIdTable(hDlg, IDC_CALIBRATION, ARRAYSIZE(kCalibration), kCalibration, -1, lib);
  SendDlgItemMessageW(hDlg, IDC_CLEANING, CB_SETCURSEL, 0, 0);
  ComboSelectByData(hDlg, IDC_PAPER_CHECK, ad[17] ? ad[17] : 1);
  ComboSelectByData(hDlg, IDC_TRANSFER, ad[27] ? ad[27] : 2);
  SendDlgItemMessageW(hDlg, IDC_CALIBRATION, CB_SETCURSEL, 0, 0);
  // The arrows step the boxes through UDN_DELTAPOS; their own positions only need room to move.
  for (int spin : {IDC_TOP_SPIN, IDC_LEFT_SPIN}) SendDlgItemMessageW(hDlg, spin, UDM_SETRANGE32, -1000, 1000);
  AttachMargins(hDlg, state);
  for (int i = 0; i < 2; ++i) {
    state->lastGood[i] = StoredMargin(ad, i);
    state->margins[i].SetValue(static_cast<float>(state->lastGood[i]));
    GetWindowTextW(state->margins[i].control, state->shown[i], ARRAYSIZE(state->shown[i]));
    state->changed[i] = false;
  }
  for (int id : {1417, 1388})
    if (HWND h = GetDlgItem(hDlg, id)) ShowWindow(h, SW_HIDE);
}

void AdjustDialog_Ok(HWND hDlg, DeviceDialogState* state, UiContext* ctx) {
  ctx->device.acByte27 = static_cast<BYTE>(ComboGetSelData(hDlg, IDC_TRANSFER));
  ctx->device.acByte17 = static_cast<BYTE>(ComboGetSelData(hDlg, IDC_PAPER_CHECK));
  for (int i = 0; i < 2; ++i) {
    state->changed[i] = state->changed[i] || MarginTextChanged(state, i);
    if (state->changed[i]) {
      StoreMarginWords(ctx, i, MarginValue(state, i));
    } else {
      for (int w = 0; w < 4; ++w) ctx->device.acWords[i * 4 + w] = StoredWord(ctx->device.deviceBlockAD, i * 4 + w);
    }
  }
  // The image carries bytes the dialog does not set: byte 18 is the page's option, the others
  // go back as the printer sent them.
  ctx->device.acByte19 = ctx->device.deviceBlockAD[19];
  if (ctx->device.blockADRead < sizeof ctx->device.deviceBlockAD) {
    NotReadMessage(hDlg, ctx);
  } else if (IsPrinterIdle(ctx->printer) != 0) {
    AclSetBlockAC_FF(ctx);
    Sleep(200);
    AclGetBlockAD(ctx->printer, ctx);
  } else {
    BusyMessage(hDlg, ctx);
  }
  EndDialog(hDlg, IDOK);
}

// ---- Paper settings ----------------------------------------------------------------------------

const ListEntry kPaperSizes[] = {
    {116, 1},  {108, 2},  {110, 3},  {109, 4},  {6884, 5}, {320, 6},  {118, 7},  {319, 8},  {111, 9},
    {411, 10}, {119, 11}, {315, 12}, {316, 13}, {317, 14}, {318, 15}, {340, 16}, {323, 27}, {294, 255},
};
const ListEntry kManualPaperSizes[] = {
    {116, 1},   {108, 2},   {110, 3},   {109, 4},   {6884, 5},  {320, 6},   {118, 7},   {319, 8},
    {111, 9},   {411, 10},  {119, 11},  {315, 12},  {316, 13},  {317, 14},  {318, 15},  {340, 16},
    {122, 17},  {123, 18},  {120, 19},  {121, 20},  {321, 21},  {254, 22},  {256, 23},  {257, 24},
    {258, 25},  {322, 26},  {323, 27},  {255, 29},  {314, 30},  {294, 255},
};
const ListEntry kTrayMedia[] = {{127, 1}, {6888, 9}, {253, 2}};
const ListEntry kManualMedia[] = {{127, 1}, {6888, 9}, {253, 2},  {388, 3},  {6889, 11}, {6891, 12},
                                   {139, 4}, {324, 5},  {334, 6},  {6890, 25}, {325, 7}};

// The request sets both groups of the block, so both must have come from the printer.
constexpr BYTE kBothPaperGroups = DEVICE_READ_BLOCK_9C_FIRST | DEVICE_READ_BLOCK_9C_SECOND;

const ControlText kPaperTexts[] = {{IDOK, 1115}, {IDCANCEL, 1116}, {1400, 1001}, {1028, 1008}, {1522, 1001},
                                   {1523, 1008}, {1524, 6415},     {1525, 6416}, {9, 1041}};

const struct {
  int control;
  const ListEntry* entries;
  size_t count;
  int blockByte;
} kPaperLists[] = {
    {1009, kPaperSizes, ARRAYSIZE(kPaperSizes), 1},
    {1010, kTrayMedia, ARRAYSIZE(kTrayMedia), 2},
    {1011, kManualPaperSizes, ARRAYSIZE(kManualPaperSizes), 7},
    {1012, kManualMedia, ARRAYSIZE(kManualMedia), 8},
};

// ---- Device level ------------------------------------------------------------------------------

const ListEntry kLevels[] = {{6859, 13}, {6858, 12}, {6857, 11}, {6856, 10}, {6855, 9}, {6854, 8}, {6853, 7},
                              {6860, 6},  {6861, 5},  {6862, 4},  {6863, 3},  {6864, 2}, {6865, 1}};
const ControlText kLevelTexts[] = {{IDOK, 1115}, {IDCANCEL, 1116}, {6868, 6852}};
constexpr int IDC_LEVEL = 6869;
// GWLP_USERDATA of the level dialog: the user picked a level.
constexpr LONG_PTR kLevelPicked = 1;

}  // namespace

void ApplyDeviceDialog1078(DeviceDialogState* state, HWND hDlg) {
  UiContext* ctx = state ? state->ctx : DialogContext(hDlg);
  if (!ctx) return;
  ctx->device.acByte0 = static_cast<BYTE>(ComboGetSelData(hDlg, IDC_CLEANING));
  if (!AclSetBlockAC_01(ctx)) {
    BusyMessage(hDlg, ctx);
    return;
  }
  DoneMessage(hDlg, ctx);
  // The monitor hears of the printer as at the start of a document, through the same hand-off.
  WCHAR name[260] = {};
  if (GetPrinterNameOf(ctx->printer, name, ARRAYSIZE(name))) NotifyStatusMonitor(name);
}

INT_PTR CALLBACK DeviceAdjustDialogProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  UiContext* ctx = msg == WM_INITDIALOG ? AdoptContext(hDlg, lParam) : DialogContext(hDlg);
  if (!ctx) {
    if (msg == WM_INITDIALOG) EndDialog(hDlg, 0);
    return FALSE;
  }
  DeviceDialogState* state = DeviceDialogState_Get();
  if (!state) return FALSE;
  switch (msg) {
    case WM_INITDIALOG:
      AdjustDialog_Init(hDlg, state, ctx);
      return TRUE;
    case WM_NOTIFY: {
      const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
      if (!nm || nm->code != static_cast<UINT>(UDN_DELTAPOS)) return FALSE;
      const int edit = nm->idFrom == IDC_TOP_SPIN ? IDC_TOP_MARGIN : nm->idFrom == IDC_LEFT_SPIN ? IDC_LEFT_MARGIN : 0;
      if (!edit) return FALSE;
      MarginStep(state, MarginIndex(edit), reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
      SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, TRUE);  // the box holds the value, not the arrows
      return TRUE;
    }
    case WM_COMMAND: {
      const int control = LOWORD(wParam), code = HIWORD(wParam);
      switch (control) {
        case IDC_TOP_MARGIN:
        case IDC_LEFT_MARGIN:
          if (code == EN_CHANGE) state->margins[MarginIndex(control)].CheckInput();
          if (code == EN_KILLFOCUS) MarginLostFocus(state, MarginIndex(control));
          return TRUE;
        case IDOK:
          AdjustDialog_Ok(hDlg, state, ctx);
          return TRUE;
        case IDCANCEL:
          EndDialog(hDlg, 0);
          return TRUE;
        case IDC_HELP_BUTTON:
          ShowContextHelp(hDlg, 9103, ctx ? ctx->driverName : nullptr);
          return TRUE;
        case IDC_SEND_CALIBRATION:
          if (code != BN_CLICKED) return TRUE;
          if (IsPrinterIdle(ctx->printer) == 1 &&
              AclSetValue84(ctx->printer, static_cast<WORD>(ComboGetSelData(hDlg, IDC_CALIBRATION))))
            DoneMessage(hDlg, ctx);
          else
            BusyMessage(hDlg, ctx);
          return TRUE;
        case IDC_RUN_CLEANING:
          if (code != BN_CLICKED) return TRUE;
          if (IsPrinterIdle(ctx->printer) == 1)
            ApplyDeviceDialog1078(state, hDlg);
          else
            BusyMessage(hDlg, ctx);
          return TRUE;
        case IDC_FACTORY_RESET:
          if (code != BN_CLICKED) return TRUE;
          if (ShowMessageBoxIds(hDlg, ctx->resourceLibrary, IDS_OFFLINE_CAPTION, 6422, MB_OKCANCEL | MB_ICONQUESTION) ==
              IDOK) {
            if (IsPrinterIdle(ctx->printer) == 1)
              AclSetValueAA(ctx->printer);
            else
              BusyMessage(hDlg, ctx);
          }
          return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

INT_PTR CALLBACK DevicePaperDialogProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  UiContext* ctx = msg == WM_INITDIALOG ? AdoptContext(hDlg, lParam) : DialogContext(hDlg);
  if (!ctx) {
    if (msg == WM_INITDIALOG) EndDialog(hDlg, FALSE);
    return FALSE;
  }
  switch (msg) {
    case WM_INITDIALOG:
      SetTexts(hDlg, ctx->resourceLibrary, 6401, kPaperTexts, ARRAYSIZE(kPaperTexts));
      for (const auto& l : kPaperLists) {
        ComboFillFromIdTable(hDlg, l.control, static_cast<int>(l.count), l.entries, -1, ctx->resourceLibrary);
        const BYTE v = ctx->device.deviceBlock9C[l.blockByte];
        ComboSelectByData(hDlg, l.control, v ? v : 1);
      }
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          for (size_t i = 0; i < ARRAYSIZE(kPaperLists); ++i)
            ctx->device.set9B[i] = static_cast<BYTE>(ComboGetSelData(hDlg, kPaperLists[i].control));
          if ((ctx->device.readValues & kBothPaperGroups) != kBothPaperGroups) {
            NotReadMessage(hDlg, ctx);
          } else if (IsPrinterIdle(ctx->printer) == 1) {
            AclSetValue9B(ctx);
            Sleep(200);
            AclGetBlock9C(ctx->printer, ctx);
          } else {
            BusyMessage(hDlg, ctx);
          }
          EndDialog(hDlg, TRUE);
          return TRUE;
        case IDCANCEL:
          EndDialog(hDlg, FALSE);
          return TRUE;
        case IDC_HELP_BUTTON:
          ShowContextHelp(hDlg, 9011, ctx ? ctx->driverName : nullptr);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

INT_PTR CALLBACK DeviceLevelDialogProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  UiContext* ctx = msg == WM_INITDIALOG ? AdoptContext(hDlg, lParam) : DialogContext(hDlg);
  if (!ctx) {
    if (msg == WM_INITDIALOG) EndDialog(hDlg, FALSE);
    return FALSE;
  }
  switch (msg) {
    case WM_INITDIALOG: {
      SetTexts(hDlg, ctx->resourceLibrary, 6852, kLevelTexts, ARRAYSIZE(kLevelTexts));
      ComboFillFromIdTable(hDlg, IDC_LEVEL, ARRAYSIZE(kLevels), kLevels, -1, ctx->resourceLibrary);
      const LONG level = ctx->device.deviceLevel;
      SendDlgItemMessageW(hDlg, IDC_LEVEL, CB_SETCURSEL, level >= 1 && level <= 13 ? 13 - level : 6, 0);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_LEVEL:
          if (HIWORD(wParam) == CBN_SELCHANGE) SetWindowLongPtrW(hDlg, GWLP_USERDATA, kLevelPicked);
          return TRUE;
        case IDOK:
          // A level the printer never reported and the user did not pick is not the printer's.
          if ((ctx->device.readValues & DEVICE_READ_LEVEL) || GetWindowLongPtrW(hDlg, GWLP_USERDATA) == kLevelPicked) {
            AclSetValueFE11(ctx->printer, static_cast<LONG>(ComboGetSelData(hDlg, IDC_LEVEL)));
            AclGetValueFE12(ctx->printer, ctx);
          }
          EndDialog(hDlg, TRUE);
          return TRUE;
        case IDCANCEL:
          EndDialog(hDlg, FALSE);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}
