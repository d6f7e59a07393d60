// HostWindow: the main window of QuorvelClinic on Windows. It owns the engine's view
// controller, places itself in logical pixels scaled by the monitor's DPI, offers every
// message to the engine first and follows the user's light or dark title-bar choice.
#pragma once

#include "engine.h"

#include <windows.h>

// The window's title, also the key by which a second start finds the first window.
inline constexpr wchar_t kWindowTitle[] = L"Quorvel Clinic";
inline constexpr wchar_t kWindowClass[] = L"QUORVEL_CLINIC_WINDOW";

class HostWindow final {
public:
    HostWindow() = default;
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // Creates the window at `x`, `y` with `width` x `height` logical pixels and the view of
    // `engine` in it (taken over). False when the window, the view or its window cannot be
    // made; what was made is destroyed.
    bool create(const wchar_t* title, int x, int y, int width, int height, QuorvelEngine* engine);
    void destroy();
    void setQuitOnClose(bool quit) { m_quitOnClose = quit; }
    [[nodiscard]] HWND handle() const { return m_window; }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static void onFirstFrame(void* self);
    void fillClientArea();

    HWND m_window = nullptr;
    HWND m_content = nullptr;
    bool m_quitOnClose = false;
    QuorvelView* m_view = nullptr;
};
