// Choosing the patient file's panels for one patient from the registry, which the clinic's
// entry fills (entry/clinic_registry.cpp).
#include "clinic/ui/patients/patient_panels.h"

#include "clinic/core/repo/clinic.h"

#include <algorithm>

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
