// SplitScreen: the frame of the setup and lock screens. From 720 wide: the form pane
// beside a presentation pane (wordmark, product chip, headline, features, version);
// narrower: one scrolling column under a header band.
#pragma once

#include <QList>
#include <QPair>
#include <QWidget>

class Desk;
class QStackedLayout;
class QVBoxLayout;

class SplitScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplitScreen)

public:
    using Feature = QPair<QString, QString>; // icon name, text

    SplitScreen(Desk& desk, QWidget* child, const QString& headline, QList<Feature> features,
                QWidget* parent = nullptr);
    [[nodiscard]] bool wide() const { return m_wide; }
    void setHeadline(const QString& headline);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _layout(bool wide);

    QWidget* m_child;
    QStackedLayout* m_stack;
    QWidget* m_wideView;
    QWidget* m_narrowView;
    QVBoxLayout* m_wideSlot;
    QVBoxLayout* m_narrowSlot;
    QList<class QLabel*> m_headlines;
    bool m_wide = true;
};
