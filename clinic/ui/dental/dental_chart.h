// DentalChart: the patient's dental chart panel on the patient screen and in the visit
// screen. The flat drawing (or the three-dimensional mouth), the legend, and for a doctor the
// hint and the tools that enter findings and work on the selected teeth and faces; below
// them the treatment plan and the history. The items and the open plan are read by a live
// loader that redraws after every change of the database; the selection, the chosen faces,
// the typed price and the tools' choices belong to the chart and survive every reload.
#pragma once

#include "clinic/core/dental/dental_work.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QWidget>
#include <memory>

class Clinic;
class Flat;
class Mouth3D;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class Seg;
struct PlanContext;
namespace kit {
class LiveBase;
} // namespace kit

class DentalChart final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DentalChart)

public:
    // `visitId` is the visit the chart is shown in ("" on the patient screen): work done
    // today carries it.
    DentalChart(Clinic& clinic, Row patient, QString visitId = {}, QWidget* parent = nullptr);
    ~DentalChart() override;

    // ---- what the tools and the drawings do ----
    void toggle(int tooth);
    void pickSurface(int tooth, QChar face);
    [[nodiscard]] QString surfacesOf(int tooth) const;
    void setMode(const QString& mode);
    void setView(const QString& view);
    void clearSelection();
    void add(const QString& code);

    // ---- what it shows ----
    [[nodiscard]] bool canEdit() const { return m_canEdit; }
    [[nodiscard]] const QString& mode() const { return m_mode; }
    [[nodiscard]] const QString& view() const { return m_view; }
    [[nodiscard]] const QList<int>& selected() const { return m_selected; }
    // {"view", "selected", "teeth", "ortho"}: what the three-dimensional mouth draws.
    [[nodiscard]] QJsonObject chartModel() const;
    [[nodiscard]] Flat* flat() const { return m_flat; }
    [[nodiscard]] Mouth3D* mouth() const { return m_mouth; }
    [[nodiscard]] kit::LiveBase* live() const { return m_live; }
    [[nodiscard]] QWidget* tools() const { return m_tools; }
    [[nodiscard]] QLabel* hint() const { return m_hint; }
    [[nodiscard]] QPushButton* codeButton(const QString& code) const;
    [[nodiscard]] QPushButton* faceChip(QChar face) const;
    [[nodiscard]] QLineEdit* priceEdit() const { return m_price; }
    [[nodiscard]] Seg* statusChooser() const { return m_status; }
    [[nodiscard]] Seg* jawChooser() const { return m_jaw; }
    [[nodiscard]] Seg* viewChooser() const { return m_viewSeg; }
    [[nodiscard]] Seg* modeChooser() const { return m_modeSeg; }
    // The texts of the selection line: one per selected tooth (or the line's note).
    [[nodiscard]] QStringList selectionTexts() const;

private:
    QWidget* _buildTools();
    QWidget* _group(const QString& title, const QList<QString>& codes, QWidget* trailing = {});
    QWidget* _data(const DentalWork::ChartData& data);
    void _redraw();
    void _fillSelection();
    void _showDrawing();
    [[nodiscard]] QString _key() const;
    struct Kept;
    [[nodiscard]] static QHash<QString, Kept>& _kept();
    void _restore(const Kept& kept);
    // Notes the member's work where a rebuilt chart takes it up.
    void _keep();

    Clinic& m_clinic;
    Row m_patient;
    QString m_patientId;
    QString m_visitId;
    bool m_canEdit;

    QString m_statusValue = QStringLiteral("planned");
    QString m_jawValue = QStringLiteral("both");
    QString m_mode = QStringLiteral("2d");
    QString m_view;
    QList<int> m_selected;
    QSet<QChar> m_faces;
    QMap<int, QSet<QChar>> m_picked;
    Rows m_items;

    std::unique_ptr<PlanContext> m_plan;
    std::shared_ptr<bool> m_historyOpen = std::make_shared<bool>(false);

    QVBoxLayout* m_drawing = nullptr;
    Flat* m_flat = nullptr;
    Mouth3D* m_mouth = nullptr;
    QVBoxLayout* m_legendHost = nullptr;
    QWidget* m_legend = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_tools = nullptr;
    QWidget* m_selectionLine = nullptr;
    QList<QWidget*> m_toothGroups;
    QMap<QString, QPushButton*> m_codeButtons;
    QMap<QChar, QPushButton*> m_chips;
    QLineEdit* m_price = nullptr;
    Seg* m_status = nullptr;
    Seg* m_jaw = nullptr;
    Seg* m_viewSeg = nullptr;
    Seg* m_modeSeg = nullptr;
    kit::LiveBase* m_live = nullptr;
};
