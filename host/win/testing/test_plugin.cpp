// A stand-in for one of the host's native plug-ins: its registration opens the plug-in's
// channel, which the test engine records. Built once per plug-in with its function name.
#define QUORVEL_PLUGIN_BUILD
#include "../plugins.h"

void QUORVEL_PLUGIN_FUNCTION(QuorvelRegistrar* registrar) {
    quorvel_registrar_add_channel(registrar, QUORVEL_PLUGIN_CHANNEL);
}
