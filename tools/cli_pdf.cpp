// quorvel-desk pdf prescription|invoice|report|plan: the documents the printer gets, written to a
// file with no printer and no display (the PDF writer of Qt Gui on the offscreen platform).
#include "clinic/print/clinic_pdf.h"
#include "desk_cli.h"

#include <QSaveFile>

namespace cli {

namespace {

// The invoice's papers by their command-line names.
std::optional<QString> paperNamed(const QString& name) {
    // a4 and a5 go through unchanged, while roll becomes roll80, the name invoicePdf is given. The
    // comparison is case-sensitive, so "A4" yields nullopt and the caller turns that into a usage
    // error.
    if (name == QLatin1String("a4") || name == QLatin1String("a5")) return name;
    if (name == QLatin1String("roll")) return QStringLiteral("roll80");
    return std::nullopt;
}

int write(const QString& path, const QByteArray& pdf) {
    // QSaveFile writes to a temporary file and puts it in place of the target only at commit().
    // The checks stop at the first failure, so after a failed open or a short write commit() is
    // not reached, and a file already at that path keeps its old content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
        return refused(QStringLiteral("تعذّر حفظ الملف: ") + file.errorString());
    print(QJsonObject{{"file", path}, {"size", qint64(pdf.size())}});
    return 0;
}

} // namespace

int pdf(Context& c, const QStringList& args) {
    const QString kind = args.value(0);
    // Branches off before the two-word parser below, because plan names its patient with --patient
    // and has only FILE as a positional word. mid(1) drops the kind itself.
    if (kind == QLatin1String("plan")) return pdfPlan(c, args.mid(1));
    const bool invoice = kind == QLatin1String("invoice");
    QList<QCommandLineOption> options;
    if (invoice) options << opt(QStringLiteral("paper"), QStringLiteral("a4|a5|roll"));
    const QString line = kind == QLatin1String("prescription") ? QStringLiteral("VISIT_ID FILE")
                         : invoice ? QStringLiteral("INVOICE_ID FILE [--paper a4|a5|roll]")
                                   : QStringLiteral("REPORT_ID FILE");
    Parser p(QStringLiteral("pdf ") + (kind.isEmpty() ? QStringLiteral("KIND") : kind) +
                 QLatin1Char(' ') + line,
             options, QStringLiteral("ID FILE"));
    // Also catches a missing kind, which value(0) turned into an empty string. Past this point the
    // kind is one of three, which is why the last return can take report without testing for it.
    if (kind != QLatin1String("prescription") && !invoice && kind != QLatin1String("report"))
        return usage(QStringLiteral("usage: quorvel-desk pdf prescription VISIT_ID FILE\n"
                                    "       quorvel-desk pdf invoice INVOICE_ID FILE "
                                    "[--paper a4|a5|roll]\n"
                                    "       quorvel-desk pdf report REPORT_ID FILE\n"
                                    "       quorvel-desk pdf plan --patient ID FILE"));
    // Exactly two words must follow the kind; at(0) and at(1) below depend on that count.
    if (!p.parse(args.mid(1), 2, 2)) return p.fail();
    const QString id = p.positional().at(0);
    const QString path = p.positional().at(1);
    if (invoice) {
        std::optional<QString> paper; // the stored paper, as the printer gets it
        // Without --paper the optional stays empty and invoicePdf receives it that way; with
        // "--paper roll" it receives "roll80".
        if (p.isSet("paper")) {
            paper = paperNamed(p.value("paper"));
            if (!paper)
                return p.fail(QStringLiteral("ورق غير معروف: ") + p.value("paper") +
                              QStringLiteral(". اختر a4 أو a5 أو roll."));
        }
        return write(path, invoicePdf(c.clinic, id, paper));
    }
    if (kind == QLatin1String("prescription")) return write(path, prescriptionPdf(c.clinic, id));
    return write(path, reportPdf(c.clinic, id));
}

} // namespace cli
