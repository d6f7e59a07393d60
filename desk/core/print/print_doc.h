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
    QString title;                               // also the job name
    QString number;                              // printed after the title when not empty
    std::optional<QDateTime> date;               // the time of printing when absent
    QString info;                                // block under the title; may hold line breaks
    QList<PrintLine> lines;                      // priced lines
    QList<QPair<QString, QString>> totals;       // (label, amount); the last is the grand total
    QString note;                                // closing note
    QList<QPair<QString, QStringList>> sections; // (heading, paragraphs)
};
