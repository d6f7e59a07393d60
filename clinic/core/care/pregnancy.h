// Pregnancy follow-up: the rules of one pregnancy without any widget. The gestational age
// and trimester from the expected date, the stored values of the register/edit form (the
// expected date computed from the last period, 280 days, when not typed), ending it, the
// obstetric formula, and the patient's current pregnancy. Writes are doctors' work.
#pragma once

#include "desk/core/util/values.h"

#include <QDate>
#include <QString>
#include <optional>
#include <variant>

class Clinic;

namespace Pregnancy {

// Days from the first day of the last period to the expected delivery.
inline constexpr int kTermDays = 280;

struct Age {
    int weeks = 0;
    int days = 0; // 0 to 6
    int trimester = 1;
    bool operator==(const Age&) const = default;
};
// The gestational age on `today` of a pregnancy expected on `edd` (its first ten characters);
// none when the date does not read.
[[nodiscard]] std::optional<Age> age(const QVariant& edd, const QDate& today);
// "20 أسبوع و 3 يوم".
[[nodiscard]] QString ageText(const Age& a);

// A date as typed in the form: trimmed, Eastern Arabic digits read, "/" taken for "-", then
// read as yyyy-MM-dd.
[[nodiscard]] std::optional<QDate> typedDate(const QString& typed);

// The form as typed.
struct Form {
    QString lmp;
    QString edd;
    QString gravida, para, abortions, living;
    QString rh;
    QString risks;
};
// The stored values of the form (lmp, edd, edd_by, the four counts, rh, risks, status
// "active"), or the message shown when neither date reads.
[[nodiscard]] std::variant<Row, QString> values(const Form& form);

// Registers a pregnancy for the patient (`id` empty) or updates pregnancy `id` with `values`.
// Doctors only; registering while another pregnancy of the patient is active is refused.
QString save(Clinic& clinic, const QString& patientId, const Row& values, const QString& id = {});
// Ends pregnancy `id` today with the outcome as typed. Doctors only.
void end(Clinic& clinic, const QString& id, const QString& outcome,
         const QDate& today = QDate::currentDate());

// The patient's newest active pregnancy, else the newest ended one, else none.
[[nodiscard]] std::optional<Row> current(const Clinic& clinic, const QString& patientId);
// Whether the row counts as active (any status other than "ended").
[[nodiscard]] bool active(const Row& pregnancy);
// "G2 P1 A0 L1 · Rh +", written left to right.
[[nodiscard]] QString formula(const Row& pregnancy);
// "آخر حمل انتهى 2025/03/01 — ولادة طبيعية." for an ended pregnancy.
[[nodiscard]] QString endedLine(const Row& pregnancy);

} // namespace Pregnancy
