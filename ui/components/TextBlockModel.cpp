#include "TextBlockModel.h"

#include <algorithm>

void TextBlockModel::setText(const QString &text)
{
    if (text == text_)
        return;
    // A block's end depends on the text from its start to `chars` past it: the blocks whose
    // stretch lies before the first change stay as they are.
    const auto mismatch = std::mismatch(text_.cbegin(), text_.cend(), text.cbegin(), text.cend());
    const qsizetype same = mismatch.first - text_.cbegin();
    const qsizetype reach = TextBlocks::Limits().chars;
    qsizetype kept = 0;
    while (kept < blocks_.size() && blocks_[kept].first + reach < same)
        ++kept;
    QList<std::pair<qsizetype, qsizetype>> blocks = blocks_.first(kept);
    for (qsizetype start = kept > 0 ? blocks.last().first + blocks.last().second : 0; start < text.size();) {
        const qsizetype end = TextBlocks::blockEnd(text, start);
        blocks.append({start, end - start});
        start = end;
    }

    const qsizetype before = blocks_.size();
    const qsizetype after = blocks.size();
    if (after < before)
        beginRemoveRows({}, int(after), int(before - 1));
    else if (after > before)
        beginInsertRows({}, int(before), int(after - 1));
    text_ = text;
    blocks_ = std::move(blocks);
    if (after < before)
        endRemoveRows();
    else if (after > before)
        endInsertRows();
    if (kept < std::min(before, after))
        emit dataChanged(index(int(kept)), index(int(std::min(before, after) - 1)));
    if (after != before)
        emit countChanged();
    emit textChanged();
}

void TextBlockModel::setMarkup(Markup markup)
{
    markup_ = std::move(markup);
    refreshMarkup();
}

void TextBlockModel::refreshMarkup()
{
    if (!blocks_.isEmpty())
        emit dataChanged(index(0), index(int(blocks_.size() - 1)), {MarkupRole});
}

int TextBlockModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(blocks_.size());
}

QVariant TextBlockModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= blocks_.size())
        return {};
    const auto [start, length] = blocks_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case BlockRole:
        return text_.mid(start, length);
    case MarkupRole:
        return markup_ ? markup_(start, length) : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> TextBlockModel::roleNames() const
{
    return {{BlockRole, "block"}, {MarkupRole, "markup"}};
}
