// LockScreen: sign-in and relinking.
#include "desk/ui/setup/lock_screen.h"

#include "desk/core/api/api.h"
#include "desk/core/api/api_error.h"
#include "desk/core/desk/desk.h"
#include "desk/core/util/plural.h"
#include "desk/ui/app/deployment.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/setup/credential_fields.h"
#include "desk/ui/setup/password_input.h"
#include "desk/ui/setup/sales_whatsapp.h"
#include "desk/ui/setup/split_screen.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QDateTime>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

LockScreen::LockScreen(Desk& desk, QWidget* parent, bool switching)
    : QWidget(parent), m_desk(desk) {
    setObjectName(QStringLiteral("lockScreen"));
    auto* form = new QWidget;
    auto* col = kit::vbox(form, theme::Space::Cozy);
    col->addWidget(kit::label(QStringLiteral("تسجيل الدخول"),
                              theme::font(theme::Type::Hero, theme::Weight::Bold), theme::ink));
    col->addWidget(kit::label(QStringLiteral("ادخل بحسابك على كورفيل لتبدأ العمل."),
                              theme::font(theme::Type::Input), theme::muted, true));
    kit::gap(col, theme::Space::Tight);

    // A forced lock explains itself once; the last e-mail is filled in for the next member,
    // who then starts at the password.
    m_error = desk.takeLockMessage();
    const std::optional<QString> last = desk.lastEmail();
    const bool knownEmail = last && !last->isEmpty();

    const CredentialFields fields = addCredentialFields(col, !knownEmail);
    m_email = fields.email;
    m_password = fields.password;
    connect(m_password, &QLineEdit::returnPressed, this, [this] { signIn(); });

    m_errorBox = new kit::ErrorBox;
    col->addWidget(m_errorBox);
    m_signIn = new kit::BusyButton(QStringLiteral("دخول"), kit::ButtonKind::Filled);
    m_signIn->setObjectName(QStringLiteral("signInButton"));
    m_signIn->setFixedHeight(theme::tallControlHeight);
    // Enter on the focused button signs in, as Space does.
    m_signIn->setAutoDefault(true);
    connect(m_signIn, &QPushButton::clicked, this, [this] { signIn(); });
    col->addWidget(m_signIn);
    // While signing in: what is being done (the password check takes a moment on purpose).
    m_step = kit::label(QString(), theme::font(theme::Type::Input), theme::muted, true);
    m_step->setObjectName(QStringLiteral("signInStep"));
    m_step->setAlignment(Qt::AlignHCenter);
    // Its line is kept while empty, so that the form does not move when it speaks.
    m_step->setMinimumHeight(m_step->fontMetrics().height());
    col->addWidget(m_step);
    connect(&m_desk, &Desk::signInStep, m_step, [this](const QString& text) {
        if (!m_busy) return;
        m_step->setText(text);
        // Drawn now: opening the clinic builds the next screen before the loop runs again.
        m_step->repaint();
    });

    kit::gap(col, theme::Space::Tight);
    col->addWidget(kit::divider());
    const QString server = desk.api() ? desk.api()->server() : QString();
    QString linked = QStringLiteral("هذا الجهاز مربوط بـ ") + desk.wsName();
    if (!server.isEmpty())
        linked += QStringLiteral(" (") + deployment::countryNameOf(server) + u')';
    auto* linkedLine =
        kit::label(linked + u'.', theme::font(theme::Type::Label), theme::muted, true);
    linkedLine->setObjectName(QStringLiteral("linkedLine"));
    linkedLine->setAlignment(Qt::AlignCenter);
    col->addWidget(linkedLine);
    m_relink = kit::button(QStringLiteral("ربط الجهاز بحساب آخر"), kit::ButtonKind::Text,
                           QStringLiteral("swap_horiz"));
    m_relink->setObjectName(QStringLiteral("relinkButton"));
    connect(m_relink, &QPushButton::clicked, this, [this] { relink(); });
    col->addWidget(m_relink, 0, Qt::AlignHCenter);
    if (!server.isEmpty()) col->addWidget(new SalesWhatsApp(desk, server));
    col->addStretch(1);

    auto* frame = new SplitScreen(
        desk, form, desk.wsName(),
        {{QStringLiteral("wifi_off"),
          QStringLiteral("يعمل بدون إنترنت، ويرسل التغييرات حين يعود الاتصال")},
         {QStringLiteral("groups"), QStringLiteral("كل موظف يدخل بحسابه، وتُسجّل العمليات باسمه")}},
        this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(QMargins());
    root->addWidget(frame);

    m_tick = new QTimer(this);
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, [this] { _countDown(); });

    if (knownEmail) {
        m_email->setText(*last);
        QLineEdit* email = m_email->lineEdit();
        QWidget* first = switching ? static_cast<QWidget*>(email) : m_password;
        QTimer::singleShot(0, first, [first, email, switching] {
            first->setFocus(Qt::OtherFocusReason);
            if (switching) email->selectAll();
        });
    }
    _redraw();
}

void LockScreen::_redraw() {
    m_errorBox->setMessage(m_error.value_or(QString()));
    m_errorBox->setVisible(m_error.has_value());
    m_signIn->setBusy(m_busy);
    m_relink->setEnabled(!m_busy);
    if (!m_busy) m_step->clear();
}

void LockScreen::_countDown() {
    const qint64 ms = QDateTime::currentDateTime().msecsTo(m_desk.blockedUntil());
    // Once the wait is over, the timer stops and the message goes away by itself, so the user can
    // try again.
    if (ms <= 0) {
        m_tick->stop();
        m_error.reset();
    } else {
        // Rounds up to whole seconds, so the text doesn't reach 0 while the block still holds:
        // 2300 ms gives 3299 / 1000 = 3, and 1 ms gives 1.
        m_error = util::throttleText((ms + 999) / 1000);
        // The next tick lands just after the shown count has passed.
        m_tick->start(int((ms - 1) % 1000) + 1);
    }
    _redraw();
}

QCoro::Task<void> LockScreen::signIn() {
    if (m_busy) co_return;
    // While throttled, the wait is shown and counted down here rather than refused once.
    if (m_desk.blockedUntil() > QDateTime::currentDateTime()) {
        _countDown();
        co_return;
    }
    m_busy = true;
    m_error.reset();
    _redraw();
    QPointer<LockScreen> self(this);
    std::optional<QString> failure;
    try {
        const QString email = m_email->text();
        const QString password = m_password->text();
        co_await m_desk.signIn(email, password);
    } catch (const ApiError& e) {
        failure = e.message();
    } catch (const std::exception&) {
        // Only server and sign-in refusals have words for the user.
    }
    if (!self) co_return;
    m_busy = false;
    m_error = failure;
    _redraw();
    // Still here: the sign-in failed. The password is typed again (the button the user may
    // have pressed was disabled meanwhile, which moved the focus on).
    m_password->setFocus(Qt::OtherFocusReason);
    m_password->selectAll();
}

QCoro::Task<void> LockScreen::relink() {
    if (m_busy) co_return;
    QPointer<LockScreen> self(this);
    const QString name = m_desk.wsName();
    const QString title = QStringLiteral("ربط الجهاز بحساب آخر؟");
    const QString body =
        QStringLiteral("تُمسح بيانات ") + name +
        QStringLiteral(
            " من هذا الجهاز (تبقى محفوظة على حسابها)، ثم تختار البلد وتدخل بالحساب الآخر.");
    const QString action = QStringLiteral("متابعة");
    const bool go = co_await kit::confirm(this, title, body, action, true);
    // Declining returns before m_busy or m_error is touched, so the screen stays as it was.
    if (!self || !go) co_return;
    m_busy = true;
    _redraw();
    std::optional<QString> answer;
    try {
        // A value returned here is shown as the error text; an exception is turned into text and
        // ends up in the same box.
        answer = co_await m_desk.relinkFromLock();
    } catch (const std::exception& e) {
        answer = kit::failureText(e);
    }
    if (!self) co_return;
    m_busy = false;
    m_error = answer;
    _redraw();
}
