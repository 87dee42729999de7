// The data source's core: one TWAIN call (DsTriplet), the handler family and its DAT map, the
// object graph (CDS with its router, engine and proxies), the engine CDsAssistor with the TWAIN
// state, and the UI host through which the engine reaches the scan window.
#pragma once

#include <afxtempl.h>
#include <afxwin.h>
#include <twain.h>

#include <atomic>
#include <string>

#include "image.h"
#include "scanwindow.h"

// One TWAIN call as DS_Entry receives it.
struct DsTriplet {
  pTW_IDENTITY pOrigin;
  TW_UINT32 DG;
  TW_UINT16 DAT;
  TW_UINT16 MSG;
  TW_MEMREF pData;
};

// A handler of the calls of one DAT; constructing one enters it in g_MsgMap.
class CMsgLib {
 public:
  explicit CMsgLib(TW_UINT16 dat);
  virtual TW_UINT16 Handle(DsTriplet* triplet) = 0;
  virtual ~CMsgLib() = default;
};

typedef CMap<WORD, WORD, CMsgLib*, CMsgLib*> CMsgMap;
// DAT to handler; defined by the module before its handlers so that it exists when they register.
extern CMsgMap g_MsgMap;

// The TWAIN states, times 100.
enum : TW_UINT16 { DS_STATE_3 = 300, DS_STATE_4 = 400, DS_STATE_5 = 500, DS_STATE_6 = 600, DS_STATE_7 = 700 };

// Process-wide flags of the engine.
extern BOOL g_bNoUI;               // MSG_ENABLEDS asked for no window
extern BOOL g_bCloseReqSent;       // MSG_CLOSEDSREQ sent since the last re-arm
extern BOOL g_bUserClosedWindow;   // the user closed the scan window
extern BOOL g_b_devmon_close;      // the scanner device is closed
extern BOOL g_bMorePages;          // MSG_ENDXFER found a further page
extern BOOL g_bBatchHasNoPage;     // an error without the window lost the batch's page: nothing to transfer
extern BOOL g_bScanErrorTold;      // the window showed the user an error of the running scan
// Host quirks, from the host executable's name.
extern BOOL g_bOfficeHost, g_bAlign4Host, g_bPhotoshopHost, g_bTopMostHost, g_bPhotoshopCS2Host, g_bMspHost,
    g_bTwainClientHost, g_bAcrobatHost, g_bIEditHost, g_bIEditStubHost;
// Clears every host quirk: each connection derives them anew from its host's name.
void ResetHostQuirks();
// Every process-wide value of the source other than the capability stores (the engine's flags,
// the model's, the transfer side's, the scanner driver's and the scan window's) back as a freshly
// loaded module has it.
void ResetSessionGlobals();

// What the window calls on the engine.
class CDsProxy {
 public:
  // 0: the window asks the application to close the source (MSG_CLOSEDSREQ); other values end
  // the transfer of a page that MSG_ENDXFER would otherwise wait for.
  virtual void NotifyClose(int flag) = 0;
  virtual void NotifyXferReady() = 0;
  virtual void NotifyCloseDSReq() = 0;
  virtual void NotifyMergeScanErrorEnd() = 0;
  virtual TW_UINT16 GetState() = 0;
  virtual void SetState(TW_UINT16 state) = 0;
  virtual ~CDsProxy() = default;
};

// ---- UI host ------------------------------------------------------------------------------

class CUIImp : public CObject {
 public:
  virtual int Show(int command) = 0;
  virtual int Destroy() = 0;
  // The window's thread has ended (IScanWindow::Forget).
  void Forget() {
    if (m_pWindow) m_pWindow->Forget();
  }
  virtual int PreTranslate(MSG* msg) = 0;
  virtual int Create(CDsProxy* engine, HWND parent) = 0;
  IScanWindow* Window() const { return m_pWindow; }

 protected:
  DWORD m_dwReserved[2] = {0, 0};
  IScanWindow* m_pWindow = nullptr;
};

class CTwainUIImp : public CUIImp {
 public:
  ~CTwainUIImp() override;
  int Show(int command) override;
  int Destroy() override;
  int PreTranslate(MSG* msg) override;
  int Create(CDsProxy* engine, HWND parent) override;
};

class CUIFactory : public CObject {
 public:
  virtual int CreateUIImp(CUIImp** imp) = 0;
};

class CTwainUIFactory : public CUIFactory {
 public:
  int CreateUIImp(CUIImp** imp) override;
};

class CFakeUI : public CObject {
  DECLARE_DYNCREATE(CFakeUI)
 public:
  ~CFakeUI() override;
  int CreateUI(CDsProxy* engine, HWND parent);
  int ShowUI(int command);
  // 1 when none is held; on another thread than the one that made it the window cannot be
  // destroyed (Windows refuses), so it is kept, with its implementation: 1 as well.
  int DestroyUI();
  IScanWindow* Window() const { return m_pImp ? m_pImp->Window() : nullptr; }
  // Whether the calling thread may destroy the window held: it made it, or none is held.
  bool OnWindowThread() const { return !m_pImp || m_dwThread == GetCurrentThreadId(); }
  // The thread that made the window has ended, and its windows with it: the window object lets
  // go of them without a call to any, and belongs to the calling thread from now on.
  void ForgetWindowsOfEndedThread();

 private:
  CUIImp* m_pImp = nullptr;
  DWORD m_dwThread = 0;  // the thread that made the window held
};

class CFakeScanner : public CObject {
  DECLARE_DYNCREATE(CFakeScanner)
 public:
  ~CFakeScanner() override;

 private:
  CObject* m_pImp = nullptr;  // nothing sets it: the scanner is driven through g_LLD
};

// ---- engine -------------------------------------------------------------------------------

class CDsAssistor : public CObject, public CDsProxy {
  DECLARE_DYNCREATE(CDsAssistor)
 public:
  CDsAssistor();
  ~CDsAssistor() override;

  void SetProxies(CFakeUI* ui, CFakeScanner* scanner) {
    m_pUI = ui;
    m_pScanner = scanner;
  }
  IScanWindow* Window() const { return m_pUI ? m_pUI->Window() : nullptr; }
  // The application's window given with MSG_ENABLEDS.
  HWND ParentWindow() const { return m_hParent; }

  TW_UINT16 GetDsIdInfo(DsTriplet* triplet);
  // MSG_OPENDS in state 3, before ConnectApp: the session starts as in a freshly loaded module
  // (the source manager may have kept the module loaded since the last one), and the calling
  // thread owns the source's windows.
  void StartSession();
  TW_UINT16 ConnectApp(DsTriplet* triplet);
  void ForgetApplication() { m_AppId.Id = 0; }
  TW_UINT32 ApplicationId() const { return m_AppId.Id; }
  const TW_IDENTITY& Application() const { return m_AppId; }
  const TW_IDENTITY& Source() const { return m_SourceId; }
  TW_UINT16 enableDS(const TW_USERINTERFACE* ui);
  TW_UINT16 DisableDS(const TW_USERINTERFACE* ui);
  // MSG_CLOSEDS: from states 5 to 7 first what MSG_DISABLEDS does; any window left (APP mode's,
  // kept through a disable) goes too, since the source manager frees the module at once.
  TW_UINT16 CloseDS();
  // A call that arrives while the source works on an earlier call (withinCall) or runs a loop of
  // its own: refused with TWCC_SEQERROR, except a disable or close within a call, which is taken
  // as the user's cancel of the work and answered TWRC_SUCCESS; CarryOutDeferred does it once the
  // call beneath has returned. The source manager frees the library at once when a close answers
  // success, so a close taken keeps the library loaded for good (or, when it cannot, is refused
  // and only cancels the work).
  TW_UINT16 CallDuringWork(DsTriplet* triplet, bool withinCall);
  void CarryOutDeferred();
  // The thread that owned the source has ended and the calling one has taken it over: the work
  // its calls left running is stopped and waited for, its windows are forgotten, and a disable
  // or close it took during a call that never returned is carried out.
  void OwnerThreadEnded();
  // A disable or close waits for the running call, which ends as cancelled.
  bool CallCancelled() const { return m_bDisableDeferred || m_bCloseDeferred; }

  TW_UINT16 GetState() override { return m_DsState; }
  void SetState(TW_UINT16 state) override { m_DsState = state; }
  TW_UINT16 GetConditionCode() const { return m_ConditionCode; }
  void SetConditionCode(TW_UINT16 cc) { m_ConditionCode = cc; }
  bool HoldsMutex() const { return m_hMutex != nullptr; }

  void NotifyClose(int flag) override;
  void NotifyXferReady() override;
  void NotifyCloseDSReq() override;
  void NotifyMergeScanErrorEnd() override;

  const std::u16string& GetXferFileName() const { return m_XferFileName; }
  void SetXferFileName(const std::u16string& name) { m_XferFileName = name; }

  // The page of the batch in its page store, and the transfer mechanism last used (0 native,
  // 1 memory, 2 file).
  CImage& PageImage() { return m_Image; }
  void SetXferMech(int mech) { m_nXferMech = mech; }
  int GetXferMech() const { return m_nXferMech; }
  // Whether MSG_ENDXFER found a further page (the only writer).
  TW_UINT16 m_bMorePagesFlag = 0;

 private:
  void Notify(TW_UINT16 msg);
  void ReleaseMutex_();
  void DisableWork();
  // False, with TWCC_SEQERROR, on a thread other than the one that made the source's windows.
  bool OnWindowThread();

  BYTE* m_pWorkBlock = nullptr;
  HWND m_hParent = nullptr;
  std::u16string m_XferFileName;
  CImage m_Image;
  int m_nXferMech = 0;
  TW_UINT16 m_DsState = 0;
  // Told to a second thread of the application while the first one's call runs.
  std::atomic<TW_UINT16> m_ConditionCode{TWCC_SUCCESS};
  TW_IDENTITY m_SourceId{};
  TW_IDENTITY m_AppId{};
  CFakeUI* m_pUI = nullptr;
  CFakeScanner* m_pScanner = nullptr;
  HANDLE m_hMutex = nullptr;
  // MSG_ENABLEDS without a window is scanning; a close request it raised waits for its outcome.
  bool m_bEnablingWithoutUI = false;
  bool m_bCloseReqHeld = false;
  // A disable or close taken during a call, carried out once it has returned.
  bool m_bDisableDeferred = false;
  bool m_bCloseDeferred = false;
};

// The engine of the process, set when the graph is wired.
extern CDsAssistor* p_DsAss;

// The mutex name "Global\<File Prefix>_sign" of this model.
std::u16string DsMutexName();
// TW_FIX32 and float.
TW_FIX32 FloatToFix32(float value);
float Fix32ToFloat(TW_FIX32 fix);

// ---- object graph and entry ---------------------------------------------------------------

class CColMsg : public CObject {
 public:
  TW_UINT16 Route(DsTriplet* triplet);
  int SetAssistor(CDsAssistor* engine);
};

class CDS : public CObject {
  DECLARE_DYNCREATE(CDS)
 public:
  ~CDS() override;
  TW_UINT16 Dispatch(DsTriplet* triplet) { return m_pRouter->Route(triplet); }
  CDsAssistor* Engine() const { return m_pEngine; }

  CColMsg* m_pRouter = nullptr;
  CDsAssistor* m_pEngine = nullptr;
  CFakeScanner* m_pScanner = nullptr;
  CFakeUI* m_pUI = nullptr;
};

class CScannerTemplate : public CObject {
 public:
  CScannerTemplate(CRuntimeClass* scanner, CRuntimeClass* ui, CRuntimeClass* engine)
      : m_pScannerClass(scanner), m_pUIClass(ui), m_pEngineClass(engine) {}
  virtual CDS* CreateDS();

 private:
  CRuntimeClass* m_pScannerClass;
  CRuntimeClass* m_pUIClass;
  CRuntimeClass* m_pEngineClass;
};

class CTwainDsApp : public CWinApp {
 public:
  ~CTwainDsApp() override;
  BOOL InitInstance() override;
  int ExitInstance() override;
  TW_UINT16 DS_Entry(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData);

 private:
  // The call on the thread that owns the source (forAnotherThread: sent there by another one).
  TW_UINT16 Carry(DsTriplet* triplet, bool forAnotherThread);

  CDS* m_pDS = nullptr;
};

// ---- handlers -----------------------------------------------------------------------------

#define RC_DECLARE_HANDLER(name, dat)                   \
  class name : public CMsgLib {                         \
   public:                                              \
    name() : CMsgLib(dat) {}                            \
    TW_UINT16 Handle(DsTriplet* triplet) override;      \
  };
RC_DECLARE_HANDLER(CMsgIdentity, DAT_IDENTITY)
RC_DECLARE_HANDLER(CMsgInterface, DAT_USERINTERFACE)
RC_DECLARE_HANDLER(CMsgXferGroup, DAT_XFERGROUP)
RC_DECLARE_HANDLER(CMsgCapability, DAT_CAPABILITY)
RC_DECLARE_HANDLER(CMsgImageInfo, DAT_IMAGEINFO)
RC_DECLARE_HANDLER(CMsgImageFileXfer, DAT_IMAGEFILEXFER)
RC_DECLARE_HANDLER(CMsgImageNativeXfer, DAT_IMAGENATIVEXFER)
RC_DECLARE_HANDLER(CMsgSetupFileXfer, DAT_SETUPFILEXFER)
RC_DECLARE_HANDLER(CMsgSetupMemXfer, DAT_SETUPMEMXFER)
RC_DECLARE_HANDLER(CMsgStatus, DAT_STATUS)
RC_DECLARE_HANDLER(CMsgPendingXfer, DAT_PENDINGXFERS)
RC_DECLARE_HANDLER(CMsgImageLayout, DAT_IMAGELAYOUT)
RC_DECLARE_HANDLER(CMsgPallette8, DAT_PALETTE8)
#undef RC_DECLARE_HANDLER

class CMsgImageMemXfer : public CMsgLib {
 public:
  CMsgImageMemXfer() : CMsgLib(DAT_IMAGEMEMXFER) {}
  ~CMsgImageMemXfer() override { delete[] m_pRowBuf; }
  TW_UINT16 Handle(DsTriplet* triplet) override;

 private:
  BYTE* m_pRowBuf = nullptr;
  int m_nRowBufSize = 0;
  int m_nRowOffset = 0;
};
