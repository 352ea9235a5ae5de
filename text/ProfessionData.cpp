/*
 * Parses the compiled-in JSON document into lookup tables and answers profile and label queries
 * from them. The first query goes through tables(), which runs loadTables() and parseTables() with
 * their helpers; later queries read the same unchanging instance. The parsers pass a `where` path
 * down so that a fault message names the spot, and they carry on after a fault with an empty value
 * or a skipped entry. An identifier that no table knows still gets an answer: the default profile,
 * the identifier itself, or a label made from its spelling.
 */
#include "ProfessionData.h"

#include "AppLog.h"

#include <QFile>
#include <QHash>

#include <nlohmann/json.hpp>

#include <utility>

namespace {

using Json = nlohmann::json;

const char *const kResourcePath = ":/text/professions.json";

// Everything the resource holds, parsed once. A label table keeps only the first row of an
// identifier, which is what a lookup in table order would find.
struct Tables {
    // parseTables() appends to ids and profiles together, after the last check that can skip an
    // entry, so an index found in ids is valid in profiles too.
    QStringList ids;                      // in the order forProfession() tests them
    QList<ProfessionData> profiles;       // parallel to ids
    // Stays an all-empty profile when the resource cannot be read or has no usable "default"
    // object.
    ProfessionData fallback;              // the default profile
    QHash<QString, QString> displayNames;
    QHash<QString, QString> specialties;
    QHash<QString, QString> dictationTypes;
    QHash<QString, QString> roles;
};

// The resource is compiled into the program, so any fault found here is a build fault: it is
// logged, the faulty value reads as empty, and the lookups fall back to their defaults.
void reportFault(const QString &what)
{
    appLog(QStringLiteral("[Murmo] ERROR: %1: %2").arg(QLatin1String(kResourcePath), what));
}

QString toQString(const std::string &utf8)
{
    // The explicit size keeps a NUL character inside a JSON string from ending the text early.
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QString stringMember(const Json &object, const char *key, const QString &where)
{
    // A missing member and one of another type are reported alike. A member that is present but ""
    // passes without a report, so callers cannot tell the cases apart by the result.
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        reportFault(QStringLiteral("%1: \"%2\" is not a string").arg(where, QLatin1String(key)));
        return {};
    }
    return toQString(it->get_ref<const std::string &>());
}

const Json &arrayMember(const Json &object, const char *key, const QString &where)
{
    // The result is a reference, normally into `object`, which must therefore outlive the caller's
    // loop. The static array gives the fault path something to refer to after the call has
    // returned.
    static const Json empty = Json::array();
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array()) {
        reportFault(QStringLiteral("%1: \"%2\" is not an array").arg(where, QLatin1String(key)));
        return empty;
    }
    return *it;
}

// An array of objects with two string members, as (first, second) pairs.
QList<std::pair<QString, QString>> pairMembers(const Json &object, const char *key, const char *first,
                                               const char *second, const QString &where)
{
    QList<std::pair<QString, QString>> result;
    // Gives a path such as "default.tips"; it names the list, not the entry.
    const QString inner = where + QLatin1Char('.') + QLatin1String(key);
    for (const Json &item : arrayMember(object, key, where)) {
        if (!item.is_object()) {
            reportFault(inner + QStringLiteral(": an entry is not an object"));
            continue;
        }
        // An object lacking one of the two members is kept with that half empty; only an entry
        // that is no object is dropped.
        result.append({stringMember(item, first, inner), stringMember(item, second, inner)});
    }
    return result;
}

ProfessionData parseProfile(const Json &object, const QString &where)
{
    ProfessionData profile;
    if (!object.is_object()) {
        reportFault(where + QStringLiteral(" is not an object"));
        return profile;
    }
    profile.whisperHint = stringMember(object, "whisperHint", where);
    profile.smartRewritePrompt = stringMember(object, "smartRewritePrompt", where);
    // The temporary list lives until the loop ends and nothing else uses it, so its strings can be
    // moved out.
    for (auto &[spoken, output] : pairMembers(object, "voiceCommands", "spoken", "output", where))
        profile.voiceCommands.append({std::move(spoken), std::move(output)});
    profile.practiceSentence = stringMember(object, "practiceSentence", where);
    for (auto &[name, desc] : pairMembers(object, "featureHighlights", "name", "desc", where))
        profile.featureHighlights.append({std::move(name), std::move(desc)});
    for (auto &[title, desc] : pairMembers(object, "tips", "title", "desc", where))
        profile.tips.append({std::move(title), std::move(desc)});
    for (const Json &term : arrayMember(object, "starterVocabulary", where)) {
        if (term.is_string())
            profile.starterVocabulary.append(toQString(term.get_ref<const std::string &>()));
        else
            reportFault(where + QStringLiteral(".starterVocabulary: an entry is not a string"));
    }
    return profile;
}

// A label table is an array of [identifier, label] rows.
QHash<QString, QString> parseLabels(const Json &root, const char *key)
{
    QHash<QString, QString> labels;
    const QString where = QLatin1String(key);
    for (const Json &row : arrayMember(root, key, QStringLiteral("root"))) {
        // The size test has to precede row[0] and row[1]: indexing a const JSON array past its end
        // is undefined behaviour.
        if (!row.is_array() || row.size() != 2 || !row[0].is_string() || !row[1].is_string()) {
            reportFault(where + QStringLiteral(": a row is not a pair of strings"));
            continue;
        }
        const QString id = toQString(row[0].get_ref<const std::string &>());
        // QHash::insert() would replace an earlier value, so this test is what lets the first row
        // win: ["a", "X"] followed by ["a", "Y"] leaves "X".
        if (!labels.contains(id))
            labels.insert(id, toQString(row[1].get_ref<const std::string &>()));
    }
    return labels;
}

Tables parseTables(const Json &root)
{
    Tables tables;
    if (!root.is_object()) {
        reportFault(QStringLiteral("the document is not an object"));
        return tables;
    }
    const auto defaultProfile = root.find("default");
    if (defaultProfile == root.end())
        reportFault(QStringLiteral("no \"default\" profile"));
    else
        tables.fallback = parseProfile(*defaultProfile, QStringLiteral("default"));

    for (const Json &entry : arrayMember(root, "professions", QStringLiteral("root"))) {
        // The number is the place the entry would take in ids, not its place in the JSON array:
        // with one entry skipped before it, the third entry reads as professions[1].
        const QString where = QStringLiteral("professions[%1]").arg(tables.ids.size());
        if (!entry.is_object()) {
            reportFault(where + QStringLiteral(" is not an object"));
            continue;
        }
        const QString id = stringMember(entry, "id", where);
        // A repeated id must stop here: its display name would overwrite the first one's, while
        // indexOf() would still find the first profile.
        if (id.isEmpty() || tables.ids.contains(id)) {
            reportFault(where + QStringLiteral(": missing or repeated id \"%1\"").arg(id));
            continue;
        }
        tables.ids.append(id);
        tables.displayNames.insert(id, stringMember(entry, "displayName", where));
        tables.profiles.append(parseProfile(entry, where));
    }
    tables.specialties = parseLabels(root, "specialtyLabels");
    tables.dictationTypes = parseLabels(root, "dictationTypeLabels");
    tables.roles = parseLabels(root, "roleLabels");
    return tables;
}

Tables loadTables()
{
    QFile file(QString::fromLatin1(kResourcePath));
    if (!file.open(QIODevice::ReadOnly)) {
        reportFault(QStringLiteral("cannot be opened (%1)").arg(file.errorString()));
        return {};
    }
    const QByteArray bytes = file.readAll();
    // Without exceptions a syntax error yields a discarded value, which has to be tested before
    // the tree is used.
    const Json root = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded()) {
        reportFault(QStringLiteral("is not valid JSON"));
        return {};
    }
    return parseTables(root);
}

// Function-local static: built once, on first use, safely from any thread; never changed after.
const Tables &tables()
{
    // A failed load is kept as well: the empty tables stay for the rest of the run and the file is
    // not tried again.
    static const Tables instance = loadTables();
    return instance;
}

// "pain_management" -> "Pain Management": underscores become spaces, then each
// whitespace-separated word gets an upper-case first letter and lower-case rest.
QString defaultSpecialtyLabel(const QString &id)
{
    // An unlisted "ICU_care" becomes "ICU care" and then "Icu Care": capitals inside a word are
    // not kept.
    QString spaced = id;
    spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
    QString result;
    result.reserve(spaced.size());
    bool atWordStart = true;
    for (qsizetype i = 0; i < spaced.size(); ++i) {
        const QChar c = spaced.at(i);
        if (c.isSpace()) {
            result.append(c);
            atWordStart = true;
            continue;
        }
        // A whole code point, so that letters outside the BMP change case too.
        const qsizetype length = (c.isHighSurrogate() && i + 1 < spaced.size() && spaced.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QString codePoint = spaced.mid(i, length);
        result.append(atWordStart ? codePoint.toUpper() : codePoint.toLower());
        atWordStart = false;
        // The loop's own ++i steps over one UTF-16 unit; this adds the second unit of a surrogate
        // pair.
        i += length - 1;
    }
    return result;
}

} // namespace

ProfessionData ProfessionData::forProfession(const QString &id)
{
    const Tables &all = tables();
    // An empty identifier is never stored in ids, so it gives the default profile like any unknown
    // one.
    const qsizetype index = all.ids.indexOf(id);
    return index >= 0 ? all.profiles.at(index) : all.fallback;
}

const QStringList &ProfessionData::professionIds()
{
    // The reference points into the static tables and stays valid after the call.
    return tables().ids;
}

QString ProfessionData::displayName(const QString &id)
{
    return tables().displayNames.value(id, id);
}

QString ProfessionData::specialtyLabel(const QString &id)
{
    const auto &labels = tables().specialties;
    const auto it = labels.constFind(id);
    // The derived label is built only on a miss; a listed label is returned exactly as the
    // resource spells it.
    return it != labels.cend() ? *it : defaultSpecialtyLabel(id);
}

QString ProfessionData::dictationTypeLabel(const QString &id)
{
    const auto &labels = tables().dictationTypes;
    const auto it = labels.constFind(id);
    if (it != labels.cend())
        return *it;
    // Only the underscores change here, not the case: an unlisted "progress_note" reads "progress
    // note".
    QString label = id;
    return label.replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString ProfessionData::roleLabel(const QString &id)
{
    return tables().roles.value(id, id);
}
