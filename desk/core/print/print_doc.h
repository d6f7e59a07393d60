// PrintDoc: the one model of a printed document (receipt, prescription, invoice, report,
// plan). Callers format amounts and dates themselves; the printer lays out texts only.
#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

struct PrintLine {
    QString name;
    QString detail;
    QString amount;
};

struct PrintDoc {
    QString title;                               // heading of the document
    QString number;                              // printed after the title when not empty
    QString subject;                             // whom it is about (a patient), for its name
    std::optional<QDateTime> date;               // the time of printing when absent
    QString info;                                // block under the title; may hold line breaks
    QList<PrintLine> lines;                      // priced lines
    QList<QPair<QString, QString>> totals;       // (label, amount); the last is the grand total
    QString note;                                // closing note
    QList<QPair<QString, QStringList>> sections; // (heading, paragraphs)
};

// The document's name as a print job and as the file it is saved to, without extension:
// title, number and subject ("وصفة طبية 12 - سامر العلي"), so that the files of two
// patients' prescriptions never take the same name. Characters that file systems refuse
// become spaces.
[[nodiscard]] QString docName(const PrintDoc& doc);
