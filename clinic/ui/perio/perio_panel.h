// The patient's periodontal charts on the patient screen: one row per examination (date,
// kind, depth, bleeding, plaque and deep sites), a click opens the chart, and the header
// button starts a new examination and opens it.
#pragma once

#include "desk/core/util/values.h"

#include <QWidget>

class Clinic;
namespace kit {
class ListPanel;
} // namespace kit

class PerioPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PerioPanel)

public:
    PerioPanel(Clinic& clinic, Row patient, QWidget* parent = nullptr);

    [[nodiscard]] kit::ListPanel* list() const { return m_list; }

private:
    kit::ListPanel* m_list = nullptr;
};
