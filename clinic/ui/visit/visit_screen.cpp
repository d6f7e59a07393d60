#include "clinic/ui/visit/visit_screen.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/ui/entry/module_page.h"

#include <QVBoxLayout>

VisitScreen::VisitScreen(Clinic& clinic, const QString& visitId, QWidget* parent)
    : QWidget(parent), m_clinic(clinic), m_id(visitId) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(modulePage(QStringLiteral("المعاينة")));
}
