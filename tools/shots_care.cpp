// Pictures of the care records: the periodontal chart (a filled re-evaluation with
// bleeding, deep pockets, a missing tooth and an implant, beside the previous exam's
// figures) in the window and as printed, the pregnancy panel active and ended, the
// vaccination panel of an infant with doses in every state, and the patient file with them.
// The web page is drawn by the engine: on the offscreen platform its pixels come from the
// view's own grab, on a real display (Xvfb) from the screen.
#include "shots.h"

#include "clinic/core/care/pregnancy.h"
#include "clinic/core/care/vaccines.h"
#include "clinic/core/perio/perio_work.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/ui/care/pregnancy_panel.h"
#include "clinic/ui/care/vaccines_panel.h"
#include "clinic/ui/common/screen_nav.h"
#include "clinic/ui/entry/clinic_nav.h"
#include "clinic/ui/patients/patient_screen.h"
#include "clinic/ui/perio/perio_screen.h"
#include "desk/core/desk/desk.h"
#include "desk/engine/web/desk_web_view.h"
#include "desk/testing/desk_probe.h"
#include "desk/ui/shell/desk_shell.h"
#include "desk/ui/shell/nav_stack.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace shots {

namespace {

// The chart's teeth are stored as JSON text, so the object is written compactly into a string for
// the column.
QString jsonText(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A mouth after treatment, or before it (`before`): deeper pockets and more bleeding then.
// 18 and 28 are missing, 46 is an implant, 36 lost; the lower molars have the deepest sites.
QJsonObject mouth(bool before) {
    // Builds the teeth by a fixed rule instead of random numbers, so each run draws the same
    // chart. Both exams walk the sites in the same order, which makes their figures comparable
    // site by site.
    QJsonObject teeth;
    const int upper[] = {18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28};
    const int lower[] = {48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38};
    // Numbers the sites across both arches and drives the variation below. Missing teeth leave the
    // loop before it advances: 18 is skipped, so the first site of 17 has n = 0.
    int n = 0;
    for (const int* arch : {upper, lower})
        for (int k = 0; k < 16; ++k) {
            const int t = arch[k];
            if (t == 18 || t == 28 || t == 36) {
                // A missing tooth carries only this mark and none of the site arrays.
                teeth.insert(QString::number(t), QJsonObject{{"x", 1}});
                continue;
            }
            QJsonArray pd, gm, b, p;
            // The last digit of a tooth number is its place counted from the midline, so 6, 7 and
            // 8 are the molars.
            const bool molar = t % 10 >= 6;
            for (int s = 0; s < 6; ++s, ++n) {
                // Six sites, three to a side: 1 and 4 are the middle ones, the other four lie
                // towards the neighbouring teeth.
                const bool between = s % 3 != 1;
                // The base is 2, with additions for every fifth site, for every third one between
                // teeth, and for molars between teeth. For 17 at its first site, n = 0 gives 2 + 1
                // + 1 + 2 = 6; at the next, a middle site with n = 1, it stays 2.
                int depth = 2 + (n * 7 % 5 == 0) + (between ? (n % 3 == 0) : 0) +
                            (molar && between ? 2 + (n % 2) : 0);
                // Treatment takes 2 off depths of 5 and more: 6 becomes 4, while 4 and less stay
                // as they were.
                if (!before) depth = std::max(2, depth - (depth >= 5 ? 2 : 0));
                // Residual deep pockets on the lower right molars, worse before treatment.
                if ((t == 47 && s == 2) || (t == 46 && s == 3)) depth = before ? 8 : 6;
                // These fixed depths are set after the reduction so that it does not lower them.
                // They still count as deep in the later exam, at 6.
                if (t == 47 && s == 5) depth = before ? 7 : 6;
                pd.append(depth);
                // The first three sites of teeth 31 to 38 get -2 where n divides by 4. Otherwise
                // every eleventh site gets -1 and the rest 0.
                gm.append(t / 10 == 3 && s < 3 && n % 4 == 0 ? -2 : (n % 11 == 0 ? -1 : 0));
                // The conditional applies to the whole `||` expression, so a site of depth 6 or
                // more is marked in either exam, whatever n is. The others are marked at every
                // third site before treatment and every seventh after.
                b.append((before ? n % 3 == 0 : n % 7 == 0) || depth >= 6 ? 1 : 0);
                p.append((before ? n % 4 == 0 : n % 9 == 0) ? 1 : 0);
            }
            // The single marks go to fixed teeth: `i` to 46 and `m` to 47. `f` is 2, 0 for 47,
            // then 2, 1 for 16, and 0, 0 for the rest.
            QJsonObject tooth{{"pd", pd},
                              {"gm", gm},
                              {"b", b},
                              {"p", p},
                              {"x", 0},
                              {"i", t == 46 ? 1 : 0},
                              {"m", t == 47 ? 1 : 0},
                              {"f", QJsonArray{t == 47 || t == 16 ? 2 : 0, t == 16 ? 1 : 0}}};
            teeth.insert(QString::number(t), tooth);
        }
    return teeth;
}

// Polls the condition and runs the event loop in between. The web page's answers arrive as events,
// so a plain sleep would never see them. A condition that already holds returns at once; false
// means the time ran out.
bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        settle(50);
    }
    return true;
}

// What the window shows: from the screen on a real display, else the window's grab (the
// web view paints into it there).
QImage picture(QWidget* w) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        return w->screen()->grabWindow(w->winId()).toImage();
    return w->grab().toImage();
}

// Takes the window as it stands, without a size or a show of its own, so the caller must have
// shown it and let the page paint.
bool saveShown(QWidget* w, const QString& folder, const QString& name) {
    const bool ok = picture(w).save(QDir(folder).filePath(name + QStringLiteral(".png")));
    if (!ok) qWarning("could not save %s", qPrintable(name));
    return ok;
}

// Turns the asynchronous script call into a blocking one. The optional tells "no answer yet" from
// an empty answer, so a script that returns nothing still ends the wait. A timeout also gives an
// empty string.
QString runScript(DeskWebView* view, const QString& script) {
    std::optional<QString> result;
    view->page()->runJavaScript(script, QWebEngineScript::MainWorld,
                                [&result](const QVariant& v) { result = v.toString(); });
    waitFor([&result] { return result.has_value(); });
    return result.value_or(QString());
}

// The chart printed on A4 landscape, as the print dialog would send it, turned into a
// picture of its first page.
bool printed(PerioScreen& screen, const QString& folder) {
    auto* view = qobject_cast<DeskWebView*>(screen.view()->widget());
    if (!view) return false;
    // The heading is wrapped in an array to let QJsonDocument do the quoting and escaping, then
    // the outer brackets are cut off: [{"k":1}] becomes {"k":1}, which is a valid script argument.
    // runScript waits, so the heading is in place before printing starts.
    runScript(
        view,
        QStringLiteral("setHead(%1)")
            .arg(QString::fromUtf8(
                     QJsonDocument(QJsonArray{screen.printHead()}).toJson(QJsonDocument::Compact))
                     .mid(1)
                     .chopped(1)));
    // The PDF is only a step on the way and goes away with this folder. The folder is declared
    // before the document that reads from it, so it is removed after that document is closed.
    QTemporaryDir dir;
    const QString pdf = QDir(dir.path()).filePath(QStringLiteral("perio.pdf"));
    bool finished = false;
    // Connected before printToPdf is called so that the signal cannot be missed. Its success flag
    // is not used; loading the file below decides whether there is a page to draw.
    QObject::connect(view->page(), &QWebEnginePage::pdfPrintingFinished, view,
                     [&finished](const QString&, bool) { finished = true; });
    view->page()->printToPdf(pdf, QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                              QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    if (!waitFor([&finished] { return finished; })) return false;
    QPdfDocument doc;
    if (doc.load(pdf) != QPdfDocument::Error::None || doc.pageCount() < 1) return false;
    const QSizeF points = doc.pagePointSize(0);
    // Points are 1/72 inch, so this renders at 150 dpi: A4 landscape, 842 × 595 points, becomes
    // about 1754 × 1240 pixels.
    const QImage page = doc.render(0, (points * 150 / 72).toSize());
    // The rendered page has a transparent background, so it is painted onto white to look like
    // paper.
    QImage white(page.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    QPainter p(&white);
    p.drawImage(0, 0, page);
    // The painter has to be finished with the image before it is saved.
    p.end();
    return white.save(QDir(folder).filePath(QStringLiteral("perio-printed.png")));
}

} // namespace

bool renderCare(const QString& folder) {
    bool ok = true;
    Demo d = demo();
    DeskProbe::account(*d.desk,
                       QJsonObject{{"modules", QJsonArray{"dental", "pregnancy", "vaccines"}}});
    DeskProbe::stage(*d.desk, Stage::ready, d.owner);
    Clinic clinic(*d.desk);
    // Dates below are mostly counted from today, so the later exam, the weeks of pregnancy and the
    // infant's age look the same whenever the pictures are made.
    const QDate today = QDate::currentDate();

    // ---- the periodontal chart ----
    const QString mona =
        clinic.savePatient({{"name", QStringLiteral("منى خليل العمر")},
                            {"gender", "f"},
                            {"birth_date", today.addYears(-34).toString(Qt::ISODate)},
                            {"phone", "0944 221 908"}});
    const QString first = PerioWork::newPerio(clinic, mona);
    const QJsonObject before = mouth(true);
    // The first exam is moved 84 days back so that the second has an earlier one to stand beside.
    // Its summary is fixed text, not worked out from `before`, so a change to mouth() does not
    // reach these figures.
    clinic.db().update(
        "cl_perio_charts", first,
        {{"examined_on", today.addDays(-84).toString(Qt::ISODate)},
         {"teeth", jsonText(before)},
         {"summary", R"({"pd":3.9,"cal":4.3,"bop":41,"plaque":33,"pd4":38,"pd6":9})"},
         {"notes", QStringLiteral("التهاب دواعم السن، المرحلة الثالثة، الدرجة ب.")}});
    const QString second = PerioWork::newPerio(clinic, mona);
    // No summary is written here; the figures come from the page itself once it has run, which is
    // what the key presses below are for.
    clinic.db().update("cl_perio_charts", second,
                       {{"teeth", jsonText(mouth(false))},
                        {"notes", QStringLiteral("تحسن بعد التقليح وتسوية الجذور. جيب متبقٍّ "
                                                 "عند 47 الأنسي: إعادة تقييم بعد 3 أشهر.")}});
    {
        DeskShell shell(*d.desk, clinicNav(*d.desk));
        shell.go(QStringLiteral("patients"));
        QWidget* list = shell.stackOf(QStringLiteral("patients"))->currentWidget();
        auto* screen = new PerioScreen(clinic, second);
        clinicui::pushScreen(list, screen);
        shell.resize(kWindow);
        shell.show();
        // Keys sent before the page has started would be lost. Without the page the function ends
        // here, and the pregnancy and vaccination pictures are not made either.
        if (!waitFor([screen] { return screen->pageReady(); })) {
            qWarning("the perio page did not start");
            return false;
        }
        // Two presses that undo each other: the page reports its figures to the cards.
        QWidget* keys = screen->view()->widget()->focusProxy();
        // The web view hands keyboard input to an inner widget, its focus proxy, so the keys go
        // there when it has one.
        QWidget* target = keys ? keys : screen->view()->widget();
        for (int k = 0; k < 2; ++k) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_I, Qt::NoModifier, QStringLiteral("i"));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_I, Qt::NoModifier, QStringLiteral("i"));
            QCoreApplication::sendEvent(target, &press);
            QCoreApplication::sendEvent(target, &release);
        }
        // The result is not checked: if the figures do not come in time, the picture is still
        // taken.
        waitFor([screen] { return screen->summary().contains(QStringLiteral("pd")); });
        settle(800);
        ok = saveShown(&shell, folder, QStringLiteral("perio-chart")) && ok;
        ok = printed(*screen, folder) && ok;
        // Called while the shell and the screen still exist, as both go away at the end of this
        // block.
        screen->flush();
    }

    // ---- pregnancy ----
    const QString salma = clinic.savePatient(
        {{"name", QStringLiteral("سلمى حداد")}, {"gender", "f"}, {"birth_date", "1994-05-02"}});
    // The date lies 22 × 7 + 3 = 157 days back, so the panel shows a pregnancy of 22 weeks and 3
    // days. The values are positional, and std::get throws if they were refused and no Row came
    // back.
    const auto active =
        Pregnancy::values({today.addDays(-(22 * 7 + 3)).toString(Qt::ISODate), "", "3", "2", "0",
                           "2", "+", QStringLiteral("سكري حملي، متابعة السكر أسبوعياً")});
    Pregnancy::save(clinic, salma, std::get<Row>(active));
    const QString rana = clinic.savePatient(
        {{"name", QStringLiteral("رنا درويش")}, {"gender", "f"}, {"birth_date", "1991-11-20"}});
    const auto past = Pregnancy::values(
        {today.addDays(-300).toString(Qt::ISODate), "", "2", "1", "0", "1", "−", ""});
    const QString ended = Pregnancy::save(clinic, rana, std::get<Row>(past));
    // Ended 22 days ago on a date 300 days back: 278 days, or 39 weeks and 5 days. It must come
    // before the panel is built for the ended state to show.
    Pregnancy::end(clinic, ended, QStringLiteral("ولادة قيصرية، مولود بصحة جيدة"),
                   today.addDays(-22));
    {
        PregnancyPanel panel(clinic, *clinic.patient(salma));
        ok = save(&panel, folder, QStringLiteral("pregnancy-active"), QSize(640, 250)) && ok;
        PregnancyPanel done(clinic, *clinic.patient(rana));
        ok = save(&done, folder, QStringLiteral("pregnancy-ended"), QSize(640, 150)) && ok;
    }

    // ---- vaccinations: an infant of five and a half months ----
    const QDate birth = today.addDays(-168);
    const QString jude = clinic.savePatient({{"name", QStringLiteral("جود سامر الحلبي")},
                                             {"gender", "f"},
                                             {"birth_date", birth.toString(Qt::ISODate)}});
    for (const char* code : {"bcg", "hepb-1", "opv-0", "dtp-1", "hepb-2", "dtp-2"}) {
        const auto dose = Vaccines::dose(QLatin1String(code));
        // A dose due at birth gets no batch text; one due at 2 months gets HB-24119. Each is given
        // three days after it was due, but not later than today. The codes must exist in the
        // vaccine table, since the lookup is dereferenced unchecked.
        Vaccines::give(clinic, jude, QLatin1String(code),
                       dose->months == 0 ? QString()
                                         : QStringLiteral("HB-24%1").arg(117 + dose->months),
                       std::min(today, Vaccines::dueDate(birth, dose->months).addDays(3)));
    }
    {
        VaccinesPanel panel(clinic, *clinic.patient(jude));
        ok = save(&panel, folder, QStringLiteral("vaccines-panel"), QSize(640, 1290)) && ok;
    }

    // ---- the patient file with its care panels ----
    {
        DeskShell shell(*d.desk, clinicNav(*d.desk));
        shell.go(QStringLiteral("patients"));
        QWidget* list = shell.stackOf(QStringLiteral("patients"))->currentWidget();
        // Salma is used again because her active pregnancy, saved above, gives the file a care
        // panel to show.
        clinicui::pushScreen(list, new PatientScreen(clinic, salma));
        shell.resize(kWindow);
        shell.show();
        settle(400);
        ok = save(&shell, folder, QStringLiteral("patient-care"), kWindow) && ok;
    }
    return ok;
}

} // namespace shots
