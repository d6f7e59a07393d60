// clinicNav: the clinic's modules as one table. Each row names its stable id, label, icon,
// function key, who sees it, its group, whether it needs the internet, what opens it (a
// screen of this build or a web page of the account's site) and, for the dental
// laboratory modules, the workspace module it needs.
#include "clinic/ui/entry/clinic_nav.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/ui/billing/billing.h"
#include "clinic/ui/common/screen_nav.h"
#include "clinic/ui/patients/patients.h"
#include "clinic/ui/services/services.h"
#include "clinic/ui/today/today_screen.h"
#include "desk/core/desk/desk.h"
#include "desk/ui/settings/settings_screen.h"
#include "desk/ui/web/web_page.h"

#include <memory>

namespace {

// What a module opens.
enum class Opens { today, agenda, patients, billing, services, web, settings };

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
    {"today", "اليوم", "space_dashboard", Qt::Key_F1, NavAccess::everyone, "", Opens::today, ""},
    {"agenda", "المواعيد", "event_note", Qt::Key_F2, NavAccess::everyone, "", Opens::agenda, ""},
    {"patients", "المرضى", "folder_shared", Qt::Key_F3, NavAccess::everyone, "", Opens::patients,
     ""},
    {"billing", "الصندوق والفواتير", "receipt_long", Qt::Key_F4, NavAccess::everyone, "",
     Opens::billing, ""},
    {"services", "الخدمات والأسعار", "medical_services", std::nullopt, NavAccess::everyone, "",
     Opens::services, ""},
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

// A screen of this build over the list's repository, which it keeps alive.
template <class Make>
std::function<QWidget*(NavStack&)> screen(const std::shared_ptr<Clinic>& clinic, Make make) {
    return [clinic, make](NavStack&) {
        QWidget* w = make(*clinic);
        clinicui::holdWith(w, clinic);
        return w;
    };
}

NavItem itemOf(Desk& desk, const std::shared_ptr<Clinic>& clinic, const ModuleRow& row) {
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
    case Opens::today:
        item.page = screen(clinic, [](Clinic& c) { return new TodayScreen(c, false); });
        break;
    case Opens::agenda:
        item.page = screen(clinic, [](Clinic& c) { return new TodayScreen(c, true); });
        break;
    case Opens::patients:
        item.page = screen(clinic, [](Clinic& c) { return new PatientsScreen(c); });
        break;
    case Opens::billing:
        item.page = screen(clinic, [](Clinic& c) { return new BillingScreen(c); });
        break;
    case Opens::services:
        item.page = screen(clinic, [](Clinic& c) { return new ServicesScreen(c); });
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
        items << itemOf(desk, clinic, row);
    }
    return items;
}
