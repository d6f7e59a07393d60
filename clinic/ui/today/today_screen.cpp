#include "clinic/ui/today/today_screen.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/ui/entry/module_page.h"
#include "desk/ui/kit/blocks.h"

#include <QVBoxLayout>

TodayScreen::TodayScreen(Clinic& clinic, bool agenda, QWidget* parent)
    : QWidget(parent), m_clinic(clinic), m_agenda(agenda) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(modulePage(agenda ? QStringLiteral("المواعيد") : QStringLiteral("اليوم")));
}

kit::Pill* statusPill(const QString& status, QWidget* parent) {
    return new kit::Pill(status, QColor(0x6B6A66), parent);
}

QString waLink(const QString& phone, const QString&, const QString&) {
    return phone;
}
