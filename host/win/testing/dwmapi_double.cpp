// A stand-in for the system's dwmapi.dll in the host's tests (loaded from the program's folder
// in place of the built-in one): it records each window attribute the host sets in the
// engine's log and keeps the title-bar choice on the window, where the test engine shows it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

extern "C" __declspec(dllexport) HRESULT WINAPI
    DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
    DWORD v = 0;
    if (value != nullptr && size >= sizeof(DWORD)) v = *static_cast<const DWORD*>(value);
    if (const char* path = std::getenv("QUORVEL_ENGINE_LOG")) {
        if (FILE* f = std::fopen(path, "ab")) {
            std::fprintf(f, "%lu dwm %lu %lu\n", GetCurrentProcessId(), attribute, v);
            std::fclose(f);
        }
    }
    constexpr DWORD kImmersiveDarkMode = 20;
    if (attribute == kImmersiveDarkMode)
        SetPropW(window, L"QuorvelTitleBarDark", reinterpret_cast<HANDLE>(INT_PTR(v ? 2 : 1)));
    return S_OK;
}
