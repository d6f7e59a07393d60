// Child of bench_after_sign_in: the application over the data folder in QUORVEL_DATA_DIR
// (a linked workstation, so the lock screen shows). Once the lock screen is on screen and has
// settled, EMAIL and PASSWORD are typed into its fields and its button is pressed; from that
// press the child notes when
//   checked   the password check ended (the lock screen's line says the clinic opens),
//   shown     the shell was shown,
//   page      the first module's page was built with its data (no list waiting for a load),
//   returned  Desk::signIn returned (the lock screen's button came back),
//   painted   the window had painted a frame with that page, and grabbed: grabbed it too,
//   free      the user-interface thread was free again: the start of the first 50 ms timer
//             interval (a timer started when the shell was shown) that ran on time once the
//             frame was painted (a stall shows as a late timer; the grab is not counted),
//   synced    the first synchronisation had ended (its after-sync hooks included),
// with the longest stall of the thread in the first seconds and their sum, then prints one
// line "after ..." (milliseconds) and ends.
//   bench_after_sign_in_app EMAIL PASSWORD SHOT.bmp
#include "clinic/ui/entry/clinic_app.h"
#include "desk/core/desk/desk.h"
#include "desk/ui/app/desk_app.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/live.h"
#include "desk/ui/shell/desk_shell.h"
#include "desk/ui/shell/nav_stack.h"
#include "desk/ui/web/web_engine.h"
#include "frame_probe.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <optional>

namespace {

// The lock screen is left this long after its first frame before the press, so that what
// its own start set going is over.
constexpr int kSettleMs = 400;
constexpr int kTickMs = 50;
// A tick this much later than its interval counts as a stall of the thread.
constexpr qint64 kLateMs = 15;
// Stalls are watched this long after the shell was shown (and until the rest was seen).
constexpr qint64 kWatchMs = 4000;
constexpr int kGiveUpMs = 60'000;

class AfterSignIn final : public QObject {
public:
    AfterSignIn(QMainWindow& window, Desk& desk, QString email, QString password, QString shot)
        : m_window(window), m_desk(desk), m_email(std::move(email)),
          m_password(std::move(password)), m_shot(std::move(shot)) {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(kTickMs);
        connect(&m_tick, &QTimer::timeout, this, [this] { _ticked(); });
        connect(&m_desk, &Desk::signInStep, this, [this](const QString& text) {
            if (text == QStringLiteral("نفتح العيادة…")) m_checked = _now();
        });
        // After the views' own listeners: the synchronisation has ended when, a turn later,
        // none runs and the last success is this session's.
        connect(&m_desk, &Desk::changed, this, [this] {
            if (m_synced || !m_shown) return;
            QTimer::singleShot(0, this, [this] {
                if (m_synced || m_desk.syncing() || !m_desk.lastSync() ||
                    *m_desk.lastSync() < m_pressedAt)
                    return;
                m_synced = _now();
                _maybeEnd();
            });
        });
        QTimer::singleShot(kGiveUpMs, this, [] {
            std::fprintf(stderr, "gave up waiting\n");
            QApplication::exit(3);
        });
    }

    // Call after show().
    void arm() {
        QWindow* handle = m_window.windowHandle();
        handle->installEventFilter(this);
        if (handle->isExposed()) _lockShown();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Expose:
            if (watched == m_window.windowHandle() && !m_pressed &&
                m_window.windowHandle()->isExposed())
                _lockShown();
            break;
        case QEvent::Show:
            if (!m_shown && qobject_cast<DeskShell*>(watched)) {
                m_shown = _now();
                m_lastTick = *m_shown;
                m_tick.start();
                _checkPage();
            }
            break;
        case QEvent::EnabledChange:
            if (watched == m_button && m_button->isEnabled() && !m_returned) {
                m_returned = _now();
                _checkPage();
            }
            break;
        case QEvent::LayoutRequest:
            if (m_shown && !m_page) _checkPage();
            break;
        case QEvent::UpdateRequest:
            // The frame this request paints is the one with the page, once it was built.
            if (m_page && !m_painting &&
                (watched == m_window.windowHandle() || watched == &m_window)) {
                m_painting = true;
                QTimer::singleShot(0, this, [this] { _grab(); });
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    [[nodiscard]] qint64 _now() const { return m_clock.nsecsElapsed() / 1'000'000; }

    void _lockShown() {
        if (m_armed) return;
        m_armed = true;
        QTimer::singleShot(kSettleMs, this, [this] { _press(); });
    }

    void _press() {
        auto* email = m_window.findChild<QLineEdit*>(QStringLiteral("email"));
        auto* password = m_window.findChild<QLineEdit*>(QStringLiteral("password"));
        m_button = m_window.findChild<QPushButton*>(QStringLiteral("signInButton"));
        if (!email || !password || !m_button) {
            std::fprintf(stderr, "no lock screen\n");
            QApplication::exit(2);
            return;
        }
        email->setText(m_email);
        password->setText(m_password);
        qApp->installEventFilter(this);
        m_pressed = true;
        m_pressedAt = QDateTime::currentDateTime();
        m_clock.start();
        m_button->click();
    }

    // The first module's page is built once its stack holds a screen whose live views all
    // have their first view (or show why they have none).
    void _checkPage() {
        if (m_page) return;
        auto* app = m_window.findChild<DeskApp*>();
        auto* shell = app ? qobject_cast<DeskShell*>(app->home()) : nullptr;
        NavStack* stack = shell ? shell->stackOf(shell->currentId()) : nullptr;
        QWidget* screen = stack ? stack->currentWidget() : nullptr;
        if (!screen) return;
        for (const kit::LiveBase* live : screen->findChildren<kit::LiveBase*>())
            if (!live->view() && !live->errorBox()->isVisible()) return;
        m_page = _now();
        m_landed = shell->currentId();
    }

    void _grab() {
        m_painted = _now();
        const bool saved = m_window.grab().save(m_shot, "BMP");
        m_grabbed = _now();
        if (!saved) {
            std::fprintf(stderr, "grab not saved\n");
            QApplication::exit(2);
        }
    }

    void _ticked() {
        const qint64 now = _now();
        qint64 gap = now - m_lastTick;
        // The grab is the bench's own work, not a stall of the application.
        if (m_grabbed && m_lastTick <= *m_painted && now >= *m_grabbed)
            gap -= *m_grabbed - *m_painted;
        const qint64 late = gap - kTickMs;
        if (late > kLateMs) {
            m_longest = std::max(m_longest, late);
            m_stalled += late;
        } else if (!m_free && m_grabbed && now >= *m_grabbed) {
            m_free = std::max(m_lastTick, *m_painted);
        }
        m_lastTick = now;
        _maybeEnd();
    }

    void _maybeEnd() {
        if (!m_free || !m_synced || !m_returned || _now() - *m_shown < kWatchMs) return;
        m_tick.stop();
        std::printf("after checked %lld shown %lld page %lld returned %lld painted %lld grabbed "
                    "%lld free %lld synced %lld longest %lld stalled %lld landed %s\n",
                    m_checked.value_or(-1), *m_shown, *m_page, *m_returned, *m_painted, *m_grabbed,
                    *m_free, *m_synced, m_longest, m_stalled, qPrintable(m_landed));
        std::fflush(stdout);
        QApplication::exit(0);
    }

    QMainWindow& m_window;
    Desk& m_desk;
    QString m_email, m_password, m_shot;
    QPushButton* m_button = nullptr;
    QElapsedTimer m_clock;
    QDateTime m_pressedAt;
    QTimer m_tick;
    bool m_armed = false, m_pressed = false, m_painting = false;
    std::optional<qint64> m_checked, m_shown, m_page, m_returned, m_painted, m_grabbed, m_free,
        m_synced;
    qint64 m_lastTick = 0, m_longest = 0, m_stalled = 0;
    QString m_landed;
};

} // namespace

int main(int argc, char** argv) {
    prepareForWebEngine();
    QApplication app(argc, argv);
    if (argc < 4) return 2;
    QApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationName(QStringLiteral("Quorvel Clinic"));
    QMainWindow window;
    bench::appWindow(window);
    if (const int status = ClinicApp::start(window, {}); status != 0) return status;
    auto* desk = window.findChild<Desk*>();
    if (!desk) return 2;
    AfterSignIn probe(window, *desk, QString::fromLocal8Bit(argv[1]),
                      QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    window.show();
    probe.arm();
    return QApplication::exec();
}
