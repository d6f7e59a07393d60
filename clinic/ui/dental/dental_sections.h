// The dental chart's read-only sections: the legend line (the appliances in place and the
// colour key) and the history of findings and work (History).
#pragma once

#include "desk/core/util/values.h"

#include <QWidget>
#include <memory>

class QPushButton;

// The legend: one pill per appliance now in place, then the colour swatches.
[[nodiscard]] QWidget* legendRow(const Rows& items);
// The texts of the legend's appliance pills ("تقويم ثابت معدني", or with " · " and the jaw).
[[nodiscard]] QStringList orthoPills(const Rows& items);

// History: the items that are not planned, newest first, at most 30, in a section that
// opens and closes ("سجل الأسنان (N)"). `open` carries the open state across rebuilds.
class History final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(History)

public:
    static constexpr int kMaxRows = 30;
    // None when the patient has no such item.
    [[nodiscard]] static History* make(const Rows& items, std::shared_ptr<bool> open);

    [[nodiscard]] QPushButton* header() const { return m_header; }
    [[nodiscard]] QWidget* body() const { return m_body; }
    // Each row's title and second line.
    [[nodiscard]] QStringList lines() const { return m_lines; }

private:
    History(const Rows& shown, int count, std::shared_ptr<bool> open);
    void _sync();

    std::shared_ptr<bool> m_open;
    QPushButton* m_header;
    QWidget* m_body;
    QStringList m_lines;
};
