// A realistic small clinic for interface tests and screenshots: 50 patients, the usual
// services, a full day of appointments in every status with overlapping ones, visits,
// invoices and payments that leave balances owed, settled and in credit.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class Clinic;

struct ClinicSample {
    QStringList patients;     // ids, in the order they were created (file numbers 1..50)
    QStringList services;     // ids: consultation, follow-up, filling, cleaning, blood test
    QStringList appointments; // ids of `day`'s appointments
    QString owing;            // a patient who owes money
    QString settled;          // a patient whose account is settled
    QString inCredit;         // a patient with money in his favour
};

// Seeds `clinic` with the sample around `day` (today when none). Appointments of `day`
// cover every status; two of them overlap.
ClinicSample seedClinicSample(Clinic& clinic, QDate day = {});
