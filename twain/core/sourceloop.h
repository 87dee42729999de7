// The source's own loops on the application's thread that dispatch the application's messages:
// the progress box of a scan pass or a preview, a modal dialog of the source, a drag in the
// preview. While one runs, the application's window procedure may be called (a timer, a message
// posted to it, the person at a window the loop does not disable) and may call the source, which
// is then in the middle of its work: DS_Entry refuses such a call, or takes a disable or a close
// as the user's cancel and carries it out once the running call has returned.
#pragma once

#include <windows.h>
#include <twain.h>

#include <functional>
#include <memory>

class SourceLoopScope {
 public:
  SourceLoopScope();
  ~SourceLoopScope();
  SourceLoopScope(const SourceLoopScope&) = delete;
  SourceLoopScope& operator=(const SourceLoopScope&) = delete;
  // Whether a loop of the source runs beneath the caller, on its thread.
  static bool Running();

 private:
  bool turn_;
};

// The source's work belongs to one thread at a time: the thread of the application's call that
// runs, or of a loop of the source that runs. TWAIN has the application call from one thread;
// one that calls from a second thread meanwhile must not reach the work in hand (a disable would
// destroy the windows and the page store under it). A turn is taken by each call and each loop,
// nested on its thread, and given back when it ends.
class SourceWorkTurn {
 public:
  SourceWorkTurn();
  ~SourceWorkTurn();
  SourceWorkTurn(const SourceWorkTurn&) = delete;
  SourceWorkTurn& operator=(const SourceWorkTurn&) = delete;
  // False when another thread's call or loop runs: the caller must leave the work alone.
  bool Taken() const { return taken_; }
  // Whether a call or loop of a thread other than the caller's holds the turn.
  static bool HeldElsewhere();

 private:
  bool taken_;
};

// The thread that owns the source's windows: the thread that opened it. Windows lets a window be
// destroyed by its own thread alone, and the source makes and destroys its windows in the calls
// (MSG_ENABLEDS, MSG_DISABLEDS, MSG_CLOSEDS, the progress and error boxes of the transfers), so
// its calls run on that thread. A call from another thread of the application is sent to a
// window of the source's own on the owner's thread and carried out there when that thread takes
// its sent messages (waiting in its message loop, or in any wait that takes them), as a message
// sent across threads is; the caller waits for it meanwhile, and for the owner's thread itself:
// a thread that ends takes its windows with it, and the next thread that calls takes the source
// over.
class SourceOwner {
 public:
  // The calling thread becomes the owner (at an open) and makes the window calls are sent to.
  static void Take();
  // The owner is forgotten and its window destroyed (at a close, on the owner's thread); at an
  // unload on another thread the window is left with a procedure that is not the module's.
  static void Drop();
  // Whether the calling thread does the source's work itself: it owns the source, or none does.
  static bool IsCallingThread();
  // The owner's thread has ended: its windows went with it.
  static bool Ended();
  // The calling thread takes the source over from an owner whose thread has ended: its own window
  // for calls is made first, then owner and window change under one hold of the lock, the dead
  // window forgotten without a call to it, and the turn the ended thread held is given back. One
  // thread alone takes over: false for every other that found the same owner gone, and when the
  // owner lives.
  static bool TakeOver();
  // A thread other than the one that opened the source calls: from then on the module keeps
  // itself loaded. A close answers success on one thread while a call of another may still run or
  // wait in the module's code (sent to the owner, or returning from it), and the source manager
  // frees the library at once; a module kept loaded starts each session afresh.
  static void KeepLoadedForOtherThreads();

  enum class Sent {
    kAnswered,         // the owner's thread carried the call out: its answer is in *rc
    kOwnerEnded,       // the owner's thread ended before it ran the call: nothing was run
    kEndedDuringCall,  // the owner's thread ended while it carried the call out
    kRefused,          // nothing run: the owner's thread is hung, or its window went (a close)
  };
  // Runs work on the owner's thread, the caller waiting and taking the messages sent to its own
  // thread meanwhile. The send is not given up while the owner's thread looks at its messages,
  // however long the call takes (a scan behind its progress box); the wait ends as well when the
  // owner's thread ends, or when it is hung (a message sent to it has waited for five seconds
  // while it looked at none of its messages): no caller waits for ever.
  static Sent Run(const std::function<TW_UINT16()>& work, TW_UINT16* rc);
};

// The source's own threads that a call or a loop of the owner starts and waits for before it
// returns (a scan pass's thread, the preview's worker), listed while they are waited for with
// their handles and what the wait shares with them. A thread that takes the source over from an
// owner that ended in the middle of such a wait waits for what is still listed, so that nothing
// the ended call left runs on under the next one, and then lets it go: a thread ends where it
// is, its frames never unwound, so what such a wait holds is the listing's and not its frame's.
class SourceWorker {
 public:
  // Lists the worker (none for a null handle), taking its handle and a share of what it uses.
  explicit SourceWorker(HANDLE thread, std::shared_ptr<void> shared = nullptr);
  // Unlists it, closing its handle and letting its share go, unless a thread that took the
  // source over has done so.
  ~SourceWorker();
  SourceWorker(const SourceWorker&) = delete;
  SourceWorker& operator=(const SourceWorker&) = delete;
  // Whether threads that a thread which has ended waited for are still listed.
  static bool AnyLeft();
  // Waits for each of them to end, taking the messages sent to this thread meanwhile, and lets
  // them go.
  static void WaitForLeft();

 private:
  HANDLE thread_;
};

// Keeps the module loaded for the rest of the process: the source manager frees it as soon as a
// close answers success, while code of the module may still have to run on some thread (the
// call beneath a close taken during it, a call of another thread). False when it cannot.
bool KeepModuleLoaded();

// Waits until one of the handles is signalled, running what other threads send to this one
// meanwhile (the thread waited for may send to a window of this one): WAIT_OBJECT_0 plus the
// index of the handle, or WAIT_FAILED.
DWORD WaitTakingSends(DWORD count, const HANDLE* handles);

// Runs the messages waiting for this thread, as a source loop does between its waits. A timer
// that comes due again before the queue has once run dry (a repaint slower than the timer's
// period on a loaded machine) is left for the next round: with it the queue would never run dry,
// and the loop would never reach its wait (so is a 33rd timer of one round). A WM_QUIT stays in
// the queue for the thread's own loop; the paints and timers that the queue would hand out after
// it still run. False when a WM_QUIT waits.
bool RunWaitingMessages();
