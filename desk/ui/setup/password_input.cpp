// PasswordInput.
#include "desk/ui/setup/password_input.h"

#include "desk/ui/kit/icon.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QAction>

// A line edit whose echo mode is itself the hidden or shown state: obscure() reads it, and
// setObscure() changes it together with the eye's icon and tooltip.
PasswordInput::PasswordInput(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("password"));
    setFont(theme::font(theme::Type::Input));
    setMinimumHeight(theme::controlHeight);
    setTextMargins(8, 0, 4, 0);
    m_eye = addAction(QIcon(), QLineEdit::TrailingPosition);
    m_eye->setObjectName(QStringLiteral("eye"));
    connect(m_eye, &QAction::triggered, this, [this] { setObscure(!obscure()); });
    // Needs m_eye, which has no icon until this call.
    setObscure(true);
}

void PasswordInput::setObscure(bool obscure) {
    setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
    // The icon and tooltip name what a click will do, not the current state: hidden text gets the
    // "visibility" icon.
    m_eye->setIcon(
        kit::icon(obscure ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
                  theme::muted, 18));
    m_eye->setToolTip(obscure ? QStringLiteral("إظهار") : QStringLiteral("إخفاء"));
}
