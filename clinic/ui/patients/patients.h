// The patients list: the page of the patient files.
#pragma once

#include <QString>
#include <QWidget>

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
