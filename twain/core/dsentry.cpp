// The entry of the data source: the checks every call passes, the router by DAT and the object
// graph built when the module is loaded.
#include "capability.h"
#include "dshelpers.h"
#include "modelini.h"
#include "sourceloop.h"
#include "twainds.h"

IMPLEMENT_DYNCREATE(CDS, CObject)

namespace {

// The application's calls running on this thread, nested.
thread_local int t_nCalls = 0;

// Calls that change nothing of the work in hand, answered whenever they come.
bool AnsweredDuringWork(const DsTriplet& t) {
  return (t.DAT == DAT_STATUS || t.DAT == DAT_IDENTITY) && t.MSG == MSG_GET;
}

// Only the application that opened the source talks to it.
bool FromOpeningApplication(const CDsAssistor& engine, pTW_IDENTITY origin) {
  const TW_UINT32 owner = engine.ApplicationId();
  return owner == 0 || (origin && TwLoad<TW_UINT32>(origin) == owner);
}

}  // namespace

TW_UINT16 CColMsg::Route(DsTriplet* triplet) {
  CMsgLib* handler = nullptr;
  if (!g_MsgMap.Lookup(triplet->DAT, handler) || !handler) return TWRC_FAILURE;
  return handler->Handle(triplet);
}

int CColMsg::SetAssistor(CDsAssistor* engine) {
  if (!engine) return 0;
  p_DsAss = engine;
  return 1;
}

CDS::~CDS() {
  delete m_pRouter;
  delete m_pEngine;
  if (m_pUI) m_pUI->DestroyUI();
  delete m_pUI;
  delete m_pScanner;
}

CDS* CScannerTemplate::CreateDS() {
  CDS* ds = static_cast<CDS*>(RUNTIME_CLASS(CDS)->CreateObject());
  if (!ds) return nullptr;
  auto* engine = static_cast<CDsAssistor*>(m_pEngineClass->CreateObject());
  auto* scanner = static_cast<CFakeScanner*>(m_pScannerClass->CreateObject());
  auto* ui = static_cast<CFakeUI*>(m_pUIClass->CreateObject());
  ds->m_pEngine = engine;
  ds->m_pScanner = scanner;
  ds->m_pUI = ui;
  if (!engine || !scanner || !ui) {
    delete ds;
    return nullptr;
  }
  engine->SetProxies(ui, scanner);
  ds->m_pRouter = new CColMsg;
  if (ds->m_pRouter->SetAssistor(engine) != 1) {
    delete ds;
    return nullptr;
  }
  return ds;
}

BOOL CTwainDsApp::InitInstance() {
  g_hInstance = AfxGetInstanceHandle();
  CScannerTemplate* tmpl =
      new CScannerTemplate(RUNTIME_CLASS(CFakeScanner), RUNTIME_CLASS(CFakeUI), RUNTIME_CLASS(CDsAssistor));
  m_pDS = tmpl->CreateDS();
  delete tmpl;
  return m_pDS != nullptr;
}

int CTwainDsApp::ExitInstance() { return CWinApp::ExitInstance(); }

CTwainDsApp::~CTwainDsApp() {
  delete m_pDS;
  m_pDS = nullptr;
  // The window other threads' calls are sent to goes with the module's code.
  SourceOwner::Drop();
}

TW_UINT16 CTwainDsApp::DS_Entry(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData) {
  DsTriplet t = {pOrigin, DG, DAT, MSG, pData};
  if (!m_pDS) return TWRC_FAILURE;
  // Before anything else: this thread may be in the module's code when another one's close has
  // the source manager free it.
  SourceOwner::KeepLoadedForOtherThreads();
  CDsAssistor* engine = m_pDS->Engine();
  // The condition code is told on any thread, and the asking makes no thread the owner; only to
  // the application that opened the source, whose condition it is.
  if (DAT == DAT_STATUS && MSG == MSG_GET && pData)
    return FromOpeningApplication(*engine, pOrigin) ? m_pDS->Dispatch(&t) : TWRC_FAILURE;
  for (;;) {
    // The source's windows belong to the thread that opened it. One that has ended took them
    // with it: the thread that calls now takes the source over and carries the call out.
    if (SourceOwner::Ended() && SourceOwner::TakeOver()) engine->OwnerThreadEnded();
    if (SourceOwner::IsCallingThread()) return Carry(&t, false);
    // A call from another thread is carried out on the owner's thread, unless a call or loop of
    // the source runs there now.
    TW_UINT16 rc = TWRC_FAILURE;
    const SourceOwner::Sent sent =
        SourceWorkTurn::HeldElsewhere() ? SourceOwner::Sent::kRefused
                                        : SourceOwner::Run([&] { return Carry(&t, true); }, &rc);
    switch (sent) {
      case SourceOwner::Sent::kAnswered: return rc;
      case SourceOwner::Sent::kOwnerEnded: continue;  // nothing was run: this thread takes over
      case SourceOwner::Sent::kEndedDuringCall:
        // What the call had done when its thread ended is unknown: the source stays open, and the
        // next call of any thread takes it over.
        TraceW(u"the owner thread ended during a call of another thread: DAT 0x%04x MSG 0x%04x", DAT, MSG);
        engine->SetConditionCode(TWCC_BUMMER);
        return TWRC_FAILURE;
      case SourceOwner::Sent::kRefused: break;
    }
    TraceW(u"call from another thread refused: DAT 0x%04x MSG 0x%04x", DAT, MSG);
    engine->SetConditionCode(TWCC_SEQERROR);
    return TWRC_FAILURE;
  }
}

TW_UINT16 CTwainDsApp::Carry(DsTriplet* t, bool forAnotherThread) {
  CDsAssistor* engine = m_pDS->Engine();
  // A call from a second thread while the work of another runs: only the condition code is told.
  const SourceWorkTurn turn;
  if (!turn.Taken()) {
    if (t->DAT == DAT_STATUS && t->MSG == MSG_GET && t->pData) return m_pDS->Dispatch(t);
    TraceW(u"call from another thread during work refused: DAT 0x%04x MSG 0x%04x", t->DAT, t->MSG);
    engine->SetConditionCode(TWCC_SEQERROR);
    return TWRC_FAILURE;
  }
  // A source that some process holds enabled cannot be opened.
  if (t->MSG == MSG_OPENDS) {
    if (HANDLE held = OpenMutexW(READ_CONTROL, FALSE, DsMutexName().c_str())) {
      TraceW(u"==== enableDS =====OpenMutex  :true ");
      CloseHandle(held);
      return TWRC_FAILURE;
    }
  }
  if (!FromOpeningApplication(*engine, t->pOrigin)) return TWRC_FAILURE;
  // A file transfer carries no data; every other call needs its record.
  if (!t->pData && t->DAT != DAT_IMAGEFILEXFER) {
    engine->SetConditionCode(TWCC_BADVALUE);
    return TWRC_FAILURE;
  }
  if (t->MSG == MSG_PROCESSEVENT) {
    TwStore<TW_UINT16>(static_cast<BYTE*>(t->pData) + offsetof(TW_EVENT, TWMessage), MSG_NULL);
    return TWRC_NOTDSEVENT;
  }
  // A call made while an earlier call or a loop of the source runs beneath it: the application's
  // window procedure, reached through a loop of the source that dispatches its messages. What
  // the running work uses must outlive it, so the call may change nothing of it. One sent by
  // another thread that came meanwhile is refused as it would have been at once.
  if (t_nCalls > 0 || SourceLoopScope::Running()) {
    if (AnsweredDuringWork(*t)) return m_pDS->Dispatch(t);
    return engine->CallDuringWork(t, t_nCalls > 0 && !forAnotherThread);
  }
  ++t_nCalls;
  const TW_UINT16 rc = m_pDS->Dispatch(t);
  --t_nCalls;
  // A disable or close that came meanwhile, now that nothing of the call runs.
  engine->CarryOutDeferred();
  return rc;
}
