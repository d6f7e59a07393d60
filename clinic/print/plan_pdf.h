// The dental treatment plan's quotation as the PDF the printer gets (A4), for the screens'
// save and the command line alike.
#pragma once

#include <QByteArray>
#include <QString>

class Clinic;

// The quotation of the patient's open plan. Throws ClinicError for an unknown patient or a
// patient without an open plan.
[[nodiscard]] QByteArray planPdf(Clinic& clinic, const QString& patientId);
