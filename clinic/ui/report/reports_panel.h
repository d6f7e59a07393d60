// The patient's medical reports on the patient screen: each report with its number, date and
// rest days, printed again from its row; the header button writes a new one.
#pragma once

#include "desk/core/util/values.h"

#include <QWidget>

class Clinic;

class ReportsPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportsPanel)

public:
    ReportsPanel(Clinic& clinic, Row patient, QWidget* parent = nullptr);
};
