/* The native plug-ins the application's platform channels need. Each is a library of its
   own exporting one registration function that takes the plug-in's registrar. */
#pragma once

#include "engine.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef QUORVEL_PLUGIN_BUILD
#define QUORVEL_PLUGIN_API __declspec(dllexport)
#else
#define QUORVEL_PLUGIN_API __declspec(dllimport)
#endif

/* quorvel_web_view.dll: the embedded web pages. */
QUORVEL_PLUGIN_API void quorvel_web_view_register(QuorvelRegistrar* registrar);
/* quorvel_notifications.dll: desktop notifications. */
QUORVEL_PLUGIN_API void quorvel_notifications_register(QuorvelRegistrar* registrar);
/* quorvel_printing.dll: printers and the print dialog. */
QUORVEL_PLUGIN_API void quorvel_printing_register(QuorvelRegistrar* registrar);
/* quorvel_url_launcher.dll: opening addresses in the user's browser. */
QUORVEL_PLUGIN_API void quorvel_url_launcher_register(QuorvelRegistrar* registrar);

#ifdef __cplusplus
}
#endif
