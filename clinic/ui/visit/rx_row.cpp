// A prescription line: its inputs, the drug suggestions under it and choosing one.
#include "clinic/ui/visit/rx_row.h"

#include "clinic/core/repo/allergy_rule.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/core/repo/drug_suggest.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/card.h"
#include "desk/ui/kit/cell_text.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/icon.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Height in pixels that sizeHint() gives each entry of the list.
constexpr int kSuggestionHeight = 36;
constexpr int kSuggestionLimit = 6;

// Reads one column as text. A key the row lacks gives an invalid QVariant, so it takes the same
// path as a null.
QString field(const Row& row, const char* key) {
    return util::s(row.value(QLatin1String(key)));
}

// The Ignored horizontal policy makes the layout disregard the width the edit would ask for, so
// the stretch factors given in the constructor alone share out the line. The minimum of 48 keeps a
// narrow window from squeezing an input to nothing.
QLineEdit* input(const QString& hint, QWidget* parent) {
    QLineEdit* e = kit::inputLine(parent);
    e->setPlaceholderText(hint);
    e->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    e->setMinimumWidth(48);
    return e;
}

} // namespace

// Copies the texts as stored, without trimming; toRow() trims on the way out.
// VisitScreen::_setLines relies on that pair when it compares lines through toRow().
RxLine RxLine::from(const Row& row) {
    RxLine l;
    l.drugId = field(row, "drug_id");
    l.name = field(row, "name");
    l.dose = field(row, "dose");
    l.frequency = field(row, "frequency");
    l.duration = field(row, "duration");
    l.instructions = field(row, "instructions");
    l.strength = field(row, "strength");
    l.form = field(row, "form");
    return l;
}

Row RxLine::toRow() const {
    // An empty id becomes an invalid QVariant, not an empty string, so a free-text drug carries no
    // catalogue link. The other texts stay strings even when empty.
    const auto opt = [](const QString& v) { return v.isEmpty() ? QVariant() : QVariant(v); };
    return Row{{QStringLiteral("drug_id"), opt(drugId)},
               {QStringLiteral("name"), name.trimmed()},
               {QStringLiteral("strength"), strength.trimmed()},
               {QStringLiteral("form"), form.trimmed()},
               {QStringLiteral("dose"), dose.trimmed()},
               {QStringLiteral("frequency"), frequency.trimmed()},
               {QStringLiteral("duration"), duration.trimmed()},
               {QStringLiteral("instructions"), instructions.trimmed()}};
}

// ---- one suggestion ----------------------------------------------------------------------

DrugSuggestion::DrugSuggestion(const Row& drug, QWidget* parent)
    : QAbstractButton(parent), m_form(field(drug, "form_label").simplified()) {
    // Two spaces set the strength apart from the name; a drug without a strength shows its name
    // alone, with no trailing blanks.
    const QString strength = field(drug, "strength");
    setText(strength.isEmpty() ? field(drug, "name")
                               : field(drug, "name") + QStringLiteral("  ") + strength);
    setObjectName(QStringLiteral("drugSuggestion"));
    // The focus has to stay on the name while an entry is pressed: RxRow::eventFilter closes the
    // list on FocusOut, which would hide this entry between press and release and lose the click.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // What a cut name or form leaves out.
    setToolTip(m_form.isEmpty() ? text() : text() + QStringLiteral(" — ") + m_form);
}

// This is the keyboard's mark, kept apart from the mouse's m_hover, so moving the pointer away
// does not clear it.
void DrugSuggestion::setHighlighted(bool on) {
    m_highlighted = on;
    update();
}

QSize DrugSuggestion::sizeHint() const {
    return {200, kSuggestionHeight};
}

void DrugSuggestion::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DrugSuggestion::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void DrugSuggestion::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Hover and keyboard highlight draw the same tint, so two entries are tinted at once when the
    // pointer rests on one and the arrow keys are on another.
    if (m_hover || m_highlighted) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::selectedTint());
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), theme::px(theme::Radius::Chip),
                          theme::px(theme::Radius::Chip));
    }
    // The entry is painted by hand, so nothing mirrors it automatically: each box below is worked
    // out for both layout directions.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect box =
        rect().adjusted(theme::px(theme::Space::M), 0, -theme::px(theme::Space::M), 0);

    // The form label sits at the end edge, on one line and at most two fifths of the row (a
    // long or two-line form is cut, never wrapped over the next suggestion); the name takes
    // the rest from the start edge.
    const QFont small = theme::font(theme::Type::Meta);
    const QFontMetrics smallMetrics(small);
    // With a box 300 wide the form may take up to 120: a label 80 wide takes 80, one 200 wide is
    // cut to 120. No form gives 0, which also drops the gap and the drawing of the label.
    const int formWidth =
        m_form.isEmpty() ? 0 : qMin(smallMetrics.horizontalAdvance(m_form), box.width() * 2 / 5);
    const QString form = smallMetrics.elidedText(m_form, Qt::ElideRight, formWidth);
    const QRect formBox = rtl ? QRect(box.left(), box.top(), formWidth, box.height())
                              : QRect(box.right() - formWidth, box.top(), formWidth, box.height());
    const int gap = formWidth ? theme::px(theme::Space::M) : 0;
    // The name gets what remains. In a box 300 wide with a form of 120 and a gap of 12 it has 168,
    // taken from the left side in a left-to-right layout and from the right side otherwise.
    const QRect nameBox =
        rtl ? box.adjusted(formWidth + gap, 0, 0, 0) : box.adjusted(0, 0, -(formWidth + gap), 0);
    if (formWidth) {
        p.setFont(small);
        p.setPen(theme::muted);
        QTextOption o(Qt::AlignVCenter | Qt::AlignHCenter);
        o.setTextDirection(kit::dirOf(m_form));
        o.setWrapMode(QTextOption::NoWrap);
        p.drawText(formBox, form, o);
    }
    const QFont bold = theme::font(theme::Type::Body, theme::Weight::Semibold);
    p.setFont(bold);
    p.setPen(theme::ink);
    // The side the name is aligned to follows the layout, while its reading direction follows the
    // text itself, so a Latin name in an Arabic window sits at the start edge and still reads left
    // to right.
    QTextOption o(Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft));
    o.setTextDirection(kit::dirOf(text()));
    o.setWrapMode(QTextOption::NoWrap);
    p.drawText(nameBox, QFontMetrics(bold).elidedText(text(), Qt::ElideRight, nameBox.width()), o);
}

// ---- the line ----------------------------------------------------------------------------

RxRow::RxRow(Clinic& clinic, const RxLine& line, std::function<void(RxRow*)> onRemove,
             QWidget* parent)
    : QWidget(parent), m_clinic(clinic), m_line(line) {
    setObjectName(QStringLiteral("rxRow"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(QMargins());
    col->setSpacing(theme::px(theme::Space::XS));
    auto* row = new QHBoxLayout;
    row->setSpacing(theme::px(theme::Space::S));

    m_name = input(QStringLiteral("اسم الدواء"), this);
    m_name->setObjectName(QStringLiteral("rxName"));
    m_name->setFont(theme::font(theme::Type::Input, theme::Weight::Semibold));
    m_name->addAction(kit::icon(QStringLiteral("medication"), theme::muted, 18),
                      QLineEdit::LeadingPosition);
    m_name->setText(line.name);
    // The filter lets the row see the arrows, Enter, Esc and the loss of focus before the name
    // edit does, which is how the open list is driven while the focus stays in the edit.
    m_name->installEventFilter(this);
    m_dose = input(QStringLiteral("الجرعة"), this);
    m_dose->setText(line.dose);
    m_frequency = input(QStringLiteral("التكرار"), this);
    m_frequency->setText(line.frequency);
    m_duration = input(QStringLiteral("المدة"), this);
    m_duration->setText(line.duration);
    m_instructions = input(QStringLiteral("تعليمات"), this);
    m_instructions->setText(line.instructions);
    // A long text shows its beginning; the end is cut by the input's edge.
    for (QLineEdit* e : {m_name, m_dose, m_frequency, m_duration, m_instructions})
        e->setCursorPosition(0);
    auto* remove = kit::iconButton(QStringLiteral("close"), QStringLiteral("حذف السطر"), this);
    remove->setIcon(kit::icon(QStringLiteral("close"), theme::danger, 18));
    remove->setObjectName(QStringLiteral("rxRemove"));
    m_remove = remove;

    // The inputs share the free width 4:2:2:2:3. Of 1300 pixels left after the spacing and the
    // remove button, the name gets 400, the next three 200 each and the instructions 300.
    row->addWidget(m_name, 4);
    row->addWidget(m_dose, 2);
    row->addWidget(m_frequency, 2);
    row->addWidget(m_duration, 2);
    row->addWidget(m_instructions, 3);
    row->addWidget(remove, 0, Qt::AlignVCenter);
    col->addLayout(row);

    // The allergy warning stays on the line for as long as the drug is on it.
    m_warning = new kit::Card(this, theme::Radius::Chip);
    m_warning->setObjectName(QStringLiteral("rxAllergy"));
    m_warning->setGround(theme::dangerGround);
    m_warning->setBorder(theme::danger, 1);
    auto* warningRow = kit::hbox(m_warning, theme::Space::S,
                                 kit::Insets::sides(theme::Space::M, theme::Space::XS));
    m_warningLabel = kit::label(QString(), theme::font(theme::Type::Label, theme::Weight::Bold),
                                theme::danger, true, m_warning);
    m_warningLabel->setObjectName(QStringLiteral("rxAllergyText"));
    warningRow->addWidget(m_warningLabel, 1);
    // The constructor runs no check, so even a line loaded with a drug shows no warning until the
    // owner calls setAllergies().
    m_warning->hide();
    col->addWidget(m_warning);

    m_box = new kit::Card(this, theme::Radius::Button);
    m_box->setObjectName(QStringLiteral("drugSuggestions"));
    m_box->setGround(theme::soft);
    m_box->setBorder(Qt::transparent, 0);
    auto* entries = new QVBoxLayout(m_box);
    entries->setContentsMargins(kit::Insets::all(theme::Space::XS).margins());
    entries->setSpacing(theme::px(theme::Space::None));
    // A click in the list leaves the focus on the name: the press looks for a widget to focus
    // up from the entry and stops at the box, whose proxy already has it.
    m_box->setFocusProxy(m_name);
    // The box is part of the column, not a popup: opening it makes the row taller and pushes down
    // what follows, which is why _showSuggestions() scrolls it into view.
    m_box->hide();
    col->addWidget(m_box);

    // textEdited is emitted for the user's own edits and not for setText(). With textChanged, the
    // setText() in choose() would run _typed() and wipe the id just taken.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& t) { _typed(t); });
    // The row does not remove itself; it only hands itself to the owner. The callback runs inside
    // the button's own click, so the owner must delete the row later and not at once.
    connect(remove, &QPushButton::clicked, this, [this, onRemove = std::move(onRemove)] {
        if (onRemove) onRemove(this);
    });
}

// Starts from m_line because drugId, strength and form have no input of their own, then lays the
// five edited texts over it. The texts are untrimmed here; toRow() trims them.
RxLine RxRow::line() const {
    RxLine l = m_line;
    l.name = m_name->text();
    l.dose = m_dose->text();
    l.frequency = m_frequency->text();
    l.duration = m_duration->text();
    l.instructions = m_instructions->text();
    return l;
}

void RxRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A new line is ready for typing.
    if (!m_focused && m_name->text().isEmpty()) {
        m_name->setFocus(Qt::OtherFocusReason);
        _reveal(this);
    }
    // Set on the first show whatever the name holds, so hiding and showing the screen again never
    // pulls the focus back to this line, even if its name has been emptied since.
    m_focused = true;
}

// Text of blanks alone counts as no allergies. The check runs at once, so a stored line gets its
// warning without being edited.
void RxRow::setAllergies(const QString& allergies) {
    m_allergies = allergies.trimmed();
    _checkAllergy();
}

// Judges the line as it stands now, drug id included, so callers must update m_line and the name
// first. Without recorded allergies the warning stays empty, which also takes down an earlier one.
void RxRow::_checkAllergy() {
    QString warning;
    if (!m_allergies.isEmpty()) {
        try {
            if (const auto match = m_clinic.allergyMatch(m_allergies, line().toRow()))
                warning = AllergyRule::warningText(*match);
        } catch (const std::exception& e) {
            // The catalogue could not be read: the name alone is still checked.
            qInfo("allergy check failed: %s", e.what());
            if (const auto match = AllergyRule::check(m_name->text(), {}, m_allergies))
                warning = AllergyRule::warningText(*match);
        }
    }
    // An unchanged warning touches no widget, so typing does not lay the row out again at every
    // key. The first call fits this too: the text starts empty and the card starts hidden.
    if (warning == m_warningText) return;
    m_warningText = warning;
    m_warningLabel->setText(warning);
    m_warning->setVisible(!warning.isEmpty());
}

void RxRow::_typed(const QString& typed) {
    // The name is free text again until a suggestion is chosen.
    m_line.drugId.clear();
    // Comes after the id is cleared, since the check reads line(): otherwise the new name would
    // still be judged together with the drug chosen before.
    _checkAllergy();
    Rows drugs;
    try {
        drugs = m_clinic.suggestDrugs(typed, kSuggestionLimit);
    } catch (const std::exception& e) {
        // A failed look-up leaves the name as typed; the catalogue is only a help.
        qInfo("drug suggestions failed: %s", e.what());
    }
    // After a failed look-up the rows are empty, and this call then closes the list instead of
    // leaving suggestions for an earlier text.
    _showSuggestions(std::move(drugs));
}

// The one way to open, replace or close the list; empty rows close it. Entries and m_suggestions
// are replaced together because the entries, the highlight and choose() all address a drug by its
// index.
void RxRow::_showSuggestions(Rows drugs) {
    m_suggestions = std::move(drugs);
    // -1 means no entry is marked, so Enter is left to the edit until an arrow key has been
    // pressed.
    m_highlighted = -1;
    QLayout* entries = m_box->layout();
    while (QLayoutItem* item = entries->takeAt(0)) {
        // An entry may be the sender of the click that chose it.
        if (QWidget* w = item->widget()) {
            // Hidden now and deleted later: the old entry leaves the screen at once, but stays
            // alive until its click handler has returned. The layout item from takeAt() is ours to
            // delete straight away.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (qsizetype k = 0; k < m_suggestions.size(); ++k) {
        auto* entry = new DrugSuggestion(m_suggestions[k], m_box);
        // The index is captured by value and fits the current m_suggestions only; an entry of an
        // older list is already hidden and can no longer be clicked.
        connect(entry, &QAbstractButton::clicked, this, [this, k] { choose(int(k)); });
        entries->addWidget(entry);
    }
    m_box->setVisible(!m_suggestions.isEmpty());
    if (!m_suggestions.isEmpty()) _reveal(m_box);
}

void RxRow::_reveal(QWidget* part) {
    // Once laid out, the scrolling column brings the part into view (a line at the foot of
    // a long visit, its suggestions under it).
    QPointer<QWidget> target(part);
    // The timer is bound to this row, so it does not fire once the row is gone. The part needs its
    // own QPointer, as an entry box or row may be deleted separately.
    QTimer::singleShot(0, this, [this, target] {
        // Another key may have closed the list before the timer ran; a hidden part must not move
        // the page.
        if (!target || !target->isVisible()) return;
        // The column's new height must be known before scrolling to the part.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Climbs to the nearest enclosing scroll area and stops there. Without one, nothing
        // happens.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
                scroll->ensureWidgetVisible(target, 0, theme::px(theme::Space::L));
                return;
            }
    });
}

void RxRow::_highlight(int index) {
    if (m_suggestions.isEmpty()) return;
    // The ends hold, without wrapping. With six entries, Down on index 5 asks for 6 and stays at
    // 5; Up with nothing marked asks for -2 and lands on 0.
    m_highlighted = std::clamp(index, 0, int(m_suggestions.size()) - 1);
    QLayout* entries = m_box->layout();
    for (int k = 0; k < entries->count(); ++k)
        if (auto* s = qobject_cast<DrugSuggestion*>(entries->itemAt(k)->widget()))
            s->setHighlighted(k == m_highlighted);
}

void RxRow::choose(int index) {
    if (index < 0 || index >= m_suggestions.size()) return;
    const Row drug = m_suggestions.at(index);
    m_line.drugId = field(drug, "id");
    m_line.strength = field(drug, "strength");
    m_line.form = field(drug, "form");
    // A drug "A" with strength "5 mg" fills in "A 5 mg"; without a strength the trailing blank is
    // trimmed. setText() does not trigger _typed(), so the id set above survives.
    m_name->setText((field(drug, "name") + QLatin1Char(' ') + m_line.strength).trimmed());
    _showSuggestions({});
    // Runs last, when both the id and the name belong to the chosen drug.
    _checkAllergy();
}

// Acts on the name only while the list is open; otherwise the keys keep their usual meaning.
// Returning true keeps the event from the edit.
bool RxRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_name || m_suggestions.isEmpty()) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Esc closes the open list before it closes the screen.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Accepting the override tells Qt that the edit wants Esc itself, so no shortcut takes
            // it and it comes back as the KeyPress handled below, which closes the list.
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Down:
            _highlight(m_highlighted + 1);
            return true;
        case Qt::Key_Up:
            _highlight(m_highlighted - 1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With nothing marked, Enter goes on to the edit and the typed name stays free text.
            if (m_highlighted < 0) break;
            choose(m_highlighted);
            return true;
        case Qt::Key_Escape:
            _showSuggestions({});
            return true;
        default:
            break;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // The event is not swallowed: the edit must still handle its own loss of focus, such as
        // hiding the caret.
        _showSuggestions({});
    }
    return QWidget::eventFilter(watched, event);
}
