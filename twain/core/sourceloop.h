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
};

// Runs the messages waiting for this thread, as a source loop does between its waits. A timer
// that comes due again before the queue has once run dry (a repaint slower than the timer's
// period on a loaded machine) is left for the next round: with it the queue would never run dry,
// and the loop would never reach its wait. False when WM_QUIT came; it is posted again for the
// thread's own loop.
bool RunWaitingMessages();
