// The patient's pregnancy on the patient screen: with an active pregnancy its gestational
// age and trimester, the expected delivery date, the obstetric formula and the risk factors,
// with "تعديل" and "انتهى الحمل"; without one the last pregnancy's end and "تسجيل حمل".
#pragma once

#include "desk/core/util/values.h"

#include <QWidget>
#include <optional>

#include <QCoroTask>

class Clinic;
namespace kit {
class LiveBase;
} // namespace kit

class PregnancyPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PregnancyPanel)

public:
    PregnancyPanel(Clinic& clinic, Row patient, QWidget* parent = nullptr);

    [[nodiscard]] kit::LiveBase* live() const { return m_live; }

    // The register/edit dialog (none: register) and the end dialog; they answer whether
    // they saved.
    static QCoro::Task<bool> edit(QWidget* context, Clinic& clinic, QString patientId,
                                  std::optional<Row> pregnancy);
    static QCoro::Task<bool> end(QWidget* context, Clinic& clinic, Row pregnancy);

private:
    [[nodiscard]] QWidget* _view(const std::optional<Row>& pregnancy);

    Clinic& m_clinic;
    QString m_patientId;
    kit::LiveBase* m_live = nullptr;
};
