// The treatment plan under the dental chart: the open plan's items with their status and
// price, done and undo, the discount and total, the patient's acceptance and the printed
// quotation, then the box of done work waiting for an invoice and its billing. Rebuilt from
// the chart's data after every change; what is typed in the billing box is kept by the chart.
#pragma once

#include "clinic/core/dental/dental_work.h"

#include <QPointer>
#include <QString>
#include <memory>

class Clinic;
class QWidget;

struct PlanInput {
    QString paid;
    std::shared_ptr<QString> method = std::make_shared<QString>(QStringLiteral("cash"));
};

struct PlanContext {
    Clinic* clinic = nullptr;
    Row patient;
    QString visitId;
    bool canEdit = false;
    bool canBill = false;
    // The chart: it outlives the section, so flows that wait (printing) belong to it.
    QPointer<QWidget> owner;
    std::shared_ptr<PlanInput> input = std::make_shared<PlanInput>();
};

// The section, or none when there is neither a plan item nor unbilled work.
[[nodiscard]] QWidget* planSection(const PlanContext& context, const DentalWork::ChartData& data);
