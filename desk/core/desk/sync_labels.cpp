// Table labels and the renumbering table of the synchronisation engine.
#include "desk/core/desk/sync_labels.h"

#include "desk/core/schema/schema.h"

#include <QHash>

namespace SyncLabels {

// Builds the Arabic wording of sync messages from table names and the server's short codes, and
// answers two lookups about a table: the column that ties its rows to an owner, and the column the
// server may renumber. The sentences are layered: refusal() takes its label from of(), conflict()
// takes its subject from record(), and record() falls back to of(). Nothing here depends on an
// order of calls, since the only state is constant hashes filled on first use. The renumbered
// columns are not listed here but read from Schema::numbered().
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
        {QStringLiteral("cl_perio_charts"), QStringLiteral("مخططات اللثة")},
        {QStringLiteral("cl_medical_reports"), QStringLiteral("التقارير الطبية")},
        // The server reports a refused change of the workspace's settings under this name.
        {QStringLiteral("workspace"), QStringLiteral("إعدادات العيادة")},
    };
    // The name itself is the default, so a table without an entry still shows up in the message:
    // of("cl_x") gives "cl_x".
    return labels.value(table, table);
}

QString refusal(const QString& table, const QString& reason) {
    const QString label = of(table);
    // Tested before the table of reasons because it has a sentence of its own. An entry for it in
    // `why` would never be reached.
    if (reason == QLatin1String("not_allowed"))
        return QStringLiteral("لم يُقبل سجل من ") + label +
               QStringLiteral(": ليس من صلاحيات هذا المستخدم");
    static const QHash<QString, QString> why{
        {QStringLiteral("too_large"), QStringLiteral("السجل أكبر مما يقبله الخادم")},
        {QStringLiteral("bad_text"), QStringLiteral("فيه نص لا يقبله الخادم")},
        {QStringLiteral("bad_number"), QStringLiteral("فيه رقم غير صالح")},
        {QStringLiteral("no_parent"), QStringLiteral("السجل الذي يتبع له غير موجود على الخادم")},
        {QStringLiteral("bad_file"), QStringLiteral("الملف المرفق به تالف")},
        {QStringLiteral("no_row"), QStringLiteral("وصل ملف مرفق دون سجله")},
    };
    const QString text = QStringLiteral("لم يقبل الخادم سجلاً من ") + label;
    const auto it = why.constFind(reason);
    // A reason without an entry gives the plain sentence with no colon, and its code is not shown.
    // "no_parent" gives the sentence, a colon and the explanation.
    return it == why.cend() ? text : text + QStringLiteral(": ") + *it;
}

QString record(const QString& table) {
    static const QHash<QString, QString> records{
        {QStringLiteral("cl_services"), QStringLiteral("خدمة")},
        {QStringLiteral("cl_patients"), QStringLiteral("ملف مريض")},
        {QStringLiteral("cl_appointments"), QStringLiteral("موعد")},
        {QStringLiteral("cl_visits"), QStringLiteral("زيارة")},
        {QStringLiteral("cl_prescriptions"), QStringLiteral("وصفة")},
        {QStringLiteral("cl_invoices"), QStringLiteral("فاتورة")},
        {QStringLiteral("cl_payments"), QStringLiteral("دفعة")},
        {QStringLiteral("cl_attachments"), QStringLiteral("ملف مرفق")},
        {QStringLiteral("cl_treatment_plans"), QStringLiteral("خطة علاج")},
        {QStringLiteral("cl_dental_items"), QStringLiteral("عمل في مخطط الأسنان")},
        {QStringLiteral("cl_vaccinations"), QStringLiteral("لقاح")},
        {QStringLiteral("cl_pregnancies"), QStringLiteral("متابعة حمل")},
        {QStringLiteral("cl_perio_charts"), QStringLiteral("مخطط لثة")},
        {QStringLiteral("cl_medical_reports"), QStringLiteral("تقرير طبي")},
    };
    // A table without a singular word reads as "a record of" its label. "workspace" takes this
    // path, as it has a label in of() but no entry here.
    return records.value(table, QStringLiteral("سجل من ") + of(table));
}

QString conflict(const QString& table, const QString& kept, const QString& whose) {
    // The patient's name keeps its own direction inside the sentence.
    const QString subject =
        record(table) + (whose.isEmpty()
                             ? QString()
                             : QStringLiteral(" للمريض ") + QChar(0x2068) + whose + QChar(0x2069));
    // The values of `kept` must match the server's spelling exactly. This sentence names the
    // record after the colon, while the others begin with it.
    if (kept == QLatin1String("both"))
        return QStringLiteral("بدأت زيارة أخرى للموعد نفسه على جهاز آخر: ") + subject +
               QStringLiteral(" بقيت مع الزيارة الأخرى، فراجعهما واحذف الزائدة منهما");
    if (kept == QLatin1String("theirs"))
        return subject + QStringLiteral(" عُدّل على جهاز آخر بعد تعديله هنا: بقي التعديل الأحدث ") +
               QStringLiteral("من الجهاز الآخر، وحُفظ تعديل هذا الجهاز في سجل الخادم");
    if (kept == QLatin1String("merged"))
        return subject + QStringLiteral(" عُدّل هنا وعلى جهاز آخر: جُمع التعديلان، فبقي من ") +
               QStringLiteral("كل جهاز ما غيّره، وحُفظ التعديلان في سجل الخادم");
    // Reached for "yours" and for any value not tested above, so another outcome needs its own
    // branch before this line.
    return subject + QStringLiteral(" عُدّل على جهاز آخر أيضاً: بقي تعديل هذا الجهاز لأنه ") +
           QStringLiteral("الأحدث، وحُفظ التعديل الآخر في سجل الخادم");
}

std::optional<Owner> ownerOf(const QString& table) {
    // Other tables have a patient_id column too, yet get nullopt: only attachments are described
    // here through their owner.
    if (table == QLatin1String("cl_attachments"))
        return Owner{QStringLiteral("patient_id"), QStringLiteral("cl_patients")};
    return std::nullopt;
}

std::optional<Renumbering> renumbering(const QString& table) {
    // The numbered tables are declared once, with the schema the server shares.
    const auto rule = Schema::numbered(table);
    if (!rule) return std::nullopt;
    // Only the column and label are passed on. The rule's `day` is dropped, so a caller that must
    // know whether a number restarts daily has to ask Schema::numbered() itself.
    return Renumbering{rule->column, rule->label};
}

} // namespace SyncLabels
