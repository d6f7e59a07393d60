// The demo's living clinic: patients, services, two weeks of appointments in every status,
// visits, invoices and payments, made as rows of the workstations' push format so the server
// stores them through its own push path and workstations receive them by synchronisation.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace demo {

// A 26-character lower-case ULID, the rows' ids: 48 bits of milliseconds, 80 random bits.
[[nodiscard]] QString ulid(qint64 ms);
// A moment as the rows store it: UTC, "yyyy-MM-dd HH:mm:ss".
[[nodiscard]] QString utc(const QDateTime& t);

struct ClinicPlan {
    QDate today;             // the seeding day; appointments run from 7 days before to 7 after
    QDateTime now;           // the present moment, for today's statuses
    int slotMinutes = 15;    // the workspace's slot length
    int dayStarts = 10 * 60; // opening time, minutes after midnight
    int dayEnds = 18 * 60;   // closing time
    bool dental = false;     // a dental clinic (services and complaints follow)
    QString city;            // for the addresses
    qint64 doctorId = 0;     // the member who sees the patients
    qint64 receptionId = 0;  // the member who books and bills
    int patients = 300;      // how many patient files
    quint32 seed = 1;        // drawing seed: the same plan gives the same clinic
};

// A whole clinic as one push body: {"tables": {...}, "children": {...}}.
[[nodiscard]] QJsonObject clinicRows(const ClinicPlan& plan);

// One more day of appointments (with the visits, invoices and payments of the ones already
// seen) for `day`, among the given patient and service rows. Used to keep the demo alive.
[[nodiscard]] QJsonObject dayRows(const ClinicPlan& plan, const QDate& day,
                                  const QJsonArray& patients, const QJsonArray& services,
                                  qint64 firstInvoiceNumber);

} // namespace demo
