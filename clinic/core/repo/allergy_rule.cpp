// The allergy check: the built-in classes of drugs, the folding of words in both scripts,
// and the matching of a drug's ingredients and name against the recorded allergies.
#include "clinic/core/repo/allergy_rule.h"

#include "desk/core/util/drug_search.h"
#include "desk/core/util/text.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace AllergyRule {

namespace {

using Words = QStringList;

// The Arabic article and the letters that join it to a word ("البنسلين", "بالبنسلين",
// "والسلفا"), longest first; a word keeps at least three letters.
const QStringList kPrefixes{QStringLiteral("وال"), QStringLiteral("بال"), QStringLiteral("فال"),
                            QStringLiteral("كال"), QStringLiteral("لل"),  QStringLiteral("ال")};

// One word as it is compared: folded (Latin digits, lower case, Arabic letter variants and
// marks), without the Arabic article, and a Latin plural "s" dropped ("penicillins").
QString bare(const QString& word) {
    QString w = word;
    if (DrugSearch::hasArabic(w)) {
        for (const QString& p : kPrefixes)
            if (w.startsWith(p) && w.size() - p.size() >= 3) {
                w = w.mid(p.size());
                break;
            }
    } else if (w.size() > 4 && w.endsWith(QLatin1Char('s')) && !w.endsWith(QLatin1String("ss"))) {
        w.chop(1);
    }
    return w;
}

// The compared words of a text: every run of letters and digits, folded and bare.
Words words(const QString& text) {
    const QString folded = util::searchKey(text);
    Words out;
    QString word;
    const auto flush = [&] {
        if (!word.isEmpty()) out << bare(word);
        word.clear();
    };
    for (const QChar c : folded) {
        if (c.isLetterOrNumber())
            word += c;
        else
            flush();
    }
    flush();
    return out;
}

// Whether `term` occurs in `text` as whole consecutive words.
bool contains(const Words& text, const Words& term) {
    if (term.isEmpty() || term.size() > text.size()) return false;
    for (qsizetype k = 0; k + term.size() <= text.size(); ++k) {
        bool all = true;
        for (qsizetype j = 0; all && j < term.size(); ++j)
            all = text[k + j] == term[j];
        if (all) return true;
    }
    return false;
}

bool containsAny(const Words& text, const QStringList& spellings) {
    for (const QString& s : spellings)
        if (contains(text, words(s))) return true;
    return false;
}

// How a warning names an ingredient: its first Arabic spelling, else its first spelling.
QString shown(const Ingredient& ingredient) {
    for (const QString& s : ingredient)
        if (DrugSearch::hasArabic(s)) return s;
    return ingredient.value(0);
}

// Words too common in ingredient names to stand for one on their own (salts, "acid").
const QSet<QString> kCommon{
    QStringLiteral("acid"),       QStringLiteral("sodium"),    QStringLiteral("potassium"),
    QStringLiteral("calcium"),    QStringLiteral("magnesium"), QStringLiteral("hydroxide"),
    QStringLiteral("vitamin"),    QStringLiteral("complex"),   QStringLiteral("gluconate"),
    QStringLiteral("propionate"), QStringLiteral("acetonide"), QStringLiteral("hydrochloride"),
    QStringLiteral("sulfate"),    QStringLiteral("chloride"),  QStringLiteral("alcohol"),
    QStringLiteral("salt"),       QStringLiteral("oral"),      QStringLiteral("carbonate"),
    QStringLiteral("insulin"),    QStringLiteral("iron"),      QStringLiteral("ferrous"),
};

// The word that stands for a catalogue ingredient the classes do not know: its longest word
// of five letters or more that is not a common one ("clavulanic" of "Clavulanic acid").
QString mainWord(const Words& ingredient) {
    QString best;
    for (const QString& w : ingredient)
        if (w.size() >= 5 && !kCommon.contains(w) && w.size() > best.size()) best = w;
    return best;
}

// The recorded allergies, item by item: separated by commas, semicolons, slashes, lines,
// or "و" joined to an article ("البنسلين والسلفا") or standing alone.
QStringList items(const QString& allergies) {
    static const QRegularExpression split(
        QStringLiteral("[,،;؛/|\\n\\r]+|\\s+و\\s+|\\s+(?:و)(?=[اأإآ]ل)"));
    QStringList out;
    for (const QString& part : allergies.split(split, Qt::SkipEmptyParts))
        if (const QString t = part.trimmed(); !t.isEmpty()) out << t;
    return out;
}

DrugClass make(const char* label, std::initializer_list<const char*> names,
               std::initializer_list<std::initializer_list<const char*>> ingredients) {
    DrugClass c;
    c.label = QString::fromUtf8(label);
    for (const char* n : names)
        c.names << QString::fromUtf8(n);
    for (const auto& spellings : ingredients) {
        Ingredient i;
        for (const char* s : spellings)
            i << QString::fromUtf8(s);
        c.ingredients << i;
    }
    return c;
}

QStringList strings(const QJsonValue& v) {
    QStringList out;
    for (const QJsonValue& e : v.toArray())
        if (const QString s = e.toString().trimmed(); !s.isEmpty()) out << s;
    return out;
}

} // namespace

const QList<DrugClass>& builtInClasses() {
    static const QList<DrugClass> classes{
        make("البنسلينات",
             {"penicillin", "penicillins", "بنسلين", "بنسيلين", "بنيسلين", "بنيسيلين", "بنسلينات",
              "بنسيلينات"},
             {{"penicillin", "بنسلين", "بنسيلين", "بنيسلين", "بنيسيلين"},
              {"amoxicillin", "amoxycillin", "أموكسيسيلين", "أموكسيسلين", "أموكسسيلين"},
              {"ampicillin", "أمبيسيلين", "أمبيسلين"},
              {"benzylpenicillin", "benzyl penicillin", "بنزيل بنسلين", "بنزيل بنسيلين"},
              {"phenoxymethylpenicillin", "phenoxymethyl penicillin", "فينوكسي ميثيل بنسلين"},
              {"cloxacillin", "كلوكساسيلين"},
              {"flucloxacillin", "فلوكلوكساسيلين"},
              {"dicloxacillin", "ديكلوكساسيلين"},
              {"oxacillin", "أوكساسيلين"},
              {"piperacillin", "بيبراسيلين"}}),
        make("السيفالوسبورينات",
             {"cephalosporin", "cephalosporins", "سيفالوسبورين", "سيفالوسبورينات"},
             {{"cefalexin", "cephalexin", "سيفالكسين", "سيفاليكسين"},
              {"cefadroxil", "سيفادروكسيل"},
              {"cefaclor", "سيفاكلور"},
              {"cefuroxime", "سيفوروكسيم"},
              {"cefixime", "سيفيكسيم"},
              {"cefpodoxime", "سيفبودوكسيم"},
              {"cefdinir", "سيفدينير"},
              {"ceftriaxone", "سيفترياكسون"},
              {"cefotaxime", "سيفوتاكسيم"},
              {"ceftazidime", "سيفتازيديم"},
              {"cefazolin", "cephazolin", "سيفازولين"},
              {"cefepime", "سيفيبيم"}}),
        make("السلفوناميدات",
             {"sulfa", "sulpha", "sulfonamide", "sulphonamide", "sulfonamides", "سلفا", "سولفا",
              "سلفوناميد", "سلفوناميدات"},
             {{"sulfamethoxazole", "sulphamethoxazole", "co-trimoxazole", "cotrimoxazole",
               "سلفاميثوكسازول", "كوتريموكسازول"},
              {"sulfadiazine", "سلفاديازين"},
              {"sulfasalazine", "سلفاسالازين"},
              {"sulfacetamide", "سلفاسيتاميد"}}),
        make("مضادات الالتهاب غير الستيروئيدية",
             {"nsaid", "nsaids", "مضادات الالتهاب غير الستيروئيدية",
              "مضادات الالتهاب غير الستيرويدية", "مضادات التهاب غير ستيروئيدية",
              "مضادات التهاب غير ستيرويدية"},
             {{"acetylsalicylic acid", "aspirin", "أسبرين", "أسبيرين", "حمض أسيتيل الساليسيليك"},
              {"ibuprofen", "إيبوبروفين", "ايبوبروفين", "أيبوبروفين"},
              {"diclofenac", "ديكلوفيناك", "ديكلوفيناك"},
              {"naproxen", "نابروكسين"},
              {"ketoprofen", "كيتوبروفين"},
              {"dexketoprofen", "ديكسكيتوبروفين"},
              {"flurbiprofen", "فلوربيبروفين"},
              {"ketorolac", "كيتورولاك"},
              {"mefenamic acid", "mefenamic", "حمض الميفيناميك", "ميفيناميك"},
              {"meloxicam", "ميلوكسيكام"},
              {"piroxicam", "بيروكسيكام"},
              {"indomethacin", "indometacin", "إندوميثاسين"},
              {"celecoxib", "سيليكوكسيب"},
              {"etoricoxib", "إيتوريكوكسيب"},
              {"nimesulide", "نيميسوليد"}}),
    };
    return classes;
}

QList<DrugClass> withAdditions(const QJsonArray& additions) {
    QList<DrugClass> classes = builtInClasses();
    for (const QJsonValue& v : additions) {
        const QJsonObject o = v.toObject();
        DrugClass add;
        add.label = o.value(QStringLiteral("label")).toString().trimmed();
        add.names = strings(o.value(QStringLiteral("names")));
        for (const QJsonValue& i : o.value(QStringLiteral("ingredients")).toArray())
            if (const QStringList spellings = strings(i); !spellings.isEmpty())
                add.ingredients << spellings;
        if (add.label.isEmpty() || (add.names.isEmpty() && add.ingredients.isEmpty())) continue;
        bool merged = false;
        for (DrugClass& c : classes)
            if (words(c.label) == words(add.label)) {
                c.names += add.names;
                c.ingredients += add.ingredients;
                merged = true;
                break;
            }
        if (!merged) classes << add;
    }
    return classes;
}

QJsonArray toJson(const QList<DrugClass>& classes) {
    QJsonArray out;
    for (const DrugClass& c : classes) {
        QJsonArray ingredients;
        for (const Ingredient& i : c.ingredients)
            ingredients.append(QJsonArray::fromStringList(i));
        out.append(QJsonObject{{QStringLiteral("label"), c.label},
                               {QStringLiteral("names"), QJsonArray::fromStringList(c.names)},
                               {QStringLiteral("ingredients"), ingredients}});
    }
    return out;
}

std::optional<Match> check(const QString& drugName, const QString& ingredients,
                           const QString& allergies, const QList<DrugClass>& classes) {
    if (allergies.trimmed().isEmpty()) return std::nullopt;
    // The catalogue writes combinations with "+": each part is an ingredient of its own.
    QList<Words> parts;
    QStringList partNames;
    for (const QString& part : ingredients.split(QLatin1Char('+'), Qt::SkipEmptyParts))
        if (Words w = words(part); !w.isEmpty()) {
            parts << w;
            partNames << part.trimmed();
        }
    const Words name = words(drugName);
    Words drug = name;
    for (const Words& part : std::as_const(parts))
        drug += part;
    if (drug.isEmpty()) return std::nullopt;

    // The known ingredients the drug holds, by class.
    struct Held {
        const DrugClass* cls;
        const Ingredient* ingredient;
    };
    QList<Held> held;
    for (const DrugClass& c : classes)
        for (const Ingredient& i : c.ingredients)
            if (containsAny(drug, i)) held << Held{&c, &i};

    for (const QString& item : items(allergies)) {
        const Words recorded = words(item);
        if (recorded.isEmpty()) continue;
        // The allergy names an ingredient the drug holds, in either script.
        for (const Held& h : std::as_const(held))
            if (containsAny(recorded, *h.ingredient)) return Match{item, shown(*h.ingredient), {}};
        // The allergy names a catalogue ingredient the classes do not know.
        for (qsizetype k = 0; k < parts.size(); ++k) {
            const QString main = mainWord(parts[k]);
            if (contains(recorded, parts[k]) || (!main.isEmpty() && recorded.contains(main)))
                return Match{item, partNames.at(k), {}};
        }
        // The allergy names the drug itself: its trade name, the first word on the line.
        if (const QString trade = name.value(0); trade.size() >= 4 && recorded.contains(trade)) {
            QString what = drugName.trimmed();
            if (!held.isEmpty())
                what = shown(*held.first().ingredient);
            else if (!partNames.isEmpty())
                what = partNames.first();
            return Match{item, what, {}};
        }
        // The allergy names a class, or another member of a class, that the drug belongs to.
        for (const Held& h : std::as_const(held)) {
            bool named = containsAny(recorded, h.cls->names);
            for (const Ingredient& i : h.cls->ingredients)
                named = named || containsAny(recorded, i);
            if (named) return Match{item, shown(*h.ingredient), h.cls->label};
        }
    }
    return std::nullopt;
}

QString warningText(const Match& match) {
    // Latin text inside the Arabic sentence keeps its own order.
    const auto isolated = [](const QString& s) {
        return DrugSearch::hasArabic(s) ? s : QChar(0x2068) + s + QChar(0x2069);
    };
    QString text =
        QStringLiteral("⚠ تحسس مسجّل: ") + isolated(match.allergy) + QStringLiteral(" — ");
    if (match.drugClass.isEmpty())
        return text + QStringLiteral("الدواء يحتوي ") + isolated(match.ingredient);
    return text + isolated(match.ingredient) + QStringLiteral(" من ") + match.drugClass;
}

} // namespace AllergyRule
