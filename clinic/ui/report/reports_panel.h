// The patient's medical reports on the patient screen: each report with its number, date and
// rest days, printed again by activating its row; the header button writes a new one.
#pragma once

#include "desk/core/util/values.h"

#include <QWidget>

class Clinic;
namespace kit {
class ListPanel;
} // namespace kit

class ReportsPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReportsPanel)

public:
    ReportsPanel(Clinic& clinic, Row patient, QWidget* parent = nullptr);

    [[nodiscard]] kit::ListPanel* list() const { return m_list; }

private:
    kit::ListPanel* m_list = nullptr;
};
