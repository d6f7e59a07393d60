// The services catalogue: the list of services with their kind, duration, state and price,
// and the dialog that creates or edits one service through Clinic::saveService.
#include "clinic/ui/services/services.h"

#include "clinic/core/read/clinic_lists.h"
#include "clinic/core/repo/clinic.h"
#include "desk/core/util/money.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/data_list.h"
#include "desk/ui/kit/dropdown.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/kit/live.h"
#include "desk/ui/shell/desk_page.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The kinds in the order the kind list offers them, with their labels.
QList<QPair<QString, QString>> kinds() {
    // Labels and codes are matched by position alone: the first label goes with the first entry of
    // Clinic::serviceKinds(), and so on. A kind added there needs its label at the same index
    // here.
    static const QStringList labels{QStringLiteral("معاينة"), QStringLiteral("مراجعة"),
                                    QStringLiteral("إجراء"), QStringLiteral("تحليل"),
                                    QStringLiteral("أخرى")};
    QList<QPair<QString, QString>> out;
    const QStringList codes = Clinic::serviceKinds();
    // The loop runs over the codes, so serviceKinds() must not return more than the five labels; a
    // sixth code would index past the end of labels.
    for (int k = 0; k < codes.size(); ++k)
        out << qMakePair(codes.at(k), labels.at(k));
    return out;
}

// An empty kind or one outside the table reads as "أخرى".
QString kindLabel(const QString& code) {
    for (const auto& [key, label] : kinds())
        if (key == code) return label;
    return QStringLiteral("أخرى");
}

// An empty flag counts as active.
bool isActive(const Row& sv) {
    const QVariant flag = sv.value(QStringLiteral("is_active"));
    // The emptiness test comes first, so a row without the flag is active whatever util::b makes
    // of an empty value.
    return util::s(flag).isEmpty() || util::b(flag);
}

QList<kit::Col> columns() {
    return {
        kit::Col(QStringLiteral("الخدمة"), 4).reads(QStringLiteral("name")).strong(),
        kit::Col(QStringLiteral("النوع"), 2)
            .reads([](const Row& r) { return kindLabel(util::s(r.value("kind"))); })
            .asPill([](const Row&) { return theme::ink; }),
        kit::Col(QStringLiteral("المدة"), 1).reads([](const Row& r) {
            const qint64 minutes = util::i(r.value("minutes"));
            // A duration below 1 counts as not set: 0 shows a dash, 30 shows the number with its
            // unit. editService leaves its field blank by the same limit.
            return minutes < 1 ? QStringLiteral("—")
                               : QString::number(minutes) + QStringLiteral(" د");
        }),
        kit::Col(QStringLiteral("الحالة"), 1)
            .reads([](const Row& r) {
                return isActive(r) ? QStringLiteral("فعّالة") : QStringLiteral("موقوفة");
            })
            .asPill([](const Row& r) { return isActive(r) ? theme::success : theme::muted; }),
        kit::Col(QStringLiteral("السعر"), 2, true).reads([](const Row& r) {
            return Money::fmt(r.value("price"));
        }),
    };
}

} // namespace

// The screen and the list's loader hold `clinic` by reference, so it must outlive this widget.
ServicesScreen::ServicesScreen(Clinic& clinic, QWidget* parent)
    : QWidget(parent), m_clinic(clinic) {
    setObjectName(QStringLiteral("servicesScreen"));
    auto* add =
        kit::button(QStringLiteral("خدمة جديدة"), kit::ButtonKind::Filled, QStringLiteral("add"));
    add->setObjectName(QStringLiteral("newService"));
    // No row is passed, which makes editService create a service. The returned task is dropped: a
    // QCoro task starts at once and runs on without being awaited.
    connect(add, &QPushButton::clicked, this, [this] { editService(this, m_clinic); });

    // Nothing here refreshes the list after a save; that is left to Live, which is given
    // clinic.changes() and the loader.
    auto* live = new kit::Live<Rows>(
        clinic.changes(),
        [&clinic](const QVariantList&) -> QCoro::Task<Rows> {
            co_return loadServices(clinic, false);
        },
        [this](const Rows& rows) -> QWidget* {
            auto* empty = new kit::EmptyState(QStringLiteral("medical_services"),
                                              QStringLiteral("لا خدمات بعد"),
                                              QStringLiteral("أضف المعاينة والمراجعة وأسعارها."));
            auto* list = new kit::DataList(
                columns(), rows, [](int) {}, empty);
            list->setObjectName(QStringLiteral("servicesList"));
            // The signal carries the whole row, and the id in it makes editService update that
            // service.
            connect(list, &kit::DataList::rowActivated, this,
                    [this](int, const Row& sv) { editService(this, m_clinic, sv); });
            return list;
        });

    auto* page = new DeskPage(
        QStringLiteral("الخدمات والأسعار"), live,
        DeskPageOptions{
            QStringLiteral("المعاينة، المراجعة، الإجراءات… تظهر عند كتابة الفاتورة وحجز الموعد"),
            {add},
            false});
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(QMargins());
    root->addWidget(page);
}

// `sv` is taken by value so that it lives in the coroutine's frame. `clinic` is a reference and
// must last until the dialog closes; `context` is used only before the first suspension.
QCoro::Task<void> editService(QWidget* context, Clinic& clinic, std::optional<Row> sv) {
    // Stays empty for a new service; saveService receives it unchanged.
    const QString id = sv ? util::s(sv->value(QStringLiteral("id"))) : QString();

    kit::FieldOptions first;
    first.autofocus = true;
    auto* name = new kit::Field(QStringLiteral("اسم الخدمة"), first);
    name->setObjectName(QStringLiteral("serviceName"));
    kit::FieldOptions number;
    number.number = true;
    // Copied before the suffix is set, so the minutes field shares the numeric option but shows no
    // currency.
    kit::FieldOptions money = number;
    money.suffix = Money::symbol();
    auto* price = new kit::Field(QStringLiteral("السعر"), money);
    price->setObjectName(QStringLiteral("servicePrice"));
    auto* minutes = new kit::Field(QStringLiteral("المدة بالدقائق"), number);
    minutes->setObjectName(QStringLiteral("serviceMinutes"));
    auto* numbers = new QWidget;
    auto* numbersRow = kit::hbox(numbers, theme::Space::M);
    numbersRow->addWidget(price, 1);
    numbersRow->addWidget(minutes, 1);

    QString kind = sv ? util::s(sv->value(QStringLiteral("kind"))) : QString();
    // Covers both a new service and a stored row whose kind is empty.
    if (kind.isEmpty()) kind = QStringLiteral("consultation");
    auto* kindList = new kit::Dropdown(QStringLiteral("النوع"), kind, kinds(), {});
    kindList->setObjectName(QStringLiteral("serviceKind"));
    auto* active = new QCheckBox(QStringLiteral("فعّالة"));
    active->setObjectName(QStringLiteral("serviceActive"));
    active->setFont(theme::font(theme::Type::Input));
    // A new service starts active; an edited one follows the list's rule, so an empty flag shows
    // as ticked and is saved as true.
    active->setChecked(!sv || isActive(*sv));

    if (sv) {
        name->setText(util::s(sv->value(QStringLiteral("name"))));
        // Grouping commas are stripped, so a price formatted as 1,500 enters the field as 1500,
        // plain digits for util::n to read on saving.
        price->setText(
            Money::fmt(sv->value(QStringLiteral("price")), false).remove(QLatin1Char(',')));
        const qint64 m = util::i(sv->value(QStringLiteral("minutes")));
        if (m >= 1) minutes->setText(QString::number(m));
    }

    // The callback answers an error message, or nullopt when the save went through. Its body never
    // awaits, so the captures are read before the call returns; adding a co_await would require
    // the lambda object to outlive the suspension.
    auto* dialog = new kit::FormDialog(
        sv ? QStringLiteral("تعديل الخدمة") : QStringLiteral("خدمة جديدة"),
        {name, numbers, kindList, active},
        [&clinic, id, name, price, minutes, kindList,
         active]() -> QCoro::Task<std::optional<QString>> {
            // The price is converted to a number here, while the minutes go as trimmed text, so a
            // blank field reaches saveService as an empty string.
            const Row values{
                {QStringLiteral("name"), name->text()},
                {QStringLiteral("price"), util::n(price->text().trimmed())},
                {QStringLiteral("minutes"), minutes->text().trimmed()},
                {QStringLiteral("kind"), kindList->value().value_or(QString())},
                {QStringLiteral("is_active"), active->isChecked()},
            };
            try {
                // Only ClinicError becomes a message for the dialog; other exceptions leave
                // through the task.
                clinic.saveService(values, id);
            } catch (const ClinicError& e) {
                co_return e.message();
            }
            co_return std::nullopt;
        },
        520, QStringLiteral("حفظ"), context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("serviceDialog"));
    // The dialog may be destroyed with its parent window while ask() is awaited; the guard then
    // turns null and the deletion is skipped.
    QPointer<kit::FormDialog> guard(dialog);
    co_await dialog->ask();
    // Deferred deletion lets dialog code that may still be on the stack finish first.
    if (guard) guard->deleteLater();
}
