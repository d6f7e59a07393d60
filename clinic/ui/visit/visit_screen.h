// The doctor's visit: complaint, vital signs, examination, diagnosis, the prescription and
// the follow-up, beside the patient's previous visits.
#pragma once

#include <QString>
#include <QWidget>

class Clinic;

class VisitScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VisitScreen)

public:
    VisitScreen(Clinic& clinic, const QString& visitId, QWidget* parent = nullptr);

private:
    Clinic& m_clinic;
    QString m_id;
};
