// The data source's own scan window: scan settings on two pages, the preview pane, the named
// settings and the Scan, Preview, Port, Help, About and Close buttons. The UI host creates it as a
// modeless dialog over the application's window (template 10257, or 1004 in APP mode, where it
// also carries the image-information and save-settings panels and the merge-scan and ID-card
// series), so it lives in the application's message loop; keys reach it through a WH_GETMESSAGE
// hook. The same object runs the scan without a window, never shown then.
//
// The members come in four sections: the window's life ("window"), the scans ("scan flows"), the
// preview ("preview") and the remaining commands ("commands").
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "image.h"
#include "imgsavesets.h"
#include "mergedlg.h"
#include "papersize.h"
#include "previewstatic.h"
#include "scanprogress.h"
#include "scanwindow.h"
#include "settinginfo.h"
#include "sizeinfo.h"
#include "skinbutton.h"
#include "drawstatics.h"
#include "transctl.h"
#include "twrc.h"
#include "uiparam.h"

class CBasicSetting;
class CAdvancedSetting;

// The class of the APP-mode template (1004), by which the scan application finds the window.
inline constexpr const char16_t* kMainWindowClass = u"Q7700UIFLAG";

// Messages of the window: the preview lines read (wParam the last line, lParam the total), the
// error notice (wParam 10: text 1128), and the title changed, posted to the application in APP
// mode.
inline constexpr UINT WM_DS_PREVIEWLINES = 0x575;
inline constexpr UINT WM_DS_ERRORNOTICE = 0xA41;
inline constexpr UINT WM_DS_APPTITLE = 0x943;

// Timers of the window.
inline constexpr UINT_PTR kTimerTopMost = 30003;       // back to not top-most
inline constexpr UINT_PTR kTimerCloseOnActivate = 30006;  // the close path after an activation
inline constexpr UINT_PTR kTimerFocusScan = 30011;     // focus Scan once the window is up

// The marker of a network installation (net_install.dat): its content is the mode letter that
// applied the address ('A' APP mode, 'T' TWAIN mode, 'D' both) and the installation's time stamp.
// The new content for a window of mode own ('A' or 'T') with the marker read (empty: none) and
// the installation's stamp; empty when this mode has applied that installation already.
std::u16string NetInstallMarkerUpdate(const std::u16string& marker, const std::u16string& stamp, char16_t own);

// The built-in settings' names as the settings file keeps them and as the window shows them, in
// the window's language whatever the language of the window that stored them. The current
// setting's name: the custom setting is stored as "Custom"; a name stored in any language's form
// (as earlier versions stored it) is the custom setting too. The saved default setting keeps the
// name of the language that saved it first, and is listed, chosen and kept from deletion under
// the window's. Other names are stored and shown as they are.
std::u16string StoredSettingName(const std::u16string& shown);
std::u16string ShownSettingName(const std::u16string& stored);
std::u16string StoredSavedName(const std::u16string& shown);
std::u16string ShownSavedName(const std::u16string& stored);
// Whether a name is the custom or the default setting's in any language: no setting of the user's
// is saved under it.
bool IsCustomSettingName(const std::u16string& name);
bool IsDefaultSettingName(const std::u16string& name);

// What the window tells the user of a damaged settings file, in its language: what became of the
// file, named without its folder (the files kept aside lie beside it), and the settings lost.
struct CfgRepairNotice;
std::u16string SettingsNoticeText(const CfgRepairNotice& notice);

class CMainUIDialog : public CDialog, public IScanWindow, public IPreviewOwner, public IScanInfoSource {
  DECLARE_DYNAMIC(CMainUIDialog)

 public:
  // ======================================================================================= window
  CMainUIDialog();
  ~CMainUIDialog() override;
  CMainUIDialog(const CMainUIDialog&) = delete;
  CMainUIDialog& operator=(const CMainUIDialog&) = delete;

  // Creates the window from template 1004 in APP mode, else 10257, over parent.
  BOOL CreateMainWindow(CWnd* parent);

  // IScanWindow: life, keys and the small state the core reads.
  using CDialog::Create;  // the dialog's own forms stay callable beside the seam's
  bool Create(CDsProxy* engine, HWND parent, bool appMode) override;
  void Show(int command) override;
  void Destroy() override;
  void Forget() override;
  BOOL PreTranslate(MSG* msg) override;
  void ClearScanRunning() override;
  BOOL ScanError() override { return m_bScanError.load(); }
  void SetBusy(BOOL busy) override { m_bBusy = busy; }
  void EnableUI(BOOL enable) override;
  void ShowError(UINT stringId) override;
  void ShowDevMonError(int operation, int status) override;
  void ShowDeferredErrors() override;
  void MarkEndScanOnActivate() override;
  void ClearEndScanOnActivate() override { m_bCloseOnActivate = FALSE; }
  void ActivateMain() override;
  void SetTopMost(BOOL on) override;
  ISaveSettings* SaveSettings() override;

  // IScanInfoSource (the information panels).
  const NewUIParameter& UIParameter() override { return m_StNewUIParameter; }
  // Dots per inch: without a window the application's resolution, else that of iResolution in
  // the current resolution list.
  int GetResolution() override;
  HFONT GetInfoFont() override;
  void RunCommand(UINT command) override;

  // iSource of the working record.
  int GetDocumentSource() const { return m_StNewUIParameter.basicsetting.iSource; }
  // The buttons' pictures and texts, the tooltips and the backgrounds.
  void SkinButtons();
  void ShowScanTip() {}
  void SetWindowTitle();
  // Start-up settings: default and current setting, network installation; 0 on a store failure.
  int initializeSetting();
  // Tells the user what became of a damaged settings file (never without a window).
  void TellSettingsNotice();
  // USB only: the device must answer; else the error dialog once.
  void CheckConnection();
  // The close path: focus Close, then ask the application to close the source.
  void ClosePath();
  void RequestClose();
  // The basic and the advanced page in the rectangle of 10315, the basic one shown; their
  // deletion; a message for the pages' tooltips (the keyboard hook's relay).
  void CreatePages();
  void DeletePages();
  void RelayToPages(MSG* msg);
  // A network installation's address applied to the working record once per mode (the marker
  // net_install.dat); false when the record could not be saved.
  bool ApplyNetworkInstallation(NewUIParameter* working, std::u16string* current, const std::u16string& defaultName);

  // The window's keyboard hook for the thread (one per window), and its procedure.
  static LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam);
  HHOOK Hook() const { return m_hHook; }
  // The window the hook routes to; null when none.
  static CMainUIDialog* s_pHooked;

  NewUIParameter m_StNewUIParameter = {};
  // The last scan ended in an error; the scan thread sets it too.
  std::atomic<BOOL> m_bScanError{FALSE};
  BOOL m_bBusy = FALSE;              // a preview or scan runs: Scan and Preview are ignored
  BOOL m_bCloseOnActivate = FALSE;   // set for a Photoshop host; cleared by every image transfer
  BOOL m_bWithoutUI = FALSE;         // the scan without a window: never shown
  BOOL m_bAppMode = FALSE;
  bool m_bSettingsReadOnly = false;  // the settings file is damaged and left as it is: never saved
  CDsProxy* m_pEngine = nullptr;
  HWND m_hAppWindow = nullptr;       // the application's window the enable gave
  HWND m_hDisabledByBox = nullptr;   // the application's window while an error box disables it
  HHOOK m_hHook = nullptr;
  HINSTANCE m_hLangLib = nullptr;    // the language library; null: this module's own resources
  HINSTANCE m_hSavedResource = nullptr;
  HINSTANCE m_hSavedTextLibrary = nullptr;  // where the texts came from before the window
  HBITMAP m_hBasicBackground = nullptr;  // 10453 (10454 right to left)
  HBITMAP m_hAppBackground = nullptr;    // 1007 in APP mode, 10447 for the TWAIN advanced tab

  // Owned objects, made in OnInitDialog and deleted by the destructor.
  CBasicSetting* m_pBasicSetting = nullptr;
  CAdvancedSetting* m_pAdvancedSetting = nullptr;
  std::unique_ptr<CDlg_SettingInfo> m_pSettingInfo;
  std::unique_ptr<CScanProgressDlg> m_pProgressDlg;
  std::unique_ptr<CDlg_ImgINFO> m_pImgInfo;
  std::unique_ptr<CDlg_ImgSaveSets> m_pImgSaveSets;
  std::unique_ptr<CDlg_MergeScan> m_pMergeScan;
  std::unique_ptr<CDlg_IDCardScan> m_pIDCardScan;
  std::unique_ptr<CDlg_IDCardScanInfo> m_pIDCardScanInfo;
  int m_nIDCardLayout = 0;  // the layout CDlg_IDCardScan shows and sets, copied to and from the save settings

  // The 27 controls the data exchange binds in both templates.
  CxSkinButton m_btnScan;      // 20006
  CxSkinButton m_btnPreview;   // 20005
  CxSkinButton m_btnClose;     // 20007
  CxSkinButton m_btnPort;      // 20003
  CxSkinButton m_btnAbout;     // 20001
  CxSkinButton m_btnHelp;      // 20002
  CComboBox m_cbUnit;          // 20004
  CStaticTrans m_stUnit;       // 10208
  CComboBox m_cbSettings;      // 10301
  Trans_GroupBox m_gbQuick;    // 10342
  CxSkinButton m_btnSave;      // 10302
  CxSkinButton m_btnDelete;    // 10303
  CxSkinButton m_btnDetails;   // 10314
  CPreviewStatic m_Preview;    // 10139
  CScrollBar m_sbHorz;         // 10151
  CScrollBar m_sbVert;         // 10150
  CxSkinButton m_btnSelect;    // 10149, tool 0
  CxSkinButton m_btnZoomIn;    // 10152, tool 1
  CxSkinButton m_btnZoomOut;   // 10153, tool 2
  CxSkinButton m_btnHand;      // 10310, tool 3
  CxSkinButton m_btnDiscard;   // 10311
  CSizeInfoStatic m_SizeInfo;  // 10185 (TWAIN mode)
  CStaticWithBkgBMP m_tabBasic;     // 10352
  CStaticWithBkgBMP m_tabAdvanced;  // 10353
  CxSkinButton m_btnPanels;    // 1000 (APP mode, small screens)
  CxSkinButton m_btn10298;     // hidden
  CxSkinButton m_btn10299;     // hidden
  CToolTipCtrl m_ToolTip;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnInitDialog() override;
  void OnOK() override {}      // Enter never closes the window
  void OnCancel() override {}  // nor does Escape

  afx_msg void OnBnClickedClose();
  afx_msg void OnClose();
  afx_msg void OnDestroy();
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg LRESULT OnErrorNotice(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  // An error box's text: a string of the language library, or (stringId 0) the scanner driver's
  // text for a status of an operation.
  struct ErrorBox {
    UINT stringId;
    int operation;
    int status;
  };
  // The box of an error that ends a scan, shown at once on the window's thread and kept for
  // ShowDeferredErrors on any other; the scan is marked failed.
  void ReportScanError(const ErrorBox& box);
  void ShowErrorBox(const ErrorBox& box);
  const DWORD m_dwWindowThread = GetCurrentThreadId();  // the application's thread, which makes the window
  std::mutex m_ErrorLock;
  std::vector<ErrorBox> m_DeferredErrors;  // guarded by m_ErrorLock
  // The error boxes shown, innermost last: the window's and not ShowErrorBox's frame's, which a
  // thread that ends in a box never unwinds (Forget lets them go).
  std::vector<std::unique_ptr<CErrorDlg>> m_ErrorBoxes;

 public:
  // =================================================================================== scan flows
  afx_msg void OnBnClickedScan();
  // One scan: 1 handed over, 0 nothing done, -1 failed or cancelled.
  int Scan_();
  bool ScanWithoutUI() override;
  int UpdateNoUIScanParam(int nColorMode, int nResolution, int nScanSize, int nScanSource);
  int SetScanParam(int apply) override;
  BOOL QueryFeederLoaded() override;
  static int __stdcall myScanCallBack(void* context, int code);
  static int __stdcall FlatbedScanCallBack(void* context, int code);
  // The scanner a record names, for the preview and the scan alike: the machine's first USB
  // still-image device, or the network address chosen.
  static const char* DevicePath(const NewUIParameter& p);

  ScanPage* Page() override;
  int OpenDevice() override;
  HWND OpenProgressDialog() override;
  void RunProgressDialog(HWND dialog, HANDLE started) override;
  HWND ManualDuplexDialog() override;
  void RunManualDuplexDialog() override;
  bool HasMergeScanDialog() override;
  int RunMergeScanDialog(bool pageFailed) override;
  void ResetMergeScan() override;
  void SetMergeScanNextPage(BOOL next) override;
  bool HasIDCardDialog() override;
  int IDCardPageNumber() override;
  int RunIDCardDialog() override;
  void ResetIDCard() override;
  void SetIDCardNextPage(BOOL next) override;
  void PostScanCommand() override;

  int m_nWidth = 0, m_nHeight = 0;  // pixels of the next scan image
  ScanPage m_ScanPage;              // the page of the batch; xferLine counts the transferred lines
  BOOL m_bParamsPending = TRUE;     // the scan thread sends the parameters (apply) before reading
  std::atomic<BOOL> m_bMergeScanNextPage{FALSE};
  std::atomic<BOOL> m_bIDCardScanNextPage{FALSE};
  ULONGLONG m_ullMergeBytes = 0;    // image bytes of the pages of one merge scan

  // APP mode's repeated test scan ("Self Testing" of the model file), instead of one scan.
  void TestScan();
  int m_nLastScanResult = 0;        // Scan_'s answer to the last Scan command

 private:
  // Ends a merge (or ID-card) series after a failed page: a new file name, the dialog's count
  // reset, the application told.
  void EndSeries(bool merge);
  // Whether the raw page of text recognition can be written beside target (else text 1223).
  bool ProbeRawFile(const std::u16string& target);
  // Too little disk or memory for the page (and the series it belongs to).
  bool ResourcesShortForScan(ISaveSettings* save);
  // Opens the scanner, checks the feeder and hands the scan to the core; -1 on a failure.
  int OpenAndHandOver();
  CScanProgressDlg& ProgressDialog();
  bool m_bPageSetUp = false;   // m_ScanPage describes the batch's page
  bool m_bHandedOver = false;  // the last scan reached MSG_XFERREADY

 public:

  // ====================================================================================== preview
  afx_msg void OnBnClickedPreview();
  bool OpenDeviceForPreview();
  static DWORD WINAPI Previewthread(LPVOID window);
  static DWORD WINAPI Previewthread2(LPVOID window);
  static DWORD WINAPI PreviewProgressPoller(LPVOID window);
  void ResetPreviewImage();
  void RebuildPreviewImage();
  void DiscardPreview(BOOL confirm);
  void ApplyScanSizeToPreview();
  void UpdatePreviewResolution();
  void UpdateSizeInfo(BOOL refresh);
  int GetPaperKind(int sizeIndex);
  // IPreviewOwner
  void NotifySelectionChanged() override;
  void SelectCustomScanSize() override;
  void SetZoomButtons(BOOL zoomInEnabled, BOOL zoomOutEnabled) override;
  void HandScrollPreviewBy(int dx, int dy) override;
  // IScanInfoSource: the scan area in inches.
  void GetScanRangeFromPreview(PaperRectInch* inches) override;
  afx_msg LRESULT OnPreviewLines(WPARAM lastLine, LPARAM total);

  CImage m_PreviewImage;  // the preview as read
  CImage m_DisplayImage;  // the copy shown, with the image adjustments
  int m_nPreviewWidth = 0, m_nPreviewHeight = 0;
  std::atomic<int> m_iPreviewRet{0};
  BOOL m_bPreviewDone = FALSE;
  // The area of the custom size entry of each source, in inches.
  PreviewArea m_CustomArea[5] = {{0, 0, 8.503937f, 11.692913f, 0}, {0, 0, 8.503937f, 14.015748f, 0},
                                 {0, 0, 8.503937f, 14.015748f, 0}, {0, 0, 8.503937f, 14.015748f, 0},
                                 {0, 0, 8.503937f, 14.015748f, 0}};

 private:
  // One preview run: the worker of either resolution, and the hand-over of its lines.
  DWORD RunPreviewWorker(bool fine);
  void SetCustomAreaFlag(bool custom);
  HWND m_hPreviewProgress = nullptr;           // the run's progress dialog
  class ImgEffectHelper* m_pPreviewEffects = nullptr;  // loaded for the run
  bool m_bPreviewRemap = false;                // the run's threshold remap
  std::atomic<int> m_nPreviewLinesRead{0};     // rows of the raw image the worker has finished
  int m_nPreviewLinesShown = 0;                // of those, rows copied into the display image
  std::atomic<int> m_bPreviewReadDone{0};      // the worker's first read returned: the poller ends
  std::atomic<int> m_nPreviewProgressBase{0};  // 90 once the poller saw the scanner finish

 public:

  // ===================================================================================== commands
  void MarkCustomSetting();
  // The settings box shows the default setting's name (false before the box is made).
  bool ShowsDefaultSetting() const;
  void ApplyLoadedSetting();
  void ApplySourceRules();
  void CreateAppPanels();
  void TogglePanels();
  afx_msg void OnBnClickedAbout();
  afx_msg void OnBnClickedHelp();
  afx_msg BOOL OnHelpInfo(HELPINFO* pHelpInfo);
  afx_msg void OnBnClickedPort();
  afx_msg void OnBnClickedDetails();
  afx_msg void OnBnClickedTool0();
  afx_msg void OnBnClickedTool1();
  afx_msg void OnBnClickedTool2();
  afx_msg void OnBnClickedTool3();
  afx_msg void OnBnClickedPanels();
  afx_msg void OnCbnSelchangeUnit();
  afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
  afx_msg void OnBnClickedShowBasic();     // 10243
  afx_msg void OnBnClickedShowAdvanced();  // 10291
  afx_msg void OnBnClickedDeleteSetting(); // 10303
  afx_msg void OnBnClickedSaveSetting();   // 10302
  afx_msg void OnCbnSelchangeSettings();
  afx_msg void OnCbnEditchangeSettings();
  afx_msg void OnCbnSelendcancelSettings();
  afx_msg void OnBnClickedDiscard();
  afx_msg void OnClickedTabAdvanced();  // 10353
  afx_msg void OnClickedTabBasic();     // 10352

  int m_nUnitIndex = 2;            // the unit box's selection
  int m_nSelSetting = -1;          // the chosen named setting's list index; -1 none
  BOOL m_bAdvancedTab = FALSE;     // the advanced page is the one shown
  BOOL m_bPanelsCollapsed = FALSE; // APP mode on small screens
  int m_nPanelHeight = 0;
};
