// The medical report dialog and the printing of a report.
#include "clinic/ui/report/report_dialog.h"

#include "clinic/core/read/clinic_lists.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/core/repo/report_work.h"
#include "clinic/ui/common/screen_nav.h"
#include "clinic/ui/print/clinic_print.h"
#include "desk/core/util/text.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/date_field.h"
#include "desk/ui/kit/dropdown.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/shell/nav_stack.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/web/web_window.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace {

constexpr int kDialogWidth = theme::dialogWidth::wide;

QString text(const Row& row, const char* key) {
    return util::s(row.value(QLatin1String(key)));
}

// Places the parts side by side with equal stretch, aligned at the top. A hidden part takes no
// room in the layout, so the visible ones share the whole width when showKind changes the set.
QWidget* row(const QList<QWidget*>& parts) {
    auto* box = new QWidget;
    auto* r = kit::hbox(box, theme::Space::M);
    for (QWidget* w : parts)
        r->addWidget(w, 1, Qt::AlignTop);
    return box;
}

} // namespace

// Answers the id of the saved report, or an empty string when the dialog ends without saving. The
// patient and visit id are copies that last through the wait, but the clinic is a reference and
// must outlive the task.
QCoro::Task<QString> reportDialog(QWidget* context, Clinic& clinic, Row patient, QString visitId) {
    const Rows visits = reportVisits(clinic, text(patient, "id"));
    struct State {
        QString kind = QStringLiteral("sick_leave");
        QString visit;
        QString saved;
    };
    // The kind buttons, the visit list and the save step all work on this one state. Their lambdas
    // copy the shared pointer, so a choice made in one is seen by the others.
    auto state = std::make_shared<State>();
    // The visit passed in wins, then the first visit in the list; a patient with no visits gets an
    // empty id, meaning a report without a visit.
    state->visit = !visitId.isEmpty() ? visitId
                   : visits.isEmpty() ? QString()
                                      : text(visits.first(), "id");
    // Gives the day a visit started. An empty or unknown id, or a start time that cannot be read,
    // gives today.
    const auto seenOf = [visits](const QString& id) {
        for (const Row& v : visits)
            if (text(v, "id") == id)
                if (const auto t = util::parseUtc(v.value(QStringLiteral("started_at"))))
                    return t->date();
        return QDate::currentDate();
    };

    // The kinds, one chosen.
    auto* kinds = new QWidget;
    auto* kindRow = kit::hbox(kinds, theme::Space::S);
    // A button group is exclusive by default, so checking one kind unchecks the previous one.
    auto* group = new QButtonGroup(kinds);
    for (const QString& kind : ReportWork::kinds()) {
        auto* b = kit::button(ReportWork::kindLabel(kind), theme::ButtonKind::Chip);
        // The object name carries the kind's code, which the click handler below reads back into
        // the state. Changing the name changes the kind that is saved.
        b->setObjectName(kind);
        b->setCheckable(true);
        b->setChecked(kind == state->kind);
        group->addButton(b);
        kindRow->addWidget(b, 1);
    }

    kit::DateFieldOptions seenOptions;
    seenOptions.last = QDate::currentDate();
    auto* seen = new kit::DateField(QStringLiteral("تاريخ المراجعة"), seenOptions);
    seen->setObjectName(QStringLiteral("seen_on"));
    kit::FieldOptions fromOptions;
    fromOptions.hint = QStringLiteral("16:30");
    auto* from = new kit::Field(QStringLiteral("من الساعة"), fromOptions);
    from->setObjectName(QStringLiteral("from_time"));
    kit::FieldOptions toOptions;
    toOptions.hint = QStringLiteral("17:15");
    auto* to = new kit::Field(QStringLiteral("حتى الساعة"), toOptions);
    to->setObjectName(QStringLiteral("to_time"));
    kit::FieldOptions daysOptions;
    daysOptions.number = true;
    auto* days = new kit::Field(QStringLiteral("أيام الراحة"), daysOptions);
    days->setObjectName(QStringLiteral("rest_days"));
    auto* restFrom = new kit::DateField(QStringLiteral("بدءاً من"));
    restFrom->setObjectName(QStringLiteral("rest_from"));
    kit::FieldOptions whomOptions;
    whomOptions.hint = QStringLiteral("إلى من يهمه الأمر");
    auto* whom = new kit::Field(QStringLiteral("إلى"), whomOptions);
    whom->setObjectName(QStringLiteral("addressed_to"));
    kit::FieldOptions bodyOptions;
    bodyOptions.lines = 4;
    auto* body = new kit::Field(QStringLiteral("التشخيص والعلاج"), bodyOptions);
    body->setObjectName(QStringLiteral("body"));

    const QString seenText = ReportWork::ymd(seenOf(state->visit));
    seen->setText(seenText);
    days->setText(QStringLiteral("1"));
    restFrom->setText(seenText);
    body->setText(ReportWork::reportDraft(clinic, state->visit));

    // Attendance shows the two times, sick leave the days of rest and their first day, and a
    // different kind none of the four. Hiding a field does not clear it: its text still goes into
    // the form on saving.
    const auto showKind = [state, from, to, days, restFrom] {
        const bool attendance = state->kind == QLatin1String("attendance");
        const bool leave = state->kind == QLatin1String("sick_leave");
        from->setVisible(attendance);
        to->setVisible(attendance);
        days->setVisible(leave);
        restFrom->setVisible(leave);
    };
    showKind();
    QObject::connect(group, &QButtonGroup::buttonClicked, kinds,
                     [state, showKind](QAbstractButton* b) {
                         state->kind = b->objectName();
                         showKind();
                     });

    QList<QWidget*> fields{kinds};
    // Without visits there is nothing to choose from, so the list is left out and state->visit
    // keeps its first value.
    if (!visits.isEmpty()) {
        // The empty id stands for "no visit"; choosing it sets both dates to today through seenOf.
        QList<QPair<QString, QString>> items{{QString(), QStringLiteral("بدون زيارة")}};
        for (const Row& v : visits) {
            const auto t = util::parseUtc(v.value(QStringLiteral("started_at")));
            // A visit of 5 March 2024 reads "2024/03/05", followed by a dash and the diagnosis
            // when that is not blank. A visit whose time cannot be read starts with a dash instead
            // of the date.
            QString label = t ? t->toString(QStringLiteral("yyyy/MM/dd")) : QStringLiteral("—");
            if (const QString d = text(v, "diagnosis").trimmed(); !d.isEmpty())
                label += QStringLiteral(" — ") + d;
            items.append({text(v, "id"), label});
        }
        Clinic* repo = &clinic;
        auto* visitChoice =
            new kit::Dropdown(QStringLiteral("الزيارة"), state->visit, items,
                              [state, seenOf, seen, restFrom, body, repo](const QString& id) {
                                  // Another visit refills both dates and the draft text, replacing
                                  // anything typed there. The kind, times, days of rest and
                                  // addressee are left alone.
                                  state->visit = id;
                                  const QString date = ReportWork::ymd(seenOf(id));
                                  seen->setText(date);
                                  restFrom->setText(date);
                                  body->setText(ReportWork::reportDraft(*repo, id));
                              });
        visitChoice->setObjectName(QStringLiteral("visit"));
        fields << visitChoice;
    }
    fields << row({seen, from, to, days, restFrom}) << whom << body;

    const QString patientId = text(patient, "id");
    Clinic* repo = &clinic;
    // Run by the dialog to save. It answers the problem to report, or nothing on success. The
    // captured field pointers belong to widgets handed to that same dialog, so it must not be run
    // after they are gone.
    auto save = [=]() -> QCoro::Task<std::optional<QString>> {
        ReportWork::ReportForm form;
        form.patientId = patientId;
        form.visitId = state->visit;
        form.kind = state->kind;
        form.seenOn = seen->text();
        form.fromTime = from->text();
        form.toTime = to->text();
        form.restDays = days->text();
        form.restFrom = restFrom->text();
        form.addressedTo = whom->text();
        form.body = body->text();
        // Checked before anything is written, so a form with a problem stores no report.
        if (auto problem = ReportWork::reportProblem(form)) co_return problem;
        // The return value has room only for a problem, so the new report's id travels out through
        // the shared state.
        state->saved = ReportWork::saveReport(*repo, ReportWork::reportFields(form));
        co_return std::nullopt;
    };

    // The dialog is a child of the window and can be deleted with it during the wait; the guarded
    // pointer then turns null and the clean-up below is skipped.
    QPointer<kit::FormDialog> dialog = new kit::FormDialog(
        QStringLiteral("تقرير طبي — ") + text(patient, "name"), fields, save, kDialogWidth,
        QStringLiteral("حفظ وطباعة"), context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("reportDialog"));
    const bool saved = co_await dialog->ask();
    // Deferred to the event loop, since the code that resumed this coroutine may still be running
    // inside the dialog.
    if (dialog) dialog->deleteLater();
    co_return saved ? state->saved : QString();
}

namespace {

// What a report's flow shows its pages and dialogs on: the module's screen stack that holds
// `context`, else its window. A live view may rebuild the panel the user clicked while the
// flow waits (a synchronisation that lands), so the flow never depends on that panel.
QWidget* anchorOf(QWidget* context) {
    if (!context) return nullptr;
    if (QWidget* stack = clinicui::stackOf(context)) return stack;
    return context->window();
}

} // namespace

QCoro::Task<void> writeMedicalReport(QWidget* context, Clinic& clinic, Row patient,
                                     QString visitId) {
    // Found before the first wait, as context may be deleted while the dialog is open.
    // reportDialog can still be given context, because it uses it only before its own wait.
    QPointer<QWidget> anchor(anchorOf(context));
    const QString id = co_await reportDialog(context, clinic, patient, visitId);
    // An empty id means nothing was saved, so there is nothing to print.
    if (id.isEmpty() || !anchor) co_return;
    co_await printMedicalReport(anchor, clinic, id);
}

QCoro::Task<void> printMedicalReport(QWidget* context, Clinic& clinic, QString reportId) {
    QPointer<QWidget> self(anchorOf(context));
    // From here on context is the long-lived anchor and not the caller's widget. It is a plain
    // pointer, usable after the wait only because self is checked first.
    context = self;
    const QString url = co_await ReportWork::pageUrl(clinic, reportId);
    if (!self) co_return;
    // A report with a page address opens in a web window on the screen stack, and the flow ends
    // there. With an empty address the letter is built here and printed on A4.
    if (!url.isEmpty()) {
        clinicui::pushScreen(context, new WebWindow(QUrl(url), QStringLiteral("تقرير طبي")));
        co_return;
    }
    const auto doc = ReportWork::letterDoc(clinic, reportId);
    // No letter for this id ends the flow without printing.
    if (!doc) co_return;
    const PrintDoc letter = *doc;
    // There has been no wait since self was checked, so context is still valid when it is passed
    // on.
    co_await printA4(context, clinic, letter);
}
