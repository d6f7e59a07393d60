// The first frame of a child of bench_first_frame. Once the window is on screen (exposed,
// so painted and flushed through whatever pipeline it composes with), it is grabbed and
// written as BMP; the child then prints when that happened (steady clock, which is the
// system-wide monotonic clock, so the parent can subtract its own start time), the
// processor time it had used, and how many shared libraries it had mapped, and ends.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace bench {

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

class FirstFrame final : public QObject {
public:
    FirstFrame(QWidget& window, QString file) : m_window(window), m_file(std::move(file)) {}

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
        const bool saved = m_window.grab().save(m_file, "BMP");
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        timespec cpu{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        std::printf("frame %lld cpu %lld libs %d\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()),
                    static_cast<long long>(cpu.tv_sec) * 1'000'000'000LL + cpu.tv_nsec,
                    sharedLibraries());
        std::fflush(stdout);
        QApplication::exit(saved ? 0 : 2);
    }

    QWidget& m_window;
    QString m_file;
    bool m_armed = false;
};

} // namespace bench
