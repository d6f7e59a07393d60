// Normalised search text and phonetic skeletons of drug names in Arabic or Latin script.
#pragma once

#include <QString>
#include <QVariantMap>

namespace DrugSearch {

[[nodiscard]] bool hasArabic(const QString& text);
// The folded search form (util::searchKey).
[[nodiscard]] QString normalize(const QString& text);
[[nodiscard]] QString skeleton(const QString& text);

// The stored `search` and `skey` columns of one catalogue entry as the server sends it.
[[nodiscard]] QString searchOf(const QVariantMap& entry);
[[nodiscard]] QString skeyOf(const QVariantMap& entry);
// skeleton(name) + " " + skeleton(generic), trimmed.
[[nodiscard]] QString skeyOf(const QString& name, const QString& generic);

} // namespace DrugSearch
