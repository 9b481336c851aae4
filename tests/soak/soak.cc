// Soak: many exchanges and many construct/destroy cycles of command senders against a stand-in
// service in its own process, sampling the descriptor count and resident memory. Fails when
// descriptors do not come back to their baseline, when resident memory grows past the bound
// after the warm-up, or when any exchange goes wrong.
//
//   soak [--exchanges N] [--cycles N] [--threads N] [--rss-bound-kib N] [--minutes N]
//
// --rss-bound-kib 0 leaves memory unchecked (for sanitizer builds, whose allocator holds freed
// memory back on purpose; they check for leaks themselves).
// --minutes repeats the whole round until that much time has passed (for long runs by hand).
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <vqtcli/k7_cli.h>
#include <vqtcli/transport.h>

#include "tests/support/open_fds.h"
#include "tests/support/service_process.h"
#include "tests/support/socket_path_override.h"

namespace {

long ResidentKib() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Round {
  long exchanges = 0;
  long cycles = 0;
  long errors = 0;
};

// `exchanges` queries and sends on one sender, every reply checked.
void Exchanges(long count, Round* round) {
  VQTCliCommandSender sender;
  for (long i = 0; i < count; ++i) {
    const std::string command = "x" + std::to_string(i);
    try {
      if (i % 4 == 3) {
        sender.tryToSendCliCommand(command);
      } else if (sender.tryToQueryCliCommand(command) != "re:" + command) {
        ++round->errors;
      }
    } catch (const CommandFailureException& e) {
      std::fprintf(stderr, "exchange %ld failed: %s\n", i, e.message.c_str());
      ++round->errors;
    }
    ++round->exchanges;
  }
}

// `cycles` constructions and destructions spread over `threads` threads (each construction
// waits out two quiet periods), each sender used once.
void Cycles(long cycles, int threads, Round* round) {
  std::atomic<long> done{0}, errors{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (long i = t; i < cycles; i += threads) {
        try {
          auto sender = std::make_unique<VQTCliCommandSender>();
          if (sender->tryToQueryCliCommand("c") != "re:c") ++errors;
        } catch (...) {
          ++errors;
        }
        ++done;
      }
    });
  }
  for (auto& w : workers) w.join();
  round->cycles += done;
  round->errors += errors;
}

}  // namespace

int main(int argc, char** argv) {
  long exchanges = 100000, cycles = 2000, bound_kib = 4096;
  int threads = 50;
  double minutes = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    const char* value = argv[i + 1];
    if (flag == "--exchanges")
      exchanges = std::atol(value);
    else if (flag == "--cycles")
      cycles = std::atol(value);
    else if (flag == "--threads")
      threads = std::atoi(value);
    else if (flag == "--rss-bound-kib")
      bound_kib = std::atol(value);
    else if (flag == "--minutes")
      minutes = std::atof(value);
    else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  vqtsim::ServiceOptions echoing;
  echoing.unknown_reply = "re:";  // a line it does not know: "re:" and the line
  vqttest::ServiceProcess service(echoing);
  vqttest::SocketPathOverride env(service.path());
  const auto start = std::chrono::steady_clock::now();
  const int fd_baseline = vqttest::OpenDescriptorCount();

  // Warm-up: the same work at a tenth of the size, so that allocator arenas, thread stacks
  // and caches exist before the baseline is taken.
  Round total;
  Exchanges(exchanges / 10 + 1, &total);
  Cycles(cycles / 10 + threads, threads, &total);
  const long rss_baseline = ResidentKib();
  long rss_peak = rss_baseline;
  int fd_peak = vqttest::OpenDescriptorCount();
  int rounds = 0;
  do {
    Round round;
    // Exchanges in slices, sampling in between.
    const long slice = exchanges / 10 + 1;
    for (long done = 0; done < exchanges; done += slice) {
      Exchanges(std::min(slice, exchanges - done), &round);
      rss_peak = std::max(rss_peak, ResidentKib());
      fd_peak = std::max(fd_peak, vqttest::OpenDescriptorCount());
    }
    Cycles(cycles, threads, &round);
    rss_peak = std::max(rss_peak, ResidentKib());
    total.exchanges += round.exchanges;
    total.cycles += round.cycles;
    total.errors += round.errors;
    ++rounds;
  } while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(minutes * 60));

  const int fd_end = vqttest::OpenDescriptorCount();
  const long rss_end = ResidentKib();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "soak: %d round(s), %ld exchanges, %ld construct/destroy cycles, %ld errors in %.1f s\n"
      "soak: descriptors baseline %d, peak %d, end %d\n"
      "soak: resident memory baseline %ld KiB, peak %ld KiB, end %ld KiB (bound +%ld KiB)\n",
      rounds, total.exchanges, total.cycles, total.errors, seconds, fd_baseline, fd_peak, fd_end,
      rss_baseline, rss_peak, rss_end, bound_kib);
  bool ok = true;
  if (total.errors != 0) {
    std::printf("soak FAILED: %ld exchanges went wrong\n", total.errors);
    ok = false;
  }
  if (fd_end != fd_baseline) {
    std::printf("soak FAILED: descriptors did not return to the baseline\n");
    ok = false;
  }
  if (bound_kib > 0 && rss_end - rss_baseline > bound_kib) {
    std::printf("soak FAILED: resident memory grew by %ld KiB\n", rss_end - rss_baseline);
    ok = false;
  }
  return ok ? 0 : 1;
}
