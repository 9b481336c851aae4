// What each call of a long-running host costs, against vqt-cli-sim in a process of its own (as
// the CLI service is on the device): the table of the README's "A host that runs for months".
//
// Benchmark names:
//   construct/<object>      the factory building one object: its connect, two quiet periods
//   card_lookup             CardInfoProvider::get_board_name: a connection of its own
//   input_read              a kept input reader: its card lookup, then the status query
//   output_switch           a kept output setter: name, change and submit lines
//   email/<n>, sms/<n>      a kept sender, one message to n recipients (five lines each);
//                           the counter per_recipient is the time divided by n
//   reboot                  a kept rebooter's reset line (the simulator stays up)
//   raw_query               a status query on a kept commander
//   fast_poll/<n>           n inputs of one card read the fast way: the card looked up before,
//                           n status queries on one kept commander
//   outage/<call>           the same call while the service is away: how soon it fails
//   heal/raw_query          a kept commander's first query after the service came back: the
//                           reconnect (the restart itself is not timed)
//
// Usage: vqtcli-bench-host-costs [--smoke] [--sim PATH] [Google Benchmark flags]
//   --smoke  every benchmark once, so that a run only shows that nothing rotted
//   --sim    the simulator to start (default: the one of this build)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vqtcli/vqtcli.h>

#include "bench/sim_process.h"

#ifndef VQTCLI_SIM_PATH
#error "VQTCLI_SIM_PATH must name vqt-cli-sim"
#endif

namespace {

vqtbench::SimProcess* g_sim = nullptr;

// Runs `call` once per iteration; a library exception ends the benchmark with an error.
template <class Call>
void Repeat(benchmark::State& state, Call call) {
  try {
    for (auto _ : state) call();
  } catch (...) {
    state.SkipWithError("a call failed");
  }
}

template <class Object>
void BM_Construct(benchmark::State& state, Object* (Factory::*get)()) {
  VQTCliFactory factory;
  for (auto _ : state) {
    std::unique_ptr<Object> object((factory.*get)());
    if (object == nullptr) {
      state.SkipWithError("the factory gave null");
      break;
    }
  }
}

void BM_CardLookup(benchmark::State& state) {
  Repeat(state, [] {
    CardInfoProvider cards;
    std::string name;
    if (!cards.get_board_name(1, name) || name != "sio") throw std::exception();
  });
}

void BM_InputRead(benchmark::State& state) {
  VQTCliInputReader reader("1.2");
  Repeat(state, [&] {
    if (reader.tryToReadInputState() != "high") throw std::exception();
  });
}

void BM_OutputSwitch(benchmark::State& state) {
  VQTCliOutputSetter setter("relay1");
  const OutputState toggle("toggle");
  Repeat(state, [&] { setter.tryToSetOutputState(toggle); });
}

std::string Recipients(std::int64_t count, const char* pattern) {
  std::string list;
  for (std::int64_t i = 0; i < count; ++i) {
    if (i != 0) list += ';';
    list += pattern + std::to_string(i);
  }
  return list;
}

void PerRecipient(benchmark::State& state) {
  state.counters["per_recipient"] =
      benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Email(benchmark::State& state) {
  VQTCliEmailMessageSender sender(
      EmailMessage(Recipients(state.range(0), "ops@example.com+"), "Input 1.2 is high.", "Alarm"));
  Repeat(state, [&] { sender.tryToSendEmailMessage(); });
  PerRecipient(state);
}

void BM_Sms(benchmark::State& state) {
  VQTCliSMSMessageSender sender(
      SMSMessage(Recipients(state.range(0), "+4915112345"), "Input 1.2 is high.", ""));
  Repeat(state, [&] { sender.tryToSendSMSMessage(); });
  PerRecipient(state);
}

void BM_Reboot(benchmark::State& state) {
  VQTCliRebooter rebooter;
  Repeat(state, [&] { rebooter.tryToReboot(); });
}

void BM_RawQuery(benchmark::State& state) {
  VQTCliCliCommander commander;
  Repeat(state, [&] {
    if (commander.tryToQueryCliCommand("status.sio1.input_2") != "high") throw std::exception();
  });
}

// The fast way: the status lines the input reader would query, on one kept commander.
void BM_FastPoll(benchmark::State& state) {
  CardInfoProvider cards;
  std::string board;
  if (!cards.get_board_name(1, board)) {
    state.SkipWithError("no card in slot 1");
    return;
  }
  std::vector<std::string> lines;
  for (std::int64_t input = 1; input <= state.range(0); ++input) {
    lines.push_back("status." + board + "1.input_" + std::to_string(input));
  }
  VQTCliCliCommander commander;
  Repeat(state, [&] {
    for (const std::string& line : lines) {
      const std::string level = commander.tryToQueryCliCommand(line);
      if (level != "high" && level != "low") throw std::exception();
    }
  });
}

// While the service is away, each call is expected to fail; the time is how soon it does.
void BM_Outage(benchmark::State& state, const std::function<void()>& call) {
  g_sim->Stop();
  for (auto _ : state) {
    bool failed = false;
    try {
      call();
    } catch (...) {
      failed = true;
    }
    if (!failed) {
      state.SkipWithError("a call succeeded while the service was away");
      break;
    }
  }
  g_sim->Start();
}

void BM_OutageInputRead(benchmark::State& state) {
  VQTCliInputReader reader("1.2");
  BM_Outage(state, [&] { reader.tryToReadInputState(); });
}

void BM_OutageRawQuery(benchmark::State& state) {
  VQTCliCliCommander commander;
  BM_Outage(state, [&] { commander.tryToQueryCliCommand("status.sio1.input_2"); });
}

void BM_HealRawQuery(benchmark::State& state) {
  VQTCliCliCommander commander;
  Repeat(state, [&] {
    state.PauseTiming();
    g_sim->Stop();
    g_sim->Start();
    state.ResumeTiming();
    if (commander.tryToQueryCliCommand("status.sio1.input_2") != "high") throw std::exception();
  });
}

}  // namespace

int main(int argc, char** argv) {
  vqtbench::SimBenchArguments parsed =
      vqtbench::ParseSimBenchArguments(argc, argv, VQTCLI_SIM_PATH);
  const bool smoke = parsed.smoke;
  const std::string& sim_path = parsed.sim_path;
  std::vector<char*>& args = parsed.rest;
  vqtbench::SimProcess sim(sim_path, {"--card", "1=K7SER", "--input", "1.1=low", "--input",
                                      "1.2=high", "--output", "relay1=open"});
  sim.Start();
  g_sim = &sim;
  setenv("VQT_CLI_SOCKET", sim.path().c_str(), 1);

  // A call that waits on quiet periods takes 200 ms or more: a few iterations are enough.
  const int slow = smoke ? 1 : 5;
  const auto fast = [smoke](benchmark::internal::Benchmark* b) {
    b->UseRealTime()->Unit(benchmark::kMillisecond);
    if (smoke) b->Iterations(1);
  };
  const auto few = [slow](benchmark::internal::Benchmark* b) {
    b->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(slow);
  };
  few(benchmark::RegisterBenchmark("construct/input_reader", BM_Construct<InputReader>,
                                   &Factory::getInputControl));
  few(benchmark::RegisterBenchmark("construct/output_setter", BM_Construct<OutputSetter>,
                                   &Factory::getOutputSetter));
  few(benchmark::RegisterBenchmark("construct/email_sender", BM_Construct<EmailMessageSender>,
                                   &Factory::getEmailMessageSender));
  few(benchmark::RegisterBenchmark("construct/sms_sender", BM_Construct<SMSMessageSender>,
                                   &Factory::getSMSMessageSender));
  few(benchmark::RegisterBenchmark("construct/rebooter", BM_Construct<Rebooter>,
                                   &Factory::getRebooter));
  few(benchmark::RegisterBenchmark("construct/cli_commander", BM_Construct<CliCommander>,
                                   &Factory::getCliCommander));
  few(benchmark::RegisterBenchmark("card_lookup", BM_CardLookup));
  few(benchmark::RegisterBenchmark("input_read", BM_InputRead));
  fast(benchmark::RegisterBenchmark("output_switch", BM_OutputSwitch));
  fast(benchmark::RegisterBenchmark("email", BM_Email)->Arg(1)->Arg(4));
  fast(benchmark::RegisterBenchmark("sms", BM_Sms)->Arg(1)->Arg(4));
  fast(benchmark::RegisterBenchmark("reboot", BM_Reboot));
  fast(benchmark::RegisterBenchmark("raw_query", BM_RawQuery));
  fast(benchmark::RegisterBenchmark("fast_poll", BM_FastPoll)->Arg(2));
  fast(benchmark::RegisterBenchmark("outage/input_read", BM_OutageInputRead));
  fast(benchmark::RegisterBenchmark("outage/raw_query", BM_OutageRawQuery));
  few(benchmark::RegisterBenchmark("heal/raw_query", BM_HealRawQuery));

  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
