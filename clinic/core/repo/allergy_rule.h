// The allergy check of a prescription line: a drug (its name as written on the line and its
// active ingredients from the catalogue) against the allergies recorded in the patient's
// file. A recorded allergy matches when it names one of the drug's ingredients, the drug
// itself, or a class of drugs (the penicillins, say) that one of its ingredients belongs to,
// in Arabic or Latin script, with the usual Arabic spelling variants folded.
#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace AllergyRule {

// One active ingredient: its spellings, the Latin one first, then the Arabic ones; the
// first Arabic spelling is the one a warning shows.
using Ingredient = QStringList;

// A class of drugs an allergy may be recorded against.
struct DrugClass {
    QString label;                 // how a warning names it: "البنسلينات"
    QStringList names;             // how a patient's record may name it, any script
    QList<Ingredient> ingredients; // its members
};

// The built-in classes: penicillins, cephalosporins, sulfonamides and NSAIDs.
[[nodiscard]] const QList<DrugClass>& builtInClasses();
// The built-in classes with a clinic's own additions, as kept in the workspace settings under
// "allergy_classes": a list of {"label", "names": [...], "ingredients": [[spellings], ...]}.
// An addition whose label is a built-in class's label adds its names and ingredients to that
// class; any other becomes a class of its own. Entries without a label or without any name
// and ingredient are skipped.
[[nodiscard]] QList<DrugClass> withAdditions(const QJsonArray& additions);

// The classes in the form withAdditions reads: a list of {"label", "names", "ingredients"}.
[[nodiscard]] QJsonArray toJson(const QList<DrugClass>& classes);

struct Match {
    QString allergy;    // the recorded allergy as written in the file: "البنسلين"
    QString ingredient; // the drug's ingredient (or name) it concerns, Arabic when known
    QString drugClass;  // the class's label when matched through a class, else empty
};

// Whether the drug named `drugName` with the catalogue ingredients `ingredients` (generic
// names as the catalogue writes them, "Amoxicillin + Clavulanic acid" is two) concerns one of
// the allergies recorded in `allergies` (free text: items separated by commas, semicolons,
// lines or "و"). The first match in the order of the record, or none.
[[nodiscard]] std::optional<Match> check(const QString& drugName, const QString& ingredients,
                                         const QString& allergies,
                                         const QList<DrugClass>& classes = builtInClasses());

// The warning shown on the line: "⚠ تحسس مسجّل: البنسلين — أموكسيسيلين من البنسلينات", or
// "⚠ تحسس مسجّل: <allergy> — الدواء يحتوي <ingredient>" for an allergy to the ingredient or
// the drug itself. Latin words inside are wrapped in directional isolates.
[[nodiscard]] QString warningText(const Match& match);

} // namespace AllergyRule
