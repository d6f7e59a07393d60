// Demonstration state and the common saving of pictures.
#include "shots.h"

#include "clinic/core/product/clinic_product.h"
#include "desk/core/desk/desk.h"
#include "desk/testing/desk_probe.h"
#include "desk/ui/theme/desk_theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>

namespace shots {

namespace {
QJsonObject member(int id, const QString& name, const QString& role) {
    return QJsonObject{
        {"id", id}, {"name", name}, {"role", role}, {"email", QString("m%1@demo.test").arg(id)}};
}
} // namespace

Demo demo() {
    Demo d;
    // QTemporaryDir deletes its folder when destroyed, so Demo owns it next to the desk booted
    // inside it; the folder has to last as long as that desk is in use.
    d.dir = std::make_unique<QTemporaryDir>();
    d.desk = Desk::bootAt(clinicProduct(), d.dir->path());
    d.owner = member(1, QStringLiteral("د. سامر الحلبي"), QStringLiteral("owner"));
    d.manager = member(2, QStringLiteral("د. ريم خليل"), QStringLiteral("manager"));
    d.reception = member(3, QStringLiteral("لينا منصور"), QStringLiteral("reception"));
    // The front desk bills, as the demo's receptionist does.
    d.reception.insert(QStringLiteral("permissions"), QJsonArray{QStringLiteral("invoices")});
    // The member list copies the three objects as they are now, so the receptionist's permissions
    // must be inserted before this call.
    DeskProbe::workspace(*d.desk,
                         QJsonObject{{"id", 1},
                                     {"name", QStringLiteral("عيادة الشفاء لطب الأسنان")},
                                     {"slug", "demo"},
                                     {"currency", "SYP"},
                                     {"city", QStringLiteral("دمشق")},
                                     {"address", QStringLiteral("المزة، شارع الجلاء")},
                                     {"phone", "0933 123 456"}},
                         {d.owner, d.manager, d.reception});
    DeskProbe::account(*d.desk,
                       QJsonObject{{"modules", QJsonArray{"dental"}},
                                   {"receipt_note", QStringLiteral("نتمنى لكم دوام الصحة")}});
    // The sample clinic is written by a signed-in member of a linked workstation, as the
    // repository requires; each screen signs in whom it shows.
    DeskProbe::stage(*d.desk, Stage::ready, d.owner);
    return d;
}

// Runs the event loop for a fixed time instead of waiting for it to go idle, so timers and
// repaints falling due within ms get their turn. A value of zero or less returns at once.
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents() leaves deleteLater() requests pending, so they are delivered explicitly,
        // for all receivers; otherwise discarded widgets could linger into later pictures.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool save(QWidget* w, const QString& folder, const QString& name, QSize size) {
    // A default-constructed QSize is invalid and leaves the widget at its own size. Resizing comes
    // before show() so that the first layout already uses the requested size.
    if (size.isValid()) w->resize(size);
    w->show();
    settle();
    // The .png suffix selects the image format. The folder must already exist, since saving does
    // not create it.
    const bool ok = w->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    if (!ok) qWarning("could not save %s", qPrintable(name));
    return ok;
}

bool renderAll(const QString& folder) {
    theme::applyDeskTheme(*qApp);
    bool ok = renderScreens(folder);
    // The call stands left of && so that it runs even when ok is already false. If renderKit
    // fails, renderPrint and the rest still produce their pictures, and the final result stays
    // false; with ok on the left, the first failure would skip every later group.
    ok = renderKit(folder) && ok;
    ok = renderPrint(folder) && ok;
    ok = renderBilling(folder) && ok;
    ok = renderPatients(folder) && ok;
    ok = renderToday(folder) && ok;
    ok = renderVisit(folder) && ok;
    ok = renderFiles(folder) && ok;
    ok = renderCare(folder) && ok;
    ok = renderDental(folder) && ok;
    ok = renderMouth(folder) && ok;
    return ok;
}

} // namespace shots
