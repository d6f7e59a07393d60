// Child vaccinations: the national schedule, each dose's due date from the birth date, its
// state at a moment (given, overdue, due soon, later), and recording a dose given today.
// Recording is doctors' work.
#pragma once

#include "desk/core/util/values.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class Clinic;

namespace Vaccines {

struct Dose {
    const char* code;
    int months;
    const char16_t* label;
};
// The schedule in display order.
[[nodiscard]] const QList<Dose>& schedule();
// The dose of `code`, none for a code the schedule does not have.
[[nodiscard]] std::optional<Dose> dose(const QString& code);

// The date `months` after `birth`, its day kept: months past December carry into the next
// years, and a day the month does not have runs on into the next month (born 31 December
// 2023, 2 months gives 2 March 2024).
[[nodiscard]] QDate dueDate(const QDate& birth, int months);

enum class State { given, overdue, soon, later };
// "given", "overdue", "soon", "later".
[[nodiscard]] QString stateName(State s);
// A dose not given is overdue once its due date (from its midnight) lies more than 14 days
// before `now`, due soon while it lies less than 30 days after `now`, later otherwise.
[[nodiscard]] State stateOf(const QDate& due, bool given, const QDateTime& now);

// One dose of a child's schedule as the panel shows it.
struct Entry {
    Dose dose;
    QDate due;
    State state;
    std::optional<Row> given; // the recorded dose
};
// The patient's schedule at `now`; none when his birth date does not read.
[[nodiscard]] std::optional<QList<Entry>> card(const Clinic& clinic, const Row& patient,
                                               const QDateTime& now);
// The recorded doses of the patient (not deleted).
[[nodiscard]] Rows recorded(const Clinic& clinic, const QString& patientId);

// Records dose `code` for the patient as given on `on` with the lot as typed; returns its id.
// Doctors only; refused for a code outside the schedule.
QString give(Clinic& clinic, const QString& patientId, const QString& code, const QString& lot,
             const QDate& on);

} // namespace Vaccines
