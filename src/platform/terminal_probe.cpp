// TEMPORARY until the probe is written: the terminal is assumed to show text only.
#include "platform/terminal_probe.h"

namespace {
TerminalCapabilities capabilities;
}

void probe_terminal() {}

const TerminalCapabilities& terminal_capabilities() { return capabilities; }
