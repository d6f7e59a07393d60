// clinicNav: the clinic's modules as one table. Each row names its stable id, label, icon,
// function key, who sees it, its group, whether it needs the internet, what opens it (a
// screen of this build or a web page of the account's site) and, for the dental
// laboratory modules, the workspace module it needs.
#include "clinic/ui/entry/clinic_nav.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/ui/entry/module_page.h"
#include "desk/core/desk/desk.h"
#include "desk/ui/settings/settings_screen.h"
#include "desk/ui/web/web_page.h"

#include <memory>

namespace {

// What a module opens.
enum class Opens { titled, web, settings };

struct ModuleRow {
    const char* id;
    const char* label;
    const char* icon;
    std::optional<int> key;
    NavAccess access;
    const char* group;
    Opens opens;
    const char* needs; // workspace module it needs, "" for none
};

const QString kMore = QStringLiteral("المزيد");

// The side bar, in order. A web module's id is also the path of its page on the site.
const ModuleRow kModules[] = {
    {"today", "اليوم", "space_dashboard", Qt::Key_F1, NavAccess::everyone, "", Opens::titled, ""},
    {"agenda", "المواعيد", "event_note", Qt::Key_F2, NavAccess::everyone, "", Opens::titled, ""},
    {"patients", "المرضى", "folder_shared", Qt::Key_F3, NavAccess::everyone, "", Opens::titled, ""},
    {"billing", "الصندوق والفواتير", "receipt_long", Qt::Key_F4, NavAccess::everyone, "",
     Opens::titled, ""},
    {"services", "الخدمات والأسعار", "medical_services", std::nullopt, NavAccess::everyone, "",
     Opens::titled, ""},
    {"lab-work", "أعمال المختبر", "science", std::nullopt, NavAccess::everyone, "more", Opens::web,
     "dental"},
    {"labs", "مختبراتي", "biotech", std::nullopt, NavAccess::everyone, "more", Opens::web,
     "dental"},
    {"suppliers", "الموردون", "local_shipping", std::nullopt, NavAccess::everyone, "more",
     Opens::web, ""},
    {"supply-orders", "طلبيات المستلزمات", "inventory_2", std::nullopt, NavAccess::everyone, "more",
     Opens::web, ""},
    {"expenses", "المصاريف", "payments", std::nullopt, NavAccess::everyone, "more", Opens::web, ""},
    {"reports", "الدخل والتقارير", "insights", std::nullopt, NavAccess::doctors, "more", Opens::web,
     ""},
    {"staff", "فريق العيادة", "groups", std::nullopt, NavAccess::owners, "more", Opens::web, ""},
    {"doctor-page", "صفحة الطبيب والحجز", "badge", std::nullopt, NavAccess::owners, "more",
     Opens::web, ""},
    {"ai-connect", "المساعد الذكي", "auto_awesome", std::nullopt, NavAccess::everyone, "more",
     Opens::web, ""},
    {"profile", "إعدادات العيادة", "storefront", std::nullopt, NavAccess::owners, "more",
     Opens::web, ""},
    {"settings", "إعدادات البرنامج", "settings", std::nullopt, NavAccess::everyone, "more",
     Opens::settings, ""},
};

NavItem itemOf(Desk& desk, const ModuleRow& row) {
    NavItem item;
    item.id = QString::fromLatin1(row.id);
    item.label = QString::fromUtf8(row.label);
    item.icon = QString::fromLatin1(row.icon);
    item.shortcut = row.key;
    item.access = row.access;
    item.group = qstrcmp(row.group, "more") == 0 ? kMore : QString();
    item.online = row.opens == Opens::web;
    const QString label = item.label;
    const QString path = item.id;
    switch (row.opens) {
    case Opens::titled:
        item.page = [label](NavStack&) { return modulePage(label); };
        break;
    case Opens::web:
        item.page = [&desk, label, path](NavStack&) { return new WebPage(desk, path, label); };
        break;
    case Opens::settings:
        item.page = [&desk](NavStack&) { return new SettingsScreen(desk); };
        break;
    }
    return item;
}

} // namespace

QList<NavItem> clinicNav(Desk& desk) {
    // One repository per list, shared by every screen this list opens.
    const auto clinic = std::make_shared<Clinic>(desk);
    QList<NavItem> items;
    for (const ModuleRow& row : kModules) {
        if (*row.needs && !clinic->has(QString::fromLatin1(row.needs))) continue;
        items << itemOf(desk, row);
    }
    return items;
}
