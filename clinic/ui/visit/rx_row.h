// One prescription line on the visit screen: the drug name with suggestions from the local
// catalogue, dose, frequency, duration, instructions, a remove button, and under them the
// warning when the drug concerns an allergy recorded in the patient's file.
#pragma once

#include "desk/core/util/values.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>

class Clinic;
class QLabel;
class QLineEdit;

namespace kit {
class Card;
}

// A prescription line as edited: the catalogue link and the typed texts.
struct RxLine {
    QString drugId; // empty for a free-text drug
    QString name, dose, frequency, duration, instructions;
    QString strength, form; // of the chosen drug

    // From a stored cl_prescription_lines row (nulls read as empty).
    [[nodiscard]] static RxLine from(const Row& row);
    // The row Clinic::prescribe stores: drug_id (none when empty), name, strength, form,
    // dose, frequency, duration, instructions, every text trimmed.
    [[nodiscard]] Row toRow() const;
};

// One suggested drug: name and strength in bold in the name's own direction, and the form
// label in grey at the end. Clicking chooses it; it never takes the focus from the name.
class DrugSuggestion final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DrugSuggestion)

public:
    DrugSuggestion(const Row& drug, QWidget* parent = nullptr);
    void setHighlighted(bool on);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_form;
    bool m_highlighted = false;
    bool m_hover = false;
};

// `onRemove` is called with the row when its remove button is pressed.
class RxRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RxRow)

public:
    RxRow(Clinic& clinic, const RxLine& line, std::function<void(RxRow*)> onRemove,
          QWidget* parent = nullptr);

    // The line with the texts as they stand now.
    [[nodiscard]] RxLine line() const;
    [[nodiscard]] QLineEdit* nameEdit() const { return m_name; }
    [[nodiscard]] QLineEdit* doseEdit() const { return m_dose; }
    [[nodiscard]] QLineEdit* frequencyEdit() const { return m_frequency; }
    [[nodiscard]] QLineEdit* durationEdit() const { return m_duration; }
    [[nodiscard]] QLineEdit* instructionsEdit() const { return m_instructions; }
    [[nodiscard]] QAbstractButton* removeButton() const { return m_remove; }
    // The drugs suggested for the name as typed (empty when the list is closed).
    [[nodiscard]] const Rows& suggestions() const { return m_suggestions; }
    // Takes the suggested drug at `index`: its id, name with strength, strength and form.
    void choose(int index);
    // The allergies recorded in the patient's file, against which the line's drug is checked
    // whenever it changes.
    void setAllergies(const QString& allergies);
    // The warning shown on the line when its drug concerns a recorded allergy, else empty.
    [[nodiscard]] const QString& allergyWarning() const { return m_warningText; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _typed(const QString& text);
    void _showSuggestions(Rows drugs);
    void _highlight(int index);
    void _reveal(QWidget* part);
    void _checkAllergy();

    Clinic& m_clinic;
    RxLine m_line;
    QLineEdit* m_name;
    QLineEdit* m_dose;
    QLineEdit* m_frequency;
    QLineEdit* m_duration;
    QLineEdit* m_instructions;
    QAbstractButton* m_remove;
    kit::Card* m_warning;
    QLabel* m_warningLabel;
    QString m_allergies;
    QString m_warningText;
    kit::Card* m_box;
    Rows m_suggestions;
    int m_highlighted = -1;
    bool m_focused = false;
};
