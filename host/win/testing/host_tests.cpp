// The Windows host's tests, run as one program under Windows or wine beside QuorvelClinic.exe,
// the test engine, the test plug-ins and the test dwmapi.dll. Each case starts the host as a
// user would, looks at its windows through Win32 and reads what the test engine recorded.
// Given the installer's path, it installs, reinstalls and uninstalls with it. With
// QUORVEL_SHOTS_DIR set it also saves PNG pictures of the window. Exit status 0 when every
// check passed.
#include "png_writer.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the host as a separate process and judges it by its exit status, its windows and the log
// its process writes. A case calls newLog, which names the case and points the environment at a
// fresh log, and then start, whose child inherits that environment. Checks read the log through
// the Run, filtered by process id, and finish or closeAndCheck ends the process. Every host shares
// one window class and one session mutex, so a case must end its host before the next begins.
// Failed checks add up in one counter that wmain turns into the exit status.
constexpr wchar_t kClass[] = L"QUORVEL_CLINIC_WINDOW";
// Class and title must equal kWindowClass and kWindowTitle in host_window.h, because the tests
// find the host's window by these alone.
constexpr wchar_t kTitle[] = L"Quorvel Clinic";
// The limit of a single wait. It is reached only when something fails, since each wait returns as
// soon as its condition holds.
constexpr DWORD kPatienceMs = 60000;
// The host has no case for this message, so a non-zero answer can only come from the engine, which
// is offered every message first.
constexpr UINT kClaimedMessage = WM_APP + 7;
constexpr wchar_t kPersonalize[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

int failures = 0;
// The test program's own folder with its trailing backslash, set once in wmain, so file names are
// appended to it directly.
std::wstring folder;
std::string currentCase;

// A failed check is counted and the case goes on; a caller that cannot continue has to return by
// itself. The flush keeps the lines printed so far if the program dies later.
void check(bool ok, const std::string& what) {
    std::printf("%s %s: %s\n", ok ? "ok  " : "FAIL", currentCase.c_str(), what.c_str());
    std::fflush(stdout);
    if (!ok) ++failures;
}

// With a length of -1 the size includes the terminator: "abc" gives n = 4 and a string of 3, and
// the second call writes its terminator onto the string's own. An empty or failed conversion gives
// an empty string.
std::string narrow(const std::wstring& w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring wide(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    std::wstring out(size_t(n > 0 ? n - 1 : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, out.data(), n);
    return out;
}

// Waits until `done` holds, looking every 20 ms, for at most kPatienceMs.
bool waitFor(const std::function<bool()>& done) {
    // Only the sleeps are counted, so time spent inside the condition comes on top of the limit. A
    // last look after the loop covers a condition that became true during the final sleep.
    for (DWORD waited = 0; waited < kPatienceMs; waited += 20) {
        if (done()) return true;
        Sleep(20);
    }
    return done();
}

// The engine's log of the current case.
std::string logPath;

// One started process and the log it was given. The handles stay open until finish closes them, so
// only one copy of a Run may be finished. The log path is kept here because logPath moves on: the
// first host is still read from first-start.log after newLog has switched to second-start.
struct Run {
    PROCESS_INFORMATION pi{};
    bool started = false;
    std::string log; // the engine's log it was started with
    DWORD pid() const { return pi.dwProcessId; }
};

// Starts QuorvelClinic.exe with `args`, each quoted.
Run start(const std::vector<std::wstring>& args = {}) {
    // Without a separate application name, CreateProcessW takes the quoted first token as the
    // program, so a folder with spaces works. Arguments are quoted but not escaped, so they must
    // hold no quotation mark and must not end in a backslash.
    std::wstring line = L"\"" + folder + L"QuorvelClinic.exe\"";
    for (const std::wstring& a : args)
        line += L" \"" + a + L"\"";
    Run run;
    run.log = logPath;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // The command line is passed as a writable buffer because CreateProcessW may modify it. The
    // child copies the environment at this moment, so variables can be changed straight afterwards
    // without affecting it.
    run.started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &si, &run.pi) != 0;
    return run;
}

// The exit status, or -1 when the process did not end in time.
long finish(Run& run) {
    // The started flag also tells whether the handles are open, so a second call returns -1
    // instead of closing them again. The process id stays in place, and the records can still be
    // read after the end.
    if (!run.started) return -1;
    if (WaitForSingleObject(run.pi.hProcess, kPatienceMs) != WAIT_OBJECT_0) {
        // A process that hangs is killed and waited for, because its mutex and window would
        // otherwise spoil the following cases. The caller gets -1, not the 99 given here.
        TerminateProcess(run.pi.hProcess, 99);
        WaitForSingleObject(run.pi.hProcess, kPatienceMs);
        CloseHandle(run.pi.hProcess);
        CloseHandle(run.pi.hThread);
        run.started = false;
        return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(run.pi.hProcess, &code);
    CloseHandle(run.pi.hProcess);
    CloseHandle(run.pi.hThread);
    run.started = false;
    return long(code);
}

// Counts top-level windows by class alone, hidden ones included, so a second window that was never
// shown is noticed too. The callback captures nothing and gets the counter through its parameter;
// returning TRUE keeps the enumeration going.
int windowCount() {
    int count = 0;
    EnumWindows(
        [](HWND w, LPARAM counter) -> BOOL {
            wchar_t name[64];
            if (GetClassNameW(w, name, 64) && std::wstring(name) == kClass)
                ++*reinterpret_cast<int*>(counter);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

HWND mainWindow() {
    return FindWindowW(kClass, kTitle);
}

// The host creates its window hidden and shows it from the first-frame callback, so a visible
// window means that the callback has run. Gives null when that does not happen in time.
HWND waitShown() {
    HWND found = nullptr;
    waitFor([&] {
        found = mainWindow();
        return found != nullptr && IsWindowVisible(found);
    });
    return found != nullptr && IsWindowVisible(found) ? found : nullptr;
}

// Has to run before start, since the child takes the log path from the environment. The old file
// is deleted because records are appended, and those of an earlier test run would otherwise
// remain.
void newLog(const std::string& name) {
    currentCase = name;
    logPath = narrow(folder) + "logs\\" + name + ".log";
    CreateDirectoryW((folder + L"logs").c_str(), nullptr);
    DeleteFileW(wide(logPath).c_str());
    SetEnvironmentVariableW(L"QUORVEL_ENGINE_LOG", wide(logPath).c_str());
}

// The engine's records of a run, without the leading process id.
std::vector<std::string> records(const Run& run) {
    std::ifstream in(run.log, std::ios::binary);
    std::vector<std::string> out;
    std::string line;
    // The space after the id is part of the prefix, so process 12 does not pick up the lines of
    // process 123. A log that was never written gives an empty list.
    const std::string prefix = std::to_string(run.pid()) + " ";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    return out;
}

// The head should end in a space where the record has more words, so that it matches a whole first
// word and not a longer one.
std::vector<std::string> recordsStarting(const Run& run, const std::string& head) {
    std::vector<std::string> out;
    for (const std::string& r : records(run))
        if (r.rfind(head, 0) == 0) out.push_back(r);
    return out;
}

// Compares the whole record, so "destroy" is not satisfied by "engine_destroy".
bool recorded(const Run& run, const std::string& line) {
    for (const std::string& r : records(run))
        if (r == line) return true;
    return false;
}

// Finds lines of any other process in this run's log. It serves the case where two starts share
// one log; an empty log gives false.
bool anyRecordsBesides(const Run& run) {
    std::ifstream in(run.log, std::ios::binary);
    std::string line;
    const std::string prefix = std::to_string(run.pid()) + " ";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) != 0) return true;
    return false;
}

std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += (out.empty() ? "" : " | ") + l;
    return out;
}

// The posted WM_CLOSE reaches the default handler, which destroys the window; the host's
// WM_DESTROY then destroys the view and posts the quit message that ends its loop. The log is read
// only after the process has ended, when its records are complete. With no window to close, finish
// times out and the check fails.
void closeAndCheck(Run& run) {
    HWND w = mainWindow();
    if (w != nullptr) PostMessageW(w, WM_CLOSE, 0, 0);
    check(finish(run) == 0, "closing the window ends the program with 0");
    check(recorded(run, "destroy"), "closing destroys the view controller and engine");
}

// Creates the key when it does not exist yet.
void setDword(HKEY root, const wchar_t* key, const wchar_t* name, DWORD value) {
    HKEY k = nullptr;
    RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr);
    RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(k);
}

void removeValue(HKEY root, const wchar_t* key, const wchar_t* name) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) return;
    RegDeleteValueW(k, name);
    RegCloseKey(k);
}

// Must be called before the host starts. A case that changes the value puts 96 back at its end, so
// that the next one starts from the usual scale.
void setDpi(DWORD dpi) {
    setDword(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", dpi);
}

std::string rectText(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top);
}

// A picture of the restored window as the screen shows it.
void shoot(HWND w, const std::string& name) {
    char dir[MAX_PATH];
    // Zero means the variable is not set, and no picture is wanted.
    if (GetEnvironmentVariableA("QUORVEL_SHOTS_DIR", dir, MAX_PATH) == 0) return;
    ShowWindow(w, SW_RESTORE);
    SetForegroundWindow(w);
    Sleep(700); // let the window manager and the engine repaint; a picture, not a check
    RECT r{};
    GetWindowRect(w, &r);
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so the pixel data begins with the top row.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Copied from the screen and not from the window's own client area, so the title bar is in the
    // picture. Whatever covers the window would be too, hence the call that brings it to the
    // front.
    BitBlt(dc, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    // GDI may still be holding the copy in its batch; it has to be carried out before the pixels
    // are read directly through the pointer.
    GdiFlush();
    const std::string path = std::string(dir) + "\\" + name + ".png";
    const bool saved = writePng(path, static_cast<const unsigned char*>(bits), width, height);
    std::printf("     picture %s: %s\n", path.c_str(), saved ? "saved" : "not saved");
    // A bitmap cannot be deleted while it is selected into a device context, and its pixels go
    // with it, so the picture is written before this point.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

// One host lives through the whole case: its start is checked first, then two further starts run
// against it, and it is closed last.
void firstStart() {
    newLog("first-start");
    // The arguments hold non-Latin letters and spaces, so both the quoting of the command line and
    // the conversion to UTF-8 are exercised.
    const std::vector<std::wstring> args{L"--route=today", L"عيادة الشفاء",
                                         L"C:\\Users\\د. سامي\\ملف.txt"};
    Run first = start(args);
    check(first.started, "the host starts");
    HWND w = waitShown();
    check(w != nullptr, "the main window appears");
    if (w == nullptr) return;
    check(windowCount() == 1, "one main window");
    const auto frames = recordsStarting(first, "frame ");
    // Only the beginning is compared, because the record goes on with the window's rectangle,
    // which placementAt checks.
    check(frames.size() == 1 && frames[0].rfind("frame visible=0 zoomed=0", 0) == 0,
          "the window is hidden until the engine's first frame: " + join(frames));
    const auto shown = recordsStarting(first, "shown ");
    check(shown.size() == 1 && shown[0].rfind("shown visible=1 zoomed=1", 0) == 0,
          "the first frame shows it maximised: " + join(shown));
    check(IsZoomed(w) != 0, "the window is maximised");
    check(recordsStarting(first, "create ").size() == 1 &&
              recordsStarting(first, "create ")[0] == "create " + narrow(folder) + "data",
          "the engine's project is the folder data beside the program");
    const std::vector<std::string> expectedArgs{"arg --route=today", "arg عيادة الشفاء",
                                                "arg C:\\Users\\د. سامي\\ملف.txt"};
    check(recordsStarting(first, "arg ") == expectedArgs,
          "the arguments reach the engine in UTF-8: " + join(recordsStarting(first, "arg ")));
    const std::vector<std::string> plugins{
        "registrar web_view",      "channel web_view quorvel/web_view",
        "registrar notifications", "channel notifications quorvel/notifications",
        "registrar printing",      "channel printing quorvel/printing",
        "registrar url_launcher",  "channel url_launcher quorvel/url_launcher"};
    // Both kinds of record go into one list in log order, so the comparison also proves that each
    // plug-in opens its channel before the next registrar is asked for.
    std::vector<std::string> both;
    for (const std::string& r : records(first))
        if (r.rfind("registrar ", 0) == 0 || r.rfind("channel ", 0) == 0) both.push_back(r);
    check(both == plugins, "the plug-ins register in order: " + join(both));
    const auto order = records(first);
    // The list's size stands for "not found". A missing on_next_frame or redraw therefore fails
    // the comparison below, as the size is not less than any position. Only the first occurrence
    // of each counts.
    size_t redraw = order.size(), next = order.size(), frame = order.size();
    for (size_t k = 0; k < order.size(); ++k) {
        if (order[k] == "on_next_frame" && next == order.size()) next = k;
        if (order[k] == "redraw" && redraw == order.size()) redraw = k;
        if (order[k].rfind("frame ", 0) == 0 && frame == order.size()) frame = k;
    }
    check(next < redraw && redraw < frame,
          "the frame callback is set, then a redraw forced, before the first frame");

    check(SendMessageW(w, kClaimedMessage, 0, 0) == 42,
          "a message the engine handles gets the engine's answer");
    // SendMessageW returns only after the host's window procedure has finished, so the record can
    // be looked up at once without waiting.
    SendMessageW(w, WM_FONTCHANGE, 0, 0);
    check(recorded(first, "fonts"), "a font change reloads the engine's fonts");

    // A second start while the first runs: hands over, no second window.
    newLog("second-start");
    // The second process finds the mutex already there, brings the first window forward and
    // returns 0 before it reaches the engine, so its own log stays without records.
    Run second = start({L"--again"});
    check(finish(second) == 0, "a second start exits with 0");
    check(windowCount() == 1, "still one main window after the second start");
    check(records(second).empty(), "the second start never creates an engine");

    // A second start while the first is minimised restores it.
    ShowWindow(w, SW_MINIMIZE);
    check(waitFor([&] { return IsIconic(w) != 0; }), "the first window is minimised");
    newLog("second-start-minimised");
    Run third = start();
    check(finish(third) == 0, "a second start over a minimised window exits with 0");
    check(waitFor([&] { return IsIconic(w) == 0 && IsWindowVisible(w); }),
          "the minimised first window is restored");
    check(windowCount() == 1, "one main window after the restore");
    // newLog changed the case name for the later starts; the remaining checks belong to the first
    // host, whose Run still points to the original log.
    currentCase = "first-start";
    closeAndCheck(first);
    check(windowCount() == 0, "no main window is left");
}

// A second start while the first is still creating its engine (it has no window yet).
void secondStartWhileStarting() {
    newLog("still-starting");
    const std::wstring release = folder + L"logs\\release";
    // The file's appearance is the signal that lets the held engine continue, so one left by an
    // earlier run has to go first.
    DeleteFileW(release.c_str());
    SetEnvironmentVariableW(L"QUORVEL_ENGINE_HOLD", release.c_str());
    Run first = start();
    // The first process has its own copy of the variable by now. Clearing it here keeps the second
    // start from being held as well.
    SetEnvironmentVariableW(L"QUORVEL_ENGINE_HOLD", nullptr);
    // The host takes the mutex before it creates the engine, so once "hold" is recorded the second
    // start is certain to find the mutex.
    check(waitFor([&] { return recorded(first, "hold"); }),
          "the first start is inside the engine's creation");
    Run second = start();
    check(finish(second) == 0, "a second start exits with 0 at once");
    // The host creates its window only after the engine has been returned, so the second start had
    // no window to bring forward.
    check(mainWindow() == nullptr, "no window exists yet");
    check(!anyRecordsBesides(first), "the second start never created an engine");
    HANDLE f = CreateFileW(release.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(f);
    check(waitShown() != nullptr, "the first window appears once its engine is ready");
    check(windowCount() == 1, "one main window");
    closeAndCheck(first);
}

void failingEngine() {
    struct Case {
        const wchar_t* fail;
        const char* name;
    };
    // Without an engine the host has already made its window and must destroy it again. Without a
    // view it must also destroy the engine, which no view took over; only then is there an
    // engine_destroy record to look for.
    for (const Case c : {Case{L"create", "no-engine"}, Case{L"view", "no-view"}}) {
        newLog(c.name);
        SetEnvironmentVariableW(L"QUORVEL_ENGINE_FAIL", c.fail);
        Run run = start();
        SetEnvironmentVariableW(L"QUORVEL_ENGINE_FAIL", nullptr);
        check(finish(run) == 1, "the program exits with 1");
        check(windowCount() == 0, "no window is left");
        if (std::wstring(c.fail) == L"view")
            check(recorded(run, "engine_destroy"), "the engine is destroyed");
    }
}

// Where the window is made and how small it can be, at a screen's DPI: the application's
// 1366 x 820 at 40, 30 and its minimum of 1100 x 680, scaled.
struct Placement {
    DWORD dpi;
    const char* log;
    const char* frame; // the frame record of the window as created
    const char* created;
    long minWidth, minHeight;
};

void placementAt(const Placement& p) {
    newLog(p.log);
    // Set before the start because the host scales its position and size by the monitor's DPI
    // while it creates the window.
    setDpi(p.dpi);
    Run run = start();
    HWND w = waitShown();
    check(w != nullptr, "the window appears at " + std::to_string(p.dpi) + " DPI");
    if (w != nullptr) {
        const auto frames = recordsStarting(run, "frame ");
        // The frame record is taken before the window is maximised, so its rectangle is still the
        // one it was created with. At 144 DPI the factor is 1.5: 40, 30 becomes 60, 45 and 1366 x
        // 820 becomes 2049 x 1230.
        check(frames.size() == 1 && frames[0] == p.frame,
              std::string(p.created) + ": " + join(frames));
        ShowWindow(w, SW_RESTORE);
        // The request is below both minimums, so the host's answer to WM_GETMINMAXINFO decides the
        // result: 1100 x 680 at 96 DPI and 1650 x 1020 at 144. The window is restored first
        // because it was shown maximised.
        SetWindowPos(w, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT r{};
        GetWindowRect(w, &r);
        check(r.right - r.left == p.minWidth && r.bottom - r.top == p.minHeight,
              "cannot be made smaller than " + std::to_string(p.minWidth) + " x " +
                  std::to_string(p.minHeight) + ": " + rectText(w));
        closeAndCheck(run);
    } else {
        finish(run);
    }
    setDpi(96);
}

// The title bar follows "AppsUseLightTheme"; the test dwmapi.dll records what is set.
void titleBarTheme() {
    struct Case {
        const char* name;
        bool present;
        DWORD light;
        const char* expected; // the attribute record, or "" for none
    };
    // An expected record holds the attribute and its value: a light setting of 0 gives 1 for dark,
    // and 1 gives 0. When the value is missing the host returns before setting the attribute, so
    // no record is expected.
    const Case cases[] = {{"theme-dark", true, 0, "dwm 20 1"},
                          {"theme-light", true, 1, "dwm 20 0"},
                          {"theme-missing", false, 0, ""}};
    for (DWORD dpi : {96u, 144u}) {
        for (const Case& c : cases) {
            newLog(std::string(c.name) + "-" + std::to_string(dpi));
            setDpi(dpi);
            if (c.present)
                setDword(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", c.light);
            else
                removeValue(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
            Run run = start();
            HWND w = waitShown();
            check(w != nullptr, "the window appears");
            const auto dwm = recordsStarting(run, "dwm ");
            // The whole list is compared, so setting the attribute twice during the start would
            // fail as well.
            if (*c.expected)
                check(dwm == std::vector<std::string>{c.expected},
                      std::string("the attribute is set: ") + join(dwm));
            else
                check(dwm.empty(), "without the value nothing is set: " + join(dwm));
            if (w != nullptr && c.present)
                shoot(w, "host-" + std::to_string(dpi) + "dpi-" + (c.light ? "light" : "dark"));
            if (w != nullptr && dpi == 96 && c.present && c.light == 1) {
                // The user switches to dark while the program runs.
                setDword(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", 0);
                // The host reads the registry again when this message arrives, so the new value
                // must be written first. The log then holds both records in order, light from the
                // start and dark from the switch.
                SendMessageW(w, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
                check(recordsStarting(run, "dwm ") ==
                          std::vector<std::string>{"dwm 20 0", "dwm 20 1"},
                      "a colourisation change applies the theme again: " +
                          join(recordsStarting(run, "dwm ")));
                setDword(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", 1);
            }
            closeAndCheck(run);
        }
    }
    removeValue(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
    setDpi(96);
}

// Runs `exe` with `args` and waits; the exit status, or -1. `windowless` tells whether the
// process showed no visible window of its own while it ran.
long runAndWait(const std::wstring& exe, const std::wstring& args, bool* windowless = nullptr) {
    std::wstring line = L"\"" + exe + L"\" " + args;
    Run run;
    run.log = logPath;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    run.started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &si, &run.pi) != 0;
    if (!run.started) return -1;
    struct Look {
        DWORD pid;
        bool seen;
    } look{run.pid(), false};
    // The 20 ms wait is both the test for the end and the pause between looks. Only windows owned
    // by this very process count, not those of programs it starts.
    while (WaitForSingleObject(run.pi.hProcess, 20) == WAIT_TIMEOUT)
        EnumWindows(
            [](HWND w, LPARAM p) -> BOOL {
                auto* l = reinterpret_cast<Look*>(p);
                DWORD owner = 0;
                GetWindowThreadProcessId(w, &owner);
                if (owner == l->pid && IsWindowVisible(w)) l->seen = true;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&look));
    if (windowless != nullptr) *windowless = !look.seen;
    // The process has already ended here; finish collects its exit status and closes the handles.
    return finish(run);
}

// True for folders as well as files, which the check on the data folder relies on.
bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Empty when the variable is not set or does not fit: in the latter case the returned length is
// the size needed and not the number of characters copied.
std::wstring knownFolder(const wchar_t* variable) {
    wchar_t value[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(variable, value, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(value) : std::wstring();
}

// Gives 0 when the window no longer exists.
DWORD pidOf(HWND w) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    return pid;
}

// The installer with the updater's switches: a silent install, the installed host starting,
// a silent reinstall over the running copy (which closes and comes back), and uninstalling.
void installer(const std::wstring& setup) {
    newLog("installer");
    const std::wstring dir = knownFolder(L"LOCALAPPDATA") + L"\\Programs\\Quorvel Clinic";
    const std::wstring menu =
        knownFolder(L"APPDATA") + L"\\Microsoft\\Windows\\Start Menu\\Programs\\Quorvel Clinic.lnk";
    const std::wstring quiet = L"/SILENT /NOCANCEL /SUPPRESSMSGBOXES";
    bool windowless = false;
    check(runAndWait(setup, quiet, &windowless) == 0, "a silent install ends with 0");
    check(windowless, "the silent install shows no window");
    for (const wchar_t* file :
         {L"QuorvelClinic.exe", L"quorvel_engine.dll", L"quorvel_web_view.dll",
          L"quorvel_notifications.dll", L"quorvel_printing.dll", L"quorvel_url_launcher.dll",
          L"data\\VERSION", L"Uninstall.exe", L"licenses\\OFL-IBMPlexSansArabic.txt"})
        check(exists(dir + L"\\" + file), "installed: " + narrow(file));
    check(exists(menu), "a Start-menu entry");

    const std::wstring installed = dir + L"\\QuorvelClinic.exe";
    std::wstring line = L"\"" + installed + L"\"";
    Run first;
    first.log = logPath;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // Started here and not through start, which runs the copy beside the tests. The installed host
    // still inherits the log path of this case, so its records can be read in the same way.
    first.started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &si, &first.pi) != 0;
    HWND w = waitShown();
    check(w != nullptr, "the installed host starts and shows its window");
    // Only a first instance creates an engine: a copy started by the fresh install would have
    // taken this start's place.
    check(recorded(first, "create " + narrow(dir) + "\\data"),
          "the installed host is the first instance, its engine project the data folder");

    check(runAndWait(setup, quiet) == 0, "a silent reinstall over the running copy ends with 0");
    // Waiting for the old process before looking for a window keeps waitShown from finding the
    // copy that is about to close. The differing process id then proves that a new one has
    // started.
    check(finish(first) == 0, "the running copy closed for the reinstall with 0");
    HWND again = waitShown();
    check(again != nullptr && pidOf(again) != first.pid(),
          "the reinstalled version starts in place of the copy that closed");
    check(windowCount() == 1, "one main window after the reinstall");
    if (again != nullptr) {
        const DWORD pid = pidOf(again);
        // The installer started this copy, so there is no Run for it. Its process is opened before
        // the close is posted, because afterwards the id might already be gone; the right to
        // synchronise is enough for waiting.
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
        PostMessageW(again, WM_CLOSE, 0, 0);
        check(process != nullptr && WaitForSingleObject(process, kPatienceMs) == WAIT_OBJECT_0,
              "the reinstalled version closes");
        if (process != nullptr) CloseHandle(process);
    }

    // In an NSIS uninstaller this last switch makes it work in place instead of from a temporary
    // copy, so the wait covers the whole removal. It takes the rest of the line as the folder and
    // therefore stands last and unquoted, despite the space in the path.
    check(runAndWait(dir + L"\\Uninstall.exe", L"/S _?=" + dir) == 0,
          "a silent uninstall ends with 0");
    check(!exists(installed) && !exists(dir + L"\\data") && !exists(menu),
          "the program, its data folder and the Start-menu entry are gone");
    HKEY key = nullptr;
    check(RegOpenKeyExW(HKEY_CURRENT_USER,
                        L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QuorvelClinic",
                        0, KEY_READ, &key) != ERROR_SUCCESS,
          "the uninstall entry is gone");
    if (key != nullptr) RegCloseKey(key);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    folder = path;
    folder = folder.substr(0, folder.find_last_of(L"\\/") + 1);
    // The scale and the theme value are put into a known state first, since an aborted run may
    // have left either one changed.
    setDpi(96);
    removeValue(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
    // Under wine without a window manager, wine draws the title bars itself (pictures).
    HKEY x11 = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &x11, nullptr) == ERROR_SUCCESS) {
        // The size of a registry string is given in bytes and includes the terminator, so one
        // letter takes two wide characters.
        RegSetValueExW(x11, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"N"),
                       2 * sizeof(wchar_t));
        RegCloseKey(x11);
    }

    firstStart();
    secondStartWhileStarting();
    failingEngine();
    for (const Placement& p :
         {Placement{96, "dpi-96", "frame visible=0 zoomed=0 rect=40,30,1366,820",
                    "created at 40, 30 with 1366 x 820", 1100, 680},
          Placement{144, "dpi-144", "frame visible=0 zoomed=0 rect=60,45,2049,1230",
                    "created at 60, 45 with 2049 x 1230", 1650, 1020}})
        placementAt(p);
    titleBarTheme();
    // The installer's path, when it was built.
    if (argc > 1) installer(argv[1]);

    // The count covers every case that ran; the installer's checks are part of it only when its
    // path was given.
    std::printf("%s: %d failed\n", failures ? "FAILED" : "passed", failures);
    return failures ? 1 : 0;
}
