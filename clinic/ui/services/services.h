// The catalogue of services and prices, and the service dialog.
#pragma once

#include "desk/core/util/values.h"

#include <QWidget>
#include <optional>

#include <QCoroTask>

class Clinic;

// The page of "الخدمات والأسعار".
class ServicesScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServicesScreen)

public:
    explicit ServicesScreen(Clinic& clinic, QWidget* parent = nullptr);

private:
    Clinic& m_clinic;
};

// Creates a service (no `sv`) or edits `sv`; completes when the dialog closes.
QCoro::Task<void> editService(QWidget* context, Clinic& clinic, std::optional<Row> sv = {});
