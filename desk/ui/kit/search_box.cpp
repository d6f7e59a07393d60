// SearchBox.
#include "desk/ui/kit/search_box.h"

#include "desk/ui/kit/icon.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QTimer>

namespace kit {

// A line edit that reports each change of its text to a callback, including changes made by
// setText(), and takes the focus the first time it is shown. Later showings leave the focus where
// it is.
SearchBox::SearchBox(std::function<void(const QString&)> onChanged, const QString& hint, int width,
                     QWidget* parent)
    : QLineEdit(parent) {
    setFont(theme::font(theme::Type::Input));
    setPlaceholderText(hint);
    setFixedWidth(width);
    setMinimumHeight(theme::controlHeight);
    setTextMargins(4, 0, 8, 0);
    addAction(icon(QStringLiteral("search"), theme::faint, 18), QLineEdit::LeadingPosition);
    connect(this, &QLineEdit::textChanged, this,
            [onChanged = std::move(onChanged)](const QString& t) {
                // Calling an empty std::function would throw.
                if (onChanged) onChanged(t);
            });
}

void SearchBox::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    if (!m_focused) {
        m_focused = true;
        // Runs once the current event is done, and not at all if the box is destroyed before then.
        QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
    }
}

} // namespace kit
