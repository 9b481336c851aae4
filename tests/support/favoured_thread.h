// Scheduling for stand-in services under test. A client gives a service 100 ms of silence
// before it takes the reply as complete, so a service that answers later than that is read as
// having said nothing. Test runs keep several test processes per core and may share the
// machine with other work; a stand-in service that waits its turn behind them misses that
// window. Favouring its thread (a nice value of -10) lets it answer as soon as its input
// arrives. The service only reacts to its clients, so it takes no time from them.
#ifndef VQTCLI_TESTS_SUPPORT_FAVOURED_THREAD_H
#define VQTCLI_TESTS_SUPPORT_FAVOURED_THREAD_H

namespace vqttest {

// The nice value a favoured service thread runs at.
constexpr int kFavouredNice = -10;

// Favours the calling thread only, where the process may lower its nice value (CAP_SYS_NICE,
// or an RLIMIT_NICE that allows it); elsewhere nothing changes. Async-signal-safe: a child
// between fork and exec may call it, and the program it then runs keeps the value.
void FavourCallingThread();

}  // namespace vqttest

#endif  // VQTCLI_TESTS_SUPPORT_FAVOURED_THREAD_H
