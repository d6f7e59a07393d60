// The demo dental clinic's charts: dental items and treatment plans on the patients of the
// living clinic (a rich mouth on the patients of today's queue and the first files, lighter
// charts on others, children with primary and mixed teeth), work done and billed, and work
// done and waiting for an invoice; made as one push body like the rest of the demo clinic.
#pragma once

#include "demo_clinic.h"

#include <functional>

namespace demo {

// `current` answers the stored rows of a table of the workspace (patients, services,
// appointments, visits, invoices).
[[nodiscard]] QJsonObject dentalRows(const ClinicPlan& plan,
                                     const std::function<QJsonArray(const char*)>& current);

} // namespace demo
