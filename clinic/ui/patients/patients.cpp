// The patients list: a searchable list of the patient files, each opening the patient's screen.
#include "clinic/ui/patients/patients.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/ui/common/routes.h"
#include "clinic/ui/flows/patient_flows.h"
#include "desk/core/util/money.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/data_list.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/kit/live.h"
#include "desk/ui/kit/rows_view.h"
#include "desk/ui/kit/search_box.h"
#include "desk/ui/shell/desk_page.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

namespace {

constexpr int kSearchWidth = 420;

// Gives an empty string when Clinic::age finds no age. The callers decide what that means: the
// list column shows a dash, the picker row leaves the age out.
QString ageText(const Row& p) {
    const auto age = Clinic::age(p.value(QStringLiteral("birth_date")));
    return age ? QString::number(*age) : QString();
}

QList<kit::Col> columns() {
    // Captured by value in the readers below, because they are stored in the columns and run after
    // this function has returned.
    const auto orDash = [](const QString& s) { return s.isEmpty() ? QStringLiteral("—") : s; };
    return {
        kit::Col(QStringLiteral("رقم الملف"), 1)
            .reads([](const Row& r) { return QString::number(util::i(r.value("file_no"))); })
            .strong(),
        kit::Col(QStringLiteral("الاسم"), 4)
            .reads(QStringLiteral("name"))
            .withSub([](const Row& r) {
                // Trimmed first, so notes made of spaces count as no allergies and the name gets
                // no second line.
                const QString allergies = util::s(r.value("allergies")).trimmed();
                return allergies.isEmpty() ? QString() : QStringLiteral("تحسس: ") + allergies;
            })
            .strong(),
        kit::Col(QStringLiteral("العمر"), 1).reads([orDash](const Row& r) {
            return orDash(ageText(r));
        }),
        kit::Col(QStringLiteral("الهاتف"), 2).reads([orDash](const Row& r) {
            return orDash(util::s(r.value("phone")));
        }),
        kit::Col(QStringLiteral("آخر زيارة"), 2).reads([](const Row& r) {
            // A missing or unreadable time gives no value here, so the cell shows the dash instead
            // of a date.
            const auto at = util::parseUtc(r.value("last_visit_at"));
            return at ? at->date().toString(QStringLiteral("yyyy/MM/dd")) : QStringLiteral("—");
        }),
        kit::Col(QStringLiteral("الرصيد"), 2, true)
            .reads([](const Row& r) {
                // A balance above zero is the case shown as an amount: 150 is formatted by
                // Money::fmt, while 0 and -20 both give the dash.
                const double balance = util::n(r.value("balance"));
                return balance > 0 ? Money::fmt(balance) : QStringLiteral("—");
            })
            .colored([](const Row& r) {
                // Must use the same test as the text above, or a dash could appear in the warning
                // colour and an amount in the faint one.
                return util::n(r.value("balance")) > 0 ? theme::warning : theme::faint;
            }),
    };
}

QCoro::Task<void> newPatientThenOpen(QPointer<QWidget> context, Clinic& clinic) {
    QWidget* at = context.data();
    const std::optional<Row> none;
    const QString noName;
    const std::optional<QString> id = co_await editPatient(at, clinic, none, noName);
    if (id && context) clinicui::openPatient(context, clinic, *id);
}

} // namespace

PatientsScreen::PatientsScreen(Clinic& clinic, QWidget* parent)
    : QWidget(parent), m_clinic(clinic) {
    setObjectName(QStringLiteral("patientsScreen"));
    auto* add = kit::button(QStringLiteral("مريض جديد"), kit::ButtonKind::Filled,
                            QStringLiteral("person_add"));
    add->setObjectName(QStringLiteral("newPatient"));
    connect(add, &QPushButton::clicked, this,
            [this] { newPatientThenOpen(QPointer<QWidget>(this), m_clinic); });

    m_live = new kit::Live<Rows>(
        clinic.changes(),
        [&clinic](const QVariantList& deps) -> QCoro::Task<Rows> {
            co_return clinic.searchPatients(deps.value(0).toString());
        },
        [this](const Rows& rows) -> QWidget* {
            auto* empty =
                m_query.trimmed().isEmpty()
                    ? new kit::EmptyState(QStringLiteral("folder"),
                                          QStringLiteral("لا يوجد مرضى بعد"),
                                          QStringLiteral("أضف أول مريض لتفتح له ملفاً."))
                    : new kit::EmptyState(QStringLiteral("folder"), QStringLiteral("لا نتائج"));
            auto* list = new kit::DataList(
                columns(), rows, [](int) {}, empty);
            list->setObjectName(QStringLiteral("patientsList"));
            connect(list, &kit::DataList::rowActivated, this, [this](int, const Row& p) {
                clinicui::openPatient(this, m_clinic, util::s(p.value(QStringLiteral("id"))));
            });
            return list;
        },
        QVariantList{QString()});

    auto* search = new kit::SearchBox(
        [this](const QString& text) {
            m_query = text;
            m_live->setDeps({text});
        },
        QStringLiteral("اسم المريض، الهاتف، أو رقم الملف…"), kSearchWidth);
    search->setObjectName(QStringLiteral("patientSearch"));
    // Down from the search goes to the list, so a patient is opened without the mouse.
    search->installEventFilter(this);
    m_search = search;

    auto* body = new QWidget;
    auto* col = kit::vbox(body, theme::Space::L);
    col->addWidget(search, 0, Qt::AlignLeading);
    col->addWidget(m_live, 1);

    auto* page = new DeskPage(
        QStringLiteral("المرضى"), body,
        DeskPageOptions{QStringLiteral("ابحث بالاسم أو الهاتف أو رقم الملف"), {add}, false});
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(QMargins());
    root->addWidget(page);
}

// Handles Down in the search box alone. With no rows the key goes on to the base class as usual.
bool PatientsScreen::eventFilter(QObject* watched, QEvent* event) {
    // The event type is tested before the cast, since the filter receives every kind of event and
    // only a key event may be read as QKeyEvent.
    if (watched == m_search && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
        // The live view replaces its widget when it rebuilds, so the list is looked up at each key
        // press instead of being kept.
        if (auto* list = qobject_cast<kit::DataList*>(m_live->view());
            list && list->rowCount() > 0) {
            list->view()->setFocus(Qt::TabFocusReason);
            // An existing selection is kept; row 0 is selected only when there is none, so Enter
            // has a row to act on.
            if (list->view()->selectedRow() < 0) list->view()->selectRow(0);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
