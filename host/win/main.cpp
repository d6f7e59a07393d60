// QuorvelClinic for Windows: one instance per logon session, the main window with the engine
// and the application module in it, and the message loop until the window is closed.
#include "host_window.h"

#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kMutexName[] = L"Local\\QuorvelClinic-single-instance";

// A second start brings the first window forward. A first instance still starting has no
// visible window yet: its first frame shows it, so it is left alone.
void bringFirstForward() {
    HWND first = FindWindowW(kWindowClass, kWindowTitle);
    if (first == nullptr || !IsWindowVisible(first)) return;
    ShowWindow(first, IsIconic(first) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(first);
}

// Output reaches the console the program was started from; under a debugger without one,
// a console of its own.
void attachConsole() {
    if (AttachConsole(ATTACH_PARENT_PROCESS) || !IsDebuggerPresent()) return;
    if (!AllocConsole()) return;
    FILE* ignored = nullptr;
    freopen_s(&ignored, "CONOUT$", "w", stdout);
    freopen_s(&ignored, "CONOUT$", "w", stderr);
    quorvel_engine_sync_output();
}

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

// Every argument after the program's own name, in UTF-8.
std::vector<std::string> moduleArguments() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> out;
    if (argv == nullptr) return out;
    for (int k = 1; k < argc; ++k)
        out.push_back(utf8(argv[k]));
    LocalFree(argv);
    return out;
}

// The engine's project: the folder "data" beside the executable.
std::wstring projectFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    return (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + L"data";
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Held, initially owned, for the life of the process.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kMutexName);
    if (mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        bringFirstForward();
        return 0;
    }

    attachConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    const std::vector<std::string> args = moduleArguments();
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    const std::wstring project = projectFolder();
    QuorvelEngine* engine = quorvel_engine_create(project.c_str(), int(argv.size()), argv.data());

    HostWindow window;
    if (!window.create(kWindowTitle, 40, 30, 1366, 820, engine)) {
        window.destroy();
        CoUninitialize();
        return 1;
    }
    window.setQuitOnClose(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    CoUninitialize();
    window.destroy();
    return 0;
}
