// Billing: the page of the day's cash box.
#pragma once

#include "desk/core/util/values.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <QCoroTask>

class Clinic;
class QLabel;
class QPushButton;
struct CashDay;
namespace kit {
class DateField;
class LiveBase;
} // namespace kit

// The page of "الصندوق والفواتير": the cash box of one day and its invoices.
class BillingScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BillingScreen)

public:
    explicit BillingScreen(Clinic& clinic, QWidget* parent = nullptr);

    // The moment whose local day is shown; it starts as the moment the screen opened.
    [[nodiscard]] QDateTime day() const { return m_day; }
    // Shows the day of `day` (a moment later than now is taken as now).
    void setDay(const QDateTime& day);
    // Whether the forward chevron leads anywhere: the shown moment lies more than 20 hours
    // before now.
    [[nodiscard]] bool canGoForward() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _refresh();
    QWidget* _view(const CashDay& day);
    QCoro::Task<void> _pickDay();
    QCoro::Task<void> _newInvoice();

    Clinic& m_clinic;
    QDateTime m_day;
    QPushButton* m_pick = nullptr;
    QPushButton* m_forward = nullptr;
    QLabel* m_subtitle = nullptr;
    kit::LiveBase* m_live = nullptr;
    kit::DateField* m_picker = nullptr;
};
