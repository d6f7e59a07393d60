// SetupScreen: form, choice and progress views and the link flow.
#include "desk/ui/setup/setup_screen.h"

#include "desk/core/api/api_error.h"
#include "desk/core/desk/desk.h"
#include "desk/core/util/values.h"
#include "desk/ui/app/deployment.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/icon.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/setup/country_card.h"
#include "desk/ui/setup/credential_fields.h"
#include "desk/ui/setup/password_input.h"
#include "desk/ui/setup/sales_whatsapp.h"
#include "desk/ui/setup/split_screen.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

// Builds the form, choice and progress views first, since _redraw touches widgets from all three.
// The closing _redraw then picks the view that fits the initial state.
SetupScreen::SetupScreen(Desk& desk, QWidget* parent) : QWidget(parent), m_desk(desk) {
    setObjectName(QStringLiteral("setupScreen"));
    // The three views share one column; only the current one is shown (a hidden view takes
    // no room, so the column keeps the height its wrapped texts need).
    m_views = new QWidget;
    auto* views = new QVBoxLayout(m_views);
    views->setContentsMargins(QMargins());
    m_formView = _form();
    m_choiceView = _choice();
    m_progressView = _progress();
    for (QWidget* v : {m_formView, m_choiceView, m_progressView})
        views->addWidget(v);
    m_frame = new SplitScreen(
        desk, m_views, QStringLiteral("عيادتك كاملة على هذا الجهاز،\nتعمل مع الإنترنت وبدونه."),
        {{QStringLiteral("event_available"), QStringLiteral("مواعيد اليوم وقائمة الانتظار")},
         {QStringLiteral("folder_shared"), QStringLiteral("ملف كامل لكل مريض")},
         {QStringLiteral("cloud_sync"), QStringLiteral("كل شيء يُحفظ على الجهاز ويُزامن تلقائياً")}},
        this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(QMargins());
    col->addWidget(m_frame);
    // Desk changes refresh only the progress text and bar. The choice of view, the error and the
    // busy state change only through this screen's own _redraw.
    connect(&desk, &Desk::changed, this, [this] { _redrawProgress(); });
    _redraw();
}

QWidget* SetupScreen::_form() {
    auto* view = new QWidget;
    auto* col = kit::vbox(view, theme::Space::Cozy);
    col->addWidget(kit::label(QStringLiteral("أهلاً بك"),
                              theme::font(theme::Type::Hero, theme::Weight::Bold), theme::ink));
    auto* intro = kit::label(
        QStringLiteral("اربط هذا الجهاز بحساب عيادتك على كورفيل. تحتاج الإنترنت هذه المرة فقط."),
        theme::font(theme::Type::Input), theme::muted, true);
    col->addWidget(intro);
    kit::gap(col, theme::Space::Tight);

    col->addWidget(kit::inputLabel(QStringLiteral("بلد الحساب")));
    auto* cards = new QHBoxLayout;
    cards->setSpacing(theme::px(theme::Space::Snug));
    // The click handler copies the code, because `c` ends with its loop pass while the card lives
    // on.
    for (const auto& c : deployment::countries()) {
        auto* card = new CountryCard(c.code, c.name, [this, code = c.code] { setCountry(code); });
        cards->addWidget(card);
        m_countryCards << card;
    }
    col->addLayout(cards);

    const CredentialFields fields = addCredentialFields(col, true);
    m_email = fields.email;
    m_password = fields.password;
    // Enter and the link button both call link() without a slug, which is the first attempt with
    // these credentials.
    connect(m_password, &QLineEdit::returnPressed, this, [this] { link(); });

    m_formError = new kit::ErrorBox;
    col->addWidget(m_formError);
    m_linkButton =
        new kit::BusyButton(QStringLiteral("ربط الجهاز والدخول"), kit::ButtonKind::Filled);
    m_linkButton->setObjectName(QStringLiteral("linkButton"));
    m_linkButton->setFixedHeight(theme::tallControlHeight);
    connect(m_linkButton, &QPushButton::clicked, this, [this] { link(); });
    col->addWidget(m_linkButton);
    kit::gap(col, theme::Space::Snug);
    m_sales = new SalesWhatsApp(m_desk, deployment::country(m_country).server);
    col->addWidget(m_sales);
    col->addStretch(1);
    return view;
}

// Lays out the choice view around an empty m_choiceList. _fillChoice puts in the cards once the
// account's workspaces are known.
QWidget* SetupScreen::_choice() {
    auto* view = new QWidget;
    auto* col = kit::vbox(view, theme::Space::M);
    col->addWidget(kit::label(QStringLiteral("اختر العيادة"),
                              theme::font(theme::Type::Headline, theme::Weight::Bold), theme::ink));
    col->addWidget(
        kit::label(QStringLiteral("هذا الحساب مرتبط بأكثر من واحدة. هذا الجهاز سيعمل لواحدة فقط."),
                   theme::font(theme::Type::Input), theme::muted, true));
    kit::gap(col, theme::Space::Tight);
    m_choiceList = new QVBoxLayout;
    m_choiceList->setSpacing(theme::px(theme::Space::Snug));
    col->addLayout(m_choiceList);
    m_choiceError = new kit::ErrorBox;
    col->addWidget(m_choiceError);
    m_back = kit::button(QStringLiteral("رجوع"), kit::ButtonKind::Text);
    m_back->setObjectName(QStringLiteral("choiceBack"));
    // Dropping m_workspaces is what makes _redraw fall back to the form. The e-mail and password
    // stay in their fields, and the old cards stay in the hidden view until the next _fillChoice.
    connect(m_back, &QPushButton::clicked, this, [this] {
        m_workspaces.reset();
        m_error.reset();
        _redraw();
    });
    col->addWidget(m_back, 0, Qt::AlignLeading);
    col->addStretch(1);
    return view;
}

QWidget* SetupScreen::_progress() {
    auto* view = new QWidget;
    auto* col = kit::vbox(view, theme::Space::Cozy);
    col->addStretch(1);
    col->addWidget(new kit::IconLabel(QStringLiteral("cloud_download"), theme::brand, 44), 0,
                   Qt::AlignHCenter);
    auto* title =
        kit::label(QStringLiteral("نجهّز عيادتك على هذا الجهاز"),
                   theme::font(theme::Type::Headline, theme::Weight::Bold), theme::ink, true);
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    m_pullText = kit::label(QString(), theme::font(theme::Type::Input), theme::muted, true);
    m_pullText->setObjectName(QStringLiteral("pullText"));
    m_pullText->setAlignment(Qt::AlignCenter);
    col->addWidget(m_pullText);
    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("pullBar"));
    theme::markBrandBar(m_bar);
    m_bar->setFixedHeight(8);
    m_bar->setTextVisible(false);
    col->addWidget(m_bar);
    m_progressError = new kit::ErrorBox;
    col->addWidget(m_progressError);
    col->addStretch(1);
    // Moves the sweep of a bar without a value.
    auto* sweep = new QTimer(m_bar);
    sweep->setInterval(30);
    // A maximum of 0 marks the bar as having no known value, so only then is the phase advanced
    // and a repaint requested. The timer keeps running with a real range but does nothing on each
    // tick.
    connect(sweep, &QTimer::timeout, m_bar, [bar = m_bar] {
        if (bar->maximum() != 0) return;
        bar->setProperty("phase", bar->property("phase").toInt() + 1);
        bar->update();
    });
    sweep->start();
    return view;
}

// Reads the flag that _redraw sets on each view. isHidden() is used because isVisible() would also
// be false for the current view while the screen's own window is not shown.
QString SetupScreen::view() const {
    if (!m_progressView->isHidden()) return QStringLiteral("progress");
    if (!m_choiceView->isHidden()) return QStringLiteral("choice");
    return QStringLiteral("form");
}

void SetupScreen::setCountry(const QString& code) {
    m_country = code;
    _redraw();
}

// Puts the screen into a given state without running link(). The cards are rebuilt before _redraw
// so that they match the new workspaces; m_busy and m_linkingChosen are left as they are.
void SetupScreen::showState(std::optional<QList<QJsonObject>> workspaces, bool syncing,
                            std::optional<QString> error) {
    m_workspaces = std::move(workspaces);
    m_syncing = syncing;
    m_error = std::move(error);
    _fillChoice();
    _redraw();
}

// Replaces all cards with one for each entry of m_workspaces, or with none when it is unset. Old
// cards go through deleteLater, so a card is not destroyed while one of its own signals may still
// be running.
void SetupScreen::_fillChoice() {
    for (QPushButton* b : m_choiceButtons)
        b->deleteLater();
    m_choiceButtons.clear();
    if (!m_workspaces) return;
    // The cards move the focus among themselves with the arrow keys.
    auto* group = new QButtonGroup(m_choiceView);
    group->setExclusive(false);
    for (const QJsonObject& ws : *m_workspaces) {
        const QString name = util::s(ws.value(QStringLiteral("name")).toVariant());
        const QString slug = util::s(ws.value(QStringLiteral("slug")).toVariant());
        auto* b = kit::button(QString(), kit::ButtonKind::Outlined);
        // link() finds a card again by this exact name to give it back the focus, so the prefix
        // must stay the same in both places.
        b->setObjectName(QStringLiteral("workspace_") + slug);
        // The button's own text is empty because the name is drawn by a child label, so assistive
        // tools need the name set here.
        b->setAccessibleName(name);
        b->setFixedHeight(56);
        auto* row = kit::hbox(b, theme::Space::Snug,
                              kit::Insets{.left = theme::Space::L, .right = theme::Space::Cozy});
        row->addWidget(new kit::IconLabel(QStringLiteral("medical_services"), theme::muted, 20, b));
        row->addWidget(kit::label(name, theme::font(theme::Type::Subtitle, theme::Weight::Semibold),
                                  theme::ink, false, b),
                       1);
        row->addWidget(new kit::IconLabel(QStringLiteral("arrow_back"), theme::faint, 18, b));
        // Enter on the focused card chooses it, as Space does.
        b->setAutoDefault(true);
        // The second pass of link(): the same credentials are read from the hidden form again, now
        // with the chosen slug.
        connect(b, &QPushButton::clicked, this, [this, slug] { link(slug); });
        group->addButton(b);
        // Each refill creates a new group under m_choiceView, so the group must go with its cards.
        // A button leaves its group before destroyed is emitted: with three cards the handler sees
        // two, one, then none, and deletes the group on the last.
        connect(b, &QObject::destroyed, group, [group] {
            if (group->buttons().isEmpty()) group->deleteLater();
        });
        m_choiceList->addWidget(b);
        m_choiceButtons << b;
    }
    // The first card has the focus once the choice is shown.
    if (!m_choiceButtons.isEmpty())
        QTimer::singleShot(0, m_choiceButtons.first(), [first = m_choiceButtons.first()] {
            // Runs from the event loop, after the caller's _redraw has made the choice view
            // visible. The card is the timer's context, so deleting it first cancels the call.
            first->setFocus(Qt::OtherFocusReason);
        });
}

void SetupScreen::_redraw() {
    // The cast relies on _form putting nothing but CountryCard objects into m_countryCards.
    for (QWidget* w : m_countryCards) {
        auto* card = static_cast<CountryCard*>(w);
        card->setChosen(card->code() == m_country);
    }
    m_sales->setServer(deployment::country(m_country).server);
    // All three boxes get the same message, so an error shows in whichever view is current.
    for (kit::ErrorBox* box : {m_formError, m_choiceError, m_progressError}) {
        box->setMessage(m_error.value_or(QString()));
        box->setVisible(m_error.has_value());
    }
    m_linkButton->setBusy(m_busy);
    for (QPushButton* b : m_choiceButtons)
        b->setEnabled(!m_busy);
    // Running work outranks a pending choice, and a choice outranks the form. After a failed link
    // with a chosen workspace both flags are false but m_workspaces is still set, so the user
    // returns to the cards, not to the form.
    QWidget* next = m_syncing || m_linkingChosen ? m_progressView
                    : m_workspaces               ? m_choiceView
                                                 : m_formView;
    for (QWidget* v : {m_formView, m_choiceView, m_progressView})
        v->setVisible(v == next);
    _redrawProgress();
}

void SetupScreen::_redrawProgress() {
    if (!m_syncing) {
        // The pairing with the chosen workspace, before its download starts.
        m_pullText->setText(QStringLiteral("نربط هذا الجهاز بالعيادة…"));
        m_bar->setRange(0, 0);
        return;
    }
    m_pullText->setText(QStringLiteral("ننزّل ") + m_desk.pullLabel() +
                        QStringLiteral("… يحدث هذا مرة واحدة فقط."));
    // Without a known fraction the bar goes back to the moving sweep. With one it is shown in
    // thousandths, rounded down: 0.4567 gives 456 of 1000.
    if (const auto progress = m_desk.pullProgress()) {
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(*progress * 1000));
    } else {
        m_bar->setRange(0, 0);
    }
}

// Runs once without a slug and, if the account has several workspaces, again with the chosen one.
// Desk::link either returns the list to choose from or nothing, which means the device is linked
// and the first download can start.
QCoro::Task<void> SetupScreen::link(std::optional<QString> slug) {
    // Enter in the password field can still arrive while a link is under way, so the disabled
    // button alone would not stop a second run.
    if (m_busy) co_return;
    const QString email = m_email->text();
    const QString password = m_password->text();
    // Trimming serves only this check: an e-mail of spaces counts as empty, but the text is passed
    // on as typed. A password of spaces is accepted.
    if (email.trimmed().isEmpty() || password.isEmpty()) {
        m_error = QStringLiteral("اكتب البريد الإلكتروني وكلمة المرور.");
        _redraw();
        co_return;
    }
    m_busy = true;
    // With a chosen slug the progress view shows during pairing already; without one the form
    // stays up with its button busy.
    m_linkingChosen = slug.has_value();
    m_error.reset();
    _redraw();
    // The screen may be destroyed while the coroutine is suspended, so `self` is tested after each
    // wait before any member is touched.
    QPointer<SetupScreen> self(this);
    const QString server = deployment::country(m_country).server;
    std::optional<QString> failure;
    try {
        auto choice = co_await m_desk.link(email, server, password, slug);
        if (!self) co_return;
        m_linkingChosen = false;
        if (choice) {
            m_workspaces = *choice;
            _fillChoice();
        } else {
            // Stays true after a successful download, so the progress view remains; only a failure
            // clears it below.
            m_syncing = true;
            _redraw();
            co_await m_desk.firstSync();
            if (!self) co_return;
        }
    } catch (const ApiError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QStringLiteral("حدث خطأ غير متوقع: ") + kit::failureText(e);
    }
    // An exception skips the checks inside the try block, so this one covers a screen that
    // vanished before a failed call returned.
    if (!self) co_return;
    m_linkingChosen = false;
    if (failure) {
        m_error = failure;
        m_syncing = false;
    }
    // Must be cleared before _redraw, which enables the cards again; a disabled card could not
    // take the focus given below.
    m_busy = false;
    _redraw();
    // A choice that failed keeps its card focused for trying again with Enter (disabled while
    // busy, it had lost the focus).
    if (failure && slug && m_workspaces) {
        for (QPushButton* b : m_choiceButtons)
            if (b->objectName() == QStringLiteral("workspace_") + *slug)
                b->setFocus(Qt::OtherFocusReason);
    }
}
