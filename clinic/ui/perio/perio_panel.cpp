// PerioPanel: a live list of the patient's periodontal charts.
#include "clinic/ui/perio/perio_panel.h"

#include "clinic/core/perio/perio_work.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/ui/common/screen_nav.h"
#include "clinic/ui/perio/perio_screen.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/kit/list_panel.h"
#include "desk/ui/theme/palette.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A chart's row: its date, its kind, the facts of its summary and a chevron.
kit::Entry chartEntry(const Row& chart) {
    kit::Entry e;
    e.icon = QStringLiteral("monitor_heart");
    e.iconColor = theme::brand;
    const QString on = util::s(chart.value(QStringLiteral("examined_on")));
    // An examination of 5 March 2024 is titled "2024/03/05". When no date can be read the title is
    // a dash, so the row still appears and its chart can be opened.
    const auto date = util::parseDate(on);
    e.title = date ? date->toString(QStringLiteral("yyyy/MM/dd")) : QStringLiteral("—");
    e.tag = PerioWork::kindLabel(util::s(chart.value(QStringLiteral("kind"))));
    // The facts are put on one line with a middle dot between them; a summary that yields no facts
    // leaves the line empty.
    e.sub = PerioWork::facts(PerioWork::json(chart.value(QStringLiteral("summary"))))
                .join(QStringLiteral(" · "));
    e.chevron = true;
    e.tappable = true;
    return e;
}

} // namespace

PerioPanel::PerioPanel(Clinic& clinic, Row patient, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("perioPanel"));
    const QString patientId = util::s(patient.value(QStringLiteral("id")));
    // The handlers and the loader run after this constructor has returned, so they keep a pointer
    // to the clinic, which must outlive the panel.
    Clinic* repo = &clinic;
    auto* add =
        kit::button(QStringLiteral("فحص لثة جديد"), theme::ButtonKind::Text, QStringLiteral("add"));
    add->setObjectName(QStringLiteral("newPerio"));
    connect(add, &QPushButton::clicked, this, [this, repo, patientId] {
        try {
            // The chart is stored first, because PerioScreen is given only an id and loads the
            // record itself. A ClinicError here leaves the user on the list with the message.
            const QString id = PerioWork::newPerio(*repo, patientId);
            clinicui::pushScreen(this, new PerioScreen(*repo, id));
        } catch (const ClinicError& e) {
            kit::toast(this, e.message(), true);
        }
    });
    m_list = new kit::ListPanel(
        clinic.changes(),
        [repo](const QVariantList& deps) -> QCoro::Task<Rows> {
            // The patient's id arrives as the first dependency, the one given in the list below.
            // value(0) yields an empty id instead of failing when that list is empty.
            co_return PerioWork::charts(*repo, deps.value(0).toString());
        },
        chartEntry,
        {QStringLiteral("اللثة"),
         QStringLiteral("لا يوجد فحص لثة بعد. عمق الجيب وحافة اللثة والنزف والبلاك في ستة مواقع "
                        "لكل سن."),
         QStringLiteral("noPerio"), add},
        QVariantList{patientId});
    connect(m_list, &kit::ListPanel::activated, this, [this, repo](const Row& chart) {
        // Only the id is taken from the row; the screen reads the chart afresh.
        clinicui::pushScreen(this,
                             new PerioScreen(*repo, util::s(chart.value(QStringLiteral("id")))));
    });
    kit::vbox(this)->addWidget(m_list);
}
