// The patients list, the patient editor, the patient picker and opening a patient's file.
#pragma once

#include "desk/core/util/values.h"

#include <QString>
#include <QWidget>
#include <optional>

#include <QCoroTask>

class Clinic;
namespace kit {
class LiveBase;
class SearchBox;
} // namespace kit

// The page of "المرضى": a searchable list of patient files.
class PatientsScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PatientsScreen)

public:
    explicit PatientsScreen(Clinic& clinic, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Clinic& m_clinic;
    QString m_query;
    kit::SearchBox* m_search = nullptr;
    kit::LiveBase* m_live = nullptr;
};

// Creates a patient file (no `p`, optionally starting with `name`) or edits `p`; answers
// the saved patient's id, or none when the dialog was closed without saving.
QCoro::Task<std::optional<QString>> editPatient(QWidget* context, Clinic& clinic,
                                                std::optional<Row> p = {}, QString name = {});

// Searches patients and answers the chosen row, or none.
QCoro::Task<std::optional<Row>> pickPatient(QWidget* context, Clinic& clinic);

// Pushes the patient's screen over the screen that holds `context`.
void openPatient(QWidget* context, Clinic& clinic, const QString& patientId);
