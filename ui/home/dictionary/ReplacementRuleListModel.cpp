/*
 * Flattens vocabulary entries into one row per variant and serves them to QML by role. setEntries
 * builds the full new list and leaves it to applyRowDiff to change rows_ and notify the views.
 */
#include "ReplacementRuleListModel.h"

#include "RowDiff.h"
#include "VocabEntry.h"

using namespace Qt::StringLiterals;

int ReplacementRuleListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows in a flat list have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ReplacementRuleListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row &row = rows_.at(index.row());
    switch (role) {
    case VariantRole: return row.variant;
    case WordRole: return row.word;
    case LearnedRole: return row.learned;
    case DeleteNameRole: return u"Delete rule %1 → %2"_s.arg(row.variant, row.word);
    default: return {};
    }
}

QHash<int, QByteArray> ReplacementRuleListModel::roleNames() const
{
    return {{VariantRole, "variant"}, {WordRole, "word"}, {LearnedRole, "learned"}, {DeleteNameRole, "deleteName"}};
}

void ReplacementRuleListModel::setEntries(const QList<VocabEntry> &entries)
{
    QList<Row> next;
    // An entry with two variants gives two rows sharing its id and word; one without variants
    // gives none.
    for (const VocabEntry &entry : entries) {
        for (const QString &variant : entry.variants)
            next.append(Row{entry.id, variant, entry.word, entry.source == u"learned"});
    }
    applyRowDiff(*this, rows_, std::move(next));
}
