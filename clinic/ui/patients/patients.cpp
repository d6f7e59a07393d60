#include "clinic/ui/patients/patients.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/ui/entry/module_page.h"

#include <QVBoxLayout>

PatientsScreen::PatientsScreen(Clinic& clinic, QWidget* parent)
    : QWidget(parent), m_clinic(clinic) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(modulePage(QStringLiteral("المرضى")));
}

QCoro::Task<std::optional<QString>> editPatient(QWidget*, Clinic&, std::optional<Row>, QString) {
    co_return std::nullopt;
}

QCoro::Task<std::optional<Row>> pickPatient(QWidget*, Clinic&) {
    co_return std::nullopt;
}

void openPatient(QWidget*, Clinic&, const QString&) {}
