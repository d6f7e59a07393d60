// The registry of the patient file's module panels. Each module's panel is added here as
// one entry, for example the dental chart with order panelOrder::dental and a condition
// clinic.has("dental").
#include "clinic/ui/patients/patient_panels.h"

#include "clinic/ui/files/files_panel.h"
#include "clinic/ui/report/reports_panel.h"

#include "clinic/core/repo/clinic.h"

#include <algorithm>

QList<PatientPanel>& patientPanels() {
    static QList<PatientPanel> panels{
        // The patient's medical reports, for doctors.
        PatientPanel{QStringLiteral("reports"),
                     panelOrder::reports,
                     true,
                     {},
                     [](Clinic& clinic, const Row& patient) -> QWidget* {
                         return new ReportsPanel(clinic, patient);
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

QList<PatientPanel> panelsFor(const Clinic& clinic, const Row& patient, bool doctor) {
    QList<PatientPanel> out;
    for (const PatientPanel& p : patientPanels()) {
        if (p.doctorsOnly && !doctor) continue;
        if (p.applies && !p.applies(clinic, patient)) continue;
        out << p;
    }
    std::stable_sort(out.begin(), out.end(), [](const PatientPanel& a, const PatientPanel& b) {
        return a.order < b.order;
    });
    return out;
}

int panelAge(const Row& patient) {
    return Clinic::age(patient.value(QStringLiteral("birth_date"))).value_or(99);
}
