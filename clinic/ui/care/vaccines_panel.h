// A child's vaccinations on the patient screen: every dose of the national schedule with
// its due date and state (given, overdue, due soon, later) as of the moment the list is
// drawn; a dose not yet given is recorded as given today, with its lot number, from its row.
// Without a birth date the panel only asks for one.
#pragma once

#include "desk/core/util/values.h"

#include <QWidget>

#include <QCoroTask>

class Clinic;
namespace kit {
class ListPanel;
} // namespace kit

class VaccinesPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VaccinesPanel)

public:
    VaccinesPanel(Clinic& clinic, Row patient, QWidget* parent = nullptr);

    // The list, none without a birth date.
    [[nodiscard]] kit::ListPanel* list() const { return m_list; }

    // The dialog recording `dose` (a row of the list) as given; answers whether it saved.
    static QCoro::Task<bool> give(QWidget* context, Clinic& clinic, QString patientId, Row dose);

private:
    kit::ListPanel* m_list = nullptr;
};
