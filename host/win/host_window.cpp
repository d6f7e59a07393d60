// The main window: creation in logical pixels, the engine's view as its only child, the
// title-bar theme and the messages the host answers itself.
#include "host_window.h"

#include "plugins.h"

#include <dwmapi.h>
#include <shellscalingapi.h>

#ifndef DWMWA_USE_IMMERSIVE_DARK_MODE
#define DWMWA_USE_IMMERSIVE_DARK_MODE 20
#endif

namespace {

constexpr int kMinWidth = 1100;
constexpr int kMinHeight = 680;
constexpr UINT kBaseDpi = 96;

// One registration per process; cleared when the class is unregistered.
bool classRegistered = false;

HINSTANCE instance() {
    return GetModuleHandleW(nullptr);
}

UINT dpiOf(HMONITOR monitor) {
    UINT x = kBaseDpi;
    UINT y = kBaseDpi;
    if (monitor == nullptr || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)))
        return kBaseDpi;
    return x;
}

int scaled(int logical, UINT dpi) {
    return static_cast<int>(logical * (double(dpi) / kBaseDpi));
}

// Windows 10 scales the caption and borders of a per-monitor window only when asked; older
// systems have no such call, so it is looked up by name.
void enableNonClientScaling(HWND window) {
    using Fn = BOOL(WINAPI*)(HWND);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return;
    const auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (fn != nullptr) fn(window);
}

// The title bar follows the user's app theme: dark when "AppsUseLightTheme" is 0. Without
// the value the system draws the title bar as it always does.
void applyTitleBarTheme(HWND window) {
    DWORD light = 1;
    DWORD size = sizeof(light);
    const LSTATUS read = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    if (read != ERROR_SUCCESS) return;
    const BOOL dark = light == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(window, DWMWA_USE_IMMERSIVE_DARK_MODE, &dark, sizeof(dark));
}

void setMinimumSize(HWND window, LPARAM lparam) {
    const UINT dpi = dpiOf(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
    auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
    info->ptMinTrackSize.x = scaled(kMinWidth, dpi);
    info->ptMinTrackSize.y = scaled(kMinHeight, dpi);
}

// The plug-ins, in the order the application expects its channels to appear.
void registerPlugins(QuorvelEngine* engine) {
    quorvel_web_view_register(quorvel_engine_registrar(engine, "web_view"));
    quorvel_notifications_register(quorvel_engine_registrar(engine, "notifications"));
    quorvel_printing_register(quorvel_engine_registrar(engine, "printing"));
    quorvel_url_launcher_register(quorvel_engine_registrar(engine, "url_launcher"));
}

} // namespace

HostWindow::~HostWindow() {
    destroy();
}

bool HostWindow::create(const wchar_t* title, int x, int y, int width, int height,
                        QuorvelEngine* engine) {
    destroy();
    if (!classRegistered) {
        WNDCLASSW wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = windowProc;
        wc.hInstance = instance();
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hIcon = LoadIconW(instance(), MAKEINTRESOURCEW(101));
        wc.lpszClassName = kWindowClass;
        classRegistered = RegisterClassW(&wc) != 0;
    }

    const POINT origin{x, y};
    const UINT dpi = dpiOf(MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST));
    CreateWindowExW(0, kWindowClass, title, WS_OVERLAPPEDWINDOW, scaled(x, dpi), scaled(y, dpi),
                    scaled(width, dpi), scaled(height, dpi), nullptr, nullptr, instance(), this);
    if (m_window == nullptr) {
        if (engine != nullptr) quorvel_engine_destroy(engine);
        return false;
    }
    applyTitleBarTheme(m_window);

    RECT client{};
    GetClientRect(m_window, &client);
    if (engine == nullptr) {
        destroy();
        return false;
    }
    m_view = quorvel_view_create(engine, client.right - client.left, client.bottom - client.top);
    if (m_view == nullptr) {
        quorvel_engine_destroy(engine);
        destroy();
        return false;
    }
    m_content = quorvel_view_window(m_view);
    if (quorvel_view_engine(m_view) == nullptr || m_content == nullptr) {
        destroy();
        return false;
    }
    registerPlugins(engine);

    const LONG_PTR style = GetWindowLongPtrW(m_content, GWL_STYLE);
    SetWindowLongPtrW(m_content, GWL_STYLE, (style & ~WS_POPUP) | WS_CHILD | WS_VISIBLE);
    SetParent(m_content, m_window);
    fillClientArea();
    SetFocus(m_content);

    // The window appears with the first rendered frame, maximised; the redraw renders one
    // even before the application draws its first screen.
    quorvel_engine_on_next_frame(engine, onFirstFrame, this);
    quorvel_engine_force_redraw(engine);
    return true;
}

void HostWindow::destroy() {
    if (m_view != nullptr) {
        QuorvelView* view = m_view;
        m_view = nullptr;
        m_content = nullptr;
        quorvel_view_destroy(view);
    }
    if (m_window != nullptr) {
        HWND window = m_window;
        m_window = nullptr;
        DestroyWindow(window);
    }
    // Fails while a window of the class still exists (inside its destroy message); the
    // host's last call, after the loop, then unregisters it.
    if (classRegistered && UnregisterClassW(kWindowClass, instance())) classRegistered = false;
}

void HostWindow::onFirstFrame(void* self) {
    auto* host = static_cast<HostWindow*>(self);
    if (host->m_window != nullptr) ShowWindow(host->m_window, SW_SHOWMAXIMIZED);
}

void HostWindow::fillClientArea() {
    if (m_content == nullptr || m_window == nullptr) return;
    RECT client{};
    GetClientRect(m_window, &client);
    MoveWindow(m_content, client.left, client.top, client.right - client.left,
               client.bottom - client.top, TRUE);
}

LRESULT CALLBACK HostWindow::windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* self = static_cast<HostWindow*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->m_window = window;
        enableNonClientScaling(window);
        return DefWindowProcW(window, message, wparam, lparam);
    }
    auto* self = reinterpret_cast<HostWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) return self->handle(window, message, wparam, lparam);
    // The size limits are asked for before the window is created.
    if (message == WM_GETMINMAXINFO) {
        setMinimumSize(window, lparam);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT HostWindow::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (m_view != nullptr) {
        LRESULT result = 0;
        if (quorvel_view_handle_message(m_view, window, message, wparam, lparam, &result))
            return result;
    }
    switch (message) {
    case WM_FONTCHANGE:
        if (m_view != nullptr) quorvel_engine_reload_fonts(quorvel_view_engine(m_view));
        break;
    case WM_DESTROY:
        m_window = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        destroy();
        if (m_quitOnClose) PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        fillClientArea();
        return 0;
    case WM_ACTIVATE:
        if (m_content != nullptr) SetFocus(m_content);
        return 0;
    case WM_GETMINMAXINFO:
        setMinimumSize(window, lparam);
        return 0;
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTitleBarTheme(window);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}
