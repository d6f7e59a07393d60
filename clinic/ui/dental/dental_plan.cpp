// The plan section: built of kit widgets; every action calls DentalWork and reports a
// failure as an error toast.
#include "clinic/ui/dental/dental_plan.h"

#include "clinic/core/dental/dental_model.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/ui/dental/dental_bits.h"
#include "clinic/ui/dental/price_cell.h"
#include "clinic/ui/flows/billing_flows.h"
#include "clinic/ui/print/clinic_print.h"
#include "desk/core/util/money.h"
#include "desk/core/util/text.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/card.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using theme::Space;
using theme::Type;
using theme::Weight;

namespace {

// Builds the plan section as a tree of widgets from one reading of the chart's data: a heading,
// one row per plan item, the discount and total, then the billing box. Nothing here updates a
// widget after a change; the click handlers call DentalWork through attempt(), and the section is
// built anew from fresh data. Handlers therefore capture copies of ids and a guarded pointer to
// the owner, not references to the rows or the context. The only state that outlives a build is
// the shared PlanInput, which holds the typed payment and the chosen method.
constexpr int kPaidWidth = 220;

QString text(const Row& row, const char* key) {
    return util::s(row.value(QLatin1String(key)));
}

// Runs a DentalWork action; a refusal becomes an error toast on `where`.
template <class F> bool attempt(QWidget* where, F&& action) {
    // Only exceptions derived from std::exception are turned into a toast; anything else passes on
    // to the caller. The result matters where steps follow the action, as in billing; the other
    // handlers ignore it.
    try {
        action();
        return true;
    } catch (const std::exception& e) {
        kit::toast(where, kit::failureText(e), true);
        return false;
    }
}

// A coroutine: the parameters are taken by value because the click handler has returned, and its
// row may have been rebuilt, while the print is still waiting. The copies live in the coroutine's
// frame until it ends.
QCoro::Task<void> printQuotation(QPointer<QWidget> owner, Clinic* clinic, PrintDoc doc) {
    try {
        QWidget* parent = owner.data();
        co_await printA4(parent, *clinic, doc);
    } catch (const std::exception& e) {
        // The owner may have been destroyed during the wait, so it is tested again before a toast
        // is put on it.
        if (owner) kit::toast(owner, kit::failureText(e), true);
    }
}

QLabel* plain(const QString& t, Type type = Type::Body, const QColor& color = theme::ink,
              Weight w = Weight::Regular) {
    return kit::label(t, theme::font(type, w), color);
}

// One line of the plan, left unparented for the caller's layout to adopt. Which controls it gets
// depends on canEdit, on the status and on whether the item is billed. A planned item has a price
// cell, the done button and delete; a done but unbilled one has a price cell, an empty place and
// undo; a billed one has its price as text and two empty places.
QWidget* itemRow(const PlanContext& c, const Row& item) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("planItem"));
    auto* h = kit::hbox(row, Space::Snug, kit::Insets::sides(Space::None, Space::XS));
    const QString code = text(item, "code");
    const QString status = text(item, "status");
    const QString id = text(item, "id");
    const bool billed = DentalWork::billed(item);
    h->addWidget(new dentalui::Dot(dentalui::colorOf(code), 9));
    auto* title = plain(dental::dentalTitle(item), Type::Body, theme::ink, Weight::Medium);
    title->setObjectName(QStringLiteral("planTitle"));
    h->addWidget(title);
    h->addWidget(new kit::Pill(dental::statusLabel(status),
                               status == QLatin1String("done") ? theme::success : theme::brand));
    h->addStretch(1);
    Clinic* clinic = c.clinic;
    QPointer<QWidget> owner = c.owner;
    const double price = util::n(item.value(QStringLiteral("price")));
    // Billed work shows its price as plain text, so the amount can't be edited here once it is on
    // an invoice.
    if (c.canEdit && !billed) {
        h->addWidget(new PriceCell(price, [clinic, owner, id](double v) {
            attempt(owner, [&] { DentalWork::setPrice(*clinic, id, v); });
        }));
    } else {
        h->addWidget(plain(Money::fmt(price), Type::Body, theme::ink, Weight::Medium));
    }
    // A read-only row ends after the price. It needs no empty places, because without canEdit none
    // of the rows has buttons to line up with.
    if (!c.canEdit) return row;
    // Made for each editable row, even where it won't be shown, because its size hint gives the
    // width of the empty place below.
    auto* done = kit::button(QStringLiteral("أُنجز"), kit::ButtonKind::Tonal);
    if (status == QLatin1String("planned")) {
        done->setObjectName(QStringLiteral("planDone"));
        const QString visit = c.visitId;
        // With the row as context the connection ends when the row is destroyed. The visit id goes
        // along so that the work is recorded under the visit the chart is shown in; it is empty on
        // the patient screen.
        QObject::connect(done, &QPushButton::clicked, row, [clinic, owner, id, visit] {
            attempt(owner, [&] { DentalWork::dentalDone(*clinic, id, visit); });
        });
        h->addWidget(done);
    } else {
        // The prices stay in one column: the button's place is kept empty.
        auto* gap = new QWidget;
        gap->setFixedWidth(done->sizeHint().width());
        // The button was never put in a layout and has no parent, so it must be deleted here or it
        // would leak.
        delete done;
        h->addWidget(gap);
    }
    // Billed work stays as it is here: undoing it means cancelling the invoice first.
    if (billed) {
        // Stands where the other rows have their undo or delete icon, so that a billed row keeps
        // its price in the column.
        auto* gap = new QWidget;
        gap->setFixedWidth(theme::compactControlHeight);
        h->addWidget(gap);
        return row;
    }
    const bool isDone = status == QLatin1String("done");
    auto* undo =
        kit::iconButton(isDone ? QStringLiteral("undo") : QStringLiteral("delete"),
                        isDone ? QStringLiteral("إرجاع إلى المخطط") : QStringLiteral("حذف"));
    undo->setObjectName(isDone ? QStringLiteral("planUndo") : QStringLiteral("planDelete"));
    // Undo and delete are the same call with the item's id; only the icon, the hint and the object
    // name follow the status the row was built with.
    QObject::connect(undo, &QPushButton::clicked, row, [clinic, owner, id] {
        attempt(owner, [&] { DentalWork::dentalUndo(*clinic, id); });
    });
    h->addWidget(undo);
    return row;
}

// The title is shown even when there are no plan items, since the section may exist only for its
// billing box. Printing needs at least one item; the accept button also needs canEdit and a plan
// that is not yet accepted, and gives way to the pill after acceptance.
QWidget* heading(const PlanContext& c, const DentalWork::PlanView& plan) {
    auto* row = new QWidget;
    auto* h = kit::hbox(row, Space::Snug);
    h->addWidget(plain(QStringLiteral("خطة العلاج"), Type::Heading, theme::ink, Weight::Bold));
    const bool accepted = plan.plan && text(*plan.plan, "status") == QLatin1String("accepted");
    if (accepted) h->addWidget(new kit::Pill(QStringLiteral("وافق المريض"), theme::success));
    h->addStretch(1);
    if (plan.items.isEmpty()) return row;
    Clinic* clinic = c.clinic;
    QPointer<QWidget> owner = c.owner;
    auto* print = kit::button(QStringLiteral("طباعة عرض السعر"), kit::ButtonKind::Outlined,
                              QStringLiteral("print"));
    print->setObjectName(QStringLiteral("printPlan"));
    // The quotation is put together while the heading is built, so a click prints the same items
    // and discount that the section shows.
    const PrintDoc doc = DentalWork::planDoc(c.patient, plan.items, plan.discount);
    QObject::connect(print, &QPushButton::clicked, row,
                     [owner, clinic, doc] { printQuotation(owner, clinic, doc); });
    h->addWidget(print);
    if (!accepted && c.canEdit) {
        auto* accept = kit::button(QStringLiteral("وافق المريض"), kit::ButtonKind::Filled,
                                   QStringLiteral("check"));
        accept->setObjectName(QStringLiteral("acceptPlan"));
        const QString planId = text(*plan.plan, "id");
        QObject::connect(accept, &QPushButton::clicked, row, [clinic, owner, planId] {
            attempt(owner, [&] { DentalWork::accept(*clinic, planId); });
        });
        h->addWidget(accept);
    }
    return row;
}

// Called only when the plan has items. The total comes from PlanView, not from adding up the rows
// here, so the discount is applied in one place.
QWidget* totals(const PlanContext& c, const DentalWork::PlanView& plan) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("planTotals"));
    auto* h = kit::hbox(row, Space::Snug, kit::Insets::sides(Space::None, Space::XS));
    h->addWidget(plain(QStringLiteral("الخصم"), Type::Body, theme::muted, Weight::Medium));
    if (c.canEdit) {
        Clinic* clinic = c.clinic;
        QPointer<QWidget> owner = c.owner;
        const QString planId = text(*plan.plan, "id");
        auto* cell = new PriceCell(plan.discount, [clinic, owner, planId](double v) {
            attempt(owner, [&] { DentalWork::setDiscount(*clinic, planId, v); });
        });
        cell->setObjectName(QStringLiteral("planDiscount"));
        h->addWidget(cell);
    } else {
        h->addWidget(plain(Money::fmt(plan.discount)));
    }
    h->addStretch(1);
    auto* total = plain(QStringLiteral("الإجمالي: ") + Money::fmt(plan.total()), Type::Subtitle,
                        theme::ink, Weight::Bold);
    total->setObjectName(QStringLiteral("planTotal"));
    h->addWidget(total);
    return row;
}

// Shown for done work without an invoice. The number and sum in the summary are for display;
// billing passes the patient's id, not these rows or this sum, so DentalWork works out what is
// billed.
QWidget* unbilledBox(const PlanContext& c, const Rows& unbilled) {
    auto* box = new kit::Card(nullptr, theme::Radius::Card);
    box->setObjectName(QStringLiteral("unbilledBox"));
    box->setGround(theme::tinted);
    box->setBorder(theme::line);
    auto* v = kit::vbox(box, Space::S, kit::Insets::all(Space::M));
    double sum = 0;
    for (const Row& r : unbilled)
        sum += util::n(r.value(QStringLiteral("price")));
    // The sum is rounded once, after the adding, so that the error of single roundings doesn't
    // pile up.
    auto* summary = plain(QStringLiteral("منجز غير مفوتر: ") + QString::number(unbilled.size()) +
                              QStringLiteral(" · ") + Money::fmt(Money::round(sum)),
                          Type::Subtitle, theme::ink, Weight::Semibold);
    summary->setObjectName(QStringLiteral("unbilledSummary"));
    v->addWidget(summary);

    auto* line = new QWidget;
    auto* h = kit::hbox(line, Space::M);
    std::shared_ptr<PlanInput> input = c.input;
    kit::FieldOptions options;
    options.hint = QStringLiteral("كامل المبلغ");
    options.number = true;
    options.suffix = Money::symbol();
    // The handler holds its own share of the input, so each keystroke reaches the state that the
    // next build reads back through setText. Without it a reload would empty the field while
    // someone is typing.
    options.onChanged = [input](const QString& t) { input->paid = t; };
    auto* paid = new kit::Field(QStringLiteral("المدفوع الآن"), options);
    paid->setObjectName(QStringLiteral("paidNow"));
    paid->setText(input->paid);
    paid->setMaximumWidth(kPaidWidth);
    h->addWidget(paid, 0, Qt::AlignBottom);
    h->addWidget(methodChips(*c.clinic, input->method), 0, Qt::AlignBottom);
    h->addStretch(1);
    auto* bill = kit::button(QStringLiteral("فوترة المنجز"), kit::ButtonKind::Filled,
                             QStringLiteral("receipt_long"));
    bill->setObjectName(QStringLiteral("billDone"));
    Clinic* clinic = c.clinic;
    QPointer<QWidget> owner = c.owner;
    const QString patientId = text(c.patient, "id");
    const QString visit = c.visitId;
    // The captures are copies, but the input is a shared pointer, so the handler reads the amount
    // and method as they are at the click, not as they were when the box was built.
    QObject::connect(bill, &QPushButton::clicked, box, [=] {
        const QString typed = util::latinDigits(input->paid.trimmed());
        // An empty field and a typed zero differ: blank text gives no amount, which the field's
        // hint shows as the full sum, while "0" gives an amount of 0. Digits are made Latin first,
        // so "٥٠" is read as 50.
        const std::optional<double> amount =
            typed.isEmpty() ? std::nullopt : std::optional<double>(util::n(typed));
        QString invoiceId;
        const bool ok = attempt(owner, [&] {
            invoiceId = DentalWork::dentalBill(*clinic, patientId, *input->method, amount, visit);
        });
        // A refused invoice stops here, before the clearing, so the typed amount stays for another
        // try.
        if (!ok) return;
        // Cleared so that this amount isn't offered again for the next invoice. The chosen method
        // is kept.
        input->paid.clear();
        if (owner) {
            kit::toast(owner, QStringLiteral("صدرت الفاتورة، والباقي دين على المريض إن وُجد."));
            invoiceIssued(owner, *clinic, invoiceId);
        }
    });
    h->addWidget(bill, 0, Qt::AlignBottom);
    v->addWidget(line);
    return box;
}

} // namespace

// The caller must expect null, which means there is nothing to show. Otherwise it gets an
// unparented widget that it has to place or delete.
QWidget* planSection(const PlanContext& c, const DentalWork::ChartData& data) {
    const DentalWork::PlanView plan = DentalWork::planView(data.items, data.plan);
    const Rows unbilled = DentalWork::unbilledOf(data.items);
    if (plan.items.isEmpty() && unbilled.isEmpty()) return nullptr;
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("dentalPlan"));
    auto* v = kit::vbox(section, Space::XS);
    v->addWidget(heading(c, plan));
    for (const Row& item : plan.items)
        v->addWidget(itemRow(c, item));
    // The totals read the plan's id and need a plan, so they are built only along with items.
    if (!plan.items.isEmpty()) {
        v->addWidget(kit::divider());
        v->addWidget(totals(c, plan));
    }
    // Without canBill the unbilled work gets no box; if there are no plan items either, only the
    // title remains.
    if (!unbilled.isEmpty() && c.canBill) {
        kit::gap(v, Space::S);
        v->addWidget(unbilledBox(c, unbilled));
    }
    return section;
}
