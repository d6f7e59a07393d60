// clinicNav: the clinic's modules as one table. Each row names its stable id, label, icon,
// function key, who sees it, its group, the factory of its first screen (a screen of this
// build or a web page of the account's site), whether it needs the internet and, for the
// dental laboratory modules, the workspace module it needs. A new module is one row.
#include "clinic/ui/entry/clinic_nav.h"

#include "clinic/core/product/clinic_modules.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/ui/billing/billing.h"
#include "clinic/ui/patients/patients.h"
#include "clinic/ui/services/services.h"
#include "clinic/ui/today/today_screen.h"
#include "desk/core/desk/desk.h"
#include "desk/ui/settings/settings_screen.h"
#include "desk/ui/web/web_page.h"

#include <QObject>

namespace {

// The first screen of a module: built with the Desk, the clinic's one repository, and the
// module's id (a web module's path) and label.
using Opens = QWidget* (*)(Desk& desk, Clinic& clinic, const QString& id, const QString& label);

struct ModuleRow {
    const char* id;
    const char* label;
    const char* icon;
    std::optional<int> key;
    NavAccess access;
    const char* group;
    Opens opens;           // `web` opens a page of the account's site, which needs the internet
    const char16_t* needs; // workspace module it needs, none for none
};

QWidget* today(Desk&, Clinic& c, const QString&, const QString&) {
    return new TodayScreen(c, false);
}
QWidget* agenda(Desk&, Clinic& c, const QString&, const QString&) {
    return new TodayScreen(c, true);
}
QWidget* patients(Desk&, Clinic& c, const QString&, const QString&) {
    return new PatientsScreen(c);
}
QWidget* billing(Desk&, Clinic& c, const QString&, const QString&) {
    return new BillingScreen(c);
}
QWidget* services(Desk&, Clinic& c, const QString&, const QString&) {
    return new ServicesScreen(c);
}
QWidget* web(Desk& desk, Clinic&, const QString& id, const QString& label) {
    return new WebPage(desk, id, label);
}
QWidget* settings(Desk& desk, Clinic&, const QString&, const QString&) {
    return new SettingsScreen(desk);
}

const QString kMore = QStringLiteral("المزيد");

// The side bar, in order. A web module's id is also the path of its page on the site.
const ModuleRow kModules[] = {
    {"today", "اليوم", "space_dashboard", Qt::Key_F1, NavAccess::everyone, "", today, nullptr},
    {"agenda", "المواعيد", "event_note", Qt::Key_F2, NavAccess::everyone, "", agenda, nullptr},
    {"patients", "المرضى", "folder_shared", Qt::Key_F3, NavAccess::everyone, "", patients, nullptr},
    {"billing", "الصندوق والفواتير", "receipt_long", Qt::Key_F4, NavAccess::everyone, "", billing,
     nullptr},
    {"services", "الخدمات والأسعار", "medical_services", std::nullopt, NavAccess::everyone, "",
     services, nullptr},
    {"lab-work", "أعمال المختبر", "science", std::nullopt, NavAccess::everyone, "more", web,
     modules::dental},
    {"labs", "مختبراتي", "biotech", std::nullopt, NavAccess::everyone, "more", web,
     modules::dental},
    {"suppliers", "الموردون", "local_shipping", std::nullopt, NavAccess::everyone, "more", web,
     nullptr},
    {"supply-orders", "طلبيات المستلزمات", "inventory_2", std::nullopt, NavAccess::everyone, "more",
     web, nullptr},
    {"expenses", "المصاريف", "payments", std::nullopt, NavAccess::everyone, "more", web, nullptr},
    {"reports", "الدخل والتقارير", "insights", std::nullopt, NavAccess::doctors, "more", web,
     nullptr},
    {"staff", "فريق العيادة", "groups", std::nullopt, NavAccess::owners, "more", web, nullptr},
    {"doctor-page", "صفحة الطبيب والحجز", "badge", std::nullopt, NavAccess::owners, "more", web,
     nullptr},
    {"ai-connect", "المساعد الذكي", "auto_awesome", std::nullopt, NavAccess::everyone, "more", web,
     nullptr},
    {"profile", "إعدادات العيادة", "storefront", std::nullopt, NavAccess::owners, "more", web,
     nullptr},
    {"settings", "إعدادات البرنامج", "settings", std::nullopt, NavAccess::everyone, "more",
     settings, nullptr},
};

NavItem itemOf(Desk& desk, Clinic& clinic, const ModuleRow& row) {
    NavItem item;
    item.id = QString::fromLatin1(row.id);
    item.label = QString::fromUtf8(row.label);
    item.icon = QString::fromLatin1(row.icon);
    item.shortcut = row.key;
    item.access = row.access;
    item.group = qstrcmp(row.group, "more") == 0 ? kMore : QString();
    item.online = row.opens == web;
    const QString id = item.id;
    const QString label = item.label;
    const Opens opens = row.opens;
    item.page = [&desk, &clinic, opens, id, label](NavStack&) {
        return opens(desk, clinic, id, label);
    };
    return item;
}

} // namespace

QList<NavItem> clinicNav(Desk& desk) {
    Clinic& clinic = clinicOf(desk);
    QList<NavItem> items;
    for (const ModuleRow& row : kModules) {
        if (row.needs && !clinic.has(QString::fromUtf16(row.needs))) continue;
        items << itemOf(desk, clinic, row);
    }
    return items;
}

Clinic& clinicOf(Desk& desk) {
    // The repository lives in a holder that the Desk owns, so it ends with the Desk.
    struct Holder final : QObject {
        explicit Holder(Desk& d) : QObject(&d), clinic(d) {
            setObjectName(QStringLiteral("clinic"));
        }
        Clinic clinic;
    };
    auto* held = desk.findChild<Holder*>(QStringLiteral("clinic"), Qt::FindDirectChildrenOnly);
    if (!held) held = new Holder(desk);
    return held->clinic;
}
