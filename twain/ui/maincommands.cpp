// The scan window's commands besides Scan, Preview and Close: the named settings list with Save
// and Delete, the custom mark, the unit box, the page tabs, the preview tools and scroll bars, the
// rules that follow the document source, APP mode's folding panels, and About, Help, Port and
// Details. All of it runs on the window's thread.
#include "mainuidlg.h"

#include <htmlhelp.h>
#include <strsafe.h>

#include "advsetting.h"
#include "basicsetting.h"
#include "dshelpers.h"
#include "dsres.h"
#include "language.h"
#include "modelini.h"
#include "papersize.h"
#include "portdlg.h"
#include "scansettings.h"
#include "twrc.h"

#include <iterator>
#include <memory>

namespace {

// The settings list holds at most this many names, each of at most this many characters.
constexpr int kMaxSettings = 16;
constexpr int kMaxSettingName = 16;

// Characters a setting's name never holds (the settings file and file names refuse them).
constexpr char16_t kNameForbidden[] = u"\\/:*?\"<>|,";

// APP mode's placeholders of the save-settings and image-information panels.
enum : int { kSavePanelPlace = 1009, kInfoPanelPlace = 1010 };

CString DefaultName() { return CString(LoadStringById(IDS_DEFAULT_SETTING)); }
CString CustomName() { return CString(LoadStringById(IDS_CUSTOM_SETTING)); }

CString EditText(const CComboBox& list) {
  CString text;
  list.GetWindowText(text);
  return text;
}

CString TrimmedEditText(const CComboBox& list) {
  CString text = EditText(list);
  text.Trim();
  return text;
}

void ShowButton(CWnd& button, bool shown) { button.ShowWindow(shown ? SW_SHOW : SW_HIDE); }

// Save shown (enabled as asked), Delete hidden and disabled.
void ShowSave(CMainUIDialog& w, bool enabled) {
  w.m_btnDelete.ShowWindow(SW_HIDE);
  w.m_btnDelete.EnableWindow(FALSE);
  w.m_btnSave.ShowWindow(SW_SHOW);
  w.m_btnSave.EnableWindow(enabled);
}

// Delete shown (enabled as asked), Save hidden and disabled.
void ShowDelete(CMainUIDialog& w, bool enabled) {
  w.m_btnSave.ShowWindow(SW_HIDE);
  w.m_btnSave.EnableWindow(FALSE);
  w.m_btnDelete.ShowWindow(SW_SHOW);
  w.m_btnDelete.EnableWindow(enabled);
}

void SetCaretToEnd(CComboBox& list, int position) {
  list.SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(position, position));
}

template <class Dialog>
int ShowMessage(CMainUIDialog& w, UINT textId) {
  Dialog dlg(&w);
  dlg.m_strMessage = LoadStringById(textId).c_str();
  return static_cast<int>(dlg.DoModal());
}

// The page switches themselves, without the tab headers.
void ShowBasicPage(CMainUIDialog& w) {
  if (w.m_pBasicSetting && w.m_pBasicSetting->m_hWnd) w.m_pBasicSetting->ShowWindow(SW_SHOW);
  if (w.m_pAdvancedSetting && w.m_pAdvancedSetting->m_hWnd) w.m_pAdvancedSetting->ShowWindow(SW_HIDE);
  w.Invalidate();  // the background follows the page shown
}

void ShowAdvancedPage(CMainUIDialog& w) {
  if (w.m_pBasicSetting && w.m_pBasicSetting->m_hWnd) w.m_pBasicSetting->ShowWindow(SW_HIDE);
  if (w.m_pAdvancedSetting && w.m_pAdvancedSetting->m_hWnd) {
    w.m_pAdvancedSetting->ShowWindow(SW_SHOW);
    // The image adjustments need a grey or colour scan of the glass.
    const BasicSetting& basic = w.m_StNewUIParameter.basicsetting;
    const bool adjustable = basic.iSource != 1 && basic.iSource != 2 && (basic.iColorMode == 1 || basic.iColorMode == 2);
    w.m_pAdvancedSetting->EnableHistogramButton(adjustable);
    w.m_pAdvancedSetting->RefreshAdvanced();
  }
  w.Invalidate();
}

void SetTabPictures(CMainUIDialog& w, bool advanced) {
  if (w.m_tabBasic.m_hWnd) w.m_tabBasic.SetBackgroundBitmap(advanced ? IDB_TAB_OTHER : IDB_TAB_SHOWN);
  if (w.m_tabAdvanced.m_hWnd) w.m_tabAdvanced.SetBackgroundBitmap(advanced ? IDB_TAB_SHOWN : IDB_TAB_OTHER);
}

void ChooseTool(CMainUIDialog& w, int tool) {
  CxSkinButton* const buttons[] = {&w.m_btnSelect, &w.m_btnZoomIn, &w.m_btnZoomOut, &w.m_btnHand};
  for (int i = 0; i < static_cast<int>(std::size(buttons)); ++i) buttons[i]->SetDownLook(i == tool);
  w.m_Preview.SetToolMode(tool);
}

// The new position of a preview scroll bar for a scroll code; the bar is then set to it.
int ScrolledPosition(const SCROLLINFO& info, UINT code, UINT thumb) {
  const int limit = info.nMax - static_cast<int>(info.nPage) + 1;
  const int pos = info.nPos;
  const int page = static_cast<int>(info.nPage);
  switch (code) {
    case SB_LINEUP: return pos > info.nMin ? pos - 1 : pos;
    case SB_LINEDOWN: return pos < limit ? pos + 1 : pos;
    case SB_PAGEUP: return pos > info.nMin ? std::max(pos - page, info.nMin) : pos;
    case SB_PAGEDOWN: return pos < limit ? std::min(pos + page, limit) : pos;
    case SB_TOP: return info.nMin;
    case SB_BOTTOM: return limit;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return static_cast<int>(thumb);
    default: return pos;
  }
}

// Scrolls the pane with one of its bars; false when the message came from another bar.
bool ScrollPreview(CMainUIDialog& w, CScrollBar& bar, CScrollBar* from, UINT code, UINT thumb, bool horizontal) {
  if (!bar.m_hWnd || !from || from->m_hWnd != bar.m_hWnd) return false;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  if (!::GetScrollInfo(bar.m_hWnd, SB_CTL, &info)) return false;
  const int position = ScrolledPosition(info, code, thumb);
  bar.SetScrollPos(position, TRUE);
  if (horizontal) w.m_Preview.ScrollHorizontalTo(position - info.nMin);
  else w.m_Preview.ScrollVerticalTo(position - info.nMin);
  return true;
}

}  // namespace

// ------------------------------------------------------------------------------ named settings

namespace {
// The custom setting's name in the settings file, the same in every language.
constexpr char16_t kStoredCustomName[] = u"Custom";
}  // namespace

bool IsCustomSettingName(const std::u16string& name) {
  return name == kStoredCustomName || IsTextOfAnyLanguage(IDS_CUSTOM_SETTING, name);
}

std::u16string StoredSettingName(const std::u16string& shown) {
  return shown == CustomName().GetString() || IsCustomSettingName(shown) ? std::u16string(kStoredCustomName) : shown;
}

bool IsDefaultSettingName(const std::u16string& name) {
  return name == DefaultName().GetString() || IsTextOfAnyLanguage(IDS_DEFAULT_SETTING, name);
}

std::u16string ShownSettingName(const std::u16string& stored) {
  return IsCustomSettingName(stored) ? std::u16string(CustomName().GetString()) : ShownSavedName(stored);
}

std::u16string ShownSavedName(const std::u16string& stored) {
  return IsDefaultSettingName(stored) ? std::u16string(DefaultName().GetString()) : stored;
}

std::u16string StoredSavedName(const std::u16string& shown) {
  if (shown != DefaultName().GetString()) return shown;
  const int count = GetSavedSettingNames(nullptr, 0);
  if (count <= 0) return shown;
  std::unique_ptr<WCHAR[][kSettingNameBuffer]> names(new WCHAR[static_cast<size_t>(count)][kSettingNameBuffer]());
  const int got = GetSavedSettingNames(names.get(), count);
  for (int i = 0; i < got && i < count; ++i)
    if (IsDefaultSettingName(names[i])) return names[i];
  return shown;
}

void CMainUIDialog::MarkCustomSetting() {
  const CString custom = CustomName();
  if (EditText(m_cbSettings) == custom) return;
  m_cbSettings.SetWindowText(custom);
  ShowButton(m_btnSave, true);
  ShowButton(m_btnDelete, false);
  m_nSelSetting = -1;
}

bool CMainUIDialog::ShowsDefaultSetting() const {
  if (!m_cbSettings.m_hWnd) return false;
  return std::u16string(EditText(m_cbSettings).GetString()) == LoadStringById(IDS_DEFAULT_SETTING);
}

void CMainUIDialog::ApplyLoadedSetting() {
  const CString name = EditText(m_cbSettings);
  if (name == CustomName()) {
    ShowButton(m_btnSave, true);
    ShowButton(m_btnDelete, false);
  } else {
    ShowButton(m_btnSave, false);
    ShowButton(m_btnDelete, true);
    m_btnDelete.EnableWindow(name != DefaultName());
  }
  if (m_cbUnit.m_hWnd && m_cbUnit.GetCurSel() != m_StNewUIParameter.iUnit) {
    m_cbUnit.SetCurSel(m_StNewUIParameter.iUnit);
    OnCbnSelchangeUnit();
  }
  if (m_pBasicSetting && m_pBasicSetting->m_hWnd) m_pBasicSetting->RefreshControls();
  if (m_pAdvancedSetting && m_pAdvancedSetting->m_hWnd) m_pAdvancedSetting->RefreshAdvanced();
  OnClickedTabBasic();
  ApplySourceRules();
}

void CMainUIDialog::OnCbnSelchangeSettings() {
  const int selection = m_cbSettings.GetCurSel();
  if (selection == CB_ERR) return;
  m_nSelSetting = selection;
  CString name;
  m_cbSettings.GetLBText(selection, name);
  m_cbSettings.SetWindowText(name);
  NewUIParameter loaded;
  // A setting the store cannot give leaves everything as it was; only its name shows.
  if (!LoadNamedSetting(StoredSavedName(name.GetString()).c_str(), &loaded)) return;
  m_StNewUIParameter = loaded;
  if (m_bAppMode && m_pImgSaveSets) {
    ImgSaveSettings& save = m_pImgSaveSets->m_ImgSaveSettings;
    save.bIDCardScan = m_StNewUIParameter.basicsetting.iIDCardScan;
    save.bMergeScan = m_StNewUIParameter.basicsetting.iMergeScan;
    save.bManualDuplex = m_StNewUIParameter.basicsetting.iManualDuplex;
    // The scan and the saved-image settings follow the process-wide choice, as the check box
    // follows the record: the two must agree.
    SetManualDuplex(save.bManualDuplex);
  }
  ApplyLoadedSetting();
  // A completed preview stays and is shown again with the loaded image adjustments.
  if (name == DefaultName()) ResetPreviewImage();
  else RebuildPreviewImage();
  SetWindowTitle();
}

void CMainUIDialog::OnCbnEditchangeSettings() {
  CString text = TrimmedEditText(m_cbSettings);
  bool removed = false;
  for (const char16_t* c = kNameForbidden; *c; ++c) {
    const char16_t one[2] = {*c, 0};
    removed = text.Replace(one, u"") > 0 || removed;
  }
  if (removed) {
    m_cbSettings.SetWindowText(text);
    SetCaretToEnd(m_cbSettings, text.GetLength());
  }
  if (text.GetLength() > kMaxSettingName) {
    text = text.Left(kMaxSettingName);
    m_cbSettings.SetWindowText(text);
    SetCaretToEnd(m_cbSettings, kMaxSettingName);
  }
  ShowSave(*this, text != DefaultName());
}

void CMainUIDialog::OnCbnSelendcancelSettings() {
  if (TrimmedEditText(m_cbSettings) == DefaultName()) ShowSave(*this, false);
}

void CMainUIDialog::OnBnClickedSaveSetting() {
  if (m_cbSettings.GetCount() >= kMaxSettings) {
    ShowMessage<CWarningOK>(*this, IDS_SETTINGS_FULL);
    return;
  }
  const CString name = TrimmedEditText(m_cbSettings);
  if (IsDefaultSettingName(name.GetString())) {
    // The default setting is the one start-up keeps; it is never stored over.
    ShowSave(*this, false);
    return;
  }
  if (name.IsEmpty() || IsCustomSettingName(name.GetString())) {
    ShowMessage<CWarningOK>(*this, IDS_SETTING_NAME_RESERVED);
    m_cbSettings.SetFocus();
    return;
  }
  int replaced = -1;
  for (int i = 0; i < m_cbSettings.GetCount(); ++i) {
    CString entry;
    m_cbSettings.GetLBText(i, entry);
    if (entry != name) continue;
    if (ShowMessage<CWarningDlg>(*this, IDS_SETTING_REPLACE) == IDCANCEL) return;
    replaced = i;
  }
  if (!SaveNamedSetting(name, m_StNewUIParameter)) {
    // Nothing was stored: the name stays unsaved, so Save stays offered.
    ShowSave(*this, true);
    return;
  }
  if (replaced >= 0) m_cbSettings.DeleteString(static_cast<UINT>(replaced));
  m_nSelSetting = m_cbSettings.AddString(name);
  m_cbSettings.SetCurSel(m_nSelSetting);
  ShowDelete(*this, true);
}

void CMainUIDialog::OnBnClickedDeleteSetting() {
  const CString name = TrimmedEditText(m_cbSettings);
  if (name.IsEmpty() || name == DefaultName() || name == CustomName()) return;
  if (!DeleteNamedSetting(name)) return;
  for (int i = 0; i < m_cbSettings.GetCount(); ++i) {
    CString entry;
    m_cbSettings.GetLBText(i, entry);
    if (entry == name) {
      m_cbSettings.DeleteString(static_cast<UINT>(i));
      break;
    }
  }
  m_nSelSetting = -1;
  m_cbSettings.SetCurSel(0);
  OnCbnSelchangeSettings();
}

// ------------------------------------------------------------------------------ units and tabs

void CMainUIDialog::OnCbnSelchangeUnit() {
  const int unit = m_cbUnit.GetCurSel();
  if (unit == CB_ERR) return;
  m_nUnitIndex = unit;
  if (m_nUnitIndex != m_StNewUIParameter.iUnit) {
    m_StNewUIParameter.iUnit = m_nUnitIndex;
    MarkCustomSetting();
  }
  m_Preview.SetRulerUnitAndResolution(m_nUnitIndex, GetResolution());
  UpdateSizeInfo(TRUE);
}

void CMainUIDialog::OnClickedTabAdvanced() {
  if (m_bAdvancedTab) return;
  ShowAdvancedPage(*this);
  m_bAdvancedTab = TRUE;
  SetTabPictures(*this, true);
}

void CMainUIDialog::OnClickedTabBasic() {
  if (!m_bAdvancedTab) return;
  ShowBasicPage(*this);
  m_bAdvancedTab = FALSE;
  SetTabPictures(*this, false);
}

void CMainUIDialog::OnBnClickedShowBasic() { ShowBasicPage(*this); }
void CMainUIDialog::OnBnClickedShowAdvanced() { ShowAdvancedPage(*this); }

// ------------------------------------------------------------------------------ preview tools

void CMainUIDialog::OnBnClickedTool0() { ChooseTool(*this, CPreviewStatic::kSelect); }
void CMainUIDialog::OnBnClickedTool1() { ChooseTool(*this, CPreviewStatic::kZoomIn); }
void CMainUIDialog::OnBnClickedTool2() { ChooseTool(*this, CPreviewStatic::kZoomOut); }
void CMainUIDialog::OnBnClickedTool3() { ChooseTool(*this, CPreviewStatic::kHand); }

void CMainUIDialog::OnBnClickedDiscard() { DiscardPreview(TRUE); }

void CMainUIDialog::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  ScrollPreview(*this, m_sbHorz, pScrollBar, nSBCode, nPos, true);
  CDialog::OnHScroll(nSBCode, nPos, pScrollBar);
}

void CMainUIDialog::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  ScrollPreview(*this, m_sbVert, pScrollBar, nSBCode, nPos, false);
  CDialog::OnVScroll(nSBCode, nPos, pScrollBar);
}

// ------------------------------------------------------------------------------ document source

void CMainUIDialog::ApplySourceRules() {
  const int source = m_StNewUIParameter.basicsetting.iSource;
  const bool feeder = source == 1 || source == 2 || source == 3 || source == 4;
  if (m_pImgSaveSets) {
    if (feeder) {
      // A feeder batch is saved as the scan goes: nothing opens afterwards, no series.
      ImgSaveSettings& save = m_pImgSaveSets->m_ImgSaveSettings;
      m_pImgSaveSets->m_bAutoOpenLocked = TRUE;
      save.bOpenImage = 0;
      save.bMergeScan = 0;
      save.bIDCardScan = 0;
      // The record follows, or a later drag and a saved setting would still take it for a series.
      m_StNewUIParameter.basicsetting.iMergeScan = 0;
      m_StNewUIParameter.basicsetting.iIDCardScan = 0;
      const bool toPdf = source == 2 ? g_bAutoDuplexSaveasPDF != 0
                                     : g_nFileTypeIndex < GetImageFileTypeCount() && IsManualDuplex();
      if (toPdf) {
        StringCchCopyW(save.szFileType, kSaveSettingsText, u"pdf");
        m_pImgSaveSets->UpdateSaveInfo();
      }
    } else {
      m_pImgSaveSets->m_bAutoOpenLocked = FALSE;
    }
  }
  // The preview and its tools need the glass.
  CWnd* const controls[] = {&m_btnPreview, &m_btnSelect, &m_btnZoomIn, &m_btnZoomOut, &m_btnHand, &m_btnDiscard};
  for (CWnd* control : controls)
    if (control->m_hWnd) control->EnableWindow(!feeder);
}

// ------------------------------------------------------------------------------ APP mode panels

void CMainUIDialog::CreateAppPanels() {
  m_pImgInfo = std::make_unique<CDlg_ImgINFO>(this);
  CWnd* infoPlace = GetDlgItem(kInfoPanelPlace);
  m_pImgInfo->CreateOver(this, infoPlace ? infoPlace->m_hWnd : nullptr);

  m_pImgSaveSets = std::make_unique<CDlg_ImgSaveSets>(this, &m_StNewUIParameter);
  if (m_pImgSaveSets->Create(this)) {
    m_pImgSaveSets->ShowWindow(SW_SHOW);
    if (CWnd* savePlace = GetDlgItem(kSavePanelPlace)) {
      CRect r;
      savePlace->GetWindowRect(&r);
      ScreenToClient(&r);
      m_pImgSaveSets->MoveWindow(&r);
    }
  }
  if (m_gbQuick.m_hWnd) m_gbQuick.SetStyle(1);

  // Small screens: the panels can fold away to make room.
  if (GetSystemMetrics(SM_CYSCREEN) > 768) return;
  CRect info;
  if (m_pImgInfo->m_hWnd) m_pImgInfo->GetWindowRect(&info);
  m_nPanelHeight = info.Height();
  if (m_btnPanels.m_hWnd) m_btnPanels.ShowWindow(SW_SHOW);
  m_bPanelsCollapsed = FALSE;
  for (int id : {kSavePanelPlace, kInfoPanelPlace})
    if (CWnd* place = GetDlgItem(id)) place->ShowWindow(SW_HIDE);
}

void CMainUIDialog::TogglePanels() {
  CRect window;
  GetWindowRect(&window);
  const bool showing = m_bPanelsCollapsed != FALSE;
  int delta;
  if (showing) {
    m_btnPanels.SetSkin(IDB_PANELS_SHOWN, IDB_PANELS_SHOWN, IDB_PANELS_SHOWN_OVER, IDB_PANELS_SHOWN, 0, 0,
                        CxSkinButton::kOwnSize, 0, 0);
    delta = m_nPanelHeight;
  } else {
    m_btnPanels.SetSkin(IDB_PANELS_HIDDEN, IDB_PANELS_HIDDEN, IDB_PANELS_HIDDEN_OVER, IDB_PANELS_HIDDEN, 0, 0,
                        CxSkinButton::kOwnSize, 0, 0);
    delta = -m_nPanelHeight;
  }
  for (CWnd* panel : {static_cast<CWnd*>(m_pImgInfo.get()), static_cast<CWnd*>(m_pImgSaveSets.get())})
    if (panel && panel->m_hWnd) panel->ShowWindow(showing ? SW_SHOW : SW_HIDE);
  // The buttons along the bottom follow the window's edge.
  for (int id : {20002, 20001, 20003, 20005, 20006, 20007}) {
    CWnd* button = GetDlgItem(id);
    if (!button) continue;
    CRect r;
    button->GetWindowRect(&r);
    ScreenToClient(&r);
    r.OffsetRect(0, delta);
    button->MoveWindow(&r);
    button->Invalidate();
  }
  SetWindowPos(nullptr, 0, 0, window.Width(), window.Height() + delta, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_bPanelsCollapsed = !m_bPanelsCollapsed;
}

void CMainUIDialog::OnBnClickedPanels() { TogglePanels(); }

// ------------------------------------------------------------------------------ About, Help, Port, Details

void CMainUIDialog::OnBnClickedAbout() {
  EnableUI(FALSE);
  CDlg_About about(this);
  about.DoModal();
  EnableUI(TRUE);
}

void CMainUIDialog::OnBnClickedHelp() {
  // The help file of the mode in the interface language; empty when the module's path is unknown.
  WCHAR path[MAX_PATH] = {};
  GetHelpFilePath(GetLanguageCode(g_nLanguageIndex), path);
  TraceW(u"helpFile = %s", path);
  try {
    HtmlHelpW(m_hWnd, path, HH_DISPLAY_TOPIC, 0);
  } catch (...) {
    ShowMessage<CErrorDlg>(*this, IDS_HELP_FAILED);
  }
  Sleep(10);
}

BOOL CMainUIDialog::OnHelpInfo(HELPINFO* pHelpInfo) {
  OnBnClickedHelp();
  return CDialog::OnHelpInfo(pHelpInfo);
}

void CMainUIDialog::OnBnClickedPort() {
  EnableUI(FALSE);
  const int portType = m_StNewUIParameter.iPortType;
  CPortSettingDlg dlg(&m_StNewUIParameter, this);
  if (dlg.DoModal() == IDOK) {
    if (m_StNewUIParameter.iPortType != portType && m_StNewUIParameter.iPortType != 0) MarkCustomSetting();
    SetWindowTitle();
  } else {
    m_StNewUIParameter.iPortType = portType;
  }
  EnableUI(TRUE);
}

void CMainUIDialog::OnBnClickedDetails() {
  if (m_pSettingInfo) m_pSettingInfo->DoModal();
}
