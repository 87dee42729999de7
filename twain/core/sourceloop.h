// The source's own loops on the application's thread that dispatch the application's messages:
// the progress box of a scan pass or a preview, a modal dialog of the source, a drag in the
// preview. While one runs, the application's window procedure may be called (a timer, a message
// posted to it, the person at a window the loop does not disable) and may call the source, which
// is then in the middle of its work: DS_Entry refuses such a call, or takes a disable or a close
// as the user's cancel and carries it out once the running call has returned.
#pragma once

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

 private:
  bool taken_;
};

// Runs the messages waiting for this thread, as a source loop does between its waits. A timer
// that comes due again before the queue has once run dry (a repaint slower than the timer's
// period on a loaded machine) is left for the next round: with it the queue would never run dry,
// and the loop would never reach its wait. A WM_QUIT stays in the queue for the thread's own loop;
// the paints and timers that the queue would hand out after it still run. False when a WM_QUIT
// waits.
bool RunWaitingMessages();
