#include "sourceloop.h"

namespace {

// The loops on this thread's stack, nested.
thread_local int t_nSourceLoops = 0;

}  // namespace

SourceLoopScope::SourceLoopScope() { ++t_nSourceLoops; }

SourceLoopScope::~SourceLoopScope() { --t_nSourceLoops; }

bool SourceLoopScope::Running() { return t_nSourceLoops > 0; }
