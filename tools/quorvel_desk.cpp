// quorvel-desk: the same Desk as the application, driven from the command line.
//   status                                   the workstation's state as JSON
//   link --server URL --email E --password P [--workspace SLUG]
//                                            links and runs the first synchronisation
//   sync                                     one synchronisation; JSON result, exit 1 unless
//                                            idle with no row refused
//   backup                                   the daily backup copy
//   update                                   looks for a newer version; when there is one,
//                                            downloads, verifies and starts its installer
// and the clinic commands (desk_cli.h and the cli_*.cpp files): patient, service, book,
// walk-in, arrive, set-status, reschedule, day, visit, charge, payment, prescribe, report,
// attach, export, pregnancy, vaccine, dental, pdf. Only pdf starts Qt Gui (on the offscreen
// platform unless QT_QPA_PLATFORM names another), for the fonts and the PDF writer.
#include "clinic/core/product/clinic_product.h"

#include "desk/core/api/api_error.h"
#include "desk/core/db/kv_keys.h"
#include "desk/core/db/local_db.h"
#include "desk/core/desk/desk.h"
#include "desk/core/desk/member_state.h"
#include "desk/core/desk/sync_labels.h"
#include "desk/core/desk/verifier.h"
#include "desk_cli.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

namespace {

void print(const QJsonObject& o) {
    std::fputs(QJsonDocument(o).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int usage() {
    std::fputs(
        "usage: quorvel-desk status\n"
        "       quorvel-desk link --server URL --email E --password P|- [--workspace SLUG]\n"
        "         (--password - reads it from standard input; QUORVEL_PASSWORD also serves)\n"
        "       quorvel-desk sync\n"
        "       quorvel-desk backup\n"
        "       quorvel-desk update\n"
        "       quorvel-desk patient add --name N [--phone P] [--birth B] [--gender m|f]\n"
        "                    [--allergies A] [--conditions C] [--medications M] [--address A]\n"
        "                    [--notes N]\n"
        "       quorvel-desk patient search TEXT [--limit N]\n"
        "       quorvel-desk patient import FILE.csv|FILE.xlsx [--dry-run]\n"
        "       quorvel-desk patient show ID\n"
        "       quorvel-desk service add --name N --price P [--minutes M] [--kind K] [--code C]\n"
        "       quorvel-desk book --patient ID --at \"YYYY-MM-DD HH:MM\" [--service ID] [--notes "
        "T]\n"
        "       quorvel-desk walk-in --patient ID\n"
        "       quorvel-desk arrive ID\n"
        "       quorvel-desk set-status ID STATUS\n"
        "       quorvel-desk reschedule ID --at \"YYYY-MM-DD HH:MM\" --minutes M\n"
        "       quorvel-desk day [YYYY-MM-DD]\n"
        "       quorvel-desk visit start --patient ID [--appt ID]\n"
        "       quorvel-desk visit finish ID\n"
        "       quorvel-desk visit allergy-classes [--set FILE]\n"
        "       quorvel-desk charge --patient ID --line \"NAME|QTY|PRICE[|SERVICE_ID]\"...\n"
        "                    [--method M] [--paid X] [--discount D] [--visit ID] [--appt ID]\n"
        "       quorvel-desk payment --patient ID --amount X [--method M] [--note T]\n"
        "       quorvel-desk prescribe --visit ID\n"
        "                    --line \"NAME|DOSE|FREQUENCY|DURATION|INSTRUCTIONS[|DRUG_ID]\"...\n"
        "                    [--notes T]\n"
        "       quorvel-desk report add --patient ID --kind attendance|sick_leave|report\n"
        "                    --seen YYYY-MM-DD [--visit ID] [--from H:MM --to H:MM]\n"
        "                    [--rest-days N --rest-from YYYY-MM-DD] [--to-whom T] [--body T]\n"
        "       quorvel-desk attach --patient ID FILE\n"
        "       quorvel-desk pregnancy add --patient ID [--lmp D] [--edd D]\n"
        "                    [--g N --p N --a N --l N] [--rh T] [--risks T]\n"
        "       quorvel-desk pregnancy end ID --outcome T\n"
        "       quorvel-desk vaccine give --patient ID --code CODE [--lot L]\n"
        "       quorvel-desk export DIR\n"
        "       quorvel-desk pdf prescription VISIT_ID FILE\n"
        "       quorvel-desk pdf invoice INVOICE_ID FILE [--paper a4|a5|roll]\n"
        "       quorvel-desk pdf report REPORT_ID FILE\n"
        "       quorvel-desk pdf plan --patient ID FILE\n"
        "       quorvel-desk dental add --patient ID --code CODE --status planned|done|existing\n"
        "                    [--tooth N]... [--faces TOOTH:LETTERS]... [--surfaces LETTERS]\n"
        "                    [--jaw upper|lower|both] [--price P] [--visit ID]\n"
        "       quorvel-desk dental chart --patient ID\n"
        "       quorvel-desk dental plan --patient ID\n"
        "       quorvel-desk dental done ITEM_ID [--visit ID]\n"
        "       quorvel-desk dental undo ITEM_ID\n"
        "       quorvel-desk dental bill --patient ID [--method M] [--paid X] [--visit ID]\n"
        "  clinic commands take --as EMAIL (default: the last member signed in here) and that\n"
        "  member's password (QUORVEL_PASSWORD, else asked, else the first line of standard\n"
        "  input); they print one JSON value and exit 0 when done, 1 when refused (with\n"
        "  {\"error\": ...}), 2 on a usage error\n",
        stderr);
    return 2;
}

// "--name value" pairs after the command.
std::optional<QString> option(const QStringList& args, const QString& name) {
    const int at = static_cast<int>(args.indexOf(QStringLiteral("--") + name));
    if (at < 0 || at + 1 >= args.size()) return std::nullopt;
    return args.at(at + 1);
}

int status(Desk& desk) {
    print(QJsonObject{
        {"stage", stageName(desk.stage())},
        {"version", desk.product().version},
        {"workspace", desk.wsName()},
        {"workspace_slug", desk.wsSlug()},
        {"pending", desk.pending()},
        {"last_sync", desk.lastSync() ? QJsonValue(desk.lastSync()->toString(Qt::ISODate))
                                      : QJsonValue(QJsonValue::Null)},
        {"sync_state", syncStateName(desk.syncState())},
        {"data", desk.db().path()},
    });
    return 0;
}

// The password from "--password P", or, so that it need not show in process lists, from
// the first line of standard input ("--password -") or QUORVEL_PASSWORD.
std::optional<QString> passwordOption(const QStringList& args) {
    std::optional<QString> given = option(args, QStringLiteral("password"));
    if (given && *given == QLatin1String("-")) {
        QTextStream in(stdin);
        given = in.readLine();
    }
    if (!given && qEnvironmentVariableIsSet("QUORVEL_PASSWORD"))
        given = qEnvironmentVariable("QUORVEL_PASSWORD");
    if (given && given->isEmpty()) return std::nullopt;
    return given;
}

QCoro::Task<int> link(Desk& desk, QStringList args) {
    const auto server = option(args, QStringLiteral("server"));
    const auto email = option(args, QStringLiteral("email"));
    const auto password = passwordOption(args);
    const auto workspace = option(args, QStringLiteral("workspace"));
    if (!server || !email || !password) co_return usage();
    try {
        const auto choices = co_await desk.link(*email, *server, *password, workspace);
        if (choices) {
            QJsonArray list;
            for (const auto& w : *choices)
                list.append(w);
            print(QJsonObject{{"state", "choose"}, {"workspaces", list}});
            std::fputs("quorvel-desk: the account has several workspaces; pass --workspace SLUG\n",
                       stderr);
            co_return 3;
        }
        QObject::connect(&desk, &Desk::changed, &desk, [&desk] {
            if (!desk.pullProgress()) return;
            std::fprintf(stderr, "\r%3d%% %s", int(*desk.pullProgress() * 100),
                         desk.pullLabel().toUtf8().constData());
            std::fflush(stderr);
        });
        co_await desk.firstSync();
        std::fputc('\n', stderr);
        desk.stopLoop();
        co_await desk.syncNow();
    } catch (const std::exception& e) {
        print(QJsonObject{{"error", QString::fromUtf8(e.what())}});
        co_return 1;
    }
    co_return status(desk);
}

QCoro::Task<int> sync(Desk& desk) {
    if (desk.stage() == Stage::setup) {
        print(QJsonObject{{"state", "error"},
                          {"message", QStringLiteral("هذا الجهاز غير مربوط بحساب.")},
                          {"pending", desk.pending()},
                          {"log", QJsonArray{}}});
        co_return 1;
    }
    const QList<QJsonObject> before = desk.syncLog();
    co_await desk.syncNow();
    // The entries this run added sit in front of the ones that were there before it.
    QJsonArray added;
    // The rows the server refused in this run: they no longer count as pending, so without
    // this list a refused row would look sent.
    QJsonArray refused;
    const QList<QJsonObject> after = desk.syncLog();
    for (const QJsonObject& e : after) {
        if (!before.isEmpty() && e == before.first()) break;
        added.append(e);
        if (e.value(QStringLiteral("type")).toString() != QLatin1String("rejected")) continue;
        const QString table = e.value(QStringLiteral("table")).toString();
        refused.append(QJsonObject{{"table", SyncLabels::of(table)},
                                   {"table_name", table},
                                   {"id", e.value(QStringLiteral("id"))},
                                   {"reason", e.value(QStringLiteral("text"))}});
    }
    const SyncState state = desk.syncState();
    print(QJsonObject{{"state", syncStateName(state)},
                      {"message", desk.syncMessage() ? QJsonValue(*desk.syncMessage())
                                                     : QJsonValue(QJsonValue::Null)},
                      {"pending", desk.pending()},
                      {"log", added},
                      {"refused", refused}});
    co_return state == SyncState::idle&& refused.isEmpty() ? 0 : 1;
}

QCoro::Task<int> backup(Desk& desk) {
    co_await desk.backup();
    const auto last = desk.db().get(kv::lastBackup);
    const QString folder = Desk::backupDir();
    print(QJsonObject{{"folder", folder},
                      {"last_backup", last ? QJsonValue(*last) : QJsonValue(QJsonValue::Null)}});
    co_return last ? 0 : 1;
}

// The update strip's path without the window: the manifest check, then the download (its
// progress on standard error), the digest check, the before-update backup and the installer
// started with the updater's switches. Exit 0 when there is no newer version or the
// installer was started, 1 with the strip's message when the update failed.
QCoro::Task<int> update(Desk& desk) {
    if (desk.stage() == Stage::setup) {
        print(QJsonObject{{"error", QStringLiteral("هذا الجهاز غير مربوط بحساب.")}});
        co_return 1;
    }
    desk.stopLoop();
    co_await desk.checkUpdate();
    const QString current = desk.product().version;
    if (!desk.update()) {
        print(QJsonObject{{"version", current}, {"update", QJsonValue(QJsonValue::Null)}});
        co_return 0;
    }
    const QJsonObject offered = *desk.update();
    QObject::connect(&desk, &Desk::changed, &desk, [&desk] {
        if (!desk.updateProgress()) return;
        std::fprintf(stderr, "\r%3d%% تنزيل التحديث", int(*desk.updateProgress() * 100));
        std::fflush(stderr);
    });
    co_await desk.installUpdate();
    std::fputc('\n', stderr);
    if (!desk.updateProgress()) {
        print(QJsonObject{{"error", desk.syncMessage().value_or(QString())}});
        co_return 1;
    }
    print(QJsonObject{{"version", current},
                      {"update", offered.value(QStringLiteral("version"))},
                      {"installer_started", true}});
    co_return 0;
}

// The password of the member a command acts for: QUORVEL_PASSWORD, else asked on the
// terminal without echo, else the first line of standard input.
std::optional<QString> memberPassword() {
    if (qEnvironmentVariableIsSet("QUORVEL_PASSWORD"))
        return qEnvironmentVariable("QUORVEL_PASSWORD");
#ifdef Q_OS_UNIX
    if (isatty(STDIN_FILENO)) {
        std::fputs("كلمة المرور: ", stderr);
        std::fflush(stderr);
        termios before{};
        const bool quiet = tcgetattr(STDIN_FILENO, &before) == 0;
        if (quiet) {
            termios hidden = before;
            hidden.c_lflag &= ~tcflag_t(ECHO);
            tcsetattr(STDIN_FILENO, TCSANOW, &hidden);
        }
        QTextStream in(stdin);
        const QString typed = in.readLine();
        if (quiet) tcsetattr(STDIN_FILENO, TCSANOW, &before);
        std::fputc('\n', stderr);
        return typed;
    }
#endif
    QTextStream in(stdin);
    const QString line = in.readLine();
    if (line.isNull()) return std::nullopt;
    return line;
}

// Signs in the member named by --as (else the last one who signed in here). Acting as a
// member is signing in as that member: the command needs the member's password, checked
// against the offline verifier this workstation keeps (the e-mail trimmed and in lower case,
// as the server compares it), and an inactive member is refused. Without a member to act
// for, the command runs signed out and the repository refuses any write.
std::optional<int> actAs(Desk& desk, const QStringList& args) {
    const int at = static_cast<int>(args.indexOf(QStringLiteral("--as")));
    std::optional<QString> email;
    if (at >= 0) {
        if (at + 1 >= args.size()) return cli::usage(QStringLiteral("--as takes an e-mail"));
        email = args.at(at + 1);
    } else {
        email = desk.lastEmail();
    }
    if (!email || email->trimmed().isEmpty()) return std::nullopt;
    const QString wanted = email->trimmed().toLower();
    const QJsonObject* member = nullptr;
    for (const QJsonObject& m : desk.members())
        if (m.value(QStringLiteral("email")).toString().trimmed().toLower() == wanted) member = &m;
    if (!member) {
        if (at >= 0)
            return cli::usage(QStringLiteral("no member of this workspace has the e-mail ") +
                              *email);
        return std::nullopt;
    }
    if (members::inactive(member->value(QStringLiteral("is_active"))))
        return cli::refused(
            QStringLiteral("أُوقف دخول هذا المستخدم إلى العيادة. راجع مالك الحساب."));
    const auto record = desk.db().getJson(kv::passwordPrefix + wanted);
    if (!record)
        return cli::refused(QStringLiteral("لم يدخل هذا المستخدم على هذا الجهاز بعد. سجّل دخوله "
                                           "من البرنامج مرة أولاً."));
    const auto password = memberPassword();
    if (!password || password->isEmpty() || !OfflineVerifier::verify(wanted, *password, *record))
        return cli::refused(QStringLiteral("كلمة المرور غير صحيحة."));
    desk.setUser(*member);
    return std::nullopt;
}

int clinicCommand(Desk& desk, const QString& cmd, const QStringList& rest,
                  const QStringList& args) {
    if (const auto failed = actAs(desk, args)) return *failed;
    Clinic clinic(desk);
    cli::Context c{desk, clinic};
    try {
        if (cmd == QLatin1String("patient")) return cli::patients(c, rest);
        if (cmd == QLatin1String("service")) return cli::services(c, rest);
        if (cmd == QLatin1String("visit")) return cli::visits(c, rest);
        if (cmd == QLatin1String("charge") || cmd == QLatin1String("payment"))
            return cli::money(c, cmd, rest);
        if (cmd == QLatin1String("export")) return cli::exportTables(c, rest);
        if (cmd == QLatin1String("prescribe") || cmd == QLatin1String("report") ||
            cmd == QLatin1String("attach"))
            return cli::records(c, cmd, rest);
        if (cmd == QLatin1String("pdf")) return cli::pdf(c, rest);
        if (cmd == QLatin1String("pregnancy") || cmd == QLatin1String("vaccine"))
            return cli::care(c, cmd, rest);
        if (cmd == QLatin1String("dental")) return cli::dentalCommands(c, rest);
        return cli::appointments(c, cmd, rest);
    } catch (const ClinicError& e) {
        return cli::refused(e.message());
    }
}

} // namespace

int main(int argc, char** argv) {
    // Documents need fonts and the PDF writer, which come with a QGuiApplication; it needs no
    // display on the offscreen platform. The other commands stay on the core application.
    const bool gui = argc > 1 && std::strcmp(argv[1], "pdf") == 0;
    if (gui && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app;
    if (gui)
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel Clinic"));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) return usage();
    try {
        auto desk = Desk::boot(clinicProduct());
        const QString cmd = args.at(1);
        if (cmd == QLatin1String("status")) return status(*desk);
        if (cmd == QLatin1String("link")) return QCoro::waitFor(link(*desk, args));
        if (cmd == QLatin1String("sync")) return QCoro::waitFor(sync(*desk));
        if (cmd == QLatin1String("backup")) return QCoro::waitFor(backup(*desk));
        if (cmd == QLatin1String("update")) return QCoro::waitFor(update(*desk));
        static const QStringList clinicCommands{
            "patient", "service", "book",   "walk-in",   "arrive", "set-status", "reschedule",
            "day",     "visit",   "charge", "payment",   "export", "prescribe",  "report",
            "attach",  "pdf",     "dental", "pregnancy", "vaccine"};
        if (clinicCommands.contains(cmd)) return clinicCommand(*desk, cmd, args.mid(2), args);
        return usage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel-desk: %s\n", e.what());
        return 1;
    }
}
