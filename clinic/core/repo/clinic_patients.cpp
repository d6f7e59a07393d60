// Clinic repository: patient files and their numbers, and patient search.
#include "clinic/core/repo/clinic.h"
#include "clinic/core/repo/drug_suggest.h"
#include "clinic/core/repo/patient_search.h"

QString Clinic::savePatient(const Row& fields, const QString& id) {
    _require(Work::records);
    LocalDb& d = db();
    if (!id.isEmpty()) {
        _checkPatient(id);
        d.update(QStringLiteral("cl_patients"), id, fields);
        return id;
    }
    // The number is read inside the writing transaction, deleted files included, so two
    // saves never share it.
    return d.tx([&](LocalDb::Tx& tx) {
        Row row = fields;
        row.remove(QStringLiteral("id"));
        row.insert(QStringLiteral("file_no"),
                   util::i(d.scalar(QStringLiteral("SELECT MAX(file_no) m FROM cl_patients"))) + 1);
        row.insert(QStringLiteral("balance"), 0);
        return d.insert(QStringLiteral("cl_patients"), row, &tx);
    });
}

Rows Clinic::searchPatients(const QString& text, int limit) {
    return PatientSearch::search(db(), text, limit);
}

Rows Clinic::searchPatientsPlain(const QString& text, int limit) {
    return PatientSearch::plain(db(), text, limit);
}

std::optional<Row> Clinic::patient(const QString& id) const {
    return db().find(QStringLiteral("cl_patients"), id);
}

Rows Clinic::suggestDrugs(const QString& typed, int limit) const {
    return DrugSuggest::suggest(db(), typed, limit);
}
