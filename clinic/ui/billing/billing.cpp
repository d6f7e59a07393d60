// The cash box of one day: its figures and its invoices, and a new invoice from here.
#include "clinic/ui/billing/billing.h"

#include "clinic/core/read/cash_day.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/ui/common/routes.h"
#include "clinic/ui/flows/billing_flows.h"
#include "clinic/ui/flows/patient_flows.h"
#include "clinic/ui/print/clinic_print.h"
#include "desk/core/db/local_db.h"
#include "desk/core/desk/desk.h"
#include "desk/core/util/money.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/data_list.h"
#include "desk/ui/kit/date_field.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/flow_layout.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/formatters.h"
#include "desk/ui/kit/icon.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/kit/live.h"
#include "desk/ui/print/desk_print.h"
#include "desk/ui/shell/desk_page.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QButtonGroup>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

using util::s;

} // namespace

// ---- BillingScreen ----------------------------------------------------------------------------

BillingScreen::BillingScreen(Clinic& clinic, QWidget* parent)
    : QWidget(parent), m_clinic(clinic), m_day(QDateTime::currentDateTime()) {
    // The buttons, the Live and the page's subtitle must all exist before the _refresh at the end,
    // which writes to each of them.
    setObjectName(QStringLiteral("billingScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(QMargins());
    kit::DateFieldOptions pickerOptions;
    pickerOptions.first = QDate(2024, 1, 1);
    pickerOptions.last = QDate::currentDate();
    // The picker stays hidden and has no place in the layout. It lends its text and its calendar
    // to _pickDay, which the visible button starts.
    m_picker = new kit::DateField(QStringLiteral("اختر اليوم"), pickerOptions, this);
    m_picker->hide();

    auto* back = kit::iconButton(QStringLiteral("chevron_right"), QStringLiteral("اليوم السابق"));
    back->setObjectName(QStringLiteral("dayBack"));
    // addDays keeps the time of day, so stepping back from 14:00 gives 14:00 of the day before,
    // and canGoForward can then compare moments.
    connect(back, &QPushButton::clicked, this, [this] { setDay(m_day.addDays(-1)); });
    m_pick = kit::button(QString(), kit::ButtonKind::Outlined, QStringLiteral("calendar_today"));
    m_pick->setObjectName(QStringLiteral("dayPick"));
    connect(m_pick, &QPushButton::clicked, this, [this] { _pickDay(); });
    m_forward = kit::iconButton(QStringLiteral("chevron_left"), QStringLiteral("اليوم التالي"));
    m_forward->setObjectName(QStringLiteral("dayForward"));
    connect(m_forward, &QPushButton::clicked, this, [this] {
        // Asked again at the click, because the button's enabled state dates from the last
        // _refresh or show.
        if (canGoForward()) setDay(m_day.addDays(1));
    });
    auto* create =
        kit::button(QStringLiteral("فاتورة جديدة"), kit::ButtonKind::Filled, QStringLiteral("add"));
    create->setObjectName(QStringLiteral("newInvoice"));
    connect(create, &QPushButton::clicked, this, [this] { _newInvoice(); });

    // The day is the Live's dependency: a new day reloads the figures.
    Clinic& repo = m_clinic;
    // The loader takes its day from the dependencies and not from m_day, so each load works on the
    // day it was started for even if m_day has moved on. It captures the clinic and not the
    // screen; the view builder does need the screen, for _view.
    m_live = new kit::Live<CashDay>(
        repo.changes(),
        [&repo](const QVariantList& deps) -> QCoro::Task<CashDay> {
            co_return loadCashDay(repo, deps.value(0).toDateTime());
        },
        [this](const CashDay& day) { return _view(day); }, {m_day});

    DeskPageOptions options;
    options.subtitle = util::longDate(m_day);
    options.actions = {back, m_pick, m_forward, create};
    auto* page = new DeskPage(QStringLiteral("الصندوق والفواتير"), m_live, options);
    // Found by its object name within the page, which yields null if no such label exists;
    // _refresh tests for that.
    m_subtitle = page->findChild<QLabel*>(QStringLiteral("pageSubtitle"));
    layout->addWidget(page);
    _refresh();
}

void BillingScreen::setDay(const QDateTime& day) {
    const QDateTime now = QDateTime::currentDateTime();
    // After construction this is the one place that changes m_day, so the shown moment never lies
    // ahead of the clock at the time it is set. Going forward at 09:00 from 10:00 yesterday asks
    // for 10:00 today and gets 09:00.
    m_day = day > now ? now : day;
    _refresh();
}

bool BillingScreen::canGoForward() const {
    // Moments are compared, not dates. Opened at 14:00 and stepped back once, the screen is about
    // 24 hours behind and may go forward; after that step the gap is a few minutes and it may not.
    // A local day of 23 hours, when the clocks change, still passes the limit of 20.
    return m_day.secsTo(QDateTime::currentDateTime()) > 20 * 3600;
}

// Brings all that depends on m_day into line: the subtitle, the date on the button, the forward
// chevron and the Live. Whatever changes m_day has to call it, or the figures and the heading
// would name different days.
void BillingScreen::_refresh() {
    if (m_subtitle) m_subtitle->setText(util::longDate(m_day));
    m_pick->setText(m_day.toString(QStringLiteral("yyyy/MM/dd")));
    m_forward->setEnabled(canGoForward());
    m_live->setDeps({m_day});
}

void BillingScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The present moves on while the screen stays open.
    m_forward->setEnabled(canGoForward());
}

// Builds a new widget from one loaded day and returns it without a parent, for the Live that asked
// for it. The figures come ready from CashDay; nothing is added up here.
QWidget* BillingScreen::_view(const CashDay& day) {
    auto* box = new QWidget;
    auto* col = kit::vbox(box, theme::Space::L);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(theme::px(theme::Space::M));
    // Captures by reference, which holds because it is called within this function alone. The
    // equal stretch gives the cards equal shares of the width.
    const auto card = [&](const char* name, const QString& label, double value, const QString& icon,
                          const QColor& color, const QString& hint) {
        auto* c = new kit::StatCard(label, Money::fmt(value), icon, color, hint);
        c->setObjectName(QLatin1String(name));
        cards->addWidget(c, 1);
    };
    // The hint counts the invoices, whereas the list below shows the entries, which include
    // payments. A day with 3 invoices and 2 separate payments says 3 above a list of 5 rows.
    card("billed", QStringLiteral("الفواتير"), day.billed, QStringLiteral("receipt_long"),
         theme::ink, QString::number(day.invoices.size()) + QStringLiteral(" فاتورة"));
    card("collected", QStringLiteral("المقبوض"), day.collected, QStringLiteral("payments"),
         theme::success, {});
    card("unpaid", QStringLiteral("غير مدفوع"), day.unpaid, QStringLiteral("hourglass_empty"),
         theme::warning, {});
    card("month", QStringLiteral("دخل هذا الشهر"), day.month, QStringLiteral("calendar_month"),
         theme::ink, {});
    col->addLayout(cards);

    // The day's invoices and payments: the column "المقبوض" adds up to the card of that name.
    QList<kit::Col> cols{
        kit::Col(QStringLiteral("الرقم"), 1).reads(QStringLiteral("_number")).strong(),
        kit::Col(QStringLiteral("الوقت"), 1).reads(QStringLiteral("_time")),
        kit::Col(QStringLiteral("المريض"), 4).reads(QStringLiteral("patient")).strong(),
        kit::Col(QStringLiteral("الدفع"), 2).reads(QStringLiteral("_pay")).asPill([](const Row& r) {
            // The colour follows the flag `_owes` and not the pill's text, so rewording `_pay`
            // cannot change it.
            return r.value(QStringLiteral("_owes")).toBool() ? theme::warning : theme::success;
        }),
        kit::Col(QStringLiteral("الإجمالي"), 2, true).reads(QStringLiteral("_total")),
        kit::Col(QStringLiteral("المقبوض"), 2, true).reads(QStringLiteral("_taken")),
    };
    auto* empty = new kit::EmptyState(QStringLiteral("receipt_long"),
                                      QStringLiteral("لا فواتير في هذا اليوم"));
    // The row handler may run later than this function, so it holds the screen by a guarded
    // pointer and keeps its own copy of the entries; `day` is a reference that need not outlast
    // the call.
    QPointer<BillingScreen> self(this);
    // An invoice opens its view; a payment the patient's file, where his account is.
    auto* list = new kit::DataList(
        cols, day.entries,
        [self, rows = day.entries](int index) {
            // The index refers to the same entries the list was built from, so it is checked
            // against that copy and not against a newer day.
            if (!self || index < 0 || index >= rows.size()) return;
            const Row& row = rows.at(index);
            // Only "payment" is singled out; an entry of another kind is opened as an invoice by
            // its own id.
            if (s(row.value(QStringLiteral("kind"))) == QLatin1String("payment"))
                clinicui::openPatient(self, self->m_clinic,
                                      s(row.value(QStringLiteral("patient_id"))));
            else
                showInvoice(self, self->m_clinic, s(row.value(QStringLiteral("id"))));
        },
        empty);
    list->setObjectName(QStringLiteral("invoices"));
    col->addWidget(list, 1);
    return box;
}

QCoro::Task<void> BillingScreen::_pickDay() {
    QPointer<BillingScreen> self(this);
    // Written in the form that is parsed back below, so a calendar closed without a choice leaves
    // the shown date in the field.
    m_picker->setText(m_day.date().toString(QStringLiteral("yyyy-MM-dd")));
    co_await m_picker->pick();
    // The screen, and the picker with it, may have been destroyed while the calendar was open; no
    // member may be touched before this test.
    if (!self) co_return;
    const QDate date = QDate::fromString(m_picker->text().trimmed(), Qt::ISODate);
    // An unreadable text or the date already shown ends here, without a needless reload.
    if (!date.isValid() || date == m_day.date()) co_return;
    // The chosen date takes over the present time of day, and setDay trims the result: today
    // picked with 18:00 held, at 10:00, becomes 10:00.
    setDay(QDateTime(date, m_day.time()));
}

QCoro::Task<void> BillingScreen::_newInvoice() {
    QPointer<BillingScreen> self(this);
    Clinic& clinic = m_clinic;
    QWidget* context = this;
    // Choosing a patient can outlast the screen. `context` is a plain pointer to it, so it is used
    // again only after `self` has been tested; no chosen patient ends the flow.
    const std::optional<Row> patient = co_await pickPatient(context, clinic);
    if (!self || !patient) co_return;
    const Row chosen = *patient;
    // These stand where chargeAppointment passes an appointment and its visit, since an invoice
    // begun here belongs to neither. As named locals they live until the dialog is finished.
    const QString noAppointment;
    const QString noVisit;
    co_await chargeDialog(context, clinic, chosen, noAppointment, noVisit);
}
