// ValueRows.
#include "desk/ui/kit/value_rows.h"

#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
// Shows names and their values as rows that are added on first use. set() looks the label up in
// m_values and either changes the existing text or appends a row, so labels act as unique keys and
// rows keep the order in which they first came.
constexpr int kNameWidth = 140; // the names' column, so values line up
} // namespace

ValueRows::ValueRows(QWidget* parent)
    : QWidget(parent), m_rows(kit::vbox(this, theme::Space::Snug)) {}

void ValueRows::set(const QString& label, const QString& value) {
    const QString shown = value.trimmed().isEmpty() ? QStringLiteral("—") : value;
    // A label not yet in the map gives null, which leads to a new row below.
    if (QLabel* existing = m_values.value(label)) {
        existing->setText(shown);
        return;
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(theme::px(theme::Space::S));
    auto* name = kit::label(label, theme::font(theme::Type::Hint), theme::muted, false, this);
    name->setFixedWidth(kNameWidth);
    row->addWidget(name, 0, Qt::AlignTop);
    auto* text = kit::label(shown, theme::font(theme::Type::Body, theme::Weight::Semibold),
                            theme::ink, true, this);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(text, 1);
    m_rows->addLayout(row);
    m_values.insert(label, text);
}

QString ValueRows::value(const QString& label) const {
    const QLabel* l = m_values.value(label);
    // Gives the text as shown: a dash for a blank value, an empty string for an unknown label.
    return l ? l->text() : QString();
}
