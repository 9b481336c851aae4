/// @file
/// Everything public of the library in one include.
///
/// Threads: no operation takes a lock. One object (or k7_cli handle) serves one thread at a
/// time; separate objects are separate connections and may be used from different threads at
/// once. A factory holds no state, so one factory may hand out objects to several threads.
#ifndef VQTCLI_VQTCLI_H
#define VQTCLI_VQTCLI_H

#include <vqtcli/cli_commander.h>
#include <vqtcli/cli_failure.h>
#include <vqtcli/exceptions.h>
#include <vqtcli/export.h>
#include <vqtcli/factory.h>
#include <vqtcli/input_poller.h>
#include <vqtcli/inputs.h>
#include <vqtcli/k7_cli.h>
#include <vqtcli/messaging.h>
#include <vqtcli/outputs.h>
#include <vqtcli/string_splitter.h>
#include <vqtcli/transport.h>
#include <vqtcli/version.h>

#endif  // VQTCLI_VQTCLI_H
