// The booking dialog: a patient, a day, a free time slot, an optional service and a note.
#pragma once

#include "desk/core/util/values.h"

#include <QDate>
#include <QSet>
#include <QTime>
#include <optional>

#include <QCoroTask>

class Clinic;
class QWidget;

// Books one appointment through Clinic::book; completes when the dialog closes. `at`, `day`
// and `patient` fill in the time, the day and the patient.
QCoro::Task<void> bookDialog(QWidget* context, Clinic& clinic, std::optional<QTime> at = {},
                             std::optional<QDate> day = {}, std::optional<Row> patient = {});

// The times offered on `day`: the working day's slots from `hours` every `slot` minutes, a
// given time `at` that is not one of them first, and on the present day (by `now`) none
// earlier than the present minute.
[[nodiscard]] QList<QTime> bookSlots(QPair<int, int> hours, int slot, std::optional<QTime> at,
                                     const QDate& day, const QDateTime& now);

// "حجز موعد"; a dialog `opened` with a time says "حجز <long date> · HH:MM" of the selected
// time for as long as one is selected (the time it books, not the one it was opened with).
[[nodiscard]] QString bookTitle(const QDate& day, bool opened, std::optional<QTime> selected);
