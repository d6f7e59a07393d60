// VaccinesPanel: the schedule as a live list and the dialog of a dose given today.
#include "clinic/ui/care/vaccines_panel.h"

#include "clinic/core/care/vaccines.h"
#include "clinic/core/repo/clinic.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/kit/list_panel.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

// Fixed width handed to the dose dialog that give() opens.
constexpr int kDialogWidth = 520;

QString text(const Row& row, const char* key) {
    return util::s(row.value(QLatin1String(key)));
}

// A missing or unreadable date comes out as a dash, so callers can join the result into a line
// without checking it first.
QString shown(const QVariant& date) {
    const auto d = util::parseDate(date);
    return d ? d->toString(QStringLiteral("yyyy/MM/dd")) : QStringLiteral("—");
}

// The schedule as of now, one row per dose: code, label, due, state, given_on, lot, and
// the day it was drawn (the day a dose recorded from it is given).
Rows doses(const Clinic& clinic, const Row& patient) {
    // One reading of the clock serves both the dose states and the drawn date, so the two agree
    // even when midnight passes while the rows are built.
    const QDateTime now = QDateTime::currentDateTime();
    Rows out;
    const auto card = Vaccines::card(clinic, patient, now);
    if (!card) return out;
    for (const Vaccines::Entry& e : *card) {
        // The dates go into the row as yyyy-MM-dd text; shown() and give() parse them back, so a
        // new format here must stay readable to util::parseDate.
        Row r{{"code", QString::fromLatin1(e.dose.code)},
              {"label", QString::fromUtf16(e.dose.label)},
              {"due", e.due.toString(QStringLiteral("yyyy-MM-dd"))},
              {"state", Vaccines::stateName(e.state)},
              {"drawn", now.date().toString(QStringLiteral("yyyy-MM-dd"))}};
        // Only a recorded dose carries these two keys, and doseEntry() reads them in its given
        // branch alone.
        if (e.given) {
            r.insert(QStringLiteral("given_on"), e.given->value(QStringLiteral("given_on")));
            r.insert(QStringLiteral("lot"), e.given->value(QStringLiteral("lot")));
        }
        out << r;
    }
    return out;
}

// Turns one row of doses() into a list entry. The given branch returns before the button and
// tappable are set, so only doses still open offer recording.
kit::Entry doseEntry(const Row& dose) {
    kit::Entry e;
    const QString state = text(dose, "state");
    e.title = text(dose, "label");
    e.strong = true;
    if (state == QLatin1String("given")) {
        e.icon = QStringLiteral("check_circle");
        e.iconColor = theme::success;
        e.sub = QStringLiteral("أُعطي ") + shown(dose.value(QStringLiteral("given_on")));
        if (const QString lot = text(dose, "lot").trimmed(); !lot.isEmpty())
            e.sub += QStringLiteral(" · رقم الطبخة ") + lot;
        return e;
    }
    const bool overdue = state == QLatin1String("overdue");
    e.icon = overdue ? QStringLiteral("error") : QStringLiteral("schedule");
    // Three outcomes: overdue is danger, soon is warning, and any other state that reaches this
    // point is drawn faint.
    e.iconColor = overdue                          ? theme::danger
                  : state == QLatin1String("soon") ? theme::warning
                                                   : theme::faint;
    e.sub = QStringLiteral("موعده ") + shown(dose.value(QStringLiteral("due"))) +
            (overdue ? QStringLiteral(" — متأخر") : QString());
    if (overdue) e.subColor = theme::danger;
    // Activating the row (its button, or anywhere on it) records the dose.
    e.button = QStringLiteral("أُعطي");
    e.tappable = true;
    return e;
}

} // namespace

VaccinesPanel::VaccinesPanel(Clinic& clinic, Row patient, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("vaccinesPanel"));
    auto* col = kit::vbox(this);
    // This branch leaves m_list null, so list() answers null and callers have to test it.
    if (!util::parseDate(patient.value(QStringLiteral("birth_date")))) {
        auto* hint = kit::label(
            QStringLiteral("أضف تاريخ ميلاد الطفل ليظهر جدول اللقاحات (الجدول الوطني السوري)."),
            theme::font(theme::Type::Hint), theme::muted, true);
        hint->setObjectName(QStringLiteral("vaccinesHint"));
        col->addWidget(new kit::Panel(QStringLiteral("اللقاحات"), hint));
        return;
    }
    // The loader and the click handler run long after the constructor returns. They hold this
    // pointer, so the clinic must outlive the panel, and a copy of the patient row, so each reload
    // passes the row as it was at construction.
    Clinic* repo = &clinic;
    const QString patientId = text(patient, "id");
    m_list = new kit::ListPanel(
        clinic.changes(),
        [repo, patient](const QVariantList&) -> QCoro::Task<Rows> {
            co_return doses(*repo, patient);
        },
        doseEntry,
        {QStringLiteral("اللقاحات — الجدول الوطني"), {}, QStringLiteral("noVaccines"), {}},
        QVariantList{patientId});
    // The state is tested again here, so activating a given dose cannot record it twice. A QCoro
    // task starts at once and runs on after its Task is dropped, so the answer can be ignored.
    connect(m_list, &kit::ListPanel::activated, this, [this, repo, patientId](const Row& dose) {
        if (text(dose, "state") != QLatin1String("given")) give(this, *repo, patientId, dose);
    });
    col->addWidget(m_list);
}

// The id and the row are taken by value because the coroutine suspends while the dialog is open
// and a caller's temporaries would be gone by then. The clinic is a reference and must outlive the
// dialog.
QCoro::Task<bool> VaccinesPanel::give(QWidget* context, Clinic& clinic, QString patientId,
                                      Row dose) {
    kit::FieldOptions o;
    o.autofocus = true;
    auto* lot = new kit::Field(QStringLiteral("رقم الطبخة (اختياري)"), o);
    lot->setObjectName(QStringLiteral("lot"));
    Clinic* repo = &clinic;
    const QString code = text(dose, "code");
    // A list drawn on the 10th whose dose is saved after midnight still records the 10th. Today's
    // date steps in only when drawn is missing or unreadable.
    const QDate on =
        util::parseDate(dose.value(QStringLiteral("drawn"))).value_or(QDate::currentDate());
    // The field is captured as a pointer and read when the save runs, so it yields the lot number
    // as typed by then, not the empty text of this moment.
    auto save = [=]() -> QCoro::Task<std::optional<QString>> {
        Vaccines::give(*repo, patientId, code, lot->text(), on);
        co_return std::nullopt;
    };
    // The dialog is parented to the window and can be destroyed with it while the coroutine waits.
    // The QPointer then reads null and the later deleteLater is skipped.
    QPointer<kit::FormDialog> dialog =
        new kit::FormDialog(text(dose, "label"), {lot}, save, kDialogWidth,
                            QStringLiteral("أُعطي اليوم"), context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("vaccineDialog"));
    const bool saved = co_await dialog->ask();
    if (dialog) dialog->deleteLater();
    co_return saved;
}
