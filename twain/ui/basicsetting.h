// The basic settings page of the scan window: document source, colour mode, resolution and scan
// size, and in APP mode the file type of the saved images, manual duplex, automatic crop and the
// merge / page-by-page / ID-card choice; horizontal scan where the model offers it. A frameless
// child of the main window (template 10369) placed over its page placeholder. Every change is
// written into the window's settings record at once (the page keeps no copy) and marks the
// setting custom; choosing the value already stored changes nothing. Enter and Escape never close
// it; Alt with the language's preview or scan key runs the window's preview (20005) or scan
// (20006) command.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

#include "drawstatics.h"
#include "msgdlg.h"
#include "skinbutton.h"
#include "transctl.h"
#include "imgsavesettings.h"
#include "uiparam.h"

#include <string>
#include <vector>

class CMainUIDialog;

// The resolution table: the dots per inch of each entry of the resolution list the page last
// built (before the first build: 75, 150, 300, 600, 1200, 300). The window's GetResolution reads
// the stored resolution index through it.
inline constexpr int kResolutionTableSize = kMaxResolutionIndex + 1;
// The dots per inch of an entry; an index outside the current list answers its nearest entry.
int GetResolutionTableDpi(int index);
// The number of entries of the current list.
int GetResolutionTableCount();
// Back to the table of a freshly loaded module.
void ResetResolutionTable();

// The resolutions (dots per inch, at most kResolutionTableSize) the model offers for a source,
// colour mode and size index; idCardScan: APP mode's ID-card scan is on. Answers the count.
int BuildResolutionList(int source, int colorMode, int sizeIndex, bool idCardScan, int* dpis);

// The entries of the source box besides the automatic source: flatbed, feeder (unless the model
// has none), feeder two-sided (models with automatic duplex).
int GetSourceEntryCount();
// The document source of an entry of the source box and back, by the model's flags: on platform
// N with more than one entry the automatic source comes first (entry 0 is source 4, entry k
// source k - 1); on platform N with the flatbed alone every entry is the flatbed.
int SourceFromComboIndex(int index);
int ComboIndexFromSource(int source);

// APP mode's file-type list: the image types first ("BMP", "JPG", "TIF", "PDF", "PNG", then "OFD"
// with HasOFD and the official-document PDF with HasPDFDOC), then the text-recognition types when
// OCR is available. The number of image types at its head:
int GetImageFileTypeCount();
// The selection of the file-type list as the page last showed it (the window's source rules read
// it), and the size index an ID-card scan uses, kept when the page sets it.
extern int g_nFileTypeIndex;
extern int g_nIDCardScanSize;

class CBasicSetting : public CScanDialog {
 public:
  enum { IDD = 10369 };

  // pMain: the window whose settings record, save panel, advanced page and preview the page works on.
  explicit CBasicSetting(CMainUIDialog* pMain);
  ~CBasicSetting() override;

  // Makes the page as a child of parent from the language library's template (hidden until shown).
  BOOL Create(CWnd* pParent);
  using CScanDialog::Create;

  // Re-derives every control from the record and the save settings.
  void RefreshControls();
  // Refills the size and resolution lists for the stored source and colour and selects sizeIndex
  // (-1: the source's default size). The stored size never stays -1.
  void FillScanSizeAndResolution(int sizeIndex);
  // Rebuilds the resolution list (string ids) for the record and rewrites the resolution table.
  void GetResolutionID(UINT* list, int* count);
  // Selects the stored size in the size box (after the preview changed it).
  void SyncScanSizeSelection();
  // With HasHorizontal: horizontal scan offered only for paper kinds that can lie sideways.
  void UpdateHorizontalAvailability();
  // The source the source box shows.
  int GetSelectedSource();
  // Hands a message to the page's tooltip, when it has one (the window's keyboard hook).
  void RelayToolTipEvent(MSG* pMsg);
  CToolTipCtrl* GetToolTip() { return m_pToolTip; }
  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}

  afx_msg void OnCbnSelchangeComboSource();
  afx_msg void OnCbnSelchangeComboColor();
  afx_msg void OnCbnSelchangeComboResolution();
  afx_msg void OnCbnSelchangeComboScanSize();
  afx_msg void OnCbnSelchangeComboFiletype();
  afx_msg void OnBnClickedCheck1();
  afx_msg void OnBnClickedAutoCrop();
  afx_msg void OnBnClickedHorizontal();
  afx_msg void OnBnClickedRadioMergeScan();
  afx_msg void OnBnClickedRadioNormalScan();
  afx_msg void OnBnClickedRadioIDCardScan();
  afx_msg void OnBnClickedIDCardSettings();
  afx_msg void OnBnClickedFormatInfo();
  afx_msg void OnBnClickedRestoreDefaults();
  afx_msg void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void ReadModelOptions();
  void LoadPageBitmaps();
  void FillFileTypeList();
  // The file-type entry of the stored type (the last one for a type of no entry).
  int StoredFileTypeIndex();
  bool IsFileTypeMergeable();
  // The manual-duplex box counts: APP mode, the feeder shown and the box checked.
  bool ManualDuplexEffective();
  UINT FormatInfoStringId() const;
  void UpdateFormatInfoTip();
  // The merge and ID-card radios into the record and the save settings.
  void ApplyScanKindRadios();
  void ApplyColorModeToAdvanced();
  void RefreshSavePanel();

  BasicSetting& Basic();
  ImgSaveSettings* Save();
  bool IDCardScanOn();
  void SetShown(int id, bool shown);
  void SetEnabled(int id, bool enabled);
  void FillComboTexts(int id, const std::vector<std::u16string>& texts);
  std::u16string EntryText(int id, int index);
  int ComboSelection(int id);
  void SelectEntry(int id, int index);
  void FillCombo(int id, const UINT* ids, int count);

  CMainUIDialog* m_pMain;
  CTransCheckBox m_chkManualDuplex, m_chkAutoCrop, m_chkHorizontal;
  CTransCheckBox m_radMerge, m_radNormal, m_radIDCard;
  CxSkinButton m_btnRestore, m_btnFormatInfo;
  CToolTipCtrl* m_pToolTip = nullptr;
  HICON m_hInfoIcon = nullptr;
  bool m_bNoManualDuplex = false;   // the model has no manual duplex
  bool m_bHorizontalMoved = false;  // the horizontal check has been moved clear of the one above
};
