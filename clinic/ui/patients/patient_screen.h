// A patient's file: who he is, his medical notes, upcoming appointments, balance and
// account, and for doctors his visits and the panels of the clinic's modules.
#pragma once

#include <QString>
#include <QWidget>

class Clinic;

class PatientScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PatientScreen)

public:
    PatientScreen(Clinic& clinic, const QString& patientId, QWidget* parent = nullptr);

private:
    Clinic& m_clinic;
    QString m_id;
};
