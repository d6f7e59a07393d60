// The clinic's registries, filled at its entry: the routes between screens, the panels of
// the patient file and the panels of the visit screen. A new area of the clinic (a folder of
// clinic/ui) joins by adding its entries here; the screens it appears on do not change.
#include "clinic/core/product/clinic_modules.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/ui/care/pregnancy_panel.h"
#include "clinic/ui/care/vaccines_panel.h"
#include "clinic/ui/common/routes.h"
#include "clinic/ui/dental/dental_chart.h"
#include "clinic/ui/files/files_panel.h"
#include "clinic/ui/patients/patient_panels.h"
#include "clinic/ui/patients/patient_screen.h"
#include "clinic/ui/perio/perio_panel.h"
#include "clinic/ui/report/reports_panel.h"
#include "clinic/ui/visit/visit_panels.h"
#include "clinic/ui/visit/visit_screen.h"

namespace clinicui {

const QHash<QString, ScreenFactory>& routes() {
    static const QHash<QString, ScreenFactory> table{
        {QString::fromUtf16(route::patient),
         [](Clinic& clinic, const QString& id) -> QWidget* {
             return new PatientScreen(clinic, id);
         }},
        {QString::fromUtf16(route::visit),
         [](Clinic& clinic, const QString& id) -> QWidget* { return new VisitScreen(clinic, id); }},
    };
    return table;
}

} // namespace clinicui

QList<PatientPanel>& patientPanels() {
    static QList<PatientPanel> panels{
        // The dental chart with the treatment plan; members who are not doctors see it
        // read-only.
        PatientPanel{QStringLiteral("dental"), panelOrder::dental, false,
                     [](const Clinic& clinic, const Row&) {
                         return clinic.has(QString::fromUtf16(modules::dental));
                     },
                     [](Clinic& clinic, const Row& patient) -> QWidget* {
                         return new DentalChart(clinic, patient);
                     }},
        // The patient's medical reports, for doctors.
        PatientPanel{QStringLiteral("reports"),
                     panelOrder::reports,
                     true,
                     {},
                     [](Clinic& clinic, const Row& patient) -> QWidget* {
                         return new ReportsPanel(clinic, patient);
                     }},
        // The periodontal charts, in a dental clinic.
        PatientPanel{QStringLiteral("perio"), panelOrder::perio, true,
                     [](const Clinic& clinic, const Row&) {
                         return clinic.has(QString::fromUtf16(modules::dental));
                     },
                     [](Clinic& clinic, const Row& patient) -> QWidget* {
                         return new PerioPanel(clinic, patient);
                     }},
        // The pregnancy follow-up, for a patient not recorded as male.
        PatientPanel{QStringLiteral("pregnancy"), panelOrder::pregnancy, true,
                     [](const Clinic& clinic, const Row& patient) {
                         return clinic.has(QString::fromUtf16(modules::pregnancy)) &&
                                !util::s(patient.value(QStringLiteral("gender")))
                                     .startsWith(QLatin1Char('m'));
                     },
                     [](Clinic& clinic, const Row& patient) -> QWidget* {
                         return new PregnancyPanel(clinic, patient);
                     }},
        // The vaccinations of a child younger than 13.
        PatientPanel{QStringLiteral("vaccines"), panelOrder::vaccines, true,
                     [](const Clinic& clinic, const Row& patient) {
                         return clinic.has(QString::fromUtf16(modules::vaccines)) &&
                                panelAge(patient) < 13;
                     },
                     [](Clinic& clinic, const Row& patient) -> QWidget* {
                         return new VaccinesPanel(clinic, patient);
                     }},
        // The patient's files and X-ray images, for doctors.
        PatientPanel{QStringLiteral("files"),
                     panelOrder::files,
                     true,
                     {},
                     [](Clinic& clinic, const Row& patient) -> QWidget* {
                         return new FilesPanel(clinic, patient);
                     }},
    };
    return panels;
}

QList<VisitPanel>& visitPanels() {
    static QList<VisitPanel> panels{
        // The dental chart of the visit: work done today carries the visit.
        VisitPanel{QStringLiteral("dental"), visitOrder::dental,
                   [](const Clinic& clinic, const Row&) {
                       return clinic.has(QString::fromUtf16(modules::dental));
                   },
                   [](Clinic& clinic, const Row& patient, const QString& visitId) -> QWidget* {
                       return new DentalChart(clinic, patient, visitId);
                   }},
    };
    return panels;
}
