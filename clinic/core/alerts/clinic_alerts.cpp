// The clinic's after-synchronisation alerts: arrivals for doctors, visits ready to bill for
// the reception.
#include "clinic/core/alerts/clinic_alerts.h"

#include "desk/core/db/local_db.h"
#include "desk/core/desk/desk.h"
#include "desk/core/util/values.h"

// Reads the current day's rows from the local database and raises one desk alert per row, with the
// query chosen by role: doctors get arrived appointments, everyone else gets finished visits that
// have no invoice. The day's bounds are computed once, in UTC, and bound to either query. An
// alert's key joins a prefix and the row's id, so the same row yields the same key on a later run.
// The body awaits nothing and runs straight through to co_return.
QCoro::Task<void> clinicAlerts(Desk& desk) {
    const auto [from, to] = util::dayRangeUtc(QDateTime::currentDateTime());
    if (desk.isDoctor()) {
        const Rows rows = desk.db().q(
            QStringLiteral(
                "SELECT a.id, a.queue_no, p.name FROM cl_appointments a JOIN cl_patients "
                "p ON p.id = a.patient_id WHERE a.status = 'arrived' AND a.starts_at "
                "BETWEEN ? AND ?"),
            {from, to});
        for (const Row& r : rows) {
            // A queue number below 1 counts as none, and the text then mentions the waiting list
            // only; 3 adds the number before it.
            const qint64 queue = util::i(r.value(QStringLiteral("queue_no")));
            desk.alert(QStringLiteral("arrived:") + util::s(r.value(QStringLiteral("id"))),
                       QStringLiteral("وصل ") + util::s(r.value(QStringLiteral("name"))),
                       queue >= 1 ? QStringLiteral("رقم الدور ") + QString::number(queue) +
                                        QStringLiteral(" — في قائمة الانتظار.")
                                  : QStringLiteral("في قائمة الانتظار."));
        }
    } else {
        // Only invoices that are not marked deleted count as billing, so a visit whose sole
        // invoice was deleted is announced as ready again.
        const Rows rows = desk.db().q(
            QStringLiteral("SELECT v.id, p.name FROM cl_visits v JOIN cl_patients p ON p.id = "
                           "v.patient_id WHERE v.status = 'done' AND v.finished_at BETWEEN ? AND ? "
                           "AND NOT EXISTS (SELECT 1 FROM cl_invoices iv WHERE iv.visit_id = v.id "
                           "AND iv.deleted_at IS NULL)"),
            {from, to});
        for (const Row& r : rows)
            desk.alert(QStringLiteral("done:") + util::s(r.value(QStringLiteral("id"))),
                       QStringLiteral("انتهت معاينة ") + util::s(r.value(QStringLiteral("name"))),
                       QStringLiteral("جاهز للفاتورة في «الصندوق والفواتير»."));
    }
    co_return;
}
