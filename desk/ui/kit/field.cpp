// Field construction and the growing multi-line input.
#include "desk/ui/kit/field.h"

#include "desk/ui/kit/formatters.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/theme/kinds.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <QVBoxLayout>

namespace kit {

QLineEdit* inputLine(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setFont(theme::font(theme::Type::Input));
    e->setTextMargins(8, 0, 8, 0);
    e->setMinimumHeight(theme::controlHeight);
    return e;
}

QWidget* inputLabel(const QString& text, QWidget* parent) {
    return label(text, theme::font(theme::Type::Label, theme::Weight::Medium), theme::muted, false,
                 parent);
}

Field::Field(const QString& label, FieldOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    auto* col = vbox(this, Space::Tight);
    if (!label.isEmpty()) col->addWidget(inputLabel(label, this));

    // A number field is one line whatever the other options say. The constructor creates either
    // m_area or m_line and leaves the other null; the other methods choose their branch by that.
    const bool multi = !m_options.number && (m_options.multiline || m_options.lines > 1);
    if (multi) {
        m_area = new QPlainTextEdit(this);
        theme::markInputFrame(m_area);
        m_area->setFont(theme::font(theme::Type::Input));
        m_area->setPlaceholderText(m_options.hint);
        // Tab moves on to the next input instead of typing a tab character.
        m_area->setTabChangesFocus(true);
        // _fitArea() counts this margin twice, as its 16 px; change both together.
        m_area->document()->setDocumentMargin(8);
        // Every paragraph starts at the window's start edge (the right in Arabic), also an
        // empty one or one that opens with a number or a Latin name; each keeps the reading
        // order of its own text.
        QTextOption paragraphs = m_area->document()->defaultTextOption();
        paragraphs.setAlignment(startAlignment() & Qt::AlignHorizontal_Mask);
        m_area->document()->setDefaultTextOption(paragraphs);
        m_minRows = qMax(1, m_options.lines);
        // A multiline field with lines = 1 grows from 1 to 8 rows, one with lines = 3 from 3 to
        // 12.
        m_maxRows = m_options.lines == 1 ? 8 : m_options.lines * 4;
        // Also fires for setText(), so onChanged hears of changes made by code as well as typing.
        // The height is already adjusted when the callback runs.
        connect(m_area, &QPlainTextEdit::textChanged, this, [this] {
            _fitArea();
            if (m_options.onChanged) m_options.onChanged(m_area->toPlainText());
        });
        _fitArea();
        col->addWidget(m_area);
        // The suffix and onSubmit are not applied to a multi-line field.
        return;
    }

    m_line = inputLine(this);
    m_line->setPlaceholderText(m_options.hint);
    if (m_options.number) {
        m_line->setValidator(new DigitsFormatter(m_line));
        m_line->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    }
    if (!m_options.suffix.isEmpty()) {
        // The suffix is a label laid over the line edit's end edge; it never becomes part of
        // text().
        auto* inside = new QHBoxLayout(m_line);
        inside->setContentsMargins(Insets::sides(Space::M, Space::None).margins());
        inside->addStretch(1);
        auto* suffix = kit::label(m_options.suffix, theme::font(theme::Type::Label), theme::faint,
                                  false, m_line);
        inside->addWidget(suffix);
        // Keeps typed text clear of the suffix: a 30 px label reserves 46 px. Text margins are
        // physical left and right, so the side is chosen by the layout direction at construction.
        const int w = suffix->sizeHint().width() + 16;
        if (isRightToLeft())
            m_line->setTextMargins(w, 0, 8, 0);
        else
            m_line->setTextMargins(8, 0, w, 0);
    }
    connect(m_line, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (m_options.onChanged) m_options.onChanged(t);
    });
    // With the number validator set, Qt emits returnPressed only when the text is acceptable to
    // it.
    connect(m_line, &QLineEdit::returnPressed, this, [this] {
        if (m_options.onSubmit) m_options.onSubmit(m_line->text());
    });
    col->addWidget(m_line);
}

QWidget* Field::input() const {
    if (m_line) return m_line;
    return m_area;
}

void Field::setReadOnly(bool readOnly) {
    if (m_line) {
        m_line->setReadOnly(readOnly);
    } else {
        m_area->setReadOnly(readOnly);
        QPalette ground = m_area->palette();
        ground.setColor(QPalette::Base, readOnly ? theme::soft : theme::white);
        m_area->setPalette(ground);
    }
    QWidget* in = input();
    // Reached by a click (to select and copy), skipped by Tab, and no text cursor.
    in->setFocusPolicy(readOnly ? Qt::ClickFocus : Qt::StrongFocus);
    // A plain-text edit shows its text in a viewport child with a cursor of its own, so the shape
    // must be set there.
    QWidget* surface = m_area ? m_area->viewport() : in;
    if (readOnly)
        surface->setCursor(Qt::ArrowCursor);
    else
        surface->setCursor(Qt::IBeamCursor);
    in->update();
}

bool Field::isReadOnly() const {
    return m_line ? m_line->isReadOnly() : m_area->isReadOnly();
}

QString Field::text() const {
    return m_line ? m_line->text() : m_area->toPlainText();
}

void Field::setText(const QString& text) {
    if (m_line)
        m_line->setText(text);
    else
        m_area->setPlainText(text);
}

void Field::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show takes the focus; showing the field again leaves it where the user put
    // it. The call is queued until showing is over, and dropped if the input is gone.
    if (m_options.autofocus && !m_focused) {
        m_focused = true;
        QWidget* target = input();
        QTimer::singleShot(0, target, [target] { target->setFocus(Qt::OtherFocusReason); });
    }
}

void Field::_fitArea() {
    const int lineH = m_area->fontMetrics().lineSpacing();
    // For a plain-text edit the document's height is counted in lines, not pixels, so it is used
    // directly as rows. With lines = 3 and a line height of 20, five lines give 5 * 20 + 16 + 6 =
    // 122 px, and a single line still gets three rows, 82 px. Beyond m_maxRows the text scrolls.
    int rows = int(m_area->document()->size().height());
    rows = qBound(m_minRows, rows, m_maxRows);
    m_area->setFixedHeight(rows * lineH + 16 + 6);
}

} // namespace kit
