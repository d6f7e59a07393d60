// ReportsPanel: a live list of the patient's reports with a print button per report.
#include "clinic/ui/report/reports_panel.h"

#include "clinic/core/read/clinic_lists.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/core/repo/report_work.h"
#include "clinic/ui/report/report_dialog.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/kit/live.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString text(const Row& row, const char* key) {
    return util::s(row.value(QLatin1String(key)));
}

QWidget* reportRow(Clinic& clinic, const Row& report, QWidget* context) {
    auto* box = new QWidget;
    auto* r = kit::hbox(box, theme::Space::Tight,
                        kit::Insets{.top = theme::Space::XS, .bottom = theme::Space::XS});
    auto* titles = kit::vbox(nullptr, theme::Space::XXS);
    auto* title = kit::label(ReportWork::kindLabel(text(report, "kind")) + QStringLiteral(" #") +
                                 QString::number(util::i(report.value(QStringLiteral("number")))),
                             theme::font(theme::Type::Body, theme::Weight::Semibold), theme::ink);
    title->setObjectName(QStringLiteral("reportTitle"));
    const auto issued = util::parseDate(report.value(QStringLiteral("issued_on")));
    QString sub = issued ? issued->toString(QStringLiteral("yyyy/MM/dd")) : QStringLiteral("—");
    if (const qint64 days = util::i(report.value(QStringLiteral("rest_days"))); days >= 1)
        sub += QStringLiteral(" · ") + ReportWork::restDays(int(days));
    titles->addWidget(title);
    titles->addWidget(kit::label(sub, theme::font(theme::Type::Caption), theme::faint));
    r->addLayout(titles, 1);
    auto* print = kit::iconButton(QStringLiteral("print"), QStringLiteral("طباعة"));
    print->setObjectName(QStringLiteral("printReport"));
    const QString id = text(report, "id");
    Clinic* repo = &clinic;
    QObject::connect(print, &QPushButton::clicked, box,
                     [repo, id, context] { printMedicalReport(context, *repo, id); });
    r->addWidget(print, 0, Qt::AlignVCenter);
    return box;
}

} // namespace

ReportsPanel::ReportsPanel(Clinic& clinic, Row patient, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("reportsPanel"));
    const QString patientId = text(patient, "id");
    Clinic* repo = &clinic;
    auto* live = new kit::Live<Rows>(
        clinic.db(),
        [repo](const QVariantList& deps) -> QCoro::Task<Rows> {
            co_return patientReports(*repo, deps.value(0).toString());
        },
        [repo, this](const Rows& rows) -> QWidget* {
            if (rows.isEmpty()) {
                auto* none = kit::label(QStringLiteral("إجازة مرضية، أو إثبات مراجعة، أو تقرير "
                                                       "علاج، بتوقيعك وختم العيادة."),
                                        theme::font(theme::Type::Hint), theme::muted, true);
                none->setObjectName(QStringLiteral("noReports"));
                return none;
            }
            auto* list = new QWidget;
            auto* col = kit::vbox(list);
            for (qsizetype k = 0; k < rows.size(); ++k) {
                if (k > 0) col->addWidget(kit::divider());
                col->addWidget(reportRow(*repo, rows[k], this));
            }
            return list;
        },
        QVariantList{patientId});

    auto* add =
        kit::button(QStringLiteral("تقرير طبي"), theme::ButtonKind::Text, QStringLiteral("add"));
    add->setObjectName(QStringLiteral("newReport"));
    connect(add, &QPushButton::clicked, this,
            [this, repo, patient] { writeMedicalReport(this, *repo, patient); });
    kit::vbox(this)->addWidget(new kit::Panel(QStringLiteral("التقارير الطبية"), live, add));
}
