// The first frame of a child of bench_first_frame. Once the window is on screen (exposed,
// so painted and flushed through whatever pipeline it composes with), it is grabbed and
// written as BMP; the child then prints when that happened (steady clock, which is the
// system-wide monotonic clock, so the parent can subtract its own start time), the
// processor time it had used, and how many shared libraries it had mapped, and ends.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QList>
#include <QMainWindow>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

namespace bench {

// The application window's title and size, as the host makes it.
inline void appWindow(QMainWindow& window) {
    window.setWindowTitle(QStringLiteral("Quorvel Clinic"));
    window.setMinimumSize(1100, 680);
    window.setGeometry(40, 30, 1366, 820);
}

// Distinct shared objects in /proc/self/maps (the executable itself is not counted).
inline int sharedLibraries() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return -1;
    QSet<QByteArray> files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash < 0) continue;
        const QByteArray path = line.mid(slash);
        if (path.contains(".so")) files.insert(path);
    }
    return int(files.size());
}

inline long long cpuNs() {
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return static_cast<long long>(cpu.tv_sec) * 1'000'000'000LL + cpu.tv_nsec;
}

// Processor time at the steps of the start (the dynamic loader's work is all in "loaded",
// the first step, taken on entering main).
struct Phases {
    QList<std::pair<const char*, long long>> marks;
    void mark(const char* name) { marks.append({name, cpuNs()}); }
    // " loaded=12.3 application=4.5 ..." in milliseconds, each since the previous step.
    [[nodiscard]] std::string text() const {
        std::string out;
        long long before = 0;
        for (const auto& [name, ns] : marks) {
            out += ' ' + std::string(name) + '=' + std::to_string(double(ns - before) / 1e6);
            before = ns;
        }
        return out;
    }
};

class FirstFrame final : public QObject {
public:
    FirstFrame(QWidget& window, QString file, Phases* phases)
        : m_window(window), m_file(std::move(file)), m_phases(phases) {}

    // Call after show(): the grab follows the first exposure.
    void arm() {
        QWindow* handle = m_window.windowHandle();
        if (handle->isExposed())
            _later();
        else
            handle->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && !m_armed &&
            static_cast<QWindow*>(watched)->isExposed())
            _later();
        return false;
    }

private:
    // After the exposure has been handled (painted and flushed).
    void _later() {
        m_armed = true;
        QTimer::singleShot(0, this, [this] { _grab(); });
    }
    void _grab() {
        m_phases->mark("shown");
        const bool saved = m_window.grab().save(m_file, "BMP");
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        m_phases->mark("grabbed");
        std::printf("frame %lld cpu %lld libs %d phases%s\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                    m_phases->marks.last().second, sharedLibraries(), m_phases->text().c_str());
        std::fflush(stdout);
        QApplication::exit(saved ? 0 : 2);
    }

    QWidget& m_window;
    QString m_file;
    Phases* m_phases;
    bool m_armed = false;
};

} // namespace bench
