/*
 * Keeps the scan window's basic page in step with the working record and, in APP mode, with the
 * save settings. A handler reads its control, writes a changed value into the record and marks the
 * settings custom; most then call RefreshControls, which corrects values that cannot go together
 * and derives the controls again. That ends in FillScanSizeAndResolution, which rebuilds the size
 * and resolution lists. A resolution is stored as a list position, not as dpi, so its meaning
 * depends on the model, source, colour mode, size and ID-card state. The dpi table shared through
 * GetResolutionTableDpi must therefore be replaced together with the list.
 */
#include "basicsetting.h"

#include <crtwide.h>

#include <algorithm>
#include <iterator>

#include "advsetting.h"
#include "dshelpers.h"
#include "language.h"
#include "mainuidlg.h"
#include "modelini.h"
#include "papersize.h"
#include "scanxfer.h"
#include "settinginfo.h"
#include "twrc.h"

namespace {

// The table before the page first builds its list.
constexpr int kInitialResolutions[] = {75, 150, 300, 600, 1200, 300};

// Maps a resolution position to its dpi. It starts with six usable entries, so a lookup made
// before the page exists still finds a value; kResolutionTableSize must hold at least those six.
struct ResolutionTable {
  int dpi[kResolutionTableSize] = {};
  int count = 0;
  ResolutionTable() { Reset(); }
  void Reset() {
    std::fill(std::begin(dpi), std::end(dpi), 0);
    std::copy(std::begin(kInitialResolutions), std::end(kInitialResolutions), dpi);
    count = static_cast<int>(std::size(kInitialResolutions));
  }
};
ResolutionTable g_resolutionTable;

// The stored count is at least 1 even for an empty list, because GetResolutionTableDpi clamps to
// count - 1 and needs a valid upper bound. With a count of 0 nothing is copied and entry 0 reads
// as 0 dpi.
void SetResolutionTable(const int* dpis, int count) {
  ResolutionTable& t = g_resolutionTable;
  std::fill(std::begin(t.dpi), std::end(t.dpi), 0);
  t.count = std::clamp(count, 1, kResolutionTableSize);
  std::copy(dpis, dpis + std::clamp(count, 0, kResolutionTableSize), t.dpi);
}

// Copies a text into a save-settings field, cut to fit with its terminator.
void CopyText(WCHAR (&field)[kSaveSettingsText], const std::u16string& text) {
  // One place is kept back for the terminator, so a text of kSaveSettingsText characters or more
  // loses its end instead of running past the field.
  const size_t n = std::min(text.size(), static_cast<size_t>(kSaveSettingsText - 1));
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), field);
  field[n] = 0;
}

}  // namespace

// Position selected in the file-type list, set by the page's refresh and by the file-type handler;
// -1 when the list has no selection.
int g_nFileTypeIndex = 0;
// Paper-size entry used for ID cards; RefreshControls sets it to 1 together with the record's
// size.
int g_nIDCardScanSize = 1;

int GetResolutionTableDpi(int index) {
  const ResolutionTable& t = g_resolutionTable;
  // A position outside the table gives the nearest end: in the initial table -1 gives 75 dpi and 9
  // gives entry 5, 300 dpi.
  return t.dpi[std::clamp(index, 0, t.count - 1)];
}

int GetResolutionTableCount() { return g_resolutionTable.count; }

void ResetResolutionTable() { g_resolutionTable.Reset(); }

// Puts the process-wide values back to their starting state, since they would otherwise outlive
// the window that set them.
void ResetScanWindowGlobals() {
  ResetResolutionTable();
  g_nFileTypeIndex = 0;
  g_nIDCardScanSize = 1;
  g_bSkipBlankPage = FALSE;
}

// Writes the offered dpi values in list order and returns how many there are; dpis must have room
// for kResolutionTableSize. Positions shift with the model: on the last branch, source 1 without
// g_bZUL gives 75, 150, 300, 600, so position 3 is 600 dpi, while with g_bZUL it gives 75, 100,
// 150, 200, 300, 400, 600 and position 3 is 200 dpi.
int BuildResolutionList(int source, int colorMode, int sizeIndex, bool idCardScan, int* dpis) {
  int n = 0;
  // A value not offered takes no place, so the ones after it move down by one position. Values
  // beyond the table's size are dropped.
  auto add = [&](int dpi, bool offered = true) {
    if (offered && n < kResolutionTableSize) dpis[n++] = dpi;
  };
  const bool zul = g_bZUL != 0;
  if (g_bIsPlatformL) {
    add(75), add(150), add(200, zul), add(300);
    if (g_bIsPlatformL_RGB) {
      add(400, zul);
      // Here the list also depends on the paper: size entry 5 from a source other than the flatbed
      // loses 600 dpi. This is why the size handler rebuilds the list for this model.
      add(600, !(g_bIsPlatformL_RGB_RC8850ADN && source != 0 && sizeIndex == 5));
    } else {
      add(400);
    }
  } else if (g_bIsVeldt) {
    // The flatbed list has five entries and the others three, so one position means different
    // things: position 2 is 300 dpi on the flatbed and 600 dpi elsewhere.
    if (source == 0)
      add(75), add(200), add(300), add(600), add(1200);
    else
      add(200), add(300), add(600);
  } else if (g_bIsVeskA3) {
    add(150), add(200), add(300), add(600);
  } else if (g_bIsPlatformK) {
    add(75), add(100, zul), add(150), add(200, zul), add(300), add(400, zul);
    // Colour mode 2 is colour. It removes 1200 dpi for sources 0 and 1, and 600 dpi for source 2,
    // so a change of colour mode can shorten the list.
    if (source == 0 || source == 1) {
      add(600), add(1200, colorMode != 2);
    } else if (source == 2) {
      add(600, colorMode != 2);
    }
  } else {
    add(75), add(100, zul), add(150), add(200, zul), add(300);
    switch (source) {
      case 0:
        // ID-card scanning in APP mode takes 1200 dpi out of the flatbed list, in line with the
        // limit RefreshControls applies to it.
        add(400, zul), add(600), add(1200, !(g_bAppMode && idCardScan));
        break;
      case 1:
        add(400, zul), add(600);
        break;
      case 4:
        add(600);
        break;
      // Source 2 and codes without a case of their own stop at 300 dpi.
      default:
        break;
    }
  }
  return n;
}

// Counts the flatbed and feeder entries: 3 with automatic duplex, 2 with a plain feeder, otherwise
// 1. The automatic entry of platform N is not included.
int GetSourceEntryCount() {
  if (g_bIsAutoduplex) return 3;
  return g_bHasADF ? 2 : 1;
}

// Platform N puts the automatic source, code 4, at the head of the list, so entries 0, 1, 2, 3
// stand for sources 4, 0, 1, 2. With a flatbed alone there is no automatic entry and the answer is
// 0.
int SourceFromComboIndex(int index) {
  if (!g_bIsPlatformN) return index;
  if (GetSourceEntryCount() == 1) return 0;
  return index == 0 ? 4 : index - 1;
}

// The inverse of SourceFromComboIndex; the two must change together with the order in which
// ReadModelOptions fills the list.
int ComboIndexFromSource(int source) {
  if (!g_bIsPlatformN) return source;
  if (GetSourceEntryCount() == 1) return 0;
  return source == 4 ? 0 : source + 1;
}

// The text-recognition types follow the image types in the list, so this count is also the
// position of the first of them: 5, 6 or 7.
int GetImageFileTypeCount() { return 5 + (g_bHasOFD ? 1 : 0) + (g_bHasPDFDOC ? 1 : 0); }

// ---- the page ---------------------------------------------------------------------------------

namespace {

// The check boxes' and radios' ground: the page's painted background.
constexpr COLORREF kCheckGround = RGB(0xF9, 0xF9, 0xF9);
// The tooltip of the merge-types button: red text, up to 300 pixels wide, a minute on screen.
constexpr COLORREF kTipText = RGB(0xFF, 0, 0);
constexpr int kTipWidth = 300;
constexpr int kTipShowMs = 60000;
// The first resolution at which the page stops offering automatic crop and ID-card scanning.
constexpr int kHighResolution = 1200;

// The file-type list's fixed texts.
constexpr const char16_t* kImageTypes[] = {u"BMP", u"JPG", u"TIF", u"PDF", u"PNG"};
constexpr const char16_t* kOfdType = u"OFD";
constexpr const char16_t* kOfficialPdfType = u"PDF(\u516C\u6587)";
// The order matters: FillFileTypeList appends these as they stand and StoredFileTypeIndex counts
// through them to find a position.
constexpr const char16_t* kOcrTypes[] = {u"DOCX", u"XLS", u"XLSX", u"PPTX", u"TXT"};

// Case is ignored because the page itself stores "jpg" and "pdf" in small letters while the list
// shows capitals.
bool SameType(const std::u16string& a, const char16_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

// These types hold one image per file, so choosing one of them switches merging off.
bool IsOneImageType(const std::u16string& type) {
  return SameType(type, u"jpg") || SameType(type, u"bmp") || SameType(type, u"png");
}

// The text-recognition PDF entry has a text from the language library, so it is compared with the
// loaded string and not with a constant.
bool IsOcrType(const std::u16string& type) {
  for (const char16_t* t : kOcrTypes)
    if (SameType(type, t)) return true;
  return SameType(type, LoadStringById(IDS_BASIC_OCR_PDF).c_str());
}

// Interfaces whose text-recognition PDF entry names "PDF" first rather than last (Russian,
// Portuguese, Spanish, French, Polish, Italian, Arabic, Romanian, Bulgarian, Thai, Greek).
bool NamesPdfFirst(int language) {
  return (language >= 3 && language <= 7) || language == 9 || language == 10 || (language >= 23 && language <= 26);
}

}  // namespace

BEGIN_MESSAGE_MAP(CBasicSetting, CScanDialog)
ON_CBN_SELCHANGE(IDC_BASIC_SOURCE, OnCbnSelchangeComboSource)
ON_CBN_SELCHANGE(IDC_BASIC_COLOR, OnCbnSelchangeComboColor)
ON_CBN_SELCHANGE(IDC_BASIC_RESOLUTION, OnCbnSelchangeComboResolution)
ON_CBN_SELCHANGE(IDC_BASIC_SIZE, OnCbnSelchangeComboScanSize)
ON_CBN_SELCHANGE(IDC_BASIC_FILETYPE, OnCbnSelchangeComboFiletype)
ON_BN_CLICKED(IDC_BASIC_MANUAL_DUPLEX, OnBnClickedCheck1)
ON_BN_CLICKED(IDC_BASIC_AUTO_CROP, OnBnClickedAutoCrop)
ON_BN_CLICKED(IDC_BASIC_HORIZONTAL, OnBnClickedHorizontal)
ON_BN_CLICKED(IDC_BASIC_MERGE, OnBnClickedRadioMergeScan)
ON_BN_CLICKED(IDC_BASIC_NORMAL, OnBnClickedRadioNormalScan)
ON_BN_CLICKED(IDC_BASIC_IDCARD, OnBnClickedRadioIDCardScan)
ON_BN_CLICKED(IDC_BASIC_IDCARD_SETTINGS, OnBnClickedIDCardSettings)
ON_BN_CLICKED(IDC_BASIC_FORMAT_INFO, OnBnClickedFormatInfo)
ON_BN_CLICKED(IDC_BASIC_RESTORE, OnBnClickedRestoreDefaults)
ON_WM_MOUSEMOVE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CBasicSetting::CBasicSetting(CMainUIDialog* pMain) : CScanDialog(IDD_BASIC_SETTING, pMain), m_pMain(pMain) {}

CBasicSetting::~CBasicSetting() {
  DestroyTip(m_pToolTip);
  // The icon is loaded without LR_SHARED, so the page owns it and has to destroy it.
  if (m_hInfoIcon) DestroyIcon(m_hInfoIcon);
}

BOOL CBasicSetting::Create(CWnd* pParent) { return CreateFromLibrary(IDD_BASIC_SETTING, pParent); }

// Gives the window's live record, not a copy, so an assignment through it takes effect at once.
BasicSetting& CBasicSetting::Basic() { return m_pMain->m_StNewUIParameter.basicsetting; }

// Null while the window has no save-settings panel; callers test for that before using it.
ImgSaveSettings* CBasicSetting::Save() {
  return m_pMain->m_pImgSaveSets ? &m_pMain->m_pImgSaveSets->m_ImgSaveSettings : nullptr;
}

// Reads the flag in the save settings, not the record's iIDCardScan. A true result also means that
// Save() is not null.
bool CBasicSetting::IDCardScanOn() { return g_bAppMode && Save() && Save()->bIDCardScan; }

void CBasicSetting::SetShown(int id, bool shown) {
  if (HWND control = ::GetDlgItem(m_hWnd, id)) ::ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
}

void CBasicSetting::SetEnabled(int id, bool enabled) {
  if (HWND control = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(control, enabled);
}

// The panel object can exist before its window does, so both are checked.
void CBasicSetting::RefreshSavePanel() {
  if (m_pMain->m_pImgSaveSets && m_pMain->m_pImgSaveSets->m_hWnd) m_pMain->m_pImgSaveSets->UpdateSaveInfo();
}

void CBasicSetting::FillComboTexts(int id, const std::vector<std::u16string>& texts) {
  HWND combo = ::GetDlgItem(m_hWnd, id);
  if (!combo) return;
  ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const std::u16string& t : texts) ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
}

// Gives an empty text for a missing list or an invalid position. The length reported leaves out
// the terminator that CB_GETLBTEXT writes, so the buffer is one character longer and is cut back
// afterwards.
std::u16string CBasicSetting::EntryText(int id, int index) {
  HWND combo = ::GetDlgItem(m_hWnd, id);
  const LRESULT n = combo ? ::SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0) : CB_ERR;
  if (n < 0) return {};
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(n));
  return text;
}

int CBasicSetting::ComboSelection(int id) {
  HWND combo = ::GetDlgItem(m_hWnd, id);
  return combo ? static_cast<int>(::SendMessageW(combo, CB_GETCURSEL, 0, 0)) : -1;
}

// CB_SETCURSEL sends no CBN_SELCHANGE, so a refresh can set selections without running the
// handlers again. A position outside the list leaves it with nothing selected.
void CBasicSetting::SelectEntry(int id, int index) {
  if (HWND combo = ::GetDlgItem(m_hWnd, id)) ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void CBasicSetting::FillCombo(int id, const UINT* ids, int count) {
  FillComboFromStringIds(::GetDlgItem(m_hWnd, id), ids, count);
}

BOOL CBasicSetting::OnInitDialog() {
  CScanDialog::OnInitDialog();
  MakeLabelsTransparent({IDC_BASIC_SOURCE_LABEL, IDC_BASIC_COLOR_LABEL, IDC_BASIC_RESOLUTION_LABEL,
                         IDC_BASIC_SIZE_LABEL, IDC_BASIC_FILETYPE_LABEL});
  CTransCheckBox* checks[] = {&m_chkManualDuplex, &m_chkAutoCrop, &m_chkHorizontal, &m_radMerge, &m_radNormal, &m_radIDCard};
  const int checkIds[] = {IDC_BASIC_MANUAL_DUPLEX, IDC_BASIC_AUTO_CROP, IDC_BASIC_HORIZONTAL,
                          IDC_BASIC_MERGE,         IDC_BASIC_NORMAL,    IDC_BASIC_IDCARD};
  for (size_t i = 0; i < std::size(checks); ++i)
    if (checks[i]->SubclassDlgItem(static_cast<UINT>(checkIds[i]), this)) checks[i]->SetBkColor(kCheckGround);
  LoadPageBitmaps();
  // Must run before the manual-duplex box is shown or hidden, because it sets m_bNoManualDuplex.
  ReadModelOptions();
  SetShown(IDC_BASIC_MANUAL_DUPLEX, g_bAppMode && !m_bNoManualDuplex);
  WCHAR code[MAX_PATH] = {};
  const int language = GetLanguageIndex(code);
  // An index past the last known language falls back to English. NamesPdfFirst later judges the
  // text-recognition entry by this value.
  g_nLanguage = language > kLanguageCount - 1 ? kLanguageEnglish : language;
  if (g_bAppMode) {
    FillFileTypeList();
    m_hInfoIcon = static_cast<HICON>(
        LoadImageW(GetResourceLibrary(), MAKEINTRESOURCEW(IDI_BASIC_INFO), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    if (HWND icon = ::GetDlgItem(m_hWnd, IDC_BASIC_INFO_ICON))
      ::SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(m_hInfoIcon), 0);
    // Hidden until a refresh finds a flatbed file type that cannot be merged.
    SetShown(IDC_BASIC_FORMAT_INFO, false);
    m_pToolTip = new CToolTipCtrl;
    if (m_pToolTip->Create(this, TTS_ALWAYSTIP)) {
      m_pToolTip->SetMaxTipWidth(kTipWidth);
      m_pToolTip->SendMessage(TTM_SETTIPTEXTCOLOR, kTipText);
      m_pToolTip->SendMessage(TTM_SETDELAYTIME, TTDT_AUTOPOP, kTipShowMs);
      m_pToolTip->AddTool(GetDlgItem(IDC_BASIC_FORMAT_INFO), LoadStringById(FormatInfoStringId()).c_str());
      m_pToolTip->Activate(TRUE);
    }
  } else {
    SetEnabled(IDC_BASIC_FILETYPE, false);
    SetShown(IDC_BASIC_FILETYPE, false);
    SetShown(IDC_BASIC_FILETYPE_LABEL, false);
    SetShown(IDC_BASIC_INFO_ICON, false);
  }
  return TRUE;
}

void CBasicSetting::OnDestroy() {
  // The tip goes while the page's window still exists.
  DestroyTip(m_pToolTip);
  CScanDialog::OnDestroy();
}

void CBasicSetting::LoadPageBitmaps() {
  LoadBackground(IDB_BASIC_BACK);
  SkinTextButton(m_btnRestore, this, IDC_BASIC_RESTORE);
  if (m_btnFormatInfo.SubclassDlgItem(IDC_BASIC_FORMAT_INFO, this))
    m_btnFormatInfo.SetSkin(IDB_BASIC_FORMAT_INFO, IDB_BASIC_FORMAT_INFO, IDB_BASIC_FORMAT_INFO, IDB_BASIC_FORMAT_INFO,
                            0, 0, CxSkinButton::kOwnSize, 0, 0);
}

// Turns the model's options into visible controls, list entries and captions. The flags must be
// read before the controls are shown and before GetSourceEntryCount is asked.
void CBasicSetting::ReadModelOptions() {
  // Merge scanning is decided anew for every window; the other flags only ever turn on.
  g_bHasMergeScan = 0;
  ReadModelOptionFlags();
  m_bNoManualDuplex = ModelKeyIsFalse(u"HasManualDuplex(%s)");
  SetShown(IDC_BASIC_HORIZONTAL, g_bHasHorizontal != 0);
  // A record may carry the option from elsewhere; it is cleared so that a hidden box cannot leave
  // it switched on.
  if (!g_bHasHorizontal) Basic().iHorizontal = 0;
  SetShown(IDC_BASIC_AUTO_CROP, g_bAppMode && g_bHasAutoCrop);
  SetShown(IDC_BASIC_MERGE, g_bAppMode && g_bHasMergeScan);
  SetShown(IDC_BASIC_IDCARD, g_bAppMode && g_bHasIDCardScan);
  SetShown(IDC_BASIC_IDCARD_SETTINGS, g_bAppMode && g_bHasIDCardScan);
  // The normal-scan radio makes sense just where merging or ID-card scanning gives it an
  // alternative.
  SetShown(IDC_BASIC_NORMAL, g_bAppMode && (g_bHasMergeScan || g_bHasIDCardScan));

  const int count = GetSourceEntryCount();
  const UINT sources[] = {IDS_SOURCE_FLATBED, IDS_SOURCE_FEEDER, IDS_SOURCE_FEEDER_DUPLEX};
  // The automatic source comes first and adds one entry to the count, which is the order
  // SourceFromComboIndex and ComboIndexFromSource rely on.
  if (g_bIsPlatformN && count > 1) {
    const UINT withAuto[] = {IDS_SOURCE_AUTO, IDS_SOURCE_FLATBED, IDS_SOURCE_FEEDER, IDS_SOURCE_FEEDER_DUPLEX};
    FillCombo(IDC_BASIC_SOURCE, withAuto, count + 1);
  } else {
    FillCombo(IDC_BASIC_SOURCE, sources, count);
  }
  // The entries run opposite to the record's codes: entry = 2 - mode, so colour is mode 2, grey 1
  // and black and white 0.
  const UINT colours[] = {IDS_COLOR, IDS_GRAY, IDS_BLACK_WHITE};
  FillCombo(IDC_BASIC_COLOR, colours, 3);
  // A first list; the first RefreshControls builds the one of the record.
  UINT first[kResolutionTableSize];
  int n = 0;
  for (int dpi : {75, 150, 200, 300, 400, 600, 1200})
    if (g_bZUL || (dpi != 200 && dpi != 400)) first[n++] = ResolutionStringIdOfDpi(dpi);
  FillCombo(IDC_BASIC_RESOLUTION, first, n);

  SetDlgItemTextsById(m_hWnd, {{IDC_BASIC_SOURCE_LABEL, IDS_SOURCE},
                               {IDC_BASIC_COLOR_LABEL, IDS_COLOR_MODE},
                               {IDC_BASIC_RESOLUTION_LABEL, IDS_RESOLUTION},
                               {IDC_BASIC_SIZE_LABEL, IDS_SCAN_AREA},
                               {IDC_BASIC_FILETYPE_LABEL, IDS_SAVE_FILE_TYPE},
                               {IDC_BASIC_MANUAL_DUPLEX, IDS_BASIC_MANUAL_DUPLEX},
                               {IDC_BASIC_AUTO_CROP, IDS_BASIC_AUTO_CROP},
                               {IDC_BASIC_HORIZONTAL, IDS_BASIC_HORIZONTAL},
                               {IDC_BASIC_MERGE, IDS_MERGE_CAPTION},
                               {IDC_BASIC_NORMAL, IDS_BASIC_NORMAL_SCAN},
                               {IDC_BASIC_IDCARD, IDS_IDCARD_INFO_CAPTION},
                               {IDC_BASIC_RESTORE, IDS_RESTORE_DEFAULTS}});
}

// ---- lists ------------------------------------------------------------------------------------

void CBasicSetting::GetResolutionID(UINT* list, int* count) {
  // Besides filling the caller's array, which must hold kResolutionTableSize ids, this replaces
  // the shared dpi table. Both come from one build, so a position means the same in the list and
  // in the table.
  const BasicSetting& b = Basic();
  int dpis[kResolutionTableSize];
  const int n = BuildResolutionList(b.iSource, b.iColorMode, b.iScanSize, IDCardScanOn(), dpis);
  SetResolutionTable(dpis, n);
  for (int i = 0; i < n; ++i) list[i] = ResolutionStringIdOfDpi(dpis[i]);
  *count = n;
}

// Rebuilds both lists for the record's source. A sizeIndex of -1 asks for the source's default
// size; another value is selected as given. The chosen size is left in the list and not stored, so
// the caller has to read it back, while the resolution is corrected and stored here.
void CBasicSetting::FillScanSizeAndResolution(int sizeIndex) {
  BasicSetting& b = Basic();
  // Read before the list is refilled, since emptying the list loses its selection.
  const int remembered = ComboSelection(IDC_BASIC_SIZE);

  const bool app = g_bAppMode != 0;
  const bool merge = app && g_bHasMergeScan;
  const std::vector<std::u16string>* names = nullptr;
  switch (b.iSource) {
    case 0: {
      names = &getFlatbedPaperSizeStrings();
      SetShown(IDC_BASIC_MANUAL_DUPLEX, false);
      if (merge) {
        SetShown(IDC_BASIC_MERGE, true);
        SetShown(IDC_BASIC_NORMAL, true);
        // The button explains why merging is off; it stays as the refresh left it otherwise.
        const ImgSaveSettings* save = Save();
        if (save && save->bMergeScan && IsOneImageType(save->szFileType)) SetShown(IDC_BASIC_FORMAT_INFO, true);
      }
      break;
    }
    case 1:
    case 2:
      names = &getAdfPaperSizeStrings();
      SetShown(IDC_BASIC_MANUAL_DUPLEX, b.iSource == 1 && app && !m_bNoManualDuplex);
      // Merging is offered for the flatbed alone, so its radios and the explaining button
      // disappear for the feeder.
      if (merge) {
        SetShown(IDC_BASIC_MERGE, false);
        SetShown(IDC_BASIC_NORMAL, false);
        SetShown(IDC_BASIC_FORMAT_INFO, false);
      }
      break;
    case 4:
      names = &getAutoPaperSizeStrings();
      SetShown(IDC_BASIC_MANUAL_DUPLEX, false);
      if (merge) {
        for (int id : {IDC_BASIC_MERGE, IDC_BASIC_NORMAL, IDC_BASIC_IDCARD, IDC_BASIC_FORMAT_INFO}) SetShown(id, false);
      }
      break;
    default:  // the windowless feeder code: no list of its own
      SetShown(IDC_BASIC_MANUAL_DUPLEX, false);
      break;
  }
  const int listSize = names ? static_cast<int>(names->size()) : 0;
  FillComboTexts(IDC_BASIC_SIZE, names ? *names : std::vector<std::u16string>{});

  UINT ids[kResolutionTableSize];
  int count = 0;
  GetResolutionID(ids, &count);
  FillCombo(IDC_BASIC_RESOLUTION, ids, count);

  int select = sizeIndex;
  if (sizeIndex == -1) {
    switch (b.iSource) {
      case 4:
        select = 0;
        break;
      case 1:
      case 2:
        select = UseMetricUnits() ? 0 : 4;
        break;
      default:
        select = g_bIsPlatformK ? 0 : GetDefaultScanSize();
        break;
    }
    // This model keeps the entry the user had when it still exists in the new list, and otherwise
    // takes the first. ID-card scanning overrides both with entry 1.
    if (g_bIsVeskA3) {
      select = remembered >= 0 && remembered < listSize ? remembered : 0;
      if (IDCardScanOn()) select = 1;
    }
  }

  int resolution = b.iResolution;
  if (g_bIsPlatformK) {
    // The limit is a list position, not a dpi value: without g_bZUL position 3 is 600 dpi here.
    if (b.iSource != 2 && b.iColorMode == 2) resolution = std::min(resolution, 3);
  } else if (g_bIsVeldt) {
    // The model's own resolution for a new source; a resolution chosen since is kept.
    if (sizeIndex == -1) resolution = b.iSource == 1 || b.iSource == 2 ? 1 : 2;
  } else if (b.iSource == 1) {
    resolution = std::min(resolution, 3);
  }
  // Brings a position from a longer list into this one: position 4 of five entries becomes 2 when
  // three remain. The inner max keeps the upper bound from falling below the lower one for an
  // empty list.
  resolution = std::clamp(resolution, 0, std::max(count - 1, 0));
  b.iResolution = resolution;
  // Called after both the dpi table and the record's position are new, so that the two agree.
  m_pMain->UpdatePreviewResolution();
  SelectEntry(IDC_BASIC_RESOLUTION, resolution);
  SelectEntry(IDC_BASIC_SIZE, select);
}

// Shows the record's size without rebuilding the list, which must already belong to the record's
// source.
void CBasicSetting::SyncScanSizeSelection() {
  SelectEntry(IDC_BASIC_SIZE, Basic().iScanSize);
  UpdateHorizontalAvailability();
}

void CBasicSetting::UpdateHorizontalAvailability() {
  if (!g_bHasHorizontal) return;
  // Papers that cannot be fed sideways: the custom area and the long or wide kinds.
  const int kind = m_pMain->GetPaperKind(Basic().iScanSize);
  const bool fixed = kind == 6 || kind == 9 || kind == 10 || kind == 15 || kind == 16 || kind == 18 || kind == 19 ||
                     kind == 21 || kind == 23;
  // The record is cleared along with the box, so a sideways choice made for an earlier paper does
  // not stay in force behind a disabled control.
  if (fixed) {
    SetEnabled(IDC_BASIC_HORIZONTAL, false);
    CheckDlgButton(IDC_BASIC_HORIZONTAL, BST_UNCHECKED);
    Basic().iHorizontal = 0;
  } else {
    SetEnabled(IDC_BASIC_HORIZONTAL, true);
  }
}

// Falls back to the record's source while the list has no selection.
int CBasicSetting::GetSelectedSource() {
  const int index = ComboSelection(IDC_BASIC_SOURCE);
  return index < 0 ? Basic().iSource : SourceFromComboIndex(index);
}

void CBasicSetting::FillFileTypeList() {
  std::vector<std::u16string> types(std::begin(kImageTypes), std::end(kImageTypes));
  if (g_bHasOFD) types.push_back(kOfdType);
  if (g_bHasPDFDOC) types.push_back(kOfficialPdfType);
  // Text-recognition types are left out during ID-card scanning, so the list has to be refilled
  // when that flag changes.
  if (g_bOCRAvailable && !IDCardScanOn()) {
    types.insert(types.end(), std::begin(kOcrTypes), std::end(kOcrTypes));
    types.push_back(LoadStringById(IDS_BASIC_OCR_PDF));
  }
  FillComboTexts(IDC_BASIC_FILETYPE, types);
}

// Counts through the entries in the order FillFileTypeList adds them, skipping those the model
// lacks: DOCX is at 5 with neither optional type and at 7 with both. Gives -1 without save
// settings.
int CBasicSetting::StoredFileTypeIndex() {
  const ImgSaveSettings* save = Save();
  if (!save) return -1;
  const std::u16string type = save->szFileType;
  for (int i = 0; i < 5; ++i)
    if (SameType(type, kImageTypes[i])) return i;
  int next = 5;
  if (g_bHasOFD) {
    if (SameType(type, kOfdType)) return next;
    ++next;
  }
  if (g_bHasPDFDOC) {
    if (SameType(type, kOfficialPdfType)) return next;
    ++next;
  }
  for (const char16_t* t : kOcrTypes) {
    if (SameType(type, t)) return next;
    ++next;
  }
  return next;  // the text-recognition PDF, or a type of no entry
}

bool CBasicSetting::IsFileTypeMergeable() {
  const ImgSaveSettings* save = Save();
  if (!save) return false;
  // A set merge flag is taken as the answer; the file-type handler clears it when a one-image type
  // is chosen.
  if (save->bMergeScan) return true;
  const std::u16string type = save->szFileType;
  if (SameType(type, u"PDF") || SameType(type, u"TIF") || SameType(type, kOfdType)) return true;
  if (!g_bOCRAvailable) return false;
  for (const char16_t* t : kOcrTypes)
    if (SameType(type, t)) return true;
  // The text-recognition PDF entry is worded by language, so it is recognised by its first or last
  // three characters. The size test keeps the subtraction from going below zero.
  if (type.size() >= 3) {
    const std::u16string part = NamesPdfFirst(g_nLanguage) ? type.substr(0, 3) : type.substr(type.size() - 3);
    if (SameType(part, u"PDF")) return true;
  }
  // Positions from GetImageFileTypeCount upwards are the text-recognition types.
  return save->bManualDuplex && ComboSelection(IDC_BASIC_FILETYPE) >= GetImageFileTypeCount();
}

UINT CBasicSetting::FormatInfoStringId() const {
  return g_bOCRAvailable ? IDS_BASIC_MERGE_TYPES_OCR : IDS_BASIC_MERGE_TYPES;
}

// Judged by the controls, not by the record. On platform N the feeder is entry 2, after the
// automatic source and the flatbed; elsewhere it is entry 1. A box still checked under another
// source does not count.
bool CBasicSetting::ManualDuplexEffective() {
  const int feederEntry = g_bIsPlatformN ? 2 : 1;
  return g_bAppMode && ComboSelection(IDC_BASIC_SOURCE) == feederEntry &&
         IsDlgButtonChecked(IDC_BASIC_MANUAL_DUPLEX) == BST_CHECKED;
}

void CBasicSetting::ApplyColorModeToAdvanced() {
  if (m_pMain->m_pAdvancedSetting) m_pMain->m_pAdvancedSetting->ApplyColorModeToAdvanced();
}

// ---- refresh ----------------------------------------------------------------------------------

void CBasicSetting::RefreshControls() {
  if (!m_hWnd) return;
  BasicSetting& b = Basic();
  ImgSaveSettings* save = Save();
  const bool app = g_bAppMode != 0;

  SelectEntry(IDC_BASIC_SOURCE, ComboIndexFromSource(b.iSource));

  if (app) {
    const UINT colours[] = {IDS_COLOR, IDS_GRAY, IDS_BLACK_WHITE};
    const bool idCard = IDCardScanOn();
    FillCombo(IDC_BASIC_COLOR, colours, idCard ? 2 : 3);
    // ID-card scanning has no black and white, so such a record turns to colour. This also keeps 2
    // - iColorMode inside the two-entry list, and keeps the next block from switching off an
    // active ID-card scan.
    if (idCard && b.iColorMode == 0) b.iColorMode = 2;
  }
  SelectEntry(IDC_BASIC_COLOR, 2 - b.iColorMode);
  // Black and white excludes automatic crop, deskew and ID-card scanning, so they are cleared in
  // the data and not just hidden.
  if (b.iColorMode == 0) {
    b.iAutoCrop = 0;
    m_pMain->m_StNewUIParameter.advancedsetting.iDeskew = 0;
    if (app && save) save->bIDCardScan = b.iIDCardScan = 0;
  }

  SelectEntry(IDC_BASIC_RESOLUTION, b.iResolution);
  if (g_bHasHorizontal) {
    CheckDlgButton(IDC_BASIC_HORIZONTAL, b.iHorizontal ? BST_CHECKED : BST_UNCHECKED);
    SetShown(IDC_BASIC_HORIZONTAL, !(app && IDCardScanOn()));
    // Done once for the page; without the flag each refresh would push the box down another five
    // pixels.
    if (!m_bHorizontalMoved) {
      // Clear of the manual-duplex check above it.
      m_bHorizontalMoved = true;
      if (CWnd* check = GetDlgItem(IDC_BASIC_HORIZONTAL)) {
        CRect r;
        check->GetWindowRect(&r);
        ScreenToClient(&r);
        check->SetWindowPos(nullptr, r.left, r.top + 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
    }
  }
  // Judged on the list of the record as it is now: the list shown may still be the one of the
  // source before a setting was loaded (it is rebuilt at the end).
  int dpis[kResolutionTableSize];
  const int listed = BuildResolutionList(b.iSource, b.iColorMode, b.iScanSize, IDCardScanOn(), dpis);
  // The clamp covers a position stored for a longer list, and an empty list counts as 0 dpi.
  const int dpi = listed > 0 ? dpis[std::clamp(b.iResolution, 0, listed - 1)] : 0;

  if (app && g_bHasMergeScan && b.iSource == 0 && save) {
    if (IsFileTypeMergeable()) {
      SetEnabled(IDC_BASIC_MERGE, true);
      SetShown(IDC_BASIC_FORMAT_INFO, false);
    } else {
      SetEnabled(IDC_BASIC_MERGE, false);
      SetShown(IDC_BASIC_FORMAT_INFO, true);
      // Cleared in both places, because the radios are set from the save settings while a named
      // setting is kept from the record.
      save->bMergeScan = 0;
      b.iMergeScan = 0;
    }
  }

  if (app && g_bHasIDCardScan && save) {
    // ID-card scanning needs the flatbed, less than 1200 dpi and a mode other than black and
    // white. Failing one of these clears the flag and frees the size list.
    if (b.iSource != 0 || dpi >= kHighResolution || b.iColorMode == 0) {
      save->bIDCardScan = 0;
      b.iIDCardScan = 0;
      SetShown(IDC_BASIC_IDCARD, false);
      SetEnabled(IDC_BASIC_SIZE, true);
    } else {
      SetShown(IDC_BASIC_IDCARD, true);
      if (save->bIDCardScan) {
        // ID cards use a fixed size, so the list is locked on entry 1 and skipping blank pages is
        // turned off.
        SetEnabled(IDC_BASIC_SIZE, false);
        save->bSkipBlankPage = 0;
        b.iScanSize = 1;
        g_nIDCardScanSize = 1;
      } else {
        SetEnabled(IDC_BASIC_SIZE, true);
      }
    }
  }

  if (app && g_bHasAutoCrop && dpi < kHighResolution && b.iColorMode > 0) {
    SetShown(IDC_BASIC_AUTO_CROP, true);
    CheckDlgButton(IDC_BASIC_AUTO_CROP, b.iAutoCrop ? BST_CHECKED : BST_UNCHECKED);
    if (!b.iAutoCrop && !IDCardScanOn()) SetEnabled(IDC_BASIC_SIZE, true);
  } else {
    SetShown(IDC_BASIC_AUTO_CROP, false);
  }

  if (app) {
    FillFileTypeList();
    SelectEntry(IDC_BASIC_FILETYPE, StoredFileTypeIndex());
    // Manual duplex from the feeder sets the type to PDF, so the list is locked while it is on.
    SetEnabled(IDC_BASIC_FILETYPE, !(IsManualDuplex() && b.iSource == 1));
    if (save) {
      // Merging wins if both flags are set, so exactly one of the three radios ends up checked.
      const bool merge = save->bMergeScan != 0, idCard = !merge && save->bIDCardScan;
      CheckDlgButton(IDC_BASIC_MERGE, merge ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(IDC_BASIC_IDCARD, idCard ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(IDC_BASIC_NORMAL, !merge && !idCard ? BST_CHECKED : BST_UNCHECKED);
      // Overrides the automatic-crop decision made above: ID cards hide the box, a normal scan
      // decides again, and a merge scan leaves it as it was.
      if (idCard) {
        SetShown(IDC_BASIC_AUTO_CROP, false);
      } else if (!merge) {
        if (b.iColorMode == 0 || dpi == kHighResolution)
          SetShown(IDC_BASIC_AUTO_CROP, false);
        else if (g_bHasAutoCrop)
          SetShown(IDC_BASIC_AUTO_CROP, true);
      }
      CheckDlgButton(IDC_BASIC_MANUAL_DUPLEX, save->bManualDuplex ? BST_CHECKED : BST_UNCHECKED);
    }
    g_nFileTypeIndex = ComboSelection(IDC_BASIC_FILETYPE);
  } else {
    SetEnabled(IDC_BASIC_FILETYPE, false);
    SetShown(IDC_BASIC_FILETYPE, false);
    SetShown(IDC_BASIC_FILETYPE_LABEL, false);
  }

  // Comes after the corrections above because the lists depend on the source, colour mode, size
  // and ID-card flag they may have changed. Passing the record's size keeps it instead of asking
  // for a default.
  FillScanSizeAndResolution(b.iScanSize);
  m_pMain->UpdatePreviewResolution();
  m_pMain->UpdateSizeInfo(TRUE);
  m_pMain->ApplyScanSizeToPreview();
  ApplyColorModeToAdvanced();
  UpdateHorizontalAvailability();
}

// ---- handlers ---------------------------------------------------------------------------------

void CBasicSetting::OnCbnSelchangeComboSource() {
  const int index = ComboSelection(IDC_BASIC_SOURCE);
  if (index < 0) return;
  BasicSetting& b = Basic();
  const int source = SourceFromComboIndex(index);
  // Choosing the same source again changes nothing, so the size and the preview survive.
  if (source == b.iSource) return;
  b.iSource = source;
  m_pMain->MarkCustomSetting();
  if (g_bAppMode && g_bHasMergeScan && source != 0 && Save()) Save()->bIDCardScan = 0;
  m_pMain->ApplySourceRules();
  // The new source must already be in the record, since the lists are built from it; -1 asks for
  // that source's default size.
  FillScanSizeAndResolution(-1);
  // The new source's default size; a source without a list keeps the size it had.
  const int size = ComboSelection(IDC_BASIC_SIZE);
  if (size >= 0) b.iScanSize = size;
  m_pMain->ApplyScanSizeToPreview();
  m_pMain->UpdateSizeInfo(TRUE);
  UpdateHorizontalAvailability();
  m_pMain->DiscardPreview(FALSE);
  // Has to follow the storing of the new size: the refresh selects the record's size, and the old
  // position would refer to a paper of the previous list.
  RefreshControls();
}

void CBasicSetting::OnCbnSelchangeComboColor() {
  const int index = ComboSelection(IDC_BASIC_COLOR);
  if (index < 0) return;
  BasicSetting& b = Basic();
  const int colour = 2 - index;
  if (colour != b.iColorMode) {
    b.iColorMode = colour;
    // Runs before the preview is drawn again, because it clears the adjustments the new mode
    // cannot have.
    ApplyColorModeToAdvanced();
    m_pMain->MarkCustomSetting();
    m_pMain->RebuildPreviewImage();
    m_pMain->UpdateSizeInfo(TRUE);
    RefreshControls();
  }
  if (g_bIsPlatformK) FillScanSizeAndResolution(b.iScanSize);
}

void CBasicSetting::OnCbnSelchangeComboResolution() {
  const int index = ComboSelection(IDC_BASIC_RESOLUTION);
  BasicSetting& b = Basic();
  if (index < 0 || index == b.iResolution) return;
  b.iResolution = index;
  m_pMain->MarkCustomSetting();
  m_pMain->UpdatePreviewResolution();
  m_pMain->UpdateSizeInfo(TRUE);
  // Reaching or leaving 1200 dpi changes whether automatic crop and ID-card scanning are offered,
  // so the whole page is derived again.
  RefreshControls();
}

void CBasicSetting::OnCbnSelchangeComboScanSize() {
  const int index = ComboSelection(IDC_BASIC_SIZE);
  BasicSetting& b = Basic();
  if (index != -1 && index != b.iScanSize) {
    b.iScanSize = index;
    m_pMain->MarkCustomSetting();
    m_pMain->ApplyScanSizeToPreview();
    m_pMain->UpdateSizeInfo(TRUE);
    UpdateHorizontalAvailability();
  }
  // On this model the size decides whether 600 dpi is listed. Moving to entry 5 on the feeder
  // without g_bZUL leaves 75, 150, 300, so a stored position 3 becomes 2, which is 300 dpi.
  if (g_bIsPlatformL_RGB_RC8850ADN) FillScanSizeAndResolution(b.iScanSize);
}

void CBasicSetting::OnCbnSelchangeComboFiletype() {
  ImgSaveSettings* save = Save();
  const int index = ComboSelection(IDC_BASIC_FILETYPE);
  if (!save || index < 0) return;
  // Taken now, because the refresh at the end refills the list.
  const std::u16string text = EntryText(IDC_BASIC_FILETYPE, index);
  if (g_bHasMergeScan && Basic().iSource == 0) {
    if (IsOneImageType(text)) {
      save->bMergeScan = 0;
      CheckDlgButton(IDC_BASIC_MERGE, BST_UNCHECKED);
      SetEnabled(IDC_BASIC_MERGE, false);
      // Taking the check off the merge radio leaves the group empty, so the kind of scan still in
      // force is checked in its place.
      CheckDlgButton(IDCardScanOn() ? IDC_BASIC_IDCARD : IDC_BASIC_NORMAL, BST_CHECKED);
      SetShown(IDC_BASIC_FORMAT_INFO, true);
      SetEnabled(IDC_BASIC_IDCARD, true);
    } else if (IsOcrType(text)) {
      // Text-recognition types and ID-card scanning exclude each other, while merging remains
      // possible.
      SetEnabled(IDC_BASIC_IDCARD, false);
      SetEnabled(IDC_BASIC_MERGE, true);
    } else {
      SetEnabled(IDC_BASIC_IDCARD, true);
      SetEnabled(IDC_BASIC_MERGE, true);
      SetShown(IDC_BASIC_FORMAT_INFO, false);
    }
  }
  // Compared before the copy below, which would make the two texts equal.
  if (!SameType(text, save->szFileType)) m_pMain->MarkCustomSetting();
  CopyText(save->szFileType, text);
  RefreshSavePanel();
  g_nFileTypeIndex = index;
  RefreshControls();
}

// Handles the manual-duplex box. The state goes to the process-wide setting, the record and the
// save settings, so that the three agree before the refresh reads them.
void CBasicSetting::OnBnClickedCheck1() {
  const bool on = ManualDuplexEffective();
  SetManualDuplex(on ? 1 : 0);
  BasicSetting& b = Basic();
  if ((on ? 1 : 0) != b.iManualDuplex) {
    m_pMain->MarkCustomSetting();
    b.iManualDuplex = on ? 1 : 0;
  }
  if (ImgSaveSettings* save = Save()) {
    save->bManualDuplex = on ? 1 : 0;
    // The two sides come back as separate passes: only a PDF holds them as one document.
    if (on) CopyText(save->szFileType, u"pdf");
  }
  RefreshSavePanel();
  RefreshControls();
}

void CBasicSetting::OnBnClickedAutoCrop() {
  const int checked = IsDlgButtonChecked(IDC_BASIC_AUTO_CROP) == BST_CHECKED ? 1 : 0;
  BasicSetting& b = Basic();
  if (checked != b.iAutoCrop) {
    b.iAutoCrop = checked;
    m_pMain->MarkCustomSetting();
  }
  g_bAutoCrop = checked;
  // Switching the box off also clears the save settings' flag; switching it on leaves that flag
  // alone.
  if (g_bAppMode && !checked && Save() && Save()->bAutoCrop == 1) Save()->bAutoCrop = 0;
  RefreshControls();
}

void CBasicSetting::OnBnClickedHorizontal() {
  const int checked = IsDlgButtonChecked(IDC_BASIC_HORIZONTAL) == BST_CHECKED ? 1 : 0;
  BasicSetting& b = Basic();
  if (checked == b.iHorizontal) return;
  b.iHorizontal = checked;
  m_pMain->MarkCustomSetting();
}

// Shared by the three radios. Normal scanning has no flag of its own: it is the state with merge
// and ID card both 0.
void CBasicSetting::ApplyScanKindRadios() {
  // The record keeps the state of both radios, so that a named setting brings back the kind of
  // scan it was saved with, whichever radio changed it.
  BasicSetting& b = Basic();
  const int merge = IsDlgButtonChecked(IDC_BASIC_MERGE) == BST_CHECKED ? 1 : 0;
  const int idCard = IsDlgButtonChecked(IDC_BASIC_IDCARD) == BST_CHECKED ? 1 : 0;
  if (merge != b.iMergeScan || idCard != b.iIDCardScan) {
    m_pMain->MarkCustomSetting();
    b.iMergeScan = merge;
    b.iIDCardScan = idCard;
  }
  // Stored before the refresh, which checks the radios from the save settings and would otherwise
  // undo the click.
  if (ImgSaveSettings* save = Save()) {
    save->bMergeScan = merge;
    save->bIDCardScan = idCard;
  }
  RefreshControls();
}

void CBasicSetting::OnBnClickedRadioMergeScan() { ApplyScanKindRadios(); }

void CBasicSetting::OnBnClickedRadioNormalScan() { ApplyScanKindRadios(); }

void CBasicSetting::OnBnClickedRadioIDCardScan() {
  ApplyScanKindRadios();
  // Follows the storing of the flag, since the advanced page resets and disables its controls
  // according to it.
  if (m_pMain->m_pAdvancedSetting) m_pMain->m_pAdvancedSetting->RefreshAdvanced();
}

void CBasicSetting::OnBnClickedIDCardSettings() {
  // IDCardScanOn holds past this point, so the save settings used below are not null.
  if (!IDCardScanOn() || !m_pMain->m_pIDCardScan) return;
  // The dialog shows and sets the window's copy; the layout chosen goes into the saved-image
  // settings, which the next scan records for the application.
  ImgSaveSettings* save = Save();
  m_pMain->m_nIDCardLayout = save->nIDCardLayout;
  // Any other way of closing the dialog leaves the saved layout as it was.
  if (m_pMain->m_pIDCardScan->DoModal() == IDOK) save->nIDCardLayout = m_pMain->m_nIDCardLayout;
}

void CBasicSetting::OnBnClickedFormatInfo() {
  CWarningOK box(this);
  box.m_strMessage = LoadStringById(FormatInfoStringId()).c_str();
  box.DoModal();
}

// Loads the text again at each call, so the tip follows the present value of g_bOCRAvailable.
void CBasicSetting::UpdateFormatInfoTip() {
  if (!m_pToolTip || !m_pToolTip->m_hWnd) return;
  m_pToolTip->UpdateTipText(LoadStringById(FormatInfoStringId()).c_str(), GetDlgItem(IDC_BASIC_FORMAT_INFO));
  m_pToolTip->Activate(TRUE);
}

void CBasicSetting::OnMouseMove(UINT nFlags, CPoint point) {
  if (m_pToolTip) {
    if (CWnd* info = GetDlgItem(IDC_BASIC_FORMAT_INFO)) {
      CRect r;
      info->GetWindowRect(&r);
      // The mouse point is relative to the page, so the button's screen rectangle is converted
      // before the two are compared.
      ScreenToClient(&r);
      if (r.PtInRect(point)) UpdateFormatInfoTip();
    }
  }
  CScanDialog::OnMouseMove(nFlags, point);
}

// Restores the basic values and, in APP mode, the related save settings. Data is reset first and
// the controls are derived from it afterwards.
void CBasicSetting::OnBnClickedRestoreDefaults() {
  if (ManualDuplexEffective()) {
    CheckDlgButton(IDC_BASIC_MANUAL_DUPLEX, BST_UNCHECKED);
    // Run through the handler so that the process-wide setting, the record and the save settings
    // all drop manual duplex while the list still shows the feeder.
    OnBnClickedCheck1();
  }
  auto clearHorizontal = [this] {
    if (!g_bHasHorizontal) return;
    // The box is disabled just for now; the refresh enables it again if the default paper allows
    // sideways feeding.
    SetEnabled(IDC_BASIC_HORIZONTAL, false);
    CheckDlgButton(IDC_BASIC_HORIZONTAL, BST_UNCHECKED);
    Basic().iHorizontal = 0;
  };
  clearHorizontal();

  NewUIParameter defaults;
  GetDefaultUIParameter(&defaults);
  // Platform N with a flatbed alone has no automatic source in its list, so the defaults are moved
  // to the flatbed and its default size.
  if (g_bIsPlatformN && GetSourceEntryCount() == 1) {
    defaults.basicsetting.iSource = 0;
    defaults.basicsetting.iScanSize = GetDefaultScanSize();
  }
  Basic() = defaults.basicsetting;

  if (g_bAppMode) {
    if (ImgSaveSettings* save = Save()) {
      CopyText(save->szFileType, u"jpg");
      if (g_bHasMergeScan) save->bMergeScan = 0;
      if (g_bHasIDCardScan) save->bIDCardScan = 0;
      save->bManualDuplex = 0;
    }
    if (g_bHasIDCardScan) {
      SetShown(IDC_BASIC_AUTO_CROP, true);
      CheckDlgButton(IDC_BASIC_AUTO_CROP, BST_UNCHECKED);
    }
    SetManualDuplex(0);
  }
  // Repeated because the assignment of the defaults has replaced iHorizontal since the first call.
  clearHorizontal();

  // While the box shows the default setting's name, restoring the defaults agrees with it and the
  // name stays.
  if (!m_pMain->ShowsDefaultSetting()) m_pMain->MarkCustomSetting();

  RefreshControls();
  if (g_bAppMode) {
    RefreshSavePanel();
    if (Save() && Save()->bAutoCrop == 1) Save()->bAutoCrop = 0;
  }
  m_pMain->ApplySourceRules();
  m_pMain->DiscardPreview(FALSE);
  m_pMain->ResetPreviewImage();
}

// ---- keys and tips ----------------------------------------------------------------------------

BOOL CBasicSetting::PreTranslateMessage(MSG* pMsg) {
  // The command goes to the parent as WM_COMMAND and the key is consumed, so the focused control
  // does not see it as well.
  if (const UINT command = AltCommand(pMsg)) {
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_COMMAND, command);
    return TRUE;
  }
  // Swallowed here, before the base class could turn these keys into OK or Cancel.
  if (IsEnterOrEscape(pMsg)) return TRUE;
  // The tip learns of mouse movement over the button from relayed messages, so this comes before
  // normal handling.
  RelayToolTipEvent(pMsg);
  return CScanDialog::PreTranslateMessage(pMsg);
}

void CBasicSetting::RelayToolTipEvent(MSG* pMsg) {
  if (m_pToolTip && m_pToolTip->m_hWnd && pMsg) m_pToolTip->RelayEvent(pMsg);
}
