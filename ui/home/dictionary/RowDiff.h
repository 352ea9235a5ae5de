#pragma once

#include <QAbstractListModel>
#include <QList>

// Brings a list model's rows from `rows` to `next` with one removal and one insertion at most:
// the rows both share at the start and at the end stay, so an add or a delete in a list of
// thousands touches only the rows that changed (no reset, the view keeps its place).
// `Model` exposes the protected begin/end calls through a friend or public wrappers.
template<typename Row, typename Model>
void applyRowDiff(Model &model, QList<Row> &rows, QList<Row> next)
{
    qsizetype head = 0;
    const qsizetype shortest = std::min(rows.size(), next.size());
    while (head < shortest && rows.at(head) == next.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < shortest - head && rows.at(rows.size() - 1 - tail) == next.at(next.size() - 1 - tail))
        ++tail;
    const qsizetype removed = rows.size() - head - tail;
    const qsizetype inserted = next.size() - head - tail;
    if (removed > 0) {
        model.beginRemove(int(head), int(head + removed - 1));
        rows.remove(head, removed);
        model.endRemove();
    }
    if (inserted > 0) {
        model.beginInsert(int(head), int(head + inserted - 1));
        rows.insert(head, inserted, Row{});
        for (qsizetype i = 0; i < inserted; ++i)
            rows[head + i] = std::move(next[head + i]);
        model.endInsert();
    }
}
