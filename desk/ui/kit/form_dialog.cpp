// FormDialog layout and the save flow.
#include "desk/ui/kit/form_dialog.h"

#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace kit {

namespace {
constexpr int kSaveMinWidth = 96; // the save button keeps its width while busy
constexpr char kKeepsEnter[] = "kitKeepsEnter";
} // namespace

void keepEnter(QWidget* input) {
    input->setProperty(kKeepsEnter, true);
}

QString failureText(const std::exception& e) {
    QString text = QString::fromUtf8(e.what());
    if (text.startsWith(QLatin1String("Exception: "))) text = text.mid(11);
    return text;
}

FormDialog::FormDialog(const QString& title, QList<QWidget*> fields, Save onSave, int width,
                       const QString& saveLabel, QWidget* parent)
    : QDialog(parent), m_onSave(std::move(onSave)) {
    setObjectName(QStringLiteral("formDialog"));
    setWindowTitle(title);
    setModal(true);
    auto* col = vbox(this, Space::L, Insets{Space::XL, Space::XL, Space::XL, Space::L});
    col->addWidget(
        label(title, theme::font(theme::Type::Title, theme::Weight::Semibold), theme::ink));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setFixedWidth(width);
    auto* list = vbox(body, Space::M);
    for (QWidget* f : fields)
        list->addWidget(f);
    list->addStretch(1);
    scroll->setWidget(body);
    // Room for the vertical scroll bar, so that a long form scrolls without cutting its
    // fields at the side.
    scroll->setFixedWidth(width + 2 + scroll->verticalScrollBar()->sizeHint().width());
    scroll->setMinimumHeight(qMin(body->sizeHint().height() + 2, 520));
    col->addWidget(scroll, 1);
    m_pinned = vbox(nullptr, Space::S);
    col->addLayout(m_pinned);

    m_errorBox = new ErrorBox(QString(), this);
    m_errorBox->hide();
    col->addWidget(m_errorBox);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(theme::px(Space::S));
    buttons->addStretch(1);
    auto* cancel = button(QStringLiteral("إلغاء"), ButtonKind::Text, {}, this);
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    m_save = new BusyButton(saveLabel, ButtonKind::Filled, this);
    m_save->setMinimumWidth(kSaveMinWidth);
    m_save->setDefault(false);
    m_save->setAutoDefault(false);
    cancel->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    col->addLayout(buttons);

    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this] { save(); });
    }
}

void FormDialog::pin(QWidget* widget) {
    m_pinned->addWidget(widget);
}

QCoro::Task<bool> FormDialog::ask() {
    open();
    // Only the local result is read after the wait, so a dialog deleted meanwhile is harmless.
    const int result = co_await qCoro(this, &QDialog::finished);
    co_return result == QDialog::Accepted;
}

void FormDialog::keyPressEvent(QKeyEvent* event) {
    // Enter that a one-line input left unused (it passes Enter on) saves the form; a
    // multi-line input uses Enter itself, and a focused button or list is not a field.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        auto* line = qobject_cast<QLineEdit*>(focusWidget());
        if (line && isAncestorOf(line)) {
            // An input keeping Enter has acted on it already; nothing else may (a button
            // the dialog would press as its default).
            event->accept();
            if (!line->isReadOnly() && !line->property(kKeepsEnter).toBool()) save();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void FormDialog::done(int result) {
    // Both accept() and reject() end here, so the flag covers them both. It is set before the base
    // class emits finished.
    m_closed = true;
    QDialog::done(result);
}

QCoro::Task<void> FormDialog::save() {
    if (m_busy) co_return;
    _setBusy(true);
    _setError(std::nullopt);
    // An earlier close leaves the flag set, and the dialog may have been opened again since.
    m_closed = false;
    QPointer<FormDialog> self(this);
    std::optional<QString> message;
    try {
        message = co_await m_onSave();
    } catch (const std::exception& e) {
        message = failureText(e);
    }
    // The dialog may have been deleted during the wait, so this check must come before any member
    // is touched.
    if (!self) co_return;
    // Closing during the save keeps the result of that close, even if the save succeeded. Busy is
    // still cleared, so a reopened dialog can save again.
    if (m_closed) {
        _setBusy(false);
        co_return;
    }
    if (!message) {
        _setBusy(false);
        accept();
        co_return;
    }
    _setError(message);
    _setBusy(false);
}

void FormDialog::_setBusy(bool busy) {
    m_busy = busy;
    m_save->setBusy(busy);
}

void FormDialog::_setError(const std::optional<QString>& error) {
    m_error = error;
    m_errorBox->setMessage(error.value_or(QString()));
    m_errorBox->setVisible(error.has_value());
}

} // namespace kit
