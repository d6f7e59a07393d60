#include "clinic/ui/services/services.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/ui/entry/module_page.h"

#include <QVBoxLayout>

ServicesScreen::ServicesScreen(Clinic& clinic, QWidget* parent)
    : QWidget(parent), m_clinic(clinic) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(modulePage(QStringLiteral("الخدمات والأسعار")));
}

QCoro::Task<void> editService(QWidget*, Clinic&, std::optional<Row>) {
    co_return;
}
