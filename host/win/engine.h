/* The user-interface engine as the Windows host sees it: a small C interface exported by
   quorvel_engine.dll. The host creates the engine from its project folder, asks it for a view
   of a given size, hands it every message of the main window first and destroys both when
   the window goes. Plug-ins reach the engine through a registrar named after them. */
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef QUORVEL_ENGINE_BUILD
#define QUORVEL_ENGINE_API __declspec(dllexport)
#else
#define QUORVEL_ENGINE_API __declspec(dllimport)
#endif

typedef struct QuorvelEngine QuorvelEngine;
typedef struct QuorvelView QuorvelView;
typedef struct QuorvelRegistrar QuorvelRegistrar;
typedef void (*QuorvelFrameCallback)(void* user);

/* The engine for the project folder `project` (holding the application module, the Unicode
   data file and the assets), started with the application's entry arguments in UTF-8.
   Null when the project cannot be loaded. */
QUORVEL_ENGINE_API QuorvelEngine* quorvel_engine_create(const wchar_t* project, int argc,
                                                        const char* const* argv);
/* The view controller of a client area `width` x `height` in device pixels; it takes the
   engine over (destroying the view destroys the engine). Null on failure. */
QUORVEL_ENGINE_API QuorvelView* quorvel_view_create(QuorvelEngine* engine, int width, int height);
/* The engine of a view, and the view's own window (a child window the host parents). */
QUORVEL_ENGINE_API QuorvelEngine* quorvel_view_engine(QuorvelView* view);
QUORVEL_ENGINE_API HWND quorvel_view_window(QuorvelView* view);
/* The registrar of the plug-in named `plugin`. */
QUORVEL_ENGINE_API QuorvelRegistrar* quorvel_engine_registrar(QuorvelEngine* engine,
                                                              const char* plugin);
/* A plug-in's platform channel, opened through its registrar. */
QUORVEL_ENGINE_API void quorvel_registrar_add_channel(QuorvelRegistrar* registrar,
                                                      const char* channel);
/* Calls `callback` once, after the next frame is rendered. */
QUORVEL_ENGINE_API void quorvel_engine_on_next_frame(QuorvelEngine* engine,
                                                     QuorvelFrameCallback callback, void* user);
QUORVEL_ENGINE_API void quorvel_engine_force_redraw(QuorvelEngine* engine);
QUORVEL_ENGINE_API void quorvel_engine_reload_fonts(QuorvelEngine* engine);
/* Offers a message of the top-level window to the engine; non-zero when the engine handled
   it, with its answer in *result. */
QUORVEL_ENGINE_API int quorvel_view_handle_message(QuorvelView* view, HWND window, UINT message,
                                                   WPARAM wparam, LPARAM lparam, LRESULT* result);
QUORVEL_ENGINE_API void quorvel_view_destroy(QuorvelView* view);
/* Destroys an engine that no view took over. */
QUORVEL_ENGINE_API void quorvel_engine_destroy(QuorvelEngine* engine);
/* Reopens the engine's output streams after the host attached a console. */
QUORVEL_ENGINE_API void quorvel_engine_sync_output(void);

#ifdef __cplusplus
}
#endif
