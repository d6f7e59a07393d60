// Pictures of the visit screen: a visit with vitals, a prescription of several drugs and
// the patient's earlier visits, the same with a drug's suggestions open, a drug the patient is
// allergic to with its warning and the question on saving, the medical report dialog of the
// visit, and a first visit with the allergy banner.
#include "shots.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/testing/clinic_sample.h"
#include "clinic/ui/entry/clinic_nav.h"
#include "clinic/ui/report/report_dialog.h"
#include "clinic/ui/visit/rx_row.h"
#include "clinic/ui/visit/visit_screen.h"
#include "desk/core/desk/desk.h"
#include "desk/core/util/drug_search.h"
#include "desk/testing/desk_probe.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/shell/desk_shell.h"
#include "desk/ui/shell/nav_stack.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

namespace shots {

namespace {

// A small catalogue: trade names in both scripts, strengths and form labels.
void seedDrugs(LocalDb& db) {
    // Row order matters: ids are given by position, and seedVisit names some of them in its
    // prescription. Add new drugs at the end, or the lines there will point at other drugs.
    const struct {
        const char *name, *generic, *strength, *form, *label;
    } drugs[] = {
        {"Amoxil", "amoxicillin", "500 mg", "cap", "كبسولات"},
        {"Amoxicillin", "amoxicillin", "250 mg/5 ml", "syr", "شراب"},
        {"Augmentin", "amoxicillin clavulanate", "1 g", "tab", "أقراص"},
        {"Amoclan", "amoxicillin clavulanate", "625 mg", "tab", "أقراص"},
        {"Panadol", "paracetamol", "500 mg", "tab", "أقراص"},
        {"بروفين", "ibuprofen", "400 mg", "tab", "أقراص"},
        {"Brufen", "ibuprofen", "100 mg/5 ml", "syr", "شراب"},
        {"Flagyl", "metronidazole", "500 mg", "tab", "أقراص"},
        {"Voltaren", "diclofenac", "50 mg", "tab", "أقراص"},
        {"Chlorhexidine", "chlorhexidine", "0.12%", "sol", "غسول فموي"},
    };
    // Raised before each use, so the ids run from drug1 (Amoxil) to drug10 (Chlorhexidine).
    int k = 0;
    for (const auto& d : drugs) {
        // One map feeds both the stored columns and the search text, so the two cannot drift
        // apart.
        const QVariantMap entry{{"name", QString::fromUtf8(d.name)},
                                {"generic_name", QString::fromUtf8(d.generic)},
                                {"form_label", QString::fromUtf8(d.label)}};
        // OR REPLACE lets a row that clashes on a unique key take the place of the old one instead
        // of failing.
        db.exec("INSERT OR REPLACE INTO drugs (id, name, generic_name, strength, form, "
                "form_label, search) VALUES (?,?,?,?,?,?,?)",
                {QStringLiteral("drug%1").arg(++k), entry.value("name"),
                 entry.value("generic_name"), QString::fromUtf8(d.strength),
                 QString::fromUtf8(d.form), entry.value("form_label"),
                 DrugSearch::searchOf(entry)});
    }
}

// The in-room visit of the sample with vitals, findings, a prescription of four drugs and
// three earlier visits of the same patient.
QString seedVisit(Clinic& clinic) {
    // The result is dereferenced unchecked, so the clinic sample must be seeded first and must
    // hold an open visit that came from an appointment.
    const Row room = *clinic.db().one(
        "SELECT * FROM cl_visits WHERE status = 'open' AND appointment_id IS NOT NULL");
    const QString visit = util::s(room.value("id"));
    const QString patient = util::s(room.value("patient_id"));
    // Passing the id of the existing patient makes this an edit of that record, adding a
    // penicillin allergy.
    clinic.savePatient({{"allergies", QStringLiteral("البنسلين")}}, patient);

    // Vitals are written here as ready JSON text. The last visit leaves diagnosis, examination and
    // vitals empty, so a sparse entry is among the earlier visits too. `at` serves as both start
    // and finish.
    const struct {
        const char *at, *complaint, *diagnosis, *exam, *plan, *vitals;
    } earlier[] = {
        {"2026-09-14 08:30:00", "تحسس أسنان عند البارد", "انحسار لثة خفيف",
         "انحسار 1 مم على الضواحك السفلية", "معجون للحساسية ومراجعة بعد شهر",
         R"({"bp_sys":"125","bp_dia":"80","pulse":"76"})"},
        {"2026-05-03 10:00:00", "ألم في الضرس السفلي", "التهاب لب غير عكوس", "ألم عند القرع على 46",
         "معالجة لبية على جلستين", R"({"temp":"37.9"})"},
        {"2025-11-20 09:15:00", "فحص دوري", "", "", "تنظيف وتلميع", ""},
    };
    // Written as rows of their own: starting a visit today would reuse the open one.
    for (const auto& e : earlier)
        clinic.db().insert("cl_visits", {{"patient_id", patient},
                                         {"status", "done"},
                                         {"complaint", QString::fromUtf8(e.complaint)},
                                         {"diagnosis", QString::fromUtf8(e.diagnosis)},
                                         {"examination", QString::fromUtf8(e.exam)},
                                         {"plan", QString::fromUtf8(e.plan)},
                                         {"vitals", QString::fromUtf8(e.vitals)},
                                         {"started_at", QString::fromLatin1(e.at)},
                                         {"finished_at", QString::fromLatin1(e.at)}});

    // Text fields and single readings such as bp_sys sit side by side in one flat row. The
    // follow-up is counted from today, so it always lies a week ahead.
    Row typed{{"complaint", QStringLiteral("ألم شديد في الضرس العلوي الأيمن منذ ثلاثة أيام")},
              {"illness", QStringLiteral("يزداد الألم ليلاً ومع السوائل الساخنة، أخذ مسكنات "
                                         "دون فائدة.")},
              {"examination", QStringLiteral("نخر عميق على 16 مع ألم عند القرع، لا وذمة.")},
              {"diagnosis", QStringLiteral("التهاب لب حاد على 16")},
              {"plan", QStringLiteral("فتح حجرة لبية وتضميد، مضاد التهاب ومسكن")},
              {"follow_up_on", QDate::currentDate().addDays(7).toString(Qt::ISODate)},
              {"bp_sys", "130"},
              {"bp_dia", "85"},
              {"pulse", "82"},
              {"temp", "37.2"},
              {"spo2", "98"},
              {"weight", "74"}};
    // The flat row goes through visitFields first, unlike the earlier visits above, whose vitals
    // are inserted directly as JSON.
    clinic.saveVisit(visit, Clinic::visitFields(typed));
    // Builds one prescription line. Ids are plain ASCII and read as Latin-1; the other texts may
    // hold Arabic and must be read as UTF-8.
    const auto line = [](const char* id, const char* name, const char* strength, const char* dose,
                         const char* freq, const char* dur, const char* instr) {
        return Row{{"drug_id", QString::fromLatin1(id)},      {"name", QString::fromUtf8(name)},
                   {"strength", QString::fromUtf8(strength)}, {"dose", QString::fromUtf8(dose)},
                   {"frequency", QString::fromUtf8(freq)},    {"duration", QString::fromUtf8(dur)},
                   {"instructions", QString::fromUtf8(instr)}};
    };
    // The visit is read again here, so prescribe gets the row as it stands after saveVisit. The
    // ids match the catalogue by position: drug8 is Flagyl, drug6 بروفين, drug5 Panadol and drug10
    // Chlorhexidine.
    clinic.prescribe(
        *clinic.db().find("cl_visits", visit),
        {line("drug8", "Flagyl 500 mg", "500 mg", "قرص", "3 مرات يومياً", "7 أيام", "بعد الطعام"),
         line("drug6", "بروفين 400 mg", "400 mg", "قرص", "كل 8 ساعات", "5 أيام",
              "عند الألم، بعد الطعام"),
         line("drug5", "Panadol 500 mg", "500 mg", "قرصان", "عند اللزوم", "3 أيام",
              "لا تتجاوز 8 أقراص يومياً"),
         line("drug10", "Chlorhexidine 0.12%", "0.12%", "10 مل", "مرتين يومياً", "أسبوع",
              "مضمضة دون بلع")},
        QStringLiteral("تجنب المضغ على الجهة اليمنى"));
    return visit;
}
} // namespace

bool renderVisit(const QString& folder) {
    bool ok = true;
    // The screen is the same for every role: the doctor's is shown.
    {
        Demo d = demo();
        DeskProbe::stage(*d.desk, Stage::ready, d.owner);
        Clinic clinic(*d.desk);
        const ClinicSample sample = seedClinicSample(clinic);
        seedDrugs(clinic.db());
        const QString visit = seedVisit(clinic);

        DeskShell shell(*d.desk, clinicNav(*d.desk));
        shell.go(QStringLiteral("today"));
        NavStack* stack = shell.stackOf(QStringLiteral("today"));
        auto* screen = new VisitScreen(clinic, visit);
        stack->push(screen);
        ok = save(&shell, folder, QStringLiteral("visit"), kWindow) && ok;

        // The prescription at the foot of the column, and an earlier visit opened.
        for (auto* scroll : screen->findChildren<QScrollArea*>())
            if (scroll->width() > 400)
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        if (auto* earlier = screen->findChild<QPushButton*>(QStringLiteral("previousVisit")))
            earlier->click();
        ok = save(&shell, folder, QStringLiteral("visit-prescription"), kWindow) && ok;

        // A new line with "amo" typed: the suggestions open under it.
        RxRow* row = screen->addLine();
        row->nameEdit()->setFocus();
        for (const QChar c : QStringLiteral("amo")) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(row->nameEdit(), &key);
        }
        settle();
        ok = save(&shell, folder, QStringLiteral("visit-suggestions"), kWindow) && ok;

        // Amoclav chosen for the patient allergic to penicillin: the warning on its line, and
        // the question that saving asks.
        for (int k = 0; k < row->suggestions().size(); ++k)
            if (util::s(row->suggestions().at(k).value("name")) == QLatin1String("Amoclan"))
                row->choose(k);
        settle();
        for (auto* scroll : screen->findChildren<QScrollArea*>())
            if (scroll->width() > 400)
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        ok = save(&shell, folder, QStringLiteral("visit-allergy"), kWindow) && ok;
        {
            auto saving = screen->save();
            settle();
            if (auto* question = shell.window()->findChild<QDialog*>("confirmDialog")) {
                ok = save(question, folder, QStringLiteral("visit-allergy-confirm")) && ok;
                question->reject();
            }
            settle();
        }

        // The medical report dialog for this visit, drafted from it.
        {
            const Row patient = *clinic.db().find(
                "cl_patients", util::s(clinic.db().find("cl_visits", visit)->value("patient_id")));
            auto task = reportDialog(screen, clinic, patient, visit);
            settle();
            if (auto* dialog = shell.window()->findChild<kit::FormDialog*>("reportDialog")) {
                ok = save(dialog, folder, QStringLiteral("report-dialog")) && ok;
                dialog->reject();
            }
            settle();
        }

        // A first visit: the allergy banner, no earlier visit, an empty prescription.
        const QString first = clinic.startVisit(sample.patients.at(9));
        stack->push(new VisitScreen(clinic, first));
        ok = save(&shell, folder, QStringLiteral("visit-first"), kWindow) && ok;
    }
    return ok;
}

} // namespace shots
