// confirm dialog and the toast.
#include "desk/ui/kit/dialogs.h"

#include "desk/ui/kit/button.h"
#include "desk/ui/kit/icon.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QCoroSignal>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace kit {

namespace {
// A question's text and a toast keep these widths whatever their text.
constexpr int kQuestionWidth = theme::dialogWidth::question;
constexpr int kToastWidth = 460;
} // namespace

// Takes over the dialog's lifetime, so a caller must not use the pointer after awaiting this.
QCoro::Task<int> openAndWait(QDialog* dialog) {
    QPointer<QDialog> guard(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    // The guard is null if the dialog has been destroyed by now, for example together with its
    // parent window. deleteLater() rather than delete, because this step may be resumed from
    // inside the dialog's own finished signal.
    if (guard) guard->deleteLater();
    co_return result;
}

// A coroutine keeps reference parameters as references, and the caller's strings may be gone once
// it is suspended. Title, body and okLabel are therefore used up before the wait, and nothing
// after it may read them.
QCoro::Task<bool> confirm(QWidget* context, const QString& title, const QString& body,
                          const QString& okLabel, bool danger) {
    auto* dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    dialog->setWindowTitle(title);
    auto* col = vbox(dialog, Space::M, Insets{Space::XL, Space::XL, Space::XL, Space::L});
    col->addWidget(
        label(title, theme::font(theme::Type::Title, theme::Weight::Semibold), theme::ink, true));
    auto* text = label(body, theme::font(theme::Type::Input), theme::muted, true);
    text->setFixedWidth(kQuestionWidth);
    col->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = button(QStringLiteral("إلغاء"), ButtonKind::Text, {}, dialog);
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    // With autoDefault off, neither button takes over the default role on getting focus, so Enter
    // stays with the one chosen below.
    cancel->setAutoDefault(false);
    auto* ok = button(okLabel, danger ? ButtonKind::Danger : ButtonKind::Filled, {}, dialog);
    ok->setObjectName(QStringLiteral("confirmOk"));
    ok->setAutoDefault(false);
    // A destructive action is never one key away: Enter and Space answer the safe button.
    QPushButton* safeFirst = danger ? cancel : ok;
    safeFirst->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    gap(col, Space::Tight);
    col->addLayout(buttons);
    // Queued so that it runs after the dialog has opened and focus has settled. The button is the
    // timer's context, so the call is dropped if the button is destroyed first.
    QTimer::singleShot(0, safeFirst, [safeFirst] { safeFirst->setFocus(Qt::OtherFocusReason); });
    const int result = co_await openAndWait(dialog);
    // Escape and closing the window end as Rejected, like the cancel button, and answer false.
    co_return result == QDialog::Accepted;
}

namespace {

class Toast final : public QWidget {
public:
    Toast(QWidget* window, const QString& text, bool error) : QWidget(window) {
        setObjectName(QStringLiteral("toast"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = hbox(this, Space::Snug, Insets::sides(Space::L, Space::M));
        row->addWidget(
            new IconLabel(error ? QStringLiteral("error_outline") : QStringLiteral("check_circle"),
                          error ? theme::toastError : theme::toastOk, 20, this));
        m_text = label(text, theme::font(theme::Type::Body, theme::Weight::Medium), theme::white,
                       true, this);
        m_text->setObjectName(QStringLiteral("toastText"));
        row->addWidget(m_text, 1);
        setFixedWidth(kToastWidth);
        // The width is fixed first so that the height follows from the text wrapped to it;
        // _place() needs that final height.
        adjustSize();
        window->installEventFilter(this);
        _place();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::ink);
        p.drawRoundedRect(rect(), theme::px(theme::Radius::Button),
                          theme::px(theme::Radius::Button));
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Follows the window's size while the toast is up. Returning false lets the window handle
        // the resize too.
        if (watched == parent() && event->type() == QEvent::Resize) _place();
        return false;
    }

private:
    void _place() {
        const QWidget* w = parentWidget();
        // Centred, 24 px above the bottom: a 460 x 50 toast in a 1000 x 700 window goes to (270,
        // 626).
        move((w->width() - width()) / 2, w->height() - height() - 24);
        raise();
    }
    QLabel* m_text;
};

} // namespace

void toast(QWidget* context, const QString& text, bool error) {
    if (!context) return;
    QWidget* window = context->window();
    // Earlier toasts are found by the object name set in the constructor. They are hidden at once
    // because deleteLater() only acts when control is back in the event loop.
    for (QWidget* old :
         window->findChildren<QWidget*>(QStringLiteral("toast"), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    auto* t = new Toast(window, text, error);
    t->show();
    // The toast is the timer's context, so a toast replaced early takes its pending timer with it.
    QTimer::singleShot(error ? 5000 : 3000, t, [t] { t->deleteLater(); });
}

} // namespace kit
