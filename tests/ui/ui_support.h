// Interface-test plumbing: a Desk in a fresh data folder with a clinic and its members,
// the theme, and warnings as failures (except the headless platform's own notices).
#pragma once

#include "clinic/core/product/clinic_product.h"
#include "desk/core/desk/desk.h"
#include "desk/testing/desk_probe.h"
#include "desk/ui/kit/list_panel.h"
#include "test_support.h"

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace ui {

inline QJsonObject member(int id, const QString& name, const QString& role) {
    return QJsonObject{{"id", id}, {"name", name}, {"role", role}};
}

struct TestDesk {
    QTemporaryDir dir;
    std::unique_ptr<Desk> desk;
    QJsonObject owner = member(1, QStringLiteral("د. سامر"), QStringLiteral("owner"));
    QJsonObject manager = member(2, QStringLiteral("د. ريم"), QStringLiteral("manager"));
    // The front desk bills, as the demo's receptionist does.
    QJsonObject reception = [] {
        QJsonObject m = member(3, QStringLiteral("لينا"), QStringLiteral("reception"));
        m.insert("permissions", QJsonArray{"invoices"});
        return m;
    }();

    TestDesk() : desk(Desk::bootAt(clinicProduct(), dir.path())) {
        DeskProbe::workspace(*desk,
                             QJsonObject{{"id", 1},
                                         {"name", QStringLiteral("عيادة الشفاء")},
                                         {"slug", "demo"},
                                         {"city", QStringLiteral("دمشق")},
                                         {"phone", "0933 123 456"}},
                             {owner, manager, reception});
    }
    void signIn(const QJsonObject& who) { DeskProbe::stage(*desk, Stage::ready, who); }
    Desk& operator*() const { return *desk; }
    Desk* operator->() const { return desk.get(); }
};

// Types `text` into `w` key by key, Arabic letters and digits included.
inline void type(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(w, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The visible top-level widget of type `W` named `name` (of any name when `name` is
// empty), or none: dialogs, menus and pickers open as top-level windows.
template <class W = QDialog> W* shownTopLevel(const QString& name = {}) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (name.isEmpty() || w->objectName() == name))
            if (auto* typed = qobject_cast<W*>(w)) return typed;
    return nullptr;
}

// Closes and deletes the dialogs and menus a test left open, so that the next test starts
// with none.
inline void dropDialogsAndMenus() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(w) || qobject_cast<QMenu*>(w)) w->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The text of the newest toast on show in `w`'s window, or an empty string.
// What a list panel paints: the titles, or the second lines, of its rows (none while it
// shows its empty note or loads).
inline QStringList entryTexts(const kit::ListPanel* panel, QString kit::Entry::*text) {
    QStringList out;
    if (const kit::EntryList* list = panel ? panel->list() : nullptr)
        for (const kit::Entry& e : list->entries())
            out << e.*text;
    return out;
}
inline QStringList entryTitles(const kit::ListPanel* panel) {
    return entryTexts(panel, &kit::Entry::title);
}
inline QStringList entrySubs(const kit::ListPanel* panel) {
    return entryTexts(panel, &kit::Entry::sub);
}
// The index of the row whose "id" is `id`, or -1.
inline int entryIndex(const kit::ListPanel* panel, const QString& id) {
    for (int k = 0; k < panel->rows().size(); ++k)
        if (panel->rows().at(k).value(QStringLiteral("id")).toString() == id) return k;
    return -1;
}
// Clicks row `index` of a list panel, as a user does.
inline void clickEntry(const kit::ListPanel* panel, int index) {
    kit::EntryList* list = panel->list();
    QVERIFY(list && index >= 0 && index < list->count());
    QTest::mouseMove(list, list->rowRect(index).center());
    QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(index).center());
}

inline QString toastText(const QWidget* w) {
    QString text;
    const QWidget* window = w->window();
    for (auto* toast : window->findChildren<QWidget*>(QStringLiteral("toast")))
        if (toast->isVisibleTo(window))
            if (auto* label = toast->findChild<QLabel*>(QStringLiteral("toastText")))
                text = label->text();
    return text;
}

} // namespace ui
