// ReportsPanel: a live list of the patient's reports; activating one prints it again.
#include "clinic/ui/report/reports_panel.h"

#include "clinic/core/read/clinic_lists.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/core/repo/report_work.h"
#include "clinic/ui/report/report_dialog.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/kit/list_panel.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Builds a live list of one patient's medical reports. The constructor gives kit::Live a query on
// cl_medical_reports and a function that turns the rows it yields into widgets: one reportRow per
// report, or a hint when there are none. The button on a row prints that report by its id, and the
// button in the panel's header writes a new one; both start a coroutine from report_dialog.h and
// do not wait for it. The Clinic is held by pointer in the callbacks, so it must outlive the
// panel.
QString text(const Row& row, const char* key) {
    return util::s(row.value(QLatin1String(key)));
}

// A report's row: its kind and number, its date and rest days, and the print glyph:
// activating the row prints the report again.
kit::Entry reportEntry(const Row& report) {
    kit::Entry e;
    e.icon = QStringLiteral("description");
    e.iconColor = theme::brand;
    e.title = ReportWork::kindLabel(text(report, "kind")) + QStringLiteral(" #") +
              QString::number(util::i(report.value(QStringLiteral("number"))));
    const auto issued = util::parseDate(report.value(QStringLiteral("issued_on")));
    e.sub = issued ? issued->toString(QStringLiteral("yyyy/MM/dd")) : QStringLiteral("—");
    if (const qint64 days = util::i(report.value(QStringLiteral("rest_days"))); days >= 1)
        e.sub += QStringLiteral(" · ") + ReportWork::restDays(int(days));
    e.action = QStringLiteral("print");
    e.tappable = true;
    return e;
}

} // namespace

ReportsPanel::ReportsPanel(Clinic& clinic, Row patient, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("reportsPanel"));
    const QString patientId = text(patient, "id");
    Clinic* repo = &clinic;
    auto* add =
        kit::button(QStringLiteral("تقرير طبي"), theme::ButtonKind::Text, QStringLiteral("add"));
    add->setObjectName(QStringLiteral("newReport"));
    connect(add, &QPushButton::clicked, this,
            [this, repo, patient] { writeMedicalReport(this, *repo, patient); });
    m_list = new kit::ListPanel(
        clinic.changes(),
        [repo](const QVariantList& deps) -> QCoro::Task<Rows> {
            co_return patientReports(*repo, deps.value(0).toString());
        },
        reportEntry,
        {QStringLiteral("التقارير الطبية"),
         QStringLiteral("إجازة مرضية، أو إثبات مراجعة، أو تقرير علاج، بتوقيعك وختم العيادة."),
         QStringLiteral("noReports"), add},
        QVariantList{patientId});
    // The print flow runs on the module's stack, not on this panel, which a synchronisation
    // may rebuild while it runs.
    connect(m_list, &kit::ListPanel::activated, this, [this, repo](const Row& report) {
        printMedicalReport(this, *repo, text(report, "id"));
    });
    kit::vbox(this)->addWidget(m_list);
}
