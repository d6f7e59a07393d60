// The legend and History of the dental chart.
#include "clinic/ui/dental/dental_sections.h"

#include "clinic/core/dental/dental_model.h"
#include "clinic/ui/dental/dental_bits.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/flow_layout.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

using theme::Space;
using theme::Type;
using theme::Weight;

namespace {

// Builds the chart's two read-only parts from the item rows. The legend turns the appliances now
// in place into pills through orthoPills and adds a fixed colour key. The history is made in two
// steps: History::make filters, orders and cuts the rows, and the constructor turns what is left
// into widgets. Its open state is a bool shared with the caller, written by the header button and
// read by _sync, so a rebuilt history opens as the last one was left.
QString text(const Row& row, const char* key) {
    return util::s(row.value(QLatin1String(key)));
}

// The label of the orthodontic code of `kind`.
QString kindLabel(const QString& kind) {
    // Searches the code table backwards, from kind to code; the first match wins. A kind that
    // isn't in the table is shown as it is, so the pill is never lost.
    for (const auto& [code, k] : dental::orthoKinds())
        if (k == kind) return dental::dentalLabel(code);
    return kind;
}

QWidget* swatch(const QColor& color, const QString& label, bool outlined = false) {
    auto* w = new QWidget;
    auto* h = kit::hbox(w, Space::Tight);
    h->addWidget(new dentalui::Dot(color, 10, outlined), 0, Qt::AlignVCenter);
    h->addWidget(kit::label(label, theme::font(Type::Caption), theme::muted));
    return w;
}

} // namespace

// The same appliance on both jaws gives one pill without a jaw. With different ones there are two
// pills, upper first; with one jaw fitted there is a single pill naming it.
QStringList orthoPills(const Rows& items) {
    const QJsonObject now = dental::dentalOrtho(items).value(QStringLiteral("now")).toObject();
    const QString upper = now.value(QStringLiteral("upper")).toString();
    const QString lower = now.value(QStringLiteral("lower")).toString();
    // The test for empty is needed because two bare jaws are equal as well, and would otherwise
    // give a pill without a text.
    if (!upper.isEmpty() && upper == lower) return {kindLabel(upper)};
    QStringList pills;
    if (!upper.isEmpty()) pills << kindLabel(upper) + QStringLiteral(" · العلوي");
    if (!lower.isEmpty()) pills << kindLabel(lower) + QStringLiteral(" · السفلي");
    return pills;
}

QWidget* legendRow(const Rows& items) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("dentalLegend"));
    auto* flow = new FlowLayout(row, theme::px(Space::M));
    for (const QString& pill : orthoPills(items))
        flow->addWidget(new kit::Pill(pill, theme::orthoPill));
    for (const char* code : {"caries", "filling", "rct", "crown", "extraction", "implant"})
        flow->addWidget(swatch(dentalui::colorOf(QLatin1String(code)),
                               dental::dentalLabel(QLatin1String(code))));
    // Outlined like the frame that a tooth with planned work has in the flat drawing.
    flow->addWidget(swatch(theme::brand, QStringLiteral("إطار أزرق = عمل مخطط"), true));
    return row;
}

// Returns null when there is nothing but planned items, so no empty section appears. The rows are
// expected oldest first, since the order is simply reversed.
History* History::make(const Rows& items, std::shared_ptr<bool> open) {
    Rows shown;
    for (const Row& r : items)
        if (text(r, "status") != QLatin1String("planned")) shown << r;
    if (shown.isEmpty()) return nullptr;
    std::reverse(shown.begin(), shown.end());
    // Counted before the cut: with 45 items the header says 45 while 30 rows are shown.
    const int count = int(shown.size());
    // Must follow the reversal, so that the oldest rows are the ones dropped.
    if (shown.size() > kMaxRows) shown.resize(kMaxRows);
    return new History(shown, count, std::move(open));
}

// Expects rows already filtered, ordered and cut by make; `count` is the full number and may be
// larger than the rows given.
History::History(const Rows& shown, int count, std::shared_ptr<bool> open)
    : m_open(std::move(open)) {
    setObjectName(QStringLiteral("dentalHistory"));
    auto* v = kit::vbox(this, Space::XS);
    m_header =
        kit::button(QStringLiteral("سجل الأسنان (") + QString::number(count) + QLatin1Char(')'),
                    kit::ButtonKind::Text);
    m_header->setObjectName(QStringLiteral("historyHeader"));
    m_header->setCheckable(true);
    v->addWidget(m_header, 0, kit::startAlignment());
    m_body = new QWidget;
    auto* rows = kit::vbox(m_body, Space::S, kit::Insets::sides(Space::S, Space::XS));
    for (const Row& item : shown) {
        auto* line = new QWidget;
        auto* h = kit::hbox(line, Space::S);
        h->addWidget(new dentalui::Dot(dentalui::colorOf(text(item, "code")), 9), 0, Qt::AlignTop);
        auto* col = new QVBoxLayout;
        kit::space(col, Space::None);
        const QString title = dental::dentalTitle(item);
        QString at = text(item, "done_at");
        // Findings without a completion time are dated by their creation. If that can't be parsed
        // either, a dash takes the date's place.
        if (at.isEmpty()) at = text(item, "created_at");
        const auto when = util::parseUtc(at);
        const QString sub = dental::statusLabel(text(item, "status")) + QStringLiteral("  ") +
                            (when ? when->toLocalTime().toString(QStringLiteral("yyyy/MM/dd"))
                                  : QStringLiteral("—"));
        col->addWidget(kit::label(title, theme::font(Type::Label, Weight::Medium), theme::ink));
        col->addWidget(kit::label(sub, theme::font(Type::Caption), theme::muted));
        h->addLayout(col, 1);
        rows->addWidget(line);
        m_lines << title + QLatin1Char('\n') + sub;
    }
    v->addWidget(m_body);
    connect(m_header, &QPushButton::toggled, this, [this](bool on) {
        *m_open = on;
        _sync();
    });
    // setChecked emits toggled only when the state changes. A closed history stays unchecked and
    // gives no signal, so _sync is called as well to hide the body.
    m_header->setChecked(*m_open);
    _sync();
}

void History::_sync() {
    m_body->setVisible(*m_open);
}
