// ProfilePanel, PrintPanel and SyncLogPanel.
#include "desk/ui/settings/settings_panels.h"

#include "desk/core/desk/desk.h"
#include "desk/core/util/values.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/icon.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/print/desk_print.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {
QString text(const QJsonObject& o, const char* key) {
    return util::s(o.value(QLatin1String(key)).toVariant());
}

QString numberText(const QJsonValue& v) {
    // A missing coordinate gives an empty field, which hides the map button and is skipped by
    // save(). A stored 0 is a value and is shown.
    if (v.isNull() || v.isUndefined()) return {};
    return util::s(v.toVariant());
}
} // namespace

// ---- ProfilePanel ------------------------------------------------------------------------

ProfilePanel::ProfilePanel(Desk& desk, QWidget* parent) : QWidget(parent), m_desk(desk) {
    setObjectName(QStringLiteral("profilePanel"));
    // Asked once, when the panel is built. It decides the hint, whether the fields can be edited
    // and whether there is a save button at all.
    const bool editable = desk.isOwner();
    const QJsonObject& ws = desk.workspace();
    auto* col = kit::vbox(this, theme::Space::M);
    col->addWidget(kit::label(
        editable ? QStringLiteral("هذه المعلومات تظهر في الإيصالات وعلى الخريطة الطبية في كورفيل.")
                 : QStringLiteral("يعدّلها مالك الحساب فقط."),
        theme::font(theme::Type::Label), theme::muted, true));
    m_phone = new kit::Field(QStringLiteral("الهاتف وواتساب"));
    m_phone->setText(text(ws, "phone"));
    col->addWidget(m_phone);
    auto* place = new QHBoxLayout;
    place->setSpacing(theme::px(theme::Space::Snug));
    m_city = new kit::Field(QStringLiteral("المدينة"));
    m_city->setText(text(ws, "city"));
    m_address = new kit::Field(QStringLiteral("العنوان"));
    m_address->setText(text(ws, "address"));
    place->addWidget(m_city, 1);
    place->addWidget(m_address, 2);
    col->addLayout(place);
    kit::FieldOptions hoursOptions;
    hoursOptions.hint = QStringLiteral("يومياً 9 صباحاً – 11 ليلاً");
    m_hours = new kit::Field(QStringLiteral("ساعات العمل"), hoursOptions);
    // The hours don't lie beside phone and city but inside the workspace's nested settings object;
    // save() puts them back there.
    m_hours->setText(text(ws.value(QStringLiteral("settings")).toObject(), "hours"));
    col->addWidget(m_hours);
    auto* coords = new QHBoxLayout;
    coords->setSpacing(theme::px(theme::Space::Snug));
    kit::FieldOptions numberOptions;
    numberOptions.number = true;
    // Each edit of a coordinate checks again whether the map button may show, so both fields share
    // these options.
    numberOptions.onChanged = [this](const QString&) { _refreshMap(); };
    m_latitude = new kit::Field(QStringLiteral("خط العرض"), numberOptions);
    m_latitude->setText(numberText(ws.value(QStringLiteral("latitude"))));
    m_longitude = new kit::Field(QStringLiteral("خط الطول"), numberOptions);
    m_longitude->setText(numberText(ws.value(QStringLiteral("longitude"))));
    coords->addWidget(m_latitude, 1);
    coords->addWidget(m_longitude, 1);
    col->addLayout(coords);
    // The fields stay visible to everyone. Without ownership they can only be read, and the map
    // button goes on working.
    for (kit::Field* f : {m_phone, m_city, m_address, m_hours, m_latitude, m_longitude})
        f->setReadOnly(!editable);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(theme::px(theme::Space::S));
    if (editable) {
        auto* save = kit::button(QStringLiteral("حفظ"), kit::ButtonKind::Filled);
        save->setObjectName(QStringLiteral("profileSave"));
        connect(save, &QPushButton::clicked, this, [this] { this->save(); });
        buttons->addWidget(save);
    }
    m_map =
        kit::button(QStringLiteral("على الخريطة"), kit::ButtonKind::Text, QStringLiteral("map"));
    m_map->setObjectName(QStringLiteral("mapButton"));
    connect(m_map, &QPushButton::clicked, this, [this] {
        QUrl url(QStringLiteral("https://www.google.com/maps"));
        QUrlQuery query;
        // Takes what the fields hold now, saved or not: 33.3 and 44.4 give the query value
        // 33.3,44.4. Both are filled here, because the button is hidden otherwise.
        query.addQueryItem(QStringLiteral("q"), m_latitude->text() + u',' + m_longitude->text());
        url.setQuery(query);
        QDesktopServices::openUrl(url);
    });
    buttons->addWidget(m_map);
    buttons->addStretch(1);
    col->addLayout(buttons);
    // Sets the button's first state; it needs both coordinate fields and the button to exist.
    _refreshMap();
}

void ProfilePanel::_refreshMap() {
    m_map->setVisible(!m_latitude->text().isEmpty() && !m_longitude->text().isEmpty());
}

void ProfilePanel::save() {
    // Starts from the stored settings object and replaces only the hours. The object is handed
    // over as a whole, so its other keys have to be in it.
    QJsonObject settings = m_desk.workspace().value(QStringLiteral("settings")).toObject();
    settings.insert(QStringLiteral("hours"), m_hours->text().trimmed());
    QJsonObject changes{{"phone", m_phone->text().trimmed()},
                        {"city", m_city->text().trimmed()},
                        {"address", m_address->text().trimmed()},
                        {"settings", settings}};
    // An empty coordinate is left out of the changes rather than turned into a number, which could
    // pass for a real place.
    if (!m_latitude->text().isEmpty())
        changes.insert(QStringLiteral("latitude"), util::n(m_latitude->text()));
    if (!m_longitude->text().isEmpty())
        changes.insert(QStringLiteral("longitude"), util::n(m_longitude->text()));
    // All changes go to the Desk in one call, from the text as trimmed above.
    m_desk.changeWorkspace(changes);
    kit::toast(this, QStringLiteral("حُفظ، ويصل إلى الموقع مع المزامنة."));
}

// ---- PrintPanel --------------------------------------------------------------------------

PrintPanel::PrintPanel(Desk& desk, QWidget* parent)
    : QWidget(parent), m_desk(desk), m_settings(DeskPrint(desk).settings()) {
    setObjectName(QStringLiteral("printPanel"));
    auto* col = kit::vbox(this, theme::Space::M);
    col->addWidget(kit::inputLabel(QStringLiteral("حجم الورق")));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(theme::px(theme::Space::S));
    for (const auto& [key, label] : {std::pair{"roll80", "إيصال حراري 80 ملم"},
                                     std::pair{"a5", "A5"}, std::pair{"a4", "A4"}}) {
        auto* chip = kit::button(QString::fromUtf8(label), kit::ButtonKind::Chip);
        // The object name carries the paper's key, as in paper_a5. _redraw() finds the chip to
        // check by this name, so the prefix must be the same in both places.
        chip->setObjectName(QStringLiteral("paper_") + QLatin1String(key));
        // A click toggles a checkable button by itself, even the one already chosen. The redraw
        // after _store() puts this right: the chip of the stored paper is checked and the others
        // are not.
        chip->setCheckable(true);
        chip->setFont(theme::font(theme::Type::Label, theme::Weight::Medium));
        // The key is captured as a QString of its own, because the loop variable is gone by the
        // time the chip is clicked.
        connect(chip, &QPushButton::clicked, this,
                [this, key = QString::fromLatin1(key)] { _store(QStringLiteral("paper"), key); });
        chips->addWidget(chip);
        m_papers << chip;
    }
    chips->addStretch(1);
    col->addLayout(chips);

    auto* printerRow = new QHBoxLayout;
    m_printer = kit::label(QString(), theme::font(theme::Type::Body), theme::ink, true);
    m_printer->setObjectName(QStringLiteral("printerLine"));
    printerRow->addWidget(m_printer, 1);
    auto* pick = kit::button(QStringLiteral("اختيار الطابعة"), kit::ButtonKind::Outlined,
                             QStringLiteral("print"));
    // The task is dropped on purpose: a QCoro task starts at once and runs on without its handle.
    connect(pick, &QPushButton::clicked, this, [this] { _pick(); });
    printerRow->addWidget(pick);
    col->addLayout(printerRow);

    m_auto = new QCheckBox(QStringLiteral("طباعة الفاتورة تلقائياً بعد حفظها"));
    m_auto->setFont(theme::font(theme::Type::Body));
    // toggled also fires when the box is set from code. Comparing with the settings held here
    // means that only a real change is stored.
    connect(m_auto, &QCheckBox::toggled, this, [this](bool on) {
        if (on != m_settings.value(QStringLiteral("auto")).toBool())
            _store(QStringLiteral("auto"), on);
    });
    col->addWidget(m_auto);

    kit::FieldOptions footerOptions;
    footerOptions.hint = QStringLiteral("شكراً لزيارتكم — نتمنى لكم الشفاء");
    m_footer = new kit::Field(QStringLiteral("سطر أسفل الإيصال"), footerOptions);
    m_footer->setText(text(m_settings, "footer"));
    m_footer->lineEdit()->setObjectName(QStringLiteral("footer"));
    // textEdited fires for typing but not for setText(), so filling the field above stores
    // nothing. Each keystroke is stored trimmed, while the field keeps the text as typed;
    // _redraw() leaves the field alone, so the cursor doesn't jump.
    connect(m_footer->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& t) { _store(QStringLiteral("footer"), t.trimmed()); });
    col->addWidget(m_footer);

    auto* test = kit::button(QStringLiteral("طباعة تجربة"), kit::ButtonKind::Text,
                             QStringLiteral("receipt"));
    // Prints a made-up receipt with one line and a total, by the same path as a real document: the
    // stored printer first, else the dialog.
    connect(test, &QPushButton::clicked, this, [this] {
        PrintDoc doc;
        doc.title = QStringLiteral("تجربة طباعة");
        doc.number = QStringLiteral("1");
        doc.lines = {
            {QStringLiteral("صنف للتجربة"), QStringLiteral("1 × 1,000"), QStringLiteral("1,000")}};
        doc.totals = {{QStringLiteral("الإجمالي"), QStringLiteral("1,000")}};
        // The DeskPrint is a temporary that ends with this statement, while the print may still be
        // waiting for its dialog. That works because print() touches no member after its wait. No
        // paper is passed, and the panel serves as the dialog's context.
        QCoro::connect(DeskPrint(m_desk).print(doc, std::nullopt, this), this, [] {});
    });
    col->addWidget(test, 0, Qt::AlignLeading);
    _redraw();
}

QString PrintPanel::printerLine() const {
    return m_printer->text();
}

void PrintPanel::_store(const QString& key, const QJsonValue& value) {
    // Starts from the settings as stored now, not from m_settings, so a key changed elsewhere
    // since the panel was built isn't overwritten with an old value.
    QJsonObject next = DeskPrint(m_desk).settings();
    next.insert(key, value);
    DeskPrint(m_desk).save(next);
    // The copy must be renewed before the redraw, which reads nothing else.
    m_settings = next;
    _redraw();
}

void PrintPanel::_redraw() {
    const QString paper = text(m_settings, "paper");
    // Exactly the chip named after the stored paper is checked; with an empty or unknown paper,
    // none is.
    for (QPushButton* chip : m_papers)
        chip->setChecked(chip->objectName() == QStringLiteral("paper_") + paper);
    // Without a stored printer name the line says that the printer is chosen at each print.
    const QString name = text(m_settings.value(QStringLiteral("printer")).toObject(), "name");
    m_printer->setText(name.isEmpty() ? QStringLiteral("الطابعة: تُختار عند كل طباعة")
                                      : QStringLiteral("الطابعة: ") + name);
    // Blocks the box's signals until the method returns, so showing the stored state doesn't run
    // the toggled handler and store it again.
    const QSignalBlocker quiet(m_auto);
    m_auto->setChecked(m_settings.value(QStringLiteral("auto")).toBool());
}

QCoro::Task<void> PrintPanel::_pick() {
    // The panel may be closed while the picker is open. The guard tells so afterwards, and the
    // Desk is held by its own reference so that no member is needed for it.
    QPointer<PrintPanel> self(this);
    Desk& desk = m_desk;
    // Lives in the coroutine, so it lasts as long as the wait for the picker.
    DeskPrint printer(desk);
    const std::optional<QString> name = co_await printer.pickPrinter(this);
    if (!self) co_return;
    if (name) m_printer->setText(QStringLiteral("الطابعة: ") + *name);
    // pickPrinter() saves the choice itself, so the copy held here is old by now and is read again
    // before the redraw. After a cancelled picker this shows the stored printer unchanged.
    m_settings = DeskPrint(desk).settings();
    _redraw();
}

// ---- SyncLogPanel ------------------------------------------------------------------------

SyncLogPanel::SyncLogPanel(Desk& desk, QPushButton* clear, QWidget* parent)
    : QWidget(parent), m_desk(desk), m_clear(clear), m_list(new QVBoxLayout(this)) {
    // The clear button is handed in from outside; the panel connects it and shows it only while
    // the log has entries.
    setObjectName(QStringLiteral("syncLogPanel"));
    m_list->setContentsMargins(QMargins());
    m_list->setSpacing(theme::px(theme::Space::Snug));
    connect(clear, &QPushButton::clicked, this, [this] { m_desk.clearLog(); });
    // The list is rebuilt on every change of the Desk, whatever changed. Clearing the log relies
    // on this too, as the button's handler doesn't redraw.
    connect(&desk, &Desk::changed, this, [this] { _redraw(); });
    _redraw();
}

void SyncLogPanel::_redraw() {
    // takeAt() hands the item over and moves the rest up, so taking index 0 until nothing is left
    // empties the layout.
    while (QLayoutItem* item = m_list->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        else if (QLayout* l = item->layout()) {
            // A nested layout doesn't own the widgets placed in it, so they are deleted one by one
            // before the layout itself goes with its item.
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (inner->widget()) inner->widget()->deleteLater();
                delete inner;
            }
        }
        // Frees only the layout item; a widget it held has been scheduled for deletion above.
        delete item;
    }
    const auto& log = m_desk.syncLog();
    m_clear->setVisible(!log.isEmpty());
    // At most 12 entries are shown, from the front of the log: a log of 30 gives 12 rows, a log of
    // 5 gives 5. The cap keeps the rebuild on each change small.
    m_shown = int(qMin<qsizetype>(log.size(), 12));
    if (log.isEmpty()) {
        m_list->addWidget(
            kit::label(QStringLiteral("لا مشاكل. كل ما سُجّل على هذا الجهاز وصل إلى حسابك."),
                       theme::font(theme::Type::Hint), theme::muted, true));
        // An empty log shows the one reassuring line and no rows.
        return;
    }
    for (int i = 0; i < m_shown; ++i) {
        const QJsonObject& e = log.at(i);
        const QString type = text(e, "type");
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("logEntry"));
        auto* line = kit::hbox(row, theme::Space::Snug);
        const bool renumbered = type == QLatin1String("renumbered");
        // A conflict was settled by the server: worth a look, not a failure.
        const bool conflict = type == QLatin1String("conflict");
        // Icon and colour are chosen by type. A rejected entry gets the block icon in the danger
        // colour, a renumbered one the sell icon in the warning colour; a type not named here
        // falls to the general error icon in the danger colour.
        line->addWidget(new kit::IconLabel(
                            renumbered                          ? QStringLiteral("sell")
                            : conflict                          ? QStringLiteral("call_split")
                            : type == QLatin1String("rejected") ? QStringLiteral("block")
                                                                : QStringLiteral("error_outline"),
                            renumbered || conflict ? theme::warning : theme::danger, 18, row),
                        0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(theme::px(theme::Space::XXS));
        texts->addWidget(
            kit::label(text(e, "text"), theme::font(theme::Type::Hint), theme::ink, true, row));
        QDateTime at = QDateTime::fromString(text(e, "at"), Qt::ISODateWithMs);
        // A time that can't be read with milliseconds is tried once more in the plain ISO form. If
        // that fails too, the entry still appears, with a dash for its time.
        if (!at.isValid()) at = QDateTime::fromString(text(e, "at"), Qt::ISODate);
        texts->addWidget(kit::label(at.isValid() ? util::dateFmt(at, true) : QStringLiteral("—"),
                                    theme::font(theme::Type::Caption), theme::faint, false, row));
        line->addLayout(texts, 1);
        // The row has no parent until now; adding it to the panel's layout makes the panel its
        // owner.
        m_list->addWidget(row);
    }
}
