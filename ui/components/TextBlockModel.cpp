/*
 * Cuts one stored string into consecutive (start, length) blocks and serves each as a list row,
 * taking its text out of the string when a view reads it. setText() re-cuts from the first block a
 * change can reach, then replaces string and blocks together before it reports changed rows, so
 * offsets fit the string they index. The selection is a pair of offsets into the same string,
 * which that edit keeps, moves or ends.
 */
#include "TextBlockModel.h"

#include <QClipboard>
#include <QGuiApplication>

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
    // Strictly less, since blockEnd() may also look at the character exactly `chars` past the
    // start. With reach 2000, blocks starting at 0, 2000 and 4000 and a first change at 4500, the
    // first two stay.
    while (kept < blocks_.size() && blocks_[kept].first + reach < same)
        ++kept;
    QList<std::pair<qsizetype, qsizetype>> blocks = blocks_.first(kept);
    for (qsizetype start = kept > 0 ? blocks.last().first + blocks.last().second : 0; start < text.size();) {
        const qsizetype end = TextBlocks::blockEnd(text, start);
        blocks.append({start, end - start});
        start = end;
    }

    // What the new text replaced, between the same beginning and the same end: a selection
    // before it stays, one after it moves with it, one it touches ends.
    const qsizetype room = std::min(text_.size(), text.size()) - same;
    // `room` stops the common end from overlapping the common beginning: "aa" to "aaa" has same 2
    // and room 0, so tail 0, removed 0, added 1.
    qsizetype tail = 0;
    while (tail < room && text_[text_.size() - 1 - tail] == text[text.size() - 1 - tail])
        ++tail;
    const qsizetype removed = text_.size() - same - tail;
    const qsizetype added = text.size() - same - tail;
    bool selectionMoved = false;
    if (selectionEnd_ > selectionStart_ && selectionEnd_ > same) {
        // Two characters inserted at offset 1 (same 1, removed 0, added 2) turn a selection of 3
        // to 5 into 5 to 7.
        if (selectionStart_ >= same + removed) {
            selectionStart_ += added - removed;
            selectionEnd_ += added - removed;
        } else {
            selectionStart_ = selectionEnd_ = 0;
        }
        selectionMoved = true;
    }

    const qsizetype before = blocks_.size();
    const qsizetype after = blocks.size();
    // Rows come and go at the end of the list wherever the edit was; the dataChanged below covers
    // the rows before them that were cut again.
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
    if (selectionMoved)
        emit selectionChanged();
    emit textChanged();
}

void TextBlockModel::setMarkup(Markup markup)
{
    // Called on each read of the markup role, with nothing cached, so a refresh only has to make
    // views read again.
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
    case StartRole:
        return int(start);
    default:
        return {};
    }
}

QHash<int, QByteArray> TextBlockModel::roleNames() const
{
    return {{BlockRole, "block"}, {MarkupRole, "markup"}, {StartRole, "blockStart"}};
}

QString TextBlockModel::textBetween(int start, int end) const
{
    const qsizetype from = std::clamp<qsizetype>(start, 0, text_.size());
    // Clamped from `from` upwards, so an end before the start gives an empty string.
    const qsizetype to = std::clamp<qsizetype>(end, from, text_.size());
    return text_.mid(from, to - from);
}

void TextBlockModel::select(int anchor, int end)
{
    const qsizetype a = std::clamp<qsizetype>(anchor, 0, text_.size());
    const qsizetype b = std::clamp<qsizetype>(end, 0, text_.size());
    if (std::min(a, b) == selectionStart_ && std::max(a, b) == selectionEnd_)
        return;
    // Kept in ascending order: select(7, 3) stores 3 and 7.
    selectionStart_ = std::min(a, b);
    selectionEnd_ = std::max(a, b);
    emit selectionChanged();
}

void TextBlockModel::copy(bool selection) const
{
    const QString text = selectedText();
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (text.isEmpty() || !clipboard)
        return;
    if (selection && !clipboard->supportsSelection())
        return;
    clipboard->setText(text, selection ? QClipboard::Selection : QClipboard::Clipboard);
}
