// The periodontal chart page: the chart's kind and date in the header with printing and
// deletion, six summary cards beside the previous exam's figures, the charting page (the
// application's own web page, which draws the grid and takes the keyboard) and the notes.
// What the page reports is written after 300 ms of quiet, the notes after 500 ms, and
// whatever is still waiting is written when the screen closes. The page is loaded once and
// never reloaded while the screen is open: database changes do not rebuild it.
#pragma once

#include "desk/core/util/values.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoroTask>

class Clinic;
class DeskPage;
class QLabel;
class WebView;
namespace kit {
class DateField;
class Dropdown;
class Field;
} // namespace kit

class PerioScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PerioScreen)

public:
    PerioScreen(Clinic& clinic, QString chartId, QWidget* parent = nullptr);
    // Writes the figures and notes that still wait for their quiet period.
    ~PerioScreen() override;

    // The quiet periods before the figures and the notes are written.
    static constexpr int kFiguresDelayMs = 300;
    static constexpr int kNotesDelayMs = 500;

    // What printing does with the page once its header is set: the system print dialog of
    // the web view; tests and the screenshot tool put their own in its place.
    static std::function<void(WebView& view)>& printer();

    // True once the chart page has started with the stored teeth.
    [[nodiscard]] bool pageReady() const { return m_pageReady; }
    [[nodiscard]] WebView* view() const { return m_view; }
    // The summary shown on the cards (as the page last reported it).
    [[nodiscard]] const QJsonObject& summary() const { return m_summary; }
    // The header printed above the chart.
    [[nodiscard]] QString printHead() const;
    // Prints the chart (only once the page is ready).
    void print();
    // Writes what waits now.
    void flush();

private:
    void _build();
    void _startPage(QWidget* box);
    void _changed(const QJsonArray& args);
    void _drawCards();
    void _saveFigures();
    void _saveNotes();
    QCoro::Task<void> _delete();

    Clinic& m_clinic;
    QString m_id;
    bool m_found = false;
    Row m_chart;
    Row m_patient;
    std::optional<QJsonObject> m_previous;
    QJsonObject m_summary;
    QJsonObject m_teeth;
    DeskPage* m_page = nullptr;
    WebView* m_view = nullptr;
    bool m_pageReady = false;
    bool m_filling = false;
    bool m_closing = false;
    kit::Field* m_notes = nullptr;
    kit::DateField* m_date = nullptr;
    kit::Dropdown* m_kind = nullptr;
    struct CardLabels {
        QLabel* value;
        QLabel* before;
    };
    QList<CardLabels> m_cards;
    QTimer m_notesTimer;
    QTimer m_figuresTimer;
};
