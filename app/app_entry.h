// The one exported entry of the application module, called by the host executable.
#pragma once

#include <QStringList>
#include <QtCore/qglobal.h>

#if defined(QUORVEL_APP_BUILD)
#define QUORVEL_APP_API Q_DECL_EXPORT
#else
#define QUORVEL_APP_API Q_DECL_IMPORT
#endif

class QMainWindow;

// Sets what the embedded browser needs before the application object exists (OpenGL
// contexts shared with the windows), so that its engine can be loaded only when a page is
// first opened. Called by the host first thing in main.
extern "C" QUORVEL_APP_API void quorvel_app_prepare();

// Starts the application inside `window` with the host's command-line arguments.
// Returns 0 on success, a non-zero exit status when start-up failed.
extern "C" QUORVEL_APP_API int quorvel_app_start(QMainWindow* window, const QStringList* args);
