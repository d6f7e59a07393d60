// Table labels and the renumbering table of the synchronisation engine.
#include "desk/core/desk/sync_labels.h"

#include "desk/core/schema/schema.h"

#include <QHash>

namespace SyncLabels {

QString of(const QString& table) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("cl_services"), QStringLiteral("الخدمات")},
        {QStringLiteral("cl_patients"), QStringLiteral("المرضى")},
        {QStringLiteral("cl_appointments"), QStringLiteral("المواعيد")},
        {QStringLiteral("cl_visits"), QStringLiteral("الزيارات")},
        {QStringLiteral("cl_prescriptions"), QStringLiteral("الوصفات")},
        {QStringLiteral("cl_invoices"), QStringLiteral("الفواتير")},
        {QStringLiteral("cl_payments"), QStringLiteral("الدفعات")},
        {QStringLiteral("cl_attachments"), QStringLiteral("الملفات")},
        {QStringLiteral("cl_treatment_plans"), QStringLiteral("خطط العلاج")},
        {QStringLiteral("cl_dental_items"), QStringLiteral("مخطط الأسنان")},
        {QStringLiteral("cl_vaccinations"), QStringLiteral("اللقاحات")},
        {QStringLiteral("cl_pregnancies"), QStringLiteral("متابعة الحمل")},
    };
    return labels.value(table, table);
}

std::optional<Renumbering> renumbering(const QString& table) {
    // The numbered tables are declared once, with the schema the server shares.
    const auto rule = Schema::numbered(table);
    if (!rule) return std::nullopt;
    return Renumbering{rule->column, rule->label};
}

} // namespace SyncLabels
