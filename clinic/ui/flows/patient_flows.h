// The patient dialogs several screens use: the editor and the picker.
#pragma once

#include "desk/core/util/values.h"

#include <QString>
#include <optional>

#include <QCoroTask>

class Clinic;
class QWidget;

// Creates a patient file (no `p`, optionally starting with `name`) or edits `p`; answers
// the saved patient's id, or none when the dialog was closed without saving.
QCoro::Task<std::optional<QString>> editPatient(QWidget* context, Clinic& clinic,
                                                std::optional<Row> p = {}, QString name = {});

// Searches patients and answers the chosen row, or none.
QCoro::Task<std::optional<Row>> pickPatient(QWidget* context, Clinic& clinic);
