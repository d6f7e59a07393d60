// The dental chart's three-dimensional drawing: the patient's mouth rendered by the
// application's own page (assets/mouth) in the embedded web view. The chart hands it the
// chart model and, for a member who may edit, what a picked tooth does.
#pragma once

#include "desk/ui/web/web_engine.h"

#include <QHash>
#include <QJsonObject>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QLabel;

class Mouth3D final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Mouth3D)

public:
    explicit Mouth3D(QWidget* parent = nullptr);
    ~Mouth3D() override;

    // The chart model {"view", "selected", "teeth", "ortho"}; sent to the page once it is
    // ready, and again on every call.
    void setModel(const QJsonObject& model);
    // What a tooth picked in the page does (the chart's toggle); none for a member who may
    // not edit the chart, whose picks change nothing.
    void setPick(std::function<void(int tooth)> pick);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _loaded(WebView::Load load);
    void _failed(const QString& message);
    void _push();
    void _setAfter(bool after);
    void _setJaw(const QString& jaw);
    void _showChoices();
    void _place();

    QJsonObject m_model;
    std::function<void(int)> m_pick;
    WebView* m_view = nullptr;
    bool m_ready = false;
    bool m_after = false;
    QString m_jaw = QStringLiteral("both");
    QWidget* m_waiting = nullptr;
    QLabel* m_note = nullptr;
    QWidget* m_bar = nullptr;
    QHash<QString, QAbstractButton*> m_buttons;
};
