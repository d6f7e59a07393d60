// The arrow keys and the Tab stop of a box of chips. Qt's own arrow moves among grouped
// buttons skip checkable ones that are not the group's Tab stop, and ungrouped buttons pass
// the arrows on to the next field, so the box handles them itself.
#include "desk/ui/kit/chip_keys.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QWidget>
#include <limits>

namespace kit {

namespace {

constexpr char kFilterName[] = "kitChipKeys";

class ChipKeys final : public QObject {
    Q_DISABLE_COPY_MOVE(ChipKeys)

public:
    explicit ChipKeys(QWidget* box) : QObject(box), m_box(box) {
        setObjectName(QLatin1String(kFilterName));
    }

    void attach() {
        const QList<QAbstractButton*> chips = _chips(false);
        QAbstractButton* stop = nullptr;
        for (QAbstractButton* chip : chips) {
            chip->removeEventFilter(this);
            chip->installEventFilter(this);
            if (!stop && chip->isEnabled() && chip->isChecked()) stop = chip;
        }
        for (QAbstractButton* chip : chips)
            if (!stop && chip->isEnabled()) stop = chip;
        _makeStop(stop);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* chip = qobject_cast<QAbstractButton*>(watched);
        if (!chip) return false;
        if (event->type() == QEvent::FocusIn) {
            _makeStop(chip);
            return false;
        }
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (QAbstractButton* next = _toward(chip, key->key()))
                next->setFocus(Qt::TabFocusReason);
            // At the edge the focus stays: an arrow never leaves the chips.
            return true;
        default:
            return false;
        }
    }

private:
    [[nodiscard]] QList<QAbstractButton*> _chips(bool usable) const {
        QList<QAbstractButton*> out;
        for (QAbstractButton* b : m_box->findChildren<QAbstractButton*>())
            if (!usable || (b->isEnabled() && !b->isHidden())) out << b;
        return out;
    }

    // The nearest usable chip in the direction of `key`, judged by centres on screen: along
    // a row for the left and right arrows, else the nearest row above or below.
    [[nodiscard]] QAbstractButton* _toward(QAbstractButton* from, int key) const {
        const QPoint at = from->mapTo(m_box, from->rect().center());
        QAbstractButton* best = nullptr;
        qint64 bestScore = std::numeric_limits<qint64>::max();
        for (QAbstractButton* b : _chips(true)) {
            if (b == from) continue;
            const QPoint p = b->mapTo(m_box, b->rect().center());
            const qint64 dx = p.x() - at.x();
            const qint64 dy = p.y() - at.y();
            const bool sameRow = qAbs(dy) * 2 < from->height();
            qint64 score = 0;
            switch (key) {
            case Qt::Key_Left:
            case Qt::Key_Right:
                if (!sameRow || (key == Qt::Key_Left ? dx >= 0 : dx <= 0)) continue;
                score = qAbs(dx);
                break;
            default:
                if (sameRow || (key == Qt::Key_Up ? dy >= 0 : dy <= 0)) continue;
                score = (qAbs(dy) << 20) + qAbs(dx);
                break;
            }
            if (score < bestScore) {
                bestScore = score;
                best = b;
            }
        }
        return best;
    }

    // `stop` alone in the Tab chain; the others take the focus by click or arrow.
    void _makeStop(QAbstractButton* stop) {
        for (QAbstractButton* b : _chips(false))
            b->setFocusPolicy(b == stop || !stop ? Qt::StrongFocus : Qt::ClickFocus);
    }

    QWidget* m_box;
};

} // namespace

void chipKeys(QWidget* box) {
    // Found by its name: the filter has no meta-object of its own to be found by type.
    auto* keys = static_cast<ChipKeys*>(
        box->findChild<QObject*>(QLatin1String(kFilterName), Qt::FindDirectChildrenOnly));
    if (!keys) keys = new ChipKeys(box);
    keys->attach();
}

} // namespace kit
