// Reading a file of patients exported from a spreadsheet program: an .xlsx workbook (its
// first sheet) or a CSV file with its encoding (UTF-8 with or without a byte-order mark,
// UTF-16 with one), its delimiter (comma, semicolon or tab, as the header line shows) and
// quoted fields; each row checked by the patient editor's rules. No database: a screen or
// the command line saves the valid rows with Clinic::savePatient.
#pragma once

#include "desk/core/util/values.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace PatientImport {

// A row of the file and the line of the file it starts on (a quoted line break makes a row
// span several lines).
struct Valid {
    int line = 0;
    Row values; // Clinic::patientValues of the row
};
struct Refused {
    int line = 0;
    QString error; // the Arabic reason
};

struct Result {
    QString format;         // "csv" or "xlsx"
    QString encoding;       // of a CSV file: "UTF-8", "UTF-16LE" or "UTF-16BE"
    QChar delimiter;        // of a CSV file
    int restoredPhones = 0; // phones given back the leading zero a spreadsheet took away
    QList<Valid> valid;
    QList<Refused> refused;
};

// The header names columns by the editor's keys (name, phone, birth_date or birth, gender,
// allergies, conditions, medications, address, notes; any case); other columns are ignored.
// A workbook is recognised by its content (a zip archive), whatever the file is called; its
// row numbers stand for the lines. A phone that a spreadsheet turned into a number lost its
// leading zero; under `dialCode` it is given back where that is certain (restoredPhone).
// Blank rows are skipped. A row is refused, never altered, for an unterminated quote (the
// rows after it are still read) or for any refusal of Clinic::patientValues (control
// characters, an age above 130, a birth date in the future, ...). Throws ClinicError, naming
// the line, for a file that cannot be read at all: another encoding, no header, no name
// column, a column named twice.
[[nodiscard]] Result read(const QByteArray& bytes, std::optional<QDate> today = {},
                          const QString& dialCode = {});

// The phone with its leading zero given back, when a spreadsheet certainly took it away: the
// cell is nothing but digits, as many as the country's mobile numbers have without their
// zero, and begins as those do. Under 963 (Syria) nine digits beginning with 9 (959714695
// becomes 0959714695); under 970 (Palestine) nine digits beginning with 5. Anything else,
// other dial codes included, is nullopt and stays as written.
[[nodiscard]] std::optional<QString> restoredPhone(const QString& cell, const QString& dialCode);

} // namespace PatientImport
