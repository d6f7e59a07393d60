// Medical reports written for a patient.
#pragma once

#include "desk/core/util/values.h"

#include <QWidget>

#include <QCoroTask>

class Clinic;

// Writes a new medical report for `patient`; completes when the dialog closes.
QCoro::Task<void> newMedicalReport(QWidget* context, Clinic& clinic, Row patient);
