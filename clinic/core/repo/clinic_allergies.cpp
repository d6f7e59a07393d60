// Clinic repository: the allergy check of a prescription line against the patient's record,
// with the drug's ingredients read from the local catalogue.
#include "clinic/core/repo/clinic.h"

#include "desk/core/desk/desk.h"

#include <QJsonArray>
#include <QJsonObject>

// The clinic's additions are read from the settings on each call, so a changed list applies from
// the next check without a restart.
QList<AllergyRule::DrugClass> Clinic::allergyClasses() const {
    return AllergyRule::withAdditions(
        _settings().value(QStringLiteral("allergy_classes")).toArray());
}

// The checks run over the whole list before anything is written, so one bad entry leaves the
// stored classes as they were. An empty list passes the loop untouched and replaces the stored
// one.
void Clinic::setAllergyClasses(const QJsonArray& additions) {
    _require(Work::clinical);
    for (qsizetype k = 0; k < additions.size(); ++k) {
        const QJsonObject o = additions.at(k).toObject();
        const QString label = o.value(QStringLiteral("label")).toString().trimmed();
        const bool any = !o.value(QStringLiteral("names")).toArray().isEmpty() ||
                         !o.value(QStringLiteral("ingredients")).toArray().isEmpty();
        if (!additions.at(k).isObject() || label.isEmpty() || !any)
            throw ClinicError(QStringLiteral("الصنف %1: اكتب اسمه وأسماءه أو مكوّناته.").arg(k + 1));
    }
    // The full settings object is read, changed under one key and handed back, so the other
    // settings go along with their current values.
    QJsonObject settings = _settings();
    settings.insert(QStringLiteral("allergy_classes"), additions);
    m_desk.changeWorkspace(QJsonObject{{QStringLiteral("settings"), settings}});
}

std::optional<AllergyRule::Match> Clinic::allergyMatch(const QString& allergies,
                                                       const Row& line) const {
    if (allergies.trimmed().isEmpty()) return std::nullopt;
    const QString name = util::s(line.value(QStringLiteral("name"))).trimmed();
    const QString drugId = util::s(line.value(QStringLiteral("drug_id")));
    QString ingredients;
    // A chosen drug is looked up by its id alone. When the catalogue has no such row the
    // ingredients stay empty and the check goes on with the name.
    if (!drugId.isEmpty()) {
        if (const auto drug =
                db().one(QStringLiteral("SELECT generic_name FROM drugs WHERE id = ?"), {drugId}))
            ingredients = util::s(drug->value(QStringLiteral("generic_name")));
    } else if (const QString first = name.section(QLatin1Char(' '), 0, 0); !first.isEmpty()) {
        // A name typed without choosing a suggestion: the catalogue's drugs of that trade name.
        QStringList found;
        // Only the first word is compared, and it must equal the catalogue name: "Abc Forte 500"
        // looks for "Abc". One trade name can cover several compositions, so up to eight different
        // ones are joined and checked together.
        for (const Row& r :
             db().q(QStringLiteral("SELECT DISTINCT generic_name FROM drugs WHERE name = ? "
                                   "LIMIT 8"),
                    {first}))
            found << util::s(r.value(QStringLiteral("generic_name")));
        ingredients = found.join(QStringLiteral(" + "));
    }
    if (name.isEmpty() && ingredients.isEmpty()) return std::nullopt;
    const QList<AllergyRule::DrugClass> classes = allergyClasses();
    return AllergyRule::check(name, ingredients, allergies, classes);
}
