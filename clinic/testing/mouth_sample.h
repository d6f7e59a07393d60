// Chart models for the three-dimensional mouth's tests, benchmark and screenshots, written
// as the chart hands them over ({"view", "selected", "teeth", "ortho"}, the looks in the
// code table's colours).
#pragma once

#include <QJsonArray>
#include <QJsonObject>

namespace mouth_sample {

inline QJsonObject faces(std::initializer_list<const char*> letters, const char* colour) {
    QJsonObject out;
    for (const char* l : letters)
        out.insert(QLatin1String(l), QLatin1String(colour));
    return out;
}

inline QJsonObject ortho(const QJsonValue& nowUpper, const QJsonValue& nowLower,
                         const QJsonValue& afterUpper, const QJsonValue& afterLower) {
    return QJsonObject{{"now", QJsonObject{{"upper", nowUpper}, {"lower", nowLower}}},
                       {"after", QJsonObject{{"upper", afterUpper}, {"lower", afterLower}}}};
}

// A patient with a worked mouth: fillings on faces, crowns, a veneer, a root canal, an
// implant, missing teeth (one with an implant planned), caries and a fracture, a planned
// filling, metal braces on the upper jaw (a retainer once treated); 14 selected.
inline QJsonObject rich() {
    const char* filling = "#2563eb";
    QJsonObject teeth{
        {"18", QJsonObject{{"g", true}}},
        {"16", QJsonObject{{"b", "#d97706"}}},
        {"15", QJsonObject{{"s", faces({"M", "O"}, filling)}}},
        {"14", QJsonObject{{"d", "#dc2626"},
                           {"p", true},
                           {"a", QJsonObject{{"s", faces({"O", "D"}, filling)}}}}},
        {"11", QJsonObject{{"s", faces({"B"}, filling)}}},
        {"21", QJsonObject{{"b", "#ca8a04"}}},
        {"24", QJsonObject{{"b", "#7c3aed"}}},
        {"26", QJsonObject{{"s", faces({"M", "O", "D"}, filling)}}},
        {"28", QJsonObject{{"g", true}}},
        {"33", QJsonObject{{"d", "#ea580c"}}},
        {"36", QJsonObject{{"b", "#1d5bff"}}},
        {"37", QJsonObject{{"s", faces({"O"}, "#0891b2")}}},
        {"38", QJsonObject{{"g", true}}},
        {"45", QJsonObject{{"d", "#dc2626"}}},
        {"46", QJsonObject{{"g", true}, {"p", true}, {"a", QJsonObject{{"b", "#1d5bff"}}}}},
        {"47", QJsonObject{{"b", "#d97706"}}},
    };
    return QJsonObject{{"view", "permanent"},
                       {"selected", QJsonArray{14}},
                       {"teeth", teeth},
                       {"ortho", ortho("metal", QJsonValue(), "retainer", QJsonValue())}};
}

// All 32 permanent teeth present, most of them restored, braces on both jaws: the heaviest
// mouth the page draws.
inline QJsonObject full() {
    QJsonObject teeth;
    const char* colours[] = {"#2563eb", "#d97706", "#7c3aed", "#0891b2"};
    int k = 0;
    for (int q = 1; q <= 4; ++q)
        for (int p = 1; p <= 8; ++p, ++k) {
            QJsonObject look;
            if (k % 3 == 0) look.insert("s", faces({"O", "B"}, colours[k % 4]));
            if (k % 5 == 1) look.insert("b", colours[(k / 5) % 4]);
            if (k % 7 == 2) look.insert("d", "#dc2626");
            if (k % 4 == 3) {
                look.insert("p", true);
                look.insert("a", QJsonObject{{"b", "#d97706"}});
            }
            teeth.insert(QString::number(q * 10 + p), look);
        }
    return QJsonObject{{"view", "permanent"},
                       {"selected", QJsonArray{11, 36}},
                       {"teeth", teeth},
                       {"ortho", ortho("metal", "ceramic", "aligner", "retainer")}};
}

} // namespace mouth_sample
