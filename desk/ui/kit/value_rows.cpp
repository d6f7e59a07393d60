// ValueRows.
#include "desk/ui/kit/value_rows.h"

#include "desk/ui/kit/label.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ValueRows::ValueRows(QWidget* parent) : QWidget(parent), m_rows(new QVBoxLayout(this)) {
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(10);
}

void ValueRows::set(const QString& label, const QString& value) {
    const QString shown = value.trimmed().isEmpty() ? QStringLiteral("—") : value;
    if (QLabel* existing = m_values.value(label)) {
        existing->setText(shown);
        return;
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* name = kit::label(label, theme::ts(13.5), theme::muted, false, this);
    name->setFixedWidth(140);
    row->addWidget(name, 0, Qt::AlignTop);
    auto* text = kit::label(shown, theme::ts(14, 600), theme::ink, true, this);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(text, 1);
    m_rows->addLayout(row);
    m_values.insert(label, text);
}

QString ValueRows::value(const QString& label) const {
    const QLabel* l = m_values.value(label);
    return l ? l->text() : QString();
}
