// The booking dialog: a patient, a day, a free time slot, an optional service and a note.
#pragma once

#include "desk/core/util/values.h"

#include <QDate>
#include <QTime>
#include <optional>

#include <QCoroTask>

class Clinic;
class QWidget;

// Books one appointment through Clinic::book; completes when the dialog closes. `at`, `day`
// and `patient` fill in the time, the day and the patient.
QCoro::Task<void> bookDialog(QWidget* context, Clinic& clinic, std::optional<QTime> at = {},
                             std::optional<QDate> day = {}, std::optional<Row> patient = {});
