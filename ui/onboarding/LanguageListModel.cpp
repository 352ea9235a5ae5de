/*
 * Filters a fixed language table by search text and serves the matches as rows. The model stores
 * only indexes into all(): matchingIndexes() works them out, setQuery() edits shown_ until it
 * equals that result, and data() and rowOf() go through shown_ back to the table. Since the
 * indexes come out ascending, rows keep the table's order under every filter, and setQuery()
 * depends on that.
 */
#include "LanguageListModel.h"

using namespace Qt::StringLiterals;

const QList<LanguageListModel::Language> &LanguageListModel::all()
{
    static const QList<Language> languages = {
        {u"en"_s, u"English"_s, u"English"_s, u"EN"_s},
        {u"es"_s, u"Spanish"_s, u"Español"_s, u"ES"_s},
        {u"hi"_s, u"Hindi"_s, u"हिन्दी"_s, u"हि"_s},
        {u"fr"_s, u"French"_s, u"Français"_s, u"FR"_s},
        {u"de"_s, u"German"_s, u"Deutsch"_s, u"DE"_s},
        {u"pt"_s, u"Portuguese"_s, u"Português"_s, u"PT"_s},
        {u"it"_s, u"Italian"_s, u"Italiano"_s, u"IT"_s},
        {u"nl"_s, u"Dutch"_s, u"Nederlands"_s, u"NL"_s},
        {u"ja"_s, u"Japanese"_s, u"日本語"_s, u"日"_s},
        {u"ko"_s, u"Korean"_s, u"한국어"_s, u"한"_s},
        {u"zh"_s, u"Chinese"_s, u"中文"_s, u"中"_s},
        {u"ru"_s, u"Russian"_s, u"Русский"_s, u"RU"_s},
        {u"ar"_s, u"Arabic"_s, u"العربية"_s, u"ع"_s},
        {u"tr"_s, u"Turkish"_s, u"Türkçe"_s, u"TR"_s},
        {u"pl"_s, u"Polish"_s, u"Polski"_s, u"PL"_s},
        {u"sv"_s, u"Swedish"_s, u"Svenska"_s, u"SV"_s},
        {u"uk"_s, u"Ukrainian"_s, u"Українська"_s, u"UK"_s},
        {u"ro"_s, u"Romanian"_s, u"Română"_s, u"RO"_s},
        {u"ca"_s, u"Catalan"_s, u"Català"_s, u"CA"_s},
    };
    return languages;
}

namespace {

QString normalised(const QString &query)
{
    // Only the ends are trimmed; blanks inside the query stay and have to match. A query of
    // nothing but blanks becomes empty and so shows everything.
    qsizetype start = 0, end = query.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(query[start]))
        ++start;
    while (end > start && blank(query[end - 1]))
        --end;
    return query.mid(start, end - start).toLower();
}

QList<int> matchingIndexes(const QString &query)
{
    const QString q = normalised(query);
    QList<int> indexes;
    const auto &languages = LanguageListModel::all();
    for (int i = 0; i < languages.size(); ++i) {
        // Both sides are lower-cased before comparing. "deu" finds only German, index 4, through
        // its own name Deutsch.
        if (q.isEmpty() || languages[i].label.toLower().contains(q) || languages[i].native.toLower().contains(q))
            indexes.append(i);
    }
    return indexes;
}

} // namespace

QList<LanguageListModel::Language> LanguageListModel::matching(const QString &query)
{
    QList<Language> result;
    for (int i : matchingIndexes(query))
        result.append(all()[i]);
    return result;
}

// Starts with the whole table, as an empty query does, so the model has its rows before any
// setQuery() call.
LanguageListModel::LanguageListModel(QObject *parent) : QAbstractListModel(parent), shown_(matchingIndexes({})) {}

int LanguageListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(shown_.size());
}

QVariant LanguageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= shown_.size())
        return {};
    const Language &language = all()[shown_[index.row()]];
    switch (role) {
    case IdRole: return language.id;
    case Qt::DisplayRole:
    case LabelRole: return language.label;
    case NativeRole: return language.native;
    case BadgeRole: return language.badge;
    default: return {};
    }
}

QHash<int, QByteArray> LanguageListModel::roleNames() const
{
    // DisplayRole is answered in data() with the label but gets no name in this map.
    return {{IdRole, "languageId"}, {LabelRole, "label"}, {NativeRole, "nativeName"}, {BadgeRole, "badge"}};
}

void LanguageListModel::setQuery(const QString &query)
{
    const QList<int> wanted = matchingIndexes(query);
    // Both lists are ascending: remove what leaves (from the end), then insert what comes.
    for (int row = int(shown_.size()) - 1; row >= 0; --row) {
        // Going from the end keeps the row numbers still to be visited valid after a removal.
        if (!wanted.contains(shown_[row])) {
            beginRemoveRows({}, row, row);
            shown_.removeAt(row);
            endRemoveRows();
        }
    }
    for (int row = 0; row < wanted.size(); ++row) {
        // What is left of shown_ is a subsequence of wanted, so a mismatch can only mean that
        // wanted[row] is absent. With {0, 3} shown and {0, 1, 3} wanted, row 1 holds 3, so 1 is
        // inserted before it and row 2 then matches.
        if (row < shown_.size() && shown_[row] == wanted[row])
            continue;
        beginInsertRows({}, row, row);
        shown_.insert(row, wanted[row]);
        endInsertRows();
    }
}

int LanguageListModel::rowOf(const QString &id) const
{
    // The result is a row of the filtered list, not an index into all(), so it can change with
    // each setQuery().
    for (int row = 0; row < shown_.size(); ++row) {
        if (all()[shown_[row]].id == id)
            return row;
    }
    return -1;
}
