// Everything public of the library in one include.
#ifndef VQTCLI_VQTCLI_H
#define VQTCLI_VQTCLI_H

#include <vqtcli/cli_commander.h>
#include <vqtcli/exceptions.h>
#include <vqtcli/export.h>
#include <vqtcli/factory.h>
#include <vqtcli/inputs.h>
#include <vqtcli/k7_cli.h>
#include <vqtcli/messaging.h>
#include <vqtcli/outputs.h>
#include <vqtcli/string_splitter.h>
#include <vqtcli/transport.h>
#include <vqtcli/version.h>

#endif  // VQTCLI_VQTCLI_H
