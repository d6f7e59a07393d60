// The patient's screen: the header with its actions by role, the side column (allergy
// banner, balance, medical information, upcoming appointments) and the main column (the
// module panels for doctors, the visits for doctors, the account for everyone). The whole
// page is drawn again from the file after every database change, so an edit, invoice or
// payment saved from here shows at once.
#include "clinic/ui/patients/patient_screen.h"

#include "clinic/core/read/patient_file.h"
#include "clinic/core/repo/appointment_status.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/core/repo/money_rule.h"
#include "clinic/ui/common/routes.h"
#include "clinic/ui/flows/billing_flows.h"
#include "clinic/ui/flows/book_dialog.h"
#include "clinic/ui/flows/patient_flows.h"
#include "clinic/ui/flows/visit_flows.h"
#include "clinic/ui/patients/patient_panels.h"
#include "clinic/ui/report/report_dialog.h"
#include "desk/core/desk/desk.h"
#include "desk/core/util/money.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/cell_text.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/kit/entry_list.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/icon.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/kit/live.h"
#include "desk/ui/shell/desk_page.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace {

constexpr int kSideWidth = 340;

// The key is read as Latin-1, which suits plain ASCII column names; Arabic text must not be passed
// here.
QString v(const Row& r, const char* key) {
    return util::s(r.value(QLatin1String(key)));
}

// The layout is made without a parent and handed to the box, which then owns it. It has to stay a
// vertical box layout, because scrolling() casts it to one.
QWidget* column(QWidget* parent = nullptr) {
    auto* box = new QWidget(parent);
    box->setLayout(kit::vbox(nullptr, theme::Space::L));
    return box;
}

// Call it once the column is filled: the stretch must come last to hold the panels at the top
// instead of spreading them over the height. `inner` must have a QVBoxLayout, as the cast is
// unchecked, and the scroll area becomes its owner.
QScrollArea* scrolling(QWidget* inner) {
    static_cast<QVBoxLayout*>(inner->layout())->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The column follows the width of the viewport. With the horizontal bar off, content that
    // cannot shrink to that width is cut at the edge, so panels have to wrap or elide.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(inner);
    return scroll;
}

// A line of muted text inside a panel, for a panel with nothing to list.
QWidget* note(const QString& text) {
    auto* l = kit::label(text, theme::font(theme::Type::Hint), theme::muted, true);
    l->setObjectName(QStringLiteral("panelNote"));
    return l;
}

// A panel whose body is a list of entries, or `none` when there are no entries.
kit::Panel* listPanel(const QString& name, const QString& title, QList<kit::Entry> entries,
                      const QString& none, kit::EntryList** out = nullptr) {
    QWidget* body = nullptr;
    theme::Space inset = theme::Space::None;
    if (entries.isEmpty()) {
        body = note(none);
        inset = theme::Space::L;
    } else {
        auto* list = new kit::EntryList(std::move(entries));
        if (out) *out = list;
        body = list;
    }
    auto* panel = new kit::Panel(title, body, nullptr, inset);
    panel->setObjectName(name);
    return panel;
}

// Expects text that is already trimmed and not empty; the caller leaves the banner out otherwise.
QWidget* allergyBanner(const QString& allergies) {
    auto* box = new kit::Card(nullptr, theme::Radius::Button);
    box->setObjectName(QStringLiteral("allergyBanner"));
    box->setGround(theme::dangerGround);
    box->setBorder(Qt::transparent, 0);
    auto* row =
        kit::hbox(box, theme::Space::Snug, kit::Insets::sides(theme::Space::Cozy, theme::Space::M));
    // Aligned to the top so the icon stays beside the first line when a long allergy text takes
    // several.
    row->addWidget(new kit::IconLabel(QStringLiteral("warning"), theme::danger, 20, box), 0,
                   Qt::AlignTop);
    auto* text =
        kit::label(QStringLiteral("تحسس: ") + allergies,
                   theme::font(theme::Type::Body, theme::Weight::Bold), theme::danger, true);
    text->setObjectName(QStringLiteral("allergyText"));
    row->addWidget(text, 1);
    return box;
}

kit::StatCard* balanceCard(const Row& p) {
    // The sign tells who owes. A balance of 250 is the patient's debt and shows 250 in the warning
    // colour; -40 is credit in his favour and shows 40 after "له", negated so no minus sign
    // appears; exactly 0 shows as settled.
    const double balance = util::n(p.value(QStringLiteral("balance")));
    kit::StatCard* card = nullptr;
    const QString wallet = QStringLiteral("account_balance_wallet");
    if (balance > 0)
        card =
            new kit::StatCard(QStringLiteral("عليه"), Money::fmt(balance), wallet, theme::warning);
    else if (balance < 0)
        card =
            new kit::StatCard(QStringLiteral("الحساب"),
                              QStringLiteral("له ") + Money::fmt(-balance), wallet, theme::success);
    else
        card = new kit::StatCard(QStringLiteral("الحساب"), QStringLiteral("مسدد"), wallet,
                                 theme::success);
    card->setObjectName(QStringLiteral("balanceCard"));
    return card;
}

kit::Panel* medicalPanel(const Row& p) {
    auto* body = new QWidget;
    auto* col = kit::vbox(body, theme::Space::M);
    // Captions and column keys are both char literals but are read differently: the Arabic
    // captions as UTF-8 below, the keys through v(). The order here is the order on the panel.
    const std::pair<const char*, const char*> items[] = {{"أمراض مزمنة", "conditions"},
                                                         {"أدوية دائمة", "medications"},
                                                         {"زمرة الدم", "blood_type"},
                                                         {"العنوان", "address"},
                                                         {"ملاحظات", "notes"}};
    bool any = false;
    for (const auto& [caption, key] : items) {
        const QString value = v(p, key).trimmed();
        // A blank value drops its caption too, so the panel lists just what was recorded. `any`
        // notes whether at least one pair was added, since an empty panel needs the note instead.
        if (value.isEmpty()) continue;
        any = true;
        auto* pairBox = new QWidget(body);
        auto* pairCol = kit::vbox(pairBox, theme::Space::XXS);
        pairCol->addWidget(kit::label(QString::fromUtf8(caption), theme::font(theme::Type::Caption),
                                      theme::faint));
        auto* text = kit::label(value, theme::font(theme::Type::Body), theme::ink, true);
        // Lets the user select and copy a value, for example an address or the name of a medicine.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        pairCol->addWidget(text);
        col->addWidget(pairBox);
    }
    // The note sends the user to the header's edit button, so its wording has to match that
    // button's text.
    if (!any) col->addWidget(note(QStringLiteral("لا معلومات مسجلة. أضفها من «تعديل».")));
    auto* panel = new kit::Panel(QStringLiteral("المعلومات الطبية"), body);
    panel->setObjectName(QStringLiteral("medicalPanel"));
    return panel;
}

kit::Panel* upcomingPanel(const Rows& upcoming) {
    QList<kit::Entry> entries;
    for (const Row& a : upcoming) {
        kit::Entry e;
        e.icon = QStringLiteral("event");
        e.iconColor = theme::brand;
        const auto at = util::parseUtc(a.value(QStringLiteral("starts_at")));
        e.title = at ? at->toString(QStringLiteral("yyyy/MM/dd  HH:mm")) : QStringLiteral("—");
        e.sub = Appt::labelOf(v(a, "status"));
        entries << e;
    }
    return listPanel(QStringLiteral("upcomingPanel"), QStringLiteral("المواعيد القادمة"), entries,
                     QStringLiteral("لا مواعيد قادمة."));
}

// ---- actions ---------------------------------------------------------------------------

QCoro::Task<void> editFlow(QPointer<QWidget> context, Clinic& clinic, Row patient) {
    // The flows below take the pointer, the row and the id by value, so the coroutine holds its
    // own copies while a dialog is open, even if a redraw destroys the button that started it.
    // `clinic` is a reference and must outlive the flow. The pointer is read once, before the
    // first suspension; code added after a co_await must read `context` again, not `at`.
    QWidget* at = context.data();
    // Named variables live in the coroutine's frame, so they last for the whole of the awaited
    // call.
    const std::optional<Row> row = patient;
    const QString none;
    co_await editPatient(at, clinic, row, none);
}

QCoro::Task<void> chargeFlow(QPointer<QWidget> context, Clinic& clinic, Row patient) {
    // The row is the one the page was drawn with when the button was made, not a fresh read from
    // the database.
    QWidget* at = context.data();
    const QString none;
    co_await chargeDialog(at, clinic, patient, none, none);
}

QCoro::Task<void> paymentFlow(QPointer<QWidget> context, Clinic& clinic, Row patient) {
    QWidget* at = context.data();
    co_await patientPayment(at, clinic, patient);
}

QCoro::Task<void> bookFlow(QPointer<QWidget> context, Clinic& clinic, Row patient) {
    QWidget* at = context.data();
    const std::optional<QTime> anyTime;
    const std::optional<QDate> today;
    const std::optional<Row> chosen = patient;
    co_await bookDialog(at, clinic, anyTime, today, chosen);
}

QCoro::Task<void> reportFlow(QPointer<QWidget> context, Clinic& clinic, Row patient) {
    QWidget* at = context.data();
    const QString noVisit;
    co_await writeMedicalReport(at, clinic, patient, noVisit);
}

QCoro::Task<void> invoiceFlow(QPointer<QWidget> context, Clinic& clinic, QString invoiceId) {
    // Takes the invoice's id instead of a patient row, because it starts from a row of the account
    // list.
    QWidget* at = context.data();
    co_await showInvoice(at, clinic, invoiceId);
}

} // namespace

PatientScreen::PatientScreen(Clinic& clinic, const QString& patientId, QWidget* parent)
    : QWidget(parent), m_clinic(clinic), m_id(patientId), m_doctor(clinic.session().isDoctor()) {
    setObjectName(QStringLiteral("patientScreen"));
    auto* live = new kit::Live<PatientFile>(
        clinic.changes(),
        [&clinic, patientId](const QVariantList&) -> QCoro::Task<PatientFile> {
            co_return loadPatientFile(clinic, patientId);
        },
        [this](const PatientFile& file) -> QWidget* {
            if (!file.patient)
                return new DeskPage(QStringLiteral("المريض"),
                                    new kit::EmptyState(QStringLiteral("person_off"),
                                                        QStringLiteral("هذا الملف غير موجود")),
                                    DeskPageOptions{{}, {}, true});
            const Row& p = *file.patient;
            Clinic& clinic = m_clinic;
            const QPointer<QWidget> self(this);

            // ---- header ----
            QStringList facts{QStringLiteral("ملف ") +
                              kit::isolate(QString::number(util::i(p.value("file_no"))))};
            if (const auto age = Clinic::age(p.value(QStringLiteral("birth_date"))))
                facts << QString::number(*age) + QStringLiteral(" سنة");
            const QString gender = v(p, "gender");
            if (gender.startsWith(QLatin1Char('m'))) facts << QStringLiteral("ذكر");
            if (gender.startsWith(QLatin1Char('f'))) facts << QStringLiteral("أنثى");
            if (const QString phone = v(p, "phone"); !phone.isEmpty()) facts << kit::isolate(phone);

            const auto action = [](const QString& text, const QString& icon, const QString& name,
                                   kit::ButtonKind kind = kit::ButtonKind::Outlined) {
                auto* b = kit::button(text, kind, icon);
                b->setObjectName(name);
                return b;
            };
            QList<QWidget*> actions;
            auto* edit = action(QStringLiteral("تعديل"), QStringLiteral("edit"),
                                QStringLiteral("editPatient"));
            connect(edit, &QPushButton::clicked, this,
                    [self, &clinic, p] { editFlow(self, clinic, p); });
            auto* invoice = action(QStringLiteral("فاتورة"), QStringLiteral("receipt"),
                                   QStringLiteral("chargePatient"));
            connect(invoice, &QPushButton::clicked, this,
                    [self, &clinic, p] { chargeFlow(self, clinic, p); });
            auto* pay = action(QStringLiteral("دفعة"), QStringLiteral("payments"),
                               QStringLiteral("patientPayment"));
            connect(pay, &QPushButton::clicked, this,
                    [self, &clinic, p] { paymentFlow(self, clinic, p); });
            // The file lists the upcoming appointments; the next one is booked from here.
            auto* book = action(QStringLiteral("حجز موعد"), QStringLiteral("event"),
                                QStringLiteral("bookAppointment"));
            connect(book, &QPushButton::clicked, this,
                    [self, &clinic, p] { bookFlow(self, clinic, p); });
            actions << edit << invoice << pay << book;
            if (m_doctor) {
                auto* report = action(QStringLiteral("تقرير طبي"), QStringLiteral("description"),
                                      QStringLiteral("medicalReport"));
                connect(report, &QPushButton::clicked, this,
                        [self, &clinic, p] { reportFlow(self, clinic, p); });
                auto* visit = action(QStringLiteral("بدء معاينة"), {}, QStringLiteral("startVisit"),
                                     kit::ButtonKind::Filled);
                connect(visit, &QPushButton::clicked, this,
                        [this] { clinicui::startVisit(this, m_clinic, m_id); });
                actions << report << visit;
            }

            // ---- side column ----
            QWidget* side = column();
            side->layout()->setContentsMargins(kit::Insets{.right = theme::Space::XS}.margins());
            if (const QString allergies = v(p, "allergies").trimmed(); !allergies.isEmpty())
                side->layout()->addWidget(allergyBanner(allergies));
            side->layout()->addWidget(balanceCard(p));
            side->layout()->addWidget(medicalPanel(p));
            side->layout()->addWidget(upcomingPanel(file.upcoming));
            QScrollArea* sideScroll = scrolling(side);
            sideScroll->setObjectName(QStringLiteral("sideColumn"));
            sideScroll->setFixedWidth(kSideWidth);

            // ---- main column ----
            QWidget* main = column();
            main->setObjectName(QStringLiteral("mainColumn"));
            main->layout()->setContentsMargins(kit::Insets{.left = theme::Space::XS}.margins());
            struct Part {
                int order;
                std::function<QWidget*()> build;
            };
            QList<Part> parts;
            for (const PatientPanel& panel : panelsFor(clinic, p, m_doctor))
                parts << Part{panel.order,
                              [&clinic, p, build = panel.build] { return build(clinic, p); }};
            if (m_doctor)
                parts << Part{panelOrder::visits, [this, &file] { return _visitsPanel(file); }};
            parts << Part{panelOrder::account, [this, &file] { return _accountPanel(file); }};
            std::stable_sort(parts.begin(), parts.end(),
                             [](const Part& a, const Part& b) { return a.order < b.order; });
            for (const Part& part : parts)
                if (QWidget* w = part.build()) main->layout()->addWidget(w);
            QScrollArea* mainScroll = scrolling(main);

            auto* body = new QWidget;
            auto* row = kit::hbox(body, theme::Space::Loose);
            row->addWidget(sideScroll);
            row->addWidget(mainScroll, 1);
            return new DeskPage(v(p, "name"), body,
                                DeskPageOptions{facts.join(QStringLiteral(" · ")), actions, true});
        });
    m_live = live;
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(QMargins());
    root->addWidget(live);
}

QWidget* PatientScreen::_visitsPanel(const PatientFile& file) {
    QList<kit::Entry> entries;
    QStringList ids;
    for (const Row& visit : file.visits) {
        kit::Entry e;
        const bool open = v(visit, "status") == QLatin1String("open");
        e.icon = open ? QStringLiteral("schedule") : QStringLiteral("check_circle");
        e.iconColor = open ? theme::warning : theme::success;
        e.title = v(visit, "diagnosis").trimmed();
        if (e.title.isEmpty()) e.title = v(visit, "complaint").trimmed();
        if (e.title.isEmpty()) e.title = QStringLiteral("زيارة");
        QStringList under;
        if (const auto at = util::parseUtc(visit.value(QStringLiteral("started_at"))))
            under << at->date().toString(QStringLiteral("yyyy/MM/dd"));
        if (const QString vitals = Clinic::vitalsLine(visit.value(QStringLiteral("vitals")));
            !vitals.isEmpty())
            under << vitals;
        e.sub = under.join(QStringLiteral(" · "));
        e.chevron = true;
        e.tappable = true;
        entries << e;
        ids << v(visit, "id");
    }
    kit::EntryList* list = nullptr;
    kit::Panel* panel = listPanel(QStringLiteral("visitsPanel"), QStringLiteral("الزيارات"),
                                  entries, QStringLiteral("لا زيارات سابقة."), &list);
    if (list)
        connect(list, &kit::EntryList::activated, this,
                [this, ids](int index) { clinicui::openVisit(this, m_clinic, ids.at(index)); });
    return panel;
}

QWidget* PatientScreen::_accountPanel(const PatientFile& file) {
    QList<kit::Entry> entries;
    QStringList ids;
    for (const Row& entry : file.account) {
        kit::Entry e;
        e.sub = v(entry, "date");
        const double amount = util::n(entry.value(QStringLiteral("amount")));
        if (v(entry, "kind") == QLatin1String("invoice")) {
            e.icon = QStringLiteral("receipt");
            e.iconColor = theme::ink;
            e.title = QStringLiteral("فاتورة رقم ") +
                      QString::number(util::i(entry.value(QStringLiteral("number"))));
            e.amount = Money::fmt(amount);
            e.amountColor = theme::ink;
            // Paid when written and by the patient's payments since (MoneyRule::settle).
            const double paid = util::n(entry.value(QStringLiteral("paid")));
            const double since = util::n(entry.value(QStringLiteral("since")));
            const double unpaid = MoneyRule::remaining(amount, paid + since);
            if (unpaid > 0) {
                e.amountSub =
                    (paid + since > 0 ? QStringLiteral("باقي ") : QStringLiteral("غير مدفوع ")) +
                    Money::fmt(unpaid);
                e.amountSubColor = theme::warning;
            } else if (since > 0) {
                e.amountSub = QStringLiteral("سُدّدت بدفعة");
                e.amountSubColor = theme::success;
            }
            e.tappable = true;
        } else {
            e.icon = QStringLiteral("payments");
            e.iconColor = theme::success;
            e.title = QStringLiteral("دفعة ") + m_clinic.methodLabel(v(entry, "method"));
            e.amount = Money::fmt(amount);
            e.amountColor = theme::success;
        }
        entries << e;
        ids << v(entry, "id");
    }
    kit::EntryList* list = nullptr;
    kit::Panel* panel = listPanel(QStringLiteral("accountPanel"), QStringLiteral("الحساب"), entries,
                                  QStringLiteral("لا فواتير ولا دفعات."), &list);
    if (list)
        connect(list, &kit::EntryList::activated, this, [this, ids](int index) {
            invoiceFlow(QPointer<QWidget>(this), m_clinic, ids.at(index));
        });
    return panel;
}
