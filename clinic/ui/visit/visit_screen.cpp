// VisitScreen: loading the visit, the form of texts, vitals, follow-up and prescription,
// the previous visits beside it, and saving, finishing and printing.
#include "clinic/ui/visit/visit_screen.h"

#include "clinic/core/read/clinic_lists.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/ui/flows/billing_flows.h"
#include "clinic/ui/print/clinic_print.h"
#include "clinic/ui/report/report_dialog.h"
#include "clinic/ui/visit/rx_row.h"
#include "clinic/ui/visit/visit_panels.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/cell_text.h"
#include "desk/ui/kit/date_field.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/icon.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/kit/spinner.h"
#include "desk/ui/shell/desk_page.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>

namespace {

constexpr int kSideWidth = 320;
constexpr int kFollowUpDaysAhead = 730;
// Days from today to the date the follow-up field starts from; the constant above is the furthest
// it accepts.
constexpr int kFollowUpPickerDays = 7;
constexpr int kPreviousLimit = 10;

QString text(const Row& row, const char* key) {
    return util::s(row.value(QLatin1String(key)));
}

// The content always takes the viewport's width and there is no horizontal bar, so whatever is put
// in must be able to shrink. The scroll area takes ownership of the content.
QScrollArea* scroller(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

// Callers cast layout() to QVBoxLayout with static_cast to add stretches and nested rows, so the
// layout made here has to remain one.
QWidget* column(theme::Space spacing) {
    auto* box = new QWidget;
    box->setLayout(kit::vbox(nullptr, spacing));
    return box;
}

// One earlier visit: its heading and date, opening to the complaint, examination, plan and
// vitals. The heading is a button, so the list is usable from the keyboard.
QWidget* previousVisit(const Row& visit) {
    auto* box = column(theme::Space::XS);
    // The button has no text of its own; the title, date and chevron are laid out inside it as
    // child widgets.
    auto* head = kit::button(QString(), kit::ButtonKind::Text, QString(), box);
    head->setObjectName(QStringLiteral("previousVisit"));
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(kit::Insets::sides(theme::Space::S, theme::Space::XS).margins());
    auto* titles = new QVBoxLayout;
    titles->setSpacing(theme::px(theme::Space::XXS));
    // The heading is the first that is not blank of diagnosis, complaint and a general word for a
    // visit, so a visit with nothing written still has a heading to click.
    QString heading = text(visit, "diagnosis").trimmed();
    if (heading.isEmpty()) heading = text(visit, "complaint").trimmed();
    if (heading.isEmpty()) heading = QStringLiteral("زيارة");
    auto* title = new kit::ElidedLabel(heading);
    title->setFont(theme::font(theme::Type::Body, theme::Weight::Semibold));
    kit::setTextColor(title, theme::ink);
    title->setLayoutDirection(kit::dirOf(heading));
    const auto started = util::parseUtc(visit.value(QStringLiteral("started_at")));
    auto* date =
        kit::label(started ? started->toString(QStringLiteral("yyyy/MM/dd")) : QStringLiteral("—"),
                   theme::font(theme::Type::Caption), theme::faint);
    titles->addWidget(title);
    titles->addWidget(date);
    headRow->addLayout(titles, 1);
    auto* chevron = new kit::IconLabel(QStringLiteral("expand_more"), theme::muted, 20);
    headRow->addWidget(chevron, 0, Qt::AlignVCenter);
    // The labels lie on top of the button, and without this they would receive the mouse instead
    // of it. With it, a press anywhere on the heading reaches the button.
    for (QWidget* w : {static_cast<QWidget*>(title), static_cast<QWidget*>(date),
                       static_cast<QWidget*>(chevron)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A push button sizes itself by its own text and icon, which are empty here, and not by the
    // layout inside it. The height therefore has to be taken from the two titles.
    head->setMinimumHeight(titles->sizeHint().height() + 2 * theme::px(theme::Space::XS));
    // With no button text, a screen reader would have nothing to announce.
    head->setAccessibleName(heading);
    box->layout()->addWidget(head);

    auto* details = column(theme::Space::XS);
    details->layout()->setContentsMargins(
        kit::Insets{.left = theme::Space::S, .right = theme::Space::S, .bottom = theme::Space::S}
            .margins());
    const struct {
        const char* key;
        const char* label;
    } parts[] = {{"complaint", "الشكوى"}, {"examination", "الفحص"}, {"plan", "الخطة"}};
    // Blank parts are left out entirely, so the opened visit shows no label without a value.
    for (const auto& part : parts) {
        const QString value = text(visit, part.key).trimmed();
        if (value.isEmpty()) continue;
        details->layout()->addWidget(
            kit::label(QString::fromUtf8(part.label) + QStringLiteral(": ") + value,
                       theme::font(theme::Type::Label), theme::ink2, true));
    }
    const QString vitals = Clinic::vitalsLine(visit.value(QStringLiteral("vitals")));
    if (!vitals.isEmpty())
        details->layout()->addWidget(
            kit::label(vitals, theme::font(theme::Type::Meta), theme::muted, true));
    details->hide();
    box->layout()->addWidget(details);

    // The box is the context object, and both captured widgets live inside it, so the connection
    // ends with them. isVisible() can serve as the open state because a click is only possible
    // while the box itself is on screen.
    QObject::connect(head, &QPushButton::clicked, box, [details, chevron] {
        details->setVisible(!details->isVisible());
        chevron->setName(details->isVisible() ? QStringLiteral("expand_less")
                                              : QStringLiteral("expand_more"));
    });
    return box;
}

} // namespace

VisitScreen::VisitScreen(Clinic& clinic, const QString& visitId, QWidget* parent)
    : QWidget(parent), m_clinic(clinic), m_id(visitId) {
    setObjectName(QStringLiteral("visitScreen"));
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(QMargins());

    auto* wait = new QWidget;
    auto* waitBox = new QVBoxLayout(wait);
    waitBox->addWidget(new kit::Spinner(26, theme::muted), 0, Qt::AlignCenter);
    // Stands in until _build() replaces it. If load() finds no visit, this page stays.
    m_loading = new DeskPage(QStringLiteral("المعاينة"), wait, DeskPageOptions{{}, {}, true});
    m_root->addWidget(m_loading);

    auto* saveKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    // Limits Ctrl+S to the time the focus is inside this screen, so it does not answer for other
    // parts of the window.
    saveKey->setContext(Qt::WidgetWithChildrenShortcut);
    // The returned task is dropped on purpose: a QCoro task starts running when called and goes on
    // without its handle. The buttons below start their work the same way.
    connect(saveKey, &QShortcut::activated, this, [this] { save(); });

    load();
}

// Used both to open the screen and to refresh it after _write(). The page is built only the first
// time; later calls just refill it, so focus and scrolling survive a save.
void VisitScreen::load() {
    const std::optional<VisitRecord> record = loadVisit(m_clinic, m_id, kPreviousLimit);
    // Without a record the members and the page keep what they had. m_visit then stays unset on a
    // first load, and save() and _invoice() do nothing.
    if (!record) return;
    m_visit = record->visit;
    m_patient = record->patient;
    m_previous = record->previous;
    // _build() reads m_visit and m_patient, so it must follow their assignment. _fill() and
    // _showPrevious() need the widgets it creates.
    if (!m_page) _build();
    _fill(record->prescription, record->lines);
    _showPrevious();
}

void VisitScreen::_build() {
    const Row& v = *m_visit;
    // Decides two things for the life of the page: whether there is a finish button and whether an
    // empty complaint takes the focus.
    const bool open = text(v, "status") == QLatin1String("open");

    auto* main = column(theme::Space::Cozy);
    auto* mainCol = static_cast<QVBoxLayout*>(main->layout());
    mainCol->setContentsMargins(
        kit::Insets{.right = theme::Space::S, .bottom = theme::Space::L}.margins());

    const QString allergies = text(m_patient, "allergies").trimmed();
    if (!allergies.isEmpty()) {
        auto* banner = new kit::Card(nullptr, theme::Radius::Button);
        banner->setObjectName(QStringLiteral("allergyBanner"));
        banner->setGround(theme::dangerGround);
        banner->setBorder(Qt::transparent, 0);
        auto* row = new QHBoxLayout(banner);
        row->setContentsMargins(kit::Insets::sides(theme::Space::L, theme::Space::M).margins());
        auto* warn =
            kit::label(QStringLiteral("⚠ تحسس: ") + allergies,
                       theme::font(theme::Type::Body, theme::Weight::Bold), theme::danger, true);
        row->addWidget(warn);
        mainCol->addWidget(banner);
    }

    // A panel may build nothing, as visitDentalChart() does, and then takes no room. Its `applies`
    // may be empty but `build` may not: calling an empty std::function throws.
    for (const VisitPanel& panel : visitPanelsFor(m_clinic, m_patient))
        if (QWidget* w = panel.build(m_clinic, m_patient, m_id)) mainCol->addWidget(w);

    // Vital signs, side by side.
    auto* vitals = new QWidget;
    auto* vitalsRow = new QHBoxLayout(vitals);
    vitalsRow->setContentsMargins(QMargins());
    vitalsRow->setSpacing(theme::px(theme::Space::S));
    // Matched to Clinic::vitalKeys() by position alone. A key added, removed or moved there needs
    // the same change here, or values appear under the wrong label or the index runs past the end.
    const QStringList vitalLabels{QStringLiteral("الضغط الانقباضي"),
                                  QStringLiteral("الانبساطي"),
                                  QStringLiteral("النبض"),
                                  QStringLiteral("الحرارة"),
                                  QStringLiteral("الأكسجة %"),
                                  QStringLiteral("الوزن كغ"),
                                  QStringLiteral("السكر")};
    for (qsizetype k = 0; k < Clinic::vitalKeys().size(); ++k) {
        kit::FieldOptions o;
        o.number = true;
        auto* f = new kit::Field(vitalLabels[k], o);
        f->setObjectName(Clinic::vitalKeys()[k]);
        // As with the prescription inputs, the fields ignore their preferred width and share the
        // row equally, down to 64 pixels each.
        f->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        f->setMinimumWidth(64);
        m_fields.insert(Clinic::vitalKeys()[k], f);
        vitalsRow->addWidget(f, 1);
    }
    mainCol->addWidget(new kit::Panel(QStringLiteral("العلامات الحيوية"), vitals));

    // History and examination.
    auto* story = column(theme::Space::M);
    // Builds a multi-line field and files it in m_fields under its key. _fill() and _write() find
    // fields by that key, and _write() uses the result unchecked, so each key of visitTextKeys()
    // and vitalKeys() needs a field here.
    const auto textField = [&](const QString& key, const QString& label, int lines,
                               bool focus = false) {
        kit::FieldOptions o;
        o.multiline = true;
        o.lines = lines;
        o.autofocus = focus;
        auto* f = new kit::Field(label, o);
        f->setObjectName(key);
        m_fields.insert(key, f);
        return f;
    };
    // A visit that already has a complaint, or is no longer open, is likely being read or
    // continued, so the focus is not forced into the first field.
    const bool focusComplaint = open && text(v, "complaint").trimmed().isEmpty();
    story->layout()->addWidget(
        textField(QStringLiteral("complaint"), QStringLiteral("الشكوى"), 1, focusComplaint));
    story->layout()->addWidget(
        textField(QStringLiteral("illness"), QStringLiteral("القصة المرضية"), 2));
    story->layout()->addWidget(
        textField(QStringLiteral("examination"), QStringLiteral("الفحص السريري"), 3));
    story->layout()->addWidget(
        textField(QStringLiteral("diagnosis"), QStringLiteral("التشخيص"), 1));
    story->layout()->addWidget(
        textField(QStringLiteral("plan"), QStringLiteral("الخطة والتوصيات"), 2));
    auto* lastRow = new QHBoxLayout;
    lastRow->setSpacing(theme::px(theme::Space::M));
    const QDate today = QDate::currentDate();
    kit::DateFieldOptions dateOptions;
    // If today is day 100, the field accepts day 99 to day 830 and starts from day 107.
    dateOptions.first = today.addDays(-1);
    dateOptions.last = today.addDays(kFollowUpDaysAhead);
    dateOptions.initial = today.addDays(kFollowUpPickerDays);
    m_followUp = new kit::DateField(QStringLiteral("موعد المراجعة"), dateOptions);
    m_followUp->setObjectName(QStringLiteral("follow_up_on"));
    lastRow->addWidget(m_followUp, 1, Qt::AlignTop);
    lastRow->addWidget(
        textField(QStringLiteral("private_notes"), QStringLiteral("ملاحظات خاصة بالطبيب"), 1), 2,
        Qt::AlignTop);
    static_cast<QVBoxLayout*>(story->layout())->addLayout(lastRow);
    mainCol->addWidget(new kit::Panel(QStringLiteral("القصة والفحص"), story));

    // The prescription.
    auto* rx = column(theme::Space::M);
    auto* linesBox = new QWidget;
    m_linesBox = new QVBoxLayout(linesBox);
    m_linesBox->setContentsMargins(QMargins());
    m_linesBox->setSpacing(theme::px(theme::Space::S));
    rx->layout()->addWidget(linesBox);
    // Shown only while there are no lines; _linesChanged() switches it. The button in the panel's
    // header does the same job at any time.
    m_addDrug =
        kit::button(QStringLiteral("إضافة دواء"), kit::ButtonKind::Outlined, QStringLiteral("add"));
    m_addDrug->setObjectName(QStringLiteral("addDrug"));
    connect(m_addDrug, &QPushButton::clicked, this, [this] { addLine(); });
    static_cast<QVBoxLayout*>(rx->layout())->addWidget(m_addDrug, 0, Qt::AlignLeading);
    auto* notes = new kit::Field(QStringLiteral("ملاحظات الوصفة"));
    notes->setObjectName(QStringLiteral("rx_notes"));
    // Shares m_fields with the visit's texts but belongs to the prescription, so _fill() and
    // _write() handle it apart from visitTextKeys().
    m_fields.insert(QStringLiteral("rx_notes"), notes);
    rx->layout()->addWidget(notes);
    m_lineButton = kit::button(QStringLiteral("سطر"), kit::ButtonKind::Text, QStringLiteral("add"));
    m_lineButton->setObjectName(QStringLiteral("addLine"));
    connect(m_lineButton, &QPushButton::clicked, this, [this] { addLine(); });
    mainCol->addWidget(new kit::Panel(QStringLiteral("الوصفة"), rx, m_lineButton));
    // Takes up the spare height, so that the panels stay at the top at their own size.
    mainCol->addStretch(1);

    // Previous visits.
    auto* previous = new QWidget;
    // Only the empty box is made here; _showPrevious() fills it again at each load.
    m_previousBox = new QVBoxLayout(previous);
    m_previousBox->setContentsMargins(QMargins());
    m_previousBox->setSpacing(theme::px(theme::Space::XS));
    auto* sideBox = column(theme::Space::None);
    sideBox->layout()->setContentsMargins(kit::Insets{.bottom = theme::Space::L}.margins());
    sideBox->layout()->addWidget(
        new kit::Panel(QStringLiteral("الزيارات السابقة"), previous, nullptr, theme::Space::S));
    static_cast<QVBoxLayout*>(sideBox->layout())->addStretch(1);
    auto* side = scroller(sideBox);
    side->setFixedWidth(kSideWidth);

    auto* body = new QWidget;
    auto* columns = new QHBoxLayout(body);
    columns->setContentsMargins(QMargins());
    columns->setSpacing(theme::px(theme::Space::L));
    columns->addWidget(scroller(main), 1);
    columns->addWidget(side, 0);

    // Header: "معاينة " + start, age, file number. The date and time hold no strong letter:
    // they are laid out left to right explicitly.
    const QString started =
        util::dateFmt(util::parseUtc(v.value(QStringLiteral("started_at"))), true);
    // The two characters are Unicode's left-to-right isolate and its closing mark. They keep the
    // date and time in order without affecting the Arabic text on either side.
    QStringList parts{QStringLiteral("معاينة ") + QChar(0x2066) + started + QChar(0x2069)};
    // The age is left out when the birth date gives none; the file number always follows.
    if (const auto age = Clinic::age(m_patient.value(QStringLiteral("birth_date"))))
        parts << QString::number(*age) + QStringLiteral(" سنة");
    parts << QStringLiteral("ملف ") +
                 QString::number(util::i(m_patient.value(QStringLiteral("file_no"))));

    QList<QWidget*> actions;
    auto* report = kit::button(QStringLiteral("تقرير طبي"), kit::ButtonKind::Outlined,
                               QStringLiteral("description"));
    report->setObjectName(QStringLiteral("medicalReport"));
    connect(report, &QPushButton::clicked, this, [this] { _medicalReport(); });
    auto* invoice = kit::button(QStringLiteral("فاتورة"), kit::ButtonKind::Outlined,
                                QStringLiteral("receipt_long"));
    invoice->setObjectName(QStringLiteral("invoice"));
    connect(invoice, &QPushButton::clicked, this, [this] { _invoice(); });
    auto* print = kit::button(QStringLiteral("طباعة الوصفة"), kit::ButtonKind::Outlined,
                              QStringLiteral("print"));
    print->setObjectName(QStringLiteral("printPrescription"));
    connect(print, &QPushButton::clicked, this, [this] { _printPrescription(); });
    auto* pdf = kit::button(QStringLiteral("حفظ PDF"), kit::ButtonKind::Outlined,
                            QStringLiteral("picture_as_pdf"));
    pdf->setObjectName(QStringLiteral("savePrescriptionPdf"));
    connect(pdf, &QPushButton::clicked, this, [this] { _savePrescriptionPdf(); });
    m_saveButton = new kit::BusyButton(QStringLiteral("حفظ  Ctrl+S"), kit::ButtonKind::Outlined);
    m_saveButton->setObjectName(QStringLiteral("saveVisit"));
    connect(m_saveButton, &QPushButton::clicked, this, [this] { save(); });
    actions << report << invoice << print << pdf << m_saveButton;
    // On a visit that is not open m_finishButton keeps no button, which is why _setSaving() tests
    // it before use.
    if (open) {
        m_finishButton =
            new kit::BusyButton(QStringLiteral("إنهاء المعاينة"), kit::ButtonKind::Filled);
        m_finishButton->setObjectName(QStringLiteral("finishVisit"));
        connect(m_finishButton, &QPushButton::clicked, this, [this] { save(true); });
        actions << m_finishButton;
    }

    m_page = new DeskPage(text(m_patient, "name"), body,
                          DeskPageOptions{parts.join(QStringLiteral(" · ")), actions, true});
    m_root->addWidget(m_page);
    // The page is already in the layout at this point. The waiting page is hidden at once, so the
    // two are not seen together, and the pointer is cleared because the deletion comes later.
    if (m_loading) {
        m_loading->hide();
        m_loading->deleteLater();
        m_loading = nullptr;
    }
}

// Puts the stored values into the widgets. After a save these may differ from what was typed, for
// instance by trimming, and such a field then takes the stored form.
void VisitScreen::_fill(const std::optional<Row>& prescription, const Rows& lines) {
    const Row& v = *m_visit;
    // Only changed texts are set, so a save does not move the caret of the field in use.
    const auto set = [this](const QString& key, const QString& value) {
        // A key without a field is skipped here.
        if (kit::Field* f = m_fields.value(key); f && f->text() != value) f->setText(value);
    };
    for (const QString& key : Clinic::visitTextKeys())
        set(key, util::s(v.value(key)));
    const QString follow = util::s(v.value(QStringLiteral("follow_up_on")));
    // Keeps the date part of a longer value: yyyy-MM-ddT00:00 gives yyyy-MM-dd. Anything under ten
    // characters cannot hold a full date and empties the field.
    const QString followText = follow.size() >= 10 ? follow.left(10) : QString();
    if (m_followUp->text() != followText) m_followUp->setText(followText);
    const QJsonObject vitals = Clinic::vitals(v.value(QStringLiteral("vitals")));
    // A vital sign that was not recorded is missing from the object; it reads as an invalid value
    // and so clears its field.
    for (const QString& key : Clinic::vitalKeys())
        set(key, util::s(vitals.value(key).toVariant()));
    set(QStringLiteral("rx_notes"),
        prescription ? util::s(prescription->value(QStringLiteral("notes"))) : QString());

    QList<RxLine> rxLines;
    for (const Row& line : lines)
        rxLines << RxLine::from(line);
    _setLines(rxLines);
}

void VisitScreen::_setLines(const QList<RxLine>& lines) {
    // The lines on screen stay when they are the stored ones (a save that kept every line),
    // so the focus and caret stay where they were.
    bool same = lines.size() == m_lines.size();
    // Both sides are compared as toRow() gives them, so blanks at the ends do not count: "A " on
    // screen equals a stored "A". Position counts, so the same lines in another order are rebuilt.
    // The loop ends at the first difference.
    for (qsizetype k = 0; same && k < lines.size(); ++k) {
        const RxLine shown = m_lines[k]->line();
        same = shown.toRow() == lines[k].toRow();
    }
    if (same) return;
    for (RxRow* row : std::as_const(m_lines)) {
        row->hide();
        row->deleteLater();
    }
    // The old rows must leave the list before the new ones are added: _linesChanged() walks it for
    // the tab order, and a save would otherwise write them again.
    m_lines.clear();
    for (const RxLine& line : lines)
        _appendLine(line);
    _linesChanged();
}

RxRow* VisitScreen::addLine() {
    // Before the page is built there is nowhere to put a line, so callers must expect null.
    if (!m_linesBox) return nullptr;
    RxRow* row = _appendLine(RxLine{});
    _linesChanged();
    row->nameEdit()->setFocus(Qt::OtherFocusReason);
    return row;
}

// Neither the tab order nor the add button is updated here. Callers run _linesChanged()
// afterwards, once for a whole batch in _setLines().
RxRow* VisitScreen::_appendLine(const RxLine& line) {
    // The row's callback holds a guarded pointer, so a press that arrives after the screen is gone
    // does nothing.
    QPointer<VisitScreen> self(this);
    auto* row = new RxRow(m_clinic, line, [self](RxRow* removed) {
        if (self) self->_removeLine(removed);
    });
    // Given before the row is shown, so a stored drug that concerns an allergy appears with its
    // warning and counts in _unconfirmedWarnings() from the start.
    row->setAllergies(text(m_patient, "allergies"));
    m_lines << row;
    m_linesBox->addWidget(row);
    return row;
}

void VisitScreen::_removeLine(RxRow* row) {
    // A row that has already left the list is ignored, so a second press before its deletion
    // changes nothing.
    if (!m_lines.removeOne(row)) return;
    row->hide();
    // The call comes from the click of the row's own button, so the row has to outlive this
    // function.
    row->deleteLater();
    _linesChanged();
}

void VisitScreen::_linesChanged() {
    m_addDrug->setVisible(m_lines.isEmpty());
    // Tab runs through the prescription in the order it is shown: the header's button, each
    // line's inputs, then the notes.
    QWidget* previous = m_fields.value(QStringLiteral("private_notes"))->input();
    // setTabOrder() places one widget directly after another, so the chain is built link by link,
    // each widget becoming the anchor of the next. Calling it out of order would break the
    // sequence.
    const auto next = [&previous](QWidget* w) {
        setTabOrder(previous, w);
        previous = w;
    };
    next(m_lineButton);
    for (RxRow* row : std::as_const(m_lines)) {
        next(row->nameEdit());
        next(row->doseEdit());
        next(row->frequencyEdit());
        next(row->durationEdit());
        next(row->instructionsEdit());
        next(row->removeButton());
    }
    // Included even while hidden, because Tab skips hidden widgets; it is then in its place when
    // the last line is removed.
    next(m_addDrug);
    next(m_fields.value(QStringLiteral("rx_notes"))->input());
}

void VisitScreen::_showPrevious() {
    // Rebuilt from scratch at each load, dividers included, so visits that were opened in the list
    // are closed again after a save.
    while (QLayoutItem* item = m_previousBox->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (m_previous.isEmpty()) {
        auto* first = kit::label(QStringLiteral("أول زيارة لهذا المريض."),
                                 theme::font(theme::Type::Hint), theme::muted, true);
        first->setObjectName(QStringLiteral("firstVisit"));
        first->setContentsMargins(kit::Insets::all(theme::Space::S).margins());
        m_previousBox->addWidget(first);
        return;
    }
    for (qsizetype k = 0; k < m_previous.size(); ++k) {
        // Dividers go between visits only: three visits get two.
        if (k > 0) m_previousBox->addWidget(kit::divider());
        m_previousBox->addWidget(previousVisit(m_previous[k]));
    }
}

// m_saving is what refuses a second save; the busy buttons only show it. Both buttons are tested,
// as either may not exist.
void VisitScreen::_setSaving(bool on) {
    m_saving = on;
    if (m_saveButton) m_saveButton->setBusy(on);
    if (m_finishButton) m_finishButton->setBusy(on);
}

namespace {
// Identifies a drug, not a line: id, line break, trimmed name. A single-line edit holds no line
// break, so the two parts cannot run together. A new dose keeps an earlier confirmation, while
// another name or id asks again.
QString confirmKey(const RxRow* row) {
    const RxLine line = row->line();
    return line.drugId + QLatin1Char('\n') + line.name.trimmed();
}
} // namespace

// Lists the rows that still need the doctor's consent. A row without a name is passed over, and so
// is a drug already accepted on this screen.
QList<RxRow*> VisitScreen::_unconfirmedWarnings() const {
    QList<RxRow*> out;
    for (RxRow* row : m_lines)
        if (!row->allergyWarning().isEmpty() && !row->nameEdit()->text().trimmed().isEmpty() &&
            !m_confirmed.contains(confirmKey(row)))
            out << row;
    return out;
}

// The entry for every save: it asks about allergy warnings first, then calls _write(). The result
// is true only when everything was stored; an ignored call, a declined question and a failed write
// all give false, and printing and the report then stop.
QCoro::Task<bool> VisitScreen::save(bool finish) {
    // Ctrl+S during a save or its question is ignored, as the disabled button is.
    if (!m_visit || m_saving || m_asking) co_return false;
    const QList<RxRow*> warned = _unconfirmedWarnings();
    if (!warned.isEmpty()) {
        QStringList drugs;
        QStringList keys;
        for (RxRow* row : warned) {
            drugs << QStringLiteral("• ") + kit::isolate(row->nameEdit()->text().trimmed()) +
                         QStringLiteral("\n") + row->allergyWarning();
            // Keys are taken before the question, so the consent covers exactly the drugs it
            // names, even if the lines change while it is open.
            keys << confirmKey(row);
        }
        const QString title = QStringLiteral("تحسس مسجّل لدى المريض");
        const QString body = QStringLiteral("في الوصفة ما يخص تحسساً مسجّلاً في ملف المريض:\n\n") +
                             drugs.join(QStringLiteral("\n\n")) +
                             QStringLiteral("\n\nاحفظ الوصفة كما هي إن كان هذا مقصوداً.");
        const QString ok = QStringLiteral("احفظ رغم التحسس");
        // The screen can be destroyed while the question is open. After the co_await the guard
        // must be tested before any member is touched, m_asking included.
        QPointer<VisitScreen> self(this);
        QWidget* context = this;
        // m_saving is still false while the question is open, so this flag is what keeps a second
        // Ctrl+S from opening another one.
        m_asking = true;
        // A deliberate choice: Enter rests on cancel.
        const bool deliberate = true;
        const bool go = co_await kit::confirm(context, title, body, ok, deliberate);
        if (!self) co_return false;
        m_asking = false;
        if (!go) {
            // Back to the line in question, to change the drug, once the window has its
            // focus back from the closed question.
            const QList<RxRow*> still = _unconfirmedWarnings();
            if (!still.isEmpty())
                QTimer::singleShot(
                    0, still.first()->nameEdit(),
                    [name = still.first()->nameEdit()] { name->setFocus(Qt::OtherFocusReason); });
            co_return false;
        }
        // Consent is kept for as long as the screen lives, so saving the same prescription again
        // does not repeat the question.
        for (const QString& key : std::as_const(keys))
            m_confirmed.insert(key);
    }
    co_return _write(finish);
}

// Does the storing without any question, so it should be reached through save(). An exception at
// any step skips the steps after it and becomes a message and a false result.
bool VisitScreen::_write(bool finish) {
    if (!m_visit || m_saving) return false;
    // Both ways out below have to switch this off again; otherwise each later save would be
    // refused.
    _setSaving(true);
    try {
        Row typed;
        for (const QString& key : Clinic::visitTextKeys() + Clinic::vitalKeys())
            typed.insert(key, m_fields.value(key)->text());
        typed.insert(QStringLiteral("follow_up_on"), m_followUp->text());
        m_clinic.saveVisit(m_id, Clinic::visitFields(typed));
        // Every line on screen is passed on, including one with a blank name; nothing is filtered
        // here.
        Rows lines;
        for (RxRow* row : std::as_const(m_lines))
            lines << row->line().toRow();
        m_clinic.prescribe(*m_visit, lines,
                           m_fields.value(QStringLiteral("rx_notes"))->text().trimmed());
        // Comes after the texts and the prescription, so a failure in either leaves the visit
        // unfinished.
        if (finish) m_clinic.finishVisit(m_id);
        // Reads everything back, so the screen shows what was stored. Still inside the try: a
        // failed reload is reported as a failed save.
        load();
    } catch (const std::exception& e) {
        _setSaving(false);
        kit::toast(this, QStringLiteral("تعذّر الحفظ: ") + kit::failureText(e), true);
        return false;
    }
    _setSaving(false);
    kit::toast(this,
               finish ? QStringLiteral("انتهت المعاينة وحُفظ الملف.") : QStringLiteral("تم الحفظ."));
    // Leaving the page may take this screen with it, so it comes last and no member is used after
    // it.
    if (finish && m_page) m_page->goBack();
    return true;
}

QCoro::Task<void> VisitScreen::_printPrescription() {
    QPointer<VisitScreen> self(this);
    const bool finish = false;
    // Printing works from the stored visit by its id, so the texts on screen are saved first. A
    // declined allergy question therefore also cancels the print.
    const bool saved = co_await save(finish);
    if (!saved || !self) co_return;
    Clinic& clinic = m_clinic;
    // The id is copied into the coroutine, so it stays valid if the screen is closed while
    // printing is under way. The message below is shown only if the screen still exists.
    const QString id = m_id;
    QWidget* context = this;
    try {
        co_await printPrescription(context, clinic, id);
    } catch (const std::exception& e) {
        if (self) kit::toast(this, kit::failureText(e), true);
    }
}

// The prescription as saved, written to a file the user names: the same PDF as the print.
QCoro::Task<void> VisitScreen::_savePrescriptionPdf() {
    QPointer<VisitScreen> self(this);
    const bool finish = false;
    const bool saved = co_await save(finish);
    if (!saved || !self) co_return;
    Clinic& clinic = m_clinic;
    const QString id = m_id;
    QWidget* context = this;
    try {
        const std::optional<QString> path = co_await savePrescriptionPdf(context, clinic, id);
        // Success is announced only when a path came back; without one the function ends silently.
        if (path && self) kit::toast(this, QStringLiteral("حُفظ الملف."));
    } catch (const std::exception& e) {
        if (self) kit::toast(this, kit::failureText(e), true);
    }
}

// Unlike printing and the report, this does not save first: unsaved texts stay on the screen as
// they are.
QCoro::Task<void> VisitScreen::_invoice() {
    if (!m_visit) co_return;
    // A copy, because a save while the dialog is open reloads and replaces m_patient.
    const Row patient = m_patient;
    const QString apptId = text(*m_visit, "appointment_id");
    const QString visitId = m_id;
    QWidget* context = this;
    co_await chargeDialog(context, m_clinic, patient, apptId, visitId);
}

QCoro::Task<void> VisitScreen::_medicalReport() {
    QPointer<VisitScreen> self(this);
    const bool finish = false;
    const bool saved = co_await save(finish);
    if (!saved || !self) co_return;
    // Taken after the save, whose reload may have brought a newer patient row than the one shown
    // before.
    const Row patient = m_patient;
    const QString visitId = m_id;
    QWidget* context = this;
    co_await writeMedicalReport(context, m_clinic, patient, visitId);
}
