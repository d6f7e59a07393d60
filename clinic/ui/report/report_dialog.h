// The medical report dialog (drafted from a visit, saved as a numbered report) and printing a
// report: the account's web page of it when synchronised and online, else the local letter.
#pragma once

#include "desk/core/util/values.h"

#include <QString>

#include <QCoroTask>

class Clinic;
class QWidget;

// Asks for a new report for `patient` about `visitId` (the latest visit when empty) and saves
// it; answers the new report's id, or "" when nothing was saved.
QCoro::Task<QString> reportDialog(QWidget* context, Clinic& clinic, Row patient,
                                  QString visitId = {});
// Runs the dialog and prints the saved report.
QCoro::Task<void> writeMedicalReport(QWidget* context, Clinic& clinic, Row patient,
                                     QString visitId = {});
// Prints a report: after a synchronisation, the account's web page of it when the link comes
// within 10 seconds; otherwise (and on any failure) the local letter on A4.
QCoro::Task<void> printMedicalReport(QWidget* context, Clinic& clinic, QString reportId);
