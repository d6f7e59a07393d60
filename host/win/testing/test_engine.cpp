// A stand-in for the user-interface engine, for testing the Windows host: it draws its frame
// with plain Win32 and writes every call it receives, one line each, to the file named by
// QUORVEL_ENGINE_LOG. QUORVEL_ENGINE_HOLD names a file whose appearance the engine's creation
// waits for (a host still starting); QUORVEL_ENGINE_FAIL=create|view makes that step fail.
#include "../engine.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// The host creates an engine, then a view whose window procedure does the drawing. Resizes and
// redraw requests only post kRenderMessage, so a frame appears once the host pumps messages, and
// the first frame after a callback is registered also runs that callback. Engine and view point at
// each other, and destroying the view frees both, so quorvel_engine_destroy is for an engine that
// has no view. Registrars are stored inside the engine and end with it.
struct QuorvelRegistrar {
    std::string plugin;
};

struct QuorvelEngine {
    QuorvelFrameCallback frame = nullptr;
    void* frameUser = nullptr;
    QuorvelRegistrar registrars[8];
    int registrarCount = 0;
    QuorvelView* view = nullptr;
};

struct QuorvelView {
    QuorvelEngine* engine = nullptr;
    HWND window = nullptr;
    HBITMAP frame = nullptr;
    int frames = 0;
};

namespace {

constexpr UINT kRenderMessage = WM_APP + 1;
// A message of the top-level window the engine answers itself, with kClaimedAnswer.
constexpr UINT kClaimedMessage = WM_APP + 7;
constexpr LRESULT kClaimedAnswer = 42;
constexpr wchar_t kViewClass[] = L"QUORVEL_TEST_ENGINE_VIEW";

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Opens, appends and closes for each line, so a line is in the file as soon as the call returns
// and a test can read the log while the host runs. The process id in front tells apart several
// hosts sharing one log.
void record(const std::string& line) {
    const std::string path = env("QUORVEL_ENGINE_LOG");
    if (path.empty()) return;
    FILE* f = std::fopen(path.c_str(), "ab");
    if (f == nullptr) return;
    std::fprintf(f, "%lu %s\n", GetCurrentProcessId(), line.c_str());
    std::fclose(f);
}

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The size counts the terminating zero: "ab" gives 3 and a string of 2, an empty text gives 1
    // and a failed conversion 0. The second call writes its zero over the string's own terminator.
    if (size <= 1) return {};
    std::string out(size_t(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

// Describes the root window, which is the view itself until it gets a parent. The last two rect
// numbers are width and height, not corners: left 100 and right 900 are logged as 100 and 800.
std::string topState(HWND view) {
    HWND top = GetAncestor(view, GA_ROOT);
    RECT r{};
    GetWindowRect(top, &r);
    char text[160];
    std::snprintf(text, sizeof text, "visible=%d zoomed=%d rect=%ld,%ld,%ld,%ld",
                  IsWindowVisible(top) ? 1 : 0, IsZoomed(top) ? 1 : 0, r.left, r.top,
                  r.right - r.left, r.bottom - r.top);
    return text;
}

// The frame: a plain page with what the host gave the engine, drawn into a bitmap the way
// a real engine renders off screen, whether or not the window is visible yet.
void render(QuorvelView* view) {
    RECT client{};
    GetClientRect(view->window, &client);
    // A client area of zero size still gets a bitmap of at least one pixel each way.
    const int w = client.right > 0 ? client.right : 1;
    const int h = client.bottom > 0 ? client.bottom : 1;
    HDC screen = GetDC(view->window);
    HDC dc = CreateCompatibleDC(screen);
    // Made compatible with the window's DC, not with the new memory DC, which still holds a
    // monochrome bitmap and would yield another one.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(dc, bitmap);

    HWND top = GetAncestor(view->window, GA_ROOT);
    // GetPropW gives 0 when the property is absent, so 0 reads as "not set", 2 as dark and any
    // other value as light.
    const auto theme = reinterpret_cast<INT_PTR>(GetPropW(top, L"QuorvelTitleBarDark"));
    const bool dark = theme == 2;
    HBRUSH page = CreateSolidBrush(dark ? RGB(31, 41, 55) : RGB(240, 253, 250));
    FillRect(dc, &client, page);
    DeleteObject(page);
    HBRUSH band = CreateSolidBrush(RGB(15, 118, 110));
    RECT bar{0, 0, w, h / 12};
    FillRect(dc, &bar, band);
    DeleteObject(band);

    const UINT dpi = GetDpiForWindow(top);
    // A negative height asks for character height rather than cell height: 14 points at 96 DPI is
    // 14 * 96 / 72, rounded to 19 pixels.
    HFONT font = CreateFontW(-MulDiv(14, int(dpi), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                             DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0, L"Tahoma");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, dark ? RGB(243, 244, 246) : RGB(17, 24, 39));
    RECT wr{};
    GetWindowRect(top, &wr);
    wchar_t text[400];
    swprintf(text, 400,
             L"Quorvel test engine\nframe %d, DPI %u\nclient %d x %d, window %ld x %ld\n"
             L"title bar attribute: %ls",
             view->frames + 1, dpi, w, h, wr.right - wr.left, wr.bottom - wr.top,
             theme == 0 ? L"not set" : (dark ? L"dark" : L"light"));
    RECT textBox{w / 20, h / 8, w, h};
    DrawTextW(dc, text, -1, &textBox, DT_LEFT | DT_TOP);
    SelectObject(dc, oldFont);
    DeleteObject(font);

    // The bitmap must leave the DC before it is kept, since a bitmap can be selected into only one
    // DC at a time and WM_PAINT selects it into another. The previous frame is deleted only once
    // its replacement is finished.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(view->window, screen);
    if (view->frame != nullptr) DeleteObject(view->frame);
    view->frame = bitmap;
    ++view->frames;
}

LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* view = reinterpret_cast<QuorvelView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages sent while CreateWindowExW runs arrive before the view pointer is stored, so they
    // get default handling and post no render.
    if (view == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
    case kRenderMessage: {
        render(view);
        InvalidateRect(window, nullptr, FALSE);
        QuorvelEngine* engine = view->engine;
        if (engine->frame != nullptr) {
            const QuorvelFrameCallback callback = engine->frame;
            // Cleared before the call, so the callback runs once per registration and may itself
            // register the next one without losing it. The log lines on either side show what the
            // callback changed in the top-level window.
            engine->frame = nullptr;
            record("frame " + topState(window));
            callback(engine->frameUser);
            record("shown " + topState(window));
        }
        return 0;
    }
    case WM_SIZE:
        PostMessageW(window, kRenderMessage, 0, 0);
        return 0;
    case WM_ERASEBKGND:
        // Claims the background is erased, so nothing is painted between two frames.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint runs even when there is no frame yet, because it validates the window;
        // without it WM_PAINT would keep coming.
        HDC dc = BeginPaint(window, &ps);
        if (view->frame != nullptr) {
            HDC src = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(src, view->frame);
            BITMAP bm{};
            GetObjectW(view->frame, sizeof bm, &bm);
            BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);
            SelectObject(src, old);
            DeleteDC(src);
        }
        EndPaint(window, &ps);
        return 0;
    }
    case WM_SETFOCUS:
        record("focus");
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

} // namespace

extern "C" {

QuorvelEngine* quorvel_engine_create(const wchar_t* project, int argc, const char* const* argv) {
    record("create " + utf8(project));
    for (int k = 0; k < argc; ++k)
        record(std::string("arg ") + argv[k]);
    const std::string hold = env("QUORVEL_ENGINE_HOLD");
    if (!hold.empty()) {
        // Logged before the wait, so a test can see the engine is holding and then create the
        // file. The wait blocks the calling thread, looks every 20 ms and has no time limit; the
        // requested failure is checked only afterwards.
        record("hold");
        while (GetFileAttributesA(hold.c_str()) == INVALID_FILE_ATTRIBUTES)
            Sleep(20);
    }
    if (env("QUORVEL_ENGINE_FAIL") == "create") return nullptr;
    return new QuorvelEngine;
}

QuorvelView* quorvel_view_create(QuorvelEngine* engine, int width, int height) {
    record("view " + std::to_string(width) + " " + std::to_string(height));
    // On either failure return the engine is left as it was and still belongs to the caller.
    if (env("QUORVEL_ENGINE_FAIL") == "view") return nullptr;
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = viewProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kViewClass;
        // The class is registered once per process; a failed registration is tried again at the
        // next view.
        registered = RegisterClassW(&wc) != 0;
    }
    // A window without a parent until the host makes it the child of its main window.
    HWND window = CreateWindowExW(0, kViewClass, L"", WS_POPUP, 0, 0, width, height, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) return nullptr;
    auto* view = new QuorvelView;
    view->engine = engine;
    view->window = window;
    engine->view = view;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
    return view;
}

QuorvelEngine* quorvel_view_engine(QuorvelView* view) {
    return view->engine;
}

HWND quorvel_view_window(QuorvelView* view) {
    return view->window;
}

QuorvelRegistrar* quorvel_engine_registrar(QuorvelEngine* engine, const char* plugin) {
    record(std::string("registrar ") + plugin);
    // The array is fixed, so pointers handed out earlier stay valid as more are added. The ninth
    // request is logged but gets nullptr, and a repeated plug-in name takes a new slot.
    if (engine->registrarCount == 8) return nullptr;
    QuorvelRegistrar* r = &engine->registrars[engine->registrarCount++];
    r->plugin = plugin;
    return r;
}

void quorvel_registrar_add_channel(QuorvelRegistrar* registrar, const char* channel) {
    // A null registrar is accepted and logged as "?", so a plug-in that was refused a slot still
    // leaves its line.
    record("channel " + (registrar ? registrar->plugin : std::string("?")) + " " + channel);
}

void quorvel_engine_on_next_frame(QuorvelEngine* engine, QuorvelFrameCallback callback,
                                  void* user) {
    record("on_next_frame");
    // There is one slot: a second registration before the next frame replaces the first. No redraw
    // is requested here.
    engine->frame = callback;
    engine->frameUser = user;
}

void quorvel_engine_force_redraw(QuorvelEngine* engine) {
    record("redraw");
    if (engine->view != nullptr) PostMessageW(engine->view->window, kRenderMessage, 0, 0);
}

void quorvel_engine_reload_fonts(QuorvelEngine*) {
    record("fonts");
}

int quorvel_view_handle_message(QuorvelView*, HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
    // Returning 0 leaves the result untouched, and the host handles the message itself.
    if (message != kClaimedMessage) return 0;
    record("claimed");
    *result = kClaimedAnswer;
    return 1;
}

void quorvel_view_destroy(QuorvelView* view) {
    record("destroy");
    // The window may already be gone, destroyed along with its parent. When it is not, it must go
    // before the view is deleted, because viewProc still uses the view for messages sent during
    // destruction.
    if (IsWindow(view->window)) DestroyWindow(view->window);
    if (view->frame != nullptr) DeleteObject(view->frame);
    delete view->engine;
    delete view;
}

void quorvel_engine_destroy(QuorvelEngine* engine) {
    record("engine_destroy");
    delete engine;
}

void quorvel_engine_sync_output(void) {
    record("sync_output");
}
}
