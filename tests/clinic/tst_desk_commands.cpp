// quorvel-desk's clinic commands run as a separate process on a data folder: the JSON they
// print, their exit codes, the rows they leave, waiting for another writer, and the PDFs
// they write (read back with poppler's pdfinfo and pdftotext).
#include "desk/core/db/kv_keys.h"
#include "desk/core/db/local_db.h"
#include "desk/core/desk/verifier.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>

namespace {
// The result of one finished command. The code stays -1 when the process never started or ran out
// of time, so a check against 0, 1 or 2 fails then. The document is null when standard output held
// no JSON; indexing it still works and gives an undefined value, which reads as an empty string or
// 0.
struct Run {
    int code = -1;
    QJsonDocument json;
    QString err;
};

// `text` without blanks and direction marks: pdftotext places the blanks of right-to-left
// text by the glyphs' gaps, so texts are compared without them.
QString squeezed(const QString& text) {
    // Both the text read back and the text looked for go through here, so "صفحة 1 من 3" is
    // compared as "صفحة1من3". Digits, commas and dashes stay, so amounts such as 1,060 must still
    // match exactly.
    QString out;
    for (const QChar c : text)
        if (!c.isSpace() && c.category() != QChar::Other_Format) out += c;
    return out;
}

// A PDF file read back: its page count (pdfinfo) and its text (pdftotext), squeezed.
struct PdfText {
    // Stays 0 when pdfinfo cannot start, takes over 20 seconds or prints no page line, so a
    // missing tool or file shows up as a failed page check.
    int pages = 0;
    QString text;
    explicit PdfText(const QString& path) {
        QProcess info;
        info.start("pdfinfo", {path});
        if (info.waitForFinished(20000)) {
            // The page count stands on a line of its own amid pdfinfo's other output, so ^ has to
            // match at every line start, not just at the start of the text. No match gives an
            // empty capture, which toInt() reads as 0.
            static const QRegularExpression pagesLine("^Pages:\\s+(\\d+)",
                                                      QRegularExpression::MultilineOption);
            pages = pagesLine.match(QString::fromUtf8(info.readAllStandardOutput()))
                        .captured(1)
                        .toInt();
        }
        QProcess plain;
        // The "-" makes pdftotext write to standard output instead of to a text file beside the
        // PDF, so reading a document leaves nothing in the data folder.
        plain.start("pdftotext", {path, "-"});
        if (plain.waitForFinished(20000))
            text = squeezed(QString::fromUtf8(plain.readAllStandardOutput()));
    }
    [[nodiscard]] bool has(const QString& t) const { return text.contains(squeezed(t)); }
};
} // namespace

// Runs the commands the way a user would: each test slot starts the program through run(), reads
// its exit code and JSON, and often opens the same database to check the rows. What passes from
// one command to the next is what the data folder holds, since every command is a new process.
// Slots ending in _data fill the table for the slot of the same name, which then runs once per
// row, with init() before each run.
class TestDeskCommands final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_data;
    // The password the stored verifiers are derived from. m_password is what the commands are
    // given instead, so a test signs in wrongly by changing m_password alone while the verifiers
    // stay as they are.
    static QString kPassword() { return QStringLiteral("كلمة-سر-1"); }
    QString m_password = kPassword();

    static constexpr auto kOwner = "owner@test.example";

    // Built anew for every start, so a changed m_password or a replaced m_data applies from the
    // next command on. It begins from the test's own environment to keep what the program needs
    // from there, and insert() replaces a value that is already set.
    QProcessEnvironment env() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("QUORVEL_DATA_DIR", m_data->path());
        e.insert("QUORVEL_PASSWORD", m_password);
        return e;
    }
    // The data folder of a workstation linked to a workspace (no server is asked: the clinic
    // commands work on local data) where each member signed in once with kPassword; the
    // owner signed in last. The verifiers take few rounds, so each command checks fast.
    void linkFolder() const {
        // The differences between the members carry the rows of membersActAsThemselves: two
        // receptionists who differ by the "invoices" permission, and a manager whose role would
        // allow the work but who is inactive. Changing a role, a permission or an address here
        // changes what those rows prove.
        const QJsonArray members{
            QJsonObject{{"id", 1}, {"name", "د. سامر"}, {"role", "owner"}, {"email", kOwner}},
            QJsonObject{{"id", 2},
                        {"name", "رنا"},
                        {"role", "reception"},
                        {"email", "reception@test.example"},
                        {"permissions", QJsonArray{"invoices"}}},
            QJsonObject{
                {"id", 3}, {"name", "هبة"}, {"role", "reception"}, {"email", "desk@test.example"}},
            QJsonObject{{"id", 4},
                        {"name", "د. وائل"},
                        {"role", "manager"},
                        {"email", "former@test.example"},
                        {"is_active", false}}};
        auto d = db();
        d->putJson(kv::link, QJsonObject{{"server", "http://127.0.0.1:9"},
                                         {"device_id", "test-device"},
                                         {"token", "file:none"}});
        d->putJson(kv::workspace, QJsonObject{{"id", 7}, {"name", "عيادة"}, {"currency", "SYP"}});
        d->putJson(kv::members, QJsonObject{{"list", members}});
        d->put(kv::lastEmail, QString(kOwner));
        // Every member gets a verifier, the inactive one too, so that member's refusal cannot come
        // from a missing or wrong password.
        for (const QJsonValue& m : members) {
            const QString email = m["email"].toString();
            const QString salt = QStringLiteral("salt");
            // The rounds and the salt stored here must be the ones passed to derive(), because the
            // check has to repeat the derivation with the stored values. The address takes part
            // twice, in the key and in the hash, so both need the same spelling.
            d->putJson(
                kv::passwordPrefix + email,
                QJsonObject{{"kdf", OfflineVerifier::kKdf},
                            {"rounds", 1000},
                            {"salt", salt},
                            {"hash", OfflineVerifier::derive(email, kPassword(), salt, 1000)},
                            {"user", m}});
        }
    }
    // The environment must be set before start(), as a process takes it over when it is launched.
    // The program's path comes from QUORVEL_DESK_BIN; when that is unset the start fails and
    // finish() returns a code of -1. This is apart from finish() so that a test can do something
    // while the command runs, as waitsForAnotherWritersTransaction does.
    void start(QProcess& p, const QStringList& args) const {
        p.setProcessEnvironment(env());
        p.start(qEnvironmentVariable("QUORVEL_DESK_BIN"), args);
    }
    // Waits up to 60 seconds and returns the untouched Run, with code -1, if the process has not
    // ended by then. Output is read after the end, so the JSON is parsed whole and not in pieces.
    Run finish(QProcess& p) const {
        Run r;
        if (!p.waitForFinished(60000)) return r;
        r.code = p.exitCode();
        r.json = QJsonDocument::fromJson(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // Blocks until the command has ended, so commands written one after another never overlap and
    // a later one sees the rows of the earlier ones.
    Run run(const QStringList& args) const {
        QProcess p;
        start(p, args);
        return finish(p);
    }
    // A patient (female, with a visit that has a prescription and one that has none), an
    // invoice of `lines` lines and a sick leave about the first visit. Keys: patient, visit,
    // bare (the visit without a prescription), invoice, report.
    QHash<QString, QString> seed(int lines) const {
        // Exit codes are not checked here: a command that fails leaves an empty id under its key,
        // and the test that uses the id is where it shows.
        QHash<QString, QString> ids;
        ids["patient"] = run({"patient", "add", "--name", "هدى الخطيب", "--gender", "f", "--birth",
                              "1990-05-14"})
                             .json["id"]
                             .toString();
        ids["visit"] = run({"visit", "start", "--patient", ids["patient"]}).json["id"].toString();
        run({"prescribe", "--visit", ids["visit"], "--line",
             "أموكسيسيلين 500mg|كبسولة|3 مرات|7 أيام|بعد الطعام", "--notes", "راحة في البيت"});
        // The first visit is finished before the next one starts; prescriptionsAndReportsOfAVisit
        // checks that a start after a finish gives a different visit. The keys "visit" and "bare"
        // must name two visits, one with a prescription and one without.
        run({"visit", "finish", ids["visit"]});
        ids["bare"] = run({"visit", "start", "--patient", ids["patient"]}).json["id"].toString();
        QStringList charge{"charge", "--patient", ids["patient"]};
        // Line i costs 1000 + i, so a price in a PDF tells which line was printed. With 60 lines
        // the prices run from 1,001 to 1,060 and the total is 60 × 1000 + 1830 = 61,830, the
        // figures documentsAsPdf looks for.
        for (int i = 1; i <= lines; ++i)
            charge << "--line" << QStringLiteral("خدمة %1|1|%2").arg(i).arg(1000 + i);
        ids["invoice"] = run(charge).json["id"].toString();
        // The three rest days and both lines of the body are looked for again in the report letter
        // of documentsAsPdf, so a change here needs the same change in that table.
        ids["report"] = run({"report", "add", "--patient", ids["patient"], "--kind", "sick_leave",
                             "--seen", "2025-03-02", "--rest-days", "3", "--visit", ids["visit"],
                             "--body", "التهاب اللوزتين الحاد\nمضاد حيوي وخافض حرارة"})
                            .json["id"]
                            .toString();
        return ids;
    }
    // Opens a further connection to the file the commands write, and the caller owns it. A call
    // used as a temporary closes at the end of its statement; one kept in a variable stays open
    // beside the commands that follow.
    std::unique_ptr<LocalDb> db() const {
        return LocalDb::openAt(QDir(m_data->path()).filePath(LocalDb::fileName));
    }

private Q_SLOTS:
    // The order matters: linkFolder() writes through db(), which takes its path from m_data, so
    // the new folder must exist first. Replacing m_data also deletes the folder of the test
    // before. The password is set again because membersActAsThemselves changes it.
    void init() {
        testsupport::failOnWarnings();
        m_data = std::make_unique<QTemporaryDir>();
        m_password = kPassword();
        linkFolder();
    }

    // The pregnancy and vaccination commands keep the panels' rules, and patient show gives
    // the whole file with the gestational age and the doses' states as the panels show them.
    void careRecordsAndTheWholeFile() {
        const QDate today = QDate::currentDate();
        // The girl is two months and 20 days old on the day of the run. The birth date is counted
        // from today so that the states of her doses, checked further down, do not change as the
        // calendar moves on.
        const QString girl = run({"patient", "add", "--name", "تالا", "--gender", "f", "--birth",
                                  today.addMonths(-2).addDays(-20).toString(Qt::ISODate)})
                                 .json["id"]
                                 .toString();
        const QString mother =
            run({"patient", "add", "--name", "سلمى", "--gender", "f"}).json["id"].toString();
        // Neither a last period nor a due date is given. The command is well formed but breaks a
        // rule, so it ends with 1 and a reason in JSON; the unreadable "two" after it is a usage
        // error and ends with 2.
        Run r = run({"pregnancy", "add", "--patient", mother});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.json["error"].toString(),
                 QStringLiteral("اكتب تاريخ آخر دورة أو موعد الولادة المتوقع."));
        QCOMPARE(run({"pregnancy", "add", "--patient", mother, "--g", "two"}).code, 2);
        // A last period 140 days ago is 140 / 7 = 20 weeks and 0 days. The due date is counted 280
        // days from that period, which leaves 140 days from today.
        r = run({"pregnancy", "add", "--patient", mother, "--lmp",
                 today.addDays(-140).toString(Qt::ISODate), "--g", "2", "--p", "1", "--rh", "+"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json["edd_by"].toString(), "lmp");
        QCOMPARE(r.json["edd"].toString(), today.addDays(140).toString(Qt::ISODate));
        QCOMPARE(r.json["weeks"].toInt(), 20);
        QCOMPARE(r.json["days"].toInt(), 0);
        QCOMPARE(r.json["trimester"].toInt(), 2);
        const QString pregnancy = r.json["id"].toString();
        // Tried while the first pregnancy is still open. Only the exit code is compared, so this
        // check does not say which rule refused it.
        QCOMPARE(run({"pregnancy", "add", "--patient", mother, "--edd", "2030-01-01"}).code, 1);

        // A vaccine code that is not known is a usage error, while a known one given by a
        // receptionist is a refusal. The receptionist signs in with the right password, so the
        // refusal comes from the role.
        QCOMPARE(run({"vaccine", "give", "--patient", girl, "--code", "flu"}).code, 2);
        QCOMPARE(run({"vaccine", "give", "--patient", girl, "--code", "bcg", "--as",
                      "reception@test.example"})
                     .code,
                 1);
        // No date is passed, so the dose is recorded for today. The blanks around the lot number
        // are there to be trimmed: the patient's file is checked below for "L-7".
        r = run({"vaccine", "give", "--patient", girl, "--code", "bcg", "--lot", " L-7 "});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json["given_on"].toString(), today.toString(Qt::ISODate));

        r = run({"patient", "show", girl});
        QCOMPARE(r.code, 0);
        const QJsonObject file = r.json.object();
        // The girl has no visits, invoices or teeth on record, and the keys must be there all the
        // same, so a reader of the JSON can tell "nothing recorded" from "not reported". The
        // message names the key that is missing.
        for (const char* key : {"patient", "visits", "appointments", "invoices", "payments",
                                "medical_reports", "attachments", "dental_items", "treatment_plans",
                                "perio_charts", "pregnancy", "vaccinations"})
            QVERIFY2(file.contains(QLatin1String(key)), key);
        QCOMPARE(file["patient"]["name"].toString(), QStringLiteral("تالا"));
        // One dose was given but 21 come back, so the list holds the whole schedule with a state
        // for each entry. The positions are part of the check: 0 is the dose just given, 3 is
        // dtp-1, already overdue at her age, and 6 is not due yet.
        const QJsonArray doses = file["vaccinations"].toArray();
        QCOMPARE(doses.size(), 21);
        QCOMPARE(doses[0]["state"].toString(), "given");
        QCOMPARE(doses[0]["lot"].toString(), "L-7");
        QCOMPARE(doses[3]["code"].toString(), "dtp-1");
        QCOMPARE(doses[3]["state"].toString(), "overdue");
        QCOMPARE(doses[6]["state"].toString(), "later");
        QVERIFY(file["pregnancy"].isNull());

        // Ending trims the outcome and works once: the second attempt on the same pregnancy is
        // refused, so a recorded outcome is not overwritten.
        r = run({"pregnancy", "end", pregnancy, "--outcome", " ولادة طبيعية "});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json["status"].toString(), "ended");
        QCOMPARE(r.json["outcome"].toString(), QStringLiteral("ولادة طبيعية"));
        QCOMPARE(run({"pregnancy", "end", pregnancy, "--outcome", "x"}).code, 1);
        const QJsonObject hers = run({"patient", "show", mother}).json.object();
        // An ended pregnancy is still shown in the file, with its weeks. The vaccinations are null
        // here because this patient was added without a birth date, from which due doses would be
        // counted.
        QCOMPARE(hers["pregnancy"]["status"].toString(), "ended");
        QCOMPARE(hers["pregnancy"]["weeks"].toInt(), 20);
        QVERIFY(hers["vaccinations"].isNull());
        QCOMPARE(run({"patient", "show", "no-such-patient"}).code, 1);
    }

    void aReceptionDayFromTheCommandLine() {
        const QString tomorrow = QDate::currentDate().addDays(1).toString("yyyy-MM-dd");
        // Several spellings are read at once: blanks around the name, a phone in Eastern Arabic
        // digits, stored as 0933123456, and an age in place of a birth date. An age of 34 becomes
        // January 1 of the year 34 years back, so in 2025 it is stored as 1991-01-01.
        Run r = run({"patient", "add", "--name", " أحمد السيد ", "--phone", "٠٩٣٣١٢٣٤٥٦", "--birth",
                     "34", "--gender", "m"});
        QCOMPARE(r.code, 0);
        const QString patient = r.json["id"].toString();
        QCOMPARE(r.json["file_no"].toInt(), 1);
        QCOMPARE(run({"patient", "add", "--name", "ليلى"}).json["file_no"].toInt(), 2);

        r = run({"service", "add", "--name", "حشوة", "--price", "15000", "--minutes", "45",
                 "--kind", "procedure"});
        QCOMPARE(r.code, 0);
        const QString service = r.json["id"].toString();

        // No length is given, so the appointment has to take the 45 minutes of its service; the
        // query at the end of this test measures that from the stored times.
        r = run({"book", "--patient", patient, "--at", tomorrow + " 10:00", "--service", service});
        QCOMPARE(r.code, 0);
        const QString appt = r.json["id"].toString();
        // Booked an hour before the first one on purpose. In order of time alone it would head the
        // day's list, so the list proves its order only because the later appointment has arrived.
        r = run({"book", "--patient", patient, "--at", tomorrow + " 09:00"});
        QCOMPARE(r.code, 0);
        r = run({"arrive", appt});
        QCOMPARE(r.json["status"].toString(), QString("arrived"));
        QCOMPARE(r.json["queue_no"].toInt(), 1);

        r = run({"day", tomorrow});
        QCOMPARE(r.code, 0);
        const QJsonArray day = r.json.array();
        QCOMPARE(day.size(), 2);
        QCOMPARE(day.at(0).toObject()["id"].toString(), appt); // arrived before booked
        QCOMPARE(day.at(0).toObject()["patient"].toString(), QString("أحمد السيد"));
        QCOMPARE(day.at(0).toObject()["service"].toString(), QString("حشوة"));

        // Searched with a plain alef while the stored name has a hamza on it, so the match depends
        // on folding the letter's forms. The second patient must not appear.
        r = run({"patient", "search", "احمد"});
        QCOMPARE(r.json.array().size(), 1);
        QCOMPARE(r.json.array().at(0).toObject()["phone"].toString(), QString("0933123456"));
        QCOMPARE(r.json.array().at(0).toObject()["birth_date"].toString(),
                 QString::number(QDate::currentDate().year() - 34) + "-01-01");

        // The lines come to 2 × 1500 + 1 × 500 = 3500 and the discount is 5000, so the total must
        // stop at 0 and not reach -1500. The optional fourth field of the first line is the
        // service's id.
        r = run({"charge", "--patient", patient, "--line", "حشوة|2|1500|" + service, "--line",
                 "تنظيف|1|500", "--discount", "5000"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json["number"].toInt(), 1);
        QCOMPARE(r.json["total"].toDouble(), 0.0);

        const auto rows = db();
        // Both appointments must carry the _dirty mark: the one that was only booked and the one
        // that was then changed by arriving.
        QCOMPARE(rows->scalar("SELECT COUNT(*) FROM cl_appointments WHERE _dirty = 1"), 2.0);
        // julianday() counts in days, so the difference is multiplied by 1440 to get minutes: 45
        // minutes are 0.03125 of a day, and 0.03125 × 1440 = 45.
        QCOMPARE(rows->scalar("SELECT duration FROM (SELECT (julianday(ends_at) - "
                              "julianday(starts_at)) * 1440 AS duration FROM cl_appointments "
                              "WHERE id = ?)",
                              {appt}),
                 45.0);
    }

    void prescriptionsAndReportsOfAVisit() {
        const QString patient =
            run({"patient", "add", "--name", "هدى", "--gender", "f"}).json["id"].toString();
        const QString visit = run({"visit", "start", "--patient", patient}).json["id"].toString();
        QVERIFY(!visit.isEmpty());
        // The drug is written straight into the table because a prescription line may name a
        // drug's id only if that drug exists; an unknown one is refused, as refusalsAndUsage
        // checks. The temporary connection closes before the command runs.
        db()->exec(
            "INSERT INTO drugs (id, name, strength, form) VALUES ('d1', 'بروفين', '400mg', 'tab')");

        // Three cases in one command: a line with a drug id as its sixth field, a line of blanks,
        // and a line of five fields with some left empty. The notes have blanks around them to be
        // trimmed.
        Run r = run({"prescribe", "--visit", visit, "--line",
                     "بروفين 400mg|حبة|3 مرات|5 أيام|بعد الطعام|d1", "--line", " | | | | ",
                     "--line", "غسول|||أسبوع|", "--notes", " راحة "});
        QCOMPARE(r.code, 0);
        const QString rx = r.json["id"].toString();
        QCOMPARE(r.json["number"].toInt(), 1);
        auto rows = db();
        QCOMPARE(util::s(rows->find("cl_prescriptions", rx)->value("notes")), QString("راحة"));
        Rows lines = rows->q(
            "SELECT * FROM cl_prescription_lines WHERE prescription_id = ? ORDER BY sort", {rx});
        QCOMPARE(lines.size(), 2); // the nameless line is dropped
        // The strength and the form come from the drug d1: the line itself has no field for them,
        // and "tab" appears nowhere in its text. The second stored line named no drug, so its
        // drug_id must be null and not an empty string.
        QCOMPARE(util::s(lines[0].value("strength")), QString("400mg"));
        QCOMPARE(util::s(lines[0].value("form")), QString("tab"));
        QCOMPARE(util::s(lines[0].value("frequency")), QString("3 مرات"));
        QCOMPARE(util::s(lines[1].value("name")), QString("غسول"));
        QVERIFY(lines[1].value("drug_id").isNull());
        QCOMPARE(util::s(lines[1].value("duration")), QString("أسبوع"));

        // Prescribing again rewrites the visit's one prescription.
        r = run({"prescribe", "--visit", visit, "--line", "أموكسيسيلين|كبسولة|مرتين|7 أيام|"});
        QCOMPARE(r.json["id"].toString(), rx);
        QCOMPARE(r.json["number"].toInt(), 1);
        // One line is left of the two stored before, so prescribing again replaces the lines and
        // does not add to them. The prescription keeps its id and its number.
        QCOMPARE(rows->scalar(
                     "SELECT COUNT(*) FROM cl_prescription_lines WHERE prescription_id = ?", {rx}),
                 1.0);
        QCOMPARE(run({"visit", "finish", visit}).code, 0);
        const QString other = run({"visit", "start", "--patient", patient}).json["id"].toString();
        QVERIFY(other != visit);
        // A sixth field that is present but empty counts as no drug id. The number is 2 although
        // the first visit was prescribed for twice, because the rewriting used up no number.
        QCOMPARE(run({"prescribe", "--visit", other, "--line", "x|||||"}).json["number"].toInt(),
                 2);

        // A sick leave about the visit: the dialog's first values (one rest day from the
        // seen date, the visit's draft as body), Eastern Arabic digits read.
        QCOMPARE(
            run({"charge", "--patient", patient, "--visit", visit, "--line", "حشوة|1|100"}).code,
            0);
        // The body is not given, so it is drafted from the visit. The charge just above must come
        // first: its line is what the draft "العلاج: حشوة" is made of.
        r = run({"report", "add", "--patient", patient, "--kind", "sick_leave", "--seen",
                 "2025-03-02", "--visit", visit});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json["number"].toInt(), 1);
        auto report = rows->find("cl_medical_reports", r.json["id"].toString());
        QVERIFY(report);
        QCOMPARE(util::s(report->value("visit_id")), visit);
        QCOMPARE(util::s(report->value("body")), QString("العلاج: حشوة"));
        QCOMPARE(util::i(report->value("rest_days")), 1);
        QCOMPARE(util::s(report->value("rest_from")), QString("2025-03-02"));
        QCOMPARE(util::s(report->value("issued_on")), QDate::currentDate().toString("yyyy-MM-dd"));

        // A body that is given but blank is stored as null, and the draft is not used in its
        // place. The rest here starts a day after the seen date, so --rest-from is shown to win
        // over the first value. Without --visit the report belongs to no visit.
        r = run({"report", "add", "--patient", patient, "--kind", "sick_leave", "--seen",
                 "2025-03-02", "--rest-days", "٣", "--rest-from", "2025-03-03", "--body", " ",
                 "--to-whom", " المدرسة "});
        QCOMPARE(r.json["number"].toInt(), 2);
        report = rows->find("cl_medical_reports", r.json["id"].toString());
        QCOMPARE(util::i(report->value("rest_days")), 3);
        QVERIFY(report->value("body").isNull());
        QVERIFY(report->value("visit_id").isNull());
        QCOMPARE(util::s(report->value("addressed_to")), QString("المدرسة"));

        // The number goes on to 3, so all kinds of report share one count. An attendance keeps its
        // two times and leaves the rest columns null, although a sick leave fills them by itself.
        r = run({"report", "add", "--patient", patient, "--kind", "attendance", "--seen",
                 "2025-03-02", "--from", "16:30", "--to", "17:15"});
        QCOMPARE(r.json["number"].toInt(), 3);
        report = rows->find("cl_medical_reports", r.json["id"].toString());
        QCOMPARE(util::s(report->value("from_time")), QString("16:30"));
        QCOMPARE(util::s(report->value("to_time")), QString("17:15"));
        QVERIFY(report->value("rest_days").isNull());
        QVERIFY(report->value("rest_from").isNull());
    }

    // The clinic's own classes of drugs for the allergy check, set from a file and listed
    // after the built-in ones by a later run.
    void allergyClassesFromAFile() {
        QFile file(m_data->filePath("classes.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonArray{QJsonObject{
                                     {"label", "مخدرات موضعية"},
                                     {"ingredients", QJsonArray{QJsonArray{"lidocaine"}}}}})
                       .toJson());
        file.close();
        // The number of built-in classes is read from the program first, so the test goes on
        // working when more are added; it only needs four or more and then expects exactly one
        // above that number.
        const Run listed = run({"visit", "allergy-classes"});
        QVERIFY2(listed.code == 0, qPrintable(listed.err));
        const int builtIn = listed.json["classes"].toArray().size();
        QVERIFY(builtIn >= 4);
        Run r = run({"visit", "allergy-classes", "--set", file.fileName()});
        QCOMPARE(r.code, 0);
        const QJsonArray classes = run({"visit", "allergy-classes"}).json["classes"].toArray();
        QCOMPARE(classes.size(), builtIn + 1);
        QCOMPARE(classes.last()["label"].toString(), QStringLiteral("مخدرات موضعية"));
        // Not a list: a usage error, nothing changed.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // This is valid JSON but an object where a list is needed. The class set before must
        // survive, so the count afterwards is still one above the built-in ones.
        file.write("{}");
        file.close();
        QCOMPARE(run({"visit", "allergy-classes", "--set", file.fileName()}).code, 2);
        QCOMPARE(run({"visit", "allergy-classes"}).json["classes"].toArray().size(), builtIn + 1);
    }

    // In the arguments P, Q, V and A stand for ids that refusalsAndUsage() creates and fills in.
    // Exit code 1 is a refusal whose reason is compared with the third column. Exit code 2 is a
    // usage error; the third column is empty there because the text is not compared.
    void refusalsAndUsage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");
        // The line has a quantity and a price but a blank name, so it is dropped and the charge is
        // left without lines. The row "prescription without a named drug" does the same with a
        // drug.
        QTest::newRow("charge without lines")
            << QStringList{"charge", "--patient", "P", "--line", " |1|100"} << 1
            << "أضف خدمة واحدة على الأقل.";
        QTest::newRow("payment of nothing")
            << QStringList{"payment", "--patient", "P", "--amount", "0"} << 1 << "اكتب المبلغ.";
        QTest::newRow("patient without a name")
            << QStringList{"patient", "add", "--name", "  "} << 1 << "اكتب اسم المريض.";
        QTest::newRow("bad birth")
            << QStringList{"patient", "add", "--name", "x", "--birth", "1234"} << 1
            << "اكتب تاريخ الميلاد هكذا 1990-05-14، أو العمر بالسنوات.";
        QTest::newRow("phone with letters")
            << QStringList{"patient", "add", "--name", "x", "--phone", "12ab"} << 1
            << "اكتب الهاتف بالأرقام؛ يُقبل معها + والمسافات والشرطات والأقواس فقط.";
        QTest::newRow("moving a missing appointment")
            << QStringList{"reschedule", "nope", "--at", "2030-01-01 10:00", "--minutes", "15"} << 1
            << "الموعد غير موجود.";
        QTest::newRow("unknown option") << QStringList{"book", "--patiant", "P"} << 2 << "";
        QTest::newRow("bad time") << QStringList{"book", "--patient", "P", "--at", "tomorrow"} << 2
                                  << "";
        QTest::newRow("unknown patient")
            << QStringList{"walk-in", "--patient", "nobody"} << 1 << "المريض غير موجود.";
        QTest::newRow("unknown status") << QStringList{"set-status", "x", "gone"} << 2 << "";
        QTest::newRow("unknown member") << QStringList{"day", "--as", "who@x.org"} << 2 << "";
        QTest::newRow("prescribing for a missing visit")
            << QStringList{"prescribe", "--visit", "nope", "--line", "a|b|c|d|e"} << 1
            << "الزيارة غير موجودة.";
        QTest::newRow("prescription without a named drug")
            << QStringList{"prescribe", "--visit", "V", "--line", " |1|2|3|4"} << 1
            << "أضف دواءً واحداً على الأقل.";
        // A line of five fields, or six with a drug id, is accepted in the tests above. Three here
        // and seven in the next row fall on either side of that and are usage errors.
        QTest::newRow("short prescription line")
            << QStringList{"prescribe", "--visit", "V", "--line", "a|b|c"} << 2 << "";
        QTest::newRow("long prescription line")
            << QStringList{"prescribe", "--visit", "V", "--line", "a|b|c|d|e|f|g"} << 2 << "";
        // The line is well formed and only the drug is unknown, so this is a refusal with 1 and
        // not a usage error with 2.
        QTest::newRow("unknown drug")
            << QStringList{"prescribe", "--visit", "V", "--line", "a|b|c|d|e|nodrug"} << 1
            << "الدواء غير موجود في الدليل.";
        QTest::newRow("prescribing without a visit")
            << QStringList{"prescribe", "--line", "a|b|c|d|e"} << 2 << "";
        // A seen date that is given but cannot be read is refused with a reason the user can act
        // on. Leaving the option out altogether is a usage error, as the row "report without a
        // seen date" shows.
        QTest::newRow("unreadable seen date")
            << QStringList{"report", "add", "--patient", "P", "--kind", "report", "--seen", "أمس"}
            << 1 << "اكتب تاريخ المراجعة.";
        QTest::newRow("no rest days")
            << QStringList{"report",     "add",    "--patient",  "P",           "--kind",
                           "sick_leave", "--seen", "2025-03-02", "--rest-days", "0"}
            << 1 << "اكتب عدد أيام الراحة وتاريخ بدايتها.";
        QTest::newRow("unreadable rest start")
            << QStringList{"report",     "add",    "--patient",  "P",           "--kind",
                           "sick_leave", "--seen", "2025-03-02", "--rest-from", "غداً"}
            << 1 << "اكتب عدد أيام الراحة وتاريخ بدايتها.";
        QTest::newRow("report about a missing visit")
            << QStringList{"report", "add",    "--patient",  "P",       "--kind",
                           "report", "--seen", "2025-03-02", "--visit", "nope"}
            << 1 << "الزيارة غير موجودة.";
        // Both ids exist, but V is a visit of P and the report is for Q, so looking the visit up
        // is not enough: its patient must match as well.
        QTest::newRow("report about another patient's visit")
            << QStringList{"report", "add",    "--patient",  "Q",       "--kind",
                           "report", "--seen", "2025-03-02", "--visit", "V"}
            << 1 << "الزيارة ليست لهذا المريض.";
        QTest::newRow("unknown report kind")
            << QStringList{"report", "add",    "--patient", "P",
                           "--kind", "letter", "--seen",    "2025-03-02"}
            << 2 << "";
        QTest::newRow("report without a seen date")
            << QStringList{"report", "add", "--patient", "P", "--kind", "report"} << 2 << "";
        // Options that belong to another kind of report are usage errors and are not ignored:
        // times go with an attendance, rest days with a sick leave. The next row checks the
        // opposite case.
        QTest::newRow("times on a sick leave")
            << QStringList{"report",     "add",    "--patient",  "P",      "--kind",
                           "sick_leave", "--seen", "2025-03-02", "--from", "16:30"}
            << 2 << "";
        QTest::newRow("rest days on an attendance")
            << QStringList{"report",     "add",    "--patient",  "P",           "--kind",
                           "attendance", "--seen", "2025-03-02", "--rest-days", "2"}
            << 2 << "";
        QTest::newRow("time not H:MM")
            << QStringList{"report",     "add",    "--patient",  "P",      "--kind",
                           "attendance", "--seen", "2025-03-02", "--from", "4pm"}
            << 2 << "";
        QTest::newRow("report for a missing patient")
            << QStringList{"report", "add",    "--patient", "nobody",
                           "--kind", "report", "--seen",    "2025-03-02"}
            << 1 << "المريض غير موجود.";
        // 25:00 has the shape H:MM but is no time of day, so it is refused with 1, whereas "4pm"
        // above fails on its shape and ends with 2.
        QTest::newRow("attendance at 25:00")
            << QStringList{"report", "add",        "--patient", "P",     "--kind", "attendance",
                           "--seen", "2025-03-02", "--from",    "25:00", "--to",   "26:00"}
            << 1 << "اكتب الوقت بالشكل 9:30، من 0:00 إلى 23:59.";
        QTest::newRow("attendance leaving before arriving")
            << QStringList{"report", "add",        "--patient", "P",     "--kind", "attendance",
                           "--seen", "2025-03-02", "--from",    "14:00", "--to",   "10:00"}
            << 1 << "وقت الانصراف بعد وقت الحضور.";
        QTest::newRow("a hundred thousand rest days")
            << QStringList{"report",     "add",    "--patient",  "P",           "--kind",
                           "sick_leave", "--seen", "2025-03-02", "--rest-days", "100000"}
            << 1 << "أيام الراحة من 1 إلى 365 يوماً.";
        // The appointment does not exist either, and that alone would end with 1, as in "moving a
        // missing appointment". The expected 2 shows that the minutes are checked before the
        // appointment is looked up.
        QTest::newRow("moving by nan minutes")
            << QStringList{"reschedule", "nope", "--at", "2030-01-01 10:00", "--minutes", "nan"}
            << 2 << "";
        // Ids that exist and belong together.
        QTest::newRow("charge for another patient's visit")
            << QStringList{"charge", "--patient", "Q", "--visit", "V", "--line", "x|1|100"} << 1
            << "الزيارة غير موجودة أو أنها لمريض آخر.";
        QTest::newRow("charge for a missing appointment")
            << QStringList{"charge", "--patient", "P", "--appt", "nope", "--line", "x|1|100"} << 1
            << "الموعد غير موجود أو أنه لمريض آخر.";
        QTest::newRow("visit of another patient's appointment")
            << QStringList{"visit", "start", "--patient", "Q", "--appt", "A"} << 1
            << "الموعد غير موجود أو أنه لمريض آخر.";
    }

    // Amounts that cannot be money are refused at the repository, for every caller, with
    // the reason; nothing is stored.
    void moneyThatIsNotMoney_data() {
        // The arguments are written without a patient; moneyThatIsNotMoney() puts one in after the
        // command's name. All rows expect exit code 1, so there is no column for it.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        const QString qty = "الكمية عدد صحيح من 1 إلى 10000.";
        const QString tooLarge = "السعر أكبر من المسموح (1,000,000,000,000).";
        // Values like 1e30 and nan can be read as floating-point numbers, so reading them without
        // an error is not enough: the quantity must also be whole and between 1 and 10000.
        for (const char* q : {"0.5", "-3", "0", "1e30", "nan"})
            QTest::addRow("quantity %s", q)
                << QStringList{"charge", "--line", QStringLiteral("x|%1|100").arg(q)} << qty;
        QTest::newRow("discount nan")
            << QStringList{"charge", "--line", "x|1|10000", "--discount", "nan"}
            << "الحسم ليس رقماً صالحاً.";
        QTest::newRow("paid nan") << QStringList{"charge", "--line", "x|1|10000", "--paid", "nan"}
                                  << "المدفوع ليس رقماً صالحاً.";
        QTest::newRow("paid inf") << QStringList{"charge", "--line", "x|1|10000", "--paid", "inf"}
                                  << "المدفوع ليس رقماً صالحاً.";
        QTest::newRow("negative price")
            << QStringList{"charge", "--line", "x|1|-5"} << "السعر لا يكون سالباً.";
        QTest::newRow("price 1e300") << QStringList{"charge", "--line", "x|1|1e300"} << tooLarge;
        // 12345678901234567 is far above the limit of 1,000,000,000,000 and has more digits than a
        // double keeps exactly, so it gets the same reason as 1e300.
        QTest::newRow("seventeen digits")
            << QStringList{"charge", "--line", "x|1|12345678901234567"} << tooLarge;
        QTest::newRow("payment nan") << QStringList{"payment", "--amount", "nan"} << "اكتب المبلغ.";
        // 0.4 gets the same reason as a payment of 0 in refusalsAndUsage: less than the smallest
        // amount counts as no amount. A negative payment has a reason of its own, in the next row.
        QTest::newRow("payment below the currency's unit")
            << QStringList{"payment", "--amount", "0.4"} << "اكتب المبلغ.";
        QTest::newRow("negative payment")
            << QStringList{"payment", "--amount", "-5"} << "المبلغ لا يكون سالباً.";
    }
    void moneyThatIsNotMoney() {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        const QString patient = run({"patient", "add", "--name", "سامر"}).json["id"].toString();
        // The command's name stays at position 0, so {"payment", "--amount", "nan"} becomes
        // {"payment", "--patient", id, "--amount", "nan"}. The two inserts depend on this order.
        args.insert(1, "--patient");
        args.insert(2, patient);
        const Run r = run(args);
        QVERIFY2(r.code == 1, qPrintable(r.err + r.json.toJson()));
        QCOMPARE(r.json["error"].toString(), error);
        // Neither count can be negative, so a sum of 0 means that both tables are empty. A refused
        // charge with a payment in it must leave neither the invoice nor the payment.
        QCOMPARE(db()->scalar("SELECT COUNT(*) FROM cl_invoices") +
                     db()->scalar("SELECT COUNT(*) FROM cl_payments"),
                 0.0);
    }

    // Acting as a member is signing in: the password is checked against the verifier kept
    // here, an inactive member is refused, and each member may do only their role's work.
    void membersActAsThemselves_data() {
        // "P" in the arguments stands for a patient made at the start of each run. An empty error
        // means the command must succeed; otherwise it must end with 1 and exactly this reason.
        QTest::addColumn<QString>("as");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error"); // empty: done
        const QString pw = kPassword();
        QTest::newRow("owner starts a visit")
            << "owner@test.example" << pw << QStringList{"visit", "start", "--patient", "P"} << "";
        // The verifier was stored under the address in small letters, so this row passes only if
        // the blanks are cut and the case is folded before the verifier is looked up and the hash
        // is derived.
        QTest::newRow("e-mail in another case")
            << " OWNER@Test.Example " << pw << QStringList{"patient", "add", "--name", "x"} << "";
        QTest::newRow("wrong password")
            << "owner@test.example"
            << "خطأ" << QStringList{"patient", "add", "--name", "x"} << "كلمة المرور غير صحيحة.";
        // The password is right here, so the reason must speak of the stopped access and not of a
        // wrong password.
        QTest::newRow("inactive member")
            << "former@test.example" << pw << QStringList{"patient", "add", "--name", "x"}
            << "أُوقف دخول هذا المستخدم إلى العيادة. راجع مالك الحساب.";
        QTest::newRow("reception starts no visit")
            << "reception@test.example" << pw << QStringList{"visit", "start", "--patient", "P"}
            << "المعاينة والوصفات والتقارير الطبية للطبيب وحده.";
        QTest::newRow("reception writes no report")
            << "reception@test.example" << pw
            << QStringList{"report", "add",    "--patient", "P",
                           "--kind", "report", "--seen",    "2025-03-02"}
            << "المعاينة والوصفات والتقارير الطبية للطبيب وحده.";
        QTest::newRow("reception with the permission bills")
            << "reception@test.example" << pw
            << QStringList{"charge", "--patient", "P", "--line", "x|1|100"} << "";
        // The same role and the same command as the row before; the two members differ by the
        // "invoices" permission, so the role alone does not decide about billing. The last row
        // shows that this member can still do reception work.
        QTest::newRow("reception without it does not")
            << "desk@test.example" << pw
            << QStringList{"charge", "--patient", "P", "--line", "x|1|100"}
            << "الفوترة وقبض الدفعات ليست من صلاحياتك.";
        QTest::newRow("nor takes payments")
            << "desk@test.example" << pw
            << QStringList{"payment", "--patient", "P", "--amount", "100"}
            << "الفوترة وقبض الدفعات ليست من صلاحياتك.";
        QTest::newRow("but books")
            << "desk@test.example" << pw << QStringList{"walk-in", "--patient", "P"} << "";
    }
    void membersActAsThemselves() {
        QFETCH(QString, as);
        QFETCH(QString, password);
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        const QString patient = run({"patient", "add", "--name", "سامر"}).json["id"].toString();
        for (QString& a : args)
            if (a == "P") a = patient;
        // Changed only after the patient was made, because that command needs the right password
        // too. env() reads it at the next start, and init() puts it back for the next row.
        m_password = password;
        const Run r = run(args + QStringList{"--as", as});
        if (error.isEmpty()) {
            QVERIFY2(r.code == 0, qPrintable(r.err + r.json.toJson()));
        } else {
            QVERIFY2(r.code == 1, qPrintable(r.err + r.json.toJson()));
            QCOMPARE(r.json["error"].toString(), error);
        }
    }

    // A workstation that was never linked writes nothing: its work would be wiped by the
    // first link.
    void noClinicWorkBeforeLinking() {
        // Replaces the folder that init() has linked by an empty one. The password is still passed
        // to the command, so the refusal comes from the missing link.
        m_data = std::make_unique<QTemporaryDir>();
        const Run r = run({"patient", "add", "--name", "سامر"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.json["error"].toString(),
                 QStringLiteral("هذا الجهاز غير مربوط بحساب العيادة. اربطه أولاً."));
        QCOMPARE(db()->scalar("SELECT COUNT(*) FROM cl_patients"), 0.0);
    }
    void refusalsAndUsage() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, error);
        // Made for every row, as P. The visit, the appointment and the second patient are made
        // only when a row's arguments name them, which saves starting the program for rows that do
        // not need them.
        const Run made = run({"patient", "add", "--name", "سامر"});
        // V: a visit of patient P; Q: another patient; A: an appointment of P.
        const QString appt =
            args.contains("A")
                ? run({"book", "--patient", made.json["id"].toString(), "--at",
                       QDate::currentDate().addDays(1).toString("yyyy-MM-dd") + " 10:00"})
                      .json["id"]
                      .toString()
                : QString();
        const QString visit = args.contains("V")
                                  ? run({"visit", "start", "--patient", made.json["id"].toString()})
                                        .json["id"]
                                        .toString()
                                  : QString();
        const QString other = args.contains("Q")
                                  ? run({"patient", "add", "--name", "رنا"}).json["id"].toString()
                                  : QString();
        // An argument is replaced when it equals the letter as a whole, so a letter inside a
        // longer text such as "PNG" would stay as it is. A new row must not use one of these
        // letters alone for anything else.
        for (QString& a : args) {
            if (a == "P") a = made.json["id"].toString();
            if (a == "V") a = visit;
            if (a == "Q") a = other;
            if (a == "A") a = appt;
        }
        const Run r = run(args);
        QVERIFY2(r.code == code, qPrintable(r.err + r.json.toJson()));
        // The two kinds of failure use different outputs: a refusal is JSON on standard output,
        // while a usage error is text on standard error with no JSON at all, so a script can tell
        // them apart.
        if (code == 1)
            QCOMPARE(r.json["error"].toString(), error);
        else
            QVERIFY2(!r.err.isEmpty() && r.json.isNull(), qPrintable(r.err));
    }

    // attach: the files panel's rules from the command line. A file of exactly 20 MiB is
    // kept as a local copy with its row; one byte more is refused and leaves nothing.
    void attachKeepsTheLimit() {
        const QString patient = run({"patient", "add", "--name", "سامر"}).json["id"].toString();
        const QString path = QDir(m_data->path()).filePath("scan.png");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The eight bytes are the signature that opens every PNG file, so the content agrees with
        // the file's name. resize() then extends the file to 20 × 1024 × 1024 = 20,971,520 bytes,
        // exactly the limit.
        f.write("\x89PNG\r\n\x1A\n");
        QVERIFY(f.resize(20 * 1024 * 1024));
        f.close();
        const Run kept = run({"attach", "--patient", patient, path});
        QVERIFY2(kept.code == 0, qPrintable(kept.err));
        QCOMPARE(kept.json["size"].toInteger(), qint64(20 * 1024 * 1024));
        // The copies are this account's alone, like the database.
        const QString folder = QDir(m_data->path()).filePath("clinic-files");
        // Every right of the group and of other users. The folder may have none of these; for the
        // copy the owner's right to execute is added to the mask, which the folder itself needs in
        // order to be entered.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(QFileInfo(folder).permissions() & others, QFileDevice::Permissions());
        const QFileInfoList copies = QDir(folder).entryInfoList(QDir::Files);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies.first().permissions() & (others | QFileDevice::ExeOwner),
                 QFileDevice::Permissions());

        // Appending one byte makes 20,971,521, the smallest size over the limit, so the two
        // attempts together fix the limit to the byte.
        QVERIFY(f.open(QIODevice::Append));
        f.write("x");
        f.close();
        const Run refused = run({"attach", "--patient", patient, path});
        QCOMPARE(refused.code, 1);
        QCOMPARE(refused.json["error"].toString(), QStringLiteral("الملف أكبر من 20 ميغا."));
        QCOMPARE(run({"attach", "--patient", patient, path + ".missing"}).code, 1);
        QCOMPARE(run({"attach", "--patient", "nobody", path}).code, 1);

        const Run rows = run({"export", QDir(m_data->path()).filePath("out")});
        QVERIFY2(rows.code == 0, qPrintable(rows.err));
        QFile csv(QDir(m_data->path()).filePath("out/cl_attachments.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // One row for the kept file (its id also names its path within the row).
        const QList<QByteArray> lines = csv.readAll().split('\n');
        const QByteArray id = kept.json["id"].toString().toUtf8();
        QCOMPARE(std::count_if(lines.begin(), lines.end(),
                               [&](const QByteArray& l) { return l.contains(id); }),
                 1);
    }

    void importSavesValidLinesTogether() {
        const QString path = QDir(m_data->path()).filePath("in.csv");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("\xEF\xBB\xBFname,phone,birth_date,notes,unknown\r\n"
                "\"الحلبي, يوسف\",0944,1990/05/14,\"سطر أول\nسطر ثان\",x\r\n"
                ",0955,,,\r\n"
                "هدى,0966,غدا,,\r\n"
                "\"مريم \"\"الصغيرة\"\"\",,7,,\r\n");
        f.close();
        // A dry run gives the same count as the real import after it but leaves the table empty,
        // so it can be used to look a file over first.
        Run r = run({"patient", "import", path, "--dry-run"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json["imported"].toInt(), 2);
        QCOMPARE(db()->scalar("SELECT COUNT(*) FROM cl_patients"), 0.0);

        r = run({"patient", "import", path});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json["imported"].toInt(), 2);
        const QJsonArray refused = r.json["refused"].toArray();
        QCOMPARE(refused.size(), 2);
        QCOMPARE(refused.at(0).toObject()["line"].toInt(),
                 4); // the quoted line break spans lines 2 and 3
        QCOMPARE(refused.at(0).toObject()["error"].toString(), QString("اكتب اسم المريض."));
        QCOMPARE(refused.at(1).toObject()["line"].toInt(), 5);
        const auto rows = db();
        // The good records get the numbers 1 and 2 although two refused ones lie between them in
        // the file, so neither a refused record nor the dry run uses up a file number. The birth
        // date written with slashes is stored with dashes.
        const auto yusuf = rows->one("SELECT * FROM cl_patients WHERE file_no = 1");
        QVERIFY(yusuf);
        QCOMPARE(util::s(yusuf->value("name")), QString("الحلبي, يوسف"));
        QCOMPARE(util::s(yusuf->value("birth_date")), QString("1990-05-14"));
        QCOMPARE(util::s(yusuf->value("notes")), QString("سطر أول\nسطر ثان"));
        QCOMPARE(
            util::s(rows->one("SELECT name FROM cl_patients WHERE file_no = 2")->value("name")),
            QString("مريم \"الصغيرة\""));
        // What a spreadsheet program saves as "Unicode text" in an Arabic locale.
        QVERIFY(f.open(QIODevice::WriteOnly));
        // FF FE is the byte order mark of little-endian UTF-16. utf16() gives the units in the
        // machine's own byte order, which agrees with that mark on little-endian machines. The
        // size is doubled because write() counts bytes and a unit has two.
        f.write("\xFF\xFE");
        const QString semicolons = "name;phone\r\nرنا;0933\r\n";
        f.write(reinterpret_cast<const char*>(semicolons.utf16()), semicolons.size() * 2);
        f.close();
        r = run({"patient", "import", path});
        QVERIFY2(r.code == 0, qPrintable(r.json.toJson()));
        QCOMPARE(r.json["imported"].toInt(), 1);
        QCOMPARE(r.json["encoding"].toString(), QString("UTF-16LE"));
        QCOMPARE(r.json["delimiter"].toString(), QString(";"));
    }

    void exportWritesEveryTable() {
        const Run made = run({"patient", "add", "--name", "سامر", "--address", "=1+2"});
        auto rows = db();
        // The row is marked as deleted and not erased: the export below still counts it and gives
        // it a deleted_at value.
        rows->remove("cl_patients", made.json["id"].toString());
        // Closes the test's own connection before the program opens the same file.
        rows.reset();
        const QString out = QDir(m_data->path()).filePath("export");
        const Run r = run({"export", out});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json["tables"]["cl_patients"].toInt(), 1);
        QVERIFY(r.json["tables"].toObject().contains("cl_invoice_lines"));
        QFile f(QDir(out).filePath("cl_patients.csv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // The file opens with the UTF-8 byte order mark, by which spreadsheet programs recognise
        // the encoding of the Arabic text. As above, the i after \xBF ends the escape.
        QVERIFY(text.startsWith("\xEF\xBB\xBFid,workspace_id,file_no,name"));
        QVERIFY(text.contains(",deleted_at\r\n"));
        // Splitting at commas works here because no value of this patient holds a comma or a line
        // break. trimmed() removes the final line end, so the last record is not followed by an
        // empty one.
        const QStringList last = QString::fromUtf8(text).trimmed().split("\r\n").last().split(',');
        QVERIFY(last.contains("سامر"));
        QVERIFY(last.contains("'=1+2")); // a formula reaches the spreadsheet as text
        QVERIFY(!last.last().isEmpty()); // deleted_at
    }

    // The patients export through a real spreadsheet program: opened in LibreOffice Calc and
    // saved again, as a workbook or as CSV (where the phones lose their leading zero, which
    // the import gives back under the clinic's dial code), then imported: the imported
    // patients are the exported ones. Skipped where LibreOffice is not installed.
    void spreadsheetRoundTrip_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("convert"); // soffice's arguments for open and save
        QTest::addColumn<int>("restored");
        QTest::newRow("workbook") << "cl_patients.xlsx"
                                  << QStringList{"--convert-to", "xlsx:Calc MS Excel 2007 XML"}
                                  << 0;
        // Two of the three phones are plain digits, which Calc reads as numbers and saves without
        // the leading zero. The third is written with blanks and stays text, so two phones have to
        // be restored. The workbook keeps the cells as text, hence 0 in its row.
        QTest::newRow("CSV") << "cl_patients.csv"
                             << QStringList{"--infilter=CSV:44,34,76,1", "--convert-to",
                                            "csv:Text - txt - csv (StarCalc):44,34,76,1"}
                             << 2;
    }
    void spreadsheetRoundTrip() {
        QFETCH(QString, file);
        QFETCH(QStringList, convert);
        QFETCH(int, restored);
        const QString soffice = QStandardPaths::findExecutable("soffice");
        if (soffice.isEmpty()) QSKIP("LibreOffice Calc (soffice) is not installed");
        // The values are chosen for what a table can lose on the way: leading zeros, a comma in a
        // name, a line break in a note, and patients who lack some of the columns.
        const QList<QStringList> patients{
            {"--name", "ليلى الحلبي", "--phone", "0959714695", "--birth", "1990-05-14", "--gender",
             "f", "--allergies", "البنسلين", "--address", "دمشق، المزة"},
            {"--name", "حداد, سامي", "--phone", "0944123456", "--notes", "سطر أول\nسطر ثان"},
            {"--name", "مريم", "--phone", "0933 111 222", "--birth", "2019-02-03"},
        };
        for (const QStringList& p : patients)
            QCOMPARE(run(QStringList{"patient", "add"} + p).code, 0);
        const QString out = QDir(m_data->path()).filePath("export");
        QCOMPARE(run({"export", out}).code, 0);

        const QString saved = QDir(m_data->path()).filePath("saved");
        QProcess office;
        // The profile lies in the data folder, so the run neither depends on the user's own office
        // settings nor changes them, and it goes away with the folder. The result goes to a folder
        // of its own because it bears the same name as the exported file.
        office.start(soffice, QStringList{"-env:UserInstallation=file://" +
                                              QDir(m_data->path()).filePath("office-profile"),
                                          "--headless", "--norestore"} +
                                  convert +
                                  QStringList{"--outdir", saved, QDir(out).filePath(file)});
        QVERIFY(office.waitForFinished(120000));
        QCOMPARE(office.exitCode(), 0);
        const QString back = QDir(saved).filePath(file);
        // The exit code alone does not prove that something was written, so the file is looked for
        // as well; if it is missing, the message shows what the office program printed.
        QVERIFY2(QFileInfo::exists(back), qPrintable(office.readAllStandardError()));

        const Run imported = run({"patient", "import", back});
        QVERIFY2(imported.code == 0, qPrintable(imported.err));
        QVERIFY2(imported.json["imported"].toInt() == int(patients.size()),
                 imported.json.toJson().constData());
        QCOMPARE(imported.json["restored_phones"].toInt(), restored);
        const QString columns = "name, phone, gender, birth_date, allergies, address, notes";
        const auto rows = db();
        // The import goes into the database the patients came from, so it now holds each patient
        // twice: the three exported ones first and then the three imported ones, by file number.
        // Row k is therefore compared with row k + 3. The id and the file number are left out of
        // the columns because they must differ.
        const Rows all = rows->q("SELECT " + columns + " FROM cl_patients ORDER BY file_no");
        QCOMPARE(all.size(), 2 * patients.size());
        for (qsizetype k = 0; k < patients.size(); ++k)
            QCOMPARE(all[k + patients.size()], all[k]);
        QCOMPARE(util::s(all[0].value("phone")), QString("0959714695"));
    }

    // The documents the printer gets, written with no display: the page count and the texts
    // that must come out of each. A sheet document of several pages numbers them; the
    // roll is one page however long.
    void documentsAsPdf_data() {
        // The first argument is the kind of document and the second a key of seed(), which
        // documentsAsPdf() swaps for the id. An empty stored paper means that none is set on the
        // workstation.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("stored"); // the workstation's paper
        QTest::addColumn<int>("minPages");
        QTest::addColumn<bool>("numbered");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("prescription")
            << QStringList{"prescription", "visit"} << "a4" << 1 << false
            << QStringList{"وصفة طبية",         "هدى الخطيب",
                           "أموكسيسيلين 500mg", "كبسولة — 3 مرات — 7 أيام",
                           "بعد الطعام",        "راحة في البيت"};
        QTest::newRow("invoice of 60 lines on A4")
            << QStringList{"invoice", "invoice", "--paper", "a4"} << "" << 2 << true
            << QStringList{"فاتورة", "هدى الخطيب", "1,001", "خدمة 60",
                           "1,060",  "الإجمالي",   "61,830"};
        // The option differs from the stored paper here and in the roll's row below, in opposite
        // directions, so the option is shown to win whichever is stored. The smaller sheet needs
        // at least three pages for the same 60 lines.
        QTest::newRow("invoice of 60 lines on A5")
            << QStringList{"invoice", "invoice", "--paper", "a5"} << "roll80" << 3 << true
            << QStringList{"1,001", "خدمة 60", "1,060", "الإجمالي"};
        QTest::newRow("invoice of 60 lines on the roll")
            << QStringList{"invoice", "invoice", "--paper", "roll"} << "a4" << 1 << false
            << QStringList{"1,001", "خدمة 60", "1,060", "الإجمالي"};
        QTest::newRow("invoice on the stored paper")
            << QStringList{"invoice", "invoice"} << "a5" << 3 << true << QStringList{"خدمة 60"};
        // With neither an option nor a stored paper, the 60 lines come out as one page without a
        // number, as they do on the roll.
        QTest::newRow("invoice on the paper when none is stored")
            << QStringList{"invoice", "invoice"} << "" << 1 << false << QStringList{"خدمة 60"};
        // The roll is stored as the paper, yet the row checks the letter's wording. "المريضة" is
        // the feminine form, which depends on the gender that seed() gives the patient.
        QTest::newRow("report letter") << QStringList{"report", "report"} << "roll80" << 1 << false
                                       << QStringList{"تقرير إجازة مرضية",
                                                      "إلى من يهمه الأمر",
                                                      "نفيد بأنّ المريضة هدى الخطيب",
                                                      "التهاب اللوزتين الحاد",
                                                      "مضاد حيوي وخافض حرارة",
                                                      "إلى راحة مدتها 3 أيام",
                                                      "دون أي مسؤولية على العيادة تجاه الغير"};
    }
    void documentsAsPdf() {
        QFETCH(QStringList, args);
        QFETCH(QString, stored);
        QFETCH(int, minPages);
        QFETCH(bool, numbered);
        QFETCH(QStringList, texts);
        const auto ids = seed(60);
        if (!stored.isEmpty()) db()->putJson(kv::print, QJsonObject{{"paper", stored}});
        const QString file = QDir(m_data->path()).filePath("out.pdf");
        // The key must be swapped for its id before the file is put in behind it: {"invoice",
        // "invoice", "--paper", "a4"} becomes {"invoice", id, file, "--paper", "a4"}, and the
        // options stay last.
        args[1] = ids[args[1]];
        args.insert(2, file);
        const Run r = run(QStringList{"pdf"} + args);
        QVERIFY2(r.code == 0, qPrintable(r.err + r.json.toJson()));
        QCOMPARE(r.json["file"].toString(), file);
        QCOMPARE(r.json["size"].toInteger(), QFileInfo(file).size());
        const PdfText pdf(file);
        QVERIFY2(pdf.pages >= minPages, qPrintable(QString::number(pdf.pages)));
        // The total is taken from the file itself, since how many lines fit on a page can vary
        // with the fonts. With three pages the first must say "صفحة 1 من 3" and the last "صفحة 3
        // من 3"; a document that is not numbered must not contain the word at all.
        if (numbered) {
            const QString total = QString::number(pdf.pages);
            QVERIFY2(pdf.has("صفحة 1 من " + total), qPrintable(pdf.text));
            QVERIFY(pdf.has("صفحة " + total + " من " + total));
        } else {
            QCOMPARE(pdf.pages, 1);
            QVERIFY(!pdf.has("صفحة"));
        }
        for (const QString& t : texts)
            QVERIFY2(pdf.has(t), qPrintable(t + " not in: " + pdf.text));
    }

    void pdfRefusalsAndUsage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown invoice")
            << QStringList{"invoice", "nope", "out.pdf"} << 1 << "الفاتورة غير موجودة.";
        QTest::newRow("unknown visit")
            << QStringList{"prescription", "nope", "out.pdf"} << 1 << "المعاينة غير موجودة.";
        QTest::newRow("visit without a prescription")
            << QStringList{"prescription", "bare", "out.pdf"} << 1 << "لا وصفة في هذه المعاينة.";
        QTest::newRow("unknown report")
            << QStringList{"report", "nope", "out.pdf"} << 1 << "التقرير غير موجود.";
        // The reason goes on with details after the colon, so pdfRefusalsAndUsage() compares only
        // how it begins. The paths "missing/out.pdf" and "." fail for different causes, a folder
        // that is not there and a target that is itself a folder.
        QTest::newRow("file in a missing folder")
            << QStringList{"invoice", "invoice", "missing/out.pdf"} << 1 << "تعذّر حفظ الملف: ";
        QTest::newRow("file that is a folder")
            << QStringList{"report", "report", "."} << 1 << "تعذّر حفظ الملف: ";
        QTest::newRow("unknown paper")
            << QStringList{"invoice", "invoice", "out.pdf", "--paper", "a3"} << 2
            << "ورق غير معروف: a3. اختر a4 أو a5 أو roll.";
        QTest::newRow("paper of a prescription")
            << QStringList{"prescription", "visit", "out.pdf", "--paper", "a4"} << 2 << "";
        QTest::newRow("unknown document") << QStringList{"letter", "report", "out.pdf"} << 2 << "";
        QTest::newRow("no file") << QStringList{"invoice", "invoice"} << 2 << "";
    }
    void pdfRefusalsAndUsage() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, error);
        const auto ids = seed(1);
        // After the document's kind: seeded ids by their keys, files in the data folder.
        for (qsizetype i = 1; i < args.size(); ++i) {
            // The loop starts at 1 because "invoice" and "report" are both kinds of document and
            // keys of seed(); from 0 on, the kind itself would be swapped for an id. An argument
            // like "nope" is neither a key nor a file and stays as it is.
            if (ids.contains(args[i]))
                args[i] = ids[args[i]];
            else if (args[i].endsWith(".pdf") || args[i] == ".")
                args[i] = QDir(m_data->path()).filePath(args[i]);
        }
        const Run r = run(QStringList{"pdf"} + args);
        QVERIFY2(r.code == code, qPrintable(r.err + r.json.toJson()));
        if (code == 1)
            QVERIFY2(r.json["error"].toString().startsWith(error),
                     qPrintable(r.json["error"].toString()));
        else
            QVERIFY2(r.err.contains(error) && !r.err.isEmpty() && r.json.isNull(),
                     qPrintable(r.err));
        // Whatever the cause, a failed command must not leave a file behind, not even an empty
        // one.
        QVERIFY(!QFileInfo(QDir(m_data->path()).filePath("out.pdf")).exists());
    }

    // The dental chart and plan from the command line: entering work by tooth and face, the
    // chart model, the plan with its total, done and undo, one invoice, the printed plan, and
    // a receptionist refused.
    void aDentalPlanFromTheCommandLine() {
        const QString patient =
            run({"patient", "add", "--name", "رنا الخطيب", "--birth", "1990-02-01"})
                .json["id"]
                .toString();
        // The service's code is the same as that of the dental work, which is how the fillings
        // below, entered without a price, come to cost 150.
        QCOMPARE(
            run({"service", "add", "--name", "حشوة", "--price", "150", "--code", "filling"}).code,
            0);
        // --surfaces applies to both teeth and --faces adds M to tooth 16 alone, so 16 has the
        // faces M and O and 17 has O. One item is written for each tooth.
        Run r =
            run({"dental", "add", "--patient", patient, "--code", "filling", "--status", "planned",
                 "--tooth", "16", "--tooth", "17", "--surfaces", "O", "--faces", "16:M"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json["written"].toInt(), 2);
        // Work on a jaw, with no tooth: it brings its own price, and in the chart it appears under
        // "ortho" and not among the teeth. For the lower jaw nothing was entered, so its value
        // must be null.
        r = run({"dental", "add", "--patient", patient, "--code", "ortho", "--status", "done",
                 "--jaw", "upper", "--price", "3000"});
        QCOMPARE(r.json["written"].toInt(), 1);
        r = run({"dental", "add", "--patient", patient, "--code", "caries", "--status", "done",
                 "--tooth", "36", "--surfaces", "o"});
        QCOMPARE(r.json["written"].toInt(), 1);

        r = run({"dental", "chart", "--patient", patient});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json["view"].toString(), QString("permanent"));
        QCOMPARE(r.json["selected"].toArray().size(), 0);
        const QJsonObject teeth = r.json["teeth"].toObject();
        // A QJsonObject returns its keys sorted, so the order of entering does not matter here.
        // The teeth listed are the three that something was entered for.
        QCOMPARE(teeth.keys(), (QStringList{"16", "17", "36"}));
        QCOMPARE(teeth["36"].toObject()["d"].toString(), QString("#dc2626"));
        QCOMPARE(teeth["16"].toObject()["p"].toBool(), true);
        QCOMPARE(teeth["16"].toObject()["a"].toObject()["s"].toObject().keys(),
                 (QStringList{"M", "O"}));
        QCOMPARE(r.json["ortho"]["now"]["upper"].toString(), QString("metal"));
        QVERIFY(r.json["ortho"]["now"]["lower"].isNull());

        r = run({"dental", "plan", "--patient", patient});
        QCOMPARE(r.code, 0);
        // Three of the four entries are in the plan: two fillings and the jaw's work, which make 2
        // × 150 + 3000 = 3300. The caries on tooth 36 appears in the chart but not here, and the
        // done work still counts in the total.
        const QJsonArray items = r.json["items"].toArray();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].toObject()["title"].toString(), QString("حشوة · 16 (MO)"));
        QCOMPARE(r.json["total"].toDouble(), 3300.0);
        const QString first = items[0].toObject()["id"].toString();

        // Done, undone and done again: the last step leaves the first filling done, which the
        // invoice below needs.
        r = run({"dental", "done", first});
        QCOMPARE(r.json["status"].toString(), QString("done"));
        r = run({"dental", "undo", first});
        QCOMPARE(r.json["status"].toString(), QString("planned"));
        run({"dental", "done", first});

        QCOMPARE(
            run({"pdf", "plan", "--patient", patient, QDir(m_data->path()).filePath("plan.pdf")})
                .code,
            0);
        const PdfText pdf(QDir(m_data->path()).filePath("plan.pdf"));
        QCOMPARE(pdf.pages, 1);
        QVERIFY2(pdf.has("خطة العلاج"), qPrintable(pdf.text));
        QVERIFY2(pdf.has("3,300"), qPrintable(pdf.text));

        r = run({"dental", "bill", "--patient", patient, "--paid", "1000"});
        QCOMPARE(r.code, 0);
        const QString invoice = r.json["invoice_id"].toString();
        QVERIFY(!invoice.isEmpty());
        auto d = db();
        // Two lines are billed: the filling on tooth 16 and the jaw's work, both done. The filling
        // on 17 is still planned and stays out, and so does the caries, which is no item of the
        // plan.
        QCOMPARE(util::i(d->scalar("SELECT COUNT(*) FROM cl_invoice_lines WHERE invoice_id = ?",
                                   {invoice})),
                 2);
        // Once billed, work can no longer be undone while its invoice stands, so an invoice cannot
        // list work that the chart calls planned. The second bill finds nothing left, which shows
        // that billed work is not billed twice.
        r = run({"dental", "undo", first});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.json["error"].toString(), QString("صدرت به فاتورة: ألغِ الفاتورة أولاً."));
        r = run({"dental", "bill", "--patient", patient});
        QCOMPARE(r.json["error"].toString(), QString("لا أعمال منجزة غير مفوترة."));

        // An unknown code is refused with 1 and a reason, while the unknown status "soon" in the
        // next command is a usage error with 2.
        r = run({"dental", "add", "--patient", patient, "--code", "laser", "--status", "planned",
                 "--tooth", "11"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.json["error"].toString(), QString("إجراء غير معروف"));
        QCOMPARE(run({"dental", "add", "--patient", patient, "--code", "crown", "--status", "soon",
                      "--tooth", "11"})
                     .code,
                 2);
        r = run({"dental", "add", "--patient", patient, "--code", "crown", "--status", "planned",
                 "--tooth", "11", "--as", "reception@test.example"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.json["error"].toString(), QString("مخطط الأسنان وخطة العلاج للطبيب وحده."));
    }

    void waitsForAnotherWritersTransaction() {
        run({"patient", "add", "--name", "أول"});
        auto other = db();
        QProcess p;
        // The insert comes first so that this connection is already writing when the program
        // starts. The program's own write then meets an open transaction and has to wait for it
        // instead of failing.
        other->batch([&](LocalDb::Tx& tx) {
            other->insert("cl_services", {{"name", "كشف"}}, &tx);
            start(p, {"patient", "add", "--name", "ثان"});
            QVERIFY(p.waitForStarted());
            // Keeps the transaction open for another second and a half, long enough for the
            // started program to reach its own write in the meantime.
            QThread::msleep(1500);
        });
        // Must stand after batch(), which ends the transaction: waiting inside it would hold the
        // program back until finish() gave up. The file number 2 shows that the program saw the
        // first patient and stored its own after the wait.
        const Run r = finish(p);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json["file_no"].toInt(), 2);
    }
};

// Gives the tests an application object without a graphical interface, so they run with no
// display. The moc file included below holds the code for Q_OBJECT, which a class declared in a
// .cpp file needs there.
QTEST_GUILESS_MAIN(TestDeskCommands)
#include "tst_desk_commands.moc"
