#include "clinic/ui/patients/patient_screen.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/ui/entry/module_page.h"

#include <QVBoxLayout>

PatientScreen::PatientScreen(Clinic& clinic, const QString& patientId, QWidget* parent)
    : QWidget(parent), m_clinic(clinic), m_id(patientId) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(modulePage(QStringLiteral("المريض")));
}
