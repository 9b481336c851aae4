// An allocator for tests that makes the n-th allocation fail. It replaces malloc, calloc,
// realloc, free and the plain operator new and delete of the whole test program, but counts,
// fails and tracks only the allocations that the calling thread makes while it is armed, so
// that the test harness and other threads are left alone.
#ifndef VQTCLI_TESTS_ALLOC_FAILING_ALLOCATOR_H
#define VQTCLI_TESTS_ALLOC_FAILING_ALLOCATOR_H

namespace vqttest::alloc {

// Starts a run on this thread: the allocation count restarts at 0 and the fail_at-th armed
// allocation (1-based) fails; 0 fails none. The run starts paused.
void StartRun(long fail_at);
// While disabled, Resume() does nothing: a warm-up run creates the program's one-time objects
// (function-local statics) without them being counted as live.
void SetEnabled(bool enabled);
// Counts (and may fail) this thread's allocations until Pause().
void Resume();
void Pause();
// Armed allocations counted in this run so far.
long Count();
// True once the run's failure has been injected.
bool Injected();
// Allocations made while armed (on any run) that have not been released yet.
long Live();

// Counts allocations for the duration of a scope.
class Armed {
 public:
  Armed() { Resume(); }
  ~Armed() { Pause(); }
  Armed(const Armed&) = delete;
  Armed& operator=(const Armed&) = delete;
};

}  // namespace vqttest::alloc

#endif  // VQTCLI_TESTS_ALLOC_FAILING_ALLOCATOR_H
