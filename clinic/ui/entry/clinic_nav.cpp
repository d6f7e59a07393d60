// clinicNav: sixteen modules, the two laboratory ones only for dental workspaces.
#include "clinic/ui/entry/clinic_nav.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/ui/entry/module_page.h"
#include "desk/core/desk/desk.h"
#include "desk/ui/settings/settings_screen.h"
#include "desk/ui/web/web_page.h"

#include <memory>

namespace {

NavItem screen(const QString& label, const QString& icon, std::optional<int> key) {
    NavItem item;
    item.label = label;
    item.icon = icon;
    item.shortcut = key;
    item.page = [label](NavStack&) { return modulePage(label); };
    return item;
}

NavItem web(Desk& desk, const QString& label, const QString& icon, const QString& path) {
    NavItem item;
    item.label = label;
    item.icon = icon;
    item.group = QStringLiteral("المزيد");
    item.online = true;
    item.page = [&desk, label, path](NavStack&) { return new WebPage(desk, path, label); };
    return item;
}

} // namespace

QList<NavItem> clinicNav(Desk& desk) {
    // One repository per list, shared by every screen this list opens.
    const auto clinic = std::make_shared<Clinic>(desk);
    QList<NavItem> items{
        screen(QStringLiteral("اليوم"), QStringLiteral("space_dashboard"), Qt::Key_F1),
        screen(QStringLiteral("المواعيد"), QStringLiteral("event_note"), Qt::Key_F2),
        screen(QStringLiteral("المرضى"), QStringLiteral("folder_shared"), Qt::Key_F3),
        screen(QStringLiteral("الصندوق والفواتير"), QStringLiteral("receipt_long"), Qt::Key_F4),
        screen(QStringLiteral("الخدمات والأسعار"), QStringLiteral("medical_services"),
               std::nullopt),
    };
    if (clinic->has(QStringLiteral("dental"))) {
        items << web(desk, QStringLiteral("أعمال المختبر"), QStringLiteral("science"),
                     QStringLiteral("lab-work"));
        items << web(desk, QStringLiteral("مختبراتي"), QStringLiteral("biotech"),
                     QStringLiteral("labs"));
    }
    items << web(desk, QStringLiteral("الموردون"), QStringLiteral("local_shipping"),
                 QStringLiteral("suppliers"));
    items << web(desk, QStringLiteral("طلبيات المستلزمات"), QStringLiteral("inventory_2"),
                 QStringLiteral("supply-orders"));
    items << web(desk, QStringLiteral("المصاريف"), QStringLiteral("payments"),
                 QStringLiteral("expenses"));
    NavItem reports = web(desk, QStringLiteral("الدخل والتقارير"), QStringLiteral("insights"),
                          QStringLiteral("reports"));
    reports.doctorOnly = true;
    items << reports;
    for (const auto& [label, icon, path] :
         {std::tuple{QStringLiteral("فريق العيادة"), QStringLiteral("groups"),
                     QStringLiteral("staff")},
          std::tuple{QStringLiteral("صفحة الطبيب والحجز"), QStringLiteral("badge"),
                     QStringLiteral("doctor-page")}}) {
        NavItem owner = web(desk, label, icon, path);
        owner.ownerOnly = true;
        items << owner;
    }
    items << web(desk, QStringLiteral("المساعد الذكي"), QStringLiteral("auto_awesome"),
                 QStringLiteral("ai-connect"));
    NavItem profile = web(desk, QStringLiteral("إعدادات العيادة"), QStringLiteral("storefront"),
                          QStringLiteral("profile"));
    profile.ownerOnly = true;
    items << profile;
    NavItem settings =
        screen(QStringLiteral("إعدادات البرنامج"), QStringLiteral("settings"), std::nullopt);
    settings.page = [&desk](NavStack&) { return new SettingsScreen(desk); };
    settings.group = QStringLiteral("المزيد");
    items << settings;
    return items;
}
