// PerioScreen: the chart's header, cards, page and notes, and their writes.
#include "clinic/ui/perio/perio_screen.h"

#include "clinic/core/perio/perio_work.h"
#include "clinic/core/repo/clinic.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/card.h"
#include "desk/ui/kit/date_field.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/kit/dropdown.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/icon.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/kit/spinner.h"
#include "desk/ui/shell/desk_page.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"
#include "desk/ui/web/web_engine.h"

#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr int kDateWidth = 170;
constexpr int kHintWidth = 340;
// Must equal one of the paths registered in registerPage, since _startPage opens the page by this
// name.
const QString kPage = QStringLiteral("perio/perio.html");

QString text(const Row& row, const char* key) {
    return util::s(row.value(QLatin1String(key)));
}

// The chart page and its script and style, served from the application's resources.
void registerPage() {
    // The files are handed to the shared web engine and not to a single view, so one pass serves
    // every chart opened later in the process.
    static bool done = false;
    if (done) return;
    done = true;
    const std::pair<const char*, const char*> files[] = {
        {"perio/perio.html", "text/html"},
        {"perio/perio.js", "text/javascript"},
        {"perio/perio.css", "text/css"},
    };
    for (const auto& [path, mime] : files) {
        // The engine knows each file by its short path while the resource lies under a prefix:
        // "perio/perio.js" is read from ":/clinic/perio/perio.js".
        QFile f(QStringLiteral(":/clinic/") + QLatin1String(path));
        if (f.open(QIODevice::ReadOnly))
            webEngine().addLocalPage(QLatin1String(path), f.readAll(), mime);
    }
}

} // namespace

// Returns a reference to the one stored function, so assigning to it replaces printing for all
// chart screens until it is assigned again.
std::function<void(WebView&)>& PerioScreen::printer() {
    static std::function<void(WebView&)> print = [](WebView& view) { view.printPage(); };
    return print;
}

// Both timers are single-shot and are restarted by each edit, so a burst of edits ends in one
// write. Page reports at 0, 200 and 400 ms lead to a single write of the figures at 700 ms. The
// timers are set up before _build(), whose handlers start them.
PerioScreen::PerioScreen(Clinic& clinic, QString chartId, QWidget* parent)
    : QWidget(parent), m_clinic(clinic), m_id(std::move(chartId)) {
    setObjectName(QStringLiteral("perioScreen"));
    m_notesTimer.setSingleShot(true);
    m_notesTimer.setInterval(kNotesDelayMs);
    m_figuresTimer.setSingleShot(true);
    m_figuresTimer.setInterval(kFiguresDelayMs);
    connect(&m_notesTimer, &QTimer::timeout, this, [this] { _saveNotes(); });
    connect(&m_figuresTimer, &QTimer::timeout, this, [this] { _saveFigures(); });
    _build();
}

PerioScreen::~PerioScreen() {
    // Nothing is shown any more: a refusal (the chart deleted meanwhile) is dropped.
    m_closing = true;
    // The child widgets are deleted later, by the QWidget base destructor, so the notes field can
    // still be read here. The clinic must outlive the screen for the same reason: this may write
    // to it.
    flush();
}

void PerioScreen::flush() {
    // A running timer is the only mark of unsaved work. With both idle, flush() writes nothing, so
    // it can be called at any time and more than once.
    if (m_figuresTimer.isActive()) _saveFigures();
    if (m_notesTimer.isActive()) _saveNotes();
}

void PerioScreen::_build() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(QMargins());
    const auto record = PerioWork::loadPerio(m_clinic, m_id);
    // For an unknown id m_found stays false and the field, page and view pointers stay null;
    // print(), printHead() and _saveNotes() check for that.
    if (!record) {
        root->addWidget(new DeskPage(QStringLiteral("مخطط اللثة"),
                                     new kit::EmptyState(QStringLiteral("search_off"),
                                                         QStringLiteral("فحص اللثة غير موجود")),
                                     DeskPageOptions{{}, {}, true}));
        return;
    }
    m_found = true;
    m_chart = record->chart;
    m_patient = record->patient;
    m_previous = record->previous;
    m_summary = PerioWork::json(m_chart.value(QStringLiteral("summary")));
    m_teeth = PerioWork::json(m_chart.value(QStringLiteral("teeth")));

    // ---- header ----
    QList<QPair<QString, QString>> kinds;
    for (const QString& k : PerioWork::kinds())
        kinds << qMakePair(k, PerioWork::kindLabel(k));
    QString kind = text(m_chart, "kind");
    // A stored kind that is not in the list shows as the first one. This only picks the selection:
    // m_chart and the database keep their value until the user chooses.
    if (!PerioWork::kinds().contains(kind)) kind = PerioWork::kinds().first();
    m_kind = new kit::Dropdown(QString(), kind, kinds, [this](const QString& chosen) {
        try {
            // The kind is written at once, with no quiet period. m_chart follows only after the
            // write has succeeded, so a refused change leaves it at the stored kind.
            PerioWork::setKind(m_clinic, m_id, chosen);
            m_chart.insert(QStringLiteral("kind"), chosen);
        } catch (const ClinicError& e) {
            kit::toast(this, e.message(), true);
        }
    });
    m_kind->setObjectName(QStringLiteral("perioKind"));
    kit::DateFieldOptions dateOptions;
    dateOptions.last = QDate::currentDate();
    dateOptions.onChanged = [this](const QString& typed) {
        try {
            // m_chart takes the typed text only when setDate answers true. On false the row stays
            // as it was and no message appears.
            if (PerioWork::setDate(m_clinic, m_id, typed))
                m_chart.insert(QStringLiteral("examined_on"), typed);
        } catch (const ClinicError& e) {
            kit::toast(this, e.message(), true);
        }
    };
    m_date = new kit::DateField(QString(), dateOptions);
    m_date->setObjectName(QStringLiteral("perioDate"));
    m_date->setFixedWidth(kDateWidth);
    m_date->setText(text(m_chart, "examined_on"));
    auto* print =
        kit::button(QStringLiteral("طباعة"), kit::ButtonKind::Outlined, QStringLiteral("print"));
    print->setObjectName(QStringLiteral("perioPrint"));
    connect(print, &QPushButton::clicked, this, [this] { this->print(); });
    auto* remove = kit::iconButton(QStringLiteral("delete"), QStringLiteral("حذف الفحص"));
    remove->setIcon(kit::icon(QStringLiteral("delete"), theme::danger, 20));
    remove->setObjectName(QStringLiteral("perioDelete"));
    connect(remove, &QPushButton::clicked, this, [this] { _delete(); });

    // ---- body ----
    auto* body = new QWidget;
    auto* col = kit::vbox(body, theme::Space::M);
    auto* cardRow = new QHBoxLayout;
    cardRow->setSpacing(theme::px(theme::Space::M));
    for (const PerioWork::Card& c : PerioWork::cards(m_summary, m_previous)) {
        auto* card = new kit::Card;
        card->setObjectName(QStringLiteral("perioCard_") + c.key);
        auto* inside = kit::vbox(card, theme::Space::XXS,
                                 kit::Insets::sides(theme::Space::Cozy, theme::Space::M));
        inside->addWidget(
            kit::label(c.label, theme::font(theme::Type::Caption), theme::muted, false));
        auto* value = kit::label(c.value, theme::font(theme::Type::Figure), theme::ink, false);
        value->setObjectName(QStringLiteral("value"));
        auto* before = kit::label(c.before, theme::font(theme::Type::Caption), theme::faint, false);
        before->setObjectName(QStringLiteral("before"));
        inside->addWidget(value);
        inside->addWidget(before);
        // The pairs are kept in the order PerioWork::cards returns them, because _drawCards finds
        // a card's labels by index alone.
        m_cards << CardLabels{value, before};
        cardRow->addWidget(card, 1);
    }
    col->addLayout(cardRow);

    // Left empty here; _startPage fills it with the spinner and the web view. Its stretch of 1
    // gives the chart the height that the cards and notes leave over.
    auto* box = new kit::Card(nullptr, theme::Radius::Card);
    box->setObjectName(QStringLiteral("perioBox"));
    box->setBorder(theme::line);
    col->addWidget(box, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(theme::px(theme::Space::L));
    kit::FieldOptions notesOptions;
    notesOptions.hint = QStringLiteral("التشخيص، المرحلة والدرجة، الخطة…");
    notesOptions.multiline = true;
    notesOptions.lines = 2;
    // The new text is not kept: _saveNotes reads the whole field when the timer fires.
    notesOptions.onChanged = [this](const QString&) {
        if (!m_filling) m_notesTimer.start();
    };
    m_notes = new kit::Field(QStringLiteral("ملاحظات"), notesOptions);
    m_notes->setObjectName(QStringLiteral("perioNotes"));
    // Holds the timer back while the stored notes are put into the field. Otherwise merely opening
    // a chart could write its unchanged notes back 500 ms later.
    m_filling = true;
    m_notes->setText(text(m_chart, "notes"));
    m_filling = false;
    bottom->addWidget(m_notes, 1);
    auto* hint = kit::label(
        QStringLiteral("اكتب العمق وينتقل المؤشر وحده إلى الموقع التالي. في خانة العمق: b أو . "
                       "تسجّل نزفاً، وp تسجّل بلاكاً. حافة اللثة بالسالب للانحسار (مثلاً -2). كل "
                       "شيء يُحفظ على هذا الجهاز أثناء الكتابة ويُرسل مع المزامنة."),
        theme::font(theme::Type::Caption), theme::muted, true);
    hint->setObjectName(QStringLiteral("perioHint"));
    hint->setFixedWidth(kHintWidth);
    bottom->addWidget(hint, 0, Qt::AlignTop);
    col->addLayout(bottom);

    const QString subtitle = text(m_patient, "name") + QStringLiteral(" — ملف ") +
                             QString::number(util::i(m_patient.value(QStringLiteral("file_no"))));
    m_page = new DeskPage(QStringLiteral("مخطط اللثة"), body,
                          DeskPageOptions{subtitle, {m_kind, m_date, print, remove}, true});
    root->addWidget(m_page);
    _startPage(box);
}

// Builds a stack in the box: index 0 is the spinner, index 1 either the web view or an error text.
// The call returns at once, and the spinner stays in front until the page answers perioStart.
void PerioScreen::_startPage(QWidget* box) {
    auto* stack = new QStackedLayout(box);
    auto* waiting = new QWidget;
    auto* center = new QVBoxLayout(waiting);
    center->addStretch(1);
    center->addWidget(new kit::Spinner(28, theme::brand), 0, Qt::AlignCenter);
    center->addStretch(1);
    stack->addWidget(waiting);
    try {
        registerPage();
        m_view = webEngine().createView(box, {});
    } catch (const std::exception& e) {
        // When the web view cannot be made, its error text takes the place of the chart. m_view
        // stays null and m_pageReady false, so print() does nothing, while the kind, date and
        // notes remain usable.
        stack->addWidget(kit::label(QString::fromUtf8(e.what()), theme::font(theme::Type::Hint),
                                    theme::danger, true));
        stack->setCurrentIndex(1);
        return;
    }
    QWidget* page = m_view->widget();
    page->setObjectName(QStringLiteral("perioPage"));
    stack->addWidget(page);
    // Registered before the page is opened, so that the page cannot report a change with no
    // handler there to receive it.
    m_view->addHandler(QStringLiteral("change"),
                       [this](const QJsonArray& args) { _changed(args); });
    m_view->openLocal(kPage);
    // The page gets the stored teeth as its single argument. Its reply tells that the grid has
    // started; only then is it brought to the front, given the keyboard and opened to printing.
    m_view->callPage(QStringLiteral("perioStart"), QJsonArray{m_teeth},
                     [this, stack, page](const PageReply& reply) {
                         if (reply.status != PageReply::Status::ok) {
                             kit::toast(this, QStringLiteral("تعذّر فتح مخطط اللثة."), true);
                             return;
                         }
                         m_pageReady = true;
                         stack->setCurrentWidget(page);
                         page->setFocus(Qt::OtherFocusReason);
                     });
}

void PerioScreen::_changed(const QJsonArray& args) {
    // The page sends two arguments, the teeth and then the summary. A shorter message is dropped
    // whole, so teeth and summary are replaced together or not at all. A summary that is not an
    // object, such as null, becomes an empty one.
    if (args.size() < 2) return;
    m_summary = args.at(1).isObject() ? args.at(1).toObject() : QJsonObject{};
    m_teeth = args.at(0).toObject();
    // The cards follow each report immediately; only the write waits for the quiet period.
    _drawCards();
    m_figuresTimer.start();
}

void PerioScreen::_drawCards() {
    const QList<PerioWork::Card> cards = PerioWork::cards(m_summary, m_previous);
    // Writes new text into the existing labels instead of rebuilding the cards. The loop ends at
    // the shorter of the two lists, so a differing count cannot index past either.
    for (qsizetype k = 0; k < cards.size() && k < m_cards.size(); ++k) {
        m_cards[k].value->setText(cards.at(k).value);
        m_cards[k].before->setText(cards.at(k).before);
    }
}

void PerioScreen::_saveFigures() {
    // Also called by flush() before the time is up; stopping the timer keeps the same figures from
    // being written again when it would have fired.
    m_figuresTimer.stop();
    try {
        PerioWork::setFigures(m_clinic, m_id, m_teeth, m_summary);
    } catch (const ClinicError& e) {
        if (!m_closing) kit::toast(this, e.message(), true);
    }
}

void PerioScreen::_saveNotes() {
    m_notesTimer.stop();
    // There is no notes field when the chart was not found.
    if (!m_notes) return;
    try {
        PerioWork::setNotes(m_clinic, m_id, m_notes->text());
    } catch (const ClinicError& e) {
        if (!m_closing) kit::toast(this, e.message(), true);
    }
}

// Takes kind, date and notes from the widgets, so the printed header matches the screen even while
// notes still wait to be written. Without the widgets, kind and date come from the stored row and
// the notes are empty.
QString PerioScreen::printHead() const {
    PerioWork::PrintHead h;
    h.clinic = m_clinic.session().clinicName();
    h.patient = text(m_patient, "name");
    h.fileNo = util::i(m_patient.value(QStringLiteral("file_no")));
    h.kind =
        PerioWork::kindLabel(m_kind && m_kind->value() ? *m_kind->value() : text(m_chart, "kind"));
    h.date = m_date ? m_date->text() : text(m_chart, "examined_on");
    h.doctor = m_clinic.session().memberName();
    h.summary = m_summary;
    h.notes = m_notes ? m_notes->text() : QString();
    return PerioWork::printHead(h);
}

void PerioScreen::print() {
    if (!m_found || !m_pageReady || !m_view) return;
    // Printing starts from the reply to setHead, so the page has dealt with the new header before
    // it goes to paper. printer() is looked up at that moment, so the function set by then is the
    // one used.
    m_view->callPage(QStringLiteral("setHead"), QJsonArray{printHead()}, [this](const PageReply&) {
        if (m_view) printer()(*m_view);
    });
}

QCoro::Task<void> PerioScreen::_delete() {
    // The screen can be destroyed while the question is open. After the wait no member may be
    // touched until this pointer has been checked.
    QPointer<PerioScreen> self(this);
    const QString title = QStringLiteral("حذف فحص اللثة هذا؟");
    const QString body = QStringLiteral("يُحذف الفحص بكل أرقامه من ملف المريض.");
    const QString ok = QStringLiteral("حذف");
    QWidget* context = this;
    const bool yes = co_await kit::confirm(context, title, body, ok, true);
    if (!self || !yes) co_return;
    // Nothing waiting is written to a chart that is gone.
    m_figuresTimer.stop();
    m_notesTimer.stop();
    try {
        PerioWork::removePerio(m_clinic, m_id);
    } catch (const ClinicError& e) {
        kit::toast(this, e.message(), true);
        co_return;
    }
    // Reached only after the chart was removed; an error leaves the screen open. With both timers
    // stopped above, the flush in the destructor finds nothing to write for the deleted chart.
    if (m_page) m_page->goBack();
}
