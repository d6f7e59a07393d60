// The doctor's visit: complaint, vital signs, examination, diagnosis, the prescription and
// the follow-up, beside the patient's previous visits.
#pragma once

#include "desk/core/util/values.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>

#include <QCoroTask>

class Clinic;
class DeskPage;
class QPushButton;
class QVBoxLayout;
class RxRow;
struct RxLine;

namespace kit {
class BusyButton;
class DateField;
class Field;
} // namespace kit

class VisitScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VisitScreen)

public:
    VisitScreen(Clinic& clinic, const QString& visitId, QWidget* parent = nullptr);

    // Reads the visit, its patient, the earlier visits and the prescription, and shows them.
    // Without such a visit the screen keeps its loading page.
    void load();
    // Writes the visit and its prescription; with `finish` also closes the visit, then the
    // screen. A prescription holding a drug that concerns a recorded allergy is written only
    // once the doctor confirms it (asked once for those drugs on this screen). Answers
    // whether it was written (nothing is written while a save runs or the question is open).
    QCoro::Task<bool> save(bool finish = false);
    [[nodiscard]] bool saving() const { return m_saving; }

    // The text input of a visit key (complaint, the vital keys, rx_notes, ...), if shown.
    [[nodiscard]] kit::Field* field(const QString& key) const { return m_fields.value(key); }
    [[nodiscard]] kit::DateField* followUpField() const { return m_followUp; }
    [[nodiscard]] const QList<RxRow*>& lines() const { return m_lines; }
    // Adds an empty prescription line at the end, ready for typing.
    RxRow* addLine();

private:
    void _build();
    void _fill(const std::optional<Row>& prescription, const Rows& lines);
    void _setLines(const QList<RxLine>& lines);
    RxRow* _appendLine(const RxLine& line);
    void _removeLine(RxRow* row);
    void _linesChanged();
    void _showPrevious();
    void _setSaving(bool on);
    bool _write(bool finish);
    // The named lines whose drug concerns a recorded allergy and was not confirmed yet.
    [[nodiscard]] QList<RxRow*> _unconfirmedWarnings() const;
    QCoro::Task<void> _printPrescription();
    QCoro::Task<void> _savePrescriptionPdf();
    QCoro::Task<void> _invoice();
    QCoro::Task<void> _medicalReport();

    Clinic& m_clinic;
    QString m_id;
    std::optional<Row> m_visit;
    Row m_patient;
    Rows m_previous;
    bool m_saving = false;
    bool m_asking = false;
    // The lines (drug id and name) the doctor chose to prescribe despite their warning.
    QSet<QString> m_confirmed;

    QVBoxLayout* m_root;
    QWidget* m_loading = nullptr;
    DeskPage* m_page = nullptr;
    QHash<QString, kit::Field*> m_fields;
    kit::DateField* m_followUp = nullptr;
    QList<RxRow*> m_lines;
    QVBoxLayout* m_linesBox = nullptr;
    QPushButton* m_lineButton = nullptr;
    QPushButton* m_addDrug = nullptr;
    QVBoxLayout* m_previousBox = nullptr;
    kit::BusyButton* m_saveButton = nullptr;
    kit::BusyButton* m_finishButton = nullptr;
};
