// A patient's file: who he is, his medical notes, upcoming appointments, balance and
// account, and for doctors his visits and the panels of the clinic's modules.
#pragma once

#include <QString>
#include <QWidget>

class Clinic;
struct PatientFile;
namespace kit {
class LiveBase;
}

class PatientScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PatientScreen)

public:
    PatientScreen(Clinic& clinic, const QString& patientId, QWidget* parent = nullptr);

    // The view over the loaded file; it is built again after every database change.
    [[nodiscard]] kit::LiveBase* live() const { return m_live; }

private:
    [[nodiscard]] QWidget* _visitsPanel(const PatientFile& file);
    [[nodiscard]] QWidget* _accountPanel(const PatientFile& file);

    Clinic& m_clinic;
    QString m_id;
    bool m_doctor = false; // taken when the screen is built
    kit::LiveBase* m_live = nullptr;
};
