// The money dialogs several screens use: writing an invoice (the charge dialog), taking a
// payment, and showing one invoice with its lines, print and PDF.
#include "clinic/ui/flows/billing_flows.h"

#include "clinic/core/read/clinic_lists.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/core/repo/money_rule.h"
#include "clinic/ui/print/clinic_print.h"
#include "desk/core/util/money.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/chip_keys.h"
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
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

using util::i;
using util::n;
using util::s;

} // namespace

// Builds the row of payment method chips and uses `chosen` both ways: the code it holds on entry
// picks the first checked chip, and each click overwrites it. The click handlers share ownership
// of the string, so it lives as long as the chips or the caller needs it.
QWidget* methodChips(const Clinic& clinic, std::shared_ptr<QString> chosen) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("methods"));
    auto* row = kit::hbox(box, theme::Space::S);
    auto* group = new QButtonGroup(box);
    group->setExclusive(true);
    const auto methods = clinic.methods();
    const auto has = [&methods](const QString& code) {
        return std::any_of(methods.begin(), methods.end(),
                           [&code](const auto& m) { return m.first == code; });
    };
    // The starting code: the one already in `chosen` if the clinic offers it, then cash, then the
    // first method offered. With card and transfer on offer and an empty `chosen`, card is picked.
    // The isEmpty() test comes before first(), which must not be called on an empty list.
    const QString first =
        has(*chosen) ? *chosen
                     : (has(QStringLiteral("cash")) || methods.isEmpty() ? QStringLiteral("cash")
                                                                         : methods.first().first);
    for (const auto& [code, label] : methods) {
        auto* chip = kit::button(label, kit::ButtonKind::Chip);
        chip->setObjectName(QStringLiteral("method_") + code);
        chip->setCheckable(true);
        chip->setFont(theme::font(theme::Type::Label, theme::Weight::Medium));
        group->addButton(chip);
        // `code = code` copies the code into the handler; the loop's binding refers to an element
        // of the local list, which is gone when a click arrives.
        QObject::connect(chip, &QPushButton::clicked, box,
                         [chosen, code = code] { *chosen = code; });
        // setChecked() does not emit clicked(), so the handler above does not run for the
        // preselected chip and its code is written to `chosen` by hand.
        if (code == first) {
            chip->setChecked(true);
            *chosen = code;
        }
        row->addWidget(chip);
    }
    row->addStretch(1);
    kit::chipKeys(box);
    return box;
}

namespace {

QLabel* caption(const QString& text) {
    return kit::label(text, theme::font(theme::Type::Label, theme::Weight::Medium), theme::muted);
}

// ---- charge dialog ------------------------------------------------------------------------

struct DraftLine {
    QString serviceId; // empty for a free line
    QString name;
    // A repeated click on the same service chip raises this count; a free line starts at 1 and
    // keeps it.
    int qty = 1;
    double price = 0;
    // Rounded for each line, so the amount shown in a row is the same number that sum() adds up.
    [[nodiscard]] double amount() const { return Money::round(qty * price); }
};

// What the charge dialog's handlers share, held through a shared_ptr that they copy. The widget
// pointers start null, are filled by chargeDialog and do not own their widgets: they may be used
// only while the dialog exists. The lines, the method and the invoice id are plain values and can
// still be read after it has closed.
struct ChargeState {
    QList<DraftLine> lines;
    std::shared_ptr<QString> method = std::make_shared<QString>();
    QString invoiceId; // the saved invoice
    QWidget* list = nullptr;
    QFrame* listFrame = nullptr;
    QScrollArea* listScroll = nullptr;
    kit::Field* discount = nullptr;
    kit::Field* paid = nullptr;
    QLabel* total = nullptr;
    QLabel* left = nullptr; // what stays owed after the paid amount

    // Adds the already rounded line amounts, so the total agrees with the rows on screen; the last
    // rounding clears the residue that adding doubles can leave.
    [[nodiscard]] double sum() const {
        double all = 0;
        for (const DraftLine& l : lines)
            all += l.amount();
        return Money::round(all);
    }
    [[nodiscard]] double discountValue() const { return n(discount->text().trimmed()); }
    // Never below zero: lines of 100 with a discount of 120 give 0, not -20. The floor concerns
    // this displayed figure; saving passes on the discount as typed.
    [[nodiscard]] double due() const { return qMax(0.0, Money::round(sum() - discountValue())); }
};

// The lines the box shows before it scrolls; the total below it stays in view.
constexpr int kVisibleLines = 5;

// The live figures: the paid hint, the total and, when less than the total is paid now,
// what stays owed.
void refreshTotals(ChargeState& st) {
    const double due = st.due();
    // The total appears as the hint of the empty paid field. It is a placeholder only, so text()
    // stays empty and saving still sees a blank field.
    st.paid->lineEdit()->setPlaceholderText(Money::fmt(due, false));
    st.total->setText(Money::fmt(due));
    const QString paidText = st.paid->text().trimmed();
    // A blank paid field and a typed 0 differ: with 100 due, blank gives 0 left and hides the row,
    // while 0 goes to MoneyRule::remaining as a real payment of nothing. Saving keeps the same
    // distinction.
    const double left = paidText.isEmpty() ? 0 : MoneyRule::remaining(due, n(paidText));
    st.left->setText(QStringLiteral("الباقي ") + Money::fmt(left));
    st.left->setVisible(left > 0);
}

// The box of lines as high as its lines, up to kVisibleLines of them; more scroll, the
// newest brought into view.
void fitLines(ChargeState& st, bool toEnd) {
    // Measured from the rows' own hints: rows added to a shown box are shown only later, so
    // the layout does not count them yet.
    auto* col = static_cast<QVBoxLayout*>(st.list->layout());
    // Adds the height hints of the first `count` layout items, with the spacing before each but
    // the first. Rows and dividers alternate, so n lines make 2n - 1 items: 3 lines are measured
    // over all 5 items, while 7 lines make 13, of which the first 9 (5 rows and 4 dividers) set
    // the height.
    const auto heightOf = [col](int count) {
        int height = 0;
        for (int k = 0; k < count && k < col->count(); ++k)
            if (QWidget* w = col->itemAt(k)->widget())
                height += w->sizeHint().height() + (k > 0 ? col->spacing() : 0);
        return height;
    };
    // The rows and the dividers between them.
    const int cap =
        st.lines.size() > kVisibleLines ? heightOf(2 * kVisibleLines - 1) : heightOf(col->count());
    st.listScroll->setFixedHeight(cap + 2);
    if (toEnd) {
        QScrollBar* bar = st.listScroll->verticalScrollBar();
        // Put off to the next turn of the event loop because the scroll bar's maximum grows only
        // once the new rows are laid out; read now, it would still be the old end. With the scroll
        // area as context, the call is dropped if the dialog goes first, so `bar` is not used
        // after its owner.
        QTimer::singleShot(0, st.listScroll, [bar] { bar->setValue(bar->maximum()); });
    }
}

// `grew`: a line was added, so the box shows its end.
void rebuildLines(const std::shared_ptr<ChargeState>& state, bool grew = false) {
    // The rows are thrown away and built again from `lines` after each change. Each remove button
    // remembers its line's position, and removing one line shifts those after it, so keeping old
    // rows would leave them pointing at the wrong lines.
    ChargeState& st = *state;
    auto* col = static_cast<QVBoxLayout*>(st.list->layout());
    // takeAt() hands over the layout item but not its widget, so both are disposed of here. The
    // widget goes through deleteLater() because this may run inside the click of a remove button
    // in one of these very rows; deleting it at once would destroy the button while it is still
    // emitting.
    while (QLayoutItem* item = col->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    st.listFrame->setVisible(!st.lines.isEmpty());
    for (int index = 0; index < st.lines.size(); ++index) {
        const DraftLine& line = st.lines.at(index);
        // A divider goes before every row but the first. fitLines counts on this alternation when
        // it turns a number of lines into a number of layout items.
        if (index > 0) col->addWidget(kit::divider());
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("line_%1").arg(index));
        auto* h = kit::hbox(
            row, theme::Space::Snug,
            kit::Insets{theme::Space::M, theme::Space::S, theme::Space::S, theme::Space::S});
        auto* texts = new QVBoxLayout;
        texts->setSpacing(theme::px(theme::Space::XXS));
        texts->addWidget(kit::label(
            line.name, theme::font(theme::Type::Body, theme::Weight::Semibold), theme::ink));
        texts->addWidget(
            kit::label(QString::number(line.qty) + QStringLiteral(" × ") + Money::fmt(line.price),
                       theme::font(theme::Type::Caption), theme::muted));
        h->addLayout(texts, 1);
        auto* amount = kit::label(Money::fmt(line.amount()),
                                  theme::font(theme::Type::Body, theme::Weight::Bold), theme::ink);
        amount->setObjectName(QStringLiteral("amount"));
        h->addWidget(amount);
        auto* remove = kit::iconButton(QStringLiteral("close"), QStringLiteral("حذف السطر"));
        remove->setObjectName(QStringLiteral("remove"));
        remove->setIcon(kit::icon(QStringLiteral("close"), theme::danger));
        // The handler copies the shared_ptr, so the state outlives this call. The bound is checked
        // because a replaced row exists until its deferred deletion, when its position may already
        // lie past the end. Removing leaves `grew` false, so the box is not scrolled to its end.
        QObject::connect(remove, &QPushButton::clicked, st.list, [state, index] {
            if (index < state->lines.size()) state->lines.removeAt(index);
            rebuildLines(state);
        });
        h->addWidget(remove);
        col->addWidget(row);
    }
    // Runs after the loop, since the height is measured from the rows just added.
    fitLines(st, grew);
    refreshTotals(st);
}

// Adds a service to the draft, or raises the quantity when it is already there: two clicks on a
// service priced 50 leave one line of 2 × 50, amount 100. Free lines have an empty serviceId and
// are skipped, so a service never merges into one, even under the same name.
void addService(const std::shared_ptr<ChargeState>& state, const Row& service) {
    const QString id = s(service.value(QStringLiteral("id")));
    for (DraftLine& line : state->lines) {
        if (!line.serviceId.isEmpty() && line.serviceId == id) {
            ++line.qty;
            // `grew` stays false here: the raised line may be anywhere in the box, so jumping to
            // the end could hide it.
            rebuildLines(state);
            return;
        }
    }
    // Filled by position in DraftLine's order (serviceId, name, qty, price); a change to the order
    // of those fields must be made here and in the free line too. Name and price are copied, so
    // the draft keeps them as they were when the chips were loaded.
    state->lines.append({id, s(service.value(QStringLiteral("name"))).trimmed(), 1,
                         n(service.value(QStringLiteral("price")))});
    rebuildLines(state, true);
}

// Prints a saved invoice in the background; a failure to print leaves the invoice as saved.
QCoro::Task<void> printQuietly(QPointer<QWidget> context, Clinic& clinic, QString invoiceId) {
    // The callers start this task and do not wait for it, so nobody would receive an exception;
    // all of them end here. If the widget is already gone, its QPointer yields null and
    // printInvoice gets no parent.
    try {
        QWidget* parent = context.data();
        co_await printInvoice(parent, clinic, invoiceId);
    } catch (...) {
    }
}

// Builds one chip per service, each adding its service to the draft. With no services the box
// holds only a hint that points to the price list and the free line.
QWidget* chipsFor(const Rows& services, const std::shared_ptr<ChargeState>& state) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("services"));
    if (services.isEmpty()) {
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(QMargins());
        col->addWidget(kit::label(QStringLiteral("لم تُضف خدمات بعد. أضفها من «الخدمات والأسعار» "
                                                 "أو اكتب السطر بالأسفل."),
                                  theme::font(theme::Type::Label), theme::muted, true));
        return box;
    }
    auto* flow = new FlowLayout(box, 8);
    for (const Row& service : services) {
        auto* chip =
            kit::button(s(service.value(QStringLiteral("name"))).trimmed() + QStringLiteral(" · ") +
                            Money::fmt(n(service.value(QStringLiteral("price")))),
                        kit::ButtonKind::Chip);
        chip->setObjectName(QStringLiteral("service_") + s(service.value(QStringLiteral("id"))));
        chip->setFont(theme::font(theme::Type::Label, theme::Weight::Medium));
        // The service row is captured by value, so the chip does not depend on the caller's list
        // staying alive.
        QObject::connect(chip, &QPushButton::clicked, box,
                         [state, service] { addService(state, service); });
        flow->addWidget(chip);
    }
    kit::chipKeys(box);
    return box;
}

} // namespace

// ---- chargeDialog ---------------------------------------------------------------------------

QCoro::Task<void> chargeDialog(QWidget* context, Clinic& clinic, Row patient, QString apptId,
                               QString visitId) {
    // `context` may be destroyed while the dialog is open. The raw pointer is used only before the
    // co_await below; after it, printing goes through this QPointer, which turns null when the
    // widget dies. The patient and the ids are taken by value, so they live in the coroutine
    // across the wait.
    QPointer<QWidget> origin(context);
    const Rows services = loadServices(clinic, true);
    auto state = std::make_shared<ChargeState>();

    QList<QWidget*> fields;
    fields << caption(QStringLiteral("الخدمات")) << chipsFor(services, state);

    // A free line: name, price and "إضافة".
    auto* free = new QWidget;
    auto* freeRow = kit::hbox(free, theme::Space::S);
    auto* freeName = kit::inputLine();
    freeName->setObjectName(QStringLiteral("freeName"));
    freeName->setPlaceholderText(QStringLiteral("خدمة أخرى…"));
    auto* freePrice = kit::inputLine();
    freePrice->setObjectName(QStringLiteral("freePrice"));
    freePrice->setPlaceholderText(QStringLiteral("السعر"));
    freePrice->setValidator(new kit::DigitsFormatter(freePrice));
    auto* add = kit::button(QStringLiteral("إضافة"), kit::ButtonKind::Outlined);
    add->setObjectName(QStringLiteral("addLine"));
    freeRow->addWidget(freeName, 3);
    freeRow->addWidget(freePrice, 1);
    freeRow->addWidget(add);
    // Serves the button and Enter in both fields. A line without a name is ignored and what was
    // typed stays. The line gets an empty serviceId, so entering the same name twice gives two
    // lines, unlike two clicks on a service chip.
    const auto addFree = [state, freeName, freePrice] {
        const QString name = freeName->text().trimmed();
        if (name.isEmpty()) return;
        state->lines.append({QString(), name, 1, n(freePrice->text().trimmed())});
        freeName->clear();
        freePrice->clear();
        rebuildLines(state, true);
    };
    QObject::connect(add, &QPushButton::clicked, free, addFree);
    // Enter in the free line adds it to the invoice; it does not save the invoice.
    kit::keepEnter(freeName);
    kit::keepEnter(freePrice);
    QObject::connect(freeName, &QLineEdit::returnPressed, free, addFree);
    // A line edit with a validator emits returnPressed only when the validator accepts its text,
    // so Enter here also depends on DigitsFormatter; the button does not.
    QObject::connect(freePrice, &QLineEdit::returnPressed, free, addFree);
    fields << free;

    // The lines, in a bordered box shown once there is one.
    state->listFrame = new QFrame;
    state->listFrame->setObjectName(QStringLiteral("lines"));
    state->listFrame->setFrameShape(QFrame::StyledPanel);
    // The selector names the frame by its object name, because the scroll area inside is a QFrame
    // too and a plain QFrame rule would give it a second border. The name must match the one set
    // above.
    state->listFrame->setStyleSheet(
        QStringLiteral("QFrame#lines { border: 1px solid %1; border-radius: 8px; background: %2; }")
            .arg(theme::line.name(), theme::white.name()));
    auto* frameCol = new QVBoxLayout(state->listFrame);
    frameCol->setContentsMargins(QMargins());
    state->listScroll = new QScrollArea(state->listFrame);
    state->listScroll->setObjectName(QStringLiteral("linesScroll"));
    state->listScroll->setFrameShape(QFrame::NoFrame);
    state->listScroll->setWidgetResizable(true);
    state->listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    state->list = new QWidget;
    // rebuildLines and fitLines cast this layout to QVBoxLayout without a check, so it must remain
    // one. It is installed before setWidget(), as QScrollArea requires for its content to show.
    state->list->setLayout(kit::vbox(nullptr, theme::Space::None));
    state->listScroll->setWidget(state->list);
    frameCol->addWidget(state->listScroll);
    state->listFrame->hide();
    fields << state->listFrame;

    // Discount and paid now.
    auto* money = new QWidget;
    auto* moneyRow = kit::hbox(money, theme::Space::M);
    kit::FieldOptions numberOptions;
    numberOptions.number = true;
    // One set of options serves both fields, so editing either the discount or the paid amount
    // recomputes the hint, the total and the rest owed.
    numberOptions.onChanged = [state](const QString&) { refreshTotals(*state); };
    state->discount = new kit::Field(QStringLiteral("حسم"), numberOptions);
    state->discount->lineEdit()->setObjectName(QStringLiteral("discount"));
    state->paid = new kit::Field(QStringLiteral("المدفوع الآن"), numberOptions);
    state->paid->lineEdit()->setObjectName(QStringLiteral("paid"));
    moneyRow->addWidget(state->discount, 1);
    moneyRow->addWidget(state->paid, 1);
    fields << money;

    // The state's method starts empty; building the chips writes the preselected code into it, so
    // saving has a method without a click whenever the clinic offers at least one.
    fields << caption(QStringLiteral("طريقة الدفع")) << methodChips(clinic, state->method);

    // The total row and the owed label are not put in `fields`: they are pinned to the dialog once
    // it has been created.
    auto* totalRow = new QWidget;
    auto* totalLine = new QHBoxLayout(totalRow);
    totalLine->setContentsMargins(kit::Insets{.top = theme::Space::XS}.margins());
    totalLine->addWidget(kit::label(QStringLiteral("الإجمالي"),
                                    theme::font(theme::Type::Subtitle, theme::Weight::Medium),
                                    theme::muted));
    totalLine->addStretch(1);
    state->total =
        kit::label(QString(), theme::font(theme::Type::Headline, theme::Weight::Bold), theme::ink);
    state->total->setObjectName(QStringLiteral("total"));
    totalLine->addWidget(state->total);
    state->left = kit::label(QString(), theme::font(theme::Type::Label, theme::Weight::Medium),
                             theme::warning);
    state->left->setObjectName(QStringLiteral("left"));
    state->left->setAlignment(Qt::AlignVCenter | Qt::AlignTrailing);
    state->left->hide();
    // Needs the discount and paid fields and both labels, so it cannot run any earlier; it fills
    // in the figures of the still empty invoice.
    refreshTotals(*state);
    // An invoice opened from an appointment starts with the service it was booked for.
    if (const std::optional<Row> booked = appointmentService(clinic, apptId))
        addService(state, *booked);

    const QString patientId = s(patient.value(QStringLiteral("id")));
    // Turns the draft into rows and writes the invoice. A lambda coroutine reads its captures
    // through the lambda object, not from its own frame; this body never suspends, so they are all
    // read during the call. An added co_await would make it depend on that object staying alive.
    // An exception from charge is not caught here and leaves through the task.
    const kit::FormDialog::Save save = [state, &clinic, patientId, apptId,
                                        visitId]() mutable -> QCoro::Task<std::optional<QString>> {
        Rows lines;
        for (const DraftLine& l : state->lines) {
            Row line{{QStringLiteral("name"), l.name},
                     {QStringLiteral("qty"), l.qty},
                     {QStringLiteral("price"), l.price}};
            // The key is set only for a line picked from the services; a free line is stored
            // without it, not with an empty id.
            if (!l.serviceId.isEmpty()) line.insert(QStringLiteral("service_id"), l.serviceId);
            lines << line;
        }
        const QString paidText = state->paid->text().trimmed();
        // Blank means that no amount was stated and is passed as nullopt; a typed 0 is passed as
        // the number 0. Folding the two together would lose the difference that refreshTotals also
        // shows.
        const std::optional<double> paid =
            paidText.isEmpty() ? std::nullopt : std::optional<double>(n(paidText));
        // The id is left in the shared state because the save function's own result has no place
        // for it. If charge throws, the id stays empty and nothing is printed afterwards.
        state->invoiceId = clinic.charge(patientId, lines, *state->method, paid, visitId, apptId,
                                         state->discountValue());
        co_return std::nullopt;
    };
    // Parented to the screen's window, the dialog can be destroyed with it during the wait; the
    // QPointer tells whether there is still something to delete.
    QPointer<kit::FormDialog> dialog =
        new kit::FormDialog(QStringLiteral("فاتورة — ") + s(patient.value(QStringLiteral("name"))),
                            fields, save, theme::dialogWidth::form, QStringLiteral("حفظ الفاتورة"),
                            context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("chargeDialog"));
    // The total and what stays owed stay in view however many lines are added.
    auto* totals = new QWidget;
    totals->setObjectName(QStringLiteral("totals"));
    auto* totalsCol = kit::vbox(totals, theme::Space::None);
    totalsCol->addWidget(totalRow);
    totalsCol->addWidget(state->left);
    dialog->pin(totals);
    const bool saved = co_await dialog->ask();
    if (dialog) dialog->deleteLater();
    // The widgets in `state` may be gone by now, so only its plain values are read. A cancelled
    // dialog or an empty id ends the flow without printing.
    if (!saved || state->invoiceId.isEmpty()) co_return;
    if (printsOnSave(clinic)) {
        // Started without waiting; its failure is ignored (the invoice is saved).
        printQuietly(origin, clinic, state->invoiceId);
    }
}

// Applies the print setting that ends chargeDialog to an invoice the caller has already saved. It
// returns without waiting for the printing to finish, and a failure is not reported. The task gets
// its own copy of the id and a QPointer to the widget, so neither needs to outlive the call.
void invoiceIssued(QWidget* origin, Clinic& clinic, const QString& invoiceId) {
    if (printsOnSave(clinic)) printQuietly(origin, clinic, invoiceId);
}

// ---- patientPayment ---------------------------------------------------------------------------

QCoro::Task<void> patientPayment(QWidget* context, Clinic& clinic, Row patient) {
    const QString patientId = s(patient.value(QStringLiteral("id")));
    // The stored balance, which may have moved since the caller read the row.
    const std::optional<Row> stored = clinic.patient(patientId);
    // Falls back to the caller's row when the patient is not found in the repository.
    const double balance = n((stored ? *stored : patient).value(QStringLiteral("balance")));

    kit::FieldOptions amountOptions;
    amountOptions.number = true;
    amountOptions.autofocus = true;
    amountOptions.suffix = Money::symbol();
    auto* amount = new kit::Field(QStringLiteral("المبلغ"), amountOptions);
    amount->lineEdit()->setObjectName(QStringLiteral("amount"));
    // The commas that group thousands are taken out so that the field holds a plain number: 1,500
    // is filled in as 1500. A zero or negative balance leaves the field empty. The value is only a
    // suggestion; what the field holds at saving is what gets recorded.
    if (balance > 0) amount->setText(Money::fmt(balance, false).remove(QLatin1Char(',')));
    auto method = std::make_shared<QString>();
    // Also puts the preselected code into `method`, which the save function reads through the same
    // shared string.
    auto* methods = methodChips(clinic, method);
    auto* note = new kit::Field(QStringLiteral("ملاحظة"));
    note->lineEdit()->setObjectName(QStringLiteral("note"));

    // `amount` and `note` are raw pointers to fields shown in the dialog, so this may run only
    // while the dialog exists. `method` is shared and has no such limit.
    const kit::FormDialog::Save save = [&clinic, patientId, amount, method,
                                        note]() mutable -> QCoro::Task<std::optional<QString>> {
        clinic.payment(patientId, n(amount->text().trimmed()), *method, note->text().trimmed());
        co_return std::nullopt;
    };
    QPointer<kit::FormDialog> dialog = new kit::FormDialog(
        QStringLiteral("قبض دفعة من ") + s(patient.value(QStringLiteral("name"))),
        {amount, caption(QStringLiteral("طريقة الدفع")), methods, note}, save,
        theme::dialogWidth::narrow, QStringLiteral("تسجيل الدفعة"),
        context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("paymentDialog"));
    // The answer is ignored: the payment is recorded inside `save`, and nothing is left to do
    // after either outcome.
    co_await dialog->ask();
    if (dialog) dialog->deleteLater();
}

// ---- showInvoice ------------------------------------------------------------------------------

namespace {

// One line of the invoice window: the label takes the spare width and pushes the amount to the far
// side. `labelColor` tints the label only; the amount keeps the ink colour.
QWidget* amountRow(const QString& label, const QString& amount, const QFont& font,
                   const QColor& labelColor = theme::ink) {
    auto* row = new QWidget;
    auto* h = kit::hbox(row, theme::Space::M);
    auto* l = kit::label(label, font, labelColor, true);
    h->addWidget(l, 1);
    auto* a = kit::label(amount, font, theme::ink);
    a->setAlignment(Qt::AlignVCenter | Qt::AlignLeading);
    h->addWidget(a);
    return row;
}

// The invoice's print and save actions; each reports its failure as a toast.
QCoro::Task<void> printFrom(QPointer<QDialog> dialog, Clinic& clinic, QString invoiceId) {
    // Started from a click and not awaited, so failures have to be handled here. The dialog may be
    // closed while printing runs, which is why the pointer is tested again before the toast.
    try {
        QWidget* context = dialog.data();
        co_await printInvoice(context, clinic, invoiceId);
    } catch (const std::exception& e) {
        if (dialog) kit::toast(dialog, kit::failureText(e), true);
    }
}

// Saves the invoice as a PDF. An empty result means there is no file to announce, so no toast
// appears. As in printFrom, the dialog is checked again after the wait.
QCoro::Task<void> savePdfFrom(QPointer<QDialog> dialog, Clinic& clinic, QString invoiceId) {
    try {
        QWidget* context = dialog.data();
        const std::optional<QString> path = co_await saveInvoicePdf(context, clinic, invoiceId);
        if (path && dialog) kit::toast(dialog, QStringLiteral("حُفظ الملف."));
    } catch (const std::exception& e) {
        if (dialog) kit::toast(dialog, kit::failureText(e), true);
    }
}

} // namespace

// Shows one invoice as it stands when the window opens: the record is loaded once and the figures
// are not refreshed while it stays open. If the invoice cannot be loaded, the call ends without a
// window. The id is taken by value because the coroutine outlasts the caller's expression.
QCoro::Task<void> showInvoice(QWidget* context, Clinic& clinic, QString invoiceId) {
    const std::optional<InvoiceRecord> record = loadInvoice(clinic, invoiceId);
    if (!record) co_return;
    const std::optional<Row> invoice = record->invoice;
    const std::optional<Row> patient = record->patient;
    const Rows lines = record->lines;

    auto* dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("invoiceDialog"));
    const QString number = QString::number(i(invoice->value(QStringLiteral("number"))));
    dialog->setWindowTitle(QStringLiteral("فاتورة رقم ") + number);
    auto* col = kit::vbox(
        dialog, theme::Space::Cozy,
        kit::Insets{theme::Space::XL, theme::Space::XL, theme::Space::XL, theme::Space::L});

    auto* head = new QHBoxLayout;
    head->addWidget(kit::label(QStringLiteral("فاتورة رقم ") + number,
                               theme::font(theme::Type::Title, theme::Weight::Semibold),
                               theme::ink));
    head->addStretch(1);
    const auto issued = util::parseUtc(invoice->value(QStringLiteral("issued_at")));
    auto* when = kit::label(issued ? issued->toString(QStringLiteral("yyyy/MM/dd  HH:mm"))
                                   : QStringLiteral("—"),
                            theme::font(theme::Type::Label), theme::faint);
    when->setObjectName(QStringLiteral("issued"));
    head->addWidget(when);
    col->addLayout(head);

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("invoiceBody"));
    body->setFixedWidth(460);
    auto* b = kit::vbox(body, theme::Space::S);
    b->addWidget(kit::label(patient ? s(patient->value(QStringLiteral("name"))) : QString(),
                            theme::font(theme::Type::Subtitle, theme::Weight::Bold), theme::ink));
    for (const Row& line : lines) {
        // The quantity is shown as a whole number, halves rounded away from zero: 2.5 appears as
        // 3. The amount beside it is the stored line total, not a product of the rounded quantity.
        const QString qty =
            QString::number(qint64(util::roundHalfAway(n(line.value(QStringLiteral("qty"))))));
        auto* row = amountRow(s(line.value(QStringLiteral("name"))) + QStringLiteral(" × ") + qty,
                              Money::fmt(line.value(QStringLiteral("total"))),
                              theme::font(theme::Type::Body));
        row->setObjectName(QStringLiteral("invoiceLine"));
        b->addWidget(row);
    }
    b->addWidget(kit::divider());
    const double discount = n(invoice->value(QStringLiteral("discount")));
    if (discount > 0)
        b->addWidget(amountRow(QStringLiteral("حسم"), QStringLiteral("− ") + Money::fmt(discount),
                               theme::font(theme::Type::Body), theme::muted));
    auto* total =
        amountRow(QStringLiteral("الإجمالي"), Money::fmt(invoice->value(QStringLiteral("total"))),
                  theme::font(theme::Type::Title, theme::Weight::Bold));
    total->setObjectName(QStringLiteral("invoiceTotal"));
    b->addWidget(total);
    auto* paid =
        amountRow(QStringLiteral("المدفوع"), Money::fmt(invoice->value(QStringLiteral("paid"))),
                  theme::font(theme::Type::Body), theme::muted);
    paid->setObjectName(QStringLiteral("invoicePaid"));
    b->addWidget(paid);
    // The patient's payments since, as the money rule attributes them, and what stays owed.
    if (record->paidSince > 0) {
        auto* since =
            amountRow(QStringLiteral("دُفع لاحقاً من حساب المريض"), Money::fmt(record->paidSince),
                      theme::font(theme::Type::Body), theme::muted);
        since->setObjectName(QStringLiteral("invoicePaidSince"));
        b->addWidget(since);
    }
    // Both the amount paid with the invoice and the later payments count: a total of 200 with 50
    // paid at first and 100 since is worked out as remaining(200, 150). Unlike the discount and
    // the later payments, this row also appears at zero, with its label in the success colour.
    const double left =
        MoneyRule::remaining(n(invoice->value(QStringLiteral("total"))),
                             n(invoice->value(QStringLiteral("paid"))) + record->paidSince);
    auto* remainder = amountRow(QStringLiteral("الباقي"), Money::fmt(left),
                                theme::font(theme::Type::Body, theme::Weight::Semibold),
                                left > 0 ? theme::warning : theme::success);
    remainder->setObjectName(QStringLiteral("invoiceLeft"));
    b->addWidget(remainder);
    col->addWidget(body);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(theme::px(theme::Space::S));
    auto* print = kit::button(QStringLiteral("طباعة"), kit::ButtonKind::Filled,
                              QStringLiteral("print"), dialog);
    print->setObjectName(QStringLiteral("printInvoice"));
    auto* pdf = kit::button(QStringLiteral("حفظ PDF"), kit::ButtonKind::Outlined,
                            QStringLiteral("picture_as_pdf"), dialog);
    pdf->setObjectName(QStringLiteral("saveInvoicePdf"));
    auto* close = kit::button(QStringLiteral("إغلاق"), kit::ButtonKind::Text, {}, dialog);
    close->setObjectName(QStringLiteral("closeInvoice"));
    // Push buttons in a QDialog are auto-default, so Enter could press one of them, such as print;
    // here they react only when used directly.
    for (QPushButton* button : {print, pdf, close})
        button->setAutoDefault(false);
    QPointer<QDialog> guard(dialog);
    // The task runs on its own while the window stays usable. The handler holds a reference to the
    // clinic, which must therefore outlive the dialog, and a QPointer that lets the task notice a
    // closed window.
    QObject::connect(print, &QPushButton::clicked, dialog,
                     [guard, &clinic, invoiceId] { printFrom(guard, clinic, invoiceId); });
    QObject::connect(pdf, &QPushButton::clicked, dialog,
                     [guard, &clinic, invoiceId] { savePdfFrom(guard, clinic, invoiceId); });
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addStretch(1);
    buttons->addWidget(close);
    buttons->addWidget(pdf);
    buttons->addWidget(print);
    col->addLayout(buttons);

    // Keeps the caller waiting until the window is closed. Nothing after this touches `dialog`, so
    // it may already be destroyed when the wait ends.
    co_await kit::openAndWait(dialog);
}
