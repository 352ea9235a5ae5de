/*
 * Holds one display row per snippet and serves its fields to QML by role. setSnippets prepares the
 * rows from the store's snippets and passes them to applyRowDiff, which alters rows_ and notifies
 * the views.
 */
#include "SnippetListModel.h"

#include "RowDiff.h"
#include "Snippet.h"

using namespace Qt::StringLiterals;

int SnippetListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SnippetListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row &row = rows_.at(index.row());
    switch (role) {
    case TriggerRole: return row.trigger;
    case PreviewRole: return row.preview;
    // Three hits show as "3×"; an unused snippet gives an empty string, not "0×".
    case HitsTextRole: return row.hits >= 1 ? u"%1×"_s.arg(row.hits) : QString();
    case DeleteNameRole: return u"Delete snippet %1"_s.arg(row.trigger);
    default: return {};
    }
}

QHash<int, QByteArray> SnippetListModel::roleNames() const
{
    return {{TriggerRole, "trigger"}, {PreviewRole, "preview"}, {HitsTextRole, "hitsText"}, {DeleteNameRole, "deleteName"}};
}

void SnippetListModel::setSnippets(const QList<Snippet> &snippets)
{
    QList<Row> next;
    next.reserve(snippets.size());
    for (const Snippet &snippet : snippets) {
        QString preview = snippet.body;
        // Works on a copy, so the snippet's body keeps its line feeds. Each becomes one space:
        // "a\n\nb" shows with two.
        preview.replace(u'\n', u' ');
        next.append(Row{snippet.id, snippet.trigger, preview, snippet.hits});
    }
    // Hits are part of the row comparison, so a counted use replaces that row by a removal and an
    // insertion.
    applyRowDiff(*this, rows_, std::move(next));
}
